// The cell format blade and its sub-blade.
#include "app/blades/blades/cell_format_blade.h"

#include <string.h>

#include "app/blades/blades/blade_manager.h"
#include "app/blades/blades/format_manager.h"
#include "app/blades/blades/number_format.h"
#include "app/blades/blades_util.h"
#include "app/blades/controls/spinner.h"
#include "app/blades/widgets/widget_util.h"
#include "app/blades/blades_host.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

// The copy comes from UE2Mem_malloc, so it must go back through UE2Mem_free, as currentCode does.
// Null means either a null string or no memory, and buildCode and customEntered both keep the old
// code when they get it.
char *copyText(const char *s) {
  if (s == nullptr) return nullptr;
  size_t n = strlen(s);
  char *t = (char *)UE2Mem_malloc(n + 1);
  // n + 1 carries the terminator along: "0.00" has n = 4 and five bytes are copied.
  if (t != nullptr) memcpy(t, s, n + 1);
  return t;
}

// A missing spinner, a failed query and a negative ID all give 0, the ID that the fill functions
// select first. Callers can therefore use the result as a choice without a check, but cannot tell
// a real 0 from a failure.
int32_t currentOf(Spinner *s) {
  int32_t id = 0;
  UE2Error *e = s != nullptr ? Spinner_getCurrentOption(s, &id) : nullptr;
  if (e != nullptr || id < 0) id = 0;
  // The error ends here, since the 0 above already stands for it; on the normal path e is null.
  UE2Error_destroy(e);
  return id;
}

// The category spinner's entries: label string, category.
const int32_t Categories[11][2] = {{380, 0}, {389, 1}, {381, 2}, {387, 3}, {386, 4}, {388, 5},
                                   {382, 6}, {383, 7}, {384, 8}, {385, 9}, {390, 10}};

// How many detail spinners a category shows.
int32_t levelsOf(int32_t category) {
  // Scientific has one spinner, but its choice lives in the second byte of the flags, so the count
  // from the format manager is not used for it. buildCode and CellFormatBlade_setFormatDetails
  // make the same exception, and the three must stay in step.
  return category == FormatManager_Scientific ? 1 : FormatManager_subformatsForCategory(category);
}

/* ---- the sub-blade ---- */

void subDetach(CellFormatSubBlade *s) {
  for (int i = 0; i < 3; i++) {
    if (s->spinners[i] != nullptr) UE2Error_report(Spinner_removeFromPanel(s->base.contentPanel, s->spinners[i]));
    if (s->labels[i] != nullptr)
      UE2Error_report(UE2Panel_removeControl(s->base.contentPanel, UE2Control_from(s->labels[i])));
    s->spinners[i] = nullptr;
    s->labels[i] = nullptr;
  }
}

