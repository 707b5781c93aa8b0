// One picture of the skin as a widget: drawn for the screen it is on, either stretched to
// the widget (the bars) or at its own size, centred. It reports presses, clicks and double
// clicks with the left button the way a click-to-act picture needs them.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>

#include "skin/skin_pictures.h"

class TSkinImage : public QWidget {
  Q_OBJECT
 public:
  enum class Fit { Stretch, Centre };

  TSkinImage(SkinPictures::Picture picture, Fit fit, QWidget* parent);

  SkinPictures::Picture picture() const { return FPicture; }

  // An image nobody listens to lets presses through to its panel, like bare background.
  void setInteractive(bool interactive) { FInteractive = interactive; }

 signals:
  void pressed(QPoint globalPosition);      // any button
  void dragged(QPoint globalPosition);      // mouse moved while a button is held
  void released();                          // the held button came up
  void clicked();                           // left press and release both on the image
  void doubleClicked();                     // left double click

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  const QImage& Rendered();

  SkinPictures::Picture FPicture;
  Fit FFit;
  bool FInteractive = false;
  bool FLeftHeld = false;
  QImage FCache;  // for the current size and device pixel ratio
};
