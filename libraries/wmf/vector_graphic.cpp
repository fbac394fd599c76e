// Metafiles as display-tree nodes: the handle, its load and the display-tree
// receivers of the player (one shape node per emitted path, rectangle
// shapes with image fills for bitmaps, text nodes through the tree
// context's hook; clips are not followed).
#include <string.h>

#include "libraries/display/tree/disptree.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/images/image.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/path.h"
#include "libraries/wmf/vector_graphic.h"
#include "libraries/wmf/wmf_internal.h"

namespace {

// Loads a metafile named by URL and turns what the player reports into display-tree nodes. A load
// first drops the handle's old group node, reads the file into memory, then runs the player with a
// DispTreeOutput as its state. The shape, bitmap and text receivers cast that state back, build
// one node, append it to the given parent and give up their own handle on it. Text goes through
// the hook of the tree's context, not by a direct call. A failed load takes the whole group away
// again, so a handle holds either a complete picture or no node.
typedef struct DispTreeOutput {
  DispTree *tree;
  DispTree_Object *parent;
} DispTreeOutput;

// Packs the bytes with red on top and alpha lowest, so {255, 128, 0, 255} becomes 0xFF8000FF.
uint32_t rgba(const uint8_t c[4]) {
  return (uint32_t)c[0] << 24 | (uint32_t)c[1] << 16 | (uint32_t)c[2] << 8 | c[3];
}

// The EMF loop fetches the engine here once, before its first record, and needs it for its regular
// yields.
int getDispTreeKelda(void *state, Kelda_Context **ctx) {
  *ctx = DispTree_getKelda(((DispTreeOutput *)state)->tree);
  return 0;
}

// Takes the path whatever the outcome: it is destroyed and the pointer cleared on failure as on
// success, as the createPath contract asks. A null path is nothing to draw and counts as success.
int createDispTreePath(void *state, Wasp_Path **path, const WMF_OutputStyle *style) {
  DispTreeOutput *o = (DispTreeOutput *)state;
  if (*path == nullptr) return 0;
  DispTree_Object *node = nullptr;
  int err = DispTree_Shape_createPathFromWasp(o->tree, *path, &node);
  if (err == 0) {
    // Modes with a fill get a line thickness of 0, so the outline colour is not passed on; the
    // other branch sets width and colour and switches the fill off.
    if (style->paintMode == 0 || style->paintMode == 2) {
      DispTree_Shape_setLineThickness(o->tree, node, 0);
      DispTree_Shape_setSolidFill(o->tree, node, rgba(style->fillColour));
    } else {
      DispTree_Shape_setLineThickness(o->tree, node, style->lineWidth);
      DispTree_Shape_setLineColour(o->tree, node, rgba(style->lineColour));
      DispTree_Shape_setNoFill(o->tree, node);
    }
    err = DispTree_Object_append(o->tree, o->parent, node);
    DispTree_Object_destroy(o->tree, node);
  }
  Wasp_Path_destroy(*path);
  *path = nullptr;
  return err;
}

// Opens the BMP block as a memory file, decodes it into an image and fills a rectangle node with
// it, once and without repeat. The 14 added to dibLength is the BMP file header that stands before
// the DIB in the buffer.
int createDispTreeBitmap(void *state, const WMF_OutputStyle *, int32_t, int32_t height, uint8_t **buffer,
                         size_t dibLength, const int32_t rect[4], const Wasp_Transform *transform) {
  DispTreeOutput *o = (DispTreeOutput *)state;
  Kelda_Context *ctx = DispTree_getKelda(o->tree);
  File *file = nullptr;
  // Handed over: the file system frees the block, also when the open fails.
  int err = File_openMemFss(*buffer, dibLength + 14, 1, File_Mode_Read, &file, nullptr, ctx);
  *buffer = nullptr;
  if (err != 0) return err;
  // The first flag set applies only to a negative height together with a transform that mirrors x;
  // a null transform takes the second.
  uint32_t flags = height < 0 && transform != nullptr && transform->a < 0 ? 0xA05u : 0x205u;
  Image_Handle *image = nullptr;
  err = Image_createFromFile(ctx, file, DispTree_setImageResolution, o->tree, 0, 0, flags, &image);
  if (err != 0) return err;
  // rect has its larger y first, so the two are exchanged for the box: (10, 50, 110, 20) gives the
  // box (10, 20, 110, 50) and, below, one tile of 100 by 30 that covers it exactly.
  BoundingBox box = {rect[0], rect[3], rect[2], rect[1]};
  DispTree_Object *node = nullptr;
  err = DispTree_Shape_createRectangle(o->tree, &box, &node);
  if (err != 0) {
    Image_destroy(image);
    return err;
  }
  err = DispTree_Shape_setImageFill(o->tree, node, &image);
  if (err == 0) {
    DispTree_Shape_setImageFillTileSize(o->tree, node, rect[2] - rect[0], rect[1] - rect[3]);
    DispTree_Shape_setImageFillRepeat(o->tree, node, 0);
    DispTree_Object_changed(o->tree, node, 0);
    err = DispTree_Object_append(o->tree, o->parent, node);
  }
  DispTree_Object_destroy(o->tree, node);
  return err;
}

// The URL's text as UTF-8 of a 16-bit string.
char *utf8Of(const uint16_t *text, int32_t count) {
  // A 16-bit unit needs at most three bytes, so count * 3 + 1 holds the worst case and the final
  // zero. 0x20AC, for example, becomes E2 82 AC.
  char *out = (char *)Pal_Mem_malloc((size_t)count * 3 + 1);
  if (out == nullptr) return nullptr;
  size_t n = 0;
  for (int32_t i = 0; i < count; i++) {
    uint32_t u = text[i];
    if (u < 0x80) {
      out[n++] = (char)u;
    } else if (u < 0x800) {
      out[n++] = (char)(0xC0 | u >> 6);
      out[n++] = (char)(0x80 | (u & 0x3F));
    } else {
      out[n++] = (char)(0xE0 | u >> 12);
      out[n++] = (char)(0x80 | ((u >> 6) & 0x3F));
      out[n++] = (char)(0x80 | (u & 0x3F));
    }
  }
  out[n] = 0;
  return out;
}

// Counts the units before the terminating zero; null counts as empty.
int32_t length16(const uint16_t *s) {
  int32_t n = 0;
  while (s != nullptr && s[n] != 0) n++;
  return n;
}

} // namespace

