/*
 * Shows a portal's bid list for a bid number in an external browser driven over its DevTools pipe.
 * NavigatePortalToBid builds the address and makes sure the browser runs on a private profile. It
 * then reuses a page whose URL holds the portal domain, or opens a new window on the address. When
 * another process already holds that profile, the browser is started plainly on the address
 * instead. The single instance keeps its pipe between calls, and RunGoG2b reports errors rather
 * than throwing them.
 */
#include "portal_automation.h"

#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QStandardPaths>

#include "build_settings.h"
#include "devtools_pipe.h"
#include "error_report.h"
#include "external_browser.h"
#include "my_utils.h"

// Keeps the text before the first "-" or line break, so "12345-00" gives "12345", and "12345"
// stays whole.
QString PortalBidNumberPart(const QString& bidNumber) {
  // An empty text splits into no line at all; its part is empty, like that of "-A".
  return MyUtils::SplitToNewList(QStringLiteral("-"), bidNumber).value(0);
}

// The portal's frame page is told to load the bid list from port 8101 of the same host, with the
// bid number part put into its query.
QString PortalBidListAddress(const QString& portalHost, const QString& bidNumberPart) {
  return QStringLiteral("http://") + portalHost +
         QStringLiteral("/pt/menu/selectSubFrame.do?framesrc=/pt/menu/frameTgong.do?url=") +
         QStringLiteral("http://") + portalHost + QStringLiteral(":8101") +
         QStringLiteral("/ep/tbid/tbidList.do?bidSearchType=1&bidno=") + bidNumberPart +
         QStringLiteral("&searchType=2");
}

TPortalOptions TPortalOptions::FromBuildSettings() {
  TPortalOptions options;
  options.browserProgram = QString::fromUtf8(BuildSettings::ExternalBrowser);
  QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
  // Used when the platform gives no writable data folder.
  if (data.isEmpty()) data = QDir::homePath() + QStringLiteral("/.local/share/velocore");
  options.profileFolder = data + QStringLiteral("/portal-browser");
  options.portalHost = QString::fromUtf8(BuildSettings::PortalHost);
  options.portalDomain = QString::fromUtf8(BuildSettings::PortalDomain);
  return options;
}

TPortalAutomation::TPortalAutomation(TPortalOptions options) : FOptions(std::move(options)) {}

TPortalAutomation::~TPortalAutomation() = default;

// Created on first use and kept until exit, so one browser pipe serves every navigation.
TPortalAutomation& TPortalAutomation::Instance() {
  static TPortalAutomation automation;
  return automation;
}

// Null once the pipe has closed or the process has ended, so callers never send to a browser that
// has gone.
TDevToolsPipe* TPortalAutomation::Browser() {
  return FBrowser && FBrowser->IsRunning() ? FBrowser.get() : nullptr;
}