// Lays the shown spinners side by side, each under its label, in two passes: the first measures
// minimum widths, the second shares out what is left of the screen width. The size arguments are
// unused, because the base resize leaves the current sizes in the blade.
UE2Error *subResize(Blade *blade, int32_t, int32_t) {
  CellFormatSubBlade *s = (CellFormatSubBlade *)blade;
  UE2Error *e = Blade_baseResize(blade);
  int32_t n = 0, w[3] = {0, 0, 0}, lh = 0;
  for (int i = 0; e == nullptr && i < 3; i++) {
    // The width of an absent slot stays 0, so the sums below can take all three slots without
    // asking which are filled.
    if (s->spinners[i] == nullptr) continue;
    int32_t h = 0;
    e = Spinner_getMinimumDimensions(s->spinners[i], &w[i], &h);
    n++;
  }
  // No spinner shown: nothing to lay out.
  if (e != nullptr || n == 0) return e;
  // The first label sets the height of the whole label row; without it lh stays 0 and the spinners
  // start right below the top gap.
  if (s->labels[0] != nullptr) {
    int32_t lw = 0;
    e = UE2Control_getDimensions(UE2Control_from(s->labels[0]), &lw, &lh);
  }
  int32_t gap = blade->insetY, sw = blade->screenWidth;
  // n spinners need n + 1 gaps. With a screen of 360, a gap of 10 and minimum widths 100 and 80,
  // extra is (360 - 180 - 30) / 2 = 75. On a narrow screen extra turns negative and shrinks each
  // spinner by the same amount.
  int32_t extra = (sw - w[0] - w[1] - w[2] - (n + 1) * gap) / n;
  // Half the screen less its share of the three gaps that two spinners need: 360 / 2 - 30 / 2 =
  // 165.
  int32_t half = sw / 2 - (3 * gap) / 2;
  int32_t widths[3];
  for (int i = 0; i < 3; i++) widths[i] = w[i] + extra;
  // Two spinners that both fit into half the screen are made equal. In the example 175 and 155
  // become 165 each, and 10 + 165 + 10 + 165 + 10 fills the 360 again.
  if (n == 2 && extra > 0 && w[0] < half && w[1] < half) widths[0] = widths[1] = half;
  // The spinners start at gap + lh and get the rest of the blade's height, so they reach its lower
  // edge. The height is read only now, after the base resize.
  int32_t x = gap, h = blade->height - lh - gap;
  for (int i = 0; e == nullptr && i < 3; i++) {
    if (s->spinners[i] == nullptr) continue;
    // A negative extra can exceed a small minimum width, so the width is held at 0 or more before
    // it is used for the control and for x.
    int32_t width = widths[i] > 0 ? widths[i] : 0;
    e = Spinner_setDimensions(s->spinners[i], width, h > 0 ? h : 0);
    if (e == nullptr) e = Spinner_setPosition(s->spinners[i], x, gap + lh);
    if (e == nullptr && s->labels[i] != nullptr) e = UE2Control_setPosition(UE2Control_from(s->labels[i]), x, gap);
    if (e == nullptr && s->labels[i] != nullptr) e = UE2Control_setDimensions(UE2Control_from(s->labels[i]), width, lh);
    x += width + gap;
  }
  return e;
}

// Detaching comes first because the spinners and labels belong to the cell format blade and must
// outlive this panel. The inner scope ends the redraw hold before the record is freed.
void subDestroy(Blade *blade) {
  CellFormatSubBlade *s = (CellFormatSubBlade *)blade;
  {
    Blades_RedrawHold hold(blade->application);
    subDetach(s);
    Blade_baseDestroy(blade);
  }
  Pal_Mem_free(s);
}

/* ---- the blade ---- */

CellFormatBlade *bladeOf(void *data) { return (CellFormatBlade *)data; }

// Builds the code of the current choices; it becomes currentCode. Null when
// no code has these choices.
const char *buildCode(CellFormatBlade *b) {
  int32_t category = currentOf(b->categorySpinner);
  // For custom the blade's own string is returned, not a copy, so choosing the category applies
  // the present code again until the user types another.
  if (category == FormatManager_Custom) return b->currentCode;
  int32_t bytes[3] = {0, 0, 0};
  if (category == FormatManager_Scientific) {
    // Scientific keeps its decimal places in the second byte although they are chosen in the first
    // spinner; the first byte stays 0.
    bytes[1] = currentOf(b->detailSpinners[0]);
  } else {
    // Bytes beyond the category's count stay 0. Spinners left over from another category may still
    // hold a selection, and it must not reach the code.
    int32_t levels = FormatManager_subformatsForCategory(category);
    for (int i = 0; i < levels && i < 3; i++) bytes[i] = currentOf(b->detailSpinners[i]);
  }
  const char *code = FormatManager_stringFromFlags(b->formatManager, category, bytes[0], bytes[1], bytes[2]);
  if (code == nullptr) return nullptr;
  // The copy is made before the old code is freed, so running out of memory leaves currentCode
  // valid.
  char *copy = copyText(code);
  if (copy == nullptr) return nullptr;
  UE2Mem_free(b->currentCode);
  b->currentCode = copy;
  return copy;
}

// Codes from the table, or the cell's own code kept for custom, are applied
// as they stand; only what the user types is checked (customEntered).
UE2Error *buildAndApply(CellFormatBlade *b) { return CellNumberFormat_applyCode(b->base.application, buildCode(b), 0); }

