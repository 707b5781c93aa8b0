// Prints how fast a large download is saved through the test host (browser, saver, scripted
// dialog) from a local server: from the request to the file in place.
// Run inside the isolated runner: run_isolated.sh download_bench [megabytes] [rounds]
#include <httplib.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const size_t megabytes = args.size() > 1 ? args[1].toULong() : 256;
  const int rounds = args.size() > 2 ? args[2].toInt() : 3;
  // Converts megabytes to bytes: 256 << 20 = 268435456.
  const size_t size = megabytes << 20;
  const std::string chunk(1 << 16, 'v');

  httplib::Server server;
  // Content-Disposition makes the browser treat the response as a download. The body is the 64 KiB
  // chunk repeated. Each provider call writes at most one chunk of the remaining length, so 256 MB
  // takes 4096 writes.
  server.Get("/big", [&](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Disposition", "attachment; filename=\"big.bin\"");
    res.set_content_provider(size, "application/octet-stream",
                             [&](size_t, size_t length, httplib::DataSink& sink) {
                               return sink.write(chunk.data(), std::min(length, chunk.size()));
                             });
  });
  // Takes any free loopback port, which is passed to the host in its URL.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });

  QTemporaryDir folder;
  const QString target = folder.filePath(QStringLiteral("big.bin"));
  // Holds the save path for the host's scripted dialog; the host gets the file's name through
  // VELOCORE_SAVE_ANSWERS.
  QFile answers(folder.filePath(QStringLiteral("answers.txt")));
  answers.open(QIODevice::WriteOnly);
  answers.write(target.toUtf8());
  answers.close();

  std::printf("download of %zu MB, %d rounds\n", megabytes, rounds);
  for (int round = 0; round < rounds; ++round) {
    QProcess host;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELOCORE_SAVE_ANSWERS"), answers.fileName());
    host.setProcessEnvironment(environment);
    QElapsedTimer clock;
    qint64 requested = -1, ended = -1;
    QByteArray pending;
    // stderr is accumulated, since a marker may be split across reads. Each time is taken once, at
    // the first read where its marker has appeared.
    QObject::connect(&host, &QProcess::readyReadStandardError, [&] {
      pending += host.readAllStandardError();
      if (requested < 0 && pending.contains(" requested")) requested = clock.elapsed();
      if (ended < 0 && pending.contains(" ended")) ended = clock.elapsed();
    });
    clock.start();
    host.start(QStringLiteral(DOWNLOAD_HOST),
               {QStringLiteral("http://127.0.0.1:%1/big").arg(port)});
    // Waits at most ten minutes for the host to exit.
    host.waitForFinished(600'000);
    const bool complete = QFileInfo(target).size() == qint64(size);
    // A round counts only if both markers were seen and the file has exactly size bytes.
    if (requested < 0 || ended < 0 || !complete) {
      std::printf("round %d: failed (file %s)\n", round + 1, complete ? "complete" : "incomplete");
      continue;
    }
    // Counts only from " requested" to " ended"; e.g. 256 MB in 2.0 s prints 128.0 MB/s. The
    // host's start-up time is printed separately.
    const double seconds = double(ended - requested) / 1000.0;
    std::printf("round %d: %.2f s, %.1f MB/s (host start to request %.2f s)\n", round + 1, seconds,
                double(megabytes) / seconds, double(requested) / 1000.0);
    QFile::remove(target);
  }
  server.stop();
  serving.join();
  return 0;
}
