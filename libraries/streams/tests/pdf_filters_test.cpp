// PDF decode filters: the worked examples, round trips through a test LZW
// encoder, sources that pause or dribble, and damaged input that must end
// with an error or the end of data, never a read past the end.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/pdf_filters.h"

namespace {

enum Kind { Hex, A85, Lzw, Lzw0, Rle };

int make(Kind k, EStream *src, EStream **out) {
  switch (k) {
  case Hex:
    return EStream_createASCIIHexDecode(src, out);
  case A85:
    return EStream_createASCII85Decode(src, out);
  case Lzw:
    return EStream_createLZWDecode(src, out, 1);
  case Lzw0:
    return EStream_createLZWDecode(src, out, 0);
  default:
    return EStream_createRLEDecode(src, out);
  }
}

struct Decoded {
  std::string bytes;
  int error;
};

// Reads the filter to its end through the byte contract; the error is the
// one recorded when the data stopped.
Decoded readAll(EStream *f) {
  Decoded d{"", 0};
  for (int guard = 0; guard < 10000000; guard++) {
    int c = EStream_getByte(f);
    if (c == -2) continue;
    if (c < 0) break;
    d.bytes += (char)c;
  }
  d.error = EStream_lastError(f);
  return d;
}

Decoded decode(Kind k, const std::string &input) {
  std::vector<unsigned char> exact(input.begin(), input.end()); // exact size for ASan
  EStream *src = EStream_fromMemory(exact.data(), exact.size());
  EStream *f = nullptr;
  EXPECT_EQ(make(k, src, &f), 0);
  Decoded d = readAll(f);
  EStream_destroy(f);
  EStream_destroy(src);
  return d;
}

// A source that hands out one byte per refill and pauses before each.
struct Dribble {
  EStream head;
  std::string data;
  size_t pos;
  bool pauseNext;
  unsigned char byte;
};
int dribbleNext(EStream *s) {
  Dribble *d = (Dribble *)s;
  if (d->pauseNext) {
    d->pauseNext = false;
    return -2;
  }
  d->pauseNext = true;
  if (d->pos >= d->data.size()) return -1;
  d->byte = (unsigned char)d->data[d->pos++];
  d->head.cursor = d->head.end = &d->byte + 1;
  return d->byte;
}
int noMeta(EStream *, int, void *) { return EStream_Error_MetaNotSupported; }
void noDestroy(EStream *) {}

Decoded decodeDribbled(Kind k, const std::string &input) {
  Dribble d{};
  d.head.nextAndFillBuf = dribbleNext;
  d.head.destroy = noDestroy;
  d.head.meta = noMeta;
  d.data = input;
  d.pauseNext = true;
  EStream *f = nullptr;
  EXPECT_EQ(make(k, &d.head, &f), 0);
  Decoded r = readAll(f);
  EStream_destroy(f);
  return r;
}

std::string bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s += (char)b;
  return s;
}

// An LZW encoder as PDF writes it, for round trips: a clear code first and
// whenever the table fills; codes widen where the decoder expects them.
std::string lzwEncode(const std::string &in, int early, bool leadingClear = true) {
  std::string out;
  uint32_t acc = 0;
  int accBits = 0, count = 0;
  auto put = [&](int code) {
    count++;
    int nextDec = 258 + (count >= 2 ? count - 2 : 0);
    int width = 9;
    while (width < 12 && nextDec > (1 << width) - 1 - early) width++;
    acc = (acc << width) | (uint32_t)code;
    accBits += width;
    while (accBits >= 8) {
      out += (char)(acc >> (accBits - 8));
      accBits -= 8;
    }
  };
  std::map<std::pair<int, int>, int> dict;
  int next = 258;
  auto clear = [&]() {
    put(256);
    count = 0;
    dict.clear();
    next = 258;
  };
  if (leadingClear) clear();
  int w = -1;
  for (unsigned char c : in) {
    if (w < 0) {
      w = c;
      continue;
    }
    auto it = dict.find({w, c});
    if (it != dict.end()) {
      w = it->second;
      continue;
    }
    put(w);
    dict[{w, c}] = next++;
    w = c;
    if (next == 4096) clear();
  }
  if (w >= 0) put(w);
  put(257);
  if (accBits > 0) out += (char)(acc << (8 - accBits));
  return out;
}

