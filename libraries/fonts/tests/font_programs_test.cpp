// Font programs forged into fonts: the forge's tables, Type 1 programs and
// charstrings, CFF font sets and Type 2 charstrings, checked against
// FreeType reading the same URW programs unscaled.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <dirent.h>
#include <unistd.h>

#include <map>

#include "libraries/fonts/font_cff.h"
#include "libraries/fonts/font_derived.h"
#include "libraries/fonts/font_error.h"
#include "libraries/fonts/font_forge.h"
#include "libraries/fonts/font_outline.h"
#include "libraries/fonts/font_type1.h"
#include "libraries/fonts/tests/font_test_util.h"
#include "libraries/fonts/pdf_glyph_names.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/streams/estream.h"

namespace {

// Both directory names end in a slash because the tests append the face name and extension
// directly, as in kUrw + name + ".t1". When the Type 1 directory cannot be opened, urwNames
// returns an empty list and the tests that need it skip.
const char *kUrw = "/usr/share/fonts/type1/urw-base35/";
const char *kUrwOtf = "/usr/share/fonts/opentype/urw-base35/";

// A control box in font units: the extremes of all outline points, off-curve control points
// included, so it can be larger than the drawn shape. It is compared with FT_Outline_Get_CBox,
// which measures the same thing.
struct Box {
  int32_t xMin, yMin, xMax, yMax;
  bool operator==(const Box &o) const {
    return xMin == o.xMin && yMin == o.yMin && xMax == o.xMax && yMax == o.yMax;
  }
};
// googletest finds this operator by argument lookup and uses it to print both boxes when an
// EXPECT_EQ on them fails.
std::ostream &operator<<(std::ostream &os, const Box &b) {
  return os << "[" << b.xMin << "," << b.yMin << "," << b.xMax << "," << b.yMax << "]";
}

// Maps one code through the font's own method table. The result starts at 0, so a code the font
// leaves unmapped comes back as glyph 0, which the tests read as "no glyph". The method's return
// value is not looked at.
uint16_t glyphOf(Font_Object *font, uint16_t code) {
  uint16_t g = 0;
  uint8_t index = 0;
  int remaining = 1;
  font->mapCharsToGlyphs(font, &code, 1, 0, &g, &index, &remaining);
  return g;
}

// The control box of a character's outline; false when it has none.
bool boxOf(Font_Object *font, uint16_t code, Box *box) {
  uint16_t g = glyphOf(font, code);
  // Glyph 0 counts as absent, so a box cannot be obtained through a code that maps to it, and the
  // caller's box stays as it was. Callers that compare boxes without looking at the result must
  // therefore initialise them, as in Box b{}.
  if (g == 0) return false;
  Font_Outline *o = nullptr;
  if (font->getOutline(font, g, &o) != 0 || o == nullptr) return false;
  Font_Outline_Info info;
  // The information is copied into a local structure first, so the outline can be destroyed before
  // the box is filled in.
  Font_Outline_getInfo(o, &info);
  Font_Outline_destroy(o);
  *box = Box{info.xMin, info.yMin, info.xMax, info.yMax};
  // An outline of at most one element draws nothing, as for a space. In that case the box has been
  // written all the same, although the result is false.
  return info.count > 1;
}

// The advance comes in units of 1/16384 em, whatever the font's own units: 500 units of a
// 1000-unit em give 500 * 16384 / 1000 = 8192. The 16 bits are widened without a sign, so a
// negative advance of -1638 would read as 63898.
int32_t advanceOf(Font_Object *font, uint16_t code) {
  uint16_t g = glyphOf(font, code);
  uint8_t index = 0;
  int16_t x = 0;
  uint16_t adv = 0;
  font->getWidths(font, &g, 1, 0, &index, &x, &adv);
  return adv;
}

// Encrypts a plain charstring (four zero bytes of lenIV first).
std::vector<uint8_t> encrypt(std::vector<uint8_t> plain, int lenIV = 4) {
  // Decryption throws the first lenIV bytes away, so they can hold anything; zeros keep the result
  // reproducible. The encrypted string is thus lenIV bytes longer than the plain one, and that
  // longer length is what fonts state before RD.
  plain.insert(plain.begin(), (size_t)lenIV, 0);
  // 4330 is the Type 1 starting key for charstrings. The eexec part uses the same recurrence but
  // starts from 55665, so the two are not interchangeable.
  uint16_t r = 4330;
  for (auto &b : plain) {
    uint8_t c = (uint8_t)(b ^ (r >> 8));
    // The key advances on the cipher byte, not the plain one, so a decryptor can follow it from
    // its input alone. The unsigned factor makes the product wrap at 2^32 instead of overflowing
    // an int, and the cast then keeps the low 16 bits, which that wrap does not disturb.
    r = (uint16_t)((c + r) * 52845u + 22719u);
    b = c;
  }
  return plain;
}

// Number bytes of a Type 1 or Type 2 charstring.
void num(std::vector<uint8_t> &v, int n) {
  // The one-byte form: 0 becomes 139, 100 becomes 239 and -107 becomes 32. Bytes below 32 are left
  // for operators.
  if (n >= -107 && n <= 107) v.push_back((uint8_t)(n + 139));
  else if (n >= 108 && n <= 1131) {
    // The two-byte positive form: 500 - 108 = 392, which gives 247 + 1 = 248 and then 392 % 256 =
    // 136. Reading it back gives 1 * 256 + 136 + 108 = 500.
    v.push_back((uint8_t)((n - 108) / 256 + 247));
    v.push_back((uint8_t)((n - 108) % 256));
  } else if (n <= -108 && n >= -1131) {
    // The two-byte negative form mirrors the positive one: -440 gives 440 - 108 = 332, so 251 + 1
    // = 252 and then 76.
    v.push_back((uint8_t)((-n - 108) / 256 + 251));
    v.push_back((uint8_t)((-n - 108) % 256));
  } else {
    // Prefix 255 with four bytes, high byte first. The two formats read them differently: Type 1
    // takes a 32-bit integer, Type 2 a 16.16 fixed number, so a value that lands here does not
    // mean the same in both.
    v.push_back(255);
    for (int i = 3; i >= 0; i--) v.push_back((uint8_t)((uint32_t)n >> (8 * i)));
  }
}

// Assembles a charstring from one flat list of operands and operators. cs({0, 500, 1013}) gives
// 139, 248, 136, 13: the numbers 0 and 500, then hsbw. Since 1000 and up means an operator, 999 is
// the largest operand that can be written this way.
std::vector<uint8_t> cs(std::initializer_list<int> items) {
  // Values >= 1000 are operators (1000 + byte, 1012xx for escapes).
  std::vector<uint8_t> v;
  for (int i : items) {
    // Escapes are tested first because their values are also above 1000. 1012017 becomes the two
    // bytes 12 and 17, which is pop.
    if (i >= 1012000) {
      v.push_back(12);
      v.push_back((uint8_t)(i - 1012000));
    } else if (i >= 1000) v.push_back((uint8_t)(i - 1000));
    else num(v, i);
  }
  return v;
}

// Returns the face names without the ".t1" extension, so the same name also leads to the .afm and
// .otf files. An unreadable directory gives an empty list, which callers turn into a skipped test.
std::vector<std::string> urwNames() {
  std::vector<std::string> names;
  DIR *dir = opendir(kUrw);
  if (dir == nullptr) return names;
  while (dirent *e = readdir(dir)) {
    std::string n = e->d_name;
    if (n.size() > 3 && n.compare(n.size() - 3, 3, ".t1") == 0) names.push_back(n.substr(0, n.size() - 3));
  }
  closedir(dir);
  // readdir gives entries in no particular order; sorting makes runs and their failure messages
  // repeatable, and fixes which face is the first one.
  std::sort(names.begin(), names.end());
  return names;
}

// The other two forms of a program with binary eexec data: PFB segments
// and text with the encrypted part in lines of 64 hexadecimal digits.
void otherForms(const std::vector<uint8_t> &t1, std::vector<uint8_t> *pfb, std::vector<uint8_t> *hex) {
  std::string s(t1.begin(), t1.end());
  // The encrypted part begins after "eexec" and a single line end, which may be CR, LF or both.
  // The search takes the first "eexec", the one in the clear text, because encrypted bytes could
  // contain the same letters by chance.
  size_t start = s.find("eexec") + 5;
  if (s[start] == '\r') start++;
  if (s[start] == '\n') start++;
  // The clear text tail is found from the back: the last "cleartomark", then backwards over the
  // zeros and white space before it. What lies between start and end is treated as the encrypted
  // part.
  size_t end = s.rfind("cleartomark");
  while (end > start && (s[end - 1] == '0' || isspace((unsigned char)s[end - 1]))) end--;
  auto segment = [&](int type, const uint8_t *p, size_t n) {
    // A PFB segment header: 0x80, the type (1 for text, 2 for binary) and the length in four
    // bytes, low byte first. A length of 300 is written as 44, 1, 0, 0.
    pfb->push_back(0x80);
    pfb->push_back((uint8_t)type);
    for (int i = 0; i < 4; i++) pfb->push_back((uint8_t)(n >> (8 * i)));
    pfb->insert(pfb->end(), p, p + n);
  };
  segment(1, t1.data(), start);
  segment(2, t1.data() + start, end - start);
  segment(1, t1.data() + end, t1.size() - end);
  // The end marker, type 3, has no length. Segments are appended to *pfb, so the caller has to
  // pass it in empty, while *hex is overwritten by the assign below.
  pfb->push_back(0x80);
  pfb->push_back(3);
  hex->assign(t1.begin(), t1.begin() + start);
  static const char digits[] = "0123456789abcdef";
  for (size_t i = start; i < end; i++) {
    hex->push_back((uint8_t)digits[t1[i] >> 4]);
    hex->push_back((uint8_t)digits[t1[i] & 15]);
    // 32 bytes make 64 digits, so a line ends after bytes 31, 63 and so on, counted from the start
    // of the encrypted part.
    if ((i - start) % 32 == 31) hex->push_back('\n');
  }
  hex->insert(hex->end(), t1.begin() + end, t1.end());
}

// The CFF table of an OpenType file.
std::vector<uint8_t> cffTable(const std::vector<uint8_t> &otf) {
  // An OpenType file starts with a 12-byte header, whose bytes 4 and 5 hold the table count,
  // followed by records of 16 bytes: tag, checksum, offset, length. A shorter file gives an empty
  // result, as does one without a CFF table.
  if (otf.size() < 12) return {};
  int tables = otf[4] << 8 | otf[5];
  // The second condition requires record i to end inside the file, so a table count larger than
  // the file can hold only ends the loop early.
  for (int i = 0; i < tables && 12 + 16 * (size_t)(i + 1) <= otf.size(); i++) {
    const uint8_t *r = otf.data() + 12 + 16 * i;
    if (memcmp(r, "CFF ", 4) == 0) {
      // The top byte is cast before the shift because r[8] is promoted to int, and a byte of 128
      // or more shifted by 24 would reach the sign bit. The lower three bytes cannot get that far.
      uint32_t off = (uint32_t)r[8] << 24 | r[9] << 16 | r[10] << 8 | r[11];
      uint32_t len = (uint32_t)r[12] << 24 | r[13] << 16 | r[14] << 8 | r[15];
      // The offset is checked first, so the subtraction cannot wrap. Adding offset and length
      // instead could overflow 32 bits and let a bad record through.
      if (off <= otf.size() && len <= otf.size() - off) return {otf.begin() + off, otf.begin() + off + len};
    }
  }
  return {};
}

// Maps glyph names to widths in thousandths of an em from an AFM file's metric lines, such as "C
// 65 ; WX 722 ; N A ;". Other lines do not yield three fields and are passed over. A missing file
// gives an empty map, and then no width is compared.
std::map<std::string, int> afmWidths(const std::string &path) {
  std::map<std::string, int> widths;
  FILE *f = fopen(path.c_str(), "r");
  if (f == nullptr) return widths;
  char line[512];
  while (fgets(line, sizeof line, f)) {
    int code, wx;
    // One more byte than the %127s below can store, for the terminating zero.
    char name[128];
    if (sscanf(line, "C %d ; WX %d ; N %127s", &code, &wx, name) == 3) widths[name] = wx;
  }
  fclose(f);
  return widths;
}

// Ties the library to a scope, so it is released even when an ASSERT leaves the test early.
// FT_Done_FreeType also discards the faces still open at that point.
struct FreeType {
  FT_Library library = nullptr;
  FreeType() { FT_Init_FreeType(&library); }
  ~FreeType() { FT_Done_FreeType(library); }
};

} // namespace

// The fixture for all tests here. It adds a glyph name registry to what FontTest sets up, and
// helpers that build forged fonts and simple outlines.
class FontProgramsTest : public FontTest {
protected:
  // Passed to the interpreters, which take codes for glyph names from it. It is created anew for
  // each test, but fonts loaded within one test share it.
  PDF2UnicodeMap *registry = nullptr;
  void SetUp() override {
    // The base class goes first here and last in TearDown, so the registry lives entirely within
    // the base fixture's lifetime.
    FontTest::SetUp();
    ASSERT_EQ(PDF2UnicodeMap_create(&registry), 0);
  }
  void TearDown() override {
    PDF2UnicodeMap_destroy(registry);
    FontTest::TearDown();
  }
  // Returns a font with no outlines added yet, which the test must release with
  // Font_Forge_destroy. A failed creation is reported but not fatal, so the result can be null; an
  // em of 0 asks for the default, which is 1000.
  Font_Object *forge(int upem = 1000) {
    Font_Object *f = nullptr;
    EXPECT_EQ(Font_Forge_create(ctx, "x", upem, 1, &f), 0);
    return f;
  }
  // Draws the corners (0, 0), (size, 0) and (size, size) and closes the path, so the control box
  // is size by size, which is all the tests rely on. The tests pass the outline to
  // Font_Forge_addOutline and do not destroy it afterwards.
  static Font_Outline *square(int size) {
    Font_Outline *o = nullptr;
    Font_Outline_create(&o, Font_Outline_Bezier);
    Font_Outline_Bezier_rMoveTo(o, 0, 0);
    Font_Outline_Bezier_rLineTo(o, size, 0);
    Font_Outline_Bezier_rLineTo(o, 0, size);
    Font_Outline_Bezier_close(o);
    // The outline has to be completed after its last drawing call and before it is queried or
    // added to a font.
    Font_Outline_createDone(o);
    return o;
  }
};

