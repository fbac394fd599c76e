// Snippet documents and the clipboard object.

#include "libraries/editing/edr_snippet.h"

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/dump/edr_dump.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/editing/edr_changeset.h"
#include "libraries/editing/edr_sel_cell.h"
#include "libraries/editing/edr_sel_text.h"
#include "libraries/editing/edr_selection.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/layout/boxlist.h"
#include "libraries/layout/page_list.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/layout/display_cont.h"
#include "libraries/render/renderer.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/string_buffer.h"

// Carries content between documents and the clipboard as small documents, each a root group with
// one section below it. createSnippet builds that skeleton with a selection of the wanted kind;
// Edr_createSnippet adds a paragraph to it, and Edr_Sel_getSnippetText walks the same shape to
// read the text back. Edr_Sel_getVisualRepresentation gathers the selected boxes page by page,
// picks a resolution that fits and draws them one strip under another into a bitmap. The clipboard
// object owns one snippet and one picture, and its populate, setText and getText functions tie
// these parts together.
int createSnippet(Edr *source, Edr_Sel_VTable *tmpl, int (*constructor)(Edr_Sel_VTable *, Edr_Sel_VTable **),
                  Edr **snippet, Edr_Obj *section) {
  *snippet = nullptr;
  *section = nullptr;
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  int err = Edr_create(Edr_getContext(source), &doc, &root);
  if (err != 0) return err;
  Edr_finaliseDocManager(doc);
  Edr_Obj made = nullptr;
  err = Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &made);
  Edr_Sel_VTable *vt = nullptr;
  // tmpl is used only as an argument to the constructor, so it may be null when the constructor
  // accepts that, as Edr_createSnippet relies on.
  if (err == 0 && constructor != nullptr) err = constructor(tmpl, &vt);
  if (err == 0 && vt != nullptr) {
    Edr_Sel *sel = nullptr;
    err = Edr_Sel_createVT(doc, vt, &sel);
    if (err == 0) {
      err = Edr_Sel_set(doc, sel);
      // The document takes the selection over only when setting it succeeds; until then it is
      // still this function's to destroy.
      if (err != 0) Edr_Sel_destroy(doc, sel);
    }
  }
  // The root handle was needed only to insert the section, so it is released on success and
  // failure alike. The section's handle is kept, since on success it passes to the caller, who
  // must release it.
  Edr_Obj_releaseHandle(doc, root);
  if (err != 0) {
    Edr_Obj_releaseHandle(doc, made);
    Edr_destroy(doc);
    return err;
  }
  *snippet = doc;
  *section = made;
  return 0;
}

// Hangs one group with one text object below the section, the shape Edr_Sel_getSnippetText looks
// for. *snippet is set only at the end, so a failure part way leaves it null and destroys the
// half-built document.
int Edr_createSnippet(Edr *doc, Edr **snippet, const uint16_t *text) {
  *snippet = nullptr;
  if (doc == nullptr || text == nullptr) return Error_MissingArgument;
  // Two document types get a cell selection and the rest a text selection, so that the snippet's
  // selection suits the document it is made for.
  bool sheet = doc->docType == 303 || doc->docType == 310;
  Edr *made = nullptr;
  Edr_Obj section = nullptr;
  int err = createSnippet(doc, nullptr, sheet ? Edr_Sel_createCellVTable : Edr_Sel_createTextVTable, &made, &section);
  if (err != 0) return err;
  Edr_Obj paragraph = nullptr;
  err = Edr_Primitive_group(made, section, Edr_InsertPosition_LastChild, 25, &paragraph);
  // The length counts UTF-16 units without the terminator, so a character outside the basic plane
  // counts as 2. Empty text gives 0 and still makes a text object.
  int32_t n = 0;
  while (text[n] != 0) n++;
  if (err == 0) err = Edr_Primitive_text(made, paragraph, Edr_InsertPosition_LastChild, nullptr, text, n);
  Edr_Obj_releaseHandle(made, paragraph);
  Edr_Obj_releaseHandle(made, section);
  if (err != 0) {
    Edr_destroy(made);
    return err;
  }
  *snippet = made;
  return 0;
}

