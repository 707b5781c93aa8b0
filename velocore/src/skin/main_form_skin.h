// The main window's skin: the frameless frame, the top panel with its images, the lower
// panel's look, and the handlers behind the images. TMainForm owns one and builds it
// before it is first shown (the skin is a child of the form and ends with it):
//
//   FSkin = new TMainFormSkin(*this, panel1(), panel2(), [this] { Reload(); });
#pragma once

#include <QObject>
#include <QPoint>
#include <functional>

#include "skin/title_panel.h"
#include "skin/window_frame.h"

class QWidget;

class TMainFormSkin : public QObject {
  Q_OBJECT
 public:
  // form: the top-level window (its layout holds panel1 over panel2); panel2's layout
  // holds the browser. reload: the browser's ordinary reload.
  TMainFormSkin(QWidget& form, QWidget& panel1, QWidget& panel2, std::function<void()> reload);

  TWindowFrame& frame() const { return *FFrame; }
  TTitlePanel& titlePanel() const { return *FTitlePanel; }

  // Handlers of the images (the form's own, FormPaint and FormResize, are the frame's).
  void TitleBarImageMouseDown(QPoint globalPress);
  void TitleBarImageDblClick();
  void BtnMaxClick();
  void BtnMinClick();
  void BtnCloseClick();
  void LogoImageClick();
  void Image2Click();

  // The address the logo opens: the maker's web site.
  static QString MakerSiteAddress();

 private:
  QWidget& FForm;
  TWindowFrame* FFrame;       // owned by the form
  TTitlePanel* FTitlePanel;   // owned by panel1
  std::function<void()> FReload;
};
