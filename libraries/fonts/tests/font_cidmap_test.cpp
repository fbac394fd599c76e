// The PostScript tokenizer, CMaps and charsets: text CMaps from memory, the
// predefined encodings, and the binary CMaps generated from poppler-data
// checked against the text CMaps they were made from.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <random>

#include "libraries/fonts/font_cidmap.h"
#include "libraries/fonts/font_pslex.h"
#include "libraries/fonts/tests/font_test_util.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/streams/estream.h"
#include "libraries/strings/codepages/uconv.h"

namespace {

// value means something for integer tokens only. The expected tables put 0 there for the other
// types, and it is not compared.
struct Tok {
  int type;
  std::string bytes;
  int32_t value;
};

// Every token of text, and the error that ended them.
std::vector<Tok> lex(const std::string &text, int *error) {
  // The object stream does not take over the memory stream: both are destroyed here, the reader
  // first.
  EStream *s = EStream_fromMemory(text.data(), text.size());
  PSType1_ObjectStream *os = nullptr;
  EXPECT_EQ(0, PSType1_ObjectStream_createFromEStream(s, &os));
  std::vector<Tok> out;
  // A null object ends the loop at the end of the text as well as on an error, so only lastError
  // tells the two apart.
  while (PSType1_Object *o = PSType1_ObjectStream_next(os)) {
    out.push_back({o->type, std::string((const char *)o->bytes, o->length), o->value});
    // The bytes are followed by a zero that length does not count, so they can also be read as a C
    // string.
    EXPECT_EQ(0, o->bytes[o->length]);
    PSType1_Object_destroy(o);
  }
  *error = PSType1_ObjectStream_lastError(os);
  EXPECT_EQ(0, PSType1_ObjectStream_lastError(os)); // cleared by the first call
  PSType1_ObjectStream_destroy(os);
  EStream_destroy(s);
  return out;
}

TEST(PSLexer, Tokens) {
  struct Case {
    const char *text;
    std::vector<Tok> tokens;
    int error;
  };
  // Short names for the token types keep the table readable.
  const int N = PSType1_Object_Name, I = PSType1_Object_Integer, L = PSType1_Object_Literal,
            S = PSType1_Object_String;
  // A name or number counts only once a delimiter follows, so "/FontName/Foo" loses Foo at the end
  // of the text, and most rows end in a space. Only plain digits make an integer: "-1" and "1e3"
  // stay names. Octal escapes are not decoded, so \101 gives the characters 101. In hex strings
  // blanks and comments are skipped and a missing last digit counts as 0, so <4 1 4> gives 0x41
  // 0x40. An integer too large for 32 bits is clamped, but its bytes stay as written.
  const Case cases[] = {
      {"(a(b)c)", {{S, "a(b)c", 0}}, 0},
      {"(x\\\ny) (\\101) (\\(\\\\\\)) (\\n\\r\\t\\b\\f)", {{S, "xy", 0}, {S, "101", 0}, {S, "(\\)", 0}, {S, "\n\r\t\b\f", 0}}, 0},
      {"(a\\\r\nb)", {{S, "a\nb", 0}}, 0},
      {"<4 1\n4> <> <%c\n41>", {{S, "\x41\x40", 0}, {S, "", 0}, {S, "A", 0}}, 0},
      {"-1 0.001 1e3 16#FF 007 ", {{N, "-1", 0}, {N, "0.001", 0}, {N, "1e3", 0}, {N, "16#FF", 0}, {I, "007", 7}}, 0},
      {"/FontName/Foo ", {{L, "FontName", 0}, {L, "Foo", 0}}, 0},
      {"/FontName/Foo", {{L, "FontName", 0}}, 0},
      {"% note\r\n/x ", {{L, "x", 0}}, 0},
      {"%a\rb ", {{N, "b", 0}}, 0},
      {"<<[]{}>> begin ", {{N, "<<", 0}, {N, "[", 0}, {N, "]", 0}, {N, "{", 0}, {N, "}", 0}, {N, ">>", 0}, {N, "begin", 0}}, 0},
      {"99999999999 ", {{I, "99999999999", INT32_MAX}}, 0},
      {"a ) b", {{N, "a", 0}}, Error_PSType1_Syntax},
      {"a > b", {{N, "a", 0}}, Error_PSType1_Syntax},
      {"(open", {}, Error_PSType1_Syntax},
      {"<41 4G>", {}, Error_PSType1_Syntax},
      {"<414", {}, Error_PSType1_Syntax},
  };
  for (const Case &c : cases) {
    // Starting from -1 shows that lex really stored an error code, since 0 is a valid result.
    int error = -1;
    std::vector<Tok> got = lex(c.text, &error);
    EXPECT_EQ(c.error, error) << c.text;
    // Tokens read before a syntax error are still delivered: "a ) b" gives a and then the error.
    ASSERT_EQ(c.tokens.size(), got.size()) << c.text;
    for (size_t i = 0; i < got.size(); i++) {
      EXPECT_EQ(c.tokens[i].type, got[i].type) << c.text << " #" << i;
      EXPECT_EQ(c.tokens[i].bytes, got[i].bytes) << c.text << " #" << i;
      if (got[i].type == I) {
        EXPECT_EQ(c.tokens[i].value, got[i].value) << c.text;
      }
    }
  }
  // An empty text makes a name of length 0, not an integer 0.
  PSType1_Object *o = PSType1_Object_createNameOrNumber((const uint8_t *)"", 0);
  EXPECT_EQ(N, o->type);
  EXPECT_TRUE(PSType1_Object_hasName(o, ""));
  EXPECT_FALSE(PSType1_Object_hasName(o, "x"));
  PSType1_Object_destroy(o);
  PSType1_ObjectStream_destroy(nullptr);
}

// The ordering argument is placed ahead of the body as raw PostScript, so tests can leave it out,
// damage it or put a usecmap in front of it.
std::string cmapText(const std::string &body, const char *ordering = "/Ordering (Japan1) def") {
  return std::string("%!PS\n/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n") + ordering +
         "\n" + body + "\nendcmap\nCMapName currentdict /CMap defineresource pop\nend end\n";
}

// The stream is destroyed before the CMap is used, so a loaded CMap must not read from it later.
int loadText(Kelda_Context *ctx, const std::string &text, Font_CMap **cmap) {
  EStream *s = EStream_fromMemory(text.data(), text.size());
  int e = Font_CMap_loadFromEStream(ctx, nullptr, s, cmap);
  EStream_destroy(s);
  return e;
}

// The converted codes end at the first 0. In mode 0 each table code is the CID plus 1, which keeps
// CID 0 from ending the list early. The callee allocates the array and it is freed here. Without
// an error pointer a failing conversion fails the test.
std::vector<uint16_t> convert(const Font_CMap *cm, const std::string &bytes, int mode, Kelda_Context *ctx,
                              int *error = nullptr) {
  uint16_t *codes = nullptr;
  int e = Font_CMap_toCharacterCode(cm, mode, (const uint8_t *)bytes.data(), bytes.size(), &codes, ctx);
  if (error) *error = e;
  else EXPECT_EQ(0, e);
  std::vector<uint16_t> out;
  for (uint16_t *p = codes; p && *p; p++) out.push_back(*p);
  Pal_Mem_free(codes);
  return out;
}

class CMapTest : public FontTest {
protected:
  std::string dir;
  // Holds what the context had before SetUp, so that TearDown finalises the properties only if
  // this fixture created them.
  Pal_Properties *savedProperties = nullptr;
  // Set only when this fixture started the converter itself, so that one already present in the
  // context is left running.
  bool ownUconv = false;
  void SetUp() override {
    FontTest::SetUp();
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/kelda_cmaps_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    dir = tmpl;
    mkdir((dir + "/text").c_str(), 0700);
    mkdir((dir + "/bin").c_str(), 0700);
    savedProperties = ctx->properties;
    if (ctx->properties == nullptr) ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"cmaptest");
    if (ctx->uconv == nullptr) ownUconv = Uconv_initialise(ctx) == 0;
  }
  void TearDown() override {
    // The directory settings are cleared first, while the properties they live in still exist. The
    // base class comes last because the steps in between still use ctx.
    setDirs(nullptr, nullptr);
    if (ownUconv) Uconv_finalise(ctx);
    if (ctx->properties != savedProperties) {
      Pal_Properties_finalise(ctx, ctx->properties);
      ctx->properties = savedProperties;
    }
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(0, system(cmd.c_str()));
    FontTest::TearDown();
  }
  void setProperty(const char *key, const char *value) {
    std::vector<uint16_t> wide;
    // A null value is stored as an empty string. The cast to uint8_t keeps bytes above 0x7F from
    // being sign-extended when they are widened to 16 bits.
    for (const char *p = value ? value : ""; *p; p++) wide.push_back((uint8_t)*p);
    wide.push_back(0);
    Pal_Properties_setString(ctx, ctx->properties, key, wide.data(), 0);
  }
  // Directories of binary and text CMaps ("" for none).
  void setDirs(const char *binary, const char *text) {
    setProperty("Fonts_Bincmaps", binary);
    setProperty("Fonts_Cmaps", text);
  }
  void write(const std::string &path, const std::string &bytes) {
    // Opening truncates an existing file, so tests can write the same name again with new content.
    // The file is closed on return, before any load reads it.
    std::ofstream f(path, std::ios::binary);
    f << bytes;
  }
};

