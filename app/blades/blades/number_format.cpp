// The number-format chooser and detail panels.
#include "app/blades/blades/number_format.h"

#include <string.h>

#include "app/blades/blades/format_manager.h"
#include "app/blades/blades_util.h"
#include "app/blades/controls/spinner.h"
#include "app/blades/widgets/widget_util.h"
#include "app/blades/blades_host.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/ue2/graphics/ue2_background.h"
#include "ui/ue2/graphics/ue2_bitmap.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/document/ue2_fileviewer.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

// Builds the message from the calling function's name and a fixed suffix in a 96-byte buffer.
// application may be null here: callers with no record to take it from pass nullptr.
UE2Error *invalid(UE2Application *application, const char *function) {
  char text[96];
  Widget_name(text, sizeof text, function, " invalid params");
  return Blades_error(application, text);
}

// Counterpart of invalid() for a failed allocation. It goes through Widget_memoryError, so running
// out of memory stays distinct from a bad argument.
UE2Error *noMemory(UE2Application *application, const char *function) {
  char text[96];
  Widget_name(text, sizeof text, function, " calloc failed");
  return Widget_memoryError(application, text);
}

// Returns a UE2Mem buffer that the caller must release with UE2Mem_free. The result is null both
// for a null source and for a failed allocation, and applyCustom treats the two alike.
char *copyText(const char *s) {
  if (s == nullptr) return nullptr;
  size_t n = strlen(s);
  // One byte more than strlen, so that the memcpy carries the terminator along.
  char *t = (char *)UE2Mem_malloc(n + 1);
  if (t != nullptr) memcpy(t, s, n + 1);
  return t;
}

/* ---- panels and rows ---- */

UE2Error *makePanel(UE2Application *application, UE2Panel **out) {
  // Each step runs only while e is still null, so the first failure is the one returned. *out may
  // already hold a panel at that point, and the caller's destroy has to release it.
  UE2Error *e = UE2Panel_create(application, "panel.default", 0, 0, 0, out);
  if (e == nullptr) e = UE2Control_setBorder(UE2Control_from(*out), nullptr);
  if (e == nullptr) e = UE2Control_setBackground(UE2Control_from(*out), nullptr);
  if (e == nullptr) e = UE2Panel_setClipping(*out, 0);
  return e;
}

// Takes child out of parent (when both exist); errors do not matter here.
void detach(UE2Panel *parent, void *child) {
  // The null checks let the destroy functions run on a record whose create stopped half way, where
  // the controls not yet built are null from the calloc.
  if (parent != nullptr && child != nullptr) UE2Error_report(UE2Panel_removeControl(parent, UE2Control_from(child)));
}

// Builds one row: a panel inside owner that holds a button, a label and a picture. Each control is
// stored in *o as soon as it is created, so after an error destroyOption can take down the part
// that exists. data reaches the handler unchanged and has to live as long as the button.
UE2Error *makeOption(UE2Application *application, UE2Panel *owner, int32_t labelString, int32_t value,
                     const char *picture, UE2Control_MouseHandler handler, void *data, CellNumberFormatOption *o) {
  // Set before anything can fail. The chooser hands this value to its select callback, and the
  // custom panel uses it to remember which row opened the text entry.
  o->value = value;
  UE2Error *e = UE2Panel_create(application, "panel.numberFormat", 0, 0, 0, &o->panel);
  if (e == nullptr) e = UE2Panel_setClipping(o->panel, 0);
  if (e == nullptr) e = UE2Panel_addControl(owner, UE2Control_from(o->panel));
  if (e == nullptr) e = UE2Button_create(application, "button.numberFormat", 0, 0, 0, &o->button);
  if (e == nullptr) e = UE2Button_setOnMouseHandler(o->button, handler, data, 76);
  if (e == nullptr) e = UE2Panel_addControl(o->panel, UE2Control_from(o->button));
  if (e == nullptr) e = UE2Label_create(application, "label.numberFormat", 0, 0, 0, &o->label);
  // The label and the picture are added after the button and cover parts of it. Style 0, the one
  // setEditEnabled uses to switch a button off, keeps them from taking the pointer, so a press
  // anywhere on the row reaches the button.
  if (e == nullptr) e = UE2Label_setInteractionStyle(o->label, 0);
  if (e == nullptr) e = UE2Label_setTextFromResourceId(o->label, labelString);
  if (e == nullptr) e = UE2Panel_addControl(o->panel, UE2Control_from(o->label));
  if (e == nullptr) e = UE2Image_create(application, picture, 0, 0, 0, &o->image);
  if (e == nullptr) e = UE2Image_setInteractionStyle(o->image, 0);
  if (e == nullptr) e = UE2Panel_addControl(o->panel, UE2Control_from(o->image));
  return e;
}

// Undoes makeOption from the inside out: the three controls leave the row panel before they are
// destroyed, and the row panel leaves owner before it is destroyed itself. At the end the option
// is zeroed, so no stale pointers stay behind in the record.
void destroyOption(UE2Panel *owner, CellNumberFormatOption *o) {
  detach(o->panel, o->button);
  detach(o->panel, o->label);
  detach(o->panel, o->image);
  UE2Control_destroy(UE2Control_from(o->button));
  UE2Label_destroy(o->label);
  UE2Image_destroy(o->image);
  detach(owner, o->panel);
  UE2Panel_destroy(o->panel);
  *o = {};
}

// Null is accepted because a create that failed early leaves its later spinners unset. A spinner
// is taken out of its panel before it is destroyed, so the panel keeps no child that is gone.
void destroySpinner(UE2Panel *owner, Spinner *s) {
  if (s == nullptr) return;
  if (owner != nullptr) UE2Error_report(Spinner_removeFromPanel(owner, s));
  Spinner_destroy(s);
}

// The margins and row measures of the panels' layouts.
struct Measures {
  // mx, my are the panel margins, lx, ly the label's, ix, iy the picture's; rh is the row height
  // and iw, ih the picture's size. For a panel without rows everything after my stays 0.
  int32_t mx, my, lx, ly, ix, iy, rh, iw, ih;
};

// Reads one integer from the UI model. Any error gives 0 and is dropped, so a missing margin
// simply closes the gap in the layout and does not fail setDimensions.
int32_t modelValue(UE2Application *application, const char *entry, const char *property) {
  int32_t v = 0;
  UE2Error *e = UE2Application_getModelInt(application, entry, property, &v);
  if (e != nullptr) v = 0;
  UE2Error_dropExpected(e); // a model without the property reads 0
  return v;
}

// The row height: the picture of "panel.numberFormat-background", or, when
// it has none, the row panel's own height from the UI model.
int32_t rowHeight(UE2Application *application, UE2Panel *row) {
  int32_t w = 0, h = 0;
  UE2Background *bg = nullptr;
  UE2Bitmap *bitmap = nullptr;
  UE2Error *e = UE2Background_create(application, "panel.numberFormat-background", &bg);
  if (e == nullptr) e = UE2Background_getImage(bg, &bitmap);
  // A background without a picture is no error: bitmap stays null, h stays 0 and the fallback
  // below takes over.
  if (e == nullptr && bitmap != nullptr) e = UE2Bitmap_getDimensions(bitmap, &w, &h);
  UE2Error_report(e);
  UE2Bitmap_destroy(bitmap);
  UE2Background_destroy(bg);
  // Reached when the background has no picture and also when one of the calls above failed, since
  // h is still 0 in both cases.
  if (h <= 0 && row != nullptr) {
    e = UE2Control_getDimensions(UE2Control_from(row), &w, &h);
    if (e != nullptr) h = 0;
    UE2Error_report(e);
  }
  // A negative or unknown height becomes 0, so the callers can subtract it without a check of
  // their own.
  return h > 0 ? h : 0;
}

// Collects what the setDimensions functions need. first stands for all rows of the panel: its
// panel gives the fallback height and its picture the picture size. Date and fraction have no rows
// and pass null, which leaves just the two panel margins filled in.
Measures measure(UE2Application *application, const CellNumberFormatOption *first) {
  Measures m = {};
  m.mx = modelValue(application, "margin.numberFormat.panel", "x");
  m.my = modelValue(application, "margin.numberFormat.panel", "y");
  if (first == nullptr) return m;
  m.lx = modelValue(application, "margin.numberFormat.label", "x");
  m.ly = modelValue(application, "margin.numberFormat.label", "y");
  m.ix = modelValue(application, "margin.numberFormat.image", "x");
  m.iy = modelValue(application, "margin.numberFormat.image", "y");
  m.rh = rowHeight(application, first->panel);
  if (first->image != nullptr) UE2Error_report(UE2Control_getDimensions(UE2Control_from(first->image), &m.iw, &m.ih));
  return m;
}

