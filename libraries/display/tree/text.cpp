// Text nodes: one run of UTF-16 text in a font, measured and drawn through
// the font engine. On GPU screens the run is drawn once into a texture
// (the snapshot) and then shown as a textured quad; colour, opacity and
// moves reuse the snapshot, anything that changes the glyphs rebuilds it.
#include "libraries/display/tree/disptree_internal.h"

#include <string.h>

#include "libraries/fonts/font.h"
#include "libraries/gpu/gpu.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Lays out, draws and hit-tests a run of text held in a display tree node. The tree reaches the
// code through an ops table with calls for the box, the render and the hit test. A render either
// paints straight through the font engine or, on a GPU screen, has that same software path paint
// into off-screen bitmaps that become a texture. Both ways share the TextData block stored in the
// node. Setters that alter the layout mark the snapshot stale and report the change, and the next
// GPU render acts on the mark.
struct TextData {
  uint16_t *text;
  // Counts UTF-16 code units, so a character outside the basic plane takes two.
  int32_t length;
  // Packed with red in the top byte, then green, blue, and alpha in the low byte.
  uint32_t colour;
  uint32_t fontMode;
  int32_t fontSize;
  Font_Handle *font;
  int32_t letterSpacing, wordSpacing;
  int32_t decorations[3];
  Gpu_Model model;
  // Set by the first successful build and not reset when the snapshot is dropped, so
  // DispTree_Text_hasSnapshot also looks at the texture pointer.
  int snapshotBuilt;
  // Raised by the setters and the invalidate hook, cleared by buildSnapshot. The old texture stays
  // allocated until the next GPU render drops it.
  int snapshotStale;
};

// Makes no check of the node's kind. The ops callbacks can use it because they are reached through
// a text node's table; public entry points go through textOf.
TextData *dataOf(DispTree_Object *node) { return (TextData *)(void *)node->data; }

size_t textSize(DispTree *, const DispTree_NodeOps *) { return sizeof(TextData); }

// The address of textSize serves as the type tag: a node whose ops table holds another dataSize
// function is not a text node and gives null, as does a null node.
TextData *textOf(DispTree_Object *node) {
  if (!node || !node->ops || node->ops->dataSize != textSize)
    return nullptr;
  return dataOf(node);
}

Font_Decoration decorationOf(const TextData *t) {
  Font_Decoration d = {t->decorations[0], t->decorations[1], t->decorations[2]};
  return d;
}

// Sets just the defaults that differ from zero. The data block has to arrive zeroed, since the
// finaliser and the snapshot code read the pointers without further set-up.
int textInit(DispTree *, DispTree_Object *node) {
  TextData *t = dataOf(node);
  t->colour = 0x000000FF;
  // 0xC0000 is 12 × 65536, a size of 12 in 16.16 fixed point.
  t->fontSize = 0xC0000;
  t->decorations[0] = 1;
  t->decorations[2] = 1;
  return 0;
}

// Nulling the pointers makes a repeated call harmless to the old objects: renderGpu can drop a
// stale snapshot and come here again before the rebuild. The two snapshot flags are left as they
// are.
void dropSnapshot(TextData *t) {
  Gpu_destroyTexture(t->model.texture);
  Gpu_destroyVertexBuffer(t->model.vertexBuffer);
  t->model.texture = nullptr;
  t->model.vertexBuffer = nullptr;
}

// The node owns its text and its font handle, which was cloned or opened for it, so both are
// released here with the snapshot.
void textFinal(DispTree *, DispTree_Object *node) {
  TextData *t = dataOf(node);
  Font_close(t->font);
  t->font = nullptr;
  Pal_Mem_free(t->text);
  t->text = nullptr;
  dropSnapshot(t);
}

