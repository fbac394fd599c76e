// The shape selection kind: tapping, moving, resizing, restyling and
// restacking shapes of a slide read from a corpus .ppt (skipped when the
// corpus is absent) and of slides built through the model, with undo and
// redo, and a picture added to a slide from a file URL.
#include <gtest/gtest.h>

#include "libraries/files/url.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "libraries/core/agent_list.h"
#include "libraries/drawing/edr_drawing.h"
#include "libraries/drawing/edr_picture.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/editing/edr_sel_shape.h"
#include "libraries/editing/tests/edit_fixture.h"
#include "libraries/files/file.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/url.h"
#include "libraries/images/image.h"
#include "libraries/images/image_formats.h"
#include "libraries/powerpoint/ppt_reader.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/layout/page_list.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/strings/text/ustring.h"

using namespace edit_test;

namespace {

#ifndef KELDA_CORPUS_DIR
#define KELDA_CORPUS_DIR ""
#endif

std::string corpus(const char *name) { return std::string(KELDA_CORPUS_DIR) + "/" + name; }

Url *fileUrl(const std::string &path) {
  uint16_t *wide = ustrdupchar(("file://root" + path).c_str());
  Url *url = Url_createPrivate(wide);
  Pal_Mem_free(wide);
  return url;
}

// A copy of one of a group's rules (objects found by walking the tree are
// not claimed, so the model's internal getter is used).
Edr_StyleRule *ruleOf(Edr *doc, Edr_Obj obj, int kind) {
  Edr_StyleRule *rule = nullptr;
  Edr_readLockDocument(doc);
  Edr_Internal_Obj_getGroupStyleRule(doc, obj, kind, &rule);
  Edr_readUnlockDocument(doc);
  return rule;
}

bool anchored(Edr *doc, Edr_Obj obj) {
  if (Edr_getObjectType(obj) != Edr_ObjectType_Group) return false;
  Edr_StyleRule *rule = ruleOf(doc, obj, Edr_RuleKind_AttrStyle);
  bool yes = rule != nullptr && Edr_StyleRule_getProperty(rule, Edr_StyleP_Drawing_ClientAnchorPos) != nullptr;
  Edr_StyleRule_destroy(rule);
  return yes;
}

// Hooks as a presentation reader's: every object may be edited, and an
// object inside an anchored shape reports that shape (edit kind 3).
int slideEditable(Edr *doc, Edr_Obj obj, int *ok, void *c) {
  *ok = 1;
  Edr_EditObjData *data = (Edr_EditObjData *)c;
  if (data == nullptr) return 0;
  for (Edr_Obj o = obj; o != nullptr; o = o->parent) {
    if (!anchored(doc, o)) continue;
    data->kind = 3;
    data->second = nullptr;
    data->third = o;
    return Edr_Object_claimReference(doc, o);
  }
  return 0;
}

void installSlideHooks(Edr *doc) {
  Edr_DocumentEditCallbacks hooks = {};
  hooks.editable = 1;
  hooks.isObjEditable = slideEditable;
  hooks.setStyle = setStyle;
  hooks.selectionDefaultUnit = defaultUnitWord;
  Edr_setDocumentEditCallback(doc, &hooks);
}

std::pair<int32_t, int32_t> pairOf(Edr *doc, Edr_Obj shape, int type) {
  Edr_StyleRule *rule = ruleOf(doc, shape, Edr_RuleKind_AttrStyle);
  const Edr_Style_Property *p = rule != nullptr ? Edr_StyleRule_getProperty(rule, type) : nullptr;
  std::pair<int32_t, int32_t> v = p != nullptr ? std::make_pair(p->value.i, p->extra.i) : std::make_pair(-1, -1);
  Edr_StyleRule_destroy(rule);
  return v;
}

// A number of the shape's inline rule; -1 when absent.
int64_t inlineNumber(Edr *doc, Edr_Obj shape, int type) {
  Edr_StyleRule *rule = ruleOf(doc, shape, Edr_RuleKind_InlineStyle);
  const Edr_Style_Property *p = rule != nullptr ? Edr_StyleRule_getProperty(rule, type) : nullptr;
  int64_t v = p != nullptr ? (int64_t)p->value.u : -1;
  Edr_StyleRule_destroy(rule);
  return v;
}

std::string shapeStyle(Edr *doc, const char *query) {
  uint16_t *q = ustrdupchar(query);
  int err = Edr_Sel_getStyle(doc, &q);
  std::string s = err == 0 ? utf8(u16(q)) : "<error " + std::to_string(err) + ">";
  Pal_Mem_free(q);
  return s;
}

int css(Edr *doc, const char *text) {
  uint16_t *w = ustrdupchar(text);
  int err = Edr_Sel_setStyle(doc, w);
  Pal_Mem_free(w);
  return err;
}

Edr_Obj selectedShape(Edr *doc) {
  Edr_Sel *sel = nullptr;
  Edr_Obj shape = nullptr;
  if (Edr_Sel_get(doc, &sel) == 0 && Edr_Sel_shapeData(sel) != nullptr) shape = Edr_Sel_shapeData(sel)->shape;
  Edr_Sel_destroy(doc, sel);
  return shape;
}

int undo(Edr *doc) { return Edr_ChangeSet_switchToVersion(doc, Edr_ChangeSet_getCurrentVersion(doc) - 1); }
int redo(Edr *doc) { return Edr_ChangeSet_switchToVersion(doc, Edr_ChangeSet_getCurrentVersion(doc) + 1); }

// Anchored shapes below obj, in document order; with text: those holding
// text.
void shapesUnder(Edr *doc, Edr_Obj obj, std::vector<Edr_Obj> *out) {
  for (Edr_Obj c = Edr_getFirstObjectInGroup(obj); c != nullptr; c = c->next) {
    if (Edr_getObjectType(c) != Edr_ObjectType_Group) continue;
    if (anchored(doc, c)) out->push_back(c);
    shapesUnder(doc, c, out);
  }
}

Edr_Obj lastTextUnder(Edr_Obj obj) {
  Edr_Obj last = nullptr;
  for (Edr_Obj c = Edr_getFirstObjectInGroup(obj); c != nullptr; c = c->next) {
    if (Edr_getObjectType(c) == Edr_ObjectType_Text) last = c;
    if (Edr_getObjectType(c) == Edr_ObjectType_Group) {
      Edr_Obj l = lastTextUnder(c);
      if (l != nullptr) last = l;
    }
  }
  return last;
}

} // namespace