// Lays out one row at x, y with size w, h. The button fills the row, the label starts at the left
// margin and the picture sits at the right edge, centred vertically. Positions of the children are
// relative to the row panel, hence the button at 0, 0.
UE2Error *placeOption(const Measures &m, CellNumberFormatOption *o, int32_t x, int32_t y, int32_t w, int32_t h) {
  // The label gets what the picture and both margins leave over. With w 300, iw 40, lx 10 and ix
  // 15, lw is 235: the label spans 10 to 245 and the picture starts at 300 - 40 - 15 = 245.
  int32_t lw = w - m.iw - m.lx - m.ix, lh = h - 2 * m.ly;
  UE2Error *e = UE2Control_setPosition(UE2Control_from(o->panel), x, y);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(o->panel), w, h);
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(o->button), 0, 0);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(o->button), w, h);
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(o->label), m.lx, m.ly);
  // In a very small panel the differences go below zero, so they are clamped to 0 before they
  // reach the control.
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(o->label), lw > 0 ? lw : 0, lh > 0 ? lh : 0);
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(o->image), w - m.iw - m.ix, (h - m.ih) / 2);
  return e;
}

// Clamps the size to 0 because callers pass what is left after rows and margins, which is negative
// when the panel is lower than those. The size is set before the position.
UE2Error *placeSpinner(Spinner *s, int32_t x, int32_t y, int32_t w, int32_t h) {
  UE2Error *e = Spinner_setDimensions(s, w > 0 ? w : 0, h > 0 ? h : 0);
  if (e == nullptr) e = Spinner_setPosition(s, x, y);
  return e;
}

/* ---- the selection ---- */

UE2FileViewer *documentOf(UE2Application *application) {
  // Null means there is no host or it shows no document. applyCode and readCode treat that as
  // nothing to do, not as an error.
  BladesHost *viewer = Blades_hostOf(application);
  return viewer != nullptr ? viewer->fileViewer : nullptr;
}

// The selection's code as flags, with a code of another category read as
// that category's bare flags (all choices 0).
UE2Error *readFlags(UE2Application *application, FormatManager *manager, int category, int otherCategory,
                    uint32_t *flags) {
  char *code = nullptr;
  UE2Error *e = CellNumberFormat_readCode(application, &code);
  // *flags is left untouched on failure, so the setControls functions return before they use it.
  if (e != nullptr) return e;
  uint32_t f = FormatManager_flagsFromString(manager, code);
  // The code text belongs to us after readCode and is needed no longer than for the conversion. It
  // may be null when no document is open.
  UE2Mem_free(code);
  // The low byte is the category. Panels that accept one category pass -1 as otherCategory, which
  // can never equal a value from 0 to 255.
  int c = (int)(f & 0xff);
  // Without this the choice bytes of a foreign category would be read as this panel's choices, for
  // example a currency key as a style for negative numbers.
  if (c != category && c != otherCategory) f = (uint32_t)category;
  *flags = f;
  return nullptr;
}

// Takes byte n out of the packed flags: byte 0 is the category, bytes 1 to 3 are the choices b1 to
// b3 of applyFlags. For 0x02010305 that gives category 5 and the choices 3, 1 and 2.
int byteOf(uint32_t flags, int n) { return (int)(flags >> (8 * n) & 0xff); }

// The way back from choices to the document: the manager turns category and choices into a code
// string, which is then set on the selection. It is passed as not typed, so applyCode skips the
// check for custom codes.
UE2Error *applyFlags(UE2Application *application, FormatManager *manager, int c, int b1, int b2, int b3) {
  return CellNumberFormat_applyCode(application, FormatManager_stringFromFlags(manager, c, b1, b2, b3), 0);
}

// The id of the spinner's current option. An error is reported and read as 0, so the apply
// functions carry on with the first choice.
int32_t currentOf(Spinner *s) {
  int32_t id = 0;
  UE2Error *e = Spinner_getCurrentOption(s, &id);
  if (e != nullptr) id = 0;
  UE2Error_report(e);
  return id;
}

// The two tick pictures, shared by redrawing after a tap and by setControls, so both show the same
// state alike.
const char *tickPicture(int32_t ticked) {
  return ticked ? "image.numberFormat-tick-selected-background" : "image.numberFormat-tick-not-selected-background";
}

// Refills the list of negative styles that the number and currency panels share. Both select from
// it by a flag byte, so the option ids have to equal the values stored in that byte.
UE2Error *fillNegatives(Spinner *s) {
  UE2Error *e = Spinner_removeAllOptions(s);
  if (e == nullptr) e = Spinner_populateByStringId(s, 350, 353, nullptr, 0);
  return e;
}

// A release on a row of a detail panel: flips its tick, redraws it and
// answers whether the row is one of codes.
CellNumberFormatOption *flipOnRelease(UE2Application *application, CellNumberFormatOption **rows, int count,
                                      uintptr_t control, uintptr_t kind) {
  // Kind 8 is the release. All other events leave the tick as it is, so one tap flips it once.
  if (kind != 8) return nullptr;
  for (int i = 0; i < count; i++) {
    CellNumberFormatOption *o = rows[i];
    // Compares with UE2Control_equals and not by pointer, as findByControl does. rows holds
    // pointers here because the rows are separate fields of the record and not one array.
    if (o->button == nullptr || !UE2Control_equals(UE2Control_from(o->button), (UE2Control *)control)) continue;
    // The new state is stored before the redraw, and an error in the redraw is just reported. The
    // caller then applies the flipped tick even if the picture could not be changed.
    o->ticked = o->ticked == 0 ? 1 : 0;
    UE2Error_report(CellNumberFormatOption_updateBackground(application, o, tickPicture(o->ticked)));
    return o;
  }
  return nullptr;
}

// Shared body of the getControl functions. T needs the fields application and panel. The reference
// added here belongs to the caller, who has to release it; *out is null whenever an error is
// returned.
template <typename T> UE2Error *getControlOf(T *record, UE2Control **out, const char *function) {
  if (out != nullptr) *out = nullptr;
  if (record == nullptr || out == nullptr) return invalid(record != nullptr ? record->application : nullptr, function);
  UE2Control_addRef(UE2Control_from(record->panel));
  *out = UE2Control_from(record->panel);
  return nullptr;
}

// Shared body of the addToPanel functions. When only the container is missing, the record still
// supplies the application for the error.
template <typename T> UE2Error *addToPanelOf(UE2Panel *container, T *record, const char *function) {
  if (container == nullptr || record == nullptr) return invalid(record != nullptr ? record->application : nullptr, function);
  return UE2Panel_addControl(container, UE2Control_from(record->panel));
}

// Moves the whole detail panel; its children keep their places because they are positioned
// relative to it.
template <typename T> UE2Error *setPositionOf(T *record, int32_t x, int32_t y, const char *function) {
  if (record == nullptr) return invalid(nullptr, function);
  return UE2Control_setPosition(UE2Control_from(record->panel), x, y);
}

// Reports the panel's own size, which is the W and H last given to setDimensions and not a size
// computed from the children.
template <typename T> UE2Error *getDimensionsOf(T *record, int32_t *w, int32_t *h, const char *function) {
  if (record == nullptr || w == nullptr || h == nullptr)
    return invalid(record != nullptr ? record->application : nullptr, function);
  return UE2Control_getDimensions(UE2Control_from(record->panel), w, h);
}

// The common start of the detail panels' creates: the zeroed record and its
// panel. On failure the caller's destroy takes down what was built.
template <typename T>
UE2Error *startPanel(UE2Application *application, FormatManager *manager, T **out, const char *function, T **made) {
  *made = nullptr;
  // Cleared first, so the caller sees null on every failure. The finished record is stored in *out
  // by the create function, after its last step.
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || manager == nullptr || out == nullptr) return invalid(application, function);
  // The zero fill matters: the destroy functions tell by null which controls were never built, and
  // ticks, counts and pending actions start at 0.
  T *r = (T *)Pal_Mem_calloc(1, sizeof(T));
  if (r == nullptr) return noMemory(application, function);
  r->application = application;
  r->formatManager = manager;
  *made = r;
  // From here *made is set even if the panel fails. A create therefore returns at once when its
  // record is null, and otherwise lets its destroy clean up after an error.
  return makePanel(application, &r->panel);
}

