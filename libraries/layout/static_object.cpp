/*
 * Handles the geometry and the ownership of laid-out objects: it joins boxes, frees and moves
 * static objects, and copies and measures clip lists. An object is followed in memory by a part
 * whose type depends on its kind, and flags on the object tell which resources go with it. Text
 * made by the source copy function has its offset stored in front of the characters, so the
 * functions that free, locate or trim text check the flag for it first. Clip lists are linked but
 * lie in one array, which copying builds and destroying frees whole.
 */
#include "libraries/layout/static_object.h"

#include <string.h>

#include "libraries/edr/tree/edr_object.h"

#include "libraries/images/image.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/path_object.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/pixelcores/gradient.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/render/layout_objects.h"

/* ---- boxes -------------------------------------------------------------------------- */

void Layout_Box_invalidate(BoundingBox *box) {
  box->x0 = box->y0 = box->x1 = box->y1 = Layout_Unset;
}

int Layout_Box_valid(const BoundingBox *box) {
  // A box is invalid only when all four edges are unset; one unset edge alone does not make it so.
  return !(box->x0 == Layout_Unset && box->y0 == Layout_Unset && box->x1 == Layout_Unset &&
           box->y1 == Layout_Unset);
}

// An invalid box is neutral: as b it changes nothing, as a it is replaced. A join can therefore
// start from an invalidated box.
void Layout_Box_join(BoundingBox *a, const BoundingBox *b) {
  if (!Layout_Box_valid(b)) return;
  if (!Layout_Box_valid(a)) {
    *a = *b;
    return;
  }
  if (b->x0 < a->x0) a->x0 = b->x0;
  if (b->y0 < a->y0) a->y0 = b->y0;
  if (b->x1 > a->x1) a->x1 = b->x1;
  if (b->y1 > a->y1) a->y1 = b->y1;
}

// The object's box does not include its shift, so dx and dy are added before joining.
void Layout_Box_joinObject(BoundingBox *box, const Edr_Layout_StaticObject *o) {
  BoundingBox b = {o->box.x0 + o->dx, o->box.y0 + o->dy, o->box.x1 + o->dx, o->box.y1 + o->dy};
  Layout_Box_join(box, &b);
}

/* ---- objects ------------------------------------------------------------------------ */

namespace {

void releaseAttrs(Edr_Layout_StaticObject *o, Layout_TextAttrs *attrs) {
  if (attrs == nullptr) return;
  // Cached attributes go back through the cache's own release; the others belong to the object and
  // are destroyed.
  if (o->flags2 & Layout_Flag2_CachedAttrs)
    Layout_TextAttrs_releaseCached(attrs);
  else
    Layout_TextAttrs_destroy(attrs);
}

void destroyImageFill(Layout_ImageFill *fill) {
  if (fill == nullptr) return;
  // The image may belong to someone else, but the fill record is freed either way.
  if (fill->ownsImage) Image_destroy(fill->image);
  Pal_Mem_free(fill);
}

} // namespace

namespace {

// A source copy's block: the offset, padding to keep the characters on a
// 4-byte boundary, then the characters.
enum { SourceCopyUnits = 2 };

} // namespace

// For 5 characters it allocates 8 units: 2 for the offset, 5 for the text and 1 for the closing
// zero. The result points past the offset, so it has to be freed through Layout_TextPart_freeText
// with the source copy flag set. Negative arguments or a failed allocation give null.
uint16_t *Layout_TextPart_newSourceCopy(const uint16_t *text, int32_t length, int32_t offset) {
  if (length < 0 || offset < 0) return nullptr;
  uint16_t *block = (uint16_t *)Pal_Mem_malloc(sizeof(uint16_t) * ((size_t)length + 1 + SourceCopyUnits));
  if (block == nullptr) return nullptr;
  memcpy(block, &offset, sizeof offset);
  uint16_t *chars = block + SourceCopyUnits;
  if (length > 0) memcpy(chars, text, (size_t)length * sizeof(uint16_t));
  chars[length] = 0;
  return chars;
}

void Layout_TextPart_freeText(Edr_Layout_StaticObject *o) {
  Layout_TextPart *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
  if (t->text == nullptr) return;
  // A source copy's allocation begins 2 units before its characters, and that address is the one
  // to free.
  Pal_Mem_free((o->flags3 & Layout_Flag3_SourceCopy) ? t->text - SourceCopyUnits : t->text);
  t->text = nullptr;
}