TEST_F(CMapTest, TextCMapTables) {
  // One-byte 0x41 is CID 0, so 0x41 0x42 falls through to the two-byte table.
  Font_CMap *cm = nullptr;
  ASSERT_EQ(0, loadText(ctx, cmapText("2 begincidchar\n<41> 0\n<43> 7\nendcidchar\n"
                                      "1 begincidrange\n<4142> <4142> 300\nendcidrange"),
                        &cm));
  EXPECT_STREQ("Japan1", cm->ordering);
  // 0x41 alone gives CID 0, so the pair 4142 is looked up and gives 300, code 301. 0x43 is CID 7,
  // code 8.
  EXPECT_EQ((std::vector<uint16_t>{301, 8}), convert(cm, "AB" "C", 0, ctx));
  // An unmapped pair of a two-byte table gives CID 0 (code 1) and goes on.
  EXPECT_EQ((std::vector<uint16_t>{1, 8}), convert(cm, "\x90\x90" "C", 0, ctx));
  // Code mode 1: the charset's entry, 0xFFFD for an entry 0, the CID without one.
  EXPECT_EQ((std::vector<uint16_t>{300}), convert(cm, "AB", 1, ctx));
  ASSERT_EQ(0, Font_Charset_copy(&cm->charset, nullptr));
  // calloc leaves each entry at 0, so CID 300 finds nothing and gives 0xFFFD, while CID 7 has the
  // one entry set below.
  cm->charset = (Font_Charset *)Pal_Mem_calloc(1, sizeof(Font_Charset));
  cm->charset->table[7] = 0x263A;
  EXPECT_EQ((std::vector<uint16_t>{0xFFFD, 0x263A}), convert(cm, "ABC", 1, ctx));
  Font_Charset *copy = nullptr;
  ASSERT_EQ(0, Font_Charset_copy(&copy, Font_CMap_getCharset(cm)));
  // toUnicode takes a code, not a CID: code 8 reads table[7].
  EXPECT_EQ(0x263A, Font_Charset_toUnicode(copy, 8));
  Font_Charset_destroy(copy);
  Font_CMap_destroy(cm);
  // Without a charset the CID itself comes back, here 5 - 1 = 4.
  EXPECT_EQ(4, Font_Charset_toUnicode(nullptr, 5));

  // Only ranges (3-byte codes): conversion stops at the first uncovered bytes.
  ASSERT_EQ(0, loadText(ctx, cmapText("2 begincidrange\n<8EA1A1> <8EA1FE> 100\n<A1A1A1> <A1A1A1> 9\nendcidrange"),
                        &cm));
  // Two ranges were loaded, and count reports ranges, not the codes they cover.
  EXPECT_EQ(2, cm->count);
  // A1A1A1 is CID 9, code 10. 8EA1A2 is the second code of its range, CID 101, code 102. 0x41
  // starts no range, so the valid 8EA1A1 after it is never reached.
  EXPECT_EQ((std::vector<uint16_t>{10, 102, 101}), convert(cm, "\xA1\xA1\xA1\x8E\xA1\xA2\x8E\xA1\xA1\x41\x8E\xA1\xA1", 0, ctx));
  EXPECT_EQ((std::vector<uint16_t>{}), convert(cm, "\x8E\xA1", 0, ctx)); // shorter than its code
  Font_CMap_destroy(cm);
}

