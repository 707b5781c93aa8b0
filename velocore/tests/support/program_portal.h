// A stand-in portal on 127.0.0.1 whose page tells which browser window it was loaded in: a
// token kept in the window's session storage (one per window, kept across its navigations)
// and the length of the window's history, sent back as "/window?TOKEN&LENGTH". Every request
// target is recorded as sent. Plain sockets: the portal's addresses carry several "?" in one
// target, which the usual test server refuses.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TProgramPortal {
 public:
  explicit TProgramPortal(int port) {
    FListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    FBound = bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
             listen(FListen, 16) == 0;
    if (FBound) FThread = std::thread([this] { Serve(); });
  }
  ~TProgramPortal() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
    close(FListen);
  }
  TProgramPortal(const TProgramPortal&) = delete;
  TProgramPortal& operator=(const TProgramPortal&) = delete;

  bool Bound() const { return FBound; }

  std::vector<std::string> Targets() {
    std::lock_guard lock(FMutex);
    return FTargets;
  }

  // The targets that pass the filter, once there are `count` of them (bounded wait); fewer
  // after the timeout.
  std::vector<std::string> WaitFor(const std::function<bool(const std::string&)>& filter,
                                   size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(FMutex);
    std::vector<std::string> found;
    FChanged.wait_for(lock, timeout, [&] {
      found.clear();
      for (const std::string& target : FTargets)
        if (filter(target)) found.push_back(target);
      return found.size() >= count;
    });
    return found;
  }

 private:
  void Serve() {
    while (!FStop) {
      pollfd listening{FListen, POLLIN, 0};
      if (poll(&listening, 1, 50) <= 0) continue;
      const int client = accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
      // A connection opened ahead of need may stay silent: each has a thread of its own.
      if (client >= 0) FClients.emplace_back([this, client] { Answer(client); });
    }
    for (std::thread& thread : FClients) thread.join();
  }

  void Answer(int client) {
    // One request per connection, read with a bound so a silent client cannot hold us up.
    timeval limit{2, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string request;
    char chunk[4096];
    while (!FStop && request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = recv(client, chunk, sizeof chunk, 0);
      if (got <= 0) break;
      request.append(chunk, static_cast<size_t>(got));
    }
    const size_t first = request.find(' ');
    const size_t second = first == std::string::npos ? first : request.find(' ', first + 1);
    if (second != std::string::npos) {
      {
        std::lock_guard lock(FMutex);
        FTargets.push_back(request.substr(first + 1, second - first - 1));
      }
      FChanged.notify_all();
      static const std::string page =
          "<!doctype html><title>portal</title><link rel=icon href=data:,><p>portal<script>"
          "var t=sessionStorage.getItem('w');"
          "if(!t){t=String(Math.random()).slice(2);sessionStorage.setItem('w',t);}"
          "new Image().src='/window?'+t+'&'+history.length;</script>";
      const std::string answer =
          "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nCache-Control: no-store\r\n"
          "Content-Length: " +
          std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
      send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
    }
    close(client);
  }

  int FListen = -1;
  bool FBound = false;
  std::atomic<bool> FStop{false};
  std::thread FThread;
  std::vector<std::thread> FClients;  // only the serving thread touches it
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::vector<std::string> FTargets;
};
