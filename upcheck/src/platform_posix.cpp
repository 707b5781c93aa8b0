// Linux side of the library: /proc/self/exe, UTF-8 text and libcurl transfers.
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform.h"

namespace upcheck::platform {

const char16_t kPathSeparator = u'/';

namespace {

// Transfer limits. Each export makes at most two transfers, so the caller waits
// at most about 2 x kTotalSeconds, whatever the server does.
constexpr long kConnectSeconds = 5;     // refused fails at once; unreachable gives up here
constexpr long kStallBytesPerSecond = 1;
constexpr long kStallSeconds = 10;      // a server that sends nothing for this long is dropped
constexpr long kTotalSeconds = 15;      // cap for one transfer, catches trickling servers
constexpr long kMaxRedirects = 10;

// Linux file names and manifest bytes need not be UTF-8. Bytes that are not valid
// UTF-8 map one by one to the lone surrogates U+DC80..U+DCFF and back, so every byte
// string survives the trip through library text and distinct bytes stay distinct.
std::u16string Decode(std::string_view in) {
  std::u16string out;
  out.reserve(in.size());
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(in[i]); };
  std::size_t i = 0;
  while (i < in.size()) {
    const unsigned char b = byte(i);
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b < 0x80) {
      len = 1, cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2, cp = b & 0x1Fu, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3, cp = b & 0x0Fu, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4, cp = b & 0x07u, min = 0x10000;
    }
    bool valid = len != 0 && i + len <= in.size();
    for (std::size_t k = 1; valid && k < len; ++k) {
      valid = (byte(i + k) & 0xC0) == 0x80;
      cp = (cp << 6) | (byte(i + k) & 0x3Fu);
    }
    valid = valid && cp >= min && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    if (!valid) {
      out.push_back(static_cast<char16_t>(0xDC00 + b));
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

std::optional<std::string> Encode(std::u16string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    char32_t cp = in[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
        in[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xDC80 && cp <= 0xDCFF) {
      out.push_back(static_cast<char>(cp - 0xDC00));  // a byte kept by Decode
      continue;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      return std::nullopt;  // any other lone surrogate has no byte form
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::string ExecutablePath() {
  // Grow until the whole path fits: no length limit on the program folder.
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

mode_t CurrentUmask() {
  // Read, not set: umask() would change it for every thread of the host for a moment.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    unsigned mask = 0;
    if (std::sscanf(line.c_str(), "Umask: %o", &mask) == 1) return static_cast<mode_t>(mask);
  }
  return 022;
}

struct Sink {
  int fd;
  bool failed;
};

size_t WriteBlock(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t total = size * count;
  size_t done = 0;
  while (done < total) {
    const ssize_t n = write(sink->fd, data + done, total - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      sink->failed = true;
      return 0;  // makes libcurl abort the transfer
    }
    done += static_cast<size_t>(n);
  }
  return total;
}

bool Transfer(const FetchRequest& request, Sink& sink) {
  CURL* curl = curl_easy_init();
  if (!curl) return false;
  curl_slist* headers = nullptr;
  if (request.bypassCache) {
    // Tell caches on the way (proxies) to go to the server.
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
  }
  // The address comes from a file: only web transfers, whatever it names.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kStallBytesPerSecond);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTotalSeconds);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // the host may have threads and handlers
  if (request.userAgent) curl_easy_setopt(curl, CURLOPT_USERAGENT, request.userAgent);
  if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBlock);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);

  const CURLcode result = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  curl_slist_free_all(headers);
  return result == CURLE_OK && status >= 200 && status < 300 && !sink.failed;
}

}  // namespace

std::u16string ModuleFolder() { return Decode(ModuleFolderNarrow()); }

std::string ModuleFolderNarrow() {
  const std::string exe = ExecutablePath();
  const std::size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

std::optional<std::u16string> ValueToText(std::string_view narrow) { return Decode(narrow); }

std::optional<std::string> TextToValueBytes(std::u16string_view text) { return Encode(text); }

std::optional<std::string> TextToPath(std::u16string_view text) {
  auto path = Encode(text);
  // A NUL would silently cut the path at the system call.
  if (path && path->find('\0') != std::string::npos) return std::nullopt;
  return path;
}

bool FetchToFile(const FetchRequest& request) {
  // The target is replaced only by a finished transfer: write beside it, rename over it.
  const std::size_t slash = request.targetPath.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string(".") : request.targetPath.substr(0, slash);
  const std::string name =
      slash == std::string::npos ? request.targetPath : request.targetPath.substr(slash + 1);
  std::string temp = folder + "/." + name + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;

  Sink sink{fd, false};
  bool ok = Transfer(request, sink);
  const mode_t mode = (request.executable ? 0777 : 0666) & ~CurrentUmask();
  ok = ok && fchmod(fd, mode) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp.c_str(), request.targetPath.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace upcheck::platform