// Relies on createSnippet putting the section first below the root; a null snippet or a missing
// root gives null.
Edr_Obj Edr_Sel_getSnippetSection(Edr *snippet) {
  Edr_Obj root = snippet != nullptr ? Edr_getRootGroup(snippet) : nullptr;
  return root != nullptr ? Edr_getFirstObjectInGroup(root) : nullptr;
}

// Looks just two levels below the section: at its child groups, and at the text objects directly
// in each. The pieces go to the buffer in document order, and no separator is added here between
// groups. When nothing was gathered the result is 0 with *text still null, so callers must test
// the pointer as well as the code.
int Edr_Sel_getSnippetText(Edr *snippet, uint16_t **text) {
  *text = nullptr;
  if (snippet == nullptr) return Error_MissingArgument;
  Ustrbuffer buffer;
  Ustrbuffer_initialise(&buffer, 64);
  Edr_readLockDocument(snippet);
  Edr_Obj section = Edr_Sel_getSnippetSection(snippet);
  int err = section == nullptr ? (int)Error_NotFound : 0;
  for (Edr_Obj c = section != nullptr ? Edr_getFirstObjectInGroup(section) : nullptr; err == 0 && c != nullptr;
       c = c->next) {
    // Paragraphs and runs alike: a group whose first child is text gives
    // the text of its text children.
    if (Edr_getObjectType(c) != Edr_ObjectType_Group) continue;
    Edr_Obj first = Edr_getFirstObjectInGroup(c);
    // The first child decides: a group starting with anything but text is skipped whole, even if
    // text follows. In a group that starts with text, other objects are passed over one by one.
    if (first == nullptr || Edr_getObjectType(first) != Edr_ObjectType_Text) continue;
    for (Edr_Obj t = first; err == 0 && t != nullptr; t = t->next) {
      if (Edr_getObjectType(t) != Edr_ObjectType_Text) continue;
      const Edr_Text *d = Edr_getTextData(t);
      if (d->chars != nullptr) {
        err = Edr_Sel_accumulateTextInto(snippet, d->chars, d->length, &buffer);
      } else if (d->length > 0) {
        // Text without a UTF-16 array is widened into a temporary copy, which is freed whether or
        // not it could be added.
        uint16_t *wide = Edr_Text_dupChars(d, 0, d->length);
        err = wide != nullptr ? Edr_Sel_accumulateTextInto(snippet, wide, d->length, &buffer) : (int)Error_OutOfMemory;
        Pal_Mem_free(wide);
      }
    }
  }
  Edr_readUnlockDocument(snippet);
  if (err == 0 && buffer.length > 0) {
    *text = Ustrbuffer_toString(&buffer);
    if (*text == nullptr) err = Error_OutOfMemory;
  }
  Ustrbuffer_finalise(&buffer);
  return err;
}

// Emptying the slot under the write lock moves ownership here, so no later call finds the same
// selection in it. With no dragged selection the current one is set to null and nothing is
// deleted.
int Edr_Sel_removeDraggedSelection(Edr *doc) {
  if (doc == nullptr) return Error_MissingArgument;
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  Edr_Sel **slot = (Edr_Sel **)&doc->visualRecord->selections[1];
  Edr_Sel *dragged = *slot;
  *slot = nullptr;
  Edr_writeUnlockDocument(doc);
  // Called after the write lock is given up. On failure nothing else owns the selection, as its
  // slot is already empty, so it must be destroyed here.
  err = Edr_Sel_set(doc, dragged);
  if (err != 0) {
    Edr_Sel_destroy(doc, dragged);
    return err;
  }
  // The transaction makes the deletion one step: an error drops it and is still what the caller
  // gets.
  err = Edr_ChangeSet_startTransaction(doc);
  if (err != 0) return err;
  err = dragged != nullptr ? Edr_Sel_deleteSelection(doc) : 0;
  if (err != 0)
    Edr_ChangeSet_cancelTransaction(doc);
  else
    Edr_ChangeSet_stopTransaction(doc);
  return err;
}