TEST_F(CMapTest, TextCMapErrors) {
  // The bad orderings are a name where a string is expected and a string of 34 characters. A code
  // of 7 bytes is too long, and both ends of a range need the same length. An unclosed string
  // reports the tokenizer's own error, not a CMap one.
  struct Case {
    std::string text;
    int error;
  } cases[] = {
      {cmapText("", ""), Error_CMap_Truncated},
      {"begincmap /Ordering (Japan1)", Error_CMap_Truncated},
      {cmapText("", "/Ordering /Japan1"), Error_CMap_BadOrdering},
      {cmapText("", "/Ordering (0123456789012345678901234567890123)"), Error_CMap_BadOrdering},
      {cmapText("1 begincidchar\n<01020304050607> 1\nendcidchar"), Error_CMap_CodeLength},
      {cmapText("1 begincidchar\n<01> /x\nendcidchar"), Error_CMap_BadCidChar},
      {cmapText("1 begincidrange\n<01> <0203> 1\nendcidrange"), Error_CMap_BadCidRange},
      {cmapText("1 begincidrange\n<01> <02> (x)\nendcidrange"), Error_CMap_BadCidRange},
      {"begincmap /Ordering (J) 1 begincidrange\n<01> <02> 5 ", Error_CMap_Truncated},
      {cmapText("1 begincidchar\n(a"), Error_PSType1_Syntax},
  };
  for (const Case &c : cases) {
    // A failed load has to overwrite the pointer with null. Starting from a non-null value shows
    // that it does.
    Font_CMap *cm = (Font_CMap *)1;
    EXPECT_EQ(c.error, loadText(ctx, c.text, &cm)) << c.text;
    EXPECT_EQ(nullptr, cm);
  }
}

