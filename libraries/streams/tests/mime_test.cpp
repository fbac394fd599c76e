// Base64 and quoted-printable: published vectors, round trips, agreement
// with the base64 tool, the filters' partial-input contract.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/mime.h"

namespace {

// The encoder returns a block the caller must release with Pal_Mem_free, even for empty input. The
// strlen check proves that the text is terminated and that the count leaves the terminator out.
std::string encode(const std::string &s, int lineBreaks = 0) {
  int n = -1;
  char *t = Mime_Base64_encode((const unsigned char *)s.data(), (unsigned)s.size(), &n, lineBreaks);
  EXPECT_NE(t, nullptr);
  if (t == nullptr) return "";
  std::string r(t, (size_t)n);
  EXPECT_EQ(strlen(t), (size_t)n);
  Pal_Mem_free(t);
  return r;
}

// Decoded bytes, or "<null>" when the decoder refuses the text.
std::string decode(const std::string &s) {
  // Null means refusal only: an empty text has to give a non-null block and set the count to 0.
  unsigned n = 99;
  unsigned char *b = Mime_Base64_decode(s.data(), (unsigned)s.size(), &n);
  if (b == nullptr) return "<null>";
  std::string r((const char *)b, n);
  Pal_Mem_free(b);
  return r;
}

// Unlike the Base64 decoder, this one is expected to return a block for malformed text too.
std::string qpDecode(const std::string &s) {
  int n = -1;
  unsigned char *b = Mime_QuotedPrintable_decode(s.data(), (unsigned)s.size(), &n);
  EXPECT_NE(b, nullptr);
  std::string r((const char *)b, (size_t)n);
  Pal_Mem_free(b);
  return r;
}

// Runs a filter over the input in chunks, carrying unconsumed input over,
// with an output buffer of outCap bytes.
template <typename Count, typename Filter>
std::string runFilter(Filter filter, const std::string &input, size_t chunk, unsigned outCap) {
  // Count is a template parameter because the Base64 filter reports consumed input as int and the
  // quoted-printable one as unsigned. Whatever the filter still holds back at the end is appended
  // after a "|", so "wait=A" gives "wait|=A".
  std::string result, pending;
  size_t pos = 0;
  std::vector<unsigned char> out(outCap);
  for (int guard = 0; guard < 100000; guard++) {
    if (pos < input.size()) {
      pending += input.substr(pos, chunk);
      pos += chunk;
    }
    Count consumed = 0;
    int produced = 0;
    EXPECT_EQ(filter(pending.data(), (unsigned)pending.size(), out.data(), outCap, &consumed, &produced), 0);
    result.append((const char *)out.data(), (size_t)produced);
    pending.erase(0, (size_t)consumed);
    // A call without progress ends the loop only once all input has been supplied. Before that it
    // is normal: with one-character chunks a Base64 group needs four calls before anything is
    // consumed.
    if (pos >= input.size() && consumed == 0 && produced == 0) break;
  }
  return result + (pending.empty() ? "" : "|" + pending);
}

std::string shell(const std::string &cmd, const std::string &input) {
  char path[] = "/tmp/mime_testXXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, input.data(), input.size()), (ssize_t)input.size());
  close(fd);
  // The redirection comes first so that in a pipeline such as "tr ... | base64 -d" it feeds the
  // first command; at the end it would bind to the last one.
  std::string full = std::string("< ") + path + " " + cmd;
  FILE *p = popen(full.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  unlink(path);
  return out;
}

} // namespace

TEST(Base64, Rfc4648Vectors) {
  static const char *cases[][2] = {{"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},
                                   {"foo", "Zm9v"},   {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                                   {"foobar", "Zm9vYmFy"}};
  for (auto &c : cases) {
    EXPECT_EQ(encode(c[0]), c[1]);
    EXPECT_EQ(decode(c[1]), c[0]);
  }
}

// A count of 0 encodes like 1. The bytes past count must not leak in: 0xFF alone gives the sextets
// 63 and 48, "/w", whereas mixing in bits of 0xEE would make the second one 62, "+".
TEST(Base64, EncodeblockCounts) {
  const unsigned char in[3] = {0xFF, 0xEE, 0xDD};
  char out[4];
  static const char *expected[] = {"/w==", "/w==", "/+4=", "/+7d"};
  for (unsigned count = 0; count <= 3; count++) {
    Mime_Base64_encodeblock(in, out, count);
    EXPECT_EQ(std::string(out, 4), expected[count]) << count;
  }
}

// 57 bytes are 19 groups, or 76 characters. A break also follows the last, shorter line, and empty
// input gets none.
TEST(Base64, LineBreaksEvery76Characters) {
  std::string data(57 * 2 + 1, 'x'); // two full lines and one group
  std::string text = encode(data, 1);
  ASSERT_EQ(text.size(), 76u + 2 + 76 + 2 + 4 + 2);
  EXPECT_EQ(text.substr(76, 2), "\r\n");
  EXPECT_EQ(text.substr(154, 2), "\r\n");
  EXPECT_EQ(text.substr(160), "\r\n");
  EXPECT_EQ(encode(std::string(57, 'x'), 1).size(), 78u); // no doubled break
  EXPECT_EQ(encode("", 1), "");
  EXPECT_EQ(decode(text), data);
}

// The one-shot decoder skips CR and LF but refuses a space, and it stops at the first padded
// group. Bits left over before the padding are dropped: in "Zm9=" the 9 is 61, whose top four bits
// complete the 'o' and whose low two vanish. In "Z===" the Z is 25, and 25 << 2 is 0x64.
TEST(Base64, DecodeEdgeCases) {
  static const struct {
    const char *text, *result;
  } cases[] = {
      {"Zm9v\r\nYmFy", "foobar"},
      {"Zm9vYg==ignored", "foob"},
      {"Zm9=", "fo"},
      {"Zm===", "f"},     // the fifth character follows a padded group
      {"Zg==", "f"},
      {"Z===", "\x64"},   // three pads: one byte
      {"====", "<null>"}, // four pads
      {"Zm9", "<null>"},  // incomplete group
      {"Zm=v", "<null>"}, // data after a pad
      {"Zm 9v", "<null>"},
  };
  for (auto &c : cases) EXPECT_EQ(decode(c.text), c.result) << c.text;
}

TEST(Base64, AgreesWithBase64Tool) {
  std::string data;
  srand(7);
  for (int i = 0; i < 5000; i++) data += (char)(rand() & 0xFF);
  // 56, 57 and 58 lie on either side of one full output line.
  for (size_t n : {0u, 1u, 2u, 3u, 56u, 57u, 58u, 5000u}) {
    std::string piece = data.substr(0, n);
    std::string tool = shell("base64 -w0", piece);
    EXPECT_EQ(encode(piece), tool) << n;
    EXPECT_EQ(decode(shell("base64", piece)), piece) << n; // LF-broken lines
    std::string broken = encode(piece, 1), plain;
    for (char ch : broken)
      if (ch != '\r' && ch != '\n') plain += ch;
    EXPECT_EQ(plain, tool);
    // Removing the CRs leaves the LF line breaks the tool itself writes.
    EXPECT_EQ(shell("tr -d '\\r' | base64 -d", broken), piece);
  }
}

TEST(Base64, FilterInChunksEqualsOneShot) {
  std::string data;
  // 31 is odd, so any 256 consecutive values of i produce every byte value once.
  for (int i = 0; i < 300; i++) data += (char)(i * 31);
  std::string text = encode(data, 1);
  for (size_t chunk : {1u, 3u, 5u, 77u, 1000u})
    for (unsigned cap : {3u, 4u, 64u}) // a group is written whole
      EXPECT_EQ(runFilter<int>(Mime_Base64_filter, text, chunk, cap), data) << chunk << "/" << cap;
  // The filter skips spaces and goes on after a padded group, where the one-shot decoder would
  // stop.
  EXPECT_EQ(runFilter<int>(Mime_Base64_filter, "  Zg==  Zm8=", 100, 10), "ffo");
}

TEST(Base64, FilterKeepsPartialGroupsAndNeverOverruns) {
  unsigned char out[8];
  memset(out, 0xAA, sizeof out);
  int consumed = -1, produced = -1;
  Mime_Base64_filter(" \r\nZm9vYm", 9, out, 8, &consumed, &produced);
  // Three skipped characters and one group of four make 7.
  EXPECT_EQ(consumed, 7); // "Ym" waits for more input
  EXPECT_EQ(produced, 3);
  EXPECT_EQ(std::string((char *)out, 3), "foo");
  Mime_Base64_filter("Zm9v", 4, out, 2, &consumed, &produced);
  EXPECT_EQ(consumed, 0); // a three-byte group does not fit in two
  EXPECT_EQ(produced, 0);
  EXPECT_EQ(out[2], 'o'); // untouched from before
  Mime_Base64_filter("\r\n", 2, out, 8, &consumed, &produced);
  // Skipped line breaks count as consumed even when nothing is produced, so they do not pile up in
  // the caller's pending input.
  EXPECT_EQ(consumed, 2);
  EXPECT_EQ(produced, 0);
}

// Blanks before a line break vanish together with the CR, but blanks at the very end stay. Only
// upper-case hex digits form an escape, a doubled dot after a soft break becomes one, and raw
// control or high bytes are dropped.
TEST(QuotedPrintable, DecodeCases) {
  static const struct {
    const char *text, *result;
  } cases[] = {
      {"caf=E9", "caf\xe9"},
      {"a=3Db", "a=b"},
      {"soft=\r\nbreak", "softbreak"},
      {"soft=\r\n..dot", "soft.dot"},
      {"trail  \r\nnext", "trail\nnext"},
      {"trail \t\nnext", "trail\nnext"},
      {"keep  x", "keep  x"},
      {"end  ", "end  "},
      {"lower=e9", "lowere9"}, // '=' followed by other: the next byte written
      {"x=", "x"},
      {"x=A", "xA"},
      {"\x01\x80ok", "ok"},
  };
  for (auto &c : cases) EXPECT_EQ(qpDecode(c.text), c.result) << c.text;
}

TEST(QuotedPrintable, DecodeShrinksLargeSlack) {
  std::string text(2000, ' ');
  text += "\n";
  EXPECT_EQ(qpDecode(text), "\n");
}

// Differs from the one-shot decoder in that an unfinished escape or trailing blanks stay
// unconsumed, since later input may complete them. A CR is skipped even inside an escape, and a
// line break after "=E" discards both characters. No state argument passes between calls, so
// chunks of 1 and 100 have to give the same result.
TEST(QuotedPrintable, FilterCases) {
  static const struct {
    const char *text, *result;
  } cases[] = {
      {"caf=E9\n", "caf\xe9\n"},
      {"a=\r\nb", "ab"},
      {"a=\nb", "ab"},
      {"a=E\r9b", "a\xe9" "b"},
      {"a=Eb", "a=Eb"},
      {"a=E\nb", "ab"},
      {"a=xb", "axb"},
      {"sp  \nx", "sp\nx"},
      {"sp  \r\nx", "sp\nx"},
      {"sp \tx", "sp \tx"},
      {"cr\rdropped\x01", "crdropped"},
      {"wait=", "wait|="},
      {"wait=A", "wait|=A"},
      {"wait  ", "wait|  "},
  };
  for (auto &c : cases)
    for (unsigned cap : {2u, 100u}) // "=" and a digit are written together
      for (size_t chunk : {1u, 100u})
        EXPECT_EQ(runFilter<unsigned>(Mime_QuotedPrintable_filter, c.text, chunk, cap), c.result)
            << c.text << " cap " << cap << " chunk " << chunk;
}

namespace {

// A quoted-printable encoder for round trips: lines of at most 76
// characters with soft breaks; with binary set every CR and LF is escaped,
// otherwise CR LF pairs stay hard line breaks. Blanks before a line break
// or at the end, '=', '.' at a line start and bytes outside 33..126 are
// escaped.
std::string qpEncode(const std::string &in, bool binary) {
  static const char hexDigits[] = "0123456789ABCDEF";
  std::string out;
  size_t lineLength = 0;
  for (size_t i = 0; i < in.size(); i++) {
    unsigned char c = (unsigned char)in[i];
    if (!binary && c == '\r' && i + 1 < in.size() && in[i + 1] == '\n') {
      out += "\r\n";
      lineLength = 0;
      i++;
      continue;
    }
    bool blank = c == ' ' || c == '\t';
    // In binary mode a following CR becomes "=0D", so a blank before it does not end the line and
    // may stay literal.
    bool lastOnLine = i + 1 == in.size() || (!binary && in[i + 1] == '\r');
    std::string piece;
    if ((c >= 33 && c <= 126 && c != '=' && !(c == '.' && lineLength == 0)) || (blank && !lastOnLine))
      piece = std::string(1, (char)c);
    else
      piece = std::string("=") + hexDigits[c >> 4] + hexDigits[c & 15];
    // 75 leaves room for the "=" of the soft break, which keeps lines within 76. The check covers
    // the whole piece, so an escape is never split: at length 73 a three-character "=E9" moves to
    // the next line.
    if (lineLength + piece.size() > 75) {
      out += "=\r\n";
      lineLength = 0;
      // The dot was judged while in mid-line, but the break has just put it at a line start, where
      // it needs escaping.
      if (piece == ".") piece = "=2E";
    }
    out += piece;
    lineLength += piece.size();
  }
  return out;
}

} // namespace

TEST(QuotedPrintable, RoundTrips) {
  std::string binary;
  srand(11);
  for (int i = 0; i < 3000; i++) binary += (char)(rand() & 0xFF);
  std::string text;
  const char *words[] = {"alpha", " ", "\t", "caf\xe9", "=", "..", "\r\n", "  \r\n", "x"};
  for (int i = 0; i < 2000; i++) text += words[rand() % 9];

  // Every CR and LF is escaped here, so both decoders must return the identical bytes.
  std::string encoded = qpEncode(binary, true);
  EXPECT_EQ(qpDecode(encoded), binary);
  for (size_t chunk : {1u, 7u, 4096u})
    EXPECT_EQ(runFilter<unsigned>(Mime_QuotedPrintable_filter, encoded, chunk, 64), binary) << chunk;

  // Hard line breaks stay literal here. The one-shot decoder keeps their CR because the encoder
  // escapes any blank in front of them.
  encoded = qpEncode(text, false);
  EXPECT_EQ(qpDecode(encoded), text);
  std::string lfText; // the filter keeps LF and drops CR
  for (char ch : text)
    if (ch != '\r') lfText += ch;
  for (size_t chunk : {1u, 7u, 4096u})
    EXPECT_EQ(runFilter<unsigned>(Mime_QuotedPrintable_filter, encoded, chunk, 64), lfText) << chunk;
}
