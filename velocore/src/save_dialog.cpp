#include "save_dialog.h"

#include "download_ui.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

QFileDialog* SaveDialogOf(QWidget* parent) {
  const QString name = QStringLiteral("SaveDialog");
  if (parent) {
    if (auto* existing = parent->findChild<QFileDialog*>(name, Qt::FindDirectChildrenOnly))
      return existing;
  }
  // One dialog per window, so it opens where the user saved last time.
  auto* dialog = new QFileDialog(parent);
  dialog->setObjectName(name);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  // The saver replaces an existing file as the user asked; no second question.
  dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog->setWindowModality(Qt::WindowModal);
  return dialog;
}

namespace DownloadUi {

QString AskSavePath(QWidget* parent, const QString& suggestedName) {
  QFileDialog* dialog = SaveDialogOf(parent);
  dialog->selectFile(suggestedName);
  if (dialog->exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog->selectedFiles();
  return chosen.isEmpty() ? QString() : chosen.first();
}

void ShowDownloadError(QWidget* parent, const QString& message) {
  QMessageBox::critical(parent, QApplication::applicationDisplayName(), message);
}

}  // namespace DownloadUi
