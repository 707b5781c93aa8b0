// The skinned window on offscreen virtual screens: layout at start and after widening, the
// maximise toggle, minimise, close, what a press on each part of the title bar does, the
// logo and reload actions, and the painted frame.
#include <QApplication>
#include <QFile>
#include <QHash>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

#include "skin/main_form_skin.h"
#include "skin_test_form.h"

namespace {

QRect PrimaryWorkArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

TSkinImage& Image(TSkinTestForm& form, const char* name) {
  auto* image = form.Panel1->findChild<TSkinImage*>(QString::fromLatin1(name));
  if (!image) throw std::runtime_error(name);
  return *image;
}

std::unique_ptr<TSkinTestForm> ShownForm() {
  auto form = std::make_unique<TSkinTestForm>();
  form->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  return form;
}

// Sends one mouse event to a widget as the window system would, at a point inside it.
void Mouse(QWidget& target, QEvent::Type type, QPoint local, Qt::MouseButton button,
           Qt::MouseButtons held) {
  QMouseEvent event(type, QPointF(local), QPointF(target.mapToGlobal(local)), button, held,
                    Qt::NoModifier);
  QApplication::sendEvent(&target, &event);
}

void DoubleClick(QWidget& target, QPoint at) {
  QTest::mouseDClick(&target, Qt::LeftButton, Qt::NoModifier, at);
}

}  // namespace

TEST(SkinWindow, StartsFramelessAtTheTopLeftWithItsLayout) {
  auto form = ShownForm();
  EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(form->windowTitle(), QStringLiteral("파비온 분석프로그램"));
  EXPECT_EQ(form->geometry(), QRect(PrimaryWorkArea().topLeft(), QSize(1058, 745)));
  EXPECT_EQ(form->Panel1->geometry(), QRect(1, 0, 1056, 80));
  EXPECT_EQ(form->Panel2->geometry(), QRect(1, 80, 1056, 664));
  EXPECT_EQ(form->Chrome->geometry(), QRect(2, 0, 1052, 662));
  EXPECT_EQ(form->palette().color(QPalette::Window),
            QApplication::palette().color(QPalette::Button));
  for (QWidget* panel : {form->Panel1, form->Panel2})
    EXPECT_EQ(panel->palette().color(QPalette::Window), QColor(63, 61, 60));

  // Stacking order, and where each image lies (each later one above the earlier ones).
  const struct {
    const char* name;
    QRect bounds;
    QPoint probe;  // a point where the image is uppermost
  } images[] = {
      {"TitleBarImage", {2, 2, 1052, 28}, {528, 16}},
      {"ToolBarImage", {2, 30, 1052, 50}, {100, 60}},
      {"TitleImage", {10, 6, 135, 16}, {77, 14}},
      {"BtnMin", {990, 10, 12, 10}, {995, 14}},
      {"BtnMax", {1011, 10, 12, 10}, {1016, 14}},
      {"BtnClose", {1032, 10, 11, 10}, {1037, 14}},
      {"LogoImage", {376, 30, 292, 50}, {522, 55}},
      {"Image2", {965, 9, 17, 11}, {973, 14}},
  };
  const QObjectList children = form->Panel1->children();
  QStringList order;
  for (QObject* child : children)
    if (qobject_cast<TSkinImage*>(child)) order << child->objectName();
  ASSERT_EQ(order.size(), 8);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(images[i].name);
    EXPECT_EQ(order[i], QString::fromLatin1(images[i].name));
    EXPECT_EQ(Image(*form, images[i].name).geometry(), images[i].bounds);
    EXPECT_EQ(form->Panel1->childAt(images[i].probe),
              &Image(*form, images[i].name));
  }
  EXPECT_EQ(Image(*form, "LogoImage").cursor().shape(), Qt::PointingHandCursor);
}

TEST(SkinWindow, WideningKeepsButtonsRightTitleLeftAndLogoCentreFraction) {
  auto form = ShownForm();
  for (const int width : {1058, 1071, 1400, 1600}) {
    SCOPED_TRACE(width);
    form->resize(width, 745);
    QCoreApplication::processEvents();
    const int panel = width - 2;
    ASSERT_EQ(form->Panel1->width(), panel);
    const struct {
      const char* name;
      int rightGap;
    } anchored[] = {{"Image2", 74}, {"BtnMin", 54}, {"BtnMax", 33}, {"BtnClose", 13}};
    for (const auto& a : anchored)
      EXPECT_EQ(panel - (Image(*form, a.name).geometry().right() + 1), a.rightGap) << a.name;
    EXPECT_EQ(Image(*form, "TitleImage").pos(), QPoint(10, 6));
    EXPECT_EQ(Image(*form, "TitleBarImage").width(), panel - 4);
    const QRect logo = Image(*form, "LogoImage").geometry();
    EXPECT_EQ(logo.size(), QSize(292, 50));
    EXPECT_NEAR((logo.x() + 146.0) / panel, 522.0 / 1056, 1.0 / panel);
    EXPECT_EQ(logo.y(), 30);
    // Nothing covers the logo at any width: its whole area stays clickable.
    for (const QPoint at : {logo.topLeft(), logo.center(), logo.bottomRight()})
      EXPECT_EQ(form->Panel1->childAt(at), &Image(*form, "LogoImage"));
  }
}

