#include "manifest.h"

#include <cstdio>
#include <memory>

#include "platform.h"

namespace upcheck {
namespace {

// TinyXML's parser recurses once per nesting level and has no depth limit, so a hostile
// server copy of deeply nested elements would overflow the caller's stack. A manifest
// holds a handful of elements; refuse any file that could open more than this many.
constexpr std::size_t kMaxElements = 1000;
constexpr std::size_t kTailPadding = 16;

// Upper bound of the elements a text can open: every "<" not followed by "/", "!" or "?".
bool WithinElementBound(std::string_view text) {
  std::size_t opens = 0;
  for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    const char next = at + 1 < text.size() ? text[at + 1] : '\0';
    if (next != '/' && next != '!' && next != '?' && ++opens > kMaxElements) return false;
  }
  return true;
}

// The file loader's line-end rule: CR LF and a lone CR both become LF.
std::string NormalizeLineEnds(const std::string& in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < in.size() && in[i + 1] == '\n') ++i;
    } else {
      out.push_back(in[i]);
    }
  }
  return out;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::u16string GetModuleFolder() { return platform::ModuleFolder(); }

std::string GetModuleFolderNarrow() { return platform::ModuleFolderNarrow(); }

std::u16string ProgramFilePath(std::u16string_view fileName) {
  std::u16string path = GetModuleFolder();
  path += platform::kPathSeparator;
  path += fileName;
  return path;
}

bool ManifestDocument::LoadLocal(std::u16string_view fileName) {
  return LoadPath(ProgramFilePath(fileName));
}

bool ManifestDocument::DownloadAndLoad(std::u16string_view url) {
  const std::u16string target = ProgramFilePath(u"tmp_upgrade.xml");
  const auto narrowUrl = platform::TextToPath(url);
  const auto narrowTarget = platform::TextToPath(target);
  // An address or path that does not convert counts as a failed download: the earlier
  // copy, if any, is loaded all the same.
  if (narrowUrl && narrowTarget) {
    platform::FetchToFile({*narrowUrl, *narrowTarget, nullptr, false, false});
  }
  return LoadPath(target);
}

bool ManifestDocument::LoadPath(std::u16string_view path) {
  const auto narrow = platform::TextToPath(path);
  if (!narrow) return false;
  // Read in full first: a directory, a read error or an oversized element count is
  // refused before the parser sees anything.
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(narrow->c_str(), "rb"));
  if (!file) return false;
  std::string bytes;
  char block[4096];
  for (;;) {
    const std::size_t got = std::fread(block, 1, sizeof block, file.get());
    bytes.append(block, got);
    if (got < sizeof block) break;
  }
  if (std::ferror(file.get())) return false;
  return LoadBytes(std::move(bytes));
}

bool ManifestDocument::LoadBytes(std::string bytes) {
  document_.Clear();
  document_.ClearError();
  if (bytes.empty() || !WithinElementBound(bytes)) return false;
  std::string text = NormalizeLineEnds(bytes);
  // TinyXML steps over a multi-byte UTF-8 sequence by its lead byte alone, so a lead byte
  // at the very end makes it read past the terminator. NULs behind the text keep every
  // such step inside the buffer and stop the parse there.
  text.append(kTailPadding, '\0');
  document_.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
  return !document_.Error();
}

std::u16string ManifestDocument::GetValue(std::u16string_view name) const {
  const auto narrowName = platform::TextToValueBytes(name);
  if (!narrowName) return {};
  const TiXmlElement* root = document_.FirstChildElement("ROOT");
  if (!root) return {};
  const TiXmlElement* element = root->FirstChildElement(narrowName->c_str());
  if (!element) return {};
  const TiXmlNode* first = element->FirstChild();
  const TiXmlText* text = first ? first->ToText() : nullptr;
  if (!text || !text->Value()) return {};
  return platform::ValueToText(text->Value()).value_or(std::u16string());
}

std::u16string UpdateBaseUrl(const ManifestDocument& local) {
  const std::u16string proName = local.GetValue(u"PRONAME");
  const std::u16string server = local.GetValue(u"Server");
  return server + u"/AppUpgrade/" + proName + u"/";
}

}  // namespace upcheck
