#include "download_saving.h"

#include "download_ui.h"
#include "error_report.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QWebEngineDownloadRequest>
#include <QWidget>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

QString CannotCreate(const QString& target, const QString& reason) {
  return QObject::tr("Cannot create file \"%1\".\n%2").arg(QDir::toNativeSeparators(target), reason);
}

// The engine's own text for why a transfer stopped; it has none for a few reasons and would
// then blame the user.
QString DescribeInterrupt(const QWebEngineDownloadRequest& download) {
  switch (static_cast<int>(download.interruptReason())) {
    case 38:  // the body ended before its announced length
      return QObject::tr("The connection to the server broke off before the whole file arrived.");
    case 39:  // redirected to another site part-way
      return QObject::tr("The server sent the rest of the file from another site.");
    default:
      return download.interruptReasonString();
  }
}

// Makes sure a file can be written at target without touching an existing one, and creates
// an empty temporary file beside it for the engine to write. Answers the temporary file's
// path, or an empty string with error set to the user's message (the target's full path and
// the system's reason).
QString PrepareTemporary(const QString& target, QString& error) {
  const QFileInfo info(target);
  if (target.isEmpty() || info.fileName().isEmpty()) {
    error = CannotCreate(target, QObject::tr("The file name is missing."));
    return {};
  }
  if (info.isDir()) {
    error = CannotCreate(target, QObject::tr("A folder has this name."));
    return {};
  }
  // An existing file must be writable by this user even though it is replaced, not written:
  // a file the user may not change is not silently swapped for another.
  if (info.exists()) {
    QFile existing(target);
    if (!existing.open(QIODevice::ReadWrite)) {  // ReadWrite keeps the contents
      error = CannotCreate(target, existing.errorString());
      return {};
    }
  }
  // The engine must not create missing folders on its own: a folder that is not there is the
  // user's mistake, reported like any other.
  const QString folder = info.absolutePath();
  const QFileInfo folderInfo(folder);
  if (!folderInfo.isDir()) {
    const QString problem = folderInfo.exists() ? QObject::tr("\"%1\" is not a folder.")
                                                : QObject::tr("The folder \"%1\" does not exist.");
    error = CannotCreate(target, problem.arg(QDir::toNativeSeparators(folder)));
    return {};
  }
  // Created with the usual permissions: the engine gives its finished file the permissions of
  // the file it replaces, and this is the file it replaces.
  QString reason;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const QString name = QStringLiteral("/.download-%1")
                             .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    QFile temporary(folder + name);
    if (temporary.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return temporary.fileName();
    reason = temporary.errorString();
    if (!QFileInfo::exists(temporary.fileName())) break;  // only a taken name is worth a retry
  }
  error = CannotCreate(target, reason);
  return {};
}

void RemoveTemporary(const QString& temporary) {
  const QFileInfo info(temporary);
  QDir folder = info.absoluteDir();
  // The engine keeps its partial data under the temporary name plus an extension.
  const QStringList leftovers = folder.entryList({info.fileName() + QLatin1Char('*')},
                                                 QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& name : leftovers) folder.remove(name);
}

}  // namespace

TDownloadSaver::TDownloadSaver(QWidget* window, QObject* parent)
    : QObject(parent), FWindow(window) {}

TDownloadSaver::~TDownloadSaver() {
  for (const TTransfer& transfer : std::as_const(FActive)) {
    if (transfer.request) {
      disconnect(transfer.request, nullptr, this, nullptr);
      transfer.request->cancel();
    }
    RemoveTemporary(transfer.temporary);
  }
}

void TDownloadSaver::chromeGetDownloadHandler(QWebEngineDownloadRequest* download) {
  if (!download) return;
  // Called by the engine: nothing may unwind into it.
  try {
    auto known = FActive.find(download->id());
    if (known != FActive.end())
      Resume(download, *known);
    else
      Begin(download);
  } catch (const std::exception& error) {
    download->cancel();
    Fail(DescribeError(error));
  } catch (...) {
    download->cancel();
    Fail(tr("Unknown error"));
  }
}

