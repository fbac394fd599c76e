// Text objects: reading, replacing, editing and splitting, and the spare
// objects that carry replaced buffers to the purge.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

class Text : public EdrTest {};

std::u16string w(const char *s) {
  std::u16string out;
  for (; *s != 0; s++) out += (char16_t)*s;
  return out;
}

std::string textOf(Edr *doc, Edr_Obj obj) {
  uint16_t *t = nullptr;
  EXPECT_EQ(Edr_Obj_getText(doc, obj, &t), 0);
  std::string out;
  for (uint16_t *c = t; c != nullptr && *c != 0; c++) out += *c == '\n' ? '|' : (char)*c;
  Pal_Mem_free(t);
  return out;
}

int unattachedCount(Edr *doc) {
  int n = 0;
  for (Edr_Obj o = doc->unattached; o != nullptr; o = o->next) n++;
  return n;
}

TEST_F(Text, EditsFollowTheirPositionRules) {
  struct Case {
    int32_t pos, remove;
    const char *insert;
    int result;
    const char *expected;
  } cases[] = {
      {-1, 0, "xy", 0, "hellos worldxy"},
      {0, 0, "<", 0, "<hellos world"},
      {6, 100, "", 0, "hellos"},
      {-7, 1, "_", 0, "hellos_world"},
      {13, 0, "x", Error_Edr_OutOfRange, "hellos world"},
      {-14, 0, "x", Error_Edr_OutOfRange, "hellos world"},
      {2, -1, "x", Error_Edr_OutOfRange, "hellos world"},
      {5, 1, "\r\n", 0, "hello| world"},
  };
  for (const Case &c : cases) {
    withDoc([&](Edr *&doc, Edr_Obj root) {
      std::u16string start = w("hellos world");
      Edr_Obj t = nullptr;
      ASSERT_EQ(Edr_Primitive_text(doc, root, Edr_InsertPosition_LastChild, &t, (const uint16_t *)start.data(),
                                   (int)start.size()),
                0);
      std::u16string ins = w(c.insert);
      EXPECT_EQ(Edr_Obj_editText(doc, t, c.pos, c.remove, (const uint16_t *)ins.data(), (int32_t)ins.size()),
                c.result)
          << c.pos;
      EXPECT_EQ(textOf(doc, t), c.expected) << c.pos << "," << c.remove;
      Edr_Obj_releaseHandle(doc, t);
    });
  }
}