// Fills a country's codes of category into detail spinner 2, selecting the
// first.
UE2Error *loadCodes(CellFormatBlade *b, int32_t category, int32_t country) {
  // The codes depend on the country, so the old options are removed before the new ones are
  // loaded. The selection goes back to 0, as an index into the old country's list means nothing in
  // the new one. A spinner not yet created is no error.
  Spinner *s = b->detailSpinners[1];
  if (s == nullptr) return nullptr;
  UE2Error *e = Spinner_removeAllOptions(s);
  if (e == nullptr) e = CellNumberFormat_loadSpinnerFromFormatStrings(s, b->formatManager, category, country, nullptr);
  if (e == nullptr) e = Spinner_setSelectionById(s, 0, 1);
  return e;
}

// Common path of the three detail callbacks: refresh the dependent list, build and apply the code,
// then lay the sub-blade out again. The first error skips the remaining steps and is reported,
// since a callback has no caller to return it to.
void detailChanged(CellFormatBlade *b, int index) {
  Blades_RedrawHold hold(b->base.application);
  UE2Error *e = nullptr;
  int32_t category = currentOf(b->categorySpinner);
  // Only the first spinner, the country, decides what the second one lists. The reload must come
  // before buildAndApply, which would otherwise combine the new country with an index from the old
  // list.
  if (index == 0 && (category == FormatManager_Date || category == FormatManager_Time))
    e = loadCodes(b, category, currentOf(b->detailSpinners[0]));
  if (e == nullptr) e = buildAndApply(b);
  // subResize works from the spinners' minimum widths, which new options can change, so the layout
  // is done again after each choice.
  if (e == nullptr && b->subBlade != nullptr)
    e = Blade_resize(&b->subBlade->base, b->base.screenWidth, b->base.screenHeight);
  UE2Error_report(e);
}

// The callback data is the blade and says nothing of which spinner changed, so each of the three
// spinners has its own function with a fixed index. Highlight reports are dropped here, and no
// code is applied for them.
void detail1ChangedCallback(UE2Application *, Spinner *, int32_t, int32_t reason, void *data) {
  if (reason != Spinner_ReasonHighlight) detailChanged(bladeOf(data), 0);
}
void detail2ChangedCallback(UE2Application *, Spinner *, int32_t, int32_t reason, void *data) {
  if (reason != Spinner_ReasonHighlight) detailChanged(bladeOf(data), 1);
}
void detail3ChangedCallback(UE2Application *, Spinner *, int32_t, int32_t reason, void *data) {
  if (reason != Spinner_ReasonHighlight) detailChanged(bladeOf(data), 2);
}

// Indexed like detailSpinners: makeDetail gives spinner i entry i, so the order must match the
// index each function passes on.
const Spinner_Callback DetailCallbacks[3] = {detail1ChangedCallback, detail2ChangedCallback, detail3ChangedCallback};

// Dismissing hides the sub-blade but does not destroy it. The blade keeps its pointer, and
// showDetails can show the same one again.
void cancelCallback(Blade *sub, void *) {
  UE2Error_report(BladeManager_hideBlade(Blade_managerOf(sub->application), sub, nullptr));
}

// Creates only what slot i still lacks, so it can be called again after a failure or for a slot
// that already exists. The new controls are in no panel until CellFormatSubBlade_setSpinners adds
// them.
UE2Error *makeDetail(CellFormatBlade *b, int i) {
  UE2Error *e = nullptr;
  if (b->detailSpinners[i] == nullptr)
    e = Spinner_create(b->base.application, DetailCallbacks[i], b, Spinner_StyleNoMark, 3, &b->detailSpinners[i]);
  if (e == nullptr && b->detailLabels[i] == nullptr)
    e = UE2Label_create(b->base.application, "label.cellFormat", 0, 0, 0, &b->detailLabels[i]);
  return e;
}

// Clears spinner i, gives its label the text of labelString and the
// options, and selects the first.
struct Fill {
  int32_t label;
  int32_t first, last; // resource strings, or 0
  // Read only for kind 0, as are first and last; percentage passes "%" and the others null.
  const char *suffix;
  int32_t kind;        // 1 currencies, 2 countries, 3 two decimal choices, 4 the country's dates, 5 its times
};

