// The portal automation against real headless Chromium and a fake portal on 127.0.0.1:8472
// (www.g2b.test resolves there). One browser serves every case; each case starts from the
// windows it opens itself.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QFile>
#include <QJsonObject>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <thread>

#include "devtools_pipe.h"
#include "portal_automation.h"
#include "support/portal_fake_server.h"

namespace {

using namespace std::chrono_literals;

const QString PortalHost = QStringLiteral("www.g2b.test:8472");
const std::string PortalOrigin = "http://www.g2b.test:8472";

QTemporaryDir* Home;  // HOME of the browsers, so nothing lands in the real one
TFakePortal* Portal;
TPortalAutomation* Automation;

TPortalOptions TestOptions(const QString& profile) {
  TPortalOptions options;
  options.browserProgram = QStringLiteral("chromium");  // the wrapper, first on PATH
  options.profileFolder = profile;
  options.portalHost = PortalHost;
  options.portalDomain = QStringLiteral("g2b.test");
  return options;
}

QJsonObject Call(const char* method, const QJsonObject& params) {
  TDevToolsPipe* browser = Automation->Browser();
  if (!browser) throw std::runtime_error("no browser");
  return browser->Call(QString::fromUtf8(method), params, 10s);
}

// The url of every page target, by id, in the browser's order.
std::vector<std::pair<QString, QString>> Pages() {
  std::vector<std::pair<QString, QString>> pages;
  for (const QJsonValue& value : Automation->PageTargets())
    pages.emplace_back(value["targetId"].toString(), value["url"].toString());
  return pages;
}

QString UrlOf(const QString& targetId) {
  for (auto& [id, url] : Pages())
    if (id == targetId) return url;
  return QStringLiteral("<gone>");
}

// Waits (bounded) until the page shows the address.
bool WaitForUrl(const QString& targetId, const QString& url) {
  for (auto deadline = std::chrono::steady_clock::now() + 15s;
       std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(50ms))
    if (UrlOf(targetId) == url) return true;
  return false;
}

void CloseAllPages() {
  // A window in the middle of a navigation may pass over a close; ask again until it goes.
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       !Pages().empty() && std::chrono::steady_clock::now() < deadline;
       std::this_thread::sleep_for(100ms)) {
    for (auto& [id, url] : Pages()) {
      try {
        Call("Target.closeTarget", {{"targetId", id}});
      } catch (const TDevToolsErrorAnswer&) {  // gone meanwhile
      }
    }
  }
  ASSERT_TRUE(Pages().empty());
}

QString OpenPage(const QString& url) {
  QString id = Call("Target.createTarget", {{"url", url}, {"newWindow", true}})["targetId"]
                   .toString();
  EXPECT_TRUE(WaitForUrl(id, url)) << url.toStdString();
  return id;
}

std::string TargetOf(const QString& address) {
  return address.toStdString().substr(PortalOrigin.size());
}

// Whether the fake portal got a request for exactly this address (waits, bounded).
::testing::AssertionResult PortalReached(const QString& address, std::chrono::seconds timeout) {
  if (Portal->WaitFor(TargetOf(address), timeout)) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure() << "wanted " << TargetOf(address) << ", seen:";
  for (const std::string& seen : Portal->Seen()) failure << "\n  " << seen;
  return failure;
}

class PortalE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Automation->EnsureBrowser());
    Portal->Forget();
  }
};

TEST_F(PortalE2e, NoWindowOpenCreatesOneOnTheExactBidListAddress) {
  CloseAllPages();
  TPortalNavigation sent = Automation->NavigatePortalToBid(QStringLiteral("20240512345-00"));
  EXPECT_EQ(sent.way, TPortalNavigation::TWay::NewWindow);
  const QString expected = PortalBidListAddress(PortalHost, QStringLiteral("20240512345"));
  EXPECT_EQ(sent.address, expected);
  EXPECT_TRUE(WaitForUrl(sent.targetId, expected)) << UrlOf(sent.targetId).toStdString();
  EXPECT_EQ(Pages().size(), 1u);
  EXPECT_TRUE(PortalReached(expected, 10s));
}

