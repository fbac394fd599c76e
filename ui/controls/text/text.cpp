// Text objects (see text.h).
#include "ui/controls/text/text.h"

#include "libraries/display/tree/disptree.h"
#include "libraries/fonts/font.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/rasteriser/box.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/ustring.h"
#include "ui/controls/text/font.h"

// Text objects hold a string with its font, colour and alignment and mirror them into a node of a
// display tree. Values can be set before a tree is attached: they are kept in the object, and
// UIControl_Text_Internal_init pushes them into the new node. Changes are reported to the owning
// control, which answers by calling UIControl_Text_reposition. That call converts pixels to tree
// units, shortens the string if truncation asks for it, and then positions and clips the node. The
// full string stays in the object, so a shortened node can be restored.
static const char *textGetType(UIControl_Object *) { return "text"; }

// Falls back to 96 for a missing context or an unset resolution, which also keeps the conversions
// below from dividing by zero.
static int32_t resolutionOf(UIControlContext *c) {
  return c && c->resolution > 0 ? c->resolution : 96;
}

// One inch is 0x10000 tree units. At 96 pixels per inch, 96 gives 65536 and 1 gives 682, with the
// fraction dropped. The product is formed in 64 bits because it would overflow 32 bits from 32768
// pixels on.
int32_t UIControl_Text_Internal_toTreePos(UIControlContext *c, int32_t p) {
  return (int32_t)((int64_t)p * 0x10000 / resolutionOf(c));
}

// Sizes round up where positions round down, so an area does not come out smaller than its pixels:
// 1 pixel at 96 gives 683 here. A negative size is cut toward zero.
int32_t UIControl_Text_Internal_toTreeSize(UIControlContext *c, int32_t p) {
  int64_t r = resolutionOf(c);
  int64_t v = (int64_t)p * 0x10000;
  return (int32_t)(v >= 0 ? (v + r - 1) / r : v / r);
}

// Rounds toward zero. At 96 per inch, the size 683 returns to 1 pixel, but the position 682
// returns to 0.
int32_t UIControl_Text_Internal_toPixels(UIControlContext *c, int32_t t) {
  return (int32_t)((int64_t)t * resolutionOf(c) / 0x10000);
}

// Means that the text is attached to a tree and a holder. A node may still be missing, for example
// after a failed init; ready() tests for that as well.
static int isRenderReady(UIControl_Object *o) {
  UIControl_Text *t = (UIControl_Text *)o;
  return t->tree && t->holder;
}

static int ready(UIControl_Text *t) { return isRenderReady(&t->object) && t->node; }

static void report(UIControl_Text *t, int kind) {
  if (t->owner && t->onChange)
    t->onChange(t->owner, t, kind);
}

static void destroyGraphics(UIControl_Text *t) {
  if (t->node && t->tree) {
    DispTree_Object_remove(t->tree, t->node);
    DispTree_Object_destroy(t->tree, t->node);
  }
  t->node = nullptr;
}

// t->font is cleared first, so the text no longer refers to the entry while it is being released.
static void destroyFont(UIControl_Text *t) {
  if (!t->font)
    return;
  UIControl_FontEntry *e = t->font;
  t->font = nullptr;
  // The callback is unhooked only if it still points at this text; another owner's registration is
  // left in place.
  if (e->font.ownerData == t) {
    e->font.ownerData = nullptr;
    e->font.onChange = nullptr;
  }
  UIControlContext_removeFontFromList(t->context, &e->font);
  UIControl_Object_destroy(&e->font.object);
}

// Defaults are opaque white, alignment 5 (centred both ways) and truncation 1, which means none.
// They take effect once init creates a node.
void UIControl_Text_Internal_create(UIControlContext *context, UIControl_Text *t) {
  UIControl_Object_Internal_create(context, &t->object);
  t->object.vtable->getType = textGetType;
  t->object.vtable->destroy = UIControl_Text_Internal_destroy;
  t->object.vtable->graphic.isRenderReady = isRenderReady;
  t->context = context;
  t->colour = 0xFFFFFF;
  t->alpha = 255;
  t->alignment = 5;
  t->truncation = 1;
}

