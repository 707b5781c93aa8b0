/*
 * Wraps event delivery so that any exception escaping a handler reaches the reporter as text, and
 * that event then counts as unhandled.
 */
#include "application.h"

#include <exception>
#include <utility>

#include "error_report.h"

TApplication::TApplication(int& argc, char** argv, TReporter reporter)
    : QApplication(argc, argv), FReporter(std::move(reporter)) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    FReporter(DescribeError(error));
  } catch (...) {
    FReporter(QStringLiteral("Unknown error"));
  }
  return false;
}