// Creates a spinner and puts it into the panel. *out is set before the spinner is added, so if
// adding fails the record's destroy still finds and frees it.
UE2Error *makeSpinner(UE2Application *application, UE2Panel *panel, Spinner_Callback callback, void *data,
                      Spinner **out) {
  UE2Error *e = Spinner_create(application, callback, data, Spinner_StyleNoMark, 3, out);
  if (e == nullptr) e = Spinner_addToPanel(panel, *out);
  return e;
}

/* ---- the chooser ---- */

const int32_t ChooserRows[6][2] = {{380, CellNumberFormat_General},  {370, CellNumberFormat_Date},
                                   {381, CellNumberFormat_Number},   {387, CellNumberFormat_Fraction},
                                   {382, CellNumberFormat_Currency}, {390, CellNumberFormat_Custom}};

// Mouse handler of the six chooser rows: a press shows the pressed picture, a release restores it
// and selects the row if the pointer is still over it. Selecting goes through the caller's
// callback; the chooser itself applies no format.
void chooserMouse(uintptr_t, uintptr_t control, uintptr_t kind, uintptr_t event, void *data) {
  CellNumberFormat *c = (CellNumberFormat *)data;
  if (c == nullptr || (kind != 4 && kind != 8)) return;
  CellNumberFormatOption *o = CellNumberFormatOption_findByControl(c->options, 6, (UE2Control *)control);
  if (o == nullptr) return;
  if (kind == 4) {
    UE2Error_report(CellNumberFormatOption_updateBackground(c->application, o, "image.numberFormat-pressed"));
    return;
  }
  // Done before the hit test, so the row also loses its pressed look when the finger was dragged
  // off it before the release.
  UE2Error_report(CellNumberFormatOption_updateBackground(c->application, o, "image.numberFormat-not-pressed"));
  // Without event data there is no position to test, so the release restores the picture and
  // selects nothing.
  if (event == 0) return;
  const ControlEvent_Pointer *p = (const ControlEvent_Pointer *)event;
  int32_t hit = 0;
  // The point tested is the sum of two pairs of words: words 0 and 2 give x, words 1 and 3 give y.
  // With words 100, 200, 5 and 7 the point is 105, 207.
  UE2Error *e = UE2Control_hitTest(UE2Control_from(o->button), p->words[0] + p->words[2], p->words[1] + p->words[3], &hit);
  bool tested = e == nullptr;
  UE2Error_report(e);
  // A failed hit test counts as a miss. The callback is the last step, and nothing here touches
  // the record after it returns.
  if (tested && hit && c->selectCallback != nullptr) c->selectCallback(c, o->value, c->callbackData);
}

/* ---- number ---- */

UE2Error *applyNumber(CellNumberFormatNumber *n) {
  // Number and scientific share this panel and the same choice bytes; the scientific tick does
  // nothing but swap the category.
  int category = n->scientific.ticked ? FormatManager_Scientific : FormatManager_Number;
  // The order is fixed: negatives in byte 1, decimals in byte 2, separator in byte 3.
  // CellNumberFormatNumber_setControls reads the bytes back in this order, so the two must change
  // together.
  return applyFlags(n->application, n->formatManager, category, currentOf(n->negatives), currentOf(n->decimals),
                    n->separator.ticked ? 1 : 0);
}

void numberSpinner(UE2Application *, Spinner *, int32_t, int32_t reason, void *data) {
  // While the spinner is merely passing over entries the reason is Highlight. Applying then would
  // change the document's cells at every step of a scroll.
  if (reason != Spinner_ReasonHighlight) UE2Error_report(applyNumber((CellNumberFormatNumber *)data));
}

void numberMouse(uintptr_t, uintptr_t control, uintptr_t kind, uintptr_t, void *data) {
  CellNumberFormatNumber *n = (CellNumberFormatNumber *)data;
  if (n == nullptr) return;
  CellNumberFormatOption *rows[] = {&n->separator, &n->scientific};
  // The full code is rebuilt from all controls after a tick, because a code string cannot be
  // changed in one choice alone.
  if (flipOnRelease(n->application, rows, 2, control, kind) != nullptr) UE2Error_report(applyNumber(n));
}

/* ---- currency ---- */

UE2Error *applyCurrency(CellNumberFormatCurrency *c) {
  // The bytes differ from those of the number panel: byte 1 is the currency, byte 2 the negatives
  // and byte 3 the two decimals tick. CellNumberFormatCurrency_setControls relies on this order.
  return applyFlags(c->application, c->formatManager, FormatManager_Currency, currentOf(c->currency),
                    currentOf(c->negatives), c->twoDecimals.ticked ? 1 : 0);
}

void currencySpinner(UE2Application *, Spinner *, int32_t, int32_t reason, void *data) {
  if (reason != Spinner_ReasonHighlight) UE2Error_report(applyCurrency((CellNumberFormatCurrency *)data));
}

void currencyMouse(uintptr_t, uintptr_t control, uintptr_t kind, uintptr_t, void *data) {
  CellNumberFormatCurrency *c = (CellNumberFormatCurrency *)data;
  if (c == nullptr) return;
  // A single row, passed as an array because flipOnRelease works on a list.
  CellNumberFormatOption *rows[] = {&c->twoDecimals};
  if (flipOnRelease(c->application, rows, 1, control, kind) != nullptr) UE2Error_report(applyCurrency(c));
}

/* ---- date and time ---- */

// Refills the code spinner with the country's dates, then its times.
UE2Error *fillDateCodes(CellNumberFormatDate *d, int32_t country) {
  // Both counts are cleared before the spinner is emptied, so after a failure they do not describe
  // entries that are gone.
  d->dateCount = d->timeCount = 0;
  UE2Error *e = Spinner_removeAllOptions(d->codes);
  if (e == nullptr)
    e = CellNumberFormat_loadSpinnerFromFormatStrings(d->codes, d->formatManager, FormatManager_Date, country,
                                                      &d->dateCount);
  if (e == nullptr)
    e = CellNumberFormat_loadSpinnerFromFormatStrings(d->codes, d->formatManager, FormatManager_Time, country,
                                                      &d->timeCount);
  return e;
}

// Splits the spinner's single run of ids back into category and index. With 5 dates and 2 times,
// ids 0 to 4 are dates, and id 6 becomes time number 6 - 5 = 1.
UE2Error *applyDate(CellNumberFormatDate *d) {
  int32_t i = currentOf(d->codes), country = currentOf(d->country);
  if (i < d->dateCount) return applyFlags(d->application, d->formatManager, FormatManager_Date, country, i, 0);
  return applyFlags(d->application, d->formatManager, FormatManager_Time, country, i - d->dateCount, 0);
}

// A new country brings its own list of codes, so the old index means nothing any more: the list is
// refilled, its first entry selected and that entry applied.
void countrySpinner(UE2Application *application, Spinner *, int32_t, int32_t reason, void *data) {
  if (reason == Spinner_ReasonHighlight) return;
  CellNumberFormatDate *d = (CellNumberFormatDate *)data;
  // Holds redrawing while the code spinner is emptied and filled again, so the half-filled list is
  // not drawn.
  Blades_RedrawHold hold(application);
  UE2Error *e = fillDateCodes(d, currentOf(d->country));
  if (e == nullptr) e = Spinner_setSelectionById(d->codes, 0, 1);
  // Has to come after the refill and the selection, since applyDate reads both the new dateCount
  // and the current id.
  if (e == nullptr) e = applyDate(d);
  UE2Error_report(e);
}

void dateCodeSpinner(UE2Application *, Spinner *, int32_t, int32_t reason, void *data) {
  if (reason != Spinner_ReasonHighlight) UE2Error_report(applyDate((CellNumberFormatDate *)data));
}

/* ---- fraction ---- */

void fractionSpinner(UE2Application *, Spinner *, int32_t id, int32_t reason, void *data) {
  if (reason == Spinner_ReasonHighlight) return;
  CellNumberFormatFraction *f = (CellNumberFormatFraction *)data;
  // The id handed to the callback is used directly as the kind in byte 1; fractions have no other
  // choices.
  UE2Error_report(applyFlags(f->application, f->formatManager, FormatManager_Fraction, id, 0, 0));
}

