// The WordprocessingML parts read from packages: settings, theme, styles
// and numbering, the style hierarchy and table formatting over them, the
// style-sheet wrapper, and every corpus document's parts.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "libraries/word/word_style.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/files/file.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/tests/url_test_util.h"
#include "libraries/ooxml/ooxml_values.h"
#include "libraries/ooxml/opc.h"
#include "libraries/ooxml/tests/opc_fixture.h"
#include "libraries/ooxml/wordml/numbering.h"
#include "libraries/ooxml/wordml/styles.h"
#include "libraries/ooxml/wordml/table_format.h"
#include "libraries/ooxml/wordml/theme_settings.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

// The tests wrap small XML fragments in a root element that declares the w prefix, pack them into
// a real package in a temporary directory, reopen it and hand the opened parts to the readers.
// What the readers return is then resolved through the style, numbering and table functions and
// compared with expected values. The fixture's reader context, wc, ties these steps together:
// withDoc puts a live document in it, tests lend it settings, styles or a style sheet, and those
// pointers are cleared again because wc outlives what they point to. The corpus tests send whole
// documents down the same path and are skipped when there is no corpus.
const char *kW = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";


// Holds what a reader needs: a private directory, the name tables and a context pointing at them.
// SetUp fills these, but wc.document is set only while withDoc runs, so code that needs a document
// belongs inside its body.
class WordmlParts : public EdrTest {
protected:
  std::string dir;
  // wc keeps a pointer to this member, so it has to live as long as wc does; both belong to the
  // fixture for that reason.
  Ooxml_Context ooxml = {};
  Wordml_Context wc = {};
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;

  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so the template must be a writable
    // array and not a pointer to a literal.
    char tmpl[] = "/tmp/kelda-wordml-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    // The directory is named in the environment before the base set-up and before the file system
    // starts. The two other variables are removed so that values inherited from the shell have no
    // say in where the tests' files go.
    setenv("KELDA_DIRECTORY", dir.c_str(), 1);
    unsetenv("KELDA_DIRECTORY_RO");
    unsetenv("KELDA_FSROOT");
    EdrTest::SetUp();
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
    for (int i = 0; i < Ooxml_Slot_Count; i++) ooxml.names[i] = Ooxml_nameTables[i];
    wc.ooxml = &ooxml;
    wc.context = ctx;
  }

  // Undoes SetUp in reverse: the file system goes while ctx is still there, then the base, and the
  // directory last, when nothing should have a file open in it.
  void TearDown() override {
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
    EdrTest::TearDown();
    std::string command = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(command.c_str()), 0);
  }

  // Names are relative to the test's directory: "p.zip" here is the same file that withParts
  // reaches through stdio as dir + "/p.zip". The URL is destroyed whether or not the open worked;
  // on success the caller closes the file.
  int openFile(const std::string &name, uint32_t mode, File **file) {
    Url *u = UrlOf(("file://localhost/" + name).c_str());
    int err = File_open(u, mode, file, nullptr, ctx);
    Url_destroy(u);
    return err;
  }

  // Runs body on a soft thread with a document in wc.
  void withDoc(std::function<void()> body) {
    run([&] {
      ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
      // The reader gives its documents a dictionary of group names.
      ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_createExt("paragraph\0table\0", 1)), 0);
      wc.document = doc;
      // A failed ASSERT inside body returns from body alone, so the clean-up below still runs and
      // the statements after withDoc in the test still execute.
      body();
      // The root handle is released through the document, so this has to come before the document
      // is destroyed. Clearing both pointers afterwards lets a test call withDoc again, as the
      // corpus loops do for each file.
      Edr_Obj_releaseHandle(doc, root);
      Edr_destroy(doc);
      doc = nullptr;
      wc.document = nullptr;
    });
  }

  // Writes a package holding the parts, or copies a file, then calls body
  // with each named part opened (null when absent).
  void withParts(const std::map<std::string, std::string> &parts, const std::string &copyOf,
                 const std::vector<std::string> &names, std::function<void(std::vector<Opc_Part *> &)> body) {
    // One variable serves two opens in turn: the write handle of a package built here, then the
    // read handle of whichever package ended up in p.zip.
    File *file = nullptr;
    if (copyOf.empty()) {
      ASSERT_EQ(openFile("p.zip", File_Mode_Write, &file), 0);
      Opc *writer = nullptr;
      ASSERT_EQ(Opc_createFromFile(ctx, file, Opc_Mode_Write, &writer), 0);
      // A std::map is walked in key order, so parts are written sorted by name whatever order the
      // test listed them in. Each part is closed before the next is created.
      for (const auto &p : parts) {
        Opc_Part *part = nullptr;
        ASSERT_EQ(Opc_Part_create(writer, U16(p.first.c_str()), &part), 0);
        ASSERT_EQ(Opc_Part_write(part, p.second.data(), p.second.size()), 0);
        ASSERT_EQ(Opc_Part_close(part), 0);
      }
      // The package is destroyed before the file it writes through is closed. The same order,
      // parts then package then file, is kept for reading at the end of this method.
      ASSERT_EQ(Opc_destroy(writer), 0);
      ASSERT_EQ(File_close(file), 0);
    } else {
      // The corpus file is copied, not opened in place, so the library works on a file in the
      // test's own directory, and the reading code below is the same for built and copied
      // packages.
      std::string bytes = Slurp(copyOf);
      FILE *f = fopen((dir + "/p.zip").c_str(), "wb");
      ASSERT_NE(f, nullptr);
      fwrite(bytes.data(), 1, bytes.size(), f);
      fclose(f);
    }
    ASSERT_EQ(openFile("p.zip", File_Mode_Read, &file), 0);
    Opc *package = nullptr;
    int err = Opc_createFromFile(ctx, file, Opc_Mode_Read, &package);
    // GTEST_SKIP returns from withParts only: body is not called, and a caller looping over
    // documents goes on to the next one. The file is closed here because the clean-up at the end
    // is not reached.
    if (err != 0) {
      File_close(file);
      GTEST_SKIP() << "not a package: " << copyOf;
    }
    // A part that cannot be opened still takes its place as a null entry, so the index in opened
    // matches the index in names. Callers rely on this when they write p[0] or p[3].
    std::vector<Opc_Part *> opened;
    for (const std::string &n : names) {
      Opc_Part *part = nullptr;
      if (Opc_Part_open(package, U16(n.c_str()), &part) != 0) part = nullptr;
      opened.push_back(part);
    }
    // The parts are closed as soon as body returns, so body must finish reading them and must not
    // keep the pointers.
    body(opened);
    for (Opc_Part *p : opened)
      if (p != nullptr) {
        EXPECT_EQ(Opc_Part_close(p), 0);
      }
    EXPECT_EQ(Opc_destroy(package), 0);
    EXPECT_EQ(File_close(file), 0);
  }

  // The empty copyOf selects the branch that builds a package, here with a single part, which is
  // then opened again under the same name.
  void withPart(const std::string &name, const std::string &xml, std::function<void(Opc_Part *)> body) {
    withParts({{name, xml}}, "", {name}, [&](std::vector<Opc_Part *> &p) { body(p[0]); });
  }

  // The root element binds only the w prefix. A fragment that uses another prefix has to bind it
  // itself.
  std::string styles(const std::string &inner) {
    return std::string("<w:styles ") + kW + ">" + inner + "</w:styles>";
  }

  // Parses a styles part into *out (the caller destroys it).
  int readStyles(const std::string &inner, Styles **out) {
    // Starting at -1 makes a package that could not be built count as a failure, since the
    // callback that sets err would never have run. By the time this returns, the part, package and
    // file are closed, so the parsed styles must not depend on them.
    int err = -1;
    withPart("/word/styles.xml", styles(inner), [&](Opc_Part *part) { err = Styles_createFromPart(&wc, part, out); });
    return err;
  }

  int readNumbering(const std::string &inner, Numbering **out) {
    int err = -1;
    std::string xml = std::string("<w:numbering ") + kW + ">" + inner + "</w:numbering>";
    withPart("/word/numbering.xml", xml, [&](Opc_Part *part) { err = Numbering_createFromPart(&wc, part, out); });
    return err;
  }
};

// Asks for a level's label without advancing its counter. The library's buffer is freed here, and
// a null one gives an empty string. Each UTF-16 unit is cut to its low byte, so the result is
// exact for ASCII only: a bullet U+2022 would come back as the byte 0x22.
std::string text(Numbering_Instance *inst, int level) {
  uint16_t *t = nullptr;
  EXPECT_EQ(Numbering_Instance_getNumberedText(inst, level, &t), 0);
  std::string s;
  for (uint16_t *p = t; p != nullptr && *p != 0; p++) s += (char)*p;
  Pal_Mem_free(t);
  return s;
}

