// cef.app as pages see it: a browser view with the extension installed, the service on
// 127.0.0.1:8470 and another origin on 127.0.0.1:8473. Pages report what they saw to the
// servers; launches are recorded by stand-ins first on PATH. The cases share one process
// and run in order: the test parameter is process-wide.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "support/bridge_print.h"
#include "support/bridge_standins.h"
#include "support/bridge_web.h"

namespace {

TBridgeStandIns* StandIns = nullptr;
TReports* Reports = nullptr;
QWebEnginePage* Page = nullptr;
QStringList PortalBids;

// Shared by every page: report(key, object) and raw(name), a native call made by hand.
const std::string Helpers = R"html(<meta charset="utf-8"><script>
function report(k,o){var x=new XMLHttpRequest();x.open('POST','/report/'+k,false);x.send(JSON.stringify(o));}
function raw(name){try{var x=new XMLHttpRequest();
x.open('GET','velocore-bridge:call?'+encodeURIComponent(JSON.stringify([name,[]])),false);
x.setRequestHeader('X-Velocore-Bridge','1');x.send();return x.responseText;}catch(e){return 'error';}}
</script>)html";

// Address of a redirect, on the other origin, to a native call made without the script.
const std::string RedirectToJoin =
    "http://127.0.0.1:8473/redirect?to=velocore-bridge%3Acall%3F"
    "%255B%2522OpenJoin%2522%252C%255B%255D%255D";

const std::map<std::string, std::string> ServicePages{
    {"members.html", Helpers + R"html(<script>
var a=cef.app,r={};
r.initial=a.test_param;
a.test_param='stored value';r.afterSet=a.test_param;
a.test_param='';a.test_param=0;a.test_param=null;a.test_param=false;a.test_param=undefined;
r.afterFalsy=a.test_param;
a.test_param=5;r.afterNumber=a.test_param;
var o=a.test_object();r.param=o.param;r.message=o.GetMessage();r.keys=Object.keys(o).join(',');
r.members=Object.keys(a).join(',');
r.returns=[a.open_bidview(''),a.open_sucview(null),a.g2b_filedown('x'),a.go_g2b('a'),
  a.go_g2b('','b'),a.go_g2b('a',''),a.go_g2b(0,'b'),a.go_g2b('a','B-1')
  ].map(function(v){return typeof v;}).join(',');
r.rawCase=raw('gettestparam');r.rawRight=raw('GetTestParam');
report('members',r);
location.href='/second.html';
</script>)html"},
    {"second.html", Helpers + "<script>report('second',{param:cef.app.test_param});</script>"},
    {"launch.html", Helpers + R"html(<script>
var a=cef.app;
a.open_bidview('/tmp/bid docs/공고 1.pdf');
a.open_sucview(' http://docs.test/a b?x=1&y="2"#z ');
a.open_join();a.open_findid();a.open_findpw();
report('launch',{});
</script>)html"},
    // A service page holding a foreign frame, a frame of its own origin, and loads that a
    // foreign server redirects to a native call.
    {"framed.html", Helpers + R"html(<script>
var pending=3;function done(){if(--pending==0)report('framed',{param:cef.app.test_param});}
var x=new XMLHttpRequest();try{x.open('GET',')html" + RedirectToJoin + R"html(',false);x.send();}catch(e){}
</script>
<iframe src="http://127.0.0.1:8473/foreign.html?key=iframe"></iframe>
<iframe src="/inner.html"></iframe>
<img src=")html" + RedirectToJoin + R"html(" onload="done()" onerror="done()">
<iframe src=")html" + RedirectToJoin + R"html(" onload="done()"></iframe>
<script>done();</script>)html"},
    // The page's own policy and its replaced globals must not cut it off from cef.app.
    {"csp-patched.html", Helpers + R"html(<script>
var saved=[window.XMLHttpRequest,XMLHttpRequest.prototype.open,XMLHttpRequest.prototype.send,
  JSON.parse,JSON.stringify,encodeURIComponent,Reflect.apply];
XMLHttpRequest.prototype.open=XMLHttpRequest.prototype.send=function(){throw new Error('patched');};
window.XMLHttpRequest=function(){throw new Error('patched');};
JSON.parse=function(){return [true,['s','forged']];};JSON.stringify=function(){return '[]';};
encodeURIComponent=function(){return '';};Reflect.apply=function(){throw new Error('patched');};
var r={param:cef.app.test_param,message:cef.app.test_object().GetMessage()};
window.XMLHttpRequest=saved[0];XMLHttpRequest.prototype.open=saved[1];
XMLHttpRequest.prototype.send=saved[2];JSON.parse=saved[3];JSON.stringify=saved[4];
encodeURIComponent=saved[5];Reflect.apply=saved[6];
report('csp',r);
</script>)html"},
    {"inner.html", Helpers + R"html(<script>
report('inner',{param:cef.app.test_param,object:typeof cef.app.test_object()});
</script>)html"},
};