TEST(SkinWindow, MaximiseTogglesToThePrimaryWorkAreaAndBackToTheEarlierBounds) {
  // From the primary screen and from the secondary one, by the button and by a double
  // click on the bare title bar.
  const struct {
    QRect start;
    bool byDoubleClick;
  } cases[] = {{{120, 60, 1058, 745}, false},
               {{120, 60, 1058, 745}, true},
               {{1700, 100, 1058, 745}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start.x() << (c.byDoubleClick ? " double" : " button"));
    auto form = ShownForm();
    form->setGeometry(c.start);
    QCoreApplication::processEvents();
    const auto toggle = [&] {
      if (c.byDoubleClick)
        DoubleClick(Image(*form, "TitleBarImage"), {300, 14});
      else
        QTest::mouseClick(&Image(*form, "BtnMax"), Qt::LeftButton);
      QCoreApplication::processEvents();
    };
    toggle();
    EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(form->geometry(), PrimaryWorkArea());
    EXPECT_EQ(Image(*form, "BtnClose").geometry().right() + 1, form->Panel1->width() - 13);
    toggle();
    EXPECT_FALSE(form->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(form->geometry(), c.start);
  }
}

TEST(SkinWindow, MinimiseAndCloseFromTheirButtonsAndTheKeyboard) {
  {
    auto form = ShownForm();
    QTest::mouseClick(&Image(*form, "BtnMin"), Qt::LeftButton);
    EXPECT_TRUE(form->windowState() & Qt::WindowMinimized);
  }
  const struct {
    const char* how;
    std::function<void(TSkinTestForm&)> close;
  } closers[] = {
      {"button",
       [](TSkinTestForm& f) { QTest::mouseClick(&Image(f, "BtnClose"), Qt::LeftButton); }},
      {"Ctrl+Q",
       [](TSkinTestForm& f) { QTest::keyClick(f.Chrome, Qt::Key_Q, Qt::ControlModifier); }},
      {"Alt+F4",
       [](TSkinTestForm& f) { QTest::keyClick(f.Chrome, Qt::Key_F4, Qt::AltModifier); }},
  };
  for (const auto& c : closers) {
    SCOPED_TRACE(c.how);
    auto form = ShownForm();
    form->activateWindow();
    form->Chrome->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    c.close(*form);
    EXPECT_FALSE(form->isVisible());
  }
}

TEST(SkinWindow, OnlyTheBareTitleBarMovesOrToggles) {
  const struct {
    const char* name;
    QPoint at;  // in Panel1
    bool moves;
    bool toggles;
  } cases[] = {
      {"TitleBarImage", {300, 14}, true, true},  {"TitleBarImage", {960, 5}, true, true},
      {"TitleImage", {40, 12}, false, false},    {"Image2", {970, 12}, false, false},
      {"BtnMin", {995, 14}, false, false},       {"BtnClose", {1036, 14}, false, false},
      {"ToolBarImage", {100, 50}, false, false}, {"LogoImage", {500, 55}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " at " << c.at.x() << "," << c.at.y());
    auto form = ShownForm();
    form->move(100, 100);
    QWidget* target = form->Panel1->childAt(c.at);
    ASSERT_EQ(target, &Image(*form, c.name));
    const QPoint local = target->mapFrom(form->Panel1, c.at);
    // Press, drag by (+40, +25) with the button held, release.
    Mouse(*target, QEvent::MouseButtonPress, local, Qt::LeftButton, Qt::LeftButton);
    Mouse(*target, QEvent::MouseMove, local + QPoint(40, 25), Qt::NoButton, Qt::LeftButton);
    Mouse(*target, QEvent::MouseButtonRelease, local + QPoint(40, 25), Qt::LeftButton,
          Qt::NoButton);
    EXPECT_EQ(form->pos(), c.moves ? QPoint(140, 125) : QPoint(100, 100));
    EXPECT_FALSE(form->Skin->frame().ManualMoveActive()) << "the move ends with the release";

    DoubleClick(*target, local);
    EXPECT_EQ(bool(form->windowState() & Qt::WindowMaximized), c.toggles);
    // The images never take the keyboard from the page.
    EXPECT_EQ(target->focusPolicy(), Qt::NoFocus);
  }
}

TEST(SkinWindow, ReloadCallsTheReloadOnlyAndTheLogoOpensTheMakerSite) {
  auto form = ShownForm();
  const QRect before = form->geometry();
  QTest::mouseClick(&Image(*form, "Image2"), Qt::LeftButton);
  EXPECT_EQ(form->Reloads, 1);
  // A press that leaves the image before the release is no click.
  auto& reload = Image(*form, "Image2");
  Mouse(reload, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
  Mouse(reload, QEvent::MouseButtonRelease, {50, 5}, Qt::LeftButton, Qt::NoButton);
  // Nor does the right button click.
  QTest::mouseClick(&reload, Qt::RightButton);
  EXPECT_EQ(form->Reloads, 1);
  EXPECT_EQ(form->geometry(), before);

  QTemporaryDir dir;
  const QString record = dir.filePath(QStringLiteral("browser.txt"));
  qputenv("SKIN_BROWSER_RECORD", record.toLocal8Bit());
  QTest::mouseClick(&Image(*form, "LogoImage"), Qt::LeftButton);
  QFile file(record);
  EXPECT_TRUE(QTest::qWaitFor([&] { return file.exists() && file.size() > 0; }, 10000));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("http://127.0.0.1:8471\n"));
  EXPECT_EQ(form->geometry(), before);
  EXPECT_TRUE(form->isVisible());
  qunsetenv("SKIN_BROWSER_RECORD");
}

TEST(SkinWindow, FrameIsDrawnOnLeftRightAndBottomAtTheCurrentSize) {
  auto form = ShownForm();
  for (const bool maximised : {false, true}) {
    SCOPED_TRACE(maximised);
    if (maximised) QTest::mouseClick(&Image(*form, "BtnMax"), Qt::LeftButton);
    QCoreApplication::processEvents();
    const QImage shot = form->grab().toImage();
    const int w = form->width(), h = form->height();
    const qreal ratio = shot.devicePixelRatio();
    ASSERT_EQ(shot.size(), QSize(w, h) * ratio);
    // The middle of a logical pixel on the device pixels.
    const auto at = [&](QPoint p) {
      return shot.pixel(int((p.x() + 0.5) * ratio), int((p.y() + 0.5) * ratio));
    };
    const QColor frame(80, 80, 80), panel(63, 61, 60);
    const struct {
      QPoint at;
      QColor colour;
    } pixels[] = {
        {{0, h / 2}, frame},      {{w - 1, h / 2}, frame},  {{w / 2, h - 1}, frame},
        {{0, h - 1}, frame},      {{w - 1, h - 1}, frame},  {{1, h / 2}, panel},
        {{2, h / 2}, panel},      {{w - 2, h / 2}, panel},  {{w / 2, h - 2}, panel},
        {{w / 2, h - 3}, panel},  {{w / 2, h / 2}, Qt::white},
        {{w / 2, 0}, panel},  // the top line lies under Panel1
    };
    for (const auto& p : pixels)
      EXPECT_EQ(QColor(at(p.at)), p.colour) << p.at.x() << "," << p.at.y();
  }
}

TEST(SkinWindow, ImagesAreDrawnAtTheScreensPixelRatio) {
  // On a 2x screen the symbols are drawn at twice the pixels, not scaled up: their edges
  // stay hard. (The suite runs once on 1x screens and once on 2x screens.)
  auto form = ShownForm();
  const qreal ratio = form->devicePixelRatioF();
  for (const char* name : {"BtnMin", "BtnMax", "BtnClose"}) {
    SCOPED_TRACE(name);
    TSkinImage& image = Image(*form, name);
    // The symbol as it shows: over the title bar.
    const QImage shot = form->Panel1->grab(image.geometry()).toImage();
    ASSERT_EQ(shot.size(), image.size() * ratio);
    QHash<QRgb, int> counts;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) ++counts[shot.pixel(x, y)];
    // The title bar's rows behind the symbol, the symbol, and no blurred pixel between.
    EXPECT_GT(counts.value(SkinPictures::SymbolColour.rgb()), 0);
    const QImage bar = Image(*form, "TitleBarImage").grab().toImage();
    for (int y = 0; y < bar.height(); ++y) counts.remove(bar.pixel(0, y));
    counts.remove(SkinPictures::SymbolColour.rgb());
    EXPECT_TRUE(counts.isEmpty()) << counts.size() << " other colours";
  }
}
