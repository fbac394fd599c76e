// The selection of the current document as the document control sees it:
// where it lies on the screen (reported as information 0x1F000), setting
// and moving its ends with screen points, its text, style and cell format,
// the table it lies in, the page it lies on, and clips. The editing
// services do the work; this module picks the view, converts between the
// screen and the document and maps the framework's kind codes.
#include "libraries/simple/simple_internal.h"

#include <string.h>

#include "libraries/core/os_hooks.h"
#include "libraries/drawing/edr_picture.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/editing/edr_selection.h"
#include "libraries/editing/edr_snippet.h"
#include "libraries/editing/edr_table.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/box.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/ustring.h"

namespace {

// The two sentinels mark coordinates that were never filled in: the start point begins at the
// lowest value, the end and third points at the highest. Swapped over, the same pair makes an
// inverted, empty box.
const int32_t StartSentinel = (int32_t)0x80000000;
const int32_t EndSentinel = 0x7FFFFFFF;

// Only an out-of-memory result is acted on; any other error passes through unnoticed, so a caller
// that must react to one has to test it separately.
void ignoreOom(int err) {
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
}

// The document, its view and its content, looked up afresh by each operation. Any of the three may
// be null, so each function tests the ones it needs before use.
struct Current {
  SimpleDocument *doc;
  UnidispDocView *view;
  Edr *edr;
};

// A null lib or a missing current document gives an all-null result instead of an error. Callers
// rely on this: their null test on a field also covers a null lib.
Current current(SimpleLib *lib) {
  Current c = {nullptr, nullptr, nullptr};
  c.doc = lib != nullptr ? SimpleDocument_getCurrent(lib) : nullptr;
  if (c.doc == nullptr) return c;
  c.view = SimpleDocument_getDocView(c.doc);
  c.edr = c.doc->doc;
  return c;
}

// The document the view shows (null when none).
Edr *shownOf(UnidispDocView *view) {
  // Unlike most calls here, CommonDocView_getDocAndPage reports failure with 0, so the test runs
  // the other way round.
  Edr *shown = nullptr;
  if (view == nullptr || CommonDocView_getDocAndPage(view, &shown, nullptr) == 0) return nullptr;
  return shown;
}

// Null means there is no view at index i, and the loops over views use that as their end. Without
// the operation table the first index already gives null, so such a loop does nothing.
UnidispDocView *contView(SimpleLib *lib, SimpleDocument *doc, int i) {
  ContScroll_Ops *ops = ContScroll_ops(lib);
  return ops != nullptr && ops->getDocView != nullptr ? ops->getDocView(doc, i) : nullptr;
}

// The document views answer in display space (y down, the screen's current
// rotation); the framework's internal frame counts y up; the application's
// points are device points. These two are the only crossings.
int screenHeight(SimpleLib *lib) { return lib != nullptr && lib->screen != nullptr ? SimpleScreen_height(lib->screen) : 0; }
// The flip must come before the device conversion, because that conversion works on the y-up
// frame. On a screen 800 high, a display y of 100 becomes 700 and is then converted.
// fromApplication undoes the two steps in the opposite order.
void toApplication(SimpleLib *lib, Point *p) {
  p->y = screenHeight(lib) - p->y;
  AppSimple_convertDeviceAndInternalScreenCoords(lib, p);
}
// The inverse of toApplication: device point to internal frame first, then the flip to y down.
// Swapping the steps would flip against the wrong axis when the screen is rotated.
void fromApplication(SimpleLib *lib, Point *p) {
  AppSimple_convertDeviceAndInternalScreenCoords(lib, p);
  p->y = screenHeight(lib) - p->y;
}

// The selection gathered over one or more views. The box counts only while x0 < x1 and y0 < y1,
// and a point may still hold its sentinel even when hasStart or hasEnd is set, so test the
// coordinates before doing arithmetic on them.
struct Region {
  UnidispDocView *view;
  int hasStart, hasEnd;
  Point start, end, third;
  BoundingBox box;
  uint32_t flags, capabilities;
};

// Fills r in application coordinates. With several views it asks each in turn, since the start may
// lie in one and the end in another, and merges the answers; otherwise it asks the document's
// single view. On an error the points and box stay unconverted, so callers must not use r.
int getSelectionRegion(SimpleLib *lib, Region *r) {
  memset(r, 0, sizeof *r);
  Current c = current(lib);
  r->view = c.view;
  // Having no view is not an error: r stays zeroed and reads as no selection.
  if (c.view == nullptr) return 0;
  r->box = {EndSentinel, StartSentinel, StartSentinel, EndSentinel}; // empty: left, top high; right, bottom low
  r->start = {StartSentinel, StartSentinel};
  r->end = r->third = {EndSentinel, EndSentinel};
  int err = 0;
  if (ContScroll_ops(lib) != nullptr) {
    for (int i = 0;; i++) {
      UnidispDocView *v = contView(lib, c.doc, i);
      if (v == nullptr) break;
      r->view = v;
      int s = 0, e = 0;
      // Each view answers into copies, so one that lacks an end cannot overwrite a point already
      // found in an earlier view.
      Point ps = r->start, pe = r->end, pt = r->third;
      BoundingBox b = {EndSentinel, StartSentinel, StartSentinel, EndSentinel};
      err = CommonDocView_getSelectionLimits(v, &s, &e, &ps, &pe, &pt, &b, &r->flags, &r->capabilities);
      if (err != 0) break;
      // Empty boxes are ignored. The first real box replaces the inverted starting value and later
      // ones are joined to it.
      if (b.x0 < b.x1 && b.y0 < b.y1) {
        if (r->box.x0 < r->box.x1 && r->box.y0 < r->box.y1)
          BoundingBox_join(&r->box, &b);
        else
          r->box = b;
      }
      // The third point is taken together with the start, so both come from the same view.
      if (s) {
        r->hasStart = 1;
        r->start = ps;
        r->third = pt;
      }
      if (e) {
        r->hasEnd = 1;
        r->end = pe;
      }
      // With both ends known the remaining views are not asked. If view 0 holds the start and view
      // 1 the end, view 2 is never queried.
      if (r->hasStart && r->hasEnd) break;
    }
    // A selection can exist while no view reports either end. It is then still marked as present,
    // with the points left at their sentinels, so that callers do not take it for no selection.
    Edr *shown = shownOf(c.view);
    if (err == 0 && shown != nullptr && Edr_Sel_exists(shown) && !r->hasStart && !r->hasEnd)
      r->hasStart = r->hasEnd = 1;
  } else {
    err = CommonDocView_getSelectionLimits(c.view, &r->hasStart, &r->hasEnd, &r->start, &r->end, &r->third, &r->box,
                                           &r->flags, &r->capabilities);
  }
  // Sentinels must skip the conversion. On a screen 800 high, flipping 0x7FFFFFFF would give
  // -2147482847, which no longer reads as unset, and flipping 0x80000000 would overflow 32 bits.
  if (err == 0 && (r->hasStart || r->hasEnd)) {
    if (r->start.x != StartSentinel && r->start.y != StartSentinel) toApplication(lib, &r->start);
    if (r->end.x != EndSentinel && r->end.y != EndSentinel) toApplication(lib, &r->end);
    if (r->third.x != EndSentinel && r->third.y != EndSentinel) toApplication(lib, &r->third);
    // Flipping y reverses the order of the corners, and the device conversion may swap them again,
    // so the box is rebuilt from the smaller and larger values. With height 800, y from 100 to 300
    // flips to 700 and 500, which has to be sorted back to 500 and 700.
    if (r->box.x0 < r->box.x1 && r->box.y0 < r->box.y1) {
      Point a = {r->box.x0, r->box.y0}, b = {r->box.x1, r->box.y1};
      toApplication(lib, &a);
      toApplication(lib, &b);
      r->box = {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.x < b.x ? b.x : a.x, a.y < b.y ? b.y : a.y};
    }
  }
  return err;
}

// Converts a 16-bit result to 8-bit text for the caller.
int toText(Kelda_Context *ctx, const uint16_t *wide, char **text) {
  // A null source counts as success and leaves *text untouched, so the caller must have set it
  // beforehand.
  if (wide == nullptr) return 0;
  return Uconv_fromUnicode(wide, text, Uconv_Encoding_Utf8, ctx);
}

// The selected cells of one table, with both ends inclusive: columns 2 to 4 are three columns. The
// table handle is held until releaseTable gives it back.
struct TableRange {
  Edr_Object *table;
  int32_t firstColumn, firstRow, lastColumn, lastRow;
};

// A result of 0 guarantees a non-null table, which the caller must hand to releaseTable. No
// document and no table around the selection both give 19.
int tableRange(Current &c, TableRange *t) {
  memset(t, 0, sizeof *t);
  if (c.edr == nullptr) return 19;
  int err = Edr_Sel_getTableColumnRow(c.edr, &t->table, &t->firstColumn, &t->firstRow, &t->lastColumn, &t->lastRow);
  if (err != 0) return err;
  return t->table == nullptr ? 19 : 0;
}

void releaseTable(Current &c, TableRange *t) {
  if (t->table != nullptr) Edr_Obj_releaseHandle(c.edr, t->table);
}

} // namespace

