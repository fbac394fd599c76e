// Shared by the presentation reader's tests: packages written by Python's
// zipfile into a private engine folder, read through the direct reader,
// and a plain-text listing of what the reader built (the form the corpus
// walker pptx_walk.py prints).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "libraries/drawing/chart/edr_chart.h"
#include "libraries/drawing/edr_drawing.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/files/file.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/tests/url_test_util.h"
#include "libraries/images/image.h"
#include "libraries/images/image_formats.h"
#include "libraries/streams/file_zip.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/ooxml/ooxml_context.h"
#include "libraries/ooxml/tests/opc_fixture.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/presentationml/agent/ooxml_agent.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"

// Builds small packages out of XML strings, runs them through the reader and flattens the
// resulting document into text lines that a test can compare. The string builders feed writeDeck,
// which joins their output into one map of parts and one of relationships; writePackage zips both
// as p.pptx in the test's own folder, and translate opens that file. The built document lives only
// while translate runs, so the listing functions belong inside its look callback. There Sections
// starts the walk and ShapeLines recurses downwards, turning groups into lines. Object handles are
// claimed through Children and given back through Release.
inline const char *PptxNs() {
  return "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
         "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
}

// A theme part whose colour scheme, font scheme and format scheme bodies
// are given (defaults: a plain scheme).
inline std::string ThemePart(const std::string &colours = "", const std::string &fonts = "",
                             const std::string &formats = "") {
  // An empty argument selects the default, and a given one replaces the whole scheme body. Nothing
  // is merged: a test that wants a different accent1 must pass the other colours it needs as well.
  std::string c = colours.empty()
                      ? "<a:dk1><a:srgbClr val=\"000000\"/></a:dk1><a:lt1><a:srgbClr val=\"FFFFFF\"/></a:lt1>"
                        "<a:dk2><a:srgbClr val=\"1F497D\"/></a:dk2><a:lt2><a:srgbClr val=\"EEECE1\"/></a:lt2>"
                        "<a:accent1><a:srgbClr val=\"4F81BD\"/></a:accent1><a:accent2><a:srgbClr val=\"C0504D\"/>"
                        "</a:accent2><a:accent3><a:srgbClr val=\"9BBB59\"/></a:accent3><a:accent4><a:srgbClr "
                        "val=\"8064A2\"/></a:accent4><a:accent5><a:srgbClr val=\"4BACC6\"/></a:accent5><a:accent6>"
                        "<a:srgbClr val=\"F79646\"/></a:accent6><a:hlink><a:srgbClr val=\"0000FF\"/></a:hlink>"
                        "<a:folHlink><a:srgbClr val=\"800080\"/></a:folHlink>"
                      : colours;
  std::string f = fonts.empty() ? "<a:majorFont><a:latin typeface=\"Major\"/></a:majorFont>"
                                  "<a:minorFont><a:latin typeface=\"Minor\"/></a:minorFont>"
                                : fonts;
  // Unlike colours and fonts, formats has no default body, so leaving it empty yields an
  // a:fmtScheme element with no children.
  return std::string("<?xml version=\"1.0\"?><a:theme ") + PptxNs() +
         " name=\"T\"><a:themeElements><a:clrScheme name=\"S\">" + c + "</a:clrScheme><a:fontScheme name=\"F\">" + f +
         "</a:fontScheme><a:fmtScheme name=\"M\">" + formats + "</a:fmtScheme></a:themeElements></a:theme>";
}

// A slide-like part (p:sld, p:sldLayout or p:sldMaster) with the given
// shape tree content and extra children after p:cSld.
inline std::string SlidePart(const std::string &tree, const std::string &root = "p:sld",
                             const std::string &attributes = "", const std::string &after = "",
                             const std::string &before = "") {
  // attributes is appended directly to the namespace text, so it must begin with a space, as in "
  // a=\"1\"". before lands inside p:cSld ahead of the shape tree, while after lands outside
  // p:cSld. root is used for both the opening and the closing tag, so it must be a bare element
  // name.
  return "<?xml version=\"1.0\"?><" + root + " " + PptxNs() + attributes + "><p:cSld>" + before +
         "<p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
         "<p:grpSpPr/>" +
         tree + "</p:spTree></p:cSld>" + after + "</" + root + ">";
}