// Glyphs added to a forged font stay pending until Font_Forge_complete commits them. The test goes
// through several commits on one font and checks the glyph count, the code mapping and the
// advances after them.
TEST_F(FontProgramsTest, ForgeTablesGrowAndCommit) {
  Font_Object *f = forge(0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->unitsPerEm, 1000);
  // Committing a font with nothing added still yields one glyph: glyph 0, listed under code 0.
  ASSERT_EQ(Font_Forge_complete(f), 0);
  EXPECT_EQ(Font_Forge_getFontUsedCharsCount(f), 1);
  EXPECT_EQ(Font_Forge_getFontUsedChar(f, 0), 0);
  // Code 0 replaces glyph 0.
  ASSERT_EQ(Font_Forge_addOutline(f, 0, square(10), 0, 300), 0);
  ASSERT_EQ(Font_Forge_complete(f), 0);
  // Still one glyph, because an outline added under code 0 takes the place of glyph 0 instead of
  // being appended.
  EXPECT_EQ(f->glyphCount, 1);
  // Codes 'B' to 'Q', since i starts at 1. They become glyphs 1 to 16 in the order added, which
  // with glyph 0 makes 17.
  for (int i = 1; i <= 16; i++) ASSERT_EQ(Font_Forge_addOutline(f, (uint16_t)('A' + i), square(i), 0, 500), 0);
  EXPECT_EQ(glyphOf(f, 'B'), 0) << "pending glyphs are not visible";
  ASSERT_EQ(Font_Forge_complete(f), 0);
  EXPECT_EQ(f->glyphCount, 17);
  EXPECT_EQ(glyphOf(f, 'B'), 1);
  EXPECT_EQ(advanceOf(f, 'B'), 8192);
  // Widths of 0xFFFF, and of advances past 2 em (clamped, not wrapped).
  ASSERT_EQ(Font_Forge_addOutline(f, 'z', square(5), -5, 2500), 0);
  ASSERT_EQ(Font_Forge_complete(f), 0);
  // 2500 units of a 1000-unit em would be 2500 * 16384 / 1000 = 40960, beyond the signed 16-bit
  // limit, so the advance stops at 32767.
  EXPECT_EQ(advanceOf(f, 'z'), 32767);
  // 0xFFFF is a glyph index here, not a code, and the font has no such glyph. The outputs start at
  // 9 to show that getWidths really writes zeros and does not merely leave them alone.
  uint16_t g = 0xFFFF;
  uint8_t index = 0;
  int16_t x = 9;
  uint16_t adv = 9;
  f->getWidths(f, &g, 1, 0, &index, &x, &adv);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(adv, 0);
  char name[64];
  Font_Forge_getName(f, name, sizeof name);
  // The 21 characters compared are the fixed prefix; what follows it in the name is left open.
  EXPECT_EQ(strncmp(name, "quarelEmbedded:Forge:", 21), 0) << name;
  Font_Forge_destroy(f);
}

// Codes map to their glyphs in every block of 256 codes, those looked up
// from the table made at the commit as those searched (more blocks than the
// table keeps), and codes without a glyph map to none, before and after a
// second commit adds codes to a block.
TEST_F(FontProgramsTest, ForgeMapsCodesInEveryBlock) {
  Font_Object *f = forge(0);
  ASSERT_NE(f, nullptr);
  // Seven different high bytes, two of them (0x4E and 0xF0) and the first with two codes each. The
  // codes are added in this order, so code i becomes glyph i + 1, glyph 0 being taken.
  const uint16_t codes[] = {'A', 'z', 0x141, 0x3042, 0x4E00, 0x4EFF, 0x7F01, 0xF041, 0xF0FF, 0xFFFD};
  for (uint16_t c : codes) ASSERT_EQ(Font_Forge_addOutline(f, c, square(10), 0, 500), 0);
  ASSERT_EQ(Font_Forge_complete(f), 0);
  // Round 0 checks the first commit and then adds 0x2001; round 1 repeats the same checks after
  // the second commit. The commit that ends round 1 has nothing pending.
  for (int round = 0; round < 2; round++) {
    for (size_t i = 0; i < sizeof codes / sizeof codes[0]; i++)
      EXPECT_EQ(glyphOf(f, codes[i]), (int)i + 1) << std::hex << codes[i];
    // Most of these lie right beside a mapped code, so a lookup that is off by one would be
    // noticed. 0x2000 has no neighbour in the first round, but shares its block with 0x2001 in the
    // second and must still give 0.
    for (uint16_t c : {(uint16_t)'B', (uint16_t)0x140, (uint16_t)0x3043, (uint16_t)0x4E01, (uint16_t)0x7F00,
                       (uint16_t)0xF040, (uint16_t)0x2000, (uint16_t)0xFFFE})
      EXPECT_EQ(glyphOf(f, c), 0) << std::hex << c;
    if (round == 0) ASSERT_EQ(Font_Forge_addOutline(f, 0x2001, square(10), 0, 500), 0);
    ASSERT_EQ(Font_Forge_complete(f), 0);
  }
  // The ten codes took glyphs 1 to 10, so the late addition is glyph 11, although its code lies
  // between earlier ones. Later commits do not renumber existing glyphs.
  EXPECT_EQ(glyphOf(f, 0x2001), 11);
  Font_Forge_destroy(f);
}

// A composite outline stores two character codes and an offset for the second. The test checks
// that its parts are looked up in the font, what happens when one is absent, and that a cycle is
// reported.
TEST_F(FontProgramsTest, ForgeCompositesAndCycles) {
  Font_Object *f = forge();
  ASSERT_EQ(Font_Forge_setDefaultMetrics(f, 0, 0), 0); // empty glyph 0, as CFF fonts have
  ASSERT_EQ(Font_Forge_addOutline(f, 'A', square(100), 0, 500), 0);
  ASSERT_EQ(Font_Forge_addOutline(f, 0x60, square(10), 0, 500), 0);
  Font_Outline *c = nullptr;
  Font_Outline_create(&c, Font_Outline_Bezier);
  Font_Outline_Bezier_defineComposite(c, 'A', 0x60, 200, 300);
  Font_Outline_createDone(c);
  ASSERT_EQ(Font_Forge_addOutline(f, 0xC0, c, 0, 500), 0);
  Font_Outline *missing = nullptr;
  Font_Outline_create(&missing, Font_Outline_Bezier);
  // No glyph is ever added for 0x1234, so this composite's accent cannot be found.
  Font_Outline_Bezier_defineComposite(missing, 'A', 0x1234, 200, 300);
  Font_Outline_createDone(missing);
  ASSERT_EQ(Font_Forge_addOutline(f, 0xC1, missing, 0, 500), 0);
  Font_Outline *loop = nullptr; // a composite that names itself
  Font_Outline_create(&loop, Font_Outline_Bezier);
  Font_Outline_Bezier_defineComposite(loop, 0xC2, 0x60, 0, 0);
  Font_Outline_createDone(loop);
  ASSERT_EQ(Font_Forge_addOutline(f, 0xC2, loop, 0, 500), 0);
  // Adding and committing succeed even for the composite that refers to itself; the error appears
  // only when its outline is requested.
  ASSERT_EQ(Font_Forge_complete(f), 0);
  Box b;
  ASSERT_TRUE(boxOf(f, 0xC0, &b));
  // The base covers 0 to 100. The accent, 10 units in size, is moved by (200, 300) and so reaches
  // 210 and 310; the box spans both.
  EXPECT_EQ(b, (Box{0, 0, 210, 310}));
  ASSERT_TRUE(boxOf(f, 0xC1, &b));
  EXPECT_EQ(b, (Box{0, 0, 100, 100})) << "the base alone";
  Font_Outline *o = nullptr;
  EXPECT_EQ(f->getOutline(f, glyphOf(f, 0xC2), &o), Error_Font_Recursive);
  EXPECT_EQ(o, nullptr);
  Font_Forge_destroy(f);
}

// Runs hand-assembled charstrings through the Type 1 interpreter one at a time, so each failure
// names its own error code. The later parts test the metrics, the shortest inputs and the limit on
// nested calls.
TEST_F(FontProgramsTest, Type1CharstringCases) {
  // One charstring in plain form and its outcome. The box is compared only when the expected error
  // is 0, so the failing cases leave it empty.
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
    int error;
    Box box;
  };
  // Subrs 0-3 as fonts have them (flex and hint replacement), 4 calls itself.
  std::vector<std::vector<uint8_t>> subrData = {
      encrypt(cs({3, 0, 1012016, 1012017, 1012017, 1012033, 1011})), encrypt(cs({0, 1, 1012016, 1011})),
      encrypt(cs({0, 2, 1012016, 1011})),    encrypt(cs({1011})),
      encrypt(cs({4, 1010, 1011})),          encrypt(cs({5, 1010, 1011}))};
  // These entries point into subrData and own nothing, so subrData must stay alive and unchanged
  // while they are used. The sizes include the four lenIV bytes.
  std::vector<PSType1_Subr> subrs;
  for (auto &s : subrData) subrs.push_back(PSType1_Subr{s.data(), s.size()});
  // In the first case hsbw puts the point at x 50, rmoveto 10 takes it to 60 and the line ends at
  // 160. The flex collects its points through rmoveto and subr 2; they run from 0 to 60 in x and
  // reach 10 in y. In the hint replacement case, calling subr 7 would fail with six subrs in the
  // table, so success shows that the pop delivered another number.
  std::vector<Case> cases = {
      {"hsbw then rmoveto", cs({50, 500, 1013, 10, 0, 1021, 100, 0, 1005, 1009, 1014}), 0, {60, 0, 160, 0}},
      {"flex", cs({0, 500, 1013, 0, 0, 1021, 1, 1010, 0, 0, 1021, 2, 1010, 10, 0, 1021, 2, 1010, 10, 10, 1021, 2, 1010, 10, 0, 1021, 2,
                   1010, 10, 0, 1021, 2, 1010, 10, -10, 1021, 2, 1010, 10, 0, 1021, 2, 1010, 50, 60, 0, 0, 1010,
                   1009, 1014}),
       0, {0, 0, 60, 10}},
      {"hint replacement calls subr 3", cs({0, 500, 1013, 7, 1, 3, 1012016, 1012017, 1010, 1014}), 0, {0, 0, 0, 0}},
      {"callsubr past the table", cs({0, 500, 1013, 6, 1010}), Error_PSType1_BadSubr, {}},
      {"negative callsubr", cs({0, 500, 1013, -1, 1010}), Error_PSType1_BadSubr, {}},
      {"endless recursion", cs({0, 500, 1013, 4, 1010}), Error_PSType1_SubrDepth, {}},
      {"div by zero", cs({0, 500, 1013, 7, 0, 1012012, 0, 1021, 1014}), 0, {0, 0, 0, 0}},
      {"return at top", cs({0, 500, 1013, 1011}), Error_PSType1_BadReturn, {}},
      {"too few operands", cs({0, 1013}), Error_PSType1_StackUnderflow, {}},
      {"pop past the stack", cs({0, 500, 1013, 1012017, 1012017, 1012017, 1012017, 1012017, 1012017, 1012017,
                                 1012017, 1012017, 1012017, 1012017, 1012017, 1012017, 1012017, 1012017,
                                 1012017, 1012017, 1012017, 1012017, 1012017, 1012017, 1012017, 1012017,
                                 1012017, 1012017, 1014}),
       0, {0, 0, 0, 0}},
      {"othersubr with a huge count", cs({0, 500, 1013, 1, 2, 3, 1000000, 1, 1012016, 1014}), 0, {0, 0, 0, 0}},
      {"unknown operator", cs({0, 500, 1013, 1002}), Error_PSType1_BadCharstring, {}},
  };
  for (auto &c : cases) {
    Font_Outline *o = nullptr;
    ASSERT_EQ(Font_Outline_create(&o, Font_Outline_Bezier), 0);
    auto enc = encrypt(c.bytes);
    int32_t sb = -1, w = -1;
    // The last argument is lenIV and must match the number of bytes that encrypt put in front.
    int e = PSType1_Charstring_interpret(o, subrs.data(), (int)subrs.size(), enc.data(), enc.size(), &sb, &w, 4);
    EXPECT_EQ(e, c.error) << c.what;
    if (e == 0) {
      // Only a charstring that was interpreted without error gives an outline worth completing.
      // After an error the partial outline is just destroyed.
      Font_Outline_createDone(o);
      Font_Outline_Info info;
      Font_Outline_getInfo(o, &info);
      EXPECT_EQ((Box{info.xMin, info.yMin, info.xMax, info.yMax}), c.box) << c.what;
    }
    Font_Outline_destroy(o);
  }
  // The hsbw case reports its metrics; a flex draws two curves and no move
  // after the first.
  Font_Outline *o = nullptr;
  Font_Outline_create(&o, Font_Outline_Bezier);
  auto enc = encrypt(cases[0].bytes);
  int32_t sb = 0, w = 0;
  // This charstring calls no subroutine, so a null table with a count of 0 will do.
  EXPECT_EQ(PSType1_Charstring_interpret(o, nullptr, 0, enc.data(), enc.size(), &sb, &w, 4), 0);
  EXPECT_EQ(sb, 50);
  EXPECT_EQ(w, 500);
  Font_Outline_destroy(o);
  // Exactly lenIV bytes: nothing drawn, no side bearing.
  Font_Outline_create(&o, Font_Outline_Bezier);
  enc = encrypt({});
  // The same empty charstring succeeds when no side bearing is asked for and fails when one is. A
  // length of 3 is shorter than lenIV and is an error in itself.
  EXPECT_EQ(PSType1_Charstring_interpret(o, nullptr, 0, enc.data(), enc.size(), nullptr, nullptr, 4), 0);
  EXPECT_EQ(PSType1_Charstring_interpret(o, nullptr, 0, enc.data(), enc.size(), &sb, nullptr, 4),
            Error_PSType1_NoSideBearing);
  EXPECT_EQ(PSType1_Charstring_interpret(o, nullptr, 0, enc.data(), 3, nullptr, nullptr, 4),
            Error_PSType1_BadCharstring);
  Font_Outline_destroy(o);
  // Twenty nested calls work, a twenty-first fails.
  std::vector<std::vector<uint8_t>> chain;
  // Subr i calls subr i + 1 and subr 20 only returns, so the nesting depth is set by the subr the
  // charstring enters at.
  for (int i = 0; i < 21; i++) chain.push_back(encrypt(i < 20 ? cs({i + 1, 1010, 1011}) : cs({1011})));
  std::vector<PSType1_Subr> chainSubrs;
  for (auto &s : chain) chainSubrs.push_back(PSType1_Subr{s.data(), s.size()});
  for (int depth : {20, 21}) {
    Font_Outline_create(&o, Font_Outline_Bezier);
    // Depth 20 enters at subr 1 and runs through subrs 1 to 20; depth 21 enters at subr 0 and
    // makes one nested call more.
    enc = encrypt(cs({0, 500, 1013, 21 - depth, 1010, 1014}));
    EXPECT_EQ(PSType1_Charstring_interpret(o, chainSubrs.data(), 21, enc.data(), enc.size(), nullptr, nullptr, 4),
              depth == 20 ? 0 : Error_PSType1_SubrDepth)
        << depth;
    Font_Outline_destroy(o);
  }
}

