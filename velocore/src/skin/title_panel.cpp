/*
 * Fills a panel the caller owns with eight skin images and keeps them in place. The constructor
 * sets the panel's background and margins, creates the images in stacking order and stores the
 * logo's centre as fractions of the design size. It then filters the panel's events, so every
 * resize runs Arrange again. Arrange stretches the two bars across the inner width, pins the title
 * mark at the top left, anchors the buttons at fixed gaps from the right edge and places the logo
 * by its stored fractions.
 */
#include "skin/title_panel.h"

#include <QEvent>
#include <QPalette>

#include <cmath>

using SkinPictures::Picture;

namespace {

TSkinImage* AddImage(QWidget& panel, const char* name, Picture picture, TSkinImage::Fit fit,
                     bool interactive) {
  // The panel is the Qt parent and deletes the image. Siblings created later are drawn above
  // earlier ones, so the order of the calls below sets the stacking order.
  auto* image = new TSkinImage(picture, fit, &panel);
  image->setObjectName(QString::fromLatin1(name));
  image->setInteractive(interactive);
  return image;
}

// Distances from the panel's right edge to the right edges of the right-anchored images.
constexpr int ReloadRightGap = 74;
constexpr int MinRightGap = 54;
constexpr int MaxRightGap = 33;
constexpr int CloseRightGap = 13;
constexpr int ButtonTop = 10;
constexpr int ReloadTop = 9;

// Inner margin of the panel: left, top and right.
constexpr int Margin = 2;
constexpr int TitleBarHeight = 28;

}  // namespace

TTitlePanel::TTitlePanel(QWidget& panel) : QObject(&panel), FPanel(panel) {
  QPalette palette = panel.palette();
  palette.setColor(QPalette::Window, SkinPictures::PanelColour);
  panel.setPalette(palette);
  panel.setAutoFillBackground(true);
  panel.setContentsMargins(Margin, Margin, Margin, 0);

  using Fit = TSkinImage::Fit;
  FTitleBar = AddImage(panel, "TitleBarImage", Picture::TitleBar, Fit::Stretch, true);
  FToolBar = AddImage(panel, "ToolBarImage", Picture::ToolBar, Fit::Stretch, false);
  FTitle = AddImage(panel, "TitleImage", Picture::TitleMark, Fit::Centre, false);
  FMin = AddImage(panel, "BtnMin", Picture::Minimise, Fit::Centre, true);
  FMax = AddImage(panel, "BtnMax", Picture::Maximise, Fit::Centre, true);
  FClose = AddImage(panel, "BtnClose", Picture::Close, Fit::Centre, true);
  FLogo = AddImage(panel, "LogoImage", Picture::Logo, Fit::Centre, true);
  FReload = AddImage(panel, "Image2", Picture::Reload, Fit::Centre, true);
  FLogo->setCursor(Qt::PointingHandCursor);

  // The logo sits at 376, 30 in the design; its centre keeps that fraction of the panel.
  const QSize logo = SkinPictures::LogicalSize(Picture::Logo);
  // For the 292 x 50 logo: x = (376 + 146) / 1056 ≈ 0.494 and y = (30 + 25) / 80 = 0.6875.
  FLogoCentre = QPointF((376 + logo.width() / 2.0) / DesignWidth,
                        (30 + logo.height() / 2.0) / DesignHeight);

  panel.installEventFilter(this);
  // Placed once now, because a panel that already has its final size may never send a resize
  // event.
  Arrange();
}

void TTitlePanel::Arrange() {
  const int w = FPanel.width();
  const int h = FPanel.height();
  // Clamped at 0, so a panel narrower than its two margins gets zero-width bars instead of a
  // negative width.
  const int innerWidth = std::max(0, w - 2 * Margin);
  FTitleBar->setGeometry(Margin, Margin, innerWidth, TitleBarHeight);
  const int toolTop = Margin + TitleBarHeight;
  // The tool bar fills everything under the title bar: from row 30 down, which is 50 rows at the
  // design height of 80, the tool bar picture's own height.
  FToolBar->setGeometry(Margin, toolTop, innerWidth, std::max(0, h - toolTop));
  FTitle->move(10, 6);

  const auto anchorRight = [w](TSkinImage* image, int gap, int top) {
    // The gap is measured to the image's right edge, so the image's own width is subtracted as
    // well.
    image->move(w - gap - image->width(), top);
  };
  anchorRight(FReload, ReloadRightGap, ReloadTop);
  anchorRight(FMin, MinRightGap, ButtonTop);
  anchorRight(FMax, MaxRightGap, ButtonTop);
  anchorRight(FClose, CloseRightGap, ButtonTop);

  const QSize logo = FLogo->size();
  // At the design size this gives back the design position: 0.494 × 1056 − 146 = 376 and 0.6875 ×
  // 80 − 25 = 30.
  FLogo->move(static_cast<int>(std::lround(FLogoCentre.x() * w - logo.width() / 2.0)),
              static_cast<int>(std::lround(FLogoCentre.y() * h - logo.height() / 2.0)));
}

bool TTitlePanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &FPanel && event->type() == QEvent::Resize) Arrange();
  // The base class answers false, so the resize still reaches the panel.
  return QObject::eventFilter(watched, event);
}