class ShapeSel : public EditTest {
protected:
  void SetUp() override {
    EditTest::SetUp();
    run([this] {
      ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers, Pixel_Format_b5g6r5), 0);
      ASSERT_EQ(Image_Formats_initialise(ctx), 0);
      ASSERT_EQ(Uconv_initialise(ctx), 0);
    });
  }
  void TearDown() override {
    run([this] {
      Uconv_finalise(ctx);
      Image_finalise(ctx);
    });
    EditTest::TearDown();
  }

  // Reads a corpus .ppt into doc with slide hooks installed.
  int loadPpt(const char *name, Edr *doc, Edr_Obj root) {
    Url *url = fileUrl(corpus(name));
    int err = loadPptUrl(url, doc, root);
    Url_destroy(url);
    return err;
  }
  // Reads the .ppt at url (the document's source from then on) into doc
  // with slide hooks installed.
  int loadPptUrl(Url *url, Edr *doc, Edr_Obj root) {
    DocumentAgent agent = {};
    File *file = nullptr;
    int err = Edr_setSourceUrl(doc, url);
    if (err == 0) err = DA_Ppt_initialise(ctx, &agent);
    if (err == 0) err = File_open(url, File_Mode_Read, &file, nullptr, ctx);
    if (err == 0) err = agent.translate(ctx, &agent, nullptr, file, doc, root);
    if (agent.finalise != nullptr) agent.finalise(ctx, &agent);
    if (err == 0) installSlideHooks(doc);
    return err;
  }
};

// The tap cycle on a text shape of a slide: a tap while text is selected
// ends the selection, the next selects the shape, the one after puts a
// caret in front of the shape's final paragraph mark.
TEST_F(ShapeSel, TapsOnACorpusSlideShape) {
  if (access(corpus("ppt/basic_test_ppt_file.ppt").c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(loadPpt("ppt/basic_test_ppt_file.ppt", doc, root), 0);
    std::vector<Edr_Obj> shapes;
    Edr_Obj slide = Edr_getSectionGroup(doc, 0);
    ASSERT_NE(slide, nullptr);
    shapesUnder(doc, slide, &shapes);
    Edr_Obj shape = nullptr, text = nullptr;
    for (Edr_Obj s : shapes)
      if ((text = lastTextUnder(s)) != nullptr) {
        shape = s;
        break;
      }
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(selectRange(doc, text, 0, text, 0), 0);

    ASSERT_EQ(Edr_Sel_select(doc, text, 0, 0, nullptr, 0, Edr_Sel_Mode_Auto), 0);
    EXPECT_FALSE(Edr_Sel_exists(doc));
    ASSERT_EQ(Edr_Sel_select(doc, text, 0, 0, nullptr, 0, Edr_Sel_Mode_Auto), 0);
    EXPECT_EQ(selectedShape(doc), shape);
    uint32_t bits = 0;
    ASSERT_EQ(Edr_Sel_getCapabilities(doc, &bits), 0);
    EXPECT_EQ(bits & 0x31BC, 0x31BCu);
    ASSERT_EQ(Edr_Sel_select(doc, text, 0, 0, nullptr, 0, Edr_Sel_Mode_Auto), 0);
    Pos p = current(doc);
    EXPECT_EQ(p.first, text);
    EXPECT_EQ(p.start, 0);
    EXPECT_EQ(p.last, text);
    Edr_Obj_releaseHandle(doc, slide);
  });
}