// One numbered paragraph: update, text, use.
std::string next(Numbering_Instance *inst, int level) {
  // The update has to come before the text, because the text shows the counter as it stands. Two
  // calls on a fresh upper-roman level with the text "%1." give "I." and then "II.".
  Numbering_Instance_updateValue(inst, level);
  std::string s = text(inst, level);
  Numbering_Instance_useDone(inst, level);
  return s;
}

/* ---- settings and theme ---- */

TEST_F(WordmlParts, SettingsFlagsTabStopAndLanguages) {
  withDoc([&] {
    struct Case {
      const char *inner;
      int evenOdd, compat;
      // 720 is what the reader reports when no tab stop is given, as the null part at the end of
      // this test also shows. The case written 0x2d0 is the same number (2 * 256 + 13 * 16 = 720),
      // so it checks that hexadecimal text is accepted.
      int32_t tab;
      int result;
    } cases[] = {
        {"<w:evenAndOddHeaders/>", 1, 0, 720, 0},
        {"<w:evenAndOddHeaders w:val=\"false\"/>", 0, 0, 720, 0},
        {"<w:compat><w:adjustLineHeightInTable w:val=\"0\"/><w:other/></w:compat>", 0, 2, 720, 0},
        {"<w:defaultTabStop w:val=\"0x2d0\"/><w:unknown><w:deep/></w:unknown>", 0, 0, 0x2d0, 0},
        {"<w:defaultTabStop/>", 0, 0, 0, Wordml_Error_Misplaced},
        {"<w:compat><w:compat/></w:compat>", 0, 0, 0, Wordml_Error_Misplaced},
    };
    for (const Case &c : cases) {
      // The language element follows the case's own XML, so finding its values also shows that the
      // reader stepped cleanly over whatever came before, such as the unknown element with a child
      // inside it.
      std::string xml = std::string("<w:settings ") + kW + ">" + c.inner + "<w:themeFontLang w:val=\"en-US\" w:eastAsia=\"ja-JP\"/></w:settings>";
      withPart("/word/settings.xml", xml, [&](Opc_Part *part) {
        Settings *s = nullptr;
        ASSERT_EQ(Settings_createFromPart(&wc, part, &s), c.result) << c.inner;
        // This leaves the part callback, not the test, so the loop goes on with the next case.
        if (c.result != 0) return;
        EXPECT_EQ(Settings_getEvenAndOddHeaders(s), c.evenOdd) << c.inner;
        EXPECT_EQ(Settings_Compat_get(s, Settings_Compat_AdjustLineHeightInTable), c.compat != 0) << c.inner;
        EXPECT_EQ(Settings_getDefaultTabStop(s), c.tab) << c.inner;
        const char *lang = nullptr, *ea = nullptr, *bidi = nullptr;
        // The strings are compared before the settings are destroyed and are not freed by the
        // test. An attribute that is not written, here the bidi one, comes back as null.
        Settings_getThemeFontLang(s, &lang, &ea, &bidi);
        EXPECT_STREQ(lang, "en-US");
        EXPECT_STREQ(ea, "ja-JP");
        EXPECT_EQ(bidi, nullptr);
        Settings_destroy(s);
      });
    }
    // Settings can be created without a part, which gives the defaults. The theme reader, tested
    // next, refuses a null part instead.
    Settings *s = nullptr;
    ASSERT_EQ(Settings_createFromPart(&wc, nullptr, &s), 0);
    EXPECT_EQ(Settings_getDefaultTabStop(s), 720);
    Settings_destroy(s);
  });
}

TEST_F(WordmlParts, ThemeColoursAndFontSchemes) {
  std::string xml =
      "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements>"
      "<a:clrScheme name=\"x\"><a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1>"
      "<a:lt1><a:srgbClr val=\"FFFFFF\"/></a:lt1><a:accent1><a:srgbClr val=\"4F81BD\"/></a:accent1>"
      "<a:accent2><a:srgbClr val=\"C0504D\"/></a:accent2><a:accent3><a:srgbClr val=\"9BBB59\"/></a:accent3>"
      "<a:accent4><a:srgbClr val=\"8064A2\"/></a:accent4><a:accent5><a:srgbClr val=\"4BACC6\"/></a:accent5>"
      "<a:accent6><a:srgbClr val=\"F79646\"/></a:accent6><a:hlink><a:srgbClr val=\"0000FF\"/></a:hlink>"
      "<a:folHlink><a:srgbClr val=\"800080\"/></a:folHlink><a:dk2><a:srgbClr val=\"1F497D\"/></a:dk2>"
      "<a:lt2><a:srgbClr val=\"EEECE1\"/></a:lt2></a:clrScheme>"
      "<a:fontScheme name=\"f\"><a:majorFont><a:latin typeface=\"Cambria\"/><a:font script=\"Hebr\" typeface=\"Times New Roman\"/></a:majorFont>"
      "<a:minorFont><a:latin typeface=\"Calibri\"/><a:font script=\"Jpan\" typeface=\"MS Mincho\"/></a:minorFont></a:fontScheme>"
      "</a:themeElements></a:theme>";
  withDoc([&] {
    Settings *s = nullptr;
    ASSERT_EQ(Settings_create(&s), 0);
    // The languages have to be in wc.settings before the theme is used, because they choose among
    // the per-script fonts: ja-JP leads to the entry for Jpan and he-IL to the one for Hebr.
    s->themeFontLangEastAsia = strdup("ja-JP");
    s->themeFontLangBidi = strdup("he-IL");
    wc.settings = s;
    withPart("/word/theme/theme1.xml", xml, [&](Opc_Part *part) {
      Theme *t = nullptr;
      ASSERT_EQ(Theme_createFromPart(&wc, part, &t), 0);
      // The colour getter returns 1 when it has a colour and 0 when it has none, while the font
      // getter further down returns 0 for success. The index is a theme colour number and not a
      // position: 12 answers with lt1, the second child of the scheme.
      uint32_t rgb = 0;
      EXPECT_EQ(Theme_Color_getRgb(t, 8, &rgb), 0); // a system colour is not kept
      EXPECT_EQ(Theme_Color_getRgb(t, 12, &rgb), 1);
      EXPECT_EQ(rgb, 0xFFFFFFu);
      EXPECT_EQ(Theme_Color_getRgb(t, 10, &rgb), 1);
      EXPECT_EQ(rgb, 0x800080u);
      // The scheme lists twelve colours, and dk1 is a system colour that is not stored, which
      // leaves eleven.
      EXPECT_EQ(t->colorCount, 11);
      const char *face = nullptr;
      // Font number 131 reaches the minor font's Japanese face and number 10 the major font's
      // Hebrew face, so one lookup depends on both the font group and the language in the
      // settings.
      EXPECT_EQ(Theme_Font_getTypeface(t, 131, &face), 0);
      EXPECT_STREQ(face, "MS Mincho");
      EXPECT_EQ(Theme_Font_getTypeface(t, 10, &face), 0);
      EXPECT_STREQ(face, "Times New Roman");
      // The theme has no face to give for this number. The call still succeeds and sets face to
      // null, overwriting the name left by the call before, so callers must test the pointer as
      // well as the result.
      EXPECT_EQ(Theme_Font_getTypeface(t, 129, &face), 0);
      EXPECT_EQ(face, nullptr);
      Theme_destroy(t);
    });
    Theme *t = nullptr;
    EXPECT_EQ(Theme_createFromPart(&wc, nullptr, &t), Error_MissingArgument);
    wc.settings = nullptr;
    // These two strings came from strdup, so they are released with free and cleared before
    // Settings_destroy can see them. wc.settings was reset first, so the context does not keep a
    // pointer to destroyed settings.
    free(s->themeFontLangEastAsia);
    free(s->themeFontLangBidi);
    s->themeFontLangEastAsia = s->themeFontLangBidi = nullptr;
    Settings_destroy(s);
  });
}

/* ---- styles ---- */

