// Metafiles in the display tree: the handle, its load under a node, and a
// shape's image fill from a metafile URL.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "libraries/display/display_slot.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/display/tree/disptree_internal.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/files/file.h"
#include "libraries/start/file_registrars.h"
#include "libraries/files/url.h"
#include "libraries/images/image.h"
#include "libraries/wmf/tests/wmf_fixture.h"
#include "libraries/wmf/vector_graphic.h"

using namespace wmftest;

namespace {

// Tests which URLs count as metafiles, then how a metafile's nodes enter and leave the display
// tree. The fixture makes a temporary directory for file URLs to resolve under, starts the file
// system, images and display engine, and creates a tree with a root. The tree tests write a
// metafile there, load it under a 100 x 50 shape, directly or as an image fill, and count the
// child nodes to see what was added or left behind. Their engine work goes through run().
TEST(VectorGraphicUrl, Extensions) {
  // The cases fix the rule: the extension is matched in lower case only, must end the path, needs
  // its dot, and a query after it is ignored.
  struct Case {
    const char *url;
    int yes;
  } cases[] = {{"file:///pictures/a.wmf", 1}, {"file:///pictures/a.emf", 1}, {"file:///pictures/a.WMF", 0},
               {"file:///pictures/a.wmf.png", 0}, {"http://host/x.emf?size=2", 1}, {"file:///pictures/wmf", 0}};
  for (const Case &c : cases) {
    Url *u = Url_createFromUtf8(c.url);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(VectorGraphic_isVectorGraphicFile(u), c.yes) << c.url;
    Url_destroy(u);
  }
  EXPECT_EQ(VectorGraphic_isVectorGraphicFile(nullptr), 0);
}

class VectorGraphicTree : public EdrTest {
protected:
  void SetUp() override {
    EdrTest::SetUp();
    char tmpl[] = "/tmp/kelda-wmf-XXXXXX";
    // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
    // string literal.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    setenv("KELDA_DIRECTORY", dir.c_str(), 1); // file URLs resolve under it
    run([this] {
      ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerLegacy), 0);
      ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers, 5), 0);
      Display_slot(ctx)->vectorGraphicHooks = &VectorGraphic_displayHooks; // as the start list does
      ASSERT_EQ(DispEng_initialiseLite(ctx, &eng), 0);
      ASSERT_EQ(DispTree_create(DispEng_getDispTreeContext(eng), nullptr, &tree, &root), 0);
    });
  }
  // Undoes SetUp in reverse: the tree goes before the engine it was created from, and the
  // directory is removed last, once the file system is shut down.
  void TearDown() override {
    run([this] {
      DispTree_Object_destroy(tree, root);
      DispTree_destroy(tree);
      DispEng_finalise(eng);
      Display_slot(ctx)->vectorGraphicHooks = nullptr;
      Image_finalise(ctx);
      Fs_finalise(ctx, Fs_Systems_registerLegacy);
    });
    EdrTest::TearDown();
    std::filesystem::remove_all(dir);
  }
  Url *write(const char *name, const Bytes &bytes) {
    std::string path = dir + "/" + name;
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before a test loads it. Empty bytes give an empty file.
    std::ofstream(path, std::ios::binary).write((const char *)bytes.data(), (std::streamsize)bytes.size());
    // The caller owns the returned URL and destroys it.
    return Url_createFromUtf8((std::string("file://localhost/") + name).c_str());
  }
  // A shape of 100 x 50 under the root.
  DispTree_Object *frame() {
    BoundingBox box = {0, 0, 100, 50};
    DispTree_Object *s = nullptr;
    EXPECT_EQ(DispTree_Shape_createRectangle(tree, &box, &s), 0);
    EXPECT_EQ(DispTree_Object_append(tree, root, s), 0);
    // Gives up only this reference; the root keeps the appended shape, so the returned pointer is
    // good for as long as the root holds it.
    DispTree_Object_destroy(tree, s);
    return s;
  }
  // Counts direct children only, so a loaded picture adds one to its parent however many shapes
  // its group holds.
  static int children(DispTree_Object *n) {
    int count = 0;
    for (DispTree_Object *c = n->firstChild; c != nullptr; c = c->next) count++;
    return count;
  }
  // A 10 x 10 picture: a red rectangle filled and outlined in its top half.
  static Bytes picture(bool damaged) {
    Wmf w;
    // The colour's low word 0x00FF is full red. This brush takes object entry 0 and the pen below
    // entry 1, which the two select records rely on.
    w.rec(0x2FC, {0, 0x00FF, 0, 0});
    w.rec(0x12D, {0});
    w.rec(0x2FA, {0, 1, 0, 0, 0});
    w.rec(0x12D, {1});
    // Parameters run bottom, right, top, left: (0, 0)-(10, 5).
    w.rec(0x41B, {5, 10, 0, 0});
    // Fill mode 3 is refused. Coming after the rectangle, it makes the load fail when there is
    // already something drawn to take back.
    if (damaged) w.rec(0x106, {3});
    return w.placeable(0, 0, 10, 10);
  }
  std::string dir;
  DispEng *eng = nullptr;
  DispTree *tree = nullptr;
  DispTree_Object *root = nullptr;
};