/* ---- custom ---- */

// The fixed entries: label string and category.
const int32_t CustomFixed[5][2] = {{380, FormatManager_General},
                                   {381, FormatManager_Number},
                                   {382, FormatManager_Currency},
                                   {384, FormatManager_Date},
                                   {387, FormatManager_Fraction}};
// Ids below this are fixed entries and index CustomFixed; ids from here up are codes typed by the
// user. It has to match the number of rows in the table.
enum { CustomFixedCount = 5 };

// Switches the edit row on or off. The flag is kept beside the button's interaction style because
// customMouse checks it too, and the picture follows the same state.
UE2Error *setEditEnabled(CellNumberFormatCustom *c, int32_t on) {
  c->editEnabled = on != 0;
  UE2Error *e = UE2Button_setInteractionStyle(c->edit.button, on ? 9 : 0);
  if (e == nullptr)
    e = CellNumberFormatOption_updateBackground(c->application, &c->edit,
                                                on ? "image.numberFormat-plus-selected-background"
                                                   : "image.numberFormat-plus-not-selected-background");
  return e;
}

// Applies the spinner's entry: a fixed one as its category's default code,
// a typed one as its text. The code applied is kept.
UE2Error *applyCustom(CellNumberFormatCustom *c) {
  int32_t id = currentOf(c->codes);
  char *code = nullptr;
  // The id alone decides where the code comes from: ids 0 to 4 look up the table, 5 and above take
  // the option's text. If currentOf fails it yields 0, the General entry, which is still a valid
  // table index.
  int typed = id >= CustomFixedCount;
  UE2Error *e = nullptr;
  if (typed) {
    e = Spinner_getCurrentOptionText(c->codes, &code);
  } else {
    // Copied so that both branches end with a UE2Mem buffer that lastCode can own and free in the
    // same way.
    code = copyText(FormatManager_stringFromCategory(c->formatManager, (uint32_t)CustomFixed[id][1]));
    if (code == nullptr) e = noMemory(c->application, "CellNumberFormatCustom_apply");
  }
  if (e == nullptr) e = CellNumberFormat_applyCode(c->application, code, typed);
  if (e == nullptr) {
    // Runs only after the code was applied, so a rejected code leaves the previous lastCode in
    // place. The buffer moves into the record, and code is cleared so that the free below does not
    // take it back.
    UE2Mem_free(c->lastCode);
    c->lastCode = code;
    code = nullptr;
  }
  UE2Mem_free(code);
  return e;
}

void customSpinner(UE2Application *, Spinner *, int32_t id, int32_t reason, void *data) {
  if (reason == Spinner_ReasonHighlight) return;
  CellNumberFormatCustom *c = (CellNumberFormatCustom *)data;
  // Fixed entries cannot be edited, so the edit row follows the selection: off for ids 0 to 4, on
  // from 5.
  UE2Error *e = setEditEnabled(c, id >= CustomFixedCount);
  if (e == nullptr) e = applyCustom(c);
  UE2Error_report(e);
}

// Finds the lowest id from 5 up that the spinner does not use yet. With typed entries 5 and 6
// present the next one gets 7.
int32_t nextFreeId(Spinner *s) {
  int32_t id = CustomFixedCount;
  while (Spinner_isIdInSpinner(s, id)) id++;
  return id;
}

// The text entry's answer for the add and edit rows (text is ours).
void customEntered(char *text, void *data) {
  CellNumberFormatCustom *c = (CellNumberFormatCustom *)data;
  // The action is taken over and cleared at once, so every way out of this function leaves the
  // panel ready for the next tap, a cancelled entry with null text included.
  int32_t action = c->entryPending;
  c->entryPending = 0;
  UE2Error *e = nullptr;
  // Checked before the spinner is touched, so a code that is not accepted neither becomes an entry
  // nor replaces one.
  if (text != nullptr && FormatManager_checkCustomCode(text) != FormatManager_CodeOk) {
    e = Blades_error(c->application, "CellNumberFormat_applyCode invalid code");
  } else if (text != nullptr && action == CellNumberFormat_Add) {
    int32_t id = nextFreeId(c->codes);
    // Adding, selecting and enabling the edit row each change the picture; the hold lets them
    // appear as one change.
    Blades_RedrawHold hold(c->application);
    e = Spinner_addOption(c->codes, text, id);
    if (e == nullptr) e = Spinner_setSelectionById(c->codes, id, 1);
    // The add path sets the edit row and applies the code itself, the same two steps customSpinner
    // takes when the user picks an entry.
    if (e == nullptr) e = setEditEnabled(c, 1);
    if (e == nullptr) e = applyCustom(c);
  } else if (text != nullptr && action == CellNumberFormat_Edit && currentOf(c->codes) >= CustomFixedCount) {
    char *old = nullptr;
    e = Spinner_getCurrentOptionText(c->codes, &old);
    // An unchanged text is skipped, so confirming the entry as it was does not write the format to
    // the selection again.
    if (e == nullptr && (old == nullptr || strcmp(old, text) != 0)) {
      e = Spinner_setCurrentOptionText(c->codes, text);
      if (e == nullptr) e = applyCustom(c);
    }
    UE2Mem_free(old);
  }
  // Errors end here: the function returns nothing to its caller.
  UE2Error_destroy(e);
  // The answer is freed with Pal_Mem_free, whereas texts read from the spinner are freed with
  // UE2Mem_free. The two must not be mixed up.
  Pal_Mem_free(text);
}

void customMouse(uintptr_t, uintptr_t control, uintptr_t kind, uintptr_t, void *data) {
  CellNumberFormatCustom *c = (CellNumberFormatCustom *)data;
  // A pending action blocks both rows, so a second tap cannot open another entry while the first
  // is still unanswered. This relies on the values of the add and edit rows not being 0.
  if (c == nullptr || kind != 8 || c->entryPending != 0) return;
  CellNumberFormatOption *rows[] = {&c->add, &c->edit};
  // findByControl walks a contiguous array of options. add and edit are separate fields, so each
  // is looked up as an array of one.
  CellNumberFormatOption *o = CellNumberFormatOption_findByControl(rows[0], 1, (UE2Control *)control);
  if (o == nullptr) o = CellNumberFormatOption_findByControl(rows[1], 1, (UE2Control *)control);
  if (o == nullptr || (o == &c->edit && !c->editEnabled)) return;
  BladesHost *viewer = Blades_hostOf(c->application);
  if (viewer == nullptr) return;
  char *initial = nullptr;
  // Edit starts from the current text, add from nothing, so initial stays null for add.
  if (o == &c->edit) {
    UE2Error *e = Spinner_getCurrentOptionText(c->codes, &initial);
    if (e != nullptr) {
      UE2Error_report(e);
      return;
    }
  }
  // Set before the entry is opened, so that customEntered finds the action even if the answer
  // comes during the call. It is taken back if the host has no text entry or refuses to open it;
  // otherwise both rows would stay blocked.
  c->entryPending = o->value;
  if (viewer->openTextEntry == nullptr ||
      !viewer->openTextEntry(viewer, initial, o == &c->add ? 218 : 219, 0, 0, 1, 0, customEntered, c))
    c->entryPending = 0;
  // Freed as soon as the call returns, so the host must not go on using this pointer while the
  // entry is open.
  UE2Mem_free(initial);
}

// Forgets a text entry still open for the panel, so that its answer does
// not reach a freed record.
void dropPendingEntry(UE2Application *application, void *data) {
  BladesHost *viewer = Blades_hostOf(application);
  // Both callback and data are compared: the open entry may belong to another user of the host,
  // whose answer must still arrive.
  if (viewer != nullptr && viewer->textEntryCallback == customEntered && viewer->textEntryUserData == data)
    viewer->textEntryCallback = nullptr;
}

} // namespace

/* ---- shared ---- */

CellNumberFormatOption *CellNumberFormatOption_findByControl(CellNumberFormatOption *options, int32_t count,
                                                             UE2Control *control) {
  // A null control matches nothing, so a caller can pass on whatever the event carried. Options
  // whose button was never built are skipped in the loop.
  if (options == nullptr || control == nullptr) return nullptr;
  for (int32_t i = 0; i < count; i++)
    if (options[i].button != nullptr && UE2Control_equals(UE2Control_from(options[i].button), control)) return &options[i];
  return nullptr;
}

