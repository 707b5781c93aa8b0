// The real program (loopback variant) under Xvfb against a recording server on
// 127.0.0.1:8470: what it requests, what it tells the user, how it ends, what it leaves.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <string>
#include <vector>

#include "support/app_qt_print.h"
#include "support/app_recording_server.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kLoadTimeout = 60s;
// In milliseconds, because the QProcess wait calls take an int count of milliseconds.
constexpr int kExitTimeoutMs = 30000;
// After the start address was requested, any other load would have been asked for already;
// this is only a grace period for it to reach the server.
constexpr auto kSettle = 1500ms;

// Served for every request. The icon is a data address, so the engine asks for no favicon. The
// script logs a marker, which the first test expects never to reach standard error.
const std::string kPage =
    "<!doctype html><html><head><meta charset=utf-8><title>t</title>"
    "<link rel=icon href=data:,></head><body>page"
    "<script>console.log('velocore-console-marker')</script></body></html>";

// Set in main for the whole run, so the port is bound once and every fixture uses the same server.
RecordingServer* server = nullptr;

class AppE2e : public ::testing::Test {
 protected:
  // A space in the folder name, so the program also runs from a path that contains one.
  QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/app e2e XXXXXX")};
  // The program's working directory, kept apart from its folder so the tests can tell the two
  // apart.
  QTemporaryDir workdir;
  // Holds the messages file and the program's home, outside both the folder and the working
  // directory.
  QTemporaryDir scratch;
  QProcess program;

  QString path(const QString& name) const { return folder.filePath(name); }
  QString messagesFile() const { return scratch.filePath(QStringLiteral("messages.txt")); }
  QString home() const { return scratch.filePath(QStringLiteral("home")); }