TEST_F(Text, ReplacementsSplitsAndSpareObjects) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    std::u16string abc = w("abcdef");
    Edr_Obj t = nullptr;
    ASSERT_EQ(Edr_Primitive_text(doc, root, Edr_InsertPosition_LastChild, &t, (const uint16_t *)abc.data(), 6), 0);
    int before = unattachedCount(doc);
    std::u16string crlf = w("one\r\ntwo");
    ASSERT_EQ(Edr_Obj_setText(doc, t, (const uint16_t *)crlf.data(), (int32_t)crlf.size()), 0);
    EXPECT_EQ(textOf(doc, t), "one|two") << "CR LF is stored as one LF";
    EXPECT_EQ(unattachedCount(doc), before) << "inline storage needs no spare";
    ASSERT_EQ(Edr_Obj_setText(doc, t, (const uint16_t *)abc.data(), 6), 0);
    EXPECT_EQ(unattachedCount(doc), before + 1) << "the first replacement's buffer goes to a spare";
    int32_t len = 0;
    ASSERT_EQ(Edr_Obj_getTextLength(doc, t, &len), 0);
    EXPECT_EQ(len, 6);

    Edr_Obj tail = nullptr;
    ASSERT_EQ(Edr_Obj_splitText(doc, t, 2, &tail), 0);
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(textOf(doc, t), "ab");
    EXPECT_EQ(textOf(doc, tail), "cdef");
    EXPECT_EQ(Edr_getNextObjectInGroup(t), tail);
    Edr_Obj none = nullptr;
    EXPECT_EQ(Edr_Obj_splitText(doc, t, 2, &none), 0) << "at the end: nothing";
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(Edr_Obj_splitText(doc, t, 3, &none), Error_Edr_OutOfRange);
    EXPECT_EQ(Edr_Obj_splitText(doc, root, 1, &none), Error_BadArgument);

    uint16_t *text = (uint16_t *)1;
    EXPECT_EQ(Edr_Obj_getText(doc, root, &text), Error_Edr_NotText);
    EXPECT_EQ(text, nullptr);

    uint16_t *buffer = nullptr;
    Edr_Obj spare = nullptr;
    int32_t n = 0;
    ASSERT_EQ(Edr_Obj_getNewText(doc, (const uint16_t *)crlf.data(), (int32_t)crlf.size(), &buffer, &spare, &n), 0);
    EXPECT_EQ(n, 7);
    EXPECT_EQ(Edr_Obj_getNewText(doc, (const uint16_t *)crlf.data(), 3, &buffer, &spare, &n), Error_BadArgument);
    Pal_Mem_free(buffer);
    Edr_destroyObject(doc, spare);

    // A failed edit (its buffer, or the spare object for the buffer it
    // replaces) leaves the text as it was and frees what it made.
    ASSERT_EQ(Edr_Obj_setText(doc, tail, (const uint16_t *)abc.data(), 4), 0); // an own buffer now
    const uint16_t xy[2] = {'x', 'y'};
    for (unsigned long n : {1ul, 2ul}) {
      size_t bytes = Pal_Mem_Test_allocatedBytes();
      Pal_Mem_Test_failAllocation(n, 1);
      EXPECT_EQ(Edr_Obj_editText(doc, tail, 1, 1, xy, 2), Error_OutOfMemory) << n;
      Pal_Mem_Test_disarm();
      EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), bytes) << n;
      EXPECT_EQ(textOf(doc, tail), "abcd") << n;
    }
    for (Edr_Obj o : {t, tail}) Edr_Obj_releaseHandle(doc, o);
  });
}

// A text object holds its characters and their NUL, no more: a paragraph's
// one-character mark, of which a long document holds one a paragraph, fits
// the heap's smallest block, and still reads and edits as any text.
TEST_F(Text, AOneCharacterTextTakesTheSmallestBlock) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    const uint16_t mark = 0x2029;
    Edr_Obj t = nullptr;
    // Earlier work may have left free blocks a little bigger than the
    // smallest, which a small request takes whole: use them up until a
    // request gets the smallest block, so that the text's request meets
    // only blocks it can be cut to size from.
    std::vector<void *> held;
    while (held.size() < 100000) {
      void *b = Pal_Mem_malloc(Heap_MinBlock - Heap_Header);
      ASSERT_NE(b, nullptr);
      if (Heap_getBlockSize(b) == Heap_MinBlock) {
        Pal_Mem_free(b);
        break;
      }
      held.push_back(b);
    }
    ASSERT_EQ(Edr_Primitive_text(doc, root, Edr_InsertPosition_LastChild, &t, &mark, 1), 0);
    for (void *b : held) Pal_Mem_free(b);
    EXPECT_EQ(Heap_getBlockSize(t), Heap_MinBlock);
    const Edr_Text *d = Edr_getTextData(t);
    ASSERT_EQ(d->length, 1);
    EXPECT_EQ(d->chars[0], 0x2029);
    EXPECT_EQ(d->chars[1], 0);
    const uint16_t typed[2] = {'a', 'b'};
    ASSERT_EQ(Edr_Obj_editText(doc, t, 0, 0, typed, 2), 0);
    EXPECT_EQ(textOf(doc, t), "ab)");
    Edr_Obj_releaseHandle(doc, t);
  });
}