// Moving and resizing a slide shape write its anchor (y measured upward is
// stored downward); undo gives back the old anchor step by step, redo the
// new one. Restyling sets the fill and line switches and is undone too.
TEST_F(ShapeSel, MovesResizesAndRestylesACorpusShapeWithUndo) {
  if (access(corpus("ppt/basic_test_ppt_file.ppt").c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(loadPpt("ppt/basic_test_ppt_file.ppt", doc, root), 0);
    std::vector<Edr_Obj> shapes;
    Edr_Obj slide = Edr_getSectionGroup(doc, 0);
    shapesUnder(doc, slide, &shapes);
    ASSERT_FALSE(shapes.empty());
    Edr_Obj shape = shapes[0];
    auto pos0 = pairOf(doc, shape, Edr_StyleP_Drawing_ClientAnchorPos);
    auto size0 = pairOf(doc, shape, Edr_StyleP_Drawing_ClientAnchorSize);
    Edr_Sel *sel = nullptr;
    ASSERT_EQ(Edr_Sel_Internal_createShapeSelection(doc, shape, Edr_Sel_Shape_Slide, &sel), 0);
    ASSERT_EQ(Edr_Sel_set(doc, sel), 0);
    int v0 = Edr_ChangeSet_getCurrentVersion(doc);

    ASSERT_EQ(Edr_Sel_setPosition(doc, 2 << 16, -(3 << 16)), 0);
    EXPECT_EQ(pairOf(doc, shape, Edr_StyleP_Drawing_ClientAnchorPos), std::make_pair(0x20000, 0x30000));
    EXPECT_EQ(pairOf(doc, shape, Edr_StyleP_Drawing_ClientAnchorSize), size0);
    ASSERT_EQ(Edr_Sel_setDimensions(doc, 1 << 16, 5 << 15), 0);
    EXPECT_EQ(pairOf(doc, shape, Edr_StyleP_Drawing_ClientAnchorSize), std::make_pair(0x10000, 0x28000));
    EXPECT_EQ(Edr_ChangeSet_getCurrentVersion(doc), v0 + 2);

    ASSERT_EQ(undo(doc), 0);
    EXPECT_EQ(pairOf(doc, shape, Edr_StyleP_Drawing_ClientAnchorSize), size0);
    EXPECT_EQ(pairOf(doc, shape, Edr_StyleP_Drawing_ClientAnchorPos), std::make_pair(0x20000, 0x30000));
    ASSERT_EQ(undo(doc), 0);
    EXPECT_EQ(pairOf(doc, shape, Edr_StyleP_Drawing_ClientAnchorPos), pos0);
    ASSERT_EQ(redo(doc), 0);
    ASSERT_EQ(redo(doc), 0);
    EXPECT_EQ(pairOf(doc, shape, Edr_StyleP_Drawing_ClientAnchorSize), std::make_pair(0x10000, 0x28000));

    // Fill and line switches: the use bit stays, the drawn bit follows
    // the colour's alpha; the gradient goes.
    ASSERT_EQ(css(doc, "fill-color:transparent"), 0);
    int64_t fill = inlineNumber(doc, shape, Edr_StyleP_Drawing_fNoFillHitTest);
    EXPECT_EQ(fill & 0x100010, 0x100000);
    ASSERT_EQ(css(doc, "fill-color:#204080"), 0);
    EXPECT_EQ(inlineNumber(doc, shape, Edr_StyleP_Drawing_fNoFillHitTest) & 0x100010, 0x100010);
    EXPECT_EQ(inlineNumber(doc, shape, Edr_StyleP_KeldaGradient), -1);
    ASSERT_EQ(css(doc, "line-width:1pt; line-opacity:50%"), 0);
    EXPECT_EQ(inlineNumber(doc, shape, Edr_StyleP_Drawing_lineWidth), 12700);
    EXPECT_EQ(inlineNumber(doc, shape, Edr_StyleP_Drawing_lineOpacity), 0x8000);
    EXPECT_EQ(inlineNumber(doc, shape, Edr_StyleP_Drawing_fNoLineDrawDash) & 0x80008, 0x80008);
    // An opacity that is not a percentage is refused.
    ASSERT_EQ(css(doc, "line-opacity:0.25"), 0);
    EXPECT_EQ(inlineNumber(doc, shape, Edr_StyleP_Drawing_lineOpacity), 0x8000);
    ASSERT_EQ(css(doc, "shape-rotation:90"), 0);
    EXPECT_EQ(shapeStyle(doc, "fill-color,shape-rotation,line-width"),
              "fill-color:#204080; shape-rotation:90.00deg; line-width:12700");
    EXPECT_EQ(shapeStyle(doc, "shape-zorder,FILL-COLOR"), "shape-zorder:none; fill-color:#204080");

    ASSERT_EQ(undo(doc), 0); // the rotation
    EXPECT_EQ(shapeStyle(doc, "shape-rotation"), "shape-rotation:none");
    ASSERT_EQ(undo(doc), 0); // the line
    EXPECT_EQ(inlineNumber(doc, shape, Edr_StyleP_Drawing_lineWidth), -1);
    Edr_Obj_releaseHandle(doc, slide);
  });
}

