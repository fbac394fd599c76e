// Box backgrounds: fill parameters, background image placement and the
// shared background of a reflow block.
#include "libraries/layout/block_background.h"

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/events/edr_updateq.h"
#include "libraries/edr/tree/edr_image.h"
#include "libraries/images/image.h"
#include "libraries/layout/layout_flow.h"
#include "libraries/layout/layout_state.h"
#include "libraries/layout/layout_style.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/render/layout_objects.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// INT32_MIN stands for a coordinate not known yet. Zero cannot do that job because it is a valid
// position, so code that adds to a coordinate has to test for this value first.
const int32_t Unset = (int32_t)0x80000000;

// Returns the value code of a property and leaves its operand in words. With a null style words is
// not written, so callers zero it beforehand; 0 also comes back when the lookup leaves c alone.
int32_t code(const Edr_Style_Context *style, int32_t property, Edr_Style_Word *words) {
  uint16_t c = 0;
  if (style == nullptr) return 0;
  Edr_Style_getProperty(style, property, &c, words);
  return c;
}

// Anything other than a length or a percentage, a missing property included, ends as length 0,
// which is the left or top edge.
void readPosition(const Edr_Style_Context *style, int32_t property, int32_t *kind,
                  int32_t *value) {
  Edr_Style_Word w[2] = {};
  int32_t c = code(style, property, w);
  *kind = Layout_FillPos_Length;
  *value = 0;
  if (c == Edr_StyleV__Length) {
    *value = w[0].i;
  } else if (c == Edr_StyleV__Percent) {
    *kind = Layout_FillPos_Percent;
    *value = w[0].i;
  }
}

// Keeps an unknown coordinate unknown: adding an offset to the marker would give an ordinary
// looking, far away number.
int32_t addUnset(int32_t v, int32_t offset) { return v == Unset ? Unset : v + offset; }

} // namespace

int Layout_Fill_Params_create(const Edr_Style_Context *style, int32_t fillId,
                              const BoundingBox *box, Layout_Fill_Params **params) {
  if (params == nullptr) return 1;
  *params = nullptr;
  Layout_Fill_Params *p = (Layout_Fill_Params *)Pal_Mem_calloc(1, sizeof(*p));
  if (p == nullptr) return 1;
  p->fillId = fillId;
  // The default box is inverted (x1 below x0), so it counts as empty.
  p->box = box != nullptr ? *box : BoundingBox{1, 1, 0, 0};
  readPosition(style, Edr_StyleP_BackgroundPositionX, &p->xKind, &p->xValue);
  readPosition(style, Edr_StyleP_BackgroundPositionY, &p->yKind, &p->yValue);
  Edr_Style_Word w[2] = {};
  // The value code itself is the repeat keyword here; the operand words are not used.
  p->repeat = code(style, Edr_StyleP_BackgroundRepeat, w);
  // Fully opaque unless the opacity holds a number.
  p->alpha = 255;
  if (code(style, Edr_StyleP_KeldaOpacity, w) == Edr_StyleV__Number) {
    // The opacity is 16.16 fixed point, so the product with 255 needs 64 bits. 0x8000 (one half)
    // gives 8355840 >> 16 = 127 and 0x10000 gives 255; values outside 0 to 1 are clamped below.
    int64_t a = ((int64_t)w[0].i * 255) >> 16;
    p->alpha = (uint8_t)(a < 0 ? 0 : a > 255 ? 255 : a);
  }
  *params = p;
  return 0;
}

void Layout_Fill_Params_destroy(Layout_Fill_Params *params) { Pal_Mem_free(params); }