void UIControl_Text_Internal_destroy(UIControl_Object *o) {
  UIControl_Text *t = (UIControl_Text *)o;
  Pal_Mem_free(t->text);
  t->text = nullptr;
  t->capacity = 0;
  destroyGraphics(t);
  destroyFont(t);
  UIControl_Object_Internal_destroy(o);
}

int UIControl_Text_create(UIControlContext *context, UIControl_Text **out) {
  *out = nullptr;
  UIControl_Object *o = nullptr;
  int err = UIControl_Object_Internal_make(context, sizeof(UIControl_Text), UIControl_Type_Text, 4, &o);
  if (err)
    return err;
  UIControl_Text *t = (UIControl_Text *)o;
  UIControl_Text_Internal_create(context, t);
  UIControl_Font *def = UIControlContext_getDefaultFontRef(context);
  if (def) {
    err = UIControl_Text_setFont(t, def);
    // The reference from getDefaultFontRef is given up whether or not setFont succeeded. On
    // failure the new text is destroyed too, and out stays null.
    UIControl_Object_destroy(&def->object);
    if (err) {
      UIControl_Object_destroy(&t->object);
      return err;
    }
  }
  *out = t;
  return 0;
}

void UIControl_Text_setOwner(UIControl_Text *t, UIControl_Control *owner,
                             UIControl_Text_ChangeFn onChange) {
  if (!t)
    return;
  t->owner = owner;
  t->onChange = onChange;
}

// The node takes colour and alpha in one word, alpha in the low byte: 0x112233 with alpha 255
// becomes 0x112233FF.
static void applyColour(UIControl_Text *t) {
  if (ready(t))
    DispTree_Text_setColour(t->tree, t->node, (t->colour & 0xFFFFFF) << 8 | t->alpha);
}

// Needs a font entry and a node; setFont checks for both before calling.
static int applyFont(UIControl_Text *t, Kelda_Context *engine) {
  UIControl_Font *f = &t->font->font;
  DispTree_Text_setFontMode(t->tree, t->node, f->mode);
  DispTree_Text_setFontSize(t->tree, t->node, Font_getSizeFromPixels(f->size, resolutionOf(t->context)));
  DispTree_Text_setDecorations(t->tree, t->node, f->decorations);
  Font_Handle *h = nullptr;
  int err = UIControl_Font_getFontHandle(f, engine, &h);
  if (err)
    return err;
  err = DispTree_Text_setFont(t->tree, t->node, h);
  // The handle obtained above is closed after the node has been given the font, whether or not
  // that worked.
  Font_close(h);
  return err;
}

// Attaches the text to a tree, replacing an earlier node, and fills the new node from the stored
// values. A null tree or holder leaves the text detached and counts as success.
int UIControl_Text_Internal_init(UIControl_Text *t, Font_Handle *font, DispTree *tree,
                                 DispTree_Object *holder) {
  if (!t)
    return 16;
  t->tree = tree;
  t->holder = holder;
  destroyGraphics(t);
  if (!tree || !holder)
    return 0;
  DispTree_Object *node = nullptr;
  const char *name = t->font && t->font->font.name[0] ? t->font->font.name : nullptr;
  uint32_t style = t->font ? t->font->font.attrs : 3;
  int err = DispTree_Text_create(tree, nullptr, 0, font, name, style, &node);
  if (err)
    return err;
  err = DispTree_Object_append(tree, holder, node);
  // t->node is not set yet, so destroyGraphics would not find this node; it has to be destroyed
  // here.
  if (err) {
    DispTree_Object_destroy(tree, node);
    return err;
  }
  t->node = node;
  if (t->font) {
    // The size, mode and decorations of the entry reach the node here so
    // that a freshly attached text draws at its font's size.
    UIControl_Font *f = &t->font->font;
    DispTree_Text_setFontMode(tree, node, f->mode);
    DispTree_Text_setFontSize(tree, node, Font_getSizeFromPixels(f->size, resolutionOf(t->context)));
    DispTree_Text_setDecorations(tree, node, f->decorations);
  }
  // Setting the stored colour again looks redundant, but it is what carries colour and alpha into
  // the new node. The string below is handled in the same way, and setting it also tells the owner
  // to lay out again.
  Error_signalOomIfOom(UIControl_Text_setColour(t, t->colour));
  if (t->text)
    return UIControl_Text_setText(t, t->text, Pal_strlen(t->text));
  return 0;
}

