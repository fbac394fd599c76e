// Reading the word boxes out of pdftotext's -bbox and -bbox-layout output.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "tests/pdftotext_words.h"

namespace {

TEST(PdfTextWords, WordsKeepTheirPageBoxAndTextAndStopAtAnOpenWord) {
  // A word before any page, layout elements whose own boxes must not leak
  // into the words', a word lacking an attribute, a second page and a
  // last word left open.
  const std::string xhtml =
      "<doc>\n<word xMin=\"1.0\" yMin=\"2.0\" xMax=\"3.0\" yMax=\"4.0\">early</word>\n"
      "<page width=\"612.000000\" height=\"792.000000\">\n"
      "<flow><block xMin=\"70\" yMin=\"71\" xMax=\"72\" yMax=\"73\"><line xMin=\"80\" yMin=\"81\">\n"
      "<word xMin=\"10.500000\" yMin=\"20.250000\" xMax=\"30.000000\" yMax=\"40.000000\">A&amp;B</word>\n"
      "<word xMin=\"11\" yMin=\"12\" xMax=\"13\">short</word>\n"
      "</line></block></flow>\n</page>\n"
      "<page width=\"595.000000\" height=\"842.000000\">\n"
      "<word xMin=\"5\" yMin=\"6\" xMax=\"7\" yMax=\"8\">two</word>\n"
      "<word xMin=\"9\" yMin=\"9\" xMax=\"9\" yMax=\"9\">open\n</page>\n</doc>\n";
  double width = -1;
  std::vector<PdfTextWord> words = PdfTextWords_parse(xhtml, &width);
  EXPECT_EQ(width, 612.0);
  struct Expected {
    int page;
    const char *text;
    double x0, y0, x1, y1;
  };
  const Expected expected[] = {{-1, "early", 1, 2, 3, 4},
                               {0, "A&amp;B", 10.5, 20.25, 30, 40},
                               {0, "short", 11, 12, 13, 0},
                               {1, "two", 5, 6, 7, 8}};
  ASSERT_EQ(words.size(), std::size(expected));
  for (size_t i = 0; i < words.size(); i++) {
    const Expected &e = expected[i];
    EXPECT_EQ(words[i].page, e.page) << i;
    EXPECT_EQ(words[i].text, e.text) << i;
    EXPECT_EQ(words[i].x0, e.x0) << i;
    EXPECT_EQ(words[i].y0, e.y0) << i;
    EXPECT_EQ(words[i].x1, e.x1) << i;
    EXPECT_EQ(words[i].y1, e.y1) << i;
  }
}

TEST(PdfTextWords, NoOutputGivesNoWordsAndNoPageWidth) {
  double width = -1;
  EXPECT_TRUE(PdfTextWords_parse("", &width).empty());
  EXPECT_EQ(width, 0.0);
  EXPECT_TRUE(PdfTextWords_parse("<page width=\"100\"", nullptr).empty());
  EXPECT_TRUE(PdfTextWords_run("exit 1", &width).empty());
  EXPECT_EQ(width, 0.0);
}

} // namespace