// Both the spinner and the label of slot i must exist, so makeDetail comes first. The option IDs
// set here are the values that buildCode later reads as bytes, so changing an ID or the order of a
// list changes the code that is built.
UE2Error *fillDetail(CellFormatBlade *b, int i, const Fill &f) {
  Spinner *s = b->detailSpinners[i];
  UE2Error *e = Spinner_removeAllOptions(s);
  if (e == nullptr) e = UE2Label_setTextFromResourceId(b->detailLabels[i], f.label);
  switch (f.kind) {
  case 0:
    if (e == nullptr) e = Spinner_populateByStringId(s, f.first, f.last, f.suffix, 0);
    break;
  case 1:
    // The option ID is the format manager's own currency key, so the selection can be handed back
    // to it unchanged.
    for (int32_t key = 0; e == nullptr && key < 23; key++)
      e = Spinner_addOptionFromResourceId(s, FormatManager_currencyName(key), key);
    break;
  case 2:
    for (int32_t key = 0; e == nullptr && key < 13; key++)
      e = Spinner_addOptionFromResourceId(s, FormatManager_countryName(key), key);
    break;
  case 3:
    // The IDs are 0 and 1 although the strings skip 355, so the byte is an index into these two
    // choices. In the longer list from 354 to 364 the string 356 is the third entry.
    if (e == nullptr) e = Spinner_addOptionFromResourceId(s, 354, 0);
    if (e == nullptr) e = Spinner_addOptionFromResourceId(s, 356, 1);
    break;
  default:
    // This loads the list for country 0, which matches the country spinner's first selection;
    // loadCodes replaces it when another country is chosen.
    if (e == nullptr)
      e = CellNumberFormat_loadSpinnerFromFormatStrings(s, b->formatManager, f.kind == 4 ? 8 : 9, 0, nullptr);
    break;
  }
  if (e == nullptr) e = Spinner_setSelectionById(s, 0, 1);
  return e;
}

// Gives each slot the list whose byte the format manager expects there: slot 0 feeds the first
// byte, slot 1 the second, slot 2 the third, with scientific as the exception. Decimal places
// therefore sit in slot 1 for a number but in slot 2 for a currency. Categories without a case
// need no lists.
UE2Error *fillCategory(CellFormatBlade *b, int32_t category) {
  int32_t fractions = FormatManager_countSubFormats(FormatManager_Fraction, 1);
  const Fill negatives = {209, 350, 353, nullptr, 0}, decimals = {208, 354, 364, nullptr, 0},
             currencies = {207, 0, 0, nullptr, 1}, countries = {212, 0, 0, nullptr, 2};
  UE2Error *e = nullptr;
  switch (category) {
  case FormatManager_Number:
    e = fillDetail(b, 0, negatives);
    if (e == nullptr) e = fillDetail(b, 1, decimals);
    if (e == nullptr) e = fillDetail(b, 2, Fill{210, 365, 366, nullptr, 0});
    break;
  // The last string is inclusive, hence the - 1: a count of 9 gives the strings 371 to 379.
  case FormatManager_Fraction: e = fillDetail(b, 0, Fill{211, 371, 371 + fractions - 1, nullptr, 0}); break;
  case FormatManager_Percentage: e = fillDetail(b, 0, Fill{208, 354, 364, "%", 0}); break;
  case FormatManager_Scientific: e = fillDetail(b, 0, decimals); break;
  case FormatManager_Currency:
    e = fillDetail(b, 0, currencies);
    if (e == nullptr) e = fillDetail(b, 1, negatives);
    if (e == nullptr) e = fillDetail(b, 2, Fill{208, 0, 0, nullptr, 3});
    break;
  case FormatManager_Accounting:
    e = fillDetail(b, 0, currencies);
    if (e == nullptr) e = fillDetail(b, 1, Fill{208, 0, 0, nullptr, 3});
    break;
  case FormatManager_Date:
  case FormatManager_Time:
    e = fillDetail(b, 0, countries);
    if (e == nullptr) e = fillDetail(b, 1, Fill{211, 0, 0, nullptr, category == FormatManager_Date ? 4 : 5});
    break;
  default: break;
  }
  return e;
}

