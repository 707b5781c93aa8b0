// The embedded browser's host: the engine's environment, the profile with its cache in the
// program folder, the start address and the view settings the program relies on.
#pragma once

#include <QByteArray>
#include <QString>

class QObject;
class QWebEngineProfile;
class QWebEngineView;

namespace BrowserHost {

// Folder of the running executable (its real file, links resolved), without trailing
// separator. Needs the application object. The current directory plays no part.
QString ProgramFolder();

// The engine's cache and storage folder: program folder + "cache".
QString CachePath(const QString& programFolder);

// "http://" + ServiceHost, nothing after it.
QString StartAddress();

// Engine switches with every remote-debugging switch removed and logging turned off.
QByteArray EngineFlags(const QByteArray& flagsFromEnvironment);

// Before the application object exists: no remote debugging, engine logging off.
void PrepareEngineEnvironment();

// The profile that lives from start to shutdown; its first use starts the engine.
QWebEngineProfile* CreateProfile(const QString& programFolder, QObject* parent = nullptr);

// The toolkit's named profile first settles in its default data folder and writes a small
// preferences file there before the program can move it beside the executable. Created
// before the profile (with the application object alive), this notes whether that folder is
// new; Remove(), called once the engine has shut down, takes away what this run left there.
class StrayProfileFolder {
 public:
  StrayProfileFolder();
  void Remove() const;

 private:
  QString leaf_;  // the profile's default data folder
  QString top_;   // its topmost ancestor that did not exist before; empty: leave all alone
};

// The view settings the program sets: developer tools unreachable; everything else stays
// at the engine's defaults.
void ConfigureView(QWebEngineView& view);

}  // namespace BrowserHost
