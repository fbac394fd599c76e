/*
 * Runs the PDF scanner over short texts and compares what it reads with expected lines of text.
 * lexAll drives most tests: it opens a stream, reads objects until the end, an error or a limit,
 * and has describe turn each into text. The same inputs also pass through a stream that hands out
 * small windows, which must change neither the objects nor their positions. The Lexer fixture
 * supplies a file object with no document behind it, and the remaining tests call the scanner
 * directly for its error state, seeking and helpers.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "libraries/pdf/pdf_file.h"
#include "libraries/pdf/pdf_lookup.h"
#include "libraries/pdf/pdf_scanner.h"
#include "libraries/streams/estream.h"

namespace {

// A compact text form of an object, for comparing whole token sequences.
std::string describe(const PDFObject *o) {
  char buf[64];
  switch (o->kind) {
  case PDFObject_Null: return "null";
  case PDFObject_Bool: return o->value.i ? "true" : "false";
  case PDFObject_Number_int: snprintf(buf, sizeof buf, "%ld", (long)o->value.i); return buf;
  // The trailing f keeps floats apart from integers: 5 prints as "5", but 5.0 as "5f".
  case PDFObject_Number_float: snprintf(buf, sizeof buf, "%gf", (double)o->value.f); return buf;
  case PDFObject_String: {
    PDFStringBody *s = (PDFStringBody *)o->value.p;
    // Built from the stored length, so a zero byte inside a string does not cut it short.
    return "(" + std::string((const char *)PDFString_bytes(s), s->length) + ")";
  }
  case PDFObject_Name: return "/" + std::string((const char *)o->value.p);
  case PDFObject_Operator: return std::string("op:") + PDFScanner_operators[o->value.i];
  case PDFObject_Indirect: {
    // A reference prints as "ref" when it is tied to a cross-reference entry, and as "unres" with
    // number and generation while it is not.
    PDFXrefEntry *e = (PDFXrefEntry *)o->value.p;
    snprintf(buf, sizeof buf, "ref%u", e->objectNumber);
    return buf;
  }
  case PDFObject_UnResolved: {
    PDFUnresolvedPair *p = (PDFUnresolvedPair *)o->value.p;
    snprintf(buf, sizeof buf, "unres%d.%d", p->number, p->generation);
    return buf;
  }
  case PDFObject_Array: {
    std::string r = "[";
    PDFArrayBody *a = (PDFArrayBody *)o->value.p;
    // A null body counts as an empty array, and nested values go through describe again.
    for (size_t i = 0; a != nullptr && i < a->count; i++) r += (i ? " " : "") + describe(&PDFArray_elements(a)[i]);
    return r + "]";
  }
  case PDFObject_Dictionary:
  case PDFObject_Stream: {
    // Keys print as their name ids, not their text: /Length 5 shows as "#123 5". A stream differs
    // from a dictionary only in its prefix; its data is not shown.
    std::string r = o->kind == PDFObject_Stream ? "stream<<" : "<<";
    PDFDictBody *d = PDFObject_dictBody(o);
    for (size_t i = 0; d != nullptr && i < d->count; i++) {
      snprintf(buf, sizeof buf, "%s#%ld ", i ? " " : "", (long)PDFDict_entries(d)[i].key);
      r += buf + describe(&PDFDict_entries(d)[i].value);
    }
    return r + ">>";
  }
  default: return "?";
  }
}

struct Lexed {
  std::string tokens;
  PDFFile *pdf = nullptr;
};

// A stream over a block handing it out in windows of step bytes, each a
// copy of its own (nothing before a window's first byte is readable).
struct Windows {
  // Must stay the first member, because the callbacks below cast the EStream pointer straight to
  // Windows.
  EStream head;
  const unsigned char *data;
  size_t size, at, step;
  unsigned char *window;
};

// Gives the next window: the first byte is returned and the cursor left behind it, so the window
// holds only the rest. Five bytes with step 2 come as 2, 2 and 1; after that the result is -1 with
// cursor and end null. The old window is deleted on each call, so pointers into it do not outlast
// the refill.
int windowsNext(EStream *e) {
  Windows *w = (Windows *)e;
  delete[] w->window;
  w->window = nullptr;
  if (w->at >= w->size) {
    e->cursor = e->end = nullptr;
    return -1;
  }
  size_t n = w->size - w->at < w->step ? w->size - w->at : w->step;
  w->window = new unsigned char[n];
  memcpy(w->window, w->data + w->at, n);
  e->cursor = w->window;
  e->end = e->cursor + n;
  w->at += n;
  return *e->cursor++;
}
// Frees just the current window, since the Windows object itself is a local variable of lexAll.
void windowsDestroy(EStream *e) { delete[] ((Windows *)e)->window; }
int windowsMeta(EStream *, int, void *) { return EStream_Error_MetaNotSupported; }

// Every object of the input, then "!code" on an error or "." at the end;
// with step, the input comes in windows of that many bytes, and positions
// gets the scanner's position after each object.
std::string lexAll(PDFFile *pdf, const std::string &input, int maxObjects = 50, size_t step = 0,
                   std::string *positions = nullptr) {
  Windows windows = {};
  windows.head.nextAndFillBuf = windowsNext;
  windows.head.destroy = windowsDestroy;
  windows.head.meta = windowsMeta;
  windows.data = (const unsigned char *)input.data();
  windows.size = input.size();
  windows.step = step;
  // Step 0 means one plain memory stream, the reference the windowed runs are compared with.
  EStream *st = step != 0 ? &windows.head : EStream_fromMemory(input.data(), input.size());
  PDFScanner *sc = nullptr;
  EXPECT_EQ(PDFScanner_create(&sc, st), 0);
  std::string out;
  for (int i = 0; i < maxObjects; i++) {
    PDFObject o;
    memset(&o, 0, sizeof o);
    int flag = 0;
    // An error and a cleared flag are different ends: the first prints "!code", the second ".".
    // Output with neither means that maxObjects was reached.
    int err = PDFScanner_readObject(pdf, sc, &o, &flag);
    if (err != 0) {
      out += "!" + std::to_string(err);
      break;
    }
    if (!flag) {
      out += ".";
      break;
    }
    out += describe(&o) + " ";
    if (positions != nullptr) *positions += std::to_string(PDFScanner_pos(sc)) + " ";
    // The object is a local variable, so only what it holds is freed.
    PDFObject_freeNotTop(&o);
  }
  PDFScanner_destroy(sc);
  EStream_destroy(st);
  return out;
}

class Lexer : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(PDFFile_createDetached(&pdf, nullptr), 0); }
  void TearDown() override { PDFFile_Close(pdf, nullptr); }
  PDFFile *pdf = nullptr;
};

// 5971 is the syntax error, 5955 the one for a word that is no operator. Integers are held back
// until it is clear whether R follows: "1 2 3 R" gives 1 and then a reference to 2 3, whereas "12
// R" has one integer too few. 4294967297 is 2^32 + 1 and wraps to 1.
TEST_F(Lexer, TokenSequences) {
  // An odd last hex digit is completed with 0, so <4> is the byte 0x40, "@". In names a # takes up
  // to two hex digits: #42 is B, #4 is the byte 4, and in #zz only the # is dropped.
  struct {
    const char *input, *expected;
  } cases[] = {
      {"1 2 3", "1 2 3 ."},
      {"1 2 3 R", "1 unres2.3 ."},
      {"12 0 RG", "12 0 op:RG ."},
      {"12 R", "12 !5971"},
      {"-.5 12345678.9 0.25", "-0.5f 1.23457e+07f 0.25f ."},
      {"1e5", "1 !5955"},
      {"4294967297 -1", "1 -1 ."},
      {"(a(b)c) (\\101) (a\\\nb) (a\\\r\nb)", "(a(b)c) (A) (ab) (ab) ."},
      // Unescaped line ends inside a string are kept as one line feed each.
      {"(a\nb) (a\rb) (a\r\nb) (a\n\rb) (a\r\r\nb)", "(a\nb) (a\nb) (a\nb) (a\n\nb) (a\n\nb) ."},
      {"<48 65 6C 6c 6F> <4>", "(Hello) (@) ."},
      {"<4G>", "!5971"},
      {"/A#42 /A#4 /A#zz", "/AB /A\x04 /Azz ."},
      {"[1 2 [3]] ]", "[1 2 [3]] !5971"},
      {"] 1", "!5971"},
      {"true trueX", "true !5955"},
      {"null false % comment\n q", "null false op:q ."},
      {"<</Length 5>>stream\r\n", "stream<<#123 5>> ."}, {"<</A 1>>sh", "<<#4 1>> op:sh ."},
      {"<</A 1 0 R /Type [1 2.5]>> sh", "<<#4 unres1.0 #167 [1 2.5f]>> op:sh ."},
      {"<</A>>", "!5971"},
      {"<<1 2>>", "!5971"},
      {"[1 2", "!5971"},
      {"(abc", "!5971"},
      {"{", "!5971"},
      {"\" ' T* b* d0", "op:\" op:' op:T* op:b* op:d0 ."},
  };
  for (auto &c : cases) EXPECT_EQ(lexAll(pdf, c.input), c.expected) << c.input;
}

// Windows of any size give the same objects at the same positions: numbers,
// operators and the characters after them that straddle window ends, the
// character after a token read again from its window or from the pushed
// ones, comments and held integers.
TEST_F(Lexer, WindowsOfAnySizeGiveTheSameObjects) {
  const char *inputs[] = {
      "0.5 0 0 0.5 72 720 cm BT /F1 9.96 Tf 1 0 0 1 72.5 700 Tm [(Tra)-250(ce)]TJ ET",
      "12 0 R 1 2 RG 3 4 re% note\n5 6 l-7-8 .5.5 1.2.3 --1 q Q",
      "[1 2 3 R 4]<</A 1 0 R/B[5 6.25]>>(a\\)b\r\nc)<41 42>",
      "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 true false null 99",
  };
  for (const char *in : inputs) {
    std::string wantPositions, want = lexAll(pdf, in, 200, 0, &wantPositions);
    // Step 1 ends a window after each character, so each token of two or more characters is split;
    // the other sizes move the breaks around.
    for (size_t step : {1, 2, 3, 5, 8, 13}) {
      std::string positions;
      EXPECT_EQ(lexAll(pdf, in, 200, step, &positions), want) << in << " in windows of " << step;
      EXPECT_EQ(positions, wantPositions) << in << " in windows of " << step;
    }
  }
}

// The 1 after the bad bracket is not read by the second call, which repeats the error. Seeking to
// offset 2 clears the state and lands on that 1.
TEST_F(Lexer, ErrorStateHoldsUntilRepositioned) {
  std::string input = "] 1 2";
  EStream *st = EStream_fromMemory(input.data(), input.size());
  PDFScanner *sc = nullptr;
  ASSERT_EQ(PDFScanner_create(&sc, st), 0);
  PDFObject o;
  memset(&o, 0, sizeof o);
  int flag = 0;
  EXPECT_EQ(PDFScanner_readObject(pdf, sc, &o, &flag), PDF_Error_Syntax);
  EXPECT_EQ(PDFScanner_readObject(pdf, sc, &o, &flag), PDF_Error_Syntax);
  PDFScanner_seekTo(sc, 2);
  EXPECT_EQ(PDFScanner_readObject(pdf, sc, &o, &flag), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(o.value.i, 1);
  PDFScanner_destroy(sc);
  EStream_destroy(st);
}

TEST_F(Lexer, NestingStopsAtSixtyFourLevels) {
  std::string ok = std::string(64, '[') + std::string(64, ']');
  std::string deep = std::string(65, '[') + std::string(65, ']');
  EXPECT_EQ(lexAll(pdf, ok).back(), '.');
  EXPECT_EQ(lexAll(pdf, deep), "!5971");
  // The limit must end the descent early; one level of recursion per bracket would go 100000 deep.
  EXPECT_EQ(lexAll(pdf, std::string(100000, '[')), "!5971");
}

TEST_F(Lexer, LongTokensAreCapped) {
  std::string longString = "(" + std::string(65535, 'x') + ")";
  // The four extra characters are the two parentheses from describe, the space after the object
  // and the final ".".
  EXPECT_EQ(lexAll(pdf, longString).size(), 65535u + 4);
  EXPECT_EQ(lexAll(pdf, "(" + std::string(65536, 'x') + ")"), "!5971");
  EXPECT_EQ(lexAll(pdf, "/" + std::string(65536, 'x')), "!5971");
  EXPECT_EQ(lexAll(pdf, std::string(5000, '7')), "!5971");
  EXPECT_EQ(lexAll(pdf, "abcdefghi"), "!5955");
}

TEST_F(Lexer, ReferencesResolveAgainstKnownSections) {
  // The section covers objects 10 to 13, so entries[2] is object 12. Object 11 is covered but not
  // in use and reads as null; 13 0 has the wrong generation and 99 lies outside the section, so
  // both stay unresolved.
  PDFXrefSection *s = PDFXrefSection_create(10, 4);
  ASSERT_NE(s, nullptr);
  s->entries[2].typeAndFlags = PDFXref_InUse; // object 12
  s->entries[3].typeAndFlags = PDFXref_InUse; // object 13, generation 1
  s->entries[3].generation = 1;
  PDFFile_appendSection(pdf, s);
  EXPECT_EQ(lexAll(pdf, "12 0 R 11 0 R 13 0 R 13 1 R 99 0 R"), "ref12 null unres13.0 ref13 unres99.0 .");
}

TEST_F(Lexer, StreamDataOffsetAndScannerHelpers) {
  std::string input = "<</Length 5>>\nstream\r\nhello";
  EStream *st = EStream_fromMemory(input.data(), input.size());
  PDFScanner *sc = nullptr;
  ASSERT_EQ(PDFScanner_create(&sc, st), 0);
  PDFObject o;
  memset(&o, 0, sizeof o);
  int flag = 0;
  ASSERT_EQ(PDFScanner_readObject(pdf, sc, &o, &flag), 0);
  ASSERT_EQ(o.kind, PDFObject_Stream);
  // The dictionary takes 13 bytes, the line feed 1, the keyword 6 and its line end 2, so the data
  // starts at 22.
  EXPECT_EQ(((PDFStreamRecord *)o.value.p)->dataOffset, input.find("hello"));
  PDFObject_freeNotTop(&o);

  std::string text = "  12 0 obj junk";
  EStream *t = EStream_fromMemory(text.data(), text.size());
  PDFScanner *ts = nullptr;
  ASSERT_EQ(PDFScanner_create(&ts, t), 0);
  int32_t v = 0;
  EXPECT_EQ(PDFScanner_getInt(ts, &v), 0);
  EXPECT_EQ(v, 12);
  // The leading * lets the match run over the " 0 " in front of obj. The failed skip that follows
  // leaves the j unread.
  EXPECT_EQ(PDFScanner_skipString(ts, "*obj"), 0);
  EXPECT_EQ(PDFScanner_skipString(ts, "x"), PDF_Error_Syntax);
  EXPECT_EQ(PDFScanner_readChar(ts), 'j');
  // A bias of 2 makes position 0 mean byte 2 of the text, the 1 of "12", and positions are
  // reported on that shifted scale too.
  PDFScanner_setBias(ts, 2);
  PDFScanner_seekTo(ts, 0);
  EXPECT_EQ(PDFScanner_pos(ts), 0);
  EXPECT_EQ(PDFScanner_readChar(ts), '1');
  unsigned char block[8];
  // Goes in as the number of bytes wanted and comes back as the number still lacking, 0 when the
  // block was filled.
  size_t want = sizeof block;
  EXPECT_EQ(PDFScanner_getBlock(ts, &want, block), 0);
  EXPECT_EQ(want, 0u);
  EXPECT_EQ(memcmp(block, "2 0 obj ", 8), 0);
  PDFScanner_destroy(ts);
  EStream_destroy(t);
  PDFScanner_destroy(sc);
  EStream_destroy(st);
}

TEST(Operators, EveryNameFindsItsIndex) {
  for (int i = 0; i < PDFScanner_OperatorCount; i++) {
    const char *n = PDFScanner_operators[i];
    // Finding the same index again also shows that no name is listed twice.
    EXPECT_EQ(PDFScanner_operatorIndex(n, strlen(n)), i) << n;
  }
  EXPECT_EQ(PDFScanner_operatorIndex("e", 1), -1);
  // A longer word that merely begins with an operator, here TJ, must not match.
  EXPECT_EQ(PDFScanner_operatorIndex("TJX", 3), -1);
}

} // namespace
