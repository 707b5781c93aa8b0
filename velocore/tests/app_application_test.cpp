// An error escaping a handler is reported, and the event loop keeps turning.
#include <gtest/gtest.h>

#include <QEvent>
#include <QTimer>
#include <stdexcept>

#include "application.h"

namespace {

// Throws only for User events; every other event goes to QObject as usual.
class TThrowingObject : public QObject {
 public:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::User) throw std::runtime_error("handler failed");
    return QObject::event(event);
  }
};

}  // namespace

TEST(AppApplication, ErrorsEscapingHandlersAreReportedAndTheLoopGoesOn) {
  // The offscreen platform lets the test run without a display. It is set before the application
  // object reads it.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "app_tests";
  char* argv[] = {name, nullptr};
  QStringList reported;
  // The handler collects each reported message in the order it arrives.
  TApplication app(argc, argv, [&](const QString& message) { reported << message; });

  TThrowingObject target;
  QEvent sent(QEvent::User);
  // A sent event is handled at once, before the loop runs; its throw is reported and sendEvent
  // answers false.
  EXPECT_FALSE(QCoreApplication::sendEvent(&target, &sent));
  // A posted event runs only inside exec, so this covers errors thrown from within the loop.
  QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
  QTimer::singleShot(0, &app, [] { throw std::logic_error("timer handler failed"); });
  bool loopWentOn = false;
  QTimer::singleShot(20, &app, [&] {
    loopWentOn = true;
    QCoreApplication::quit();
  });
  EXPECT_EQ(QApplication::exec(), 0);

  EXPECT_TRUE(loopWentOn);
  // The order follows delivery: the sent event first, then the posted one, then the 0 ms timer.
  EXPECT_EQ(reported, (QStringList{"handler failed", "handler failed", "timer handler failed"}));
}