// The real path: a corpus slide's shape moved, resized and restyled
// through the shape kind, saved by the presentation saver and read again:
// the saved file gives the shape its new box and fill.
TEST_F(ShapeSel, AMovedCorpusShapeSavesWithItsNewBox) {
  std::string source = corpus("ppt/basic_test_ppt_file.ppt");
  if (access(source.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  char tmpl[] = "/tmp/kelda-ppt-edit-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  ASSERT_EQ(system(("cp '" + source + "' '" + dir + "/in.ppt'").c_str()), 0);
  // The saver writes its temporary file beside the target, in the
  // engine's file folder.
  run([&] {
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
    setenv("KELDA_DIRECTORY", dir.c_str(), 1);
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
  });
  auto load = [&](Edr *doc, Edr_Obj root, const char *name) {
    Url *url = Url_createFromUtf8(name);
    int err = loadPptUrl(url, doc, root);
    Url_destroy(url);
    return err;
  };
  size_t index = 0;
  std::pair<int32_t, int32_t> pos, size;
  int saved = -1;
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(load(doc, root, "file:///in.ppt"), 0);
    std::vector<Edr_Obj> shapes;
    Edr_Obj slide = Edr_getSectionGroup(doc, 0);
    shapesUnder(doc, slide, &shapes);
    ASSERT_FALSE(shapes.empty());
    index = shapes.size() - 1;
    Edr_Obj shape = shapes[index];
    Edr_Sel *sel = nullptr;
    ASSERT_EQ(Edr_Sel_Internal_createShapeSelection(doc, shape, Edr_Sel_Shape_Slide, &sel), 0);
    ASSERT_EQ(Edr_Sel_set(doc, sel), 0);
    ASSERT_EQ(Edr_Sel_setPosition(doc, 1 << 16, -(2 << 16)), 0);
    ASSERT_EQ(Edr_Sel_setDimensions(doc, 3 << 15, 1 << 16), 0);
    ASSERT_EQ(css(doc, "fill-color:#204080"), 0);
    pos = pairOf(doc, shape, Edr_StyleP_Drawing_ClientAnchorPos);
    size = pairOf(doc, shape, Edr_StyleP_Drawing_ClientAnchorSize);
    EXPECT_EQ(pos, std::make_pair(0x10000, 0x20000));
    Url *out = Url_createFromUtf8("file:///out.ppt");
    saved = Edr_saveAs(ctx, doc, out);
    Url_destroy(out);
    Edr_Obj_releaseHandle(doc, slide);
  });
  ASSERT_EQ(saved, 0);
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(load(doc, root, "file:///out.ppt"), 0);
    std::vector<Edr_Obj> shapes;
    Edr_Obj slide = Edr_getSectionGroup(doc, 0);
    shapesUnder(doc, slide, &shapes);
    ASSERT_GT(shapes.size(), index);
    Edr_Obj shape = shapes[index];
    // The file keeps master units (576 an inch): the box comes back within
    // one of them.
    auto near = [](std::pair<int32_t, int32_t> a, std::pair<int32_t, int32_t> b) {
      return std::abs(a.first - b.first) <= 114 && std::abs(a.second - b.second) <= 114;
    };
    auto pos2 = pairOf(doc, shape, Edr_StyleP_Drawing_ClientAnchorPos);
    auto size2 = pairOf(doc, shape, Edr_StyleP_Drawing_ClientAnchorSize);
    EXPECT_TRUE(near(pos2, pos)) << pos2.first << "," << pos2.second;
    EXPECT_TRUE(near(size2, size)) << size2.first << "," << size2.second;
    Edr_Sel *sel = nullptr;
    ASSERT_EQ(Edr_Sel_Internal_createShapeSelection(doc, shape, Edr_Sel_Shape_Slide, &sel), 0);
    ASSERT_EQ(Edr_Sel_set(doc, sel), 0);
    EXPECT_EQ(shapeStyle(doc, "fill-color"), "fill-color:#204080");
    Edr_Obj_releaseHandle(doc, slide);
  });
  ASSERT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

// Slides built through the model: three shapes side by side in a shape
// tree, hooks reporting each as a slide shape.
class ModelSlide : public ShapeSel {
protected:
  struct Slide {
    Edr_Obj tree;
    std::vector<Edr_Obj> shapes;
  };

  static Edr_Obj newShape(Edr *doc, Edr_Obj parent, bool anchor) {
    Edr_Obj g = nullptr;
    EXPECT_EQ(Edr_Primitive_group(doc, parent, Edr_InsertPosition_LastChild, 0, &g), 0);
    if (anchor) {
      Edr_StyleRule *rule = nullptr;
      EXPECT_EQ(Edr_StyleRule_create(&rule), 0);
      Edr_Style_Property p;
      Edr_Style_clearProperty(&p);
      Edr_Style_setPropertyPosition(&p, Edr_StyleP_Drawing_ClientAnchorPos, Edr_StyleV__PositionedOrigins, 1 << 16,
                                    1 << 16);
      EXPECT_EQ(Edr_StyleRule_addProperty(rule, &p), 0);
      Edr_Style_setPropertyPosition(&p, Edr_StyleP_Drawing_ClientAnchorSize, Edr_StyleV__PositionedOrigins, 2 << 16,
                                    1 << 16);
      EXPECT_EQ(Edr_StyleRule_addProperty(rule, &p), 0);
      EXPECT_EQ(Edr_Obj_setGroupAttrStyleRule(doc, g, rule), 0);
    }
    // The handle stays claimed: the document releases it.
    return g;
  }

