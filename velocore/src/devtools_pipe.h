// A browser started by us and driven over its DevTools pipe: commands go to its descriptor 3,
// answers come from its descriptor 4, each JSON message ended by a NUL byte. A pipe rather
// than a debugging port, because any local user could drive a browser through a port.
#pragma once

#include <sys/types.h>

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <stdexcept>
#include <string>

// Every failure of the pipe; the texts are meant for the user.
class TDevToolsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The browser program could not be started at all (missing, not executable).
class TDevToolsStartError : public TDevToolsError {
 public:
  using TDevToolsError::TDevToolsError;
};

// The browser closed its end of the pipe (it ended, or never really started).
class TDevToolsClosed : public TDevToolsError {
 public:
  using TDevToolsError::TDevToolsError;
};

// No answer within the time allowed.
class TDevToolsTimeout : public TDevToolsError {
 public:
  using TDevToolsError::TDevToolsError;
};

// The browser answered the command with an error.
class TDevToolsErrorAnswer : public TDevToolsError {
 public:
  TDevToolsErrorAnswer(const std::string& what, int code) : TDevToolsError(what), FCode(code) {}
  int Code() const { return FCode; }

 private:
  int FCode;
};

class TDevToolsPipe {
 public:
  // Starts program (a path, or a name looked up in PATH) with the arguments followed by
  // --remote-debugging-pipe. Throws TDevToolsStartError when the program cannot be run.
  TDevToolsPipe(const QString& program, const QStringList& arguments);
  // Closes the pipe, which makes the browser end, and reaps it; a browser that does not end
  // in a few seconds is terminated.
  ~TDevToolsPipe();
  TDevToolsPipe(const TDevToolsPipe&) = delete;
  TDevToolsPipe& operator=(const TDevToolsPipe&) = delete;

  // Sends one command (on a flattened session when sessionId is given) and waits for its
  // answer, passing over events and late answers. Returns the answer's "result"; throws
  // TDevToolsErrorAnswer, TDevToolsClosed or TDevToolsTimeout.
  QJsonObject Call(const QString& method, const QJsonObject& params,
                   std::chrono::milliseconds timeout, const QString& sessionId = {});

  // Whether the pipe is still open and the browser process has not ended.
  bool IsRunning();
  pid_t ProcessId() const { return FPid; }
  // How the process ended ("exit code 21", "signal 9"), or empty while it runs.
  QString EndDescription();

 private:
  void SendAll(const std::string& message, std::chrono::steady_clock::time_point deadline);
  bool ReadSome(std::chrono::steady_clock::time_point deadline);  // false on timeout
  [[noreturn]] void ThrowClosed();
  void Reap(bool wait);

  QString FProgram;
  pid_t FPid = -1;
  int FCommandFd = -1;  // our end of the browser's descriptor 3
  int FAnswerFd = -1;   // our end of the browser's descriptor 4
  bool FClosed = false;
  bool FReaped = false;
  int FStatus = 0;
  int FNextId = 1;
  std::string FBuffer;  // bytes read but not yet taken as messages
};