// Feeds short programs in clear text, without an eexec part, to PSType1_interpret to see which
// entries it requires, which it refuses and how it derives the em from FontMatrix.
TEST_F(FontProgramsTest, Type1ProgramEntries) {
  // The header and a first /FontName are common to all cases; the body is appended to them. A body
  // with its own /FontName therefore adds a second one.
  auto program = [](const std::string &body) {
    std::string s = "%!PS-AdobeFont-1.0: Test\n/FontName /Test def\n" + body;
    return std::vector<uint8_t>(s.begin(), s.end());
  };
  // The two glyph entries used by the complete programs. They hold raw encrypted bytes, so they
  // are built from iterator ranges and explicit lengths; a C string would stop at the first zero
  // byte.
  std::string glyph;
  {
    auto a = encrypt(cs({0, 600, 1013, 0, 0, 1021, 100, 0, 1005, 0, 100, 1005, 1009, 1014}));
    glyph = "/A " + std::to_string(a.size()) + " RD " + std::string(a.begin(), a.end()) + " ND\n";
    // Encrypting nothing leaves just the four lenIV bytes, so this .notdef is well formed as an
    // entry but sets no width.
    auto n = encrypt({});
    glyph += "/.notdef " + std::to_string(n.size()) + " RD " + std::string(n.begin(), n.end()) + " ND\n";
  }
  // unitsPerEm is the em expected after success: 1 / 0.001 = 1000 and 1 / 0.00048828125 = 2048,
  // with 1000 also when the scale is too small to use or the matrix is absent. -1 marks a case
  // where any error will do.
  struct {
    const char *what;
    std::string body;
    int error;
    int unitsPerEm;
  } cases[] = {
      {"matrix 0.001", "/FontMatrix [0.001 0 0 0.001 0 0] def /Encoding 256 array dup 65 /A put readonly def "
                       "/CharStrings 2 dict begin " + glyph + "end",
       0, 1000},
      {"matrix 1/2048", "/FontMatrix [0.00048828125 0 0 0.00048828125 0 0] def /Encoding StandardEncoding def "
                        "/CharStrings 2 dict begin " + glyph + "end",
       0, 2048},
      {"matrix too small", "/FontMatrix [1e-30 0 0 1 0 0] def /Encoding StandardEncoding def "
                           "/CharStrings 2 dict begin " + glyph + "end",
       0, 1000},
      {"no matrix", "/Encoding StandardEncoding def /CharStrings 2 dict begin " + glyph + "end", 0, 1000},
      {"two Encodings", "/Encoding StandardEncoding def /Encoding StandardEncoding def", Error_PSType1_DupEncoding, 0},
      {"no Encoding", "/CharStrings 2 dict begin " + glyph + "end", Error_PSType1_NoEncoding, 0},
      {"no CharStrings", "/Encoding StandardEncoding def", Error_PSType1_NoCharStrings, 0},
      {"huge Encoding", "/Encoding 2000000000 array", Error_PSType1_BadEncoding, 0},
      {"huge Subrs", "/Subrs 2000000000 array", Error_PSType1_BadSubrs, 0},
      {"charstring past the end", "/Encoding StandardEncoding def /CharStrings 2 dict begin /A 90000 RD xx",
       Error_PSType1_BadCharStrings, 0},
      {"FontName not literal", "/FontName 5", 0, -1},
  };
  for (auto &c : cases) {
    auto bytes = program(c.body);
    Font_Object *font = nullptr;
    uint16_t *encoding = nullptr;
    int e = PSType1_interpret(ctx, bytes.data(), bytes.size(), registry, &font, &encoding);
    if (c.unitsPerEm < 0) {
      EXPECT_NE(e, 0) << c.what; // the first /FontName is the program's own
      continue;
    }
    EXPECT_EQ(e, c.error) << c.what;
    if (e == 0) {
      ASSERT_NE(font, nullptr);
      EXPECT_EQ(font->unitsPerEm, c.unitsPerEm) << c.what;
      Box b;
      EXPECT_TRUE(boxOf(font, 'A', &b)) << c.what;
      // The array is indexed by character code and holds Unicode values. Code 65 gives 0x41 with
      // the custom Encoding as with StandardEncoding, since both name the glyph A there.
      if (encoding) {
        EXPECT_EQ(encoding[65], 0x41);
      }
      // .notdef had no hsbw: left out; the font still loads.
      EXPECT_EQ(Font_Forge_getFontUsedCharsCount(font), 2) << c.what;
      Font_Embedded_destroy(ctx, (Font_Embedded *)font);
    }
    // The interpreter allocates the encoding array, and the caller owns it and frees it separately
    // from the font.
    Pal_Mem_free(encoding);
  }
}

namespace {

// A PFA program over its glyphs (name, plain charstring): clear text, then
// the private part encrypted with the eexec key.
std::vector<uint8_t> pfaProgram(const std::vector<std::pair<std::string, std::vector<uint8_t>>> &glyphs) {
  // Writes one binary entry: head, length, RD, a single space, the encrypted bytes and the closing
  // operator. The length counts the lenIV bytes, so a plain charstring of 12 bytes is announced as
  // 16.
  auto entry = [](const std::string &head, const std::vector<uint8_t> &plain, const char *tail) {
    auto e = encrypt(plain);
    return head + " " + std::to_string(e.size()) + " RD " + std::string(e.begin(), e.end()) + " " + tail + "\n";
  };
  // The private part as plain text. The entries embedded in it are already charstring-encrypted,
  // and the loop below encrypts them again with the rest, as in a real font.
  std::string priv = "dup /Private 8 dict dup begin\n/RD {string currentfile exch readstring pop} executeonly def\n"
                     "/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly def\n"
                     "/BlueValues [] def\n/MinFeature {16 16} def\n/password 5839 def\n/lenIV 4 def\n"
                     "/Subrs 1 array\n" + entry("dup 0", cs({1011}), "NP") + "ND\n2 index /CharStrings " +
                     std::to_string(glyphs.size()) + " dict dup begin\n";
  for (auto &g : glyphs) priv += entry("/" + g.first, g.second, "ND");
  priv += "end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\nmark currentfile closefile\n";
  // The text has to end in "eexec" and one line end, because the encrypted bytes follow
  // immediately.
  std::string clear = "%!PS-AdobeFont-1.0: SeacTest 001.000\n12 dict begin\n/FontName /SeacTest def\n/PaintType 0 def\n"
                      "/FontType 1 def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
                      "/FontBBox {0 -100 1000 900} readonly def\n/Encoding StandardEncoding def\n"
                      "currentdict end\ncurrentfile eexec\n";
  std::vector<uint8_t> out(clear.begin(), clear.end());
  // Four leading bytes that eexec decryption discards, matching the lenIV bytes of a charstring.
  std::vector<uint8_t> plain(4, 0);
  plain.insert(plain.end(), priv.begin(), priv.end());
  uint16_t r = 55665;
  for (uint8_t b : plain) {
    uint8_t c = (uint8_t)(b ^ (r >> 8));
    r = (uint16_t)((c + r) * 52845u + 22719u);
    out.push_back(c);
  }
  std::string trailer = "\n";
  // Eight lines of 64 zeros make the 512 zeros that conventionally stand between the encrypted
  // part and cleartomark.
  for (int i = 0; i < 8; i++) trailer += std::string(64, '0') + "\n";
  trailer += "cleartomark\n";
  out.insert(out.end(), trailer.begin(), trailer.end());
  return out;
}

} // namespace

// Builds two accented letters with seac, which draws a base and an accent named by their
// StandardEncoding codes, and compares the boxes with what FreeType computes from the same bytes.
TEST_F(FontProgramsTest, SeacPlacesTheAccentAsFreeTypeDoes) {
  // The composites' side bearing (82) differs from the accents' (117): the
  // accent's offset is adx - asb + 82.
  auto program = pfaProgram({
      {".notdef", cs({0, 500, 1013, 1014})},
      {"A", cs({82, 602, 1013, 0, 0, 1021, 440, 0, 1005, 0, 600, 1005, -440, 0, 1005, 1009, 1014})},
      {"acute", cs({117, 333, 1013, 0, 650, 1021, 100, 0, 1005, 0, 150, 1005, -100, 0, 1005, 1009, 1014})},
      {"grave", cs({117, 333, 1013, 20, 650, 1021, 60, 0, 1005, 0, 120, 1005, -60, 0, 1005, 1009, 1014})},
      {"Aacute", cs({82, 602, 1013, 117, 9, 0, 65, 194, 1012006, 1014})},
      {"Agrave", cs({82, 602, 1013, 117, 400, 30, 65, 193, 1012006, 1014})},
  });
  Font_Object *font = nullptr;
  ASSERT_EQ(PSType1_interpret(ctx, program.data(), program.size(), registry, &font, nullptr), 0);
  FreeType ft;
  FT_Face face = nullptr;
  // FreeType reads the program from the caller's memory without copying it, so program must
  // outlive the face.
  ASSERT_EQ(FT_New_Memory_Face(ft.library, program.data(), (FT_Long)program.size(), 0, &face), 0);
  // For Agrave the offset is 400 - 117 + 82 = 365 across and 30 up. The grave alone spans 137 to
  // 197, so it lands at 502 to 562, past the base's right edge at 522, and the box shows the
  // shift. For Aacute the offset is 9 - 117 + 82 = -26, and the accent raises the top of the box
  // to 800.
  struct {
    const char *name;
    uint16_t code;
  } composites[] = {{"Aacute", 0xC1}, {"Agrave", 0xC0}};
  for (auto &c : composites) {
    FT_UInt g = FT_Get_Name_Index(face, c.name);
    ASSERT_NE(g, 0u) << c.name;
    // FT_LOAD_NO_SCALE keeps the coordinates in font units, so they compare with the forged
    // outline without rounding.
    ASSERT_EQ(FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE), 0) << c.name;
    FT_BBox cbox;
    FT_Outline_Get_CBox(&face->glyph->outline, &cbox);
    Box ours{};
    ASSERT_TRUE(boxOf(font, c.code, &ours)) << c.name;
    EXPECT_EQ(ours, (Box{(int32_t)cbox.xMin, (int32_t)cbox.yMin, (int32_t)cbox.xMax, (int32_t)cbox.yMax})) << c.name;
  }
  FT_Done_Face(face);
  Font_Embedded_destroy(ctx, (Font_Embedded *)font);
}

