// TExtension's dispatch, the launchers behind it, the request format and the origin check.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <stdexcept>

#include "script_bridge.h"
#include "script_extension.h"
#include "support/bridge_print.h"
#include "support/bridge_standins.h"

namespace {

// Set once in main before RUN_ALL_TESTS. The tests read program starts through it, so none of them
// may run before main assigns it.
TBridgeStandIns* StandIns = nullptr;

// Wraps UTF-8 literal text as a string-kind argument, so non-ASCII paths such as the Korean file
// name reach the bridge intact.
TScriptValue Str(const char* text) { return TScriptValue::MakeString(QString::fromUtf8(text)); }
// An argument of kind Other with empty fields. Rows that need a string must refuse it, or treat it
// as empty text.
const TScriptValue NonString{TScriptValue::TKind::Other, {}, {}};

struct TAnswer {
  bool Handled;
  TScriptValue Value;
};

// Handled is Execute's return value, and Value is whatever Execute wrote back. Every call, refused
// ones included, must leave the exception text empty. A failure is shown later instead (see the
// message box test).
TAnswer Call(TExtension& extension, const char* name, std::vector<TScriptValue> arguments = {}) {
  TAnswer answer{false, {}};
  QString exceptionText;
  answer.Handled = extension.Execute(QString::fromUtf8(name), arguments, answer.Value, exceptionText);
  EXPECT_TRUE(exceptionText.isEmpty());
  return answer;
}

// Reads the parameter back through the bridge itself, the same path a page uses.
QString TestParam(TExtension& extension) { return Call(extension, "GetTestParam").Value.Text; }

// One row of the dispatch table. The pair ValueKind None with ValueText "" means nothing was
// written back.
struct TDispatchCase {
  const char* Name;
  std::vector<TScriptValue> Arguments;
  bool Handled;
  TScriptValue::TKind ValueKind;
  const char* ValueText;
  const char* ParamAfter;  // the test parameter after the call; it is "kept" before it
};

TEST(BridgeDispatch, RowsAnswerAsSpecified) {
  using K = TScriptValue::TKind;
  // For example, SetTestParam with two arguments is refused and leaves "kept" in place. Changing
  // the case of a name or adding a trailing blank also refuses, because names must match exactly.
  const TDispatchCase cases[] = {
      {"SetTestParam", {Str("new value")}, true, K::None, "", "new value"},
      {"SetTestParam", {Str("")}, true, K::None, "", ""},
      {"SetTestParam", {}, false, K::None, "", "kept"},
      {"SetTestParam", {Str("a"), Str("b")}, false, K::None, "", "kept"},
      {"SetTestParam", {NonString}, false, K::None, "", "kept"},
      {"GetTestParam", {Str("ignored")}, true, K::String, "kept", "kept"},
      {"GetMessage", {}, true, K::String, "Calling a function on a native object succeeded.",
       "kept"},
      // Names are compared exactly; G2bFileDown has no row.
      {"G2bFileDown", {Str("x")}, false, K::None, "", "kept"},
      {"settestparam", {Str("x")}, false, K::None, "", "kept"},
      {"GETTESTPARAM", {}, false, K::None, "", "kept"},
      {"GetTestParam ", {}, false, K::None, "", "kept"},
      {"", {}, false, K::None, "", "kept"},
      // Rows that read arguments never read past those given.
      {"OpenBidView", {}, false, K::None, "", "kept"},
      {"OpenSucView", {}, false, K::None, "", "kept"},
      {"GoG2b", {Str("a")}, false, K::None, "", "kept"},
  };
  for (const TDispatchCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TExtension extension;
    // Each row gets a fresh extension seeded with "kept", so ParamAfter shows whether that row
    // alone changed the parameter.
    ASSERT_TRUE(Call(extension, "SetTestParam", {Str("kept")}).Handled);
    const TAnswer answer = Call(extension, c.Name, c.Arguments);
    EXPECT_EQ(answer.Handled, c.Handled);
    EXPECT_EQ(answer.Value.Kind, c.ValueKind);
    EXPECT_EQ(answer.Value.Text, QString::fromUtf8(c.ValueText));
    EXPECT_EQ(TestParam(extension), QString::fromUtf8(c.ParamAfter));
  }
  // Waits a bounded time, so that a start recorded after its call returned would still be caught
  // below.
  StandIns->WaitForStarts(1, 300);
  EXPECT_TRUE(StandIns->Starts().empty()) << "a refused row started a program";
}

TEST(BridgeDispatch, TestParamStartsEmptyAndTestObjectCarriesParamThenFunction) {
  TExtension extension;
  // A fresh extension answers with a string kind even though nothing was set, and the text is
  // empty.
  EXPECT_EQ(Call(extension, "GetTestParam").Value.Kind, TScriptValue::TKind::String);
  EXPECT_EQ(TestParam(extension), QString());

  const TAnswer answer = Call(extension, "GetTestObject");
  ASSERT_TRUE(answer.Handled);
  ASSERT_EQ(answer.Value.Kind, TScriptValue::TKind::Object);
  // The properties are ordered: "param" comes first, then GetMessage as a function-kind value
  // whose text is its name.
  ASSERT_EQ(answer.Value.Properties.size(), 2u);
  EXPECT_EQ(answer.Value.Properties[0].first, "param");
  EXPECT_EQ(answer.Value.Properties[0].second.Text,
            "Retrieving a parameter on a native object succeeded.");
  EXPECT_EQ(answer.Value.Properties[1].first, "GetMessage");
  EXPECT_EQ(answer.Value.Properties[1].second.Kind, TScriptValue::TKind::Function);
  EXPECT_EQ(answer.Value.Properties[1].second.Text, "GetMessage");
}

TEST(BridgeLaunchers, EachRowStartsItsProgramWithTheExactArgument) {
  struct TCase {
    const char* Name;
    std::vector<TScriptValue> Arguments;
    const char* Program;
    const char* Argument;
  };
  // A launcher passes its first argument unchanged as the only element of the argument list, and
  // ignores any further arguments. The three member rows ignore their arguments and open fixed
  // addresses on port 8471.
  const TCase cases[] = {
      {"OpenBidView", {Str("/tmp/bid docs/공고 1.pdf")}, "xdg-open", "/tmp/bid docs/공고 1.pdf"},
      {"OpenSucView", {Str("http://docs.test/a b?x=1&y=\"2\"")}, "xdg-open",
       "http://docs.test/a b?x=1&y=\"2\""},
      // Nothing is trimmed, and shell characters stay plain characters.
      {"OpenBidView", {Str("  ;$(touch /tmp/bridge-pwned) 'q' `x` | > \\ ")}, "xdg-open",
       "  ;$(touch /tmp/bridge-pwned) 'q' `x` | > \\ "},
      {"OpenBidView", {Str("-"), Str("ignored")}, "xdg-open", "-"},
      {"OpenJoin", {}, "chromium", "http://127.0.0.1:8471/v1/member/memberinfo/agree"},
      {"OpenFindID", {}, "chromium", "http://127.0.0.1:8471/v1/member/memberinfo/findid/"},
      {"OpenFindPW", {Str("ignored")}, "chromium",
       "http://127.0.0.1:8471/v1/member/memberinfo/findpw/"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Cleared for each row, so a start from the previous row is not counted again.
    StandIns->Clear();
    TExtension extension;
    EXPECT_TRUE(Call(extension, c.Name, c.Arguments).Handled);
    // The start may be recorded after Execute returns, so the test waits for one.
    const auto starts = StandIns->WaitForStarts(1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts.begin()->first, c.Program);
    EXPECT_EQ(starts.begin()->second, QStringList{QString::fromUtf8(c.Argument)});
  }
  // This file would exist only if the argument had gone through a shell that ran the $(...)
  // substitution.
  EXPECT_FALSE(QFile::exists("/tmp/bridge-pwned"));
}

TEST(BridgeDispatch, GoG2bHandsTheSecondArgumentToThePortal) {
  QStringList bids;
  // The navigator is static and shared by every extension. It is reset at the end of this test so
  // it does not reach later tests.
  TExtension::SetPortalNavigator([&](const QString& bid) { bids << bid; });
  TExtension extension;
  EXPECT_TRUE(Call(extension, "GoG2b", {Str("first"), Str("2026-0001-00")}).Handled);
  // A non-string second argument reaches the navigator as empty text, which is why the expected
  // list ends with "".
  EXPECT_TRUE(Call(extension, "GoG2b", {Str("x"), NonString}).Handled);
  EXPECT_EQ(bids, (QStringList{"2026-0001-00", ""}));

  TExtension::SetPortalNavigator({});
  // With no navigator installed, the call is still handled.
  EXPECT_TRUE(Call(extension, "GoG2b", {Str("a"), Str("b")}).Handled);
}

TEST(BridgeDispatch, AnErrorInARowIsShownAfterTheCallAnswersFalse) {
  TExtension::SetPortalNavigator(
      [](const QString&) { throw std::runtime_error("The portal browser could not start."); });
  TExtension extension;
  // The box must not open inside the call: the page's call is answered first.
  EXPECT_FALSE(Call(extension, "GoG2b", {Str("a"), Str("b")}).Handled);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  QString shown;
  QTimer closer;
  // Polls for the modal box, records its text and rejects it so the loop below can end.
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->text();
      box->reject();
    }
  });
  closer.start(10);
  QDeadlineTimer deadline(10000);
  // Processes events for up to 10 s, giving the deferred box a chance to open.
  while (shown.isEmpty() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(shown, "The portal browser could not start.");
  TExtension::SetPortalNavigator({});
}