// A node without text or font reports a box of one unit and success, not an error. Otherwise the
// font engine measures in 1/65536 inch and the result is scaled to tree units; at a tree
// resolution of 0x10000 the two units are the same.
int textGetBox(DispTree *tree, DispTree_Object *node, BoundingBox *box) {
  TextData *t = dataOf(node);
  if (!t->text || t->length <= 0 || !t->font) {
    *box = BoundingBox{0, 0, 1, 1};
    return 0;
  }
  Font_Decoration d = decorationOf(t);
  int err = Font_getBoundingBox(t->font, t->fontSize, t->fontMode, &d, t->text, t->length, t->letterSpacing,
                                t->wordSpacing, nullptr, box);
  if (err)
    return err;
  if (tree->treeResolution != 0x10000)
    BoundingBox_scale(box, tree->treeResolution);
  return 0;
}

// Marks the snapshot without reporting a change to the tree, unlike stale().
void textInvalidate(DispTree_Object *node) { dataOf(node)->snapshotStale = 1; }

// Accepts scales, mirrors and quarter turns, the cases where a box maps onto a box. A transform
// that flattens one axis to zero fails both tests.
int isAxisAligned(const Wasp_Transform *w) {
  return (w->b == 0 && w->c == 0 && w->a != 0 && w->d != 0) || (w->a == 0 && w->d == 0 && w->b != 0 && w->c != 0);
}

int textHitTest(DispTree *tree, DispTree_Object *node, const Point *point, const Wasp_Transform *world,
                DispTree_Target *target, int *hit) {
  *hit = 0;
  BoundingBox box;
  int err = textGetBox(tree, node, &box);
  if (err)
    return err;
  // The box test compares against an upright box. For a slanted run that would be too generous: a
  // square turned by 45 degrees has an upright box of twice its area. Such runs are tested as a
  // path instead.
  if (isAxisAligned(world))
    return DispTree_boxHitTest(&box, point, world, target, tree->treeResolution, hit);
  Wasp_Path *path = nullptr;
  err = Wasp_Path_create(&path, tree->treeResolution);
  if (err == 0)
    err = Wasp_Path_box(path, &box);
  if (err == 0)
    err = DispTree_pathHitTest(path, point, world, target, hit);
  // Reached on failure too, with path still null if the creation did not produce one.
  Wasp_Path_destroy(path);
  return err;
}

// The world transform with its translation in text units (1/65536 inch).
Wasp_Transform textTransform(const DispTree *tree, const Wasp_Transform *world) {
  Wasp_Transform m = *world;
  int32_t r = tree->treeResolution;
  if (r != 0x10000) {
    // Only the translation carries a unit; the other four entries are ratios. With a tree
    // resolution of 96, a tx of 96 becomes 65536, one inch. The product is taken in 64 bits
    // because it leaves 32 bits once tx reaches 32768.
    m.tx = (int32_t)((int64_t)m.tx * 65536 / r);
    m.ty = (int32_t)((int64_t)m.ty * 65536 / r);
  }
  return m;
}

int renderSoftware(DispTree *tree, DispTree_Object *node, DispTree_Target *target) {
  TextData *t = dataOf(node);
  // Combines the node's opacity with the alpha in the low colour byte. A result of zero skips the
  // font engine altogether.
  int opacity = DispTree_scaleOpacity(node->soloOpacity, (int)(t->colour & 0xFF));
  if (opacity <= 0)
    return 0;
  Wasp_Figure paint = {};
  uint32_t c = t->colour;
  paint.colourKind = Wasp_FigureSource_Constant;
  paint.colour.constant.format = Pixel_Format_r8g8b8x8;
  // Reorders the bytes so that red comes lowest: 0x11223344 gives 0x332211. The alpha byte 0x44 is
  // left out, as it travels in the separate alpha source.
  paint.colour.constant.value = ((c >> 24) & 0xFF) | ((c >> 8) & 0xFF00) | ((c << 8) & 0xFF0000);
  paint.alphaKind = Wasp_FigureSource_Constant;
  paint.alpha.constant.format = Pixel_Format_g8;
  paint.alpha.constant.value = (uint32_t)opacity;
  Unidisp_WaspContext dc = {};
  dc.screen = target->screen;
  dc.clip = target->clip;
  dc.originX = target->originX;
  dc.originY = target->originY;
  Font_RenderParams params = {};
  params.target = &dc;
  params.paint = &paint;
  Wasp_Transform m = textTransform(tree, &node->world);
  Font_Decoration d = decorationOf(t);
  int err = Font_renderText(t->font, t->fontSize, t->fontMode, &d, t->text, t->length, t->letterSpacing,
                            t->wordSpacing, &m, nullptr, &params);
  // Running out of memory is signalled and then reported as success, while other errors go back to
  // the caller.
  if (err == Error_OutOfMemory) {
    Error_signalOomIfOom(err);
    return 0;
  }
  return err;
}