// Loads every installed face in three encodings of the same program and requires the same glyphs
// from all of them. The binary form is then checked against the AFM widths and FreeType's
// outlines.
TEST_F(FontProgramsTest, UrwType1AgreesWithAfmPfbAndFreeType) {
  auto names = urwNames();
  if (names.empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
  FreeType ft;
  int seacChecked = 0;
  for (const auto &name : names) {
    auto pfa = FontTest_readFile(std::string(kUrw) + name + ".t1");
    std::vector<uint8_t> pfb, hex;
    otherForms(pfa, &pfb, &hex);
    Font_Object *a = nullptr, *b = nullptr, *h = nullptr;
    ASSERT_EQ(PSType1_interpret(ctx, pfa.data(), pfa.size(), registry, &a, nullptr), 0) << name;
    ASSERT_EQ(PSType1_interpret(ctx, pfb.data(), pfb.size(), registry, &b, nullptr), 0) << name;
    ASSERT_EQ(PSType1_interpret(ctx, hex.data(), hex.size(), registry, &h, nullptr), 0) << name;
    ASSERT_EQ(Font_Forge_getFontUsedCharsCount(a), Font_Forge_getFontUsedCharsCount(b)) << name;
    ASSERT_EQ(Font_Forge_getFontUsedCharsCount(a), Font_Forge_getFontUsedCharsCount(h)) << name;
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(ft.library, pfa.data(), (FT_Long)pfa.size(), 0, &face), 0) << name;
    // Selects the Unicode character map so that FT_Get_Char_Index takes the same codes as the
    // forged font.
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    auto widths = afmWidths(std::string(kUrw) + name + ".afm");
    int compared = 0;
    for (int i = 0; i < Font_Forge_getFontUsedCharsCount(a); i++) {
      uint16_t code = (uint16_t)Font_Forge_getFontUsedChar(a, i);
      // Code 0 is .notdef. Codes from 0xFD00 on are skipped because the registry hands them out to
      // names without a Unicode value, as the "custom name" case of CffRealsAndFontSets shows, so
      // FreeType has no counterpart.
      if (code == 0 || code >= 0xFD00) continue;
      // Zeroed so that the comparisons below also hold when boxOf returns false without writing a
      // box.
      Box ba{}, bb{}, bh{};
      bool hasA = boxOf(a, code, &ba), hasB = boxOf(b, code, &bb), hasH = boxOf(h, code, &bh);
      ASSERT_EQ(hasA, hasB) << name << " " << code;
      ASSERT_EQ(hasA, hasH) << name << " " << code;
      EXPECT_EQ(ba, bb) << name << " " << code;
      EXPECT_EQ(ba, bh) << name << " " << code;
      EXPECT_EQ(advanceOf(a, code), advanceOf(b, code));
      FT_UInt g = FT_Get_Char_Index(face, code);
      // A glyph that FreeType does not map or cannot load has no reference; the three forms have
      // already been compared with each other by then.
      if (g == 0 || FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE) != 0) continue;
      char glyphName[128] = "";
      FT_Get_Glyph_Name(face, g, glyphName, sizeof glyphName);
      auto w = widths.find(glyphName);
      if (w != widths.end()) {
        // AFM widths are in thousandths of an em. The division truncates as the forge does: 602 *
        // 16384 / 1000 is 9863.168 and gives 9863.
        EXPECT_EQ(advanceOf(a, code), w->second * 16384 / 1000) << name << " " << glyphName;
      }
      FT_BBox cbox;
      FT_Outline_Get_CBox(&face->glyph->outline, &cbox);
      // FreeType reports no points for blank glyphs such as the space, and the forged glyph must
      // then count as not drawn. Blanks are left out of the compared count.
      if (face->glyph->outline.n_points == 0) {
        EXPECT_FALSE(hasA) << name << " " << glyphName;
        continue;
      }
      EXPECT_EQ(ba, (Box{(int32_t)cbox.xMin, (int32_t)cbox.yMin, (int32_t)cbox.xMax, (int32_t)cbox.yMax}))
          << name << " " << glyphName;
      if (code == 0xC1) seacChecked++; // Aacute is built with seac
      compared++;
    }
    // Without this a face whose glyphs were all skipped would pass without a single comparison.
    EXPECT_GT(compared, 0) << name;
    FT_Done_Face(face);
    Font_Embedded_destroy(ctx, (Font_Embedded *)a);
    Font_Embedded_destroy(ctx, (Font_Embedded *)b);
    Font_Embedded_destroy(ctx, (Font_Embedded *)h);
  }
  EXPECT_GT(seacChecked, 0);
}

namespace {

// Everything a stream gives, and its error at the end.
std::vector<uint8_t> drain(EStream *s, int *error) {
  std::vector<uint8_t> out;
  // An int, so that the byte 255 stays distinct from the negative value that marks the end.
  int c;
  while ((c = EStream_getByte(s)) >= 0) out.push_back((uint8_t)c);
  *error = EStream_lastError(s);
  return out;
}

// The decrypted text up to and including "closefile".
std::string upToClosefile(const std::vector<uint8_t> &plain) {
  std::string s(plain.begin(), plain.end());
  // What follows "closefile" is clear text run through the cipher, and it differs by form: the
  // trailing zeros are bytes of 0x30 in the binary form, but digit pairs in the hexadecimal one.
  // If the word is absent the whole text is returned, so nothing is hidden from the comparison. 9
  // is the word's length.
  size_t at = s.find("closefile");
  return at == std::string::npos ? s : s.substr(0, at + 9);
}

} // namespace

// Decrypts the same private part as a stream and as a whole buffer, from the binary, hexadecimal
// and PFB forms, and requires equal text. The stream interpreter is then tried on one face.
TEST_F(FontProgramsTest, EexecFilterAgreesWithTheWholeBufferDecryption) {
  auto names = urwNames();
  if (names.empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
  for (const auto &name : names) {
    auto pfa = FontTest_readFile(std::string(kUrw) + name + ".t1");
    std::vector<uint8_t> pfb, hex;
    otherForms(pfa, &pfb, &hex);
    // The offset right after the word "eexec". The line end is left in place, so the decryptors
    // have to skip it, and in the PFB form the binary segment's header as well.
    auto afterEexec = [](const std::vector<uint8_t> &v) {
      std::string s(v.begin(), v.end());
      return s.find("eexec") + 5;
    };
    size_t at = afterEexec(pfa);
    uint8_t *whole = nullptr;
    size_t wholeLength = 0;
    ASSERT_EQ(PSType1_decryptEexec(pfa.data() + at, pfa.size() - at, 0, &whole, &wholeLength), 0) << name;
    std::vector<uint8_t> expected(whole, whole + wholeLength);
    Pal_Mem_free(whole);
    // Guards against comparing two equally wrong results: a correct decryption contains the glyph
    // dictionary in readable form.
    ASSERT_NE(upToClosefile(expected).find("/CharStrings"), std::string::npos) << name;
    struct {
      const char *form;
      const std::vector<uint8_t> *bytes;
    } forms[] = {{"binary", &pfa}, {"hexadecimal", &hex}, {"PFB", &pfb}};
    for (auto &f : forms) {
      size_t from = afterEexec(*f.bytes);
      EStream *source = EStream_fromMemory(f.bytes->data() + from, f.bytes->size() - from);
      EStream *filter = EStream_createEexec(source);
      ASSERT_NE(filter, nullptr);
      int error = -1;
      auto plain = drain(filter, &error);
      EXPECT_EQ(error, 0) << name << " " << f.form;
      EXPECT_EQ(upToClosefile(plain), upToClosefile(expected)) << name << " " << f.form;
      // Only the binary form is the very input that was decrypted as a whole, so only there must
      // the bytes agree beyond "closefile".
      if (f.bytes == &pfa) {
        EXPECT_EQ(plain, expected) << name; // the same bytes to the end
      }
      // The filter reads from the source, so it is destroyed first. Destroying the filter does not
      // release the source, which is destroyed separately.
      EStream_destroy(filter);
      EStream_destroy(source);
    }
    // The program read from a stream forges the same glyphs (one font will do).
    if (&name != &names.front()) continue;
    EStream *stream = EStream_fromMemory(pfb.data(), pfb.size());
    Font_Object *a = nullptr, *b = nullptr;
    ASSERT_EQ(PSType1_interpretEStream(stream, ctx, registry, &a, nullptr), 0) << name;
    EStream_destroy(stream);
    ASSERT_EQ(PSType1_interpret(ctx, pfa.data(), pfa.size(), registry, &b, nullptr), 0) << name;
    EXPECT_EQ(Font_Forge_getFontUsedCharsCount(a), Font_Forge_getFontUsedCharsCount(b)) << name;
    Font_Embedded_destroy(ctx, (Font_Embedded *)a);
    Font_Embedded_destroy(ctx, (Font_Embedded *)b);
  }
}

TEST_F(FontProgramsTest, EexecFilterEdges) {
  // Four zero plain bytes, then "AB", encrypted.
  std::vector<uint8_t> cipher;
  // The eexec key and recurrence, as in pfaProgram. With four leading bytes and two letters the
  // cipher is six bytes long.
  uint16_t r = 55665;
  for (uint8_t p : std::vector<uint8_t>{0, 0, 0, 0, 'A', 'B'}) {
    uint8_t c = (uint8_t)(p ^ (r >> 8));
    r = (uint16_t)((c + r) * 52845u + 22719u);
    cipher.push_back(c);
  }
  // Lines of four bytes: the first four characters must be digits.
  std::string hexText = " \r\n";
  for (size_t i = 0; i < cipher.size(); i++) {
    char two[3];
    snprintf(two, sizeof two, "%02x", cipher[i]);
    hexText += std::string(two) + (i % 4 == 3 ? "\n " : "");
  }
  // A binary segment header announcing six bytes, low byte first.
  std::vector<uint8_t> pfbSegment = {0x80, 0x02, 6, 0, 0, 0};
  pfbSegment.insert(pfbSegment.end(), cipher.begin(), cipher.end());
  struct {
    const char *what;
    std::vector<uint8_t> input;
    std::string plain;
    int error;
  } cases[] = {
      {"binary", cipher, "AB", 0},
      {"hexadecimal across lines", std::vector<uint8_t>(hexText.begin(), hexText.end()), "AB", 0},
      // A byte that is no digit ends a fill; a fill that starts with one ends the data.
      {"hexadecimal with other text", [&] {
         // hexText ends in the two digits of the cipher byte for 'B', so the x is inserted between
         // complete digit pairs. One such character is passed over and both letters come out.
         std::string t = hexText.substr(0, hexText.size() - 2) + "x" + hexText.substr(hexText.size() - 2);
         return std::vector<uint8_t>(t.begin(), t.end());
       }(), "AB", 0},
      {"hexadecimal ended by other text", [&] {
         // With two of them the x ends one fill and the y stands at the start of the next, which
         // ends the data. Only 'A' has been delivered by then, and it is no error.
         std::string t = hexText.substr(0, hexText.size() - 2) + "xy" + hexText.substr(hexText.size() - 2);
         return std::vector<uint8_t>(t.begin(), t.end());
       }(), "A", 0},
      {"PFB segment header", pfbSegment, "AB", 0},
      {"four bytes only", std::vector<uint8_t>(cipher.begin(), cipher.begin() + 4), "", 0},
      {"three bytes", std::vector<uint8_t>(cipher.begin(), cipher.begin() + 3), "", Error_PSType1_Eexec},
      {"white space only", {' ', '\n', '\t'}, "", Error_PSType1_Eexec},
  };
  // The four leading bytes are the minimum: exactly four give empty text without an error, while
  // three, or white space alone, give Error_PSType1_Eexec.
  for (auto &c : cases) {
    EStream *source = EStream_fromMemory(c.input.data(), c.input.size());
    EStream *filter = EStream_createEexec(source);
    int error = -1;
    auto plain = drain(filter, &error);
    EXPECT_EQ(std::string(plain.begin(), plain.end()), c.plain) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EStream_destroy(filter);
    EStream_destroy(source);
  }
}

// The enumeration runs backwards through the definitions: index 0 is the entry set last. A caller
// steps n upwards from 0 until null is returned.
TEST_F(FontProgramsTest, GlyphTableEnumeratesTheLastDefinedFirst) {
  PSType1_Mapping *m = PSType1_Mapping_create();
  ASSERT_NE(m, nullptr);
  const uint8_t one[] = {1}, two[] = {2, 2};
  ASSERT_EQ(PSType1_Mapping_set(m, "first", one, 1), 0);
  ASSERT_EQ(PSType1_Mapping_set(m, "second", two, 2), 0);
  const char *name = nullptr;
  size_t length = 0;
  for (int pass = 0; pass < 2; pass++) { // a later n steps on, an earlier one restarts
    const uint8_t *b = PSType1_Mapping_enumerate(m, 0, &name, &length);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(name, "second");
    EXPECT_EQ(length, 2u);
    EXPECT_NE(b, two); // copied
    b = PSType1_Mapping_enumerate(m, 1, &name, &length);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(name, "first");
    EXPECT_EQ(b[0], 1);
    // One past the last entry returns null and also clears the name. The next pass then starts
    // again from 0 after the end has been reached.
    EXPECT_EQ(PSType1_Mapping_enumerate(m, 2, &name, &length), nullptr);
    EXPECT_EQ(name, nullptr);
  }
  PSType1_Mapping_destroy(m);
  PSType1_Mapping_destroy(nullptr);
}

// Compares the CFF program of each text face with FreeType glyph by glyph, and more loosely with
// the Type 1 program of the same face.
TEST_F(FontProgramsTest, UrwCffAgreesWithFreeTypeAndType1) {
  auto names = urwNames();
  if (names.empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
  FreeType ft;
  int fonts = 0;
  for (const auto &name : names) {
    // The symbol faces' OpenType character maps are not Unicode: compare text faces.
    if (name.rfind("StandardSymbols", 0) == 0 || name.rfind("D050000L", 0) == 0) continue;
    auto otf = FontTest_readFile(std::string(kUrwOtf) + name + ".otf");
    auto table = cffTable(otf);
    // A face whose OpenType file is missing or has no CFF table is passed over; the count at the
    // end makes sure that at least one was compared.
    if (table.empty()) continue;
    auto pfa = FontTest_readFile(std::string(kUrw) + name + ".t1");
    CFF *cff = nullptr;
    ASSERT_EQ(CFF_create(table.data(), table.size(), &cff), 0) << name;
    const char *const *fontNames = nullptr;
    int count = 0;
    ASSERT_EQ(CFF_fontList(cff, &fontNames, &count), 0);
    ASSERT_EQ(count, 1);
    Font_Object *c = nullptr, *t = nullptr;
    uint16_t *encoding = nullptr;
    ASSERT_EQ(CFF_interpret(cff, 0, ctx, registry, &c, &encoding, CFF_CodeMode_Unicode), 0) << name;
    // The font set is destroyed before the forged font is used, so the font must not depend on it.
    CFF_destroy(cff);
    ASSERT_NE(encoding, nullptr);
    Pal_Mem_free(encoding);
    EXPECT_EQ(c->unitsPerEm, 1000) << name;
    ASSERT_EQ(PSType1_interpret(ctx, pfa.data(), pfa.size(), registry, &t, nullptr), 0) << name;
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(ft.library, otf.data(), (FT_Long)otf.size(), 0, &face), 0) << name;
    int compared = 0, sameAsType1 = 0, type1 = 0;
    for (int i = 0; i < Font_Forge_getFontUsedCharsCount(c); i++) {
      uint16_t code = (uint16_t)Font_Forge_getFontUsedChar(c, i);
      if (code == 0 || code >= 0xFD00) continue;
      Box bc{}, bt{};
      bool has = boxOf(c, code, &bc);
      FT_UInt g = FT_Get_Char_Index(face, code);
      if (g != 0 && FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE) == 0) {
        // Without scaling, FreeType's advance is in font units too and takes the same truncating
        // conversion to 1/16384 em. The divisor relies on the em of 1000 checked above.
        EXPECT_EQ(advanceOf(c, code), (int32_t)(face->glyph->metrics.horiAdvance * 16384 / 1000)) << name << " " << code;
        FT_BBox cbox;
        FT_Outline_Get_CBox(&face->glyph->outline, &cbox);
        if (face->glyph->outline.n_points > 0) {
          EXPECT_TRUE(has) << name << " " << code;
          EXPECT_EQ(bc, (Box{(int32_t)cbox.xMin, (int32_t)cbox.yMin, (int32_t)cbox.xMax, (int32_t)cbox.yMax}))
              << name << " " << code;
          compared++;
        }
      }
      // Glyphs are matched across the two programs by Unicode code, and only those drawn in both
      // are counted.
      if (has && boxOf(t, code, &bt)) {
        type1++;
        sameAsType1 += bt == bc;
      }
    }
    EXPECT_GT(compared, 100) << name;
    // The two programs of a face are drawn apart; most glyphs still agree.
    EXPECT_GT(sameAsType1 * 10, type1 * 9) << name;
    FT_Done_Face(face);
    Font_Embedded_destroy(ctx, (Font_Embedded *)c);
    Font_Embedded_destroy(ctx, (Font_Embedded *)t);
    fonts++;
  }
  EXPECT_GT(fonts, 0);
}

