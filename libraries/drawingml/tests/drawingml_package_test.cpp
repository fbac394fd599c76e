// Themes read from packages, and a test host that feeds the shape trees of
// presentation slides into drawing contexts and draws them into a document,
// compared with an independent reading of the same parts.
#include <gtest/gtest.h>

#include <expat.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "libraries/drawingml/drawingml.h"
#include "libraries/drawingml/drawingml_autoshape.h"
#include "libraries/drawingml/drawingml_table.h"
#include "libraries/drawingml/drawingml_tags.h"
#include "libraries/drawingml/drawingml_text.h"
#include "libraries/drawingml/drawingml_theme.h"
#include "libraries/drawingml/tests/drawingml_support.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/drawing/escher/escher_drawing.h"
#include "libraries/drawing/escher/escher_metadata.h"
#include "libraries/drawing/escher/escher_properties.h"
#include "libraries/rasteriser/path.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/styles/edr_style_values.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/files/file.h"
#include "libraries/files/file_fss.h"
#include "libraries/streams/file_zip.h"
#include "libraries/files/tests/url_test_util.h"
#include "libraries/ooxml/opc.h"
#include "libraries/ooxml/tests/opc_fixture.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/strings/text/ustring.h"

namespace {

class DrawingmlPackage : public EdrTest {
protected:
  // Absolute path without a trailing slash. It is pasted between single quotes into shell commands
  // and Python source, so it must hold no quote; the mkdtemp pattern guarantees that.
  std::string dir;

  // The environment is set before EdrTest::SetUp, so whatever the base class starts up already
  // finds the new directory, and the read-only and root overrides of the calling shell cannot
  // redirect it. The file systems come last because they need the ctx that the base class
  // supplies.
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/kelda-dml-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    setenv("KELDA_DIRECTORY", dir.c_str(), 1);
    unsetenv("KELDA_DIRECTORY_RO");
    unsetenv("KELDA_FSROOT");
    EdrTest::SetUp();
    run([&] {
      ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
      ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerZipFss), 0);
    });
  }

  void TearDown() override {
    // Undone in the reverse order of SetUp, and before the base class tears down, since ctx is
    // still needed here. The directory goes last, when nothing has a file in it open any more.
    run([&] {
      Fs_finalise(ctx, Fs_Systems_registerZipFss);
      Fs_finalise(ctx, Fs_Systems_registerFileFss);
    });
    EdrTest::TearDown();
    RunCommand("rm -rf '" + dir + "'");
  }

  // A package of the members made by Python's zipfile at dir/name.
  void makeZip(const std::string &name, const std::vector<std::pair<std::string, std::string>> &members) {
    // The zip is built by a generated script. Member contents travel through files rather than
    // through the script text, so they may hold quotes, newlines or broken XML; member names are
    // quoted into the source and must not contain a single quote or a backslash.
    std::string script = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n";
    for (size_t i = 0; i < members.size(); i++) {
      // The data files are numbered from 0 on each call, so a second makeZip in a test overwrites
      // those of the first. By then the first archive is complete and no longer needs them.
      std::string data = dir + "/.member" + std::to_string(i);
      Spit(data, members[i].second);
      script += "z.write('" + data + "', '" + members[i].first + "')\n";
    }
    script += "z.close()\n";
    Spit(dir + "/.make.py", script);
    RunCommand("/usr/bin/python3 '" + dir + "/.make.py' '" + dir + "/" + name + "'");
  }

  // Runs body with an OOXML context over dir/name (copied there first when
  // source is given) and a document.
  void withPackage(const std::string &name, std::function<void(Ooxml_Context *, Edr *, Edr_Obj)> body,
                   int *openError = nullptr) {
    // The Url is only needed to open the file and is destroyed at once. The context reads through
    // the File, so the context is destroyed before the file is closed.
    withDoc([&](Edr *&doc, Edr_Obj root) {
      Url *u = UrlOf(("file://localhost/" + name).c_str());
      File *file = nullptr;
      ASSERT_EQ(File_open(u, File_Mode_Read, &file, nullptr, ctx), 0);
      Url_destroy(u);
      Ooxml_Context *ooxml = nullptr;
      int err = Ooxml_Context_create(ctx, file, doc, root, &ooxml);
      // When the context cannot be created, body is not run and no expectation fails here; a
      // caller that wants to know passes openError. The clean-up below runs in both cases.
      if (openError != nullptr) *openError = err;
      if (err == 0) body(ooxml, doc, root);
      Ooxml_Context_destroy(ooxml);
      File_close(file);
    });
  }
};

// Returns an empty vector on error as well as for a package without parts, so callers that need
// parts have to check that they found some.
std::vector<std::string> partNames(Opc *package) {
  std::vector<std::string> out;
  uint16_t *list = nullptr;
  if (Opc_getAllPartNames(package, &list) != 0) return out;
  // The list is one buffer of zero-terminated UTF-16 names laid end to end and closed by an empty
  // name. For "/a", "/b" the units are / a 0 / b 0 0: p moves by 2 + 1 each time and stops at the
  // final zero.
  for (const uint16_t *p = list; p != nullptr && *p != 0; p += ustrlen(p) + 1) out.push_back(Utf8Of(p));
  Pal_Mem_free(list);
  return out;
}

// The smallest content-types part that serves these tests: a single default for the xml extension,
// so members need no override of their own.
const char *kContentTypes = "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                            "content-types\"><Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";

// Wraps the given colour and format markup unescaped, so callers can leave out or damage pieces.
// The fonts are fixed and deliberately uneven: the major font has an empty East Asian face, the
// minor font a named one, and neither has a complex-script face. The font checks below depend on
// exactly this.
std::string themeXml(const std::string &colours, const std::string &formats) {
  return "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"T\"><a:themeElements>"
         "<a:clrScheme name=\"C\">" +
         colours +
         "</a:clrScheme><a:fontScheme name=\"F\"><a:majorFont><a:latin typeface=\"Major\"/><a:ea typeface=\"\"/>"
         "</a:majorFont><a:minorFont><a:latin typeface=\"Minor\"/><a:ea typeface=\"MinorEA\"/></a:minorFont>"
         "</a:fontScheme><a:fmtScheme name=\"S\">" +
         formats + "</a:fmtScheme></a:themeElements></a:theme>";
}

