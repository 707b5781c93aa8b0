#include "skin/window_frame.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "skin/skin_pictures.h"

TWindowFrame::TWindowFrame(QWidget& form) : QObject(&form), FForm(form) {
  form.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  form.setWindowTitle(Caption());

  QPalette palette = form.palette();
  palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
  form.setPalette(palette);
  form.setAutoFillBackground(true);

  form.setContentsMargins(0, 0, 0, 0);
  if (QLayout* layout = form.layout()) {
    layout->setContentsMargins(1, 0, 1, 1);
    layout->setSpacing(0);
  }

  // A window without border is as large as its client area.
  form.resize(StartWidth, StartHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    form.move(screen->availableGeometry().topLeft());

  form.installEventFilter(this);
}

QString TWindowFrame::Caption() { return QStringLiteral("파비온 분석프로그램"); }

void TWindowFrame::FormPaint() {
  // The outermost rows and columns in the frame colour, the inside in the background. Filled
  // rather than stroked: a stroked 1-pixel outline lands half outside the window on a
  // screen that scales by 2.
  QPainter painter(&FForm);
  const int w = FForm.width(), h = FForm.height();
  painter.fillRect(QRect(0, 0, w, h), FForm.palette().color(QPalette::Window));
  for (const QRect edge : {QRect(0, 0, w, 1), QRect(0, 0, 1, h), QRect(w - 1, 0, 1, h),
                           QRect(0, h - 1, w, 1)})
    painter.fillRect(edge, SkinPictures::FrameColour);
}

void TWindowFrame::FormResize() { FForm.update(); }

bool TWindowFrame::IsMaximised() const {
  return (FForm.windowState() & Qt::WindowMaximized) != 0;
}

void TWindowFrame::ToggleMaximise() {
  if (IsMaximised()) {
    FForm.setWindowState(FForm.windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
    if (FRestoreBounds.isValid()) FForm.setGeometry(FRestoreBounds);
    return;
  }
  FRestoreBounds = FForm.geometry();
  // The work area, not the whole screen: the taskbar stays visible. Always the primary
  // screen, wherever the window was; it goes there first so that it is maximised there.
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen) FForm.setGeometry(screen->availableGeometry());
  FForm.setWindowState((FForm.windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
  if (screen) FForm.setGeometry(screen->availableGeometry());
}

void TWindowFrame::BeginMove(QPoint globalPress) {
  FMove = Move::Armed;
  FPressOffset = globalPress - FForm.pos();
}

void TWindowFrame::DragTo(QPoint globalPosition) {
  if (FMove == Move::Armed) {
    QWindow* window = FForm.windowHandle();
    FMove = window && window->startSystemMove() ? Move::System : Move::Manual;
  }
  if (FMove == Move::Manual) FForm.move(globalPosition - FPressOffset);
}

void TWindowFrame::EndMove() { FMove = Move::None; }

bool TWindowFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &FForm) {
    // The background is filled before the paint event; the frame goes on top of it and
    // the children paint over everything but the margin.
    if (event->type() == QEvent::Paint) FormPaint();
    else if (event->type() == QEvent::Resize) FormResize();
  }
  return QObject::eventFilter(watched, event);
}