TEST_F(WordmlParts, DocumentDefaultsAndDefaultStyles) {
  withDoc([&] {
    Styles *st = nullptr;
    ASSERT_EQ(readStyles("<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
                         "<w:pPr><w:spacing w:after=\"200\"/></w:pPr></w:style>"
                         "<w:style w:type=\"character\" w:styleId=\"Strong\"><w:rPr><w:b/></w:rPr></w:style>",
                         &st),
              0);
    // The part has no docDefaults element, so these values are the reader's own. They appear only
    // when there is a part to read: the null part at the end of this test leaves them unset.
    EXPECT_EQ(st->defaultPPr.line, 240);
    EXPECT_EQ(st->defaultPPr.jc, 1);
    EXPECT_EQ(st->defaultRPr.size, 20);
    EXPECT_STREQ(st->defaultRPr.fontAscii, "Times New Roman");
    ParagraphPr p;
    ParagraphPr_initialise(doc, &p);
    ASSERT_EQ(ParagraphPr_setPStyle(&p, "Strong"), 0); // a character style
    // A paragraph style name that belongs to a character style is not followed. The default
    // paragraph style takes its place and pStyle is rewritten to "Normal"; the space after, 200,
    // then comes from Normal, and the line value, 240, from the document defaults.
    ASSERT_EQ(Styles_Hierarchy_applyParagraphPr(doc, st, nullptr, nullptr, &p), 0);
    EXPECT_STREQ(p.pStyle, "Normal");
    EXPECT_EQ(p.after, 200);
    EXPECT_EQ(p.line, 240);
    RunPr r;
    RunPr_initialise(&r);
    ASSERT_EQ(RunPr_setRStyle(&r, "Strong"), 0);
    // Bold comes from the Strong style and the size from the document defaults. The paragraph's
    // properties are a required argument, as the BadArgument result for a null one shows below.
    ASSERT_EQ(Styles_Hierarchy_applyRunPr(doc, st, &p, nullptr, &r), 0);
    EXPECT_TRUE(RunPr_isOn(&r, RunPr_Bold));
    EXPECT_EQ(r.size, 20);
    EXPECT_EQ(Styles_Hierarchy_applyRunPr(doc, st, nullptr, nullptr, &r), Error_BadArgument);
    RunPr_finalise(&r);
    ParagraphPr_finalise(&p);
    Styles_destroy(st);
    // Without a part the defaults stay empty.
    ASSERT_EQ(Styles_createFromPart(&wc, nullptr, &st), 0);
    EXPECT_FALSE(ParagraphPr_isSet(&st->defaultPPr, ParagraphPr_Line));
    Styles_destroy(st);
  });
}

// A prefix an element binds serves that element only: binding the
// WordprocessingML namespace to another prefix takes it from "w" there, and
// after the element's end "w" names it again and the other prefix nothing.
TEST_F(WordmlParts, APrefixBoundOnAnElementServesItAlone) {
  withDoc([&] {
    const std::string w = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
    Styles *st = nullptr;
    ASSERT_EQ(readStyles("<w:style w:type=\"character\" w:styleId=\"A\"><w:rPr><q:b xmlns:q=\"" + w +
                             "\"/><w:i/><w:sz w:val=\"40\"/></w:rPr></w:style>"
                             "<w:style w:type=\"character\" w:styleId=\"B\"><w:rPr><q:caps/><w:sz w:val=\"30\"/>"
                             "<w:strike/></w:rPr></w:style>",
                         &st),
              0);
    // Style A binds q on one element, so q:b counts as bold, and the w elements after it are still
    // read. In B the prefix q names nothing: q:caps is passed over without an error, and the size
    // and strike after it still arrive.
    const struct {
      const char *id;
      int32_t size, on, off;
    } want[] = {{"A", 40, RunPr_Bold | RunPr_Italic, RunPr_Strike}, {"B", 30, RunPr_Strike, RunPr_Caps | RunPr_Bold}};
    // Only initialised and given no style, because applyRunPr needs paragraph properties even when
    // the test has no interest in them.
    ParagraphPr p;
    ParagraphPr_initialise(doc, &p);
    for (const auto &k : want) {
      RunPr r;
      RunPr_initialise(&r);
      ASSERT_EQ(RunPr_setRStyle(&r, k.id), 0);
      ASSERT_EQ(Styles_Hierarchy_applyRunPr(doc, st, &p, nullptr, &r), 0);
      EXPECT_EQ(r.size, k.size) << k.id;
      // Walks the flags one bit at a time by doubling. A bit in neither mask is not checked, so a
      // row lists only the flags it makes a statement about.
      for (int32_t bit = 1; bit <= RunPr_ItalicCs; bit <<= 1) {
        if ((k.on & bit) != 0) EXPECT_TRUE(RunPr_isOn(&r, bit)) << k.id << " " << bit;
        if ((k.off & bit) != 0) EXPECT_FALSE(RunPr_isOn(&r, bit)) << k.id << " " << bit;
      }
      RunPr_finalise(&r);
    }
    ParagraphPr_finalise(&p);
    Styles_destroy(st);
  });
}

TEST_F(WordmlParts, BasedOnChainsCyclesAndDeepChains) {
  withDoc([&] {
    // The three basedOn links form a ring: A to C, C to B, B to A. From B, the left indent is
    // first 100 from A and then 200 from B itself, the centring (0) is A's and the space before
    // (50) is C's.
    std::string inner =
        "<w:style w:styleId=\"A\"><w:basedOn w:val=\"C\"/><w:pPr><w:ind w:left=\"100\"/><w:jc w:val=\"center\"/></w:pPr></w:style>"
        "<w:style w:styleId=\"B\"><w:basedOn w:val=\"A\"/><w:pPr><w:ind w:left=\"200\"/></w:pPr></w:style>"
        "<w:style w:styleId=\"C\"><w:basedOn w:val=\"B\"/><w:pPr><w:spacing w:before=\"50\"/></w:pPr></w:style>";
    // A 1,000-deep chain: D0 based on D1 ... based on D999.
    for (int i = 0; i < 1000; i++)
      inner += "<w:style w:styleId=\"D" + std::to_string(i) + "\"><w:basedOn w:val=\"D" + std::to_string(i + 1) +
               "\"/><w:pPr><w:ind w:left=\"" + std::to_string(i) + "\"/></w:pPr></w:style>";
    // The last link, D999 to D1000, names a style that is not in the part. The read is expected to
    // succeed all the same.
    Styles *st = nullptr;
    ASSERT_EQ(readStyles(inner, &st), 0);
    ParagraphPr p;
    ParagraphPr_initialise(doc, &p);
    ASSERT_EQ(ParagraphPr_setPStyle(&p, "B"), 0);
    ASSERT_EQ(Styles_Hierarchy_applyParagraphPr(doc, st, nullptr, nullptr, &p), 0);
    // B's chain is C, A, B: each applied once, B last.
    EXPECT_EQ(p.left, 200);
    EXPECT_EQ(p.jc, 0);
    EXPECT_EQ(p.before, 50);
    // The properties are finalised and initialised again so that nothing resolved for B can show
    // up in the result for D0.
    ParagraphPr_finalise(&p);
    ParagraphPr_initialise(doc, &p);
    ASSERT_EQ(ParagraphPr_setPStyle(&p, "D0"), 0);
    ASSERT_EQ(Styles_Hierarchy_applyParagraphPr(doc, st, nullptr, nullptr, &p), 0);
    // D0's own indent of 0 is applied last and so replaces the larger values of the styles beneath
    // it.
    EXPECT_EQ(p.left, 0);
    ParagraphPr_finalise(&p);
    // The array has exactly Styles_MaxChain places and the function is given no size, so it must
    // stop at that number. The long chain shows that it does, and that it returns the count it
    // stored.
    const StyleDefinition *chain[Styles_MaxChain];
    EXPECT_EQ(StyleDefinition_getChain(Styles_findStyleDefinition(st, "D0"), chain), Styles_MaxChain);
    Styles_destroy(st);
  });
}

