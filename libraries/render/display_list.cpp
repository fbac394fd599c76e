// Display lists. See display_list.h for the contract.
#include "libraries/render/display_list.h"

#include <string.h>

#include "libraries/fonts/font.h"
#include "libraries/images/image.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/render/box_renderer.h"
#include "libraries/render/compact_path.h"
#include "libraries/render/compact_text.h"
#include "libraries/render/layout_objects.h"
#include "libraries/render/text_attrs.h"
#include "libraries/render/text_path_renderer.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/strings/text/word_boundary.h"

namespace {

// Builds, edits and frees singly linked lists of drawable objects, and lays out alt text line by
// line inside a box. A constructor allocates an object with its kind's part behind it, stores the
// caller's resources there, has the box worked out or sets it directly, and appends the object at
// the tail. The ownership flags given at that moment decide later what DisplayObject_destroy frees
// along with the object. Head and tail must agree after every list edit, because appending trusts
// the tail. The alt text functions share one fitting loop, which hands each line to a callback.
constexpr int32_t AltTextSize = 8 << 16;

// Unpacks from the low byte up into the colour's fields in order: 0x11223344 becomes {0x44, 0x33,
// 0x22, 0x11}.
Layout_Colour colourOf(uint32_t w) {
  return Layout_Colour{(uint8_t)w, (uint8_t)(w >> 8), (uint8_t)(w >> 16), (uint8_t)(w >> 24)};
}

// Either of the two low flag bits counts as ownership of the main resource. These are the bits
// DisplayObject_create copies from its flags argument.
int owns(const DisplayObject *o) { return (o->flags1 & 3) != 0; }

// The font and the record are released independently: the font goes with the ownership bit, the
// record stays when it is marked as cached.
void releaseAttrs(DisplayObject *o, Layout_TextAttrs *attrs) {
  if (attrs == nullptr) return;
  if ((o->flags1 & Layout_Flag1_OwnsResource) && attrs->font != nullptr) {
    Font_close(attrs->font);
    // A cached record outlives this call, so it must not keep a handle that has been closed.
    attrs->font = nullptr;
  }
  if (!(o->flags2 & Layout_Flag2_CachedAttrs)) Pal_Mem_free(attrs);
}

// Computes the box, appends and hands out the object.
int finish(Kelda_Context *ctx, DisplayList *list, DisplayObject **out, DisplayObject *o) {
  int err = o->kind->getBBox(ctx, o, &o->box);
  DisplayList_appendObject(list, o);
  if (out != nullptr) *out = o;
  return err;
}

// On success the caller holds the handle and has to close it.
int openAltFont(Kelda_Context *ctx, Font_Handle **font) {
  const char *name = "verdana";
  return Font_open(ctx, &name, 1, 0, nullptr, font);
}

// State handed through the user pointer of DisplayList_fitText to drawAltLine. The text target is
// set up once and serves every line; clip is borrowed and has to last for the whole fitting call.
struct AltText {
  Renderer_TextTarget tt;
  const BoundingBox *clip;
};

int drawAltLine(const uint16_t *text, Font_Handle *font, int32_t size, int32_t count, int32_t x,
                int32_t y, void *user) {
  AltText *a = (AltText *)user;
  // Scale 1 in 16.16 (0x10000) with no rotation, so the line is merely shifted to (x, y) in the
  // box's coordinates. The caller's transform is already in the text target.
  Wasp_Transform t = {0x10000, 0, 0, 0x10000, x, y};
  return Font_renderText(font, size, 0, nullptr, text, count, 0, 0, &t, a->clip, &a->tt.params);
}

} // namespace

/* ---- lists ------------------------------------------------------------------------------------- */

DisplayList *DisplayList_create(void) {
  return (DisplayList *)Pal_Mem_calloc(1, sizeof(DisplayList));
}

void DisplayList_destroy(DisplayList *list) {
  if (list == nullptr) return;
  while (list->head != nullptr) {
    DisplayObject *o = list->head;
    // The head moves on before the object is freed, because the next link lies inside the object.
    list->head = o->next;
    DisplayObject_destroy(o);
  }
  Pal_Mem_free(list);
}