// The node's render box in pixels of the screen.
BoundingBox pixelBox(const DispTree *tree, const DispTree_Object *node, const Wasp_Screen *screen) {
  // The products need 64 bits. With a tree resolution of 65536 and a screen of 96, an edge at
  // 32768 lands on pixel 48; fractions are cut toward zero.
  int64_t s = screen->colour.resolution, r = tree->treeResolution;
  const BoundingBox &b = node->renderBox;
  BoundingBox p = {(int32_t)(b.x0 * s / r), (int32_t)(b.y0 * s / r), (int32_t)(b.x1 * s / r),
                   (int32_t)(b.y1 * s / r)};
  return p;
}

// Draws the run once into upload bitmaps and makes the snapshot texture
// and its quad from them.
int buildSnapshot(DispTree *tree, DispTree_Object *node, DispTree_Target *target, const BoundingBox *p) {
  TextData *t = dataOf(node);
  Wasp_Screen *screen = target->screen;
  // The caller has checked that the pixel box is not empty, so both sizes are positive here.
  int32_t w = p->x1 - p->x0, h = p->y1 - p->y0;
  int bw = w, bh = h;
  // Adjusts the sizes in place to ones the GPU accepts, so bw and bh can differ from w and h from
  // here on.
  Gpu_getValidTextureSize(&bw, &bh);
  if (bw <= 0 || bh <= 0)
    return Error_OutOfMemory;
  Wasp_Bitmap *colour = nullptr, *alpha = nullptr;
  int err = Gpu_getImageUploadBuffers(bw, bh, screen->colour.resolution, 0, &colour, &alpha);
  if (err)
    return err;
  Wasp_Screen *off = nullptr;
  err = Wasp_Screen_createBitmapAlpha(screen->context, &off, colour, alpha);
  // Starting from zero colour and alpha keeps the area between and around the glyphs transparent
  // in the quad.
  if (err == 0)
    err = Wasp_Screen_clearAlpha(off, Pixel_Format_r8g8b8x8, 0, 0);
  // The vertical origin allows for the padding. With h 20, bh 32 and y0 5 it is 7, so rows 5 to 25
  // of the box land on rows 12 to 32. No clip is set, because the texture must hold the whole run
  // for later frames.
  if (err == 0) {
    // The pixel box fills the top-left w × h of the (padded) bitmaps, the
    // part the quad shows.
    DispTree_Target own = {off, nullptr, -p->x0, bh - h - p->y0};
    uint8_t solo = node->soloOpacity;
    uint32_t colourWord = t->colour;
    // Drawn opaque: the colour's alpha and the opacity apply to the quad.
    node->soloOpacity = 255;
    // Without this the alpha would count twice: a half-transparent run would be baked at half
    // strength and halved again when the quad is drawn.
    t->colour |= 0xFF;
    err = renderSoftware(tree, node, &own);
    // Both values go back before the result is looked at, so a failed draw leaves the node
    // unchanged.
    node->soloOpacity = solo;
    t->colour = colourWord;
    if (err == 0) {
      t->model.texture = Gpu_createTextureFromWaspBitmap(colour, alpha, nullptr);
      if (!t->model.texture)
        err = Error_OutOfMemory;
    }
  }
  // The off-screen screen draws into the two bitmaps, so it goes before they are released.
  Wasp_Screen_destroy(off);
  Gpu_releaseImageUploadBuffers(colour, alpha);
  if (err == 0) {
    t->model.vertexBuffer = Gpu_createVertexBufferForTexture(t->model.texture, 0, 0, (float)w, (float)h);
    if (!t->model.vertexBuffer)
      err = Error_OutOfMemory;
    t->model.primitiveType = AlienPrimitiveType_TriangleStrip;
  }
  // A failure after the texture was made must not leave half a snapshot behind. The flags below
  // are reached on success alone, so the next render tries again.
  if (err) {
    dropSnapshot(t);
    return err;
  }
  t->snapshotStale = 0;
  t->snapshotBuilt = 1;
  return 0;
}