// Prepares the detail spinners for a category without showing the sub-blade; showDetails does that
// once the code has been applied. With no levels nothing is created, and spinners that already
// exist are only hidden.
UE2Error *setSpinners(CellFormatBlade *b, int32_t category) {
  Blades_RedrawHold hold(b->base.application);
  int32_t levels = levelsOf(category);
  UE2Error *e = nullptr;
  if (levels > 0) {
    if (!b->detailsCreated) {
      e = makeDetail(b, 0);
      if (e == nullptr && levels > 1) e = makeDetail(b, 1);
      if (e == nullptr && levels > 2) e = makeDetail(b, 2);
      // Set only when all three slots exist. After a category with one or two levels it stays 0,
      // so a later category with more can still create the missing ones.
      if (e == nullptr && levels > 2) b->detailsCreated = 1;
    }
    // The sub-blade is made once, on the first category that has choices, and is then reused for
    // the others.
    if (e == nullptr && b->subBlade == nullptr)
      e = CellFormatSubBlade_create(b->base.application, b->base.window, cancelCallback, b, &b->subBlade);
    if (e == nullptr) e = fillCategory(b, category);
  }
  for (int i = 0; e == nullptr && i < 3; i++) {
    if (b->detailSpinners[i] == nullptr) continue;
    e = Spinner_setVisible(b->detailSpinners[i], i < levels);
    // A label has no visibility step here, so the labels of unused slots are emptied instead.
    if (e == nullptr && i >= levels && b->detailLabels[i] != nullptr) e = UE2Label_setText(b->detailLabels[i], "");
  }
  return e;
}

// The custom code the user typed (text is ours).
void customEntered(char *text, void *data) {
  CellFormatBlade *b = bladeOf(data);
  // Cleared before anything can fail, so the text entry can be opened again whatever becomes of
  // this text.
  b->entryPending = 0;
  // A null text or the code already in use changes nothing and is not applied.
  if (text != nullptr && (b->currentCode == nullptr || strcmp(text, b->currentCode) != 0)) {
    UE2Error *e = CellNumberFormat_applyCode(b->base.application, text, 1);
    if (e == nullptr) {
      // currentCode follows only after the sheet has accepted the text, and the old string is kept
      // if the copy fails.
      char *copy = copyText(text);
      if (copy != nullptr) {
        UE2Mem_free(b->currentCode);
        b->currentCode = copy;
      }
    }
    UE2Error_dropExpected(e); // a code the sheet refuses leaves the current one
  }
  // Freed on each path, including the one where the text was not applied; currentCode holds its
  // own copy.
  Pal_Mem_free(text);
}

// Hands the sub-blade just the slots this category uses and then shows it. The unused entries stay
// null, which makes CellFormatSubBlade_setSpinners skip them. Having no sub-blade or no levels is
// not an error.
UE2Error *showDetails(CellFormatBlade *b, int32_t category) {
  int32_t levels = levelsOf(category);
  if (b->subBlade == nullptr || levels == 0) return nullptr;
  Spinner *s[3] = {nullptr, nullptr, nullptr};
  UE2Label *l[3] = {nullptr, nullptr, nullptr};
  for (int i = 0; i < levels && i < 3; i++) {
    s[i] = b->detailSpinners[i];
    l[i] = b->detailLabels[i];
  }
  UE2Error *e = CellFormatSubBlade_setSpinners(b->subBlade, s[0], l[0], s[1], l[1], s[2], l[2]);
  if (e == nullptr) e = BladeManager_showBlade(Blade_managerOf(b->base.application), &b->subBlade->base);
  return e;
}

