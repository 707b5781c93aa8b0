// The application object. An error that escapes an event handler is reported to the user and
// the program goes on, instead of unwinding through the toolkit and the engine.
#pragma once

#include <QApplication>
#include <QString>
#include <functional>

class TApplication : public QApplication {
 public:
  using TReporter = std::function<void(const QString& message)>;

  // reporter: how an escaped error reaches the user (a message box in the program).
  TApplication(int& argc, char** argv, TReporter reporter);

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  TReporter FReporter;
};