// Sends the selection's state to the application and is called after the operations here that
// change or clear it. If the region cannot be read, nothing is sent.
void AppSimple_getSelectionRegion(SimpleLib *lib) {
  Current c = current(lib);
  if (c.doc == nullptr) return;
  Region r;
  int err = getSelectionRegion(lib, &r);
  if (err != 0) {
    ignoreOom(err);
    return;
  }
  // The remaining twelve entries start at zero, so without a selection the application gets the
  // view key, the flags and zeros for everything else.
  intptr_t record[13] = {(intptr_t)c.doc->viewKey};
  if (r.hasStart || r.hasEnd) {
    // Bit 0 is forced on to tell the receiver that the points and box entries are filled.
    record[1] = (intptr_t)(r.flags | 1);
    record[2] = (intptr_t)r.capabilities;
    record[3] = r.start.x;
    record[4] = r.start.y;
    record[5] = r.end.x;
    record[6] = r.end.y;
    record[7] = r.third.x;
    record[8] = r.third.y;
    // The box goes out as x0, y1, x1, y0, so the larger y comes before the smaller one. Receivers
    // depend on this order.
    record[9] = r.box.x0;
    record[10] = r.box.y1;
    record[11] = r.box.x1;
    record[12] = r.box.y0;
  } else {
    record[1] = (intptr_t)r.flags;
  }
  OsHooks_sendInfoEvent(lib->core, 0x1F000, record);
}