// The results are shifts that Layout_Fill_makeBackgroundBox adds to all corners of the image's
// box. With a box 0 to 200 wide and 0 to 100 high, an image 40 by 20 starting at 0, 0 and both
// positions at 50 %, x is 100 - 20 = 80 and y is 100 + 10 - 50 - 20 = 40, so the image covers 80
// to 120 and 40 to 60, the middle of the box.
void Layout_Fill_placeImage(const Layout_Fill_Params *params, const BoundingBox *image,
                            int32_t *x, int32_t *y) {
  const BoundingBox *b = &params->box;
  int32_t boxW = b->x1 - b->x0, boxH = b->y1 - b->y0;
  int32_t imgW = image->x1 - image->x0, imgH = image->y1 - image->y0;
  if (params->xKind == Layout_FillPos_Length)
    *x = params->xValue + b->x0;
  else
    *x = b->x0 + percentage(boxW, params->xValue) - image->x0 - percentage(imgW, params->xValue);
  // y grows upwards: a length puts the image's top that far below the box's top.
  if (params->yKind == Layout_FillPos_Length)
    *y = b->y1 + image->y0 - params->yValue - image->y1;
  else
    *y = b->y1 + percentage(imgH, params->yValue) - percentage(boxH, params->yValue) - image->y1;
}

int Layout_Fill_makeBackgroundBox(const Layout_Fill_Params *params, Image_Handle *image,
                                  const BoundingBox *imageBox, Edr_Object *source,
                                  Edr_Layout_StaticObject **object) {
  *object = nullptr;
  Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_Box, 0);
  if (o == nullptr) return 1;
  Layout_ImageFill *fill = (Layout_ImageFill *)Pal_Mem_calloc(1, sizeof(*fill));
  if (fill == nullptr) {
    Edr_Layout_StaticObject_destroy(o);
    return 1;
  }
  const BoundingBox *b = &params->box;
  // The object's own box starts at 0, 0 and its place is kept in dx and dy, whereas the image box
  // set further down stays in the coordinates of the parameters' box.
  o->box = BoundingBox{0, 0, b->x1 - b->x0, b->y1 - b->y0};
  o->dx = b->x0;
  o->dy = b->y0;
  o->source = source;
  Layout_BoxPart *part = (Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
  for (int i = 0; i < 4; i++) part->sides[i] = Layout_BorderSide{0, Layout_Colour{0, 0, 0, 255}, 0};
  int32_t x = 0, y = 0;
  Layout_Fill_placeImage(params, imageBox, &x, &y);
  fill->image = image;
  fill->ownsImage = 0;
  fill->imageBox = BoundingBox{imageBox->x0 + x, imageBox->y0 + y, imageBox->x1 + x,
                               imageBox->y1 + y};
  fill->repeat = params->repeat;
  // A picture's tint: the text colour's black, at the fill's opacity.
  fill->tint = Layout_Colour{0, 0, 0, params->alpha};
  // Code that reads the part tests fillKind before it uses imageFill, so the two are set together.
  part->fillKind = Layout_Fill_Image;
  part->fill.imageFill = fill;
  *object = o;
  return 0;
}

