// libFuzzer target for the manifest reader: any bytes as a manifest file, then every
// read the exports make. Crashes, leaks and sanitizer reports are the findings.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "manifest.h"
#include "platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One long-lived document, reloaded again and again, as the library's own are.
  static upcheck::ManifestDocument document;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (document.LoadBytes(bytes)) {
    for (const char16_t* name : {u"Version", u"PRONAME", u"Server", u"AUTOUPSTAT", u"ROOT", u""}) {
      document.GetValue(name);
    }
    upcheck::UpdateBaseUrl(document);
  }
  // Values and paths must survive the trip through library text byte for byte.
  const auto text = upcheck::platform::ValueToText(bytes);
  if (!text || upcheck::platform::TextToValueBytes(*text) != bytes) std::abort();
  return 0;
}
