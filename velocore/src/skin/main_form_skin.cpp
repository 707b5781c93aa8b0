/*
 * Dresses a frameless main window: the frame does the moving and maximising, the title panel
 * supplies the images, and the lower panel gets the skin colour. The constructor wires each
 * image's signals to the handlers here. A title-bar drag runs pressed, dragged and released into
 * BeginMove, DragTo and EndMove on the frame, in that order.
 */
#include "skin/main_form_skin.h"

#include <QKeySequence>
#include <QLayout>
#include <QPalette>
#include <QShortcut>
#include <QWidget>

#include "build_settings.h"
#include "error_report.h"
#include "external_browser.h"

// Parented to the form, so the skin and its connections go when the form does.
TMainFormSkin::TMainFormSkin(QWidget& form, QWidget& panel1, QWidget& panel2,
                             std::function<void()> reload)
    : QObject(&form),
      FForm(form),
      FFrame(new TWindowFrame(form)),
      FTitlePanel(new TTitlePanel(panel1)),
      FReload(std::move(reload)) {
  panel1.setFixedHeight(TTitlePanel::DesignHeight);

  QPalette palette = panel2.palette();
  palette.setColor(QPalette::Window, SkinPictures::PanelColour);
  panel2.setPalette(palette);
  // Without auto-fill, the palette's Window colour would not be painted behind panel2's children.
  panel2.setAutoFillBackground(true);
  panel2.setContentsMargins(0, 0, 0, 0);
  // A 2-pixel border on the left, right and bottom and none on top, so the browser meets the title
  // panel directly.
  if (QLayout* layout = panel2.layout()) layout->setContentsMargins(2, 0, 2, 2);

  TTitlePanel& p = *FTitlePanel;
  TWindowFrame& f = *FFrame;
  // Each handler reports its own failure and the program goes on.
  const auto guarded = [](auto handler) { return [handler] { RunReportingErrors(handler); }; };
  connect(&p.TitleBarImage(), &TSkinImage::pressed, this, [this](QPoint at) {
    RunReportingErrors([&] { TitleBarImageMouseDown(at); });
  });
  // Dragging and releasing go straight to the frame, without the error guard.
  connect(&p.TitleBarImage(), &TSkinImage::dragged, this, [&f](QPoint at) { f.DragTo(at); });
  connect(&p.TitleBarImage(), &TSkinImage::released, this, [&f] { f.EndMove(); });
  connect(&p.TitleBarImage(), &TSkinImage::doubleClicked, this,
          guarded([this] { TitleBarImageDblClick(); }));
  connect(&p.BtnMax(), &TSkinImage::clicked, this, guarded([this] { BtnMaxClick(); }));
  connect(&p.BtnMin(), &TSkinImage::clicked, this, guarded([this] { BtnMinClick(); }));
  connect(&p.BtnClose(), &TSkinImage::clicked, this, guarded([this] { BtnCloseClick(); }));
  connect(&p.LogoImage(), &TSkinImage::clicked, this, guarded([this] { LogoImageClick(); }));
  connect(&p.Image2(), &TSkinImage::clicked, this, guarded([this] { Image2Click(); }));

  // Without a system caption the window manager's close key may not reach a frameless
  // window everywhere; Alt+F4 and Ctrl+Q close it from anywhere in it, the page included.
  for (const QKeySequence& keys :
       {QKeySequence(Qt::ALT | Qt::Key_F4), QKeySequence(Qt::CTRL | Qt::Key_Q)}) {
    auto* shortcut = new QShortcut(keys, &form);
    // Active whenever any widget in the form's window has focus.
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, guarded([this] { BtnCloseClick(); }));
  }
}

void TMainFormSkin::TitleBarImageMouseDown(QPoint globalPress) { FFrame->BeginMove(globalPress); }
void TMainFormSkin::TitleBarImageDblClick() { FFrame->ToggleMaximise(); }
void TMainFormSkin::BtnMaxClick() { FFrame->ToggleMaximise(); }

void TMainFormSkin::BtnMinClick() {
  // Keeps the other state flags, such as WindowMaximized, and only adds WindowMinimized.
  FForm.setWindowState((FForm.windowState() & ~Qt::WindowActive) | Qt::WindowMinimized);
}

void TMainFormSkin::BtnCloseClick() { FForm.close(); }

QString TMainFormSkin::MakerSiteAddress() {
  return QStringLiteral("http://") + QString::fromUtf8(BuildSettings::MakerSiteHost);
}

// Whether the browser starts is not reported, and the window is left as it is.
void TMainFormSkin::LogoImageClick() { StartExternalBrowser(MakerSiteAddress()); }

void TMainFormSkin::Image2Click() {
  // When no reload function was given, the click does nothing.
  if (FReload) FReload();
}
