// Shared by the tests and the benchmark: an HTTP server on 127.0.0.1 in this process,
// and a temporary program folder holding a copy of the host program.
#pragma once

#include <httplib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace upcheck::testing {

namespace fs = std::filesystem;

// Serves fixed answers per path; any other path gets 404. Records every request.
class LocalServer {
 public:
  // One entry per request, in arrival order; a header the request lacks is recorded as an empty
  // string.
  struct Seen {
    std::string path;
    std::string userAgent;
    std::string cacheControl;
  };
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  LocalServer() {
    // A single catch-all GET route. The handler is copied under the lock and run after the lock is
    // released, so a handler that blocks or sleeps does not hold up Handle, Reset or Requests on
    // the test thread.
    server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      Handler handler;
      {
        std::lock_guard lock(mutex_);
        seen_.push_back({request.path, request.get_header_value("User-Agent"),
                         request.get_header_value("Cache-Control")});
        // The match is exact on the request path, which carries no query string.
        const auto found = handlers_.find(request.path);
        if (found != handlers_.end()) handler = found->second;
      }
      if (handler) {
        handler(request, response);
      } else {
        response.status = 404;
      }
    });
    // Binding happens before the listening thread starts, so the port is known when the
    // constructor returns, and a request sent straight away is queued by the socket rather than
    // refused.
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind 127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  // stop() makes listen_after_bind return, which lets the join finish; without it the destructor
  // would wait forever.
  ~LocalServer() {
    server_.stop();
    thread_.join();
  }
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  void Handle(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[path] = std::move(handler);
  }
  // The status and body are captured by copy, so the caller's strings need not outlive the
  // handler.
  void Serve(const std::string& path, int status, const std::string& body) {
    Handle(path, [status, body](const httplib::Request&, httplib::Response& response) {
      response.status = status;
      response.set_content(body, "application/octet-stream");
    });
  }
  // The port and the listening thread are kept, so one server can be reused across cases with
  // fresh answers and an empty log.
  void Reset() {
    std::lock_guard lock(mutex_);
    handlers_.clear();
    seen_.clear();
  }
  std::vector<Seen> Requests() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  // Counts exact path matches in a snapshot of the log; for example, two fetches of /a and one of
  // /b give 2 for "/a".
  std::size_t RequestsFor(const std::string& path) {
    std::size_t n = 0;
    for (const auto& seen : Requests()) n += seen.path == path;
    return n;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::map<std::string, Handler> handlers_;
  std::vector<Seen> seen_;
};

// Binary and truncating, so the file holds exactly these bytes; a failed open or write throws.
inline void WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A missing file reads as an empty string rather than throwing.
inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Wraps the text in shell single quotes and turns each ' into '\'' (close, escaped quote, reopen);
// for example, it's becomes 'it'\''s'.
inline std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A fresh program folder (optionally below nested sub-folders) with the host program in it.
class ProgramFolder {
 public:
  ProgramFolder(const std::string& hostProgram, const std::string& library,
                const std::string& subPath = "")
      : library_(library) {
    // mkdtemp replaces the X's in place, giving a unique folder; top_ is what the destructor
    // removes, nested sub-folders included.
    std::string base = (fs::temp_directory_path() / "upcheck-XXXXXX").string();
    if (!mkdtemp(base.data())) throw std::runtime_error("mkdtemp");
    top_ = base;
    folder_ = subPath.empty() ? top_ : top_ / subPath;
    fs::create_directories(folder_);
    host_ = folder_ / "upcheck_host";
    fs::copy_file(hostProgram, host_);
  }
  ~ProgramFolder() {
    std::error_code ignored;
    fs::remove_all(top_, ignored);
  }
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  const fs::path& Path() const { return folder_; }
  fs::path operator/(const std::string& name) const { return folder_ / name; }

  // Runs the host on the given exports from the working directory cwd (default: a
  // folder of its own) and gives one answer per line.
  std::vector<std::string> Run(const std::vector<std::string>& exports,
                               const fs::path& cwd = {}) const {
    const fs::path workDir = cwd.empty() ? top_ : cwd;
    // The working directory and the host path are quoted, but export names are appended as they
    // stand.
    std::string command = "cd " + Quote(workDir.string()) + " && " + Quote(host_.string()) +
                          " " + Quote(library_);
    for (const auto& name : exports) command += " " + name;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("popen");
    std::string output;
    char block[256];
    while (std::size_t n = std::fread(block, 1, sizeof block, pipe)) output.append(block, n);
    const int status = pclose(pipe);
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // A non-zero status is appended as an extra line, so a test that compares the lines sees the
    // failure.
    if (status != 0) lines.push_back("host exit status " + std::to_string(status));
    return lines;
  }
  std::string RunOne(const std::string& exportName, const fs::path& cwd = {}) const {
    const auto lines = Run({exportName}, cwd);
    std::string all;
    // Lines are joined with "|"; for example, "1" and "host exit status 256" give "1|host exit
    // status 256".
    for (const auto& line : lines) all += (all.empty() ? "" : "|") + line;
    return all;
  }

  // Names in the folder other than the host program and the given ones (leftover
  // temporary files would show up here).
  std::vector<std::string> Extra(const std::vector<std::string>& expected) const {
    std::vector<std::string> extra;
    // Only direct entries of the program folder are listed; sub-folders are not searched.
    for (const auto& entry : fs::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      if (name == "upcheck_host") continue;
      if (std::find(expected.begin(), expected.end(), name) == expected.end()) {
        extra.push_back(name);
      }
    }
    return extra;
  }

 private:
  std::string library_;
  fs::path top_;
  fs::path folder_;
  fs::path host_;
};

inline std::string LocalManifestXml(const std::string& server, const std::string& version,
                                    const std::string& proName = "P") {
  // The arguments are inserted without XML escaping, so markup in them becomes part of the
  // document.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ROOT>\n  <Version>" + version +
         "</Version>\n  <PRONAME>" + proName + "</PRONAME>\n  <Server>" + server +
         "</Server>\n  <AUTOUPSTAT>TRUE</AUTOUPSTAT>\n</ROOT>\n";
}

}  // namespace upcheck::testing
