// A stand-in for the e-procurement portal on 127.0.0.1: answers every request with a small
// page and remembers the request targets (path and query, as sent) it saw. Written on plain
// sockets because the portal's addresses carry several "?" in one target, which the usual
// test server refuses.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Serve runs on its own thread and appends each request target to FTargets, while the test thread
// reads or clears that list through WaitFor, Seen and Forget, all under FMutex.
class TFakePortal {
 public:
  explicit TFakePortal(int port) {
    FListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int yes = 1;
    setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // If bind or listen fails, FBound stays false and no serving thread starts, so callers should
    // check Bound() first.
    FBound = bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
             listen(FListen, 64) == 0;
    if (FBound) FThread = std::thread([this] { Serve(); });
  }
  ~TFakePortal() {
    // Serve sees FStop within one 50 ms poll; the join comes before close so the thread never
    // polls a closed descriptor.
    FStop = true;
    if (FThread.joinable()) FThread.join();
    close(FListen);
  }
  bool Bound() const { return FBound; }

  // Waits (bounded) until a request for exactly this target has come.
  bool WaitFor(const std::string& target, std::chrono::seconds timeout) {
    std::unique_lock lock(FMutex);
    // The predicate scans every recorded target, so a request that came before the call also
    // counts unless Forget cleared it; the result is false after the timeout.
    return FSeen.wait_for(lock, timeout, [&] {
      for (const std::string& seen : FTargets)
        if (seen == target) return true;
      return false;
    });
  }
  std::vector<std::string> Seen() {
    std::lock_guard lock(FMutex);
    return FTargets;
  }
  void Forget() {
    std::lock_guard lock(FMutex);
    FTargets.clear();
  }

 private:
  void Serve() {
    std::map<int, std::string> clients;  // descriptor -> bytes of the request so far
    while (!FStop) {
      std::vector<pollfd> fds{{FListen, POLLIN, 0}};
      for (auto& [fd, request] : clients) fds.push_back({fd, POLLIN, 0});
      // The 50 ms timeout lets the loop check FStop; a timeout or a poll error just starts another
      // round.
      if (poll(fds.data(), fds.size(), 50) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        int client;
        // The listening socket is non-blocking, so this loop takes every pending connection and
        // ends when accept4 has none left.
        while ((client = accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC)) >= 0)
          clients[client];
      }
      for (size_t i = 1; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        int fd = fds[i].fd;
        char chunk[4096];
        ssize_t n = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n <= 0) {
          close(fd);
          clients.erase(fd);
          continue;
        }
        std::string& request = clients[fd];
        request.append(chunk, static_cast<size_t>(n));
        // The request is used only once its headers have fully arrived; until then its bytes wait
        // in clients.
        if (request.find("\r\n\r\n") == std::string::npos) continue;
        // The target lies between the first two spaces, so "GET /a?x?y HTTP/1.1" records "/a?x?y"
        // as sent.
        size_t first = request.find(' '), second = request.find(' ', first + 1);
        {
          std::lock_guard lock(FMutex);
          FTargets.push_back(request.substr(first + 1, second - first - 1));
        }
        FSeen.notify_all();
        static const std::string page = "<!doctype html><title>portal</title><p>portal";
        std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                             std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" +
                             page;
        send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        // Each connection serves one request and is then closed, which matches the Connection:
        // close header.
        close(fd);
        clients.erase(fd);
      }
    }
    for (auto& [fd, request] : clients) close(fd);
  }

  int FListen = -1;
  bool FBound = false;
  std::atomic<bool> FStop{false};
  std::thread FThread;
  std::mutex FMutex;
  std::condition_variable FSeen;
  std::vector<std::string> FTargets;
};