// Converts the string and the face name to UTF-8, creates a text node from them and frees both
// copies before looking at the result. state must be a DispTreeOutput, which is what
// VectorGraphic_parsefromWmf passes to the player.
int VectorGraphic_createDispTreeText(void *state, const WMF_OutputStyle *style, int32_t escapement, int32_t x,
                                     int32_t y, const uint16_t *text, int32_t count) {
  DispTreeOutput *o = (DispTreeOutput *)state;
  if (count <= 0) return 0;
  char *bytes = utf8Of(text, count);
  char *face = style->faceName != nullptr ? utf8Of(style->faceName, length16(style->faceName)) : nullptr;
  // A null face is an error only when the style names one; without a name, null goes on to the
  // text node.
  if (bytes == nullptr || (style->faceName != nullptr && face == nullptr)) {
    Pal_Mem_free(bytes);
    Pal_Mem_free(face);
    return Error_OutOfMemory;
  }
  // Maps the weight to a class from 0 to 8: 400 gives 3, 700 gives 6, and 1000 would give 9 and is
  // held at 8. A negative weight gives 0.
  int32_t weightClass = style->weight < 0 ? 0 : (style->weight - 50) / 100;
  weightClass = weightClass < 0 ? 0 : weightClass > 8 ? 8 : weightClass;
  uint32_t request = (uint32_t)weightClass | (style->italic == 2 ? 0x100u : 0);
  DispTree_Object *node = nullptr;
  int err = DispTree_Text_create(o->tree, bytes, strlen(bytes), nullptr, face, request, &node);
  Pal_Mem_free(bytes);
  Pal_Mem_free(face);
  if (err != 0) return err;
  DispTree_Object_setPos(o->tree, node, x, y);
  DispTree_Text_setColour(o->tree, node, rgba(style->fillColour));
  // Heights are tree units (pixels at 96 per inch); sizes 16.16 points.
  DispTree_Text_setFontSize(o->tree, node, WMF_saturate((int64_t)style->height * 72 * 65536 / 96));
  DispTree_Text_setFontMode(o->tree, node, (style->underline == 2 ? 1u : 0u) | (style->rtl ? 32u : 0u));
  // Tenths of a degree become whole degrees in 16.16 form: 905 gives 90 << 16. Zero and negative
  // values leave the node unrotated.
  if (escapement > 0) DispTree_Object_rotate(o->tree, node, (escapement / 10) << 16);
  err = DispTree_Object_append(o->tree, o->parent, node);
  DispTree_Object_destroy(o->tree, node);
  return err;
}

