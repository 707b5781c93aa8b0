// Downloads end to end against a local server that serves attachments: through the test host
// (a browser window with the saver) and through the program itself (its loopback variant),
// the save dialog answered from a script in both. Runs inside the isolated runner (own
// network namespace and display), where the service's loopback port is free.
#include <httplib.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <signal.h>

#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

QT_BEGIN_NAMESPACE
// Readable failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }
inline void PrintTo(const QStringList& list, std::ostream* out) {
  *out << '[' << list.join(QStringLiteral(" | ")).toStdString() << ']';
}
QT_END_NAMESPACE

namespace {

const std::string kKoreanName = "분석 결과.txt";

std::string Pattern(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  uint32_t x = seed;
  for (auto& c : bytes) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return bytes;
}

const std::string& PlainBody() { static const std::string b = Pattern(100'000, 1); return b; }
const std::string& LargeBody() { static const std::string b = Pattern(24 << 20, 2); return b; }
const std::string kKoreanBody = "입찰 분석 결과\r\n1,000원\r\n";
constexpr size_t kBrokenLength = 4 << 20;  // announced; half of it is sent

struct HostRun {
  int exitCode = -1;
  QStringList log;  // the scripted dialog's record
  QString output;
};

class DownloadE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(files_.isValid());
    server_.Get("/plain", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Disposition", "attachment; filename=\"plain.bin\"");
      res.set_content(PlainBody(), "application/octet-stream");
    });
    server_.Get("/korean", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Disposition",
                     "attachment; filename=\"result.txt\"; "
                     "filename*=UTF-8''%EB%B6%84%EC%84%9D%20%EA%B2%B0%EA%B3%BC.txt");
      res.set_content(kKoreanBody, "text/plain; charset=utf-8");
    });
    server_.Get("/large", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Disposition", "attachment; filename=\"large.bin\"");
      res.set_content_provider(LargeBody().size(), "application/octet-stream",
                               [](size_t offset, size_t length, httplib::DataSink& sink) {
                                 return sink.write(LargeBody().data() + offset,
                                                   std::min<size_t>(length, 1 << 16));
                               });
    });
    // Announces a length, sends half of it and drops the connection.
    server_.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Disposition", "attachment; filename=\"broken.bin\"");
      res.set_content_provider(kBrokenLength, "application/octet-stream",
                               [](size_t offset, size_t length, httplib::DataSink& sink) {
                                 if (offset >= kBrokenLength / 2) return false;
                                 return sink.write(LargeBody().data() + offset,
                                                   std::min<size_t>(length, 1 << 16));
                               });
    });
    // Trickles a body far too large to finish while the test runs.
    server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Disposition", "attachment; filename=\"slow.bin\"");
      res.set_content_provider(size_t{1} << 30, "application/octet-stream",
                               [this](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (stopping_) return false;
                                 std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                 return sink.write(LargeBody().data() + offset % (1 << 20), 1 << 14);
                               });
    });
    // The service's start page: follows the link to the attachment the test chose.
    server_.Get("/", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content("<!doctype html><meta charset=utf-8><title>t</title>"
                      "<link rel=icon href=data:,><a id=file href=\"" + homeLink_ +
                          "\">file</a><script>document.getElementById('file').click()</script>",
                      "text/html; charset=utf-8");
    });
    // The program's service host is 127.0.0.1:8470.
    ASSERT_TRUE(server_.bind_to_port("127.0.0.1", 8470));
    port_ = 8470;
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }

  void TearDown() override {
    if (program.state() != QProcess::NotRunning) {
      program.kill();
      program.waitForFinished(30'000);
    }
    stopping_ = true;
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

  QString Url(const char* path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(QLatin1String(path));
  }
  QString Path(const QString& relative) const { return files_.filePath(relative); }

  // Runs the host on the addresses, answering the save dialog with answers in turn.
  HostRun Run(const QStringList& answers, const QStringList& arguments) {
    QFile answerFile(files_.filePath(QStringLiteral("answers.txt")));
    EXPECT_TRUE(answerFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    answerFile.write(answers.join(QLatin1Char('\n')).toUtf8());
    answerFile.close();
    const QString logPath = files_.filePath(QStringLiteral("log.txt"));
    QFile::remove(logPath);

    QProcess host;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELOCORE_SAVE_ANSWERS"), answerFile.fileName());
    environment.insert(QStringLiteral("VELOCORE_SAVE_LOG"), logPath);
    host.setProcessEnvironment(environment);
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(QStringLiteral(DOWNLOAD_HOST), arguments);
    HostRun run;
    if (!host.waitForFinished(120'000)) {
      host.kill();
      host.waitForFinished(10'000);
      ADD_FAILURE() << "the host did not end";
    } else if (host.exitStatus() == QProcess::NormalExit) {
      run.exitCode = host.exitCode();
    }
    run.output = QString::fromLocal8Bit(host.readAll());
    QFile log(logPath);
    if (log.open(QIODevice::ReadOnly))
      run.log = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return run;
  }

  // The files left in the download folder (hidden ones included), without the test's own.
  QStringList Left(const QString& folder) const {
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::Dirs |
                                               QDir::NoDotAndDotDot, QDir::Name);
    names.removeAll(QStringLiteral("answers.txt"));
    names.removeAll(QStringLiteral("log.txt"));
    return names;
  }

  static std::string Read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "<missing>";
    return file.readAll().toStdString();
  }

  static void Write(const QString& path, const std::string& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
  }

#ifdef VELOCORE_E2E
  // Starts the program in a folder of its own (with an update check that finds no update)
  // while the service's start page follows homeLink; answers as for Run.
  void StartProgram(const std::string& homeLink, const QStringList& answers) {
    homeLink_ = homeLink;
    const QString folder = program_.filePath(QStringLiteral("velocore_e2e"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELOCORE_E2E), folder));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(QFile::copy(QStringLiteral(UPCHECK_SAME), program_.filePath(QStringLiteral("libupcheck.so"))));
    QFile answerFile(program_.filePath(QStringLiteral("answers.txt")));
    ASSERT_TRUE(answerFile.open(QIODevice::WriteOnly));
    answerFile.write(answers.join(QLatin1Char('\n')).toUtf8());
    answerFile.close();
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELOCORE_SAVE_ANSWERS"), answerFile.fileName());
    environment.insert(QStringLiteral("VELOCORE_SAVE_LOG"), program_.filePath(QStringLiteral("log.txt")));
    environment.insert(QStringLiteral("VELOCORE_TEST_MESSAGES"), program_.filePath(QStringLiteral("messages.txt")));
    environment.insert(QStringLiteral("HOME"), program_.path());
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(folder, {});
    ASSERT_TRUE(program.waitForStarted(30'000));
  }
#endif

  // Waits (bounded) until ready answers true.
  template <class Ready>
  static bool WaitFor(Ready ready) {
    const QDeadlineTimer deadline(90'000);
    while (!ready()) {
      if (deadline.hasExpired()) return false;
      QThread::msleep(50);
    }
    return true;
  }

  // Ends the program the way the session does; answers whether it ended cleanly.
  bool Terminate() {
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    if (!program.waitForFinished(30'000)) return false;
    return program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
  }

  QStringList ProgramLog() const {
    QFile log(program_.filePath(QStringLiteral("log.txt")));
    if (!log.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  QTemporaryDir files_;
  QTemporaryDir program_;
  QProcess program;
  std::string homeLink_ = "/plain";
  httplib::Server server_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  int port_ = 0;
};

// Three downloads in a row, each with its own question and file: exact bytes, a Korean name
// suggested intact, and an existing file replaced in place rather than renamed, keeping its
// permissions.
TEST_F(DownloadE2E, SavesEachDownloadExactlyAtTheChosenPath) {
  const QString folder = Path(QStringLiteral("받은 파일"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString plain = folder + QStringLiteral("/plain copy.bin");
  const QString korean = folder + QLatin1Char('/') + QString::fromStdString(kKoreanName);
  const QString large = folder + QStringLiteral("/large.bin");
  Write(plain, std::string(300'000, 'o'));  // longer than the new file
  const auto kept = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser |
                    QFile::ReadGroup;
  ASSERT_TRUE(QFile::setPermissions(plain, kept));
  const QString reference = Path(QStringLiteral("reference"));
  Write(reference, "");  // a file made the usual way, for its permissions

  const HostRun run = Run({plain, korean, large}, {Url("/plain"), Url("/korean"), Url("/large")});

  EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
  EXPECT_EQ(run.log, (QStringList{QStringLiteral("ask\tplain.bin"),
                                  QStringLiteral("ask\t") + QString::fromStdString(kKoreanName),
                                  QStringLiteral("ask\tlarge.bin")}));
  EXPECT_TRUE(Read(plain) == PlainBody());
  EXPECT_EQ(Read(korean), kKoreanBody);
  EXPECT_TRUE(Read(large) == LargeBody());
  // A replaced file keeps its permissions; a new one gets the usual ones, not a temporary's.
  EXPECT_EQ(QFile::permissions(plain), kept);
  EXPECT_EQ(QFile::permissions(korean), QFile::permissions(reference));
  EXPECT_EQ(QFile::permissions(large), QFile::permissions(reference));
  EXPECT_EQ(Left(folder), (QStringList{QStringLiteral("large.bin"), QStringLiteral("plain copy.bin"),
                                       QString::fromStdString(kKoreanName)}));
}

TEST_F(DownloadE2E, CancelledDialogSavesNothingAndSaysNothing) {
  const HostRun run = Run({QString()}, {Url("/plain")});
  EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
  EXPECT_EQ(run.log, QStringList{QStringLiteral("ask\tplain.bin")});
  EXPECT_EQ(Left(files_.path()), QStringList{});
}

// A path where no file can be created: the user is told which and why; nothing is created,
// not even the missing folder.
TEST_F(DownloadE2E, UncreatableFileIsReportedWithPathAndReason) {
  Write(Path(QStringLiteral("a file")), "x");
  ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("a folder"))));
  struct Case {
    QString answer;
    const char* reason;
  };
  const Case cases[] = {
      {Path(QStringLiteral("missing/plain.bin")), "does not exist"},
      {Path(QStringLiteral("a file/plain.bin")), "is not a folder"},
      {Path(QStringLiteral("a folder")), "folder"},
  };
  QStringList answers, addresses;
  for (const Case& c : cases) {
    answers << c.answer;
    addresses << Url("/plain");
  }

  const HostRun run = Run(answers, addresses);

  EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
  const QStringList errors = run.log.filter(QStringLiteral("error\t"));
  ASSERT_EQ(errors.size(), std::size(cases)) << run.log.join(QLatin1Char('\n')).toStdString();
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_TRUE(errors[int(i)].contains(QLatin1Char('"') + cases[i].answer + QLatin1Char('"')))
        << errors[int(i)].toStdString();
    EXPECT_TRUE(errors[int(i)].contains(QLatin1String(cases[i].reason)))
        << errors[int(i)].toStdString();
  }
  EXPECT_EQ(Left(files_.path()), (QStringList{QStringLiteral("a file"), QStringLiteral("a folder")}));
  EXPECT_EQ(Left(Path(QStringLiteral("a folder"))), QStringList{});
}

// The transfer breaks off part-way (the engine retries it by itself): one question, the user
// is told why, the earlier file at that path is untouched and no partial data is left.
TEST_F(DownloadE2E, BrokenOffTransferKeepsTheEarlierFileAndIsReported) {
  const QString target = Path(QStringLiteral("report.bin"));
  Write(target, "the earlier file");

  const HostRun run = Run({target}, {Url("/broken")});

  EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
  ASSERT_EQ(run.log.size(), 2) << run.log.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(run.log[0], QStringLiteral("ask\tbroken.bin"));
  EXPECT_TRUE(run.log[1].startsWith(QStringLiteral("error\t")));
  EXPECT_TRUE(run.log[1].contains(QLatin1Char('"') + target + QLatin1Char('"')));
  EXPECT_TRUE(run.log[1].contains(QStringLiteral("broke off"))) << run.log[1].toStdString();
  EXPECT_EQ(Read(target), "the earlier file");
  EXPECT_EQ(Left(files_.path()), QStringList{QStringLiteral("report.bin")});
}

// The window closes while a download is running: the program ends normally, the transfer is
// dropped and neither the file nor its temporary remains.
TEST_F(DownloadE2E, ClosingDuringADownloadLeavesNoFile) {
  const HostRun run = Run({Path(QStringLiteral("slow.bin"))},
                          {QStringLiteral("--close-while-receiving"), Url("/slow")});
  EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
  EXPECT_TRUE(run.output.contains(QStringLiteral("closing while receiving")));
  EXPECT_EQ(run.log, QStringList{QStringLiteral("ask\tslow.bin")});
  EXPECT_EQ(Left(files_.path()), QStringList{});
}

#ifdef VELOCORE_E2E
// The program itself: the service's page offers an attachment with a Korean name; it is saved
// byte for byte where the user said, and the program still ends cleanly afterwards.
TEST_F(DownloadE2E, TheProgramSavesTheServicesAttachment) {
  const QString target = Path(QStringLiteral("받은 파일/") + QString::fromStdString(kKoreanName));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
  StartProgram("/korean", {target});

  const bool saved = WaitFor([&] { return Read(target) == kKoreanBody; });
  EXPECT_TRUE(saved) << program.readAll().toStdString();
  EXPECT_TRUE(Terminate());
  EXPECT_EQ(ProgramLog(), QStringList{QStringLiteral("ask\t") + QString::fromStdString(kKoreanName)});
  EXPECT_EQ(Left(QFileInfo(target).path()), QStringList{QString::fromStdString(kKoreanName)});
}

// The program is closed while a download is still arriving: it ends cleanly and leaves
// neither the file nor any partial data.
TEST_F(DownloadE2E, TheProgramClosedDuringADownloadLeavesNoFile) {
  StartProgram("/slow", {Path(QStringLiteral("slow.bin"))});
  const bool receiving = WaitFor([&] {
    for (const QFileInfo& file :
         QDir(files_.path()).entryInfoList(QDir::Files | QDir::Hidden))
      if (file.fileName().startsWith(QLatin1Char('.')) && file.size() > 0) return true;
    return false;
  });
  EXPECT_TRUE(receiving) << program.readAll().toStdString();
  EXPECT_TRUE(Terminate());
  EXPECT_EQ(ProgramLog(), QStringList{QStringLiteral("ask\tslow.bin")});
  EXPECT_EQ(Left(files_.path()), QStringList{});
}
#endif

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