// A second LZW decoder, written from the format alone and kept simple: the
// table holds whole strings, and the code width follows from the table's
// size. The engine's decoder must agree with it byte for byte.
struct ReferenceLzw {
  std::string bytes;
  bool bad; // a code the table does not hold yet
};

int referenceWidth(size_t tableSize, int early) {
  int width = 9;
  while (width < 12 && tableSize + (size_t)early >= ((size_t)1 << width)) width++;
  return width;
}

ReferenceLzw referenceLzwDecode(const std::string &in, int early) {
  ReferenceLzw r{"", false};
  std::vector<std::string> table;
  auto reset = [&]() {
    table.clear();
    for (int i = 0; i < 256; i++) table.push_back(std::string(1, (char)i));
    table.push_back(""); // clear
    table.push_back(""); // end of data
  };
  reset();
  size_t bitPos = 0;
  std::string previous;
  bool havePrevious = false;
  for (;;) {
    int width = referenceWidth(table.size(), early);
    if (bitPos + (size_t)width > in.size() * 8) break;
    int code = 0;
    for (int i = 0; i < width; i++, bitPos++)
      code = code << 1 | (((unsigned char)in[bitPos / 8] >> (7 - bitPos % 8)) & 1);
    if (code == 256) {
      reset();
      havePrevious = false;
      continue;
    }
    if (code == 257) break;
    std::string entry;
    if (!havePrevious) {
      if (code > 255) return r.bad = true, r;
      entry = table[(size_t)code];
    } else {
      if ((size_t)code < table.size())
        entry = table[(size_t)code];
      else if ((size_t)code == table.size())
        entry = previous + previous[0];
      else
        return r.bad = true, r;
      if (table.size() >= 4096) return r.bad = true, r;
      table.push_back(previous + entry[0]);
    }
    r.bytes += entry;
    previous = entry;
    havePrevious = true;
  }
  return r;
}

// A random but valid code stream: codes the table holds, the code being
// defined, clears now and then and whenever the table is full, written at the
// widths the reference decoder reads.
std::string randomLzwCodes(std::mt19937 &rng, int early, bool leadingClear, int count) {
  std::string out;
  uint64_t acc = 0;
  int accBits = 0;
  size_t tableSize = 258;
  bool havePrevious = false;
  auto put = [&](int code) {
    int width = referenceWidth(tableSize, early);
    acc = acc << width | (uint64_t)code;
    accBits += width;
    while (accBits >= 8) {
      out += (char)(acc >> (accBits - 8));
      accBits -= 8;
    }
  };
  if (leadingClear) put(256);
  for (int i = 0; i < count; i++) {
    if (tableSize == 4096 || (havePrevious && rng() % 2000 == 0)) {
      put(256);
      tableSize = 258;
      havePrevious = false;
      continue;
    }
    int code;
    if (!havePrevious) {
      code = (int)(rng() % 256);
    } else {
      // Mostly recent entries, so that long strings and the
      // code-being-defined case come up often.
      size_t pick = rng() % 4;
      if (pick == 0)
        code = (int)(rng() % 256);
      else if (pick == 1)
        code = (int)tableSize;
      else
        code = tableSize > 258 ? (int)(258 + rng() % (tableSize - 258)) : (int)(rng() % 256);
    }
    put(code);
    if (havePrevious) tableSize++;
    havePrevious = true;
  }
  put(257);
  if (accBits > 0) out += (char)(acc << (8 - accBits));
  return out;
}

std::string sample(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) {
    // Runs and repeated words make codes of every width and long strings.
    switch (rng() % 3) {
    case 0:
      s += std::string(rng() % 300, (char)('a' + rng() % 3));
      break;
    case 1:
      s += "the quick brown fox ";
      break;
    default:
      for (int i = 0; i < 20; i++) s += (char)(rng() & 0xFF);
    }
  }
  s.resize(n);
  return s;
}