// One p:sp with a name, an offset and extent (EMU) and more spPr content.
inline std::string Shape(const std::string &name, const std::string &spPr = "", const std::string &more = "",
                         const std::string &nvExtra = "") {
  // Position and size are fixed: 914400 EMU make one inch, so the shape is one inch square, one
  // inch from the left and half an inch from the top. Each shape gets id 9, so tests with several
  // shapes have to tell them apart by name. The strings are inserted as they are, so characters
  // special to XML must already be escaped. nvExtra goes inside p:cNvSpPr, and more follows
  // p:spPr.
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"9\" name=\"" + name + "\"/><p:cNvSpPr>" + nvExtra +
         "</p:cNvSpPr><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"914400\" y=\"457200\"/><a:ext cx=\"914400\" "
         "cy=\"914400\"/></a:xfrm>" +
         spPr + "</p:spPr>" + more + "</p:sp>";
}

// Fixture that gives each test a folder of its own and an engine able to read files, zip packages
// and pictures. A test writes p.pptx with writeDeck or writePackage, then calls translate. Both
// writers use the same file name, so the package written last is the one read.
class PptxTest : public EdrTest {
protected:
  // Path of the private folder without a trailing slash. The part files, make.py and p.pptx are
  // created in it, and TearDown deletes it with everything inside.
  std::string dir;

  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/kelda-pptx-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    // The environment is settled before EdrTest::SetUp so that whatever starts there already sees
    // the private folder. The other two variables are removed because values inherited from the
    // calling shell would otherwise stay in force.
    setenv("KELDA_DIRECTORY", dir.c_str(), 1);
    unsetenv("KELDA_DIRECTORY_RO");
    unsetenv("KELDA_FSROOT");
    EdrTest::SetUp();
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
    // Pictures are read from their parts and decoded.
    run([&] {
      ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers, Pixel_Format_b5g6r5), 0);
      ASSERT_EQ(Image_Formats_initialise(ctx), 0);
      ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerZipFss), 0);
    });
  }

  void TearDown() override {
    // Takes things down in the reverse of SetUp: the zip file system and images inside run, then
    // the plain file system outside it, as they were started. The folder is removed last, once the
    // base class has finished.
    run([&] {
      Fs_finalise(ctx, Fs_Systems_registerZipFss);
      Image_finalise(ctx);
    });
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
    EdrTest::TearDown();
    RunCommand("rm -rf '" + dir + "'");
  }

  // Writes dir/p.pptx: members by name ("/ppt/presentation.xml" ...), and
  // relationship parts from rels: part name -> list of "Id|type|target".
  void writePackage(const std::map<std::string, std::string> &members,
                    const std::map<std::string, std::vector<std::string>> &rels) {
    // Works on a copy, to which the content types, the root relationships and a .rels part per
    // entry of rels are added. These are assigned by name, so they replace a member of the same
    // name passed by the caller.
    std::map<std::string, std::string> files = members;
    files["/[Content_Types].xml"] =
        "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Default Extension=\"png\" ContentType=\"image/png\"/>"
        "<Override PartName=\"/ppt/presentation.xml\" ContentType=\"application/vnd.openxmlformats-"
        "officedocument.presentationml.presentation.main+xml\"/></Types>";
    files["/_rels/.rels"] = "<?xml version=\"1.0\"?><Relationships "
                            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                            "2006/relationships/officeDocument\" Target=\"ppt/presentation.xml\"/></Relationships>";
    for (const auto &r : rels) {
      // Splits at the last slash: "/ppt/slides/slide1.xml" gives the folder "/ppt/slides" and the
      // name "slide1.xml", so its relationships go to "/ppt/slides/_rels/slide1.xml.rels". Part
      // names therefore need their leading slash.
      std::string part = r.first, folder = part.substr(0, part.rfind('/')), name = part.substr(part.rfind('/') + 1);
      std::string text = "<?xml version=\"1.0\"?><Relationships "
                         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
      for (const std::string &line : r.second) {
        // Each entry needs both bars. In "rId1|slide|slides/slide1.xml" a is 4 and b is 10, so the
        // type is the five characters from 5 and the target starts at 11. Later bars stay in the
        // target.
        size_t a = line.find('|'), b = line.find('|', a + 1);
        std::string type = line.substr(a + 1, b - a - 1), target = line.substr(b + 1);
        // A type ending in "!" marks an external target: "hyperlink!" is written as type hyperlink
        // with TargetMode="External". The mark is cut off before the type is joined to its URI.
        std::string mode = type.back() == '!' ? " TargetMode=\"External\"" : "";
        if (!mode.empty()) type.pop_back();
        text += "<Relationship Id=\"" + line.substr(0, a) + "\" Type=\"http://schemas.openxmlformats.org/"
                "officeDocument/2006/relationships/" + type + "\" Target=\"" + target + "\"" + mode + "/>";
      }
      files[folder + "/_rels/" + name + ".rels"] = text + "</Relationships>";
    }
    std::string script = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n";
    int i = 0;
    for (const auto &f : files) {
      // Contents go through numbered files, so no XML has to be quoted inside the Python script.
      // Only the names appear there, between single quotes, and so must not contain one.
      std::string file = dir + "/part" + std::to_string(i++);
      Spit(file, f.second);
      // substr(1) drops the leading slash, because names in the zip are relative:
      // "/ppt/presentation.xml" is stored as "ppt/presentation.xml".
      script += "z.write('" + file + "', '" + f.first.substr(1) + "')\n";
    }
    script += "z.close()\n";
    Spit(dir + "/make.py", script);
    RunCommand("/usr/bin/python3 '" + dir + "/make.py' '" + dir + "/p.pptx'");
  }

  // A package of one master (id masterId, one layout 2147483649) and the
  // given slides (parts /ppt/slides/slideN.xml in order), with the given
  // theme; presentationExtra goes inside p:presentation after the id lists.
  void writeDeck(const std::vector<std::string> &slides, const std::string &theme = ThemePart(),
                 const std::string &master = "", const std::string &layout = "",
                 const std::string &presentationExtra = "", const std::string &masterId = "2147483648",
                 std::map<std::string, std::string> extra = {},
                 std::map<std::string, std::vector<std::string>> extraRels = {}) {
    // The caller's extra parts and relationships come first. Parts of the deck then overwrite
    // extras of the same name, whereas relationships are appended to the caller's lists. Extra
    // relationships must avoid the ids used here: rIdM, rIdT and rIdS1 onwards on the
    // presentation, and rId1 on slides, master and layout.
    std::map<std::string, std::string> m = extra;
    std::map<std::string, std::vector<std::string>> r = extraRels;
    std::string ids;
    // The reference stays valid while the loop adds slide entries to r, since inserting into a
    // std::map does not move its elements.
    std::vector<std::string> &pres = r["/ppt/presentation.xml"];
    pres.push_back("rIdM|slideMaster|slideMasters/slideMaster1.xml");
    // The theme is related to the presentation part, not to the master. An empty theme leaves out
    // both this relationship and the part below.
    if (!theme.empty()) pres.push_back("rIdT|theme|theme/theme1.xml");
    for (size_t i = 0; i < slides.size(); i++) {
      std::string n = std::to_string(i + 1);
      // Slide ids count up from 256, the lowest value the format allows, so the third slide gets
      // id 258 and relationship rIdS3.
      ids += "<p:sldId id=\"" + std::to_string(256 + i) + "\" r:id=\"rIdS" + n + "\"/>";
      pres.push_back("rIdS" + n + "|slide|slides/slide" + n + ".xml");
      m["/ppt/slides/slide" + n + ".xml"] = slides[i];
      r["/ppt/slides/slide" + n + ".xml"].push_back("rId1|slideLayout|../slideLayouts/slideLayout1.xml");
    }
    m["/ppt/presentation.xml"] = std::string("<?xml version=\"1.0\"?><p:presentation ") + PptxNs() +
                                 "><p:sldMasterIdLst><p:sldMasterId id=\"" + masterId +
                                 "\" r:id=\"rIdM\"/></p:sldMasterIdLst><p:sldIdLst>" + ids + "</p:sldIdLst>" +
                                 presentationExtra + "</p:presentation>";
    if (!theme.empty()) m["/ppt/theme/theme1.xml"] = theme;
    // A master passed in is used whole, so it brings its own colour map and layout list. The
    // relationship rId1 to the layout is added in either case, and that is the id its layout list
    // can refer to.
    m["/ppt/slideMasters/slideMaster1.xml"] =
        master.empty() ? SlidePart("", "p:sldMaster", "",
                                   "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\"/>"
                                   "<p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/>"
                                   "</p:sldLayoutIdLst>")
                       : master;
    r["/ppt/slideMasters/slideMaster1.xml"].push_back("rId1|slideLayout|../slideLayouts/slideLayout1.xml");
    m["/ppt/slideLayouts/slideLayout1.xml"] = layout.empty() ? SlidePart("", "p:sldLayout") : layout;
    r["/ppt/slideLayouts/slideLayout1.xml"].push_back("rId1|slideMaster|../slideMasters/slideMaster1.xml");
    writePackage(m, r);
  }

  // Reads path (default dir/p.pptx) through the direct reader; prepare
  // sees the new document before it is read, look before it is destroyed.
  // The reader's result, or the package's open error (negative).
  int translate(std::function<void(Edr *doc, Edr_Obj root)> look = nullptr, const std::string &path = "",
                std::function<void(Edr *doc)> prepare = nullptr) {
    // Stays -1 if an assertion ends the lambda early. The ASSERT macros return from the enclosing
    // function without a value, so they can stand in the void lambda but not in translate itself.
    int result = -1;
    // Copies the given file over dir/p.pptx, replacing a package written earlier in the test, so
    // that both cases open the same URL.
    if (!path.empty()) Spit(dir + "/p.pptx", Slurp(path));
    run([&] {
      Edr *doc = nullptr;
      Edr_Obj root = nullptr;
      ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
      if (prepare) prepare(doc);
      Url *u = UrlOf("file://localhost/p.pptx");
      File *file = nullptr;
      ASSERT_EQ(File_open(u, File_Mode_Read, &file, nullptr, ctx), 0);
      Url_destroy(u);
      Ooxml_Context *ooxml = nullptr;
      int err = Ooxml_Context_create(ctx, file, doc, root, &ooxml);
      if (err == 0) {
        // The reader's own result is passed on unchanged, while a failure to create the context is
        // negated below; a test can thus tell the two apart as long as the reader's codes are not
        // negative.
        result = Presentationml_Direct_translateDoc(ooxml);
        Ooxml_Context_destroy(ooxml);
      } else {
        result = -err;
      }
      File_close(file);
      // Runs after the file is closed and also when the read failed, so look may meet an empty or
      // partly built document and should check before it indexes into lists. Handles it claims
      // must be released before it returns, as the document is destroyed next.
      if (look) look(doc, root);
      Edr_Obj_releaseHandle(doc, root);
      Edr_destroy(doc);
    });
    return result;
  }
};

