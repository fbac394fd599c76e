// Office drawing shapes emitted into the document model: the style objects
// and paths each shape gives, as a trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/images/image.h"
#include "libraries/images/image_formats.h"
#include "libraries/streams/estream.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/drawing/escher/escher_drawing.h"
#include "libraries/drawing/escher/escher_emit.h"
#include "libraries/drawing/escher/escher_properties.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/powerpoint/tests/escher_trace.h"

namespace {

class EscherEmit : public EdrTest {};

struct Fixture {
  Escher escher{};
  Escher_Drawing drawing{};
  Escher_Shape shapes[4]{};
  int calls = 0;
  int32_t lastRotation = -1;
  Fixture(Kelda_Context *ctx) {
    escher.context = ctx;
    escher.user = this;
    escher.shapeCallback = [](void *user, Edr_Obj, Escher_Shape *, const BoundingBox *, int32_t rotation) {
      ((Fixture *)user)->calls++;
      ((Fixture *)user)->lastRotation = rotation;
      return 0;
    };
    drawing.shapes = shapes;
    drawing.shapeCapacity = 4;
  }
  ~Fixture() {
    for (Escher_Shape &s : shapes) Escher_Properties_destroy(s.properties);
  }
  // A blip record over data; the caller points the Escher's store at it.
  Escher_Blip storeBlip(std::vector<unsigned char> &data) {
    Escher_Blip blip{};
    blip.kind = Escher_Blip_Other;
    blip.size = (uint32_t)data.size();
    blip.data = data.data();
    blip.dataLength = (uint32_t)data.size();
    escher.blipCount = 1;
    return blip;
  }
  Escher_Shape &add(uint32_t type, std::initializer_list<std::pair<uint32_t, uint32_t>> props) {
    Escher_Shape &s = shapes[drawing.shapeCount++];
    s.shapeType = type;
    s.properties = Escher_Properties_allocate(8);
    for (auto &p : props) Escher_Properties_addPropertyNumber(s.properties, p.first, p.second);
    return s;
  }
};

TEST_F(EscherEmit, ShapesGiveTheirStylesAndPaths) {
  struct Case {
    const char *what;
    uint32_t type;
    uint16_t flags;
    std::vector<std::pair<uint32_t, uint32_t>> props;
    std::vector<std::string> expect;
  };
  const Case cases[] = {
      {"a filled rectangle with an RGB fill and a 2 pt line",
       1,
       0,
       {{0x181, 0x00332211}, {0x1C0, 0x08000002}, {0x1CB, 25400}},
       {"KeldaWindingRule=NonZero", "KeldaJoinStyle=Round", "KeldaPathStyle=FilledAndStroked", "Color=#112233ff",
        "KeldaStrokeColor=index 2", "KeldaStrokeWidth=1820", "Position=0,20000", "path"}},
      {"a flipped donut fills even-odd and starts at its right edge",
       23,
       0x40,
       {{0x1FF, 0x00080000}},
       {"KeldaWindingRule=EvenOdd", "KeldaJoinStyle=Round", "KeldaPathStyle=Filled", "Color=#ffffffff",
        "Position=10000,20000", "path"}},
      {"a line (filled by its type) with a long wide end arrow, caps reset after",
       20,
       0,
       {{0x1D1, 1}, {0x1D4, 2}, {0x1D5, 2}},
       {"KeldaWindingRule=NonZero", "KeldaJoinStyle=Round", "KeldaEndCapStyle=Triangle",
        "KeldaTriangleCapLength=10240", "KeldaTriangleCapWidth=5120", "KeldaPathStyle=FilledAndStroked",
        "Color=#ffffffff", "KeldaStrokeColor=#000000ff",
        "KeldaStrokeWidth=683", "Position=0,20000", "path", "KeldaEndCapStyle=Butt"}},
      {"a medium start arrow on a thin line",
       32,
       0,
       {{0x1D0, 2}},
       {"KeldaWindingRule=NonZero", "KeldaJoinStyle=Round", "KeldaStartCapStyle=Triangle",
        "KeldaTriangleCapLength=6144", "KeldaTriangleCapWidth=3072", "KeldaPathStyle=Stroked",
        "KeldaStrokeColor=#000000ff", "KeldaStrokeWidth=683", "Position=0,20000", "path", "KeldaStartCapStyle=Butt"}},
      {"a dashed filled shape keeps its fill and strokes the dashes with round caps",
       1,
       0,
       {{0x1CE, 1}, {0x1D7, 0}},
       {"KeldaWindingRule=NonZero", "KeldaJoinStyle=Round", "KeldaStartCapStyle=Round", "KeldaEndCapStyle=Round",
        "KeldaPathStyle=Filled", "Color=#ffffffff", "KeldaStrokeColor=#000000ff", "KeldaStrokeWidth=683",
        "Position=0,20000", "path", "KeldaPathStyle=Stroked", "path", "KeldaStartCapStyle=Butt",
        "KeldaEndCapStyle=Butt"}},
      {"a cube adds its faces shaded by luminance", 16, 0, {{0x1FF, 0x00080000}},
       {"KeldaWindingRule=NonZero", "KeldaJoinStyle=Round", "KeldaPathStyle=Filled", "Color=#ffffffff",
        "Position=0,20000", "path", "Color=#ffffffff", "KeldaPathStyle=Filled", "path", "Color=#cbcbcbff",
        "KeldaPathStyle=Filled", "path"}},
      {"a two-colour linear shade fills with a gradient",
       1,
       0,
       {{0x180, 7}, {0x181, 0x000000FF}, {0x183, 0x00FF0000}},
       {"KeldaWindingRule=NonZero", "KeldaJoinStyle=Round", "KeldaPathStyle=GradientFilledAndStroked", "KeldaGradient",
        "KeldaStrokeColor=#000000ff", "KeldaStrokeWidth=683", "Position=0,20000", "path"}},
      {"a solid fill type keeps its colour", 1, 0, {{0x180, 0}, {0x181, 0x000000FF}},
       {"KeldaWindingRule=NonZero", "KeldaJoinStyle=Round", "KeldaPathStyle=FilledAndStroked", "Color=#ff0000ff",
        "KeldaStrokeColor=#000000ff", "KeldaStrokeWidth=683", "Position=0,20000", "path"}},
      {"a text effect draws nothing", 136, 0, {}, {}},
      {"a picture frame without a line draws nothing", 75, 0, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    withDoc([&](Edr *&doc, Edr_Obj root) {
      Fixture f(ctx);
      Escher_Shape &s = f.add(c.type, {});
      for (auto &p : c.props) Escher_Properties_addPropertyNumber(s.properties, p.first, p.second);
      s.flags = c.flags;
      BoundingBox box = {0, 0, 10000, 20000};
      EXPECT_EQ(0, Escher_emitShape(doc, root, &f.escher, &f.drawing, 0, &box, 0));
      EXPECT_EQ(c.expect, escherTrace(doc, root));
      EXPECT_EQ(1, f.calls);
      EXPECT_EQ(c.flags, s.flags) << "flip bits restored";
    });
  }
}

TEST_F(EscherEmit, QuarterTurnsSwapTheBoxAndGroupsPlaceTheirMembers) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Fixture f(ctx);
    f.add(1, {{0x004, 90u << 16}});
    BoundingBox box = {0, 0, 10000, 20000};
    EXPECT_EQ(0, Escher_emitShape(doc, root, &f.escher, &f.drawing, 0, &box, 0));
    EXPECT_EQ(-5000, box.x0);
    EXPECT_EQ(5000, box.y0);
    EXPECT_EQ(15000, box.x1);
    EXPECT_EQ(15000, box.y1);
    // The turned shape is drawn in a group of its own through a quarter
    // turn; the callback hears the turn.
    Edr_Obj g = Edr_getFirstObjectInGroup(root);
    ASSERT_NE(nullptr, g);
    ASSERT_EQ(Edr_ObjectType_Group, Edr_getObjectType(g));
    auto t = escherTrace(doc, g);
    EXPECT_NE(std::find(t.begin(), t.end(), "KeldaTransform=0,-65536,65536,0"), t.end()) << ::testing::PrintToString(t);
    EXPECT_EQ(90 << 16, f.lastRotation);
    // 30 degrees keeps the box; a horizontal flip turns the other way.
    f.shapes[0].properties->entries[0].value.number = 30u << 16;
    f.shapes[0].flags = 0x40;
    box = {0, 0, 10000, 20000};
    EXPECT_EQ(0, Escher_emitShape(doc, root, &f.escher, &f.drawing, 0, &box, 0));
    EXPECT_EQ(10000, box.x1);
    EXPECT_EQ(330 << 16, f.lastRotation);
    EXPECT_EQ(0x40, f.shapes[0].flags);
  });
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Fixture f(ctx);
    Escher_Shape &g = f.add(1, {});
    g.flags = 0x1;
    Escher_Shape &m = f.add(1, {{0x1FF, 0x00080000}});
    m.groupDepth = 1;
    m.x = 0x8000, m.y = 0x4000, m.width = 0x8000, m.height = 0x4000;
    Escher_Shape &d = f.add(1, {});
    d.groupDepth = 1;
    d.flags = 0x2; // deleted
    BoundingBox box = {1000, 2000, 5000, 10000};
    EXPECT_EQ(0, Escher_emitShape(doc, root, &f.escher, &f.drawing, 0, &box, 0));
    auto t = escherTrace(doc, root);
    ASSERT_FALSE(t.empty());
    // The member's box: x 1000 + 4000/2, y 2000 + 8000/4, 2000 by 2000.
    EXPECT_NE(std::find(t.begin(), t.end(), "Position=3000,6000"), t.end());
    EXPECT_EQ(2, f.calls) << "the member, then the group";
    EXPECT_EQ(0, Escher_emitShape(doc, root, &f.escher, &f.drawing, 7, &box, 0)) << "index outside the drawing";
  });
  // A group flipped across, unturned, mirrors its box: a member in its left
  // half comes out in the right half, its width negative.
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Fixture f(ctx);
    std::vector<BoundingBox> heard;
    f.escher.user = &heard;
    f.escher.shapeCallback = [](void *user, Edr_Obj, Escher_Shape *, const BoundingBox *box, int32_t) {
      ((std::vector<BoundingBox> *)user)->push_back(*box);
      return 0;
    };
    Escher_Shape &g = f.add(1, {});
    g.flags = 0x1 | 0x40;
    Escher_Shape &m = f.add(1, {});
    m.groupDepth = 1;
    m.x = 0, m.y = 0, m.width = 0x8000, m.height = 0x10000;
    BoundingBox box = {1000, 2000, 5000, 10000};
    EXPECT_EQ(0, Escher_emitShape(doc, root, &f.escher, &f.drawing, 0, &box, 0));
    ASSERT_EQ(2u, heard.size());
    EXPECT_EQ(5000, heard[0].x0);
    EXPECT_EQ(3000, heard[0].x1);
    EXPECT_EQ(2000, heard[0].y0);
    EXPECT_EQ(10000, heard[0].y1);
    auto t = escherTrace(doc, root);
    EXPECT_NE(std::find(t.begin(), t.end(), "Position=5000,10000"), t.end()) << ::testing::PrintToString(t);
    EXPECT_EQ(0x41, g.flags);
  });
  // Far values: a group's box at the ends of the 32-bit range and members
  // whose fractions reach past it (flipped, turned or not) come out clamped
  // to +-2^29, in order, without an overflow on the way.
  const int32_t Far = 1 << 29;
  const struct {
    BoundingBox box;
    int32_t mx, my, mw, mh;
    uint32_t flags, theta;
    BoundingBox expect; // for the unturned cases
  } far[] = {{{0x40000000, 0x40000000, 0x7FFFFFFF, 0x7FFFFFFF}, 0x7FFFFFFF, 0x10000, 0x7FFFFFFF, 0x7FFFFFFF, 0x1, 0,
              {Far, Far, Far, Far}},
             {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 0x8000, 0x8000, 0x10000, 0x10000, 0x1, 0,
              {-1, -1, Far, Far}},
             {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, -0x7FFFFFFF, 0, 0x7FFFFFFF, 0x10000, 0x1 | 0x40 | 0x80, 0,
              {Far, Far, Far, -Far}},
             {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x1,
              30u << 16, {}}};
  for (const auto &c : far) {
    withDoc([&](Edr *&doc, Edr_Obj root) {
      Fixture f(ctx);
      std::vector<BoundingBox> heard;
      f.escher.user = &heard;
      f.escher.shapeCallback = [](void *user, Edr_Obj, Escher_Shape *, const BoundingBox *box, int32_t) {
        ((std::vector<BoundingBox> *)user)->push_back(*box);
        return 0;
      };
      Escher_Shape &g = c.theta != 0 ? f.add(1, {{0x4, c.theta}}) : f.add(1, {});
      g.flags = c.flags;
      Escher_Shape &m = f.add(1, {});
      m.groupDepth = 1;
      m.x = c.mx, m.y = c.my, m.width = c.mw, m.height = c.mh;
      BoundingBox box = c.box;
      EXPECT_EQ(0, Escher_emitShape(doc, root, &f.escher, &f.drawing, 0, &box, 0));
      ASSERT_EQ(2u, heard.size());
      if (c.theta == 0) {
        EXPECT_EQ(c.expect.x0, heard[0].x0);
        EXPECT_EQ(c.expect.y0, heard[0].y0);
        EXPECT_EQ(c.expect.x1, heard[0].x1);
        EXPECT_EQ(c.expect.y1, heard[0].y1);
      }
    });
  }
}