TEST_F(WordmlParts, StylesReaderErrorsAndConditionalParts) {
  withDoc([&] {
    // The failing cases are, in turn: an unknown style type, a name without a value, rPrDefault
    // outside docDefaults, and a conditional part without a type. The last case must pass: an
    // unknown conditional type is tolerated, and so is a size without a value when it sits inside
    // a recorded change.
    struct {
      const char *inner;
      int result;
    } cases[] = {
        {"<w:style w:type=\"bogus\" w:styleId=\"X\"/>", Wordml_Error_Misplaced},
        {"<w:style w:styleId=\"X\"><w:name/></w:style>", Wordml_Error_Misplaced},
        {"<w:docDefaults><w:rPrDefault/></w:docDefaults><w:rPrDefault/>", Wordml_Error_Misplaced},
        {"<w:style w:type=\"table\" w:styleId=\"T\"><w:tblStylePr><w:rPr/></w:tblStylePr></w:style>", Wordml_Error_Misplaced},
        {"<w:style w:type=\"table\" w:styleId=\"T\"><w:tblStylePr w:type=\"odd\"><w:rPr><w:b/></w:rPr></w:tblStylePr>"
         "<w:rPrChange><w:rPr><w:sz/></w:rPr></w:rPrChange></w:style>",
         0},
    };
    for (auto &c : cases) {
      Styles *st = nullptr;
      EXPECT_EQ(readStyles(c.inner, &st), c.result) << c.inner;
      if (c.result != 0) {
        EXPECT_EQ(st, nullptr);
      }
      // After a failed read st is null, as checked just above, so this also relies on
      // Styles_destroy accepting null.
      Styles_destroy(st);
    }
    Styles *st = nullptr;
    ASSERT_EQ(readStyles("<w:style w:type=\"table\" w:styleId=\"T\"><w:tblStylePr w:type=\"firstRow\"><w:rPr><w:b/></w:rPr>"
                         "<w:tcPr><w:shd w:val=\"clear\" w:fill=\"FF0000\"/></w:tcPr></w:tblStylePr></w:style>"
                         "<w:style w:type=\"numbering\" w:styleId=\"N\"><w:rPr><w:b/></w:rPr></w:style>",
                         &st),
              0);
    StyleDefinition *t = Styles_findStyleDefinition(st, "T");
    ASSERT_NE(t, nullptr);
    // The conditional parts are an array with one place per kind, and firstRow is place 1. Run and
    // cell properties written inside tblStylePr land there.
    EXPECT_TRUE(RunPr_isSet(&t->table->parts[1].rPr, RunPr_Bold));
    EXPECT_EQ(t->table->parts[1].tcPr.fill, 0xFF0000u);
    // The numbering style is kept and can be found by its id, but its run properties are not taken
    // over, so bold stays unset.
    EXPECT_FALSE(RunPr_isSet(&Styles_findStyleDefinition(st, "N")->rPr, RunPr_Bold));
    Styles_destroy(st);
  });
}

/* ---- numbering ---- */

std::string lvl(int ilvl, const char *fmt, const char *textValue, const char *extra = "") {
  // Builds one level that starts at 1. Levels count from 0 but the placeholders in the text count
  // from 1, so level 1 shows its own number with "%2". The extra XML goes in after the text, and
  // nothing is escaped, so arguments must already be valid XML.
  return "<w:lvl w:ilvl=\"" + std::to_string(ilvl) + "\"><w:start w:val=\"1\"/><w:numFmt w:val=\"" + fmt +
         "\"/><w:lvlText w:val=\"" + textValue + "\"/>" + extra + "</w:lvl>";
}

TEST_F(WordmlParts, NumberTextsAndCounters) {
  withDoc([&] {
    // Both num elements refer to the same abstract definition. Number 1 uses it as it is, and
    // number 2 overrides the start of level 0 with 5.
    std::string inner = "<w:abstractNum w:abstractNumId=\"0\">" + lvl(0, "upperRoman", "%1.") +
                        lvl(1, "decimal", "%1.%2.", "<w:isLgl/>") + lvl(2, "lowerLetter", "%3)", "<w:lvlRestart w:val=\"0\"/>") +
                        lvl(3, "hex", "%4") + "</w:abstractNum>"
                        "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
                        "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"0\"/><w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"5\"/></w:lvlOverride></w:num>";
    Numbering *n = nullptr;
    ASSERT_EQ(readNumbering(inner, &n), 0);
    Numbering_Instance *a = Numbering_getInstance(n, 1), *b = Numbering_getInstance(n, 2);
    ASSERT_NE(a, nullptr);
    // The calls up to the second instance form one sequence, and each result depends on those
    // before it. Level 0 reaches 2, so level 1 begins "2.1."; the second use of level 1 would
    // normally restart level 2, which is why "b)" and not "a)" is the telling result.
    EXPECT_EQ(next(a, 0), "I.");
    EXPECT_EQ(next(a, 0), "II.");
    EXPECT_EQ(next(a, 1), "2.1."); // legal numbering writes level 0 in decimal
    EXPECT_EQ(next(a, 2), "a)");
    EXPECT_EQ(next(a, 1), "2.2.");
    EXPECT_EQ(next(a, 2), "b)"); // restart 0: never restarts
    EXPECT_EQ(next(a, 3), "1");  // hex is a number (not a bullet), drawn in decimal
    EXPECT_EQ(Numbering_Instance_getLvl(a, 3)->format, Schema_ParseSt_numberFormat("hex"));
    EXPECT_EQ(Numbering_Instance_getLvl(a, 3)->format, 3);
    // The second instance shares the counters but starts level 0 at 5.
    EXPECT_EQ(next(b, 0), "V.");
    EXPECT_EQ(next(b, 0), "VI.");
    // The first instance was last at II, but it goes on from the other instance's VI, because the
    // two count on the same counter.
    EXPECT_EQ(next(a, 0), "VII.");
    // A placeholder of a deeper level is dropped; "%" without a digit stays.
    Numbering_Lvl_setLvlText(Numbering_Instance_getLvl(a, 0), "%1.%2.%x");
    // The pieces are VII for "%1", a dot, nothing for the dropped "%2", a dot, and "%x" as
    // written. There is no update first, so the counter still stands at 7.
    EXPECT_EQ(text(a, 0), "VII..%x");
    uint16_t *t = nullptr;
    // Level 9 is outside the valid range of 0 to 8 and is an error. Level 5 is inside it but not
    // defined here, which is a success with a null text.
    EXPECT_EQ(Numbering_Instance_getNumberedText(a, 9, &t), Error_BadArgument);
    EXPECT_EQ(Numbering_Instance_getNumberedText(a, 5, &t), 0);
    EXPECT_EQ(t, nullptr);
    // Instances 1 and 2 are taken, so 3 is free; abstract id 0 is taken, so "1" is free. Abstract
    // ids are strings, and the one returned belongs to the caller.
    EXPECT_EQ(Numbering_getFreeInstId(n), 3);
    char *id = Numbering_getFreeAbstractNumId(n);
    EXPECT_STREQ(id, "1");
    Pal_Mem_free(id);
    Numbering_destroy(n);
  });
}

TEST_F(WordmlParts, NumberingErrorsAndLateAbstractDefinitions) {
  withDoc([&] {
    // The cases are a level beyond 8, a number pointing at an abstract definition that does not
    // exist, a definition without an id, a level outside any definition, and a start without a
    // value.
    struct {
      std::string inner;
      int result;
    } cases[] = {
        {"<w:abstractNum w:abstractNumId=\"0\">" + lvl(9, "decimal", "%1") + "</w:abstractNum>", Wordml_Error_Misplaced},
        {"<w:num w:numId=\"1\"><w:abstractNumId w:val=\"7\"/></w:num>", Wordml_Error_Misplaced},
        {"<w:abstractNum/>", Wordml_Error_Misplaced},
        {"<w:lvl w:ilvl=\"0\"/>", Wordml_Error_Misplaced},
        {"<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start/></w:lvl></w:abstractNum>", Wordml_Error_Misplaced},
    };
    for (auto &c : cases) {
      Numbering *n = nullptr;
      EXPECT_EQ(readNumbering(c.inner, &n), c.result) << c.inner;
      Numbering_destroy(n);
    }
    // Instances keep their definitions while later definitions move the array.
    std::string inner;
    // Each num directly follows its own definition, so it is already linked when the next
    // definitions are added. With i = 3 this writes abstract definition 3 and number 4, whose
    // first label is "[3]1".
    for (int i = 0; i < 20; i++) {
      std::string id = std::to_string(i);
      inner += "<w:abstractNum w:abstractNumId=\"" + id + "\">" + lvl(0, "decimal", ("[" + id + "]%1").c_str()) +
               "</w:abstractNum><w:num w:numId=\"" + std::to_string(i + 1) + "\"><w:abstractNumId w:val=\"" + id +
               "\"/></w:num>";
    }
    Numbering *n = nullptr;
    ASSERT_EQ(readNumbering(inner, &n), 0);
    for (int i = 0; i < 20; i++) {
      Numbering_Instance *inst = Numbering_getInstance(n, i + 1);
      ASSERT_NE(inst, nullptr);
      // Compares addresses, not contents: an instance must point into the array where it now lies,
      // so a pointer kept from before the array grew would fail here.
      EXPECT_EQ(inst->abstract, &n->abstracts[i]);
      EXPECT_EQ(next(inst, 0), "[" + std::to_string(i) + "]1");
    }
    Numbering_destroy(n);
  });
}