namespace {

constexpr int32_t PictureResolution = 96;
// The longest side of a selection's picture, in pixels: a larger selection
// is drawn at a lower resolution.
constexpr int32_t PictureMaxSide = 2048;

// One page of the selection in its picture: the bounds of its boxes.
struct PictureStrip {
  // Both pointers are kept as the enumeration handed them over, not copied, so a strip is good
  // only while the show data and the document's locks are held.
  Edr_Layout_Page *page;
  BoxList *boxes;
  BoundingBox bounds;
};

// State gathered over the enumeration. The picture is as wide as the widest single strip, not as
// the span from the leftmost to the rightmost edge, because each strip is later moved to the left
// border.
struct PictureWalk {
  PictureStrip *strips;
  int count, capacity;
  int32_t left, widest, top;
  int64_t height; // summed bounds heights, document units
};

// Bounds that are empty in either direction are passed over and take no room in the picture.
int collectStrip(Edr *, Edr_Layout_Page *page, BoxList *boxes, Edr_VisualData *, int, int, int, void *data) {
  PictureWalk *w = (PictureWalk *)data;
  BoundingBox b;
  BoxList_getBounds(boxes, &b);
  if (b.x0 >= b.x1 || b.y0 >= b.y1) return 0;
  // The capacity goes 0, 4, 8, 16. The old array stays in w until the new one is known to exist,
  // so after a failure the caller can still free it.
  if (w->count == w->capacity) {
    int cap = w->capacity ? w->capacity * 2 : 4;
    PictureStrip *grown = (PictureStrip *)Pal_Mem_realloc(w->strips, (size_t)cap * sizeof(PictureStrip));
    if (grown == nullptr) return Error_OutOfMemory;
    w->strips = grown;
    w->capacity = cap;
  }
  if (b.x0 < w->left) w->left = b.x0;
  if ((int64_t)b.x1 - b.x0 > w->widest) w->widest = (int32_t)((int64_t)b.x1 - b.x0);
  // Summed in 64 bits, as many pages together may pass the int32 range; the caller checks the
  // total before narrowing it.
  w->height += (int64_t)b.y1 - b.y0;
  w->top = b.y0;
  w->strips[w->count++] = PictureStrip{page, boxes, b};
  return 0;
}

// The pixels of a box of the given size at a resolution.
BoundingBox pictureSize(int32_t width, int32_t height, int32_t resolution) {
  Wasp_Transform id;
  Wasp_Transform_setId(&id);
  BoundingBox whole = {0, 0, width, height}, pixels;
  // The same conversion as the drawing uses, so that sizes and positions are rounded alike.
  Coord_docBoxToScreenBox(&whole, &id, 0, 0, resolution, &pixels, 0);
  return pixels;
}

// The resolution at which a box of the given size is at most PictureMaxSide
// pixels a side: 96 dpi, or less for a large box; 0 when even 1 dpi is too
// much.
int32_t pictureResolution(int32_t width, int32_t height) {
  // Counts 65536 document units to the inch. A side of 40 inches is 2621440 units, giving 3840 + 1
  // = 3841 pixels; that is above 2048, so the search starts at 2048 * 96 / 3841 = 51 dpi, which
  // makes the side about 2040 pixels.
  int64_t side = (int64_t)(width > height ? width : height) * PictureResolution / 65536 + 1;
  int32_t resolution = side <= PictureMaxSide ? PictureResolution : (int32_t)(PictureMaxSide * PictureResolution / side);
  // The estimate may differ from the real conversion by rounding, so it is tried out and lowered
  // until both sides fit. It is already 0, and the loop does not run, once side passes 2048 * 96 =
  // 196608.
  for (; resolution > 0; resolution--) {
    BoundingBox p = pictureSize(width, height, resolution);
    if ((int64_t)p.x1 - p.x0 <= PictureMaxSide && (int64_t)p.y1 - p.y0 <= PictureMaxSide) break;
  }
  return resolution;
}

// What drawBox needs for one strip. Only root and the origin change from strip to strip; the
// origin is in pixels and places the strip in the picture.
struct StripDraw {
  Kelda_Context *ctx;
  Wasp_Screen *screen;
  Renderer_Options *options;
  const Wasp_Transform *view;
  Layout_Container *root;
  int32_t originX, originY;
  int32_t resolution;
};

// Draws from the page's root container once for each selected box, clipped to that box, so that
// the rest of the page stays out of the picture.
int drawBox(const BoundingBox *box, void *, void *data) {
  StripDraw *d = (StripDraw *)data;
  BoundingBox clip;
  Coord_docBoxToScreenBox(box, d->view, d->originX, d->originY, d->resolution, &clip, 0);
  Renderer_Target target = {d->screen, &clip, d->originX, d->originY};
  return DisplayCont_draw(d->ctx, d->root, d->view, &target, d->options);
}

} // namespace