TEST_F(EscherEmit, ImageFramesRefuseOutOfRangeBlipsAndCapMetafileSizes) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Fixture f(ctx);
    // A metafile whose header claims 1 GiB uncompressed from 8 stored bytes:
    // the claim is not believed and the stored bytes play as they are.
    std::vector<unsigned char> data(34 + 8, 0);
    data[3] = 0x40; // declared size 0x40000000
    Escher_Blip blip = f.storeBlip(data);
    f.escher.blips = &blip;
    for (int index : {0, -1, 2}) EXPECT_EQ(0, Escher_imageFrame(&f.escher, nullptr, doc, root, index, nullptr, 0, 0, 100, 100, 0x10000));
    EXPECT_EQ(nullptr, Edr_getFirstObjectInGroup(root)) << "nothing drawn for indices outside the store";
    int err = Escher_imageFrame(&f.escher, nullptr, doc, root, 1, nullptr, 0, 0, 100, 100, 0x10000);
    EXPECT_NE(Error_OutOfMemory, err);
    blip.size = 0;
    EXPECT_EQ(0, Escher_imageFrame(&f.escher, nullptr, doc, root, 1, nullptr, 0, 0, 100, 100, 0x10000));
    f.escher.blips = nullptr;
  });
  // A DrawingML metafile is played clipped to its box, the clip popped even
  // when the playback fails; in word-processing documents it plays as it is.
  for (int32_t docType : {0, 301}) {
    withDoc([&](Edr *&doc, Edr_Obj root) {
      doc->docType = docType;
      Fixture f(ctx);
      f.escher.drawingml = 1;
      std::vector<unsigned char> data(16, 0xEE);
      Escher_Blip blip = f.storeBlip(data);
      f.escher.blips = &blip;
      Escher_imageFrame(&f.escher, nullptr, doc, root, 1, nullptr, 10, 20, 100, 50, 0x10000);
      auto t = escherTrace(doc, root);
      if (docType == 301) {
        EXPECT_EQ(std::find(t.begin(), t.end(), "KeldaClipPath=Pop"), t.end()) << ::testing::PrintToString(t);
      } else {
        ASSERT_GE(t.size(), 3u) << ::testing::PrintToString(t);
        EXPECT_EQ("Position=0,0", t[0]);
        EXPECT_EQ(0u, t[1].find("KeldaClipPath"));
        EXPECT_EQ("KeldaClipPath=Pop", t.back());
      }
      f.escher.blips = nullptr;
    });
  }
}

