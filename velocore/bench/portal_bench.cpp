// Time from a NavigatePortalToBid call to the navigation being sent (the call returns once
// the browser has taken the command): the first call, which starts the browser, then later
// calls that reuse the portal window and calls that open a new window.
// Run inside tests/support/run_isolated.sh (it serves a fake portal on 127.0.0.1:8472):
//   run_isolated.sh portal_bench [browser-program [browser-arguments...]]
// The browser defaults to the tests' headless wrapper.
#include <QCoreApplication>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "devtools_pipe.h"
#include "portal_automation.h"
#include "support/portal_fake_server.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Print(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%-40s n=%-3zu min %7.1f ms  median %7.1f ms  max %7.1f ms\n", what, ms.size(),
              ms.front(), ms[ms.size() / 2], ms.back());
}

void CloseAllPages(TPortalAutomation& automation) {
  // A window in the middle of a navigation may pass over a close; ask again until it goes.
  for (auto deadline = Clock::now() + std::chrono::seconds(10);;) {
    QJsonArray pages = automation.PageTargets();
    if (pages.isEmpty()) return;
    if (Clock::now() > deadline) throw std::runtime_error("windows do not close");
    for (const QJsonValue& page : pages) {
      try {
        automation.Browser()->Call(QStringLiteral("Target.closeTarget"),
                                   {{"targetId", page["targetId"].toString()}},
                                   std::chrono::seconds(10));
      } catch (const TDevToolsErrorAnswer&) {  // gone meanwhile
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  TFakePortal portal(8472);
  if (!portal.Bound()) {
    std::fprintf(stderr, "port 8472 is taken; run inside run_isolated.sh\n");
    return 1;
  }
  QTemporaryDir home;
  qputenv("HOME", QFile::encodeName(home.path()));
  TPortalOptions options;
  options.browserProgram = QStringLiteral(VELOCORE_PORTAL_SUPPORT_DIR "/portal_browser/chromium");
  if (argc > 1) options.browserProgram = QString::fromLocal8Bit(argv[1]);
  for (int i = 2; i < argc; ++i) options.browserArguments << QString::fromLocal8Bit(argv[i]);
  options.profileFolder = home.filePath(QStringLiteral("profile"));
  options.portalHost = QStringLiteral("www.g2b.test:8472");
  options.portalDomain = QStringLiteral("g2b.test");

  try {
    TPortalAutomation automation(options);
    auto start = Clock::now();
    automation.NavigatePortalToBid(QStringLiteral("20240512345-00"));
    Print("first call (starts the browser)", {MsSince(start)});

    std::vector<double> reused, created;
    for (int i = 0; i < 20; ++i) {
      // Let the previous page commit, so the window shows the portal's address.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      start = Clock::now();
      TPortalNavigation sent = automation.NavigatePortalToBid(QStringLiteral("A-%1").arg(i));
      double ms = MsSince(start);
      (sent.way == TPortalNavigation::TWay::ReusedWindow ? reused : created).push_back(ms);
    }
    for (int i = 0; i < 10; ++i) {
      CloseAllPages(automation);
      start = Clock::now();
      automation.NavigatePortalToBid(QStringLiteral("B-%1").arg(i));
      created.push_back(MsSince(start));
    }
    if (!reused.empty()) Print("later call, portal window reused", reused);
    if (!created.empty()) Print("later call, new window", created);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "failed: %s\n", error.what());
    return 1;
  }
  return 0;
}
