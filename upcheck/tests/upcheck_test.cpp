// The library as a program sees it: the host program, copied into a temporary program
// folder, loads build/bin/libupcheck.so and calls its exports against a server on
// 127.0.0.1 that each test starts.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <set>

#include "support.h"

namespace {

using namespace upcheck::testing;

// Path below the local manifest's Server text where the library fetches the server manifest; the
// trailing-slash case in the address test shows the Server text and this path are joined with
// nothing added or removed.
constexpr char kManifestPath[] = "/AppUpgrade/P/upgrade.xml";
// Path of the updater, requested only when AutoProCheck answers TRUE; a successful download
// replaces Renovex.exe in the program folder.
constexpr char kUpdaterPath[] = "/AppUpgrade/P/Renovex.exe";

// Hands ProgramFolder the host and library paths fixed at build time; a non-empty subPath places
// the program folder that far below the folder's top, as the deep-path test relies on.
ProgramFolder NewFolder(const std::string& subPath = "") {
  return ProgramFolder(UPCHECK_HOST, UPCHECK_LIBRARY, subPath);
}

// Wraps the given elements in a bare ROOT with no XML declaration, so ServerXml("") yields
// "<ROOT></ROOT>".
std::string ServerXml(const std::string& inside) { return "<ROOT>" + inside + "</ROOT>"; }

// A port on 127.0.0.1 where nobody listens: connecting is refused at once.
int RefusedPort() {
  // Binding to port 0 (sin_port is zeroed by the value-initialisation above) lets the kernel pick
  // a free port, getsockname reads that choice back, and closing without listen leaves the port
  // with no listener, so a connect gets an immediate refusal rather than a timeout.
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

// Checks the built shared object's dynamic symbol table, so anything else exported by the library
// makes the set comparison fail.
TEST(Exports, DynamicSymbolTableHoldsTheTwoExportsOnly) {
  // Each output line of nm -D --defined-only has the form "value type name"; the three stream
  // reads below split it, and only the third field is collected.
  FILE* pipe = popen(("nm -D --defined-only " + Quote(UPCHECK_LIBRARY)).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    std::istringstream fields(line);
    std::string value, type, name;
    fields >> value >> type >> name;
    names.insert(name);
  }
  // pclose returns nm's wait status, so a non-zero value means nm failed and the name set cannot
  // be trusted.
  ASSERT_EQ(pclose(pipe), 0);
  EXPECT_EQ(names, (std::set<std::string>{"AutoProCheck", "VersionCmp"}));
}

// One VersionCmp scenario: serverStatus and serverBody are what the test server returns for the
// manifest path, and expected is the integer the host prints.
struct VersionCase {
  const char* what;
  std::optional<std::string> local;  // the local upgrade.xml; nullopt: none
  int serverStatus;
  std::string serverBody;
  int expected;
};

// The answers in the table: 200 means the Version texts are equal and 201 means they differ (a
// newer local copy also gives 201, so no order is computed). 400 means the local manifest is
// unusable, and 401 means the server copy is unusable.
TEST(VersionCmp, ComparesTheLocalAndServerCopies) {
  LocalServer server;
  const std::string url = server.Url();
  const auto local = [&](const std::string& version) { return LocalManifestXml(url, version); };
  // The local manifest cut off just before its closing "</ROOT>", which the parser must reject;
  // the "rejected by the parser" case expects 400 for it.
  std::string truncated = local("1.0");
  truncated.resize(truncated.rfind("</ROOT>"));
  const auto version = [](const std::string& text) {
    return ServerXml("<Version>" + text + "</Version>");
  };
  // Every case below gets a fresh folder with no tmp_upgrade.xml, so a server failure cannot fall
  // back on an earlier copy and shows up as 401.
  const std::vector<VersionCase> cases = {
      {"same version", local("1.0"), 200, version("1.0"), 200},
      {"local newer than server", local("1.1"), 200, version("1.0"), 201},
      {"letter case of the text counts", local("1.0a"), 200, version("1.0A"), 201},
      {"compared as text, not numbers", local("1.9"), 200, version("1.10"), 201},
      {"white space around dropped, inner runs condensed", local("1.0 beta"), 200,
       version("\n\t 1.0 \n  beta  \n"), 200},
      {"both empty", local(""), 200, ServerXml("<Version/>"), 200},
      {"empty equals white space only", local(""), 200, version(" \n\t "), 200},
      {"local empty, server not", local(""), 200, version("1.0"), 201},
      {"comment first reads empty", local(""), 200, version("<!-- c -->1.0"), 200},
      {"element first reads empty", local(""), 200, version("<b/>1.0"), 200},
      {"CDATA is text", local("1.0"), 200, version("<![CDATA[1.0]]>"), 200},
      {"first of two Version elements", local("1.0"), 200,
       ServerXml("<Version>1.0</Version><Version>2.0</Version>"), 200},
      {"element names are case-sensitive", local(""), 200, ServerXml("<version>1.0</version>"),
       200},
      {"deeper elements are not read", local(""), 200,
       ServerXml("<X><Version>1.0</Version></X>"), 200},
      {"attributes are not read", local(""), 200, "<ROOT Version=\"1.0\"/>", 200},
      {"no ROOT reads empty, not a failure", local(""), 200,
       "<OTHER><Version>1.0</Version></OTHER>", 200},
      {"only the first ROOT counts", local(""), 200,
       "<ROOT/><ROOT><Version>1.0</Version></ROOT>", 200},
      {"declaration, comments and order play no part", local("1.0"), 200,
       "<?xml version=\"1.0\"?><!-- c --><ROOT><A>x</A><Version>1.0</Version></ROOT>", 200},
      {"UTF-8 text", local("1.0 정식"), 200, version("1.0 정식"), 200},
      {"server copy rejected by the parser", local("1.0"), 200, "<ROOT><Version>1.0</ROOT>",
       401},
      {"server copy empty", local("1.0"), 200, "", 401},
      {"server answers 404 with a manifest-like body", local("1.0"), 404, version("1.0"), 401},
      {"server answers 500", local("1.0"), 500, version("1.0"), 401},
      {"local manifest without Server: address formed, fetch fails", "<ROOT/>", 200,
       version(""), 401},
      {"no local manifest", std::nullopt, 200, version("1.0"), 400},
      {"local manifest empty", "", 200, version("1.0"), 400},
      {"local manifest rejected by the parser", truncated, 200, version("1.0"), 400},
      {"local manifest with too many elements", local("1.0") + std::string(1000, '<'), 200,
       version("1.0"), 400},
  };
  // The server and the folder are reset for each case, so request counts and left-over files from
  // one case cannot leak into the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Reset comes before Serve, so only this case's manifest answer is registered when the host
    // runs.
    server.Reset();
    server.Serve(kManifestPath, c.serverStatus, c.serverBody);
    const ProgramFolder folder = NewFolder();
    // A nullopt local entry writes no file at all, which is the "no local manifest" case.
    if (c.local) WriteFile(folder / "upgrade.xml", *c.local);
    // RunOne runs the host with just VersionCmp and returns its printed answer as a string, e.g.
    // "201".
    EXPECT_EQ(folder.RunOne("VersionCmp"), std::to_string(c.expected));
    // 400 means the server was never asked.
    const bool asks = c.expected != 400 && c.local && c.local->find("<Server>") != std::string::npos;
    // Exactly one request per case shows the library does not retry a failed or error-status
    // fetch.
    EXPECT_EQ(server.RequestsFor(kManifestPath), asks ? 1u : 0u);
  }
}

// 200000 unclosed "<a>" elements would overflow the stack of an unbounded recursive parse; the
// expected 401 shows the parser refuses the document and the host still prints its answer.
TEST(VersionCmp, DeeplyNestedServerCopyIsRefusedNotACrash) {
  LocalServer server;
  std::string nested;
  for (int i = 0; i < 200000; ++i) nested += "<a>";
  server.Serve(kManifestPath, 200, "<ROOT>" + nested);
  const ProgramFolder folder = NewFolder();
  WriteFile(folder / "upgrade.xml", LocalManifestXml(server.Url(), "1.0"));
  EXPECT_EQ(folder.RunOne("VersionCmp"), "401");
}

// tmp_upgrade.xml holds the last server copy that was fetched in full. The steps run in one folder
// in this order, each relying on the file state the previous one left behind.
TEST(VersionCmp, EarlierServerCopyIsKeptUntilAFetchSucceeds) {
  LocalServer server;
  const ProgramFolder folder = NewFolder();
  const std::string stale = ServerXml("<Version>1.0</Version>");
  WriteFile(folder / "tmp_upgrade.xml", stale);

  // A refused port and error statuses leave the earlier copy, which is then compared.
  WriteFile(folder / "upgrade.xml",
            LocalManifestXml("http://127.0.0.1:" + std::to_string(RefusedPort()), "1.0"));
  // The connection is refused, so the stale copy's "1.0" is compared with the local "1.0", giving
  // 200.
  EXPECT_EQ(folder.RunOne("VersionCmp"), "200");
  WriteFile(folder / "upgrade.xml", LocalManifestXml(server.Url(), "1.0"));
  // The body says 2.0, but a 404 body is never used: the answer stays 200 against the stale 1.0.
  server.Serve(kManifestPath, 404, "<ROOT><Version>2.0</Version></ROOT>");
  EXPECT_EQ(folder.RunOne("VersionCmp"), "200");
  server.Serve(kManifestPath, 503, "");
  EXPECT_EQ(folder.RunOne("VersionCmp"), "200");
  // After three failed fetches the stored copy must still be the stale one, byte for byte.
  EXPECT_EQ(ReadFile(folder / "tmp_upgrade.xml"), stale);

  // A complete fetch replaces it, and stays for the next call.
  const std::string fresh = ServerXml("<Version>2.0</Version>");
  server.Serve(kManifestPath, 200, fresh);
  // Fresh 2.0 against local 1.0 gives 201, and the copy on disk is now the fresh body.
  EXPECT_EQ(folder.RunOne("VersionCmp"), "201");
  EXPECT_EQ(ReadFile(folder / "tmp_upgrade.xml"), fresh);
  // No names beyond the two manifests remain, so the download leaves no temporary file next to
  // tmp_upgrade.xml.
  EXPECT_EQ(folder.Extra({"upgrade.xml", "tmp_upgrade.xml"}), std::vector<std::string>{});

  // Unreachable and nothing from before: the server copy is unusable.
  fs::remove(folder / "tmp_upgrade.xml");
  WriteFile(folder / "upgrade.xml",
            LocalManifestXml("http://127.0.0.1:" + std::to_string(RefusedPort()), "1.0"));
  // The connection is refused and no earlier copy exists, so the server copy is unusable and the
  // answer is 401.
  EXPECT_EQ(folder.RunOne("VersionCmp"), "401");
}

TEST(VersionCmp, AddressIsPlainConcatenationAndRedirectsAreFollowed) {
  LocalServer server;
  const ProgramFolder folder = NewFolder();
  // A trailing slash in Server is kept: the path starts with two slashes.
  WriteFile(folder / "upgrade.xml", LocalManifestXml(server.Url() + "/", "1.0"));
  // The extra slash from the Server text appears in the requested path, so the handler must be
  // registered under "//AppUpgrade/P/upgrade.xml".
  server.Serve("//AppUpgrade/P/upgrade.xml", 200, ServerXml("<Version>1.0</Version>"));
  EXPECT_EQ(folder.RunOne("VersionCmp"), "200");

  WriteFile(folder / "upgrade.xml", LocalManifestXml(server.Url(), "1.0"));
  // A redirect from the manifest path to another path on the same server, which the library's HTTP
  // client must follow.
  server.Handle(kManifestPath, [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("/elsewhere.xml");
  });
  server.Serve("/elsewhere.xml", 200, ServerXml("<Version>3.0</Version>"));
  // The followed redirect delivers 3.0, which differs from local 1.0, giving 201.
  EXPECT_EQ(folder.RunOne("VersionCmp"), "201");

  // A redirect loop ends, as a failed fetch.
  server.Handle(kManifestPath, [](const httplib::Request&, httplib::Response& response) {
    // The handler redirects to its own path, so every request is redirected again and the fetch
    // can only end through the client's redirect limit.
    response.set_redirect("/AppUpgrade/P/upgrade.xml");
  });
  // The previous run stored the 3.0 copy. Removing it makes the failed fetch give 401 rather than
  // a stale comparison.
  fs::remove(folder / "tmp_upgrade.xml");
  EXPECT_EQ(folder.RunOne("VersionCmp"), "401");
}

TEST(VersionCmp, ProgramFolderIsTheHostExecutablesFolder) {
  LocalServer server;
  // Deeper than any 260-byte buffer, with UTF-8 and a byte that is not UTF-8.
  std::string sub;
  // Each of the 20 segments mixes UTF-8, digits and a raw 0xff byte, so the path cannot be valid
  // UTF-8 as a whole.
  for (int i = 0; i < 20; ++i) sub += "폴더-folder-" + std::to_string(i) + "-\xff/";
  const ProgramFolder folder = NewFolder(sub);
  // Confirms the path is longer than 300 bytes, beyond a 260-byte buffer.
  ASSERT_GT(folder.Path().string().size(), 300u);
  WriteFile(folder / "upgrade.xml", LocalManifestXml(server.Url(), "1.0"));
  server.Serve(kManifestPath, 200, ServerXml("<Version>1.0</Version>"));

  // The current directory holds another manifest; it plays no part.
  const ProgramFolder elsewhere = NewFolder();
  WriteFile(elsewhere / "upgrade.xml", LocalManifestXml(server.Url(), "9.9"));
  // The second argument is the working directory for the host run; its manifest says 9.9, so a 200
  // answer shows the folder's own 1.0 manifest was read.
  EXPECT_EQ(folder.RunOne("VersionCmp", elsewhere.Path()), "200");
  EXPECT_TRUE(fs::exists(folder / "tmp_upgrade.xml"));
  EXPECT_FALSE(fs::exists(elsewhere / "tmp_upgrade.xml"));
  // The copy is not written next to the library either, so the folder is found from the host
  // executable and not from the shared object's location.
  EXPECT_FALSE(fs::exists(fs::path(UPCHECK_LIBRARY).parent_path() / "tmp_upgrade.xml"));
}

// The listener is never accepted or read, yet the kernel completes connections up to the backlog
// of 8. The library's HTTP request is then left waiting, and only a timeout in the library lets it
// answer 401.
TEST(VersionCmp, ServerThatNeverAnswersIsGivenUp) {
  // Accepted by the kernel, never read nor answered.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const ProgramFolder folder = NewFolder();
  WriteFile(folder / "upgrade.xml",
            LocalManifestXml("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)), "1.0"));
  EXPECT_EQ(folder.RunOne("VersionCmp"), "401");
  close(listener);
}

// One AutoProCheck scenario: serverInside fills the server manifest's ROOT, and expected is the
// exact text the host prints.
struct SwitchCase {
  const char* what;
  std::string serverInside;  // what the server's ROOT holds
  const char* expected;
};

TEST(AutoProCheck, FetchesTheUpdaterOnlyWhenTheServerSaysExactlyTrue) {
  LocalServer server;
  // The updater body is over 5000 bytes, so a file that was truncated or replaced by an error page
  // cannot compare equal.
  const std::string updater = "\x7f" "ELF updater " + std::string(5000, 'u');
  // Only "TRUE" after trimming surrounding white space gives TRUE. Lower or mixed case, extra
  // characters, "1", empty text, or a comment before the text all give "FLASE".
  const std::vector<SwitchCase> cases = {
      {"TRUE", "<AUTOUPSTAT>TRUE</AUTOUPSTAT>", "TRUE"},
      {"TRUE with white space around", "<AUTOUPSTAT>\n  TRUE \n</AUTOUPSTAT>", "TRUE"},
      {"true", "<AUTOUPSTAT>true</AUTOUPSTAT>", "FLASE"},
      {"True", "<AUTOUPSTAT>True</AUTOUPSTAT>", "FLASE"},
      {"TRUE.", "<AUTOUPSTAT>TRUE.</AUTOUPSTAT>", "FLASE"},
      {"1", "<AUTOUPSTAT>1</AUTOUPSTAT>", "FLASE"},
      {"empty", "<AUTOUPSTAT/>", "FLASE"},
      {"comment first", "<AUTOUPSTAT><!-- c -->TRUE</AUTOUPSTAT>", "FLASE"},
      // The local copy says TRUE in every case here; only the server's counts.
      {"missing on the server", "<Version>1.0</Version>", "FLASE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.Reset();
    server.Serve(kManifestPath, 200, ServerXml(c.serverInside));
    server.Serve(kUpdaterPath, 200, updater);
    const ProgramFolder folder = NewFolder();
    WriteFile(folder / "upgrade.xml", LocalManifestXml(server.Url(), "1.0"));
    WriteFile(folder / "Renovex.exe", "earlier updater");
    // ASSERT ends the test at the first wrong answer, because the file checks after it would only
    // repeat that failure.
    ASSERT_EQ(folder.RunOne("AutoProCheck"), c.expected);
    const bool fetched = std::string(c.expected) == "TRUE";
    // The updater is requested exactly once when the answer is TRUE, and never otherwise.
    EXPECT_EQ(server.RequestsFor(kUpdaterPath), fetched ? 1u : 0u);
    EXPECT_EQ(ReadFile(folder / "Renovex.exe"), fetched ? updater : "earlier updater");
    // Renovex.exe is the only file added by the download, so it is written without leaving a
    // temporary name behind.
    EXPECT_EQ(folder.Extra({"upgrade.xml", "tmp_upgrade.xml", "Renovex.exe"}),
              std::vector<std::string>{});
    if (fetched) {
      // A program the client starts: run bits set (umask 022 in this test).
      EXPECT_EQ(fs::status(folder / "Renovex.exe").permissions(),
                fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                    fs::perms::others_read | fs::perms::others_exec);
      // The manifest request comes first and the updater request second, so index 1 holds the
      // headers of the updater download.
      const auto requests = server.Requests();
      ASSERT_EQ(requests.size(), 2u);
      EXPECT_EQ(requests[1].userAgent, "HTTPFILEDOWN");
      EXPECT_EQ(requests[1].cacheControl, "no-cache");
    }
  }
}

// The two failure answers differ in spelling: "FALSE" when there is no local manifest, "FLASE"
// when the server copy is unusable.
TEST(AutoProCheck, UnusableCopiesGiveTheirAnswers) {
  LocalServer server;
  server.Serve(kManifestPath, 200, ServerXml("<AUTOUPSTAT>TRUE</AUTOUPSTAT>"));
  {
    SCOPED_TRACE("no local manifest: FALSE without any request");
    const ProgramFolder folder = NewFolder();
    EXPECT_EQ(folder.RunOne("AutoProCheck"), "FALSE");
    EXPECT_TRUE(server.Requests().empty());
  }
  {
    SCOPED_TRACE("server unreachable, nothing from before: FLASE, updater untouched");
    const ProgramFolder folder = NewFolder();
    WriteFile(folder / "upgrade.xml",
              LocalManifestXml("http://127.0.0.1:" + std::to_string(RefusedPort()), "1.0"));
    WriteFile(folder / "Renovex.exe", "earlier updater");
    EXPECT_EQ(folder.RunOne("AutoProCheck"), "FLASE");
    EXPECT_EQ(ReadFile(folder / "Renovex.exe"), "earlier updater");
  }
}

// arrange runs after the default setup of each case, so it can replace the server's updater
// handler or the folder's files.
struct FetchFailure {
  const char* what;
  std::function<void(LocalServer&, const ProgramFolder&)> arrange;
};

TEST(AutoProCheck, FailedUpdaterFetchAnswersFalseAndKeepsTheEarlierFile) {
  LocalServer server;
  const std::vector<FetchFailure> cases = {
      {"updater answers 404",
       [](LocalServer& s, const ProgramFolder&) { s.Serve(kUpdaterPath, 404, "not here"); }},
      {"updater answers 500",
       [](LocalServer& s, const ProgramFolder&) { s.Serve(kUpdaterPath, 500, "oops"); }},
      {"transfer breaks off",
       [](LocalServer& s, const ProgramFolder&) {
         // The declared length is 100000 bytes, but only the first 1000 are sent. Returning false
         // on the next call drops the connection, so the body ends short of its length.
         s.Handle(kUpdaterPath, [](const httplib::Request&, httplib::Response& response) {
           response.set_content_provider(
               100000, "application/octet-stream",
               [](size_t offset, size_t, httplib::DataSink& sink) {
                 if (offset > 0) return false;  // drop the connection part-way
                 const std::string part(1000, 'p');
                 sink.write(part.data(), part.size());
                 return true;
               });
         });
       }},
      {"updater trickles: above the stall limit, stopped by the total cap",
       [](LocalServer& s, const ProgramFolder&) {
         // One byte every 250 ms is 4 bytes a second: the declared 1048576 bytes would take about
         // 262144 s, roughly 73 hours. The case therefore finishes only if the library's own limit
         // on total time ends the download.
         s.Handle(kUpdaterPath, [](const httplib::Request&, httplib::Response& response) {
           response.set_content_provider(
               1 << 20, "application/octet-stream",
               [](size_t, size_t, httplib::DataSink& sink) {
                 std::this_thread::sleep_for(std::chrono::milliseconds(250));
                 return sink.write("t", 1);
               });
         });
       }},
      {"updater cannot be put in place",
       [](LocalServer& s, const ProgramFolder& folder) {
         // Renovex.exe becomes a directory holding a file, so the download arrives in full but
         // cannot replace the updater.
         s.Serve(kUpdaterPath, 200, "new updater");
         fs::remove(folder / "Renovex.exe");
         fs::create_directory(folder / "Renovex.exe");
         WriteFile(folder / "Renovex.exe" / "inside", "earlier updater");
       }},
      {"server unreachable, earlier copy allows",
       [](LocalServer&, const ProgramFolder& folder) {
         // The refused port forces the fallback: the stored tmp copy says TRUE, so the library
         // goes on to the updater fetch, which is also refused.
         WriteFile(folder / "upgrade.xml",
                   LocalManifestXml("http://127.0.0.1:" + std::to_string(RefusedPort()), "1.0"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.Reset();
    // Default for every case: both the server and the stored copy say TRUE, so each case gets as
    // far as the updater fetch unless arrange changes that.
    server.Serve(kManifestPath, 200, ServerXml("<AUTOUPSTAT>TRUE</AUTOUPSTAT>"));
    const ProgramFolder folder = NewFolder();
    WriteFile(folder / "upgrade.xml", LocalManifestXml(server.Url(), "1.0"));
    WriteFile(folder / "tmp_upgrade.xml", ServerXml("<AUTOUPSTAT>TRUE</AUTOUPSTAT>"));
    WriteFile(folder / "Renovex.exe", "earlier updater");
    c.arrange(server, folder);
    // Each of these failures must give "FALSE", not "FLASE", which tells a failed fetch apart from
    // a server that said no.
    EXPECT_EQ(folder.RunOne("AutoProCheck"), "FALSE");
    // In the directory case the earlier contents live in the file inside it.
    const fs::path kept = fs::is_directory(folder / "Renovex.exe")
                              ? folder / "Renovex.exe" / "inside"
                              : folder / "Renovex.exe";
    EXPECT_EQ(ReadFile(kept), "earlier updater");
    EXPECT_EQ(folder.Extra({"upgrade.xml", "tmp_upgrade.xml", "Renovex.exe"}),
              std::vector<std::string>{});
  }
}

TEST(Exports, CallsInOneProcessStartAfresh) {
  LocalServer server;
  const ProgramFolder folder = NewFolder();
  WriteFile(folder / "upgrade.xml", LocalManifestXml(server.Url(), "1.0"));
  // "no" is not TRUE, so AutoProCheck answers FLASE and never requests the updater that is served
  // here.
  server.Serve(kManifestPath, 200, ServerXml("<Version>1.0</Version><AUTOUPSTAT>no</AUTOUPSTAT>"));
  server.Serve(kUpdaterPath, 200, "u");
  EXPECT_EQ(folder.Run({"VersionCmp", "AutoProCheck", "VersionCmp"}),
            (std::vector<std::string>{"200", "FLASE", "200"}));
  // Three manifest requests for three calls: no call reuses state or a fetched copy held in memory
  // from the call before.
  EXPECT_EQ(server.RequestsFor(kManifestPath), 3u);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Loopback servers only: no proxy from the environment may stand in between.
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                           "all_proxy", "ALL_PROXY"}) {
    // The proxy variables are removed before the tests start, so every request goes straight to
    // the loopback servers.
    unsetenv(name);
  }
  // With umask 022 a newly created executable gets rwxr-xr-x, which is the set of permissions the
  // updater test expects.
  umask(022);
  return RUN_ALL_TESTS();
}
