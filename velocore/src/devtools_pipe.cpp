/*
 * Starts an external browser whose DevTools protocol runs over two socket pairs, and drives it one
 * command at a time. The constructor spawns the program with the browser's ends on descriptors 3
 * and 4 and keeps nonblocking ends of its own. Call sends a NUL-terminated JSON command with a
 * fresh id, then reads answers into a shared buffer until the one with that id arrives, skipping
 * events and late answers. Reap records how the child ended, which IsRunning, EndDescription and
 * the closed-connection error report. The destructor closes both sockets and escalates signals
 * until the child is reaped.
 */
#include "devtools_pipe.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonDocument>
#include <thread>
#include <vector>

// Handed to posix_spawnp so that the browser inherits this process's environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string Utf8(const QString& text) { return text.toStdString(); }

std::string ErrnoText(int error) { return strerror(error); }

// A descriptor number of at least 5, close-on-exec, so that placing the browser's ends on 3
// and 4 can never overwrite one another.
int MoveHigh(int fd) {
  // Takes the lowest free number of at least 5; errno is saved around close so that a failed dup
  // reports its own cause.
  int high = fcntl(fd, F_DUPFD_CLOEXEC, 5);
  int saved = errno;
  close(fd);
  errno = saved;
  return high;
}

int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return 0;
  // Capped so the value fits poll's int timeout; a deadline already passed gives 0.
  return left.count() > 60000 ? 60000 : static_cast<int>(left.count());
}

struct TSocketPair {
  int ours = -1;
  // The destructor closes whatever ends are still set, so ownership moves out by resetting a field
  // to -1.
  int theirs = -1;
  ~TSocketPair() {
    if (ours >= 0) close(ours);
    if (theirs >= 0) close(theirs);
  }
};

}  // namespace

TDevToolsPipe::TDevToolsPipe(const QString& program, const QStringList& arguments)
    : FProgram(program) {
  const std::string startFailed = "The web browser \"" + Utf8(program) + "\" could not be started";
  TSocketPair commands, answers;
  // If a throw happens partway through, the TSocketPair destructors close the descriptors already
  // opened.
  for (TSocketPair* pair : {&commands, &answers}) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
      throw TDevToolsStartError(startFailed + ": " + ErrnoText(errno) + ".");
    pair->ours = fds[0];
    pair->theirs = MoveHigh(fds[1]);
    if (pair->theirs < 0) {
      int error = errno;
      throw TDevToolsStartError(startFailed + ": " + ErrnoText(error) + ".");
    }
  }

  std::vector<std::string> argStore;
  argStore.push_back(Utf8(program));
  for (const QString& argument : arguments) argStore.push_back(Utf8(argument));
  // With this switch the browser reads commands on descriptor 3 and writes answers on descriptor
  // 4, as arranged below.
  argStore.push_back("--remote-debugging-pipe");
  std::vector<char*> argv;
  // The pointers point into argStore's strings, so argStore must stay unchanged until the spawn is
  // done.
  for (std::string& argument : argStore) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input and output go to /dev/null, while standard error is inherited.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, commands.theirs, 3);
  posix_spawn_file_actions_adddup2(&actions, answers.theirs, 4);
  // Nothing else of ours leaks into the browser, whatever was opened without close-on-exec.
  posix_spawn_file_actions_addclosefrom_np(&actions, 5);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The browser must not inherit a blocked or ignored SIGPIPE/SIGCHLD disposition of ours.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t none;
  sigemptyset(&none);
  // With an empty mask the browser starts with no signals blocked.
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  // posix_spawnp searches PATH when the name has no slash, and it reports failure through its
  // return value rather than errno.
  int error = posix_spawnp(&pid, argStore.front().c_str(), &actions, &attributes, argv.data(),
                           environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw TDevToolsStartError(startFailed + ": " + ErrnoText(error) + ".");

  FPid = pid;
  FCommandFd = commands.ours;
  FAnswerFd = answers.ours;
  // The object now owns our ends; the pair destructors still close the browser's ends here, which
  // the child already holds as 3 and 4.
  commands.ours = answers.ours = -1;
  // Nonblocking, so that send and recv never stall past a deadline; all waiting is done in poll.
  fcntl(FCommandFd, F_SETFL, fcntl(FCommandFd, F_GETFL) | O_NONBLOCK);
  fcntl(FAnswerFd, F_SETFL, fcntl(FAnswerFd, F_GETFL) | O_NONBLOCK);
}