// Narrow texts: one byte a character while every character is below
// 0x100 (normalised first), read and edited as any other; a character above
// 0xFF typed into one, a split or a replacement gives 16-bit characters. A
// text so short that its 16-bit form takes a heap block of the same size
// (a table cell's "1.2.3") stays 16-bit.
TEST_F(Text, NarrowTextsReadAndEditAsWideOnes) {
  struct Made {
    std::u16string chars;
    bool narrow;
    const char *read; // as textOf gives it
  } made[] = {
      {u"caf\u00e9 cr\u00e8me", true, "caf\xe9 cr\xe8me"},
      {u"line\r\nnext\rlast", true, "line|next|last"},
      {u"it ends \u00ff", true, "it ends \xff"},
      {u"a \u2029 mark", false, "a ) mark"},
      {u"1.2.3", false, "1.2.3"},
      {u"12.3.4\u00e9", false, "12.3.4\xe9"},
  };
  for (const Made &m : made) {
    withDoc([&](Edr *&doc, Edr_Obj root) {
      Edr_Obj t = nullptr;
      ASSERT_EQ(Edr_Primitive_narrowText(doc, root, Edr_InsertPosition_LastChild, &t,
                                         (const uint16_t *)m.chars.data(), (int)m.chars.size()),
                0);
      const Edr_Text *d = Edr_getTextData(t);
      EXPECT_EQ(Edr_Text_isNarrow(d), m.narrow) << m.read;
      // Narrow only where that takes a smaller block.
      size_t head = sizeof(Edr_Object) + offsetof(Edr_Text, storage), n = m.chars.size();
      EXPECT_EQ(m.narrow, Pal_Mem_blockSize(head + n + 1) < Pal_Mem_blockSize(head + (n + 2) * 2)) << m.read;
      EXPECT_EQ(textOf(doc, t), m.read);
      EXPECT_EQ(Edr_Text_at(d, 0), (uint16_t)m.chars[0]);
      int32_t len = 0;
      ASSERT_EQ(Edr_Obj_getTextLength(doc, t, &len), 0);
      EXPECT_EQ(len, (int32_t)strlen(m.read));
      uint16_t *middle = Edr_Text_dupChars(d, 1, 3);
      ASSERT_NE(middle, nullptr);
      EXPECT_EQ(middle[0], (uint16_t)m.chars[1]);
      EXPECT_EQ(middle[3], 0);
      Pal_Mem_free(middle);
      Edr_Obj_releaseHandle(doc, t);
    });
  }
  withDoc([&](Edr *&doc, Edr_Obj root) {
    std::u16string start = u"na\u00efve words";
    Edr_Obj t = nullptr;
    ASSERT_EQ(Edr_Primitive_narrowText(doc, root, Edr_InsertPosition_LastChild, &t, (const uint16_t *)start.data(),
                                       (int)start.size()),
              0);
    ASSERT_TRUE(Edr_Text_isNarrow(Edr_getTextData(t)));
    int before = unattachedCount(doc);
    // A character above 0xFF typed in: the text turns to 16-bit characters
    // (the narrow bytes stay in the object, no spare is needed).
    const uint16_t euro[1] = {0x20AC};
    ASSERT_EQ(Edr_Obj_editText(doc, t, 5, 0, euro, 1), 0);
    const Edr_Text *d = Edr_getTextData(t);
    EXPECT_FALSE(Edr_Text_isNarrow(d));
    ASSERT_EQ(d->length, 12);
    EXPECT_EQ(d->chars[2], 0xEF);
    EXPECT_EQ(d->chars[5], 0x20AC);
    EXPECT_EQ(d->chars[6], ' ');
    EXPECT_EQ(unattachedCount(doc), before);
    Edr_Obj_releaseHandle(doc, t);

    // Splitting and removing from a narrow text.
    ASSERT_EQ(Edr_Primitive_narrowText(doc, root, Edr_InsertPosition_LastChild, &t, (const uint16_t *)start.data(),
                                       (int)start.size()),
              0);
    Edr_Obj tail = nullptr;
    ASSERT_EQ(Edr_Obj_splitText(doc, t, 6, &tail), 0);
    EXPECT_EQ(textOf(doc, t), "na\xefve ");
    EXPECT_EQ(textOf(doc, tail), "words");
    ASSERT_EQ(Edr_Obj_editText(doc, tail, 0, 1, nullptr, 0), 0);
    EXPECT_EQ(textOf(doc, tail), "ords");
    for (Edr_Obj o : {t, tail}) Edr_Obj_releaseHandle(doc, o);

  });
}

} // namespace