TEST_F(CMapTest, CharsetText) {
  const std::string text =
      "begincmap 2 beginbfchar <03> <0041> <0004> <263A> endbfchar\n"
      "1 beginbfchar <010203> <0042> endbfchar\n"
      "2 beginbfrange <10> <12> <0061> <20> <21> [<0078> <0079>] endbfrange endcmap\n";
  EStream *s = EStream_fromMemory(text.data(), text.size());
  Font_Charset *cs = nullptr;
  ASSERT_EQ(0, Font_Charset_loadFromEStream(s, &cs));
  EStream_destroy(s);
  EXPECT_EQ(0x41, cs->table[3]);
  EXPECT_EQ(0x263A, cs->table[4]);
  // The range 10 to 12 counts up from 0x61, so 0x12 gets 0x63. The bracketed form lists one target
  // per code instead, so 0x21 takes the second one, 0x79.
  EXPECT_EQ(0x63, cs->table[0x12]);
  EXPECT_EQ(0x79, cs->table[0x21]);
  // The three-byte source <010203> must not touch this entry either.
  EXPECT_EQ(0x0102, cs->table[0x0102]); // identity where nothing maps
  // Code 4 stands for CID 3, the entry checked first.
  EXPECT_EQ(0x41, Font_Charset_toUnicode(cs, 4));
  Font_Charset_destroy(cs);
  // An integer where a target string belongs is a bad bfchar or bfrange, but inside a bracketed
  // list it is reported as truncated.
  const std::pair<std::string, int> bad[] = {
      {"begincmap 1 beginbfchar <03> 65 endbfchar endcmap", Error_CMap_BadBfChar},
      {"begincmap 1 beginbfrange <03> <04> 65 endbfrange endcmap", Error_CMap_BadBfRange},
      {"begincmap 1 beginbfrange <03> <04> [<0041> 1] endbfrange endcmap", Error_CMap_Truncated},
      {"begincmap 1 beginbfchar <03> <0041>", Error_CMap_Truncated},
  };
  for (const auto &b : bad) {
    s = EStream_fromMemory(b.first.data(), b.first.size());
    EXPECT_EQ(b.second, Font_Charset_loadFromEStream(s, &cs)) << b.first;
    // Before the first of these loads cs still holds the address of the charset destroyed above,
    // so the null has to come from the failing load.
    EXPECT_EQ(nullptr, cs);
    EStream_destroy(s);
  }
}