TEST_F(DrawingmlPackage, ThemePartsParseIntoSchemes) {
  // The first two colours are the unusual ones: a system colour with its last value recorded, and
  // a scheme reference inside the scheme itself. The ten added in the loop are plain RGB, which
  // makes twelve.
  std::string twelve = "<a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1>"
                       "<a:lt1><a:schemeClr val=\"bg1\"/></a:lt1>";
  const char *names[] = {"dk2", "lt2", "accent1", "accent2", "accent3", "accent4", "accent5", "accent6", "hlink",
                         "folHlink"};
  for (const char *n : names) twelve += std::string("<a:") + n + "><a:srgbClr val=\"4472C4\"/></a:" + n + ">";
  // The first line has a width, a placeholder colour and a dash; the second has no paint and no
  // dash, to show what the parser leaves when they are absent. The second fill is a two-stop
  // gradient at 5400000, which is 90 degrees in the 60000ths that DrawingML uses.
  const std::string lines = "<a:lnStyleLst><a:ln w=\"9525\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
                            "<a:prstDash val=\"sysDot\"/></a:ln><a:ln w=\"25400\"><a:noFill/></a:ln></a:lnStyleLst>"
                            "<a:fillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill><a:gradFill>"
                            "<a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"FF0000\"/></a:gs><a:gs pos=\"100000\">"
                            "<a:srgbClr val=\"0000FF\"/></a:gs></a:gsLst><a:lin ang=\"5400000\" scaled=\"1\"/>"
                            "</a:gradFill></a:fillStyleLst>";
  // Variants of one theme. "exact" is padded with newlines to 2048 bytes, and as that subtraction
  // is unsigned the theme has to stay shorter than 2048. "eleven" is cut before folHlink. "broken"
  // stops at byte 200, inside the lt1 colour and after dk1 has closed.
  makeZip("t.zip", {{"[Content_Types].xml", kContentTypes},
                    {"theme/good.xml", themeXml(twelve, lines)},
                    {"theme/exact.xml", themeXml(twelve, lines) + std::string(2048 - themeXml(twelve, lines).size(), '\n')},
                    {"theme/eleven.xml", themeXml(twelve.substr(0, twelve.rfind("<a:folHlink>")), "")},
                    {"theme/nowidth.xml", themeXml(twelve, "<a:lnStyleLst><a:ln><a:noFill/></a:ln></a:lnStyleLst>")},
                    {"theme/doctype.xml", "<!DOCTYPE a:theme [<!ENTITY x \"xxxxxxxx\">]>" + themeXml(twelve, "")},
                    {"theme/broken.xml", themeXml(twelve, "").substr(0, 200)}});
  withPackage("t.zip", [&](Ooxml_Context *ooxml, Edr *, Edr_Obj) {
    // An err of -1 stands for any non-zero result. The colour counts apply to failures too: a line
    // without a width is refused after the colours were read and leaves 12, while a document that
    // does not parse leaves 0, even though "broken" had already completed dk1.
    const struct {
      const char *part;
      int err;
      int colours;
    } cases[] = {{"/theme/good.xml", 0, 12},
                 {"/theme/exact.xml", 0, 12},
                 {"/theme/eleven.xml", 0, 11},
                 {"/theme/nowidth.xml", Drawingml_Error_BadColour, 12},
                 {"/theme/doctype.xml", Ooxml_Error_Parse, 0},
                 {"/theme/broken.xml", Ooxml_Error_Parse, 0},
                 {"/theme/missing.xml", -1, 0}};
    for (const auto &c : cases) {
      // Each part gets a theme of its own, finalised whether or not the parse succeeded, so
      // finalise has to cope with a theme that was only partly filled.
      Drawingml_Theme theme;
      ASSERT_TRUE(Drawingml_Theme_initialise(&theme, ooxml, U16(c.part)));
      int err = Drawingml_Theme_parse(&theme);
      if (c.err >= 0) {
        EXPECT_EQ(err, c.err) << c.part;
      } else {
        EXPECT_NE(err, 0) << c.part;
      }
      EXPECT_EQ(theme.colourCount, c.colours) << c.part;
      if (strcmp(c.part, "/theme/good.xml") == 0) {
        Edr_Style_Color black;
        ASSERT_EQ(Drawingml_Theme_getColourByIndex(&theme, 0, &black), 0);
        EXPECT_EQ(black.a, 255);
        // The scheme reference in lt1 cannot be resolved from within the scheme. It still takes
        // its slot, so later indexes do not shift, but the colour comes out fully transparent.
        Edr_Style_Color none;
        ASSERT_EQ(Drawingml_Theme_getColourByIndex(&theme, 1, &none), 0);
        EXPECT_EQ(none.a, 0);
        // The starting value differs from the expected face, so the check below fails if getFont
        // returns success without storing anything.
        const char *face = "Preset";
        EXPECT_EQ(Drawingml_Theme_getFont(&theme, "+mn-ea", &face), 0);
        EXPECT_STREQ(face, "MinorEA");
        EXPECT_EQ(Drawingml_Theme_getFont(&theme, "+mj-ea", &face), 0); // an empty typeface is a typeface
        // The major font has no complex-script element at all, which is an error, unlike the empty
        // East Asian typeface on the line before.
        EXPECT_EQ(Drawingml_Theme_getFont(&theme, "+mj-cs", &face), Drawingml_Error_NoTypeface);
        // A name without a leading plus is an ordinary face and not a theme reference: it must
        // succeed, with face naming Arial afterwards.
        face = "Arial";
        EXPECT_EQ(Drawingml_Theme_getFont(&theme, "Arial", &face), 0);
        EXPECT_STREQ(face, "Arial");
        ASSERT_EQ(theme.lineCount, 2);
        // Widths stay in EMU as written in the part; 9525 is three quarters of a point at 12700 to
        // the point.
        EXPECT_EQ(theme.lines[0].width, 9525);
        EXPECT_EQ(theme.lines[0].dash, Edr_StyleV_Dotted);
        // The placeholder colour is kept by name. It can only be resolved when a shape refers to
        // the line style and supplies its own colour, so parsing must not replace it.
        EXPECT_STREQ(theme.lines[0].colour.schemeName, "phClr");
        // The second line has no preset dash, and 0 marks that, as distinct from any dash style.
        EXPECT_EQ(theme.lines[1].dash, 0);
        ASSERT_EQ(theme.fillCount, 2);
        ASSERT_NE(theme.fills[1].gradient, nullptr);
        EXPECT_EQ(theme.fills[1].gradient->stopCount, 2);
        EXPECT_EQ(theme.fills[1].gradient->angle, 5400000);
        EXPECT_EQ(theme.fills[1].gradient->scaled, 1);
      }
      Drawingml_Theme_finalise(&theme);
    }
  });
}

TEST_F(DrawingmlPackage, EveryCorpusThemeParses) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus";
  int themes = 0;
  for (const std::string &p : CorpusPackages()) {
    // Each package is copied over the same name in the test directory, because withPackage opens
    // files only from there.
    Spit(dir + "/c.zip", Slurp(std::string(KELDA_CORPUS_DIR) + "/" + p));
    int openError = 0;
    // A package that does not open adds no themes and fails nothing here; the floor on the count
    // after the loop keeps the test from passing without having read any.
    withPackage("c.zip", [&](Ooxml_Context *ooxml, Edr *, Edr_Obj) {
      for (const std::string &name : partNames(ooxml->package)) {
        // Accepts names such as /ppt/theme/theme1.xml in whatever folder the format uses, and
        // leaves out the relationships parts, which end in .rels.
        if (name.find("/theme/theme") == std::string::npos || name.size() < 4 ||
            name.compare(name.size() - 4, 4, ".xml") != 0)
          continue;
        Drawingml_Theme theme;
        ASSERT_TRUE(Drawingml_Theme_initialise(&theme, ooxml, U16(name.c_str())));
        EXPECT_EQ(Drawingml_Theme_parse(&theme), 0) << p << " " << name;
        // Strict packages use namespaces outside the shared tables: their
        // themes parse to empty schemes.
        if (p.find(".strict.") == std::string::npos) {
          EXPECT_EQ(theme.colourCount, 12) << p << " " << name;
        }
        Drawingml_Theme_finalise(&theme);
        themes++;
      }
    }, &openError);
  }
  EXPECT_GT(themes, 20);
}