// Gathers the strips, chooses a size and draws, all under the read locks. Once the locks are
// taken, errors fall through to one cleanup at the end instead of returning early, so the locks,
// the show data, the strips and the selection are released on each path. On success the bitmap
// belongs to the caller.
int Edr_Sel_getVisualRepresentation(Edr *doc, Wasp_Bitmap **bitmap, Point *corner1, Point *corner2) {
  if (bitmap != nullptr) *bitmap = nullptr;
  // A marker: real corners are stored only once the drawing has succeeded, so this x tells the
  // caller that there is no picture.
  if (corner1 != nullptr) corner1->x = 0x7FFFFFFF;
  if (doc == nullptr || bitmap == nullptr) return Error_MissingArgument;
  Edr_Sel *sel = nullptr;
  int err = Edr_Sel_get(doc, &sel);
  if (err != 0) return err;
  if (sel == nullptr) return Error_NotFound;
  Kelda_Context *ctx = Edr_getContext(doc);
  Edr_readLockDocument(doc);
  Edr_readLockVisualData(doc);
  PictureWalk walk = {nullptr, 0, 0, 0x7FFFFFFF, 0, 0, 0};
  Edr_Sel_ShowData *show = nullptr;
  err = Edr_Sel_initialiseSelectionShowData(doc, sel, -1, &show);
  if (err == 0) err = Edr_Sel_enumerateSelectionShowData(show, collectStrip, &walk);
  Wasp_Bitmap *out = nullptr;
  Wasp_Screen *screen = nullptr;
  if (err == 0 && (walk.count == 0 || walk.height <= 0)) err = Error_NotFound;
  // The height is narrowed to int32 from here on, so a larger sum has to be refused first.
  if (err == 0 && walk.height > 0x7FFFFFFF) err = Error_BadArgument;
  int32_t resolution = err == 0 ? pictureResolution(walk.widest, (int32_t)walk.height) : 0;
  if (err == 0 && resolution <= 0) err = Error_BadArgument;
  if (err == 0) {
    Wasp_Transform id;
    Wasp_Transform_setId(&id);
    BoundingBox pixels = pictureSize(walk.widest, (int32_t)walk.height, resolution);
    err = Wasp_Bitmap_create(&out, pixels.x1 - pixels.x0, pixels.y1 - pixels.y0, Pixel_bestFormat(5), resolution);
    if (err == 0) err = Wasp_Screen_createBitmap(ctx, &screen, out);
    if (err == 0) {
      // Painted before any strip is drawn, as a strip narrower than the widest leaves an area at
      // its right that no box covers. Asking for each row's address avoids assuming that rows
      // follow one another without padding.
      for (int32_t y = 0; y < out->height; y++) {
        uint16_t *row = (uint16_t *)Wasp_Bitmap_pixelAt(out, 0, y);
        for (int32_t x = 0; x < out->width; x++) row[x] = 0xFFFF; // white, b5g6r5
      }
      Renderer_Options options;
      Renderer_initialiseOptions(ctx, &options);
      options.flags |= Renderer_Flag_FinishedImagesOnly;
      // The strips stand one under another in reading order, each page's
      // selected boxes drawn at their place within its strip.
      int32_t stripTop = 0;
      for (int i = 0; i < walk.count && err == 0; i++) {
        const PictureStrip &strip = walk.strips[i];
        BoundingBox at;
        Coord_docBoxToScreenBox(&strip.bounds, &id, 0, 0, resolution, &at, 0);
        // The origin cancels the strip's place on its page and puts it below the strips before it.
        // With at.y0 = 300, at.y1 = 500 and stripTop = 120 the origin is -180, so the strip fills
        // rows 120 to 319 and the next one starts at 320.
        StripDraw d = {ctx, screen, &options, &id, strip.page->root, -at.x0, stripTop - at.y0, resolution};
        err = BoxList_iterate(strip.boxes, drawBox, &d);
        stripTop += at.y1 - at.y0;
      }
    }
    if (err == 0) {
      if (corner1 != nullptr) *corner1 = Point{walk.left, (int32_t)((int64_t)walk.top + walk.height)};
      if (corner2 != nullptr) *corner2 = Point{(int32_t)((int64_t)walk.left + walk.widest), walk.top};
    }
  }
  // The screen draws into the bitmap, so it goes first; the bitmap is handed out or destroyed
  // further down.
  if (screen != nullptr) Wasp_Screen_destroy(screen);
  Edr_Sel_finaliseSelectionShowData(show);
  Edr_readUnlockVisualData(doc);
  Edr_readUnlockDocument(doc);
  Pal_Mem_free(walk.strips);
  Edr_Sel_destroy(doc, sel);
  if (err != 0) {
    Wasp_Bitmap_destroy(out);
    return err;
  }
  *bitmap = out;
  return 0;
}

