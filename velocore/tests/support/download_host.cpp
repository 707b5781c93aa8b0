// A window with a browser on its own profile and the download saver wired in, as the program
// does it. It opens the given addresses one after another: the next once every download of the
// previous one has ended and the engine has been quiet for a moment; then it quits.
// --close-while-receiving closes the window as soon as a download has received data.
// Progress goes to standard error.
#include "download_saving.h"

#include <QApplication>
#include <QMainWindow>
#include <QSet>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QStringList addresses = app.arguments().mid(1);
  const bool closeWhileReceiving = addresses.removeAll(QStringLiteral("--close-while-receiving")) > 0;

  QWebEngineProfile profile;
  QMainWindow window;
  auto* view = new QWebEngineView(&window);
  view->setPage(new QWebEnginePage(&profile, view));
  window.setCentralWidget(view);
  window.resize(800, 600);

  auto* saver = new TDownloadSaver(&window, &window);
  QObject::connect(&profile, &QWebEngineProfile::downloadRequested, saver,
                   &TDownloadSaver::chromeGetDownloadHandler);

  QSet<quint32> running;  // by download id: the engine retries under the same id
  QTimer quiet;
  quiet.setSingleShot(true);
  quiet.setInterval(1500);
  auto next = [&] {
    if (addresses.isEmpty()) {
      window.close();
      return;
    }
    const QString address = addresses.takeFirst();
    std::fprintf(stderr, "host: open %s\n", qPrintable(address));
    view->load(QUrl(address));
    quiet.start(5000);  // an address that starts no download
  };
  QObject::connect(&quiet, &QTimer::timeout, [&] {
    if (running.isEmpty()) next();
  });
  auto ended = [&](QWebEngineDownloadRequest* download) {
    std::fprintf(stderr, "host: download %u ended, state %d, %s\n", download->id(),
                 int(download->state()), qPrintable(download->interruptReasonString()));
    running.remove(download->id());
    quiet.start(1500);
  };
  // Context of the host's own observers: it goes first at exit, so they are gone before the
  // window (and the saver with it) is destroyed.
  QObject observers;
  auto watch = [&](QWebEngineDownloadRequest* download) {
    std::fprintf(stderr, "host: download %u requested, state %d\n", download->id(),
                 int(download->state()));
    quiet.stop();
    if (download->isFinished()) {
      ended(download);
      return;
    }
    running.insert(download->id());
    // A transfer the engine gave up on is interrupted, not finished.
    QObject::connect(download, &QWebEngineDownloadRequest::isFinishedChanged, &observers,
                     [&, download] { ended(download); });
    QObject::connect(download, &QWebEngineDownloadRequest::stateChanged, &observers,
                     [&, download](QWebEngineDownloadRequest::DownloadState state) {
                       std::fprintf(stderr, "host: download %u state %d, reason %d\n",
                                    download->id(), int(state), int(download->interruptReason()));
                       if (state == QWebEngineDownloadRequest::DownloadInterrupted) ended(download);
                     });
    QObject::connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, &observers,
                     [&, download] {
                       if (closeWhileReceiving && download->receivedBytes() > 0 &&
                           window.isVisible()) {
                         std::fprintf(stderr, "host: closing while receiving\n");
                         window.close();
                       }
                     });
  };
  QObject::connect(&profile, &QWebEngineProfile::downloadRequested, &observers, watch);

  window.show();
  QTimer::singleShot(0, next);
  const int code = app.exec();
  std::fprintf(stderr, "host: quit with %d, %d transfers left\n", code, saver->activeCount());
  return code;
}