TEST(BridgeRequest, CallsDecodeOnlyWhenWellFormed) {
  // The query is a percent-encoded JSON array holding a name and an argument array. Strings stay
  // strings, while null and numbers are non-strings whose StringValue is empty.
  const auto call = ScriptBridge::DecodeCall(QUrl(
      "velocore-bridge:call?%5B%22OpenBidView%22%2C%5B%22a%20b%2B%25%EA%B3%B5%22%2Cnull%2C5%5D%5D"));
  ASSERT_TRUE(call);
  EXPECT_EQ(call->Name, "OpenBidView");
  ASSERT_EQ(call->Arguments.size(), 3u);
  EXPECT_EQ(call->Arguments[0].Text, QString::fromUtf8("a b+%공"));
  EXPECT_TRUE(call->Arguments[0].IsString());
  EXPECT_FALSE(call->Arguments[1].IsString());
  EXPECT_FALSE(call->Arguments[2].IsString());
  EXPECT_EQ(call->Arguments[2].StringValue(), QString());

  // Refused inputs: no payload, text that is not JSON, an object, a one-element array, a name that
  // is not a string, arguments that are not an array, a third element, and a different scheme.
  for (const char* bad : {
           "velocore-bridge:call?",
           "velocore-bridge:call?not%20json",
           "velocore-bridge:call?%7B%7D",                         // {}
           "velocore-bridge:call?%5B%22A%22%5D",                  // ["A"]
           "velocore-bridge:call?%5B1%2C%5B%5D%5D",               // [1,[]]
           "velocore-bridge:call?%5B%22A%22%2C%22x%22%5D",        // ["A","x"]
           "velocore-bridge:call?%5B%22A%22%2C%5B%5D%2C1%5D",     // ["A",[],1]
           "http://127.0.0.1:8470/?%5B%22GetTestParam%22%2C%5B%5D%5D",
       }) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ScriptBridge::DecodeCall(QUrl(bad)));
  }
}

TEST(BridgeRequest, OnlyTheServiceOriginIsAnswered) {
  struct TCase {
    const char* Origin;
    bool Service;
  };
  const TCase cases[] = {
      {"http://127.0.0.1:8470", true},
      {"https://127.0.0.1:8470", true},
      {"http://127.0.0.1:8470/", true},
      {"http://127.0.0.1:8471", false},
      {"http://127.0.0.1", false},
      {"http://127.0.0.1:80", false},
      {"http://127.0.0.1:84700", false},
      {"http://127.0.0.10:8470", false},
      {"http://127.0.0.1.evil.test:8470", false},
      {"http://evil.test:8470", false},
      {"ftp://127.0.0.1:8470", false},
      {"ws://127.0.0.1:8470", false},
      {"file:///127.0.0.1:8470", false},
      {"velocore-bridge:call", false},
      {"null", false},
      {"", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Origin);
    EXPECT_EQ(ScriptBridge::IsServiceOrigin(QUrl(c.Origin)), c.Service);
  }
}

}  // namespace

int main(int argc, char** argv) {
  TBridgeStandIns standIns;
  StandIns = &standIns;
  // The message box needs a screen; none is needed to see it.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Created before the tests run, because the message box test needs a widget application and its
  // event loop.
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