// Unlike getSelectionRegion, this leaves the points and box in the view's own space and settles on
// a single view. Errors are not returned: the caller must look at *start, *end and *page, which
// begin as 0, 0 and -1.
void AppSimple_getSelectionLimits(SimpleLib *lib, SimpleDocument *doc, Point *startPoint, Point *endPoint,
                                  BoundingBox *box, int *start, int *end, uint32_t *flags, int *page) {
  if (startPoint == nullptr || endPoint == nullptr || start == nullptr || end == nullptr || flags == nullptr ||
      page == nullptr || doc == nullptr)
    return;
  *start = *end = 0;
  *page = -1;
  BoundingBox local;
  Point third;
  uint32_t capabilities = 0;
  UnidispDocView *used = SimpleDocument_getDocView(doc);
  int err = 0;
  if (ContScroll_ops(lib) != nullptr) {
    for (int i = 0;; i++) {
      UnidispDocView *v = contView(lib, doc, i);
      if (v == nullptr) break;
      err = CommonDocView_getSelectionLimits(v, start, end, startPoint, endPoint, &third,
                                             box != nullptr ? box : &local, flags, &capabilities);
      // The first view that holds the start wins, and the page is later read from it. If none
      // does, used remains the document's own view, so a page can be reported without any
      // selection.
      if (err != 0 || *start) {
        used = v;
        break;
      }
    }
  } else {
    err = CommonDocView_getSelectionLimits(used, start, end, startPoint, endPoint, &third,
                                           box != nullptr ? box : &local, flags, &capabilities);
  }
  ignoreOom(err);
  int32_t p = -1;
  Edr *shown = nullptr;
  if (used != nullptr && CommonDocView_getDocAndPage(used, &shown, &p) != 0 && shown != nullptr) *page = p;
}

