// The DOM-based presentation reader: small decks for the part readers'
// and the translator's rules, and every corpus deck read by both readers
// with the slides' texts, shape counts and boxes compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/ooxml/opc.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/presentationml/ppml_dom.h"
#include "libraries/presentationml/pptx_edit.h"
#include "libraries/presentationml/pptx.h"
#include "libraries/presentationml/pptx_save.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/presentationml/tests/pptx_fixture.h"
#include "libraries/styles/edr_style_values.h"

namespace fs = std::filesystem;

namespace {

// One slide as both readers' models can be compared: the top-level shapes
// the slide itself holds (their boxes, in reading order) and the texts of
// their paragraphs.
struct SlideDump {
  std::vector<std::string> boxes;
  std::vector<std::string> texts;
  std::vector<std::string> types; // text group types, DOM only
};

void collectTexts(Edr *doc, Edr_Obj group, SlideDump &out, int depth) {
  if (depth > 12) return;
  std::vector<Edr_Obj> kids = Children(doc, group);
  for (Edr_Obj k : kids) {
    if (Edr_getObjectType(k) != Edr_ObjectType_Group) continue;
    std::string type = GroupType(doc, k);
    if (type.rfind("TxLevel-", 0) == 0) {
      std::string text = ParagraphText(doc, k);
      if (!text.empty()) out.texts.push_back(text);
      continue;
    }
    if (type == "title" || type == "body") out.types.push_back(type);
    collectTexts(doc, k, out, depth + 1);
  }
  Release(doc, kids);
}

// A shape's box on the slide: x, y, width, height in 16.16 inches, each
// pair "- -" when unknown. A placeholder of the direct reader that does
// not place or size itself takes what it lacks from the layout or master
// placeholder it inherits from, as the drawing layer does.
std::string boxOf(Edr *doc, Edr_Obj o) {
  Edr_Style_Property p = RuleProperty(doc, o, Edr_StyleP_Drawing_ClientAnchorPos, true),
                     s = RuleProperty(doc, o, Edr_StyleP_Drawing_ClientAnchorSize, true);
  Edr_Obj at = nullptr;
  Edr_Obj_claimHandle(doc, o, &at);
  for (int step = 0; step < 8 && at != nullptr && (p.type < 0 || s.type < 0); step++) {
    Edr_Obj parent = nullptr;
    if (Edr_Drawing_parentPlaceholder(doc, at, &parent) != 0) parent = nullptr;
    Edr_Obj_releaseHandle(doc, at);
    at = parent;
    if (at == nullptr) break;
    if (p.type < 0) p = RuleProperty(doc, at, Edr_StyleP_Drawing_ClientAnchorPos, true);
    if (s.type < 0) s = RuleProperty(doc, at, Edr_StyleP_Drawing_ClientAnchorSize, true);
  }
  if (at != nullptr) Edr_Obj_releaseHandle(doc, at);
  std::string box = p.type >= 0 ? std::to_string(p.value.i) + " " + std::to_string(p.extra.i) : "- -";
  box += " ";
  box += s.type >= 0 ? std::to_string(s.value.i) + " " + std::to_string(s.extra.i) : "- -";
  return box;
}

// Shapes of a group: each child group (search-excluded ones left out when
// asked) is one shape.
void dumpShapes(Edr *doc, Edr_Obj group, bool ownOnly, SlideDump &out) {
  std::vector<Edr_Obj> kids = Children(doc, group);
  for (Edr_Obj k : kids) {
    if (Edr_getObjectType(k) != Edr_ObjectType_Group) continue;
    if (ownOnly && Edr_Obj_isExcludedFromSearch(doc, k)) continue;
    out.boxes.push_back(boxOf(doc, k));
    collectTexts(doc, k, out, 0);
  }
  Release(doc, kids);
}

// The slides of a document read by either reader.
std::vector<SlideDump> dumpSlides(Edr *doc, Edr_Obj root, bool dom) {
  std::vector<SlideDump> out;
  std::vector<Edr_Obj> slides = Children(doc, root);
  for (Edr_Obj s : slides) {
    SlideDump d;
    if (dom) {
      dumpShapes(doc, s, true, d);
    } else {
      // section > drawing > shape tree > shapes
      std::vector<Edr_Obj> drawings = Children(doc, s);
      std::vector<Edr_Obj> trees = drawings.empty() ? std::vector<Edr_Obj>() : Children(doc, drawings[0]);
      for (Edr_Obj t : trees) dumpShapes(doc, t, false, d);
      Release(doc, trees);
      Release(doc, drawings);
    }
    out.push_back(d);
  }
  Release(doc, slides);
  return out;
}

class PpmlDomTest : public PptxTest {
protected:
  // Reads dir/p.pptx (or path) through the DOM reader.
  int translateDom(std::function<void(Edr *doc, Edr_Obj root)> look = nullptr, const std::string &path = "") {
    int result = -1;
    if (!path.empty()) Spit(dir + "/p.pptx", Slurp(path));
    run([&] {
      Edr *doc = nullptr;
      Edr_Obj root = nullptr;
      ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
      Url *u = UrlOf("file://localhost/p.pptx");
      File *file = nullptr;
      ASSERT_EQ(File_open(u, File_Mode_Read, &file, nullptr, ctx), 0);
      Url_destroy(u);
      Ooxml_Context *ooxml = nullptr;
      int err = Ooxml_Context_create(ctx, file, doc, root, &ooxml);
      if (err == 0) {
        ooxml->fileType = DA_Ooxml_Pptx;
        result = Presentationml_Indirect_translateDoc(ooxml);
        Ooxml_Context_destroy(ooxml);
      } else {
        result = -err;
      }
      File_close(file);
      if (look) look(doc, root);
      Edr_Obj_releaseHandle(doc, root);
      Edr_destroy(doc);
    });
    return result;
  }
};

std::vector<std::string> corpusDecks() {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto &e : fs::directory_iterator(std::string(KELDA_CORPUS_DIR) + "/pptx", ec))
    out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Two boxes as boxOf gives them: the same unknown pairs, and numbers at
// most one unit apart.
bool sameBox(const std::string &a, const std::string &b) {
  std::istringstream x(a), y(b);
  std::string u, v;
  while (x >> u) {
    if (!(y >> v)) return false;
    if (u == "-" || v == "-") {
      if (u != v) return false;
    } else if (std::llabs(std::stoll(u) - std::stoll(v)) > 1) {
      return false;
    }
  }
  return !(y >> v);
}

// Decks neither reader reads: a damaged ZIP and a layout without its
// relationships part.
bool unreadable(const std::string &name) { return name.find("clusterfuzz") == 0; }

// Whether the package's main part has the macro-enabled presentation
// content type (act-props.pptm, keyframes.pptx): this reader's content kinds
// leave it out, and the agent refuses such a package before either reader.
bool macroEnabledMain(const std::string &path) {
  return RunCommand("/usr/bin/python3 '" + std::string(KELDA_SOURCE_DIR) +
                    "/libraries/presentationml/tests/main_type.py' '" + path + "'") ==
         "application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml\n";
}

TEST_F(PpmlDomTest, CorpusDecksReadLikeTheDirectReader) {
  std::vector<std::string> decks = corpusDecks();
  if (decks.empty()) GTEST_SKIP() << "no corpus";
  for (const std::string &name : decks) {
    std::string path = std::string(KELDA_CORPUS_DIR) + "/pptx/" + name;
    std::vector<SlideDump> direct, dom;
    int a = translate([&](Edr *doc, Edr_Obj root) { direct = dumpSlides(doc, root, false); }, path);
    int b = translateDom([&](Edr *doc, Edr_Obj root) { dom = dumpSlides(doc, root, true); }, path);
    printf("%s: direct %d (%zu slides), dom %d (%zu slides)\n", name.c_str(), a, direct.size(), b, dom.size());
    if (unreadable(name)) continue;
    EXPECT_EQ(b, 0) << name;
    // Intended differences: a macro-enabled main part is outside this
    // reader's content types (no slides); the direct reader refuses a
    // layout without its relationships part, which this one reads. Only
    // the slide's own shapes are compared: this reader draws the master
    // and layout shapes a slide shows (none when the slide's or a typed
    // layout's showMasterSp is 0) into each page, left out of searches,
    // where the direct reader keeps them on its master pages. A
    // placeholder's box comes from each reader's own inheritance: this
    // one matches the layout placeholder by idx, then by type (a slide's
    // "ctrTitle" taking the layout's "title"), and the master's by type,
    // else its first "body"; the direct reader also takes the layout's
    // "body" for a placeholder without type (see
    // UntypedPlaceholderInheritsTheMasterBody).
    if (macroEnabledMain(path)) {
      EXPECT_EQ(dom.size(), 0u) << name;
      continue;
    }
    if (a != 0) continue;
    ASSERT_EQ(dom.size(), direct.size()) << name;
    for (size_t i = 0; i < dom.size(); i++) {
      // Texts: the slide's own paragraphs, in order.
      // A line break is a line feed in the DOM text, a vertical tab in the
      // direct reader's.
      std::vector<std::string> a1 = direct[i].texts, b1 = dom[i].texts;
      for (std::string &t : a1)
        for (size_t at; (at = t.find("\\v")) != std::string::npos;) t.replace(at, 2, "\\n");
      EXPECT_EQ(a1, b1) << name << " slide " << i + 1;
      // Shapes: one group per shape of the slide's own shape tree, with
      // its box within a unit of rounding.
      ASSERT_EQ(direct[i].boxes.size(), dom[i].boxes.size()) << name << " slide " << i + 1;
      for (size_t k = 0; k < dom[i].boxes.size(); k++)
        EXPECT_TRUE(sameBox(direct[i].boxes[k], dom[i].boxes[k]))
            << name << " slide " << i + 1 << " shape " << k + 1 << ": direct " << direct[i].boxes[k] << ", dom "
            << dom[i].boxes[k];
    }
  }
}

} // namespace

