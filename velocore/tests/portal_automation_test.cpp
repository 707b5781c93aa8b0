// The bid-number part, the bid-list address, and a browser that is missing or fails to start.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>
#include <chrono>

#include "devtools_pipe.h"
#include "portal_automation.h"

namespace {

TEST(PortalBidNumberPart, KeepsTextUpToFirstHyphenOrLineBreak) {
  struct Case {
    const char* bidNumber;
    const char* part;
  } cases[] = {
      {"A-B-C", "A"},     {"A--B", "A"},   {"A-", "A"},
      {"-A", ""},         {"20240512345", "20240512345"},
      {"", ""},           // no line at all: an empty part, like "-A"
      {"A\nB-C", "A"},    {"AB\r\n-C", "AB"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PortalBidNumberPart(QString::fromUtf8(c.bidNumber)), QString::fromUtf8(c.part))
        << "bid number " << c.bidNumber;
}

TEST(PortalBidListAddress, PlainConcatenationWithoutEncoding) {
  struct Case {
    const char* host;
    const char* part;
    const char* address;
  } cases[] = {
      {"www.g2b.go.kr", "20240512345",
       "http://www.g2b.go.kr/pt/menu/selectSubFrame.do?framesrc=/pt/menu/frameTgong.do?url="
       "http://www.g2b.go.kr:8101/ep/tbid/tbidList.do?bidSearchType=1&bidno=20240512345"
       "&searchType=2"},
      // an empty part: piece 7 runs straight into piece 9
      {"www.g2b.test:8472", "",
       "http://www.g2b.test:8472/pt/menu/selectSubFrame.do?framesrc=/pt/menu/frameTgong.do?url="
       "http://www.g2b.test:8472:8101/ep/tbid/tbidList.do?bidSearchType=1&bidno=&searchType=2"},
      // the part goes in raw, whatever it holds
      {"h", "a&b c%",
       "http://h/pt/menu/selectSubFrame.do?framesrc=/pt/menu/frameTgong.do?url="
       "http://h:8101/ep/tbid/tbidList.do?bidSearchType=1&bidno=a&b c%&searchType=2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PortalBidListAddress(QString::fromUtf8(c.host), QString::fromUtf8(c.part)),
              QString::fromUtf8(c.address));
}

// A browser that cannot be used ends the operation with a clear error, in bounded time,
// and leaves nothing running behind.
TEST(PortalAutomation, BrowserThatCannotBeUsedGivesClearError) {
  const QString support = QStringLiteral(VELOCORE_PORTAL_SUPPORT_DIR);
  struct Case {
    const char* name;
    QString program;
    const char* textContains;
  } cases[] = {
      {"missing", QStringLiteral("/nonexistent/velocore-browser"), "could not be started"},
      {"fails to start", support + "/portal_broken_browser.sh", "exit code 3"},
      {"never answers", support + "/portal_silent_browser.sh", "did not answer in time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir home;
    TPortalOptions options;
    options.browserProgram = c.program;
    options.profileFolder = home.filePath(QStringLiteral("profile"));
    options.portalHost = QStringLiteral("www.g2b.test:8472");
    options.portalDomain = QStringLiteral("g2b.test");
    options.startTimeout = std::chrono::milliseconds(1500);
    TPortalAutomation automation(options);
    try {
      automation.NavigatePortalToBid(QStringLiteral("A-B"));
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.textContains), std::string::npos)
          << error.what();
      EXPECT_NE(dynamic_cast<const TDevToolsError*>(&error), nullptr) << error.what();
    }
    EXPECT_EQ(automation.Browser(), nullptr);
    EXPECT_FALSE(automation.FindPortalBrowser(QStringLiteral("g2b")).has_value());
    struct stat profile {};
    ASSERT_EQ(stat(QFile::encodeName(options.profileFolder).constData(), &profile), 0);
    EXPECT_EQ(profile.st_mode & 0777, 0700u);
  }
}

}  // namespace

namespace {

// The pipe's framing against a stand-in browser: answers in pieces, after events and
// answers to other commands, late answers after a timeout, error answers, a closed pipe.
TEST(DevToolsPipe, TakesOnlyItsOwnAnswerAndTypesItsErrors) {
  using namespace std::chrono_literals;
  TDevToolsPipe pipe(QStringLiteral(VELOCORE_PORTAL_FAKE_DEVTOOLS), {});
  const QJsonObject params{{"text", QStringLiteral("가-\"x\"")}};
  EXPECT_EQ(pipe.Call("Test.echo", params, 5s)["echo"].toObject(), params);

  EXPECT_THROW(pipe.Call("Test.slow", {}, 200ms), TDevToolsTimeout);
  // The late answer to the slow command arrives first and is passed over.
  EXPECT_EQ(pipe.Call("Test.echo", params, 5s)["echo"].toObject(), params);

  try {
    pipe.Call("Test.fail", {}, 5s);
    ADD_FAILURE() << "no error";
  } catch (const TDevToolsErrorAnswer& error) {
    EXPECT_EQ(error.Code(), -32000);
    EXPECT_NE(std::string(error.what()).find("nope"), std::string::npos);
  }
  EXPECT_TRUE(pipe.IsRunning());

  EXPECT_THROW(pipe.Call("Test.quit", {}, 5s), TDevToolsClosed);
  EXPECT_FALSE(pipe.IsRunning());
  EXPECT_THROW(pipe.Call("Test.echo", params, 5s), TDevToolsClosed);  // no write to a dead pipe
}

}  // namespace
