// The ruler client: page state, ticks, document updates.
#include "libraries/docview/edr_ruler.h"
#include "libraries/layout/layout_hooks.h"

#include "libraries/display/client.h"
#include "libraries/display/display.h"
#include "libraries/layout/visual_traverse.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/events/edr_display.h"
#include "libraries/fonts/font.h"
#include "libraries/layout/static_object.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/rasteriser/wasp_rotate.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/render/text_path_renderer.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/error.h"
#include "libraries/platform/event/locking.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/screen.h"

namespace {

// Draws a strip beside or above a view: evenly spaced ticks for a plain page, or labelled column
// or row boundaries when the page holds a spreadsheet table. docChanged settles which of these
// applies and tells the owner when it changes; it runs after a new document or page, from catchUp,
// and from updates posted by the document's callback. render follows the stored state, and for a
// table looks it up again on the page. Scale and document offset turn document positions into
// strip pixels. The setters need the lock of the posting object to be held.
struct Ruler {
  UnidispClient base;
  IUnidispRefMan refMan;
  IUnidispChangeMan changeMan;
  IUnidispDisplayable displayable;
  IUnidispShowing showing;
  IUnidispExtent extent;
  IUnidispChangeable changeable;
  IUnidispScaling scaling;
  IUnidispRuler ruler;
  Kelda_Context *ctx;
  Locking_Callback *post;
  // Called from docChanged with data, and just when the state differs from the previous one.
  UnidispRuler_StateFn stateChange;
  void *data;
  int state;
  int32_t scale;
  // 0 is a vertical strip, with positions counted down y; 1 is a horizontal one, with positions
  // along x.
  int orientation;
  int32_t tickSpacing;
  // A counted reference, held until setDocument replaces it or the ruler is destroyed.
  Edr *doc;
  int section, page;
  // The strip pixel at which document position 0 falls.
  int32_t docOffset;
  // Red in the low byte, then green and blue. The top byte of background decides about
  // transparency at creation; drawing ignores it.
  uint32_t background, line, text;
  Font_Handle *font; // "sans-serif", opened for the first label; null when none could be
  int fontTried;     // the open was tried
};

// Called first by the four ruler interface entries, which change fields without a mutex of their
// own.
void assertLock(Ruler *r) { Locking_Callback_assertLockHeld(r->post, 1); }

void *query(void *object, UnidispIid iid) {
  Ruler *r = (Ruler *)object;
  if (iid == iidUnidispRefMan) return &r->refMan;
  if (iid == iidUnidispDisplayable) return &r->displayable;
  if (iid == iidUnidispChangeable) return &r->changeable;
  if (iid == iidUnidispShowing) return &r->showing;
  if (iid == iidUnidispExtent) return &r->extent;
  if (iid == iidUnidispScaling) return &r->scaling;
  if (iid == iidUnidispChangeMan) return &r->changeMan;
  if (iid == iidUnidispRuler) return &r->ruler;
  return nullptr;
}

void repaint(Ruler *r) { UnidispClient_contentChange(&r->base, BoundingBox_getMax(), nullptr); }

// Finds the first spreadsheet table of a page; data is the search: the
// grid's kind and the object slot.
struct FindTable {
  const LayoutObject_Ops *kind;
  Edr_Layout_StaticObject *table;
};

int findCtCb(Edr_Layout_StaticObject *o, void *data, Edr_Layout_Page *, Layout_Container *, Point,
             int *stop) {
  FindTable *f = (FindTable *)data;
  // Object types are told apart by the address of their operations table. Setting stop ends the
  // walk, so the first table wins.
  if (o->kind == f->kind) {
    f->table = o;
    *stop = 1;
  }
  return 0;
}

// The table belongs to the page, so the caller must keep the page until it has finished with the
// result. A failed walk counts as no table.
Edr_Layout_StaticObject *findCompactTable(Edr *doc, Edr_Layout_Page *page) {
  const Layout_Hooks *hooks = Layout_hooksOfDocument(doc);
  if (hooks == nullptr) return nullptr; // no sheets
  FindTable f = {hooks->compactTable, nullptr};
  int stop = 0;
  int err = Edr_Visual_traverseStaticObjsInSinglePage(page, findCtCb, &f, &stop);
  Error_signalOomIfOom(err);
  return err == 0 ? f.table : nullptr;
}

// Re-evaluates the state from the page followed; repaints the strip.
void docChanged(Ruler *r) {
  // Stays at this value when there is no document or its page cannot be fetched; catchUp can
  // correct that later.
  int state = UnidispRuler_NoPage;
  Edr_Layout_Page *page = nullptr;
  if (r->doc != nullptr && Edr_Layout_getPage(&page, r->doc, r->section, r->page, 0) == 0) {
    state = findCompactTable(r->doc, page) != nullptr ? UnidispRuler_Table : UnidispRuler_Page;
    Edr_Layout_releasePage(page, 0);
  }
  if (state != r->state) {
    // Stored before the callback, so an owner that asks for the state from inside it gets the new
    // one.
    r->state = state;
    if (r->stateChange != nullptr) r->stateChange(&r->base, r->data, state);
  }
  // Needed even with the state unchanged, since the page or the table's rows and columns may have.
  repaint(r);
}

void updateExecute(void *key, void *) {
  Ruler *r = (Ruler *)key;
  docChanged(r);
  // The setters leave committing to their callers; a posted run commits for itself.
  UnidispClient *m = UnidispRefMan_getManager(&r->base);
  if (m != nullptr) UnidispManager_commitUpdates(m);
}

// Just posts, because docChanged has to run under the lock. Updates of other pages are ignored.
int documentUpdateFn(void *owner, void *, void *, void *pageRef, void *, void *, void *) {
  Ruler *r = (Ruler *)owner;
  const Edr_Display_FrameRef *ref = (const Edr_Display_FrameRef *)pageRef;
  if (ref == nullptr || ref->doc != r->doc || ref->section != r->section || ref->page != r->page)
    return 0;
  Error_signalOomIfOom(Locking_Callback_post(r->post, r, r, updateExecute, nullptr, nullptr));
  return 0;
}

void setDocument(void *object, void *document) {
  Ruler *r = (Ruler *)object;
  assertLock(r);
  if (r->doc != nullptr) {
    Edr_Display_deregisterUpdateFns(r->doc, r, documentUpdateFn, nullptr, nullptr, nullptr);
    Edr_destroy(r->doc);
    // Cleared at once, so that a null argument leaves the ruler without a document.
    r->doc = nullptr;
  }
  Edr *doc = (Edr *)document;
  if (doc != nullptr) {
    Edr_createReference(doc);
    r->doc = doc;
    // A new document starts at its first page; setPage must follow if another one is shown.
    r->section = r->page = 0;
    Error_signalOomIfOom(
        Edr_Display_registerUpdateFns(doc, r, documentUpdateFn, nullptr, nullptr, nullptr));
  }
  docChanged(r);
}

void setPage(void *object, int section, int page) {
  Ruler *r = (Ruler *)object;
  assertLock(r);
  r->section = section;
  r->page = page;
  docChanged(r);
}

// For a page that was not available when last asked for. If it still is not, nothing happens, not
// even a repaint.
void catchUp(void *object) {
  Ruler *r = (Ruler *)object;
  assertLock(r);
  if (r->state != UnidispRuler_NoPage || r->doc == nullptr) return;
  Edr_Layout_Page *page = nullptr;
  if (Edr_Layout_getPage(&page, r->doc, r->section, r->page, 0) != 0) return;
  // Released before docChanged, which fetches the page again itself.
  Edr_Layout_releasePage(page, 0);
  docChanged(r);
}

void setDocOffset(void *object, int32_t offset) {
  Ruler *r = (Ruler *)object;
  assertLock(r);
  // The state does not depend on the offset, so a repaint is enough.
  r->docOffset = offset;
  repaint(r);
}

// Takes one factor for both orientations and asks for no repaint.
void setScale(void *object, int32_t sx, int32_t) { ((Ruler *)object)->scale = sx; }

void getRequiredSize(void *, int64_t *w, int64_t *h) {
  if (w != nullptr) *w = 0;
  if (h != nullptr) *h = 0;
}

// Fills a box (y down) of the screen with a colour in the rasteriser's
// packing, clipped.
void fill(Wasp_Screen *screen, BoundingBox b, const BoundingBox *clip, uint32_t colour) {
  if (b.x0 < clip->x0) b.x0 = clip->x0;
  if (b.y0 < clip->y0) b.y0 = clip->y0;
  if (b.x1 > clip->x1) b.x1 = clip->x1;
  if (b.y1 > clip->y1) b.y1 = clip->y1;
  // A box wholly outside the clip comes out empty or inverted and is dropped.
  if (b.x0 >= b.x1 || b.y0 >= b.y1) return;
  // Into the screen's stored pixels as drawing contexts map their clip.
  BoundingBox u;
  Wasp_Rotate_displayBoxToScreenUp(&b, &u, screen);
  // The top byte of the colour is masked off and the box is filled opaquely.
  Error_signalOomIfOom(Wasp_Screen_clearRgbRect(screen, colour & 0xFFFFFF, 255, &u));
}

// A one-pixel line in ruler coordinates: across the strip at along, or
// along the strip at across, from a to b inclusive.
void lineAcross(Ruler *r, Wasp_Screen *s, const BoundingBox *box, const BoundingBox *clip,
                int along, int thickness) {
  // The far edge is exclusive, so a thickness of 20 covers pixels 0 to 19 across the strip.
  BoundingBox b = r->orientation == 0
                      ? BoundingBox{box->x0, box->y0 + along, box->x0 + thickness, box->y0 + along + 1}
                      : BoundingBox{box->x0 + along, box->y0, box->x0 + along + 1, box->y0 + thickness};
  fill(s, b, clip, r->line);
}

void lineAlong(Ruler *r, Wasp_Screen *s, const BoundingBox *box, const BoundingBox *clip,
               int across, int to) {
  // Here the end is inclusive: callers pass length - 1 or the position of the last tick, and one
  // is added.
  BoundingBox b = r->orientation == 0
                      ? BoundingBox{box->x0 + across, box->y0, box->x0 + across + 1, box->y0 + to + 1}
                      : BoundingBox{box->x0, box->y0 + across, box->x0 + to + 1, box->y0 + across + 1};
  fill(s, b, clip, r->line);
}

// The labels' font, opened when first needed (a ruler that never shows
// labels opens none); null when none could be opened.
Font_Handle *labelFont(Ruler *r) {
  if (!r->fontTried) {
    // Set before the attempt, so a failed open is not repeated for each label.
    r->fontTried = 1;
    const char *name = "sans-serif";
    if (Font_open(r->ctx, &name, 1, 0, nullptr, &r->font) != 0) r->font = nullptr;
  }
  return r->font;
}

// A document position along the strip in ruler pixels.
int64_t docToScreen(Ruler *r, int resolution, int64_t d) {
  // Zoom first, then resolution, in 64 bits. Position 0x20000 (two inches) at scale 0x8000, 96 per
  // inch and offset 10 gives 0x10000, then 96, then 106.
  return (((d * r->scale) >> 16) * resolution >> 16) + r->docOffset;
}

// The label size: the first of 9 to 5 points at which the widest label fits
// across the strip, else 4 points (not measured).
int labelSize(Ruler *r, int resolution, int thickness, int count, int32_t *size) {
  *size = 4 << 16;
  // Without a font the size does not matter, as drawLabel then draws nothing.
  if (labelFont(r) == nullptr) return 0;
  uint16_t text[16];
  int n = 0;
  // On a horizontal strip the limit is the height, so one capital stands in for the column names.
  // On a vertical one it is the width, so the largest row number is measured.
  if (r->orientation == 1) {
    text[n++] = 'W';
  } else {
    char digits[16];
    n = usnprintfchar(digits, sizeof digits, "%d", count);
    for (int i = 0; i < n; i++) text[i] = (uint16_t)digits[i];
  }
  // The thickness in 1/65536 inch, the unit in which text is measured: 20 pixels at 96 per inch
  // give 13653.
  int64_t room = (int64_t)thickness * 65536 / resolution;
  for (int points = 9; points >= 5; points--) {
    int32_t box[4] = {0, 0, 0, 0};
    int fit = 0;
    int err = Font_measureText(r->font, points << 16, 0, nullptr, Font_NoLimit, text, n, 0, 0, &fit,
                               box);
    if (err != 0) return err;
    int64_t extent = r->orientation == 1 ? (int64_t)box[3] - box[1] : (int64_t)box[2] - box[0];
    if (extent <= room) {
      *size = points << 16;
      return 0;
    }
  }
  return 0;
}

// Draws text centred in box (screen pixels, y down).
int drawLabel(Ruler *r, Wasp_Screen *screen, const BoundingBox *box, const BoundingBox *clip,
              const char *label, int32_t size) {
  // Just the visible part, for clipping. The text is centred in the full box, so a label half out
  // of sight does not shift.
  BoundingBox b = *box;
  if (b.x0 < clip->x0) b.x0 = clip->x0;
  if (b.y0 < clip->y0) b.y0 = clip->y0;
  if (b.x1 > clip->x1) b.x1 = clip->x1;
  if (b.y1 > clip->y1) b.y1 = clip->y1;
  if (b.x0 >= b.x1 || b.y0 >= b.y1 || labelFont(r) == nullptr) return 0;
  uint16_t text[Layout_Hooks_MaxColumnRef + 8];
  int n = 0;
  // A label longer than the buffer is cut off.
  while (n < (int)(sizeof text / sizeof text[0]) && label[n] != '\0') {
    text[n] = (uint16_t)label[n];
    n++;
  }
  int32_t tb[4] = {0, 0, 0, 0};
  int fit = 0;
  int err = Font_measureText(r->font, size, 0, nullptr, Font_NoLimit, text, n, 0, 0, &fit, tb);
  if (err != 0) return err;
  // The drawing context's origin at the centre of the label's box.
  Point centre = {(box->x0 + box->x1) / 2, (box->y0 + box->y1) / 2};
  Unidisp_WaspContext dc = {};
  Unidisp_WaspContext_getDc(nullptr, &dc, screen, &centre, &b, 0);
  dc.clip = &dc.clipBox;
  Renderer_Target target = {dc.screen, dc.clip, dc.originX, dc.originY};
  Renderer_TextTarget tt;
  uint32_t c = r->text;
  Renderer_TextTarget_init(&tt, &target, Layout_Colour{(uint8_t)c, (uint8_t)(c >> 8), (uint8_t)(c >> 16), 255},
                           Wasp_Transform_getId(), nullptr);
  // Moves the middle of the measured bounds onto the origin: bounds of 100 to 900 across give a
  // shift of -500.
  Wasp_Transform t = {0x10000, 0, 0, 0x10000, -(int32_t)(((int64_t)tb[0] + tb[2]) / 2),
                      -(int32_t)(((int64_t)tb[1] + tb[3]) / 2)};
  // Glyphs turn with the display.
  const Wasp_Transform *turn = Wasp_Rotate_getDisplayTurnTx(screen);
  // Applied after the centring shift, so the text turns about the middle of its box.
  if (turn != nullptr) Wasp_Transform_update(&t, turn);
  return Font_renderText(r->font, size, 0, nullptr, text, n, 0, 0, &t, nullptr, &tt.params);
}

// The table's columns (horizontal) or rows (vertical): boundary lines and
// labels from the clip's far end back to the table's origin.
int renderTable(Ruler *r, Wasp_Screen *screen, const BoundingBox *box, const BoundingBox *clip,
                int length, int thickness) {
  Edr_Layout_Page *page = nullptr;
  // A page that cannot be fetched is no error; the strip keeps its plain background.
  if (r->doc == nullptr || Edr_Layout_getPage(&page, r->doc, r->section, r->page, 0) != 0) return 0;
  int err = 0;
  Edr_Layout_StaticObject *table = findCompactTable(r->doc, page);
  const Layout_CompactTable_Rulers *header =
      table != nullptr
          ? (const Layout_CompactTable_Rulers *)((Layout_CompactTablePart *)Edr_Layout_StaticObject_part(table))->rulers
          : nullptr;
  // A missing table leaves n at 0 below, so a state that is out of date draws no lines.
  int resolution = UnidispManager_getResolution(UnidispRefMan_getManager(&r->base));
  bool horizontal = r->orientation == 1;
  int n = header == nullptr ? 0 : horizontal ? header->columns : header->rows;
  const int32_t *ends = header == nullptr ? nullptr : horizontal ? header->columnEnds : header->rowEnds;
  int64_t denominator = (int64_t)resolution * r->scale;
  if (n > 0 && ends != nullptr && denominator > 0) {
    // The table's offsets from the sheet's origin, then where its line put it.
    int64_t o = horizontal ? (int64_t)header->x1 + header->x2 + header->headerX + table->dx
                           : -(int64_t)header->y - table->dy;
    // The far edge of the clip in pixels from document position 0.
    int64_t p = horizontal ? (int64_t)clip->x1 - box->x0 - r->docOffset
                           : (int64_t)clip->y1 - box->y0 - r->docOffset;
    // Pixels to document units: 480 at 96 per inch and scale 1 gives 327680, five inches.
    int64_t e = p * ((int64_t)1 << 32) / denominator;
    int j = 0;
    // Finds the last boundary at or before the far edge and takes the cell after it, which the
    // edge may cut. With ends 100, 200, 300, 400 and an edge at 250, k is 1 and j becomes 2;
    // beyond 400 it stays at the last index, 3.
    for (int k = n - 1; k >= 0; k--)
      if (ends[k] <= e - o) {
        j = k + 1 < n - 1 ? k + 1 : n - 1;
        break;
      }
    int32_t size = 4 << 16;
    // For rows the count includes firstRow, as the last label printed is n + firstRow.
    err = labelSize(r, resolution, thickness, horizontal ? n : n + header->firstRow, &size);
    int64_t nearEnd = horizontal ? clip->x0 - box->x0 : clip->y0 - box->y0;
    // G is the far boundary of cell j and M the near one. M becomes the next G, so neighbouring
    // cells share exactly the same pixel.
    int64_t G = docToScreen(r, resolution, o + ends[j]);
    while (err == 0) {
      lineAcross(r, screen, box, clip, (int)G, thickness);
      // After cell 0 the loop comes round once more to draw the line at the table's origin, and
      // ends here.
      if (j < 0) break;
      int64_t M = docToScreen(r, resolution, o + (j > 0 ? ends[j - 1] : 0));
      char label[16];
      BoundingBox lb;
      bool named;
      if (horizontal) {
        // One pixel is left free at the bottom for the line along the strip.
        lb = BoundingBox{box->x0 + (int32_t)M, box->y0, box->x0 + (int32_t)G, box->y0 + thickness - 1};
        const Layout_Hooks *hooks = Layout_hooksOfDocument(r->doc);
        // A column needs at least 6 pixels from boundary to boundary to be named.
        named = G - M >= 6 && hooks != nullptr && hooks->columnName(j, 0, label) > 0;
      } else {
        lb = BoundingBox{box->x0, box->y0 + (int32_t)M + 1, box->x0 + thickness + 1, box->y0 + (int32_t)G};
        // Counted from 1 and moved on by firstRow: j = 0 with firstRow 4 is labelled 5.
        usnprintfchar(label, sizeof label, "%d", (int)(j + 1 + (int64_t)header->firstRow));
        // A row needs at least 7 pixels from line to line; 6 leave just 5 between the lines.
        named = G - M - 1 > 5;
      }
      if (named && lb.x0 < lb.x1 && lb.y0 < lb.y1) err = drawLabel(r, screen, &lb, clip, label, size);
      // This cell reaches past the near edge of the clip, so those before it are out of sight.
      if (M < nearEnd) break;
      j--;
      G = M;
    }
    // The inner edge of the strip, drawn after the cells over the full length.
    if (err == 0) lineAlong(r, screen, box, clip, thickness - 1, length - 1);
  }
  Edr_Layout_releasePage(page, 0);
  return err;
}

int render(void *object, Unidisp_WaspContext *, Wasp_Screen *screen, const Point *,
           const BoundingBox *box, const BoundingBox *clip, const UnidispChange *, int) {
  Ruler *r = (Ruler *)object;
  fill(screen, *clip, clip, r->background);
  int length = r->orientation == 0 ? box->y1 - box->y0 : box->x1 - box->x0;
  int thickness = r->orientation == 0 ? box->x1 - box->x0 : box->y1 - box->y0;
  if (r->state == UnidispRuler_NoPage) return 0;
  if (r->state == UnidispRuler_Page) {
    int resolution = UnidispManager_getResolution(UnidispRefMan_getManager(&r->base));
    // Tick distance in pixels: 0x10000 at scale 0x4000 and 96 per inch gives 24. At least 1 is
    // enforced, or the loop below would never advance.
    int64_t s = ((int64_t)r->tickSpacing * r->scale >> 16) * resolution >> 16;
    if (s < 1) s = 1;
    int64_t last = 0;
    for (int64_t along = 0; along < length; along += s) {
      lineAcross(r, screen, box, clip, (int)along, thickness);
      last = along;
    }
    // Ends at the last tick, not at the strip's end: a length of 250 with ticks 96 apart has them
    // at 0, 96 and 192, and the line stops at 192.
    lineAlong(r, screen, box, clip, 0, length < 1 ? 0 : (int)last);
    return 0;
  }
  return renderTable(r, screen, box, clip, length, thickness);
}

void destroy(void *object) {
  Ruler *r = (Ruler *)object;
  if (r->doc != nullptr) {
    Edr_Display_deregisterUpdateFns(r->doc, r, documentUpdateFn, nullptr, nullptr, nullptr);
    Edr_destroy(r->doc);
  }
  // Pending postings are dropped before the memory goes, as updateExecute would use it.
  Locking_Callback_clear(r->post, r);
  Font_close(r->font);
  Pal_Mem_free(r);
}

} // namespace