std::string rleEncode(const std::string &in) {
  std::string out;
  size_t i = 0;
  while (i < in.size()) {
    size_t run = 1;
    while (i + run < in.size() && run < 128 && in[i + run] == in[i]) run++;
    if (run >= 2) {
      out += (char)(257 - run);
      out += in[i];
      i += run;
    } else {
      size_t j = i;
      while (j < in.size() && j - i < 128 && !(j + 1 < in.size() && in[j + 1] == in[j])) j++;
      if (j == i) j = i + 1;
      out += (char)(j - i - 1);
      out += in.substr(i, j - i);
      i = j;
    }
  }
  out += (char)128;
  return out;
}

std::string hexEncode(const std::string &in) {
  static const char d[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < in.size(); i++) {
    out += d[(unsigned char)in[i] >> 4];
    out += d[(unsigned char)in[i] & 15];
    if (i % 30 == 29) out += '\n';
  }
  return out + ">";
}

std::string a85Encode(const std::string &in) {
  std::string out;
  for (size_t i = 0; i < in.size(); i += 4) {
    size_t k = in.size() - i < 4 ? in.size() - i : 4;
    uint32_t v = 0;
    for (size_t j = 0; j < 4; j++) v = v << 8 | (j < k ? (unsigned char)in[i + j] : 0);
    if (v == 0 && k == 4) {
      out += 'z';
      continue;
    }
    char g[5];
    for (int j = 4; j >= 0; j--) {
      g[j] = (char)('!' + v % 85);
      v /= 85;
    }
    out.append(g, k + 1);
    if (i % 64 == 60) out += "\r\n";
  }
  return out + "~>";
}

} // namespace

TEST(PdfFilters, WorkedExamples) {
  static const struct {
    const char *name;
    Kind kind;
    std::string input;
    std::string output;
    int error;
  } cases[] = {
      {"hex pairs with white space", Hex, "61 62\n6>", "\x61\x62\x60", 0},
      {"hex lower case", Hex, "6a6B", "\x6a\x6b", 0},
      {"hex empty", Hex, "", "", 0},
      {"hex stops at other characters", Hex, "41x42", "A", 0},
      {"hex white space class", Hex, bytes({'4', 0xA0, '1', 0x0B, '>'}), "A", 0},
      {"a85 z", A85, "z~>", std::string(4, '\0'), 0},
      {"a85 completed group", A85, "!<~>", "\x01", 0},
      {"a85 single leftover digit", A85, "!~>", "", 0},
      {"a85 groups", A85, "87cURD]i,\"Ebo80~>", "Hello World!", 0},
      {"a85 z inside a group", A85, "87cURD]i,\"!z", "Hello Wo", EStream_Error_BadAscii85},
      {"a85 invalid character", A85, "87cUR{", "Hell", EStream_Error_BadAscii85},
      {"a85 after ~ is not read", A85, "!<~!<", "\x01", 0},
      {"lzw 9-bit codes", Lzw, bytes({0x80, 0x10, 0x48, 0x50, 0x28, 0x08}), "ABAB", 0},
      {"lzw reference example", Lzw, bytes({0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01}),
       "-----A---B", 0},
      {"lzw code above next", Lzw, bytes({0x80, 0x10, 0x65, 0x80}), "A", EStream_Error_BadLzw},
      {"lzw non-byte code after clear", Lzw, bytes({0x80, 0x40, 0x80}), "", EStream_Error_BadLzw},
      {"lzw without clear", Lzw, bytes({0x20, 0xC0, 0xA0, 0x20}), "AAA", 0},
      {"rle runs", Rle, bytes({2, 97, 98, 99, 254, 120, 128}), "abcxxx", EStream_Error_RunLengthEnded},
      {"rle ends inside a copy run", Rle, bytes({5, 'a', 'b'}), "ab", EStream_Error_RunLengthEnded},
      {"rle ends before the repeat byte", Rle, bytes({0, 'a', 250}), "a", EStream_Error_RunLengthEnded},
      {"rle empty", Rle, "", "", EStream_Error_RunLengthEnded},
  };
  for (const auto &c : cases) {
    Decoded d = decode(c.kind, c.input);
    EXPECT_EQ(d.bytes, c.output) << c.name;
    EXPECT_EQ(d.error, c.error) << c.name;
    Decoded p = decodeDribbled(c.kind, c.input);
    EXPECT_EQ(p.bytes, c.output) << c.name << " (dribbled)";
    EXPECT_EQ(p.error, c.error) << c.name << " (dribbled)";
  }
}