/* ---- reading the built document back ---- */

// Claimed children of a group, in order (the caller releases them).
inline std::vector<Edr_Obj> Children(Edr *doc, Edr_Obj group) {
  // A failure part way returns the children collected so far, and a group without children gives
  // an empty list. Each handle is stored before its sibling is asked for, so the caller's Release
  // covers them all.
  std::vector<Edr_Obj> out;
  Edr_Obj c = nullptr;
  if (Edr_Obj_getFirstChild(doc, group, &c) != 0) return out;
  while (c != nullptr) {
    out.push_back(c);
    Edr_Obj next = nullptr;
    if (Edr_Obj_getNextSibling(doc, c, &next) != 0) break;
    c = next;
  }
  return out;
}

// Also empties the list, so stale handles can't be used through it and a second call does nothing.
inline void Release(Edr *doc, std::vector<Edr_Obj> &objects) {
  for (Edr_Obj o : objects) Edr_Obj_releaseHandle(doc, o);
  objects.clear();
}

// The text of a string property (the copy it hands out is freed).
inline std::string PropertyText(const Edr_Style_Property *p) {
  uint16_t *text = Edr_Style_getPropertyString(p);
  std::string s = Utf8Of(text);
  Pal_Mem_free(text);
  return s;
}

// Text for a dictionary id. Id 0 gives an empty string, and a failed lookup gives "?", so that a
// bad id shows up in a listing instead of passing for an absent one.
inline std::string DictText(Edr *doc, int32_t id) {
  if (id == 0) return "";
  char *text = nullptr;
  if (Edr_Dict_getCharString(doc, id, &text) != 0 || text == nullptr) return "?";
  std::string s = text;
  Pal_Mem_free(text);
  return s;
}