  // section > drawing > [background] > shape tree > shapes a, b, c.
  static Slide build(Edr *doc, Edr_Obj root, bool background = false) {
    Slide s;
    EXPECT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
    EXPECT_EQ(Edr_DrawingInfo_create(doc, nullptr, 0), 0);
    Edr_Obj section = newShape(doc, root, false);
    Edr_Obj drawing = newShape(doc, section, false);
    if (background) {
      Edr_Obj bg = newShape(doc, drawing, false);
      int32_t id = 0;
      EXPECT_EQ(Edr_Dict_addCharString(doc, "Background", &id), 0);
      EXPECT_EQ(Edr_Obj_setGroupStyle(doc, bg, id), 0);
    }
    s.tree = newShape(doc, drawing, false);
    for (int i = 0; i < 3; i++) s.shapes.push_back(newShape(doc, s.tree, true));
    installSlideHooks(doc);
    return s;
  }

  static std::string order(const Slide &s) {
    std::string o;
    for (Edr_Obj c = Edr_getFirstObjectInGroup(s.tree); c != nullptr; c = c->next)
      for (size_t i = 0; i < s.shapes.size(); i++)
        if (c == s.shapes[i]) o += (char)('a' + i);
    return o;
  }

  // A picture of 2 by 1 inches (its attribute rule).
  static void sizePicture(Edr *doc, Edr_Obj picture) {
    Edr_StyleRule *rule = nullptr;
    ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    Edr_Style_setPropertyLength(&p, Edr_StyleP_Width, 2 << 16);
    ASSERT_EQ(Edr_StyleRule_addProperty(rule, &p), 0);
    Edr_Style_setPropertyLength(&p, Edr_StyleP_Height, 1 << 16);
    ASSERT_EQ(Edr_StyleRule_addProperty(rule, &p), 0);
    ASSERT_EQ(Edr_Obj_setGroupAttrStyleRule(doc, picture, rule), 0);
  }

  static int selectShape(Edr *doc, Edr_Obj shape) {
    Edr_Sel *sel = nullptr;
    int err = Edr_Sel_Internal_createShapeSelection(doc, shape, Edr_Sel_Shape_Slide, &sel);
    if (err == 0) err = Edr_Sel_set(doc, sel);
    return err;
  }
};

// Stacking commands move a shape among its siblings, or leave the order
// alone at the corresponding end; each move is undone.
TEST_F(ModelSlide, RestacksAmongSiblings) {
  struct Case {
    int shape;
    const char *value;
    const char *order;
  } cases[] = {
      {2, "front", "abc"},    {0, "front", "bca"},  {0, "back", "abc"},       {2, "back", "cab"},
      {2, "forwards", "abc"}, {0, "forwards", "bac"}, {0, "backwards", "abc"}, {0, "sideways", "abc"},
      {2, "backwards", "acb"},
  };
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Slide s = build(doc, root);
    for (const Case &c : cases) {
      ASSERT_EQ(selectShape(doc, s.shapes[c.shape]), 0);
      ASSERT_EQ(css(doc, ("shape-zorder:" + std::string(c.value)).c_str()), 0) << c.value;
      EXPECT_EQ(order(s), c.order) << c.shape << " " << c.value;
      if (order(s) != "abc") {
        ASSERT_EQ(undo(doc), 0);
        EXPECT_EQ(order(s), "abc") << c.shape << " " << c.value;
      }
    }
  });
}

// Reading style of a shape without an inline rule, deleting a shape with
// undo, and a shape without anchor properties refusing moves.
TEST_F(ModelSlide, EdgesOfStyleDeletionAndAnchors) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Slide s = build(doc, root);
    ASSERT_EQ(selectShape(doc, s.shapes[1]), 0);
    EXPECT_EQ(shapeStyle(doc, "line-color,shape-rotation"), "none:none");

    ASSERT_EQ(Edr_ChangeSet_startTransaction(doc), 0);
    ASSERT_EQ(Edr_Sel_deleteSelection(doc), 0);
    Edr_ChangeSet_stopTransaction(doc);
    EXPECT_FALSE(Edr_Sel_exists(doc));
    EXPECT_EQ(order(s), "ac");
    ASSERT_EQ(undo(doc), 0);
    EXPECT_EQ(order(s), "abc");

    Edr_Obj bare = newShape(doc, s.tree, false);
    ASSERT_EQ(selectShape(doc, bare), 0);
    EXPECT_EQ(Edr_Sel_setPosition(doc, 0, 0), Error_Edit_NotSupported);
    EXPECT_EQ(Edr_Sel_setDimensions(doc, 1 << 16, 1 << 16), Error_Edit_NotSupported);

    // A second tap on a shape without text ends the selection.
    ASSERT_EQ(Edr_Sel_select(doc, s.shapes[0], 0, 0, nullptr, 0, Edr_Sel_Mode_Auto), 0);
    ASSERT_EQ(Edr_Sel_select(doc, s.shapes[0], 0, 0, nullptr, 0, Edr_Sel_Mode_Auto), 0);
    EXPECT_EQ(selectedShape(doc), s.shapes[0]);
    ASSERT_EQ(Edr_Sel_select(doc, s.shapes[0], 0, 0, nullptr, 0, Edr_Sel_Mode_Auto), 0);
    EXPECT_FALSE(Edr_Sel_exists(doc));
  });
}

