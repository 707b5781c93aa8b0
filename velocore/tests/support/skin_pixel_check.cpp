// Checks a screenshot of the skinned main window: the panel colour around the page, the
// 1-pixel frame on the left, right and bottom, the bars' colours, and the title mark,
// buttons and logo where they belong.
// Usage: skin_pixel_check SHOT.png LEFT TOP WIDTH HEIGHT [--content R,G,B]
// (the window's bounds on the screenshot; --content: the colour of the page area).
// Prints one line per failed check; exit status 0 when every check passes.
#include <QColor>
#include <QImage>
#include <QRect>
#include <QStringList>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

namespace {

int failures = 0;

void Fail(const char* what, QPoint at, QColor seen) {
  std::printf("FAIL %s at %d,%d: saw %d,%d,%d\n", what, at.x(), at.y(), seen.red(),
              seen.green(), seen.blue());
  ++failures;
}

bool Near(QColor a, QColor b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance &&
         std::abs(a.green() - b.green()) <= tolerance && std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s SHOT.png LEFT TOP WIDTH HEIGHT [--content R,G,B]\n", argv[0]);
    return 2;
  }
  const QImage shot(QString::fromLocal8Bit(argv[1]));
  if (shot.isNull()) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  const QRect window(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                     std::atoi(argv[5]));
  std::optional<QColor> content;
  if (argc >= 8 && QByteArray(argv[6]) == "--content") {
    const QStringList rgb = QString::fromLatin1(argv[7]).split(QLatin1Char(','));
    if (rgb.size() == 3) content = QColor(rgb[0].toInt(), rgb[1].toInt(), rgb[2].toInt());
  }
  if (!QRect(QPoint(0, 0), shot.size()).contains(window) || window.width() < 400 ||
      window.height() < 200) {
    std::fprintf(stderr, "window bounds outside the screenshot or too small\n");
    return 2;
  }
  const int w = window.width(), h = window.height();
  const auto pixel = [&](int x, int y) {
    return QColor(shot.pixel(window.topLeft() + QPoint(x, y)));
  };
  const auto expect = [&](const char* what, int x, int y, QColor colour, int tolerance = 0) {
    if (!Near(pixel(x, y), colour, tolerance)) Fail(what, {x, y}, pixel(x, y));
  };
  // Some pixel of the area is light (a symbol drawn on the dark bar).
  const auto expectSymbol = [&](const char* what, QRect area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (qGray(pixel(x, y).rgb()) > 170) return;
    Fail(what, area.topLeft(), pixel(area.left(), area.top()));
  };

  const QColor frame(80, 80, 80), panel(63, 61, 60), titleBar(60, 61, 63), toolBar(115, 108, 93);
  for (const int y : {90, h / 2, h - 2}) {
    expect("frame, left", 0, y, frame);
    expect("frame, right", w - 1, y, frame);
    expect("panel margin, left", 1, y, panel);
    expect("panel margin, left", 2, y, panel);
    expect("panel margin, right", w - 2, y, panel);
    expect("panel margin, right", w - 3, y, panel);
  }
  for (const int x : {1, w / 3, w - 2}) expect("frame, bottom", x, h - 1, frame);
  for (const int x : {3, w / 2, w - 4}) {
    expect("panel margin, bottom", x, h - 2, panel);
    expect("panel margin, bottom", x, h - 3, panel);
    expect("panel margin, top", x, 0, panel);
  }
  // Panel1 lies at x = 1 in the window; positions below are the window's.
  const int p = w - 2;  // Panel1's width
  expect("title bar", w / 2, 12, titleBar);
  expect("title bar", 200, 12, titleBar);
  expect("tool bar", 20, 50, toolBar);
  expect("tool bar", p - 40, 50, toolBar);
  expectSymbol("title mark", QRect(11, 6, 135, 16));
  expectSymbol("reload", QRect(1 + p - 74 - 17, 9, 17, 11));
  expectSymbol("minimise", QRect(1 + p - 54 - 12, 10, 12, 10));
  expectSymbol("maximise", QRect(1 + p - 33 - 12, 10, 12, 10));
  expectSymbol("close", QRect(1 + p - 13 - 11, 10, 11, 10));
  // Between the symbols there is bare title bar.
  expect("title bar between buttons", 1 + p - 54 + 3, 15, titleBar);
  expect("title bar right of close", w - 8, 15, titleBar);
  const int logoLeft = 1 + static_cast<int>(std::lround(522.0 / 1056 * p - 146));
  expectSymbol("logo", QRect(logoLeft, 30, 292, 50));
  expect("tool bar left of logo", logoLeft - 10, 50, toolBar);
  if (content) {
    expect("page", w / 2, h / 2, *content, 8);
    expect("page", 3, 83, *content, 8);
    expect("page", w - 4, h - 4, *content, 8);
  }
  std::printf("%s: %d failed check(s)\n", argv[1], failures);
  return failures == 0 ? 0 : 1;
}