int Layout_Fill_getImage(Layout_State *state, int32_t fillId, Edr_Object *source,
                         Edr_Layout_StaticObject **object) {
  *object = nullptr;
  Edr *doc = state != nullptr ? state->doc : nullptr;
  // Fill identifier 0 means no fill; this and a missing document are successes with a null
  // *object.
  if (doc == nullptr || fillId == 0) return 0;
  int err = 0;
  // The lock is held up to the single unlock at the end, so failures from here on set err and fall
  // through instead of returning.
  Edr_readLockDocument(doc);
  Edr_Obj group = nullptr;
  for (Edr_Fill *f = doc->fills; f != nullptr; f = f->next)
    if (f->number == fillId) {
      // A later entry with the same number is not tried, even when this one turns out to hold no
      // image.
      group = f->group; // only the first entry counts
      break;
    }
  Edr_Obj first = nullptr;
  if (group != nullptr && Edr_getGroupData(group) != nullptr) first = Edr_getGroupData(group)->first;
  Image_Handle *image = nullptr;
  if (first != nullptr && Edr_Obj_isImage(doc, first)) {
    Edr_ImageData *data = Edr_getImageUrlData(first);
    if (data != nullptr && data->image != nullptr && Image_getDecodeSuccess(data->image)) {
      image = data->image;
    } else if (data != nullptr && (data->imageFlags & Edr_Image_Deferred)) {
      // A picture nothing asked for yet: load it now; the document is laid
      // out again when it arrives.
      data->imageFlags &= ~(uint32_t)Edr_Image_Deferred;
      // The deferred flag is already cleared, so a later layout does not repeat the request
      // through this branch. Only result 1 is passed on as an error; after any other result the
      // call succeeds with no object.
      if (Edr_UpdateQ_image(doc, first, 1) == 1) err = 1; // else only nothing shows now
    }
  }
  if (image != nullptr) {
    // An image object of the picture, as an image in the text would have.
    Edr_Layout_StaticObject *u = Edr_Layout_StaticObject_create(LayoutObject_ImageUrl, 0);
    if (u == nullptr) {
      err = 1;
    } else {
      Layout_ImageUrlPart *part = (Layout_ImageUrlPart *)Edr_Layout_StaticObject_part(u);
      // Without a style of its own the picture is hidden only where its
      // surroundings are.
      if (state->flags & Layout_Flag_Hidden) u->flags1 |= Layout_Flag1_Hidden;
      part->image = image;
      part->tint = Layout_Colour{0, 0, 0, 255};
      Image_Info info = {};
      int resolution = 0;
      BoundingBox box = {0, 0, 0, 0};
      // When the size or resolution cannot be read the box stays empty, and the object is dropped
      // below without an error.
      if (Image_getInfo(image, &info, nullptr, nullptr) == 0 &&
          Image_getDispRes(image, &resolution) == 0) {
        part->width = info.width;
        part->height = info.height;
        part->resolution = resolution;
        // The part's size and resolution are filled in before the object is measured, and a failed
        // measurement counts as an empty box.
        if (u->kind->getBBox(state->ctx, u, &box) != 0) box = BoundingBox{0, 0, 0, 0};
      }
      u->box = box;
      u->source = source != nullptr ? source : first;
      // Only a picture with a positive width and height is handed out; otherwise *object stays
      // null and the result is still 0.
      if (box.x1 > box.x0 && box.y1 > box.y0)
        *object = u;
      else
        Edr_Layout_StaticObject_destroy(u);
    }
  }
  Edr_readUnlockDocument(doc);
  return err;
}

// Uses the image object from Layout_Fill_getImage as a temporary: its box, source, size and hidden
// flag go into the new box, and then it is destroyed. The image handle can be passed on because
// neither object owns it.
int Layout_Fill_makeBackground(Layout_State *state, const Layout_Fill_Params *params,
                               Edr_Object *source, Edr_Layout_StaticObject **object) {
  *object = nullptr;
  if (params == nullptr) return 0;
  Edr_Layout_StaticObject *u = nullptr;
  int err = Layout_Fill_getImage(state, params->fillId, source, &u);
  if (err == 0 && u != nullptr) {
    Layout_ImageUrlPart *part = (Layout_ImageUrlPart *)Edr_Layout_StaticObject_part(u);
    err = Layout_Fill_makeBackgroundBox(params, part->image, &u->box, u->source, object);
    if (err == 0) {
      Edr_Layout_StaticObject *o = *object;
      // Layout_Fill_makeBackgroundBox does not see the layout state, so the hidden flag has to be
      // carried over here.
      o->flags1 |= u->flags1 & Layout_Flag1_Hidden;
      Layout_ImageFill *fill = ((Layout_BoxPart *)Edr_Layout_StaticObject_part(o))->fill.imageFill;
      fill->width = part->width;
      fill->height = part->height;
      fill->resolution = part->resolution;
    }
  }
  Edr_Layout_StaticObject_destroy(u);
  return err;
}

int Layout_Fill_addBackground(Layout_State *state, Edr_Layout_List *list,
                              const Layout_Fill_Params *params, Edr_Obj source) {
  Edr_Layout_StaticObject *background = nullptr;
  int err = Layout_Fill_makeBackground(state, params, source, &background);
  if (err == 0 && background != nullptr)
    Edr_Layout_storeObject(state, list, background, Layout_Store_AtBeginning);
  return err;
}

/* ---- block backgrounds ---------------------------------------------------------------- */

