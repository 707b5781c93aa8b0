// What the download saver asks of the user interface. The program links the real dialog and
// message box (save_dialog.cpp); the end-to-end tests link a scripted stand-in instead.
#pragma once

#include <QString>

class QWidget;

namespace DownloadUi {

// Asks where to save a download, modal to parent, with the suggested name preset. Answers the
// chosen full path, or an empty string when the user cancels.
QString AskSavePath(QWidget* parent, const QString& suggestedName);

// Tells the user that a download could not be saved.
void ShowDownloadError(QWidget* parent, const QString& message);

}  // namespace DownloadUi
