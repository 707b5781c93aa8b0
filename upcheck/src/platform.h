// What the library asks of its platform. One implementation per platform:
// platform_posix.cpp (Linux: /proc/self/exe, UTF-8, libcurl) and
// platform_win32.cpp (Win32: GetModuleFileNameA, ANSI code pages, WinINet).
// Library text is UTF-16 (std::u16string); narrow text exists only at these calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace upcheck::platform {

// Separator between the program folder and a file name ("/" or "\").
extern const char16_t kPathSeparator;

// Folder of the executable of the process that loaded the library, without a
// trailing separator; empty when it cannot be found.
std::u16string ModuleFolder();
std::string ModuleFolderNarrow();

// Element names and values: the parser's bytes <-> library text
// (Linux: UTF-8; Windows: the calling thread's ANSI code page). nullopt when the
// text does not convert.
std::optional<std::u16string> ValueToText(std::string_view narrow);
std::optional<std::string> TextToValueBytes(std::u16string_view text);

// Paths and addresses for the file and transfer calls
// (Linux: UTF-8; Windows: the system ANSI code page).
std::optional<std::string> TextToPath(std::u16string_view text);

// One fetch of an address into a file.
struct FetchRequest {
  std::string url;            // narrow address
  std::string targetPath;     // narrow path of the file to (re)place
  const char* userAgent;      // nullptr: the transfer layer's default
  bool bypassCache;           // never answered from a cache
  bool executable;            // give the finished file its run bits (POSIX)
};

// Fetches url into targetPath. The target is replaced only by a complete transfer
// with a 2xx status (written to a temporary file in the same folder, then renamed);
// on any failure the target stays as it was and the answer is false.
// Bounded in time: fails fast on a refused connection, and gives up on a server that
// never answers or trickles.
bool FetchToFile(const FetchRequest& request);

}  // namespace upcheck::platform