struct BlockBackground {
  Pal_Thread_Mutex mutex;
  // 0 when no mutex could be made; lock and unlock then do nothing.
  int hasMutex;
  Edr_Layout_StaticObject *colourBox;
  Edr_Layout_StaticObject *tile;
  // Replaced tiles that a running draw may still be using.
  Edr_Layout_StaticObject *retired; // chained through next
  // tileTop anchors the image pattern and may differ from top: the first known value sticks until
  // the width changes. tileOffset is the distance from tileTop to the image's bottom edge,
  // negative when that edge lies below it.
  int32_t bottom, top, tileTop, tileTopEstimate, width, tileOffset;
  int32_t tileHeight; // of the tile's image: its box is unset while the top is unknown
  // One for the creator and one for each draw in progress.
  int32_t references;
  int32_t drawing; // draws running now
};

namespace {

void lock(BlockBackground *bg) {
  if (bg->hasMutex) Pal_Thread_doMutexLock(&bg->mutex);
}
void unlock(BlockBackground *bg) {
  if (bg->hasMutex) Pal_Thread_doMutexUnlock(&bg->mutex);
}

void destroyChain(Edr_Layout_StaticObject *o) {
  while (o != nullptr) {
    // The link is read before the object that holds it is destroyed.
    Edr_Layout_StaticObject *next = o->next;
    Edr_Layout_StaticObject_destroy(o);
    o = next;
  }
}

// Call this only once the count has reached 0 and with the mutex released, since the mutex is
// destroyed here too.
void freeRecord(BlockBackground *bg) {
  destroyChain(bg->retired);
  Edr_Layout_StaticObject_destroy(bg->tile);
  Edr_Layout_StaticObject_destroy(bg->colourBox);
  if (bg->hasMutex) Pal_Thread_doMutexDestroy(&bg->mutex);
  Pal_Mem_free(bg);
}

// Called with the mutex held; returns with it held unless the record went
// away (*gone set). The object stays alive while the callback runs: a tile
// replaced meanwhile is retired, and retired tiles are freed only when no
// draw is running.
int drawOne(BlockBackground *bg, Edr_Layout_StaticObject *o, BlockBackground_Draw draw,
            void *data, int *gone) {
  // The reference keeps the record alive and the drawing count keeps the objects alive while the
  // mutex is released for the callback.
  bg->references++;
  bg->drawing++;
  unlock(bg);
  int r = draw(o, data);
  lock(bg);
  bg->drawing--;
  // The count reaches 0 here when BlockBackground_destroy dropped the creator's reference during
  // the callback. The record is then freed, so the caller must not touch bg again, not even to
  // unlock it.
  if (--bg->references == 0) {
    unlock(bg);
    freeRecord(bg);
    *gone = 1;
    return r;
  }
  // With several draws running at once, only the last one to finish frees the retired tiles.
  if (bg->drawing == 0) {
    destroyChain(bg->retired);
    bg->retired = nullptr;
  }
  return r;
}

} // namespace

BlockBackground *BlockBackground_create(Kelda_Context *ctx) {
  BlockBackground *bg = (BlockBackground *)Pal_Mem_calloc(1, sizeof(*bg));
  if (bg == nullptr) return nullptr;
  // Without a mutex (no scheduler) the record is used by one thread only.
  bg->hasMutex = Pal_Thread_mutexInit(ctx, &bg->mutex) == 0;
  // The zeroed memory would read as real coordinates, so these are marked unknown one by one.
  // tileHeight stays 0, meaning no image.
  bg->bottom = bg->top = bg->tileTop = bg->tileTopEstimate = bg->width = bg->tileOffset = Unset;
  bg->references = 1;
  return bg;
}

void BlockBackground_destroy(BlockBackground *bg) {
  if (bg == nullptr) return;
  lock(bg);
  // The decision is taken under the mutex and kept in a local, because another thread may free the
  // record as soon as the mutex is released.
  int last = --bg->references == 0;
  unlock(bg);
  if (last) freeRecord(bg);
}

