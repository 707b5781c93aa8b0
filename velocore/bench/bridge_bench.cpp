// Round trip of a synchronous native call from a page: cef.app.test_param read in a loop.
// Prints the median cost per call, and for comparison the same call carried by a captured
// window.prompt answered by QWebEnginePage::javaScriptPrompt.
// Run: velocore/tests/support/run_isolated.sh build/velocore/bridge_bench [calls]
#include <httplib.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <cstdio>
#include <mutex>
#include <thread>

#include "script_bridge.h"
#include "script_extension.h"

namespace {

// The page's viaPrompt passes this same text as the prompt message, and TPromptPage compares
// against it to tell bridge calls apart from ordinary prompts.
const char* const Marker = "\x01velocore-bridge";

// Batches of calls are timed, since a page's clock is coarse; the median batch gives the
// per-call figure.
const char* const Page = R"html(<meta charset="utf-8"><script>
var p=window.prompt,a=cef.app;
function viaPrompt(){return JSON.parse(p.call(window,'\x01velocore-bridge',JSON.stringify(['GetTestParam',[]])))[1][1];}
function viaScheme(){return a.test_param;}
function measure(call,calls){
  var batch=50,times=[];
  for(var b=0;b<Math.max(1,calls/batch);b++){var t=performance.now();
    for(var i=0;i<batch;i++)if(call()!=='bench')throw new Error('wrong answer');
    times.push((performance.now()-t)/batch);}
  times.sort(function(x,y){return x-y;});
  return {median:times[times.length>>1]*1000,p10:times[Math.floor(times.length*0.1)]*1000,
          p90:times[Math.floor(times.length*0.9)]*1000,calls:times.length*batch};
}
a.test_param='bench';
var calls=Number(new URLSearchParams(location.search).get('calls'))||5000,r={};
try{measure(viaScheme,500);r.scheme=measure(viaScheme,calls);
    measure(viaPrompt,500);r.prompt=measure(viaPrompt,calls);}catch(e){r.error=String(e);}
var x=new XMLHttpRequest();x.open('POST','/result',false);x.send(JSON.stringify(r));
</script>)html";

// Answers marked window.prompt calls synchronously by running the named extension function in this
// process. Unmarked prompts go to the default handler.
class TPromptPage : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& value,
                        QString* result) override {
    if (message != QLatin1String(Marker))
      return QWebEnginePage::javaScriptPrompt(origin, message, value, result);
    TScriptValue answer;
    bool handled = false;
    // Only calls from the service origin run. From any other origin, handled stays false, and the
    // page still gets an encoded answer, with no function run.
    if (ScriptBridge::IsServiceOrigin(origin))
      if (auto call = ScriptBridge::DecodeCall(
              QUrl(QStringLiteral("velocore-bridge:call?") +
                   QString::fromLatin1(QUrl::toPercentEncoding(value))))) {
        QString exceptionText;
        // exceptionText is dropped; only the handled flag and the answer reach the page.
        handled = TExtension::Instance().Execute(call->Name, call->Arguments, answer, exceptionText);
      }
    *result = QString::fromUtf8(ScriptBridge::EncodeAnswer(handled, answer));
    // Returning true accepts the prompt, so the page's prompt call returns *result.
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const std::string calls = argc > 1 ? argv[1] : "5000";
  PrepareScriptExtension();
  QApplication app(argc, argv);
  QWebEngineProfile profile;
  RegisterScriptExtension(profile);
  TPromptPage page(&profile);
  QWebEngineView view;
  view.setPage(&page);
  view.show();

  // Guards result, which the server thread writes in the /result handler and the Qt thread reads
  // in finished().
  std::mutex mutex;
  std::string result;
  httplib::Server server;
  server.Get("/bench.html", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(Page, "text/html; charset=utf-8");
  });
  server.Post("/result", [&](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex);
    result = request.body;
    response.set_content("", "text/plain");
  });
  // The port is bound before the listener thread starts, so a taken port ends the program with 1
  // before any page loads.
  if (!server.bind_to_port("127.0.0.1", 8470)) {
    std::fprintf(stderr, "port 8470 is taken; run inside run_isolated.sh\n");
    return 1;
  }
  std::thread thread([&] { server.listen_after_bind(); });
  // The calls argument is passed into the query unchecked; the page falls back to 5000 when
  // Number() of it gives 0 or NaN.
  page.load(QUrl(QString::fromStdString("http://127.0.0.1:8470/bench.html?calls=" + calls)));

  // 300000 ms is five minutes; the poll quits the loop on whichever comes first, the result or
  // this deadline.
  QDeadlineTimer deadline(300000);
  auto finished = [&] {
    std::lock_guard lock(mutex);
    return !result.empty();
  };
  // The program's own loop, as in the product; a timer looks for the page's result.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (finished() || deadline.hasExpired()) QCoreApplication::quit();
  });
  poll.start(50);
  QApplication::exec();
  // Stopping the server ends listen_after_bind, so the thread can be joined.
  server.stop();
  thread.join();
  if (!finished()) {
    std::fprintf(stderr, "no result from the page\n");
    return 1;
  }
  // Expected shape: {"scheme":{median,p10,p90,calls},"prompt":{...}}, or {"error":"..."} when the
  // page threw.
  const QJsonObject r = QJsonDocument::fromJson(QByteArray::fromStdString(result)).object();
  if (r.contains("error")) {
    std::fprintf(stderr, "page error: %s\n", qPrintable(r["error"].toString()));
    return 1;
  }
  std::printf("synchronous native call, cef.app.test_param read (microseconds per call)\n");
  const std::pair<const char*, const char*> ways[] = {
      {"scheme", "in use: private URL scheme, synchronous XHR"},
      {"prompt", "for comparison: captured window.prompt"},
  };
  // Each key names one member of the page's result; a missing member reads as 0 in every column.
  for (const auto& [way, what] : ways) {
    const QJsonObject m = r[way].toObject();
    std::printf("  %-45s median %8.1f  p10 %8.1f  p90 %8.1f  (%d calls)\n", what,
                m["median"].toDouble(), m["p10"].toDouble(), m["p90"].toDouble(),
                m["calls"].toInt());
  }
  return 0;
}