int renderGpu(DispTree *tree, DispTree_Object *node, DispTree_Target *target) {
  TextData *t = dataOf(node);
  Wasp_Screen *screen = target->screen;
  BoundingBox p = pixelBox(tree, node, screen);
  if (t->snapshotStale)
    dropSnapshot(t);
  // Both halves must still be present in the GPU's cache. If one is gone the pair is rebuilt,
  // after dropping the survivor whose pointer buildSnapshot would overwrite.
  if (!(Gpu_isCachedTexture(t->model.texture) && Gpu_isCachedVertexBuffer(t->model.vertexBuffer))) {
    if (p.x1 <= p.x0 || p.y1 <= p.y0)
      return 0;
    dropSnapshot(t);
    int err = buildSnapshot(tree, node, target, &p);
    if (err)
      return err;
  }
  // Opacity 128 with alpha 128 gives 16384 / 255 = 64. The test for zero follows the build, so an
  // invisible node still gets its snapshot.
  int g = node->soloOpacity * (int)(t->colour & 0xFF) / 255;
  if (g <= 0)
    return 0;
  // Drawn axis-aligned at whole pixels.
  Wasp_Transform at = {0x10000, 0, 0, 0x10000, (target->originX + p.x0) * 65536, (target->originY + p.y0) * 65536};
  Gpu_Model *m = &t->model;
  Gpu_setup2DModel(m, (uint8_t)g, &at);
  // When the tree collects models the quad is queued and no clip or camera is set up here.
  // Otherwise it is drawn at once, cut to the screen and the target's clip.
  if (tree->gpuModelList) {
    Gpu_appendModelToList(m, (DblList *)tree->gpuModelList);
    return 0;
  }
  BoundingBox clip = {0, 0, screen->colour.width, screen->colour.height};
  if (target->clip)
    BoundingBox_intersect(&clip, target->clip);
  Gpu_setBoundingBox(&clip);
  Gpu_setStandard2dCameraTransform();
  Gpu_setEntireModel(m);
  Gpu_drawModel(m->primitiveType);
  return 0;
}

// Filters out runs with nothing to draw, so both renderers can use the font and text pointers
// unchecked.
int textRender(DispTree *tree, DispTree_Object *node, DispTree_Target *target) {
  TextData *t = dataOf(node);
  if (t->length <= 0 || t->fontSize == 0 || !t->font || !t->text)
    return 0;
  if (Wasp_Screen_getUsingGpu(target->screen))
    return renderGpu(tree, node, target);
  return renderSoftware(tree, node, target);
}

// Empty input succeeds with a null string and a count of 0, so users of the result must accept
// null. A returned string belongs to the caller. Its length is taken up to the terminator and
// capped at the int32_t maximum.
int toUtf16(DispTree *tree, const char *bytes, size_t length, uint16_t **out, int32_t *count) {
  *out = nullptr;
  *count = 0;
  if (!bytes || length == 0)
    return 0;
  int err = Uconv_toUnicodeN(bytes, length, out, Uconv_Encoding_Utf8, tree->context->engine);
  if (err)
    return err;
  size_t n = ustrlen(*out);
  *count = n > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)n;
  return 0;
}

void stale(DispTree *tree, DispTree_Object *node, TextData *t) {
  t->snapshotStale = 1;
  DispTree_Object_changed(tree, node, 1);
}

} // namespace