// The type starts at 0, so an untyped group yields an empty string through DictText. HoldsPreview
// depends on this.
inline std::string GroupType(Edr *doc, Edr_Obj o) {
  int32_t type = 0;
  Edr_Obj_getGroupType(doc, o, &type);
  return DictText(doc, type);
}

// A copy of the first property of type in the group's inline (attr false)
// or attribute rule; type -1 when there is none.
inline Edr_Style_Property RuleProperty(Edr *doc, Edr_Obj o, int32_t type, bool attr = false) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  // Marks the property as not found. Callers test type >= 0, which also separates a stored value
  // of 0 from a missing one.
  p.type = -1;
  Edr_StyleRule *rule = nullptr;
  if ((attr ? Edr_Obj_getGroupAttrStyleRule(doc, o, &rule) : Edr_Obj_getGroupInlineStyleRule(doc, o, &rule)) != 0 ||
      rule == nullptr)
    return p;
  const Edr_Style_Property *found = Edr_StyleRule_getProperty(rule, type);
  // The property is copied before the rule is destroyed, because found is looked up in that rule.
  if (found != nullptr) Edr_Style_copyProperty(&p, found);
  Edr_StyleRule_destroy(rule);
  return p;
}

// A direct colour becomes eight hex digits, its four bytes in stored order. A colour index becomes
// "s" and the low 16 bits: 0x08000004 gives "s4". A property with neither value code gives an
// empty string, which leaves the fill field blank.
inline std::string ColourText(const Edr_Style_Property &p) {
  char text[16] = "";
  if (p.valueCode == Edr_StyleV__Color) {
    const uint8_t *c = Edr_Style_getPropertyColor(&p);
    snprintf(text, sizeof text, "%02X%02X%02X%02X", c[0], c[1], c[2], c[3]);
  } else if (p.valueCode == Edr_StyleV__ColorIndex) {
    snprintf(text, sizeof text, "s%u", (unsigned)(p.value.u & 0xFFFF));
  }
  return text;
}

