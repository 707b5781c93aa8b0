// The service as the assembled program sees it on 127.0.0.1:8470: a start page that asks the
// test what to do next (download an attachment, call the portal row, answer a ping) and
// attachments of every kind a bid analysis offers. Every request target is recorded.
#pragma once

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ProgramService {

// Reproducible bytes that no text codec or line-end conversion leaves alone.
inline std::string Pattern(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return bytes;
}

inline const std::string& PlainBody() {
  static const std::string body = Pattern(200'000, 7);
  return body;
}
inline const std::string KoreanName = "분석 결과.txt";
inline const std::string KoreanBody = "입찰 분석 결과\r\n1,000원\r\n";
constexpr size_t BrokenLength = 2 << 20;  // announced; half of it is sent

// The start page polls /next; the answer is one action: "get PATH" follows a link to an
// attachment, "g2b BID" calls the portal row, "ping N" answers /pong?N. After each action
// the page says so (/done?...), so the test knows the page's call has returned.
inline const std::string StartPage = R"html(<!doctype html><meta charset="utf-8">
<title>service</title><link rel="icon" href="data:,"><body>service<script>
function say(t){fetch('/done?'+t).catch(function(){});}
function step(){fetch('/next').then(function(r){return r.text();}).then(function(a){
  var sp=a.indexOf(' '),verb=a.slice(0,sp),arg=a.slice(sp+1);
  if(verb==='get'){location.href=arg;say('get');}
  else if(verb==='g2b'){var ok=cef.app.go_g2b(1,arg);say('g2b-'+arg+'-'+(ok===undefined));}
  else if(verb==='ping'){fetch('/pong?'+arg);}
}).catch(function(){}).then(function(){setTimeout(step,50);});}
step();
</script>)html";

class TServer {
 public:
  explicit TServer(int port) {
    FServer.Get("/", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(StartPage, "text/html; charset=utf-8");
    });
    FServer.Get("/next", [this](const httplib::Request&, httplib::Response& response) {
      std::string action;
      {
        std::lock_guard lock(FMutex);
        if (!FActions.empty()) {
          action = FActions.front();
          FActions.pop_front();
        }
      }
      response.set_header("Cache-Control", "no-store");
      response.set_content(action, "text/plain");
    });
    FServer.Get("/plain", [](const httplib::Request&, httplib::Response& response) {
      response.set_header("Content-Disposition", "attachment; filename=\"plain.bin\"");
      response.set_content(PlainBody(), "application/octet-stream");
    });
    FServer.Get("/korean", [](const httplib::Request&, httplib::Response& response) {
      response.set_header("Content-Disposition",
                          "attachment; filename=\"result.txt\"; "
                          "filename*=UTF-8''%EB%B6%84%EC%84%9D%20%EA%B2%B0%EA%B3%BC.txt");
      response.set_content(KoreanBody, "text/plain; charset=utf-8");
    });
    // Announces its length, sends half and drops the connection.
    FServer.Get("/broken", [](const httplib::Request&, httplib::Response& response) {
      response.set_header("Content-Disposition", "attachment; filename=\"broken.bin\"");
      response.set_content_provider(
          BrokenLength, "application/octet-stream",
          [](size_t offset, size_t length, httplib::DataSink& sink) {
            if (offset >= BrokenLength / 2) return false;
            return sink.write(PlainBody().data(), std::min<size_t>(length, 1 << 14));
          });
    });
    // Trickles a body far too large to finish while a test runs; counts what it sent.
    FServer.Get("/slow", [this](const httplib::Request&, httplib::Response& response) {
      response.set_header("Content-Disposition", "attachment; filename=\"slow.bin\"");
      response.set_content_provider(
          size_t{1} << 32, "application/octet-stream",
          [this](size_t, size_t, httplib::DataSink& sink) {
            if (FStopping) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!sink.write(PlainBody().data(), 1 << 14)) return false;
            FSlowSent += 1 << 14;
            return true;
          });
    });
    FServer.set_logger([this](const httplib::Request& request, const httplib::Response&) {
      {
        std::lock_guard lock(FMutex);
        FTargets.push_back(request.target);
      }
      FChanged.notify_all();
    });
    FBound = FServer.bind_to_port("127.0.0.1", port);
    if (FBound) FThread = std::thread([this] { FServer.listen_after_bind(); });
  }
  ~TServer() {
    FStopping = true;
    FServer.stop();
    if (FThread.joinable()) FThread.join();
  }
  TServer(const TServer&) = delete;
  TServer& operator=(const TServer&) = delete;

  bool Bound() const { return FBound; }

  // Queues an action for the start page.
  void Do(const std::string& action) {
    std::lock_guard lock(FMutex);
    FActions.push_back(action);
  }

  std::vector<std::string> Targets() {
    std::lock_guard lock(FMutex);
    return FTargets;
  }

  // Waits (bounded) until a request for exactly this target was answered.
  bool WaitFor(const std::string& target, std::chrono::milliseconds timeout) {
    std::unique_lock lock(FMutex);
    return FChanged.wait_for(lock, timeout, [&] {
      return std::find(FTargets.begin(), FTargets.end(), target) != FTargets.end();
    });
  }

  size_t SlowSent() const { return FSlowSent; }

 private:
  httplib::Server FServer;
  bool FBound = false;
  std::thread FThread;
  std::atomic<bool> FStopping{false};
  std::atomic<size_t> FSlowSent{0};
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::deque<std::string> FActions;
  std::vector<std::string> FTargets;
};

}  // namespace ProgramService
