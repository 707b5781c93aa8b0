// The window's top panel (Panel1): title bar and tool bar art with the title mark, the
// reload, minimise, maximise and close buttons and the logo, each an image child of the
// panel, kept in place as the panel changes width.
#pragma once

#include <QObject>
#include <QPointF>

#include "skin/skin_image.h"

class TTitlePanel : public QObject {
  Q_OBJECT
 public:
  // Size of the panel the positions below were laid out for.
  static constexpr int DesignWidth = 1056;
  static constexpr int DesignHeight = 80;

  // Fills `panel` (which stays the caller's) with the eight images and keeps them arranged.
  explicit TTitlePanel(QWidget& panel);

  QWidget& panel() const { return FPanel; }
  TSkinImage& TitleBarImage() const { return *FTitleBar; }
  TSkinImage& ToolBarImage() const { return *FToolBar; }
  TSkinImage& TitleImage() const { return *FTitle; }
  TSkinImage& BtnMin() const { return *FMin; }
  TSkinImage& BtnMax() const { return *FMax; }
  TSkinImage& BtnClose() const { return *FClose; }
  TSkinImage& LogoImage() const { return *FLogo; }
  TSkinImage& Image2() const { return *FReload; }

  // Places every image for the panel's current size.
  void Arrange();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& FPanel;
  // In stacking order: each later one lies above the earlier ones.
  TSkinImage* FTitleBar;
  TSkinImage* FToolBar;
  TSkinImage* FTitle;
  TSkinImage* FMin;
  TSkinImage* FMax;
  TSkinImage* FClose;
  TSkinImage* FLogo;
  TSkinImage* FReload;
  QPointF FLogoCentre;  // as fractions of the panel's width and height
};
