/*
 * Runs up to three cpp-httplib servers in one process. The service renders page templates from
 * pagesDir, serves an attachment with a UTF-8 file name, answers an update manifest, serves static
 * files and accepts beacons and reports. The maker site and portal echo the address they were
 * asked for. Site's constructor installs every route, binds each port, fills missing host names
 * from the bound ports, then starts one listening thread per server and waits for each to run.
 * Every request passes through Log, and the error handlers recover sign-in and portal requests
 * that the library rejects with 400 before routing.
 */
#include "demo_site.h"

#include <httplib.h>

#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include <sys/socket.h>
#include <thread>
#include <vector>

namespace demo {

namespace fs = std::filesystem;

// Replaces each of the five characters with its entity and copies every other byte, UTF-8
// included; reserve covers only the case where nothing needs escaping.
std::string HtmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Keeps only the unreserved characters letters, digits, "-", ".", "_" and "~"; every other byte
// becomes %XX in uppercase hex, so a space gives "%20" and each byte of a multibyte UTF-8
// character gets its own escape.
std::string PercentEncodeUtf8(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                       (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                       byte == '_' || byte == '~';
    if (plain) {
      out += c;
    } else {
      out += '%';
      // High nibble first, then low: byte 0xEC gives "%EC".
      out += hex[byte >> 4];
      out += hex[byte & 0x0F];
    }
  }
  return out;
}

namespace {

// The attachment: a Korean file name is what the download saving has to get right.
constexpr const char* kDownloadName = "입찰공고_2026-001.txt";
constexpr const char* kDownloadBody =
    "입찰공고 (데모)\n"
    "공고번호: 20261215001-00\n"
    "공고명: 데모 시설공사\n"
    "This file was served by the demo service as an attachment.\n";
// Handed to the bridge page as BID_NUMBER; the same number appears in the download body.
constexpr const char* kSampleBidNumber = "20261215001-00";

using Values = std::map<std::string, std::string>;

// "{{KEY}}" is replaced by the escaped value, "{{{KEY}}}" by the value as it is (only for
// markup built here from escaped parts). Unknown keys stay visible so a typo shows.
std::string Render(const std::string& text, const Values& values) {
  // Scans left to right, copying the text before each marker and then the value or the marker
  // itself. An unclosed "{{" ends the scan, and the rest is copied as it is. Values are not
  // rescanned, so "{{" inside a value stays literal. Example: "a{{X}}b" with X = "<" gives
  // "a&lt;b".
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t open = text.find("{{", at);
    if (open == std::string::npos) break;
    // The triple form is tested first because "{{{" also begins with "{{"; near the end of the
    // text the shorter compare simply fails.
    const bool raw = text.compare(open, 3, "{{{") == 0;
    const size_t keyStart = open + (raw ? 3 : 2);
    const size_t close = text.find(raw ? "}}}" : "}}", keyStart);
    if (close == std::string::npos) break;
    const auto found = values.find(text.substr(keyStart, close - keyStart));
    out.append(text, at, open - at);
    if (found == values.end()) {
      out.append(text, open, close + (raw ? 3 : 2) - open);
    } else {
      out += raw ? found->second : HtmlEscape(found->second);
    }
    at = close + (raw ? 3 : 2);
  }
  out.append(text, at, std::string::npos);
  return out;
}

// Reads the whole file in binary and throws, naming the path, when it cannot be opened. Page calls
// this on every request, so an edited template shows without a restart.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Rows "name | value" of a table, escaped.
std::string Rows(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::string out;
  for (const auto& [name, value] : rows) {
    out += "<tr><th>" + HtmlEscape(name) + "</th><td><code>" + HtmlEscape(value) +
           "</code></td></tr>\n";
  }
  return out;
}

// Everything after the first "?", so an inner address keeps its own "?": "/x?a=1?b" gives "a=1?b".
// Empty when there is no "?".
std::string QueryOf(const std::string& target) {
  const size_t mark = target.find('?');
  return mark == std::string::npos ? std::string() : target.substr(mark + 1);
}

// Everything before the first "?"; with no "?", find gives npos and substr keeps the whole target.
std::string PathOf(const std::string& target) { return target.substr(0, target.find('?')); }

// Query text into (name, value) pairs in order, "+" and %XX decoded.
std::vector<std::pair<std::string, std::string>> ParseQuery(const std::string& query) {
  // Splits on "&", skips empty parts such as the middle of "a&&b", and splits each part at its
  // first "=" only, so "u=a=b" gives ("u", "a=b"). A part without "=" gets an empty value, and
  // repeated names are all kept in order. An empty query yields no pairs.
  std::vector<std::pair<std::string, std::string>> pairs;
  size_t at = 0;
  while (at <= query.size() && !query.empty()) {
    size_t end = query.find('&', at);
    if (end == std::string::npos) end = query.size();
    const std::string part = query.substr(at, end - at);
    if (!part.empty()) {
      const size_t equals = part.find('=');
      pairs.emplace_back(httplib::detail::decode_url(part.substr(0, equals), true),
                         equals == std::string::npos
                             ? std::string()
                             : httplib::detail::decode_url(part.substr(equals + 1), true));
    }
    at = end + 1;
  }
  return pairs;
}

}  // namespace

