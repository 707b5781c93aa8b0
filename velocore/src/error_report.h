// How the program tells the user about a failure: a modal message box over the active
// window. An error that escapes a handler ends up here instead of unwinding further.
#pragma once

#include <QString>
#include <exception>
#include <utility>

// A modal error message over the active window (or on its own when there is none).
void ReportError(const QString& message);

// Text for an error caught by a handler.
QString DescribeError(const std::exception& error);

// Runs a handler; an exception that escapes it is reported and swallowed. Answers whether
// the handler finished without one.
template <class Handler>
bool RunReportingErrors(Handler&& handler) noexcept {
  try {
    std::forward<Handler>(handler)();
    return true;
  } catch (const std::exception& error) {
    ReportError(DescribeError(error));
  } catch (...) {
    ReportError(QStringLiteral("Unknown error"));
  }
  return false;
}