TEST_F(CMapTest, NamedCMapsWithoutFiles) {
  // With nothing to read in either directory, each load that succeeds below is answered by the
  // name alone.
  setDirs(dir.c_str(), dir.c_str()); // empty directories
  Font_CMap *cm = nullptr;
  for (const char *name : {"Identity-H", "Identity-V"}) {
    ASSERT_EQ(0, Font_CMap_load(ctx, nullptr, name, nullptr, &cm));
    // Two bytes form one CID, and the code adds 1: 0x1234 gives 0x1235 and "AB" gives 0x4143. The
    // single byte left over is dropped.
    EXPECT_EQ((std::vector<uint16_t>{0x1235, 0x4143}), convert(cm, "\x12\x34" "AB" "C", 0, ctx));
    Font_CMap_destroy(cm);
  }
  ASSERT_EQ(0, Font_CMap_load(ctx, nullptr, "UniJIS-UCS2-H", nullptr, &cm));
  EXPECT_EQ(Font_CMap_Kind_Ucs2, cm->kind);
  // This kind yields the Unicode values themselves, with no 1 added. The length is given because
  // the string contains a zero byte, and the odd fifth byte is dropped.
  EXPECT_EQ((std::vector<uint16_t>{0x3042, 0x0041}), convert(cm, std::string("\x30\x42\x00\x41\x30", 5), 0, ctx));
  Font_CMap_destroy(cm);
  ASSERT_EQ(0, Font_CMap_load(ctx, nullptr, "GBK-EUC-H", nullptr, &cm));
  EXPECT_EQ(Uconv_Encoding_Gb, cm->kind);
  Font_CMap_destroy(cm);
  struct Kind {
    const char *name;
    int kind;
  } kinds[] = {{"90ms-RKSJ-H", 34}, {"H", 35}, {"EUC-V", 36}, {"B5pc-H", 37}, {"KSCms-UHC-H", 33}, {"Add-RKSJ-V", 34}};
  for (const Kind &k : kinds) {
    ASSERT_EQ(0, Font_CMap_load(ctx, nullptr, k.name, nullptr, &cm)) << k.name;
    EXPECT_EQ(k.kind, cm->kind) << k.name;
    Font_CMap_destroy(cm);
  }
  // Names matching no rule, and names that are no plain file name.
  for (const char *name : {"Foo-H", "Identity-h", "../../x", ".hidden-UCS2-H", "a/b-UCS2-H", "",
                           "A1234567890123456789012345678901234567890123456789012345678901234-UCS2-H"}) {
    cm = (Font_CMap *)1;
    // Lower-case "Identity-h" shows that the built-in names are case-sensitive. The hidden,
    // slashed and overlong names end in -UCS2-H, an ending that succeeds in UniJIS-UCS2-H above,
    // so what refuses them is the check on the name's form.
    EXPECT_EQ(Error_CMap_Unknown, Font_CMap_load(ctx, nullptr, name, nullptr, &cm)) << name;
    EXPECT_EQ(nullptr, cm);
  }
  // Charsets: no ordering, an unknown one, and a known one without its file.
  Font_Charset *cs = (Font_Charset *)1;
  // Success with a null charset means that none applies. A known ordering whose file is absent is
  // an error instead.
  EXPECT_EQ(0, Font_Charset_load(ctx, "Identity", &cs));
  EXPECT_EQ(nullptr, cs);
  EXPECT_EQ(0, Font_Charset_load(ctx, nullptr, &cs));
  EXPECT_NE(0, Font_Charset_load(ctx, "Japan1", &cs));
  EXPECT_EQ(nullptr, cs);
}