// The picture blocks a tiled fill places: "x,y wxh" in 16.16 inches, then
// the cut fractions (top, bottom, left, right) that are not 0.
std::vector<std::string> tileBlocks(Edr *doc, Edr_Obj root) {
  std::vector<std::string> out;
  std::string at;
  for (Edr_Obj o = Edr_getFirstObjectInGroup(root); o != nullptr; o = Edr_getNextObjectInGroup(o)) {
    if (Edr_getObjectType(o) == Edr_ObjectType_Style && Edr_getStyleData(o)->type == Edr_StyleP_Position) {
      at = std::to_string(Edr_getStyleData(o)->value.i) + "," + std::to_string(Edr_getStyleData(o)->extra.i);
      continue;
    }
    Edr_Obj inner = Edr_getObjectType(o) == Edr_ObjectType_Group ? Edr_getFirstObjectInGroup(o) : nullptr;
    Edr_StyleRule *rule = nullptr;
    if (inner == nullptr || Edr_Internal_Obj_getGroupStyleRule(doc, inner, Edr_RuleKind_InlineStyle, &rule) != 0 ||
        rule == nullptr)
      continue;
    auto value = [&](int32_t type) {
      const Edr_Style_Property *p = Edr_StyleRule_getProperty(rule, type);
      return p != nullptr ? p->value.i : 0;
    };
    std::string line = at + " " + std::to_string(value(Edr_StyleP_Width)) + "x" + std::to_string(value(Edr_StyleP_Height));
    for (int32_t type : {Edr_StyleP_ClipTop, Edr_StyleP_ClipBottom, Edr_StyleP_ClipLeft, Edr_StyleP_ClipRight})
      if (value(type) != 0) line += " " + std::string(Edr_Style_typeString(type)) + "=" + std::to_string(value(type));
    out.push_back(line);
    Edr_StyleRule_destroy(rule);
  }
  return out;
}