// The object must not be in a list already: its next link is overwritten, which would cut off
// whatever followed it there.
void DisplayList_appendObject(DisplayList *list, DisplayObject *o) {
  if (list == nullptr || o == nullptr) return;
  o->next = nullptr;
  if (list->tail != nullptr)
    list->tail->next = o;
  else
    list->head = o;
  list->tail = o;
}

// Moves the objects without copying, in constant time. The other list ends up empty but is still
// the caller's to destroy. Joining a list to itself is refused, since it would link the tail back
// to the head.
void DisplayList_concatenate(DisplayList *list, DisplayList *other) {
  if (list == nullptr || other == nullptr || other->head == nullptr || list == other) return;
  if (list->tail != nullptr)
    list->tail->next = other->head;
  else
    list->head = other->head;
  list->tail = other->tail;
  other->head = other->tail = nullptr;
}

// Cuts first to last out as a chain of its own and frees nothing. Only first is looked up in the
// list; last must be first itself or come after it. From A B C D, cutting B to C leaves A D and
// the separate chain B C; cutting C to D makes B the tail.
void DisplayList_unhookRange(DisplayList *list, DisplayObject *first, DisplayObject *last) {
  if (list == nullptr || first == nullptr || last == nullptr) return;
  DisplayObject *before = nullptr, *o = list->head;
  while (o != nullptr && o != first) {
    before = o;
    o = o->next;
  }
  if (o == nullptr) return;
  DisplayObject *after = last->next;
  if (before != nullptr)
    before->next = after;
  else
    list->head = after;
  // When the range started at the head, before is null; if it also reached the end, head and tail
  // both become null, which is the empty state that appending expects.
  if (list->tail == last || after == nullptr) list->tail = before;
  last->next = nullptr;
}

void DisplayList_removeObject(DisplayList *list, DisplayObject *object) {
  if (list == nullptr || object == nullptr) return;
  // The search comes first because unhooking reports nothing when the object is absent, and the
  // object would then be destroyed while another list might still link to it.
  DisplayObject *o = list->head;
  while (o != nullptr && o != object) o = o->next;
  if (o == nullptr) return;
  DisplayList_unhookRange(list, object, object);
  DisplayObject_destroy(object);
}

DisplayObject *DisplayList_getFirstObject(DisplayList *list) {
  return list != nullptr ? list->head : nullptr;
}

// Forgets the objects without freeing them, so whoever calls this must already hold the chain by
// other means.
void DisplayList_detach(DisplayList *list) {
  if (list != nullptr) list->head = list->tail = nullptr;
}

int DisplayList_draw(Kelda_Context *ctx, DisplayList *list, const BoundingBox *clip,
                     const Wasp_Transform *transform, Renderer_Target *target,
                     Renderer_Options *options) {
  if (list == nullptr) return 0;
  return Renderer_renderDisplayList(ctx, list->head, clip, transform, target, options, nullptr);
}

/* ---- objects ------------------------------------------------------------------------------------ */

DisplayObject *DisplayObject_create(const LayoutObject_Ops *kind, int32_t x, int32_t y,
                                    Wasp_Transform *transform, int flags) {
  // The kind gives the size of its part, which shares one zeroed allocation with the object; a
  // negative size refuses the kind. Zeroing matters to DisplayObject_destroy, which may meet a
  // part whose pointers were never filled in.
  int part = Edr_Layout_StaticObject_getStructureSize(kind);
  if (part < 0) return nullptr;
  DisplayObject *o = (DisplayObject *)Pal_Mem_calloc(1, sizeof(DisplayObject) + (size_t)part);
  if (o == nullptr) return nullptr;
  o->kind = kind;
  o->dx = x;
  o->dy = y;
  o->transform = transform;
  // Bits 0 and 1 of flags are the ownership bits. Bit 2 works the other way round: when it is
  // clear, the attributes are marked as cached and survive the object. So 3 owns the resource but
  // leaves the attribute record, while 7 gives up both.
  o->flags1 = (uint8_t)((flags & 3) | Layout_Flag1_FocusCreated);
  if (!(flags & 4)) o->flags2 |= Layout_Flag2_CachedAttrs;
  return o;
}