// The table is cleared first, so hooks not set here stay null. The dataSize entry is also what
// textOf recognises the node by.
void DispTree_Text_initialiseOps(DispTree_NodeOps *ops) {
  *ops = DispTree_NodeOps{};
  ops->dataSize = textSize;
  ops->initialise = textInit;
  ops->finalise = textFinal;
  ops->getBox = textGetBox;
  ops->render = textRender;
  ops->hitTest = textHitTest;
  ops->invalidate = textInvalidate;
}

// The node is handed out only when text and font are both in place; on failure it is destroyed
// along with whatever it already holds. A given font is cloned, so the caller keeps its own
// handle, and fontName and style are then ignored.
int DispTree_Text_create(DispTree *tree, const char *bytes, size_t length, struct Font_Handle *font,
                         const char *fontName, uint32_t style, DispTree_Object **out) {
  if (!out)
    return Error_MissingArgument;
  *out = nullptr;
  if (!tree)
    return Error_MissingArgument;
  DispTree_Object *node = nullptr;
  int err = DispTree_Object_createInternal(tree, &tree->context->ops[DispTree_Kind_Text], &node);
  if (err)
    return err;
  TextData *t = textOf(node);
  if (!t) {
    DispTree_Object_destroy(tree, node);
    return Error_MissingArgument;
  }
  err = toUtf16(tree, bytes, length, &t->text, &t->length);
  if (err == 0 && font) {
    err = Font_clone(tree->context->engine, &t->font, font);
  } else if (err == 0) {
    const char *name = fontName ? fontName : "sans-serif";
    err = Font_open(tree->context->engine, &name, 1, style, nullptr, &t->font);
  }
  if (err) {
    DispTree_Object_destroy(tree, node);
    return err;
  }
  *out = node;
  return 0;
}

int DispTree_Text_setText(DispTree *tree, DispTree_Object *node, const char *bytes, size_t length) {
  TextData *t = textOf(node);
  if (!tree || !t)
    return Error_MissingArgument;
  uint16_t *text = nullptr;
  int32_t count = 0;
  // Converting into locals first means that a failed conversion leaves the old text in place.
  int err = toUtf16(tree, bytes, length, &text, &count);
  if (err)
    return err;
  static const uint16_t empty[1] = {0};
  if (ustrcmp(text ? text : empty, t->text ? t->text : empty) == 0) {
    Pal_Mem_free(text);
    return 0;
  }
  Pal_Mem_free(t->text);
  t->text = text;
  t->length = count;
  stale(tree, node, t);
  return 0;
}

int DispTree_Text_setFont(DispTree *tree, DispTree_Object *node, struct Font_Handle *font) {
  TextData *t = textOf(node);
  if (!tree || !t || !font)
    return Error_MissingArgument;
  Font_Handle *added = nullptr;
  // Cloning before the old handle is closed keeps the node usable on failure and lets a caller
  // pass the node's current font.
  int err = Font_clone(tree->context->engine, &added, font);
  if (err)
    return err;
  Font_close(t->font);
  t->font = added;
  stale(tree, node, t);
  return 0;
}

// Setting the present value returns early, which spares a rebuild of the snapshot; the font mode
// setter does the same.
void DispTree_Text_setFontSize(DispTree *tree, DispTree_Object *node, int32_t size) {
  TextData *t = textOf(node);
  if (!tree || !t || t->fontSize == size)
    return;
  t->fontSize = size;
  stale(tree, node, t);
}

void DispTree_Text_setFontMode(DispTree *tree, DispTree_Object *node, uint32_t mode) {
  TextData *t = textOf(node);
  if (!tree || !t || t->fontMode == mode)
    return;
  t->fontMode = mode;
  stale(tree, node, t);
}

void DispTree_Text_setColour(DispTree *tree, DispTree_Object *node, uint32_t colour) {
  TextData *t = textOf(node);
  if (!tree || !t || t->colour == colour)
    return;
  t->colour = colour;
  DispTree_Object_changed(tree, node, 0);
}

void DispTree_Text_setDecorations(DispTree *tree, DispTree_Object *node, const int32_t words[3]) {
  TextData *t = textOf(node);
  if (!tree || !t || !words || memcmp(words, t->decorations, sizeof t->decorations) == 0)
    return;
  memcpy(t->decorations, words, sizeof t->decorations);
  stale(tree, node, t);
}

