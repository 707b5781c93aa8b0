#include "script_bridge.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "build_settings.h"

namespace ScriptBridge {

namespace {

QJsonValue EncodeValue(const TScriptValue& value) {
  switch (value.Kind) {
    case TScriptValue::TKind::String:
      return QJsonArray{QStringLiteral("s"), value.Text};
    case TScriptValue::TKind::Function:
      return QJsonArray{QStringLiteral("f"), value.Text};
    case TScriptValue::TKind::Object: {
      QJsonArray properties;
      for (const auto& [key, property] : value.Properties)
        properties.append(QJsonArray{key, EncodeValue(property)});
      return QJsonArray{QStringLiteral("o"), properties};
    }
    case TScriptValue::TKind::None:
    case TScriptValue::TKind::Other:
      break;
  }
  return QJsonValue(QJsonValue::Null);
}

bool HasMarker(const QMap<QByteArray, QByteArray>& headers) {
  for (auto it = headers.cbegin(); it != headers.cend(); ++it)
    if (it.key().compare(MarkerHeader, Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

std::optional<TCall> DecodeCall(const QUrl& url) {
  if (url.scheme() != QLatin1String(SchemeName)) return std::nullopt;
  const QByteArray json =
      QByteArray::fromPercentEncoding(url.query(QUrl::FullyEncoded).toLatin1());
  const QJsonDocument document = QJsonDocument::fromJson(json);
  if (!document.isArray()) return std::nullopt;
  const QJsonArray call = document.array();
  if (call.size() != 2 || !call[0].isString() || !call[1].isArray()) return std::nullopt;
  TCall decoded{call[0].toString(), {}};
  // The script sends a string as itself and any other value as null.
  for (const QJsonValue& argument : call[1].toArray())
    decoded.Arguments.push_back(argument.isString()
                                    ? TScriptValue::MakeString(argument.toString())
                                    : TScriptValue{TScriptValue::TKind::Other, {}, {}});
  return decoded;
}

QByteArray EncodeAnswer(bool handled, const TScriptValue& value) {
  QJsonArray answer{handled};
  if (handled && value.Kind != TScriptValue::TKind::None) answer.append(EncodeValue(value));
  return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

bool IsServiceOrigin(const QUrl& origin) {
  const QString scheme = origin.scheme();
  if (!origin.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
    return false;
  // Parsed once: every native call asks.
  static const QUrl service(QStringLiteral("http://") +
                            QString::fromUtf8(BuildSettings::ServiceHost));
  if (origin.host().isEmpty() || origin.host() != service.host()) return false;
  // A setting without a port means the scheme's own default port.
  const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
  return origin.port(defaultPort) == service.port(defaultPort);
}

void RegisterScheme() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  QWebEngineUrlScheme scheme(SchemeName);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  // Secure so https pages may call it; CORS so pages of another scheme may call it at all;
  // the service's own content security policy must not cut its pages off from cef.app.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                  QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
  QWebEngineUrlScheme::registerScheme(scheme);
}

THandler::THandler(TExtension& extension, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), FExtension(extension) {}

void THandler::requestStarted(QWebEngineUrlRequestJob* job) {
  bool handled = false;
  TScriptValue value;
  // Only the injected script's own requests from the service's own frames reach native code;
  // everything else does nothing and answers false.
  if (IsServiceOrigin(job->initiator()) && HasMarker(job->requestHeaders())) {
    if (const auto call = DecodeCall(job->requestUrl())) {
      QString exceptionText;
      handled = FExtension.Execute(call->Name, call->Arguments, value, exceptionText);
    }
  }
  auto* answer = new QBuffer(job);
  answer->setData(EncodeAnswer(handled, value));
  answer->open(QIODevice::ReadOnly);
  job->reply(QByteArrayLiteral("application/json"), answer);
}

}  // namespace ScriptBridge
