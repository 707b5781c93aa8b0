// Windows side of the library: GetModuleFileNameA, the ANSI code pages and WinINet.
#include <windows.h>
#include <wininet.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform.h"

namespace upcheck::platform {

const char16_t kPathSeparator = u'\\';

namespace {

// Transfer limits, the same bounds as on Linux. Each export makes at most two
// transfers, so the caller waits at most about 2 x (kTotalMillis + kStallMillis).
constexpr DWORD kConnectMillis = 5000;    // refused fails at once; unreachable gives up here
constexpr DWORD kStallMillis = 10000;     // a server that sends nothing for this long is dropped
constexpr ULONGLONG kTotalMillis = 15000; // cap for one transfer, catches trickling servers
constexpr DWORD kBlockSize = 1024;
constexpr std::size_t kMaxModulePath = 1 << 16;

// Narrow text in codePage -> UTF-16. Bytes that are not valid in the code page fail the
// conversion rather than turning into a replacement character, so two different
// values never read as the same text.
std::optional<std::u16string> ToText(UINT codePage, std::string_view narrow) {
  if (narrow.empty()) return std::u16string();
  if (narrow.size() > INT_MAX) return std::nullopt;
  const int length = static_cast<int>(narrow.size());
  const int needed =
      MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, narrow.data(), length, nullptr, 0);
  if (needed <= 0) return std::nullopt;
  std::u16string text(static_cast<std::size_t>(needed), u'\0');
  if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, narrow.data(), length,
                          reinterpret_cast<wchar_t*>(text.data()), needed) != needed) {
    return std::nullopt;
  }
  return text;
}

// UTF-16 -> narrow text in codePage. A character the code page cannot hold fails the
// conversion: a best-fit or default character would name another file or address.
std::optional<std::string> FromText(UINT codePage, std::u16string_view text) {
  if (text.empty()) return std::string();
  if (text.size() > INT_MAX) return std::nullopt;
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int length = static_cast<int>(text.size());
  BOOL usedDefault = FALSE;
  DWORD flags = WC_NO_BEST_FIT_CHARS;
  BOOL* usedDefaultOut = &usedDefault;
  int needed = WideCharToMultiByte(codePage, flags, wide, length, nullptr, 0, nullptr,
                                   usedDefaultOut);
  if (needed <= 0 && (GetLastError() == ERROR_INVALID_FLAGS ||
                      GetLastError() == ERROR_INVALID_PARAMETER)) {
    // A UTF-8 ANSI code page takes neither argument; it reports what it cannot encode.
    flags = WC_ERR_INVALID_CHARS;
    usedDefaultOut = nullptr;
    needed = WideCharToMultiByte(codePage, flags, wide, length, nullptr, 0, nullptr, nullptr);
  }
  if (needed <= 0 || usedDefault) return std::nullopt;
  std::string narrow(static_cast<std::size_t>(needed), '\0');
  if (WideCharToMultiByte(codePage, flags, wide, length, narrow.data(), needed, nullptr,
                          usedDefaultOut) != needed ||
      usedDefault) {
    return std::nullopt;
  }
  return narrow;
}

// Position of the last backslash in a path in the system ANSI code page; the second
// byte of a double-byte character may have the value of a backslash and is skipped.
std::size_t LastSeparator(std::string_view path) {
  std::size_t last = std::string_view::npos;
  for (std::size_t i = 0; i < path.size();) {
    const char c = path[i];
    if (c == '\\') last = i;
    i += IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(c)) && i + 1 < path.size() ? 2 : 1;
  }
  return last;
}

std::string ExecutablePath() {
  // Grow until the whole path fits: a cut path would name another folder.
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    const DWORD n =
        GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return std::string(buffer.data(), n);
    if (buffer.size() >= kMaxModulePath) return {};
    buffer.resize(buffer.size() * 2);
  }
}