namespace {

// Drawn objects a page holds from its layout and master: a group for each
// shape and what the background drew.
int countInherited(Edr *doc, Edr_Obj page) {
  int n = 0;
  std::vector<Edr_Obj> kids = Children(doc, page);
  for (Edr_Obj k : kids) n += Edr_getObjectType(k) != Edr_ObjectType_Style && Edr_Obj_isExcludedFromSearch(doc, k);
  Release(doc, kids);
  return n;
}

void textTypes(Edr *doc, Edr_Obj group, std::vector<std::string> &out, int depth = 0) {
  std::vector<Edr_Obj> kids = Children(doc, group);
  for (Edr_Obj k : kids) {
    if (Edr_getObjectType(k) != Edr_ObjectType_Group) continue;
    std::string t = GroupType(doc, k);
    if (t == "title" || t == "body") out.push_back(t);
    if (depth < 6) textTypes(doc, k, out, depth + 1);
  }
  Release(doc, kids);
}

const char Rect[] = "<a:prstGeom prst=\"rect\"/>";
const char Box[] = "<p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/></a:xfrm>"
                   "<a:prstGeom prst=\"rect\"/></p:spPr>";

std::map<std::string, std::vector<std::string>> MasterTheme() {
  return {{"/ppt/slideMasters/slideMaster1.xml", {"rId2|theme|../theme/theme1.xml"}}};
}

// A non-placeholder master shape the slides show unless told not to.
std::string MasterWithShape() {
  return SlidePart(Shape("M", Rect), "p:sldMaster", "",
                   "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\"/>");
}

TEST_F(PpmlDomTest, ShowMasterShapesFollowsLayoutAndSlide) {
  struct Case {
    const char *layoutAttributes, *slideAttributes;
    int inherited;
  } cases[] = {
      {"", "", 1},
      {" type=\"obj\" showMasterSp=\"0\"", "", 0},
      // A layout without a type shows the master's shapes whatever it says.
      {" showMasterSp=\"0\"", "", 1},
      {"", " showMasterSp=\"0\"", 0},
      // Read as the direct reader reads booleans.
      {"", " showMasterSp=\"false\"", 0},
  };
  for (const Case &c : cases) {
    writeDeck({SlidePart("", "p:sld", c.slideAttributes)}, ThemePart(), MasterWithShape(),
              SlidePart("", "p:sldLayout", c.layoutAttributes), "", "2147483648", {}, MasterTheme());
    int inherited = -1;
    EXPECT_EQ(translateDom([&](Edr *doc, Edr_Obj root) {
                std::vector<Edr_Obj> pages = Children(doc, root);
                if (pages.size() == 1) inherited = countInherited(doc, pages[0]);
                Release(doc, pages);
              }),
              0);
    EXPECT_EQ(inherited, c.inherited) << c.layoutAttributes << "|" << c.slideAttributes;
  }
}

TEST_F(PpmlDomTest, SlideListsAndSizes) {
  struct Case {
    std::string presentation;
    int result, pages;
  } cases[] = {
      // A relationship id under a prefix other than "r".
      {"<p:sldIdLst><p:sldId id=\"256\" xmlns:q=\"http://schemas.openxmlformats.org/officeDocument/2006/"
       "relationships\" q:id=\"rIdS1\"/></p:sldIdLst>",
       0, 1},
      // Of two relationship attributes the later counts.
      {"<p:sldIdLst><p:sldId id=\"256\" r:id=\"rIdNone\" xmlns:q=\"http://schemas.openxmlformats.org/"
       "officeDocument/2006/relationships\" q:id=\"rIdS1\"/></p:sldIdLst>",
       0, 1},
      {"<p:sldIdLst/><p:sldSz cx=\"100\" cy=\"100\"/>", 0, 0},
      {"<p:notesSz cx=\"1\" cy=\"1\"/>", Ppml_Err_BadData, 0},
      {"<p:sldIdLst><p:sldId r:id=\"rIdS1\"/></p:sldIdLst>", Ppml_Err_BadData, 0},
      // A relationship id not in the presentation's relationships ends the list.
      {"<p:sldIdLst><p:sldId id=\"256\" r:id=\"rIdS1\"/><p:sldId id=\"257\" r:id=\"rIdX\"/>"
       "<p:sldId id=\"258\" r:id=\"rIdS1\"/></p:sldIdLst>",
       0, 1},
  };
  for (const Case &c : cases) {
    writeDeck({SlidePart("")});
    std::string pres = std::string("<?xml version=\"1.0\"?><p:presentation ") + PptxNs() + ">" + c.presentation +
                       "</p:presentation>";
    std::map<std::string, std::string> members = {{"/ppt/presentation.xml", pres},
                                                  {"/ppt/slides/slide1.xml", SlidePart("")},
                                                  {"/ppt/slideLayouts/slideLayout1.xml", SlidePart("", "p:sldLayout")},
                                                  {"/ppt/slideMasters/slideMaster1.xml", MasterWithShape()},
                                                  {"/ppt/theme/theme1.xml", ThemePart()}};
    writePackage(members, {{"/ppt/presentation.xml", {"rIdS1|slide|slides/slide1.xml"}},
                           {"/ppt/slides/slide1.xml", {"rId1|slideLayout|../slideLayouts/slideLayout1.xml"}},
                           {"/ppt/slideLayouts/slideLayout1.xml", {"rId1|slideMaster|../slideMasters/slideMaster1.xml"}},
                           {"/ppt/slideMasters/slideMaster1.xml", {"rId1|theme|../theme/theme1.xml"}}});
    int pages = -1;
    EXPECT_EQ(translateDom([&](Edr *doc, Edr_Obj root) {
                std::vector<Edr_Obj> p = Children(doc, root);
                pages = (int)p.size();
                Release(doc, p);
              }),
              c.result)
        << c.presentation;
    if (c.result == 0) {
      EXPECT_EQ(pages, c.pages) << c.presentation;
    }
  }
}

TEST_F(PpmlDomTest, SharedLayoutsAreParsedOnce) {
  std::vector<std::string> slides(10, SlidePart(""));
  writeDeck(slides);
  ASSERT_EQ(Ppml_Test_countReads(ctx), 0);
  EXPECT_EQ(translateDom(), 0);
  int layouts = 0, masters = 0;
  Ppml_Test_lastReadCounts(ctx, &layouts, &masters);
  EXPECT_EQ(layouts, 1);
  EXPECT_EQ(masters, 1);
}

// A title placeholder of type ctrTitle is a "title" text; a placeholder
// without a type a "body" one. An embedded object whose VML drawing part
// is missing reads on without a preview.
TEST_F(PpmlDomTest, PlaceholderTypesAndMissingPreview) {
  std::string title = "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"T\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"ctrTitle\"/>"
                      "</p:nvPr></p:nvSpPr>" + std::string(Box) + "<p:txBody><a:bodyPr/><a:p><a:r><a:t>Hello</a:t></a:r></a:p>"
                      "</p:txBody></p:sp>";
  std::string body = "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"B\"/><p:cNvSpPr/><p:nvPr><p:ph idx=\"1\"/>"
                     "</p:nvPr></p:nvSpPr>" + std::string(Box) + "<p:txBody><a:bodyPr/><a:p><a:r><a:t>World</a:t></a:r></a:p>"
                     "</p:txBody></p:sp>";
  std::string ole = "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"4\" name=\"O\"/><p:cNvGraphicFramePr/><p:nvPr/>"
                    "</p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/></p:xfrm>"
                    "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/presentationml/2006/ole\">"
                    "<p:oleObj spid=\"_x0000_s1026\" r:id=\"rId9\"/></a:graphicData></a:graphic></p:graphicFrame>";
  std::string layoutTitle = "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"LT\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"title\"/>"
                            "</p:nvPr></p:nvSpPr><p:spPr/></p:sp>";
  writeDeck({SlidePart(title + body + ole)}, ThemePart(), "", SlidePart(layoutTitle, "p:sldLayout"), "", "2147483648",
            {}, {{"/ppt/slides/slide1.xml", {"rId8|vmlDrawing|../drawings/vmlDrawing1.vml"}},
                 {"/ppt/slideMasters/slideMaster1.xml", {"rId2|theme|../theme/theme1.xml"}}});
  std::vector<std::string> types, texts;
  EXPECT_EQ(translateDom([&](Edr *doc, Edr_Obj root) {
              std::vector<Edr_Obj> pages = Children(doc, root);
              for (Edr_Obj p : pages) {
                textTypes(doc, p, types);
                SlideDump d;
                dumpShapes(doc, p, true, d);
                texts = d.texts;
              }
              Release(doc, pages);
            }),
            0);
  EXPECT_EQ(types, (std::vector<std::string>{"title", "body"}));
  EXPECT_EQ(texts, (std::vector<std::string>{"Hello", "World"}));
  // The direct reader reads on without a preview too.
  EXPECT_EQ(translate(), 0);
}

// Path objects anywhere under group: what a drawn preview leaves (the
// direct reader's own shapes are drawn from their properties, with none).
int countPaths(Edr *doc, Edr_Obj group, int depth = 0) {
  int n = 0;
  std::vector<Edr_Obj> kids = Children(doc, group);
  for (Edr_Obj k : kids) {
    if (Edr_getObjectType(k) == Edr_ObjectType_Path) n++;
    else if (Edr_getObjectType(k) == Edr_ObjectType_Group && depth < 16) n += countPaths(doc, k, depth + 1);
  }
  Release(doc, kids);
  return n;
}

// A placeholder that does not place itself takes its box from the layout
// placeholder of its idx, else of its type ("ctrTitle" matching "title"),
// else from the master's placeholder of that type or the master's first
// "body". The direct reader differs for a placeholder without type whose
// idx the layout lacks: it takes the layout's "body".
TEST_F(PpmlDomTest, UntypedPlaceholderInheritsTheMasterBody) {
  auto placeholder = [](const std::string &attributes, const std::string &xfrm) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"P\"/><p:cNvSpPr/><p:nvPr><p:ph " + attributes +
           "/></p:nvPr></p:nvSpPr><p:spPr>" + xfrm + "</p:spPr></p:sp>";
  };
  auto xfrm = [](const char *x, const char *y, const char *cx, const char *cy) {
    return std::string("<a:xfrm><a:off x=\"") + x + "\" y=\"" + y + "\"/><a:ext cx=\"" + cx + "\" cy=\"" + cy +
           "\"/></a:xfrm>";
  };
  const std::string layout =
      SlidePart(placeholder("type=\"title\"", xfrm("914400", "914400", "1828800", "457200")) +
                    placeholder("type=\"body\" idx=\"1\"", xfrm("914400", "1828800", "2743200", "914400")),
                "p:sldLayout", " type=\"obj\"");
  const std::string master =
      SlidePart(placeholder("type=\"title\"", xfrm("0", "0", "914400", "914400")) +
                    placeholder("type=\"body\" idx=\"1\"", xfrm("457200", "457200", "457200", "457200")),
                "p:sldMaster", "",
                "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\"/>"
                "<p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/></p:sldLayoutIdLst>");
  const std::string layoutTitle = "65536 65536 131072 32768", layoutBody = "65536 131072 196608 65536",
                    masterBody = "32768 32768 32768 32768";
  struct Case {
    const char *ph;
    std::string dom, direct;
  } cases[] = {
      {"type=\"ctrTitle\"", layoutTitle, layoutTitle},
      {"idx=\"1\"", layoutBody, layoutBody},
      {"type=\"body\" idx=\"7\"", layoutBody, layoutBody},
      {"idx=\"5\"", masterBody, layoutBody},
  };
  for (const Case &c : cases) {
    writeDeck({SlidePart(placeholder(c.ph, ""))}, ThemePart(), master, layout, "", "2147483648", {}, MasterTheme());
    std::vector<SlideDump> direct, dom;
    EXPECT_EQ(translateDom([&](Edr *doc, Edr_Obj root) { dom = dumpSlides(doc, root, true); }), 0);
    EXPECT_EQ(translate([&](Edr *doc, Edr_Obj root) { direct = dumpSlides(doc, root, false); }), 0);
    ASSERT_EQ(dom.size(), 1u);
    ASSERT_EQ(direct.size(), 1u);
    EXPECT_EQ(dom[0].boxes, std::vector<std::string>{c.dom}) << c.ph;
    EXPECT_EQ(direct[0].boxes, std::vector<std::string>{c.direct}) << c.ph;
  }
}

