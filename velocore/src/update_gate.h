// The update gate at start-up: ask the update-check library whether the installed version
// is current and, when it is not, hand over to the updater and end.
#pragma once

#include <QString>
#include <cstdint>

namespace UpdateGate {

// What came of asking the library.
enum class LibraryState {
  NotLoaded,  // missing or not loadable: the gate answers as if no update existed
  NoExport,   // loaded, but VersionCmp is not there
  Answered,   // VersionCmp was called; its answer is in Query::code
};

struct Query {
  LibraryState state = LibraryState::NotLoaded;
  std::int32_t code = 0;
  QString reason;  // the system's text when the library could not be loaded or lacks the export
};

enum class Outcome {
  Run,                     // start-up goes on
  RunAfterLoadFailure,     // "Unable to Load DLL", then start-up goes on
  Fail,                    // error report, no window, the program ends
  Quit,                    // the updater runs; start-up goes on and the loop ends at once
  RunAfterUpdaterFailure,  // the user is told the update could not be started; normal run
};

struct Result {
  Outcome outcome = Outcome::Run;
  QString message;  // what to tell the user, empty when nothing
};

inline constexpr std::int32_t kVersionDiffers = 201;

// Loads the library by its full path, looks up VersionCmp, calls it once and closes the
// library again before answering, whatever happened.
Query AskLibrary(const QString& libraryPath);

// Whether the answer calls for the updater.
bool WantsUpdater(const Query& query);

// Starts the updater detached with the single argument "velocore", without a shell and
// without waiting. Answers whether it started; on failure `reason` says why.
bool StartUpdater(const QString& updaterPath, QString& reason);

// The gate's decision once the library was asked and, when wanted, the updater started.
Outcome Decide(LibraryState state, std::int32_t code, bool updaterStarted);

// The whole gate for a program folder (ending without separator): libupcheck.so and
// Renovex.exe are taken from it and nowhere else. Shows nothing itself.
Result Run(const QString& programFolder);

// Shows the gate's message, if any, as the outcome asks: an error report for Fail, a plain
// modal message otherwise. Needs the application object.
void ShowMessage(const Result& result);

}  // namespace UpdateGate
