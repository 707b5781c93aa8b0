// The assembled program (loopback variant) under Xvfb, driven through its own start page on
// the loopback service: downloads saved through the scripted save dialog, and the portal row
// sending an external headless Chromium to a stand-in portal.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/app_qt_print.h"
#include "support/program_portal.h"
#include "support/program_service.h"

namespace {

using namespace std::chrono_literals;
using ProgramService::KoreanBody;
using ProgramService::KoreanName;
using ProgramService::PlainBody;

constexpr auto kLoadTimeout = 60s;
constexpr auto kStepTimeout = 30s;
constexpr int kExitTimeoutMs = 30000;

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  for (auto deadline = std::chrono::steady_clock::now() + timeout;;
       std::this_thread::sleep_for(20ms)) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
}

std::string Read(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return file.readAll().toStdString();
}

void Write(const QString& path, const std::string& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

QStringList Lines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The portal's bid-list request for a bid-number part, as the browser sends it.
std::string BidListTarget(const std::string& part) {
  return "/pt/menu/selectSubFrame.do?framesrc=/pt/menu/frameTgong.do?url=http://"
         "www.g2b.test:8472:8101/ep/tbid/tbidList.do?bidSearchType=1&bidno=" +
         part + "&searchType=2";
}

bool IsWindowReport(const std::string& target) { return target.rfind("/window?", 0) == 0; }

class ProgramE2e : public ::testing::Test {
 protected:
  QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/program e2e XXXXXX")};
  QTemporaryDir workdir;
  QTemporaryDir scratch;
  QProcess program;
  ProgramService::TServer service{8470};

  QString messagesFile() const { return scratch.filePath(QStringLiteral("messages.txt")); }
  QString saveLog() const { return scratch.filePath(QStringLiteral("save-log.txt")); }
  QStringList messages() const { return Lines(messagesFile()); }
  QStringList saveLogLines(const QString& kind) const {
    return Lines(saveLog()).filter(QRegularExpression(QLatin1Char('^') + kind + QLatin1Char('\t')));
  }

  void SetUp() override {
    ASSERT_TRUE(service.Bound());
    const QString copy = folder.filePath(QStringLiteral("velocore_e2e"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELOCORE_E2E), copy));
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // An update check that finds nothing new, so no message box of its own shows.
    ASSERT_TRUE(QFile::copy(QStringLiteral(APP_STUB_200), folder.filePath("libupcheck.so")));
  }

  void TearDown() override {
    if (program.state() != QProcess::NotRunning) {
      program.kill();
      program.waitForFinished(kExitTimeoutMs);
    }
  }

  // Starts the program from another working directory with a home of its own, and waits
  // until its start page asks for work.
  void start(const QProcessEnvironment& extra) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELOCORE_TEST_MESSAGES"), messagesFile());
    const QString home = scratch.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    environment.insert(QStringLiteral("HOME"), home);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
      environment.remove(QString::fromLatin1(name));
    for (const QString& key : extra.keys()) environment.insert(key, extra.value(key));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setWorkingDirectory(workdir.path());
    program.start(folder.filePath(QStringLiteral("velocore_e2e")), {});
    ASSERT_TRUE(program.waitForStarted(kExitTimeoutMs));
    ASSERT_TRUE(service.WaitFor("/next", kLoadTimeout)) << output();
  }

  std::string output() { return program.readAll().toStdString(); }

  // Closes the program the way the session does, and expects a clean end.
  void closeAndExpectCleanExit() {
    ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
    ASSERT_TRUE(program.waitForFinished(kExitTimeoutMs));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output();
    EXPECT_EQ(program.exitCode(), 0) << output();
  }
};

