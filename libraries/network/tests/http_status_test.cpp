// The status line of an HTTP answer, read alone: its code, or none.
#include <gtest/gtest.h>
#include <string.h>

#include "libraries/network/http_internal.h"

namespace {

// The status code of a status line: three digits from 100 to 599 after
// "HTTP/1.x" and one space, then a space or the line's end; 0 otherwise.
TEST(HttpStatusLine, OnlyThreeDigitsInRangeAreAStatus) {
  const struct {
    const char *line;
    int status;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\n", 200},
      {"HTTP/1.0 404 Not Found\r\n", 404},
      {"HTTP/1.1 100 Continue\r\n", 100},
      {"HTTP/1.1 599 Odd\r\n", 599},
      {"HTTP/1.1 204\r\n", 204},
      {"HTTP/1.1 301\n", 301},
      {"HTTP/1.1 200", 200},
      {"HTTP/1.1 99999999999 OK\r\n", 0},
      {"HTTP/1.1 2000 OK\r\n", 0},
      {"HTTP/1.1 999 OK\r\n", 0},
      {"HTTP/1.1 600 OK\r\n", 0},
      {"HTTP/1.1 099 OK\r\n", 0},
      {"HTTP/1.1 000 OK\r\n", 0},
      {"HTTP/1.1 20 OK\r\n", 0},
      {"HTTP/1.1 2x0 OK\r\n", 0},
      {"HTTP/1.1 200x OK\r\n", 0},
      {"HTTP/1.1  200 OK\r\n", 0},
      {"HTTP/1.1 -20 OK\r\n", 0},
      {"HTTP/2.0 200 OK\r\n", 0},
      {"ICY 200 OK\r\n", 0},
  };
  for (const auto &c : cases) EXPECT_EQ(httpVeneer_statusCode(c.line, (int)strlen(c.line)), c.status) << c.line;
  EXPECT_EQ(httpVeneer_statusCode(nullptr, 0), 0);
}

} // namespace