TEST_F(WordmlParts, StylesWithNumbering) {
  withDoc([&] {
    Numbering *n = nullptr;
    ASSERT_EQ(readNumbering("<w:abstractNum w:abstractNumId=\"0\">" +
                                lvl(0, "decimal", "%1.", "<w:pStyle w:val=\"List\"/><w:pPr><w:ind w:left=\"360\" w:hanging=\"360\"/><w:tabs><w:tab w:val=\"num\" w:pos=\"360\"/></w:tabs></w:pPr>") +
                                "</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>",
                            &n),
              0);
    Styles *st = nullptr;
    ASSERT_EQ(readStyles("<w:style w:styleId=\"List\"><w:pPr><w:numPr><w:numId w:val=\"1\"/></w:numPr></w:pPr></w:style>"
                         "<w:style w:styleId=\"Missing\"><w:pPr><w:numPr><w:numId w:val=\"9\"/></w:numPr></w:pPr></w:style>",
                         &st),
              0);
    // The first case takes number 1 from the style, and with it the level's indent and tabs. In
    // the second, a direct number of 0 takes the paragraph out of the list, so neither arrives. In
    // the third, the style names number 9, which does not exist, and the indent falls back to 720.
    struct {
      const char *style;
      int numId; // -1: none given
      // -1 means that the left indent must stay unset, which is not the same as being 0.
      int32_t left;
      bool tabs;
    } cases[] = {{"List", -1, 360, true}, {"List", 0, -1, false}, {"Missing", -1, 720, false}};
    for (auto &c : cases) {
      ParagraphPr p;
      ParagraphPr_initialise(doc, &p);
      ASSERT_EQ(ParagraphPr_setPStyle(&p, c.style), 0);
      // Direct properties are put in before the hierarchy is applied, since it fills in around
      // what the paragraph already has. That is how the 0 prevails over the style's number.
      if (c.numId >= 0) ParagraphPr_setNumPr(&p, c.numId, 0);
      ASSERT_EQ(Styles_Hierarchy_applyParagraphPr(doc, st, n, nullptr, &p), 0);
      if (c.left < 0) EXPECT_FALSE(ParagraphPr_isSet(&p, ParagraphPr_Left)) << c.style;
      else EXPECT_EQ(p.left, c.left) << c.style;
      EXPECT_EQ(ParagraphPr_isSet(&p, ParagraphPr_Tabs) != 0, c.tabs) << c.style;
      ParagraphPr_finalise(&p);
    }
    Styles_destroy(st);
    Numbering_destroy(n);
  });
}

/* ---- table formatting ---- */

TEST_F(WordmlParts, TableFormattingThroughAThreeLevelStyleChain) {
  withDoc([&] {
    // Each style in the chain adds something different, so a result shows which level it came
    // from: Base has the borders and italic, Mid the centring and the first-row shading and bold,
    // Top the corner cell's shading.
    std::string inner =
        "<w:style w:type=\"table\" w:styleId=\"Base\"><w:tblPr><w:tblBorders>"
        "<w:top w:val=\"single\" w:sz=\"4\" w:color=\"111111\"/><w:left w:val=\"single\" w:sz=\"4\"/>"
        "<w:insideH w:val=\"dotted\" w:sz=\"8\"/><w:insideV w:val=\"dashed\" w:sz=\"8\"/></w:tblBorders></w:tblPr>"
        "<w:rPr><w:i/></w:rPr></w:style>"
        "<w:style w:type=\"table\" w:styleId=\"Mid\"><w:basedOn w:val=\"Base\"/><w:tblPr><w:jc w:val=\"center\"/></w:tblPr>"
        "<w:tblStylePr w:type=\"firstRow\"><w:tcPr><w:shd w:val=\"clear\" w:fill=\"00FF00\"/></w:tcPr><w:rPr><w:b/></w:rPr></w:tblStylePr></w:style>"
        "<w:style w:type=\"table\" w:styleId=\"Top\"><w:basedOn w:val=\"Mid\"/>"
        "<w:tblStylePr w:type=\"nwCell\"><w:tcPr><w:shd w:val=\"clear\" w:fill=\"0000FF\"/></w:tcPr></w:tblStylePr></w:style>";
    Styles *st = nullptr;
    ASSERT_EQ(readStyles(inner, &st), 0);
    Table table;
    Table_initialise(&table);
    ASSERT_EQ(TablePr_setStyle(&table.tblPr, "Top"), 0);
    // Grid widths and cell widths are in different units: 65536 in the grid becomes 1440 in a
    // cell. The second and third columns together, 262144, therefore become 5760.
    for (int32_t w : {65536, 131072, 131072}) ASSERT_EQ(TableGrid_add(&table.grid, w), 0);

    // First row, first column, with firstRow and nwCell flags: nwCell wins.
    Table_Cell_setPos(&table, 1, 1, 0, 0);
    // The row flag 0x800 selects Mid's firstRow part with its green fill, and the cell flag 0x004
    // selects Top's nwCell part with its blue fill, so two parts compete for the same property.
    TableRowPr_setCnfStyle(&table.trPr, 0x800);
    TableCellPr_setCnfStyle(&table.tcPr, 0x004);
    TableCellPr cell;
    TableCellPr_initialise(&cell);
    ASSERT_EQ(Styles_Hierarchy_applyTcPr(st, &table, &cell), 0);
    EXPECT_EQ(cell.fill, 0x0000FFu);
    // No style in the chain sets cell margins, so the left and right values are defaults that
    // resolving supplies. The top margin gets no such default and stays unset.
    EXPECT_EQ(cell.marLeft, 5233);
    EXPECT_EQ(cell.marRight, 5233);
    EXPECT_FALSE(cell.mask & TableCellPr_MarTop);
    // Which table border a cell edge takes depends on where the cell lies. Edges on the outside of
    // the table report 0 here, and inner edges take insideH (dotted, 3) or insideV (dashed, 4).
    EXPECT_EQ(TblBorders_getStyle(&cell.borders, TblBorders_Top), 0);  // the table's top
    EXPECT_EQ(TblBorders_getStyle(&cell.borders, TblBorders_Left), 0); // the table's left
    EXPECT_EQ(TblBorders_getStyle(&cell.borders, TblBorders_Right), 4); // inside vertical
    EXPECT_EQ(cell.w, 1440);
    // Resolving a cell moves the table's grid position on by the cell's span: 0 + 1 = 1 here and 1
    // + 2 = 3 for the next cell. Cells must therefore be resolved once each, from left to right.
    EXPECT_EQ(table.gridColumn, 1);
    TableCellPr_finalise(&cell);

    // A middle cell spanning two grid columns.
    Table_Cell_setPos(&table, 2, 2, 0, 0);
    // Starting the row and cell properties afresh drops the conditional flags of the first cell,
    // so the middle cell is resolved without firstRow or nwCell formatting.
    TableRowPr_finalise(&table.trPr);
    TableRowPr_initialise(&table.trPr);
    TableCellPr_finalise(&table.tcPr);
    TableCellPr_initialise(&table.tcPr);
    TableCellPr_setGridSpan(&table.tcPr, 2);
    TableCellPr_initialise(&cell);
    ASSERT_EQ(Styles_Hierarchy_applyTcPr(st, &table, &cell), 0);
    EXPECT_EQ(TblBorders_getStyle(&cell.borders, TblBorders_Top), 3);    // inside horizontal
    EXPECT_EQ(TblBorders_getStyle(&cell.borders, TblBorders_Bottom), 3); // inside horizontal
    EXPECT_EQ(TblBorders_getStyle(&cell.borders, TblBorders_Left), 4);   // inside vertical
    EXPECT_EQ(cell.w, 5760);
    EXPECT_EQ(cell.wType, 1);
    EXPECT_EQ(table.gridColumn, 3);
    TableCellPr_finalise(&cell);
    // Starting beyond the grid: own width kept, no advance.
    TableCellPr_initialise(&cell);
    // The grid position is already 3, past the last of the three columns, so there is no grid
    // width to use, and the span of 2 that is still set moves nothing.
    TableCellPr_setTcW(&table.tcPr, 999, 1);
    ASSERT_EQ(Styles_Hierarchy_applyTcPr(st, &table, &cell), 0);
    EXPECT_EQ(cell.w, 999);
    EXPECT_EQ(table.gridColumn, 3);
    TableCellPr_finalise(&cell);

    // Rows: the indent less the first cell's margin, unless nested.
    TablePr_setTblInd(&table.tblPr, 32768);
    // The margin is set by hand here to keep the sum visible: 32768 - 5233 = 27535 for an outer
    // table, and the full 32768 for a nested one.
    table.firstCellMargin = 5233;
    for (int nested = 0; nested < 2; nested++) {
      TableRowPr row;
      TableRowPr_initialise(&row);
      ASSERT_EQ(Styles_Hierarchy_applyTrPr(st, &table, nested, &row), 0);
      EXPECT_EQ(row.indent, nested ? 32768 : 32768 - 5233);
      EXPECT_EQ(row.jc, 0); // from the middle style
    }
    // Run formatting: the chain's italic, then the first row's bold.
    RunPr r;
    RunPr_initialise(&r);
    // The flag has to be set again because the row's properties were started afresh for the middle
    // cell.
    TableRowPr_setCnfStyle(&table.trPr, 0x800);
    ASSERT_EQ(Table_Cell_applyRunPr(&table.tblPr, &table.trPr, nullptr, nullptr, st, &r), 0);
    EXPECT_TRUE(RunPr_isOn(&r, RunPr_Italic));
    EXPECT_TRUE(RunPr_isOn(&r, RunPr_Bold));
    RunPr_finalise(&r);
    // The resolved table properties take the chain's alignment.
    ASSERT_EQ(Styles_Hierarchy_applyTablePr(st, &table.tblPr), 0);
    // applyTablePr writes its result into the structure that named the style. The value 0 is Mid's
    // centring, reached through Top.
    EXPECT_EQ(table.tblPr.jc, 0);
    Table_finalise(&table);
    Styles_destroy(st);
  });
}

