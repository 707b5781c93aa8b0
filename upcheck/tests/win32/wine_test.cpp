// The Windows build (x86_64) as a Windows program sees it, run under Wine: the host
// program, copied into a temporary program folder with Upcheck.dll beside it, calls the
// exports against a server on 127.0.0.1 that each test starts. Wine's WinINet talks to
// it. The locale is pinned to Korean, so the ANSI code page is 949.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

#include "../support.h"

namespace {

using namespace upcheck::testing;

// The Wine loader the host is started with; it runs 64-bit Windows programs, which matches the
// x86_64 DLL under test.
constexpr char kWine[] = "/usr/lib/wine/wine64";
// Passed as LC_ALL on each run unless RunOptions overrides it.
constexpr char kLocale[] = "ko_KR.UTF-8";
constexpr char kManifestPath[] = "/AppUpgrade/P/upgrade.xml";
constexpr char kUpdaterPath[] = "/AppUpgrade/P/Renovex.exe";

// Wine maps the host's root to drive Z:, so "/tmp/a/b.dll" becomes "Z:\tmp\a\b.dll".
std::string WindowsPath(const fs::path& path) {
  std::string out = "Z:" + path.string();
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

// An empty cwd runs the host from the temporary top folder, and an empty library loads
// "Upcheck.dll" by bare name.
struct RunOptions {
  fs::path cwd;                  // default: a folder of its own
  std::string library;           // load this DLL by path instead of "Upcheck.dll"
  std::string locale = kLocale;
};

// A fresh program folder (optionally below sub-folders) holding the host program under
// the given name and, unless told otherwise, Upcheck.dll beside it.
class WineFolder {
 public:
  // mkdtemp replaces the XXXXXX in place (base.data() is writable in C++17) and creates the
  // folder. The u8path calls read the UTF-8 names so that Korean folder names survive the
  // conversion.
  explicit WineFolder(const std::string& subPath = "",
                      const std::string& hostName = "upcheck_host.exe", bool withDll = true) {
    std::string base = (fs::temp_directory_path() / "upcheck-wine-XXXXXX").string();
    if (!mkdtemp(base.data())) throw std::runtime_error("mkdtemp");
    top_ = base;
    folder_ = subPath.empty() ? top_ : top_ / fs::u8path(subPath);
    fs::create_directories(folder_);
    host_ = folder_ / fs::u8path(hostName);
    fs::copy_file(UPCHECK_WIN_HOST, host_);
    if (withDll) fs::copy_file(UPCHECK_WIN_DLL, folder_ / "Upcheck.dll");
  }
  // remove_all takes an error_code, so a failed cleanup cannot throw from the destructor.
  ~WineFolder() {
    std::error_code ignored;
    fs::remove_all(top_, ignored);
  }
  // Copies are deleted because every copy's destructor would remove the same tree.
  WineFolder(const WineFolder&) = delete;
  WineFolder& operator=(const WineFolder&) = delete;

  const fs::path& Path() const { return folder_; }
  fs::path operator/(const std::string& name) const { return folder_ / name; }

  std::vector<std::string> Run(const std::vector<std::string>& exports,
                               const RunOptions& options) const {
    // The top folder is the default working directory, so without a cwd option the host never
    // starts from its own program folder unless no subPath was given.
    const fs::path workDir = options.cwd.empty() ? top_ : options.cwd;
    // LC_ALL applies only to this shell command; it sets the code page that Wine gives the host.
    std::string command = "cd " + Quote(workDir.string()) + " && LC_ALL=" + options.locale +
                          " " + kWine + " " + Quote(host_.string());
    if (!options.library.empty()) command += " --library " + Quote(options.library);
    for (const auto& name : exports) command += " " + name;
    // popen runs the command through the shell and reads only its standard output.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("popen");
    std::string output;
    char block[256];
    while (std::size_t n = std::fread(block, 1, sizeof block, pipe)) output.append(block, n);
    // pclose returns a wait status, so a host exit code of 3 reads as 768 (3 << 8).
    const int status = pclose(pipe);
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
      // The Windows host writes CR LF line ends; dropping the CR leaves answers such as "200"
      // exactly.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    // A failed run adds a line, so comparisons against the expected answers fail and show the
    // status.
    if (status != 0) lines.push_back("host exit status " + std::to_string(status));
    return lines;
  }
  std::vector<std::string> Run(const std::vector<std::string>& exports) const {
    return Run(exports, RunOptions{});
  }
  // Joins the lines with "|", so a run that printed "200" and then exited 4 yields "200|host exit
  // status 1024".
  std::string RunOne(const std::string& exportName, const RunOptions& options = {}) const {
    std::string all;
    for (const auto& line : Run({exportName}, options)) all += (all.empty() ? "" : "|") + line;
    return all;
  }

  // Names in the folder other than the host, the DLL and the given ones (leftover
  // temporary files would show up here).
  std::vector<std::string> Extra(const std::vector<std::string>& expected) const {
    // Scans only the program folder itself, not sub-folders; the host is matched by full path and
    // the DLL by name.
    std::vector<std::string> extra;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      if (entry.path() == host_ || name == "Upcheck.dll") continue;
      if (std::find(expected.begin(), expected.end(), name) == expected.end()) {
        extra.push_back(name);
      }
    }
    return extra;
  }

 private:
  // top_ is the mkdtemp folder that gets removed, folder_ is the program folder below it, and
  // host_ is the copied host.
  fs::path top_;
  fs::path folder_;
  fs::path host_;
};

// Wraps the elements in a bare ROOT, as in the Linux tests.
std::string ServerXml(const std::string& inside) { return "<ROOT>" + inside + "</ROOT>"; }

// A port on 127.0.0.1 where nobody listens: connecting is refused at once.
int RefusedPort() {
  // Binds port 0, reads back the port the kernel chose and closes the socket without listening, so
  // connecting there is refused at once.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// An address with no path whose port refuses connections, usable as a local manifest's Server
// text.
std::string RefusedUrl() { return "http://127.0.0.1:" + std::to_string(RefusedPort()); }

// "1.0 정식" and "2.0 정식" in code page 949 (EUC-KR), and a lone lead byte.
const std::string kKoreanVersion = "1.0 \xC1\xA4\xBD\xC4";
// Differs from kKoreanVersion only in its first character, so the comparison must give 201.
const std::string kOtherKoreanVersion = "2.0 \xC1\xA4\xBD\xC4";
// A lead byte with no trail byte is no valid character in code page 949.
const std::string kNotInCodePage = "\xC1";

// The declaration names euc-kr and the version bytes are inserted raw, so they must already be in
// that code page.
std::string KoreanManifestXml(const std::string& server, const std::string& version) {
  return "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\n<ROOT><Version>" + version +
         "</Version><PRONAME>P</PRONAME><Server>" + server + "</Server></ROOT>\n";
}

// One Wine VersionCmp scenario, with the same fields and answers as the Linux table.
struct VersionCase {
  const char* what;
  std::optional<std::string> local;  // the local upgrade.xml; nullopt: none
  int serverStatus;
  std::string serverBody;
  int expected;
};

TEST(WineVersionCmp, ComparesTheLocalAndServerCopies) {
  LocalServer server;
  const std::string url = server.Url();
  const auto local = [&](const std::string& version) { return LocalManifestXml(url, version); };
  const auto version = [](const std::string& text) {
    return ServerXml("<Version>" + text + "</Version>");
  };
  const auto korean = [&](const std::string& v) { return KoreanManifestXml(url, v); };
  // The Korean cases feed the same bytes through both copies. A lone lead byte reads as empty
  // text, which equals the server's empty Version and gives 200.
  const std::vector<VersionCase> cases = {
      {"same version", local("1.0"), 200, version("1.0"), 200},
      {"local newer than server", local("1.1"), 200, version("1.0"), 201},
      {"letter case of the text counts", local("1.0a"), 200, version("1.0A"), 201},
      {"white space around dropped, inner runs condensed", local("1.0 beta"), 200,
       version("\n\t 1.0 \n  beta  \n"), 200},
      {"empty equals white space only", local(""), 200, version(" \n\t "), 200},
      {"comment first reads empty", local(""), 200, version("<!-- c -->1.0"), 200},
      {"Korean code page, same bytes in both copies", korean(kKoreanVersion), 200,
       korean(kKoreanVersion), 200},
      {"Korean code page, different text", korean(kKoreanVersion), 200,
       korean(kOtherKoreanVersion), 201},
      {"bytes not valid in the code page read empty", korean(kNotInCodePage), 200,
       korean(""), 200},
      {"server copy rejected by the parser", local("1.0"), 200, "<ROOT><Version>1.0</ROOT>",
       401},
      {"server answers 404 with a manifest-like body", local("1.0"), 404, version("1.0"), 401},
      {"server answers 500", local("1.0"), 500, version("1.0"), 401},
      {"no local manifest", std::nullopt, 200, version("1.0"), 400},
      {"local manifest rejected by the parser", "<ROOT><Version>1.0</ROOT>", 200,
       version("1.0"), 400},
  };
  // Every case gets a fresh server state and a fresh folder with no stored copy.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.Reset();
    server.Serve(kManifestPath, c.serverStatus, c.serverBody);
    const WineFolder folder;
    if (c.local) WriteFile(folder / "upgrade.xml", *c.local);
    EXPECT_EQ(folder.RunOne("VersionCmp"), std::to_string(c.expected));
    // 400 means the server was never asked.
    EXPECT_EQ(server.RequestsFor(kManifestPath), c.expected == 400 ? 0u : 1u);
    // The host and DLL are skipped by Extra, so any other name means the library left a file
    // behind.
    EXPECT_EQ(folder.Extra({"upgrade.xml", "tmp_upgrade.xml"}), std::vector<std::string>{});
  }
}

// The steps share one folder, and each depends on the tmp_upgrade.xml state left by the one
// before.
TEST(WineVersionCmp, EarlierServerCopyIsKeptUntilAFetchSucceeds) {
  LocalServer server;
  const WineFolder folder;
  const std::string stale = ServerXml("<Version>1.0</Version>");
  WriteFile(folder / "tmp_upgrade.xml", stale);

  // A refused port and an error status leave the earlier copy, which is then compared.
  WriteFile(folder / "upgrade.xml", LocalManifestXml(RefusedUrl(), "1.0"));
  // The connection is refused, so the stale 1.0 copy is compared with the local 1.0, giving 200.
  EXPECT_EQ(folder.RunOne("VersionCmp"), "200");
  WriteFile(folder / "upgrade.xml", LocalManifestXml(server.Url(), "1.0"));
  server.Serve(kManifestPath, 404, ServerXml("<Version>2.0</Version>"));
  // The 404 body's 2.0 is ignored, and the stale copy still gives 200.
  EXPECT_EQ(folder.RunOne("VersionCmp"), "200");
  EXPECT_EQ(ReadFile(folder / "tmp_upgrade.xml"), stale);

  // A complete fetch replaces it, and stays for the next call.
  const std::string fresh = ServerXml("<Version>2.0</Version>");
  server.Serve(kManifestPath, 200, fresh);
  // The full fetch of 2.0 against local 1.0 gives 201 and replaces the stored copy.
  EXPECT_EQ(folder.RunOne("VersionCmp"), "201");
  EXPECT_EQ(ReadFile(folder / "tmp_upgrade.xml"), fresh);
  EXPECT_EQ(folder.Extra({"upgrade.xml", "tmp_upgrade.xml"}), std::vector<std::string>{});

  // Unreachable and nothing from before: the server copy is unusable.
  fs::remove(folder / "tmp_upgrade.xml");
  WriteFile(folder / "upgrade.xml", LocalManifestXml(RefusedUrl(), "1.0"));
  // No stored copy and no connection leave the server copy unusable: 401.
  EXPECT_EQ(folder.RunOne("VersionCmp"), "401");
}

// One folder scenario: the sub-folders, the host's file name and the locale the host runs under.
struct FolderCase {
  const char* what;
  std::string subPath;
  std::string hostName;
  std::string locale;
};

// Each folder holds a local manifest saying 1.0 and the server says 1.0, so 200 shows the right
// manifest was read from the host's folder.
TEST(WineVersionCmp, ProgramFolderIsTheHostExecutablesFolder) {
  LocalServer server;
  server.Serve(kManifestPath, 200, ServerXml("<Version>1.0</Version>"));
  std::string deep;
  // Under 260 characters, as Windows needs to start a program, but two bytes per Korean
  // character in the ANSI code page: more than 260 bytes there.
  for (int i = 0; i < 20; ++i) deep += "폴더폴더폴더폴더/";
  // Each segment of deep has 8 Korean characters and a slash. That is 9 characters, 17 bytes in
  // code page 949 and 25 in UTF-8, so the 20 segments make 180 characters, 340 bytes and 500
  // bytes.
  const std::vector<FolderCase> cases = {
      {"Korean folder names, longer than 260 bytes in the code page", deep, "upcheck_host.exe", kLocale},
      // In code page 932 "表" is 0x95 0x5C: its second byte is no path separator.
      {"double-byte name whose second byte is a backslash", "表", "表.exe", "ja_JP.UTF-8"},
  };
  // The current directory holds another manifest; it plays no part.
  const WineFolder elsewhere;
  // This manifest says 9.9; reading it instead would give 201.
  WriteFile(elsewhere / "upgrade.xml", LocalManifestXml(server.Url(), "9.9"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The DLL is loaded from another folder than the host's.
    const WineFolder folder(c.subPath, c.hostName, false);
    WriteFile(folder / "upgrade.xml", LocalManifestXml(server.Url(), "1.0"));
    RunOptions options;
    options.cwd = elsewhere.Path();
    // The DLL's own build folder, passed as a Windows path, so the test can also check that no
    // copy is written there.
    options.library = WindowsPath(UPCHECK_WIN_DLL);
    // ja_JP switches the host to code page 932 for the "表" case.
    options.locale = c.locale;
    EXPECT_EQ(folder.RunOne("VersionCmp", options), "200");
    EXPECT_TRUE(fs::exists(folder / "tmp_upgrade.xml"));
    EXPECT_FALSE(fs::exists(elsewhere / "tmp_upgrade.xml"));
    // Each location is checked, to show that the stored copy goes only into the host's folder.
    EXPECT_FALSE(fs::exists(fs::path(UPCHECK_WIN_DLL).parent_path() / "tmp_upgrade.xml"));
  }
}

// One Wine AutoProCheck scenario, with the same fields as the Linux table.
struct SwitchCase {
  const char* what;
  std::string serverInside;  // what the server's ROOT holds
  const char* expected;
};

TEST(WineAutoProCheck, FetchesTheUpdaterOnlyWhenTheServerSaysExactlyTrue) {
  LocalServer server;
  // Several 1024-byte blocks, NULs and CR LF pairs that must arrive unchanged.
  std::string updater = "MZ\x90\0\r\n updater ";
  // Appending '\0' as a char keeps the NUL inside the string, so the byte comparison with
  // Renovex.exe checks it was written unchanged.
  updater += std::string(5000, 'u') + '\0' + "\r\n\x1a";
  // Only exact TRUE, with white space around it allowed, leads to the updater fetch; every other
  // value gives FLASE.
  const std::vector<SwitchCase> cases = {
      {"TRUE", "<AUTOUPSTAT>TRUE</AUTOUPSTAT>", "TRUE"},
      {"TRUE with white space around", "<AUTOUPSTAT>\n  TRUE \n</AUTOUPSTAT>", "TRUE"},
      {"true", "<AUTOUPSTAT>true</AUTOUPSTAT>", "FLASE"},
      {"TRUE.", "<AUTOUPSTAT>TRUE.</AUTOUPSTAT>", "FLASE"},
      // The local copy says TRUE in every case here; only the server's counts.
      {"missing on the server", "<Version>1.0</Version>", "FLASE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.Reset();
    server.Serve(kManifestPath, 200, ServerXml(c.serverInside));
    server.Serve(kUpdaterPath, 200, updater);
    const WineFolder folder;
    WriteFile(folder / "upgrade.xml", LocalManifestXml(server.Url(), "1.0"));
    WriteFile(folder / "Renovex.exe", "earlier updater");
    ASSERT_EQ(folder.RunOne("AutoProCheck"), c.expected);
    const bool fetched = std::string(c.expected) == "TRUE";
    // One updater request on TRUE, none otherwise.
    EXPECT_EQ(server.RequestsFor(kUpdaterPath), fetched ? 1u : 0u);
    EXPECT_EQ(ReadFile(folder / "Renovex.exe"), fetched ? updater : "earlier updater");
    EXPECT_EQ(folder.Extra({"upgrade.xml", "tmp_upgrade.xml", "Renovex.exe"}),
              std::vector<std::string>{});
    if (fetched) {
      // The second request is the updater download, whose User-Agent and Cache-Control headers are
      // checked.
      const auto requests = server.Requests();
      ASSERT_EQ(requests.size(), 2u);
      EXPECT_EQ(requests[1].userAgent, "HTTPFILEDOWN");
      EXPECT_EQ(requests[1].cacheControl, "no-cache");
    }
  }
}

// "FALSE" without a local manifest and with no request made; "FLASE" when the server is refused
// and nothing was stored before.
TEST(WineAutoProCheck, UnusableCopiesGiveTheirAnswers) {
  LocalServer server;
  server.Serve(kManifestPath, 200, ServerXml("<AUTOUPSTAT>TRUE</AUTOUPSTAT>"));
  {
    SCOPED_TRACE("no local manifest: FALSE without any request");
    const WineFolder folder;
    EXPECT_EQ(folder.RunOne("AutoProCheck"), "FALSE");
    EXPECT_TRUE(server.Requests().empty());
  }
  {
    SCOPED_TRACE("server unreachable, nothing from before: FLASE, updater untouched");
    const WineFolder folder;
    WriteFile(folder / "upgrade.xml", LocalManifestXml(RefusedUrl(), "1.0"));
    WriteFile(folder / "Renovex.exe", "earlier updater");
    EXPECT_EQ(folder.RunOne("AutoProCheck"), "FLASE");
    EXPECT_EQ(ReadFile(folder / "Renovex.exe"), "earlier updater");
  }
}

// arrange runs after the default setup of each case, to change the server or the folder.
struct FetchFailure {
  const char* what;
  std::function<void(LocalServer&, const WineFolder&)> arrange;
};

// Each case starts with both the server and the stored copy saying TRUE, so every one reaches the
// updater step and must fail there.
TEST(WineAutoProCheck, FailedUpdaterFetchAnswersFalseAndKeepsTheEarlierFile) {
  LocalServer server;
  const std::vector<FetchFailure> cases = {
      {"updater answers 404",
       [](LocalServer& s, const WineFolder&) { s.Serve(kUpdaterPath, 404, "not here"); }},
      {"transfer breaks off",
       [](LocalServer& s, const WineFolder&) {
         // Declares 100000 bytes but sends 3000 and then drops the connection, so the body ends
         // short of its stated length.
         s.Handle(kUpdaterPath, [](const httplib::Request&, httplib::Response& response) {
           response.set_content_provider(
               100000, "application/octet-stream",
               [](size_t offset, size_t, httplib::DataSink& sink) {
                 if (offset > 0) return false;  // drop the connection part-way
                 const std::string part(3000, 'p');
                 sink.write(part.data(), part.size());
                 return true;
               });
         });
       }},
      {"updater cannot be put in place",
       [](LocalServer& s, const WineFolder& folder) {
         // The updater directory stands where the file would go, so putting the downloaded file in
         // place fails.
         s.Serve(kUpdaterPath, 200, "new updater");
         fs::remove(folder / "Renovex.exe");
         fs::create_directory(folder / "Renovex.exe");
         WriteFile(folder / "Renovex.exe" / "inside", "earlier updater");
       }},
      {"server unreachable, earlier copy allows",
       [](LocalServer&, const WineFolder& folder) {
         // The refused server makes the stored TRUE copy decide, and the updater fetch is then
         // refused as well.
         WriteFile(folder / "upgrade.xml", LocalManifestXml(RefusedUrl(), "1.0"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.Reset();
    server.Serve(kManifestPath, 200, ServerXml("<AUTOUPSTAT>TRUE</AUTOUPSTAT>"));
    const WineFolder folder;
    WriteFile(folder / "upgrade.xml", LocalManifestXml(server.Url(), "1.0"));
    WriteFile(folder / "tmp_upgrade.xml", ServerXml("<AUTOUPSTAT>TRUE</AUTOUPSTAT>"));
    WriteFile(folder / "Renovex.exe", "earlier updater");
    c.arrange(server, folder);
    // Every failure gives "FALSE", and the earlier updater must survive intact.
    EXPECT_EQ(folder.RunOne("AutoProCheck"), "FALSE");
    const fs::path kept = fs::is_directory(folder / "Renovex.exe")
                              ? folder / "Renovex.exe" / "inside"
                              : folder / "Renovex.exe";
    EXPECT_EQ(ReadFile(kept), "earlier updater");
    EXPECT_EQ(folder.Extra({"upgrade.xml", "tmp_upgrade.xml", "Renovex.exe"}),
              std::vector<std::string>{});
  }
}

// The listener completes connections without reading them, so the manifest request can only end
// through the library's timeout.
TEST(WineExports, SilentAndTricklingServersAreGivenUp) {
  // Accepted by the kernel, never read nor answered.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  {
    SCOPED_TRACE("server never answers the manifest request");
    const WineFolder folder;
    WriteFile(folder / "upgrade.xml",
              LocalManifestXml("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)),
                               "1.0"));
    EXPECT_EQ(folder.RunOne("VersionCmp"), "401");
  }
  // Closed only once the silent-server run is over, so the port keeps accepting connections during
  // that run.
  close(listener);
  {
    SCOPED_TRACE("updater trickles: above the stall limit, stopped by the total cap");
    LocalServer server;
    server.Serve(kManifestPath, 200, ServerXml("<AUTOUPSTAT>TRUE</AUTOUPSTAT>"));
    // One byte per 250 ms against a declared 1 MiB would take about 73 hours; only a cap on total
    // download time lets the call end.
    server.Handle(kUpdaterPath, [](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(1 << 20, "application/octet-stream",
                                    [](size_t, size_t, httplib::DataSink& sink) {
                                      std::this_thread::sleep_for(std::chrono::milliseconds(250));
                                      return sink.write("t", 1);
                                    });
    });
    const WineFolder folder;
    WriteFile(folder / "upgrade.xml", LocalManifestXml(server.Url(), "1.0"));
    WriteFile(folder / "Renovex.exe", "earlier updater");
    // The trickled download counts as a failed fetch: FALSE, with the earlier updater kept and no
    // partial file left behind.
    EXPECT_EQ(folder.RunOne("AutoProCheck"), "FALSE");
    EXPECT_EQ(ReadFile(folder / "Renovex.exe"), "earlier updater");
    EXPECT_EQ(folder.Extra({"upgrade.xml", "tmp_upgrade.xml", "Renovex.exe"}),
              std::vector<std::string>{});
  }
}

TEST(WineExports, CallsInOneProcessStartAfresh) {
  LocalServer server;
  const WineFolder folder;
  WriteFile(folder / "upgrade.xml", LocalManifestXml(server.Url(), "1.0"));
  // "no" gives FLASE, so no updater is served or requested.
  server.Serve(kManifestPath, 200, ServerXml("<Version>1.0</Version><AUTOUPSTAT>no</AUTOUPSTAT>"));
  EXPECT_EQ(folder.Run({"VersionCmp", "AutoProCheck", "VersionCmp"}),
            (std::vector<std::string>{"200", "FLASE", "200"}));
  // Three manifest requests show that each call in the same process fetches anew.
  EXPECT_EQ(server.RequestsFor(kManifestPath), 3u);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Loopback servers only: WinINet's system proxy settings under Wine include these.
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                           "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
    // The no_proxy variables are removed along with the proxy variables, so nothing from the
    // environment reaches WinINet's proxy settings.
    unsetenv(name);
  }
  // The prefix prepared by the upcheck_win32_wine_prefix test; the overwrite flag 1 replaces any
  // prefix already set.
  setenv("WINEPREFIX", UPCHECK_WINE_PREFIX, 1);
  // "-all" turns off Wine's debug channels.
  setenv("WINEDEBUG", "-all", 1);
  // An empty value after "=" disables mscoree and mshtml, so Wine does not try to set them up
  // during a run.
  setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
  // Listing the tests (done at build time) needs no prefix; running them does.
  if (!::testing::GTEST_FLAG(list_tests) &&
      !fs::exists(fs::path(UPCHECK_WINE_PREFIX) / ".warm")) {
    std::fprintf(stderr, "no Wine prefix at %s: run the upcheck_win32_wine_prefix test first\n",
                 UPCHECK_WINE_PREFIX);
    return 1;
  }
  return RUN_ALL_TESTS();
}
