// Line thickness, type and capping selectors.
#include "app/blades/controls/line_selectors.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "app/blades/blades_util.h"
#include "app/blades/controls/format_style.h"
#include "app/blades/controls/spinner.h"
#include "app/blades/widgets/widget_util.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/base/ue2_css.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/panels/ue2_panel.h"

// Picture and thickness of each standard row, with 12700 units to the point, so 9525 is 0.75 pt.
// The values must stay in ascending order, because LineThickness_list finds the place for an extra
// thickness by walking them. They also serve as the spinner's option ids, so they must be distinct
// and not 0, which stands for no thickness.
const LineThicknessRow LineThickness_rows[9] = {
    {"lineThickness-25", 3175},   {"lineThickness-50", 6350},   {"lineThickness-75", 9525},
    {"lineThickness-100", 12700}, {"lineThickness-150", 19050}, {"lineThickness-225", 28575},
    {"lineThickness-300", 38100}, {"lineThickness-450", 57150}, {"lineThickness-600", 76200},
};

// The row index is the option id and the second field is the number written to the document. The
// two differ, as the rows are in display order: row 1 writes code 2. Rows can be reordered freely
// as long as picture and code move together, except that row 0 is also the fallback for an unknown
// code.
const LineTypeRow LineType_rows[11] = {
    {"lineType-solid-tile", 0},          {"lineType-dotSys-tile", 2},         {"lineType-dotGEL-tile", 5},
    {"lineType-dashSys-tile", 1},        {"lineType-dashGEL-tile", 6},        {"lineType-longDashGEL-tile", 7},
    {"lineType-dashDotSys-tile", 3},     {"lineType-dashDotGEL-tile", 8},     {"lineType-longDashDotGEL-tile", 9},
    {"lineType-dashDotDotSys-tile", 4},  {"lineType-longDashDotDotGEL-tile", 10},
};

// The index is the option id in the start spinner, 0 to 5.
const char *const LineCapping_startImages[6] = {"lineCapping-none",          "lineCapping-circle-start",
                                                "lineCapping-square-start",  "lineCapping-diamond-start",
                                                "lineCapping-small-arrow-start", "lineCapping-large-arrow-start"};
// Follows the same order as the start pictures; in the end spinner the ids are the index plus 6,
// so 6 to 11.
const char *const LineCapping_endImages[6] = {"lineCapping-none",        "lineCapping-circle-end",
                                              "lineCapping-square-end",  "lineCapping-diamond-end",
                                              "lineCapping-small-arrow-end", "lineCapping-large-arrow-end"};

