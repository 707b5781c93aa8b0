// The main window: the title area Panel1 above Panel2, which holds the browser `chrome`.
#pragma once

#include <QStringList>
#include <QWidget>

class QWebEngineProfile;
class QWebEngineView;
class TMainFormSkin;

class TMainForm : public QWidget {
  Q_OBJECT

 public:
  // Builds the window on the given profile (which must outlive it), asks the browser for the
  // start address and then runs FormCreate with the program's arguments. Errors of FormCreate
  // are reported in a message box; the window stays on the start address.
  TMainForm(QWebEngineProfile& profile, QStringList arguments, QWidget* parent = nullptr);
  ~TMainForm() override;

  QWebEngineView& chrome() { return *chrome_; }
  QWidget& panel1() { return *panel1_; }
  QWidget& panel2() { return *panel2_; }

  // Applies an address from the command line after the start address was asked for.
  // Throws when an automatic sign-in argument cannot be split.
  void FormCreate();

  // The ordinary reload of the current page (not the one that bypasses the cache).
  void Reload();

 private:
  QStringList arguments_;
  QWidget* panel1_;
  QWidget* panel2_;
  QWebEngineView* chrome_;
  TMainFormSkin* FSkin;  // the frameless frame, the title panel and their handlers
};
