// Figures for the skin: the time to draw each picture at 1x and 2x (the stretched bars are
// drawn anew whenever the window changes width), and the time to lay out and paint the whole
// skinned window at its start size and maximised. Runs offscreen unless a platform is set.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <cstdio>

#include "skin/main_form_skin.h"
#include "skin/skin_pictures.h"

namespace {

// The mean of many rounds after one warm-up round.
template <class F>
double MicrosecondsPerRound(int rounds, F&& f) {
  f();
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < rounds; ++i) f();
  return static_cast<double>(timer.nsecsElapsed()) / 1000.0 / rounds;
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  using SkinPictures::Picture;
  const struct {
    const char* name;
    Picture picture;
    QSize size;
  } pictures[] = {
      {"title bar 1052x28", Picture::TitleBar, {1052, 28}},
      {"tool bar 1052x50", Picture::ToolBar, {1052, 50}},
      {"title mark", Picture::TitleMark, {135, 16}},
      {"logo", Picture::Logo, {292, 50}},
      {"minimise", Picture::Minimise, {12, 10}},
      {"maximise", Picture::Maximise, {12, 10}},
      {"close", Picture::Close, {11, 10}},
      {"reload", Picture::Reload, {17, 11}},
  };
  std::printf("%-20s %12s %12s\n", "picture", "1x (us)", "2x (us)");
  for (const auto& p : pictures) {
    const double one = MicrosecondsPerRound(200, [&] {
      volatile bool keep = SkinPictures::DrawStretched(p.picture, p.size, 1).isNull();
      (void)keep;
    });
    const double two = MicrosecondsPerRound(200, [&] {
      volatile bool keep = SkinPictures::DrawStretched(p.picture, p.size, 2).isNull();
      (void)keep;
    });
    std::printf("%-20s %12.1f %12.1f\n", p.name, one, two);
  }

  QWidget form;
  auto* layout = new QVBoxLayout(&form);
  auto* panel1 = new QWidget(&form);
  auto* panel2 = new QWidget(&form);
  new QVBoxLayout(panel2);
  panel2->layout()->addWidget(new QWidget(panel2));
  layout->addWidget(panel1);
  layout->addWidget(panel2);
  new TMainFormSkin(form, *panel1, *panel2, [] {});
  form.show();
  QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  for (const QSize size : {QSize(1058, 745), QSize(1920, 1040)}) {
    // A new width each round, so the bars are drawn anew as after a real resize.
    int round = 0;
    const double us = MicrosecondsPerRound(100, [&] {
      form.resize(size.width() - (round++ % 2), size.height());
      QCoreApplication::processEvents();
      QPainter painter(&target);
      form.render(&painter);
    });
    std::printf("resize + paint of the window at %dx%d: %.1f us\n", size.width(), size.height(),
                us);
  }
  return 0;
}
