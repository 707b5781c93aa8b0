// The main window's save dialog, shared by every download.
#pragma once

#include <QString>

class QFileDialog;
class QWidget;

// The dialog "SaveDialog" owned by parent, created on first use: default title, no filter,
// no default suffix, and no question before an existing file is replaced.
QFileDialog* SaveDialogOf(QWidget* parent);
