/*
 * Refuses an address beginning with "-", and otherwise starts the configured browser detached with
 * the address as its one argument.
 */
#include "external_browser.h"

#include <QProcess>

#include "build_settings.h"

bool StartExternalBrowser(const QString& address) {
  if (address.startsWith(QLatin1Char('-'))) return false;
  return QProcess::startDetached(QString::fromUtf8(BuildSettings::ExternalBrowser), {address});
}