int Layout_TextPart_sourceOffset(const Edr_Layout_StaticObject *o, const Edr_Text *source, int32_t *offset) {
  *offset = 0;
  const Layout_TextPart *t = (const Layout_TextPart *)(o + 1);
  if (t->text == nullptr || source == nullptr) return 0;
  // A copy cannot be located by its address, so the stored offset is used, and only if the
  // object's source node still refers to this very text.
  if (o->flags3 & Layout_Flag3_SourceCopy) {
    if (o->source == nullptr || Edr_getObjectType(o->source) != Edr_ObjectType_Text ||
        Edr_getTextData(o->source) != source)
      return 0;
    int32_t at = 0;
    memcpy(&at, t->text - SourceCopyUnits, sizeof at);
    if (at < 0 || at > source->length) return 0;
    *offset = at;
    return 1;
  }
  // Text that points straight into the source is located by its address: 12 units past the first
  // character gives 12. The end itself is accepted.
  if (source->chars == nullptr || t->text < source->chars || t->text > source->chars + source->length) return 0;
  *offset = (int32_t)(t->text - source->chars);
  return 1;
}

void Layout_TextPart_dropOwnedStart(Edr_Layout_StaticObject *o, int32_t count) {
  Layout_TextPart *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
  if (count <= 0 || count > t->length) return;
  // Trimming 2 from "abcdef" moves "cdef" to the front. t->length is not changed here, so the
  // caller has to account for it.
  for (int32_t i = count; i < t->length; i++) t->text[i - count] = t->text[i];
  if (o->flags3 & Layout_Flag3_SourceCopy) {
    int32_t at = 0;
    memcpy(&at, t->text - SourceCopyUnits, sizeof at);
    // The text now begins later in its source: a stored offset of 10 becomes 12 after trimming 2.
    at += count;
    memcpy(t->text - SourceCopyUnits, &at, sizeof at);
  }
}

void Edr_Layout_StaticObject_destroy(Edr_Layout_StaticObject *o) {
  if (o == nullptr) return;
  void *part = Edr_Layout_StaticObject_part(o);
  // A path object is handed over entirely; the common frees at the end are not reached for it.
  if (o->kind == LayoutObject_Path) {
    Layout_PathObject_destroy(o);
    return;
  }
  if (o->kind == LayoutObject_Text) {
    Layout_TextPart *t = (Layout_TextPart *)part;
    // The font is closed through the attributes, so this has to come before they are released.
    if ((o->flags1 & Layout_Flag1_OwnsResource) && t->attrs != nullptr)
      Layout_TextAttrs_closeFont(t->attrs);
    releaseAttrs(o, t->attrs);
    if (o->flags1 & (Layout_Flag1_OwnsData | Layout_Flag1_OwnsResource)) Layout_TextPart_freeText(o);
  } else if (o->kind == LayoutObject_ImageUrl) {
    Layout_ImageUrlPart *u = (Layout_ImageUrlPart *)part;
    if (o->flags1 & Layout_Flag1_OwnsResource) Image_destroy(u->image);
  } else if (o->kind == LayoutObject_Image) {
    Layout_ImagePart *im = (Layout_ImagePart *)part;
    if ((o->flags1 & Layout_Flag1_OwnsResource) && im->bitmap != nullptr)
      Wasp_Bitmap_destroy(im->bitmap); // frees the pixels when the bitmap owns them
  } else if (o->kind == LayoutObject_CompactText) {
    releaseAttrs(o, ((Layout_CompactTextPart *)part)->attrs);
  } else if (o->kind != nullptr && o->kind->destroyPart != nullptr) {
    o->kind->destroyPart(o);
  } else if (o->kind == LayoutObject_Box) {
    Layout_BoxPart *b = (Layout_BoxPart *)part;
    if (b->fillKind == Layout_Fill_Gradient) Gradient_Fill_destroy(b->fill.gradient);
    if (b->fillKind == Layout_Fill_Image || b->fillKind == Layout_Fill_ImageTiled)
      destroyImageFill(b->fill.imageFill);
  }
  Pal_Mem_free(o->transform);
  // The part sits in the same allocation as the object and goes with it.
  Pal_Mem_free(o);
}

