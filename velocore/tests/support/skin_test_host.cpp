// A window of the main form's shape with the skin, for screenshots under a real X server and
// window manager. Options: --maximised (toggles maximise once shown). Runs until closed.
#include <QApplication>
#include <QTimer>

#include "skin_test_form.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(TWindowFrame::Caption());
  TSkinTestForm form;
  form.show();
  form.Chrome->setFocus();
  if (app.arguments().contains(QStringLiteral("--maximised")))
    QTimer::singleShot(200, &form, [&form] { form.Skin->BtnMaxClick(); });
  return app.exec();
}
