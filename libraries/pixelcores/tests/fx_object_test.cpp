#include <gtest/gtest.h>
#include <string.h>

#include "libraries/gpu/fx_object.h"
#include "libraries/pixelcores/fxcore.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem_test.h"

namespace {

const int32_t One = 0x10000;

void quadCorners(Vector c[4], int32_t w = 10, int32_t h = 10) {
  c[0] = {0, h * One, 0, One};
  c[1] = {w * One, h * One, 0, One};
  c[2] = {w * One, 0, 0, One};
  c[3] = {0, 0, 0, One};
}

TEST(FxObject, QuadGrid) {
  Vector c[4];
  quadCorners(c);
  const uint8_t colours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {9, 9, 9, 9}};
  const int32_t mapping[8] = {0, 0, 100, 0, 100, 100, 0, 100};
  FXCore3D_Object *o = nullptr;
  ASSERT_EQ(FXCore3D_createQuad(&o, c, mapping, colours, nullptr, 0, FXCORE3D_STYLE_TEXTURED), 1);
  EXPECT_EQ(o->vertexCount, 4);
  EXPECT_EQ(o->faceLists[0]->faceCount, 2);
  EXPECT_EQ(o->faceLists[0]->faces[0].edgeFlags, 3u);
  EXPECT_EQ(o->faceLists[0]->faces[1].edgeFlags, 3u);
  EXPECT_EQ(o->kind, FXCORE3D_QUAD);
  EXPECT_EQ(o->flags & FXCORE3D_VISIBLE, 0u);
  FXCore3D_destroyObj(o);

  o = nullptr;
  ASSERT_EQ(FXCore3D_createQuad(&o, c, mapping, colours, nullptr, 4, FXCORE3D_STYLE_TEXTURED), 1);
  EXPECT_EQ(o->vertexCount, 36);
  ASSERT_EQ(o->faceLists[0]->faceCount, 50);
  // Cell (1, 1) is inside: no outline edges.
  EXPECT_EQ(o->faceLists[0]->faces[2 * 6].edgeFlags, 0u);
  EXPECT_EQ(o->faceLists[0]->faces[2 * 6 + 1].edgeFlags, 0u);
  // Grid lines 0, 20, 40, 60, 80, 100.
  for (int j = 0; j < 5; j++) {
    EXPECT_EQ(o->faceLists[0]->faces[2 * j].texCoords[0][0], 20 * j);
    EXPECT_EQ(o->faceLists[0]->faces[2 * j].texCoords[1][0], 20 * (j + 1));
  }
  Vector corners[4];
  ASSERT_EQ(FxCore3D_getQuadCorners(o, corners), 1);
  EXPECT_EQ(corners[0].y, 10 * One);
  EXPECT_EQ(corners[3].x, 10 * One);
  FXCore3D_destroyObj(o);

  // Corner colours: exactly the top-left at (0, 0), the bottom-right at the end.
  o = nullptr;
  ASSERT_EQ(FXCore3D_createQuad(&o, c, nullptr, colours, nullptr, 0, FXCORE3D_STYLE_GOURAUD), 1);
  EXPECT_EQ(memcmp(o->faceLists[0]->faces[0].cornerColours[0], colours[0], 4), 0);
  EXPECT_EQ(memcmp(o->faceLists[0]->faces[0].cornerColours[2], colours[2], 4), 0);
  FXCore3D_destroyObj(o);
  FXCore3D_Object *none = nullptr;
  EXPECT_EQ(FXCore3D_createQuad(&none, c, nullptr, colours, nullptr, -1, 2), 0);
}

TEST(FxObject, TriListsMappingAndDuplicates) {
  FXCore3D_Object *o = nullptr;
  ASSERT_NE(FXCore3D_createTriList(&o, nullptr, 3, 1, FXCORE3D_STYLE_FLAT), nullptr);
  EXPECT_EQ(o->flags, (uint32_t)(FXCORE3D_VISIBLE | FXCORE3D_OWNS_VERTICES));
  Vector corners[4];
  EXPECT_EQ(FxCore3D_getQuadCorners(o, corners), 0);
  o->vertices[0] = {0, 0, 0, One};
  o->vertices[1] = {10 * One, 0, 0, One};
  o->vertices[2] = {0, 20 * One, 0, One};
  FXCore3D_Face &f = o->faceLists[0]->faces[0];
  f.indices[0] = 0, f.indices[1] = 1, f.indices[2] = 2;
  FXCore3D_planarTextureMapObject(o, 64, 32, 2);
  EXPECT_EQ(f.texCoords[1][0], 64); // x 10 → width
  EXPECT_EQ(f.texCoords[2][1], 0);  // y 20 → 0
  EXPECT_EQ(f.texCoords[0][1], 32); // y 0 → height
  FxCore3D_recalcNormals(o);
  EXPECT_EQ(f.normal.z, One);
  // A flat mesh maps with a range of 1 rather than dividing by zero.
  FXCore3D_planarTextureMapObject(o, 64, 32, 0);

  // Duplicating: the copy owns its vertices and faces; a texture source stays
  // with the original.
  static int destroyed = 0;
  o->textureDestroy = [](void *) { destroyed++; };
  o->textureData = &destroyed;
  FXCore3D_Object *copy = nullptr;
  ASSERT_EQ(FXCore3D_duplicateObject(&copy, o), 0);
  EXPECT_NE(copy->vertices, o->vertices);
  EXPECT_NE(copy->faceLists[0]->faces, o->faceLists[0]->faces);
  EXPECT_EQ(copy->textureDestroy, nullptr);
  FXCore3D_destroyObj(copy);
  FXCore3D_destroyObj(o);
  EXPECT_EQ(destroyed, 1);
}

