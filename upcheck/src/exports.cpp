// The library's two exports. Nothing escapes them but one of their fixed answers.
#include <string>

#include "manifest.h"
#include "platform.h"
#include "upcheck.h"

namespace upcheck {

// Shared by both exports; calls into the library must not overlap.
ManifestDocument LocalManifest;
ManifestDocument ServerManifest;

namespace {

constexpr char kTrue[] = "TRUE";
constexpr char kRefused[] = "FLASE";  // not allowed, or the server copy is unusable
constexpr char kFalse[] = "FALSE";    // local copy unusable, or the updater fetch failed

// Fetches url into program folder + "/" + fileName. True only when the complete file,
// received with a 2xx status, is in place; otherwise an earlier file stays untouched.
bool DownloadFile(std::u16string_view url, std::u16string_view fileName) {
  const auto narrowUrl = platform::TextToPath(url);
  const auto narrowName = platform::TextToPath(fileName);
  const auto separator = platform::TextToPath(std::u16string_view(&platform::kPathSeparator, 1));
  if (!narrowUrl || !narrowName || !separator) return false;
  std::string target = GetModuleFolderNarrow();
  target += *separator;
  target += *narrowName;
  return platform::FetchToFile({*narrowUrl, target, "HTTPFILEDOWN", true, true});
}

UpdateResult CompareVersions() {
  if (!LocalManifest.LoadLocal(u"upgrade.xml")) return UPCHECK_LOCAL_UNUSABLE;
  try {
    const std::u16string localVersion = LocalManifest.GetValue(u"Version");
    if (!ServerManifest.DownloadAndLoad(UpdateBaseUrl(LocalManifest) + u"upgrade.xml")) {
      return UPCHECK_SERVER_UNUSABLE;
    }
    return ServerManifest.GetValue(u"Version") == localVersion ? UPCHECK_SAME_VERSION
                                                               : UPCHECK_VERSION_DIFFERS;
  } catch (...) {
    // The local copy was fine; whatever failed after it concerns the server's.
    return UPCHECK_SERVER_UNUSABLE;
  }
}

const char* CheckAutoUpdate() {
  if (!LocalManifest.LoadLocal(u"upgrade.xml")) return kFalse;
  const std::u16string baseUrl = UpdateBaseUrl(LocalManifest);
  std::u16string allowed;
  if (ServerManifest.DownloadAndLoad(baseUrl + u"upgrade.xml")) {
    allowed = ServerManifest.GetValue(u"AUTOUPSTAT");
  }
  if (allowed != u"TRUE") return kRefused;
  return DownloadFile(baseUrl + u"Renovex.exe", u"Renovex.exe") ? kTrue : kFalse;
}

}  // namespace
}  // namespace upcheck

extern "C" UPCHECK_API UpdateResult VersionCmp(void) {
  try {
    return upcheck::CompareVersions();
  } catch (...) {
    return UPCHECK_LOCAL_UNUSABLE;
  }
}

extern "C" UPCHECK_API const char* AutoProCheck(void) {
  try {
    return upcheck::CheckAutoUpdate();
  } catch (...) {
    return upcheck::kFalse;
  }
}