// A placeholder's text takes its master's text styles (its text group is
// styled after the master) whether or not its layout has a placeholder
// it matches.
TEST_F(PpmlDomTest, PlaceholderTextIsStyledAfterTheMaster) {
  const std::string title = "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"T\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"title\"/>"
                            "</p:nvPr></p:nvSpPr>" + std::string(Box) + "<p:txBody><a:bodyPr/><a:p><a:r><a:t>Hello</a:t>"
                            "</a:r></a:p></p:txBody></p:sp>";
  const std::string master =
      SlidePart(title, "p:sldMaster", "",
                "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\"/><p:txStyles><p:titleStyle>"
                "<a:lvl1pPr><a:defRPr b=\"1\"/></a:lvl1pPr></p:titleStyle></p:txStyles>");
  for (bool layoutTitle : {true, false}) {
    writeDeck({SlidePart(title)}, ThemePart(), master, SlidePart(layoutTitle ? title : "", "p:sldLayout"), "",
              "2147483648", {}, MasterTheme());
    bool styled = false;
    int texts = 0;
    EXPECT_EQ(translateDom([&](Edr *doc, Edr_Obj root) {
                int32_t name = 0;
                ASSERT_EQ(Edr_Dict_findCharString(doc, ".slideMaster1", &name), 0);
                std::vector<Edr_Obj> pages = Children(doc, root);
                ASSERT_EQ(pages.size(), 1u);
                std::vector<Edr_Obj> kids = Children(doc, pages[0]);
                for (Edr_Obj k : kids) {
                  if (Edr_getObjectType(k) != Edr_ObjectType_Group || Edr_Obj_isExcludedFromSearch(doc, k)) continue;
                  std::vector<Edr_Obj> inner = Children(doc, k);
                  for (Edr_Obj t : inner) {
                    if (GroupType(doc, t) != "title") continue;
                    texts++;
                    int32_t namesOne[2];
                    const int32_t *names = Edr_Group_styleNames(Edr_getGroupData(t), namesOne);
                    for (int i = 0; name != 0 && names != nullptr && names[i] != 0; i++) styled = styled || names[i] == name;
                  }
                  Release(doc, inner);
                }
                Release(doc, kids);
                Release(doc, pages);
              }),
              0);
    EXPECT_EQ(texts, 1) << layoutTitle;
    EXPECT_TRUE(styled) << layoutTitle;
  }
}

