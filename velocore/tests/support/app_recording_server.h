// A loopback HTTP server for tests that records the target of every request it answers.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Each request is recorded under the mutex before the page is sent, and waiters are then woken. A
// test that sees waitFor succeed therefore finds the request in requests(). The server listens on
// its own thread.
class RecordingServer {
 public:
  struct Request {
    std::string target;
    std::string cacheControl;  // the request's Cache-Control and Pragma headers
    std::string pragma;
  };

  // Serves `page` for every GET on 127.0.0.1:port.
  RecordingServer(int port, std::string page) : page_(std::move(page)) {
    // The pattern ".*" matches every path, so each GET is recorded and gets the same page.
    server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back({request.target, request.get_header_value("Cache-Control"),
                             request.get_header_value("Pragma")});
      }
      // The notify comes after the lock scope closes, so woken waiters can take the mutex at once.
      changed_.notify_all();
      response.set_content(page_, "text/html; charset=utf-8");
    });
    // If binding fails, no thread starts and bound() reports false. No request will ever arrive.
    bound_ = server_.bind_to_port("127.0.0.1", port);
    if (bound_) thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~RecordingServer() {
    // stop() makes listen_after_bind return. Without it, the join would block forever.
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  RecordingServer(const RecordingServer&) = delete;
  RecordingServer& operator=(const RecordingServer&) = delete;

  bool bound() const { return bound_; }

  // Returns a copy taken under the lock, so later requests don't change what the caller holds.
  std::vector<Request> requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

  std::vector<std::string> targets() const {
    std::vector<std::string> targets;
    for (const Request& request : requests()) targets.push_back(request.target);
    return targets;
  }

  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
  }

  // Waits until `count` requests had the target `target`; false after the timeout.
  bool waitFor(const std::string& target, std::chrono::milliseconds timeout, int count = 1) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is rechecked after each notify and on timeout. It counts only requests
    // recorded since the last clear().
    return changed_.wait_for(lock, timeout, [&] {
      int seen = 0;
      for (const Request& request : requests_)
        if (request.target == target) ++seen;
      return seen >= count;
    });
  }

 private:
  httplib::Server server_;
  std::string page_;
  bool bound_ = false;
  std::thread thread_;
  // It is mutable so that the const requests() can lock it.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Request> requests_;
};
