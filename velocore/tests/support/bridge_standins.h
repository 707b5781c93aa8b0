// Recording stand-ins for the desktop's document handler (xdg-open) and the external browser
// (chromium), put first on PATH. Each start writes its arguments, NUL-separated, to a file of
// its own in the records folder.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <map>

class TBridgeStandIns {
 public:
  TBridgeStandIns() {
    const QString bin = FDir.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    QDir().mkpath(Records());
    for (const char* name : {"xdg-open", "chromium"}) {
      QFile script(bin + QLatin1Char('/') + QLatin1String(name));
      script.open(QIODevice::WriteOnly);
      script.write(
          "#!/bin/sh\n"
          "f=\"$BRIDGE_RECORDS/$(basename \"$0\").$$\"\n"
          "printf '%s\\0' \"$@\" > \"$f.tmp\" && mv \"$f.tmp\" \"$f\"\n");
      script.close();
      script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    qputenv("BRIDGE_RECORDS", Records().toLocal8Bit());
    qputenv("PATH", bin.toLocal8Bit() + ':' + qgetenv("PATH"));
  }

  QString Records() const { return FDir.filePath(QStringLiteral("records")); }

  // Every start so far: program name -> argument lists (in no particular order).
  std::multimap<QString, QStringList> Starts() const {
    std::multimap<QString, QStringList> starts;
    for (const QString& file : QDir(Records()).entryList({QStringLiteral("*")}, QDir::Files)) {
      if (file.endsWith(QLatin1String(".tmp"))) continue;
      QFile record(QDir(Records()).filePath(file));
      record.open(QIODevice::ReadOnly);
      QStringList arguments = QString::fromUtf8(record.readAll()).split(QChar(0));
      arguments.removeLast();  // after the last argument's terminator
      starts.emplace(file.section(QLatin1Char('.'), 0, -2), arguments);
    }
    return starts;
  }

  // Waits (bounded) until count starts are recorded; answers the starts seen.
  std::multimap<QString, QStringList> WaitForStarts(std::size_t count, int timeoutMs = 15000) {
    QDeadlineTimer deadline(timeoutMs);
    auto starts = Starts();
    while (starts.size() < count && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(20);
      starts = Starts();
    }
    return starts;
  }

  void Clear() {
    QDir records(Records());
    for (const QString& file : records.entryList(QDir::Files)) records.remove(file);
  }

 private:
  QTemporaryDir FDir;
};
