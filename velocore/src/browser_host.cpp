#include "browser_host.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "build_settings.h"

namespace BrowserHost {
namespace {

const QString kStorageName = QStringLiteral("velocore");

bool IsRemoteDebuggingSwitch(const QByteArray& token) {
  QByteArray name = token;
  while (name.startsWith('-')) name.remove(0, 1);
  return token.startsWith('-') && name.startsWith("remote-debugging");
}

bool IsLoggingSwitch(const QByteArray& token) {
  QByteArray name = token;
  while (name.startsWith('-')) name.remove(0, 1);
  const qsizetype equals = name.indexOf('=');
  const QByteArray key = equals < 0 ? name : name.left(equals);
  return token.startsWith('-') &&
         (key == "enable-logging" || key == "log-level" || key == "v" || key == "vmodule" ||
          key == "log-file");
}

}  // namespace

QString ProgramFolder() { return QCoreApplication::applicationDirPath(); }

QString CachePath(const QString& programFolder) {
  return QDir::cleanPath(programFolder) + QStringLiteral("/cache");
}

QString StartAddress() {
  return QStringLiteral("http://") + QString::fromUtf8(BuildSettings::ServiceHost);
}

QByteArray EngineFlags(const QByteArray& flagsFromEnvironment) {
  QList<QByteArray> kept;
  for (const QByteArray& token : flagsFromEnvironment.simplified().split(' ')) {
    if (token.isEmpty() || IsRemoteDebuggingSwitch(token) || IsLoggingSwitch(token)) continue;
    kept << token;
  }
  kept << "--disable-logging" << "--log-level=3";
  return kept.join(' ');
}

void PrepareEngineEnvironment() {
  // The engine honours these at start; the product offers no remote debugging.
  qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", EngineFlags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
  // Page console messages and the engine integration's reports would otherwise go to the
  // terminal; the program keeps no log.
  QLoggingCategory::setFilterRules(QStringLiteral("js=false\nqt.webengine*=false"));
}

QWebEngineProfile* CreateProfile(const QString& programFolder, QObject* parent) {
  auto* profile = new QWebEngineProfile(kStorageName, parent);
  const QString cache = CachePath(programFolder);
  profile->setPersistentStoragePath(cache);
  profile->setCachePath(cache);
  return profile;
}

StrayProfileFolder::StrayProfileFolder()
    : leaf_(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
            QStringLiteral("/QtWebEngine/") + kStorageName) {
  QString missing;
  for (QString folder = leaf_; !folder.isEmpty() && !QFileInfo::exists(folder);) {
    missing = folder;
    const QString parent = QFileInfo(folder).path();
    if (parent == folder) break;
    folder = parent;
  }
  top_ = missing;
}

void StrayProfileFolder::Remove() const {
  if (top_.isEmpty()) return;
  QFile::remove(leaf_ + QStringLiteral("/user_prefs.json"));
  // Only empty folders go: anything else that appeared there meanwhile stays.
  for (QString folder = leaf_;; folder = QFileInfo(folder).path()) {
    if (!QDir().rmdir(folder) || folder == top_) break;
  }
}

void ConfigureView(QWebEngineView& view) {
  // No inspect entry in the context menu; without remote debugging or a tools page the
  // action could do nothing anyway.
  QAction* inspect = view.pageAction(QWebEnginePage::InspectElement);
  inspect->setVisible(false);
  inspect->setEnabled(false);
}

}  // namespace BrowserHost