/* ---- the style-sheet wrapper and row spans ---- */

TEST_F(WordmlParts, StyleSheetWrapperSharesEqualRules) {
  withDoc([&] {
    Wordml_Stsh *stsh = nullptr;
    ASSERT_EQ(Wordml_Stsh_create(ctx, doc, &stsh), 0);
    int32_t names[2] = {0, 0};
    // The same rule is built twice from separate properties, so the two objects are equal but
    // distinct, and sharing has to come from comparing their contents.
    for (int i = 0; i < 2; i++) {
      RunPr r;
      RunPr_initialise(&r);
      RunPr_set(&r, RunPr_Bold);
      RunPr_setValue(&r, RunPr_Bold, 1);
      Edr_StyleRule *rule = nullptr;
      ASSERT_EQ(RunPr_Edr_transformToStyleRule(nullptr, &r, &rule), 0);
      ASSERT_EQ(Wordml_Stsh_addRuleUnique(stsh, &rule, &names[i]), 0);
      // The test destroys whatever addRuleUnique leaves in rule. addRule further down behaves
      // differently: it takes the rule over and sets the caller's pointer to null.
      Edr_StyleRule_destroy(rule);
      RunPr_finalise(&r);
    }
    EXPECT_EQ(names[0], names[1]);
    // Two additions leave one entry, and the counter that numbers the generated names moved once,
    // which gives ".class1".
    EXPECT_EQ(stsh->entryCount, 1);
    EXPECT_EQ(stsh->counter, 1);
    char *text = nullptr;
    ASSERT_EQ(Edr_Dict_getCharString(doc, names[0], &text), 0);
    EXPECT_STREQ(text, ".class1");
    Pal_Mem_free(text);
    // The call returns the count as it was before the increase, so two calls return 0 and 1 and
    // leave 2. Adding a rule does not itself count as a use, and a name without an entry reads as
    // -1, not 0.
    EXPECT_EQ(Wordml_Stsh_incRefCount(stsh, names[0]), 0);
    EXPECT_EQ(Wordml_Stsh_incRefCount(stsh, names[0]), 1);
    EXPECT_EQ(Wordml_Stsh_getRefCount(stsh, names[0]), 2);
    EXPECT_EQ(Wordml_Stsh_getRefCount(stsh, 12345), -1);
    // A generated name already in the dictionary is passed over.
    int32_t taken = 0;
    ASSERT_EQ(Edr_Dict_addCharString(doc, ".class2", &taken), 0);
    Edr_StyleRule *rule = nullptr;
    ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
    // The counter stands at 1, so ".class2" would be the next name. It is already in the
    // dictionary, and giving it to this rule would tie the rule to a name that something else
    // uses.
    ASSERT_EQ(Wordml_Stsh_addRule(stsh, &rule, &names[1]), 0);
    EXPECT_EQ(rule, nullptr);
    EXPECT_NE(names[1], taken);
    ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
    // Selector 0 is refused, and the rule stays with the caller, who passes the same one again on
    // the next line.
    EXPECT_EQ(WordMl_Stst_addRuleWithSelector(stsh, &rule, 0), Error_MissingArgument);
    ASSERT_EQ(WordMl_Stst_addRuleWithSelector(stsh, &rule, 16), 0);
    // 0 and not -1, so the entry exists but has no uses yet.
    EXPECT_EQ(Wordml_Stsh_getRefCount(stsh, 16), 0);
    // The entries stay sorted by key without duplicates, although selector 16 was added after the
    // generated names.
    for (int i = 1; i < stsh->entryCount; i++) EXPECT_LT(stsh->entries[i - 1].key, stsh->entries[i].key);
    Wordml_Stsh_destroy(stsh);

    // Symbol text becomes Unicode; another family (even "symbol") is left.
    for (const char *family : {"Symbol", "symbol"}) {
      RunPr r;
      RunPr_initialise(&r);
      ASSERT_EQ(RunPr_setFontAscii(&r, family), 0);
      Edr_StyleRule *fonted = nullptr;
      ASSERT_EQ(RunPr_Edr_transformToStyleRule(nullptr, &r, &fonted), 0);
      // The text is changed in place, so it must be a writable array ended by 0. With the font
      // "Symbol" the letter a becomes U+03B1, the Greek alpha; the family name is compared with
      // its case.
      uint16_t chars[] = {'a', 'b', 0};
      EXPECT_EQ(Word_Style_filterTextByFont(fonted, chars), 0);
      if (strcmp(family, "Symbol") == 0) EXPECT_EQ(chars[0], 0x03B1);
      else EXPECT_EQ(chars[0], 'a');
      uint16_t empty[] = {0};
      EXPECT_EQ(Word_Style_filterTextByFont(fonted, empty), 0);
      EXPECT_EQ(Word_Style_filterTextByFont(fonted, nullptr), Error_MissingArgument);
      Edr_StyleRule_destroy(fonted);
      RunPr_finalise(&r);
    }
  });
}

TEST_F(WordmlParts, VerticalMergesBecomeRowSpans) {
  withDoc([&] {
    // Cell properties are turned into rules of this style sheet, so wc.stsh must be set before the
    // first cell is handled.
    ASSERT_EQ(Wordml_Stsh_create(ctx, doc, &wc.stsh), 0);
    Table table;
    Table_initialise(&table);
    std::vector<Edr_Obj> cells;
    for (int i = 0; i < 6; i++) {
      Edr_Obj g = nullptr;
      ASSERT_EQ(Edr_Primitive_group(doc, root, 2, 0, &g), 0);
      cells.push_back(g);
    }
    // Column slot 1: restart, continue, continue, then a plain cell; slot 2:
    // a restart left alone until the table ends.
    // The third cell is merged both ways: only its horizontal merge counts,
    // so the column's run goes on past it.
    const int32_t merges[5] = {1, 0, 0, 0, -1};
    // In merges, 1 starts a vertical merge, 0 continues it and -1 sets none. Cells 0, 1 and 3 make
    // up the run and cell 2 is left out because of its horizontal merge, so the span comes to 3.
    // Cell 4, without a merge, ends the run.
    for (int i = 0; i < 5; i++) {
      TableCellPr c;
      TableCellPr_initialise(&c);
      if (merges[i] >= 0) c.vMerge = merges[i], c.mask |= TableCellPr_VMerge;
      if (i == 2) c.hMerge = 1, c.mask |= TableCellPr_HMerge;
      // Repeating the column for every cell makes the five cells stand for one column in five
      // successive rows.
      table.spanColumn = 1;
      ASSERT_EQ(TableCell_Edr_setProperties(&wc, &table, cells[i], &c), 0);
    }
    TableCellPr c;
    TableCellPr_initialise(&c);
    c.vMerge = 1;
    c.mask |= TableCellPr_VMerge;
    table.spanColumn = 2;
    ASSERT_EQ(TableCell_Edr_setProperties(&wc, &table, cells[5], &c), 0);
    // The lone restart in column 2 is still open at this point, and finishing the table is what
    // ends it, so the groups' styles can be examined only afterwards. The cell handles are kept
    // until then for the same reason.
    Table_finalise(&table);
    int32_t *ids = nullptr;
    // The list of style names ends with 0, may be null and is freed by the caller, hence both
    // conditions in the loops below.
    ASSERT_EQ(Edr_Obj_getGroupStyles(doc, cells[0], &ids), 0);
    int n = 0;
    bool span3 = false;
    for (int32_t *p = ids; p != nullptr && *p != 0; p++, n++) {
      Edr_StyleRule *copy = nullptr;
      // Success does not guarantee a rule, so the pointer is tested too. What comes back is
      // destroyed by the test.
      ASSERT_EQ(Edr_StyleSheet_findRuleBySelector(doc, *p, &copy), 0);
      if (copy != nullptr) {
        Edr_Style_Property *span = Edr_StyleRule_getProperty(copy, Edr_StyleP_KeldaTableRowSpan);
        if (span != nullptr) span3 = Edr_Style_getPropertyNumber(span) == 3;
        Edr_StyleRule_destroy(copy);
      }
    }
    Pal_Mem_free(ids);
    // One more style than the lone restart at the end has: the additional rule is the one that
    // carries the row span.
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(span3);
    ASSERT_EQ(Edr_Obj_getGroupStyles(doc, cells[5], &ids), 0);
    n = 0;
    for (int32_t *p = ids; p != nullptr && *p != 0; p++) n++;
    Pal_Mem_free(ids);
    EXPECT_EQ(n, 1); // a lone restart spans nothing
    for (Edr_Obj g : cells) Edr_Obj_releaseHandle(doc, g);
    // The style sheet was made with this document, so it goes before withDoc destroys the
    // document, and wc lets go of it.
    Wordml_Stsh_destroy(wc.stsh);
    wc.stsh = nullptr;
  });
}