  // Files under the program's home, relative to it.
  QStringList filesInHome() const {
    QStringList files;
    // Hidden files are included and subfolders are walked, so a dot file written at any depth
    // shows up.
    QDirIterator it(home(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(home()).relativeFilePath(it.next());
    return files;
  }

  void SetUp() override {
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(server->bound());
    // Requests from the previous test are dropped, and the program is copied into this test's
    // fresh folder.
    server->clear();
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELOCORE_E2E), path(QStringLiteral("velocore_e2e"))));
    QFile::setPermissions(path(QStringLiteral("velocore_e2e")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  void TearDown() override {
    // A program still running after a failed assertion is killed, so it cannot outlive the test.
    if (program.state() != QProcess::NotRunning) {
      program.kill();
      program.waitForFinished(kExitTimeoutMs);
    }
  }

  void install(const char* source, const QString& name, bool executable = false) {
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(source), path(name))) << source;
    if (executable)
      QFile::setPermissions(path(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  void start(const QStringList& arguments, const QProcessEnvironment& extra = {},
             const QString& through = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELOCORE_TEST_MESSAGES"), messagesFile());
    // A home of its own, so whatever the program writes outside its folder shows.
    QDir().mkpath(home());
    environment.insert(QStringLiteral("HOME"), home());
    // Without the XDG variables, the standard locations fall under the new HOME.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
      environment.remove(QString::fromLatin1(name));
    // Extra entries override the inherited ones.
    for (const QString& key : extra.keys()) environment.insert(key, extra.value(key));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(workdir.path());
    // through starts the program by another path, such as a link.
    program.setProgram(through.isEmpty() ? path(QStringLiteral("velocore_e2e")) : through);
    program.setArguments(arguments);
    program.start();
    ASSERT_TRUE(program.waitForStarted(kExitTimeoutMs));
  }

  // Closes the program the way the session does, and expects a clean end.
  void closeAndExpectCleanExit() {
    // SIGTERM as the session would send it; exit code 0 shows the program handled it.
    ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
    ASSERT_TRUE(program.waitForFinished(kExitTimeoutMs));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
  }

  QStringList messages() const {
    QFile file(messagesFile());
    // No file means the program showed no message, so the list is empty.
    if (!file.open(QIODevice::ReadOnly)) return {};
    // SkipEmptyParts drops the empty entry left after the final newline.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  static std::vector<std::string> signInRequests() {
    std::vector<std::string> found;
    for (const std::string& target : server->targets())
      if (target.rfind("/auth/", 0) == 0) found.push_back(target);
    return found;
  }
};

bool PortAnswers(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Connecting succeeds only when something listens on that loopback port.
  const bool connected =
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

TEST_F(AppE2e, RunsFromAnotherFolderWithoutTheLibrary) {
  // Started through a link from another working directory, like a shortcut: a library and
  // an updater there must play no part.
  ASSERT_TRUE(QFile::copy(QStringLiteral(APP_STUB_201), workdir.filePath("libupcheck.so")));
  ASSERT_TRUE(
      QFile::copy(QStringLiteral(APP_RENOVEX_STANDIN), workdir.filePath("Renovex.exe")));
  const QString link = workdir.filePath(QStringLiteral("velocore-link"));
  ASSERT_TRUE(QFile::link(path(QStringLiteral("velocore_e2e")), link));
  const QStringList workdirBefore =
      QDir(workdir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
  start({}, {}, link);
  // "/" is the start page, requested when there is no sign-in address.
  ASSERT_TRUE(server->waitFor("/", kLoadTimeout));
  std::this_thread::sleep_for(kSettle);
  closeAndExpectCleanExit();

  EXPECT_EQ(messages(), QStringList{QStringLiteral("Unable to Load DLL")});
  EXPECT_TRUE(signInRequests().empty());
  EXPECT_TRUE(QFileInfo(path(QStringLiteral("cache"))).isDir());
  EXPECT_EQ(filesInHome(), QStringList{});
  EXPECT_EQ(QDir(workdir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System),
            workdirBefore);
  // Beside the binary, only the cache folder may appear in the program's folder.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
            (QStringList{QStringLiteral("cache"), QStringLiteral("velocore_e2e")}));
  // The engine and the pages write nothing to the terminal.
  const QByteArray errors = program.readAllStandardError();
  EXPECT_FALSE(errors.contains("velocore-console-marker")) << errors.toStdString();
  EXPECT_FALSE(errors.contains(":ERROR:") || errors.contains(":INFO:") ||
               errors.contains(":WARNING:") || errors.contains("qt.webengine"))
      << errors.toStdString();
}

TEST_F(AppE2e, EachCommandLineFormRequestsExactlyItsAddress) {
  struct Case {
    QStringList arguments;
    std::string expected;  // "" : no sign-in address
    QStringList messages;
  };
  // The cases cover a sign-in address by http or https, a path cut at a double slash with a second
  // argument ignored, and two arguments taken as user and password. That pair is sent
  // percent-encoded and without its quotes. A single argument that is not an address brings no
  // sign-in, and an address without a scheme brings the list index message.
  const std::vector<Case> cases = {
      {{"http://127.0.0.1:8470/auth/auto/tok1"}, "/auth/auto/tok1", {}},
      {{"https://127.0.0.1:8470/auth/auto/tok2"}, "/auth/auto/tok2", {}},
      {{"http://127.0.0.1:8470/auth/auto/tok3//dropped", "ignored"}, "/auth/auto/tok3", {}},
      {{"user 1", "pass\"word\""}, "/auth/mngauto/user%201/password", {}},
      {{"only"}, "", {}},
      {{"127.0.0.1:8470/auth/auto/tok4"}, "", {"List index out of bounds (1)"}},
  };
  install(APP_STUB_200, QStringLiteral("libupcheck.so"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
    server->clear();
    QFile::remove(messagesFile());
    start(c.arguments);
    // With no sign-in address expected, the start page is the request to wait for.
    ASSERT_TRUE(server->waitFor(c.expected.empty() ? "/" : c.expected, kLoadTimeout))
        << program.readAllStandardError().toStdString() << messages().join('|').toStdString()
        << ::testing::PrintToString(server->targets());
    // Gives any further request time to arrive, so none goes unseen.
    std::this_thread::sleep_for(kSettle);
    closeAndExpectCleanExit();
    const std::vector<std::string> expected =
        c.expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.expected};
    EXPECT_EQ(signInRequests(), expected);
    EXPECT_EQ(messages(), c.messages);
  }
}

TEST_F(AppE2e, NewVersionStartsTheUpdaterAndEnds) {
  install(APP_STUB_201, QStringLiteral("libupcheck.so"));
  install(APP_RENOVEX_STANDIN, QStringLiteral("Renovex.exe"), true);
  // The window's creation reports an error in a message box on the way; the program still
  // ends by itself.
  start({QStringLiteral("127.0.0.1:8470/auth/auto/no-slashes")});
  ASSERT_TRUE(program.waitForFinished(kExitTimeoutMs));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_EQ(messages(), QStringList{QStringLiteral("List index out of bounds (1)")});
  // The engine was started (and shut down) on the way out.
  EXPECT_TRUE(QFileInfo(path(QStringLiteral("cache"))).isDir());
  EXPECT_EQ(filesInHome(), QStringList{});
  QFile record(path(QStringLiteral("renovex-started.txt")));
  QElapsedTimer waited;
  waited.start();
  while (!record.exists() && waited.elapsed() < kExitTimeoutMs) QThread::msleep(20);
  ASSERT_TRUE(record.open(QIODevice::ReadOnly));
  EXPECT_EQ(record.readAll(), QByteArray("1\nvelocore\n"));
}

TEST_F(AppE2e, NewVersionWithoutUpdaterTellsTheUserAndRuns) {
  install(APP_STUB_201, QStringLiteral("libupcheck.so"));
  // A 201 answer with no updater in the folder: one message, and the program still loads its start
  // page.
  start({});
  ASSERT_TRUE(server->waitFor("/", kLoadTimeout));
  closeAndExpectCleanExit();
  const QStringList shown = messages();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown.front().contains(QLatin1String("update could not be started")))
      << shown.front().toStdString();
}

TEST_F(AppE2e, MissingExportEndsWithoutWindow) {
  // A library without VersionCmp ends the program with a non-zero code before any request is made
  // or any cache folder is created.
  install(APP_STUB_NOEXPORT, QStringLiteral("libupcheck.so"));
  start({});
  ASSERT_TRUE(program.waitForFinished(kExitTimeoutMs));
  EXPECT_NE(program.exitCode(), 0);
  const QStringList shown = messages();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown.front().contains(QLatin1String("VersionCmp"))) << shown.front().toStdString();
  EXPECT_TRUE(server->targets().empty());
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("cache"))));
}

