// The Windows builds checked from their PE headers: the export table a caller binds to,
// and that nothing beyond the system's own DLLs is needed at load time. The i686 DLL,
// the deliverable, can only be checked this way here: this machine cannot run 32-bit code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

struct PeFacts {
  std::string format;                     // "pei-i386" or "pei-x86-64"
  std::string dllName;                    // the name in the export directory
  std::map<long, std::string> exports;    // ordinal -> name
  std::set<std::string> imports;          // imported DLLs, lower case
};

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

PeFacts ReadPe(const std::string& path) {
  FILE* pipe = popen(("objdump -p '" + path + "'").c_str(), "r");
  if (!pipe) throw std::runtime_error("popen");
  std::string text;
  char block[4096];
  while (std::size_t n = std::fread(block, 1, sizeof block, pipe)) text.append(block, n);
  if (pclose(pipe) != 0) throw std::runtime_error("objdump failed on " + path);

  PeFacts facts;
  long base = 0;
  bool inNames = false;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (const auto at = line.find("file format "); at != std::string::npos) {
      facts.format = line.substr(at + 12);
    }
    if (const auto at = line.find("DLL Name: "); at != std::string::npos) {
      facts.imports.insert(Lower(line.substr(at + 10)));
    }
    if (line.rfind("Ordinal Base", 0) == 0) base = std::stol(line.substr(12));
    if (line.rfind("Name ", 0) == 0 && facts.dllName.empty()) {
      std::istringstream fields(line.substr(5));
      std::string rva;
      fields >> rva >> facts.dllName;
    }
    if (line.find("[Ordinal/Name Pointer] Table") != std::string::npos) {
      inNames = true;
      continue;
    }
    if (inNames) {
      // "[   0] Name" (index from the base) or "[   0] +base[   1] Name"
      if (line.find('[') == std::string::npos) {
        inNames = false;
        continue;
      }
      long ordinal = std::stol(line.substr(line.find('[') + 1)) + base;
      std::string rest = line.substr(line.find(']') + 1);
      if (const auto plus = rest.find("+base["); plus != std::string::npos) {
        ordinal = std::stol(rest.substr(plus + 6));
        rest = rest.substr(rest.find(']', plus) + 1);
      }
      std::istringstream fields(rest);
      std::string name;
      fields >> name;
      facts.exports[ordinal] = name;
    }
  }
  return facts;
}

TEST(UpcheckDll, ExportTableAndImportsAreExactlyAsCallersExpect) {
  struct Build {
    const char* dll;
    const char* format;
  };
  const std::set<std::string> systemDlls = {"kernel32.dll", "msvcrt.dll", "wininet.dll",
                                            "user32.dll", "advapi32.dll"};
  for (const Build& build : {Build{UPCHECK_DLL_I686, "pei-i386"},
                             Build{UPCHECK_DLL_X86_64, "pei-x86-64"}}) {
    SCOPED_TRACE(build.dll);
    const PeFacts facts = ReadPe(build.dll);
    EXPECT_EQ(facts.format, build.format);
    EXPECT_EQ(facts.dllName, "Upcheck.dll");
    EXPECT_EQ(facts.exports,
              (std::map<long, std::string>{{1, "AutoProCheck"}, {2, "VersionCmp"}}));
    EXPECT_TRUE(facts.imports.count("wininet.dll"));
    for (const auto& dll : facts.imports) {
      EXPECT_TRUE(systemDlls.count(dll)) << "needs " << dll;
    }
  }
}

}  // namespace