namespace {

const int32_t EmuPerPoint = 12700;
// Must match the length of LineThickness_rows. The buffers that LineThickness_list fills need room
// for one more than this.
const int ThicknessRows = 9;
// Characters a line-width value may take after the colon.
const int LineWidthDigits = 9;

// The decimal number at the start of text, held to 0..INT32_MAX ("none",
// nothing or a negative number: 0).
int32_t thicknessValue(const char *text) {
  // A missing value counts as no thickness, so callers can pass on a null without a check.
  if (text == nullptr || strcasecmp(text, "none") == 0) return 0;
  // Reading stops at the first character that is not a digit, so a unit or a decimal part is
  // dropped. A number too long for the type comes back as its largest value and is then cut to
  // INT32_MAX.
  long long v = strtoll(text, nullptr, 10);
  return v < 0 ? 0 : v > INT32_MAX ? INT32_MAX : (int32_t)v;
}

// The value of name in the selection (or null), a new text.
UE2Error *selectionValue(UE2Application *application, const char *name, char **value) {
  *value = nullptr;
  char *reply = nullptr;
  // Success with a null value is a normal outcome, meaning that the selection gave no reply or the
  // reply lacks the property; callers must tell this apart from an error.
  UE2Error *e = FormatStyle_query(application, name, &reply);
  if (e != nullptr) return e;
  if (reply != nullptr) *value = UE2Css_getPropValue(reply, name);
  // The reply can go at this point because the extracted value is a text of its own, which the
  // caller frees with UE2Mem_free.
  UE2Mem_free(reply);
  return nullptr;
}

// Adds an option showing the UI-model picture image; the spinner owns it.
UE2Error *addPictureOption(Spinner *spinner, const char *caption, const char *image, int32_t after, int32_t stretch,
                           int32_t id) {
  UE2Image *picture = nullptr;
  // If the picture cannot be created, this function cleans up what there is. Once it has been
  // offered to the spinner it is not touched here again, whatever the result.
  UE2Error *e = UE2Image_create(spinner->application, image, 0, 0, 0, &picture);
  if (e == nullptr) e = Spinner_addEnhancedOption(spinner, caption, (UE2Control *)picture, after, stretch, id);
  else UE2Image_destroy(picture);
  return e;
}

// Appends the standard rows, plus t if it is not one of them, to whatever the spinner holds; a
// caller that refills the list must empty it first.
UE2Error *fillThickness(LineThicknessSelector *control, int32_t t) {
  // Ten places are nine standard rows and one for a thickness of the selection's own.
  int32_t values[10], rows[10];
  int n = LineThickness_list(t, values, rows);
  UE2Error *e = nullptr;
  for (int i = 0; i < n && e == nullptr; i++) {
    char label[32];
    LineThickness_label(values[i], label, sizeof label);
    // The thickness itself is the option id, so the change callback receives it directly and
    // setSpinner can look up a selection's thickness without a table.
    e = addPictureOption(control->spinner, label, LineThickness_rows[rows[i]].image, 0, 1, values[i]);
  }
  return e;
}

// Sets *t to 0 for "none", for a missing property and for a failed query; the returned error alone
// separates the last case from the others.
UE2Error *readThickness(UE2Application *application, int32_t *t) {
  char *value = nullptr;
  UE2Error *e = selectionValue(application, "line-width", &value);
  *t = e == nullptr ? thicknessValue(value) : 0;
  UE2Mem_free(value);
  return e;
}

// The spinner's callback, with the selector as its user data. The callback returns nothing, so an
// error is reported here.
void thicknessChanged(UE2Application *, Spinner *, int32_t optionId, int32_t reason, void *data) {
  LineThicknessSelector *control = (LineThicknessSelector *)data;
  // Highlighting an option is not a choice, so moving through the list leaves the document as it
  // is.
  if (control == nullptr || reason == Spinner_ReasonHighlight) return;
  char declaration[32];
  LineThickness_declaration(optionId, declaration, sizeof declaration);
  UE2Error *e = FormatStyle_apply(control->application, declaration);
  // Remembered after the document has accepted the change, so a failed one leaves the selector
  // with the last known thickness.
  if (e == nullptr) control->thickness = optionId;
  UE2Error_report(e);
}

void typeChanged(UE2Application *, Spinner *, int32_t optionId, int32_t reason, void *data) {
  LineTypeSelector *control = (LineTypeSelector *)data;
  // The id is used as an index into an eleven-row table, so anything outside 0 to 10 is dropped
  // before the lookup.
  if (control == nullptr || reason == Spinner_ReasonHighlight || optionId < 0 || optionId > 10) return;
  char declaration[32];
  // Translates the row into the document's code: option 2 sends "line-type:5".
  snprintf(declaration, sizeof declaration, "line-type:%d", (int)LineType_rows[optionId].code);
  UE2Error_report(FormatStyle_apply(control->application, declaration));
}

// Choosing a cap changes no document style.
void capChanged(UE2Application *, Spinner *, int32_t, int32_t, void *) {}

// Creates the bare container of a selector, without border or background. If a later step fails
// the panel may already exist, and the caller's destroy function releases it.
UE2Error *makePanel(UE2Application *application, UE2Panel **panel) {
  UE2Error *e = UE2Panel_create(application, nullptr, 0, 0, 0, panel);
  if (e == nullptr) e = UE2Control_setBorder((UE2Control *)*panel, nullptr);
  if (e == nullptr) e = UE2Control_setBackground((UE2Control *)*panel, nullptr);
  return e;
}

// Creates a spinner and places it in the selector's panel. The data pointer is the selector, which
// therefore has to outlive the spinner's callbacks.
UE2Error *makeSpinner(UE2Application *application, UE2Panel *panel, Spinner_Callback callback, void *data,
                      Spinner **spinner) {
  UE2Error *e = Spinner_create(application, callback, data, Spinner_StyleNoMark, 3, spinner);
  if (e == nullptr) e = Spinner_addToPanel(panel, *spinner);
  return e;
}

UE2Error *badParams(UE2Application *application, const char *name) { return Blades_error(application, name); }

} // namespace

