/*
 * Exercises a dictionary that gives each distinct string a small integer id, counting up from 1,
 * and finds it again from 8-bit or 16-bit text. Strings go in through a constant list at creation
 * or one at a time, and come back by id as allocated copies that the caller frees. The tests also
 * cover splitting a string at a separator, looking up a joined string from a list of ids,
 * relocation and debug printing. Id 0 stands for no string and -1 for the empty one.
 */
#include "libraries/strings/text/ustrdict.h"

#include <gtest/gtest.h>

#include <string>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/print/str_format.h"

namespace {

// Borrows the characters, so a pointer taken from a temporary string is valid only until the end
// of that full expression.
const uint16_t *U(const char16_t *s) { return (const uint16_t *)s; }

// Frees the string it is given. Null becomes a visible marker, so it cannot be confused with an
// empty result.
std::u16string take(uint16_t *s) {
  std::u16string r = s ? std::u16string((const char16_t *)s) : u"<null>";
  Pal_Mem_free(s);
  return r;
}

TEST(Ustrdict, ConstantListGivesFixedIds) {
  // Each name ends in a zero byte and an empty name ends the list; the literal's own terminator
  // supplies that last one. Ids follow the list order, so the next string added gets 4.
  Ustrdict *d = Ustrdict_create("A\0B\0C\0");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Ustrdict_findCharString(d, "A"), 1);
  EXPECT_EQ(Ustrdict_findCharString(d, "B"), 2);
  EXPECT_EQ(Ustrdict_findString(d, U(u"C")), 3);
  EXPECT_EQ(Ustrdict_addCharString(d, "D"), 4);
  EXPECT_EQ(Ustrdict_findCharString(d, "d"), 4) << "case-insensitive";
  Ustrdict_destroy(d);
}

TEST(Ustrdict, CaseAndWidth) {
  Ustrdict *insensitive = Ustrdict_create(nullptr);
  Ustrdict *sensitive = Ustrdict_createExt(nullptr, 1);
  for (Ustrdict *d : {insensitive, sensitive}) {
    int color = Ustrdict_addCharString(d, "color");
    EXPECT_EQ(Ustrdict_addString(d, U(u"color")), color) << "8-bit and 16-bit forms are one";
    int Color = Ustrdict_addCharString(d, "Color");
    // The same pair of strings must share an id in one dictionary and have two in the other.
    EXPECT_EQ(Color == color, d == insensitive);
    // Bytes 0x80-0xFF compare as signed: the 8-bit and widened forms differ.
    int a = Ustrdict_addCharString(d, "caf\xE9");
    int b = Ustrdict_addString(d, U(u"caf\u00e9"));
    EXPECT_NE(a, b);
    EXPECT_EQ(take(Ustrdict_getString(d, a)), u"caf\u00e9");
  }
  Ustrdict_destroy(insensitive);
  Ustrdict_destroy(sensitive);
}

// Names that begin one another, in both widths and either case: each keeps
// its own id, found again by either form; a prefix never added finds none.
TEST(Ustrdict, NamesThatBeginOneAnotherKeepTheirIds) {
  Ustrdict *d = Ustrdict_create(nullptr);
  ASSERT_NE(d, nullptr);
  const char *names[] = {"lvl1pPr", "lvl", "lvl10pPr", "l", "lvl1", "Lvl2", "lvl1pPrX", "m", "LV1"};
  int ids[sizeof names / sizeof names[0]];
  for (size_t i = 0; i < sizeof names / sizeof names[0]; i++) ids[i] = Ustrdict_addCharString(d, names[i]);
  for (size_t i = 0; i < sizeof names / sizeof names[0]; i++) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(ids[i], (int)i + 1);
    std::string upper = names[i];
    // toupper is undefined for negative values, hence the cast to unsigned char.
    for (char &c : upper) c = (char)toupper((unsigned char)c);
    std::u16string wide(upper.begin(), upper.end());
    EXPECT_EQ(Ustrdict_findCharString(d, upper.c_str()), ids[i]);
    EXPECT_EQ(Ustrdict_findString(d, U(wide.c_str())), ids[i]);
    // Adding a string already present returns its existing id, whatever its width or case.
    EXPECT_EQ(Ustrdict_addString(d, U(wide.c_str())), ids[i]);
  }
  for (const char *absent : {"lv", "lvl1p", "lvl2pPr", "lvl10", "n", "LV"})
    EXPECT_EQ(Ustrdict_findCharString(d, absent), 0) << absent;
  Ustrdict_destroy(d);
}

TEST(Ustrdict, EmptyAndUnknownIds) {
  Ustrdict *d = Ustrdict_create(nullptr);
  EXPECT_EQ(Ustrdict_addCharStringLen(d, "x", 0), -1);
  EXPECT_EQ(Ustrdict_findStringLen(d, U(u"x"), 0), -1);
  uint16_t *s = (uint16_t *)1;
  // -1, the id given above for zero length, reads back as an allocated empty string. Ids 0 and 7
  // yield null, yet the status is 0 as well, so callers must test the pointer.
  EXPECT_EQ(Ustrdict_getStringE(d, -1, &s), 0);
  EXPECT_EQ(take(s), u"");
  EXPECT_EQ(Ustrdict_getStringE(d, 0, &s), 0);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(Ustrdict_getStringE(d, 7, &s), 0);
  EXPECT_EQ(s, nullptr);
  char *c = Ustrdict_getStringChar(d, Ustrdict_addString(d, U(u"\u20acx")));
  // The euro sign has no 8-bit form here and becomes '?'.
  EXPECT_STREQ(c, "?x");
  Pal_Mem_free(c);
  Ustrdict_destroy(d);
}