/* ---- the test host: slide shape trees through drawing contexts ---- */

// Streams a slide part and draws each top-level shape of its shape tree
// through a context of its own into a group of its own under parent.
struct SlideHost {
  // The first five members are set by the test before hostSlide runs; the rest is state kept while
  // streaming and the results collected from it.
  Ooxml_Context *ooxml = nullptr;
  Drawingml_Theme *theme = nullptr;
  Edr *doc = nullptr;
  Edr_Obj parent = nullptr;
  int32_t page = 0;
  // Filled from the namespace declarations of the root element and handed to each shape's context,
  // which is fed qualified names and needs them to tell what a prefix means. Cleared in the
  // destructor.
  char *prefixes[Ooxml_Slot_Count] = {};
  // depth counts the open elements and matches path.size() between events. shapeDepth is the depth
  // of the element that started the current shape and means something only while current is set.
  int depth = 0, shapeDepth = 0;
  std::vector<std::string> path; // local names of the open elements
  // Non-null from the start tag of a top-level shape to its end tag. While it is set, each event
  // goes to this context and no new shape can begin.
  Drawingml_AutoShape *current = nullptr;
  Edr_Obj group = nullptr;
  // names, groups and results run in parallel, one entry per shape in slide order. The name is
  // added at the start tag and the other two at the end tag, so the lengths match once the slide
  // has been read.
  std::vector<std::string> names;
  // The handles belong to whoever reads the results: the destructor does not release them, so the
  // tests do so themselves.
  std::vector<Edr_Obj> groups; // claimed
  std::vector<int> results;
  // The first error from feeding the current shape. Once set, the shape receives no further
  // events, and the error becomes its result in place of drawing. It is reset for the next shape,
  // so one bad shape does not spoil its siblings.
  int feedError = 0;

  static std::string local(const char *name) {
    const char *colon = strrchr(name, ':');
    return colon != nullptr ? colon + 1 : name;
  }

  void start(const char *name, const char **a) {
    depth++;
    // Read before the new element is pushed, since afterwards the back of path is the element
    // itself.
    std::string parentName = path.empty() ? "" : path.back();
    path.push_back(local(name));
    // Only declarations on the root element are taken; a prefix declared deeper in the slide is
    // not added to the table.
    if (depth == 1) Ooxml_processXmlns(nullptr, prefixes, a, 1);
    if (current != nullptr) {
      if (feedError == 0) feedError = Drawingml_AutoShape_addStartElement(current, name, a);
      return;
    }
    std::string l = local(name);
    // Only direct children of the shape tree start a shape, apart from the properties of the tree
    // itself. A nested grpSp therefore becomes one shape with its whole content, because its
    // children arrive while current is set.
    if (parentName != "spTree" || l == "nvGrpSpPr" || l == "grpSpPr" || l == "extLst") return;
    Edr_Primitive_group(doc, parent, Edr_InsertPosition_LastChild, 0, &group);
    if (!Drawingml_AutoShape_createContext(&current, ooxml, prefixes, nullptr, group, theme)) return;
    shapeDepth = depth;
    // Added only after the context exists, so a child for which none could be made leaves no entry
    // in any of the three lists.
    names.push_back(l);
    // The shape's own start tag is fed as well: the context expects to see the whole element,
    // including its root.
    feedError = Drawingml_AutoShape_addStartElement(current, name, a);
  }

  void end() {
    // The end tag is fed before the depth test, so the context also sees its own root close. depth
    // is lowered only at the bottom, so it still names the element being closed: with sld 1, cSld
    // 2, spTree 3 and sp 4, a closing spPr has depth 5 and the closing sp has 4, which equals
    // shapeDepth.
    if (current != nullptr) {
      if (feedError == 0) feedError = Drawingml_AutoShape_addEndElement(current);
      if (depth == shapeDepth) {
        // The context must be told that its data is complete and which page it is on before it
        // draws; the page number is what a slide number field in the text can show.
        Drawingml_AutoShape_setDataComplete(current);
        Drawingml_AutoShape_setPageNumber(current, page);
        int err = feedError != 0 ? feedError : Drawingml_AutoShape_draw(&current, 1);
        results.push_back(err);
        groups.push_back(group);
        // Runs after a failed draw too. The host relies on current being null afterwards, since
        // otherwise the next sibling would be fed into the finished shape.
        Drawingml_AutoShape_destroyContext(&current);
        feedError = 0;
        group = nullptr;
      }
    }
    path.pop_back();
    depth--;
  }

  void chars(const char *t, int n) {
    // The parser may deliver one run of text in several pieces, so each piece is passed on as it
    // comes and the context has to join them.
    if (current != nullptr && feedError == 0) feedError = Drawingml_AutoShape_addCharacterData(current, t, n);
  }

  ~SlideHost() { Ooxml_clearXmlns(prefixes); }
};

// Returns only errors of the parser or the part. A shape that fails to load or draw does not stop
// the slide; its error is in h.results.
int hostSlide(SlideHost &h, const std::string &part) {
  XML_Parser p = nullptr;
  int err = Ooxml_Parser_create(&h, nullptr, &p);
  if (err != 0) return err;
  // The host is the parser's user data, set when the parser was created. The handlers capture
  // nothing, so they convert to the plain function pointers that Expat takes.
  XML_SetElementHandler(
      p, [](void *u, const XML_Char *n, const XML_Char **a) { ((SlideHost *)u)->start(n, a); },
      [](void *u, const XML_Char *) { ((SlideHost *)u)->end(); });
  XML_SetCharacterDataHandler(p, [](void *u, const XML_Char *t, int n) { ((SlideHost *)u)->chars(t, n); });
  err = Ooxml_Parser_parse(h.ooxml->package, p, U16(part.c_str()), nullptr);
  Ooxml_Parser_destroy(p);
  return err;
}