const std::map<std::string, std::string> ForeignPages{
    {"foreign.html", Helpers + R"html(<script>
var a=window.cef&&cef.app,r={hasApp:!!a};
r.param=typeof a.test_param;
a.test_param='foreign value';
r.object=typeof a.test_object();
a.open_bidview('/tmp/foreign');a.open_sucview('/tmp/foreign');
a.open_join();a.open_findid();a.open_findpw();a.go_g2b('a','foreign');
r.raw=raw('OpenJoin');
report(new URLSearchParams(location.search).get('key'),r);
</script>)html"},
};

QJsonObject LoadAndWait(const char* url, const std::string& key) {
  Page->load(QUrl(QString::fromUtf8(url)));
  EXPECT_TRUE(WaitUntil([&] { return Reports->Has(key); })) << "no report " << key;
  return Reports->Get(key);
}

// What a page of another origin could start, given time to show up.
void ExpectNothingStarted() {
  StandIns->WaitForStarts(1, 500);
  EXPECT_TRUE(StandIns->Starts().empty()) << "a program was started";
  EXPECT_TRUE(PortalBids.isEmpty()) << "the portal was driven";
}

TEST(BridgeE2E, MembersAnswerTheServiceSynchronously) {
  const QJsonObject r = LoadAndWait("http://127.0.0.1:8470/members.html", "members");
  EXPECT_EQ(r["initial"].toString("missing"), "");
  EXPECT_EQ(r["afterSet"].toString(), "stored value");
  EXPECT_EQ(r["afterFalsy"].toString(), "stored value");
  EXPECT_EQ(r["afterNumber"].toString(), "stored value");
  EXPECT_EQ(r["param"].toString(), "Retrieving a parameter on a native object succeeded.");
  EXPECT_EQ(r["message"].toString(), "Calling a function on a native object succeeded.");
  EXPECT_EQ(r["keys"].toString(), "param,GetMessage");
  EXPECT_EQ(r["members"].toString(),
            "test_param,open_bidview,open_sucview,g2b_filedown,test_object,open_join,"
            "open_findid,open_findpw,go_g2b");
  EXPECT_EQ(r["returns"].toString(),
            "undefined,undefined,undefined,undefined,undefined,undefined,undefined,undefined");
  EXPECT_EQ(r["rawCase"].toString(), "[false]");
  EXPECT_EQ(r["rawRight"].toString(), R"([true,["s","stored value"]])");

  // The value survives the navigation to another page.
  EXPECT_TRUE(WaitUntil([] { return Reports->Has("second"); }));
  EXPECT_EQ(Reports->Get("second")["param"].toString(), "stored value");
  // Only the go_g2b call that passed its guard reached native code; falsy documents and
  // g2b_filedown start nothing.
  EXPECT_EQ(PortalBids, QStringList{"B-1"});
  PortalBids.clear();
  ExpectNothingStarted();
}