// Equal steps move both ends in one call, so the selection shifts as a whole. Otherwise the start
// moves first, then the end, and a zero step is skipped: (0, 1) makes one call for the end only.
// If moving the start fails, the end is left alone.
int AppSimple_moveSelection(SimpleLib *lib, int startStep, int endStep, int report) {
  Current c = current(lib);
  if (c.edr == nullptr) return 19;
  int err = 0;
  if (startStep == endStep) {
    err = Edr_Sel_adjustSelection(c.edr, 1, 1, startStep, report);
  } else {
    if (startStep != 0) err = Edr_Sel_adjustSelection(c.edr, 1, 0, startStep, report);
    if (err == 0 && endStep != 0) err = Edr_Sel_adjustSelection(c.edr, 0, 1, endStep, report);
  }
  // The region is reported even after an error, because one end may already have moved.
  if (report) AppSimple_getSelectionRegion(lib);
  return err;
}

// Clears the selection of the document the view shows; with none shown there is nothing to cancel
// and the result is 0. The application is told the new state even if clearing failed.
int AppSimple_cancelSelection(SimpleLib *lib) {
  if (lib == nullptr) return 16;
  Current c = current(lib);
  Edr *shown = shownOf(c.view);
  if (shown == nullptr) return 0;
  int err = Edr_Sel_clear(shown);
  AppSimple_getSelectionRegion(lib);
  return err;
}

// Turns a point from the application into a selection change. kind indexes Modes and must lie from
// 0 to 5; other values are ignored, which also keeps the table access in range.
void AppSimple_setSelectionPoint(SimpleLib *lib, int kind, int x, int y) {
  static const int Modes[6] = {5, 6, 7, 8, 4, 2};
  Current c = current(lib);
  if (c.doc == nullptr || kind < 0 || kind > 5) return;
  Point p = {x, y};
  fromApplication(lib, &p);
  // With several views the one under the point is used; a point outside them all falls back to the
  // document's own view.
  UnidispDocView *view = SimpleDocument_getDocViewAtPoint(c.doc, p.x, p.y);
  if (view == nullptr) view = c.view;
  Edr *shown = shownOf(view);
  int mode = Modes[kind];
  // Only mode 2, reached by kind 5, tells the view whether a selection already exists.
  int selectionFlag = mode == 2 && shown != nullptr && Edr_Sel_exists(shown) ? 1 : 0;
  // The same point is passed twice, so the area to select is a single spot.
  int err = CommonDocView_getSelection(view, p.x, p.y, p.x, p.y, 0, selectionFlag, mode);
  if (err == Error_OutOfMemory) {
    Error_setIgnoreErrOom();
    return;
  }
  // For these two results, kinds 4 and 5 drop the old selection and report that, while the other
  // kinds keep it and return without a report.
  if (err == 1558 || err == 19) {
    if (kind != 4 && kind != 5) return;
    if (shown != nullptr) ignoreOom(Edr_Sel_clear(shown));
  } else if (err != 0) {
    return;
  }
  AppSimple_getSelectionRegion(lib);
}

