/*
 * Defines the script object cef.app and the native side that answers it. Each member of the
 * injected source calls n, which sends a name and string-or-null arguments as a synchronous
 * request. ScriptBridge decodes the request and calls TExtension::Execute, which guards against
 * exceptions and passes the name to Dispatch, which walks the Rows table. The rows share one piece
 * of state, the extension's test parameter, and GoG2b reaches the portal through the navigator
 * that SetPortalNavigator installs. PrepareScriptExtension must run before the application exists;
 * RegisterScriptExtension then installs the source and the handler on a profile.
 */
#include "script_extension.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <array>

#include "error_report.h"
#include "launchers.h"
#include "script_bridge.h"

namespace {

// Fixed answers of the test rows: GetTestObject's param property and the GetMessage row's string.
const QString TestObjectParam = QStringLiteral("Retrieving a parameter on a native object succeeded.");
const QString TestMessage = QStringLiteral("Calling a function on a native object succeeded.");

// A function-local static built on first use; it starts empty, and an empty std::function tests
// false, so GoG2b skips the call until SetPortalNavigator fills it.
TExtension::TPortalNavigator& PortalNavigator() {
  static TExtension::TPortalNavigator navigator;
  return navigator;
}

// The page's synchronous call is answered first; the message box comes afterwards from the
// event loop, so it can never hold the page's call open.
void QueueErrorReport(const QString& message) noexcept {
  // Execute is noexcept, so anything the queuing throws is swallowed here; with no application
  // instance the report is dropped.
  try {
    if (QCoreApplication* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(app, [message] { ReportError(message); }, Qt::QueuedConnection);
  } catch (...) {
  }
}

using TArguments = std::vector<TScriptValue>;

// Run is a captureless lambda turned into a function pointer; testParam is the extension's
// FTestParam lent by reference, so the table itself holds no state.
struct TRow {
  const char* Name;
  bool (*Run)(QString& testParam, const TArguments& arguments, TScriptValue& returnValue);
};

// Handled only when there is a first argument; a non-string one yields an empty path, and further
// arguments are ignored.
bool OpenDocumentRow(const TArguments& arguments) {
  if (arguments.empty()) return false;
  Launchers::OpenDocument(arguments[0].StringValue());
  return true;
}

bool OpenMemberPageRow(const char* path) {
  Launchers::OpenMemberPage(QString::fromLatin1(path));
  return true;
}

// Searched in order; the first row whose name equals the called name exactly runs.
const std::array<TRow, 10> Rows{{
    {"SetTestParam",
     [](QString& testParam, const TArguments& arguments, TScriptValue&) {
       // Needs exactly one string: the setter sends s(b), so a non-string value arrives as Other,
       // the call answers false, and the old value stays.
       if (arguments.size() != 1 || !arguments[0].IsString()) return false;
       testParam = arguments[0].Text;
       return true;
     }},
    {"GetTestParam",
     [](QString& testParam, const TArguments&, TScriptValue& returnValue) {
       // Answers a String even while the parameter is empty, so the page gets an empty string
       // rather than undefined.
       returnValue = TScriptValue::MakeString(testParam);
       return true;
     }},
    {"GetTestObject",
     [](QString&, const TArguments&, TScriptValue& returnValue) {
       // The script's v() rebuilds this as a plain object; the Function property becomes a page
       // function that calls the GetMessage row.
       TScriptValue object{TScriptValue::TKind::Object, {}, {}};
       object.Properties.emplace_back(QStringLiteral("param"),
                                      TScriptValue::MakeString(TestObjectParam));
       object.Properties.emplace_back(QStringLiteral("GetMessage"),
                                      TScriptValue::MakeFunction(QStringLiteral("GetMessage")));
       returnValue = std::move(object);
       return true;
     }},
    {"GetMessage",
     [](QString&, const TArguments&, TScriptValue& returnValue) {
       returnValue = TScriptValue::MakeString(TestMessage);
       return true;
     }},
    {"OpenBidView",
     [](QString&, const TArguments& arguments, TScriptValue&) { return OpenDocumentRow(arguments); }},
    {"OpenSucView",
     [](QString&, const TArguments& arguments, TScriptValue&) { return OpenDocumentRow(arguments); }},
    {"OpenJoin",
     [](QString&, const TArguments&, TScriptValue&) {
       return OpenMemberPageRow(Launchers::JoinPagePath);
     }},
    {"OpenFindID",
     [](QString&, const TArguments&, TScriptValue&) {
       return OpenMemberPageRow(Launchers::FindIdPagePath);
     }},
    {"OpenFindPW",
     [](QString&, const TArguments&, TScriptValue&) {
       return OpenMemberPageRow(Launchers::FindPwPagePath);
     }},
    {"GoG2b",
     [](QString&, const TArguments& arguments, TScriptValue&) {
       // The bid number is the second argument; the first only passes the script's guard.
       if (arguments.size() < 2) return false;
       // Handled even with no navigator set; a non-string second argument reaches the navigator as
       // an empty bid number. Example: go_g2b('x','123-45') sends ['x','123-45'] and the navigator
       // gets '123-45'.
       if (const auto& navigator = PortalNavigator()) navigator(arguments[1].StringValue());
       return true;
     }},
}};

// One line, run in every frame before the page's own scripts. What a member needs from the
// page's globals is taken before any page script can replace it; the native calls are
// reachable only through the members.
const char* const Source =
    "var cef;if(!cef)cef={};if(!cef.app)cef.app={};"
    "(function(){"
    "var X=XMLHttpRequest,P=X.prototype,ap=Reflect.apply,op=P.open,sh=P.setRequestHeader,"
    "sd=P.send,rt=Object.getOwnPropertyDescriptor(P,'responseText').get,"
    "js=JSON.stringify,jp=JSON.parse,ec=encodeURIComponent,ia=Array.isArray;"
    "function s(x){return typeof x==='string'?x:null;}"
    "function v(d){if(!ia(d))return;"
    "if(d[0]==='s')return d[1];"
    "if(d[0]==='f')return f(d[1]);"
    "if(d[0]==='o'){var o={};for(var i=0;i<d[1].length;i++)o[d[1][i][0]]=v(d[1][i][1]);return o;}}"
    "function f(m){return function(){var a=[];for(var i=0;i<arguments.length;i++)a.push(s(arguments[i]));"
    "return n(m,a);};}"
    "function n(m,a){try{var x=new X();"
    "ap(op,x,['GET','velocore-bridge:call?'+ec(js([m,a])),false]);"
    "ap(sh,x,['X-Velocore-Bridge','1']);ap(sd,x,[]);"
    "var r=jp(ap(rt,x,[]));if(ia(r)&&r[0]===true)return v(r[1]);}catch(e){}}"
    "var c=cef.app;"
    "c.__defineGetter__('test_param',function(){return n('GetTestParam',[]);});"
    "c.__defineSetter__('test_param',function(b){if(b)n('SetTestParam',[s(b)]);});"
    "c.open_bidview=function(b){if(b)n('OpenBidView',[s(b)]);};"
    "c.open_sucview=function(b){if(b)n('OpenSucView',[s(b)]);};"
    "c.g2b_filedown=function(b){if(b)n('G2bFileDown',[s(b)]);};"
    "c.test_object=function(){return n('GetTestObject',[]);};"
    "c.open_join=function(){n('OpenJoin',[]);};"
    "c.open_findid=function(){n('OpenFindID',[]);};"
    "c.open_findpw=function(){n('OpenFindPW',[]);};"
    "c.go_g2b=function(a,b){if (a && b)n('GoG2b',[s(a),s(b)]);};"
    "})();";

}  // namespace

bool TExtension::Execute(const QString& name, const std::vector<TScriptValue>& arguments,
                         TScriptValue& returnValue, QString& exceptionText) noexcept {
  Q_UNUSED(exceptionText);  // no row gives one
  try {
    return Dispatch(name, arguments, returnValue);
  } catch (const std::exception& error) {
    QueueErrorReport(DescribeError(error));
  } catch (...) {
    QueueErrorReport(QStringLiteral("Unknown error"));
  }
  // Drops any value a row set before it threw, so the failed call carries nothing back.
  returnValue = TScriptValue{};
  return false;
}

bool TExtension::Dispatch(const QString& name, const std::vector<TScriptValue>& arguments,
                          TScriptValue& returnValue) {
  // Case-sensitive exact match over the ten rows, searched linearly on every call; the first match
  // wins.
  for (const TRow& row : Rows)
    if (name == QLatin1String(row.Name)) return row.Run(FTestParam, arguments, returnValue);
  return false;  // G2bFileDown and every other name
}

void TExtension::SetPortalNavigator(TPortalNavigator navigator) {
  // Shared by every page and frame; replacing it changes each later GoG2b call.
  PortalNavigator() = std::move(navigator);
}

TExtension& TExtension::Instance() {
  // The bridge's handler keeps a reference to this object, and a function static lasts until the
  // program ends.
  static TExtension instance;
  return instance;
}

const QString& ScriptExtensionSource() {
  static const QString source = QString::fromLatin1(Source);
  return source;
}

void PrepareScriptExtension() { ScriptBridge::RegisterScheme(); }

// Injecting at DocumentCreation in the main world on every frame makes cef.app a page global
// before page scripts run; the handler gets the profile as parent, so it is deleted with the
// profile.
void RegisterScriptExtension(QWebEngineProfile& profile) {
  QWebEngineScript script;
  script.setName(QStringLiteral("v8/app"));
  script.setSourceCode(ScriptExtensionSource());
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(true);
  profile.scripts()->insert(script);
  profile.installUrlSchemeHandler(ScriptBridge::SchemeName,
                                  new ScriptBridge::THandler(TExtension::Instance(), &profile));
}