namespace {

// A box that stands for a container carries the container along: its box,
// its clip paths and, for a container of objects (a marquee), every object
// of its chain, nested containers included up to a fixed depth.
void moveObject(Edr_Layout_StaticObject *o, int32_t dx, int32_t dy, int depth) {
  // A fixed axis drops its movement here, before it can reach the container or its contents.
  if (o->flags2 & Layout_Flag2_FixedX) dx = 0;
  if (o->flags2 & Layout_Flag2_FixedY) dy = 0;
  if (dx == 0 && dy == 0) return;
  // The move adds up in the shift and leaves the object's own box as it was.
  o->dx += dx;
  o->dy += dy;
  if (o->kind != LayoutObject_Box) return;
  Layout_BoxPart *b = (Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
  Layout_Container *c = Layout_BoxPart_container(b);
  if (c == nullptr) {
    if ((b->fillKind == Layout_Fill_Image || b->fillKind == Layout_Fill_ImageTiled) &&
        b->fill.imageFill != nullptr) {
      // The image box does not take part in the object's shift, so it has to be moved separately.
      BoundingBox *ib = &b->fill.imageFill->imageBox;
      ib->x0 += dx;
      ib->x1 += dx;
      ib->y0 += dy;
      ib->y1 += dy;
    }
    return;
  }
  // Worked out from the object rather than shifted: a box from 100 to 300 with a dx of 20 gives
  // 120 to 320.
  c->box = BoundingBox{o->box.x0 + o->dx, o->box.y0 + o->dy, o->box.x1 + o->dx,
                       o->box.y1 + o->dy};
  for (Edr_Layout_Clip *clip = c->clips; clip != nullptr; clip = clip->next)
    if (clip->path != nullptr) Wasp_Path_translate(clip->path, dx, dy);
  // The depth limit ends the recursion when containers are nested very deeply or in a circle.
  if (c->kind != Layout_Container_Objects || depth >= 64) return;
  for (Edr_Layout_StaticObject *x = (Edr_Layout_StaticObject *)c->content; x != nullptr; x = x->next)
    if (x != o) moveObject(x, dx, dy, depth + 1);
}

} // namespace

void Edr_Layout_StaticObject_moveByOffset(Edr_Layout_StaticObject *o, int32_t dx, int32_t dy) {
  if (o != nullptr) moveObject(o, dx, dy, 0);
}

/* ---- clip lists --------------------------------------------------------------------- */

void Edr_Layout_Clip_destroyList(Edr_Layout_Clip *list) {
  if (list == nullptr) return;
  for (Edr_Layout_Clip *c = list; c != nullptr; c = c->next) {
    Pal_Mem_free(c->transform);
    if (c->ownsPath) Wasp_Path_destroy(c->path);
  }
  // All entries share one block, so list has to be its first entry, and the block is freed after
  // the loop has read the links.
  Pal_Mem_free(list);
}

// Copies list and appends clip when there is one. Returns 1 when memory runs out, with *out null;
// two empty inputs give 0 and a null list.
int Edr_Layout_Clip_copyAndUpdateList(Edr_Layout_Clip **out, const Edr_Layout_Clip *list,
                                      const Edr_Layout_Clip *clip) {
  *out = nullptr;
  int n = 0;
  for (const Edr_Layout_Clip *c = list; c != nullptr; c = c->next) n++;
  int total = n + (clip != nullptr ? 1 : 0);
  if (total == 0) return 0;
  Edr_Layout_Clip *a = (Edr_Layout_Clip *)Pal_Mem_calloc((size_t)total, sizeof(Edr_Layout_Clip));
  if (a == nullptr) return 1;
  int i = 0;
  for (const Edr_Layout_Clip *c = list; c != nullptr; c = c->next) a[i++] = *c;
  if (clip != nullptr) a[i] = *clip;
  for (i = 0; i < total; i++) {
    a[i].next = i + 1 < total ? &a[i + 1] : nullptr;
    // The plain copy brought along the source's pointers. They are cleared before anything can
    // fail, so that destroying a half-built copy does not free what the source owns.
    a[i].transform = nullptr;
    a[i].ownsPath = 0;
  }
  // Second pass: private copies; a failure releases what was copied.
  const Edr_Layout_Clip *src = list;
  for (i = 0; i < total; i++) {
    const Edr_Layout_Clip *s = i < n ? src : clip;
    if (s->transform != nullptr && Wasp_Transform_dup(s->transform, &a[i].transform) != 0) {
      Edr_Layout_Clip_destroyList(a);
      return 1;
    }
    // A path the source does not own stays shared, so it has to outlive the copy as well.
    if (s->ownsPath && s->path != nullptr) {
      a[i].path = Wasp_Path_copy(s->path);
      if (a[i].path == nullptr) {
        Edr_Layout_Clip_destroyList(a);
        return 1;
      }
      a[i].ownsPath = 1;
    }
    if (i < n) src = src->next;
  }
  *out = a;
  return 0;
}

// Joins the boxes of the clips, each moved by its own x and y; a clip without a path counts as a
// single point there. An empty list leaves *box untouched.
int Edr_Layout_Clip_getListBBox(Kelda_Context *ctx, const Edr_Layout_Clip *list,
                                BoundingBox *box) {
  int first = 1;
  for (const Edr_Layout_Clip *c = list; c != nullptr; c = c->next) {
    BoundingBox b = {0, 0, 0, 0};
    if (c->path != nullptr) {
      int err = Wasp_Path_getBoundingBox(ctx, c->path, c->transform, &b);
      if (err != 0) return err;
    }
    b.x0 += c->x;
    b.x1 += c->x;
    b.y0 += c->y;
    b.y1 += c->y;
    // The first box overwrites *box, so the caller need not initialise it.
    if (first)
      *box = b;
    else
      BoundingBox_join(box, &b);
    first = 0;
  }
  return 0;
}