namespace {

// Small CFF font sets for the edge cases.
std::vector<uint8_t> cffIndex(const std::vector<std::vector<uint8_t>> &items) {
  // The count takes two bytes, high byte first. An empty INDEX consists of the count alone, with
  // no offset size and no offsets, hence the early return.
  std::vector<uint8_t> v = {(uint8_t)(items.size() >> 8), (uint8_t)items.size()};
  if (items.empty()) return v;
  v.push_back(4);
  // CFF counts offsets from the byte before the data, so the first one is 1. There is one more
  // offset than items: items of 3 and 2 bytes give 1, 4, 6, where the last marks the end.
  uint32_t off = 1;
  auto put = [&](uint32_t o) {
    for (int i = 3; i >= 0; i--) v.push_back((uint8_t)(o >> (8 * i)));
  };
  put(off);
  // off is advanced before it is written, so this stores the end of each item, which is also the
  // start of the next.
  for (auto &i : items) put(off += (uint32_t)i.size());
  for (auto &i : items) v.insert(v.end(), i.begin(), i.end());
  return v;
}

// Always uses the five-byte integer form, prefix 29, even for small values. buildCff depends on
// this, because an operand's length must not change with the offset it holds.
void dictInt(std::vector<uint8_t> &v, int32_t n) {
  v.push_back(29);
  for (int i = 3; i >= 0; i--) v.push_back((uint8_t)((uint32_t)n >> (8 * i)));
}

// The variable parts of a font set with a single font called "Test"; buildCff turns them into
// bytes and works out the offsets. The DICT bytes are raw, operators included, so a case can put
// in malformed ones.
struct CffSpec {
  std::vector<std::vector<uint8_t>> glyphs;     // charstrings; glyph 0 first
  std::vector<uint8_t> topExtra;                // more Top DICT bytes
  std::vector<uint8_t> privateExtra;            // more Private DICT bytes
  std::vector<uint8_t> charset;                 // custom charset bytes (empty: ISOAdobe)
  std::vector<uint8_t> encoding;                // custom encoding bytes (empty: Standard)
  std::vector<std::vector<uint8_t>> globals;    // global subroutines
  std::vector<std::vector<uint8_t>> strings;
};

std::vector<uint8_t> buildCff(const CffSpec &s) {
  // The CFF header: version 1.0, a header size of 4 and an offset size of 4.
  std::vector<uint8_t> head = {1, 0, 4, 4};
  auto names = cffIndex({{'T', 'e', 's', 't'}});
  auto strings = cffIndex(s.strings);
  auto globals = cffIndex(s.globals);
  auto charStrings = cffIndex(s.glyphs);
  std::vector<uint8_t> priv = s.privateExtra;
  // The Top DICT's size does not depend on the offsets (5-byte integers).
  auto top = [&](size_t base) {
    // Extra entries come before the computed ones. base is where the CharStrings INDEX begins, and
    // at then walks over the parts in the order in which they are written out below.
    std::vector<uint8_t> t = s.topExtra;
    size_t at = base;
    dictInt(t, (int32_t)at);
    t.push_back(17);
    at += charStrings.size();
    // The Private operator, 18, takes two operands, size and then offset, while CharStrings (17),
    // charset (15) and Encoding (16) take an offset alone.
    dictInt(t, (int32_t)priv.size());
    dictInt(t, (int32_t)at);
    t.push_back(18);
    at += priv.size();
    if (!s.charset.empty()) {
      dictInt(t, (int32_t)at);
      t.push_back(15);
      at += s.charset.size();
    }
    if (!s.encoding.empty()) {
      dictInt(t, (int32_t)at);
      t.push_back(16);
    }
    return t;
  };
  // Everything in front of the CharStrings. The Top DICT is built once with a base of 0 just to
  // measure it; the next line builds it again with the real base, at the same size.
  size_t fixed = head.size() + names.size() + cffIndex({top(0)}).size() + strings.size() + globals.size();
  auto tops = cffIndex({top(fixed)});
  std::vector<uint8_t> out = head;
  // This order, with charset and encoding after it, must match the steps of at in the lambda
  // above, or the offsets in the Top DICT point at the wrong data.
  for (auto *part : {&names, &tops, &strings, &globals, &charStrings, &priv}) out.insert(out.end(), part->begin(), part->end());
  out.insert(out.end(), s.charset.begin(), s.charset.end());
  out.insert(out.end(), s.encoding.begin(), s.encoding.end());
  return out;
}

std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> v;
  for (auto &p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

// A glyph: width operand, a box and endchar.
std::vector<uint8_t> boxGlyph(int w, int size) {
  // rmoveto takes two operands, so the third one lying below them is read as the width, relative
  // to nominalWidthX. The three lines after it make a box of size by size at the origin.
  return cs({w, 0, 0, 1021, size, 0, 0, size, -size, 0, 1005, 1014});
}

} // namespace

// Runs Type 2 charstrings directly through the interpreter with hand-made subroutines and widths,
// and ends with a font matrix that is not the identity.
TEST_F(FontProgramsTest, CffCharstringCases) {
  // The counts are chosen for the Type 2 bias, which is 107 below 1240 subroutines and 1131 below
  // 33900. With 2000 local ones operand -1131 calls subroutine 0; with 100 global ones it is -107.
  std::vector<std::vector<uint8_t>> localData(2000, cs({1011})), globalData(100, cs({1011}));
  localData[0] = cs({5, 5, 1005, 1011});
  globalData[0] = cs({7, 7, 1005, 1011});
  // The operand is -1130, and adding the bias of 1131 gives 1, this very subroutine.
  localData[1] = cs({-1131 + 1, 1010, 1011}); // calls itself
  // As in the Type 1 test, the entries only point into the data vectors, which are complete by now
  // and must not change again.
  std::vector<CFF_Subr> locals, globals;
  for (auto &s : localData) locals.push_back(CFF_Subr{s.data(), s.size()});
  for (auto &s : globalData) globals.push_back(CFF_Subr{s.data(), s.size()});
  CFF_Subrs globalSet = {globals.data(), (int)globals.size()};
  CFF_FontDictInfo info = {};
  // The two widths differ so that the cases can tell them apart: a charstring without a width
  // operand gets 300, one with the operand 100 gets 500 + 100 = 600.
  info.defaultWidthX = 300;
  info.nominalWidthX = 500;
  info.identity = true;
  info.matrix[0] = info.matrix[3] = 1;
  info.local = CFF_Subrs{locals.data(), (int)locals.size()};
  info.global = &globalSet;
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
    int error;
    int32_t width;
    Box box;
  };
  // The 16.16 case moves to (1.5, -0.5) and adds (10, 10); the box rounds down to 1, -1, 11, 9.
  // The biased case draws (5, 5) from a local and (7, 7) from a global subroutine, reaching 12.
  // The roll turns 9 1 2 3 into 9 3 1 2, two lines ending at (10, 5). The index case copies the 6,
  // giving 5 6 7 6 and the end point (12, 12). Global operand 900 means 1007, past the 100 there
  // are.
  std::vector<Case> cases = {
      {"nominal width", cs({100, 200, 0, 1021, 10, 0, 1005, 1014}), 0, 600, {200, 0, 210, 0}},
      {"default width", cs({200, 0, 1021, 10, 10, 1005, 1014}), 0, 300, {200, 0, 210, 10}},
      {"16.16 numbers", {255, 0, 1, 0x80, 0, 255, 0xFF, 0xFF, 0x80, 0, 21, 149, 149, 5, 14}, 0, 300, {1, -1, 11, 9}},
      {"biased subroutines", cs({0, 0, 1021, -1131, 1010, -107, 1029, 1014}), 0, 300, {0, 0, 12, 12}},
      {"subroutine outside", cs({0, 0, 1021, 900, 1029}), Error_CFF_Subr, 0, {}},
      {"endless recursion", cs({0, 0, 1021, -1130, 1010}), Error_CFF_Subr, 0, {}},
      {"roll", cs({0, 0, 1021, 9, 1, 2, 3, 3, 1, 1012030, 1005, 1014}), 0, 300, {0, 0, 10, 5}},
      {"index", cs({0, 0, 1021, 5, 6, 7, 1, 1012029, 1005, 1014}), 0, 300, {0, 0, 12, 12}},
      {"eq", cs({0, 0, 1021, 4, 4, 1012015, 7, 1005, 1014}), 0, 300, {0, 0, 1, 7}},
      {"div by zero", cs({0, 0, 1021, 4, 0, 1012012, 7, 1005, 1014}), 0, 300, {0, 0, 0, 7}},
      {"negative roll", cs({1, 2, -1, 1, 1012030}), Error_CFF_Roll, 0, {}},
      {"hintmask after 3 stems skips one byte",
       join({cs({0, 10, 20, 10, 40, 10, 1001, 1019}), {0xFF}, cs({0, 0, 1021, 10, 10, 1005, 1014})}), 0, 300,
       {0, 0, 10, 10}},
      {"hintmask after 9 stems skips two bytes",
       join({cs({0, 10, 20, 10, 40, 10, 60, 10, 80, 10, 1001, 0, 10, 20, 10, 40, 10, 60, 10, 80, 10, 1003, 1019}),
             {0xFF, 0xC0}, cs({0, 0, 1021, 10, 10, 1005, 1014})}),
       0, 300, {0, 0, 10, 10}},
      {"transient outside", cs({1, 40, 1012020}), Error_CFF_Transient, 0, {}},
      {"odd rlineto", cs({0, 0, 1021, 1, 2, 3, 1005}), Error_CFF_Operands, 0, {}},
      {"escape at the end", {12}, Error_CFF_BadCharstring, 0, {}},
      {"return at top", cs({1011}), Error_CFF_Return, 0, {}},
      {"flex", cs({0, 0, 1021, 10, 0, 10, 10, 10, 0, 10, 0, 10, -10, 10, 0, 50, 1012035, 1014}), 0, 300, {0, 0, 60, 10}},
  };
  for (auto &c : cases) {
    Font_Outline *o = nullptr;
    ASSERT_EQ(Font_Outline_create(&o, Font_Outline_Bezier), 0);
    int32_t lsb = 0, width = 0;
    // Unlike Type 1, the bytes go in as they are: Type 2 charstrings are not encrypted.
    int e = CFF_Charstring_interpret(o, c.bytes.data(), c.bytes.size(), &info, &lsb, &width);
    EXPECT_EQ(e, c.error) << c.what;
    if (e == 0) {
      Font_Outline_createDone(o);
      Font_Outline_Info oi;
      Font_Outline_getInfo(o, &oi);
      EXPECT_EQ(width, c.width) << c.what;
      EXPECT_EQ((Box{oi.xMin, oi.yMin, oi.xMax, oi.yMax}), c.box) << c.what;
    }
    Font_Outline_destroy(o);
  }
  // A doubling matrix doubles coordinates; the bearing is the smallest x.
  info.identity = false;
  // The flag and the matrix describe the same thing and have to be changed together.
  info.matrix[0] = info.matrix[3] = 2;
  Font_Outline *o = nullptr;
  Font_Outline_create(&o, Font_Outline_Bezier);
  auto bytes = cs({-10, 0, 1021, 30, 5, 1005, 1014});
  int32_t lsb = 0, width = 0;
  EXPECT_EQ(CFF_Charstring_interpret(o, bytes.data(), bytes.size(), &info, &lsb, &width), 0);
  // The path starts at x -10 and ends at 20, which the matrix turns into -20 and 40, so the
  // bearing is taken after the transformation.
  EXPECT_EQ(lsb, -20);
  Font_Outline_destroy(o);
}

