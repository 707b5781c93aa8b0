// The demo service: the bid-analysis service's pages, the update server, a stand-in maker
// site and a stand-in portal, each on its own loopback port, so the program can be shown
// end to end on a machine without network.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace demo {

struct SiteConfig {
  std::string bindAddress = "127.0.0.1";
  int servicePort = 0;  // 0: any free port
  int makerPort = 0;    // negative: not started
  int portalPort = 0;   // negative: not started
  std::filesystem::path pagesDir;  // templates and static files
  std::string proName = "velocore";
  std::string version = "1.0.0";
  std::string autoUpStat = "FALSE";
  // Host names the pages print (the program's build-time hosts); empty: derived from ports.
  std::string serviceHost, makerHost, portalHost;
  // Local documents for open_bidview / open_sucview; empty: those buttons say so.
  std::string bidDocument, sucDocument;
  // When set, "/" answers with a redirect there (unattended checks of another page).
  std::string home;
  // Every request is appended here as "<site> <method> <target> <status>"; empty: no log.
  std::filesystem::path logFile;
};

// Escapes text for HTML element content and double-quoted attribute values.
std::string HtmlEscape(const std::string& text);

// RFC 5987 form of a UTF-8 file name for Content-Disposition's filename*.
std::string PercentEncodeUtf8(const std::string& text);

class Site {
 public:
  explicit Site(SiteConfig config);  // binds every port or throws std::runtime_error
  ~Site();                           // stops the listeners and joins their threads
  Site(const Site&) = delete;
  Site& operator=(const Site&) = delete;

  int ServicePort() const;
  int MakerPort() const;   // -1 when not started
  int PortalPort() const;  // -1 when not started

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace demo