// Swaps the background of the option's picture, not that of the row. Ticks, plus signs and the
// pressed look of the chooser all go through here.
UE2Error *CellNumberFormatOption_updateBackground(UE2Application *application, CellNumberFormatOption *option,
                                                  const char *name) {
  if (application == nullptr || option == nullptr || name == nullptr)
    return invalid(application, "CellNumberFormatOption_updateBackground");
  UE2Background *bg = nullptr;
  UE2Error *e = UE2Background_create(application, name, &bg);
  if (e == nullptr) e = UE2Control_setBackground(UE2Control_from(option->image), bg);
  // Our own handle is released whether or not the background could be set.
  UE2Background_destroy(bg);
  return e;
}

// Turns a format code into readable text by dropping [$...] blocks, ;@ pairs, quotes and
// backslashes. From [$-409]d\-mmm;@ remains d-mmm, and the result is 5. The result is the full
// length without the terminator, even if out is too small, so a first call with null out measures
// and a second one writes.
int32_t CellNumberFormat_displayText(const char *code, char *out, int32_t size) {
  int32_t n = 0;
  if (code == nullptr) code = "";
  for (const char *p = code; *p != 0; p++) {
    if (p[0] == '[' && p[1] == '$') {
      const char *close = strchr(p, ']');
      // A block that is never closed ends the text at that point.
      if (close == nullptr) break;
      // Moves to the closing bracket; the loop's own step then goes past it.
      p = close;
      continue;
    }
    if (p[0] == ';' && p[1] == '@') {
      p++;
      continue;
    }
    if (*p == '"' || *p == '\\') continue;
    // Keeps the last byte free for the terminator while n goes on counting. With size 4 and five
    // characters, three are written, the zero goes to out[3] and the result is 5.
    if (out != nullptr && n + 1 < size) out[n] = *p;
    n++;
  }
  if (out != nullptr && size > 0) out[n < size ? n : size - 1] = 0;
  return n;
}

// Appends the codes of one category and country to the spinner without clearing it, so
// fillDateCodes can call it twice, for dates and then for times. *count is set when all went well
// and stays 0 otherwise.
UE2Error *CellNumberFormat_loadSpinnerFromFormatStrings(Spinner *spinner, FormatManager *manager, int32_t category,
                                                        int32_t country, int32_t *count) {
  if (count != nullptr) *count = 0;
  if (spinner == nullptr || (category != FormatManager_Date && category != FormatManager_Time))
    return invalid(spinner != nullptr ? spinner->application : nullptr, "loadSpinnerFromFormatStrings");
  // Packs the country into byte 1 above the category, the layout byteOf reads. The sub-formats
  // counted are those applyDate later passes as the second choice.
  int32_t n = FormatManager_countSubFormats((uint32_t)category + (uint32_t)country * 256u, 2);
  int32_t first = 0;
  // Ids continue after the options already present. After 5 dates the times start at id 5, which
  // is what lets applyDate subtract dateCount.
  UE2Error *e = Spinner_getNumberOfOptions(spinner, &first);
  static const int32_t DeviceDates[] = {370, 368, 367}, DeviceTimes[] = {369};
  for (int32_t i = 0; e == nullptr && i < n; i++) {
    // Country 3 shows named entries from the string resources in place of text made from format
    // codes; the names table limits how many are added.
    if (country == 3) {
      const int32_t *names = category == FormatManager_Date ? DeviceDates : DeviceTimes;
      int32_t known = category == FormatManager_Date ? 3 : 1;
      if (i < known) e = Spinner_addOptionFromResourceId(spinner, names[i], first + i);
      continue;
    }
    const char *code = FormatManager_stringFromFlags(manager, category, country, i, 0);
    // The first pass measures, with one byte more for the terminator; the second pass below fills
    // the buffer.
    int32_t need = CellNumberFormat_displayText(code, nullptr, 0) + 1;
    char *text = (char *)Pal_Mem_malloc((size_t)need);
    if (text == nullptr) {
      e = Widget_memoryError(spinner->application, "loadComboFromFormatStrings malloc");
      break;
    }
    CellNumberFormat_displayText(code, text, need);
    e = Spinner_addOption(spinner, text, first + i);
    // The spinner has been given the text by now, and the buffer is freed even if adding it
    // failed. The loop condition then ends the loop on the error.
    Pal_Mem_free(text);
  }
  if (e == nullptr && count != nullptr) *count = n;
  return e;
}

// The one place here that writes a format to the document. A null code and a missing document both
// count as success without any effect; typed codes are checked first, because they come from the
// user and not from the FormatManager.
UE2Error *CellNumberFormat_applyCode(UE2Application *application, const char *code, int32_t typed) {
  if (code == nullptr) return nullptr;
  if (typed && FormatManager_checkCustomCode(code) != FormatManager_CodeOk)
    return Blades_error(application, "CellNumberFormat_applyCode invalid code");
  UE2FileViewer *document = documentOf(application);
  if (document == nullptr) return nullptr;
  return UE2FileViewer_setSelectionCellFormat(document, code);
}

// On success *out is a UE2Mem string that the caller frees. It stays null, with no error, when no
// document is open.
UE2Error *CellNumberFormat_readCode(UE2Application *application, char **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr) return invalid(application, "CellNumberFormat_readCode");
  UE2FileViewer *document = documentOf(application);
  if (document == nullptr) return nullptr;
  return UE2FileViewer_getSelectionCellFormat(document, out);
}

/* ---- chooser ---- */

UE2Error *CellNumberFormat_create(UE2Application *application, CellNumberFormat_SelectCallback selectCallback,
                                  void *data, CellNumberFormat **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr) return invalid(application, "CellNumberFormat_create");
  CellNumberFormat *c = (CellNumberFormat *)Pal_Mem_calloc(1, sizeof(CellNumberFormat));
  if (c == nullptr) return noMemory(application, "CellNumberFormat_create");
  c->application = application;
  c->selectCallback = selectCallback;
  c->callbackData = data;
  // The chooser creates and owns the format manager; the detail panels only store the pointer they
  // are given.
  UE2Error *e = FormatManager_create(application, &c->formatManager);
  if (e == nullptr) e = makePanel(application, &c->panel);
  for (int i = 0; e == nullptr && i < 6; i++)
    e = makeOption(application, c->panel, ChooserRows[i][0], ChooserRows[i][1], "image.numberFormat-not-pressed",
                   chooserMouse, c, &c->options[i]);
  if (e != nullptr) {
    // Works on the half-built record because of the zero fill, and frees the manager and panel too
    // if they exist.
    CellNumberFormat_destroy(c);
    return e;
  }
  *out = c;
  return nullptr;
}

void CellNumberFormat_destroy(CellNumberFormat *c) {
  if (c == nullptr) return;
  {
    Blades_RedrawHold hold(c->application);
    for (CellNumberFormatOption &o : c->options) destroyOption(c->panel, &o);
    UE2Panel_destroy(c->panel);
    FormatManager_destroy(c->formatManager);
  }
  Pal_Mem_free(c);
}

UE2Error *CellNumberFormat_getControl(CellNumberFormat *c, UE2Control **out) {
  return getControlOf(c, out, "CellNumberFormat_getControl");
}
UE2Error *CellNumberFormat_addToPanel(UE2Panel *container, CellNumberFormat *c) {
  return addToPanelOf(container, c, "CellNumberFormat_addToPanel");
}
UE2Error *CellNumberFormat_setPosition(CellNumberFormat *c, int32_t x, int32_t y) {
  return setPositionOf(c, x, y, "CellNumberFormat_setPosition");
}
UE2Error *CellNumberFormat_getDimensions(CellNumberFormat *c, int32_t *w, int32_t *h) {
  return getDimensionsOf(c, w, h, "CellNumberFormat_getDimensions");
}

// Places the six rows in two columns and three lines, in the order of ChooserRows: even indexes on
// the left, odd ones on the right.
UE2Error *CellNumberFormat_setDimensions(CellNumberFormat *c, int32_t W, int32_t H) {
  if (c == nullptr) return invalid(nullptr, "CellNumberFormat_setDimensions");
  Measures m = measure(c->application, &c->options[0]);
  // One margin lies between the columns, and four lie above, between and below the three lines.
  // With W 300, mx 20, H 340 and my 10, d is 140 and cell is 100.
  int32_t d = (W - m.mx) / 2, cell = (H - 4 * m.my) / 3;
  UE2Error *e = UE2Control_setDimensions(UE2Control_from(c->panel), W, H);
  for (int i = 0; e == nullptr && i < 6; i++) {
    // The right column is measured from the right edge, so a pixel lost when halving widens the
    // gap and not the border. In the example above the lines start at y 10, 120 and 230, and the
    // right column at x 160.
    int32_t x = i % 2 == 0 ? 0 : W - d, line = i / 2;
    e = placeOption(m, &c->options[i], x, line * cell + (line + 1) * m.my, d, cell);
  }
  return e;
}