// The text of a group as the script writes it: paragraph marks dropped,
// line feeds and tabs escaped.
void textOf(Edr *doc, Edr_Obj obj, std::string &out) {
  // Text objects are the leaves. For anything else the children are walked in order and appended
  // to the same string, so out holds the text in document order and is never cleared here.
  if (Edr_Obj_isText(doc, obj)) {
    uint16_t *t = nullptr;
    Edr_Obj_getText(doc, obj, &t);
    for (uint16_t *c = t; c != nullptr && *c != 0; c++) {
      // U+2029 is the paragraph separator. Dropping it makes two paragraphs "a" and "b" read as
      // "ab", which is how the script joins them.
      if (*c == 0x2029) continue;
      if (*c == '\n') out += "\\n";
      else if (*c == '\t') out += "\\t";
      else if (*c == '\\') out += "\\\\";
      else {
        uint16_t one[2] = {*c, 0};
        out += Utf8Of(one);
      }
    }
    Pal_Mem_free(t);
    return;
  }
  Edr_Obj child = nullptr;
  Edr_Obj_getFirstChild(doc, obj, &child);
  while (child != nullptr) {
    textOf(doc, child, out);
    // The sibling is fetched while the child's handle is still held; releasing first would leave
    // nothing to step from.
    Edr_Obj next = nullptr;
    Edr_Obj_getNextSibling(doc, child, &next);
    Edr_Obj_releaseHandle(doc, child);
    child = next;
  }
}

TEST_F(DrawingmlPackage, SlideShapesDrawWithTheirText) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus";
  std::string script = std::string(KELDA_SOURCE_DIR) + "/libraries/drawingml/tests/pptx_shapes.py";
  for (const char *deck : {"shapes.pptx", "dml-fill.pptx", "backgrounds.pptx", "54542_cropped_bitmap.pptx",
                           "aascu.org_workarea_downloadasset.aspx_id=5864.pptx"}) {
    std::string path = std::string(KELDA_CORPUS_DIR) + "/pptx/" + deck;
    // The independent reading: one line per shape with slide number, element name and text,
    // separated by tabs. An empty result means that the script itself failed, and is caught before
    // any comparison.
    std::string expected = RunCommand("/usr/bin/python3 '" + script + "' '" + path + "'");
    ASSERT_FALSE(expected.empty()) << deck;
    Spit(dir + "/deck.zip", Slurp(path));
    std::string got;
    withPackage("deck.zip", [&](Ooxml_Context *ooxml, Edr *doc, Edr_Obj root) {
      ooxml->fileType = Drawingml_FileType_Pptx;
      // As the presentation reader does, the document interns names.
      ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
      std::vector<std::pair<int, std::string>> slides;
      for (const std::string &n : partNames(ooxml->package)) {
        int number = 0;
        // The scan succeeds as soon as the number is read, so the rest of the name is not checked
        // by it. Sorting by the number puts slide10 after slide9, where sorting by name would put
        // it right after slide1.
        if (sscanf(n.c_str(), "/ppt/slides/slide%d.xml", &number) == 1 && n.find("_rels") == std::string::npos)
          slides.push_back({number, n});
      }
      std::sort(slides.begin(), slides.end());
      Drawingml_Theme theme;
      ASSERT_TRUE(Drawingml_Theme_initialise(&theme, ooxml, U16("/ppt/theme/theme1.xml")));
      ASSERT_EQ(Drawingml_Theme_parse(&theme), 0) << deck;
      for (const auto &s : slides) {
        // A fresh host per slide, so that depth, prefixes and results start empty. The group
        // handles are released in the loop below, before the host goes.
        SlideHost h;
        h.ooxml = ooxml, h.theme = &theme, h.doc = doc, h.parent = root, h.page = s.first;
        ASSERT_EQ(hostSlide(h, s.second), 0) << deck << " " << s.second;
        for (size_t i = 0; i < h.groups.size(); i++) {
          EXPECT_EQ(h.results[i], 0) << deck << " slide " << s.first << " shape " << i << " " << h.names[i];
          std::string text;
          textOf(doc, h.groups[i], text);
          // A frame's table is drawn with its text, but the script lists frames without any, so
          // the text is dropped before comparing.
          if (h.names[i] == "graphicFrame") text.clear();
          got += std::to_string(s.first) + "\t" + h.names[i] + "\t" + text + "\n";
          Edr_Obj_releaseHandle(doc, h.groups[i]);
        }
      }
      Drawingml_Theme_finalise(&theme);
    });
    // Shapes holding a date field show the time of reading, and
    // placeholders without a box of their own are placed by the reader from
    // their layout: the script marks them "*" and "~", and any text of ours
    // stands for them.
    for (size_t a = 0, b = 0; a < expected.size() && b < got.size();) {
      // Lines are matched by position. Both texts must end in a line feed, because the step to the
      // next line adds one to the position found.
      size_t ea = expected.find('\n', a), eb = got.find('\n', b);
      std::string le = expected.substr(a, ea - a), lg = got.substr(b, eb - b);
      if (le.size() >= 2 && (le.compare(le.size() - 2, 2, "\t*") == 0 || le.compare(le.size() - 2, 2, "\t~") == 0))
        le = lg;
      EXPECT_EQ(lg, le) << deck;
      a = ea + 1, b = eb + 1;
    }
    // The loop stops at the shorter text, so missing or extra shapes at the end show up only in
    // this count.
    EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), std::count(expected.begin(), expected.end(), '\n')) << deck;
  }
}

/* ---- preset shapes of the decks against the script's reading ---- */

// The styles and paths of a shape's subtree in document order: "Position"
// with its origin, "Color" with its RGB when plain, path styles by name,
// and each path's element end points.
struct ShapeTrace {
  std::vector<std::pair<int32_t, int32_t>> positions;
  std::vector<std::string> colours; // "RRGGBB", or "index" for a scheme colour
  std::vector<std::string> pathStyles;
  std::vector<std::vector<std::pair<int32_t, int32_t>>> paths;
  bool arrows = false; // a triangle cap: the ends of stroked paths move
};

// Depth first into nested groups, all into the same trace, so the lists keep document order and
// the first position and first colour are the outermost or earliest ones. The callers rely on that
// when they look at element 0.
void traceShape(Edr_Obj group, ShapeTrace &t) {
  for (Edr_Obj o = Edr_getFirstObjectInGroup(group); o != nullptr; o = Edr_getNextObjectInGroup(o)) {
    Edr_ObjectType type = Edr_getObjectType(o);
    if (type == Edr_ObjectType_Group) {
      traceShape(o, t);
    } else if (type == Edr_ObjectType_Style) {
      const Edr_Style_Property *p = Edr_getStyleData(o);
      if (p->type == Edr_StyleP_Position) t.positions.push_back({p->value.i, p->extra.i});
      // A colour property may hold a plain RGB or a reference to a scheme colour; the value code
      // tells which. Only the plain one has bytes that can be compared.
      if (p->type == Edr_StyleP_Color && p->valueCode == Edr_StyleV__Color) {
        char rgb[8];
        snprintf(rgb, sizeof rgb, "%02X%02X%02X", p->value.bytes[0], p->value.bytes[1], p->value.bytes[2]);
        t.colours.push_back(rgb);
      } else if (p->type == Edr_StyleP_Color) {
        t.colours.push_back("index");
      }
      if (p->type == Edr_StyleP_KeldaPathStyle) t.pathStyles.push_back(Edr_Style_valueString(p->valueCode));
      if ((p->type == Edr_StyleP_KeldaStartCapStyle || p->type == Edr_StyleP_KeldaEndCapStyle) &&
          p->valueCode == Edr_StyleV_Triangle)
        t.arrows = true;
    } else if (type == Edr_ObjectType_Path) {
      const Wasp_Path *path = (const Wasp_Path *)Edr_getPathData(o);
      // The path data is a run of elements, each a header word followed by its coordinates. The
      // low two bits of the header give the number of points, two words each.
      const int32_t *w = Wasp_Path_getInternalData(path);
      size_t n = Wasp_Path_getInternalDataSize(path);
      std::vector<std::pair<int32_t, int32_t>> pts;
      for (size_t i = 0; i < n;) {
        int points = w[i++] & 3;
        // Only the last point, where the element ends, is kept. With 3 points the pair sits at i +
        // 4 and i + 5, after the two control points. An element without points, such as a close,
        // adds nothing, and the bound keeps a truncated element from being read past the end.
        if (points > 0 && i + 2 * points <= n) pts.push_back({w[i + 2 * points - 2], w[i + 2 * points - 1]});
        i += 2 * (size_t)points;
      }
      t.paths.push_back(pts);
    }
  }
}