// A placeholder's own fill replaces its layout's: a gradient keeps only its
// own stops, a plain fill leaves no gradient.
TEST_F(PpmlDomTest, PlaceholderFillReplacesTheLayoutsGradient) {
  auto body = [](const std::string &fill) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"B\"/><p:cNvSpPr/><p:nvPr><p:ph idx=\"1\"/></p:nvPr></p:nvSpPr>"
           "<p:spPr>" + std::string(fill == "layout" ? "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" "
                                                         "cy=\"914400\"/></a:xfrm><a:prstGeom prst=\"rect\"/>" : "") +
           (fill == "layout" ? "<a:gradFill><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"FF0000\"/></a:gs><a:gs "
                               "pos=\"50000\"><a:srgbClr val=\"00FF00\"/></a:gs><a:gs pos=\"100000\"><a:srgbClr "
                               "val=\"0000FF\"/></a:gs></a:gsLst><a:lin ang=\"5400000\" scaled=\"0\"/></a:gradFill>"
                             : fill) +
           "</p:spPr></p:sp>";
  };
  struct Case {
    std::string fill;
    int stops; // of the drawn gradient, 0 for none
  } cases[] = {
      {"<a:gradFill><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"FFFFFF\"/></a:gs><a:gs pos=\"100000\"><a:srgbClr "
       "val=\"000000\"/></a:gs></a:gsLst><a:lin ang=\"0\" scaled=\"0\"/></a:gradFill>",
       2},
      {"<a:solidFill><a:srgbClr val=\"FFFFFF\"/></a:solidFill>", 0},
      {"", 3},
  };
  for (const Case &c : cases) {
    writeDeck({SlidePart(body(c.fill))}, ThemePart(), "", SlidePart(body("layout"), "p:sldLayout", " type=\"obj\""), "",
              "2147483648", {}, MasterTheme());
    int stops = -1;
    EXPECT_EQ(translateDom([&](Edr *doc, Edr_Obj root) {
                std::vector<Edr_Obj> pages = Children(doc, root);
                ASSERT_EQ(pages.size(), 1u);
                std::vector<Edr_Obj> kids = Children(doc, pages[0]);
                for (Edr_Obj k : kids) {
                  if (Edr_getObjectType(k) != Edr_ObjectType_Group || Edr_Obj_isExcludedFromSearch(doc, k)) continue;
                  stops = 0;
                  for (Edr_Obj o = Edr_getFirstObjectInGroup(k); o != nullptr; o = Edr_getNextObjectInGroup(o)) {
                    const Edr_Style_Property *p = Edr_getObjectType(o) == Edr_ObjectType_Style ? Edr_getStyleData(o) : nullptr;
                    if (p != nullptr && p->type == Edr_StyleP_KeldaGradient && p->value.p != nullptr)
                      stops = ((const Edr_Style_Gradient *)p->value.p)->count;
                  }
                }
                Release(doc, kids);
                Release(doc, pages);
              }),
              0);
    EXPECT_EQ(stops, c.stops) << c.fill;
  }
}