// Checks the reading of real numbers first, and then builds small font sets that differ from a
// valid one in a single respect and interprets them in both code modes.
TEST_F(FontProgramsTest, CffRealsAndFontSets) {
  double v = 0;
  size_t used = 0;
  // Reals are packed in half bytes, where A is the point, E the minus sign and F the end. E2 A5 FF
  // reads as -2.5. The second has a minus after the digits, and the third runs out of bytes before
  // an end mark.
  const uint8_t good[] = {0xE2, 0xA5, 0xFF}, bad[] = {0xE2, 0xA5, 0xEF}, cut[] = {0x12};
  EXPECT_EQ(CFF_readReal(good, sizeof good, &v, &used), 0);
  EXPECT_DOUBLE_EQ(v, -2.5);
  EXPECT_EQ(CFF_readReal(bad, sizeof bad, &v, &used), Error_CFF_Real);
  EXPECT_EQ(CFF_readReal(cut, sizeof cut, &v, &used), Error_CFF_DictData);

  std::vector<uint8_t> matrix1000 = {30, 0x1C, 0x3F, 30, 0x1C, 0x3F}; // 1e-3
  // Writes a FontMatrix entry, operator 12 7, with first in places 0 and 3 and zeros (byte 139)
  // elsewhere. In the arguments 30 introduces a real and the half byte C stands for E-, so 1C 3F
  // is 1E-3.
  auto withMatrix = [](std::vector<uint8_t> first, int operands) {
    std::vector<uint8_t> t;
    for (int i = 0; i < operands; i++) {
      if (i == 0 || i == 3) t.insert(t.end(), first.begin(), first.end());
      else t.push_back(139);
    }
    t.push_back(12);
    t.push_back(7);
    return t;
  };
  // createError is expected from CFF_create and error from CFF_interpret. When either is not 0,
  // the fields after them are not looked at.
  struct Case {
    const char *what;
    CffSpec spec;
    int createError, error;
    int unitsPerEm;
    uint16_t code;   // a code the font must hold (mode 1)
    int32_t advance; // of that code, font units
  };
  // After the pop_back four glyphs are left: .notdef and three boxes with widths of 100, 200 and
  // 300.
  auto glyphs = std::vector<std::vector<uint8_t>>{cs({1014}), boxGlyph(100, 50), boxGlyph(200, 60),
                                                  boxGlyph(300, 70), {}};
  glyphs.pop_back();
  std::vector<Case> cases;
  // With no charset given, glyph 1 has SID 1, the space. Its width of 100 becomes 100 * 16384 /
  // 1000 = 1638 after truncation.
  cases.push_back({"defaults", CffSpec{glyphs, {}, {}, {}, {}, {}, {}}, 0, 0, 1000, 0x20, 100 * 16384 / 1000});
  cases.push_back({"matrix 0.001 gives 1000", CffSpec{glyphs, withMatrix({30, 0x1C, 0x3F}, 6), {}, {}, {}, {}, {}},
                   0, 0, 1000, 0x20, 1638});
  cases.push_back({"five matrix operands ignored", CffSpec{glyphs, withMatrix({30, 0x1C, 0x3F}, 5), {}, {}, {}, {}, {}},
                   0, 0, 1000, 0x20, 1638});
  // The half bytes spell 4.8828125E-4, which is 1/2048, so the em is 2048 and the same width of
  // 100 becomes an advance of 800.
  cases.push_back({"matrix 1/2048", CffSpec{glyphs, withMatrix({30, 0x4A, 0x88, 0x28, 0x12, 0x5C, 0x4F}, 6), {}, {}, {}, {}, {}},
                   0, 0, 2048, 0x20, 100 * 16384 / 2048});
  // The Private DICT gives defaultWidthX (operator 20) as the real 1. CFF_create accepts the set,
  // so the error comes only when the font is interpreted.
  cases.push_back({"real defaultWidthX", CffSpec{glyphs, {}, {30, 0x1F, 20}, {}, {}, {}, {}}, 0,
                   Error_CFF_DictOperator, 0, 0, 0});
  // One range starting at SID 34 with two more after it: glyphs 1 to 3 are A, B and C. Code 0x42
  // is thus glyph 2 with width 200, an advance of 3276.
  cases.push_back({"charset format 1 from A", CffSpec{glyphs, {}, {}, {1, 0, 34, 2}, {}, {}, {}}, 0, 0, 1000, 0x42,
                   200 * 16384 / 1000});
  // Four codes for the three glyphs after .notdef, one more than can be assigned.
  cases.push_back({"encoding with a code per glyph", CffSpec{glyphs, {}, {}, {}, {0, 4, 65, 66, 67, 68}, {}, {}}, 0,
                   Error_CFF_EncodingCodes, 0, 0, 0});
  // The high bit of the format byte announces supplements, and the last byte says there are none.
  // The single range gives codes 65 to 67 to glyphs 1 to 3, so code 65 means the space.
  cases.push_back({"encoding format 0x81", CffSpec{glyphs, {}, {}, {}, {0x81, 1, 65, 2, 0}, {}, {}}, 0, 0, 1000,
                   0x20, 1638});
  const std::vector<uint8_t> expertTop = {140, 16}; // Encoding 1: the predefined Expert Encoding
  cases.push_back({"Expert encoding", CffSpec{glyphs, expertTop, {}, {}, {}, {}, {}}, 0, 0, 1000, 0x20, 1638});
  cases.push_back({"charset format 3", CffSpec{glyphs, {}, {}, {3, 0, 1}, {}, {}, {}}, 0, Error_CFF_CharsetFormat,
                   0, 0, 0});
  cases.push_back({"empty global subroutine", CffSpec{glyphs, {}, {}, {}, {}, {{}}, {}}, Error_CFF_IndexRange, 0, 0,
                   0, 0});
  // SIDs up to 390 are the standard strings, so 0x187 = 391 is the first of the font's own, here
  // "A.sc". That name has no Unicode value and gets 0xFD00, the first code of a new registry.
  cases.push_back({"custom name", CffSpec{glyphs, {}, {}, {0, 1, 0x87, 0, 35, 0, 36}, {}, {}, {{'A', '.', 's', 'c'}}}, 0, 0, 1000,
                   0xFD00, 100 * 16384 / 1000});
  for (auto &c : cases) {
    auto bytes = buildCff(c.spec);
    CFF *cff = nullptr;
    int e = CFF_create(bytes.data(), bytes.size(), &cff);
    EXPECT_EQ(e, c.createError) << c.what;
    if (e) continue;
    // A registry for each case, not the fixture's: names registered by an earlier font could
    // otherwise move the code that the "custom name" case expects.
    PDF2UnicodeMap *names = nullptr;
    ASSERT_EQ(PDF2UnicodeMap_create(&names), 0);
    Font_Object *font = nullptr;
    uint16_t *encoding = nullptr;
    e = CFF_interpret(cff, 0, ctx, names, &font, &encoding, CFF_CodeMode_Unicode);
    EXPECT_EQ(e, c.error) << c.what;
    if (e == 0) {
      EXPECT_EQ(font->unitsPerEm, c.unitsPerEm) << c.what;
      EXPECT_NE(glyphOf(font, c.code), 0) << c.what;
      EXPECT_EQ(advanceOf(font, c.code), c.advance) << c.what;
      ASSERT_NE(encoding, nullptr);
      // The Expert case is recognised by its Top DICT bytes. In the others code 65 is A under the
      // Standard encoding, and the space where a custom encoding assigns it to glyph 1.
      if (c.spec.topExtra == expertTop) {
        EXPECT_EQ(encoding[65], 0xF6E9) << c.what; // asuperior
        EXPECT_EQ(encoding[48], 0xF730) << c.what; // zerooldstyle
        EXPECT_EQ(encoding[35], 35) << c.what;     // unassigned
      } else
        EXPECT_EQ(encoding[65], c.spec.encoding.empty() ? 0x41 : 0x20) << c.what;
      Font_Embedded_destroy(ctx, (Font_Embedded *)font);
    }
    Pal_Mem_free(encoding);
    PDF2UnicodeMap_destroy(names);
    // Mode 0 enters the SIDs; without a registry a name-keyed font fails.
    if (c.error == 0) {
      EXPECT_EQ(CFF_interpret(cff, 0, ctx, nullptr, &font, nullptr, CFF_CodeMode_Charset), Error_CFF_NoRegistry);
      ASSERT_EQ(PDF2UnicodeMap_create(&names), 0);
      ASSERT_EQ(CFF_interpret(cff, 0, ctx, names, &font, nullptr, CFF_CodeMode_Charset), 0) << c.what;
      // The codes are now SIDs: 1 for the default charset, 35 (glyph 2) for the range from 34, and
      // 0x187 for the font's own name.
      EXPECT_NE(glyphOf(font, c.spec.charset.empty() ? 1 : (uint16_t)(c.spec.charset[0] == 1 ? 35 : 0x187)), 0) << c.what;
      Font_Embedded_destroy(ctx, (Font_Embedded *)font);
      PDF2UnicodeMap_destroy(names);
    }
    CFF_destroy(cff);
  }
}

namespace {

// The font programs embedded in a PDF: (kind, bytes) with kind 1 for
// FontFile (Type 1) and 3 for FontFile3 (CFF or OpenType). qpdf writes the
// file with every stream uncompressed and every object on its own.
std::vector<std::pair<int, std::vector<uint8_t>>> embeddedPrograms(const std::string &pdf, const std::string &tmp) {
  std::vector<std::pair<int, std::vector<uint8_t>>> out;
  std::string cmd = "qpdf --qdf --object-streams=disable --stream-data=uncompress '" + pdf + "' '" + tmp +
                    "' >/dev/null 2>&1";
  int rc = system(cmd.c_str());
  // system returns a wait status with the exit code in the second byte, hence 3 * 256. After any
  // other failure the list stays empty, and that PDF simply contributes no programs.
  if (rc != 0 && rc != 3 * 256) return out; // 3: written with warnings
  auto bytes = FontTest_readFile(tmp);
  std::string s(bytes.begin(), bytes.end());
  for (size_t at = s.find("/FontFile"); at != std::string::npos; at = s.find("/FontFile", at + 1)) {
    // "/FontFile" has nine characters, so the next one is a space for a Type 1 program or the
    // digit of FontFile2 or FontFile3. TrueType programs, kind 2, are left out.
    int kind = s[at + 9] == ' ' ? 1 : s[at + 9] - '0';
    if (kind != 1 && kind != 3) continue;
    // Reads the object number of the reference. It starts one character later after FontFile3,
    // because of the digit.
    int object = atoi(s.c_str() + at + 10 + (kind == 1 ? 0 : 1));
    // The line break in front keeps object 12 from matching the end of "112 0 obj".
    size_t obj = s.find("\n" + std::to_string(object) + " 0 obj");
    if (obj == std::string::npos) continue;
    size_t start = s.find("stream\n", obj), end = s.find("endstream", start);
    if (start == std::string::npos || end == std::string::npos) continue;
    start += 7;
    // Drops the one line break that stands between the data and "endstream".
    if (end > start && s[end - 1] == '\n') end--;
    out.push_back({kind, std::vector<uint8_t>(bytes.begin() + start, bytes.begin() + end)});
  }
  return out;
}

struct CorpusProgram {
  std::string file;
  int kind;
  std::vector<uint8_t> bytes;
};

// The font programs of every corpus PDF, in file order; why there are none
// in *skip when the corpus or qpdf is missing.
std::vector<CorpusProgram> corpusPrograms(std::string *skip) {
  std::vector<CorpusProgram> out;
  // KELDA_CORPUS_DIR has to be defined as a string when compiling.
  std::string dir = std::string(KELDA_CORPUS_DIR) + "/pdf";
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) {
    *skip = "no corpus";
    return out;
  }
  if (system("command -v qpdf >/dev/null 2>&1") != 0) {
    closedir(d);
    *skip = "qpdf is not installed";
    return out;
  }
  std::vector<std::string> files;
  while (dirent *e = readdir(d)) {
    std::string n = e->d_name;
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".pdf") == 0) files.push_back(n);
  }
  closedir(d);
  // Gives the file order promised above, whatever order readdir uses.
  std::sort(files.begin(), files.end());
  // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/kelda_programs_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    *skip = "no temporary folder";
    return out;
  }
  // A single output file, which qpdf overwrites for one PDF after the other.
  std::string tmp = std::string(tmpl) + "/out.pdf";
  for (const auto &f : files)
    for (auto &[kind, bytes] : embeddedPrograms(dir + "/" + f, tmp)) out.push_back({f, kind, std::move(bytes)});
  // rmdir only removes an empty folder, so the file goes first.
  unlink(tmp.c_str());
  rmdir(tmpl);
  return out;
}

} // namespace

