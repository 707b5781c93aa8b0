/*
 * Table-driven tests fix how MyUtils replaces and splits UTF-16 text. Each case holds its inputs
 * and expected result as char16_t literals, which are converted to QString at the check. The input
 * text is streamed with any failure, so the failing row can be found. SplitIntoList is checked
 * separately for replacing the caller's list rather than appending to it.
 */
#include "my_utils.h"

#include <gtest/gtest.h>

namespace {

struct ReplaceCase {
  const char16_t* oldPattern;
  const char16_t* newPattern;
  const char16_t* text;
  const char16_t* expected;
};

TEST(ReplaceAll, Table) {
  const ReplaceCase cases[] = {
      {u"a", u"b", u"banana", u"bbnbnb"},
      {u"aa", u"a", u"aaaa", u"aa"},          // no overlaps, inserted text not searched again
      {u"a", u"aa", u"aba", u"aabaa"},
      {u"A", u"x", u"aA", u"ax"},             // case-sensitive
      {u"", u"x", u"abc", u"abc"},            // empty pattern: unchanged
      {u"a", u"x", u"", u""},
      {u"//", u"\r\n", u"http://h//x", u"http:\r\nh\r\nx"},
      {u"분석", u"-", u"파비온 분석프로그램", u"파비온 -프로그램"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MyUtils::ReplaceAll(QString::fromUtf16(c.oldPattern), QString::fromUtf16(c.newPattern),
                                  QString::fromUtf16(c.text)),
              QString::fromUtf16(c.expected))
        << QString::fromUtf16(c.text).toStdString();
  }
}

struct SplitCase {
  const char16_t* delimiter;
  const char16_t* text;
  // Comparing a QStringList checks the number of pieces, including empty ones.
  QStringList expected;
};

// Line breaks \n, \r and \r\n split as the delimiter does. One break at the end adds no piece, and
// empty text gives no pieces.
TEST(SplitToNewList, Table) {
  const SplitCase cases[] = {
      {u"-", u"A-B-C", {"A", "B", "C"}},
      {u"-", u"A--B", {"A", "", "B"}},
      {u"-", u"A-", {"A"}},                   // a break at the very end adds no line
      {u"-", u"-A", {"", "A"}},
      {u"-", u"AB", {"AB"}},
      {u"-", u"", {}},
      {u"-", u"-", {""}},
      {u"//", u"http://h/auth/auto/r//x", {"http:", "h/auth/auto/r", "x"}},
      {u"//", u"https://h//", {"https:", "h"}},
      {u"-", u"a\nb\rc\r\nd", {"a", "b", "c", "d"}},   // existing breaks split too
      {u"-", u"a\r\r\nb", {"a", "", "b"}},
      {u"", u"a-b", {"a-b"}},
      {u"ab", u"xaby", {"x", "y"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MyUtils::SplitToNewList(QString::fromUtf16(c.delimiter), QString::fromUtf16(c.text)),
              c.expected)
        << QString::fromUtf16(c.text).toStdString();
  }
}

TEST(SplitIntoList, DiscardsEarlierLines) {
  QStringList list{"old", "lines"};
  MyUtils::SplitIntoList("-", "x-y", list);
  EXPECT_EQ(list, (QStringList{"x", "y"}));
  // Empty text leaves the list empty, not holding one empty piece.
  MyUtils::SplitIntoList("-", "", list);
  EXPECT_TRUE(list.isEmpty());
}

}  // namespace