// A new category is prepared, applied and recorded in that order; then either the text entry or
// the sub-blade opens. Choosing the current category again skips the first part but still opens
// its details, so a dismissed sub-blade can be brought back.
void categorySelectedCallback(UE2Application *application, Spinner *, int32_t category, int32_t reason, void *data) {
  if (reason == Spinner_ReasonHighlight) return;
  CellFormatBlade *b = bladeOf(data);
  UE2Error *e = nullptr;
  if (category != b->currentCategory) {
    e = setSpinners(b, category);
    if (e == nullptr) e = buildAndApply(b);
    // Recorded only after success, so a category that failed counts as new when it is chosen
    // again.
    if (e == nullptr) b->currentCategory = category;
  }
  if (e == nullptr && category == FormatManager_Custom && !b->entryPending) {
    BladesHost *viewer = Blades_hostOf(application);
    // Set before the host is called: if the host answers within the call, customEntered clears the
    // flag and it stays cleared. While it is 1, choosing custom again opens no second entry.
    b->entryPending = 1;
    // Without a host, without the hook or when the host declines, no answer will come, so the flag
    // is taken back here.
    if (viewer == nullptr || viewer->openTextEntry == nullptr ||
        !viewer->openTextEntry(viewer, b->currentCode, 213, 0, 0, 1, 0, customEntered, b))
      b->entryPending = 0;
  } else if (e == nullptr && category >= FormatManager_Number && category <= FormatManager_Time) {
    e = showDetails(b, category);
  }
  UE2Error_report(e);
}

// Each showing reads the cells' code afresh, so the spinners follow a selection that changed while
// the blade was hidden.
UE2Error *cellFormatBladeShow(Blade *blade) { return CellFormatBlade_setFormatDetails((CellFormatBlade *)blade); }

// Stacks the label over the category spinner, both inset by the same gap: a screen of 360 with a
// gap of 10 gives them a width of 340. The base resize comes first because the height below is
// read from the blade.
UE2Error *cellFormatBladeResize(Blade *blade, int32_t, int32_t) {
  CellFormatBlade *b = (CellFormatBlade *)blade;
  UE2Error *e = Blade_baseResize(blade);
  int32_t gap = blade->insetY, lw = 0, lh = 0, sw = blade->screenWidth;
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(b->categoryLabel), &lw, &lh);
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(b->categoryLabel), gap, gap);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(b->categoryLabel), sw - 2 * gap > 0 ? sw - 2 * gap : 0, lh);
  int32_t h = blade->height - gap - lh;
  if (e == nullptr) e = Spinner_setPosition(b->categorySpinner, gap, gap + lh);
  if (e == nullptr) e = Spinner_setDimensions(b->categorySpinner, sw - 2 * gap > 0 ? sw - 2 * gap : 0, h > 0 ? h : 0);
  // The sub-blade has to follow the same screen change; it is absent until a category with choices
  // has been prepared.
  if (e == nullptr && b->subBlade != nullptr) e = Blade_resize(&b->subBlade->base, sw, blade->screenHeight);
  return e;
}

// Also serves as the cleanup of a create that failed halfway, so the sub-blade, the content panel
// and the controls may still be null.
void cellFormatBladeDestroy(Blade *blade) {
  CellFormatBlade *b = (CellFormatBlade *)blade;
  BladesHost *viewer = Blades_hostOf(blade->application);
  // An open text entry would otherwise call customEntered with a freed blade. The user data is
  // compared too, so an entry opened by another cell format blade is left alone.
  if (viewer != nullptr && viewer->textEntryCallback == customEntered && viewer->textEntryUserData == b)
    viewer->textEntryCallback = nullptr;
  {
    Blades_RedrawHold hold(blade->application);
    // The sub-blade goes first: its destroy still touches the detail spinners and labels to take
    // them out of its panel, and they are destroyed further down.
    if (b->subBlade != nullptr) Blade_destroy(&b->subBlade->base);
    b->subBlade = nullptr;
    UE2Panel *content = blade->contentPanel;
    // The category controls leave the content panel before they are destroyed, and the panel
    // itself goes only with the base after them.
    if (b->categorySpinner != nullptr && content != nullptr)
      UE2Error_report(Spinner_removeFromPanel(content, b->categorySpinner));
    if (b->categoryLabel != nullptr && content != nullptr)
      UE2Error_report(UE2Panel_removeControl(content, UE2Control_from(b->categoryLabel)));
    Spinner_destroy(b->categorySpinner);
    UE2Label_destroy(b->categoryLabel);
    for (int i = 0; i < 3; i++) {
      Spinner_destroy(b->detailSpinners[i]);
      UE2Label_destroy(b->detailLabels[i]);
    }
    Blade_baseDestroy(blade);
    FormatManager_destroy(b->formatManager);
  }
  UE2Mem_free(b->currentCode);
  Pal_Mem_free(b);
}

} // namespace