// EMU to inches in 16.16 fixed point, rounded to nearest with halves away from zero. 914400 gives
// 65536 and -914400 gives -65536; 7 gives 1, since 458752 + 457200 exceeds 914400, while 6 gives
// 0. The added half follows the sign because integer division truncates toward zero.
int32_t inches(int64_t emu) { return (int32_t)((emu * 65536 + (emu < 0 ? -457200 : 457200)) / 914400); }

// Every top-level shape with a preset and a transform of its own, drawn by
// the test host: its origin is the script's offset, its paths are the
// preset's own at the script's size with the script's adjust values and
// flips, and a plain solid fill is the script's colour (no fill: nothing
// filled).
TEST_F(DrawingmlPackage, SlidePresetsHaveTheScriptsBoxesTypesAndFills) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus";
  std::string script = std::string(KELDA_SOURCE_DIR) + "/libraries/drawingml/tests/pptx_shapes.py";
  int checked = 0;
  for (const char *deck : {"shapes.pptx", "dml-fill.pptx", "backgrounds.pptx", "54542_cropped_bitmap.pptx",
                           "aascu.org_workarea_downloadasset.aspx_id=5864.pptx"}) {
    std::string path = std::string(KELDA_CORPUS_DIR) + "/pptx/" + deck;
    std::string expected = RunCommand("/usr/bin/python3 '" + script + "' --geometry '" + path + "'");
    ASSERT_FALSE(expected.empty()) << deck;
    // One line of the script's geometry listing. index is the shape's place among the top-level
    // shapes of its slide and is used directly on SlideHost::groups, so script and host must count
    // the same elements. Offsets and sizes are in EMU. A "-" in adjusts means none, and in fill
    // that there is no plain colour to compare.
    struct Want {
      int slide, index;
      std::string prst, adjusts, fill;
      int64_t x, y, cx, cy;
      int flipH, flipV, rot;
    };
    std::vector<Want> wants;
    for (size_t a = 0; a < expected.size();) {
      size_t e = expected.find('\n', a);
      std::string line = expected.substr(a, e - a);
      // Also ends the loop on a last line that lacks its line feed.
      a = e == std::string::npos ? expected.size() : e + 1;
      Want w;
      char prst[64], adj[512], fill[16];
      // The scan format needs long long exactly, and int64_t may be a different type of the same
      // size, so the values pass through these.
      long long x, y, cx, cy;
      // The field widths are one less than the buffers, leaving room for the terminating zero. A
      // line that does not yield all twelve fields is passed over.
      if (sscanf(line.c_str(), "%d\t%d\t%63s\t%lld %lld %lld %lld\t%d %d %d\t%511s\t%15s", &w.slide, &w.index, prst,
                 &x, &y, &cx, &cy, &w.flipH, &w.flipV, &w.rot, adj, fill) != 12)
        continue;
      // A turned shape is drawn unflipped through a transform that carries
      // its flips.
      if (w.rot != 0) w.flipH = w.flipV = 0;
      w.prst = prst, w.adjusts = adj, w.fill = fill, w.x = x, w.y = y, w.cx = cx, w.cy = cy;
      wants.push_back(w);
    }
    Spit(dir + "/deck.zip", Slurp(path));
    withPackage("deck.zip", [&](Ooxml_Context *ooxml, Edr *doc, Edr_Obj root) {
      ooxml->fileType = Drawingml_FileType_Pptx;
      ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
      Drawingml_Theme theme;
      ASSERT_TRUE(Drawingml_Theme_initialise(&theme, ooxml, U16("/ppt/theme/theme1.xml")));
      ASSERT_EQ(Drawingml_Theme_parse(&theme), 0) << deck;
      // A slide is drawn once, when its first wanted shape comes up, and then kept, since several
      // shapes of one slide are looked up in the same host. The hosts are owned here and deleted
      // after the loop.
      std::map<int, SlideHost *> hosts;
      for (const Want &w : wants) {
        if (hosts.count(w.slide) == 0) {
          SlideHost *h = new SlideHost;
          h->ooxml = ooxml, h->theme = &theme, h->doc = doc, h->parent = root, h->page = w.slide;
          ASSERT_EQ(hostSlide(*h, "/ppt/slides/slide" + std::to_string(w.slide) + ".xml"), 0);
          hosts[w.slide] = h;
        }
        SlideHost &h = *hosts[w.slide];
        SCOPED_TRACE(std::string(deck) + " slide " + std::to_string(w.slide) + " shape " + std::to_string(w.index) +
                     " " + w.prst);
        // Guards the lookup below. The cast turns a negative index into a huge one, so that fails
        // here as well.
        ASSERT_LT((size_t)w.index, h.groups.size());
        ShapeTrace got;
        traceShape(h.groups[w.index], got);
        checked++;
        if (got.paths.empty()) {
          // Neither filled nor stroked: nothing of the preset is drawn.
          EXPECT_EQ("none", w.fill);
          continue;
        }
        // The box: the origin is the top-left corner (the bottom-left when
        // flipped vertically).
        ASSERT_FALSE(got.positions.empty());
        int32_t x = inches(w.x), y = inches(w.y), cx = inches(w.cx), cy = inches(w.cy);
        EXPECT_NEAR(x, got.positions[0].first, 2);
        // Only the vertical flip moves the expected origin. With y at 1 inch and cy at 2 inches,
        // the origin is 65536 + 131072 = 196608 when flipped and 65536 otherwise. The tolerance of
        // 2 units absorbs rounding in the separate conversions.
        EXPECT_NEAR(w.flipV ? y + cy : y, got.positions[0].second, 2);
        // The type: the paths of the preset drawn afresh at that size.
        int preset = Escher_Metadata_shapeIndex(w.prst.c_str());
        ASSERT_GE(preset, 0);
        // A bare, zeroed drawing state and shape with only the members that the preset needs, so
        // that nothing from the slide can influence the reference paths.
        Escher escher{};
        escher.context = ctx;
        escher.drawingml = 1;
        Escher_Shape shape{};
        shape.shapeType = (uint32_t)preset;
        shape.properties = Escher_Properties_allocate(8);
        // Splits "name=value" pairs at commas. For "adj1=50000,adj2=25000" the first pass finds eq
        // at 4 and comma at 10, takes adj1 and 50000, as atoll stops at the comma, and goes on at
        // 11. The last pair has no comma and ends the loop.
        for (size_t a = 0; w.adjusts != "-" && a < w.adjusts.size();) {
          size_t comma = w.adjusts.find(',', a), eq = w.adjusts.find('=', a);
          std::string name = w.adjusts.substr(a, eq - a);
          int32_t value = (int32_t)atoll(w.adjusts.c_str() + eq + 1);
          int id = Escher_Metadata_name2propId(preset, name.c_str());
          if (id < 1991) Escher_Properties_addPropertyNumber(shape.properties, (uint32_t)id, (uint32_t)value);
          a = comma == std::string::npos ? w.adjusts.size() : comma + 1;
        }
        Edr_Style_Property paint;
        Edr_Style_clearProperty(&paint);
        // An arbitrary opaque colour. The reference needs some paint to produce its paths, but
        // only its paths are compared, never its colours.
        const uint8_t grey[4] = {128, 128, 128, 255};
        Edr_Style_setPropertyColor(&paint, Edr_StyleP_Color, grey);
        Edr_Obj scratch = nullptr;
        // The scratch group stays in the document after its handle is released. It does not
        // disturb the slide's shapes, which are reached through handles and not by position under
        // root.
        ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &scratch), 0);
        // Flips are passed as negative sizes, so the reference is mirrored by the same code that
        // mirrors the drawn shape.
        EXPECT_EQ(Escher_Metadata_createShape(&escher, &shape, doc, scratch, w.flipH ? -cx : cx, w.flipV ? -cy : cy, 0,
                                              0, &paint, nullptr, &paint, nullptr),
                  0);
        ShapeTrace want;
        traceShape(scratch, want);
        Edr_Obj_releaseHandle(doc, scratch);
        Edr_Style_destroyProperty(&paint);
        Escher_Properties_destroy(shape.properties);
        size_t compared = 0;
        for (size_t i = 0; i < want.paths.size() && i < got.paths.size(); i++) {
          // Paths are paired by position, and a pair with different element counts is not a match.
          // One equal path is enough for the type to count as right.
          if (want.paths[i].size() != got.paths[i].size() || got.paths[i].empty()) continue;
          bool same = true;
          for (size_t k = 0; k < want.paths[i].size(); k++) {
            // Arrowheads shorten a path at its ends.
            int slack = got.arrows && (k == 0 || k + 1 == want.paths[i].size()) ? 0x8000 : 3;
            same = same && abs(want.paths[i][k].first - got.paths[i][k].first) <= slack &&
                   abs(want.paths[i][k].second - got.paths[i][k].second) <= slack;
          }
          compared += same;
        }
        EXPECT_GT(compared, 0u) << want.paths.size() << " paths of the preset, " << got.paths.size() << " drawn";
        // The fill.
        if (w.fill == "none") {
          // The outline may still be stroked without a fill, so the test looks for path styles
          // that mention filling and not for the absence of paths.
          for (const std::string &ps : got.pathStyles) EXPECT_EQ(ps.find("Filled"), std::string::npos) << ps;
        } else if (w.fill != "-") {
          // The fill colour comes ahead of the line colour in document order, so the first colour
          // found is the fill.
          ASSERT_FALSE(got.colours.empty());
          EXPECT_EQ(w.fill, got.colours[0]);
        }
      }
      // The handles must be released while the document is still alive, which is until this lambda
      // returns.
      for (auto &kv : hosts) {
        for (Edr_Obj g : kv.second->groups) Edr_Obj_releaseHandle(doc, g);
        delete kv.second;
      }
      Drawingml_Theme_finalise(&theme);
    });
  }
  // Keeps the test from passing when the script's lines no longer scan or the decks yield next to
  // no presets.
  EXPECT_GT(checked, 50);
}