// State shared by the listener threads. config is written only in the constructor, before any
// thread starts. A port stays -1 for a server that was not bound.
struct Site::Impl {
  SiteConfig config;
  std::mutex logMutex;
  httplib::Server service, maker, portal;
  std::vector<std::thread> threads;
  int servicePort = -1, makerPort = -1, portalPort = -1;

  Values Common() const {
    return {{"SERVICE_HOST", config.serviceHost},
            {"MAKER_HOST", config.makerHost},
            {"PORTAL_HOST", config.portalHost},
            {"PRONAME", config.proName},
            {"VERSION", config.version}};
  }

  void Page(httplib::Response& response, const std::string& name, Values values) {
    // emplace never overwrites, so a per-page value with the same key takes precedence over the
    // common one.
    for (auto& [key, value] : Common()) values.emplace(key, value);
    // A missing template throws from ReadFile; in a route the exception handler turns that into a
    // 500.
    response.set_content(Render(ReadFile(config.pagesDir / name), values),
                         "text/html; charset=utf-8");
  }

  void Log(const std::string& site, const httplib::Request& request,
           const httplib::Response& response) {
    if (config.logFile.empty()) return;
    std::string line = site + " " + request.method + " " + request.target + " " +
                       std::to_string(response.status);
    if (request.method == "POST" && !request.body.empty()) {
      // Only POST bodies are logged, cut to their first 400 bytes, with CR and LF turned into
      // spaces so each request stays on one line.
      std::string body = request.body.substr(0, 400);
      for (char& c : body) {
        if (c == '\n' || c == '\r') c = ' ';
      }
      line += " " + body;
    }
    // The three servers log from their own threads, so the lock covers opening and appending; the
    // file is reopened for every line.
    std::lock_guard lock(logMutex);
    std::ofstream(config.logFile, std::ios::app) << line << '\n' << std::flush;
  }

  // The sign-in pages work from the raw target: a sign-in address may carry a raw inner
  // address with its own "?" (see PortalPage), and an escaped "/" must stay in its value.
  void Landing(httplib::Response& response, const std::string& kind,
               std::vector<std::pair<std::string, std::string>> rows, const std::string& target) {
    // Example: "/auth/auto/t?user=kim" yields the caller's row for the rest, then "address", then
    // "?user" = "kim".
    rows.emplace_back("address", "http://" + config.serviceHost + target);
    for (const auto& [name, value] : ParseQuery(QueryOf(target))) rows.emplace_back("?" + name, value);
    response.status = 200;
    Page(response, "landing.html", {{"KIND", kind}, {"ROWS", Rows(rows)}});
  }

  static constexpr std::string_view kAuto = "/auth/auto/";
  static constexpr std::string_view kManaged = "/auth/mngauto/";