// The state and callback records live on the stack, which is enough because the player runs
// synchronously and keeps nothing after it returns. Slots left null are skipped by the player.
int VectorGraphic_parsefromWmf(const uint8_t *data, size_t size, DispTree *tree, DispTree_Object *parent,
                               const int32_t outputBox[4], const int32_t *boundsBox, int keepAspect) {
  DispTreeOutput o = {tree, parent};
  WmfOutputCallbacks cb = {};
  cb.getContext = getDispTreeKelda;
  cb.createPath = createDispTreePath;
  // The hook comes as an untyped pointer and must have the signature of createText. When the
  // context has none, the slot stays null and text is left out without an error.
  void *hook = DispTree_Context_getWmfOutputText(DispTree_getContext(tree));
  cb.createText = (int (*)(void *, const WMF_OutputStyle *, int32_t, int32_t, int32_t, const uint16_t *, int32_t))hook;
  cb.createBitmap = createDispTreeBitmap;
  return WMF_Core_Parse(data, size, &o, &cb, outputBox, boundsBox, keepAspect, 1);
}

// The zeroed record has neither tree nor node, so it can be destroyed without ever being loaded. A
// null url is accepted and stays null; a failed copy frees the record.
VectorGraphic *VectorGraphic_create(void *owner, const Url *url) {
  VectorGraphic *g = (VectorGraphic *)Pal_Mem_calloc(1, sizeof *g);
  if (g == nullptr) return nullptr;
  g->owner = owner;
  if (url != nullptr && (g->url = Url_copy(url)) == nullptr) {
    Pal_Mem_free(g);
    return nullptr;
  }
  return g;
}

// A null graphic succeeds with *copy null, so callers cannot take a null copy alone as a sign of
// failure.
int VectorGraphic_copy(const VectorGraphic *graphic, VectorGraphic **copy) {
  *copy = nullptr;
  if (graphic == nullptr) return 0;
  *copy = VectorGraphic_create(graphic->owner, graphic->url);
  return *copy != nullptr ? 0 : Error_OutOfMemory;
}

// Takes the group out of its tree before destroying it. The node must be released through the tree
// it was made in, so both fields are cleared together; a second call finds no node and does
// nothing.
static void dropNode(VectorGraphic *g) {
  if (g->node != nullptr) {
    DispTree_Object_remove(g->tree, g->node);
    DispTree_Object_destroy(g->tree, g->node);
  }
  g->node = nullptr;
  g->tree = nullptr;
}

void VectorGraphic_destroy(VectorGraphic **graphic) {
  if (graphic == nullptr || *graphic == nullptr) return;
  VectorGraphic *g = *graphic;
  Url_destroy(g->url);
  dropNode(g);
  Pal_Mem_free(g);
  *graphic = nullptr;
}

int VectorGraphic_isVectorGraphicFile(const Url *url) {
  if (url == nullptr) return 0;
  return Url_pathHasExtension(url, ".wmf") || Url_pathHasExtension(url, ".emf");
}

