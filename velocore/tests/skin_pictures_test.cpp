// The skin's pictures: their sizes at 1x and 2x, their dominant colours, hard edges where
// a symbol is made of straight lines, and a see-through background where one is needed.
#include <QHash>
#include <QImage>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "skin/skin_pictures.h"

using SkinPictures::Picture;

namespace {

// One row of the table: the label shown in failure traces, the picture, its expected logical size,
// and whether at least one fully transparent pixel must appear.
struct PictureCase {
  const char* name;
  Picture picture;
  QSize logical;
  bool seeThrough;  // a symbol on a transparent background
};

// The device size is the logical size times the ratio. For example, Logo's 292x50 becomes 584x100
// at 2x. The bars have seeThrough false, so they may not contain a single pixel with alpha 0.
const PictureCase kPictures[] = {
    {"TitleBar", Picture::TitleBar, {30, 28}, false},
    {"ToolBar", Picture::ToolBar, {20, 50}, false},
    {"TitleMark", Picture::TitleMark, {135, 16}, true},
    {"Minimise", Picture::Minimise, {12, 10}, true},
    {"Maximise", Picture::Maximise, {12, 10}, true},
    {"Close", Picture::Close, {11, 10}, true},
    {"Logo", Picture::Logo, {292, 50}, true},
    {"Reload", Picture::Reload, {17, 11}, true},
};

// The most frequent fully opaque colour.
QRgb DominantColour(const QImage& image) {
  QHash<QRgb, int> counts;
  // Converting to non-premultiplied ARGB32 makes each counted key the plain colour. Only pixels
  // with alpha 255 are counted, so anti-aliased edges cannot outvote the fill.
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < argb.height(); ++y)
    for (int x = 0; x < argb.width(); ++x)
      if (qAlpha(argb.pixel(x, y)) == 255) ++counts[argb.pixel(x, y)];
  // The result is 0 when no pixel is fully opaque. On a tie, the colour the hash yields first
  // wins, because only a strictly larger count replaces it.
  QRgb best = 0;
  int bestCount = 0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > bestCount) best = it.key(), bestCount = it.value();
  return best;
}

// Counts only pixels with alpha 255. Half-covered edge pixels are not counted.
int OpaquePixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) == 255;
  return n;
}

}  // namespace

TEST(SkinPictures, SizesRatiosAndBackgroundAtOneAndTwoTimes) {
  for (const PictureCase& c : kPictures) {
    for (const qreal ratio : {1.0, 2.0}) {
      SCOPED_TRACE(testing::Message() << c.name << " at " << ratio << "x");
      // LogicalSize is checked inside the ratio loop, so it must be the same at 1x and 2x.
      EXPECT_EQ(SkinPictures::LogicalSize(c.picture), c.logical);
      const QImage image = SkinPictures::Draw(c.picture, ratio);
      EXPECT_EQ(image.size(), c.logical * ratio);
      EXPECT_EQ(image.devicePixelRatio(), ratio);
      EXPECT_GT(OpaquePixels(image), 0) << "draws something";
      // Counts fully clear pixels. Their presence must match seeThrough exactly, both ways.
      int clear = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) clear += qAlpha(image.pixel(x, y)) == 0;
      EXPECT_EQ(clear > 0, c.seeThrough);
    }
  }
}

TEST(SkinPictures, BarsHaveTheirDominantColourAndDarkenTowardsTheFoot) {
  const struct {
    Picture picture;
    QColor dominant;
  } cases[] = {{Picture::TitleBar, SkinPictures::TitleBarColour},
               {Picture::ToolBar, SkinPictures::ToolBarColour}};
  for (const auto& c : cases) {
    for (const qreal ratio : {1.0, 2.0}) {
      const QImage image = SkinPictures::Draw(c.picture, ratio);
      EXPECT_EQ(QColor(DominantColour(image)), c.dominant) << ratio;
    }
  }
  const QImage title = SkinPictures::Draw(Picture::TitleBar, 1);
  // At 1x the title bar is 28 rows tall, so row 27 is its last row. It must be darker than row 10.
  EXPECT_LT(qGray(title.pixel(0, 27)), qGray(title.pixel(0, 10)));
  // Light lines at the tool bar's foot.
  const QImage tool = SkinPictures::Draw(Picture::ToolBar, 1);
  // The tool bar is 50 rows tall. Row 47, near the foot, must be at least 30 grey levels lighter
  // than row 20.
  EXPECT_GT(qGray(tool.pixel(0, 47)), qGray(tool.pixel(0, 20)) + 30);
}

TEST(SkinPictures, StraightSymbolsHaveHardEdgesAtEveryWholeRatio) {
  // Drawn on the pixel grid, not scaled up from a 1x bitmap: no half-covered pixels.
  for (const Picture picture : {Picture::Minimise, Picture::Maximise, Picture::Close}) {
    // Including 3.0 shows that the grid-aligned drawing holds beyond the two ratios the table
    // covers.
    for (const qreal ratio : {1.0, 2.0, 3.0}) {
      const QImage image = SkinPictures::Draw(picture, ratio);
      int partial = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
          const int alpha = qAlpha(image.pixel(x, y));
          // Only alpha strictly between 0 and 255 counts as partial.
          partial += alpha != 0 && alpha != 255;
        }
      EXPECT_EQ(partial, 0) << static_cast<int>(picture) << " at " << ratio;
      EXPECT_EQ(QColor(DominantColour(image)), SkinPictures::SymbolColour);
    }
  }
}

TEST(SkinPictures, StretchedBarsKeepTheirRowsAndOddRatiosAreSafe) {
  const QImage narrow = SkinPictures::Draw(Picture::TitleBar, 2);
  const QImage wide = SkinPictures::DrawStretched(Picture::TitleBar, {1052, 28}, 2);
  // A logical 1052x28 at ratio 2 is 2104x56 device pixels.
  ASSERT_EQ(wide.size(), QSize(2104, 56));
  for (int y = 0; y < wide.height(); ++y) {
    // Column 0 must match the narrow picture's column 0. The last column, 2103, must match the
    // narrow picture's last column, 59 (that is, 30*2-1). So stretching keeps both ends and widens
    // only the middle.
    ASSERT_EQ(wide.pixel(0, y), narrow.pixel(0, y)) << y;
    ASSERT_EQ(wide.pixel(2103, y), narrow.pixel(59, y)) << y;
  }
  // A nonsense ratio draws at 1x; an empty size draws nothing.
  for (const qreal ratio : {0.0, -1.0, std::numeric_limits<qreal>::quiet_NaN()})
    EXPECT_EQ(SkinPictures::Draw(Picture::Close, ratio).size(), QSize(11, 10));
  EXPECT_TRUE(SkinPictures::DrawStretched(Picture::ToolBar, {0, 50}, 1).isNull());
  // A fractional ratio rounds the logo's size exactly: 292*1.5 = 438 and 50*1.5 = 75.
  EXPECT_EQ(SkinPictures::Draw(Picture::Logo, 1.5).size(), QSize(438, 75));
}