int duplicateWorkload(void *) {
  Vector c[4];
  quadCorners(c);
  const uint8_t colours[4][4] = {};
  FXCore3D_Object *o = nullptr, *copy = nullptr;
  if (!FXCore3D_createQuad(&o, c, nullptr, colours, nullptr, 2, FXCORE3D_STYLE_FLAT)) return 1;
  int r = FXCore3D_duplicateObject(&copy, o);
  FXCore3D_destroyObj(copy);
  FXCore3D_destroyObj(o);
  return r;
}

TEST(FxObject, EveryAllocationFailureEndsCleanly) {
  Pal_Mem_Test_Report report;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(duplicateWorkload, nullptr, 0, &report), 0)
      << "allocation " << report.failedAt << " fault " << report.fault;
}

// A camera on the -z side of the plane z = 0 (quads face -z), one unit per
// pixel, y turned to grow downwards.
Camera pixelCamera(int w, int h) {
  Camera cam = {};
  Matrix_setIdentityMatrix(&cam.view);
  Matrix_setIdentityMatrix(&cam.projection);
  Matrix_setIdentityMatrix(&cam.viewport);
  cam.viewport.m[5] = -One; // y up to y down
  cam.viewport.m[13] = h * One;
  (void)w;
  cam.eye = {0, 0, -100 * One, One};
  return cam;
}

TEST(FxObject, SoftwareDrawing) {
  FXCore *core = nullptr;
  FXBuffer *b = nullptr;
  ASSERT_EQ(FXCore_initialise(&core), 1);
  ASSERT_EQ(FXCore_FXBuffer_create(&b, 32, 24, 0, FXBUFFER_COLOUR), 1);
  memset(b->pixels, 0, 32 * 24 * 2);
  Vector c[4];
  quadCorners(c, 20, 16);
  const uint8_t colours[4][4] = {{255, 0, 0, 128}, {255, 0, 0, 128}, {255, 0, 0, 128}, {255, 0, 0, 128}};
  FXCore3D_Object *o = nullptr;
  ASSERT_EQ(FXCore3D_createQuad(&o, c, nullptr, colours, nullptr, 1, FXCORE3D_STYLE_FLAT), 1);
  for (int i = 0; i < o->faceLists[0]->faceCount; i++) o->faceLists[0]->faces[i].colour[3] = 255;
  memset(o->colour, 255, 4);
  Camera cam = pixelCamera(32, 24);
  // The quad faces the eye: culled under mode 2, drawn under 1.
  FXCore_setCullMode(core, 2);
  FXCore3D_drawObj(core, b, o, &cam, nullptr, &b->clip);
  EXPECT_EQ(b->pixels[20 * 32 + 5], 0);
  FXCore_setCullMode(core, 1);
  FXCore3D_drawObj(core, b, o, &cam, nullptr, &b->clip);
  // Object space y 0..16 up becomes buffer rows 8..24 down.
  EXPECT_EQ(b->pixels[20 * 32 + 5], 0xF800);
  EXPECT_EQ(b->pixels[4 * 32 + 5], 0);
  EXPECT_EQ(b->pixels[20 * 32 + 25], 0);

  // A face naming a vertex beyond the object is skipped.
  o->faceLists[0]->faces[0].indices[2] = 99;
  FXCore3D_drawObj(core, b, o, &cam, nullptr, &b->clip);

  // A textured list whose claim fails with 1 draws nothing and records it.
  o->faceLists[0]->renderStyle = FXCORE3D_STYLE_TEXTURED;
  o->textureClaim = [](FXCore3D_Object *, const FXCore *, void *) { return 1; };
  Error_readIgnoreErrOom();
  memset(b->pixels, 0, 32 * 24 * 2);
  FXCore3D_drawObj(core, b, o, &cam, nullptr, &b->clip);
  EXPECT_EQ(b->pixels[20 * 32 + 5], 0);
  EXPECT_NE(Error_readIgnoreErrOom(), 0);
  o->textureClaim = nullptr;

  // Lit faces turned away from the light show the ambient colour.
  o->faceLists[0]->renderStyle = FXCORE3D_STYLE_LIT;
  o->faceLists[0]->faces[0].indices[2] = 5;
  FXCore3D_Light light = {{0, 0, -100 * One, One}, {0, 0, 255}};
  FXCore3D_drawObj(core, b, o, &cam, &light, &b->clip);
  EXPECT_EQ(b->pixels[20 * 32 + 5], 0x001F);
  FXCore3D_destroyObj(o);
  FXCore_FXBuffer_destroy(b);
  FXCore_finalise(core);
}

} // namespace

