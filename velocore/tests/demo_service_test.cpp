/*
 * Tests a demo server with three HTTP sites (service, maker and portal), each on its own loopback
 * port, by running real requests against it. The DemoSite fixture builds a demo::Site from a
 * SiteConfig in SetUp and destroys it in TearDown, so each test gets fresh sites and an empty log
 * file. Get chooses the port from a site name and uses the httplib client. RawGet reads the
 * unparsed response bytes so header values can be checked exactly as sent. The remaining tests
 * cover the request log, sites being left out, redirects, occupied ports and the escaping helpers.
 */
#include "demo_site.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class DemoSite : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps concurrent test processes from sharing a log. The file is
    // removed before and after each test, so the log test sees only its own lines.
    log_ = fs::temp_directory_path() / ("demo_site_log_" + std::to_string(::getpid()));
    fs::remove(log_);
    demo::SiteConfig config;
    config.pagesDir = DEMO_PAGES_DIR;
    config.version = "2.5";
    config.autoUpStat = "TRUE";
    // The blank and the double quotes check that the /bridge page escapes this value inside an
    // attribute (it is expected back with &quot;).
    config.bidDocument = "/tmp/demo docs/bid \"1\".html";
    config.logFile = log_;
    site_ = std::make_unique<demo::Site>(config);
  }
  void TearDown() override {
    site_.reset();
    fs::remove(log_);
  }

  httplib::Result Get(const std::string& which, const std::string& target) {
    // Any name other than maker or portal selects the service port.
    const int port = which == "maker"    ? site_->MakerPort()
                     : which == "portal" ? site_->PortalPort()
                                         : site_->ServicePort();
    httplib::Client client("127.0.0.1", port);
    return client.Get(target.c_str());
  }
  // The host:port form that the service's pages embed in their absolute addresses.
  std::string Service() const { return "127.0.0.1:" + std::to_string(site_->ServicePort()); }

  fs::path log_;
  std::unique_ptr<demo::Site> site_;
};

struct RouteCase {
  const char* site;
  std::string target;
  int status;
  std::vector<std::string> contains;
  // Defaults to empty, so most rows list only what must appear.
  std::vector<std::string> lacks = {};
};

TEST_F(DemoSite, RoutesAnswerWithTheirPagesAndShowWhatTheyReceived) {
  const std::string service = Service();
  const std::string portal = "127.0.0.1:" + std::to_string(site_->PortalPort());
  // Rows cover percent-decoding of path and query, a second "?" inside a raw inner address, markup
  // escaping, 404 for an encoded "../" under /static, the upgrade XML filled from the config, and
  // the portal's raw nested address.
  const RouteCase cases[] = {
      {"service", "/", 200,
       {"http://" + service + "/auth/auto/demo-token-7f3a?user=kim&amp;corp=1234",
        "http://" + service + "/auth/mngauto/kim/demo-key-42", "href=\"/bridge\"",
        "href=\"/files/bid-notice\"", "/AppUpgrade/velocore/upgrade.xml"}},
      {"service", "/auth/auto/tok%20en?user=kim", 200,
       {"<code>tok en</code>", "<code>kim</code>",
        "<code>http://" + service + "/auth/auto/tok%20en?user=kim</code>"}},
      // A sign-in address with a raw inner address (a second "?") still lands.
      {"service", "/auth/auto/t?next=http://h/p?a=1&b=2", 200,
       {"<code>http://h/p?a=1</code>", "<th>?b</th><td><code>2</code>"}},
      {"service", "/auth/mngauto/kim/key", 200, {"<code>kim</code>", "<code>key</code>"}},
      // An escaped "/" stays inside the first value; a blank in the second is decoded.
      {"service", "/auth/mngauto/a%2Fb/c%20d", 200, {"<code>a/b</code>", "<code>c d</code>"}},
      {"service", "/auth/mngauto/only", 200, {"<code>only</code>"}},
      // What a page shows of a request is markup-escaped.
      {"service", "/auth/auto/x?q=%3Cscript%3Ealert(1)%3C/script%3E", 200,
       {"&lt;script&gt;alert(1)&lt;/script&gt;"}, {"<script>alert"}},
      {"service", "/bridge", 200,
       {"data-bid-doc=\"/tmp/demo docs/bid &quot;1&quot;.html\"", "data-suc-doc=\"\"",
        "data-bid-number=\"20261215001-00\"", "/static/bridge.js"}},
      {"service", "/static/bridge.js", 200, {"cef.app not available"}},
      {"service", "/static/demo.css", 200, {"font-family"}},
      {"service", "/static/%2e%2e%2findex.html", 404, {}},
      {"service", "/static/missing.css", 404, {}},
      {"service", "/AppUpgrade/velocore/upgrade.xml", 200,
       {"<ROOT>", "<Version>2.5</Version>", "<PRONAME>velocore</PRONAME>",
        "<Server>http://" + service + "</Server>", "<AUTOUPSTAT>TRUE</AUTOUPSTAT>"}},
      {"service", "/AppUpgrade/other/upgrade.xml", 404, {}},
      {"service", "/nothing-here", 404, {"404"}},
      {"maker", "/v1/member/memberinfo/agree", 200, {"terms agreement"}},
      {"maker", "/v1/member/memberinfo/findid/", 200, {"find a forgotten user ID"}},
      {"maker", "/v1/member/memberinfo/findpw/", 200, {"find a forgotten password"}},
      {"maker", "/v1/member/memberinfo/findid", 404, {}},
      // The bid-list address as the program forms it: the inner address stands raw.
      {"portal",
       "/pt/menu/selectSubFrame.do?framesrc=/pt/menu/frameTgong.do?url=http://" + portal +
           ":8101/ep/tbid/tbidList.do?bidSearchType=1&bidno=20261215001&searchType=2",
       200, {"<strong id=\"bidno\">20261215001</strong>", ":8101/ep/tbid/tbidList.do"}},
      {"portal", "/elsewhere", 404, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.site) + " " + c.target);
    const auto result = Get(c.site, c.target);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    for (const auto& part : c.contains) EXPECT_NE(result->body.find(part), std::string::npos) << part;
    for (const auto& part : c.lacks) EXPECT_EQ(result->body.find(part), std::string::npos) << part;
    // A template key left unreplaced would show on the page.
    EXPECT_EQ(result->body.find("{{"), std::string::npos);
  }
}

