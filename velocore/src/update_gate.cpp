/*
 * Runs the start-up update check in separate steps. AskLibrary loads a shared library by path,
 * calls its VersionCmp export once and reports the state, code and loader text. WantsUpdater
 * limits the updater to an answered kVersionDiffers, and StartUpdater launches it. Decide turns
 * the state, the code and the launch result into an Outcome. Run chains these steps for a program
 * folder and attaches the message the outcome needs, and ShowMessage presents it. The steps share
 * no state; each passes its result to the next, so Decide can be tested on its own.
 */
#include "update_gate.h"

#include <dlfcn.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>

#include "error_report.h"

namespace UpdateGate {
namespace {

using VersionCmpFunction = std::int32_t (*)();

// Closes the library on every way out of the gate.
class LibraryHandle {
 public:
  explicit LibraryHandle(void* handle) : handle_(handle) {}
  ~LibraryHandle() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  // Not copyable, so dlclose runs at most once per handle.
  LibraryHandle(const LibraryHandle&) = delete;
  LibraryHandle& operator=(const LibraryHandle&) = delete;
  void* get() const { return handle_; }

 private:
  void* handle_;
};

QString LastLoaderError() {
  const char* text = dlerror();
  return text != nullptr ? QString::fromLocal8Bit(text) : QString();
}

}  // namespace

Query AskLibrary(const QString& libraryPath) {
  Query query;
  // The pending loader error is cleared first, so the text read on failure belongs to this dlopen.
  dlerror();
  // A full path, so neither the current directory nor the loader's search path takes part.
  LibraryHandle library(dlopen(QFile::encodeName(libraryPath).constData(), RTLD_NOW | RTLD_LOCAL));
  if (library.get() == nullptr) {
    query.state = LibraryState::NotLoaded;
    query.reason = LastLoaderError();
    return query;
  }
  // Cleared again: dlsym can return null for a symbol whose value is null, and only dlerror tells
  // that apart from a missing one. When it has no text, the fixed reason below is used.
  dlerror();
  void* symbol = dlsym(library.get(), "VersionCmp");
  if (symbol == nullptr) {
    query.state = LibraryState::NoExport;
    query.reason = LastLoaderError();
    if (query.reason.isEmpty()) query.reason = QStringLiteral("VersionCmp: undefined symbol");
    return query;
  }
  query.state = LibraryState::Answered;
  // The call happens while the library is still open; LibraryHandle closes it only when the
  // function returns.
  query.code = reinterpret_cast<VersionCmpFunction>(symbol)();
  return query;
}

bool WantsUpdater(const Query& query) {
  // A failed load, a missing export or any other code means no updater.
  return query.state == LibraryState::Answered && query.code == kVersionDiffers;
}

bool StartUpdater(const QString& updaterPath, QString& reason) {
  QProcess updater;
  updater.setProgram(updaterPath);
  updater.setArguments({QStringLiteral("velocore")});
  if (updater.startDetached()) return true;
  const QFileInfo file(updaterPath);
  // A missing file gets its own message naming the path; otherwise the reason is QProcess's error
  // text.
  if (!file.exists())
    reason = QStringLiteral("the file %1 does not exist").arg(updaterPath);
  else
    reason = updater.errorString();
  return false;
}

Outcome Decide(LibraryState state, std::int32_t code, bool updaterStarted) {
  switch (state) {
    case LibraryState::NotLoaded:
      // A library that cannot be loaded does not stop start-up; only a loaded library without the
      // export does.
      return Outcome::RunAfterLoadFailure;
    case LibraryState::NoExport:
      return Outcome::Fail;
    case LibraryState::Answered:
      break;
  }
  // For example, code 200 gives Run. Code 201 gives Quit when the updater started and
  // RunAfterUpdaterFailure when it did not.
  if (code != kVersionDiffers) return Outcome::Run;
  return updaterStarted ? Outcome::Quit : Outcome::RunAfterUpdaterFailure;
}

Result Run(const QString& programFolder) {
  const Query query = AskLibrary(programFolder + QStringLiteral("/libupcheck.so"));
  bool updaterStarted = false;
  QString updaterReason;
  // The updater is only tried when wanted. Otherwise updaterStarted stays false, and Decide never
  // reads it for other codes.
  if (WantsUpdater(query))
    updaterStarted = StartUpdater(programFolder + QStringLiteral("/Renovex.exe"), updaterReason);

  Result result;
  result.outcome = Decide(query.state, query.code, updaterStarted);
  switch (result.outcome) {
    case Outcome::RunAfterLoadFailure:
      result.message = QStringLiteral("Unable to Load DLL");
      break;
    case Outcome::Fail:
      result.message = QStringLiteral("The update check cannot run: %1").arg(query.reason);
      break;
    case Outcome::RunAfterUpdaterFailure:
      result.message =
          QStringLiteral("A new version is available, but the update could not be started: %1")
              .arg(updaterReason);
      break;
    case Outcome::Run:
    case Outcome::Quit:
      break;
  }
  return result;
}

void ShowMessage(const Result& result) {
  if (result.message.isEmpty()) return;
  // Fail goes through the program's error report instead of a message box.
  if (result.outcome == Outcome::Fail) {
    ReportError(result.message);
    return;
  }
  // Only the updater failure carries a warning icon; the load failure message has none.
  const auto icon = result.outcome == Outcome::RunAfterUpdaterFailure ? QMessageBox::Warning
                                                                     : QMessageBox::NoIcon;
  QMessageBox box(icon, QApplication::applicationDisplayName(), result.message, QMessageBox::Ok);
  box.exec();
}

}  // namespace UpdateGate
