// Linked into the end-to-end variant only. When VELOCORE_TEST_MESSAGES names a file, every
// message box the program shows is written to it (one line: its text) and answered with OK,
// so a test can observe boxes that would otherwise block the program. With
// VELOCORE_TEST_RELOAD set, the main window reloads once after its first page has loaded,
// as its reload button would.
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <memory>
#include <QMessageBox>
#include <QTimer>
#include <QWebEngineView>
#include <QWidget>

#include "main_form.h"

namespace {

void ReloadOnceAfterFirstLoad() {
  static bool hooked = false;
  if (hooked || !qEnvironmentVariableIsSet("VELOCORE_TEST_RELOAD")) return;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* form = qobject_cast<TMainForm*>(widget);
    if (form == nullptr) continue;
    hooked = true;
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&form->chrome(), &QWebEngineView::loadFinished, form,
                                   [form, connection](bool) {
                                     QObject::disconnect(*connection);
                                     form->Reload();
                                   });
  }
}

void InstallTestHooks() {
  const QString path = qEnvironmentVariable("VELOCORE_TEST_MESSAGES");
  auto* timer = new QTimer(QCoreApplication::instance());
  QObject::connect(timer, &QTimer::timeout, [path] {
    ReloadOnceAfterFirstLoad();
    if (path.isEmpty()) return;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (box == nullptr || !box->isVisible() || box->property("answered").toBool()) continue;
      box->setProperty("answered", true);
      QFile record(path);
      if (record.open(QIODevice::WriteOnly | QIODevice::Append))
        record.write(box->text().replace(QLatin1Char('\n'), QLatin1Char(' ')).toUtf8() + '\n');
      record.close();
      box->done(QMessageBox::Ok);
    }
  });
  timer->start(50);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallTestHooks)
