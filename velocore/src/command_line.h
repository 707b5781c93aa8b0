// The start address that the command line asks for: automatic sign-in or managed sign-in.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace CommandLine {

// The program's arguments (argv without the program name). The system has already split the
// command line, so a stretch the caller quoted keeps its blanks; double quotes that still
// reach us are dropped, as they never belong to an argument.
QStringList ArgumentsFromArgv(int argc, const char* const* argv);

// The address to load after the start address, or nothing when the start address stays.
// Throws std::out_of_range when the first argument carries the automatic sign-in marker
// but has no "//" to split at: the caller reports it and keeps the start address.
std::optional<QString> ResolveStartAddress(const QString& serviceHost,
                                           const QStringList& arguments);

}  // namespace CommandLine
