// The update manifest (upgrade.xml): where its copies lie, how a copy is read, and the
// update server's address formed from the local copy.
#pragma once

#include <string>
#include <string_view>

#include <tinyxml.h>

namespace upcheck {

// Folder of the executable of the process that loaded the library (never the
// library's own folder, never the current directory).
std::u16string GetModuleFolder();
std::string GetModuleFolderNarrow();

// Program folder + separator + file name.
std::u16string ProgramFilePath(std::u16string_view fileName);

class ManifestDocument {
 public:
  // Loads program folder + "/" + fileName. True when the file was read and parsed
  // without error; says nothing about which elements are present.
  bool LoadLocal(std::u16string_view fileName);

  // Fetches url into program folder + "/tmp_upgrade.xml" and then loads whatever lies
  // there: a failed fetch keeps an earlier copy, which is then loaded.
  bool DownloadAndLoad(std::u16string_view url);

  // Leading text of the first element `name` directly inside the first top-level
  // ROOT; empty when there is none.
  std::u16string GetValue(std::u16string_view name) const;

  // Parses the bytes of a manifest file as the file loader would.
  bool LoadBytes(std::string bytes);

 private:
  bool LoadPath(std::u16string_view path);

  TiXmlDocument document_;
};

// Server + "/AppUpgrade/" + PRONAME + "/", both read from the local copy.
std::u16string UpdateBaseUrl(const ManifestDocument& local);

}  // namespace upcheck