int BlockBackground_setColour(BlockBackground *bg, Edr_Object *source,
                              const Edr_Style_Context *style) {
  Layout_Colour c = {0, 0, 0, 0};
  Edr_Style_Word w[2] = {};
  if (code(style, Edr_StyleP_BackgroundColor, w) == 0) return 0; // transparent by default
  Layout_Style_getColor(style, Edr_StyleP_BackgroundColor, &c, 0);
  if (c.a == 0) return 0;
  lock(bg);
  // A first look that spares the allocation when a colour box exists; an existing box keeps its
  // colour.
  int have = bg->colourBox != nullptr;
  unlock(bg);
  if (have) return 0;
  Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_Box, 0);
  if (o == nullptr) return 1;
  // Only a placeholder: BlockBackground_render writes the real extents before each draw.
  o->box = BoundingBox{0, Unset, 0, Unset};
  o->source = source;
  Layout_BoxPart *part = (Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
  part->fillKind = Layout_Fill_Colour;
  part->fill.colour = c;
  lock(bg);
  // Tested again because another thread may have stored a box while the mutex was free. In that
  // case o is still set and is destroyed below.
  if (bg->colourBox == nullptr) {
    bg->colourBox = o;
    o = nullptr;
  }
  unlock(bg);
  Edr_Layout_StaticObject_destroy(o);
  return 0;
}

// The tile passed in must not be the current one, since the current one is retired or destroyed
// here.
void BlockBackground_setTile(BlockBackground *bg, Edr_Layout_StaticObject *tile,
                             int32_t tileOffset) {
  lock(bg);
  Edr_Layout_StaticObject *old = bg->tile;
  bg->tile = tile;
  bg->tileOffset = tileOffset;
  // The height is remembered apart from the tile because BlockBackground_render overwrites the
  // image box, with unknown values while the tile's top is unknown.
  bg->tileHeight = 0;
  if (tile != nullptr && tile->kind == LayoutObject_Box) {
    Layout_BoxPart *part = (Layout_BoxPart *)Edr_Layout_StaticObject_part(tile);
    if (part->fillKind == Layout_Fill_Image && part->fill.imageFill != nullptr)
      bg->tileHeight = part->fill.imageFill->imageBox.y1 - part->fill.imageFill->imageBox.y0;
  }
  // Any running draw counts, even one of the colour box, so the old tile is retired rather than
  // destroyed.
  if (old != nullptr && bg->drawing > 0) {
    old->next = bg->retired;
    bg->retired = old;
    old = nullptr;
  }
  unlock(bg);
  Edr_Layout_StaticObject_destroy(old);
}

int BlockBackground_setBackground(BlockBackground *bg, Layout_State *state, Edr_Object *source,
                                  const Edr_Style_Context *style) {
  Edr_Style_Word w[2] = {};
  int32_t fillId = 0;
  int32_t c = code(style, Edr_StyleP_KeldaFillId, w);
  if (c == Edr_StyleV__Number) fillId = w[0].i;
  if (fillId != 0 && state != nullptr) {
    // The box's top is at y 0, which makes the placed image's coordinates distances from the top
    // of the block.
    BoundingBox box = {state->area.x0, -0x10000, state->area.x1, 0};
    Layout_Fill_Params *params = nullptr;
    int err = Layout_Fill_Params_create(style, fillId, &box, &params);
    Edr_Layout_StaticObject *tile = nullptr;
    if (err == 0) err = Layout_Fill_makeBackground(state, params, source, &tile);
    int32_t offset = 0;
    if (tile != nullptr) {
      // Layout_Fill_makeBackgroundBox put -0x10000 here; rendering writes final y values into the
      // box itself, so the shift has to go.
      tile->dy = 0;
      Layout_BoxPart *part = (Layout_BoxPart *)Edr_Layout_StaticObject_part(tile);
      const BoundingBox *ib = &part->fill.imageFill->imageBox;
      // With an image 300 high starting at 0, a length of 50 gives -350, so its top lies 50 below
      // the tile's top. A percentage is not applied: the offset is -300 and the image starts right
      // at the tile's top.
      offset = params->yKind == Layout_FillPos_Length ? ib->y0 : -(ib->y1 - ib->y0);
    }
    Layout_Fill_Params_destroy(params);
    if (err != 0) return err;
    // Also reached with a null tile when there is nothing to show, which removes the previous one.
    // A fill identifier of 0 skips this and leaves the tile as it was.
    BlockBackground_setTile(bg, tile, offset);
  }
  return BlockBackground_setColour(bg, source, style);
}