// Converts both points before subtracting, so the document's offset on the screen cancels out. If
// a maps to (50, 70) and b to (250, 170), the result is (200, 100). *out is written even on an
// error, so check the result first.
static int docDifference(SimpleLib *lib, Point a, Point b, Point *out, Current &c) {
  fromApplication(lib, &a);
  fromApplication(lib, &b);
  Point da = {0, 0}, db = {0, 0};
  int err = CommonDocView_convertPointScreenToDoc(c.view, c.edr, &a, &da);
  if (err == 0) err = CommonDocView_convertPointScreenToDoc(c.view, c.edr, &b, &db);
  out->x = db.x - da.x;
  out->y = db.y - da.y;
  return err;
}

// The size is measured as the document distance between the points (0, 0) and (width, height).
// Unless both ends of a selection are known, nothing changes and the result is 0.
int AppSimple_setSelectionDimensions(SimpleLib *lib, int width, int height) {
  if (lib == nullptr) return 16;
  Region r;
  int err = getSelectionRegion(lib, &r);
  if (err != 0) return err;
  Current c = current(lib);
  if (r.view == nullptr || !r.hasStart || !r.hasEnd || shownOf(c.view) == nullptr) return 0;
  Point d;
  err = docDifference(lib, {0, 0}, {width, height}, &d, c);
  if (err != 0) return err;
  return Edr_Sel_setDimensions(c.edr, d.x, d.y);
}

// Here a place is wanted, not a distance, so one point goes from application to display to
// document space. The same conditions as for the dimensions apply.
int AppSimple_setSelectionPosition(SimpleLib *lib, int x, int y) {
  if (lib == nullptr) return 16;
  Region r;
  int err = getSelectionRegion(lib, &r);
  if (err != 0) return err;
  Current c = current(lib);
  if (r.view == nullptr || !r.hasStart || !r.hasEnd || shownOf(c.view) == nullptr) return 0;
  Point p = {x, y}, d = {0, 0};
  fromApplication(lib, &p);
  err = CommonDocView_convertPointScreenToDoc(c.view, c.edr, &p, &d);
  if (err != 0) return err;
  return Edr_Sel_setPosition(c.edr, d.x, d.y);
}

// What fn reads of the selection, as a new UTF-8 string in *text.
static int readAsText(SimpleLib *lib, int (*fn)(Edr *, uint16_t **), char **text) {
  // *text is cleared before anything can fail, so after an error the caller finds null. Success
  // may also leave null, when fn supplied no text.
  if (text == nullptr) return Error_BadArgument;
  *text = nullptr;
  Current c = current(lib);
  if (c.edr == nullptr) return 19;
  uint16_t *wide = nullptr;
  int err = fn(c.edr, &wide);
  if (err == 0) err = toText(lib->ctx, wide, text);
  // The 16-bit text belongs to this function once fn has returned and is freed whether or not the
  // conversion worked.
  Pal_Mem_free(wide);
  return err;
}

int AppSimple_getSelectionText(SimpleLib *lib, char **text) { return readAsText(lib, Edr_Sel_getAsText, text); }

// A 16-bit copy of text handed to fn.
static int withWide(SimpleLib *lib, const char *text, int (*fn)(Edr *, const uint16_t *)) {
  Current c = current(lib);
  // This test also covers a null lib, so lib->ctx below is reached only with a valid one.
  if (c.edr == nullptr) return 19;
  uint16_t *wide = nullptr;
  int err = Uconv_toUnicode(text, &wide, Uconv_Encoding_Utf8, lib->ctx);
  if (err == 0) err = fn(c.edr, wide);
  // The copy lives only for the duration of the call, so fn must not keep the pointer.
  Pal_Mem_free(wide);
  return err;
}

int AppSimple_setSelectionText(SimpleLib *lib, const char *text) { return withWide(lib, text, Edr_Sel_setText); }
int AppSimple_setSelectionStyle(SimpleLib *lib, const char *declaration) {
  return withWide(lib, declaration, Edr_Sel_setStyle);
}