// The line of one shape group, as the walker prints it.
inline std::string ShapeLine(Edr *doc, Edr_Obj o, int depth) {
  // The fields are depth, type, name, anchor, fill and crop, separated by bars. "0|undefined||h 0
  // 0 1 1||" is an undefined shape at depth 0 with no name, a child anchor, no fill and no crop.
  // HoldsPreview compares against exactly that text, so a change of format here must be made there
  // too.
  std::string line = std::to_string(depth) + "|" + GroupType(doc, o) + "|";
  Edr_Style_Property name = RuleProperty(doc, o, Edr_StyleP_Drawing_wzName);
  if (name.type >= 0) line += PropertyText(&name);
  Edr_Style_destroyProperty(&name);
  line += "|";
  // The client anchor is tried first and marked "c", then the child anchor, marked "h"; both live
  // in the attribute rule. If only the position or only the size is present, the other half prints
  // as "- -".
  for (int child = 0; child < 2; child++) {
    int32_t pos = child ? Edr_StyleP_Drawing_ChildAnchorPos : Edr_StyleP_Drawing_ClientAnchorPos;
    int32_t size = child ? Edr_StyleP_Drawing_ChildAnchorSize : Edr_StyleP_Drawing_ClientAnchorSize;
    Edr_Style_Property p = RuleProperty(doc, o, pos, true), s = RuleProperty(doc, o, size, true);
    if (p.type >= 0 || s.type >= 0) {
      line += child ? "h " : "c ";
      line += p.type >= 0 ? std::to_string(p.value.i) + " " + std::to_string(p.extra.i) : "- -";
      line += " ";
      line += s.type >= 0 ? std::to_string(s.value.i) + " " + std::to_string(s.extra.i) : "- -";
    }
  }
  line += "|";
  Edr_Style_Property fill = RuleProperty(doc, o, Edr_StyleP_Drawing_fillColor);
  line += ColourText(fill);
  Edr_Style_destroyProperty(&fill);
  line += "|";
  const int32_t crops[4] = {Edr_StyleP_Drawing_cropFromLeft, Edr_StyleP_Drawing_cropFromTop,
                            Edr_StyleP_Drawing_cropFromRight, Edr_StyleP_Drawing_cropFromBottom};
  std::string crop;
  bool any = false;
  // The crop field is filled as soon as one side is set, with 0 for the unset ones: a left crop of
  // 100 alone prints "100 0 0 0". With none set it stays empty, so explicit zeros remain visible
  // as "0 0 0 0".
  for (int i = 0; i < 4; i++) {
    Edr_Style_Property c = RuleProperty(doc, o, crops[i]);
    any = any || c.type >= 0;
    crop += (i ? " " : "") + std::to_string(c.type >= 0 ? c.value.i : 0);
  }
  if (any) line += crop;
  return line;
}

