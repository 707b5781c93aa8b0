// The program's own save dialog, driven as a user would: what it shows, what it answers, and
// that replacing a file asks nothing more.
#include "download_ui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

namespace {

struct Seen {
  bool shown = false;
  QString nameField;
  bool modal = false;
  int questions = 0;  // any other dialog that came up, such as an overwrite question
};

// Asks through the real dialog; once it shows, types answer into its name field and confirms
// (or cancels when answer is empty). Bounded: gives up after a generous time.
QString Ask(QWidget& window, const QString& suggested, const QString& answer, Seen& seen) {
  QTimer driver;
  const QDeadlineTimer deadline(15'000);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* dialog = window.findChild<QFileDialog*>(QStringLiteral("SaveDialog"));
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != dialog) {  // an unexpected question: note it and dismiss it
      ++seen.questions;
      if (auto* other = qobject_cast<QDialog*>(modal))
        other->done(QDialog::Rejected);
      else
        modal->close();
      return;
    }
    if (deadline.hasExpired()) {
      if (dialog) dialog->reject();
      return;
    }
    if (!dialog || !dialog->isVisible() || seen.shown) return;
    seen.shown = true;
    auto* nameEdit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    seen.nameField = nameEdit ? nameEdit->text() : QStringLiteral("<no name field>");
    seen.modal = dialog->isModal() || dialog->windowModality() != Qt::NonModal;
    if (answer.isEmpty()) {
      dialog->reject();
    } else {
      nameEdit->setText(answer);
      // Queued: the driver must be free to see what the dialog does next.
      QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);  // the Save button
    }
  });
  driver.start(20);
  return DownloadUi::AskSavePath(&window, suggested);
}

TEST(SaveDialog, ShowsTheSuggestionAndAnswersThePathWithoutFurtherQuestions) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString existing = folder.filePath(QStringLiteral("분석 결과.txt"));
  {
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old");
  }
  QWidget window;
  window.show();

  struct Case {
    QString suggested;
    QString answer;  // empty: cancel
    QString expected;
  };
  // In this order: an empty suggestion must not show the name of the question before.
  const Case cases[] = {
      {QStringLiteral("분석 결과.txt"), existing, existing},  // existing file: no question
      {QString(), folder.filePath(QStringLiteral("new.bin")), folder.filePath(QStringLiteral("new.bin"))},
      {QStringLiteral("plain.bin"), QString(), QString()},
  };
  for (const Case& c : cases) {
    Seen seen;
    const QString chosen = Ask(window, c.suggested, c.answer, seen);
    SCOPED_TRACE(c.suggested.toStdString());
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.nameField.toStdString(), c.suggested.toStdString());
    EXPECT_TRUE(seen.modal);
    EXPECT_EQ(seen.questions, 0);
    EXPECT_EQ(chosen.toStdString(), c.expected.toStdString());
    EXPECT_TRUE(window.findChildren<QFileDialog*>().isEmpty());  // nothing left behind
  }
  QFile file(existing);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "old");  // the dialog only answers; the saver writes
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