// Stores a copy of at most n bytes, passes it to the node and reports the change. Null bytes store
// an empty string. The source may be the text's own buffer, as when init sets the stored string
// again.
int UIControl_Text_setText(UIControl_Text *t, const char *bytes, size_t n) {
  if (!t)
    return 16;
  if (!bytes)
    n = 0;
  char *copy = nullptr;
  // A source inside the text's own buffer is copied before the buffer moves.
  if (bytes && t->text && bytes != t->text && bytes >= t->text && bytes < t->text + t->capacity) {
    size_t have = Pal_strlen(bytes);
    if (n > have)
      n = have;
    copy = (char *)Pal_Mem_malloc(n + 1);
    if (!copy)
      return 1;
    Pal_strncpy(copy, bytes, n);
    copy[n] = 0;
    bytes = copy;
  }
  if (n + 1 > 0x7FFFFFFF) {
    Pal_Mem_free(copy);
    return 8;
  }
  // The capacity counts the terminator: a buffer of 6 holds 5 bytes, and n of 6 grows it to 7. A
  // shorter string keeps the larger buffer.
  if (n >= t->capacity) {
    char *grown = (char *)Pal_Mem_realloc(t->text, n + 1);
    // Out of memory loses the old string too: the text ends up with none rather than keeping the
    // previous one.
    if (!grown) {
      Pal_Mem_free(t->text);
      Pal_Mem_free(copy);
      t->text = nullptr;
      t->capacity = 0;
      return 1;
    }
    // Growing may move the buffer, so a source that was the buffer itself must follow it.
    if (bytes == t->text)
      bytes = grown;
    t->text = grown;
    t->capacity = (uint32_t)(n + 1);
  }
  if (bytes != t->text) {
    if (bytes)
      Pal_strncpy(t->text, bytes, n);
    else
      t->text[0] = 0;
  }
  t->text[n] = 0;
  Pal_Mem_free(copy);
  if (ready(t)) {
    // The length is measured again because the source may have ended before n bytes. On an error
    // here the string stays stored, but the owner is not told.
    int err = DispTree_Text_setText(t->tree, t->node, t->text, Pal_strlen(t->text));
    if (err)
      return err;
  }
  report(t, UIControl_TextChange_Text);
  return 0;
}

// Gives an empty string in place of null. The pointer refers to the internal buffer, which the
// next setText may move or free.
void UIControl_Text_getText(UIControl_Text *t, const char **out) {
  *out = t && t->text ? t->text : "";
}

// Carries a change in the font entry over to the node. Without a node there is nothing to do,
// since init reads the entry's current values. Name and attributes select a different font and
// need a new handle; the other kinds are plain node settings.
static void onFontChange(void *owner, UIControl_Font *f, int kind) {
  UIControl_Text *t = (UIControl_Text *)owner;
  if (!ready(t))
    return;
  switch (kind) {
  case UIControl_FontChange_Mode:
    DispTree_Text_setFontMode(t->tree, t->node, f->mode);
    break;
  case UIControl_FontChange_Size:
    DispTree_Text_setFontSize(t->tree, t->node, Font_getSizeFromPixels(f->size, resolutionOf(t->context)));
    break;
  case UIControl_FontChange_Decorations:
    DispTree_Text_setDecorations(t->tree, t->node, f->decorations);
    break;
  case UIControl_FontChange_Name:
  case UIControl_FontChange_Attrs: {
    Font_Handle *h = nullptr;
    int err = UIControl_Font_getFontHandle(f, t->context ? t->context->engine : nullptr, &h);
    if (!err) {
      err = DispTree_Text_setFont(t->tree, t->node, h);
      Font_close(h);
    }
    Error_signalOomIfOom(err);
    break;
  }
  default:
    return;
  }
  report(t, UIControl_TextChange_Font);
}