// A chart frame's chart is placed at the frame's offset within the group
// made for the frame.
TEST_F(PpmlDomTest, ChartIsPlacedAtItsFrame) {
  const std::string frame =
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"4\" name=\"C\"/><p:cNvGraphicFramePr/><p:nvPr/>"
      "</p:nvGraphicFramePr><p:xfrm><a:off x=\"914400\" y=\"457200\"/><a:ext cx=\"1828800\" cy=\"914400\"/>"
      "</p:xfrm><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart "
      "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" r:id=\"rId2\"/></a:graphicData></a:graphic>"
      "</p:graphicFrame>";
  const std::string chart =
      "<?xml version=\"1.0\"?><c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><c:chart><c:plotArea><c:barChart>"
      "<c:barDir val=\"col\"/><c:ser><c:idx val=\"0\"/><c:order val=\"0\"/><c:val><c:numRef><c:f>S!$A$1</c:f>"
      "<c:numCache><c:ptCount val=\"1\"/><c:pt idx=\"0\"><c:v>1</c:v></c:pt></c:numCache></c:numRef></c:val></c:ser>"
      "</c:barChart></c:plotArea></c:chart></c:chartSpace>";
  writeDeck({SlidePart(frame)}, ThemePart(), "", "", "", "2147483648", {{"/ppt/charts/chart1.xml", chart}},
            {{"/ppt/slides/slide1.xml", {"rId2|chart|../charts/chart1.xml"}},
             {"/ppt/slideMasters/slideMaster1.xml", {"rId2|theme|../theme/theme1.xml"}}});
  std::string placed = "none";
  bool charted = false;
  EXPECT_EQ(translateDom([&](Edr *doc, Edr_Obj root) {
              std::vector<Edr_Obj> pages = Children(doc, root);
              ASSERT_EQ(pages.size(), 1u);
              std::vector<Edr_Obj> kids = Children(doc, pages[0]);
              for (Edr_Obj k : kids) {
                if (Edr_getObjectType(k) != Edr_ObjectType_Group || Edr_Obj_isExcludedFromSearch(doc, k)) continue;
                charted = HoldsChart(doc, k);
                for (Edr_Obj o = Edr_getFirstObjectInGroup(k); o != nullptr; o = Edr_getNextObjectInGroup(o)) {
                  const Edr_Style_Property *p = Edr_getObjectType(o) == Edr_ObjectType_Style ? Edr_getStyleData(o) : nullptr;
                  if (p != nullptr && p->type == Edr_StyleP_Position)
                    placed = std::to_string(p->value.i) + " " + std::to_string(p->extra.i);
                }
              }
              Release(doc, kids);
              Release(doc, pages);
            }),
            0);
  EXPECT_TRUE(charted);
  EXPECT_EQ(placed, "65536 32768");
}

// The embedded worksheet of the aascu deck's slide 10 shows its VML
// preview picture: a group made for the preview holds what the VML shape
// drew.
TEST_F(PpmlDomTest, EmbeddedObjectShowsItsPreview) {
  std::string path = std::string(KELDA_CORPUS_DIR) + "/pptx/aascu.org_workarea_downloadasset.aspx_id=5864.pptx";
  if (access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  // Untyped groups directly on the page whose first child holds content.
  int previews = -1;
  EXPECT_EQ(translateDom(
                [&](Edr *doc, Edr_Obj root) {
                  std::vector<Edr_Obj> slides = Children(doc, root);
                  if (slides.size() >= 10) {
                    previews = 0;
                    std::vector<Edr_Obj> kids = Children(doc, slides[9]);
                    for (Edr_Obj k : kids) {
                      if (Edr_getObjectType(k) != Edr_ObjectType_Group || !GroupType(doc, k).empty()) continue;
                      std::vector<Edr_Obj> inner = Children(doc, k);
                      previews += !inner.empty();
                      Release(doc, inner);
                    }
                    Release(doc, kids);
                  }
                  Release(doc, slides);
                },
                path),
            0);
  EXPECT_GE(previews, 1);
  // The direct reader draws the same preview inside the frame.
  int paths = -1;
  EXPECT_EQ(translate(
                [&](Edr *doc, Edr_Obj root) {
                  std::vector<Edr_Obj> slides = Children(doc, root);
                  if (slides.size() >= 10) paths = countPaths(doc, slides[9]);
                  Release(doc, slides);
                },
                path),
            0);
  EXPECT_GT(paths, 0);
}

} // namespace