// *name works both ways: it brings in the name asked for and takes out the answer. The incoming
// string is overwritten without being freed, so a caller that owns it needs a second pointer to
// it.
int AppSimple_getSelectionStyle(SimpleLib *lib, char **name) {
  if (name == nullptr) return Error_BadArgument;
  Current c = current(lib);
  if (c.edr == nullptr) return 19;
  // No name asks for the selection's whole rule.
  uint16_t *query = nullptr;
  int err = *name != nullptr ? Uconv_toUnicode(*name, &query, Uconv_Encoding_Utf8, lib->ctx) : 0;
  if (err != 0) return err;
  // The document frees the query whenever it puts an answer (or nothing)
  // in its place: what query holds afterwards is the one text to free.
  err = Edr_Sel_getStyle(c.edr, &query);
  // The answer is built in a separate variable so that *name still holds the caller's string after
  // a failure.
  char *value = nullptr;
  if (err == 0) err = toText(lib->ctx, query, &value);
  Pal_Mem_free(query);
  if (err == 0) *name = value;
  return err;
}

// Cell formats travel as text both ways.
static int cellFormatOf(Edr *edr, uint16_t **wide) { return Edr_Sel_getFormat(edr, wide); }

int AppSimple_getSelectionCellFormat(SimpleLib *lib, char **format) { return readAsText(lib, cellFormatOf, format); }

int AppSimple_setSelectionCellFormat(SimpleLib *lib, const char *format) {
  Current c = current(lib);
  if (c.edr == nullptr) return 19;
  uint16_t *wide = nullptr;
  int err = Uconv_toUnicode(format, &wide, Uconv_Encoding_Utf8, lib->ctx);
  if (err == 0) err = Edr_Sel_setFormat(c.edr, wide);
  Pal_Mem_free(wide);
  return err;
}

/* ---- tables ------------------------------------------------------------------------------- */

#define WITH_TABLE(lib, body)                                                                                          \
  Current c = current(lib);                                                                                            \
  TableRange t;                                                                                                        \
  int err = tableRange(c, &t);                                                                                         \
  if (err != 0) return err;                                                                                            \
  err = (body);                                                                                                        \
  releaseTable(c, &t);                                                                                                 \
  return err;

// WITH_TABLE finds the table, evaluates the body once with c and t in scope, releases the handle
// and returns the body's result. It ends the function, so nothing after it would run, and a return
// inside the body would leak the handle.
int AppSimple_tableMergeSelectedCells(SimpleLib *lib) {
  WITH_TABLE(lib, Edr_Table_mergeCells(c.edr, t.table, t.firstColumn, t.firstRow, t.lastColumn, t.lastRow))
}
int AppSimple_tableUnmergeSelectedCells(SimpleLib *lib) {
  WITH_TABLE(lib, Edr_Table_unmergeCells(c.edr, t.table, t.firstColumn, t.firstRow, t.lastColumn, t.lastRow))
}
int AppSimple_tableGetColumnSize(SimpleLib *lib, int32_t *size) {
  // Argument checks stand before the macro, while no table handle is held yet.
  if (size == nullptr) return Error_BadArgument;
  WITH_TABLE(lib, Edr_Table_getColumnSize(c.edr, t.table, t.firstColumn, t.lastColumn, size))
}
int AppSimple_tableGetRowSize(SimpleLib *lib, int32_t *size) {
  if (size == nullptr) return Error_BadArgument;
  WITH_TABLE(lib, Edr_Table_getRowSize(c.edr, t.table, t.firstRow, t.lastRow, size))
}
int AppSimple_tableSetColumnSize(SimpleLib *lib, const int32_t *size) {
  // The body dereferences size, so null has to be refused first.
  if (size == nullptr) return Error_BadArgument;
  WITH_TABLE(lib, Edr_Table_setColumnSize(c.edr, t.table, t.firstColumn, t.lastColumn, *size))
}
int AppSimple_tableSetRowSize(SimpleLib *lib, const int32_t *size) {
  if (size == nullptr) return Error_BadArgument;
  WITH_TABLE(lib, Edr_Table_setRowSize(c.edr, t.table, t.firstRow, t.lastRow, *size))
}

