// A stand-in browser for the pipe's own tests: reads NUL-ended commands on descriptor 3 and
// answers on descriptor 4 in awkward ways, chosen by the command's method.
//   Test.echo    an event, an answer with a wrong id, then the answer ({"echo": params}),
//                written a few bytes at a time
//   Test.slow    the answer after 700 ms
//   Test.fail    an error answer (code -32000, "nope")
//   Test.quit    ends without answering
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <string>
#include <thread>

namespace {

void Write(const std::string& bytes, size_t step) {
  for (size_t at = 0; at < bytes.size(); at += step) {
    size_t n = std::min(step, bytes.size() - at);
    if (write(4, bytes.data() + at, n) != static_cast<ssize_t>(n)) _exit(2);
    if (step < bytes.size()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::string Message(const QJsonObject& object) {
  std::string text = QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
  text.push_back('\0');
  return text;
}

}  // namespace

int main() {
  std::string buffer;
  char chunk[4096];
  for (;;) {
    size_t end;
    while ((end = buffer.find('\0')) == std::string::npos) {
      ssize_t n = read(3, chunk, sizeof chunk);
      if (n <= 0) return 0;  // pipe closed: leave, as the browser does
      buffer.append(chunk, static_cast<size_t>(n));
    }
    QJsonObject command =
        QJsonDocument::fromJson(QByteArray(buffer.data(), static_cast<qsizetype>(end))).object();
    buffer.erase(0, end + 1);
    const int id = command["id"].toInt();
    const QString method = command["method"].toString();
    if (method == "Test.echo") {
      Write(Message({{"method", "Test.event"}, {"params", QJsonObject{}}}), 1000);
      Write(Message({{"id", id + 1000}, {"result", QJsonObject{{"wrong", true}}}}), 1000);
      Write(Message({{"id", id}, {"result", QJsonObject{{"echo", command["params"]}}}}), 3);
    } else if (method == "Test.slow") {
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      Write(Message({{"id", id}, {"result", QJsonObject{{"slow", true}}}}), 1000);
    } else if (method == "Test.fail") {
      Write(Message({{"id", id}, {"error", QJsonObject{{"code", -32000}, {"message", "nope"}}}}),
            1000);
    } else if (method == "Test.quit") {
      return 0;
    }
  }
}