TEST(PdfFilters, EndedDecoderDoesNotReadTheSource) {
  std::string text = "61>62";
  EStream *src = EStream_fromMemory(text.data(), text.size());
  EStream *f = nullptr;
  ASSERT_EQ(EStream_createASCIIHexDecode(src, &f), 0);
  EXPECT_EQ(EStream_getByte(f), 0x61);
  EXPECT_EQ(EStream_getByte(f), -1);
  EXPECT_EQ(EStream_getByte(f), -1);
  EXPECT_EQ(src->end - src->cursor, 2); // "62" untouched
  EXPECT_EQ(EStream_lastError(f), 0);
  int32_t pos = -1;
  EXPECT_EQ(EStream_meta(f, EStream_Meta_Position, &pos), 0); // passed to the source
  EXPECT_EQ(pos, 3);
  EXPECT_EQ(EStream_seek(f, 0), EStream_Error_CannotSeek);
  EXPECT_EQ(EStream_length(f), 0u);
  EStream_destroy(f);
  EStream_destroy(src);
  EXPECT_EQ(EStream_createRLEDecode(nullptr, &f), 16);
}

TEST(PdfFilters, ErrorSurfacesAfterTheBytesBeforeIt) {
  std::string text = "87cURD]i,\"!z";
  EStream *src = EStream_fromMemory(text.data(), text.size());
  EStream *f = nullptr;
  ASSERT_EQ(EStream_createASCII85Decode(src, &f), 0);
  EXPECT_EQ(EStream_fillBuffer(f, 0), 8); // the decoded bytes first
  EXPECT_EQ(f->lastError, EStream_Error_BadAscii85);
  f->cursor = f->end;
  EXPECT_EQ(EStream_fillBuffer(f, 0), 0); // then the error
  EXPECT_EQ(EStream_lastError(f), EStream_Error_BadAscii85);
  EStream_destroy(f);
  EStream_destroy(src);
}

TEST(PdfFilters, Ascii85GroupAcrossTheWindowEdge) {
  // 1022 bytes of groups, then one more group: its last 2 bytes come in the
  // next window.
  std::string plain = sample(1026, 3);
  std::string text = a85Encode(plain);
  EStream *src = EStream_fromMemory(text.data(), text.size());
  EStream *f = nullptr;
  ASSERT_EQ(EStream_createASCII85Decode(src, &f), 0);
  EXPECT_EQ(EStream_fillBuffer(f, 0), 1024);
  std::string got((char *)f->cursor, 1024);
  f->cursor = f->end;
  EXPECT_EQ(EStream_fillBuffer(f, 0), 2);
  got.append((char *)f->cursor, 2);
  f->cursor = f->end;
  EXPECT_EQ(EStream_fillBuffer(f, 0), 0);
  EXPECT_EQ(got, plain);
  EStream_destroy(f);
  EStream_destroy(src);
}

TEST(PdfFilters, RoundTrips) {
  for (size_t n : {0u, 1u, 5u, 1023u, 1024u, 1025u, 40000u}) {
    std::string plain = sample(n, (unsigned)n);
    EXPECT_EQ(decode(Hex, hexEncode(plain)).bytes, plain) << n;
    EXPECT_EQ(decode(A85, a85Encode(plain)).bytes, plain) << n;
    Decoded r = decode(Rle, rleEncode(plain));
    EXPECT_EQ(r.bytes, plain) << n;
    EXPECT_EQ(r.error, EStream_Error_RunLengthEnded);
    for (Kind k : {Lzw, Lzw0}) {
      Decoded d = decode(k, lzwEncode(plain, k == Lzw ? 1 : 0));
      EXPECT_EQ(d.bytes, plain) << n;
      EXPECT_EQ(d.error, 0) << n;
    }
  }
  std::string plain = sample(3000, 9);
  EXPECT_EQ(decodeDribbled(Lzw, lzwEncode(plain, 1)).bytes, plain);
  EXPECT_EQ(decodeDribbled(Rle, rleEncode(plain)).bytes, plain);
  EXPECT_EQ(decodeDribbled(A85, a85Encode(plain)).bytes, plain);
}

