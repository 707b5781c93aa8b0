// String helpers shared by the command-line start address and the portal address.
#pragma once

#include <QString>
#include <QStringList>

namespace MyUtils {

// Every occurrence of oldPattern in text replaced by newPattern: case-sensitive, left to
// right, no overlaps, inserted text not searched again. Empty oldPattern or text: unchanged.
QString ReplaceAll(const QString& oldPattern, const QString& newPattern, const QString& text);

// Every delimiter becomes a line break, then the text is cut into lines at CR LF, lone CR or
// lone LF. A break at the very end adds no empty line; an empty text gives no lines.
QStringList SplitToNewList(const QString& delimiter, const QString& text);

// As SplitToNewList, into a given list whose earlier lines are discarded.
void SplitIntoList(const QString& delimiter, const QString& text, QStringList& list);

}  // namespace MyUtils