// Uses as few decimals as the value needs: 38100 gives "3 pt", 19050 gives "1.5 pt" and 3175 gives
// "0.25 pt". Expects a value of 0 or more.
void LineThickness_label(int32_t value, char *out, size_t size) {
  int32_t whole = value / EmuPerPoint, rest = value % EmuPerPoint;
  if (rest == 0) snprintf(out, size, "%d pt", (int)whole);
  else if (rest % 1270 == 0) snprintf(out, size, "%d.%1d pt", (int)whole, (int)(rest / 1270));
  else snprintf(out, size, "%d.%02d pt", (int)whole, (int)(rest / 127));
}

// Merges t into the standard rows in ascending order and returns the number of entries. Both
// arrays need ten places. For t = 15000 the result has ten entries, with 15000 between 12700 and
// 19050; for t = 0, or a t equal to a standard row, it has nine.
int LineThickness_list(int32_t t, int32_t *values, int32_t *imageRows) {
  int n = 0;
  bool pending = t != 0;
  for (int i = 0; i < ThicknessRows; i++) {
    int32_t v = LineThickness_rows[i].value;
    if (pending && v >= t) {
      pending = false;
      // An extra thickness borrows the picture of the next thicker row, and one that equals a row
      // is not listed twice.
      if (t != v) values[n] = t, imageRows[n] = i, n++;
    }
    values[n] = v, imageRows[n] = i, n++;
  }
  // Still pending means t is above every standard row, so it goes last with the thickest picture;
  // 80000 would end up after 76200.
  if (pending) values[n] = t, imageRows[n] = ThicknessRows - 1, n++;
  return n;
}

// Writes the width in points with two decimals, so 9525 becomes "line-width:0.75pt". The document
// is read in the table's units but written in points.
void LineThickness_declaration(int32_t value, char *out, size_t size) {
  char number[32];
  int n = snprintf(number, sizeof number, "%0.2fpt", (double)((float)value / (float)EmuPerPoint));
  // The length counts the unit as well: "9999.99pt" has nine characters and passes, while from
  // 10000 points on the text is too long and the thickest standard row, "6.00pt", is sent instead.
  if (n < 0 || n > LineWidthDigits)
    snprintf(number, sizeof number, "%0.2fpt",
             (double)((float)LineThickness_rows[ThicknessRows - 1].value / (float)EmuPerPoint));
  // A declaration that does not fit becomes an empty text; the size is tested because with size 0
  // there is no byte to write.
  if (FormatStyle_declare(out, size, "line-width", number) < 0 && size > 0) out[0] = 0;
}

// Builds the panel, the spinner and its options for the thickness of the present selection. It
// does not choose an option; LineThicknessSelector_setSpinner does that.
UE2Error *LineThicknessSelector_create(UE2Application *application, LineThicknessSelector **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr) return badParams(application, "LineThicknessSelector_create invalid params");
  // Zeroed, so the destroy function can be used on a selector that was only partly built.
  LineThicknessSelector *control = (LineThicknessSelector *)Pal_Mem_calloc(1, sizeof(LineThicknessSelector));
  if (control == nullptr) return Widget_memoryError(application, "LineThicknessSelector_create calloc failure");
  control->application = application;
  int32_t t = 0;
  UE2Error *e = makePanel(application, &control->panel);
  if (e == nullptr) e = makeSpinner(application, control->panel, thicknessChanged, control, &control->spinner);
  // Without a selection to read the list starts with the standard rows.
  if (e == nullptr) UE2Error_report(readThickness(application, &t));
  if (e == nullptr) e = fillThickness(control, t);
  if (e != nullptr) {
    LineThicknessSelector_destroy(control);
    return e;
  }
  // Records what the list was filled for, which lets setSpinner skip the refill while the
  // thickness stays the same.
  control->thickness = t;
  *out = control;
  return nullptr;
}