// Works out where new rows or columns go, and adds as many as are selected. For columns 2 to 4 and
// row 1: 0x10003 gives row index 1, count 1; 0x10004 row index 2, count 1; 0x10005 column index 2,
// count 3; any other kind column index 5, count 3.
void AppSimple_tableInsertPlace(int kind, int32_t firstColumn, int32_t firstRow, int32_t lastColumn, int32_t lastRow,
                                int *column, int32_t *index, int32_t *count) {
  *column = kind != 0x10003 && kind != 0x10004;
  switch (kind) {
  case 0x10003: *index = firstRow; break;
  case 0x10004: *index = lastRow + 1; break;
  case 0x10005: *index = firstColumn; break;
  default: *index = lastColumn + 1; break;
  }
  *count = *column ? lastColumn - firstColumn + 1 : lastRow - firstRow + 1;
}

static int insertRowColumn(Edr *edr, const TableRange &t, int kind) {
  int column = 0;
  int32_t index = 0, count = 0;
  AppSimple_tableInsertPlace(kind, t.firstColumn, t.firstRow, t.lastColumn, t.lastRow, &column, &index, &count);
  return column ? Edr_Table_addColumn(edr, t.table, index, count) : Edr_Table_addRow(edr, t.table, index, count);
}

int AppSimple_tableInsertRowColumn(SimpleLib *lib, int kind) { WITH_TABLE(lib, insertRowColumn(c.edr, t, kind)) }

// Only 0x10003 deletes rows; any other kind deletes columns. The calls take a first index and a
// count, so the inclusive range 2 to 4 becomes 2 and 3.
int AppSimple_tableDeleteRowColumn(SimpleLib *lib, int kind) {
  WITH_TABLE(lib, kind == 0x10003
                      ? Edr_Table_deleteRow(c.edr, t.table, t.firstRow, t.lastRow - t.firstRow + 1)
                      : Edr_Table_deleteColumn(c.edr, t.table, t.firstColumn, t.lastColumn - t.firstColumn + 1))
}

/* ---- pages -------------------------------------------------------------------------------- */

int AppSimple_editPage(SimpleLib *lib, int kind) {
  Current c = current(lib);
  if (c.doc == nullptr || c.edr == nullptr) return 19;
  Point s, e;
  int start = 0, end = 0, page = -1;
  uint32_t flags = 0;
  // Only the page is used from this call; the points and flags are there because the function
  // returns early without them.
  AppSimple_getSelectionLimits(lib, c.doc, &s, &e, nullptr, &start, &end, &flags, &page);
  if (page < 0) return 19;
  switch (kind) {
  // Pages count from 0, so page 0 has none before it to move to and is refused. Page 3 would move
  // to 2, or to 4 for the next kind. Unknown kinds do nothing and return 0.
  case 0x10003: return page == 0 ? Error_BadArgument : Edr_Document_Edit_moveSection(c.edr, page, page - 1);
  case 0x10004: return Edr_Document_Edit_moveSection(c.edr, page, page + 1);
  case 0x10005: return Edr_Document_Edit_deleteSection(c.edr, page);
  default: return 0;
  }
}

/* ---- clips -------------------------------------------------------------------------------- */