/* ---- corpus ---- */

// The list numbers of the numbering corpus documents, paragraph by
// paragraph, through the style hierarchy and the counters; compared with
// LibreOffice's text export when it is installed.
std::vector<std::pair<std::string, std::string>> paragraphsOf(const std::string &xml) {
  std::vector<std::pair<std::string, std::string>> out; // (properties, text)
  size_t at = 0;
  // This is a plain text search, not an XML parser. "<w:p" also begins names such as w:pPr and
  // w:pStyle, so the next character decides: only ">" or a space marks a paragraph.
  while ((at = xml.find("<w:p", at)) != std::string::npos) {
    char c = xml[at + 4];
    if (c != '>' && c != ' ') {
      at += 4;
      continue;
    }
    size_t close = xml.find('>', at);
    if (close == std::string::npos) break;
    // An empty paragraph still adds an entry, because callers match entries with expected labels
    // and exported lines by position.
    if (xml[close - 1] == '/') { // an empty paragraph, <w:p .../>
      out.push_back({});
      at = close;
      continue;
    }
    size_t end = xml.find("</w:p>", at);
    if (end == std::string::npos) break;
    std::string body = xml.substr(at, end - at);
    std::string props, text;
    size_t pr = body.find("<w:pPr>"), prEnd = body.find("</w:pPr>");
    if (pr != std::string::npos && prEnd != std::string::npos) props = body.substr(pr, prEnd - pr);
    // After "<w:t" the pattern demands a space or ">", which keeps w:tab and w:tbl from matching.
    // The expression is static, so it is compiled once and not for each paragraph.
    static const std::regex t("<w:t(?: [^>]*)?>([^<]*)</w:t>");
    for (std::sregex_iterator i(body.begin(), body.end(), t), e; i != e; ++i) text += (*i)[1];
    out.push_back({props, text});
    at = end;
  }
  return out;
}

std::string attributeOf(const std::string &props, const char *element) {
  // Matches only when w:val directly follows the element name: <w:numId w:val="5"/> gives "5". An
  // element that is not there gives an empty string, which callers take as not set.
  std::regex r(std::string("<") + element + " w:val=\"([^\"]*)\"");
  std::smatch m;
  return std::regex_search(props, m, r) ? m[1].str() : "";
}

// Whether a line of a reference tool's text export starts with a list
// label once its indentation (spaces, tabs, no-break spaces) is passed
// over: such exports indent list lines by their level.
bool startsWithLabel(const std::string &line, const std::string &label) {
  // A no-break space is two bytes in UTF-8, so it is matched and skipped as a pair. The position
  // never passes the end of the line, so the final comparison is valid even for an empty line.
  size_t at = 0;
  while (at < line.size()) {
    if (line[at] == ' ' || line[at] == '\t') at++;
    else if (line.compare(at, 2, "\xC2\xA0") == 0) at += 2;
    else break;
  }
  return line.compare(at, label.size(), label) == 0;
}

// The negative cases matter most: a label later in the line does not count, and "11." must not
// pass for "1." because its second character differs.
TEST(WordmlListLabels, LabelsAreComparedAfterTheIndentation) {
  const struct {
    const char *line, *label;
    bool starts;
  } cases[] = {
      {"1.1. Text", "1.1.", true},         {"    1.1. Text", "1.1.", true}, {"\t\ta) Text", "a)", true},
      {"\xC2\xA0 i. Text", "i.", true},   {"  Text 1.", "1.", false},      {"  11. Text", "1.", false},
      {"", "1.", false},
  };
  for (const auto &c : cases) EXPECT_EQ(startsWithLabel(c.line, c.label), c.starts) << "[" << c.line << "]";
}

TEST_F(WordmlParts, CorpusListNumbers) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus";
  // Only the comparison with the exported text depends on the office being installed; the fixed
  // labels for Numbering.docx are checked either way.
  bool office = system("command -v soffice >/dev/null 2>&1") == 0;
  const char *const names[] = {"Numbering.docx", "ComplexNumberedLists.docx"};
  // Both documents' text as LibreOffice exports it, by one run for both
  // (its start costs far more than what it converts). With a profile of
  // its own in the test's folder: of two offices started at once on one
  // profile (the user's, by default), one converts nothing and exits with
  // status 1, so runs side by side on one machine must not share it. The
  // office's own output explains a failure.
  std::string out = dir + "/lo", command, said;
  int status = -1;
  if (office) {
    command = "cd '" + dir + "' && soffice '-env:UserInstallation=file://" + dir +
              "/office' --headless --convert-to txt:Text --outdir '" + out + "'";
    for (const char *name : names) command += " '" + std::string(KELDA_CORPUS_DIR) + "/docx/" + name + "'";
    said = RunCommand(command + " 2>&1", &status);
  }
  for (const char *name : names) {
    std::string path = std::string(KELDA_CORPUS_DIR) + "/docx/" + name;
    std::vector<std::string> labels;
    withDoc([&] {
      withParts({}, path, {"/word/styles.xml", "/word/numbering.xml", "/word/document.xml"}, [&](std::vector<Opc_Part *> &p) {
        ASSERT_NE(p[2], nullptr);
        Styles *st = nullptr;
        ASSERT_EQ(Styles_createFromPart(&wc, p[0], &st), 0);
        wc.styles = st;
        Numbering *n = nullptr;
        ASSERT_EQ(Numbering_createFromPart(&wc, p[1], &n), 0);
        std::string xml;
        unsigned char buffer[4096];
        size_t got = 0;
        while (Opc_Part_read(p[2], buffer, sizeof buffer, &got) == 0 && got > 0) xml.append((char *)buffer, got);
        for (auto &para : paragraphsOf(xml)) {
          ParagraphPr pp;
          ParagraphPr_initialise(doc, &pp);
          std::string style = attributeOf(para.first, "w:pStyle"), numId = attributeOf(para.first, "w:numId"),
                      ilvl = attributeOf(para.first, "w:ilvl");
          if (!style.empty()) {
            ASSERT_EQ(ParagraphPr_setPStyle(&pp, style.c_str()), 0);
          }
          // The value and its mask bit are set together, because the mask is what marks a property
          // as given. Without the bit, the hierarchy would treat the number as absent.
          if (!numId.empty()) pp.numId = atoi(numId.c_str()), pp.mask |= ParagraphPr_NumId;
          if (!ilvl.empty()) pp.ilvl = atoi(ilvl.c_str()), pp.mask |= ParagraphPr_Ilvl;
          ASSERT_EQ(Styles_Hierarchy_applyParagraphPr(doc, st, n, nullptr, &pp), 0);
          std::string label;
          // Read after the hierarchy has been applied, so the number may come from the paragraph's
          // style. A number without an instance, or a level outside 0 to 8, gives no label.
          Numbering_Instance *inst = (pp.mask & ParagraphPr_NumId) ? Numbering_getInstance(n, pp.numId) : nullptr;
          if (inst != nullptr && pp.ilvl >= 0 && pp.ilvl < 9) label = next(inst, pp.ilvl);
          // Paragraphs without a number add an empty label, so the index stays the paragraph's
          // position. They must be visited in document order, because each label moves the shared
          // counters on.
          labels.push_back(label);
          ParagraphPr_finalise(&pp);
        }
        Numbering_destroy(n);
        Styles_destroy(st);
        wc.styles = nullptr;
      });
    });
    size_t numbered = 0;
    for (auto &l : labels) numbered += !l.empty();
    // Guards against passing for nothing: if no numbers were resolved, the comparisons below would
    // have almost nothing to compare.
    EXPECT_GT(numbered, 3u) << name;
    if (strcmp(name, "Numbering.docx") == 0) {
      // Its lists by their definitions: bullets "o" at level 1, then
      // letters and roman numbers, legal-style outlines, a text around the
      // number, and one level counting on.
      const struct {
        size_t paragraph;
        const char *label;
      } expected[] = {{1, "o"},       {4, "1."},  {5, "a."},  {6, "i."},  {10, "1."}, {11, "1.1."}, {12, "1.1.1."},
                      {14, "NEW-1-FORMAT"}, {15, "a)"}, {16, "i)"}, {18, "1."}, {19, "2."}, {20, "3."}};
      // The highest index in the table is 20, so there must be at least 21 labels before any is
      // looked up.
      ASSERT_GE(labels.size(), 21u);
      for (const auto &e : expected) EXPECT_EQ(labels[e.paragraph], e.label) << "paragraph " << e.paragraph;
    }
    if (!office) continue;
    ASSERT_EQ(status, 0) << command << "\n" << said;
    // Cuts the five characters of ".docx", so Numbering.docx leads to Numbering.txt.
    std::string exported = Slurp(out + "/" + std::string(name).substr(0, strlen(name) - 5) + ".txt");
    ASSERT_FALSE(exported.empty()) << command << "\n" << said;
    std::vector<std::string> lines;
    // Blank lines are kept, because line numbers are matched with paragraph numbers. A last line
    // without a line break ends at the end of the text.
    for (size_t at = 0; at < exported.size();) {
      size_t end = exported.find('\n', at);
      if (end == std::string::npos) end = exported.size();
      lines.push_back(exported.substr(at, end - at));
      at = end + 1;
    }
    // Each numbered paragraph's line starts with its number (a bullet's
    // glyph, one character drawn from a symbol font, is not compared).
    for (size_t i = 0; i < labels.size() && i < lines.size(); i++) {
      // Skips paragraphs without a number, labels of a single byte and those that begin with a
      // byte above ASCII. Since text() keeps only low bytes, such a glyph could not match the
      // exported UTF-8 anyway.
      if (labels[i].size() <= 1 || (unsigned char)labels[i][0] >= 0x80) continue;
      EXPECT_TRUE(startsWithLabel(lines[i], labels[i])) << name << " paragraph " << i << ": " << lines[i];
    }
  }
}