UE2Error *CellFormatBlade_create(UE2Application *application, UE2Control *window, Blade_DismissCallback dismissCallback,
                                 void *ownerData, CellFormatBlade **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr) return Blades_error(application, "CellFormatBlade_create invalid params");
  CellFormatBlade *b = (CellFormatBlade *)Pal_Mem_calloc(1, sizeof(CellFormatBlade));
  if (b == nullptr) return Widget_memoryError(application, "CellFormatBlade_create calloc failed");
  // No category has this number, so the first one chosen counts as a change. The zeroed record
  // would otherwise look as if category 0 were already set.
  b->currentCategory = -1;
  UE2Error *e = Blade_baseInitialise(application, "Cell Format Blade", "blade.three-line", window, dismissCallback,
                                     &b->base, ownerData, cellFormatBladeShow, cellFormatBladeResize,
                                     cellFormatBladeDestroy, nullptr);
  if (e == nullptr) e = FormatManager_create(application, &b->formatManager);
  if (e == nullptr) e = UE2Label_create(application, "label.cellFormat", 0, 0, 0, &b->categoryLabel);
  if (e == nullptr) e = UE2Label_setTextFromResourceId(b->categoryLabel, 214);
  if (e == nullptr) e = UE2Panel_addControl(b->base.contentPanel, UE2Control_from(b->categoryLabel));
  if (e == nullptr)
    e = Spinner_create(application, categorySelectedCallback, b, Spinner_StyleNoMark, 3, &b->categorySpinner);
  if (e == nullptr) e = Spinner_addToPanel(b->base.contentPanel, b->categorySpinner);
  if (e == nullptr) e = cellFormatBladeResize(&b->base, b->base.screenWidth, b->base.screenHeight);
  if (e != nullptr) {
    // The destroy function is called directly and copes with whatever has been created so far;
    // *out is still null.
    cellFormatBladeDestroy(&b->base);
    return e;
  }
  *out = b;
  return nullptr;
}

// Reads the code of the selected cells, splits it into a category and three choices, and sets the
// spinners to match. The new code replaces currentCode only at the very end; until then it belongs
// to this function and is freed on failure.
UE2Error *CellFormatBlade_setFormatDetails(CellFormatBlade *b) {
  if (b == nullptr) return Blades_error(nullptr, "CellFormatBlade_setFormatDetails invalid params");
  Blades_RedrawHold hold(b->base.application);
  char *code = nullptr;
  UE2Error *e = CellNumberFormat_readCode(b->base.application, &code);
  if (e != nullptr) return e;
  // The lowest byte is the category and the next three are the choices: 0x00020107 gives category
  // 7 and the bytes 1, 2 and 0.
  uint32_t flags = FormatManager_flagsFromString(b->formatManager, code);
  int32_t category = (int32_t)(flags & 0xff), bytes[3] = {(int32_t)(flags >> 8 & 0xff), (int32_t)(flags >> 16 & 0xff),
                                                         (int32_t)(flags >> 24 & 0xff)};
  // The category list is the same for each selection, so it is filled on the first call only.
  for (int i = 0; e == nullptr && !b->categoriesLoaded && i < 11; i++)
    e = Spinner_addOptionFromResourceId(b->categorySpinner, Categories[i][0], Categories[i][1]);
  if (e == nullptr) b->categoriesLoaded = 1;
  if (e == nullptr) e = Spinner_setSelectionById(b->categorySpinner, category, 1);
  // Setting the category here means that choosing it again in the spinner opens its details
  // without building a code.
  if (e == nullptr) b->currentCategory = category;
  if (e == nullptr) e = setSpinners(b, category);
  int32_t levels = FormatManager_subformatsForCategory(category);
  // The reverse of buildCode: the second byte goes into the first spinner.
  if (e == nullptr && category == FormatManager_Scientific) {
    e = Spinner_setSelectionById(b->detailSpinners[0], bytes[1], 1);
  } else if (e == nullptr && levels > 0) {
    e = Spinner_setSelectionById(b->detailSpinners[0], bytes[0], 1);
    // setSpinners has listed the codes of country 0. The list of the actual country must be in
    // place before the second byte is selected, and loadCodes resets that selection, so it cannot
    // come later.
    if (e == nullptr && (category == FormatManager_Date || category == FormatManager_Time))
      e = loadCodes(b, category, bytes[0]);
    if (e == nullptr && levels >= 2) e = Spinner_setSelectionById(b->detailSpinners[1], bytes[1], 1);
    if (e == nullptr && levels >= 3) e = Spinner_setSelectionById(b->detailSpinners[2], bytes[2], 1);
  }
  if (e != nullptr) {
    UE2Mem_free(code);
    return e;
  }
  UE2Mem_free(b->currentCode);
  b->currentCode = code;
  return nullptr;
}

