/*
 * Turns the program's arguments into an optional address to load. An argument carrying the
 * automatic sign-in marker keeps what follows its "//", and two plain arguments build a managed
 * sign-in path.
 */
#include "command_line.h"

#include <stdexcept>

#include "my_utils.h"

namespace CommandLine {

QStringList ArgumentsFromArgv(int argc, const char* const* argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i)
    arguments << QString::fromLocal8Bit(argv[i]).remove(QLatin1Char('"'));
  return arguments;
}

std::optional<QString> ResolveStartAddress(const QString& serviceHost,
                                           const QStringList& arguments) {
  // value() gives an empty string for a missing argument, so with fewer than two arguments and no
  // marker the result is nullopt.
  const QString a1 = arguments.value(0);
  const QString a2 = arguments.value(1);
  const QString marker = serviceHost + QStringLiteral("/auth/auto/");
  if (a1.contains(marker, Qt::CaseSensitive)) {
    QStringList pieces;
    MyUtils::SplitIntoList(QStringLiteral("//"), a1, pieces);
    if (pieces.size() < 2) throw std::out_of_range("List index out of bounds (1)");
    return QStringLiteral("http://") + pieces.at(1);
  }
  if (!a1.isEmpty() && !a2.isEmpty())
    return QStringLiteral("http://") + serviceHost + QStringLiteral("/auth/mngauto/") + a1 +
           QLatin1Char('/') + a2;
  return std::nullopt;
}

}  // namespace CommandLine