UE2Error *CellNumberFormat_setFormatDetails(CellNumberFormat *c) {
  if (c == nullptr) return invalid(nullptr, "CellNumberFormat_setFormatDetails");
  UE2Error *e = nullptr;
  Blades_RedrawHold hold(c->application, &e);
  return e;
}

// The manager stays the chooser's and goes with it, so panels created with this pointer must not
// use it after CellNumberFormat_destroy.
FormatManager *CellNumberFormat_getFormatManager(CellNumberFormat *c) {
  return c != nullptr ? c->formatManager : nullptr;
}

/* ---- number ---- */

UE2Error *CellNumberFormatNumber_create(UE2Application *application, FormatManager *manager,
                                        CellNumberFormatNumber **out) {
  CellNumberFormatNumber *n = nullptr;
  UE2Error *e = startPanel(application, manager, out, "CellNumberFormatNumber_create", &n);
  // No record means bad arguments or no memory: there is nothing to destroy, and e holds the
  // reason. The other detail panels start in the same way.
  if (n == nullptr) return e;
  if (e == nullptr) e = makeSpinner(application, n->panel, numberSpinner, n, &n->negatives);
  if (e == nullptr) e = makeSpinner(application, n->panel, numberSpinner, n, &n->decimals);
  if (e == nullptr)
    e = makeOption(application, n->panel, 215, CellNumberFormat_Separator, "image.numberFormat-tick-not-selected",
                   numberMouse, n, &n->separator);
  if (e == nullptr)
    e = makeOption(application, n->panel, 216, CellNumberFormat_Scientific, "image.numberFormat-tick-not-selected",
                   numberMouse, n, &n->scientific);
  if (e != nullptr) {
    // Covers a failed panel as well as a failed spinner or row, since startPanel hands out the
    // record before its panel is known to be good.
    CellNumberFormatNumber_destroy(n);
    return e;
  }
  *out = n;
  return nullptr;
}

// Spinners and rows are taken out and destroyed while the panel still exists, then the panel, and
// last the record that the handlers were given as data.
void CellNumberFormatNumber_destroy(CellNumberFormatNumber *n) {
  if (n == nullptr) return;
  {
    Blades_RedrawHold hold(n->application);
    destroySpinner(n->panel, n->negatives);
    destroySpinner(n->panel, n->decimals);
    destroyOption(n->panel, &n->separator);
    destroyOption(n->panel, &n->scientific);
    UE2Panel_destroy(n->panel);
  }
  Pal_Mem_free(n);
}

UE2Error *CellNumberFormatNumber_getControl(CellNumberFormatNumber *n, UE2Control **out) {
  return getControlOf(n, out, "CellNumberFormatNumber_getControl");
}
UE2Error *CellNumberFormatNumber_addToPanel(UE2Panel *container, CellNumberFormatNumber *n) {
  return addToPanelOf(container, n, "CellNumberFormatNumber_addToPanel");
}
UE2Error *CellNumberFormatNumber_setPosition(CellNumberFormatNumber *n, int32_t x, int32_t y) {
  return setPositionOf(n, x, y, "CellNumberFormatNumber_setPosition");
}
UE2Error *CellNumberFormatNumber_getDimensions(CellNumberFormatNumber *n, int32_t *w, int32_t *h) {
  return getDimensionsOf(n, w, h, "CellNumberFormatNumber_getDimensions");
}

// Two spinners side by side on top, two full-width rows beneath.
UE2Error *CellNumberFormatNumber_setDimensions(CellNumberFormatNumber *n, int32_t W, int32_t H) {
  if (n == nullptr) return invalid(nullptr, "CellNumberFormatNumber_setDimensions");
  Measures m = measure(n->application, &n->separator);
  // The spinners get what two rows and four margins leave. With H 400, rh 50 and my 10, s is 260:
  // spinners from 10 to 270, separator from 280 to 330, scientific from 340 to 390, and a margin
  // of 10 at the bottom.
  int32_t s = H - 2 * m.rh - 4 * m.my;
  UE2Error *e = UE2Control_setDimensions(UE2Control_from(n->panel), W, H);
  if (e == nullptr) e = placeSpinner(n->negatives, 0, m.my, W / 2, s);
  if (e == nullptr) e = placeSpinner(n->decimals, W / 2, m.my, W / 2, s);
  if (e == nullptr) e = placeOption(m, &n->separator, 0, s + 2 * m.my, W, m.rh);
  if (e == nullptr) e = placeOption(m, &n->scientific, 0, s + m.rh + 3 * m.my, W, m.rh);
  return e;
}

// Loads the panel from the selection's current format. It fills the lists and sets the ticks but
// applies nothing; the document changes when the user acts on a control.
UE2Error *CellNumberFormatNumber_setControls(CellNumberFormatNumber *n) {
  if (n == nullptr) return invalid(nullptr, "CellNumberFormatNumber_setControls");
  Blades_RedrawHold hold(n->application);
  uint32_t flags = 0;
  // Just the Number category is accepted, so a selection with any other category opens with all
  // choices at 0.
  UE2Error *e = readFlags(n->application, n->formatManager, FormatManager_Number, -1, &flags);
  if (e != nullptr) return e;
  e = fillNegatives(n->negatives);
  if (e == nullptr) e = Spinner_removeAllOptions(n->decimals);
  if (e == nullptr) e = Spinner_populateByStringId(n->decimals, 354, 364, nullptr, 0);
  // The lists must be filled before this, as the selection is made by option id.
  if (e == nullptr) e = Spinner_setSelectionById(n->negatives, byteOf(flags, 1), 1);
  if (e == nullptr) e = Spinner_setSelectionById(n->decimals, byteOf(flags, 2), 1);
  n->separator.ticked = byteOf(flags, 3) != 0;
  // Matches readFlags above: what it returns here has the category Number, so the scientific tick
  // starts empty.
  n->scientific.ticked = 0;
  if (e == nullptr) e = CellNumberFormatOption_updateBackground(n->application, &n->separator, tickPicture(n->separator.ticked));
  if (e == nullptr) e = CellNumberFormatOption_updateBackground(n->application, &n->scientific, tickPicture(0));
  if (e == nullptr) e = UE2Control_setVisible(UE2Control_from(n->scientific.panel), 1);
  return e;
}

/* ---- currency ---- */

UE2Error *CellNumberFormatCurrency_create(UE2Application *application, FormatManager *manager,
                                          CellNumberFormatCurrency **out) {
  CellNumberFormatCurrency *c = nullptr;
  UE2Error *e = startPanel(application, manager, out, "CellNumberFormatCurrency_create", &c);
  if (c == nullptr) return e;
  if (e == nullptr) e = makeSpinner(application, c->panel, currencySpinner, c, &c->currency);
  if (e == nullptr) e = makeSpinner(application, c->panel, currencySpinner, c, &c->negatives);
  if (e == nullptr)
    e = makeOption(application, c->panel, 217, CellNumberFormat_TwoDecimals, "image.numberFormat-tick-not-selected",
                   currencyMouse, c, &c->twoDecimals);
  if (e != nullptr) {
    CellNumberFormatCurrency_destroy(c);
    return e;
  }
  *out = c;
  return nullptr;
}

void CellNumberFormatCurrency_destroy(CellNumberFormatCurrency *c) {
  if (c == nullptr) return;
  {
    Blades_RedrawHold hold(c->application);
    destroySpinner(c->panel, c->currency);
    destroySpinner(c->panel, c->negatives);
    destroyOption(c->panel, &c->twoDecimals);
    UE2Panel_destroy(c->panel);
  }
  Pal_Mem_free(c);
}

