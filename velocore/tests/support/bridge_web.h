// A browser view with cef.app installed, run in this process, and local web servers whose
// pages report what they saw back to the test.
#pragma once

#include <httplib.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "script_extension.h"

// Collects the reports that pages post to /report/<key>.
class TReports {
 public:
  void Add(const std::string& key, const std::string& body) {
    std::lock_guard lock(FMutex);
    FReports[key] = body;
  }
  bool Has(const std::string& key) {
    std::lock_guard lock(FMutex);
    return FReports.count(key) != 0;
  }
  QJsonObject Get(const std::string& key) {
    std::lock_guard lock(FMutex);
    auto it = FReports.find(key);
    if (it == FReports.end()) return {};
    return QJsonDocument::fromJson(QByteArray::fromStdString(it->second)).object();
  }
  void Clear() {
    std::lock_guard lock(FMutex);
    FReports.clear();
  }

 private:
  std::mutex FMutex;
  std::map<std::string, std::string> FReports;
};

// One loopback web server: fixed pages, the report sink, and a redirect to any address
// (/redirect?to=...). Pages named "csp-*" come with a strict content security policy.
class TWebServer {
 public:
  TWebServer(int port, TReports& reports, std::map<std::string, std::string> pages)
      : FPages(std::move(pages)) {
    FServer.Post(R"(/report/(.+))", [&reports](const httplib::Request& request,
                                               httplib::Response& response) {
      reports.Add(request.matches[1], request.body);
      response.set_header("Access-Control-Allow-Origin", "*");
      response.set_content("", "text/plain");
    });
    FServer.Get("/redirect", [](const httplib::Request& request, httplib::Response& response) {
      response.set_redirect(request.get_param_value("to"));
    });
    FServer.Get(R"(/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
      auto it = FPages.find(request.matches[1]);
      if (it == FPages.end()) {
        response.status = 404;
        return;
      }
      if (it->first.rfind("csp-", 0) == 0)
        response.set_header("Content-Security-Policy", "default-src 'self' 'unsafe-inline'");
      response.set_content(it->second, "text/html; charset=utf-8");
    });
    FServer.bind_to_port("127.0.0.1", port);
    FThread = std::thread([this] { FServer.listen_after_bind(); });
    while (!FServer.is_running()) std::this_thread::yield();
  }
  ~TWebServer() {
    FServer.stop();
    FThread.join();
  }

 private:
  std::map<std::string, std::string> FPages;
  httplib::Server FServer;
  std::thread FThread;
};

// Spins the event loop until done() or the timeout; answers done().
template <class Done>
bool WaitUntil(Done done, int timeoutMs = 20000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}