TEST_F(CMapTest, FilesAndChains) {
  setDirs((dir + "/bin").c_str(), (dir + "/text").c_str());
  // A text file found by its lower-case name.
  write(dir + "/text/identity-h.dat", cmapText("1 begincidrange <0000> <FFFF> 0 endcidrange"));
  Font_CMap *cm = nullptr;
  ASSERT_EQ(0, Font_CMap_load(ctx, nullptr, "Identity-h", nullptr, &cm));
  // "Identity-h" has no built-in meaning, so a table kind proves that the file was read.
  EXPECT_EQ(Font_CMap_Kind_Table, cm->kind);
  EXPECT_EQ((std::vector<uint16_t>{0x1235}), convert(cm, "\x12\x34", 0, ctx));
  Font_CMap_destroy(cm);
  // The host names the folder by its absolute path: it is found there also
  // when the engine has a fonts directory of another kind of URL.
  uint16_t rootText[] = {'f', 'i', 'l', 'e', ':', '/', '/', '/', 'u', 's', 'r', '/', 0};
  fonts.fontsDirectory = Url_create(rootText);
  ASSERT_NE(nullptr, fonts.fontsDirectory);
  int viaHostPath = Font_CMap_load(ctx, nullptr, "Identity-h", nullptr, &cm);
  Url_destroy(fonts.fontsDirectory);
  fonts.fontsDirectory = nullptr;
  // The result is checked only after the URL has been destroyed and cleared, because a failing
  // ASSERT leaves the test at once and would leave the URL set in fonts.
  ASSERT_EQ(0, viaHostPath);
  Font_CMap_destroy(cm);
  // usecmap: the parent answers what the child leaves at CID 0.
  write(dir + "/text/child.dat", cmapText("1 begincidchar <41> 5 endcidchar", "/Parent usecmap /Ordering (Japan1)"));
  write(dir + "/text/parent.dat", cmapText("1 begincidchar <42> 6 endcidchar"));
  ASSERT_EQ(0, Font_CMap_load(ctx, nullptr, "child", nullptr, &cm));
  // The parent's name is kept as written in the file, although the file itself is found under its
  // lower-case name.
  EXPECT_STREQ("Parent", cm->usecmap);
  // The child maps 0x41 to CID 5, code 6. It has nothing for 0x42, so the parent supplies CID 6,
  // code 7.
  EXPECT_EQ((std::vector<uint16_t>{6, 7}), convert(cm, "AB", 0, ctx));
  Font_CMap_destroy(cm);
  // Loops and chains longer than 8 are refused.
  write(dir + "/text/loopa.dat", cmapText("", "/LoopB usecmap /Ordering (Japan1)"));
  write(dir + "/text/loopb.dat", cmapText("", "/loopa usecmap /Ordering (Japan1)"));
  // The two files name each other in different letter case, so the chain never reaches a file
  // without a usecmap.
  EXPECT_EQ(Error_CMap_Unknown, Font_CMap_load(ctx, nullptr, "LoopA", nullptr, &cm));
  write(dir + "/text/self.dat", cmapText("", "/self usecmap /Ordering (Japan1)"));
  EXPECT_EQ(Error_CMap_Unknown, Font_CMap_load(ctx, nullptr, "self", nullptr, &cm));
  // c0 to c7 each name the next file and only c8 maps a code. From c0 the chain is 9 files long
  // and is refused, while from c1 it is 8 and just fits.
  for (int i = 0; i < 9; i++)
    write(dir + "/text/c" + std::to_string(i) + ".dat",
          i < 8 ? cmapText("", ("/c" + std::to_string(i + 1) + " usecmap /Ordering (J)").c_str())
                : cmapText("1 begincidchar <41> 5 endcidchar"));
  EXPECT_EQ(Error_CMap_Unknown, Font_CMap_load(ctx, nullptr, "c0", nullptr, &cm));
  ASSERT_EQ(0, Font_CMap_load(ctx, nullptr, "c1", nullptr, &cm)); // 8 deep
  // CID 5 comes from c8 through the seven files in front of it, none of which maps 0x41.
  EXPECT_EQ((std::vector<uint16_t>{6}), convert(cm, "A", 0, ctx));
  Font_CMap_destroy(cm);
  // A parent that fails ends the load.
  write(dir + "/text/orphan.dat", cmapText("", "/Nothing-Here usecmap /Ordering (J)"));
  EXPECT_EQ(Error_CMap_Unknown, Font_CMap_load(ctx, nullptr, "orphan", nullptr, &cm));

  // Binary files: plain, damaged.
  std::string plain = std::string("BINCMAP1Japan1\0\0", 16) + std::string("\0\x02\x01\x00\x07\x41\x00\x08\x42", 9) +
                      std::string("\0\x01\x83\x01\x00\x20\x20\x20\x20\x20\x21", 11) + std::string("\0\0", 2);
  write(dir + "/bin/plain.dat", plain);
  ASSERT_EQ(0, Font_CMap_load(ctx, nullptr, "plain", nullptr, &cm));
  // The last six bytes are read as two three-byte codes, giving CIDs 0x100 and 0x101.
  EXPECT_EQ((std::vector<uint16_t>{8, 9, 0x101, 0x102}), convert(cm, "AB\x20\x20\x20\x20\x20\x21", 0, ctx));
  Font_CMap_destroy(cm);
  struct Bad {
    std::string bytes;
    int error;
  } bad[] = {
      {"BINCMAP9", Error_CMap_BadMagic},
      {"BINCMAP1Japan1", Error_CMap_Truncated},
      {"BINCMAP1" + std::string(40, 'x'), Error_CMap_BadName},
      {std::string("BINCMAP1J\0", 10) + std::string(70, 'y'), Error_CMap_BadName},
      {plain.substr(0, plain.size() - 1), Error_CMap_Truncated},
      {plain.substr(0, 20), Error_CMap_Truncated},
      {std::string("BINCMAP3J\0\0", 11) + "not zlib data", Error_Compression},
  };
  for (const Bad &b : bad) {
    // The same file name is used for each damaged content, so each load has to read the file
    // again.
    write(dir + "/bin/bad.dat", b.bytes);
    cm = (Font_CMap *)1;
    int e = Font_CMap_load(ctx, nullptr, "bad", nullptr, &cm);
    // Decompression failures may carry a more specific code, so only the lower bound is checked.
    if (b.error == Error_Compression) EXPECT_GE(e, (int)Error_Compression);
    else EXPECT_EQ(b.error, e) << b.bytes.size();
    EXPECT_EQ(nullptr, cm);
  }
  // Charset files: BINCMAP2 deltas of 0 give entry j = j; damaged ones give none.
  std::vector<unsigned char> zero(2 * 300, 0);
  std::string packed;
  {
    // compressBound gives the worst-case size for the buffer. compress then stores the real length
    // in size, and only that many bytes go into the file.
    uLongf size = compressBound(zero.size());
    std::vector<unsigned char> z(size);
    compress(z.data(), &size, zero.data(), zero.size());
    // The two bytes after the magic are the entry count, 0x012C = 300.
    packed = std::string("BINCMAP2\x01\x2C", 10) + std::string((const char *)z.data(), size);
  }
  write(dir + "/bin/adobe-japan1-ucs2.dat", packed);
  Font_Charset *cs = nullptr;
  ASSERT_EQ(0, Font_Charset_load(ctx, "Japan1", &cs));
  ASSERT_NE(nullptr, cs);
  EXPECT_EQ(0, cs->table[0]);
  EXPECT_EQ(299, cs->table[299]);
  // Entries past the stored count are 0, unlike a charset read from text, where an unmapped entry
  // is its own index.
  EXPECT_EQ(0, cs->table[300]);
  Font_Charset_destroy(cs);
  // 14 bytes leave the 10-byte header and only 4 bytes of compressed data. The load still
  // succeeds, without a charset, whereas an absent file fails.
  write(dir + "/bin/adobe-japan1-ucs2.dat", packed.substr(0, 14));
  EXPECT_EQ(0, Font_Charset_load(ctx, "Japan1", &cs));
  EXPECT_EQ(nullptr, cs);
  // A text charset file.
  unlink((dir + "/bin/adobe-japan1-ucs2.dat").c_str());
  write(dir + "/text/adobe-japan1-ucs2.dat", "begincmap 1 beginbfchar <0002> <3042> endbfchar endcmap\n");
  ASSERT_EQ(0, Font_Charset_load(ctx, "Japan1", &cs));
  ASSERT_NE(nullptr, cs);
  // Code 3 is CID 2, the one entry the text maps.
  EXPECT_EQ(0x3042, Font_Charset_toUnicode(cs, 3));
  Font_Charset_destroy(cs);
}