TEST(BridgeE2E, PagePolicyAndReplacedGlobalsDoNotStopNativeCalls) {
  const QJsonObject r = LoadAndWait("http://127.0.0.1:8470/csp-patched.html", "csp");
  EXPECT_EQ(r["param"].toString(), "stored value");
  EXPECT_EQ(r["message"].toString(), "Calling a function on a native object succeeded.");
}

TEST(BridgeE2E, LaunchersGetThePageArgumentUnchanged) {
  StandIns->Clear();
  LoadAndWait("http://127.0.0.1:8470/launch.html", "launch");
  const auto starts = StandIns->WaitForStarts(5);
  const std::multimap<QString, QStringList> expected{
      {"xdg-open", {QString::fromUtf8("/tmp/bid docs/공고 1.pdf")}},
      {"xdg-open", {R"( http://docs.test/a b?x=1&y="2"#z )"}},
      {"chromium", {"http://127.0.0.1:8471/v1/member/memberinfo/agree"}},
      {"chromium", {"http://127.0.0.1:8471/v1/member/memberinfo/findid/"}},
      {"chromium", {"http://127.0.0.1:8471/v1/member/memberinfo/findpw/"}},
  };
  auto sorted = [](const std::multimap<QString, QStringList>& seen) {
    std::vector<std::pair<QString, QStringList>> list(seen.begin(), seen.end());
    std::sort(list.begin(), list.end());
    return list;
  };
  EXPECT_EQ(sorted(starts), sorted(expected));
  // The embedded browser stays where it was.
  EXPECT_EQ(Page->url(), QUrl("http://127.0.0.1:8470/launch.html"));
}

TEST(BridgeE2E, PageOfAnotherOriginGetsNothing) {
  StandIns->Clear();
  const QJsonObject r = LoadAndWait("http://127.0.0.1:8473/foreign.html?key=top", "top");
  EXPECT_TRUE(r["hasApp"].toBool());
  EXPECT_EQ(r["param"].toString(), "undefined");
  EXPECT_EQ(r["object"].toString(), "undefined");
  EXPECT_EQ(r["raw"].toString(), "[false]");
  ExpectNothingStarted();
}

TEST(BridgeE2E, ForeignFrameAndRedirectsInsideAServicePageGetNothing) {
  StandIns->Clear();
  const QJsonObject framed = LoadAndWait("http://127.0.0.1:8470/framed.html", "framed");
  ASSERT_TRUE(WaitUntil([] { return Reports->Has("iframe") && Reports->Has("inner"); }));
  const QJsonObject foreign = Reports->Get("iframe");
  EXPECT_EQ(foreign["param"].toString(), "undefined");
  EXPECT_EQ(foreign["object"].toString(), "undefined");
  EXPECT_EQ(foreign["raw"].toString(), "[false]");
  // The service's own frames are answered, and the foreign value was never stored.
  EXPECT_EQ(framed["param"].toString(), "stored value");
  EXPECT_EQ(Reports->Get("inner")["param"].toString(), "stored value");
  EXPECT_EQ(Reports->Get("inner")["object"].toString(), "object");
  ExpectNothingStarted();
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  TBridgeStandIns standIns;
  StandIns = &standIns;
  PrepareScriptExtension();
  QApplication app(argc, argv);
  QWebEngineProfile profile;  // off the record: nothing is left behind
  RegisterScriptExtension(profile);
  QWebEnginePage page(&profile);
  Page = &page;
  QWebEngineView view;
  view.setPage(&page);
  view.resize(800, 600);
  view.show();
  TExtension::SetPortalNavigator([](const QString& bid) { PortalBids << bid; });

  TReports reports;
  Reports = &reports;
  TWebServer service(8470, reports, ServicePages);
  TWebServer other(8473, reports, ForeignPages);
  return RUN_ALL_TESTS();
}