// The frame a bounds request gives: the change of the drawn box, its axes
// exchanged for a shape on its side, centred on the requested box, at
// least 1 by 1.
TEST(ShapeGeometry, BoundsFrame) {
  const int32_t In = 1 << 16;
  struct Case {
    int32_t rotation;
    int32_t x, y, w, h, drawnW, drawnH; // request and drawn box
    int32_t posX, posY, sizeW, sizeH;   // the frame (was 2 x 1 at (1, 1))
  } cases[] = {
      {0, 0, 0, 4 * In, 2 * In, 2 * In, In, 0, 0, 4 * In, 2 * In},
      {0, In, -2 * In, 2 * In, In, 2 * In, In, In, 2 * In, 2 * In, In},
      {90 * In, 0, 0, 4 * In, 2 * In, 2 * In, In, In / 2, -In / 2, 3 * In, 3 * In},
      {-90 * In, 0, 0, 4 * In, 2 * In, 2 * In, In, In / 2, -In / 2, 3 * In, 3 * In},
      {45 * In, 0, 0, 4 * In, 2 * In, 2 * In, In, 0, 0, 4 * In, 2 * In},
      {0, 0, 0, 0, 0, 10 * In, 10 * In, 0, 0, 1, 1},
  };
  for (const Case &c : cases) {
    int32_t pos[2] = {In, In}, size[2] = {2 * In, In};
    Edr_Sel_Shape_boundsFrame(pos, size, c.rotation, c.x, c.y, c.w, c.h, c.drawnW, c.drawnH);
    EXPECT_EQ(pos[0], c.posX) << c.rotation;
    EXPECT_EQ(pos[1], c.posY) << c.rotation;
    EXPECT_EQ(size[0], c.sizeW) << c.rotation;
    EXPECT_EQ(size[1], c.sizeH) << c.rotation;
  }
}

TEST(ShapeGeometry, LineWidthInQuarterPoints) {
  EXPECT_EQ(Edr_Sel_Shape_lineWidthEmu(910), 12700); // one point
  EXPECT_EQ(Edr_Sel_Shape_lineWidthEmu(0), 0);
  EXPECT_EQ(Edr_Sel_Shape_lineWidthEmu(65536), 914400 - 914400 % 3175); // one inch
  EXPECT_EQ(Edr_Sel_Shape_lineWidthEmu(INT32_MAX), INT32_MAX);       // saturated, not wrapped
}

// A slide not laid out yet has no page size: the error comes back and
// nothing is added; a document that is no presentation answers 9.
TEST_F(ModelSlide, AddsNoPictureWithoutAPage) {
  std::string png = corpus("png/F-exif-chunk-early.png");
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Slide s = build(doc, root, true);
    Url *url = fileUrl(png);
    EXPECT_EQ(Edr_Sel_addImageToSlideFromUrl(doc, url, 1 << 16, 2 << 16, 0), Error_Edit_NotSupported);
    ASSERT_EQ(Edr_setDocType(doc, 305), 0);
    EXPECT_NE(Edr_Sel_addImageToSlideFromUrl(doc, url, 1 << 16, 2 << 16, 0), 0);
    EXPECT_EQ(Edr_Sel_addImageToSlideFromUrl(doc, url, 1 << 16, 2 << 16, 7), 0); // no such slide
    Url_destroy(url);
    EXPECT_EQ(order(s), "abc");
    EXPECT_EQ(s.shapes[2]->next, nullptr);
  });
}

// On a corpus slide of 10 by 7.5 inches a 2-by-1-inch picture is framed at
// (4, 3.25) inches, after the slide's own shapes.
TEST_F(ShapeSel, AddsAPictureToACorpusSlide) {
  std::string png = corpus("png/F-exif-chunk-early.png");
  if (access(png.c_str(), R_OK) != 0 || access(corpus("ppt/basic_test_ppt_file.ppt").c_str(), R_OK) != 0)
    GTEST_SKIP() << "no corpus";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(loadPpt("ppt/basic_test_ppt_file.ppt", doc, root), 0);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    float pageH = 0, pageW = 0;
    ASSERT_EQ(Edr_Layout_getDocumentSize(doc, 0, 0, &pageH, &pageW), 0);
    EXPECT_EQ(pageW, 10.0f);
    EXPECT_EQ(pageH, 7.5f);
    Url *url = fileUrl(png);
    ASSERT_EQ(Edr_Sel_addImageToSlideFromUrl(doc, url, 1 << 16, 2 << 16, 0), 0);
    Url_destroy(url);
    Edr_Obj added = selectedShape(doc);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(pairOf(doc, added, Edr_StyleP_Drawing_ClientAnchorPos), std::make_pair(4 << 16, 13 << 14));
    EXPECT_EQ(added->next, nullptr);
    EXPECT_EQ(pairOf(doc, added, Edr_StyleP_Drawing_ClientAnchorSize), std::make_pair(2 << 16, 1 << 16));
    EXPECT_EQ(inlineNumber(doc, added, Edr_StyleP_Drawing_pib), (int64_t)Edr_Drawing_getBlipCount(doc));
    EXPECT_EQ(inlineNumber(doc, added, Edr_StyleP_Drawing_fLockAgainstGrouping), 0x800080);
    // The slide's shapes come before it in the same tree.
    std::vector<Edr_Obj> shapes;
    shapesUnder(doc, added->parent, &shapes);
    EXPECT_GT(shapes.size(), 1u);
    EXPECT_EQ(shapes.back(), added);
    // Undone, the picture leaves the slide.
    Edr_Obj tree = added->parent;
    ASSERT_EQ(undo(doc), 0);
    shapes.clear();
    shapesUnder(doc, tree, &shapes);
    EXPECT_NE(shapes.back(), added);
  });
}

