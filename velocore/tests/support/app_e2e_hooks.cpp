// Linked into the end-to-end variant only. When VELOCORE_TEST_MESSAGES names a file, every
// message box the program shows is written to it (one line: its text) and answered with OK,
// so a test can observe boxes that would otherwise block the program.
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

namespace {

void AnswerMessageBoxes() {
  const QString path = qEnvironmentVariable("VELOCORE_TEST_MESSAGES");
  if (path.isEmpty()) return;
  auto* timer = new QTimer(QCoreApplication::instance());
  QObject::connect(timer, &QTimer::timeout, [path] {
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

Q_COREAPP_STARTUP_FUNCTION(AnswerMessageBoxes)
