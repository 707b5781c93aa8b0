/*
 * Shows failures in a critical message box titled with the application's display name, and reads
 * exception texts as UTF-8.
 */
#include "error_report.h"

#include <QApplication>
#include <QMessageBox>

void ReportError(const QString& message) {
  QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(),
                        message);
}

QString DescribeError(const std::exception& error) { return QString::fromUtf8(error.what()); }