#include <unistd.h>

#include <string>

#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/tests/raster_png.h"

namespace {

// A subdivided textured quad, turned about y, under a perspective camera,
// drawn in software with depth testing. The picture was looked at once and
// its checksum kept; a change writes the PNG for review.
TEST(FxObject, PerspectiveTexturedQuadMatchesItsReviewedChecksum) {
  const int W = 96, H = 72;
  FXCore *core = nullptr;
  FXBuffer *b = nullptr, *tex = nullptr;
  ASSERT_EQ(FXCore_initialise(&core), 1);
  ASSERT_EQ(FXCore_FXBuffer_create(&b, W, H, 0, FXBUFFER_COLOUR | FXBUFFER_Z), 1);
  ASSERT_EQ(FXCore_FXBuffer_create(&tex, 16, 16, 0, FXBUFFER_COLOUR), 1);
  for (int i = 0; i < W * H; i++) {
    b->pixels[i] = 0x2104;
    b->zBuffer[i] = 0x0FFFFFFF;
  }
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) tex->pixels[y * 16 + x] = ((x / 4 + y / 4) & 1) ? 0xFFE0 : 0xF81F;
  FXCore_enableZBuffer(core, 1);
  FXCore_setCullMode(core, 0);

  Vector c[4] = {{-One, One, 0, One}, {One, One, 0, One}, {One, -One, 0, One}, {-One, -One, 0, One}};
  const int32_t mapping[8] = {0, 0, 16, 0, 16, 16, 0, 16};
  const uint8_t colours[4][4] = {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255},
                                 {255, 255, 255, 255}};
  FXCore3D_Object *o = nullptr;
  ASSERT_EQ(FXCore3D_createQuad(&o, c, mapping, colours, tex, 4, FXCORE3D_STYLE_TEXTURED), 1);
  Matrix turn, move;
  Matrix_setYRotationMatrix(&turn, 35 * One);
  Vector offset = {0, 0, -3 * One, One};
  Matrix_setPositionMatrix(&move, &offset);
  Matrix_multiplyMatrix(&turn, &move, &o->transform);

  Camera cam = {};
  Matrix_setIdentityMatrix(&cam.view);
  Matrix_setFrustum(&cam.projection, -One, One, -3 * One / 4, 3 * One / 4, One, 10 * One);
  Matrix_setIdentityMatrix(&cam.viewport);
  cam.viewport.m[0] = W / 2 * One;
  cam.viewport.m[5] = -H / 2 * One;
  cam.viewport.m[12] = W / 2 * One;
  cam.viewport.m[13] = H / 2 * One;
  FXCore3D_drawObj(core, b, o, &cam, nullptr, &b->clip);

  // The same with anti-aliased outline edges, for a reader to compare: only
  // pixels along the outline may differ.
  FXBuffer *aa = nullptr;
  ASSERT_EQ(FXCore_FXBuffer_create(&aa, W, H, 0, FXBUFFER_COLOUR | FXBUFFER_Z), 1);
  for (int i = 0; i < W * H; i++) {
    aa->pixels[i] = 0x2104;
    aa->zBuffer[i] = 0x0FFFFFFF;
  }
  FXCore3D_drawObjAA(core, aa, o, &cam, nullptr, &aa->clip);
  int differing = 0;
  for (int i = 0; i < W * H; i++) differing += aa->pixels[i] != b->pixels[i];
  EXPECT_GT(differing, 0);
  EXPECT_LT(differing, W * H / 10);
  Wasp_Bitmap *aaBitmap = Fx_Util_bitmapFromFxBuf(aa);
  if (aaBitmap != nullptr)
    rasterWritePng(aaBitmap, ::testing::TempDir() + "fx-perspective-aa-" + std::to_string(getpid()) + ".png");
  Wasp_Bitmap_destroy(aaBitmap);
  FXCore_FXBuffer_destroy(aa);

  uint64_t h = 1469598103934665603ull;
  for (int i = 0; i < W * H; i++) h = (h ^ b->pixels[i]) * 1099511628211ull;
  EXPECT_NE(b->pixels[(H / 2) * W + W / 2], 0x2104); // the quad covers the centre
  EXPECT_EQ(b->pixels[2 * W + 2], 0x2104);            // but not the corner
  const uint64_t reviewed = 3883670514887301619ull;
  if (h != reviewed) {
    Wasp_Bitmap *bitmap = Fx_Util_bitmapFromFxBuf(b);
    std::string path = ::testing::TempDir() + "fx-perspective-" + std::to_string(getpid()) + ".png";
    if (bitmap != nullptr) rasterWritePng(bitmap, path);
    Wasp_Bitmap_destroy(bitmap);
    ADD_FAILURE() << "checksum " << h << "; picture in " << path;
  }
  FXCore3D_destroyObj(o);
  FXCore_FXBuffer_destroy(tex);
  FXCore_FXBuffer_destroy(b);
  FXCore_finalise(core);
}

} // namespace