UE2Error *CellNumberFormatCurrency_getControl(CellNumberFormatCurrency *c, UE2Control **out) {
  return getControlOf(c, out, "CellNumberFormatCurrency_getControl");
}
UE2Error *CellNumberFormatCurrency_addToPanel(UE2Panel *container, CellNumberFormatCurrency *c) {
  return addToPanelOf(container, c, "CellNumberFormatCurrency_addToPanel");
}
UE2Error *CellNumberFormatCurrency_setPosition(CellNumberFormatCurrency *c, int32_t x, int32_t y) {
  return setPositionOf(c, x, y, "CellNumberFormatCurrency_setPosition");
}
UE2Error *CellNumberFormatCurrency_getDimensions(CellNumberFormatCurrency *c, int32_t *w, int32_t *h) {
  return getDimensionsOf(c, w, h, "CellNumberFormatCurrency_getDimensions");
}

// The same scheme as the number panel with one row in place of two.
UE2Error *CellNumberFormatCurrency_setDimensions(CellNumberFormatCurrency *c, int32_t W, int32_t H) {
  if (c == nullptr) return invalid(nullptr, "CellNumberFormatCurrency_setDimensions");
  Measures m = measure(c->application, &c->twoDecimals);
  // One row and three margins come off. With H 300, rh 50 and my 10, s is 220: spinners from 10 to
  // 230 and the row from 240 to 290.
  int32_t s = H - m.rh - 3 * m.my;
  UE2Error *e = UE2Control_setDimensions(UE2Control_from(c->panel), W, H);
  if (e == nullptr) e = placeSpinner(c->currency, 0, m.my, W / 2, s);
  if (e == nullptr) e = placeSpinner(c->negatives, W / 2, m.my, W / 2, s);
  if (e == nullptr) e = placeOption(m, &c->twoDecimals, 0, s + 2 * m.my, W, m.rh);
  return e;
}

UE2Error *CellNumberFormatCurrency_setControls(CellNumberFormatCurrency *c) {
  if (c == nullptr) return invalid(nullptr, "CellNumberFormatCurrency_setControls");
  Blades_RedrawHold hold(c->application);
  uint32_t flags = 0;
  UE2Error *e = readFlags(c->application, c->formatManager, FormatManager_Currency, -1, &flags);
  if (e != nullptr) return e;
  e = Spinner_removeAllOptions(c->currency);
  // The currency key doubles as option id and as flag byte 1, so the entry for a stored code is
  // found by selecting that byte.
  for (int32_t key = 0; e == nullptr && key < 23; key++)
    e = Spinner_addOptionFromResourceId(c->currency, FormatManager_currencyName(key), key);
  if (e == nullptr) e = fillNegatives(c->negatives);
  if (e == nullptr) e = Spinner_setSelectionById(c->currency, byteOf(flags, 1), 1);
  // Negatives are in byte 2 here, while the number panel has them in byte 1.
  if (e == nullptr) e = Spinner_setSelectionById(c->negatives, byteOf(flags, 2), 1);
  c->twoDecimals.ticked = byteOf(flags, 3) != 0;
  if (e == nullptr)
    e = CellNumberFormatOption_updateBackground(c->application, &c->twoDecimals, tickPicture(c->twoDecimals.ticked));
  return e;
}

/* ---- date and time ---- */

UE2Error *CellNumberFormatDate_create(UE2Application *application, FormatManager *manager,
                                      CellNumberFormatDate **out) {
  CellNumberFormatDate *d = nullptr;
  UE2Error *e = startPanel(application, manager, out, "CellNumberFormatDate_create", &d);
  if (d == nullptr) return e;
  if (e == nullptr) e = makeSpinner(application, d->panel, countrySpinner, d, &d->country);
  if (e == nullptr) e = makeSpinner(application, d->panel, dateCodeSpinner, d, &d->codes);
  if (e != nullptr) {
    CellNumberFormatDate_destroy(d);
    return e;
  }
  *out = d;
  return nullptr;
}

void CellNumberFormatDate_destroy(CellNumberFormatDate *d) {
  if (d == nullptr) return;
  {
    Blades_RedrawHold hold(d->application);
    destroySpinner(d->panel, d->country);
    destroySpinner(d->panel, d->codes);
    UE2Panel_destroy(d->panel);
  }
  Pal_Mem_free(d);
}

UE2Error *CellNumberFormatDate_getControl(CellNumberFormatDate *d, UE2Control **out) {
  return getControlOf(d, out, "CellNumberFormatDate_getControl");
}
UE2Error *CellNumberFormatDate_addToPanel(UE2Panel *container, CellNumberFormatDate *d) {
  return addToPanelOf(container, d, "CellNumberFormatDate_addToPanel");
}
UE2Error *CellNumberFormatDate_setPosition(CellNumberFormatDate *d, int32_t x, int32_t y) {
  return setPositionOf(d, x, y, "CellNumberFormatDate_setPosition");
}
UE2Error *CellNumberFormatDate_getDimensions(CellNumberFormatDate *d, int32_t *w, int32_t *h) {
  return getDimensionsOf(d, w, h, "CellNumberFormatDate_getDimensions");
}

// Stacks the country spinner above the code spinner at equal heights. With H 230 and my 10, s is
// 100: the first spans 10 to 110, the second 120 to 220.
UE2Error *CellNumberFormatDate_setDimensions(CellNumberFormatDate *d, int32_t W, int32_t H) {
  if (d == nullptr) return invalid(nullptr, "CellNumberFormatDate_setDimensions");
  Measures m = measure(d->application, nullptr);
  int32_t s = (H - 3 * m.my) / 2;
  UE2Error *e = UE2Control_setDimensions(UE2Control_from(d->panel), W, H);
  if (e == nullptr) e = placeSpinner(d->country, 0, m.my, W, s);
  if (e == nullptr) e = placeSpinner(d->codes, 0, s + 2 * m.my, W, s);
  return e;
}

UE2Error *CellNumberFormatDate_setControls(CellNumberFormatDate *d) {
  if (d == nullptr) return invalid(nullptr, "CellNumberFormatDate_setControls");
  Blades_RedrawHold hold(d->application);
  uint32_t flags = 0;
  // Dates and times share this panel, so both categories are accepted; any other selection reads
  // as the first date of country 0.
  UE2Error *e = readFlags(d->application, d->formatManager, FormatManager_Date, FormatManager_Time, &flags);
  if (e != nullptr) return e;
  int country = byteOf(flags, 1);
  e = Spinner_removeAllOptions(d->country);
  // As with currencies, the key is the option id and the value of flag byte 1.
  for (int32_t key = 0; e == nullptr && key < 13; key++)
    e = Spinner_addOptionFromResourceId(d->country, FormatManager_countryName(key), key);
  if (e == nullptr) e = Spinner_setSelectionById(d->country, country, 1);
  if (e == nullptr) e = fillDateCodes(d, country);
  int32_t index = byteOf(flags, 2);
  // Times follow the dates in the spinner, so their index is shifted by dateCount. This has to
  // wait for fillDateCodes, which sets the count. With 5 dates, time number 1 is selected as id 6,
  // the reverse of applyDate.
  if ((flags & 0xff) == FormatManager_Time) index += d->dateCount;
  if (e == nullptr) e = Spinner_setSelectionById(d->codes, index, 1);
  return e;
}

/* ---- fraction ---- */

UE2Error *CellNumberFormatFraction_create(UE2Application *application, FormatManager *manager,
                                          CellNumberFormatFraction **out) {
  CellNumberFormatFraction *f = nullptr;
  UE2Error *e = startPanel(application, manager, out, "CellNumberFormatFraction_create", &f);
  if (f == nullptr) return e;
  if (e == nullptr) e = makeSpinner(application, f->panel, fractionSpinner, f, &f->kind);
  if (e != nullptr) {
    CellNumberFormatFraction_destroy(f);
    return e;
  }
  *out = f;
  return nullptr;
}

void CellNumberFormatFraction_destroy(CellNumberFormatFraction *f) {
  if (f == nullptr) return;
  {
    Blades_RedrawHold hold(f->application);
    destroySpinner(f->panel, f->kind);
    UE2Panel_destroy(f->panel);
  }
  Pal_Mem_free(f);
}

UE2Error *CellNumberFormatFraction_getControl(CellNumberFormatFraction *f, UE2Control **out) {
  return getControlOf(f, out, "CellNumberFormatFraction_getControl");
}
UE2Error *CellNumberFormatFraction_addToPanel(UE2Panel *container, CellNumberFormatFraction *f) {
  return addToPanelOf(container, f, "CellNumberFormatFraction_addToPanel");
}
UE2Error *CellNumberFormatFraction_setPosition(CellNumberFormatFraction *f, int32_t x, int32_t y) {
  return setPositionOf(f, x, y, "CellNumberFormatFraction_setPosition");
}
UE2Error *CellNumberFormatFraction_getDimensions(CellNumberFormatFraction *f, int32_t *w, int32_t *h) {
  return getDimensionsOf(f, w, h, "CellNumberFormatFraction_getDimensions");
}