int UIControl_Text_setFont(UIControl_Text *t, UIControl_Font *font) {
  if (!t)
    return 16;
  if (font && t->font && font == &t->font->font)
    return 0;
  // The old font is released before the new one is looked up, so a failed lookup leaves the text
  // with no font.
  destroyFont(t);
  if (!font)
    return 0;
  UIControl_FontEntry *e = nullptr;
  int err = UIControlContext_checkFontList(t->context, font, &e);
  if (err)
    return err;
  e->font.ownerData = t;
  e->font.onChange = onFontChange;
  t->font = e;
  if (!ready(t))
    return 0;
  err = applyFont(t, t->context ? t->context->engine : nullptr);
  // Reported even when applying the font failed, because mode, size and decorations may already
  // have changed the layout.
  report(t, UIControl_TextChange_Font);
  return err;
}

void UIControl_Text_getFont(UIControl_Text *t, UIControl_FontEntry **out) {
  if (out)
    *out = t ? t->font : nullptr;
}

int UIControl_Text_setColour(UIControl_Text *t, uint32_t rgb) {
  if (!t)
    return 16;
  t->colour = rgb & 0xFFFFFF;
  applyColour(t);
  return 0;
}
uint32_t UIControl_Text_getColour(UIControl_Text *t) { return t ? t->colour : 0; }

// Keeps the low 8 bits. Setting the stored colour again is what sends the new alpha to the node,
// as the two share one word.
int UIControl_Text_setAlpha(UIControl_Text *t, int alpha) {
  if (!t)
    return 16;
  if (t->alpha == (uint8_t)alpha)
    return 0;
  t->alpha = (uint8_t)alpha;
  return UIControl_Text_setColour(t, t->colour);
}
int UIControl_Text_getAlpha(UIControl_Text *t) { return t ? t->alpha : 0; }

// Stores the value and moves nothing itself; the owner is expected to lay out again when it gets
// the report.
int UIControl_Text_setAlignment(UIControl_Text *t, uint32_t a) {
  if (!t || a < 1 || a > 12)
    return 8;
  t->alignment = a;
  if (isRenderReady(&t->object))
    report(t, UIControl_TextChange_Alignment);
  return 0;
}
uint32_t UIControl_Text_getAlignment(UIControl_Text *t) { return t ? t->alignment : 0; }

int UIControl_Text_setTruncation(UIControl_Text *t, uint32_t k) {
  if (!t || k < 1 || k > 3)
    return 8;
  int err = 0;
  // Going back to 1 must restore the full string here, because reposition skips the truncation
  // step for that value and would leave the shortened one in the node.
  if (k == 1 && t->truncation != 1 && t->text && t->node && t->tree)
    err = DispTree_Text_setText(t->tree, t->node, t->text, Pal_strlen(t->text));
  t->truncation = k;
  if (isRenderReady(&t->object))
    report(t, UIControl_TextChange_Truncation);
  return err;
}
uint32_t UIControl_Text_getTruncation(UIControl_Text *t) { return t ? t->truncation : 0; }

// Places the node inside an area given in pixels. Text without a string or a node is skipped and
// counts as success.
int UIControl_Text_reposition(UIControl_Text *t, int32_t px, int32_t py, int32_t pw, int32_t ph) {
  if (!t || !t->text || !ready(t))
    return 0;
  UIControlContext *c = t->context;
  int32_t X = UIControl_Text_Internal_toTreePos(c, px), Y = UIControl_Text_Internal_toTreePos(c, py);
  int32_t W = UIControl_Text_Internal_toTreeSize(c, pw), H = UIControl_Text_Internal_toTreeSize(c, ph);
  // Has to come before the bounds are read, as shortening the string changes them.
  if (t->truncation != 1)
    Error_signalOomIfOom(UIControl_Text_Internal_truncateText(t, W, t->truncation, 0, c ? c->engine : nullptr));
  BoundingBox b = {0, 0, 0, 0};
  DispTree_Object_getBounds(t->tree, t->node, &b);
  // An inverted box means that there is nothing to measure, and it is treated as empty.
  if (b.x0 > b.x1 || b.y0 > b.y1)
    b = BoundingBox{0, 0, 0, 0};
  int32_t l = b.x0, lo = b.y0, rr = b.x1, hi = b.y1;
  int32_t y, x;
  uint32_t a = t->alignment;
  // Alignments run in rows of three: 1 to 3 bottom, 4 to 6 middle, 7 to 9 top, with left, centre
  // and right inside a row. So 6 gives row 1, column 2: middle right.
  int row = (int)((a - 1) / 3), col = (int)((a - 1) % 3);
  switch (row) {
  case 0:
    y = Y + H - hi;
    break;
  case 1:
    // The bounds need not start at 0, so lo is taken out again. With Y 0, H 1000, lo -200 and hi
    // 100, y is 550 and the text covers 350 to 650.
    y = Y + H / 2 - (hi - lo) / 2 - lo;
    break;
  case 2:
    y = Y - lo;
    break;
  default:
    y = Y;
    break;
  }
  if (H < y + hi)
    y = H - hi;
  if (col == 0)
    x = X;
  else if (col == 2)
    x = X + W - (rr - l);
  else
    x = X + W / 2 - (rr - l) / 2;
  BoundingBox clip = {X, Y, X + W, Y + H};
  // Text that fits both ways gets an inverted box of extreme values instead of its area; text too
  // large in either direction is clipped to the area.
  if (hi - lo <= H && rr - l <= W)
    clip = BoundingBox{0x7FFFFFFF, 0x7FFFFFFF, (int32_t)0x80000000, (int32_t)0x80000000};
  DispTree_Object_setVisible(t->tree, t->node, H > 0 && W > 0);
  DispTree_Object_setClip(t->tree, t->node, &clip);
  DispTree_Object_setPos(t->tree, t->node, x, y);
  return 0;
}

