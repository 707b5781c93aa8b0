// cef.app in the real program (velocore_e2e): its start page on the loopback service drives
// the members and reports back; launches are recorded by stand-ins first on PATH.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "support/bridge_print.h"
#include "support/bridge_standins.h"
#include "support/bridge_web.h"

namespace {

// report posts synchronously, so a report reaches the server before the page navigates away.
const std::string Helpers = R"html(<meta charset="utf-8"><script>
function report(k,o){var x=new XMLHttpRequest();x.open('POST','/report/'+k,false);x.send(JSON.stringify(o));}
</script>)html";

// The empty key serves the start page. If cef.app is missing, the page reports hasApp false and
// stays put, so "second" never arrives. The number 5 set after 'kept' must not replace the stored
// value.
const std::map<std::string, std::string> Pages{
    {"", Helpers + R"html(<script>
var a=window.cef&&cef.app,r={hasApp:!!a};
if(a){r.initial=a.test_param;a.test_param='kept';a.test_param=5;
  r.message=a.test_object().GetMessage();a.open_bidview('/tmp/a b.pdf');a.open_findpw();}
report('start',r);
if(a)location.href='/second';
</script>)html"},
    {"second", Helpers + "<script>report('second',{param:cef.app.test_param});</script>"},
};

TEST(BridgeProgram, ServicePagesReachNativeCodeInTheProgram) {
  TBridgeStandIns standIns;
  QTemporaryDir folder;
  // A fresh folder holds only the program, so no update-check library sits beside it.
  const QString program = folder.filePath(QStringLiteral("velocore_e2e"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(VELOCORE_E2E), program));
  QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  TReports reports;
  TWebServer service(8470, reports, Pages);
  QProcess velocore;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Message boxes (the missing update-check library) are answered and recorded.
  environment.insert(QStringLiteral("VELOCORE_TEST_MESSAGES"), folder.filePath("messages.txt"));
  velocore.setProcessEnvironment(environment);
  velocore.setProcessChannelMode(QProcess::ForwardedChannels);
  velocore.start(program, {});
  ASSERT_TRUE(velocore.waitForStarted(10000));

  const bool seen = WaitUntil([&] { return reports.Has("second"); }, 60000);
  // The program is stopped before any ASSERT, so a failing check cannot leave it running; kill
  // follows if it ignores terminate for 20 s.
  velocore.terminate();
  if (!velocore.waitForFinished(20000)) velocore.kill();
  // The checks run from the most basic failure to the most specific one, so the first failure
  // names the real cause.
  ASSERT_TRUE(reports.Has("start")) << "the start page did not report";
  const QJsonObject start = reports.Get("start");
  ASSERT_TRUE(start["hasApp"].toBool()) << "the program does not install cef.app";
  ASSERT_TRUE(seen);
  EXPECT_EQ(start["initial"].toString("missing"), "");
  EXPECT_EQ(start["message"].toString(), "Calling a function on a native object succeeded.");
  EXPECT_EQ(reports.Get("second")["param"].toString(), "kept");

  const auto starts = standIns.WaitForStarts(2);
  const std::multimap<QString, QStringList> expected{
      {"xdg-open", {"/tmp/a b.pdf"}},
      {"chromium", {"http://127.0.0.1:8471/v1/member/memberinfo/findpw/"}},
  };
  // A multimap compares in key order, so the order of the two launches does not matter here.
  EXPECT_EQ(starts, expected);
}

}  // namespace

int main(int argc, char** argv) {
  // QProcess and the rest of the test's Qt objects need an application object. No GUI is needed,
  // because the browser runs inside the started program.
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