TEST_F(AppE2e, ReloadIsTheOrdinaryOne) {
  install(APP_STUB_200, QStringLiteral("libupcheck.so"));
  QProcessEnvironment extra;
  extra.insert(QStringLiteral("VELOCORE_TEST_RELOAD"), QStringLiteral("1"));
  start({}, extra);
  // The third argument waits for the start page to be requested twice, once by the load and once
  // by the reload.
  ASSERT_TRUE(server->waitFor("/", kLoadTimeout, 2)) << ::testing::PrintToString(server->targets());
  closeAndExpectCleanExit();
  std::vector<RecordingServer::Request> pages;
  for (const RecordingServer::Request& request : server->requests())
    if (request.target == "/") pages.push_back(request);
  ASSERT_EQ(pages.size(), 2u);
  // A reload that bypassed the cache would say "no-cache" in both headers.
  EXPECT_EQ(pages[1].cacheControl, "max-age=0");
  EXPECT_EQ(pages[1].pragma, "");
}

TEST_F(AppE2e, OffersNoRemoteDebugging) {
  install(APP_STUB_200, QStringLiteral("libupcheck.so"));
  QProcessEnvironment extra;
  // Remote debugging is asked for three ways: two environment variables and a command-line switch,
  // each on its own port.
  extra.insert(QStringLiteral("QTWEBENGINE_REMOTE_DEBUGGING"), QStringLiteral("127.0.0.1:9301"));
  extra.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
               QStringLiteral("--remote-debugging-port=9302"));
  start({QStringLiteral("--remote-debugging-port=9303")}, extra);
  ASSERT_TRUE(server->waitFor("/", kLoadTimeout));
  // No port may answer, whichever way it was requested.
  for (int port : {9301, 9302, 9303}) EXPECT_FALSE(PortAnswers(port)) << port;
  closeAndExpectCleanExit();
}

}  // namespace

int main(int argc, char** argv) {
  // The X server resets when its last client leaves, and a program connecting during the
  // reset can hang; one connection held for the whole run keeps the server from resetting.
  xcb_connection_t* keepServerUp = xcb_connect(nullptr, nullptr);
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  // Bound on the fixed port the loopback variant uses, serving kPage to every request.
  RecordingServer recording(8470, kPage);
  server = &recording;
  const int result = RUN_ALL_TESTS();
  // The pointer is cleared before the recording server is destroyed at the end of main.
  server = nullptr;
  xcb_disconnect(keepServerUp);
  return result;
}