TEST(PdfFilters, LzwAgreesWithAReferenceDecoder) {
  std::mt19937 rng(19);
  for (int early = 0; early <= 1; early++) {
    Kind kind = early ? Lzw : Lzw0;
    for (int leadingClear = 0; leadingClear <= 1; leadingClear++) {
      for (int round = 0; round < 12; round++) {
        std::string where = "early " + std::to_string(early) + " clear " + std::to_string(leadingClear) +
                            " round " + std::to_string(round);
        // Random code streams.
        std::string codes = randomLzwCodes(rng, early, leadingClear != 0, 200 + (int)(rng() % 9000));
        ReferenceLzw expected = referenceLzwDecode(codes, early);
        ASSERT_FALSE(expected.bad) << where;
        Decoded d = decode(kind, codes);
        EXPECT_EQ(d.error, 0) << where;
        EXPECT_TRUE(d.bytes == expected.bytes) << where << ": " << d.bytes.size() << " bytes, expected "
                                               << expected.bytes.size();
        // Random data through the encoder.
        std::string plain = sample(1 + rng() % 20000, (unsigned)rng());
        std::string encoded = lzwEncode(plain, early, leadingClear != 0);
        ASSERT_TRUE(referenceLzwDecode(encoded, early).bytes == plain) << where;
        EXPECT_TRUE(decode(kind, encoded).bytes == plain) << where;
      }
    }
  }
}

TEST(PdfFilters, LzwEarlyChangeDecidesWhenCodesWiden) {
  // Data made to fill the table past 511 entries decodes only with the
  // early-change value it was written with.
  std::string plain = sample(20000, 5);
  std::string early1 = lzwEncode(plain, 1), early0 = lzwEncode(plain, 0);
  EXPECT_NE(early1, early0);
  EXPECT_EQ(decode(Lzw, early1).bytes, plain);
  EXPECT_EQ(decode(Lzw0, early0).bytes, plain);
  EXPECT_NE(decode(Lzw0, early1).bytes, plain);
}

TEST(PdfFilters, LzwFullTableWithoutClearIsAnError) {
  // 4000 single-byte codes after one clear: each adds an entry, so the
  // table fills and the next code has nowhere to go.
  std::string out;
  uint32_t acc = 0;
  int accBits = 0;
  auto put = [&](int code, int width) {
    acc = (acc << width) | (uint32_t)code;
    accBits += width;
    while (accBits >= 8) {
      out += (char)(acc >> (accBits - 8));
      accBits -= 8;
    }
  };
  put(256, 9);
  int next = 258;
  for (int i = 0; i < 4000; i++) {
    int nextDec = i >= 1 ? next + i - 1 : next;
    int width = 9;
    while (width < 12 && nextDec > (1 << width) - 2) width++;
    put(65 + i % 20, width);
  }
  out += std::string(4, '\0');
  Decoded d = decode(Lzw, out);
  EXPECT_EQ(d.error, EStream_Error_BadLzw);
  EXPECT_EQ(d.bytes.size(), 3839u); // one byte per code until the table is full
}

// Random damage to valid streams and pure noise: every run ends (with the
// end of data or an error) and never reads outside its input (ASan).
TEST(PdfFilters, DamagedInputEndsCleanly) {
  std::mt19937 rng(77);
  std::string plain = sample(5000, 11);
  const std::pair<Kind, std::string> valid[] = {
      {Hex, hexEncode(plain)}, {A85, a85Encode(plain)}, {Lzw, lzwEncode(plain, 1)}, {Rle, rleEncode(plain)}};
  for (int round = 0; round < 200; round++) {
    for (const auto &[kind, good] : valid) {
      std::string bad = good;
      if (round % 2) {
        for (int i = 0; i < 5; i++) bad[rng() % bad.size()] = (char)rng();
        bad.resize(rng() % bad.size());
      } else {
        bad.resize(rng() % 600);
        for (char &ch : bad) ch = (char)rng();
      }
      Decoded d = decode(kind, bad);
      EXPECT_LE(d.bytes.size(), 200000u);
    }
  }
}