// Real programs may be damaged, so no particular result is expected for any one of them. The test
// requires an error code or a font, never both or neither, and at least one font overall.
TEST_F(FontProgramsTest, CorpusProgramsForgeOrFailWithACode) {
  std::string skip;
  auto all = corpusPrograms(&skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  int programs = 0, forged = 0;
  for (auto &[f, kind, bytes] : all) {
    programs++;
    Font_Object *font = nullptr;
    int e;
    if (kind == 1) {
      e = PSType1_interpret(ctx, bytes.data(), bytes.size(), registry, &font, nullptr);
    } else {
      CFF *cff = nullptr;
      e = CFF_create(bytes.data(), bytes.size(), &cff);
      if (e == 0) e = CFF_interpret(cff, 0, ctx, registry, &font, nullptr, CFF_CodeMode_Unicode);
      CFF_destroy(cff);
    }
    // The contract of both interpreters: a font exactly when the result is 0. Callers can rely on
    // having nothing to release after an error.
    EXPECT_TRUE(e == 0 ? font != nullptr : font == nullptr) << f;
    if (e == 0) {
      forged++;
      for (uint32_t g = 0; g < font->glyphCount; g++) {
        Font_Outline *o = nullptr;
        // The result is not checked, since an outline in a corpus font may be faulty. The point is
        // that every glyph can be requested, and o stays null if nothing was produced.
        font->getOutline(font, (uint16_t)g, &o);
        Font_Outline_destroy(o);
      }
      Font_Embedded_destroy(ctx, (Font_Embedded *)font);
    }
  }
  RecordProperty("programs", programs);
  EXPECT_GT(forged, 0);
  printf("corpus font programs: %d, forged %d\n", programs, forged);
}

namespace {

// A subroutine set over an INDEX's elements (freed with CFF_Subrs_finalise).
CFF_Subrs subrsOf(const CFF_Index *x) {
  CFF_Subrs set;
  CFF_Subrs_initialise(&set);
  uint32_t n = x ? CFF_Index_count(x) : 0;
  if (n == 0) return set;
  // Zeroed, so an element that cannot be read stays an empty subroutine in its place. The
  // positions must not shift and the count must stay n, because the call bias depends on it.
  set.subrs = (CFF_Subr *)Pal_Mem_calloc(n, sizeof *set.subrs);
  set.count = (int)n;
  for (uint32_t i = 0; i < n; i++) {
    size_t a = 0, b = 0;
    // The entries point into the INDEX's data; only the array itself is allocated, and the program
    // bytes must outlive the set.
    if (CFF_Index_index(x, i, &a, &b) == 0) set.subrs[i] = CFF_Subr{x->data + a, b - a};
  }
  return set;
}

// What one charstring drew, before any scaling: the box and width are in font units. composite
// marks outlines made of references to other characters, which need the finished font to be
// resolved.
struct ObjectGlyph {
  bool drawn, composite;
  Box box;
  int32_t width;
};

// Font 0 of a CFF program glyph by glyph through the font set's pieces:
// code (CID + 1, or the SID) to what its charstring draws. 0 or an error.
// A name-keyed font's encoding array goes to encoding.
int objectGlyphs(const std::vector<uint8_t> &p, PDF2UnicodeMap *registry, int32_t *unitsPerEm, bool *cid,
                 std::map<uint16_t, std::vector<ObjectGlyph>> *out, std::vector<uint16_t> *encoding) {
  const uint8_t *d = p.data();
  size_t n = p.size();
  // These four follow each other without gaps after the header, whose size is in byte 2. The end
  // of one INDEX is known only after it is processed, so the steps must stay in this order; the e
  // == 0 tests carry the first error to the end.
  CFF_Index names, tops, strings, globals;
  int e = CFF_Index_initialise(&names, d, d[2], n);
  if (e == 0) e = CFF_Index_process(&names);
  if (e == 0) e = CFF_Index_initialise(&tops, d, CFF_Index_end(&names), n);
  if (e == 0) e = CFF_Index_process(&tops);
  if (e == 0) e = CFF_Index_initialise(&strings, d, CFF_Index_end(&tops), n);
  if (e == 0) e = CFF_Index_process(&strings);
  if (e == 0) e = CFF_Index_initialise(&globals, d, CFF_Index_end(&strings), n);
  if (e == 0) e = CFF_Index_process(&globals);
  size_t a = 0, b = 0;
  if (e == 0) e = CFF_Index_index(&tops, 0, &a, &b);
  CFF_TopDict *top = nullptr;
  if (e == 0) e = CFF_TopDict_create(d, n, a, b, &top, 1000);
  if (e == 0) e = CFF_TopDict_process(top);
  if (e) {
    CFF_TopDict_destroy(top);
    return e;
  }
  // The infos below keep a pointer to this set, so it has to stay in place until the last
  // charstring has been interpreted.
  CFF_Subrs global = subrsOf(&globals);
  const CFF_Index *charStrings = CFF_TopDict_getCharStrings(top), *fdArray = CFF_TopDict_getFDArray(top);
  const CFF_FDSelect *fdSelect = CFF_TopDict_getFDSelect(top);
  int32_t ros[3];
  *cid = CFF_TopDict_getROS(top, ros);
  *unitsPerEm = CFF_TopDict_getDesignSize(top);
  double topMatrix[6];
  bool topHasMatrix = CFF_TopDict_getTransformationMatrix(top, topMatrix);
  std::vector<CFF_FontDictInfo> infos;
  // Collects what the charstring interpreter needs from one Private DICT. The matrix is copied, so
  // the DICT it came from may be destroyed; the local set is allocated here and released at the
  // end of the function.
  auto info = [&](const CFF_PrivateDict *priv, const double m[6]) {
    CFF_FontDictInfo i = {};
    CFF_PrivateDict_getWidths(priv, &i.defaultWidthX, &i.nominalWidthX);
    memcpy(i.matrix, m, sizeof i.matrix);
    i.identity = m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 1 && m[4] == 0 && m[5] == 0;
    i.local = subrsOf(CFF_PrivateDict_getSubrs(priv));
    i.global = &global;
    infos.push_back(i);
  };
  // A CID font has a Private DICT per Font DICT. They are appended in array order, so the number
  // that FDSelect gives for a glyph is also the index into infos.
  if (fdSelect && fdArray) {
    for (uint32_t k = 0; e == 0 && k < CFF_Index_count(fdArray); k++) {
      CFF_TopDict *fd = nullptr;
      e = CFF_Index_index(fdArray, k, &a, &b);
      // Font DICTs start from a design size of 1, the Top DICT from 1000, so a Font DICT without a
      // matrix does not bring in a scale of its own.
      if (e == 0) e = CFF_TopDict_create(d, n, a, b, &fd, 1);
      if (e == 0) e = CFF_TopDict_process(fd);
      if (e == 0 && CFF_TopDict_getPrivateDict(fd) == nullptr) e = Error_CFF_FontDictPrivate;
      if (e == 0) {
        double m[6];
        // The top's matrix is applied when the top has one, or when the Font DICT has none. A Font
        // DICT that alone has a matrix is only brought to the top's design size by the next call.
        if (topHasMatrix || !CFF_TopDict_getTransformationMatrix(fd, m))
          CFF_TopDict_composeTransformationMatrix(fd, topMatrix, *unitsPerEm);
        CFF_TopDict_adjustDesignSize(fd, *unitsPerEm);
        EXPECT_EQ(CFF_TopDict_getDesignSize(fd), *unitsPerEm);
        CFF_TopDict_getTransformationMatrix(fd, m);
        info(CFF_TopDict_getPrivateDict(fd), m);
      }
      CFF_TopDict_destroy(fd);
    }
  } else if (CFF_TopDict_getPrivateDict(top)) {
    info(CFF_TopDict_getPrivateDict(top), topMatrix);
  } else e = Error_CFF_NoPrivate;
  // Starts at 1: glyph 0 is .notdef, which every forged font has anyway, and the caller adds it to
  // the count.
  for (uint32_t g = 1; e == 0 && g < CFF_Index_count(charStrings); g++) {
    if (CFF_Index_index(charStrings, g, &a, &b) != 0) continue;
    int fd = 0;
    if (fdSelect) {
      EXPECT_EQ(CFF_FDSelect_index(fdSelect, g, &fd), 0);
    }
    if (fd >= (int)infos.size()) continue;
    uint16_t v = 0;
    EXPECT_EQ(CFF_Charset_index(CFF_TopDict_getCharset(top), g, &v), 0);
    // CIDs are shifted by one because code 0 is reserved for .notdef: CID 0 becomes code 1. 0xFFFE
    // and 0xFFFF both end up at 0xFFFF, since adding one to the latter would wrap to 0.
    uint16_t code = *cid ? (v >= 0xFFFE ? 0xFFFF : (uint16_t)(v + 1)) : v;
    if (code == 0) continue;
    Font_Outline *o = nullptr;
    Font_Outline_create(&o, Font_Outline_Bezier);
    int32_t lsb = 0, width = 0;
    // A glyph whose charstring fails is left out without an error, so one bad glyph does not end
    // the whole font.
    if (CFF_Charstring_interpret(o, d + a, b - a, &infos[fd], &lsb, &width) == 0 && Font_Outline_createDone(o) == 0) {
      Font_Outline_Info in;
      Font_Outline_getInfo(o, &in);
      bool composite = o->data && (o->data[0] & 15) == 13;
      (*out)[code].push_back(ObjectGlyph{in.count > 1, composite, Box{in.xMin, in.yMin, in.xMax, in.yMax}, width});
    }
    Font_Outline_destroy(o);
  }
  if (e == 0 && !*cid) {
    encoding->assign(256, 0);
    e = CFF_Encoding_fillArray(CFF_TopDict_getEncoding(top), &strings, registry, encoding->data());
  }
  for (auto &i : infos) CFF_Subrs_finalise(&i.local);
  CFF_Subrs_finalise(&global);
  CFF_TopDict_destroy(top);
  return e;
}

} // namespace

// Checks the three tables that give a value per glyph or code (charset, encoding and FDSelect) on
// their own, including the answer for the first glyph past the end.
TEST_F(FontProgramsTest, CffPerGlyphTables) {
  // Custom tables start at offset 3 (0, 1 and 2 name the predefined ones).
  auto at3 = [](std::vector<uint8_t> v) {
    v.insert(v.begin(), 3, 0);
    return v;
  };
  // One charset table and some of its glyphs. The predefined Expert charsets end before the glyph
  // counts asked for here, and a glyph beyond them, such as 200, gets SID 0 and no error. A format
  // 1 range {0, 34, 2} gives SIDs 34, 35 and 36 to glyphs 1 to 3.
  struct CharsetCase {
    const char *what;
    std::vector<uint8_t> data;
    int32_t offset;
    uint32_t glyphs;
    int error;
    std::vector<std::pair<uint32_t, uint16_t>> values; // glyph, SID
  } charsets[] = {
      {"ISOAdobe", {}, 0, 5, 0, {{4, 4}}},
      {"Expert", {}, 1, 201, 0, {{1, expert_charset[1]}, {165, expert_charset[165]}, {200, 0}}},
      {"Expert Subset", {}, 2, 88, 0, {{86, expert_subset_charset[86]}, {87, 0}}},
      {"format 1 range", at3({1, 0, 34, 2}), 3, 4, 0, {{0, 0}, {1, 34}, {2, 35}, {3, 36}}},
      {"format 2 range", at3({2, 0, 34, 0, 1}), 3, 3, 0, {{2, 35}}},
      {"format 0", at3({0, 0, 7, 0, 9}), 3, 3, 0, {{1, 7}, {2, 9}}},
      {"format 0 cut short", at3({0, 0, 7}), 3, 3, Error_CFF_CharsetRead, {}},
      {"format 3", at3({3, 0, 1}), 3, 3, Error_CFF_CharsetFormat, {}},
      {"beyond the data", at3({}), 9, 3, Error_CFF_CharsetRead, {}},
  };
  for (auto &c : charsets) {
    CFF_Charset cs;
    CFF_Charset_initialise(&cs, c.data.data(), c.data.size(), c.offset);
    EXPECT_EQ(CFF_Charset_process(&cs, c.glyphs), c.error) << c.what;
    for (auto &[g, sid] : c.values) {
      uint16_t v = 0xFFFF;
      EXPECT_EQ(CFF_Charset_index(&cs, g, &v), 0) << c.what;
      EXPECT_EQ(v, sid) << c.what << " glyph " << g;
    }
    uint16_t v;
    // The glyph count is the first index out of range. This must be refused after a failed process
    // as well, so it is outside the check of the values.
    EXPECT_EQ(CFF_Charset_index(&cs, c.glyphs, &v), Error_CFF_CharsetGlyph) << c.what;
    CFF_Charset_finalise(&cs);
  }

  // The charset behind all the encoding cases: four glyphs whose SIDs equal their indices. It is
  // finalised only after the last of them.
  CFF_Charset iso;
  CFF_Charset_initialise(&iso, nullptr, 0, 0);
  ASSERT_EQ(CFF_Charset_process(&iso, 4), 0);
  // offset selects a predefined encoding (0 or 1) or the position of a custom table. A custom
  // encoding leaves unlisted codes at 0, as code 65 in the format 0 case. Format 1 with a start of
  // 65 and 3 more codes needs four glyphs where just three follow .notdef.
  struct EncodingCase {
    const char *what;
    std::vector<uint8_t> data;
    int32_t offset;
    int error;
    std::vector<std::pair<int, uint16_t>> array; // code, Unicode (glyph g has SID g: space, exclam, quotedbl)
  } encodings[] = {
      {"Standard", {}, 0, 0, {{65, 0x41}, {160, 0xA0}, {39, 0x2019}}},
      {"Expert", {}, 1, 0, {{48, 0xF730}}},
      {"format 0", at3({0, 3, 70, 71, 72}), 3, 0, {{70, 0x20}, {72, 0x22}, {65, 0}}},
      {"format 0 with a code per glyph", at3({0, 4, 70, 71, 72, 73}), 3, Error_CFF_EncodingCodes, {}},
      {"format 1 with supplements", at3({0x81, 1, 65, 2, 0}), 3, 0, {{65, 0x20}, {66, 0x21}, {67, 0x22}}},
      {"format 1 past the glyphs", at3({1, 1, 65, 3}), 3, Error_CFF_EncodingCodes, {}},
      {"format 2", at3({2, 0}), 3, Error_CFF_EncodingFormat, {}},
  };
  for (auto &c : encodings) {
    CFF_Encoding enc;
    CFF_Encoding_initialise(&enc, c.data.data(), c.data.size(), c.offset);
    EXPECT_EQ(CFF_Encoding_process(&enc, &iso, 4), c.error) << c.what;
    if (c.error == 0) {
      uint16_t array[256];
      ASSERT_EQ(CFF_Encoding_fillArray(&enc, nullptr, registry, array), 0) << c.what;
      for (auto &[code, u] : c.array) EXPECT_EQ(array[code], u) << c.what << " code " << code;
    }
    CFF_Encoding_finalise(&enc);
  }
  CFF_Charset_finalise(&iso);

  // Expectations for a font of three glyphs. Format 3 lists ranges by first glyph and FD and ends
  // with a sentinel: glyph 0 has FD 4, glyphs 1 and 2 have FD 1, and the sentinel is 3. The first
  // range must start at glyph 0, the starts must rise, and the sentinel must cover all glyphs.
  struct FDSelectCase {
    const char *what;
    std::vector<uint8_t> data;
    int error;
    std::vector<int> fds;
  } fdselects[] = {
      {"format 0", {0, 1, 0, 2}, 0, {1, 0, 2}},
      {"format 3", {3, 0, 2, 0, 0, 4, 0, 1, 1, 0, 3}, 0, {4, 1, 1}},
      {"format 3 not from glyph 0", {3, 0, 1, 0, 1, 4, 0, 3}, Error_CFF_FDSelectRanges, {}},
      {"format 3 sentinel short of the glyphs", {3, 0, 1, 0, 0, 4, 0, 2}, Error_CFF_FDSelectRanges, {}},
      {"format 3 ranges backwards", {3, 0, 2, 0, 0, 4, 0, 2, 1, 0, 1}, Error_CFF_FDSelectRanges, {}},
      {"format 0 cut short", {0, 1}, Error_CFF_FDSelectRead, {}},
      {"format 2", {2, 0, 0, 0}, Error_CFF_FDSelectFormat, {}},
  };
  for (auto &c : fdselects) {
    CFF_FDSelect f;
    CFF_FDSelect_initialise(&f, c.data.data(), c.data.size(), 0);
    EXPECT_EQ(CFF_FDSelect_process(&f, 3), c.error) << c.what;
    for (size_t g = 0; g < c.fds.size(); g++) {
      int fd = -1;
      EXPECT_EQ(CFF_FDSelect_index(&f, (uint32_t)g, &fd), 0) << c.what;
      EXPECT_EQ(fd, c.fds[g]) << c.what << " glyph " << g;
    }
    int fd;
    EXPECT_EQ(CFF_FDSelect_index(&f, 3, &fd), Error_CFF_FDSelectGlyph) << c.what;
    CFF_FDSelect_finalise(&f);
  }
}

// Follows the font matrix from the DICT bytes to the form the interpreter uses: the scale is taken
// out as the design size, and what remains is a matrix relative to it.
TEST_F(FontProgramsTest, CffDictMatrices) {
  const std::vector<uint8_t> milli = {30, 0x1C, 0x3F}; // 1e-3
  auto matrix = [](std::vector<uint8_t> a, std::vector<uint8_t> d, int operands) {
    std::vector<uint8_t> t;
    for (int i = 0; i < operands; i++) {
      // One branch is a temporary, so the conditional yields a new vector, and binding it to a
      // const reference keeps it alive for the next line.
      const std::vector<uint8_t> &v = i == 0 ? a : i == 3 ? d : std::vector<uint8_t>{139};
      t.insert(t.end(), v.begin(), v.end());
    }
    t.push_back(12);
    t.push_back(7);
    return t;
  };
  // Creates and processes a DICT that spans all the bytes. defaultSize is the design size that
  // applies without a usable matrix; the caller destroys the result.
  auto dict = [](const std::vector<uint8_t> &bytes, int32_t defaultSize) {
    CFF_TopDict *t = nullptr;
    EXPECT_EQ(CFF_TopDict_create(bytes.data(), bytes.size(), 0, bytes.size(), &t, defaultSize), 0);
    EXPECT_EQ(CFF_TopDict_process(t), 0);
    return t;
  };
  auto identity = std::vector<double>{1, 0, 0, 1, 0, 0};
  // Returns the matrix and, through present, whether the DICT itself had one. The matrix is filled
  // in either way, as the identity when there was none.
  auto matrixOf = [](CFF_TopDict *t, int *present) {
    std::vector<double> m(6);
    *present = CFF_TopDict_getTransformationMatrix(t, m.data());
    return m;
  };
  int present = -1;
  // A scale of 1e-3 is split into a design size of 1000 and the identity.
  auto m1000 = matrix(milli, milli, 6);
  CFF_TopDict *top = dict(m1000, 1000);
  EXPECT_EQ(CFF_TopDict_getDesignSize(top), 1000);
  EXPECT_EQ(matrixOf(top, &present), identity);
  EXPECT_EQ(present, 1);
  CFF_TopDict *five = dict(matrix(milli, milli, 5), 1000); // ignored
  EXPECT_EQ(CFF_TopDict_getDesignSize(five), 1000);
  EXPECT_EQ(matrixOf(five, &present), identity);
  EXPECT_EQ(present, 0);
  EXPECT_EQ(CFF_TopDict_getCharStrings(five), nullptr);
  EXPECT_EQ(CFF_TopDict_getPrivateDict(five), nullptr);
  CFF_TopDict_destroy(five);

  // A Font DICT with a FontMatrix under a Top DICT without one: not
  // composed, only brought to the top's design size.
  CFF_TopDict *plainTop = dict({}, 1000);
  EXPECT_EQ(matrixOf(plainTop, &present), identity);
  EXPECT_EQ(present, 0);
  CFF_TopDict *fd = dict(m1000, 1);
  CFF_TopDict_adjustDesignSize(fd, CFF_TopDict_getDesignSize(plainTop));
  EXPECT_EQ(CFF_TopDict_getDesignSize(fd), 1000);
  EXPECT_EQ(matrixOf(fd, &present), identity);
  CFF_TopDict_destroy(fd);
  CFF_TopDict_destroy(plainTop);

  // A Font DICT doubling its glyphs under a Top DICT of 1/1000 em.
  fd = dict(matrix({141}, {141}, 6), 1);
  double t[6];
  CFF_TopDict_getTransformationMatrix(top, t);
  CFF_TopDict_composeTransformationMatrix(fd, t, 1000);
  CFF_TopDict_adjustDesignSize(fd, 1000);
  EXPECT_EQ(CFF_TopDict_getDesignSize(fd), 1000);
  EXPECT_EQ(matrixOf(fd, &present), (std::vector<double>{2, 0, 0, 2, 0, 0}));
  // A Font DICT without a matrix takes the top's.
  CFF_TopDict *none = dict({}, 1);
  CFF_TopDict_composeTransformationMatrix(none, t, 1000);
  CFF_TopDict_adjustDesignSize(none, 1000);
  EXPECT_EQ(matrixOf(none, &present), identity);
  // Composing supplies the matrix but does not make the DICT count as having its own.
  EXPECT_EQ(present, 0);
  CFF_TopDict_destroy(none);
  CFF_TopDict_destroy(fd);
  CFF_TopDict_destroy(top);

  // A Private DICT's widths and Subrs; a real width is refused.
  const std::vector<uint8_t> priv = {247, 0, 20, 139, 21}; // defaultWidthX 108, nominalWidthX 0
  CFF_PrivateDict *p = nullptr;
  ASSERT_EQ(CFF_PrivateDict_create(priv.data(), priv.size(), 0, priv.size(), &p), 0);
  ASSERT_EQ(CFF_PrivateDict_process(p), 0);
  int32_t dflt = -1, nominal = -1;
  CFF_PrivateDict_getWidths(p, &dflt, &nominal);
  EXPECT_EQ(dflt, 108);
  EXPECT_EQ(nominal, 0);
  EXPECT_EQ(CFF_PrivateDict_getSubrs(p), nullptr);
  CFF_PrivateDict_destroy(p);
  const std::vector<uint8_t> real = {30, 0x1F, 20};
  ASSERT_EQ(CFF_PrivateDict_create(real.data(), real.size(), 0, real.size(), &p), 0);
  EXPECT_EQ(CFF_PrivateDict_process(p), Error_CFF_DictOperator);
  CFF_PrivateDict_destroy(p);
  // The range of 9 bytes from offset 2 does not fit into the 3 there are, so creation itself fails
  // and there is nothing to destroy.
  EXPECT_EQ(CFF_PrivateDict_create(real.data(), real.size(), 2, 9, &p), Error_CFF_IndexBounds);
}

// Interprets each corpus CFF program twice, in one call and piece by piece through objectGlyphs,
// and requires the same error, em, glyphs, advances and encoding.
TEST_F(FontProgramsTest, CffPiecesAgreeWithTheInterpreterOnTheCorpus) {
  std::string skip;
  auto all = corpusPrograms(&skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  int programs = 0, glyphsCompared = 0;
  for (auto &[f, kind, bytes] : all) {
    CFF *cff = nullptr;
    if (kind != 3 || CFF_create(bytes.data(), bytes.size(), &cff) != 0) continue; // not a bare CFF program
    Font_Object *font = nullptr, *unicode = nullptr;
    uint16_t *encoding = nullptr;
    // The Charset mode enters glyphs under the codes that objectGlyphs uses. The second run, in
    // Unicode mode, is there for its encoding array.
    int oneShot = CFF_interpret(cff, 0, ctx, registry, &font, nullptr, CFF_CodeMode_Charset);
    if (oneShot == 0) oneShot = CFF_interpret(cff, 0, ctx, registry, &unicode, &encoding, CFF_CodeMode_Unicode);
    CFF_destroy(cff);
    int32_t units = 0;
    bool cid = false;
    std::map<uint16_t, std::vector<ObjectGlyph>> glyphs;
    std::vector<uint16_t> array;
    int pieces = objectGlyphs(bytes, registry, &units, &cid, &glyphs, &array);
    EXPECT_EQ(pieces, oneShot) << f;
    if (oneShot == 0 && pieces == 0) {
      programs++;
      EXPECT_EQ(font->unitsPerEm, units) << f;
      EXPECT_EQ(Font_Forge_getFontUsedCharsCount(font), (int)glyphs.size() + 1) << f; // and .notdef
      for (auto &[code, list] : glyphs) {
        // Two glyphs under one code cannot be told apart through the font, and a composite's box
        // here would lack the parts that the finished font fills in.
        if (list.size() != 1 || list[0].composite) continue; // the forge resolves those
        Box b{};
        bool drawn = boxOf(font, code, &b);
        EXPECT_EQ(drawn, list[0].drawn) << f << " " << code;
        if (drawn && list[0].drawn) {
          EXPECT_EQ(b, list[0].box) << f << " " << code;
        }
        // The forge's scaling to 1/16384 em, repeated in 64 bits so that a large width cannot
        // overflow, and then limited to 16 signed bits.
        int64_t adv = (int64_t)list[0].width * 16384 / units;
        adv = adv > 32767 ? 32767 : adv < -32768 ? -32768 : adv;
        // advanceOf returns the bits without a sign, so the expectation is brought into the same
        // form: a width of -100 in an em of 1000 is -1638, read as 63898.
        EXPECT_EQ(advanceOf(font, code), (uint16_t)(int16_t)adv) << f << " " << code;
        glyphsCompared++;
      }
      if (!cid) {
        ASSERT_NE(encoding, nullptr) << f;
        EXPECT_EQ(array, std::vector<uint16_t>(encoding, encoding + 256)) << f;
      }
    }
    Pal_Mem_free(encoding);
    Font_Embedded_destroy(ctx, (Font_Embedded *)font);
    Font_Embedded_destroy(ctx, (Font_Embedded *)unicode);
  }
  printf("CFF programs compared: %d, glyphs %d\n", programs, glyphsCompared);
  EXPECT_GT(glyphsCompared, 0);
}

namespace {

// The argument block for forgeAndDraw, which has to fit a callback with a single void pointer. It
// borrows the context and the program and owns neither.
struct ForgeWork {
  Kelda_Context *ctx;
  const std::vector<uint8_t> *program;
  bool cff;
};

// Forges the program with a fresh name registry and draws every glyph.
int forgeAndDraw(void *data) {
  // The function is run again and again with allocations failing at different points, so it must
  // release whatever it obtained on every path and return the error instead of using gtest
  // assertions.
  ForgeWork *w = (ForgeWork *)data;
  PDF2UnicodeMap *names = nullptr;
  int error = PDF2UnicodeMap_create(&names);
  Font_Object *font = nullptr;
  uint16_t *encoding = nullptr;
  if (error == 0 && w->cff) {
    CFF *cff = nullptr;
    error = CFF_create(w->program->data(), w->program->size(), &cff);
    if (error == 0) error = CFF_interpret(cff, 0, w->ctx, names, &font, &encoding, CFF_CodeMode_Unicode);
    CFF_destroy(cff);
  } else if (error == 0) {
    error = PSType1_interpret(w->ctx, w->program->data(), w->program->size(), names, &font, &encoding);
  }
  Pal_Mem_free(encoding);
  // The error test comes first in the condition because font is still null after a failure. The
  // first outline that cannot be made ends the loop, and its error becomes the result.
  for (uint32_t g = 0; error == 0 && g < font->glyphCount; g++) {
    Font_Outline *o = nullptr;
    error = font->getOutline(font, (uint16_t)g, &o);
    Font_Outline_destroy(o);
  }
  if (font) Font_Embedded_destroy(w->ctx, (Font_Embedded *)font);
  PDF2UnicodeMap_destroy(names);
  return error;
}

} // namespace

TEST_F(FontProgramsTest, EveryAllocationFailureWhileForgingEndsCleanly) {
  auto t1 = FontTest_readFile(std::string(kUrw) + "D050000L.t1");
  auto cff = cffTable(FontTest_readFile(std::string(kUrwOtf) + "D050000L.otf"));
  if (t1.empty() || cff.empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
  for (bool isCff : {false, true}) {
    ForgeWork w = {ctx, isCff ? &cff : &t1, isCff};
    // A normal run must succeed first; otherwise a failure in the sweep below could not be put
    // down to the allocation that was made to fail.
    ASSERT_EQ(forgeAndDraw(&w), 0);
    Pal_Mem_Test_Report r;
    EXPECT_EQ(Pal_Mem_Test_everyFailure(forgeAndDraw, &w, 0, &r), 0)
        << (isCff ? "CFF" : "Type 1") << " allocation " << r.failedAt << " fault " << r.fault << " result "
        << r.result;
  }
}
