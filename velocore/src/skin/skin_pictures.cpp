/*
 * Draws each skin picture with QPainter into a transparent image sized for a device pixel ratio.
 * LogicalSize gives each picture its fixed size, and Draw passes that size on to DrawStretched.
 * DrawStretched makes the canvas with Canvas, turns on antialiasing and calls the painter function
 * for the picture. The painters work in logical coordinates, and the image's device pixel ratio
 * makes QPainter scale them, so the same code gives sharp results at 1x and at 2x. Only the two
 * bar painters read the size they get, running their rows across the full width; the others draw
 * at fixed coordinates.
 */
#include "skin/skin_pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QStringList>
#include <QtMath>

#include <cmath>

namespace SkinPictures {
namespace {

QImage Canvas(QSize logical, qreal ratio) {
  // The test is written negated because every comparison with NaN is false, so a NaN ratio, or any
  // ratio below 1, becomes 1.
  if (!(ratio >= 1.0)) ratio = 1.0;  // also catches NaN
  // Rounding up covers the whole logical area: 135 x 16 at ratio 1.5 gives 203 x 24, since 202.5
  // rounds up to 203.
  const QSize pixels(static_cast<int>(std::ceil(logical.width() * ratio)),
                     static_cast<int>(std::ceil(logical.height() * ratio)));
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it is filled transparent; anything a painter leaves
  // alone then shows what is beneath.
  image.fill(Qt::transparent);
  // With the ratio set, a painter on this image takes logical units, and Qt shows the image at its
  // logical size.
  image.setDevicePixelRatio(ratio);
  return image;
}

QFont PictureFont(int pixelSize, QFont::Weight weight) {
  QFont font;
  // Korean-capable faces first; any sans face will do for the Latin letters.
  font.setFamilies({QStringLiteral("NanumSquareRound"), QStringLiteral("NanumGothic"),
                    QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
  font.setPixelSize(pixelSize);
  font.setWeight(weight);
  // Without hinting, glyph outlines are not snapped to the pixel grid, so text keeps the same
  // shape at every ratio.
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

// Dark grey, flat for most of its height, darkening towards the foot.
void PaintTitleBar(QPainter& p, QSize size) {
  // The rows add up to the logical height of 28: row 0 is a light line, rows 1 to 19 are flat, and
  // rows 20 to 27 darken. Only the width comes from size.
  const int w = size.width();
  p.fillRect(QRect(0, 0, w, 1), QColor(74, 75, 78));
  p.fillRect(QRect(0, 1, w, 19), TitleBarColour);
  QLinearGradient foot(0, 20, 0, 28);
  foot.setColorAt(0, TitleBarColour);
  foot.setColorAt(1, QColor(36, 37, 39));
  p.fillRect(QRect(0, 20, w, 8), foot);
}

// Grey-brown, lighter at the head, with two light lines at the foot.
void PaintToolBar(QPainter& p, QSize size) {
  // The rows add up to the logical height of 50: rows 0 to 7 run from light to the tool bar
  // colour, rows 8 to 45 are flat, and rows 46 to 49 alternate dark and light lines.
  const int w = size.width();
  QLinearGradient head(0, 0, 0, 8);
  head.setColorAt(0, QColor(132, 125, 109));
  head.setColorAt(1, ToolBarColour);
  p.fillRect(QRect(0, 0, w, 8), head);
  p.fillRect(QRect(0, 8, w, 38), ToolBarColour);
  p.fillRect(QRect(0, 46, w, 1), QColor(96, 90, 77));
  p.fillRect(QRect(0, 47, w, 1), QColor(176, 168, 150));
  p.fillRect(QRect(0, 48, w, 1), QColor(96, 90, 77));
  p.fillRect(QRect(0, 49, w, 1), QColor(156, 149, 132));
}

// The product's emblem: a rising chart in a disc, scaled into the given square.
void PaintEmblem(QPainter& p, QRectF box) {
  // The gradient's centre sits a fifth of the box up and to the left of the disc's centre, with a
  // radius of the whole box width, so the disc is lightest at its upper left.
  QRadialGradient disc(box.center() - QPointF(box.width() / 5, box.height() / 5), box.width());
  disc.setColorAt(0, QColor(250, 170, 70));
  disc.setColorAt(1, QColor(214, 110, 24));
  p.setPen(Qt::NoPen);
  p.setBrush(disc);
  p.drawEllipse(box);
  // Every bar is placed in tenths of the box width, so the emblem scales with the box it is given.
  const qreal u = box.width() / 10;
  p.setBrush(Qt::white);
  for (int bar = 0; bar < 3; ++bar) {
    // Bar heights are 2, 3.5 and 5 units, and the lefts are at 2.4, 4.3 and 6.2 units. All bars
    // end at 7.4 units, so they rise from left to right; in the logo's 40-wide box a unit is 4 and
    // the heights are 8, 14 and 20.
    const qreal height = u * (2 + 1.5 * bar);
    p.drawRect(QRectF(box.left() + u * (2.4 + 1.9 * bar), box.top() + u * 7.4 - height, u * 1.3,
                      height));
  }
}

void PaintTitleMark(QPainter& p) {
  // The 15-wide box starts at 0.5, so its centre falls at 8, the middle of the 16-pixel height.
  PaintEmblem(p, QRectF(0.5, 0.5, 15, 15));
  p.setPen(SymbolColour);
  p.setFont(PictureFont(12, QFont::Bold));
  p.drawText(QRectF(21, 0, 70, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("VELOCORE"));
  p.setPen(QColor(170, 170, 170));
  p.setFont(PictureFont(11, QFont::Normal));
  p.drawText(QRectF(92, 0, 43, 16), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("분석"));
}

void PaintLogo(QPainter& p) {
  // The emblem's vertical centre at 5 + 20 = 25 is the middle of the 50-pixel logo. Both text
  // boxes end at 292, the logo's width.
  PaintEmblem(p, QRectF(6, 5, 40, 40));
  p.setPen(Qt::white);
  p.setFont(PictureFont(25, QFont::Black));
  p.drawText(QRectF(56, 3, 236, 30), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("VELOCORE"));
  p.setPen(QColor(238, 228, 206));
  p.setFont(PictureFont(12, QFont::Normal));
  p.drawText(QRectF(57, 31, 235, 16), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("입찰 분석 프로그램"));
}

// A 2-pixel bar in rows 7 and 8 of the 10-row picture.
void PaintMinimise(QPainter& p) { p.fillRect(QRectF(1, 7, 10, 2), SymbolColour); }

void PaintMaximise(QPainter& p) {
  // A 10 x 10 window outline whose top edge is 2 pixels thick and whose other edges are 1.
  p.fillRect(QRectF(1, 0, 10, 2), SymbolColour);
  p.fillRect(QRectF(1, 2, 1, 8), SymbolColour);
  p.fillRect(QRectF(10, 2, 1, 8), SymbolColour);
  p.fillRect(QRectF(2, 9, 8, 1), SymbolColour);
}

// Two staircase diagonals on the pixel grid: sharp at every whole scale.
void PaintClose(QPainter& p) {
  // Each row puts a 2-pixel run at column row and a second one mirrored at column 9 - row. The
  // runs reach column 10, which is why the picture is 11 wide.
  for (int row = 0; row < 10; ++row) {
    p.fillRect(QRectF(row, row, 2, 1), SymbolColour);
    p.fillRect(QRectF(9 - row, row, 2, 1), SymbolColour);
  }
}

// Two arrows chasing each other clockwise round an ellipse.
void PaintReload(QPainter& p) {
  const QPointF centre(8.5, 5.5);
  const qreal rx = 5.5, ry = 3.8;
  // The orbit spans x from 3 to 14 and y from 1.7 to 9.3, inside the 17 x 11 picture.
  const QRectF orbit(centre.x() - rx, centre.y() - ry, 2 * rx, 2 * ry);
  p.setPen(QPen(SymbolColour, 1.3, Qt::SolidLine, Qt::FlatCap));
  p.setBrush(Qt::NoBrush);
  // Each arc ends a little short of the place where its arrowhead sits.
  p.drawArc(orbit, 45 * 16, 130 * 16);
  // drawArc takes sixteenths of a degree and turns counter-clockwise. Each arc starts at an
  // arrowhead's angle, 45 or 225 degrees, and leaves a 50-degree gap before the next one.
  p.drawArc(orbit, 225 * 16, 130 * 16);
  p.setPen(Qt::NoPen);
  p.setBrush(SymbolColour);
  for (const qreal degrees : {45.0, 225.0}) {
    const qreal a = qDegreesToRadians(degrees);
    // Qt's y axis points down, so the sine is subtracted: at 45 degrees the base lies up and to
    // the right of the centre.
    const QPointF base(centre.x() + rx * std::cos(a), centre.y() - ry * std::sin(a));
    // Clockwise tangent on the screen, and its normal.
    QPointF along(rx * std::sin(a), ry * std::cos(a));
    // The tangent is scaled to unit length, so the arrowhead sizes below are in logical pixels.
    along /= std::hypot(along.x(), along.y());
    const QPointF across(-along.y(), along.x());
    // A triangle 4.8 wide across the path, with its tip 3 ahead in the clockwise direction.
    p.drawPolygon(QPolygonF({base + across * 2.4, base - across * 2.4, base + along * 3.0}));
  }
}

}  // namespace

QSize LogicalSize(Picture picture) {
  switch (picture) {
    case Picture::TitleBar: return {30, 28};
    case Picture::ToolBar: return {20, 50};
    case Picture::TitleMark: return {135, 16};
    case Picture::Minimise: return {12, 10};
    case Picture::Maximise: return {12, 10};
    case Picture::Close: return {11, 10};
    case Picture::Logo: return {292, 50};
    case Picture::Reload: return {17, 11};
  }
  // Reached only for a value outside the enum; the empty size makes DrawStretched return a null
  // image.
  return {};
}

QImage Draw(Picture picture, qreal devicePixelRatio) {
  return DrawStretched(picture, LogicalSize(picture), devicePixelRatio);
}

QImage DrawStretched(Picture picture, QSize logicalSize, qreal devicePixelRatio) {
  // A zero or negative width or height returns a null image before any canvas or painter is made.
  if (logicalSize.isEmpty()) return {};
  QImage image = Canvas(logicalSize, devicePixelRatio);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  switch (picture) {
    case Picture::TitleBar: PaintTitleBar(p, logicalSize); break;
    case Picture::ToolBar: PaintToolBar(p, logicalSize); break;
    case Picture::TitleMark: PaintTitleMark(p); break;
    case Picture::Minimise: PaintMinimise(p); break;
    case Picture::Maximise: PaintMaximise(p); break;
    case Picture::Close: PaintClose(p); break;
    case Picture::Logo: PaintLogo(p); break;
    case Picture::Reload: PaintReload(p); break;
  }
  return image;
}

}  // namespace SkinPictures