int AppSimple_copyClip(SimpleLib *lib, Clipboard_Object *clip, int option) {
  // Searches for the selection in three steps: the document's own view, then the other views, then
  // the document itself. The view that answers matters later, because it converts the clip's
  // bounds to the screen.
  Current c = current(lib);
  if (c.doc == nullptr || c.view == nullptr) return 19;
  Region dummy;
  memset(&dummy, 0, sizeof dummy);
  int start = 0, end = 0;
  BoundingBox box;
  uint32_t flags = 0, caps = 0;
  UnidispDocView *used = c.view;
  int err = CommonDocView_getSelectionLimits(c.view, &start, &end, &dummy.start, &dummy.end, &dummy.third, &box,
                                             &flags, &caps);
  // A known end is enough here; the start is not required.
  int found = err == 0 && end;
  if (err == 0 && !found && ContScroll_ops(lib) != nullptr) {
    for (int i = 0;; i++) {
      UnidispDocView *v = contView(lib, c.doc, i);
      if (v == nullptr) break;
      err = CommonDocView_getSelectionLimits(v, &start, &end, &dummy.start, &dummy.end, &dummy.third, &box, &flags,
                                             &caps);
      if (err != 0) break;
      if (end) {
        used = v;
        found = 1;
        break;
      }
    }
  }
  Edr *shown = shownOf(c.view);
  // As in getSelectionRegion, a selection no view reports can still be copied; the document's own
  // view then does the conversion.
  if (err == 0 && !found && shown != nullptr && Edr_Sel_exists(shown)) {
    used = c.view;
    found = 1;
  }
  if (err != 0) return err;
  // Without a selection the clip stays as it was and the result is 0, so success does not prove
  // that something was copied.
  if (!found) return 0;
  Edr *edr = shown != nullptr ? shown : c.edr;
  Point a = {0, 0}, b = {0, 0};
  // Filling the clip also yields two corner points in document space. They pass through the screen
  // to application coordinates before being stored as its bounds, and the first error stops the
  // chain.
  err = Clipboard_Object_populateFromEdrSelection(clip, edr, option, &a, &b);
  Point sa = {0, 0}, sb = {0, 0};
  if (err == 0) err = CommonDocView_convertPointDocToScreen(used, edr, &a, &sa);
  if (err == 0) err = CommonDocView_convertPointDocToScreen(used, edr, &b, &sb);
  if (err == 0) {
    toApplication(lib, &sa);
    toApplication(lib, &sb);
    err = Clipboard_Object_setBounds(clip, &sa, &sb);
  }
  return err;
}

int AppSimple_pasteClip(SimpleLib *lib, Clipboard_Object *clip, int option, int x, int y, int *result) {
  Current c = current(lib);
  if (c.doc == nullptr) return 19;
  // A clip without a document snippet is not an error: the result is 0, nothing is pasted and
  // *result is left unset.
  Edr *snippet = Clipboard_Object_getDocSnippet(clip);
  if (snippet == nullptr) return 0;
  int local = 0;
  // The caller may pass null for result; a local then takes the value, so the view gets a valid
  // pointer either way.
  return CommonDocView_pasteClip(c.view, snippet, option, x, y, result != nullptr ? result : &local);
}

int AppSimple_setClipText(SimpleLib *lib, Clipboard_Object *clip, const char *text) {
  Current c = current(lib);
  if (c.doc == nullptr || c.view == nullptr || c.edr == nullptr) return 19;
  return Clipboard_Object_setText(clip, c.edr, text);
}

int AppSimple_setInsertionPoint(SimpleLib *lib, int x, int y) {
  Current c = current(lib);
  // A missing document gives 16 in this function and the two after it, not the 19 used by most of
  // the others, so callers cannot test for a single code.
  if (c.doc == nullptr) return 16;
  return CommonDocView_setInsertionPoint(c.view, x, y);
}

int AppSimple_insertImage(SimpleLib *lib, const Url *image) {
  Current c = current(lib);
  if (c.edr == nullptr) return 16;
  return Edr_Obj_insertPictureFromUrl(c.edr, image, -1);
}

int AppSimple_removeDraggedSelection(SimpleLib *lib) {
  Current c = current(lib);
  if (c.edr == nullptr) return 16;
  return Edr_Sel_removeDraggedSelection(c.edr);
}