// A DrawingML texture repeats its picture at the picture's size times the
// scale from the offset, the edge tiles cut to the box; a picture too small
// for the box gives at most 64 tiles a side; a turned shape's picture is
// stretched.
TEST_F(EscherEmit, TexturesRepeatTheirPictureOverTheBox) {
  // 2 by 2 pixels, read at 8 pixels an inch: a quarter of an inch square.
  static const unsigned char png[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
      0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xFD, 0xD4, 0x9A, 0x73, 0x00, 0x00, 0x00, 0x10, 0x49,
      0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x44, 0x0C, 0x10, 0x0A, 0x00, 0x1F, 0xEE, 0x03, 0xFD,
      0x8B, 0x5F, 0x14, 0xD4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  run([&] {
    ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers, Pixel_Format_b5g6r5), 0);
    ASSERT_EQ(Image_Formats_initialise(ctx), 0);
  });
  const int32_t E = 8192, H = 32768;
  struct Case {
    std::vector<std::pair<uint32_t, uint32_t>> props; // beside fillType 2
    int dpi;
    bool turned;
    std::vector<std::string> blocks; // all, or the first ones when count is set
    size_t count;
  } cases[] = {
      {{}, 8, false,
       {"0,0 16384x16384", "16384,0 16384x16384", "32768,0 16384x16384", "49152,0 16384x16384",
        "0,16384 16384x16384", "16384,16384 16384x16384", "32768,16384 16384x16384", "49152,16384 16384x16384"},
       0},
      // Offset by half a tile across: cut tiles at both sides.
      {{{0x198, 114300}}, 8, false,
       {"0,0 8192x16384 ClipLeft=" + std::to_string(H), "8192,0 16384x16384", "24576,0 16384x16384",
        "40960,0 16384x16384", "57344,0 8192x16384 ClipRight=" + std::to_string(H)},
       10},
      // Half size down, and a box that cuts the last row.
      {{{0x18A, 0x8000}}, 8, false, {"0,0 16384x8192"}, 4 * 3},
      {{}, 96 * 64, false, {"0,0 1024x512"}, 64 * 64},
      {{}, 8, true, {"0,0 65536x32768"}, 1},
  };
  for (const Case &c : cases) {
    withDoc([&](Edr *&doc, Edr_Obj root) {
      Fixture f(ctx);
      f.escher.drawingml = 1;
      Image_Handle *image = nullptr;
      ASSERT_EQ(Image_createFromEStream(ctx, EStream_fromMemory(png, sizeof png), nullptr, nullptr, 0, 0, 4, &image), 0);
      Image_setDispRes(image, c.dpi);
      unsigned char placeholder = 0;
      Escher_Blip blip{};
      blip.kind = Escher_Blip_Png;
      blip.size = 1;
      blip.data = &placeholder;
      blip.dataLength = 1;
      blip.image = image;
      f.escher.blips = &blip;
      f.escher.blipCount = 1;
      Escher_Properties *props = Escher_Properties_allocate(8);
      Escher_Properties_addPropertyNumber(props, 0x180, 2);
      for (auto &p : c.props) Escher_Properties_addPropertyNumber(props, p.first, p.second);
      Wasp_Transform turn = {0, 0x10000, -0x10000, 0, 0, 0};
      // A box an inch across and half an inch down (five sixteenths in the
      // half-size case, whose last row is cut in half).
      int32_t h = c.props.size() == 1 && c.props[0].first == 0x18A ? 5 * E / 2 : H;
      EXPECT_EQ(0, Escher_imageFrame(&f.escher, props, doc, root, 1, c.turned ? &turn : nullptr, 0, 0, 65536, h,
                                     0x10000));
      std::vector<std::string> blocks = tileBlocks(doc, root);
      if (c.count == 0) {
        EXPECT_EQ(blocks, c.blocks);
      } else {
        EXPECT_EQ(blocks.size(), c.count);
        for (size_t k = 0; k < c.blocks.size() && k < blocks.size(); k++) EXPECT_EQ(blocks[k], c.blocks[k]);
      }
      if (c.count == 12) EXPECT_EQ(blocks.back(), "49152,16384 16384x4096 ClipBottom=" + std::to_string(H));
      Escher_Properties_destroy(props);
      f.escher.blips = nullptr;
      f.escher.blipCount = 0;
      Image_destroy(image);
    });
  }
  run([&] { Image_finalise(ctx); });
}

