// The update gate against real libraries: loading by full path, the answer, the library
// closed afterwards, and the updater started without a shell.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <vector>

#include "support/app_qt_print.h"
#include "update_gate.h"

namespace {

using UpdateGate::LibraryState;
using UpdateGate::Outcome;

// Fixture whose temporary folder plays the program folder in every test; QTemporaryDir deletes it
// with everything installed in it when the test ends.
class AppGate : public ::testing::Test {
 protected:
  // A blank in the folder's name catches any start through a shell.
  QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/app gate XXXXXX")};

  // Joins a bare file name onto the folder; the file need not exist.
  QString path(const QString& name) const { return folder.path() + QLatin1Char('/') + name; }

  // QFile::copy does not overwrite an existing target, so any earlier file of that name is removed
  // first; a failed copy reports the source path it tried.
  void install(const char* source, const QString& name) {
    QFile::remove(path(name));
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(source), path(name))) << source;
  }

  // Installs the program built as APP_RENOVEX_STANDIN under the name Renovex.exe and makes it
  // executable by its owner only, so Run can start it directly; the test at 111 later takes the
  // execute bit away again.
  void installUpdater() {
    install(APP_RENOVEX_STANDIN, QStringLiteral("Renovex.exe"));
    QFile::setPermissions(path(QStringLiteral("Renovex.exe")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  // With RTLD_NOLOAD, dlopen loads nothing and returns a handle only if the library is already in
  // this process; that extra reference is dropped at once, so true means something else kept it
  // loaded.
  static bool IsLoaded(const QString& library) {
    void* handle = dlopen(QFile::encodeName(library).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
  }

  // The stand-in's record, once it has written it (empty after a generous wait).
  QString updaterRecord() const {
    QFile record(path(QStringLiteral("renovex-started.txt")));
    // Polls every 20 ms for up to 20 s for the file that the started updater writes; if it never
    // appears, the open fails and the result is an empty string.
    QElapsedTimer waited;
    waited.start();
    while (!record.exists() && waited.elapsed() < 20000) QThread::msleep(20);
    if (!record.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(record.readAll());
  }
};

// Each case installs a fresh libupcheck.so, asks it once, and checks the state, the code, part of
// the reason, and that the library was closed again; an empty reasonContains always matches, so
// answered cases put no demand on the reason.
TEST_F(AppGate, AsksTheLibraryOnceAndClosesIt) {
  struct Case {
    const char* library;  // nullptr: no library
    QByteArray content;   // written instead when not empty
    LibraryState state;
    std::int32_t code;
    const char* reasonContains;
  };
  // The last two cases cover a missing file and a file holding plain text that dlopen rejects;
  // both must end as NotLoaded with a reason naming the file.
  const std::vector<Case> cases = {
      {APP_STUB_200, {}, LibraryState::Answered, 200, ""},
      {APP_STUB_201, {}, LibraryState::Answered, 201, ""},
      {APP_STUB_400, {}, LibraryState::Answered, 400, ""},
      {APP_STUB_NOEXPORT, {}, LibraryState::NoExport, 0, "VersionCmp"},
      {nullptr, {}, LibraryState::NotLoaded, 0, "libupcheck.so"},
      {nullptr, "not a library", LibraryState::NotLoaded, 0, "libupcheck.so"},
  };
  const QString library = path(QStringLiteral("libupcheck.so"));
  for (const Case& c : cases) {
    // Clears the previous case's library, so a case with no library really finds none.
    QFile::remove(library);
    if (c.library != nullptr) install(c.library, QStringLiteral("libupcheck.so"));
    if (!c.content.isEmpty()) {
      QFile file(library);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(c.content);
    }
    const UpdateGate::Query query = UpdateGate::AskLibrary(library);
    EXPECT_EQ(query.state, c.state) << c.code;
    EXPECT_EQ(query.code, c.code);
    EXPECT_TRUE(query.reason.contains(QLatin1String(c.reasonContains))) << query.reason.toStdString();
    // Checked after every outcome, including NoExport, where the library did load but lacked
    // VersionCmp.
    EXPECT_FALSE(IsLoaded(library)) << "left loaded: " << c.code;
  }
}

// The library placed in the working directory has no export, so finding it would give Fail as at
// 128; RunAfterLoadFailure shows that Run looked only in the program folder, which is empty.
TEST_F(AppGate, IgnoresALibraryOutsideTheProgramFolder) {
  QTemporaryDir elsewhere;
  ASSERT_TRUE(QFile::copy(QStringLiteral(APP_STUB_NOEXPORT), elsewhere.filePath("libupcheck.so")));
  const QString previous = QDir::currentPath();
  // The working directory belongs to the whole process, so it is restored right after Run and
  // before any check.
  QDir::setCurrent(elsewhere.path());
  const UpdateGate::Result result = UpdateGate::Run(folder.path());
  QDir::setCurrent(previous);
  EXPECT_EQ(result.outcome, Outcome::RunAfterLoadFailure);
  EXPECT_EQ(result.message, QStringLiteral("Unable to Load DLL"));
}

// Code 201 makes the gate start Renovex.exe and ask the program to quit; the record shows what the
// updater received.
TEST_F(AppGate, StartsTheUpdaterWithTheSingleArgument) {
  install(APP_STUB_201, QStringLiteral("libupcheck.so"));
  installUpdater();
  const UpdateGate::Result result = UpdateGate::Run(folder.path());
  EXPECT_EQ(result.outcome, Outcome::Quit);
  EXPECT_TRUE(result.message.isEmpty());
  EXPECT_EQ(updaterRecord(), QStringLiteral("1\nvelocore\n"));
}

// First with no Renovex.exe, then with one lacking execute permission; both must be reported while
// the program still runs.
TEST_F(AppGate, AnUpdaterThatCannotStartIsReportedAndTheProgramRuns) {
  install(APP_STUB_201, QStringLiteral("libupcheck.so"));
  // Missing, then present but not executable.
  for (bool present : {false, true}) {
    if (present) {
      installUpdater();
      QFile::setPermissions(path(QStringLiteral("Renovex.exe")),
                            QFile::ReadOwner | QFile::WriteOwner);
    }
    const UpdateGate::Result result = UpdateGate::Run(folder.path());
    EXPECT_EQ(result.outcome, Outcome::RunAfterUpdaterFailure) << present;
    EXPECT_TRUE(result.message.contains(QLatin1String("update could not be started")))
        << result.message.toStdString();
    // No wait is needed here: a start that failed cannot have written the record.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("renovex-started.txt"))));
  }
}

// Unlike a library that fails to load, a loaded library without VersionCmp stops the program, and
// the message must name the missing export.
TEST_F(AppGate, MissingExportFailsNamingTheReason) {
  install(APP_STUB_NOEXPORT, QStringLiteral("libupcheck.so"));
  const UpdateGate::Result result = UpdateGate::Run(folder.path());
  EXPECT_EQ(result.outcome, Outcome::Fail);
  EXPECT_TRUE(result.message.contains(QLatin1String("VersionCmp"))) << result.message.toStdString();
}

}  // namespace