/* ---- truncation -------------------------------------------------------------------------- */

static int measure(UIControl_Text *t, const uint16_t *s, int n, int32_t limit, int *count,
                   int32_t *width) {
  BoundingBox box = {0, 0, 0, 0};
  int fit = 0;
  // Counts how many units from the start of s fit within limit, and their width. An empty string
  // gives zeros without asking the tree.
  int err = n > 0 ? DispTree_Text_measureText(t->tree, t->node, s, n, limit, &fit, &box) : 0;
  if (count)
    *count = n > 0 ? fit : 0;
  if (width)
    *width = n > 0 ? box.x1 - box.x0 : 0;
  return err;
}

// Undoes an earlier truncation by giving the node the stored string again.
static int setNodeFull(UIControl_Text *t) {
  const char *s = t->text ? t->text : "";
  return DispTree_Text_setText(t->tree, t->node, s, Pal_strlen(s));
}

// Shortens what the node shows to width W, with an ellipsis in the middle for kind 2 or at the end
// for kind 3. With force set, kind 3 gets its ellipsis even if the text fits, and another kind has
// its beginning cut instead. t->text is not changed.
int UIControl_Text_Internal_truncateText(UIControl_Text *t, int32_t W, uint32_t kind, int force,
                                         Kelda_Context *engine) {
  if (kind == 1)
    return 0;
  if (!t || !ready(t))
    return 0;
  const char *src = t->text ? t->text : "";
  size_t units = Ustring_getLengthOfUtf8AsUnicode(src); // terminator included
  // Two spare units cover the ellipsis, so even a forced result that keeps the whole string fits
  // with its terminator.
  uint16_t *s = (uint16_t *)Pal_Mem_malloc((units + 2) * sizeof(uint16_t));
  uint16_t *rev = (uint16_t *)Pal_Mem_malloc((units + 2) * sizeof(uint16_t));
  uint16_t *out = (uint16_t *)Pal_Mem_malloc((units + 2) * sizeof(uint16_t));
  char *utf8 = nullptr;
  int err = 0;
  if (!s || !rev || !out) {
    err = 1;
    goto done;
  }
  {
    Ustring_copyUtf8ToUnicode(s, src);
    int len = ustrlen(s);
    // Measuring counts from the start of a string, so the end of the text is measured through a
    // reversed copy.
    for (int i = 0; i < len; i++)
      rev[i] = s[len - 1 - i];
    rev[len] = 0;
    int32_t full = 0;
    err = measure(t, s, len, Font_NoLimit, nullptr, &full);
    if (err)
      goto done;
    int forced = 0;
    if (full <= W) {
      if (!force) {
        err = setNodeFull(t);
        goto done;
      }
      forced = 1;
    }
    int reversed = 0;
    if (force && kind != 3) {
      reversed = 1;
      kind = 3;
    }
    const uint16_t ell = 0x2026;
    int32_t ellW = 0;
    err = measure(t, &ell, 1, Font_NoLimit, nullptr, &ellW);
    if (err)
      goto done;
    // No room for anything beside the ellipsis: the full string is shown, and reposition clips it.
    if (W <= ellW) {
      err = setNodeFull(t);
      goto done;
    }
    int32_t R = W - ellW;
    int tail = 0;
    int32_t tailW = 0, headLimit = R;
    // The tail may use up to half of the room, and the head gets the rest. With W 1000 and an
    // ellipsis of 100, R is 900 and the tail's limit 450; a tail of 430 leaves 470 for the head.
    // If no tail fits, the head may use all 900.
    if (kind == 2) {
      err = measure(t, rev, len, R / 2, &tail, &tailW);
      if (err)
        goto done;
      headLimit = (tail != 0 && R > tailW) ? R - tailW : R;
    }
    const uint16_t *work = reversed ? rev : s;
    int h = 0;
    int32_t headW = 0;
    err = measure(t, work, len, headLimit, &h, &headW);
    if (err)
      goto done;
    if ((!forced && h == len) || (h == 0 && len != 0)) {
      err = setNodeFull(t);
      goto done;
    }
    int n = 0;
    if (kind == 2) {
      // The head may have used less than its limit, so the tail is measured again with what is
      // left. At least one unit must drop out: with len 20 and h 9, at most 10 are offered to the
      // tail.
      if (h < len - tail - 1) {
        err = measure(t, rev, len - h - 1, R - headW, &tail, nullptr);
        if (err)
          goto done;
      }
      // Head and tail meet or overlap, so nothing would be left out and the full string is shown.
      if (len - tail <= h) {
        err = setNodeFull(t);
        goto done;
      }
      for (int i = 0; i < h; i++)
        out[n++] = s[i];
      out[n++] = ell;
      for (int i = len - tail; i < len; i++)
        out[n++] = s[i];
    } else {
      for (int i = 0; i < h; i++)
        out[n++] = work[i];
      out[n++] = ell;
      // The units were taken from the reversed copy, so turning the result round restores their
      // order and brings the ellipsis to the front: for abcdef with three units kept, fed plus the
      // ellipsis becomes the ellipsis plus def.
      if (reversed)
        for (int i = 0, j = n - 1; i < j; i++, j--) {
          uint16_t u = out[i];
          out[i] = out[j];
          out[j] = u;
        }
    }
    out[n] = 0;
    err = Uconv_fromUnicode(out, &utf8, Uconv_Encoding_Utf8, engine);
    if (err)
      goto done;
    err = DispTree_Text_setText(t->tree, t->node, utf8, Pal_strlen(utf8));
  }
// Early exits and the normal end meet here, so the work buffers are released on each path.
done:
  Pal_Mem_free(s);
  Pal_Mem_free(rev);
  Pal_Mem_free(out);
  Pal_Mem_free(utf8);
  return err;
}