// The whole file in a new buffer; metafiles above the cap are refused.
static int readAll(Kelda_Context *ctx, const Url *url, uint8_t **out, size_t *outSize) {
  *out = nullptr;
  *outSize = 0;
  File *file = nullptr;
  int err = File_open(url, File_Mode_Read, &file, nullptr, ctx);
  if (err != 0) return err;
  void *value = nullptr;
  // The length is checked against the cap before memory is requested. An empty file gets no buffer
  // and returns 0 with null data, which the player then refuses as no metafile.
  err = File_getInfo(file, File_Info_Length, &value);
  uint64_t size = err == 0 && value != nullptr ? *(const uint64_t *)value : 0;
  if (err == 0 && size > WMF_MaxFileSize) err = Error_OutOfMemory;
  uint8_t *buffer = nullptr;
  if (err == 0 && size > 0 && (buffer = (uint8_t *)Pal_Mem_malloc((size_t)size)) == nullptr) err = Error_OutOfMemory;
  size_t have = 0;
  // Reads in pieces of up to 4096 bytes. Each File_read that succeeds is answered by a
  // File_readDone with the number of bytes used, also when that number is 0.
  while (err == 0 && have < size) {
    const unsigned char *d = nullptr;
    size_t n = 0;
    size_t want = size - have < 4096 ? (size_t)(size - have) : 4096;
    err = File_read(file, want, &d, &n);
    if (err != 0) break;
    if (n > want) n = want;
    // The file ended before its stated length: what has arrived counts as the whole, since
    // *outSize is set from have and not from size.
    if (n == 0) {
      (void)File_readDone(file, 0);
      break;
    }
    memcpy(buffer + have, d, n);
    have += n;
    err = File_readDone(file, n);
  }
  // A failing close does not change err, so data already read is still delivered.
  if (File_close(file) == Error_OutOfMemory) Error_setIgnoreErrOom();
  if (err != 0) {
    Pal_Mem_free(buffer);
    return err;
  }
  *out = buffer;
  *outSize = have;
  return 0;
}

int VectorGraphic_load(VectorGraphic *graphic, DispTree *tree, DispTree_Object *parent) {
  if (graphic == nullptr || tree == nullptr || parent == nullptr) return 0;
  // A second load replaces the first picture instead of adding to it.
  dropNode(graphic);
  graphic->tree = tree;
  int err = DispTree_Object_create(tree, &graphic->node);
  if (err == 0) err = DispTree_Object_append(tree, parent, graphic->node);
  BoundingBox bounds = {0, 0, 0, 0};
  if (err == 0) err = DispTree_Object_getBounds(tree, parent, &bounds);
  uint8_t *data = nullptr;
  size_t size = 0;
  if (err == 0) err = readAll(DispTree_getKelda(tree), graphic->url, &data, &size);
  if (err == 0) {
    // Display space grows y downwards: the box goes in with y negated.
    int64_t w = (int64_t)bounds.x1 - bounds.x0, h = (int64_t)bounds.y1 - bounds.y0;
    int32_t box[4] = {0, 0, WMF_saturate(w < 0 ? -w : w), WMF_saturate(-(h < 0 ? -h : h))};
    // Bounds 200 wide and 100 high give the box {0, 0, 200, -100}. With no bounds box the file's
    // own bounds are used, and keepAspect 0 lets the picture stretch to fill the box.
    err = VectorGraphic_parsefromWmf(data, size, tree, graphic->node, box, nullptr, 0);
  }
  Pal_Mem_free(data);
  // Nodes drawn before the error hang under the group, so dropping it removes them from the tree
  // as well.
  if (err != 0) dropNode(graphic);
  return err;
}

const DispTree_VectorGraphicHooks VectorGraphic_displayHooks = {
    .create = VectorGraphic_create,
    .destroy = VectorGraphic_destroy,
    .isVectorGraphicFile = VectorGraphic_isVectorGraphicFile,
    .load = VectorGraphic_load,
    .createText = VectorGraphic_createDispTreeText,
    .coreInitialise = WMF_Core_initialise,
    .coreFinalise = WMF_Core_finalise,
};