void BlockBackground_validate(BlockBackground *bg, int32_t width) {
  lock(bg);
  if (bg->width == Unset) {
    bg->width = width;
  } else if (bg->width != width) {
    bg->width = width;
    // The old top is saved before it is cleared, and an already unknown top does not wipe an
    // earlier estimate.
    if (bg->top != Unset) bg->tileTopEstimate = bg->top;
    bg->tileTop = bg->bottom = bg->top = Unset;
  }
  unlock(bg);
}

void BlockBackground_setTop(BlockBackground *bg, int32_t top) {
  lock(bg);
  bg->top = top;
  // Only the first top after creation or a width change anchors the tile, so later changes of top
  // do not shift the pattern. If BlockBackground_setTileTop came first, its value stays and the
  // estimate is untouched.
  if (bg->tileTop == Unset) bg->tileTop = bg->tileTopEstimate = top;
  unlock(bg);
}

void BlockBackground_setTileTop(BlockBackground *bg, int32_t top) {
  lock(bg);
  if (bg->tileTop == Unset) bg->tileTop = top;
  unlock(bg);
}

void BlockBackground_setBottom(BlockBackground *bg, int32_t bottom) {
  lock(bg);
  bg->bottom = bottom;
  unlock(bg);
}

// Gives the unset marker while the bottom is unknown, so callers must test before doing arithmetic
// with it.
int32_t BlockBackground_getBottom(BlockBackground *bg) {
  lock(bg);
  int32_t v = bg->bottom;
  unlock(bg);
  return v;
}

int32_t BlockBackground_getTileTopEstimate(BlockBackground *bg) {
  lock(bg);
  int32_t v = bg->tileTopEstimate;
  unlock(bg);
  return v;
}

// The value is relative to the tile's top, not an absolute y, and is unset until a tile has been
// set.
int32_t BlockBackground_getTileBottomY(BlockBackground *bg) {
  lock(bg);
  int32_t v = bg->tileOffset;
  unlock(bg);
  return v;
}

int32_t BlockBackground_getTileHeight(BlockBackground *bg) {
  lock(bg);
  int32_t v = bg->tileHeight;
  unlock(bg);
  return v;
}

// The caller must hold a reference on entry. Nothing is drawn before BlockBackground_validate has
// supplied a width.
int BlockBackground_render(BlockBackground *bg, BlockBackground_Draw draw, void *data,
                           int32_t yOffset) {
  int gone = 0;
  int r = 0;
  lock(bg);
  if (bg->colourBox != nullptr && bg->width != Unset) {
    Edr_Layout_StaticObject *o = bg->colourBox;
    // A width of 1000 gives 20 to 980; below 50 the division yields 0 and there is no inset.
    o->box = BoundingBox{bg->width / 50, addUnset(bg->bottom, yOffset),
                         bg->width - bg->width / 50, addUnset(bg->top, yOffset)};
    r = drawOne(bg, o, draw, data, &gone);
    if (gone) return r;
  }
  // The tile is read only now because the mutex was free during the colour box's draw, and the
  // tile may have been replaced meanwhile.
  if (r == 0 && bg->tile != nullptr && bg->width != Unset) {
    Edr_Layout_StaticObject *t = bg->tile;
    // Only the vertical extents are refreshed; x0 and x1 stay as they were when the tile was made.
    t->box.y0 = addUnset(bg->bottom, yOffset);
    t->box.y1 = addUnset(bg->top, yOffset);
    Layout_BoxPart *part = (Layout_BoxPart *)Edr_Layout_StaticObject_part(t);
    if (part->fillKind == Layout_Fill_Image && part->fill.imageFill != nullptr) {
      BoundingBox *ib = &part->fill.imageFill->imageBox;
      int32_t h = bg->tileHeight;
      if (bg->tileTop == Unset || bg->tileOffset == Unset) {
        ib->y0 = ib->y1 = Unset;
      } else {
        // With a tile top of 1000, an offset of -350 and a height of 300 the image covers 650 to
        // 950, before yOffset is added. The height comes from tileHeight because the image box may
        // hold unknown values from an earlier draw.
        ib->y0 = bg->tileTop + bg->tileOffset + yOffset;
        ib->y1 = ib->y0 + h;
      }
    }
    r = drawOne(bg, t, draw, data, &gone);
    if (gone) return r;
  }
  unlock(bg);
  return r;
}