// For a node that is not text the words come back as zeros, while a null array is ignored.
void DispTree_Text_getDecorations(DispTree *, DispTree_Object *node, int32_t words[3]) {
  TextData *t = textOf(node);
  if (!words)
    return;
  words[0] = words[1] = words[2] = 0;
  if (t)
    memcpy(words, t->decorations, sizeof t->decorations);
}

// Measures the given text, not the node's own, with the node's font settings. The outputs are
// reset first, so they hold defined values on early errors. The box is required and count is
// optional. An empty run succeeds even without a font, since length is tested before it.
int DispTree_Text_measureText(DispTree *tree, DispTree_Object *node, const uint16_t *text, int length,
                              int32_t widthLimit, int *count, BoundingBox *box) {
  if (count)
    *count = 0;
  if (box)
    *box = BoundingBox{0, 0, 0, 0};
  TextData *t = textOf(node);
  if (!tree || !t || !box)
    return Error_MissingArgument;
  if (length <= 0)
    return 0;
  if (!t->font || !text)
    return Error_MissingArgument;
  Font_Decoration d = decorationOf(t);
  int32_t b[4] = {};
  int err = Font_measureText(t->font, t->fontSize, t->fontMode, &d, widthLimit, text, length, t->letterSpacing,
                             t->wordSpacing, count, b);
  if (err)
    return err;
  *box = BoundingBox{b[0], b[1], b[2], b[3]};
  if (tree->treeResolution != 0x10000)
    BoundingBox_scale(box, tree->treeResolution);
  return 0;
}

int DispTree_Text_getAscenderHeight(DispTree *tree, DispTree_Object *node, int32_t *out) {
  if (!out)
    return Error_MissingArgument;
  *out = 0;
  TextData *t = textOf(node);
  if (!tree || !t)
    return Error_MissingArgument;
  if (!t->font)
    return 0;
  int32_t ascent = 0, descent = 0;
  int err = Font_getVerticalExtent(t->font, t->fontSize, &ascent, &descent);
  if (err)
    return err;
  // Takes 1/65536 inch to tree units: an ascent of 0xC000 at a resolution of 96 gives 72.
  if (tree->treeResolution != 0x10000)
    ascent = (int32_t)(((int64_t)ascent * tree->treeResolution) >> 16);
  *out = ascent;
  return 0;
}

// Both answers can be 1 together, as a stale texture lives on until a GPU render replaces it.
int DispTree_Text_hasSnapshot(const DispTree_Object *node, int *built, int *stale) {
  TextData *t = textOf((DispTree_Object *)node);
  if (!t)
    return Error_MissingArgument;
  if (built)
    *built = t->snapshotBuilt && t->model.texture != nullptr;
  if (stale)
    *stale = t->snapshotStale;
  return 0;
}

int DispTree_boxHitTest(const BoundingBox *box, const Point *point, const Wasp_Transform *world,
                        DispTree_Target *target, int32_t treeResolution, int *hit) {
  if (!hit)
    return Error_MissingArgument;
  *hit = 0;
  if (!box || !point || !world || !target || !target->screen || treeResolution <= 0)
    return Error_MissingArgument;
  BoundingBox b = *box;
  // Works on a copy, so the caller's box stays as it was.
  BoundingBox_transform(&b, world);
  int64_t s = target->screen->colour.resolution, r = treeResolution;
  if (s <= 0)
    return 0;
  // Moves the point into the target's own pixels before the change of unit. With r 65536 and s 96,
  // pixel 10 becomes 6826. The far edges do not count as hits, so two boxes that touch never both
  // claim a point.
  int64_t px = (int64_t)point->x - target->originX, py = (int64_t)point->y - target->originY;
  // Compare in tree units: pixel p covers [p, p + 1) × r ÷ s.
  int64_t x = px * r / s, y = py * r / s;
  *hit = x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1;
  return 0;
}