TEST_F(VectorGraphicTree, LoadsUnderTheParentUpright) {
  run([&] {
    DispTree_Object *parent = frame();
    Url *url = write("red.wmf", picture(false));
    VectorGraphic *g = VectorGraphic_create(ctx, url);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(VectorGraphic_load(g, tree, parent), 0);
    ASSERT_NE(g->node, nullptr);
    ASSERT_EQ(children(g->node), 1);
    DispTree_ShapeData *s = DispTree_Shape_dataOf(g->node->firstChild);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->fillType, DispTree_Fill_Solid);
    EXPECT_EQ(s->solidColour, 0xFF0000FFu); // red, opaque
    EXPECT_EQ(s->thickness, 0);              // filled and stroked: no outline
    BoundingBox b;
    Wasp_Path_getRawBoundingBox(nullptr, s->path, &b);
    // The top half of the picture is the top half of the 100 x 50 frame,
    // inset by half the pen (one picture unit: 5 frame units).
    EXPECT_EQ(b.y0, 2);
    // One picture unit is 10 frame units across and 5 down, so the rectangle covers (0, 0)-(100,
    // 25). An inset of 2, half of 5 in whole units, gives 0 + 2 = 2, 25 - 2 = 23 and 100 - 2 = 98.
    EXPECT_EQ(b.y1, 23);
    EXPECT_EQ(b.x0, 2);
    EXPECT_EQ(b.x1, 98);

    // A copy has no node until loaded; destroying it leaves the original's.
    VectorGraphic *copy = nullptr;
    ASSERT_EQ(VectorGraphic_copy(g, &copy), 0);
    EXPECT_EQ(copy->node, nullptr);
    VectorGraphic_destroy(&copy);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(children(parent), 1);
    VectorGraphic_destroy(&g);
    // The handle owns its node: destroying it takes the group out of the parent.
    EXPECT_EQ(children(parent), 0);
    Url_destroy(url);
  });
}

TEST_F(VectorGraphicTree, FailedLoadLeavesNoNode) {
  run([&] {
    DispTree_Object *parent = frame();
    struct Case {
      const char *name;
      // Three ways to fail: a bad record after a good header, no data at all, and enough bytes for
      // a header but no metafile in them.
      Bytes bytes;
    } cases[] = {{"damaged.wmf", picture(true)}, {"empty.wmf", Bytes()}, {"text.wmf", Bytes(100, 'a')}};
    for (const Case &c : cases) {
      Url *url = write(c.name, c.bytes);
      VectorGraphic *g = VectorGraphic_create(ctx, url);
      EXPECT_NE(VectorGraphic_load(g, tree, parent), 0) << c.name;
      EXPECT_EQ(g->node, nullptr);
      EXPECT_EQ(children(parent), 0) << c.name;
      VectorGraphic_destroy(&g);
      Url_destroy(url);
    }
    Url *missing = Url_createFromUtf8("file://localhost/missing.wmf");
    VectorGraphic *g = VectorGraphic_create(ctx, missing);
    EXPECT_NE(VectorGraphic_load(g, tree, parent), 0);
    EXPECT_EQ(children(parent), 0);
    // Succeeds although the file is missing, so a null tree must end the load before the file
    // matters.
    EXPECT_EQ(VectorGraphic_load(g, nullptr, parent), 0); // nothing to do
    VectorGraphic_destroy(&g);
    Url_destroy(missing);
  });
}

TEST_F(VectorGraphicTree, ShapeFillFromAMetafileUrl) {
  run([&] {
    DispTree_Object *shape = frame();
    Url *url = write("fill.wmf", picture(false));
    ASSERT_EQ(DispTree_Shape_setImageFillFromUrl(tree, shape, url), 0);
    EXPECT_EQ(DispTree_Shape_getFillType(shape), DispTree_Fill_Vector);
    ASSERT_EQ(children(shape), 1);               // the graphic's group
    EXPECT_EQ(children(shape->firstChild), 1);   // holding the rectangle
    DispTree_Shape_setNoFill(tree, shape);       // the fill's nodes go with it
    EXPECT_EQ(children(shape), 0);
    // Sets the fill again so that the failing call below starts from a shape that has nodes.
    ASSERT_EQ(DispTree_Shape_setImageFillFromUrl(tree, shape, url), 0);
    // The fill is still in place here, so it must not depend on the caller's URL.
    Url_destroy(url);
    Url *bad = write("bad.emf", Bytes(10, 0));
    EXPECT_NE(DispTree_Shape_setImageFillFromUrl(tree, shape, bad), 0);
    // A failed fill leaves neither its own nodes nor those of the fill before it.
    EXPECT_EQ(children(shape), 0);
    Url_destroy(bad);
  });
}

} // namespace
