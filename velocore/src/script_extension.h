// The script object cef.app: its one-line source, the native handler TExtension that answers
// the source's native functions, and its registration with the browser profile.
#pragma once

#include <QString>
#include <functional>
#include <utility>
#include <vector>

class QWebEngineProfile;

// A script value crossing between a page and native code.
struct TScriptValue {
  enum class TKind {
    None,      // no value: the page gets undefined
    String,    // Text holds the string
    Other,     // any value that is not a string; its string value is empty
    Object,    // Properties, in the order they were set
    Function,  // a native function; Text holds its native name
  };
  TKind Kind = TKind::None;
  QString Text;
  std::vector<std::pair<QString, TScriptValue>> Properties;

  static TScriptValue MakeString(const QString& text) { return {TKind::String, text, {}}; }
  static TScriptValue MakeFunction(const QString& name) { return {TKind::Function, name, {}}; }
  bool IsString() const { return Kind == TKind::String; }
  // What the engine reports as a value's string: the text of a string, else empty.
  QString StringValue() const { return IsString() ? Text : QString(); }
};

// Answers the native functions of cef.app. One instance serves the whole process, so the
// test parameter is shared by every page and frame and survives navigation.
class TExtension {
 public:
  using TPortalNavigator = std::function<void(const QString& bidNumber)>;

  // Runs the row named name. Answers whether the name was handled; a row that fails answers
  // false after its error has been queued for a message box. Never throws.
  bool Execute(const QString& name, const std::vector<TScriptValue>& arguments,
               TScriptValue& returnValue, QString& exceptionText) noexcept;

  // The portal automation behind GoG2b. Until one is set, GoG2b does nothing.
  static void SetPortalNavigator(TPortalNavigator navigator);

  // The process's one instance.
  static TExtension& Instance();

 private:
  bool Dispatch(const QString& name, const std::vector<TScriptValue>& arguments,
                TScriptValue& returnValue);

  QString FTestParam;
};

// The source that defines cef.app in every frame; one line.
const QString& ScriptExtensionSource();

// Registers the bridge's URL scheme; must run before the QApplication is created.
void PrepareScriptExtension();

// Installs the source and the native side on the program's one profile.
void RegisterScriptExtension(QWebEngineProfile& profile);
