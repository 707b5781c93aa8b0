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

bool IsWebAddress(std::string_view url) {
  // The address comes from a file: only web transfers, whatever it names.
  const auto startsWith = [&](std::string_view prefix) {
    return url.size() >= prefix.size() &&
           _strnicmp(url.data(), prefix.data(), prefix.size()) == 0;
  };
  return startsWith("http://") || startsWith("https://");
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
  if (!IsWebAddress(request.url)) return false;
  const ULONGLONG started = GetTickCount64();
  // The system's proxy settings; every call on these handles is synchronous.
  const InternetHandle root(
      InternetOpenA(request.userAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  if (!root) return false;
  // Set on the root, the limits hold for the address handle opened from it.
  for (const DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                             INTERNET_OPTION_RECEIVE_TIMEOUT}) {
    DWORD millis = option == INTERNET_OPTION_CONNECT_TIMEOUT ? kConnectMillis : kStallMillis;
    InternetSetOptionA(root.get(), option, &millis, sizeof millis);
  }
  // Tell caches on the way (proxies) to go to the server; WinINet's own cache is
  // never asked for either copy.
  static const char kNoCache[] = "Cache-Control: no-cache\r\nPragma: no-cache\r\n";
  const InternetHandle address(InternetOpenUrlA(
      root.get(), request.url.c_str(), request.bypassCache ? kNoCache : nullptr,
      request.bypassCache ? static_cast<DWORD>(sizeof kNoCache - 1) : 0,
      INTERNET_FLAG_RELOAD, 0));
  if (!address) return false;

  // The target is replaced only by a finished transfer: write beside it, move over it.
  HANDLE file = INVALID_HANDLE_VALUE;
  const auto temp = CreateTemporary(request.targetPath, file);
  if (!temp) return false;
  bool ok = Transfer(address.get(), file, started);
  ok = CloseHandle(file) && ok;
  ok = ok && MoveFileExA(temp->c_str(), request.targetPath.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) DeleteFileA(temp->c_str());
  return ok;
}

}  // namespace upcheck::platform