// Which open window is reused: the first whose address contains the domain, exact case.
TEST_F(PortalE2e, ReusesFirstWindowWhoseAddressContainsTheDomain) {
  const QString portal = QStringLiteral("http://www.g2b.test:8472/start");
  const QString portal2 = QStringLiteral("http://www.g2b.test:8472/other");
  const QString elsewhere = QStringLiteral("http://127.0.0.1:8472/elsewhere");
  const QString inQuery = QStringLiteral("http://127.0.0.1:8472/elsewhere?from=g2b.test");
  const QString otherCase = QStringLiteral("http://127.0.0.1:8472/elsewhere?from=G2B.TEST");
  const int FirstListed = -2;
  struct Case {
    const char* name;
    std::vector<QString> open;
    int reused;  // index into open, -1 for a new window
  } cases[] = {
      {"one portal window", {portal}, 0},
      {"two portal windows: the first listed", {portal, portal2}, FirstListed},
      {"a window elsewhere is passed over", {elsewhere, portal}, 1},
      {"the domain in the query counts", {inQuery}, 0},
      {"the domain in other letter case does not", {otherCase}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloseAllPages();
    std::vector<QString> ids;
    for (const QString& url : c.open) ids.push_back(OpenPage(url));
    // "First" is the browser's own order of its windows.
    // "First" is the browser's own order of its windows, which need not be opening order.
    int reused = c.reused;
    if (reused == FirstListed)
      reused = static_cast<int>(std::find(ids.begin(), ids.end(), Pages().front().first) -
                                ids.begin());

    // Only the site key "g2b" finds anything, even with a portal window open.
    EXPECT_FALSE(Automation->FindPortalBrowser(QStringLiteral("G2B")).has_value());

    TPortalNavigation sent = Automation->NavigatePortalToBid(QStringLiteral("A-B"));
    const QString expected = PortalBidListAddress(PortalHost, QStringLiteral("A"));
    if (reused < 0) {
      EXPECT_EQ(sent.way, TPortalNavigation::TWay::NewWindow);
      EXPECT_EQ(Pages().size(), c.open.size() + 1);
    } else {
      EXPECT_EQ(sent.way, TPortalNavigation::TWay::ReusedWindow);
      ASSERT_LT(reused, static_cast<int>(ids.size()));
      EXPECT_EQ(sent.targetId, ids[reused]);
      EXPECT_EQ(Pages().size(), c.open.size());  // no second window
    }
    EXPECT_TRUE(WaitForUrl(sent.targetId, expected)) << UrlOf(sent.targetId).toStdString();
    for (size_t i = 0; i < ids.size(); ++i) {
      if (static_cast<int>(i) != reused) {
        EXPECT_EQ(UrlOf(ids[i]), c.open[i]) << i;
      }
    }
  }
}

TEST_F(PortalE2e, SendsTheBidNumberPart) {
  struct Case {
    const char* bidNumber;
    const char* part;
  } cases[] = {{"A-B-C", "A"}, {"A--B", "A"}, {"A-", "A"}, {"-A", ""}, {"ABC", "ABC"}};
  CloseAllPages();
  OpenPage(QStringLiteral("http://www.g2b.test:8472/start"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bidNumber);
    Automation->NavigatePortalToBid(QString::fromUtf8(c.bidNumber));
    const QString expected = PortalBidListAddress(PortalHost, QString::fromUtf8(c.part));
    EXPECT_TRUE(PortalReached(expected, 10s));
  }
}

TEST_F(PortalE2e, RefusedCommandIsAnErrorAnswer) {
  EXPECT_THROW(Call("Target.activateTarget", {{"targetId", "no-such-window"}}),
               TDevToolsErrorAnswer);
  EXPECT_NE(Automation->Browser(), nullptr);  // the pipe stays usable
  EXPECT_NO_THROW(Automation->PageTargets());
}

// The user closed the browser: the next call starts it again.
TEST_F(PortalE2e, BrowserThatEndedIsStartedAgain) {
  pid_t first = Automation->Browser()->ProcessId();
  ASSERT_EQ(kill(first, SIGKILL), 0);
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       Automation->Browser() && std::chrono::steady_clock::now() < deadline;)
    std::this_thread::sleep_for(20ms);
  TPortalNavigation sent = Automation->NavigatePortalToBid(QStringLiteral("A"));
  EXPECT_EQ(sent.way, TPortalNavigation::TWay::NewWindow);
  ASSERT_NE(Automation->Browser(), nullptr);
  EXPECT_NE(Automation->Browser()->ProcessId(), first);
  EXPECT_TRUE(PortalReached(sent.address, 10s));
}

// A browser already holds the profile: the address goes to a plainly started browser.
TEST_F(PortalE2e, ProfileHeldElsewhereFallsBackToPlainStart) {
  QString pidFile = Home->filePath(QStringLiteral("plain-browsers"));
  qputenv("VELOCORE_TEST_BROWSER_PIDS", QFile::encodeName(pidFile));
  TPortalAutomation second(TestOptions(Home->filePath(QStringLiteral("profile"))));
  TPortalNavigation sent = second.NavigatePortalToBid(QStringLiteral("FB-1"));
  qunsetenv("VELOCORE_TEST_BROWSER_PIDS");
  EXPECT_EQ(sent.way, TPortalNavigation::TWay::PlainStart);
  EXPECT_EQ(second.Browser(), nullptr);
  EXPECT_TRUE(PortalReached(sent.address, 20s));

  // End the plainly started browser (its id recorded by the wrapper).
  QFile pids(pidFile);
  ASSERT_TRUE(pids.open(QIODevice::ReadOnly));
  for (const QByteArray& line : pids.readAll().split('\n')) {
    pid_t pid = line.trimmed().toInt();
    if (pid <= 0) {
      continue;
    }
    kill(pid, SIGTERM);
    for (int i = 0; i < 200 && kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(25ms);
    if (kill(pid, 0) == 0) kill(pid, SIGKILL);
  }
}

// The GoG2b row's action reports a failure in a message box and lets nothing escape.
TEST(PortalGoG2b, FailureIsReportedInAMessageBox) {
  TPortalOptions options = TestOptions(Home->filePath(QStringLiteral("missing-profile")));
  options.browserProgram = QStringLiteral("/nonexistent/velocore-browser");
  TPortalAutomation broken(options);
  QString shown;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->text();
      box->reject();
    }
  });
  closer.start(20);
  QTimer::singleShot(15000, [] {  // a box that never shows must not hang the test
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  EXPECT_FALSE(RunGoG2b(broken, QStringLiteral("A-B")));
  EXPECT_TRUE(shown.contains(QStringLiteral("could not be started"))) << shown.toStdString();
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QTemporaryDir home;
  Home = &home;
  qputenv("HOME", QFile::encodeName(home.path()));
  qputenv("PATH", QByteArray(VELOCORE_PORTAL_SUPPORT_DIR "/portal_browser:") + qgetenv("PATH"));
  QApplication app(argc, argv);
  TFakePortal portal(8472);
  if (!portal.Bound()) {
    fprintf(stderr, "port 8472 is taken\n");
    return 1;
  }
  Portal = &portal;
  int result;
  {
    TPortalAutomation automation(TestOptions(home.filePath(QStringLiteral("profile"))));
    Automation = &automation;
    result = RUN_ALL_TESTS();
    Automation = nullptr;
  }
  return result;
}