// The computed value of a property as text: colours as RRGGBB (theme
// colours resolved against the theme).
Drawingml_Theme *gTheme = nullptr;
// Works on the cascaded value seen by the style context, not on a property of one object. A scheme
// colour is resolved only while gTheme is set; without a theme, or when the lookup fails, it is
// printed by the name of its value code.
std::string computed(const Edr_Style_Context *c, int32_t id) {
  uint16_t code = 0;
  Edr_Style_Word w[2];
  Edr_Style_getProperty(c, id, &code, w);
  char buf[32];
  if (code == Edr_StyleV__ColorIndex && gTheme != nullptr) {
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    p.type = id, p.valueCode = code, p.value = w[0], p.extra = w[1];
    Edr_Style_Color rgba;
    // Changing the code along with the bytes sends the resolved colour through the same RGB
    // formatting as a plain one.
    if (Drawingml_Color_getColorFromProp(&rgba, &p, gTheme) == 0) code = Edr_StyleV__Color, memcpy(w[0].bytes, &rgba, 4);
  }
  // Alpha is left out. Codes 1 to 8 print the number they carry, and the others, such as Solid or
  // Transparent, print their name.
  if (code == Edr_StyleV__Color) snprintf(buf, sizeof buf, "%02X%02X%02X", w[0].bytes[0], w[0].bytes[1], w[0].bytes[2]);
  else if (code >= 1 && code <= 8) snprintf(buf, sizeof buf, "%d", w[0].i);
  else snprintf(buf, sizeof buf, "%s", Edr_Style_valueString(code));
  return buf;
}