TEST_F(EscherEmit, MasterShapesLendTheirFillAndLine) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Fixture f(ctx);
    Escher_Shape masters[1]{};
    Escher_Drawing pictures{};
    pictures.shapes = masters;
    pictures.shapeCount = 1;
    masters[0].spid = 5;
    masters[0].properties = Escher_Properties_allocate(4);
    Escher_Properties_addPropertyNumber(masters[0].properties, 0x181, 0x000000FF);
    Escher_Properties_addPropertyNumber(masters[0].properties, 0x1FF, 0x00080000); // no line
    f.escher.pictureDrawing = &pictures;
    // The master's colour and line booleans; the shape's own colour wins.
    f.add(1, {{0x301, 5}});
    f.add(1, {{0x301, 5}, {0x181, 0x0000FF00}});
    f.add(1, {{0x301, 6}});
    const char *fills[3] = {"Color=#ff0000ff", "Color=#00ff00ff", "Color=#ffffffff"};
    for (int i = 0; i < 3; i++) {
      Edr_Obj g = nullptr;
      ASSERT_EQ(0, Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &g));
      BoundingBox box = {0, 0, 10000, 20000};
      EXPECT_EQ(0, Escher_emitShape(doc, g, &f.escher, &f.drawing, i, &box, 0));
      auto t = escherTrace(doc, g);
      EXPECT_NE(std::find(t.begin(), t.end(), fills[i]), t.end()) << i << ::testing::PrintToString(t);
      bool stroked = std::find(t.begin(), t.end(), "KeldaStrokeColor=#000000ff") != t.end();
      EXPECT_EQ(i == 2, stroked) << i;
      Edr_Obj_releaseHandle(doc, g);
    }
    Escher_Properties_destroy(masters[0].properties);
  });
}