void CellFormatBlade_destroy(CellFormatBlade *blade) {
  if (blade != nullptr) Blade_destroy(&blade->base);
}

UE2Error *CellFormatSubBlade_create(UE2Application *application, UE2Control *window,
                                    Blade_DismissCallback dismissCallback, void *ownerData, CellFormatSubBlade **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr)
    return Blades_error(application, "CellFormatSubBlade_create invalid params");
  CellFormatSubBlade *s = (CellFormatSubBlade *)Pal_Mem_calloc(1, sizeof(CellFormatSubBlade));
  if (s == nullptr) return Widget_memoryError(application, "CellFormatSubBlade_create calloc failed");
  UE2Error *e = Blade_baseInitialise(application, "Control Blade", "blade.three-line", window, dismissCallback,
                                     &s->base, ownerData, nullptr, subResize, subDestroy, nullptr);
  // No spinners are attached yet, so this only runs the base resize; the real layout happens in
  // CellFormatSubBlade_setSpinners.
  if (e == nullptr) e = subResize(&s->base, s->base.screenWidth, s->base.screenHeight);
  if (e != nullptr) {
    subDestroy(&s->base);
    return e;
  }
  *out = s;
  return nullptr;
}

UE2Error *CellFormatSubBlade_setSpinners(CellFormatSubBlade *s, Spinner *spinner1, UE2Label *label1,
                                         Spinner *spinner2, UE2Label *label2, Spinner *spinner3, UE2Label *label3) {
  if (s == nullptr) return Blades_error(nullptr, "CellFormatSubBlade_setControl invalid params");
  Blades_RedrawHold hold(s->base.application);
  // The old controls leave first. The same spinner is often passed again for another category, and
  // it must not be added to the panel while it is still in it.
  subDetach(s);
  Spinner *spinners[3] = {spinner1, spinner2, spinner3};
  UE2Label *labels[3] = {label1, label2, label3};
  UE2Error *e = nullptr;
  for (int i = 0; e == nullptr && i < 3; i++) {
    if (spinners[i] == nullptr) continue;
    e = Spinner_addToPanel(s->base.contentPanel, spinners[i]);
    // A slot is filled only after the panel has taken the control, so after a failure subDetach
    // removes just what was really added.
    if (e == nullptr) s->spinners[i] = spinners[i];
    if (e == nullptr && labels[i] != nullptr) e = UE2Panel_addControl(s->base.contentPanel, UE2Control_from(labels[i]));
    if (e == nullptr) s->labels[i] = labels[i];
  }
  if (e == nullptr) e = subResize(&s->base, s->base.screenWidth, s->base.screenHeight);
  return e;
}

void CellFormatSubBlade_destroy(CellFormatSubBlade *blade) {
  if (blade != nullptr) Blade_destroy(&blade->base);
}