  // True when the target is a sign-in page (and the response is filled).
  bool SignIn(const std::string& target, httplib::Response& response) {
    // Cutting at the first "?" keeps an inner address in the query from affecting which prefix
    // matches.
    const std::string path = PathOf(target);
    if (path.starts_with(kAuto)) {
      Landing(response, "automatic sign-in (자동 로그인)",
              {{"rest after /auth/auto/",
                httplib::detail::decode_url(path.substr(kAuto.size()), false)}},
              target);
      return true;
    }
    if (path.starts_with(kManaged)) {
      const std::string rest = path.substr(kManaged.size());
      // Splits at the first "/" before decoding: "/auth/mngauto/kim/demo-key-42" gives A1 "kim"
      // and A2 "demo-key-42". Without a slash A2 is empty, further slashes stay in A2, and an
      // encoded "%2F" in A1 does not split it.
      const size_t slash = rest.find('/');
      const std::string a1 = rest.substr(0, slash);
      const std::string a2 = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
      Landing(response, "managed sign-in (관리 로그인)",
              {{"first value (A1)", httplib::detail::decode_url(a1, false)},
               {"second value (A2)", httplib::detail::decode_url(a2, false)}},
              target);
      return true;
    }
    return false;
  }

  void InstallService() {
    service.Get("/", [this](const httplib::Request&, httplib::Response& response) {
      if (!config.home.empty()) {
        response.set_redirect(config.home);
        return;
      }
      const std::string base = "http://" + config.serviceHost;
      Page(response, "index.html",
           {{"AUTO_EXAMPLE", base + "/auth/auto/demo-token-7f3a?user=kim&corp=1234"},
            {"MANAGED_A1", "kim"},
            {"MANAGED_A2", "demo-key-42"},
            {"MANAGED_EXAMPLE", base + "/auth/mngauto/kim/demo-key-42"}});
    });
    // SignIn is given request.target rather than the decoded path, so encoded characters reach it
    // as sent; other /auth paths get 404.
    service.Get("/auth/.*", [this](const httplib::Request& request,
                                   httplib::Response& response) {
      if (!SignIn(request.target, response)) response.status = 404;
    });
    service.Get("/bridge", [this](const httplib::Request&, httplib::Response& response) {
      Page(response, "bridge.html",
           {{"BID_DOC", config.bidDocument},
            {"SUC_DOC", config.sucDocument},
            {"BID_NUMBER", kSampleBidNumber}});
    });
    service.Get("/files/bid-notice", [](const httplib::Request&, httplib::Response& response) {
      // The plain filename is an ASCII fallback; clients that read filename* use the
      // percent-encoded UTF-8 name instead.
      response.set_header("Content-Disposition",
                          std::string("attachment; filename=\"bid-notice.txt\"; "
                                      "filename*=UTF-8''") +
                              PercentEncodeUtf8(kDownloadName));
      response.set_content(kDownloadBody, "text/plain; charset=utf-8");
    });
    service.Get("/AppUpgrade/([^/]+)/upgrade.xml", [this](const httplib::Request& request,
                                                          httplib::Response& response) {
      // Only the configured proName answers; a manifest request for any other name gets 404.
      if (request.matches[1].str() != config.proName) {
        response.status = 404;
        return;
      }
      // Element text in XML needs the same escaping of "&" and "<", so HtmlEscape serves for the
      // manifest values too.
      response.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ROOT>\n  <Version>" +
                               HtmlEscape(config.version) + "</Version>\n  <PRONAME>" +
                               HtmlEscape(config.proName) + "</PRONAME>\n  <Server>http://" +
                               HtmlEscape(config.serviceHost) + "</Server>\n  <AUTOUPSTAT>" +
                               HtmlEscape(config.autoUpStat) + "</AUTOUPSTAT>\n</ROOT>\n",
                           "application/xml");
    });
    // The pattern allows only lowercase letters, digits and hyphens before .css or .js, so no "/"
    // or ".." can reach the path join; matches[2] picks the content type.
    service.Get("/static/([a-z0-9-]+\\.(css|js))", [this](const httplib::Request& request,
                                                           httplib::Response& response) {
      const std::string name = request.matches[1].str();
      const fs::path file = config.pagesDir / "static" / name;
      // Checking first answers 404 for a missing or non-regular file instead of letting ReadFile
      // throw a 500.
      if (!fs::is_regular_file(file)) {
        response.status = 404;
        return;
      }
      response.set_content(ReadFile(file), request.matches[2].str() == "css"
                                               ? "text/css; charset=utf-8"
                                               : "text/javascript; charset=utf-8");
    });
    // Pages tell the service what they did; the request log is the record.
    service.Get("/beacon/(.*)", [](const httplib::Request&, httplib::Response& response) {
      response.status = 204;
    });
    service.Post("/report", [](const httplib::Request&, httplib::Response& response) {
      // Returns no body; the report content lands in the request log through Log's POST branch, up
      // to 400 bytes.
      response.status = 204;
    });
    // Called after each request with its final status, so the log also records 404s and
    // error-handler responses.
    service.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
      Log("service", request, response);
    });
  }

  void InstallMaker() {
    // Matched against request.path, which excludes the query, so a listed address must match
    // exactly, including the trailing slash of findid/ and findpw/.
    static const std::map<std::string, std::string> pages = {
        {"/", "the maker's web site (제조사 홈페이지)"},
        {"/v1/member/memberinfo/agree", "sign-up: terms agreement (회원가입 약관 동의)"},
        {"/v1/member/memberinfo/findid/", "find a forgotten user ID (아이디 찾기)"},
        {"/v1/member/memberinfo/findpw/", "find a forgotten password (비밀번호 찾기)"},
    };
    maker.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      const auto found = pages.find(request.path);
      if (found == pages.end()) {
        response.status = 404;
        return;
      }
      Page(response, "maker.html",
           {{"TITLE", found->second},
            {"ROWS", Rows({{"address", "http://" + config.makerHost + request.target}})}});
    });
    maker.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
      Log("maker", request, response);
    });
  }

  // The bid-list address carries a raw inner address with its own "?" in the query; the
  // HTTP library refuses such a request line (400) before routing, so the portal page is
  // also rendered from the error handler, from the raw target.
  static bool IsPortalPage(const std::string& path) {
    return path == "/" || path == "/pt/menu/selectSubFrame.do";
  }

  void PortalPage(const httplib::Request& request, httplib::Response& response) {
    // Rows show the raw query next to the decoded pairs so the two can be compared. Only the first
    // bidno counts: "bidno=1&bidno=2" gives BIDNO "1".
    const std::string query = QueryOf(request.target);
    std::vector<std::pair<std::string, std::string>> rows = {
        {"address", "http://" + config.portalHost + request.target}, {"query as sent", query}};
    std::string bidNumber;
    for (const auto& [name, value] : ParseQuery(query)) {
      rows.emplace_back("?" + name, value);
      if (name == "bidno" && bidNumber.empty()) bidNumber = value;
    }
    response.status = 200;
    Page(response, "portal.html", {{"BIDNO", bidNumber}, {"ROWS", Rows(rows)}});
  }

  void InstallPortal() {
    portal.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      if (!IsPortalPage(request.path)) {
        response.status = 404;
        return;
      }
      PortalPage(request, response);
    });
    portal.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
      Log("portal", request, response);
    });
  }

  void InstallErrors(httplib::Server& server) {
    // One handler shape is installed on every bound server; comparing &server with the members
    // tells which site rejected the request. The captured reference stays valid because the
    // servers are members of Impl.
    server.set_error_handler([this, &server](const httplib::Request& request,
                                             httplib::Response& response) {
      // Only a GET rejected with 400 is rescued; any other error only gets the default body below.
      if (response.status == 400 && request.method == "GET") {
        try {
          if (&server == &portal && IsPortalPage(PathOf(request.target))) {
            PortalPage(request, response);
            return;
          }
          if (&server == &service && SignIn(request.target, response)) return;
        } catch (const std::exception& e) {  // the library does not guard this handler
          response.status = 500;
          response.set_content(std::string("demo service error: ") + e.what(),
                               "text/plain; charset=utf-8");
          return;
        }
      }
      // Bodies already set, such as the 500 texts, are kept; otherwise a small HTML page naming
      // the status is filled in.
      if (response.body.empty()) {
        response.set_content("<!doctype html><meta charset=\"utf-8\"><title>" +
                                 std::to_string(response.status) + "</title><p>" +
                                 std::to_string(response.status) + " (demo service)</p>",
                             "text/html; charset=utf-8");
      }
    });
    // Any exception thrown from a route becomes a 500 carrying its message; an exception that is
    // not a std::exception is reported as "unknown error".
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr error) {
          response.status = 500;
          std::string what = "unknown error";
          try {
            std::rethrow_exception(error);
          } catch (const std::exception& e) {
            what = e.what();
          } catch (...) {
          }
          response.set_content("demo service error: " + what, "text/plain; charset=utf-8");
        });
  }

  int Bind(httplib::Server& server, int port) {
    // Installed per bound server, so a server that is never bound gets no handlers.
    InstallErrors(server);
    // The library's default also sets SO_REUSEPORT, which would let a second service share
    // a port that is already taken instead of reporting it.
    server.set_socket_options([](int sock) {
      int yes = 1;
      // Only SO_REUSEADDR is set, so a restart can rebind a port still in TIME_WAIT, while a port
      // in active use makes the bind fail.
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    // For port 0 the chosen port is assigned back to port, so the function always returns the real
    // port, e.g. 41234 rather than 0.
    const bool ok = port == 0 ? (port = server.bind_to_any_port(config.bindAddress)) > 0
                              : server.bind_to_port(config.bindAddress, port);
    if (!ok) {
      throw std::runtime_error("cannot listen on " + config.bindAddress + ":" +
                               std::to_string(port));
    }
    return port;
  }

  void Stop() {
    // Each stop makes its listen_after_bind return, which lets the joins below complete; threads
    // exist only for servers that were bound.
    service.stop();
    maker.stop();
    portal.stop();
    for (auto& thread : threads) thread.join();
    threads.clear();
  }
};

Site::Site(SiteConfig config) : impl_(std::make_unique<Impl>()) {
  Impl& s = *impl_;
  s.config = std::move(config);
  s.InstallService();
  s.InstallMaker();
  s.InstallPortal();
  // If a Bind throws, no listener thread has started yet, and the exception leaves the
  // constructor.
  s.servicePort = s.Bind(s.service, s.config.servicePort);
  if (s.config.makerPort >= 0) s.makerPort = s.Bind(s.maker, s.config.makerPort);
  if (s.config.portalPort >= 0) s.portalPort = s.Bind(s.portal, s.config.portalPort);
  const std::string local = s.config.bindAddress + ":";
  if (s.config.serviceHost.empty()) s.config.serviceHost = local + std::to_string(s.servicePort);
  if (s.config.makerHost.empty()) s.config.makerHost = local + std::to_string(s.makerPort);
  if (s.config.portalHost.empty()) s.config.portalHost = local + std::to_string(s.portalPort);
  // The lambdas hold a reference to the Impl, which lives on the heap behind impl_ and stays put
  // until the destructor has joined every thread.
  s.threads.emplace_back([&s] { s.service.listen_after_bind(); });
  if (s.makerPort >= 0) s.threads.emplace_back([&s] { s.maker.listen_after_bind(); });
  if (s.portalPort >= 0) s.threads.emplace_back([&s] { s.portal.listen_after_bind(); });
  // stop() before the listening loop has started would be lost; wait (bounded) for it.
  for (int i = 0; i < 5000; ++i) {
    if (s.service.is_running() && (s.makerPort < 0 || s.maker.is_running()) &&
        (s.portalPort < 0 || s.portal.is_running())) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Stop joins every listener thread before the servers and the rest of Impl are destroyed.
Site::~Site() { impl_->Stop(); }

// After a successful construction this is always the bound service port, never -1.
int Site::ServicePort() const { return impl_->servicePort; }
int Site::MakerPort() const { return impl_->makerPort; }
int Site::PortalPort() const { return impl_->portalPort; }

}  // namespace demo