// The tables of a presentation's slides, read from its package with its
// table styles and theme: per cell "row.col background bottom-border
// text-weight", laid out as the cascade resolves them.
std::string tablesOf(Ooxml_Context *ooxml, Edr *doc, Edr_Obj root, Drawingml_Theme *theme, int *err) {
  std::string out;
  for (const std::string &n : partNames(ooxml->package)) {
    // rfind with position 0 tests for a prefix. The slides come in package order and are not
    // sorted by number.
    if (n.rfind("/ppt/slides/slide", 0) != 0 || n.find("_rels") != std::string::npos) continue;
    XmlParser dom;
    XmlParser_createParserData(&dom, Ooxml_nameTables);
    *err = Drawingml_parseDom(&dom, ooxml->package, U16(n.c_str()), nullptr, 0, 100000);
    OoxmlTagId tblTag = Drawingml_tagOf(Ooxml_Slot_DrawingMain, "tbl");
    // Walks the manager's flat list of nodes instead of the tree, so a table is found however deep
    // it sits in its slide. The first failure ends the walk.
    for (NodeMngr_Node *k = dom.manager.first; *err == 0 && k != nullptr; k = k->next) {
      if (k->tagId != tblTag) continue;
      const int32_t box[4] = {0, 0, 0, 0};
      *err = Drawingml_processTable(ooxml, theme, k, root, box);
    }
    XmlParser_destroyXMLParserData(&dom);
  }
  if (*err != 0) return out;
  // The document and its style sheets stay locked for as long as the contexts and object pointers
  // below are in use, and are unlocked in the opposite order.
  Edr_readLockDocument(doc);
  Edr_StyleSheets_lock(doc, nullptr);
  Edr_Style_Context *top = nullptr;
  // Contexts are chained from root to table, row, cell, text group and paragraph, each created
  // from its parent. Inherited values depend on this chain, so no level can be left out, and the
  // contexts are destroyed from the innermost outwards.
  EXPECT_EQ(Edr_Style_Context_create(doc, &top, nullptr, root), 0);
  for (Edr_Obj t = Edr_getFirstObjectInGroup(root); t != nullptr; t = Edr_getNextObjectInGroup(t)) {
    if (Edr_getObjectType(t) != Edr_ObjectType_Group) continue;
    Edr_Style_Context *tc = nullptr;
    EXPECT_EQ(Edr_Style_Context_create(doc, &tc, top, t), 0);
    out += "table " + computed(tc, Edr_StyleP_Width) + "\n";
    int r = 0;
    for (Edr_Obj row = Edr_getFirstObjectInGroup(t); row != nullptr; row = Edr_getNextObjectInGroup(row)) {
      Edr_Style_Context *rc = nullptr;
      EXPECT_EQ(Edr_Style_Context_create(doc, &rc, tc, row), 0);
      // A table's group can hold children other than rows. Only those displayed as rows are listed
      // and counted, so r is the row number and not the child index.
      if (computed(rc, Edr_StyleP_Display) == "TableRow") {
        int c = 0;
        for (Edr_Obj cell = Edr_getFirstObjectInGroup(row); cell != nullptr; cell = Edr_getNextObjectInGroup(cell)) {
          Edr_Style_Context *cc = nullptr, *text = nullptr, *para = nullptr;
          EXPECT_EQ(Edr_Style_Context_create(doc, &cc, rc, cell), 0);
          // Only the first paragraph of the cell's text is examined. A cell without text leaves
          // para null and prints "-".
          Edr_Obj tg = Edr_getFirstObjectInGroup(cell), pg = tg != nullptr ? Edr_getFirstObjectInGroup(tg) : nullptr;
          if (tg != nullptr) {
            EXPECT_EQ(Edr_Style_Context_create(doc, &text, cc, tg), 0);
          }
          if (pg != nullptr) {
            EXPECT_EQ(Edr_Style_Context_create(doc, &para, text, pg), 0);
          }
          out += std::to_string(r) + "." + std::to_string(c++) + " " + computed(cc, Edr_StyleP_BackgroundColor) + " " +
                 computed(cc, Edr_StyleP_BorderBottomWidth) + "/" + computed(cc, Edr_StyleP_BorderBottomStyle) + "/" +
                 computed(cc, Edr_StyleP_BorderBottomColor) + " " +
                 (para != nullptr ? computed(para, Edr_StyleP_FontWeight) + "/" + computed(para, Edr_StyleP_Color) : "-") +
                 "\n";
          Edr_Style_Context_destroy(para);
          Edr_Style_Context_destroy(text);
          Edr_Style_Context_destroy(cc);
        }
        r++;
      }
      Edr_Style_Context_destroy(rc);
    }
    Edr_Style_Context_destroy(tc);
  }
  Edr_Style_Context_destroy(top);
  Edr_StyleSheets_unlock(doc);
  Edr_readUnlockDocument(doc);
  return out;
}