class InternetHandle {
 public:
  explicit InternetHandle(HINTERNET handle) : handle_(handle) {}
  ~InternetHandle() {
    if (handle_) InternetCloseHandle(handle_);
  }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  HINTERNET get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HINTERNET handle_;
};

// The parts of an address that the request calls take.
struct Address {
  INTERNET_SCHEME scheme = INTERNET_SCHEME_UNKNOWN;
  INTERNET_PORT port = 0;
  std::string host, user, password, object;  // object: path and query
};

std::optional<Address> SplitAddress(const std::string& url) {
  if (url.size() >= INT_MAX / 2) return std::nullopt;
  std::vector<char> host(url.size() + 1), user(url.size() + 1), password(url.size() + 1),
      path(url.size() + 1), extra(url.size() + 1);
  URL_COMPONENTSA parts{};
  parts.dwStructSize = sizeof parts;
  const auto give = [](std::vector<char>& buffer, LPSTR& field, DWORD& length) {
    field = buffer.data();
    length = static_cast<DWORD>(buffer.size());
  };
  give(host, parts.lpszHostName, parts.dwHostNameLength);
  give(user, parts.lpszUserName, parts.dwUserNameLength);
  give(password, parts.lpszPassword, parts.dwPasswordLength);
  give(path, parts.lpszUrlPath, parts.dwUrlPathLength);
  give(extra, parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (!InternetCrackUrlA(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
    return std::nullopt;
  }
  Address address;
  address.scheme = parts.nScheme;
  address.port = parts.nPort;
  address.host.assign(host.data(), parts.dwHostNameLength);
  address.user.assign(user.data(), parts.dwUserNameLength);
  address.password.assign(password.data(), parts.dwPasswordLength);
  address.object.assign(path.data(), parts.dwUrlPathLength);
  address.object.append(extra.data(), parts.dwExtraInfoLength);
  if (address.object.empty()) address.object.push_back('/');
  return address;
}

void SetTimeouts(HINTERNET handle) {
  for (const DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                             INTERNET_OPTION_RECEIVE_TIMEOUT}) {
    DWORD millis = option == INTERNET_OPTION_CONNECT_TIMEOUT ? kConnectMillis : kStallMillis;
    InternetSetOptionA(handle, option, &millis, sizeof millis);
  }
}

// Content-Length of the answer, when the server sent one.
std::optional<unsigned long long> ContentLength(HINTERNET request) {
  char value[32] = {};
  DWORD size = sizeof value;
  if (!HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH, value, &size, nullptr)) {
    return std::nullopt;
  }
  char* end = nullptr;
  const unsigned long long length = std::strtoull(value, &end, 10);
  if (end == value) return std::nullopt;
  return length;
}

bool WriteAll(HANDLE file, const char* data, DWORD size) {
  while (size > 0) {
    DWORD written = 0;
    if (!WriteFile(file, data, size, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

// Copies the answer to an open request into file. True only for a complete answer with
// a 2xx status, received within the time cap.
bool Transfer(HINTERNET request, HANDLE file, ULONGLONG started) {
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                      nullptr) ||
      status < 200 || status > 299) {
    return false;
  }
  const auto expected = ContentLength(request);
  unsigned long long received = 0;
  char buffer[kBlockSize];
  for (;;) {
    if (GetTickCount64() - started > kTotalMillis) return false;
    // Waits for the next bytes (bounded by the stall limit) without waiting for a full
    // block, so a trickling server still meets the time cap between reads.
    DWORD available = 0;
    if (!InternetQueryDataAvailable(request, &available, 0, 0)) return false;
    if (available == 0) break;
    DWORD got = 0;
    if (!InternetReadFile(request, buffer, available < kBlockSize ? available : kBlockSize,
                          &got)) {
      return false;
    }
    if (got == 0) break;
    if (!WriteAll(file, buffer, got)) return false;
    received += got;
  }
  // A connection that drops part-way ends like a finished answer; the length tells.
  return !expected || *expected == received;
}

// A new, empty file beside the target; its name on success.
std::optional<std::string> CreateTemporary(const std::string& target, HANDLE& file) {
  static LONG counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const unsigned long serial =
        static_cast<unsigned long>(InterlockedIncrement(&counter)) ^ (GetTickCount() << 8);
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%lx-%lx.part",
                  static_cast<unsigned long>(GetCurrentProcessId()), serial);
    std::string name = target + suffix;
    file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return name;
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return std::nullopt;
}

}  // namespace