// The text of a paragraph group: its runs joined, a line break as "\v",
// the paragraph mark left out.
inline std::string ParagraphText(Edr *doc, Edr_Obj paragraph) {
  std::u16string text;
  std::vector<Edr_Obj> runs = Children(doc, paragraph);
  for (Edr_Obj r : runs) {
    // Text sits two levels down, in the groups below the paragraph; children of other kinds are
    // passed over.
    if (Edr_getObjectType(r) != Edr_ObjectType_Group) continue;
    for (Edr_Obj t = Edr_getFirstObjectInGroup(r); t != nullptr; t = Edr_getNextObjectInGroup(t)) {
      const Edr_Text *data = Edr_getObjectType(t) == Edr_ObjectType_Text ? Edr_getTextData(t) : nullptr;
      for (int32_t i = 0; data != nullptr && i < data->length; i++) {
        char16_t c = (char16_t)data->chars[i];
        // U+2029 is the paragraph mark. Breaks are written as a backslash and a letter, so one
        // paragraph always fills one line of the listing.
        if (c == 0x2029) continue;
        if (c == 0x000B) text += u"\\v";
        else if (c == '\n') text += u"\\n";
        else text += c;
      }
    }
  }
  Release(doc, runs);
  // Utf8Of is given 16-bit units ended by a zero. char16_t and uint16_t are distinct types, hence
  // the copy instead of a pointer cast.
  std::vector<uint16_t> units(text.begin(), text.end());
  units.push_back(0);
  return Utf8Of(units.data());
}

// The group types whose children are listed as paragraphs. ShapeLines prints no line for such a
// body itself.
inline bool IsTextBody(const std::string &type) {
  return type == "TxBody" || type == "TxTitle" || type == "TxOther" || type == "DefaultText";
}

// The paragraphs of a text body: depth|P|level|text.
inline void ParagraphLines(Edr *doc, Edr_Obj body, int depth, std::vector<std::string> &out) {
  std::vector<Edr_Obj> paragraphs = Children(doc, body);
  for (Edr_Obj p : paragraphs) {
    if (Edr_getObjectType(p) != Edr_ObjectType_Group) continue;
    std::string type = GroupType(doc, p);
    // The number after the eight characters of "TxLevel-" counts from 1 and the listing from 0, so
    // "TxLevel-3" prints as 2. Other group types print -1.
    int level = type.rfind("TxLevel-", 0) == 0 ? atoi(type.c_str() + 8) - 1 : -1;
    out.push_back(std::to_string(depth) + "|P|" + std::to_string(level) + "|" + ParagraphText(doc, p));
  }
  Release(doc, paragraphs);
}

// Whether obj or a group within two levels of it is a chart.
inline bool HoldsChart(Edr *doc, Edr_Obj obj, int depth = 0) {
  // Tested before the group check, so a chart object that is not a group is found as well. Depth 0
  // is obj itself and the search ends at depth 2, its grandchildren.
  if (Edr_Chart_getObjectType(doc, obj, nullptr) == 0) return true;
  if (depth >= 2 || Edr_getObjectType(obj) != Edr_ObjectType_Group) return false;
  std::vector<Edr_Obj> kids = Children(doc, obj);
  bool found = false;
  for (Edr_Obj k : kids) found = found || HoldsChart(doc, k, depth + 1);
  Release(doc, kids);
  return found;
}