// Reads the lock link's target, such as "myhost-4321", and takes the number after the last "-",
// here 4321. The browser just started by us (ourPid) does not count.
bool TPortalAutomation::ProfileHeldByOther(long ourPid) const {
  // A running browser keeps a link "host-pid" named SingletonLock in its profile.
  QByteArray lock = QFile::encodeName(FOptions.profileFolder + QStringLiteral("/SingletonLock"));
  char target[256];
  ssize_t length = readlink(lock.constData(), target, sizeof target - 1);
  // A missing or unreadable link means nobody holds the profile.
  if (length <= 0) return false;
  QString text = QString::fromLocal8Bit(target, length);
  bool ok = false;
  long pid = text.mid(text.lastIndexOf(QLatin1Char('-')) + 1).toLong(&ok);
  if (!ok || pid <= 0 || pid == ourPid) return false;
  // Signal 0 only probes. EPERM means the process exists but belongs to someone else, so it still
  // holds the profile.
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Answers true when our browser runs, and false when another process holds the profile. It throws
// on any other failure to start.
bool TPortalAutomation::EnsureBrowser() {
  if (FBrowser && FBrowser->IsRunning()) return true;
  FBrowser.reset();  // ended (the user closed its last window): start it again

  const QString& folder = FOptions.profileFolder;
  // The profile holds the user's portal cookies: the user's alone, from the start.
  QDir().mkpath(QFileInfo(folder).absolutePath());
  const QByteArray path = QFile::encodeName(folder);
  // The result is ignored because an existing folder is fine; the chmod below both proves the
  // folder exists and narrows an older folder to the user alone.
  mkdir(path.constData(), S_IRWXU);
  if (chmod(path.constData(), S_IRWXU) != 0)
    throw TPortalError("The browser profile folder \"" + folder.toStdString() +
                       "\" could not be created.");

  // Configured arguments come first; TDevToolsPipe adds the pipe option after these.
  QStringList arguments = FOptions.browserArguments;
  arguments << QStringLiteral("--user-data-dir=") + folder << QStringLiteral("--no-first-run")
            << QStringLiteral("--no-default-browser-check")
            // Windows are opened by us, straight on their address.
            << QStringLiteral("--no-startup-window");
  auto browser = std::make_unique<TDevToolsPipe>(FOptions.browserProgram, arguments);
  try {
    // The first answer shows that the browser is ready on its pipe. A browser that hands over to
    // an existing one closes the pipe instead, which gives TDevToolsClosed.
    browser->Call(QStringLiteral("Browser.getVersion"), {}, FOptions.startTimeout);
  } catch (const TDevToolsClosed&) {
    // A browser that already runs on this profile takes over and the new one leaves at once.
    if (ProfileHeldByOther(browser->ProcessId())) return false;
    // A closed pipe with no other holder is a real start failure. The new browser is dropped as
    // the exception unwinds.
    throw;
  }
  // Kept only once it has answered.
  FBrowser = std::move(browser);
  return true;
}

// Only targets of type "page" are kept. The list is empty when no browser of ours runs.
QJsonArray TPortalAutomation::PageTargets() {
  QJsonArray pages;
  if (!Browser()) return pages;
  QJsonObject result =
      FBrowser->Call(QStringLiteral("Target.getTargets"), {}, FOptions.commandTimeout);
  for (const QJsonValue& target : result.value(QStringLiteral("targetInfos")).toArray())
    if (target.toObject().value(QStringLiteral("type")).toString() == QLatin1String("page"))
      pages.append(target);
  return pages;
}

// Only the key "g2b" is known. The first page whose URL contains portalDomain (case-sensitive), in
// the browser's order, is chosen.
std::optional<TPortalWindow> TPortalAutomation::FindPortalBrowser(const QString& siteKey) {
  if (siteKey != QLatin1String("g2b")) return std::nullopt;
  for (const QJsonValue& value : PageTargets()) {
    QJsonObject target = value.toObject();
    QString url = target.value(QStringLiteral("url")).toString();
    if (url.contains(FOptions.portalDomain, Qt::CaseSensitive))
      return TPortalWindow{target.value(QStringLiteral("targetId")).toString(), url};
  }
  return std::nullopt;
}

TPortalNavigation TPortalAutomation::NavigatePortalToBid(const QString& bidNumber) {
  const QString address =
      PortalBidListAddress(FOptions.portalHost, PortalBidNumberPart(bidNumber));
  const auto timeout = FOptions.commandTimeout;

  // Another process holds the profile, so the address goes to a fresh external browser start. No
  // target id is known then.
  if (!EnsureBrowser()) {
    if (!StartExternalBrowser(address))
      throw TPortalError("The web browser \"" + FOptions.browserProgram.toStdString() +
                         "\" could not be started.");
    return {TPortalNavigation::TWay::PlainStart, {}, address};
  }

  std::optional<TPortalWindow> window = FindPortalBrowser(QStringLiteral("g2b"));
  if (!window) {
    // A new window made straight on the address takes commands at once; a blank one that is
    // navigated afterwards kept the browser busy for seconds.
    QJsonObject created = FBrowser->Call(QStringLiteral("Target.createTarget"),
                                         {{"url", address}, {"newWindow", true}}, timeout);
    QString targetId = created.value(QStringLiteral("targetId")).toString();
    // Raises the newly made window.
    FBrowser->Call(QStringLiteral("Target.activateTarget"), {{"targetId", targetId}}, timeout);
    return {TPortalNavigation::TWay::NewWindow, targetId, address};
  }

  // An existing window is raised, then attached with a flattened session so Page commands can be
  // sent to it.
  FBrowser->Call(QStringLiteral("Target.activateTarget"), {{"targetId", window->targetId}},
                 timeout);
  QJsonObject attached =
      FBrowser->Call(QStringLiteral("Target.attachToTarget"),
                     {{"targetId", window->targetId}, {"flatten", true}}, timeout);
  const QString session = attached.value(QStringLiteral("sessionId")).toString();
  try {
    FBrowser->Call(QStringLiteral("Page.bringToFront"), {}, timeout, session);
    // A network failure of the page itself shows in the window as the browser's error page.
    FBrowser->Call(QStringLiteral("Page.navigate"), {{"url", address}}, timeout, session);
  } catch (const TDevToolsClosed&) {
    // The pipe is gone, so there is nothing to detach from.
    throw;
  } catch (...) {
    // Keep no session behind; the first error is the one to report.
    try {
      // Its own error is swallowed so that the rethrow below carries the first one.
      FBrowser->Call(QStringLiteral("Target.detachFromTarget"), {{"sessionId", session}},
                     timeout);
    } catch (...) {
    }
    throw;
  }
  // On success the session is detached as well. A failure here still throws, though the page has
  // already navigated.
  FBrowser->Call(QStringLiteral("Target.detachFromTarget"), {{"sessionId", session}}, timeout);
  return {TPortalNavigation::TWay::ReusedWindow, window->targetId, address};
}

// The form used by the script extension: it goes through the single instance and drops the
// outcome.
void NavigatePortalToBid(const QString& bidNumber) {
  TPortalAutomation::Instance().NavigatePortalToBid(bidNumber);
}

// Answers true only when the navigation threw nothing; any error is shown in a message box.
bool RunGoG2b(TPortalAutomation& automation, const QString& bidNumber) noexcept {
  return RunReportingErrors([&] { automation.NavigatePortalToBid(bidNumber); });
}

bool RunGoG2b(const QString& bidNumber) noexcept {
  return RunReportingErrors([&] { NavigatePortalToBid(bidNumber); });
}