#ifdef KELDA_BINCMAPS_DIR
std::string readText(const std::string &path) {
  std::vector<unsigned char> b = FontTest_readFile(path);
  return std::string(b.begin(), b.end());
}

// The generated binary CMaps convert as the text CMaps they came from.
TEST_F(CMapTest, GeneratedMatchText) {
  // The text directory setting points at a folder without CMap files, so a named load cannot fall
  // back to a text version.
  setDirs(KELDA_BINCMAPS_DIR, dir.c_str());
  struct Sample {
    const char *collection, *name;
    // The longest code of the CMap in bytes, which sets the length of the random strings: four
    // codes' worth, so 8 bytes for 2 and 16 for 4.
    int codeBytes;
  } samples[] = {
      {"Adobe-Japan1", "UniJIS-UCS2-H", 2}, {"Adobe-Japan1", "90ms-RKSJ-H", 2},
      {"Adobe-Japan1", "90ms-RKSJ-V", 2},   {"Adobe-Japan1", "UniJIS-UTF16-H", 4},
      {"Adobe-Japan1", "UniJIS-UTF8-H", 3}, {"Adobe-GB1", "GBK-EUC-H", 2},
      {"Adobe-CNS1", "UniCNS-UTF32-H", 4},  {"Adobe-Korea1", "KSCms-UHC-H", 2},
  };
  // The fixed seed gives the same strings on every run, so a mismatch can be reproduced.
  std::mt19937 random(7);
  for (const Sample &s : samples) {
    std::string path = std::string(KELDA_POPPLER_CMAPS) + "/" + s.collection + "/" + s.name;
    // Samples whose text source is not installed are passed over.
    if (access(path.c_str(), R_OK) != 0) continue;
    Font_CMap *binary = nullptr, *text = nullptr;
    ASSERT_EQ(0, Font_CMap_load(ctx, nullptr, s.name, nullptr, &binary)) << s.name;
    // Several of these names also have a built-in meaning without a file, so the kind shows that
    // the generated file was used.
    EXPECT_EQ(Font_CMap_Kind_Table, binary->kind);
    ASSERT_EQ(0, loadText(ctx, readText(path), &text)) << s.name;
    EXPECT_STREQ(text->ordering, binary->ordering);
    // Every two-byte code, then random strings.
    std::string all;
    // High byte first, 131,072 bytes in one string. For CMaps with longer codes the bytes are
    // split differently, but both versions have to split them and stop in the same way.
    for (int c = 0; c < 65536; c++) all += {(char)(c >> 8), (char)c};
    EXPECT_EQ(convert(text, all, 0, ctx), convert(binary, all, 0, ctx)) << s.name;
    for (int round = 0; round < 200; round++) {
      std::string bytes;
      for (int i = 0; i < 4 * s.codeBytes; i++) bytes += (char)(random() & 0xFF);
      EXPECT_EQ(convert(text, bytes, 0, ctx), convert(binary, bytes, 0, ctx)) << s.name;
    }
    Font_CMap_destroy(binary);
    Font_CMap_destroy(text);
  }
}