void DisplayObject_hide(DisplayObject *o) { o->flags1 |= Layout_Flag1_Hidden; }
void DisplayObject_expose(DisplayObject *o) { o->flags1 &= (uint8_t)~Layout_Flag1_Hidden; }

// Only the offset changes; the stored box is not worked out again.
void DisplayObject_setPos(DisplayObject *o, int32_t x, int32_t y) {
  o->dx = x;
  o->dy = y;
}

void DisplayObject_getPos(const DisplayObject *o, int32_t *x, int32_t *y) {
  *x = o->dx;
  *y = o->dy;
}

void DisplayObject_setTransform(DisplayObject *o, Wasp_Transform *t) {
  // The object owns its transform, so the old one is freed here. The new one must be a Pal_Mem
  // block or null, and not the one already held.
  Pal_Mem_free(o->transform);
  o->transform = t;
}

// Clears first, then flips, so naming a bit in both masks sets it whatever it was. With effects 3,
// clear 1 and toggle 4: 3 without 1 is 2, and 2 ^ 4 gives 6. The other bits of flags2 are kept.
void DisplayObject_twiddleEffects(DisplayObject *o, int clear, int toggle) {
  int kind = ((o->flags2 & Layout_Flag2_EffectMask) & ~clear) ^ toggle;
  o->flags2 = (uint8_t)((o->flags2 & ~Layout_Flag2_EffectMask) | (kind & 7));
}

// A null pointer leaves that value alone. Scales need an existing transform and replace just its
// diagonal, so they are ignored for an object without one. The stored box is not updated.
void DisplayList_moveObj(DisplayObject *o, const int32_t *x, const int32_t *y,
                         const int32_t *scaleX, const int32_t *scaleY) {
  if (o == nullptr) return;
  if (x != nullptr) o->dx = *x;
  if (y != nullptr) o->dy = *y;
  if (o->transform == nullptr) return;
  if (scaleX != nullptr) o->transform->a = *scaleX;
  if (scaleY != nullptr) o->transform->d = *scaleY;
}

int32_t DisplayList_getObjHeight(const DisplayObject *o) {
  return o != nullptr ? o->box.y1 - o->box.y0 : 0;
}

void DisplayList_getObjBox(const DisplayObject *o, BoundingBox *box) {
  if (box == nullptr) return;
  *box = o != nullptr ? o->box : BoundingBox{0, 0, 0, 0};
}

// Does not unlink the object, so it has to be out of its list first. A kind not named below loses
// just its transform and its own memory.
void DisplayObject_destroy(DisplayObject *o) {
  if (o == nullptr) return;
  void *part = Edr_Layout_StaticObject_part(o);
  if (o->kind == LayoutObject_Path) {
    Layout_PathPart *p = (Layout_PathPart *)part;
    // The style is freed whatever the ownership flags say, so a style passed to
    // DisplayList_addPath must be a Pal_Mem block given up for good.
    Pal_Mem_free(p->attrs);
    if (owns(o)) Wasp_Path_destroy(p->path);
  } else if (o->kind == LayoutObject_Text) {
    Layout_TextPart *t = (Layout_TextPart *)part;
    releaseAttrs(o, t->attrs);
    if (owns(o)) Pal_Mem_free(t->text);
  } else if (o->kind == LayoutObject_CompactText) {
    Layout_CompactTextPart *c = (Layout_CompactTextPart *)part;
    releaseAttrs(o, c->attrs);
    if (owns(o)) Pal_Mem_free(c->data);
  } else if (o->kind == LayoutObject_CompactPath) {
    if (owns(o)) Pal_Mem_free(((Layout_CompactPathPart *)part)->block);
  } else if (o->kind == LayoutObject_Image) {
    if (owns(o)) Wasp_Bitmap_destroy(((Layout_ImagePart *)part)->bitmap);
  } else if (o->kind == LayoutObject_ImageUrl) {
    if (owns(o)) Image_destroy(((Layout_ImageUrlPart *)part)->image);
  } else if (o->kind == LayoutObject_Box) {
    // A picture fill's record, and its image when the record holds it.
    Layout_BoxPart *b = (Layout_BoxPart *)part;
    // The fill kind is tested first because it tells which member of fill is in use; a plain
    // colour has no record to free.
    if (owns(o) && (b->fillKind == Layout_Fill_Image || b->fillKind == Layout_Fill_ImageTiled) &&
        b->fill.imageFill != nullptr) {
      if (b->fill.imageFill->ownsImage) Image_destroy(b->fill.imageFill->image);
      Pal_Mem_free(b->fill.imageFill);
    }
  }
  Pal_Mem_free(o->transform);
  Pal_Mem_free(o);
}