// Brings the spinner in line with the selection. The options are rebuilt when the new thickness is
// not among them, so moving between standard thicknesses keeps the list, including an extra row
// from an earlier selection.
UE2Error *LineThicknessSelector_setSpinner(LineThicknessSelector *control, int32_t force) {
  if (control == nullptr) return badParams(nullptr, "LineThicknessSelector_setSpinner invalid params");
  int32_t t = 0;
  UE2Error *e = readThickness(control->application, &t);
  if (e != nullptr) return e;
  if (t != control->thickness && !Spinner_isIdInSpinner(control->spinner, t)) {
    e = Spinner_removeAllOptions(control->spinner);
    if (e == nullptr) e = fillThickness(control, t);
    // The remembered thickness is not updated on this path, so the next call sees a difference and
    // can try the refill again.
    if (e != nullptr) return e;
  }
  control->thickness = t;
  int32_t id = t;
  // No thickness has no option of its own, so a middle row is shown: nine options give index 4,
  // which is 19050 or 1.5 pt. The id comes from the standard table, whose rows are in every filled
  // list, and the index is held to that table.
  if (t == 0) {
    int32_t count = 0;
    e = Spinner_getNumberOfOptions(control->spinner, &count);
    if (e != nullptr) return e;
    int32_t index = count / 2;
    id = LineThickness_rows[index < ThicknessRows ? index : ThicknessRows - 1].value;
  }
  return Spinner_setSelectionById(control->spinner, id, force);
}

// The panel is lent, not given: it remains the selector's and is destroyed with it.
UE2Error *LineThicknessSelector_getControl(LineThicknessSelector *control, UE2Control **out) {
  if (control == nullptr || out == nullptr)
    return badParams(control != nullptr ? control->application : nullptr, "LineThicknessSelector_getControl invalid params");
  *out = (UE2Control *)control->panel;
  return nullptr;
}

UE2Error *LineThicknessSelector_addToPanel(UE2Panel *panel, LineThicknessSelector *control) {
  if (panel == nullptr || control == nullptr)
    return badParams(control != nullptr ? control->application : nullptr, "LineThicknessSelector_addToPanel invalid params");
  return UE2Panel_addControl(panel, (UE2Control *)control->panel);
}

UE2Error *LineThicknessSelector_setPosition(LineThicknessSelector *control, int32_t x, int32_t y) {
  if (control == nullptr) return badParams(nullptr, "LineThicknessSelector_setPosition invalid params");
  return UE2Control_setPosition((UE2Control *)control->panel, x, y);
}

UE2Error *LineThicknessSelector_setDimensions(LineThicknessSelector *control, int32_t width, int32_t height) {
  if (control == nullptr) return badParams(nullptr, "LineThicknessSelector_setDimensions invalid params");
  UE2Error *e = UE2Control_setDimensions((UE2Control *)control->panel, width, height);
  if (e == nullptr) e = Spinner_setDimensions(control->spinner, width, height);
  if (e == nullptr) e = Spinner_setPosition(control->spinner, 0, 0);
  // This step is particular to the thickness spinner, whose options carry both a picture and a
  // caption; the other selectors add pictures without captions.
  if (e == nullptr) e = Spinner_normaliseControlsAndLabels(control->spinner);
  return e;
}

// Accepts null and a partly built selector, since creation calls it when a step fails.
void LineThicknessSelector_destroy(LineThicknessSelector *control) {
  if (control == nullptr) return;
  UE2Panel_destroy(control->panel);
  Spinner_destroy(control->spinner);
  Pal_Mem_free(control);
}

UE2Error *LineTypeSelector_create(UE2Application *application, LineTypeSelector **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr) return badParams(application, "LineTypeSelector_create invalid params");
  LineTypeSelector *control = (LineTypeSelector *)Pal_Mem_calloc(1, sizeof(LineTypeSelector));
  if (control == nullptr) return Widget_memoryError(application, "LineTypeSelector_create calloc failure");
  control->application = application;
  UE2Error *e = makePanel(application, &control->panel);
  if (e == nullptr) e = makeSpinner(application, control->panel, typeChanged, control, &control->spinner);
  // The loop index becomes the option id, which typeChanged and setSpinner use as the row number.
  for (int i = 0; i < 11 && e == nullptr; i++)
    e = addPictureOption(control->spinner, nullptr, LineType_rows[i].image, 1, 1, i);
  if (e != nullptr) {
    LineTypeSelector_destroy(control);
    return e;
  }
  *out = control;
  return nullptr;
}