// Dragging a shape: dropped on its own slide it moves (its centre to the
// drop point, no copy); dropped on another slide a copy lands there and
// the dragged shape stays. Undo takes the copy away.
TEST_F(ShapeSel, DropsADraggedShapeOnItsOwnAndAnotherSlide) {
  if (access(corpus("ppt/basic_test_ppt_file.ppt").c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(loadPpt("ppt/basic_test_ppt_file.ppt", doc, root), 0);
    Edr_Obj slides[2] = {Edr_getSectionGroup(doc, 0), Edr_getSectionGroup(doc, 1)};
    ASSERT_NE(slides[1], nullptr);
    std::vector<Edr_Obj> on0, on1;
    shapesUnder(doc, slides[0], &on0);
    shapesUnder(doc, slides[1], &on1);
    ASSERT_FALSE(on0.empty());
    Edr_Obj shape = on0[0];
    auto size = pairOf(doc, shape, Edr_StyleP_Drawing_ClientAnchorSize);
    const int32_t In = 1 << 16;

    Edr_Sel *sel = nullptr;
    ASSERT_EQ(Edr_Sel_Internal_createShapeSelection(doc, shape, Edr_Sel_Shape_Slide, &sel), 0);
    ASSERT_EQ(Edr_Sel_set(doc, sel), 0);
    Edr *snippet = nullptr;
    ASSERT_EQ(Edr_Sel_copySelection(doc, &snippet, 2), 0);
    int pasted = 0;
    ASSERT_EQ(Edr_Sel_pasteClip(doc, snippet, 0, 0, 5 * In, -2 * In, &pasted), 0);
    Edr_destroy(snippet);
    EXPECT_EQ(pasted, 1);
    EXPECT_EQ(selectedShape(doc), shape);
    EXPECT_EQ(pairOf(doc, shape, Edr_StyleP_Drawing_ClientAnchorPos),
              std::make_pair(5 * In - size.first / 2, 2 * In - size.second / 2));
    std::vector<Edr_Obj> now;
    shapesUnder(doc, slides[0], &now);
    EXPECT_EQ(now.size(), on0.size());

    ASSERT_EQ(Edr_Sel_copySelection(doc, &snippet, 2), 0);
    ASSERT_EQ(Edr_Sel_pasteClip(doc, snippet, 0, 1, 3 * In, -4 * In, &pasted), 0);
    Edr_destroy(snippet);
    Edr_Obj copy = selectedShape(doc);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, shape);
    now.clear();
    shapesUnder(doc, slides[1], &now);
    ASSERT_EQ(now.size(), on1.size() + 1);
    EXPECT_EQ(now.back(), copy);
    EXPECT_EQ(pairOf(doc, copy, Edr_StyleP_Drawing_ClientAnchorPos),
              std::make_pair(3 * In - size.first / 2, 4 * In - size.second / 2));
    EXPECT_EQ(pairOf(doc, copy, Edr_StyleP_Drawing_ClientAnchorSize), size);
    now.clear();
    shapesUnder(doc, slides[0], &now);
    EXPECT_EQ(now.size(), on0.size());

    ASSERT_EQ(undo(doc), 0);
    now.clear();
    shapesUnder(doc, slides[1], &now);
    EXPECT_EQ(now.size(), on1.size());
    Edr_Obj_releaseHandle(doc, slides[0]);
    Edr_Obj_releaseHandle(doc, slides[1]);
  });
}