TEST_F(EscherEmit, TurnedGroupsTurnTheirMembersAboutTheirCentre) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Fixture f(ctx);
    std::vector<std::pair<int32_t, BoundingBox>> heard;
    f.escher.user = &heard;
    f.escher.shapeCallback = [](void *user, Edr_Obj, Escher_Shape *, const BoundingBox *box, int32_t rotation) {
      ((std::vector<std::pair<int32_t, BoundingBox>> *)user)->push_back({rotation, *box});
      return 0;
    };
    Escher_Shape &g = f.add(1, {{0x004, 30u << 16}});
    g.flags = 0x1;
    Escher_Shape &m = f.add(1, {});
    m.groupDepth = 1;
    m.x = 0x8000, m.y = 0, m.width = 0x8000, m.height = 0x10000; // the right half
    BoundingBox box = {0, 0, 20000, 10000};
    EXPECT_EQ(0, Escher_emitShape(doc, root, &f.escher, &f.drawing, 0, &box, 60u << 16));
    ASSERT_EQ(2u, heard.size());
    // The member hears the group's 30 degrees and the 60 it was drawn with;
    // its centre (15000, 5000) turns a quarter clockwise about (10000, 5000).
    EXPECT_EQ(90 << 16, heard[0].first);
    const BoundingBox &mb = heard[0].second;
    EXPECT_NEAR(10000, (mb.x0 + mb.x1) / 2, 2);
    EXPECT_NEAR(10000, (mb.y0 + mb.y1) / 2, 2);
    EXPECT_EQ(10000, mb.x1 - mb.x0);
    EXPECT_EQ(10000, mb.y1 - mb.y0);
    EXPECT_EQ(90 << 16, heard[1].first);
  });
}