std::vector<std::string> corpusDocx() {
  std::vector<std::string> out;
  std::string path = std::string(KELDA_CORPUS_DIR) + "/docx";
  DIR *d = opendir(path.c_str());
  if (d == nullptr) return out;
  while (struct dirent *e = readdir(d))
    if (e->d_name[0] != '.') out.push_back(path + "/" + e->d_name);
  closedir(d);
  // The order readdir gives is unspecified, so sorting makes runs visit the documents in the same
  // order. A missing directory has already returned an empty list.
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(WordmlParts, CorpusPartsResolve) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus";
  // These totals run over all the documents and are judged after the loop, since a single document
  // may well have no theme or no complex-script font.
  int styled = 0, themed = 0, csResolved = 0, csThemed = 0;
  for (const std::string &path : corpusDocx()) {
    withDoc([&] {
      withParts({}, path, {"/word/settings.xml", "/word/theme/theme1.xml", "/word/styles.xml", "/word/numbering.xml"},
                [&](std::vector<Opc_Part *> &p) {
                  Settings *settings = nullptr;
                  ASSERT_EQ(Settings_createFromPart(&wc, p[0], &settings), 0) << path;
                  // Lent to the context before the theme is read, because the languages in the
                  // settings decide which script fonts the theme offers.
                  wc.settings = settings;
                  Theme *theme = nullptr;
                  // A theme is created only when there is a part, as the reader refuses null.
                  // Without one, theme stays null and is passed on that way when runs are
                  // converted.
                  if (p[1] != nullptr) {
                    ASSERT_EQ(Theme_createFromPart(&wc, p[1], &theme), 0) << path;
                    themed++;
                  }
                  Styles *st = nullptr;
                  ASSERT_EQ(Styles_createFromPart(&wc, p[2], &st), 0) << path;
                  wc.styles = st;
                  Numbering *n = nullptr;
                  if (p[3] != nullptr) {
                    ASSERT_EQ(Numbering_createFromPart(&wc, p[3], &n), 0) << path;
                  }
                  if (p[2] != nullptr) styled++;
                  // Every paragraph and character style resolves, with its
                  // numbering, and converts.
                  for (int32_t i = 0; i < st->count; i++) {
                    StyleDefinition *d = st->definitions[i];
                    // Table styles take a shorter path: their table properties are resolved
                    // through the chain, and the paragraph and run steps below are left out.
                    if (d->type == Styles_Table) {
                      TablePr t;
                      TablePr_initialise(&t);
                      if (d->styleId != nullptr) {
                        ASSERT_EQ(TablePr_setStyle(&t, d->styleId), 0);
                      }
                      ASSERT_EQ(Styles_Hierarchy_applyTablePr(st, &t), 0);
                      TablePr_finalise(&t);
                      continue;
                    }
                    ParagraphPr pp;
                    ParagraphPr_initialise(doc, &pp);
                    RunPr rr;
                    RunPr_initialise(&rr);
                    // Only the properties matching the style's type get its name. A character
                    // style is thus resolved over a paragraph without a style of its own, and a
                    // paragraph style with a run that names none.
                    if (d->type == Styles_Paragraph && d->styleId != nullptr) {
                      ASSERT_EQ(ParagraphPr_setPStyle(&pp, d->styleId), 0);
                    }
                    if (d->type == Styles_Character && d->styleId != nullptr) {
                      ASSERT_EQ(RunPr_setRStyle(&rr, d->styleId), 0);
                    }
                    ASSERT_EQ(Styles_Hierarchy_applyParagraphPr(doc, st, n, nullptr, &pp), 0) << path;
                    ASSERT_EQ(Styles_Hierarchy_applyRunPr(doc, st, &pp, nullptr, &rr), 0) << path;
                    // A theme font is counted only when the settings name a complex-script
                    // language, since without one there is nothing to choose a face by. The two
                    // totals must be equal at the end.
                    if (RunPr_isSet(&rr, RunPr_ThemeCs) && theme != nullptr && settings->themeFontLangBidi != nullptr) {
                      csThemed++;
                      const char *face = nullptr;
                      if (Theme_Font_getTypeface(theme, rr.themeCs, &face) == 0 && face != nullptr) csResolved++;
                    }
                    Edr_StyleRule *rule = nullptr;
                    int err = RunPr_Edr_transformToStyleRule(theme, &rr, &rule);
                    // BadArgument is accepted from this conversion, so rule may still be null when
                    // it is destroyed. It is then cleared, ready for the paragraph conversion.
                    EXPECT_TRUE(err == 0 || err == Error_BadArgument) << path;
                    Edr_StyleRule_destroy(rule);
                    rule = nullptr;
                    ASSERT_EQ(ParagraphPr_Edr_transformToStyleRule(&pp, &rule), 0);
                    Edr_StyleRule_destroy(rule);
                    RunPr_finalise(&rr);
                    ParagraphPr_finalise(&pp);
                  }
                  if (n != nullptr) {
                    // All nine levels are asked for, including those a definition leaves out,
                    // which must give success with a null text and not an error.
                    for (int32_t i = 0; i < n->instanceCount; i++)
                      for (int level = 0; level < 9; level++) {
                        Numbering_Instance_updateValue(&n->instances[i], level);
                        uint16_t *t = nullptr;
                        ASSERT_EQ(Numbering_Instance_getNumberedText(&n->instances[i], level, &t), 0);
                        Pal_Mem_free(t);
                        Numbering_Instance_useDone(&n->instances[i], level);
                      }
                  }
                  // The context's pointers are cleared after the objects are gone, because wc is
                  // used again for the next document.
                  Numbering_destroy(n);
                  Styles_destroy(st);
                  Theme_destroy(theme);
                  Settings_destroy(settings);
                  wc.settings = nullptr;
                  wc.styles = nullptr;
                });
    });
  }
  // These minimums keep the test from passing when the corpus holds few or no usable documents, in
  // which case the loop would have checked next to nothing.
  EXPECT_GT(styled, 10);
  EXPECT_GT(themed, 5);
  // Complex-script theme fonts (written "cstheme" by most documents) resolve
  // wherever the settings name a complex-script language.
  EXPECT_GT(csThemed, 0);
  EXPECT_EQ(csResolved, csThemed);
  std::printf("corpus: %d styles parts, %d themes, %d/%d complex-script theme fonts resolved\n", styled, themed,
              csResolved, csThemed);
}

} // namespace
