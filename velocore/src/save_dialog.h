// The main window's save dialog for downloads.
#pragma once

#include <QString>

class QFileDialog;
class QWidget;

// A new dialog "SaveDialog" owned by parent, modal to it, with suggestedName in its name field
// and opening in the folder of the last file saved: default title, no filter, no default
// suffix, and no question before an existing file is replaced (the saver replaces it).
QFileDialog* CreateSaveDialog(QWidget* parent, const QString& suggestedName);
