#include "save_dialog.h"

#include "download_ui.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>

namespace {

QString lastFolder;  // where the user saved last, so the next question starts there

}  // namespace

QFileDialog* CreateSaveDialog(QWidget* parent, const QString& suggestedName) {
  // A fresh dialog for every question: an empty suggestion must not show the previous name,
  // and a second download may ask while the first question is still open.
  auto* dialog = new QFileDialog(parent);
  dialog->setObjectName(QStringLiteral("SaveDialog"));
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog->setWindowModality(Qt::WindowModal);
  if (!lastFolder.isEmpty()) dialog->setDirectory(lastFolder);
  dialog->selectFile(suggestedName);
  return dialog;
}

namespace DownloadUi {

QString AskSavePath(QWidget* parent, const QString& suggestedName) {
  // The window may go while the dialog is open, and takes the dialog with it.
  QPointer<QFileDialog> dialog = CreateSaveDialog(parent, suggestedName);
  const bool accepted = dialog->exec() == QDialog::Accepted;
  if (!dialog) return {};
  const QStringList chosen = dialog->selectedFiles();
  delete dialog;
  if (!accepted || chosen.isEmpty()) return {};
  lastFolder = QFileInfo(chosen.first()).absolutePath();
  return chosen.first();
}

void ShowDownloadError(QWidget* parent, const QString& message) {
  QMessageBox::critical(parent, QApplication::applicationDisplayName(), message);
}

}  // namespace DownloadUi