// A small Windows metafile behind the 34-byte header of a stored metafile,
// uncompressed: a rectangle inside bounds of 100 by 100.
std::vector<unsigned char> storedMetafile() {
  std::vector<unsigned char> b(34, 0);
  auto at32 = [&](size_t o, uint32_t v) {
    for (int i = 0; i < 4; i++) b[o + i] = (unsigned char)(v >> (8 * i));
  };
  at32(12, 100), at32(16, 100); // bounds right, bottom
  b[32] = 0xFE, b[33] = 0xFE;   // not compressed
  for (uint16_t w : {1, 9, 0x300, 19, 0, 0, 7, 0, 0,   // header: 19 words, largest record 7
                     7, 0, 0x041B, 90, 90, 10, 10,    // rectangle
                     3, 0, 0})                        // end of file
    b.push_back((unsigned char)w), b.push_back((unsigned char)(w >> 8));
  at32(0, (uint32_t)b.size() - 34);
  return b;
}

TEST_F(EscherEmit, PatternAndPictureFillsDrawTheirBlipUnderTheOutline) {
  for (uint32_t fillType : {1u, 2u, 3u}) {
    SCOPED_TRACE(fillType);
    withDoc([&](Edr *&doc, Edr_Obj root) {
      Fixture f(ctx);
      std::vector<unsigned char> data = storedMetafile();
      Escher_Blip blip = f.storeBlip(data);
      f.escher.blips = &blip;
      f.add(1, {{0x180, fillType}, {0x181, 0x000000FF}, {0x186, 1}});
      BoundingBox box = {0, 0, 10000, 20000};
      EXPECT_EQ(0, Escher_emitShape(doc, root, &f.escher, &f.drawing, 0, &box, 0));
      auto t = escherTrace(doc, root, true);
      // The metafile is played into a group of its own ahead of the
      // outline, which keeps the fill colour; a texture draws no blip.
      std::vector<std::string> played(t.begin(), std::find(t.begin(), t.end(), "KeldaWindingRule=NonZero"));
      EXPECT_EQ(fillType != 2, !played.empty() && played[0] == "group" &&
                                   std::find(played.begin(), played.end(), "path") != played.end())
          << ::testing::PrintToString(t);
      EXPECT_NE(std::find(t.begin(), t.end(), "Color=#ff0000ff"), t.end()) << ::testing::PrintToString(t);
      f.escher.blips = nullptr;
    });
  }
}

} // namespace

