// The engine seam of cef.app: a page's native call travels as a synchronous request on a
// private URL scheme, is answered by TExtension, and comes back as a small JSON value. Only
// the service's own frames are answered.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>
#include <optional>
#include <vector>

#include "script_extension.h"

namespace ScriptBridge {

inline constexpr char SchemeName[] = "velocore-bridge";
// Set by the injected script on every call. Loads that a page cannot give headers to
// (images, frames, navigations, redirects of them) never carry it.
inline constexpr char MarkerHeader[] = "X-Velocore-Bridge";

struct TCall {
  QString Name;
  std::vector<TScriptValue> Arguments;
};

// The call carried by a request address; none when it is malformed.
std::optional<TCall> DecodeCall(const QUrl& url);

// The answer the injected script reads: whether the call was handled, and its value.
QByteArray EncodeAnswer(bool handled, const TScriptValue& value);

// Whether origin is the service's own: http or https, host and port of ServiceHost.
bool IsServiceOrigin(const QUrl& origin);

// Registers the scheme with the engine; before the QApplication exists, once.
void RegisterScheme();

// Answers the scheme's requests with extension.
class THandler : public QWebEngineUrlSchemeHandler {
 public:
  THandler(TExtension& extension, QObject* parent);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  TExtension& FExtension;
};

}  // namespace ScriptBridge