// Result in pixels, rounded down; 0 without a node or on an error.
int UIControl_Text_getAscenderHeight(UIControl_Text *t, int32_t *out) {
  *out = 0;
  if (!t || !ready(t))
    return 0;
  int32_t a = 0;
  int err = DispTree_Text_getAscenderHeight(t->tree, t->node, &a);
  if (!err)
    *out = UIControl_Text_Internal_toPixels(t->context, a);
  return err;
}

// Size in pixels of what the node currently shows, so a shortened string gives its shortened size.
// Both results are zeroed first, which makes an unattached, empty or failing text measure 0 by 0;
// an auto-sized label takes its size from here.
void UIControl_Text_Internal_getBounds(UIControl_Text *t, int32_t *width, int32_t *height) {
  *width = 0;
  *height = 0;
  if (!t || !t->text || !ready(t))
    return;
  BoundingBox b = {0, 0, 0, 0};
  int err = DispTree_Object_getBounds(t->tree, t->node, &b);
  if (err) {
    Error_signalOomIfOom(err);
    return;
  }
  if (b.x0 > b.x1 || b.y0 > b.y1)
    return;
  BoundingBox sb;
  Coord_docBoxToScreenBox(&b, nullptr, 0, 0, resolutionOf(t->context), &sb, 0);
  *width = sb.x1 - sb.x0;
  *height = sb.y1 - sb.y0;
}