UE2Error *CellNumberFormatFraction_setDimensions(CellNumberFormatFraction *f, int32_t W, int32_t H) {
  if (f == nullptr) return invalid(nullptr, "CellNumberFormatFraction_setDimensions");
  Measures m = measure(f->application, nullptr);
  UE2Error *e = UE2Control_setDimensions(UE2Control_from(f->panel), W, H);
  // The single spinner takes the full width and the height between the top and bottom margins.
  if (e == nullptr) e = placeSpinner(f->kind, 0, m.my, W, H - 2 * m.my);
  return e;
}

UE2Error *CellNumberFormatFraction_setControls(CellNumberFormatFraction *f) {
  if (f == nullptr) return invalid(nullptr, "CellNumberFormatFraction_setControls");
  Blades_RedrawHold hold(f->application);
  uint32_t flags = 0;
  UE2Error *e = readFlags(f->application, f->formatManager, FormatManager_Fraction, -1, &flags);
  if (e != nullptr) return e;
  int32_t kinds = FormatManager_countSubFormats(FormatManager_Fraction, 1);
  e = Spinner_removeAllOptions(f->kind);
  // The string range includes its last id, hence the - 1: 9 kinds would be strings 371 to 379.
  // With no kinds the list stays empty.
  if (e == nullptr && kinds > 0) e = Spinner_populateByStringId(f->kind, 371, 371 + kinds - 1, nullptr, 0);
  if (e == nullptr) e = Spinner_setSelectionById(f->kind, byteOf(flags, 1), 1);
  return e;
}

/* ---- custom ---- */

UE2Error *CellNumberFormatCustom_create(UE2Application *application, FormatManager *manager,
                                        CellNumberFormatCustom **out) {
  CellNumberFormatCustom *c = nullptr;
  UE2Error *e = startPanel(application, manager, out, "CellNumberFormatCustom_create", &c);
  if (c == nullptr) return e;
  if (e == nullptr) e = makeSpinner(application, c->panel, customSpinner, c, &c->codes);
  // Filled once here and not in setControls, so entries the user adds later survive as long as the
  // panel does. The option id is the row's index in CustomFixed, which applyCustom depends on.
  for (int32_t i = 0; e == nullptr && i < CustomFixedCount; i++)
    e = Spinner_addOptionFromResourceId(c->codes, CustomFixed[i][0], i);
  if (e == nullptr)
    e = makeOption(application, c->panel, 218, CellNumberFormat_Add, "image.numberFormat-plus-not-selected",
                   customMouse, c, &c->add);
  if (e == nullptr)
    e = makeOption(application, c->panel, 219, CellNumberFormat_Edit, "image.numberFormat-plus-not-selected",
                   customMouse, c, &c->edit);
  if (e != nullptr) {
    CellNumberFormatCustom_destroy(c);
    return e;
  }
  *out = c;
  return nullptr;
}

void CellNumberFormatCustom_destroy(CellNumberFormatCustom *c) {
  if (c == nullptr) return;
  // Comes first: an answer arriving after the record is freed would otherwise be handed a dangling
  // pointer.
  dropPendingEntry(c->application, c);
  {
    Blades_RedrawHold hold(c->application);
    destroySpinner(c->panel, c->codes);
    destroyOption(c->panel, &c->add);
    destroyOption(c->panel, &c->edit);
    UE2Panel_destroy(c->panel);
  }
  // The last applied code is owned by the record since applyCustom moved it there.
  UE2Mem_free(c->lastCode);
  Pal_Mem_free(c);
}

UE2Error *CellNumberFormatCustom_getControl(CellNumberFormatCustom *c, UE2Control **out) {
  return getControlOf(c, out, "CellNumberFormatCustom_getControl");
}
UE2Error *CellNumberFormatCustom_addToPanel(UE2Panel *container, CellNumberFormatCustom *c) {
  return addToPanelOf(container, c, "CellNumberFormatCustom_addToPanel");
}
UE2Error *CellNumberFormatCustom_setPosition(CellNumberFormatCustom *c, int32_t x, int32_t y) {
  return setPositionOf(c, x, y, "CellNumberFormatCustom_setPosition");
}
UE2Error *CellNumberFormatCustom_getDimensions(CellNumberFormatCustom *c, int32_t *w, int32_t *h) {
  return getDimensionsOf(c, w, h, "CellNumberFormatCustom_getDimensions");
}

UE2Error *CellNumberFormatCustom_setDimensions(CellNumberFormatCustom *c, int32_t W, int32_t H) {
  if (c == nullptr) return invalid(nullptr, "CellNumberFormatCustom_setDimensions");
  Measures m = measure(c->application, &c->add);
  // Two rows and four margins come off as in the number panel, but a single spinner takes the full
  // width.
  int32_t s = H - 2 * m.rh - 4 * m.my;
  UE2Error *e = UE2Control_setDimensions(UE2Control_from(c->panel), W, H);
  if (e == nullptr) e = placeSpinner(c->codes, 0, m.my, W, s);
  if (e == nullptr) e = placeOption(m, &c->add, 0, s + 2 * m.my, W, m.rh);
  if (e == nullptr) e = placeOption(m, &c->edit, 0, s + m.rh + 3 * m.my, W, m.rh);
  return e;
}

// Unlike the other panels this one does not read the selection's format; it returns to the entry
// applied last through this panel and leaves the document alone.
UE2Error *CellNumberFormatCustom_setControls(CellNumberFormatCustom *c) {
  if (c == nullptr) return invalid(nullptr, "CellNumberFormatCustom_setControls");
  Blades_RedrawHold hold(c->application);
  // The last code applied: a typed entry by its text, else the fixed entry
  // whose default code it is, else the first.
  int32_t id = 0;
  if (c->lastCode != nullptr) {
    // Runs downwards so that the lowest index wins if two categories share a default code.
    for (int32_t i = CustomFixedCount - 1; i >= 0; i--) {
      const char *code = FormatManager_stringFromCategory(c->formatManager, (uint32_t)CustomFixed[i][1]);
      if (code != nullptr && strcmp(code, c->lastCode) == 0) id = i;
    }
    // Runs after the fixed entries, so a typed entry with the same text takes precedence over a
    // fixed one. The first matching typed entry ends the search.
    for (int32_t i = 0; i < c->codes->count; i++) {
      if (c->codes->options[i].optionId < CustomFixedCount || c->codes->options[i].label == nullptr) continue;
      char *text = nullptr;
      UE2Error *e = UE2Label_getText(c->codes->options[i].label, &text);
      // Evaluated before the error is reported and the text freed, since it needs both.
      bool match = e == nullptr && text != nullptr && strcmp(text, c->lastCode) == 0;
      UE2Error_report(e);
      UE2Mem_free(text);
      if (match) {
        id = c->codes->options[i].optionId;
        break;
      }
    }
  }
  UE2Error *e = Spinner_setSelectionById(c->codes, id, 1);
  if (e == nullptr) e = UE2Button_setInteractionStyle(c->add.button, 9);
  if (e == nullptr)
    e = CellNumberFormatOption_updateBackground(c->application, &c->add, "image.numberFormat-plus-selected-background");
  // Adding is possible at any time, editing only when a typed entry is selected.
  if (e == nullptr) e = setEditEnabled(c, id >= CustomFixedCount);
  return e;
}

// The handlers above have internal linkage; these functions make them callable from outside with
// the same arguments in the same order.
void CellNumberFormat_onMouse(uintptr_t a, uintptr_t c, uintptr_t k, uintptr_t e, void *d) { chooserMouse(a, c, k, e, d); }
void CellNumberFormatNumber_onMouse(uintptr_t a, uintptr_t c, uintptr_t k, uintptr_t e, void *d) {
  numberMouse(a, c, k, e, d);
}
void CellNumberFormatCurrency_onMouse(uintptr_t a, uintptr_t c, uintptr_t k, uintptr_t e, void *d) {
  currencyMouse(a, c, k, e, d);
}
void CellNumberFormatCustom_onMouse(uintptr_t a, uintptr_t c, uintptr_t k, uintptr_t e, void *d) {
  customMouse(a, c, k, e, d);
}