namespace {

// The boxes of the compact paths under a group, depth first.
void compactBoxes(Edr_Obj g, std::vector<std::array<int32_t, 4>> *out) {
  for (Edr_Obj o = Edr_getGroupData(g)->first; o != nullptr; o = o->next) {
    if (Edr_getObjectType(o) == Edr_ObjectType_Group) compactBoxes(o, out);
    else if (Edr_getObjectType(o) == Edr_ObjectType_CompactPath) {
      const int32_t *b = (*Edr_getCompactPathData(o))->box;
      out->push_back({b[0], b[1], b[2], b[3]});
    }
  }
}

// An EMF picture is fitted to its frame by its own box, never the blip
// header's rectangle (0 to 100, missing a drawing at 300 to 400): its
// frame, in hundredths of a millimetre on a device of 10 pixels a
// millimetre, when it has one (its bounds then wrongly hug the middle);
// else its header's bounds.
TEST_F(EscherEmit, EmfPicturesFillTheirFrameByTheirOwnBox) {
  for (bool framed : {false, true}) {
    SCOPED_TRACE(framed ? "framed" : "bounds only");
    std::vector<unsigned char> b(34, 0);
    auto at32 = [&](size_t o, uint32_t v) {
      for (int i = 0; i < 4; i++) b[o + i] = (unsigned char)(v >> (8 * i));
    };
    auto put32 = [&](uint32_t v) {
      for (int i = 0; i < 4; i++) b.push_back((unsigned char)(v >> (8 * i)));
    };
    at32(12, 100), at32(16, 100); // the blip header's right and bottom
    b[32] = 0xFE, b[33] = 0xFE;   // not compressed
    // Header record: bounds, frame, " EMF" at 40, device and millimetres at 72.
    uint32_t lo = framed ? 330 : 300, hi = framed ? 370 : 400, f0 = framed ? 3000 : 0, f1 = framed ? 4000 : 0;
    for (uint32_t v : {1u, 88u, lo, lo, hi, hi, f0, f0, f1, f1, 0x464D4520u, 0x10000u, 0u, 3u, 0u}) put32(v);
    while (b.size() < 34 + 72) b.push_back(0);
    for (uint32_t v : {1000u, 1000u, 100u, 100u}) put32(v);
    for (uint32_t v : {43u, 24u, 300u, 300u, 400u, 400u}) put32(v); // rectangle
    for (uint32_t v : {14u, 20u, 0u, 16u, 20u}) put32(v);            // end of file
    at32(34 + 48, (uint32_t)b.size() - 34);
    at32(0, (uint32_t)b.size() - 34);
    withDoc([&](Edr *&doc, Edr_Obj root) {
      Fixture f(ctx);
      Escher_Blip blip = f.storeBlip(b);
      f.escher.blips = &blip;
      ASSERT_EQ(0, Escher_imageFrame(&f.escher, nullptr, doc, root, 1, nullptr, 1000, 2000, 1000, 1000, 0x10000));
      std::vector<std::array<int32_t, 4>> boxes;
      compactBoxes(root, &boxes);
      ASSERT_FALSE(boxes.empty()) << ::testing::PrintToString(escherTrace(doc, root, true));
      // The rectangle covers the frame, 1000 to 2000 across and 2000 to
      // 3000 down (upwards in the document's space).
      EXPECT_NEAR(1000, boxes[0][0], 20) << ::testing::PrintToString(boxes[0]);
      EXPECT_NEAR(2000, boxes[0][2], 20) << ::testing::PrintToString(boxes[0]);
      EXPECT_NEAR(-3000, boxes[0][1], 20) << ::testing::PrintToString(boxes[0]);
      EXPECT_NEAR(-2000, boxes[0][3], 20) << ::testing::PrintToString(boxes[0]);
      f.escher.blips = nullptr;
    });
  }
}

} // namespace