// A positioned picture of a word-processing document (edit kind 2): a tap
// selects it, moves place its picture on the page (top measured
// downward), resizes size it, and a second tap keeps the selection.
TEST_F(ModelSlide, MovesAndSizesAPositionedPicture) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Obj section = newShape(doc, root, false);
    Edr_Obj holder = newShape(doc, section, false);
    Edr_Obj picture = newShape(doc, holder, false);
    sizePicture(doc, picture);
    Edr_DocumentEditCallbacks hooks = {};
    hooks.editable = 1;
    hooks.isObjEditable = [](Edr *d, Edr_Obj obj, int *ok, void *c) {
      *ok = 1;
      Edr_EditObjData *data = (Edr_EditObjData *)c;
      if (data == nullptr) return 0;
      // A tap on the picture reports the object holding it.
      Edr_Obj shape = obj->parent;
      data->kind = 2;
      data->third = shape;
      return Edr_Object_claimReference(d, shape);
    };
    Edr_setDocumentEditCallback(doc, &hooks);

    ASSERT_EQ(Edr_Sel_select(doc, picture, 0, 0, nullptr, 0, Edr_Sel_Mode_Auto), 0);
    ASSERT_EQ(selectedShape(doc), holder);
    ASSERT_EQ(Edr_Sel_select(doc, picture, 0, 0, nullptr, 0, Edr_Sel_Mode_Auto), 0);
    EXPECT_EQ(selectedShape(doc), holder);
    uint32_t bits = 0;
    ASSERT_EQ(Edr_Sel_getCapabilities(doc, &bits), 0);
    EXPECT_EQ(bits & 0x219C, 0x219Cu);

    ASSERT_EQ(Edr_Sel_setBounds(doc, 1 << 16, -(2 << 16), 3 << 16, 4 << 16), 0);
    int vertical = 0, horizontal = 0;
    int32_t top = 0, left = 0, width = 0, height = 0;
    ASSERT_EQ(Edr_Obj_getPicturePosition(doc, picture, &vertical, &horizontal, &top, &left), 0);
    EXPECT_EQ(vertical, Edr_StyleV_Page);
    EXPECT_EQ(horizontal, Edr_StyleV_Page);
    EXPECT_EQ(top, 2 << 16);
    EXPECT_EQ(left, 1 << 16);
    ASSERT_EQ(Edr_Obj_getPictureSize(doc, picture, &width, &height), 0);
    EXPECT_EQ(width, 3 << 16);
    EXPECT_EQ(height, 4 << 16);

    // Sizes given as style text: a plain number is pixels at 96 to the
    // inch, a length stands as it is, and a side not given keeps its size.
    ASSERT_EQ(css(doc, "-kelda-width:96"), 0);
    ASSERT_EQ(Edr_Obj_getPictureSize(doc, picture, &width, &height), 0);
    EXPECT_EQ(width, 1 << 16);
    EXPECT_EQ(height, 4 << 16);
    ASSERT_EQ(css(doc, "-KELDA-HEIGHT:2in; -kelda-width:48"), 0);
    ASSERT_EQ(Edr_Obj_getPictureSize(doc, picture, &width, &height), 0);
    EXPECT_EQ(width, 1 << 15);
    EXPECT_EQ(height, 2 << 16);
  });
}

// A positioned picture copied from one document and dropped on a laid-out
// page of another goes into the paragraph nearest the drop point, its
// picture placed there, and is selected; undo takes it out again.
TEST_F(ModelSlide, DropsAPositionedPictureIntoTheNearestParagraph) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Paras paras(doc, root, {"first paragraph of the page", "second paragraph"});
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    Edr *src = nullptr;
    Edr_Obj srcRoot = nullptr;
    ASSERT_EQ(Edr_create(ctx, &src, &srcRoot), 0);
    Edr_Obj holder = newShape(src, newShape(src, srcRoot, false), false);
    Edr_Obj picture = newShape(src, holder, false);
    sizePicture(src, picture);
    Edr_Sel *sel = nullptr;
    ASSERT_EQ(Edr_Sel_Internal_createShapeSelection(src, holder, Edr_Sel_Shape_Positioned, &sel), 0);
    ASSERT_EQ(Edr_Sel_set(src, sel), 0);
    Edr *snippet = nullptr;
    ASSERT_EQ(Edr_Sel_copySelection(src, &snippet, 0), 0);

    const int32_t In = 1 << 16;
    int pasted = 0;
    int v0 = Edr_ChangeSet_getCurrentVersion(doc);
    ASSERT_EQ(Edr_Sel_pasteClip(doc, snippet, 0, 0, 2 * In, -(3 * In) / 2, &pasted), 0);
    EXPECT_EQ(pasted, 1);
    Edr_Obj copy = selectedShape(doc);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->parent == paras.blocks[0] || copy->parent == paras.blocks[1]);
    Edr_Sel *cur = nullptr;
    ASSERT_EQ(Edr_Sel_get(doc, &cur), 0);
    EXPECT_EQ(Edr_Sel_shapeData(cur)->kind, Edr_Sel_Shape_Positioned);
    Edr_Sel_destroy(doc, cur);
    Edr_Obj copied = Edr_getFirstObjectInGroup(copy);
    int vertical = 0, horizontal = 0;
    int32_t top = 0, left = 0;
    ASSERT_EQ(Edr_Obj_getPicturePosition(doc, copied, &vertical, &horizontal, &top, &left), 0);
    EXPECT_EQ(left, In);
    EXPECT_EQ(top, In);
    EXPECT_EQ(Edr_ChangeSet_getCurrentVersion(doc), v0 + 1);
    Edr_Obj parent = copy->parent;
    ASSERT_EQ(undo(doc), 0);
    bool still = false;
    for (Edr_Obj c = Edr_getFirstObjectInGroup(parent); c != nullptr; c = c->next) still = still || c == copy;
    EXPECT_FALSE(still);

    Edr_destroy(snippet);
    Edr_Obj_releaseHandle(src, srcRoot);
    Edr_destroy(src);
  });
}
