#include "launchers.h"

#include <QProcess>

#include "build_settings.h"
#include "external_browser.h"

namespace Launchers {

void OpenDocument(const QString& path) {
  // One argv element: no character of the path can change what is run.
  QProcess::startDetached(QStringLiteral("xdg-open"), {path});
}

void OpenMemberPage(const QString& path) {
  StartExternalBrowser(QStringLiteral("http://") +
                       QString::fromUtf8(BuildSettings::MakerSiteHost) + path);
}

}  // namespace Launchers
