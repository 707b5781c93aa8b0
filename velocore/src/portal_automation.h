// Sending the user to a bid on the e-procurement portal in an external browser, which the
// program starts itself and drives over a DevTools pipe: a window already on the portal is
// reused, otherwise a new one is opened; the window comes to the front and goes to the
// portal's bid list for the bid number.
#pragma once

#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

class TDevToolsPipe;

// A failure of the automation itself (not of the pipe); the text is meant for the user.
class TPortalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bid number up to its first hyphen or line break (the whole when it has neither, empty
// when the text is empty or begins with a hyphen).
QString PortalBidNumberPart(const QString& bidNumber);

// The portal's bid-list address for a bid-number part, by plain concatenation: nothing is
// percent-encoded, the inner address stands raw in the outer one's query.
QString PortalBidListAddress(const QString& portalHost, const QString& bidNumberPart);

struct TPortalOptions {
  QString browserProgram;     // a path, or a name looked up in PATH
  QStringList browserArguments;  // before the ones we add
  QString profileFolder;      // the browser's own profile; created with mode 0700
  QString portalHost;
  QString portalDomain;
  std::chrono::milliseconds startTimeout{20000};
  std::chrono::milliseconds commandTimeout{10000};

  // The program's values: the build-time browser and hosts, the profile in the user's data
  // folder.
  static TPortalOptions FromBuildSettings();
};

// A browser window (a page target) as the browser lists it.
struct TPortalWindow {
  QString targetId;
  QString url;
};

struct TPortalNavigation {
  enum class TWay { ReusedWindow, NewWindow, PlainStart };
  TWay way;
  QString targetId;  // empty for PlainStart
  QString address;
};

class TPortalAutomation {
 public:
  explicit TPortalAutomation(TPortalOptions options = TPortalOptions::FromBuildSettings());
  ~TPortalAutomation();  // the browser we started closes with its pipe

  // The program's one automation, made on first use, kept until the program ends.
  static TPortalAutomation& Instance();

  // The first window, in the browser's order, whose address contains the portal's domain
  // (case-sensitive); only the site key "g2b" matches anything. None while no browser of
  // ours runs. Throws on a failing command.
  std::optional<TPortalWindow> FindPortalBrowser(const QString& siteKey);

  // Reuses or opens a portal window, brings it to the front and sends it to the bid list.
  // Does not wait for the page to load. When the browser profile is held by a browser we did
  // not start, the browser is started plainly on the address instead. Throws
  // std::runtime_error-derived errors with a text for the user.
  TPortalNavigation NavigatePortalToBid(const QString& bidNumber);

  // Starts the browser unless it runs already; false when its profile is held by a browser
  // we did not start. Throws when it cannot be started.
  bool EnsureBrowser();

  // The page targets in the browser's order (empty while no browser of ours runs).
  QJsonArray PageTargets();
  // The running browser's pipe, or null; for callers that need more than the above.
  TDevToolsPipe* Browser();

 private:
  bool ProfileHeldByOther(long ourPid) const;

  TPortalOptions FOptions;
  std::unique_ptr<TDevToolsPipe> FBrowser;
};

// The bridge's seam: the process-wide automation's NavigatePortalToBid.
void NavigatePortalToBid(const QString& bidNumber);

// The GoG2b row's action: navigates and reports any failure to the user in a message box;
// nothing escapes. Answers whether the navigation went through.
bool RunGoG2b(const QString& bidNumber) noexcept;
bool RunGoG2b(TPortalAutomation& automation, const QString& bidNumber) noexcept;