TDevToolsPipe::~TDevToolsPipe() {
  if (FCommandFd >= 0) close(FCommandFd);
  if (FAnswerFd >= 0) close(FAnswerFd);
  // With no child or a child already reaped, there is nothing to wait for or signal.
  if (FPid <= 0 || FReaped) return;
  // The browser ends by itself once its pipe is gone; give it a moment, then insist.
  for (int signal : {0, SIGTERM, SIGKILL}) {
    if (signal != 0) kill(FPid, signal);
    auto deadline = Clock::now() + std::chrono::seconds(signal == SIGKILL ? 10 : 3);
    while (Clock::now() < deadline) {
      Reap(false);
      if (FReaped) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

void TDevToolsPipe::Reap(bool wait) {
  if (FReaped || FPid <= 0) return;
  int status = 0;
  pid_t result;
  do {
    // With WNOHANG the result is 0 while the child still runs, which leaves FReaped false; EINTR
    // retries the call.
    result = waitpid(FPid, &status, wait ? 0 : WNOHANG);
  } while (result < 0 && errno == EINTR);
  if (result == FPid) {
    FReaped = true;
    FStatus = status;
  } else if (result < 0) {
    FReaped = true;  // reaped elsewhere (a SIGCHLD handler of someone else): it has ended
    FStatus = 0;
  }
}

bool TDevToolsPipe::IsRunning() {
  Reap(false);
  // After a closed connection the browser counts as not running, even if its process lingers.
  return !FClosed && !FReaped;
}

QString TDevToolsPipe::EndDescription() {
  Reap(false);
  if (!FReaped) return {};
  if (WIFEXITED(FStatus)) return QStringLiteral("exit code %1").arg(WEXITSTATUS(FStatus));
  if (WIFSIGNALED(FStatus)) return QStringLiteral("signal %1").arg(WTERMSIG(FStatus));
  return QStringLiteral("ended");
}

void TDevToolsPipe::ThrowClosed() {
  FClosed = true;
  // A closing browser is gone within moments; wait briefly so the text can say how it ended.
  for (int i = 0; i < 50 && EndDescription().isEmpty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  QString how = EndDescription();
  throw TDevToolsClosed("The web browser \"" + Utf8(FProgram) + "\" closed its connection" +
                        (how.isEmpty() ? std::string() : " (" + Utf8(how) + ")") + ".");
}

void TDevToolsPipe::SendAll(const std::string& message, Clock::time_point deadline) {
  size_t sent = 0;
  while (sent < message.size()) {
    // MSG_NOSIGNAL makes a vanished reader show up as EPIPE instead of raising SIGPIPE.
    ssize_t n = send(FCommandFd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd waitFor{FCommandFd, POLLOUT, 0};
      int ready = poll(&waitFor, 1, RemainingMs(deadline));
      if (ready == 0)
        throw TDevToolsTimeout("The web browser \"" + Utf8(FProgram) +
                               "\" does not take commands.");
      continue;
    }
    // A zero-byte send also lands here.
    ThrowClosed();  // EPIPE, ECONNRESET and the like
  }
}

bool TDevToolsPipe::ReadSome(Clock::time_point deadline) {
  for (;;) {
    char chunk[65536];
    ssize_t n = recv(FAnswerFd, chunk, sizeof chunk, 0);
    if (n > 0) {
      // Returns after one chunk, and Call decides whether a whole message has arrived.
      FBuffer.append(chunk, static_cast<size_t>(n));
      return true;
    }
    // Zero bytes means the browser closed its end.
    if (n == 0) ThrowClosed();
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) ThrowClosed();
    int wait = RemainingMs(deadline);
    if (wait == 0) return false;
    pollfd waitFor{FAnswerFd, POLLIN, 0};
    // An early return from poll, whether with data or an interrupted wait, loops back to recv;
    // only an expired deadline gives false.
    if (poll(&waitFor, 1, wait) == 0 && RemainingMs(deadline) == 0) return false;
  }
}

QJsonObject TDevToolsPipe::Call(const QString& method, const QJsonObject& params,
                                std::chrono::milliseconds timeout, const QString& sessionId) {
  if (FClosed) ThrowClosed();
  const auto deadline = Clock::now() + timeout;
  // Ids grow with each call, so an answer to an earlier timed-out call carries a smaller id and is
  // skipped.
  const int id = FNextId++;
  QJsonObject command{{"id", id}, {"method", method}, {"params", params}};
  if (!sessionId.isEmpty()) command.insert("sessionId", sessionId);
  std::string message = QJsonDocument(command).toJson(QJsonDocument::Compact).toStdString();
  // The pipe transport separates messages by a NUL byte.
  message.push_back('\0');
  SendAll(message, deadline);

  for (;;) {
    size_t end;
    // Bytes left over from earlier reads are searched first, so a message already buffered needs
    // no read.
    while ((end = FBuffer.find('\0')) == std::string::npos) {
      if (!ReadSome(deadline))
        throw TDevToolsTimeout("The web browser \"" + Utf8(FProgram) +
                               "\" did not answer in time (" + Utf8(method) + ").");
    }
    QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(FBuffer.data(), static_cast<qsizetype>(end)));
    FBuffer.erase(0, end + 1);
    QJsonObject answer = document.object();
    // Events carry no id; answers to commands that timed out earlier carry an older one.
    if (answer.value("id").toInt(-1) != id) continue;
    // A protocol error becomes TDevToolsErrorAnswer carrying the browser's message and its numeric
    // code.
    if (answer.contains("error")) {
      QJsonObject error = answer.value("error").toObject();
      throw TDevToolsErrorAnswer("The web browser refused " + Utf8(method) + ": " +
                                     Utf8(error.value("message").toString()) + ".",
                                 error.value("code").toInt());
    }
    // An answer without a result gives an empty object.
    return answer.value("result").toObject();
  }
}