// Selects the row that matches the selection's line type and leaves the document unchanged itself.
UE2Error *LineTypeSelector_setSpinner(LineTypeSelector *control, int32_t force) {
  if (control == nullptr) return badParams(nullptr, "LineTypeSelector_setSpinner invalid params");
  char *value = nullptr;
  UE2Error *e = selectionValue(control->application, "line-type", &value);
  // If the selection has no such property, the spinner keeps its present choice and the call still
  // succeeds.
  if (e != nullptr || value == nullptr) return e;
  // Kept as a long long for the comparison, so a huge number cannot be narrowed into a valid code.
  // Text that is not a number reads as 0, the same as "none".
  long long code = strcasecmp(value, "none") == 0 ? 0 : strtoll(value, nullptr, 10);
  UE2Mem_free(value);
  // An unknown code falls back to row 0, the solid line. A known one is searched for, since codes
  // are not row numbers: "5" is found in row 2.
  int32_t row = 0;
  for (int32_t i = 0; i < 11; i++)
    if (LineType_rows[i].code == code) {
      row = i;
      break;
    }
  return Spinner_setSelectionById(control->spinner, row, force);
}

UE2Error *LineTypeSelector_getControl(LineTypeSelector *control, UE2Control **out) {
  if (control == nullptr || out == nullptr)
    return badParams(control != nullptr ? control->application : nullptr, "LineTypeSelector_getControl invalid params");
  *out = (UE2Control *)control->panel;
  return nullptr;
}

UE2Error *LineTypeSelector_addToPanel(UE2Panel *panel, LineTypeSelector *control) {
  if (panel == nullptr || control == nullptr)
    return badParams(control != nullptr ? control->application : nullptr, "LineTypeSelector_addToPanel invalid params");
  return UE2Panel_addControl(panel, (UE2Control *)control->panel);
}

UE2Error *LineTypeSelector_setPosition(LineTypeSelector *control, int32_t x, int32_t y) {
  if (control == nullptr) return badParams(nullptr, "LineTypeSelector_setPosition invalid params");
  return UE2Control_setPosition((UE2Control *)control->panel, x, y);
}

// The spinner covers the whole panel, so its position is the panel's origin.
UE2Error *LineTypeSelector_setDimensions(LineTypeSelector *control, int32_t width, int32_t height) {
  if (control == nullptr) return badParams(nullptr, "LineTypeSelector_setDimensions invalid params");
  UE2Error *e = UE2Control_setDimensions((UE2Control *)control->panel, width, height);
  if (e == nullptr) e = Spinner_setDimensions(control->spinner, width, height);
  if (e == nullptr) e = Spinner_setPosition(control->spinner, 0, 0);
  return e;
}

void LineTypeSelector_destroy(LineTypeSelector *control) {
  if (control == nullptr) return;
  UE2Panel_destroy(control->panel);
  Spinner_destroy(control->spinner);
  Pal_Mem_free(control);
}

// Holds two spinners in one panel, one for each end of the line. Both share a callback that does
// nothing, so the choices live in the spinners alone.
UE2Error *LineCappingSelector_create(UE2Application *application, LineCappingSelector **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr) return badParams(application, "LineCappingSelector_create invalid params");
  LineCappingSelector *control = (LineCappingSelector *)Pal_Mem_calloc(1, sizeof(LineCappingSelector));
  if (control == nullptr) return Widget_memoryError(application, "LineCappingSelector_create calloc failure");
  control->application = application;
  UE2Error *e = makePanel(application, &control->panel);
  if (e == nullptr) e = makeSpinner(application, control->panel, capChanged, control, &control->startSpinner);
  if (e == nullptr) e = makeSpinner(application, control->panel, capChanged, control, &control->endSpinner);
  for (int i = 0; i < 6 && e == nullptr; i++)
    e = addPictureOption(control->startSpinner, nullptr, LineCapping_startImages[i], 1, 1, i);
  // The offset of 6 keeps the ids of the two spinners apart; setSpinners has to add the same
  // offset.
  for (int i = 0; i < 6 && e == nullptr; i++)
    e = addPictureOption(control->endSpinner, nullptr, LineCapping_endImages[i], 1, 1, i + 6);
  if (e != nullptr) {
    LineCappingSelector_destroy(control);
    return e;
  }
  *out = control;
  return nullptr;
}

