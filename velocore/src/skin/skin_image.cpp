/*
 * Paints one skin picture, either stretched to the widget or centred at its logical size, from an
 * image cached for the current pixel size and device ratio. While interactive, it turns mouse
 * input into pressed, dragged, released, clicked and doubleClicked.
 */
#include "skin/skin_image.h"

#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

TSkinImage::TSkinImage(SkinPictures::Picture picture, Fit fit, QWidget* parent)
    : QWidget(parent), FPicture(picture), FFit(fit) {
  setFocusPolicy(Qt::NoFocus);  // the page keeps the keyboard
  resize(SkinPictures::LogicalSize(picture));
}

const QImage& TSkinImage::Rendered() {
  const qreal ratio = devicePixelRatioF();
  const QSize logical = FFit == Fit::Stretch ? size() : SkinPictures::LogicalSize(FPicture);
  // Device pixels are rounded up: at ratio 1.5, a 21×21 logical size needs 32×32.
  const QSize pixels(qCeil(logical.width() * ratio), qCeil(logical.height() * ratio));
  if (FCache.isNull() || FCache.size() != pixels || FCache.devicePixelRatio() != ratio)
    FCache = SkinPictures::DrawStretched(FPicture, logical, ratio);
  return FCache;
}

void TSkinImage::paintEvent(QPaintEvent*) {
  const QImage& image = Rendered();
  if (image.isNull()) return;
  QPainter painter(this);
  if (FFit == Fit::Stretch) {
    painter.drawImage(QPoint(0, 0), image);
  } else {
    const QSize logical = SkinPictures::LogicalSize(FPicture);
    // Centred with integer halves: a width of 30 and a logical width of 21 give x 4; a smaller
    // widget gives a negative offset and clips both edges.
    painter.drawImage(QPoint((width() - logical.width()) / 2, (height() - logical.height()) / 2),
                      image);
  }
}

void TSkinImage::mousePressEvent(QMouseEvent* event) {
  // Ignored events pass on to the parent, so a non-interactive image does not swallow clicks.
  if (!FInteractive) return event->ignore();
  FLeftHeld = event->button() == Qt::LeftButton;
  emit pressed(event->globalPosition().toPoint());
}

void TSkinImage::mouseMoveEvent(QMouseEvent* event) {
  if (!FInteractive) return event->ignore();
  if (event->buttons() != Qt::NoButton) emit dragged(event->globalPosition().toPoint());
}

void TSkinImage::mouseReleaseEvent(QMouseEvent* event) {
  if (!FInteractive) return event->ignore();
  // A click needs a left press and a left release inside the image, so moving off before the
  // release cancels it; released is emitted before clicked.
  const bool click = FLeftHeld && event->button() == Qt::LeftButton &&
                     rect().contains(event->position().toPoint());
  if (event->button() == Qt::LeftButton) FLeftHeld = false;
  emit released();
  if (click) emit clicked();
}

void TSkinImage::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!FInteractive) return event->ignore();
  // The second press of a double click is no new click: a double click on a button acts
  // once, and on the title bar it toggles without starting another move.
  FLeftHeld = false;
  if (event->button() == Qt::LeftButton) emit doubleClicked();
}
