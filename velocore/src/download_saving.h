// Saves the browser's downloads where the user chooses.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class QWebEngineDownloadRequest;
class QWidget;

// Answers the profile's download requests: asks for a path, lets the engine write into a
// temporary file beside it and moves that file into place once the transfer is complete, so
// an existing file is only replaced by a complete download.
class TDownloadSaver : public QObject {
  Q_OBJECT
 public:
  // window: the main window the dialog and messages are modal to.
  explicit TDownloadSaver(QWidget* window, QObject* parent = nullptr);
  // Downloads still running are cancelled and their temporary files removed.
  ~TDownloadSaver() override;

  // Downloads still being written.
  int activeCount() const { return static_cast<int>(FActive.size()); }

 public slots:
  // Connected to QWebEngineProfile::downloadRequested.
  void chromeGetDownloadHandler(QWebEngineDownloadRequest* download);

 private:
  struct TTransfer {
    QString target;     // where the user wants the file
    QString temporary;  // where the engine writes it meanwhile
    QPointer<QWebEngineDownloadRequest> request;
  };

  void Begin(QWebEngineDownloadRequest* download);
  void Resume(QWebEngineDownloadRequest* download, TTransfer& transfer);
  void Attach(QWebEngineDownloadRequest* download);
  void Finished(quint32 id);
  void Fail(const QString& message);

  QPointer<QWidget> FWindow;  // dialogs and messages are modal to it
  QHash<quint32, TTransfer> FActive;  // by the engine's download id
};