// One run, six downloads in a row, each with its own question: exact bytes under the chosen
// name, a Korean name suggested intact, an existing file replaced in place, a cancelled
// question, a transfer that breaks off, and the program closed during a long transfer.
TEST_F(ProgramE2e, DownloadsAreSavedWhereTheUserSays) {
  const QString downloads = scratch.filePath(QStringLiteral("받은 파일"));
  ASSERT_TRUE(QDir().mkpath(downloads));
  const QString plain = downloads + QStringLiteral("/plain copy.bin");
  const QString korean = downloads + QLatin1Char('/') + QString::fromStdString(KoreanName);
  const QString existing = downloads + QStringLiteral("/existing.bin");
  const QString report = downloads + QStringLiteral("/report.bin");
  const QString slow = downloads + QStringLiteral("/slow.bin");
  Write(existing, std::string(300'000, 'o'));  // longer than what replaces it
  Write(report, "the earlier file");
  const QString answers = scratch.filePath(QStringLiteral("answers.txt"));
  Write(answers, QStringList{plain, korean, existing, QString(), report, slow}
                     .join(QLatin1Char('\n'))
                     .toStdString());

  QProcessEnvironment extra;
  extra.insert(QStringLiteral("VELOCORE_SAVE_ANSWERS"), answers);
  extra.insert(QStringLiteral("VELOCORE_SAVE_LOG"), saveLog());
  start(extra);

  struct Step {
    const char* action;
    const char* what;
    std::function<bool()> done;
  };
  const Step steps[] = {
      {"get /plain", "new file", [&] { return Read(plain) == PlainBody(); }},
      {"get /korean", "Korean name", [&] { return Read(korean) == KoreanBody; }},
      {"get /plain", "overwrite", [&] { return Read(existing) == PlainBody(); }},
      {"get /plain", "cancel", [&] { return saveLogLines("ask").size() == 4; }},
      {"get /broken", "broken off", [&] { return saveLogLines("error").size() == 1; }},
      {"get /slow", "long transfer", [&] { return service.SlowSent() >= (1u << 19); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    service.Do(step.action);
    ASSERT_TRUE(WaitUntil(step.done, kStepTimeout))
        << Lines(saveLog()).join('|').toStdString() << '\n' << output();
  }
  // Closed while the long transfer runs.
  closeAndExpectCleanExit();

  const QString ask = QStringLiteral("ask\t");
  EXPECT_EQ(saveLogLines("ask"),
            (QStringList{ask + "plain.bin", ask + QString::fromStdString(KoreanName),
                         ask + "plain.bin", ask + "plain.bin", ask + "broken.bin",
                         ask + "slow.bin"}));
  const QStringList errors = saveLogLines("error");
  ASSERT_EQ(errors.size(), 1) << errors.join('|').toStdString();
  EXPECT_TRUE(errors[0].contains(QLatin1Char('"') + report + QLatin1Char('"'))) << errors[0].toStdString();
  EXPECT_TRUE(errors[0].contains(QLatin1String("broke off"))) << errors[0].toStdString();
  EXPECT_TRUE(Read(plain) == PlainBody());
  EXPECT_EQ(Read(korean), KoreanBody);
  EXPECT_TRUE(Read(existing) == PlainBody());
  EXPECT_EQ(Read(report), "the earlier file");
  // Nothing else: no file for the cancelled question, no partial or temporary file.
  EXPECT_EQ(QDir(downloads).entryList(QDir::Files | QDir::Hidden | QDir::Dirs |
                                          QDir::NoDotAndDotDot | QDir::System,
                                      QDir::Name),
            (QStringList{"existing.bin", "plain copy.bin", "report.bin",
                         QString::fromStdString(KoreanName)}));
  EXPECT_EQ(messages(), QStringList{});
}

// The page's portal call starts the external browser on a new window at the bid list; a
// second call sends that same window on; the browser ends with the program.
TEST_F(ProgramE2e, PortalRowSendsOneBrowserWindowToEachBid) {
  TProgramPortal portal(8472);
  ASSERT_TRUE(portal.Bound());
  const QString pids = scratch.filePath(QStringLiteral("browser-pids"));
  QProcessEnvironment extra;
  extra.insert(QStringLiteral("PATH"), QStringLiteral(VELOCORE_PROGRAM_BROWSER_DIR ":") +
                                           qEnvironmentVariable("PATH"));
  extra.insert(QStringLiteral("VELOCORE_PROGRAM_BROWSER_PIDS"), pids);
  start(extra);

  auto bidLists = [&](size_t count) {
    return portal.WaitFor([](const std::string& t) { return !IsWindowReport(t); }, count,
                          kStepTimeout);
  };
  service.Do("g2b R26BK0001-000");
  EXPECT_EQ(bidLists(1), std::vector<std::string>{BidListTarget("R26BK0001")});
  const auto first = portal.WaitFor(IsWindowReport, 1, kStepTimeout);
  ASSERT_EQ(first.size(), 1u) << ::testing::PrintToString(portal.Targets());
  // The page's call returned (undefined) before the window was reused.
  ASSERT_TRUE(service.WaitFor("/done?g2b-R26BK0001-000-true", kStepTimeout));

  service.Do("g2b R26BK0002-000");
  EXPECT_EQ(bidLists(2), (std::vector<std::string>{BidListTarget("R26BK0001"),
                                                   BidListTarget("R26BK0002")}));
  const auto windows = portal.WaitFor(IsWindowReport, 2, kStepTimeout);
  ASSERT_EQ(windows.size(), 2u) << ::testing::PrintToString(portal.Targets());
  // Same window token, one step further in its history.
  const std::string token = windows[0].substr(0, windows[0].find('&'));
  EXPECT_EQ(windows[0], token + "&1");
  EXPECT_EQ(windows[1], token + "&2");
  ASSERT_TRUE(service.WaitFor("/done?g2b-R26BK0002-000-true", kStepTimeout));
  EXPECT_EQ(messages(), QStringList{});

  closeAndExpectCleanExit();
  const QStringList started = Lines(pids);
  ASSERT_EQ(started.size(), 1) << "one browser for both calls";
  const pid_t browser = started[0].toInt();
  const bool ended = WaitUntil([&] { return ::kill(browser, 0) != 0; }, 15s);
  if (!ended) ::kill(browser, SIGKILL);
  EXPECT_TRUE(ended) << "the browser outlived the program";
}

// No browser to start: the user is told, the page's call returns and the program runs on.
TEST_F(ProgramE2e, PortalRowWithoutBrowserTellsTheUserAndRunsOn) {
  TProgramPortal portal(8472);
  ASSERT_TRUE(portal.Bound());
  QTemporaryDir emptyPath;
  QProcessEnvironment extra;
  extra.insert(QStringLiteral("PATH"), emptyPath.path());
  start(extra);

  service.Do("g2b R26BK0001-000");
  ASSERT_TRUE(service.WaitFor("/done?g2b-R26BK0001-000-true", kStepTimeout)) << output();
  ASSERT_TRUE(WaitUntil([&] { return !messages().isEmpty(); }, kStepTimeout)) << output();
  ASSERT_EQ(messages().size(), 1) << messages().join('|').toStdString();
  EXPECT_TRUE(messages()[0].contains(QLatin1String("\"chromium\" could not be started")))
      << messages()[0].toStdString();
  service.Do("ping 1");
  EXPECT_TRUE(service.WaitFor("/pong?1", kStepTimeout));
  EXPECT_EQ(portal.Targets(), std::vector<std::string>{});
  closeAndExpectCleanExit();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