// Whether obj is the shape an embedded object's preview is drawn in: an
// undefined shape at the slide's origin holding only untyped groups.
inline bool HoldsPreview(Edr *doc, Edr_Obj obj) {
  // Depth 0 is passed only to match the fixed text; the shape's real depth plays no part.
  if (ShapeLine(doc, obj, 0) != "0|undefined||h 0 0 1 1||") return false;
  std::vector<Edr_Obj> kids = Children(doc, obj);
  // A shape without children is no preview, so it keeps its ordinary line.
  bool groups = !kids.empty();
  for (Edr_Obj k : kids) groups = groups && Edr_getObjectType(k) == Edr_ObjectType_Group && GroupType(doc, k).empty();
  Release(doc, kids);
  return groups;
}

// Lists the groups below group depth first, each shape ahead of its children, which get depth + 1.
// Charts and previews are recognised before anything else and end in a single line, so their
// contents never reach the listing.
inline void ShapeLines(Edr *doc, Edr_Obj group, int depth, std::vector<std::string> &out) {
  std::vector<Edr_Obj> kids = Children(doc, group);
  for (Edr_Obj k : kids) {
    if (Edr_getObjectType(k) != Edr_ObjectType_Group) continue;
    std::string type = GroupType(doc, k);
    if (type == "undefined" && HoldsChart(doc, k)) {
      out.push_back(std::to_string(depth) + "|chart|||||"); // a chart's content is the chart reader's
      continue;
    }
    if (type == "undefined" && HoldsPreview(doc, k)) {
      out.push_back(std::to_string(depth) + "|preview|||||"); // a preview's content is the VML reader's
      continue;
    }
    uint32_t id = 0;
    // Only a line whose id is read successfully and is 0 gets skipped. A line with a real id, or
    // one whose id can't be read, is listed like other shapes.
    if (type == "line" && Edr_Drawing_getShapeId(doc, k, &id) == 0 && id == 0) continue; // a table's border
    if (IsTextBody(type)) {
      // Paragraphs take the depth the body would have had, since the body has no line of its own.
      ParagraphLines(doc, k, depth, out);
      continue;
    }
    out.push_back(ShapeLine(doc, k, depth));
    ShapeLines(doc, k, depth + 1, out);
  }
  Release(doc, kids);
}

// Every section of the document (slides in order, then master pages) as
// "section PART" and the lines of its drawing's shapes.
inline std::map<std::string, std::vector<std::string>> Sections(Edr *doc, Edr_Obj root,
                                                                std::vector<std::string> *slideOrder) {
  std::map<std::string, std::vector<std::string>> out;
  auto one = [&](Edr_Obj section) {
    std::string part = Utf8Of(Edr_Drawing_getPartName(section));
    // Creates the entry even if the section has no drawing, so an empty list means the part was
    // there but held no shapes. Sections sharing a part name add to the same list.
    std::vector<std::string> &lines = out[part];
    std::vector<Edr_Obj> drawings = Children(doc, section);
    // Only the first child of the section is read as its drawing, and its shapes start at depth 1.
    if (!drawings.empty()) ShapeLines(doc, drawings[0], 1, lines);
    Release(doc, drawings);
    return part;
  };
  std::vector<Edr_Obj> slides = Children(doc, root);
  for (Edr_Obj s : slides) {
    std::string part = one(s);
    // The returned map is sorted by part name, which puts slide10 before slide2, so the document's
    // slide order is kept only here. Pass null when it doesn't matter.
    if (slideOrder != nullptr) slideOrder->push_back(part);
  }
  Release(doc, slides);
  struct Pages {
    std::vector<Edr_Obj> sections;
  } pages;
  // The callback is a plain function pointer, so its lambda captures nothing and reaches the list
  // through data. It just collects the claimed sections; they are listed after the iteration ends
  // and then released together.
  Edr_iterateMasterPages(
      doc, 2,
      [](Edr *d, Edr_Obj page, int *, void *data) {
        std::vector<Edr_Obj> kids = Children(d, page);
        for (Edr_Obj k : kids) ((Pages *)data)->sections.push_back(k);
        return 0;
      },
      &pages);
  for (Edr_Obj s : pages.sections) one(s);
  Release(doc, pages.sections);
  return out;
}