/* ---- the clipboard object ---- */

Clipboard_Object *Clipboard_Object_create(void) {
  // Zeroed memory gives a new object no snippet, picture or user data, so the setters find no
  // stray pointer to free. The result is null when memory runs out.
  return (Clipboard_Object *)Pal_Mem_calloc(1, sizeof(Clipboard_Object));
}

// Pointers obtained from the getters are borrowed and end with the object.
void Clipboard_Object_destroy(Clipboard_Object *object) {
  if (object == nullptr) return;
  Wasp_Bitmap_destroy(object->picture);
  Edr_destroy(object->snippet);
  Pal_Mem_free(object->userData);
  Pal_Mem_free(object);
}

Edr *Clipboard_Object_getDocSnippet(Clipboard_Object *object) { return object ? object->snippet : nullptr; }

// The object takes the snippet over, except when the object is null, where the caller keeps it.
// Setting the pointer already held must not free it, hence the comparison; null empties the slot.
int Clipboard_Object_setDocSnippet(Clipboard_Object *object, Edr *snippet) {
  if (object == nullptr) return Error_BadArgument;
  if (object->snippet != snippet) Edr_destroy(object->snippet);
  object->snippet = snippet;
  return 0;
}

Wasp_Bitmap *Clipboard_Object_getVisualRepresentation(Clipboard_Object *object) {
  return object ? object->picture : nullptr;
}

int Clipboard_Object_setVisualRepresentation(Clipboard_Object *object, Wasp_Bitmap *picture) {
  if (object == nullptr) return Error_BadArgument;
  if (object->picture != picture) Wasp_Bitmap_destroy(object->picture);
  object->picture = picture;
  return 0;
}

intptr_t Clipboard_Object_getCaptureTime(Clipboard_Object *object) { return object ? object->captureTime : 0; }

int Clipboard_Object_setCaptureTime(Clipboard_Object *object, intptr_t seconds) {
  if (object == nullptr) return Error_BadArgument;
  object->captureTime = seconds;
  return 0;
}

void *Clipboard_Object_getUserData(Clipboard_Object *object) { return object ? object->userData : nullptr; }