namespace {

std::string SlideXml(const std::string &package, const std::string &part) {
  std::string out;
  std::string cmd = "/usr/bin/python3 -c \"import sys,zipfile\nsys.stdout.write(zipfile.ZipFile(sys.argv[1]).read("
                    "sys.argv[2]).decode())\" '" + package + "' '" + part + "' 2>/dev/null";
  FILE *p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

// A slide whose title and body keep their paragraph and run properties
// through a save, including a duplicated slide; the saved deck reads back
// with the same texts through both readers.
TEST_F(PpmlDomTest, SaveRewritesTextKeepingSourceProperties) {
  const std::string pPr = "<a:pPr marL=\"342900\" indent=\"-342900\" algn=\"r\"/>";
  const std::string rPr = "<a:rPr lang=\"en-GB\" sz=\"2400\" b=\"1\"><a:solidFill><a:srgbClr val=\"FF0000\"/>"
                          "</a:solidFill></a:rPr>";
  const std::string end = "<a:endParaRPr lang=\"en-GB\" sz=\"1200\"/>";
  std::string title = "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"T\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"title\"/>"
                      "</p:nvPr></p:nvSpPr>" + std::string(Box) + "<p:txBody><a:bodyPr/><a:lstStyle/><a:p>" + pPr +
                      "<a:r>" + rPr + "<a:t>Kept</a:t></a:r>" + end + "</a:p></p:txBody></p:sp>";
  std::string body = "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"B\"/><p:cNvSpPr/><p:nvPr><p:ph idx=\"1\"/>"
                     "</p:nvPr></p:nvSpPr>" + std::string(Box) + "<p:txBody><a:bodyPr/><a:p><a:r><a:t>a</a:t></a:r>"
                     "<a:br/><a:r><a:t>b</a:t></a:r></a:p></p:txBody></p:sp>";
  writeDeck({SlidePart(title + body)}, ThemePart(), "", "", "", "2147483648", {}, MasterTheme());
  int saved = -1;
  EXPECT_EQ(translateDom([&](Edr *doc, Edr_Obj) {
              Url *src = UrlOf("file://localhost/p.pptx");
              ASSERT_EQ(Edr_setSourceUrl(doc, src), 0);
              Url_destroy(src);
              ASSERT_EQ(Edr_Document_Edit_duplicateSection(doc, 0, 1), 0);
              Url *t = UrlOf("file://localhost/out.pptx");
              saved = Ppml_Save_callback(ctx, doc, t);
              Url_destroy(t);
            }),
            0);
  ASSERT_EQ(saved, 0);
  for (const char *part : {"ppt/slides/slide1.xml", "ppt/slides/slide2.xml"}) {
    std::string xml = SlideXml(dir + "/out.pptx", part);
    ASSERT_FALSE(xml.empty()) << part;
    EXPECT_NE(xml.find(pPr + "<a:r>" + rPr + "<a:t>Kept</a:t></a:r>" + end), std::string::npos) << xml;
    // A line break between the runs of one paragraph.
    EXPECT_NE(xml.find("<a:t>a</a:t></a:r><a:br>"), std::string::npos) << xml;
    // A level-1 paragraph without inline style or kept properties has no
    // a:pPr; its runs are written from the model.
    EXPECT_NE(xml.find("<a:bodyPr/><a:p><a:r><a:rPr"), std::string::npos) << xml;
  }
  std::vector<SlideDump> direct, dom;
  EXPECT_EQ(translate([&](Edr *doc, Edr_Obj root) { direct = dumpSlides(doc, root, false); }, dir + "/out.pptx"), 0);
  EXPECT_EQ(translateDom([&](Edr *doc, Edr_Obj root) { dom = dumpSlides(doc, root, true); }), 0);
  ASSERT_EQ(direct.size(), 2u);
  ASSERT_EQ(dom.size(), 2u);
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(dom[i].texts, (std::vector<std::string>{"Kept", "a\\nb"}));
    EXPECT_EQ(direct[i].texts, (std::vector<std::string>{"Kept", "a\\vb"}));
  }
}

// The first text object under group whose text is text (claimed), or null.
Edr_Obj TextObject(Edr *doc, Edr_Obj group, const std::string &text, int depth = 0) {
  Edr_Obj found = nullptr;
  std::vector<Edr_Obj> kids = Children(doc, group);
  for (Edr_Obj k : kids) {
    if (found != nullptr) continue;
    if (Edr_getObjectType(k) == Edr_ObjectType_Text) {
      uint16_t *chars = nullptr;
      if (Edr_Obj_getText(doc, k, &chars) == 0 && chars != nullptr && Utf8Of(chars) == text)
        Edr_Obj_claimHandle(doc, k, &found);
      Pal_Mem_free(chars);
    } else if (Edr_getObjectType(k) == Edr_ObjectType_Group && depth < 12) {
      found = TextObject(doc, k, text, depth + 1);
    }
  }
  Release(doc, kids);
  return found;
}

// Placeholders with a list style of their own (their text group named
// after the shape's id) are rewritten from the model like the others: an
// edited text comes back, the list style stays.
TEST_F(PpmlDomTest, SaveRewritesShapesWithTheirOwnListStyle) {
  const std::string own = "<a:lstStyle><a:lvl1pPr algn=\"ctr\"/></a:lstStyle>";
  std::string title = "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"T\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"title\"/>"
                      "</p:nvPr></p:nvSpPr>" + std::string(Box) + "<p:txBody><a:bodyPr/>" + own +
                      "<a:p><a:r><a:t>Own</a:t></a:r></a:p></p:txBody></p:sp>";
  std::string body = "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"B\"/><p:cNvSpPr/><p:nvPr><p:ph idx=\"1\"/>"
                     "</p:nvPr></p:nvSpPr>" + std::string(Box) + "<p:txBody><a:bodyPr/>" + own +
                     "<a:p><a:r><a:t>Body</a:t></a:r></a:p></p:txBody></p:sp>";
  writeDeck({SlidePart(title + body)}, ThemePart(), "", "", "", "2147483648", {}, MasterTheme());
  int saved = -1;
  EXPECT_EQ(translateDom([&](Edr *doc, Edr_Obj root) {
              Url *src = UrlOf("file://localhost/p.pptx");
              ASSERT_EQ(Edr_setSourceUrl(doc, src), 0);
              Url_destroy(src);
              for (auto edit : {std::make_pair("Own", u"Mine"), std::make_pair("Body", u"Text")}) {
                Edr_Obj t = TextObject(doc, root, edit.first);
                ASSERT_NE(t, nullptr) << edit.first;
                EXPECT_EQ(Edr_Obj_setText(doc, t, (const uint16_t *)edit.second, 4), 0);
                Edr_Obj_releaseHandle(doc, t);
              }
              Url *t = UrlOf("file://localhost/out.pptx");
              saved = Ppml_Save_callback(ctx, doc, t);
              Url_destroy(t);
            }),
            0);
  ASSERT_EQ(saved, 0);
  std::string xml = SlideXml(dir + "/out.pptx", "ppt/slides/slide1.xml");
  for (const char *text : {"Mine", "Text"}) EXPECT_NE(xml.find(std::string("<a:t>") + text + "</a:t>"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("<a:t>Own</a:t>"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("<a:t>Body</a:t>"), std::string::npos) << xml;
  size_t styles = 0;
  for (size_t at = 0; (at = xml.find(own, at)) != std::string::npos; at += own.size()) styles++;
  EXPECT_EQ(styles, 2u) << xml;
}

// The paragraph object holding obj (claimed), or null.
Edr_Obj ParagraphOf(Edr *doc, Edr_Obj obj) {
  Edr_Obj at = nullptr;
  Edr_Obj_claimHandle(doc, obj, &at);
  for (int i = 0; i < 8 && at != nullptr; i++) {
    if (GroupType(doc, at).rfind("TxLevel-", 0) == 0) return at;
    Edr_Obj parent = nullptr;
    if (Edr_Obj_getParent(doc, at, &parent) != 0) parent = nullptr;
    Edr_Obj_releaseHandle(doc, at);
    at = parent;
  }
  if (at != nullptr) Edr_Obj_releaseHandle(doc, at);
  return nullptr;
}

// An indent made through the editing layer: the paragraph's kept a:pPr
// gives way to one written from the model, with its new level and left
// margin; its runs' and end mark's kept properties, and the other
// paragraph's, stay as they were. A run restyled likewise gets an a:rPr
// written from its rule.
TEST_F(PpmlDomTest, SaveWritesAnIndentedParagraphsLevelAndMargin) {
  const std::string rPr = "<a:rPr lang=\"en-GB\" sz=\"2400\" b=\"1\"/>", end = "<a:endParaRPr lang=\"en-GB\" sz=\"1200\"/>";
  const std::string kept = "<a:pPr marL=\"342900\" indent=\"-342900\"/>";
  std::string body = "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"B\"/><p:cNvSpPr/><p:nvPr><p:ph idx=\"1\"/>"
                     "</p:nvPr></p:nvSpPr>" + std::string(Box) + "<p:txBody><a:bodyPr/><a:p><a:pPr marL=\"342900\" "
                     "indent=\"-342900\" algn=\"r\"/><a:r>" + rPr + "<a:t>One</a:t></a:r>" + end + "</a:p><a:p>" +
                     kept + "<a:r>" + rPr + "<a:t>Two</a:t></a:r></a:p></p:txBody></p:sp>";
  writeDeck({SlidePart(body)}, ThemePart(), "", "", "", "2147483648", {}, MasterTheme());
  // An edit marks the document edited, which posts a notice.
  run([&] { ASSERT_EQ(Event_initialiseWithOptions(ctx, &ctx->events, Event_Flag_Polled), 0); });
  int saved = -1, level = -1, maxLevel = -1;
  EXPECT_EQ(translateDom([&](Edr *doc, Edr_Obj root) {
              Url *src = UrlOf("file://localhost/p.pptx");
              ASSERT_EQ(Edr_setSourceUrl(doc, src), 0);
              Url_destroy(src);
              Edr_Obj t = TextObject(doc, root, "One");
              ASSERT_NE(t, nullptr);
              EXPECT_EQ(Edr_Document_Edit_setIndentLevel(doc, t, 2), 0);
              EXPECT_EQ(Edr_Document_Edit_getIndentLevel(doc, t, &level, &maxLevel), 0);
              Edr_Obj para = ParagraphOf(doc, t);
              ASSERT_NE(para, nullptr);
              EXPECT_EQ(GroupType(doc, para), "TxLevel-3");
              // The left margin moved by 0.4375 inch, from 0.375 inch.
              Edr_Style_Property margin = RuleProperty(doc, para, Edr_StyleP_MarginLeft);
              EXPECT_EQ(margin.type >= 0 ? margin.value.i : -1, 0x6000 + 0x7000);
              Edr_Obj_releaseHandle(doc, para);
              Edr_Obj_releaseHandle(doc, t);
              // A run restyled: its a:rPr is written from its new rule.
              Edr_Obj two = TextObject(doc, root, "Two"), span = nullptr;
              ASSERT_NE(two, nullptr);
              ASSERT_EQ(Edr_Obj_getParent(doc, two, &span), 0);
              Edr_StyleRule *rule = nullptr;
              ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
              Edr_Style_Property q;
              Edr_Style_clearProperty(&q);
              Edr_Style_setPropertyType(&q, Edr_StyleP_FontWeight, Edr_StyleV_Bold);
              EXPECT_EQ(Edr_StyleRule_addProperty(rule, &q), 0);
              Edr_Style_setPropertyType(&q, Edr_StyleP_FontStyle, Edr_StyleV_Italic);
              EXPECT_EQ(Edr_StyleRule_addProperty(rule, &q), 0);
              EXPECT_EQ(Edr_Document_Edit_setStyle(doc, span, &rule, nullptr), 0);
              Edr_Obj_releaseHandle(doc, span);
              Edr_Obj_releaseHandle(doc, two);
              Url *out = UrlOf("file://localhost/out.pptx");
              saved = Ppml_Save_callback(ctx, doc, out);
              Url_destroy(out);
            }),
            0);
  EXPECT_EQ(level, 2);
  EXPECT_EQ(maxLevel, 8);
  ASSERT_EQ(saved, 0);
  std::string xml = SlideXml(dir + "/out.pptx", "ppt/slides/slide1.xml");
  // 0.8125 inch is 742950 EMU, written in steps of 100 rounding halves up.
  EXPECT_NE(xml.find("<a:p><a:pPr marL=\"743000\" algn=\"r\" lvl=\"2\"/><a:r>" + rPr + "<a:t>One</a:t></a:r>" + end +
                     "</a:p><a:p>" + kept + "<a:r><a:rPr i=\"1\" b=\"1\"/><a:t>Two</a:t></a:r></a:p>"),
            std::string::npos)
      << xml;
}

// Text shapes are found in the slide part in the order the model holds
// them: a shape moved before one that precedes it in the part is not found
// after it, and the save fails.
TEST_F(PpmlDomTest, SaveFailsForATextShapeOutOfSourceOrder) {
  auto placeholder = [](const char *id, const char *ph, const char *text) {
    return std::string("<p:sp><p:nvSpPr><p:cNvPr id=\"") + id + "\" name=\"S\"/><p:cNvSpPr/><p:nvPr><p:ph " + ph +
           "/></p:nvPr></p:nvSpPr>" + Box + "<p:txBody><a:bodyPr/><a:p><a:r><a:t>" + text +
           "</a:t></a:r></a:p></p:txBody></p:sp>";
  };
  writeDeck({SlidePart(placeholder("2", "type=\"title\"", "First") + placeholder("3", "idx=\"1\"", "Second"))},
            ThemePart(), "", "", "", "2147483648", {}, MasterTheme());
  for (bool swap : {false, true}) {
    int saved = -1;
    EXPECT_EQ(translateDom([&](Edr *doc, Edr_Obj root) {
                Url *src = UrlOf("file://localhost/p.pptx");
                ASSERT_EQ(Edr_setSourceUrl(doc, src), 0);
                Url_destroy(src);
                std::vector<Edr_Obj> pages = Children(doc, root);
                ASSERT_EQ(pages.size(), 1u);
                std::vector<Edr_Obj> shapes, kids = Children(doc, pages[0]);
                for (Edr_Obj k : kids)
                  if (Edr_getObjectType(k) == Edr_ObjectType_Group && !Edr_Obj_isExcludedFromSearch(doc, k))
                    shapes.push_back(k);
                ASSERT_EQ(shapes.size(), 2u);
                if (swap) EXPECT_EQ(Edr_insertObject(doc, shapes[0], Edr_InsertPosition_Before, shapes[1], nullptr), 0);
                Release(doc, kids);
                Release(doc, pages);
                Url *out = UrlOf("file://localhost/out.pptx");
                saved = Ppml_Save_callback(ctx, doc, out);
                Url_destroy(out);
              }),
              0);
    EXPECT_EQ(saved, swap ? Ppml_Err_MissingElement : 0) << swap;
  }
}

} // namespace

namespace {

// A slide without its own background takes its layout's, else its
// master's, drawn before the slide's shapes.
TEST_F(PpmlDomTest, BackgroundsFallBackToLayoutAndMaster) {
  const std::string bg = "<p:bg><p:bgPr><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill><a:effectLst/></p:bgPr></p:bg>";
  const std::string map = "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\"/>";
  struct Case {
    bool slide, layout, master;
  } cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {false, false, true}};
  for (const Case &c : cases) {
    writeDeck({SlidePart("", "p:sld", "", "", c.slide ? bg : "")}, ThemePart(),
              SlidePart("", "p:sldMaster", "", map, c.master ? bg : ""),
              SlidePart("", "p:sldLayout", "", "", c.layout ? bg : ""), "", "2147483648", {}, MasterTheme());
    int drawn = -1;
    EXPECT_EQ(translateDom([&](Edr *doc, Edr_Obj root) {
                std::vector<Edr_Obj> pages = Children(doc, root);
                if (pages.size() == 1) drawn = countInherited(doc, pages[0]);
                Release(doc, pages);
              }),
              0);
    if (c.slide || c.layout || c.master) {
      EXPECT_GT(drawn, 0) << c.slide << c.layout << c.master;
    } else {
      EXPECT_EQ(drawn, 0);
    }
  }
}

std::string attrOf(NodeMngr_Node *n, const char *name) {
  const char *v = n != nullptr ? NodeMngr_findXmlAttrValue(name, n) : nullptr;
  return v != nullptr ? v : "-";
}

// Colours of the model written as DrawingML colour elements: plain colours
// with their alpha, scheme colours by index (the direct reader's slots
// 12 to 24 by name) with their transforms, nothing for other indexes.
TEST_F(PpmlDomTest, ColoursWrittenFromTheModel) {
  NodeMngr m;
  ASSERT_TRUE(NodeMngr_initialise(&m));
  const char *none[] = {nullptr};
  struct Case {
    int kind; // 0 colour, 1 index
    uint32_t value;
    std::vector<std::pair<int, int>> transforms;
    const char *element, *val, *child, *childVal;
  } cases[] = {
      {0, 0x800000FF, {}, "srgbClr", "FF0000", "alpha", "50196"},
      {0, 0xFF336699, {}, "srgbClr", "996633", nullptr, nullptr},
      {1, 4, {{18, 75000}, {19, 25000}}, "schemeClr", "accent1", "lumMod", "75000"},
      {1, 13, {}, "schemeClr", "accent2", nullptr, nullptr},
      {1, 24, {{0, 1}, {0, 2}}, "schemeClr", "phClr", "alpha", "2"},
      {1, 25, {}, nullptr, nullptr, nullptr, nullptr},
  };
  for (const Case &c : cases) {
    NodeMngr_Node *fill = NodeMngr_createNode(&m, Drml_A("solidFill"), none);
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    if (c.kind == 0) {
      uint8_t rgba[4] = {(uint8_t)c.value, (uint8_t)(c.value >> 8), (uint8_t)(c.value >> 16), (uint8_t)(c.value >> 24)};
      Edr_Style_setPropertyColor(&p, Edr_StyleP_Color, rgba);
    } else {
      Edr_Style_setPropertyColorIndex(&p, Edr_StyleP_Color, (uint16_t)c.value, 255);
      for (auto &t : c.transforms) ASSERT_EQ(Edr_Style_addColorTransform(&p, t.first, t.second), 0);
    }
    ASSERT_EQ(Ppml_Save_Colour_createNode(&m, fill, &p, NodeMngr_LastChild), 0);
    Edr_Style_destroyProperty(&p);
    if (c.element == nullptr) {
      EXPECT_EQ(fill->childCount, 0);
      continue;
    }
    ASSERT_EQ(fill->childCount, 1);
    NodeMngr_Node *e = fill->children[0];
    EXPECT_EQ(e->tagId, Drml_A(c.element));
    EXPECT_EQ(attrOf(e, "val"), c.val);
    if (c.child == nullptr) {
      EXPECT_EQ(e->childCount, 0);
    } else {
      NodeMngr_Node *k = NodeMngr_findChildNode(e, Drml_A(c.child));
      ASSERT_NE(k, nullptr) << c.child;
      EXPECT_EQ(attrOf(k, "val"), c.childVal);
    }
  }
  NodeMngr_finalise(&m);
}

} // namespace

namespace {

// The stroke width the DOM reader gives the first top-level shape of the
// first slide, in 16.16 inches; -1 for none.
int32_t strokeWidth(Edr *doc, Edr_Obj root) {
  int32_t width = -1;
  std::vector<Edr_Obj> pages = Children(doc, root);
  if (pages.empty()) return width;
  for (Edr_Obj k = Edr_getFirstObjectInGroup(pages[0]); k != nullptr && width < 0; k = Edr_getNextObjectInGroup(k)) {
    if (Edr_getObjectType(k) != Edr_ObjectType_Group || Edr_Obj_isExcludedFromSearch(doc, k)) continue;
    for (Edr_Obj o = Edr_getFirstObjectInGroup(k); o != nullptr; o = Edr_getNextObjectInGroup(o)) {
      const Edr_Style_Property *p = Edr_getObjectType(o) == Edr_ObjectType_Style ? Edr_getStyleData(o) : nullptr;
      if (p != nullptr && p->type == Edr_StyleP_KeldaStrokeWidth) width = p->value.i;
    }
  }
  Release(doc, pages);
  return width;
}

// A shape style's line reference takes the width of the theme's line style
// it names; a width of the shape's own outline wins over it.
TEST_F(PpmlDomTest, LineReferenceTakesTheThemesLineWidth) {
  const std::string lines = "<a:lnStyleLst><a:ln w=\"9525\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
                            "</a:ln><a:ln w=\"25400\"/><a:ln w=\"38100\"/></a:lnStyleLst>";
  auto shape = [](const std::string &element, const std::string &ln, const std::string &idx, const std::string &prst) {
    std::string nv = element == "p:cxnSp" ? "<p:nvCxnSpPr><p:cNvPr id=\"5\" name=\"C\"/><p:cNvCxnSpPr/><p:nvPr/></p:nvCxnSpPr>"
                                          : "<p:nvSpPr><p:cNvPr id=\"5\" name=\"S\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>";
    return "<" + element + ">" + nv +
           "<p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/></a:xfrm>"
           "<a:prstGeom prst=\"" + prst + "\"><a:avLst/></a:prstGeom>" + ln + "</p:spPr><p:style><a:lnRef idx=\"" + idx +
           "\"><a:schemeClr val=\"accent1\"/></a:lnRef><a:fillRef idx=\"1\"><a:schemeClr val=\"accent1\"/></a:fillRef>"
           "<a:effectRef idx=\"0\"><a:schemeClr val=\"accent1\"/></a:effectRef><a:fontRef idx=\"minor\">"
           "<a:schemeClr val=\"lt1\"/></a:fontRef></p:style></" + element + ">";
  };
  struct Case {
    const char *element, *ln, *idx, *prst;
    int32_t emu;
  } cases[] = {
      {"p:sp", "", "3", "rect", 38100},
      {"p:sp", "", "1", "ellipse", 9525},
      {"p:cxnSp", "", "2", "line", 25400},
      {"p:cxnSp", "", "3", "straightConnector1", 38100},
      {"p:sp", "<a:ln w=\"12700\"/>", "3", "rect", 12700},
      {"p:cxnSp", "<a:ln w=\"25400\"/>", "1", "line", 25400},
      {"p:sp", "<a:ln><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></a:ln>", "3", "rect", 38100},
  };
  for (const Case &c : cases) {
    writeDeck({SlidePart(shape(c.element, c.ln, c.idx, c.prst))}, ThemePart("", "", lines), "", "", "", "2147483648", {},
              MasterTheme());
    int32_t width = -2;
    EXPECT_EQ(translateDom([&](Edr *doc, Edr_Obj root) { width = strokeWidth(doc, root); }), 0);
    EXPECT_NEAR(width, (int64_t)c.emu * 65536 / 914400, 1) << c.element << " " << c.prst << " " << c.ln << " idx " << c.idx;
  }
}

} // namespace