// The corpus presentations' tables resolve to their table style's fills,
// borders and text; a package without table styles builds its table.
TEST_F(DrawingmlPackage, TablesFollowTheirTableStyles) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus";
  std::map<std::string, std::string> got;
  for (const char *deck : {"table_test.pptx", "with_japanese.pptx"}) {
    Spit(dir + "/deck.zip", Slurp(std::string(KELDA_CORPUS_DIR) + "/pptx/" + deck));
    withPackage("deck.zip", [&](Ooxml_Context *ooxml, Edr *doc, Edr_Obj root) {
      ooxml->fileType = Drawingml_FileType_Pptx;
      Drawingml_Theme theme;
      ASSERT_TRUE(Drawingml_Theme_initialise(&theme, ooxml, U16("/ppt/theme/theme1.xml")));
      ASSERT_EQ(Drawingml_Theme_parse(&theme), 0) << deck;
      int err = 0;
      // computed reads the theme through this global. It is cleared straight after, since the
      // theme lives only inside this lambda and later calls must not reach it.
      gTheme = &theme;
      got[deck] = tablesOf(ooxml, doc, root, &theme, &err);
      gTheme = nullptr;
      EXPECT_EQ(err, 0) << deck;
      Drawingml_Theme_finalise(&theme);
    });
  }
  if (getenv("KELDA_TABLE_DUMP") != nullptr)
    for (auto &kv : got) printf("%s\n%s", kv.first.c_str(), kv.second.c_str());
  const std::string &t = got["table_test.pptx"];
  // Header row: accent 1 fill, a thick white line below, bold light text;
  // band 1 rows darker than the whole-table fill of band 2 rows; white
  // inside lines.
  std::vector<std::string> lines;
  for (size_t a = 0, b; (b = t.find('\n', a)) != std::string::npos; a = b + 1) lines.push_back(t.substr(a, b - a));
  // One line for the table and 18 for its cells: six rows of three, which is the layout that field
  // assumes.
  ASSERT_EQ(lines.size(), 1u + 18u);
  // Field k of a cell's line: 0 background, 1 bottom border, 2 text. In "1.0 AABBCC ..." with k =
  // 0 the first space is at 3, so the field starts at 4 and ends at the space at 10. For the last
  // field the search finds no space, and the huge length is clipped to the end of the line.
  auto field = [&](int row, int col, int k) {
    std::string l = lines[1 + row * 3 + col];
    size_t at = 0;
    for (int i = 0; i <= k; i++) at = l.find(' ', at) + 1;
    return l.substr(at, l.find(' ', at) - at);
  };
  EXPECT_EQ(field(0, 0, 0), "5B9BD5") << t; // the deck's accent 1
  // In 65536ths of an inch 2731 is 3 points, as 3 * 65536 / 72 is 2730.7; the inside lines checked
  // further down are 1 point, 910.
  EXPECT_EQ(field(0, 0, 1), "2731/Solid/FFFFFF") << t;
  EXPECT_EQ(field(0, 2, 2), "700/FFFFFF") << t;
  EXPECT_EQ(field(1, 0, 2), "400/000000") << t;
  // Rows 1 and 2 must differ while 1 equals 3 and 2 equals 4, so the banding is shown to alternate
  // without fixing the exact tints.
  EXPECT_NE(field(1, 1, 0), field(2, 1, 0)) << t;
  EXPECT_EQ(field(1, 1, 0), field(3, 1, 0)) << t;
  EXPECT_EQ(field(2, 1, 0), field(4, 1, 0)) << t;
  EXPECT_EQ(field(2, 1, 1), "910/Solid/FFFFFF") << t;
  // No table styles in this deck: the table is built all the same.
  EXPECT_NE(got["with_japanese.pptx"].find("1.2 Transparent"), std::string::npos) << got["with_japanese.pptx"];

  // A package without a table-styles part: no styles, no error.
  makeZip("plain.zip", {{"[Content_Types].xml", kContentTypes}});
  withPackage("plain.zip", [&](Ooxml_Context *ooxml, Edr *, Edr_Obj root) {
    // The table names a style id, yet the package has no styles to look it up in and the theme is
    // null as well. Both have to be tolerated.
    Dom dom("<a:tbl " DML_NS "><a:tblPr firstRow=\"1\"><a:tableStyleId>{X}</a:tableStyleId></a:tblPr><a:tblGrid>"
            "<a:gridCol w=\"914400\"/></a:tblGrid><a:tr h=\"1\"><a:tc><a:txBody><a:p/></a:txBody></a:tc></a:tr></a:tbl>");
    const int32_t box[4] = {0, 0, 0, 0};
    EXPECT_EQ(Drawingml_processTable(ooxml, nullptr, dom.root(), root, box), 0);
  });
  // Drawing contexts hand their tables over: an a:graphic as word-processing
  // drawings hold it, and a graphic frame placed at its offset (at the ends
  // of the 64-bit range too, held at the ends of the page's).
  const std::string table = "<a:tbl><a:tblPr/><a:tblGrid><a:gridCol w=\"914400\"/></a:tblGrid><a:tr h=\"1\"><a:tc>"
                            "<a:txBody><a:p><a:r><a:t>in a cell</a:t></a:r></a:p></a:txBody></a:tc></a:tr></a:tbl>";
  const std::string data = "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\">" + table +
                           "</a:graphicData>";
  // The last two frames use the largest and smallest 64-bit numbers. Converting such an offset by
  // multiplying, or adding an extent to it, would overflow unless it is limited first. The check
  // is that drawing succeeds and the cell's text is still there.
  for (const std::string &xml :
       {"<a:graphic " DML_NS ">" + data + "</a:graphic>",
        "<p:graphicFrame " DML_NS "><p:xfrm><a:off x=\"914400\" y=\"0\"/><a:ext cx=\"1\" cy=\"1\"/></p:xfrm>"
        "<a:graphic>" + data + "</a:graphic></p:graphicFrame>",
        "<p:graphicFrame " DML_NS "><p:xfrm><a:off x=\"9223372036854775807\" y=\"9223372036854775807\"/><a:ext "
        "cx=\"9223372036854775807\" cy=\"9223372036854775807\"/></p:xfrm><a:graphic>" + data + "</a:graphic></p:graphicFrame>",
        "<p:graphicFrame " DML_NS "><p:xfrm><a:off x=\"-9223372036854775808\" y=\"-9223372036854775808\"/><a:ext "
        "cx=\"-9223372036854775808\" cy=\"-9223372036854775808\"/></p:xfrm><a:graphic>" + data +
            "</a:graphic></p:graphicFrame>"}) {
    withPackage("plain.zip", [&](Ooxml_Context *ooxml, Edr *doc, Edr_Obj root) {
      BareOoxml bare;
      Drawingml_AutoShape *c = nullptr;
      ASSERT_TRUE(Drawingml_AutoShape_createContext(&c, ooxml, bare.prefixes, nullptr, root, nullptr));
      ASSERT_EQ(FeedContext(c, xml), 0);
      // The context gets its whole element and the completion mark before it draws, the same order
      // that SlideHost follows.
      Drawingml_AutoShape_setDataComplete(c);
      EXPECT_EQ(Drawingml_AutoShape_draw(&c, 1), 0) << xml;
      Drawingml_AutoShape_destroyContext(&c);
      std::string text;
      textOf(doc, root, text);
      EXPECT_NE(text.find("in a cell"), std::string::npos) << xml;
    });
  }
}

// A shape whose box is flat (a text box fitted to its text may be saved
// with a zero height) still shows its text; a flat shape without text
// draws nothing.
TEST_F(DrawingmlPackage, FlatShapesKeepTheirText) {
  makeZip("plain.zip", {{"[Content_Types].xml", kContentTypes}});
  // ext holds the size attributes and body the text markup, both pasted into the shape below.
  // drawn says whether anything at all may appear. The first case starts with an empty paragraph,
  // which leaves no trace in the text because textOf drops paragraph marks.
  struct Case {
    const char *ext, *body;
    bool drawn;
  } cases[] = {
      {"cx=\"914400\" cy=\"0\"", "<p:txBody><a:bodyPr/><a:p/><a:p><a:r><a:t>flat</a:t></a:r></a:p></p:txBody>", true},
      {"cx=\"0\" cy=\"0\"", "<p:txBody><a:bodyPr/><a:p><a:r><a:t>flat</a:t></a:r></a:p></p:txBody>", true},
      {"cx=\"914400\" cy=\"0\"", "", false},
  };
  for (const Case &c : cases) {
    std::string xml = std::string("<p:sp " DML_NS "><p:nvSpPr><p:cNvPr id=\"2\" name=\"R\"/><p:cNvSpPr/><p:nvPr/>"
                                  "</p:nvSpPr><p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext ") +
                      c.ext + "/></a:xfrm><a:prstGeom prst=\"rect\"/></p:spPr>" + c.body + "</p:sp>";
    withPackage("plain.zip", [&](Ooxml_Context *ooxml, Edr *doc, Edr_Obj root) {
      ooxml->fileType = Drawingml_FileType_Pptx;
      ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
      BareOoxml bare;
      // This ctx hides the fixture's member of the same name inside the lambda.
      Drawingml_AutoShape *ctx = nullptr;
      ASSERT_TRUE(Drawingml_AutoShape_createContext(&ctx, ooxml, bare.prefixes, nullptr, root, nullptr));
      ASSERT_EQ(FeedContext(ctx, xml), 0);
      Drawingml_AutoShape_setDataComplete(ctx);
      EXPECT_EQ(Drawingml_AutoShape_draw(&ctx, 1), 0) << xml;
      Drawingml_AutoShape_destroyContext(&ctx);
      std::string text;
      textOf(doc, root, text);
      EXPECT_EQ(text, c.drawn ? "flat" : "") << xml;
      // Looks at the group itself and not only its text: a flat shape without text must leave no
      // child behind, not even an empty one.
      Edr_Obj first = nullptr;
      Edr_Obj_getFirstChild(doc, root, &first);
      EXPECT_EQ(first != nullptr, c.drawn) << xml;
      if (first != nullptr) Edr_Obj_releaseHandle(doc, first);
    });
  }
}

} // namespace