int UnidispClientEdrRuler_create(Kelda_Context *ctx, UnidispClient *manager, UnidispClient **out,
                                 Locking_Callback *post, int orientation,
                                 UnidispRuler_StateFn stateChange, void *data, uint32_t background,
                                 uint32_t line, uint32_t text, int forceTransparent) {
  *out = nullptr;
  // Zeroed, so the ruler starts without a document or font, at section 0, page 0. Nothing after
  // this can fail, so there is no clean-up path.
  Ruler *r = (Ruler *)Pal_Mem_calloc(1, sizeof *r);
  if (r == nullptr) return Error_OutOfMemory;
  UnidispClient_initialise(&r->base, query, destroy);
  IUnidispRefMan_initialise(&r->refMan, manager);
  IUnidispChangeMan_defaultInit(&r->changeMan, &r->refMan);
  // A background alpha below 0xFF makes the client transparent, as 0x80FFFFFF would; the flag
  // forces it for an opaque colour.
  int transparent = (background >> 24) < 0xFF || forceTransparent ? 1 : 0;
  IUnidispDisplayable_defaultInit(&r->displayable, r, render, transparent);
  IUnidispShowing_defaultInit(&r->showing, &r->base);
  IUnidispExtent_defaultInit(&r->extent, &r->base);
  IUnidispChangeable_defaultInit(&r->changeable, &r->base);
  r->scaling = IUnidispScaling{r, setScale, getRequiredSize};
  r->ruler = IUnidispRuler{r, setDocument, setPage, setDocOffset, catchUp};
  r->ctx = ctx;
  r->post = post;
  r->stateChange = stateChange;
  r->data = data;
  r->scale = 0x10000;
  r->orientation = orientation;
  // One inch in document units.
  r->tickSpacing = 0x10000;
  r->background = background;
  r->line = line;
  r->text = text;
  *out = &r->base;
  return 0;
}

int UnidispClientEdrRuler_getState(UnidispClient *ruler) {
  return ruler != nullptr ? ((Ruler *)ruler->object)->state : 0;
}
