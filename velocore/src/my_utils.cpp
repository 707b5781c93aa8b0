/*
 * Does case-sensitive replacement and line splitting, in which each delimiter is first turned into
 * CR LF so that one loop cuts at every kind of break.
 */
#include "my_utils.h"

namespace MyUtils {

QString ReplaceAll(const QString& oldPattern, const QString& newPattern, const QString& text) {
  if (oldPattern.isEmpty() || text.isEmpty()) return text;
  QString result = text;
  return result.replace(oldPattern, newPattern, Qt::CaseSensitive);
}

QStringList SplitToNewList(const QString& delimiter, const QString& text) {
  QStringList lines;
  SplitIntoList(delimiter, text, lines);
  return lines;
}

void SplitIntoList(const QString& delimiter, const QString& text, QStringList& list) {
  list.clear();
  const QString broken = ReplaceAll(delimiter, QStringLiteral("\r\n"), text);
  qsizetype start = 0;
  qsizetype i = 0;
  const qsizetype n = broken.size();
  while (i < n) {
    const QChar c = broken.at(i);
    if (c == u'\r' || c == u'\n') {
      list.append(broken.mid(start, i - start));
      // A CR LF pair is one break, so "12-A" with delimiter "-" becomes "12\r\nA" and gives ["12",
      // "A"], with no empty line between them.
      if (c == u'\r' && i + 1 < n && broken.at(i + 1) == u'\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  // Keeps a last piece that has no break after it; "a\n" gives only ["a"].
  if (start < n) list.append(broken.mid(start));
}

}  // namespace MyUtils