// The block is later given to Pal_Mem_free, so it must come from the matching allocator. Only the
// block itself is freed, not what it points to.
int Clipboard_Object_setUserData(Clipboard_Object *object, void *data) {
  if (object == nullptr) return Error_BadArgument;
  if (object->userData != data) Pal_Mem_free(object->userData);
  object->userData = data;
  return 0;
}

// The points are stored as given, without sorting, so x1 may be greater than x2.
int Clipboard_Object_setBounds(Clipboard_Object *object, const Point *p1, const Point *p2) {
  if (object == nullptr || p1 == nullptr || p2 == nullptr) return Error_BadArgument;
  object->bounds[0] = p1->x;
  object->bounds[1] = p1->y;
  object->bounds[2] = p2->x;
  object->bounds[3] = p2->y;
  return 0;
}

// The four out-pointers are required. For a null object they are left untouched, so the result
// must be checked before they are read.
int Clipboard_Object_getBounds(Clipboard_Object *object, int32_t *x1, int32_t *y1, int32_t *x2, int32_t *y2) {
  if (object == nullptr) return Error_BadArgument;
  *x1 = object->bounds[0];
  *y1 = object->bounds[1];
  *x2 = object->bounds[2];
  *y2 = object->bounds[3];
  return 0;
}

int Clipboard_Object_populateFromEdrSelection(Clipboard_Object *object, Edr *doc, int flags, Point *corner1,
                                              Point *corner2) {
  if (object == nullptr || doc == nullptr) return Error_BadArgument;
  // The picture is a courtesy: the snippet is made even when nothing can
  // be drawn, or when the picture cannot be made (too large a selection,
  // too little memory).
  Wasp_Bitmap *picture = nullptr;
  int err = Edr_Sel_getVisualRepresentation(doc, &picture, corner1, corner2);
  if (err == 0) Clipboard_Object_setVisualRepresentation(object, picture);
  else Error_signalOomIfOom(err);
  object->captureTime = (intptr_t)Pal_time(nullptr);
  Edr *snippet = nullptr;
  // The copy alone decides the result; the picture's error has been dealt with above and is
  // overwritten here.
  err = Edr_Sel_copySelection(doc, &snippet, flags);
  if (err == 0) Clipboard_Object_setDocSnippet(object, snippet);
  return err;
}

int Clipboard_Object_setText(Clipboard_Object *object, Edr *doc, const char *utf8) {
  if (object == nullptr || doc == nullptr) return Error_BadArgument;
  if (utf8 == nullptr) return Error_MissingArgument;
  uint16_t *text = nullptr;
  int err = Uconv_toUnicode(utf8, &text, 1, Edr_getContext(doc));
  if (err != 0) return err;
  // Empty text is no error, but it makes no snippet: the object keeps the one it had.
  if (text == nullptr || text[0] == 0) {
    Pal_Mem_free(text);
    return 0;
  }
  Edr *snippet = nullptr;
  err = Edr_createSnippet(doc, &snippet, text);
  Pal_Mem_free(text);
  if (err == 0) Clipboard_Object_setDocSnippet(object, snippet);
  return err;
}

// Joins the snippet's text as UTF-16 first and then converts it, freeing the intermediate string
// on each path. A snippet without text gives 0 and a null *utf8.
int Clipboard_Object_getText(Clipboard_Object *object, char **utf8) {
  *utf8 = nullptr;
  if (object == nullptr || object->snippet == nullptr) return Error_BadArgument;
  uint16_t *text = nullptr;
  int err = Edr_Sel_getSnippetText(object->snippet, &text);
  if (err == 0 && text != nullptr) err = Uconv_fromUnicode(text, utf8, 1, Edr_getContext(object->snippet));
  Pal_Mem_free(text);
  return err;
}

int Clipboard_Object_dumpClipboard(Clipboard_Object *object) {
  if (object != nullptr && object->snippet != nullptr) Edr_dumpTree(object->snippet, 1, 0, 0, 0);
  return 0;
}

int Clipboard_Object_insertIntoEdr(Clipboard_Object *, Edr *) { return 0; }
