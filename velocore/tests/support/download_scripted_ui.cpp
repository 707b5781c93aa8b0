// Stand-in for the save dialog and the message box in the end-to-end tests. The answers come
// from the file named by VELOCORE_SAVE_ANSWERS, one a line, one for each question in turn (an
// empty line, or no line left, cancels). Every question and message is appended to the file
// named by VELOCORE_SAVE_LOG as "ask<TAB>suggested name" or "error<TAB>message" (line breaks
// of the message written as "\n").
#include "download_ui.h"

#include <QFile>
#include <QStringList>
#include <QtGlobal>

namespace {

int questionsAsked = 0;

void Log(const QString& kind, QString text) {
  const QString path = qEnvironmentVariable("VELOCORE_SAVE_LOG");
  if (path.isEmpty()) return;
  QFile log(path);
  if (!log.open(QIODevice::Append)) return;
  text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
  log.write((kind + QLatin1Char('\t') + text + QLatin1Char('\n')).toUtf8());
}

}  // namespace

namespace DownloadUi {

QString AskSavePath(QWidget*, const QString& suggestedName) {
  Log(QStringLiteral("ask"), suggestedName);
  QFile answers(qEnvironmentVariable("VELOCORE_SAVE_ANSWERS"));
  if (!answers.open(QIODevice::ReadOnly)) return {};
  const QStringList lines = QString::fromUtf8(answers.readAll()).split(QLatin1Char('\n'));
  const int turn = questionsAsked++;
  return turn < lines.size() ? lines[turn] : QString();
}

void ShowDownloadError(QWidget*, const QString& message) { Log(QStringLiteral("error"), message); }

}  // namespace DownloadUi
