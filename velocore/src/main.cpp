// Start-up and shutdown, in the order they happen.
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QWebEngineProfile>
#include <csignal>
#include <exception>
#include <memory>
#include <optional>

#include "application.h"
#include "browser_host.h"
#include "command_line.h"
#include "error_report.h"
#include "main_form.h"
#include "portal_automation.h"
#include "script_extension.h"
#include "update_gate.h"

namespace {

int signalPipe[2] = {-1, -1};
bool terminationRequested = false;

void OnTerminationSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT close the program the ordinary way, so the engine shuts down cleanly
// and leaves its cache consistent.
void QuitOnTerminationSignals(QApplication& app) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
    char byte = 0;
    [[maybe_unused]] const ssize_t got = ::read(signalPipe[0], &byte, 1);
    terminationRequested = true;
    QApplication::quit();
  });
  struct sigaction action = {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

// From the update gate to the end of the message loop; then the window goes, then the
// profile, and (in main) the application object last.
int Run(QApplication& app, const QString& programFolder, const QStringList& arguments,
        std::optional<BrowserHost::StrayProfileFolder>& strayFolder) {
  const UpdateGate::Result gate = UpdateGate::Run(programFolder);
  UpdateGate::ShowMessage(gate);
  if (gate.outcome == UpdateGate::Outcome::Fail) return 1;

  // The engine starts with the profile's first use; its cache lives beside the executable.
  strayFolder.emplace();
  std::unique_ptr<QWebEngineProfile> profile(BrowserHost::CreateProfile(programFolder));
  // cef.app for the service's pages; its portal row drives the external browser.
  RegisterScriptExtension(*profile);
  TExtension::SetPortalNavigator(&NavigatePortalToBid);

  auto form = std::make_unique<TMainForm>(*profile, arguments);
  form->show();

  if (gate.outcome == UpdateGate::Outcome::Quit || terminationRequested) {
    // The updater takes over (or a signal asked for the end): the loop ends as soon as it
    // turns. Posted only now, so a message box of the window's creation cannot swallow it.
    QMetaObject::invokeMethod(&app, &QApplication::quit, Qt::QueuedConnection);
  }
  const int exitCode = QApplication::exec();

  form.reset();
  profile.reset();
  return exitCode;
}

}  // namespace

int main(int argc, char* argv[]) {
  const QStringList arguments = CommandLine::ArgumentsFromArgv(argc, argv);

  BrowserHost::PrepareEngineEnvironment();
  // The script object's private scheme must be known before the application object exists.
  PrepareScriptExtension();

  // The command line carries sign-in values only; neither the toolkit nor the engine reads
  // options from it.
  int appArgc = 1;
  char* appArgv[] = {argv[0], nullptr};
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // Files of the program belong beside the executable, not in the user's cache.
  QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
  int exitCode = 1;
  std::optional<BrowserHost::StrayProfileFolder> strayFolder;
  {
    // An error that escapes an event handler is shown in a message box; the program goes on.
    TApplication app(appArgc, appArgv, ReportError);
    QApplication::setApplicationDisplayName(QStringLiteral("파비온 분석프로그램"));
    QuitOnTerminationSignals(app);
    const QString programFolder = BrowserHost::ProgramFolder();

    // An error that escapes start-up is reported and ends the program before its window
    // shows.
    try {
      exitCode = Run(app, programFolder, arguments, strayFolder);
    } catch (const std::exception& error) {
      ReportError(DescribeError(error));
    } catch (...) {
      ReportError(QStringLiteral("Unknown error"));
    }
  }
  // The engine has shut down with the application object and written all it will write.
  if (strayFolder) strayFolder->Remove();
  return exitCode;
}