TEST(Ustrdict, ArraysGrowBeforeTheyOverflow) {
  // A full constant list, then many more: every id stays retrievable.
  std::string list;
  for (int i = 0; i < 20; i++) list += "k" + std::to_string(100 + i) + '\0';
  // The empty name that ends the list.
  list += '\0';
  Ustrdict *d = Ustrdict_createExt(list.data(), 1);
  ASSERT_NE(d, nullptr);
  for (int i = 0; i < 20; i++)
    EXPECT_EQ(Ustrdict_findCharString(d, ("k" + std::to_string(100 + i)).c_str()), i + 1);
  for (int i = 0; i < 300; i++) {
    // 7919 shares no factor with 1000, so the 300 names are distinct while arriving in scattered
    // order: n0, n919, n838 and so on.
    std::string name = "n" + std::to_string(i * 7919 % 1000);
    int id = i % 2 ? Ustrdict_addCharString(d, name.c_str())
                   : Ustrdict_addString(d, U(std::u16string(name.begin(), name.end()).c_str()));
    // The 20 constants hold ids 1 to 20, so the first added name gets 21.
    ASSERT_EQ(id, 21 + i);
  }
  for (int i = 0; i < 300; i++) {
    std::string name = "n" + std::to_string(i * 7919 % 1000);
    ASSERT_EQ(Ustrdict_findCharString(d, name.c_str()), 21 + i) << name;
    char *back = Ustrdict_getStringChar(d, 21 + i);
    EXPECT_EQ(std::string(back), name);
    Pal_Mem_free(back);
  }
  Ustrdict_destroy(d);
}

TEST(Ustrdict, SplitAndConcatenation) {
  Ustrdict *d = Ustrdict_create(nullptr);
  struct {
    const char *text;
    const char *first;
    const char *second;
  } table[] = {{"fo:bar", "fo", "bar"}, {":bar", nullptr, "bar"}, {"fo:", "fo", nullptr}};
  for (const auto &row : table) {
    int id = Ustrdict_addCharString(d, row.text), first, second;
    ASSERT_EQ(Ustrdict_split(d, id, ':', &first, &second), 0);
    EXPECT_EQ(first, row.first ? Ustrdict_findCharString(d, row.first) : 0) << row.text;
    EXPECT_EQ(second, row.second ? Ustrdict_findCharString(d, row.second) : 0) << row.text;
  }
  int foo = Ustrdict_addString(d, U(u"foo")), first, second;
  // Without a separator the whole string is the first part and keeps its own id; the second part
  // is 0.
  ASSERT_EQ(Ustrdict_split(d, foo, ':', &first, &second), 0);
  EXPECT_EQ(first, foo);
  EXPECT_EQ(second, 0);

  int ab = Ustrdict_addCharString(d, "ab"), cd = Ustrdict_addString(d, U(u"cd"));
  // The list of ids ends at 0. Lookup joins the strings but does not add the result, so it finds
  // nothing until "abcd" itself is added.
  int ids[] = {ab, cd, 0};
  EXPECT_EQ(Ustrdict_findStringList(d, ids), 0);
  int abcd = Ustrdict_addCharString(d, "abcd");
  EXPECT_EQ(Ustrdict_findStringList(d, ids), abcd);
  int longer = Ustrdict_addCharString(d, "0123456789abcdefghij");
  int tail = Ustrdict_addCharString(d, "k");
  int whole = Ustrdict_addCharString(d, "0123456789abcdefghijk");
  int longIds[] = {longer, tail, 0};
  // The joined text has 20 + 1 = 21 units.
  EXPECT_EQ(Ustrdict_findStringList(d, longIds), whole) << "over 20 units";
  // The returned pointer replaces the old one, so one destroy is enough, and ids handed out
  // earlier must stay valid.
  d = Ustrdict_relocate(d);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Ustrdict_findCharString(d, "abcd"), abcd);
  Ustrdict_destroy(d);
}

} // namespace

namespace {
std::string printed;
// Appends, since one message may arrive in several pieces.
void capturePrint(const char *text, void *) { printed += text; }
} // namespace

TEST(Ustrdict, PrintStringShowsEitherWidthAndNamesMissingIds) {
  Ustrdict *d = Ustrdict_create(nullptr);
  int narrow = Ustrdict_addCharString(d, "alpha");
  int wide = Ustrdict_addString(d, U(u"\u03b2eta"));
  printed.clear();
  Pal_Debug_setCapture(capturePrint, nullptr);
  for (int id : {narrow, wide, 0, 99}) {
    Ustrdict_printString(1, d, id);
    ufprintfchar(1, "|");
  }
  // Capture is global, so it is switched off before later output can end up in printed.
  Pal_Debug_setCapture(nullptr, nullptr);
  // 16-bit text prints through %S: code points above 254 as '?'.
  EXPECT_EQ(printed, "alpha|?eta|[no string]|[unknown:99]|");
  Ustrdict_destroy(d);
}