// The response exactly as sent (the library's client decodes header values).
std::string RawGet(int port, const std::string& target) {
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
    // Connection: close makes the server end the stream, so the recv loop below stops at 0 instead
    // of waiting.
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    ::send(sock, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[4096];
    // Appends until the peer closes (0) or an error occurs (-1).
    for (ssize_t got; (got = ::recv(sock, buffer, sizeof(buffer), 0)) > 0;) {
      answer.append(buffer, static_cast<size_t>(got));
    }
  }
  ::close(sock);
  return answer;
}

TEST_F(DemoSite, DownloadIsAnAttachmentWithAKoreanName) {
  const std::string answer = RawGet(site_->ServicePort(), "/files/bid-notice");
  // rfind at position 0 tests that the response starts with the 200 status line.
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  // 입찰공고_2026-001.txt in UTF-8, percent-encoded, with an ASCII fallback.
  EXPECT_NE(answer.find("\r\nContent-Disposition: attachment; filename=\"bid-notice.txt\"; "
                        "filename*=UTF-8''%EC%9E%85%EC%B0%B0%EA%B3%B5%EA%B3%A0_2026-001.txt\r\n"),
            std::string::npos)
      << answer;
  EXPECT_NE(answer.find("공고번호: 20261215001-00"), std::string::npos);
}

TEST_F(DemoSite, EveryRequestIsLoggedWithSiteTargetAndStatus) {
  ASSERT_TRUE(Get("service", "/auth/auto/x?y=1"));
  ASSERT_TRUE(Get("portal", "/pt/menu/selectSubFrame.do?bidno=7"));
  ASSERT_TRUE(Get("maker", "/nope"));
  httplib::Client client("127.0.0.1", site_->ServicePort());
  // The body holds a newline, yet the expected log line shows it joined by a space, keeping one
  // request per line.
  ASSERT_TRUE(client.Post("/report", "test_param => \"x\"\nnext", "text/plain"));
  // The log line is written after the answer has gone out: wait (bounded) for the last.
  std::string text;
  // Up to 500 tries of 10 ms (about 5 s), until four lines have arrived.
  for (int i = 0; i < 500 && std::count(text.begin(), text.end(), '\n') < 4; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(log_);
    std::stringstream read;
    read << in.rdbuf();
    text = read.str();
  }
  // Each site logs from its own thread, so only the set of lines is fixed.
  std::vector<std::string> lines;
  std::istringstream split(text);
  for (std::string line; std::getline(split, line);) lines.push_back(line);
  // Sorted, because only the set of lines is fixed, not their order.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "maker GET /nope 404",
                       "portal GET /pt/menu/selectSubFrame.do?bidno=7 200",
                       "service GET /auth/auto/x?y=1 200",
                       "service POST /report 204 test_param => \"x\" next",
                   }));
}

TEST(DemoSiteConfig, SitesCanBeLeftOutHomeRedirectsAndAnOccupiedPortIsAnError) {
  demo::SiteConfig config;
  config.pagesDir = DEMO_PAGES_DIR;
  // A port of -1 leaves that site out, and its accessor then reports -1. The service port is left
  // unset here and comes back greater than zero.
  config.makerPort = -1;
  config.portalPort = -1;
  config.home = "/bridge?auto=1";
  demo::Site first(config);
  EXPECT_GT(first.ServicePort(), 0);
  EXPECT_EQ(first.MakerPort(), -1);
  EXPECT_EQ(first.PortalPort(), -1);
  const auto home = httplib::Client("127.0.0.1", first.ServicePort()).Get("/");
  ASSERT_TRUE(home);
  EXPECT_EQ(home->status, 302);
  EXPECT_EQ(home->get_header_value("Location"), "/bridge?auto=1");
  config.servicePort = first.ServicePort();
  // The first site still holds this port, so a second site on it throws.
  EXPECT_THROW(demo::Site second(config), std::runtime_error);
}

TEST(DemoText, EscapingAndFileNameEncoding) {
  // All five markup characters are escaped, with the single quote as &#39;.
  EXPECT_EQ(demo::HtmlEscape("<a href=\"x\">'&'</a>"),
            "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
  // Blank, "/" and "%" are encoded, while "-", "~", "." and "_" are kept. A Korean character
  // becomes one %XX per UTF-8 byte.
  EXPECT_EQ(demo::PercentEncodeUtf8("a b-~._/%"), "a%20b-~._%2F%25");
  EXPECT_EQ(demo::PercentEncodeUtf8("가"), "%EA%B0%80");
}

}  // namespace