// Does not read the document: it puts both spinners on their middle option. Six options give 3 at
// the start and 3 + 6 = 9 at the end, the diamond in both lists.
UE2Error *LineCappingSelector_setSpinners(LineCappingSelector *control, int32_t force) {
  if (control == nullptr) return badParams(nullptr, "LineCappingSelector_setSpinners invalid params");
  int32_t starts = 0, ends = 0;
  UE2Error *e = Spinner_getNumberOfOptions(control->startSpinner, &starts);
  if (e == nullptr) e = Spinner_getNumberOfOptions(control->endSpinner, &ends);
  if (e == nullptr) e = Spinner_setSelectionById(control->startSpinner, starts / 2, force);
  if (e == nullptr) e = Spinner_setSelectionById(control->endSpinner, ends / 2 + 6, force);
  return e;
}

UE2Error *LineCappingSelector_getControl(LineCappingSelector *control, UE2Control **out) {
  if (control == nullptr || out == nullptr)
    return badParams(control != nullptr ? control->application : nullptr, "LineCappingSelector_getControl invalid params");
  *out = (UE2Control *)control->panel;
  return nullptr;
}

UE2Error *LineCappingSelector_addToPanel(UE2Panel *panel, LineCappingSelector *control) {
  if (panel == nullptr || control == nullptr)
    return badParams(control != nullptr ? control->application : nullptr, "LineCappingSelector_addToPanel invalid params");
  return UE2Panel_addControl(panel, (UE2Control *)control->panel);
}

UE2Error *LineCappingSelector_setPosition(LineCappingSelector *control, int32_t x, int32_t y) {
  if (control == nullptr) return badParams(nullptr, "LineCappingSelector_setPosition invalid params");
  return UE2Control_setPosition((UE2Control *)control->panel, x, y);
}

// Splits the width between the two spinners with a gap between them.
UE2Error *LineCappingSelector_setDimensions(LineCappingSelector *control, int32_t width, int32_t height) {
  if (control == nullptr) return badParams(nullptr, "LineCappingSelector_setDimensions invalid params");
  UE2Panel *padding = nullptr;
  int32_t p = 0, py = 0;
  // A throwaway panel is created just to read its horizontal position, which is used as the width
  // of the gap, and is destroyed again before the layout begins.
  UE2Error *e = UE2Panel_create(control->application, "blade.dummyPadding", 0, 0, 0, &padding);
  if (e == nullptr) e = UE2Control_getPosition((UE2Control *)padding, &p, &py);
  UE2Panel_destroy(padding);
  int32_t d = width - p;
  // A width smaller than the gap leaves both spinners with no width instead of a negative one.
  if (d < 0) d = 0;
  if (e == nullptr) e = UE2Control_setDimensions((UE2Control *)control->panel, width, height);
  // The start spinner takes the odd unit. Width 201 with a gap of 10 leaves 191: 96 for the start
  // and 95 for the end, which is placed at 106 so that it finishes flush with the right edge.
  if (e == nullptr) e = Spinner_setDimensions(control->startSpinner, d - d / 2, height);
  if (e == nullptr) e = Spinner_setPosition(control->startSpinner, 0, 0);
  if (e == nullptr) e = Spinner_setDimensions(control->endSpinner, d / 2, height);
  if (e == nullptr) e = Spinner_setPosition(control->endSpinner, width - d / 2, 0);
  return e;
}

// Both spinners are released separately from the panel, and either may still be null if creation
// stopped early.
void LineCappingSelector_destroy(LineCappingSelector *control) {
  if (control == nullptr) return;
  UE2Panel_destroy(control->panel);
  Spinner_destroy(control->startSpinner);
  Spinner_destroy(control->endSpinner);
  Pal_Mem_free(control);
}