std::u16string ModuleFolder() {
  return ToText(CP_ACP, ModuleFolderNarrow()).value_or(std::u16string());
}

std::string ModuleFolderNarrow() {
  const std::string exe = ExecutablePath();
  const std::size_t separator = LastSeparator(exe);
  return separator == std::string::npos ? std::string() : exe.substr(0, separator);
}

std::optional<std::u16string> ValueToText(std::string_view narrow) {
  return ToText(CP_THREAD_ACP, narrow);
}

std::optional<std::string> TextToValueBytes(std::u16string_view text) {
  return FromText(CP_THREAD_ACP, text);
}

std::optional<std::string> TextToPath(std::u16string_view text) {
  auto path = FromText(CP_ACP, text);
  // A NUL would silently cut the path at the system call.
  if (path && path->find('\0') != std::string::npos) return std::nullopt;
  return path;
}

bool FetchToFile(const FetchRequest& request) {
  const auto address = SplitAddress(request.url);
  // The address comes from a file: only web transfers, whatever it names.
  if (!address || (address->scheme != INTERNET_SCHEME_HTTP &&
                   address->scheme != INTERNET_SCHEME_HTTPS)) {
    return false;
  }
  const ULONGLONG started = GetTickCount64();
  // The system's proxy settings; every call on these handles is synchronous.
  const InternetHandle root(
      InternetOpenA(request.userAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  if (!root) return false;
  // The request is opened step by step rather than in one call, so that the time limits
  // are in place on every handle before anything is sent: not every WinINet hands the
  // root's limits down to the handles made from it.
  SetTimeouts(root.get());
  const InternetHandle session(InternetConnectA(
      root.get(), address->host.c_str(), address->port,
      address->user.empty() ? nullptr : address->user.c_str(),
      address->password.empty() ? nullptr : address->password.c_str(), INTERNET_SERVICE_HTTP,
      0, 0));
  if (!session) return false;
  SetTimeouts(session.get());
  // Never answered from WinINet's cache.
  const DWORD flags =
      INTERNET_FLAG_RELOAD | (address->scheme == INTERNET_SCHEME_HTTPS ? INTERNET_FLAG_SECURE : 0);
  const InternetHandle http(HttpOpenRequestA(session.get(), "GET", address->object.c_str(),
                                             nullptr, nullptr, nullptr, flags, 0));
  if (!http) return false;
  SetTimeouts(http.get());
  // Tell caches on the way (proxies) to go to the server.
  static const char kNoCache[] = "Cache-Control: no-cache\r\nPragma: no-cache\r\n";
  if (!HttpSendRequestA(http.get(), request.bypassCache ? kNoCache : nullptr,
                        request.bypassCache ? static_cast<DWORD>(sizeof kNoCache - 1) : 0,
                        nullptr, 0)) {
    return false;
  }

  // The target is replaced only by a finished transfer: write beside it, move over it.
  HANDLE file = INVALID_HANDLE_VALUE;
  const auto temp = CreateTemporary(request.targetPath, file);
  if (!temp) return false;
  bool ok = Transfer(http.get(), file, started);
  ok = CloseHandle(file) && ok;
  ok = ok && MoveFileExA(temp->c_str(), request.targetPath.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) DeleteFileA(temp->c_str());
  return ok;
}

}  // namespace upcheck::platform
