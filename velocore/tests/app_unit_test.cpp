// Pure decisions of start-up: the command-line start address, the arguments taken from argv,
// the update gate's outcome, and the engine switches.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>
#include <optional>
#include <stdexcept>
#include <vector>

#include "browser_host.h"
#include "support/app_qt_print.h"
#include "command_line.h"
#include "update_gate.h"

namespace {

// Marker that ResolveStartAddress looks for; the cases show the match is case-sensitive, so
// SVC.test does not count.
const QString kHost = QStringLiteral("svc.test:8470");

struct AddressCase {
  const char* name;
  QStringList arguments;
  // std::nullopt means that no start address comes from the command line.
  std::optional<QString> expected;
};

TEST(AppCommandLine, ResolvesTheStartAddress) {
  const QString managed = QStringLiteral("http://svc.test:8470/auth/mngauto/");
  const QString automatic = QStringLiteral("http://svc.test:8470/auth/auto/R");
  const std::vector<AddressCase> cases = {
      {"no arguments", {}, std::nullopt},
      {"automatic sign-in", {"http://svc.test:8470/auth/auto/R"}, automatic},
      {"other scheme becomes http", {"https://svc.test:8470/auth/auto/R"}, automatic},
      {"text after a second // is dropped", {"http://svc.test:8470/auth/auto/R//more//x"},
       automatic},
      {"final // adds no piece", {"http://svc.test:8470/auth/auto/R//"}, automatic},
      {"second argument ignored", {"http://svc.test:8470/auth/auto/R", "b"}, automatic},
      {"marker after the first //", {"x//svc.test:8470/auth/auto/R"}, automatic},
      {"second piece whatever it is", {"svc.test:8470/auth/auto/R//y"},
       QStringLiteral("http://y")},
      {"line breaks split too", {"http:\nsvc.test:8470/auth/auto/R"}, automatic},
      {"empty second piece", {"http:////svc.test:8470/auth/auto/R"}, QStringLiteral("http://")},
      {"host in other case is no marker", {"http://SVC.test:8470/auth/auto/R", "b"},
       managed + "http://SVC.test:8470/auth/auto/R/b"},
      {"host in other case, alone", {"http://SVC.test:8470/auth/auto/R"}, std::nullopt},
      {"managed sign-in, unchanged characters", {"a b/%?", "c d"}, managed + "a b/%?/c d"},
      {"arguments after the second ignored", {"a", "b", "c"}, managed + "a/b"},
      {"first only", {"a"}, std::nullopt},
      {"second empty", {"a", ""}, std::nullopt},
      {"first empty", {"", "b"}, std::nullopt},
  };
  for (const AddressCase& c : cases) {
    EXPECT_EQ(CommandLine::ResolveStartAddress(kHost, c.arguments), c.expected) << c.name;
  }
}

// With the marker present but no // or line break there is only one piece, so reading the second
// one throws std::out_of_range, even when a second argument is given.
TEST(AppCommandLine, MarkerWithoutSlashesIsAnIndexError) {
  for (const QStringList& arguments :
       {QStringList{"svc.test:8470/auth/auto/R"}, QStringList{"svc.test:8470/auth/auto/R", "b"}}) {
    EXPECT_THROW(CommandLine::ResolveStartAddress(kHost, arguments), std::out_of_range)
        << arguments.join(' ').toStdString();
  }
}

// argv[0] is dropped, double quotes are removed wherever they appear (x"y"z gives xyz), empty
// arguments are kept, and the bytes are read as UTF-8.
TEST(AppCommandLine, ArgumentsFromArgv) {
  struct Case {
    std::vector<const char*> argv;
    QStringList expected;
  };
  const std::vector<Case> cases = {
      {{"prog"}, {}},
      {{"prog", "a b", "c"}, {"a b", "c"}},
      {{"prog", "\"a b\"", "x\"y\"z"}, {"a b", "xyz"}},
      {{"prog", "", "b"}, {"", "b"}},
      {{"prog", "\xED\x99\x8D\xEA\xB8\xB8\xEB\x8F\x99"}, {QStringLiteral("홍길동")}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CommandLine::ArgumentsFromArgv(static_cast<int>(c.argv.size()), c.argv.data()),
              c.expected);
  }
}

// Only an answered query with code 201 wants the updater; a NotLoaded query with code 201 does
// not. NotLoaded always runs after a load failure, NoExport fails, and every other answered code,
// including 0 and -201, just runs.
TEST(AppUpdateGate, Decisions) {
  using UpdateGate::LibraryState;
  using UpdateGate::Outcome;
  struct Case {
    LibraryState state;
    std::int32_t code;
    bool wantsUpdater;
    bool updaterStarted;
    Outcome expected;
  };
  const std::vector<Case> cases = {
      {LibraryState::NotLoaded, 0, false, false, Outcome::RunAfterLoadFailure},
      {LibraryState::NotLoaded, 201, false, false, Outcome::RunAfterLoadFailure},
      {LibraryState::NoExport, 0, false, false, Outcome::Fail},
      {LibraryState::Answered, 200, false, false, Outcome::Run},
      {LibraryState::Answered, 400, false, false, Outcome::Run},
      {LibraryState::Answered, 401, false, false, Outcome::Run},
      {LibraryState::Answered, 0, false, false, Outcome::Run},
      {LibraryState::Answered, -201, false, false, Outcome::Run},
      {LibraryState::Answered, 201, true, true, Outcome::Quit},
      {LibraryState::Answered, 201, true, false, Outcome::RunAfterUpdaterFailure},
  };
  for (const Case& c : cases) {
    // Only state and code are set; WantsUpdater must decide from these two alone.
    UpdateGate::Query query;
    query.state = c.state;
    query.code = c.code;
    EXPECT_EQ(UpdateGate::WantsUpdater(query), c.wantsUpdater) << c.code;
    EXPECT_EQ(UpdateGate::Decide(c.state, c.code, c.updaterStarted), c.expected) << c.code;
  }
}

// Remote-debugging switches, whether written with one dash or two, and the logging switches are
// removed; tabs and runs of spaces collapse, and each kept switch is followed by one space before
// the fixed quiet switches. For example, " --foo  --remote-debugging-pipe … --bar " becomes "--foo
// --bar --disable-logging --log-level=3".
TEST(AppBrowserHost, EngineFlagsDropRemoteDebuggingAndLogging) {
  const QByteArray quiet = "--disable-logging --log-level=3";
  const std::vector<std::pair<QByteArray, QByteArray>> cases = {
      {"", quiet},
      {"--remote-debugging-port=9222", quiet},
      {" --foo  --remote-debugging-pipe -remote-debugging-address=0.0.0.0\t--bar ",
       "--foo --bar " + quiet},
      {"--enable-logging --v=1 --vmodule=*=3 --log-level=0 --log-file=/tmp/x --no-sandbox",
       "--no-sandbox " + quiet},
  };
  for (const auto& [given, expected] : cases)
    EXPECT_EQ(BrowserHost::EngineFlags(given), expected) << given.toStdString();
}

}  // namespace