/* ---- constructors ---------------------------------------------------------------------------------- */

int DisplayList_addText(Kelda_Context *ctx, DisplayList *list, DisplayObject **out, int32_t x,
                        int32_t y, Wasp_Transform *transform, uint16_t *text,
                        Layout_TextAttrs *attrs, uint32_t colour, int flags) {
  DisplayObject *o = DisplayObject_create(LayoutObject_Text, x, y, transform, flags);
  if (o == nullptr) return Error_OutOfMemory;
  Layout_TextPart *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
  // The length is counted once here, so the text must not be shortened or extended in place
  // afterwards. Null text gives an object of length 0.
  t->length = text != nullptr ? ustrlen(text) : 0;
  t->attrs = attrs;
  t->colour = colourOf(colour);
  t->text = text;
  return finish(ctx, list, out, o);
}

int DisplayList_addBox(Kelda_Context *, DisplayList *list, DisplayObject **out, int32_t x,
                       int32_t y, int32_t width, int32_t height, Wasp_Transform *transform,
                       uint32_t fillColour, uint32_t borderColour, int32_t borderWidth) {
  DisplayObject *o = DisplayObject_create(LayoutObject_Box, x, y, transform, 7);
  if (o == nullptr) return Error_OutOfMemory;
  // The box is the given size at the object's own origin, so no call to the kind's getBBox is
  // needed and this constructor can fail only for lack of memory.
  o->box = {0, 0, width, height};
  Layout_BoxPart *b = (Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
  // All four sides are alike. A width of zero or less selects side style 0 instead of 4.
  for (int i = 0; i < 4; i++)
    b->sides[i] = {borderWidth > 0 ? 4 : 0, colourOf(borderColour), borderWidth};
  b->fillKind = Layout_Fill_Colour;
  b->fill.colour = colourOf(fillColour);
  DisplayList_appendObject(list, o);
  if (out != nullptr) *out = o;
  return 0;
}

int DisplayList_addPath(Kelda_Context *ctx, DisplayList *list, DisplayObject **out, int32_t x,
                        int32_t y, Wasp_Transform *transform, Wasp_Path *path,
                        Renderer_PathStyle *style, uint32_t fillColour, int flags) {
  DisplayObject *o = DisplayObject_create(LayoutObject_Path, x, y, transform, flags);
  if (o == nullptr) return Error_OutOfMemory;
  Layout_PathPart *p = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
  p->path = path;
  p->attrs = style;
  p->fillKind = Layout_Fill_Colour;
  p->fill.colour = colourOf(fillColour);
  return finish(ctx, list, out, o);
}

int DisplayList_addImageFromBitmap(Kelda_Context *ctx, DisplayList *list, DisplayObject **out,
                                   int32_t x, int32_t y, Wasp_Transform *transform,
                                   Wasp_Bitmap *bitmap, uint32_t, uint32_t colour,
                                   int32_t resolution, int flags) {
  DisplayObject *o = DisplayObject_create(LayoutObject_Image, x, y, transform, flags);
  if (o == nullptr) return Error_OutOfMemory;
  Layout_ImagePart *p = (Layout_ImagePart *)Edr_Layout_StaticObject_part(o);
  p->bitmap = bitmap;
  p->resolution = resolution;
  p->tint = colourOf(colour);
  return finish(ctx, list, out, o);
}

int DisplayList_addImage(Kelda_Context *ctx, DisplayList *list, DisplayObject **out, int32_t x,
                         int32_t y, Wasp_Transform *transform, Image_Handle *image,
                         uint32_t colour, int flags) {
  Image_Info info = {};
  // The image is queried before anything is allocated, so a failure here leaves the image and the
  // transform with the caller and the list untouched.
  int err = Image_getInfo(image, &info, nullptr, nullptr);
  int resolution = 0;
  if (err == 0) err = Image_getDispRes(image, &resolution);
  if (err != 0) return err;
  DisplayObject *o = DisplayObject_create(LayoutObject_ImageUrl, x, y, transform, flags);
  if (o == nullptr) return Error_OutOfMemory;
  Layout_ImageUrlPart *p = (Layout_ImageUrlPart *)Edr_Layout_StaticObject_part(o);
  p->image = image;
  p->tint = colourOf(colour);
  p->width = info.width;
  p->height = info.height;
  p->resolution = resolution;
  return finish(ctx, list, out, o);
}

int DisplayList_addCompactText(Kelda_Context *ctx, DisplayList *list, DisplayObject **out,
                               uint8_t *data, int32_t length, Layout_TextAttrs *attrs,
                               uint32_t colour, int flags) {
  if (out != nullptr) *out = nullptr;
  // Position 0, 0 and no transform, because the runs in the stream carry their own positions.
  DisplayObject *o = DisplayObject_create(LayoutObject_CompactText, 0, 0, nullptr, flags);
  if (o == nullptr) return Error_OutOfMemory;
  Layout_CompactTextPart *c = (Layout_CompactTextPart *)Edr_Layout_StaticObject_part(o);
  c->attrs = attrs;
  c->colour = colourOf(colour);
  c->data = data;
  c->length = length;
  c->mode = CompactText_ModeList;
  // Unlike the constructors that go through finish, the box is computed before the object is
  // appended, so a failed object never enters the list.
  int err = CompactText_getBBox(ctx, o, &o->box);
  if (err != 0) {
    // The caller keeps what it passed in.
    c->attrs = nullptr;
    c->data = nullptr;
    DisplayObject_destroy(o);
    return err;
  }
  DisplayList_appendObject(list, o);
  if (out != nullptr) *out = o;
  return 0;
}

int DisplayList_addCompactPath(Kelda_Context *ctx, DisplayList *list, DisplayObject **out,
                               CompactPath_Builder *builder, int flags) {
  if (out != nullptr) *out = nullptr;
  DisplayObject *o = DisplayObject_create(LayoutObject_CompactPath, 0, 0, nullptr, flags);
  if (o == nullptr) return Error_OutOfMemory;
  size_t used = builder->used;
  // Bounds the word count so that the byte size stays within INT32_MAX and used can be narrowed to
  // 32 bits below.
  int32_t *w = used + CompactPath_BlockHead > (size_t)INT32_MAX / sizeof(int32_t)
                   ? nullptr
                   : (int32_t *)Pal_Mem_realloc(builder->words, (used + CompactPath_BlockHead) *
                                                                    sizeof(int32_t));
  if (w == nullptr) {
    // The object's block is still null at this point, so destroying it does not touch the
    // builder's words.
    DisplayObject_destroy(o);
    return Error_OutOfMemory;
  }
  // The words slide up inside the same block to make room for the head. Source and destination can
  // overlap, hence memmove. The head may be written only afterwards, since until then its place
  // holds the first words of the path.
  if (used > 0) memmove(w + CompactPath_BlockHead, w, used * sizeof(int32_t));
  w[4] = (int32_t)used;
  w[5] = 1;
  ((Layout_CompactPathPart *)Edr_Layout_StaticObject_part(o))->block = w;
  CompactPath_initialise(builder); // the block belongs to the object now
  // From here on an error no longer undoes anything: the object owns the block, is appended and
  // handed out, and the error is returned beside it.
  int err = CompactPath_setBBoxes(ctx, w + CompactPath_BlockHead, (int)used, w);
  if (err == 0) err = CompactPath_getBBox(ctx, o, &o->box);
  DisplayList_appendObject(list, o);
  if (out != nullptr) *out = o;
  return err;
}

/* ---- text in a box ---------------------------------------------------------------------------------- */

int DisplayList_fitText(const uint16_t *text, Font_Handle *font, int32_t size,
                        const BoundingBox *box, DisplayList_LineFn line, void *user) {
  if (box == nullptr || box->x0 >= box->x1 || box->y0 >= box->y1) return 0;
  int32_t ascent = 0, descent = 0;
  int err = Font_getVerticalExtent(font, size, &ascent, &descent);
  if (err != 0) return err;
  int64_t lineHeight = (int64_t)ascent - descent;
  if (lineHeight <= 0 || text == nullptr || text[0] == 0) return 0;
  // The first baseline sits a full line height below the top. With ascent 9, descent -3 and a box
  // from 0 to 40, the line height is 12 and the baselines are 28, 16 and 4; the next, -8, has its
  // bottom at -11, below the box, and ends the loop.
  int64_t y = (int64_t)box->y1 - lineHeight;
  if (box->y0 >= y + descent) return 0;
  int32_t n = ustrlen(text);
  const uint16_t *rest = text;
  int32_t width = box->x1 - box->x0;
  while (n > 0) {
    int fit = 0;
    int32_t measured[4];
    err = Font_measureText(font, size, 0, nullptr, width, rest, n, 0, 0, &fit, measured);
    if (err != 0) return err;
    int32_t count = fit < 0 ? 0 : fit > n ? n : fit;
    int atBoundary = 1;
    // Only a line that stops short of the end is moved back to a word boundary; a last line that
    // fits is taken whole.
    if (count < n) atBoundary = Text_WordBoundary_findPrevious(rest, &count);
    // Without this stop a box too narrow for any text would loop forever, as rest would not
    // advance.
    if (count <= 0) return 0;
    err = line(rest, font, size, count, box->x0, (int32_t)y, user);
    if (err != 0) return err;
    // A word cut for want of room loses its rest.
    if (!atBoundary) Text_WordBoundary_findNext(rest, &count);
    // Keeps the skip within the remaining text, so that n cannot turn negative.
    if (count > n) count = n;
    rest += count;
    n -= count;
    // Spaces at the break are swallowed so that the next line does not start with a gap. The range
    // test comes first so that Pal_ctype is asked about 7-bit characters only.
    while (n > 0 && rest[0] <= 0x7E && (Pal_ctype(rest[0]) & CType_Space)) {
      rest++;
      n--;
    }
    if (n == 0) return 0;
    y -= lineHeight;
    if (!(y + descent > box->y0)) return 0;
  }
  return 0;
}

const uint16_t *DisplayList_getAltText(const Edr_Layout_StaticObject *o) {
  if (o == nullptr || o->kind != LayoutObject_ImageUrl) return nullptr;
  return ((const Layout_ImageUrlPart *)Edr_Layout_StaticObject_part(
              (Edr_Layout_StaticObject *)o))->altText;
}

// The box stays all zero for null text or when the font cannot be opened. There is no result to
// return, so running out of memory is signalled instead.
void DisplayList_measureAltText(Kelda_Context *ctx, const uint16_t *text, BoundingBox *box) {
  *box = {0, 0, 0, 0};
  if (text == nullptr) return;
  Font_Handle *font = nullptr;
  int err = openAltFont(ctx, &font);
  if (err == 0)
    err = Font_getBoundingBox(font, AltTextSize, 0, nullptr, text, ustrlen(text), 0, 0,
                              Wasp_Transform_getId(), box);
  Error_signalOomIfOom(err);
  Font_close(font);
}

void DisplayList_drawAltText(Kelda_Context *ctx, const uint16_t *text, const BoundingBox *clip,
                             Renderer_Target *target, const Wasp_Transform *transform,
                             const BoundingBox *box) {
  if (text == nullptr) return;
  Font_Handle *font = nullptr;
  int err = openAltFont(ctx, &font);
  if (err == 0) {
    AltText a;
    Renderer_TextTarget_init(&a.tt, target, Layout_Colour{0, 0, 0, 255}, transform, nullptr);
    a.clip = clip;
    // A failure part way leaves the lines already drawn on the target; the error goes no further
    // than the out-of-memory signal.
    err = DisplayList_fitText(text, font, AltTextSize, box, drawAltLine, &a);
  }
  Error_signalOomIfOom(err);
  Font_close(font);
}