TEST_F(CMapTest, GeneratedCharsets) {
  setDirs(KELDA_BINCMAPS_DIR, dir.c_str());
  Font_CIDSystemInfo info = {"Adobe", "Japan1"};
  Font_CMap *cm = nullptr;
  ASSERT_EQ(0, Font_CMap_load(ctx, &info, "UniJIS-UCS2-H", nullptr, &cm));
  ASSERT_NE(nullptr, Font_CMap_getCharset(cm));
  // Unicode to CID and back: the charset is the inverted CMap.
  EXPECT_EQ((std::vector<uint16_t>{0x3042, 0x0041, 0x4E2D}), convert(cm, std::string("\x30\x42\x00\x41\x4E\x2D", 6), 1, ctx));
  std::vector<uint16_t> codes = convert(cm, "\x30\x42", 0, ctx);
  ASSERT_EQ(1u, codes.size());
  // Mode 0 returns the CID plus 1, which is the form toUnicode expects, so the code is passed on
  // unchanged.
  EXPECT_EQ(0x3042, Font_Charset_toUnicode(Font_CMap_getCharset(cm), codes[0]));
  EXPECT_EQ(0x20, Font_Charset_toUnicode(Font_CMap_getCharset(cm), 2)); // CID 1 is the space
  Font_CMap_destroy(cm);
  for (const char *ordering : {"CNS1", "GB1", "Japan1", "Korea1"}) {
    Font_Charset *cs = nullptr;
    ASSERT_EQ(0, Font_Charset_load(ctx, ordering, &cs)) << ordering;
    ASSERT_NE(nullptr, cs) << ordering;
    // The table is indexed by CID, not by code, so the space is found at 1 here.
    EXPECT_EQ(0x20, cs->table[1]) << ordering;
    Font_Charset_destroy(cs);
  }
  // Identity-H takes the charset of the caller's ordering.
  ASSERT_EQ(0, Font_CMap_load(ctx, &info, "Identity-H", nullptr, &cm));
  // The bytes 00 01 are CID 1, the space in Japan1. The result can only be 0x20 if the charset
  // came from info, as Identity-H has no ordering of its own.
  EXPECT_EQ((std::vector<uint16_t>{0x20}), convert(cm, std::string("\0\x01", 2), 1, ctx));
  Font_CMap_destroy(cm);
}

// The CMap names the corpus PDFs use load from the generated files.
TEST_F(CMapTest, CorpusNames) {
  std::string corpus = std::string(KELDA_CORPUS_DIR) + "/pdf";
  if (access(corpus.c_str(), R_OK) != 0) GTEST_SKIP() << "corpus absent";
  if (system("command -v qpdf >/dev/null 2>&1") != 0) GTEST_SKIP() << "qpdf is not installed";
  setDirs(KELDA_BINCMAPS_DIR, dir.c_str());
  // qpdf rewrites each PDF uncompressed so that grep can find the names in it. sed then keeps what
  // follows the last slash, so "/Encoding /Identity-H" becomes "Identity-H", and sort drops the
  // repeats.
  std::string cmd = "for f in '" + corpus +
                    "'/*.pdf; do qpdf --qdf --object-streams=disable \"$f\" - 2>/dev/null; done | "
                    "grep -ao '/Encoding */[A-Za-z0-9-]*' | sed 's|.*/||' | sort -u";
  FILE *p = popen(cmd.c_str(), "r");
  ASSERT_NE(nullptr, p);
  char line[256];
  int loaded = 0;
  while (fgets(line, sizeof line, p)) {
    std::string name(line);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    // Names such as WinAnsiEncoding are encodings of simple fonts, not CMaps. The hyphen test also
    // leaves out the CMaps named just H or V.
    if (name.find('-') == std::string::npos || name.find("Encoding") != std::string::npos) continue;
    Font_CMap *cm = nullptr;
    EXPECT_EQ(0, Font_CMap_load(ctx, nullptr, name.c_str(), nullptr, &cm)) << name;
    Font_CMap_destroy(cm);
    loaded++;
  }
  pclose(p);
  // An empty result of the pipeline would otherwise pass without testing anything. The count
  // includes names whose load failed, as those have already been reported.
  EXPECT_GE(loaded, 3);
}
#endif

} // namespace