void TDownloadSaver::Begin(QWebEngineDownloadRequest* download) {
  if (download->state() != QWebEngineDownloadRequest::DownloadRequested) return;
  // The question runs an event loop of its own: the saver or the request may be gone after it.
  const QPointer<TDownloadSaver> self(this);
  const QPointer<QWebEngineDownloadRequest> request(download);
  const QString chosen = DownloadUi::AskSavePath(FWindow, download->suggestedFileName());
  if (!request) return;
  if (chosen.isEmpty() || !self) {
    download->cancel();
    return;
  }
  // A link to a file stays a link: the file it points to is the one replaced.
  const QFileInfo chosenInfo(chosen);
  const QString target = chosenInfo.isSymLink() && chosenInfo.exists()
                             ? chosenInfo.canonicalFilePath()
                             : chosenInfo.absoluteFilePath();
  QString error;
  const QString temporary = PrepareTemporary(target, error);
  if (temporary.isEmpty()) {
    download->cancel();
    Fail(error);
    return;
  }
  FActive.insert(download->id(), TTransfer{target, temporary, download});
  const QFileInfo place(temporary);
  download->setDownloadDirectory(place.absolutePath());
  download->setDownloadFileName(place.fileName());
  Attach(download);
  download->accept();
}

void TDownloadSaver::Resume(QWebEngineDownloadRequest* download, TTransfer& transfer) {
  // The engine retries a broken-off transfer by itself: same place, no second question.
  if (transfer.request && transfer.request != download)
    disconnect(transfer.request, nullptr, this, nullptr);
  transfer.request = download;
  if (download->state() != QWebEngineDownloadRequest::DownloadRequested) return;
  const QFileInfo place(transfer.temporary);
  download->setDownloadDirectory(place.absolutePath());
  download->setDownloadFileName(place.fileName());
  Attach(download);
  download->accept();
}

void TDownloadSaver::Attach(QWebEngineDownloadRequest* download) {
  const quint32 id = download->id();
  auto ended = [this, id] {
    try {  // a handler of the engine's signal: nothing may unwind into it
      Finished(id);
    } catch (...) {
    }
  };
  // A transfer the engine has given up on is interrupted without being finished (it could be
  // resumed by hand); for the user it has failed all the same.
  connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this, ended);
  connect(download, &QWebEngineDownloadRequest::stateChanged, this, ended);
}

void TDownloadSaver::Finished(quint32 id) {
  auto found = FActive.find(id);
  if (found == FActive.end()) return;
  QWebEngineDownloadRequest* download = found->request;
  if (!download) return;
  const auto state = download->state();
  if (!download->isFinished() && state != QWebEngineDownloadRequest::DownloadInterrupted) return;
  const TTransfer transfer = *found;
  FActive.erase(found);
  switch (state) {
    case QWebEngineDownloadRequest::DownloadCompleted: {
      // The new file keeps the permissions of the one it replaces.
      if (QFileInfo::exists(transfer.target))
        QFile::setPermissions(transfer.temporary, QFile::permissions(transfer.target));
      // rename() replaces an existing file in one step: the old file stays whole until then.
      const QByteArray from = QFile::encodeName(transfer.temporary);
      const QByteArray to = QFile::encodeName(transfer.target);
      if (std::rename(from.constData(), to.constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        RemoveTemporary(transfer.temporary);
        Fail(CannotCreate(transfer.target, reason));
      }
      return;
    }
    case QWebEngineDownloadRequest::DownloadInterrupted: {
      const QString reason = DescribeInterrupt(*download);
      disconnect(download, nullptr, this, nullptr);
      download->cancel();  // the engine drops its partial data; nothing is resumed later
      RemoveTemporary(transfer.temporary);
      Fail(tr("The download of \"%1\" failed.\n%2")
               .arg(QDir::toNativeSeparators(transfer.target), reason));
      return;
    }
    default:  // cancelled: by the user or at exit, nothing to say
      RemoveTemporary(transfer.temporary);
      return;
  }
}

void TDownloadSaver::Fail(const QString& message) { DownloadUi::ShowDownloadError(FWindow, message); }
