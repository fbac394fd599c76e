/*
 * Draws the explorer's location as a row of overlapping crumbs beside a home button and turns taps
 * on them into calls of the owner's click handler. BreadCrumb_create builds nested panels: the
 * master panel holds the bar and the optional sort-by, the bar holds the home icon and a clip
 * panel, and inside the clip panel an indent panel carries the strip that crumbs 1 to n slide on.
 * BreadCrumb_setPath compares the new display path with the one shown and then rebuilds the
 * crumbs, adds some or shrinks them away. The level count, the crumb array, the address and the
 * display path are shared by these paths and have to change together. Running animations are kept
 * in slots of the record, and their callbacks act only on the animation still in its slot.
 */
#include "app/explorer/screen/breadcrumb.h"

#include <string.h>

#include "app/blades/blades_util.h"
#include "app/explorer/explorer/explorer_entry.h"
#include "app/explorer/explorer_host.h"
#include "app/explorer/screen/explorer_screen.h"
#include "app/explorer/screen/sort_by.h"
#include "libraries/files/file_path.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/event_classes.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/ue2/animation/anim_helper.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/text/ue2_button.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "ui/ue2/text/ue2_textfield.h"

namespace {

// These are compared as exact text in BreadCrumb_setPath: home empties the bar and recent
// documents hide the crumbs. The templates address is never compared; it replaces the address
// given when the display name lookup answers kind 6.
const char *const HomeUrl = "file://home/";
const char *const RecentUrl = "file://recentdocs/";
const char *const TemplatesUrl = "file://templates/";
// The drive crumb and every level crumb before the last wear the previous style. The last one
// wears the current style or, for types that carry a file type, a style from
// BreadCrumb_finalStyle.
const char *const StylePrevious = "panel.breadCrumbPrevious";
const char *const StyleCurrent = "panel.breadCrumbCurrent";

// Mouse kinds: tap, drag start and drag on the crumbs; tap and release on
// the drive crumb and the home button.
enum : uint32_t { CrumbKinds = 193, ButtonKinds = 9 };
// Numbered control properties the animations move.
enum { PropertyX = 0, PropertyY = 1, PropertyAlpha = 9 };
// Crumb kinds of addButton.
enum { CrumbPrevious = 0, CrumbCurrent = 1, CrumbByFileType = 2 };

// Builds the text in 96 bytes without overflow: the operation is cut to 80, and " invalid params"
// takes 15 more plus the final zero, 96 together. A longer suffix needs a larger reserve than 16.
UE2Error *bcInvalid(UE2Application *application, const char *operation) {
  char text[96];
  size_t n = strlen(operation);
  if (n > sizeof text - 16) n = sizeof text - 16;
  memcpy(text, operation, n);
  strcpy(text + n, " invalid params");
  return Blades_error(application, text);
}

// Lets a parameter check build its error even when b itself is the null argument.
UE2Application *applicationOf(BreadCrumb *b) { return b != nullptr ? b->application : nullptr; }

// The picture a style names in the UI model ("image", joined to the
// model's folder), with the style's nine-patch margins, as the control's
// background; nothing when the style names none or the picture cannot be
// had.
UE2Error *applyPicture(UE2Application *application, UE2Control *control, const char *style) {
  char *path = nullptr;
  UE2Error *e = UE2Application_getModelString(application, style, "image", &path);
  if (e != nullptr || path == nullptr || *path == 0) {
    UE2Error_dropExpected(e); // a style without a picture keeps the control's own look
    UE2Mem_free(path);
    return nullptr;
  }
  // After the control come property numbers, each followed by its value, and a single 0 that ends
  // the list, so a new pair belongs before that 0. The margins go in as left, right, bottom, top,
  // not clockwise.
  e = UE2Control_setBackgroundProperties(control, 3, path, 4, 255, 2, 0, 11,
                                         UE2Application_modelInt(application, style, "patchmargin-left"), 12,
                                         UE2Application_modelInt(application, style, "patchmargin-right"), 13,
                                         UE2Application_modelInt(application, style, "patchmargin-bottom"), 14,
                                         UE2Application_modelInt(application, style, "patchmargin-top"), 0);
  UE2Mem_free(path);
  // A picture that cannot be had leaves the control as the style made it.
  UE2Error_dropExpected(e);
  // The answer is null on every path, so a missing picture cannot stop the building of a crumb or
  // an icon.
  return nullptr;
}

// A crumb in its style, picture included.
UE2Error *makeCrumb(UE2Application *application, const char *style, UE2TextField **out) {
  UE2Error *e = UE2TextField_create(application, style, 0, 0, 0, out);
  if (e == nullptr) e = applyPicture(application, UE2Control_from(*out), style);
  return e;
}

// An image control in its style, picture included.
UE2Error *makeImage(UE2Application *application, const char *style, UE2Image **out) {
  UE2Error *e = UE2Image_create(application, style, 0, 0, 0, out);
  if (e == nullptr) e = applyPicture(application, UE2Control_from(*out), style);
  return e;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Levels of a display path: 1 + the separators that are neither its first
// nor its last character; 0 for none.
uint32_t countDirLevels(const char *path) {
  // The bound i + 1 < n also copes with an empty string, where n - 1 would wrap. For "/a/b/" only
  // the middle separator counts, which gives 2 levels; an empty string gives 1, and a doubled
  // separator counts twice.
  if (path == nullptr) return 0;
  size_t n = strlen(path);
  uint32_t levels = 1;
  for (size_t i = 1; i + 1 < n; i++)
    if (isSeparator(path[i])) levels++;
  return levels;
}

// Component level (from 0) of a display path, as a new string; a separator
// in the first position does not count. Null for no path or out of memory;
// "" past the last component.
char *getDirLevel(uint32_t level, const char *path) {
  // Levels here are numbered as countDirLevels counts them, so crumb c shows component c - 1. For
  // "/a/b" and level 1 the leading separator is skipped, "a" and its separator are stepped over,
  // and "b" is returned. The caller frees the string with UE2Mem_free.
  if (path == nullptr) return nullptr;
  const char *p = path;
  if (isSeparator(*p)) p++;
  for (uint32_t i = 0; i < level && *p != 0; i++) {
    while (*p != 0 && !isSeparator(*p)) p++;
    if (*p != 0) p++;
  }
  const char *end = p;
  while (*end != 0 && !isSeparator(*end)) end++;
  char *out = (char *)UE2Mem_malloc((size_t)(end - p) + 1);
  if (out == nullptr) return nullptr;
  memcpy(out, p, (size_t)(end - p));
  out[end - p] = 0;
  return out;
}

// The path cut back by levels components: a new string, null on out of
// memory.
char *cutLevels(const char *path, int levels) {
  if (path == nullptr) return nullptr;
  size_t offset = strlen(path);
  const char *at = FilePath_upDirectory(path, levels, &offset);
  // When FilePath_upDirectory answers null the result is an empty string; a null result is kept
  // for a missing path or for no memory.
  size_t n = at != nullptr ? offset : 0;
  char *out = (char *)UE2Mem_malloc(n + 1);
  if (out == nullptr) return nullptr;
  memcpy(out, path, n);
  out[n] = 0;
  return out;
}

// 1 when folder is path itself or one of its ancestors, matching whole
// components ("a/b" holds "a/b/c" but not "a/bc").
bool holds(const char *folder, const char *path) {
  const char *rest = nullptr;
  if (!FilePath_isParent(path, folder, &rest) || rest == nullptr) return false;
  size_t n = strlen(folder);
  // The last test serves a folder written with a separator at its end, such as "a/": the rest of
  // "a/b" then starts with a name, and the folder's own last character marks the component
  // boundary.
  return *rest == 0 || isSeparator(*rest) || (n > 0 && isSeparator(folder[n - 1]));
}

bool isTablet(BreadCrumb *b) { return b->app != nullptr && ExplorerHost_useTablet(b->app); }

// Where the sort-by rests for a location: hidden in the recent documents
// and the cloud services, else open on a tablet and shrunk elsewhere.
int32_t sortByStateFor(BreadCrumb *b, const char *url) {
  int flag = 0;
  // A null address is not special: it gets the ordinary state for the device. The flag is only
  // there because the two service tests want somewhere to write.
  if (url != nullptr &&
      (strcmp(url, RecentUrl) == 0 || FilePath_isGoogledocs(url, &flag) || FilePath_isDropbox(url, &flag)))
    return SortBy_Hidden;
  return isTablet(b) ? SortBy_Expanded : SortBy_Shrunk;
}

// The bar has a sort-by only when the explorer runs with the dashboard. A failure is reported and
// not returned, so the crumbs still follow the new location.
void updateSortByState(BreadCrumb *b, const char *url) {
  if (b->sortBy != nullptr) UE2Error_report(SortBy_setState(b->sortBy, sortByStateFor(b, url), 1));
}

// Restyles a control keeping its size.
UE2Error *restyle(UE2Application *application, UE2Control *control, const char *style) {
  // The size is read first and put back last because a crumb's width comes from its measured text
  // and not from its style. Without the last step the layout, which reads the crumbs' widths,
  // could work with the style's size.
  int32_t w = 0, h = 0;
  UE2Error *e = UE2Control_getDimensions(control, &w, &h);
  if (e == nullptr) e = UE2Control_applyStyle(control, style);
  if (e == nullptr) e = applyPicture(application, control, style);
  if (e == nullptr) e = UE2Control_setDimensions(control, w, h);
  return e;
}

// The end of either slide.
void animSlideCallback(uintptr_t, uintptr_t animation, uintptr_t event, void *data) {
  // Events other than 2 and 3 are ignored. The animation is looked up by its slot, so a late call
  // from a slide that has already been replaced matches neither slot and leaves the newer one
  // alone.
  BreadCrumb *b = (BreadCrumb *)data;
  if (b == nullptr || (event != 2 && event != 3)) return;
  if ((UE2Animation *)animation == b->lastCrumbSlide) UE2Animation_release(&b->lastCrumbSlide);
  else if ((UE2Animation *)animation == b->stripSlide) UE2Animation_release(&b->stripSlide);
}

// A 200 ms slide of control's x from from to to, started at once with the
// control put at from.
UE2Error *createSlideAnimation(BreadCrumb *b, UE2Control *control, int32_t from, int32_t to, UE2Animation **out) {
  // Makes the animation but leaves starting it to slide(), which has to put it into its slot
  // first. On failure *out stays null and nothing is left for the caller to destroy.
  if (b == nullptr || b->application == nullptr || control == nullptr || out == nullptr)
    return Blades_error(applicationOf(b), "Breadcrumb createSlideAnimation invalid params");
  *out = nullptr;
  UE2Animation *a = nullptr;
  UE2Error *e = UE2Control_setProperty(control, PropertyX, from);
  if (e == nullptr) e = UE2PropertyAnimation_create(b->application, nullptr, &a);
  if (e == nullptr) e = UE2PropertyAnimation_setDuration(a, 200);
  if (e == nullptr) e = UE2PropertyAnimation_setType(a, 0, 0);
  if (e == nullptr) e = UE2PropertyAnimation_addControl(a, control);
  if (e == nullptr) e = UE2PropertyAnimation_addProperty(a, PropertyX, from, to);
  if (e != nullptr) {
    UE2Animation_destroy(a);
    return e;
  }
  *out = a;
  return nullptr;
}

// Starts a slide into slot, stopping the one there.
UE2Error *slide(BreadCrumb *b, UE2Animation **slot, UE2Control *control, int32_t from, int32_t to) {
  // A slot holds one slide at a time, so the old one goes before the new one is made; two slides
  // on the same control would both be setting its x.
  UE2Animation_release(slot);
  UE2Animation *a = nullptr;
  UE2Error *e = createSlideAnimation(b, control, from, to, &a);
  if (e != nullptr) return e;
  *slot = a;
  // The slot is filled before the start because animSlideCallback recognises an animation only by
  // its slot, even if it ends while it is being started.
  e = UE2Animation_start(a, animSlideCallback, b);
  // If the callback has already released the animation during a failed start, the slot no longer
  // holds it, and this test prevents a second destruction.
  if (e != nullptr && *slot == a) {
    *slot = nullptr;
    UE2Animation_destroy(a);
  }
  return e;
}

const char *styleOfLast(BreadCrumb *b) {
  // Only these two types end in a file, so only their last crumb takes a style chosen by file
  // type; the other types end in a plain current crumb.
  if (b->type == BreadCrumb_TextsFileType || b->type == BreadCrumb_Document) return BreadCrumb_finalStyle(b->fileType);
  return StyleCurrent;
}

// Lays the crumbs out along the strip, sliding the last one out from under
// the one before it when slideLast is set, and slides the strip so that its
// end shows.
UE2Error *layoutCrumbs(BreadCrumb *b, bool slideLast) {
  // Places every crumb from left to right and sizes the panels around them. The widths of crumbs 1
  // to n are read from the controls, so each must have its text and size before this runs.
  UE2Error *e = UE2Control_setPosition(UE2Control_from(b->indentPanel), b->clipIndent, 0);
  int32_t x = 0, previousX = 0;
  for (uint32_t i = 0; e == nullptr && i <= b->levels; i++) {
    UE2Control *crumb = UE2Control_from(b->crumbs[i]);
    // The last crumb starts at the x of the crumb before it and moves to its own place. The drive
    // crumb is excluded because nothing comes before it.
    if (slideLast && i == b->levels && i > 0) {
      e = slide(b, &b->lastCrumbSlide, crumb, previousX, x);
    } else {
      e = UE2Control_setPosition(crumb, x, 0);
    }
    previousX = x;
    if (e != nullptr) break;
    if (i == 0) {
      e = UE2Control_setDimensions(crumb, b->driveCrumbWidth, b->barHeight);
      // Crumb 0 lies in the clip panel but crumb 1 lies in the strip, whose origin is clipIndent
      // further right, so the indent is taken off once here. With a drive crumb of 60, an overlap
      // of 10 and an indent of 20, crumb 1 goes to 30 in the strip, which is 50 in the clip panel:
      // 10 under the drive crumb's right edge.
      x += b->driveCrumbWidth - b->overlap - b->clipIndent;
    } else {
      int32_t w = 0, h = 0;
      e = UE2Control_getDimensions(crumb, &w, &h);
      x += w - b->overlap;
    }
  }
  // The loop takes an overlap off after the last crumb too, but nothing follows it there, so the
  // overlap is added back. With crumb 2 at 120 and 80 wide, x ends at 190 and the strip is 200
  // long.
  int32_t length = x + b->overlap;
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(b->strip), length, b->barHeight);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(b->indentPanel), length, b->barHeight);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(b->clipPanel), length + b->clipIndent, b->barHeight);
  if (e != nullptr) return e;
  int32_t available = b->barWidth - b->crumbsLeft - b->clipIndent;
  // The sort-by covers the right end of the bar by an amount that depends on its state, and hidden
  // it covers nothing. Its state therefore has to be set before the crumbs are laid out, as
  // BreadCrumb_setPath and the crumb taps do.
  if (b->sortBy != nullptr) {
    if (b->sortBy->state == SortBy_Expanded) available -= b->sortByWidth;
    else if (b->sortBy->state == SortBy_Shrunk) available -= b->sortByShrunkWidth;
  }
  // This is the furthest left the strip may go, and it is never positive: with 150 available and a
  // length of 200 it is -50, which brings the last crumb's end into view. When everything fits it
  // is 0. Dragging clamps to the same value.
  b->stripMinimumX = available - length < 0 ? available - length : 0;
  int32_t sx = 0, sy = 0;
  e = UE2Control_getPosition(UE2Control_from(b->strip), &sx, &sy);
  if (e == nullptr) e = slide(b, &b->stripSlide, UE2Control_from(b->strip), sx, b->stripMinimumX);
  return e;
}

// Measures text as one crumb line: the width of an auto-sized
// "panel.breadCrumbAutosizeLabel" holding it.
UE2Error *measure(UE2Label *label, const char *text, int32_t *width) {
  *width = 0;
  int32_t h = 0;
  // The label must already size itself to its text, which setTextAndAutosize arranges; otherwise
  // the width read back would not follow the text.
  UE2Error *e = UE2Label_setText(label, text);
  if (e == nullptr) e = UE2Label_getDimensions(label, width, &h);
  return e;
}

// The start of the character before end (end > 0): UTF-8 continuation
// bytes are stepped over.
size_t previousCharacter(const char *text, size_t end) {
  // Needs end above 0, since end - 1 would wrap. For the bytes 61 C3 A9 and end 3 it steps from A9
  // back to C3 and answers 1, the start of the two-byte character.
  size_t i = end - 1;
  while (i > 0 && ((unsigned char)text[i] & 0xC0) == 0x80) i--;
  return i;
}

// A title too wide for room: the longest head that ends on a character
// boundary and fits with an ellipsis after it (a new string in *out).
UE2Error *cutTitle(UE2Application *application, UE2Label *label, const char *text, int32_t room, char **out) {
  static const char Ellipsis[] = "\xE2\x80\xA6";
  size_t n = strlen(text);
  // The size of Ellipsis includes its final zero, so the buffer holds the whole text, the ellipsis
  // and the terminator even when nothing is cut.
  char *candidate = (char *)UE2Mem_malloc(n + sizeof Ellipsis);
  if (candidate == nullptr) return Blades_noMemory(application);
  // Binary search over byte lengths, each rounded down to a boundary.
  size_t low = 0, high = n, best = 0;
  UE2Error *e = nullptr;
  // The search relies on a longer head never measuring narrower. The answer is kept apart in best,
  // which stays 0 when no head fits, and the title then becomes the ellipsis alone.
  while (low <= high && e == nullptr) {
    size_t mid = low + (high - low) / 2;
    size_t cut = mid;
    // Passing cut + 1 makes the search start at the byte cut itself and move back to the start of
    // the character it lies in. A cut at n is already a boundary and is left alone.
    if (cut > 0 && cut < n && ((unsigned char)text[cut] & 0xC0) == 0x80) cut = previousCharacter(text, cut + 1);
    memcpy(candidate, text, cut);
    memcpy(candidate + cut, Ellipsis, sizeof Ellipsis);
    int32_t w = 0;
    e = measure(label, candidate, &w);
    if (e != nullptr) break;
    if (w <= room) {
      if (cut > best) best = cut;
      // The bounds move by mid and not by the rounded cut; moving by cut could test the same
      // character again and never end.
      low = mid + 1;
    } else {
      // The lengths are unsigned, so high = mid - 1 would wrap to a huge value at 0.
      if (mid == 0) break;
      high = mid - 1;
    }
  }
  if (e != nullptr) {
    UE2Mem_free(candidate);
    return e;
  }
  // The buffer still holds the last head tried, which may have been too wide, so the best one is
  // written again.
  memcpy(candidate, text, best);
  memcpy(candidate + best, Ellipsis, sizeof Ellipsis);
  *out = candidate;
  return nullptr;
}

// Gives crumb index its text and a width to match: the text's width and the
// margins, raised to the minimum and cut to the maximum. A title wider than
// the maximum is cut between characters and ends in an ellipsis.
UE2Error *setTextAndAutosize(BreadCrumb *b, uint32_t index, const char *text) {
  if (b == nullptr || text == nullptr)
    return Blades_error(applicationOf(b), "Breadcrumb setTextAndAutosize invalid params");
  // Crumb 0 is the drive crumb and has no text. The upper bound means that addButton has to raise
  // the level count before it calls this.
  if (index < 1 || index > b->levels) return Blades_error(b->application, "Breadcrumb setTextAndAutosize out of range");
  // The model's two dummy entries serve as pairs of numbers: "width" and "height" hold the left
  // and right margins in one, and the minimum and maximum width in the other.
  int32_t left = UE2Application_modelInt(b->application, "dummy.breadCrumbMargins", "width");
  int32_t right = UE2Application_modelInt(b->application, "dummy.breadCrumbMargins", "height");
  int32_t minimum = UE2Application_modelInt(b->application, "dummy.breadCrumbMinMaxWidth", "width");
  int32_t maximum = UE2Application_modelInt(b->application, "dummy.breadCrumbMinMaxWidth", "height");
  UE2Label *label = nullptr;
  char *cut = nullptr;
  int32_t measured = 0;
  UE2Error *e = UE2Label_create(b->application, "panel.breadCrumbAutosizeLabel", 0, 0, 0, &label);
  if (e == nullptr) e = UE2Label_setAutoSize(label, 1);
  if (e == nullptr) e = measure(label, text, &measured);
  // With margins of 10 and 10, a minimum of 60 and a maximum of 150, a text of 20 needs 40 and
  // gets 60. A text of 200 needs 220, gets 150, and its title is cut to the remaining 130.
  int32_t needed = left + right + measured;
  int32_t width = needed < minimum ? minimum : needed;
  if (width > maximum) width = maximum;
  // Only a title that itself needs more than the maximum is cut.
  if (e == nullptr && needed > maximum) e = cutTitle(b->application, label, text, maximum - left - right, &cut);
  UE2TextField *crumb = b->crumbs[index];
  if (e == nullptr) e = UE2TextField_setMargins(crumb, left, right, 0, 0);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(crumb), width, b->barHeight);
  if (e == nullptr) e = UE2TextField_setText(crumb, cut != nullptr ? cut : text);
  UE2Mem_free(cut);
  // The measuring label is never added to a panel; it exists for this one call and goes on success
  // and failure alike.
  UE2Label_destroy(label);
  return e;
}

// Declared ahead because prepareCrumb and createButtons attach the first two, while their bodies
// need the shrinking and reset functions that come further down.
void crumbMouseHandler(uintptr_t, uintptr_t control, uintptr_t kind, uintptr_t event, void *data);
void driveButtonHandler(uintptr_t, uintptr_t control, uintptr_t kind, uintptr_t event, void *data);
void homeButtonHandler(uintptr_t, uintptr_t control, uintptr_t kind, uintptr_t event, void *data);

// What every level crumb takes: no editing, centred one-line text cut with
// an ellipsis, and the crumb handler.
UE2Error *prepareCrumb(BreadCrumb *b, UE2TextField *crumb) {
  UE2Error *e = UE2TextField_setEditMode(crumb, 0);
  if (e == nullptr) e = UE2TextField_setTextProperties(crumb, 3, 5, 4, 2, 0);
  // The handler is given only b, so it finds the level by comparing the control with the crumb
  // array. The record therefore has to outlive its crumbs.
  if (e == nullptr) e = UE2Control_setOnMouseHandler(UE2Control_from(crumb), crumbMouseHandler, b, CrumbKinds);
  return e;
}

// Builds the drive crumb and crumbs 1..n from the display path or the
// caller's texts; nothing at all without levels.
UE2Error *createButtons(BreadCrumb *b) {
  if (b == nullptr) return Blades_error(nullptr, "BreadCrumb_createButtons Context is NULL");
  // The caller sets the level count before calling; this function only reads it.
  uint32_t n = b->levels;
  if (n == 0) return nullptr;
  // There is one slot more than there are levels, because slot 0 is the drive crumb. The array
  // starts zeroed so that destroyButtons can skip crumbs that were not made when a step fails
  // halfway.
  b->crumbs = (UE2TextField **)UE2Mem_calloc(n + 1, sizeof *b->crumbs);
  if (b->crumbs == nullptr) return Blades_error(b->application, "BreadCrumb_createButtons calloc failed");
  UE2Error *e = UE2Control_setBackground(UE2Control_from(b->strip), nullptr);
  // Goes from the last crumb to the first, which is also the order in which they join the strip.
  // The counter is unsigned and stops at 1, so it does not wrap.
  for (uint32_t c = n; e == nullptr && c >= 1; c--) {
    e = makeCrumb(b->application, c == n ? styleOfLast(b) : StylePrevious, &b->crumbs[c]);
    char *level = b->displayPath != nullptr ? getDirLevel(c - 1, b->displayPath) : nullptr;
    // The display path comes before the caller's texts, and both are indexed from 0 while crumbs
    // count from 1. With neither, the crumb keeps the size its style gave it.
    const char *text = level != nullptr ? level : b->texts != nullptr ? b->texts[c - 1] : nullptr;
    if (e == nullptr && text != nullptr) e = setTextAndAutosize(b, c, text);
    UE2Mem_free(level);
    if (e == nullptr) e = UE2Panel_addControl(b->strip, UE2Control_from(b->crumbs[c]));
  }
  if (e == nullptr) e = makeCrumb(b->application, StylePrevious, &b->crumbs[0]);
  // The drive crumb goes into the clip panel and not the strip, so it stays put while the other
  // crumbs are dragged.
  if (e == nullptr) e = UE2Panel_addControl(b->clipPanel, UE2Control_from(b->crumbs[0]));
  if (e == nullptr) e = UE2Control_positionBelow(UE2Control_from(b->crumbs[0]), nullptr);
  if (e == nullptr) e = layoutCrumbs(b, true);
  if (e == nullptr) e = UE2TextField_setEditMode(b->crumbs[0], 0);
  if (e == nullptr) e = UE2Control_setOnMouseHandler(UE2Control_from(b->crumbs[0]), driveButtonHandler, b, ButtonKinds);
  for (uint32_t c = 1; e == nullptr && c <= n; c++) e = prepareCrumb(b, b->crumbs[c]);
  return e;
}

// Takes every crumb down (the drive crumb too) with both slides.
void destroyButtons(BreadCrumb *b) {
  // The slides go first because they refer to crumbs that are destroyed below.
  UE2Animation_release(&b->lastCrumbSlide);
  UE2Animation_release(&b->stripSlide);
  if (b->crumbs != nullptr) {
    // The level count is the only record of how long the array is, so both are reset together at
    // the end. Each crumb has to be taken from the panel it was added to: the clip panel for crumb
    // 0, the strip for the others.
    for (uint32_t i = 0; i <= b->levels; i++) {
      if (b->crumbs[i] == nullptr) continue;
      UE2Error_report(UE2Panel_removeControl(i == 0 ? b->clipPanel : b->strip, UE2Control_from(b->crumbs[i])));
      UE2TextField_destroy(b->crumbs[i]);
    }
    UE2Mem_free(b->crumbs);
    b->crumbs = nullptr;
  }
  b->levels = 0;
}

// Adds crumb n + 1 of kind with text, styling the one before it "previous".
UE2Error *addButton(BreadCrumb *b, int kind, const char *text) {
  // With 2 levels this asks for 4 slots: the drive crumb, the two crumbs there and the new one.
  UE2TextField **grown = (UE2TextField **)UE2Mem_realloc(b->crumbs, (b->levels + 2) * sizeof *grown);
  if (grown == nullptr) return Blades_error(b->application, "BreadCrumb_addButton UE2Mem_realloc failed");
  // Stored at once, because realloc may have moved the array and the old pointer is then no longer
  // valid.
  b->crumbs = grown;
  uint32_t index = b->levels + 1;
  b->crumbs[index] = nullptr;
  const char *style = kind == CrumbByFileType ? BreadCrumb_finalStyle(b->fileType)
                      : kind == CrumbCurrent  ? StyleCurrent
                                              : StylePrevious;
  UE2Error *e = makeCrumb(b->application, style, &b->crumbs[index]);
  if (e != nullptr) return e;
  // Raised only once the crumb exists, so a failure above leaves count and array in step, and
  // before the text is set, because setTextAndAutosize checks the index against it.
  b->levels = index;
  // When the new crumb is the first, the one before it is the drive crumb, which already wears the
  // previous style.
  if (index > 1) e = restyle(b->application, UE2Control_from(b->crumbs[index - 1]), StylePrevious);
  if (e == nullptr && text != nullptr) e = setTextAndAutosize(b, index, text);
  if (e == nullptr) e = UE2Panel_addControl(b->strip, UE2Control_from(b->crumbs[index]));
  if (e == nullptr) e = UE2Control_positionAbove(UE2Control_from(b->crumbs[index]), nullptr);
  if (e == nullptr) e = prepareCrumb(b, b->crumbs[index]);
  if (e == nullptr) e = layoutCrumbs(b, true);
  return e;
}

// Removes crumbs k + 1..n and makes crumb k the current one.
void destroyButtonsByIndex(BreadCrumb *b, uint32_t k) {
  // Lasts until the function returns, so the removals, the new style and the layout fall under one
  // hold.
  Blades_RedrawHold hold(b->application);
  // Goes from the end so that the count names the last living crumb at every step. The array keeps
  // its size; addButton sizes it anew from the count.
  while (b->levels > k) {
    uint32_t j = b->levels;
    UE2Error_report(UE2Panel_removeControl(b->strip, UE2Control_from(b->crumbs[j])));
    UE2TextField_destroy(b->crumbs[j]);
    b->crumbs[j] = nullptr;
    b->levels--;
  }
  if (b->crumbs != nullptr) UE2Error_report(restyle(b->application, UE2Control_from(b->crumbs[k]), StyleCurrent));
  // With the file's crumb gone, the type falls back to its plain form, so that styleOfLast no
  // longer picks a style by file type.
  if (b->type == BreadCrumb_TextsFileType) b->type = BreadCrumb_Texts;
  if (b->type == BreadCrumb_Document) b->type = BreadCrumb_Folder;
  if (b->crumbs != nullptr) UE2Error_report(layoutCrumbs(b, false));
}

void animShrinkCallback(uintptr_t, uintptr_t animation, uintptr_t event, void *data) {
  BreadCrumb *b = (BreadCrumb *)data;
  if (b == nullptr || (event != 2 && event != 3) || (UE2Animation *)animation != b->shrink) return;
  // The animation is let go before the crumbs it moves are destroyed.
  UE2Animation_release(&b->shrink);
  if (b->pendingShrink >= 0) destroyButtonsByIndex(b, (uint32_t)b->pendingShrink);
  b->pendingShrink = -1;
}

// Slides crumbs k + 1..n in under crumb k, fading them, then removes them.
UE2Error *shrinkCrumbs(BreadCrumb *b, uint32_t k) {
  UE2Animation_release(&b->shrink);
  if (b->crumbs == nullptr || k > b->levels) return nullptr;
  // Set before the start because animShrinkCallback reads it to learn which crumb stays; -1 means
  // that nothing is pending.
  b->pendingShrink = (int32_t)k;
  int32_t wk = 0, hk = 0, xk = 0, yk = 0;
  UE2Error *e = UE2Control_getDimensions(UE2Control_from(b->crumbs[k]), &wk, &hk);
  if (e == nullptr) e = UE2Control_getPosition(UE2Control_from(b->crumbs[k]), &xk, &yk);
  UE2Animation *all = nullptr;
  for (uint32_t j = b->levels; e == nullptr && j > k; j--) {
    UE2Control *c = UE2Control_from(b->crumbs[j]);
    int32_t wj = 0, hj = 0, xj = 0, yj = 0;
    e = UE2Control_getDimensions(c, &wj, &hj);
    if (e == nullptr) e = UE2Control_getPosition(c, &xj, &yj);
    // The target lines up the right edges. With crumb k at 30 and 100 wide, a crumb of 80 moves to
    // 50, and both end at 130. The slide and the fade each last 200 ms and join one concurrent
    // animation, so a single callback ends them all.
    if (e == nullptr)
      e = AnimHelper_addPropertyAnim(b->application, c, PropertyX, xj, xk + wk - wj, 0, 4, 200,
                                     AnimHelper_Concurrent, &all);
    if (e == nullptr)
      e = AnimHelper_addPropertyAnim(b->application, c, PropertyAlpha, 255, 0, 0, 12, 200, AnimHelper_Concurrent,
                                     &all);
  }
  if (e != nullptr) {
    UE2Animation_destroy(all);
    b->pendingShrink = -1;
    return e;
  }
  // This happens when k is already the last level, so the loop above added no animation.
  if (all == nullptr) {
    // Nothing to take away: crumb k simply becomes the current one.
    destroyButtonsByIndex(b, k);
    b->pendingShrink = -1;
    return nullptr;
  }
  // While this slot is filled the tap handlers return early, and it is filled before the start
  // because the callback acts only on the animation found here.
  b->shrink = all;
  e = UE2Animation_start(all, animShrinkCallback, b);
  if (e != nullptr && b->shrink == all) {
    b->shrink = nullptr;
    UE2Animation_destroy(all);
    b->pendingShrink = -1;
  }
  return e;
}

// The top level: no crumbs, no location.
UE2Error *setBreadCrumbsTopDir(BreadCrumb *b) {
  UE2Error *e = UE2Control_setPosition(UE2Control_from(b->strip), 0, 0);
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(b->indentPanel), 0, 0);
  // Runs even when a step above failed, so the old crumbs and the old location are cleared in any
  // case.
  destroyButtons(b);
  UE2Mem_free(b->url);
  UE2Mem_free(b->displayPath);
  // With no address and no display path, the next BreadCrumb_setPath finds nothing to compare with
  // and builds its crumbs from scratch.
  b->url = b->displayPath = nullptr;
  const char *style = b->app != nullptr && b->app->blades->screenHeight < b->app->blades->screenWidth
                          ? "panel.breadCrumbLandscape"
                          : "panel.breadCrumb";
  if (e == nullptr) e = UE2Control_applyStyle(UE2Control_from(b->strip), style);
  // The strip and the indent panel stop short of the shrunk sort-by when the dashboard is in use,
  // while the clip panel keeps the full room.
  int32_t reserve = b->app != nullptr && b->app->explorer->explorerDashboard ? b->sortByShrunkWidth : 0;
  int32_t room = b->barWidth - b->crumbsLeft;
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(b->strip), room - reserve, b->barHeight);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(b->indentPanel), room - reserve, b->barHeight);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(b->clipPanel), room, b->barHeight);
  b->type = BreadCrumb_TopLevel;
  return e;
}

// During a shrink the level count still includes the crumbs on their way out, so a tap measured
// against it would be wrong; the tap handlers ask here first.
bool shrinkRunning(BreadCrumb *b) { return b->shrink != nullptr; }

void crumbMouseHandler(uintptr_t, uintptr_t control, uintptr_t kind, uintptr_t event, void *data) {
  BreadCrumb *b = (BreadCrumb *)data;
  if (b == nullptr || b->clickHandler == nullptr || control == 0 || shrinkRunning(b)) return;
  // 1 is the tap, 64 the start of a drag and 128 the drag, which together make the 193 the crumbs
  // register for.
  if (kind != 1 && kind != 64 && kind != 128) return;
  const ControlEvent_Pointer *p = (const ControlEvent_Pointer *)event;
  // Only differences of this sum are used, between one drag event and the one before.
  int32_t px = p != nullptr ? p->words[0] + p->words[2] : 0;
  if (kind == 64) {
    b->dragX = px;
    return;
  }
  if (kind == 128) {
    int32_t sx = 0, sy = 0;
    if (UE2Error *e = UE2Control_getPosition(UE2Control_from(b->strip), &sx, &sy)) {
      UE2Error_report(e);
      return;
    }
    // Each event adds the movement since the last one and is then clamped between stripMinimumX
    // and 0. With a minimum of -50, a strip at -40 moved by -20 stops at -50; when all crumbs fit
    // the minimum is 0 and the strip stays where it is.
    int32_t x = sx + (px - b->dragX);
    if (x > 0) x = 0;
    if (x < b->stripMinimumX) x = b->stripMinimumX;
    b->dragX = px;
    UE2Error_report(UE2Control_setPosition(UE2Control_from(b->strip), x, sy));
    return;
  }
  uint32_t k = 0;
  // The last crumb is left out because it is the present location. A tap on it leaves k at 0 and
  // ends below without calling the handler.
  for (uint32_t i = 1; i < b->levels; i++)
    if (UE2Control_equals(UE2Control_from(b->crumbs[i]), (UE2Control *)control)) k = i;
  if (k == 0 || b->url == nullptr) return;
  // The location and the path the crumbs show both go back to level k, so
  // that a later tap measures from where the bar now is.
  int up = (int)(b->levels - k);
  // With 4 levels and a tap on crumb 2, both strings lose their last 2 components.
  char *url = cutLevels(b->url, up);
  char *path = cutLevels(b->displayPath, up);
  // Nothing has been changed yet, so running out of memory leaves the bar as it was.
  if (url == nullptr) {
    UE2Mem_free(path);
    return;
  }
  // Comes before the shrink because the layout that follows it reads the sort-by's state.
  updateSortByState(b, url);
  UE2Error_report(shrinkCrumbs(b, k));
  UE2Mem_free(b->url);
  b->url = url;
  if (path != nullptr) {
    UE2Mem_free(b->displayPath);
    b->displayPath = path;
  }
  // Called last, when the record already holds the new address, so a handler that passes this
  // address to BreadCrumb_setPath meets the early return for an unchanged location. The string
  // stays the property of the record.
  b->clickHandler(b, (int32_t)k, b->url, b->handlerUserData);
}

void driveButtonHandler(uintptr_t, uintptr_t, uintptr_t kind, uintptr_t, void *data) {
  BreadCrumb *b = (BreadCrumb *)data;
  if (b == nullptr || (kind != 1 && kind != 8) || shrinkRunning(b)) return;
  // Remembered as well as applied below, because a later show at the top level restores the
  // sort-by from this field.
  b->topLevelSortByState = SortBy_Shrunk;
  UE2Error_report(setBreadCrumbsTopDir(b));
  if (b->sortBy != nullptr) {
    UE2Error *e = SortBy_setState(b->sortBy, SortBy_Shrunk, 1);
    if (e != nullptr) {
      UE2Error_report(e);
      return;
    }
  }
  // Level 0 stands for the drive crumb and goes with the home address. It is not reported when the
  // sort-by refused its new state above.
  if (b->clickHandler != nullptr) b->clickHandler(b, 0, HomeUrl, b->handlerUserData);
}

void homeButtonHandler(uintptr_t, uintptr_t, uintptr_t kind, uintptr_t, void *data) {
  BreadCrumb *b = (BreadCrumb *)data;
  // The button registers for two kinds but only the tap counts here. Unlike the drive crumb, it
  // leaves the sort-by's state alone.
  if (b == nullptr || kind != 1 || shrinkRunning(b)) return;
  UE2Error_report(setBreadCrumbsTopDir(b));
  if (b->clickHandler != nullptr) b->clickHandler(b, -1, HomeUrl, b->handlerUserData);
}

// The sort-by's choice: the explorer's query order, then the folder listed
// again.
void sortByCallback(SortBy *, int32_t value, void *data) {
  BreadCrumb *b = (BreadCrumb *)data;
  if (b == nullptr || b->app == nullptr) return;
  int32_t order = 0, transition = 4;
  // An unknown value leaves the query order unchanged, yet the folder is still listed again, with
  // transition 4.
  if (BreadCrumb_sortOrder(value, &order, &transition))
    UE2Error_report(UE2FileViewerExplorer_setQuerySortOrder(b->app, order));
  char *cwd = nullptr;
  UE2Error *e = UE2FileViewerExplorer_getCwd(b->app, &cwd);
  // The current folder is fetched only to learn whether there is one; the listing itself is asked
  // for through the "last" address.
  if (e == nullptr && cwd != nullptr)
    e = UE2FileViewerExplorer_changeCwd(b->app, 2, transition, "file://last/", nullptr, nullptr);
  UE2Error_report(e);
  UE2Mem_free(cwd);
}

// The end of a show or hide: the sort-by settles for what the bar shows.
void animBreadcrumbTransCallback(uintptr_t, uintptr_t animation, uintptr_t event, void *data) {
  BreadCrumb *b = (BreadCrumb *)data;
  if (b == nullptr || (event != 2 && event != 3) || (UE2Animation *)animation != b->showHide) return;
  UE2Animation_release(&b->showHide);
  // Hidden, the bar is out of sight; its panel across the screen would still
  // take the taps meant for what lies under it. The next animation shows it.
  if (b->transitionDirection == BreadCrumb_Hide && b->masterPanel != nullptr)
    UE2Error_report(UE2Control_setVisible(UE2Control_from(b->masterPanel), 0));
  if (b->sortBy == nullptr) {
    b->transitionDirection = 0;
    return;
  }
  int32_t state = SortBy_Hidden;
  if (b->transitionDirection == BreadCrumb_Show) {
    // Chosen by what the bar shows now and not by what it showed when it was hidden. A document
    // falls to the default and keeps the sort-by hidden.
    switch (b->type) {
    case BreadCrumb_TopLevel: state = b->topLevelSortByState; break;
    case BreadCrumb_Texts:
    case BreadCrumb_TextsFileType: state = isTablet(b) ? SortBy_Expanded : SortBy_Shrunk; break;
    case BreadCrumb_Folder: state = sortByStateFor(b, b->url); break;
    default: state = SortBy_Hidden; break;
    }
  }
  UE2Error *e = SortBy_setState(b->sortBy, state, 1);
  // The direction is cleared only when the sort-by took its state.
  if (e == nullptr) b->transitionDirection = 0;
  UE2Error_report(e);
}

// A failure after the record exists: everything built goes.
UE2Error *failed(BreadCrumb *b, UE2Error *e) {
  // BreadCrumb_create sets *out only at its very end, so on failure the caller is left with null
  // and never sees a half-built record.
  BreadCrumb_destroy(b);
  return e;
}

UE2Error *makePanel(BreadCrumb *b, const char *style, UE2Panel **out, bool clearBackground, bool passive) {
  UE2Error *e = UE2Panel_create(b->application, style, 0, 0, 0, out);
  if (e == nullptr && clearBackground) e = UE2Control_setBackground(UE2Control_from(*out), nullptr);
  if (e == nullptr && passive) e = UE2Control_setInteractionStyle(UE2Control_from(*out), 0);
  return e;
}

} // namespace

const char *BreadCrumb_finalStyle(int32_t fileType) {
  // The whole value is compared, so zero, as before any BreadCrumb_setFileType, and a value with
  // several bits set both get the unknown style.
  switch (fileType) {
  case 0x10000: return "panel.breadCrumbFinalIMG";
  case 0x100000: return "panel.breadCrumbFinalTXT";
  case 0x200000: return "panel.breadCrumbFinalXLS";
  case 0x400000: return "panel.breadCrumbFinalDOC";
  case 0x800000: return "panel.breadCrumbFinalPPT";
  case 0x1000000: return "panel.breadCrumbFinalPDF";
  default: return "panel.breadCrumbFinalUNKNOWN";
  }
}

int BreadCrumb_sortOrder(int32_t value, int32_t *order, int32_t *transition) {
  static const int32_t Orders[8] = {0, 1, 4, 5, 6, 7, 3, 2};
  static const int32_t Transitions[8] = {4, 3, 4, 3, 4, 3, 3, 4};
  // The choice is an index into both tables: 2 gives order 4 with transition 4, and 6 gives order
  // 3 with transition 3. Outside 0 to 7 the answers are order 0, transition 4 and a result of 0.
  // Either output may be null.
  bool known = value >= 0 && value < 8;
  if (order != nullptr) *order = known ? Orders[value] : 0;
  if (transition != nullptr) *transition = known ? Transitions[value] : 4;
  return known ? 1 : 0;
}

UE2Error *BreadCrumb_create(UE2Application *application, int32_t type, int32_t hidden, uint32_t levels,
                            const char *const *texts, const char *url, BreadCrumb **out) {
  if (out != nullptr) *out = nullptr;
  // The casts to unsigned here and in the type check below refuse negative values together with
  // those that are too large.
  if (application == nullptr || out == nullptr || (uint32_t)hidden > 1) return bcInvalid(application, "BreadCrumb_create");
  if ((uint32_t)type > BreadCrumb_Document) return Blades_error(application, "BreadCrumb_create invalid type");
  BreadCrumb *b = (BreadCrumb *)Pal_Mem_calloc(1, sizeof *b);
  if (b == nullptr) return Blades_error(application, "BreadCrumb_create breadCrumb calloc failed");
  b->application = application;
  b->app = Explorer_hostOf(application);
  b->type = type;
  UE2Error *e = nullptr;
  if (type == BreadCrumb_Texts || type == BreadCrumb_TextsFileType) {
    b->levels = levels;
    // The array is kept by pointer and not copied, so it has to stay valid for as long as crumbs
    // may be built from it, and it needs at least levels entries.
    b->texts = texts;
  } else if ((type == BreadCrumb_Folder || type == BreadCrumb_Document) && url != nullptr) {
    b->url = UE2String_duplicate(url);
    if (b->url == nullptr) return failed(b, Blades_noMemory(application));
    int kind = 0;
    e = UE2FileViewerExplorer_getDisplayName(b->app, url, nullptr, &kind, &b->displayPath);
    if (e != nullptr) return failed(b, e);
    b->levels = countDirLevels(b->displayPath);
  }
  // The zeroed record would otherwise name level 0 as a pending shrink.
  b->pendingShrink = -1;
  b->overlap = UE2Application_modelInt(application, "dummy.breadCrumbOverlap", "width");
  b->paddingX = UE2Application_modelInt(application, "dummy.breadCrumb.padding", "width");
  b->paddingY = UE2Application_modelInt(application, "dummy.breadCrumb.padding", "height");
  b->clipIndent = UE2Application_modelInt(application, "dummy.breadCrumb.clipIndent", "width");
  b->gap = UE2Application_modelInt(application, "dummy.breadCrumb.gap", "width");
  b->driveCrumbWidth = UE2Application_modelInt(application, "dummy.breadCrumb.driveIconCrumb", "width");
  int32_t screenWidth = b->app != nullptr ? b->app->blades->screenWidth : 0;
  int32_t screenHeight = b->app != nullptr ? b->app->blades->screenHeight : 0;
  const char *barStyle = screenHeight < screenWidth ? "panel.breadCrumbLandscape" : "panel.breadCrumb";

  e = makePanel(b, "panel.breadCrumb.master", &b->masterPanel, false, false);
  if (e == nullptr) e = makePanel(b, barStyle, &b->barPanel, true, true);
  if (e == nullptr) e = UE2Panel_addControl(b->masterPanel, UE2Control_from(b->barPanel));
  if (e == nullptr) e = makePanel(b, barStyle, &b->strip, false, false);
  if (e == nullptr) e = makePanel(b, barStyle, &b->indentPanel, true, true);
  if (e == nullptr) e = makePanel(b, barStyle, &b->clipPanel, true, false);
  // Only the height read here lasts; the width is replaced below by the screen's width less the
  // padding on both sides.
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(b->barPanel), &b->barWidth, &b->barHeight);
  int32_t mw = 0, mh = 0;
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(b->masterPanel), &mw, &mh);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(b->masterPanel), screenWidth, mh);
  b->barWidth = screenWidth - 2 * b->paddingX;
  if (e == nullptr && b->app != nullptr && b->app->explorer->explorerDashboard) {
    e = SortBy_create(application, 0, SortBy_Hidden, sortByCallback, b, &b->sortBy);
    int32_t h = 0;
    // The sort-by's sizes are fetched before the crumbs are built, because layoutCrumbs takes them
    // off the available width.
    if (e == nullptr) e = SortBy_getDimensions(b->sortBy, &b->sortByWidth, &b->sortByHeight);
    if (e == nullptr) e = SortBy_getShrunkDimensions(b->sortBy, &b->sortByShrunkWidth, &h);
  }
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(b->barPanel), b->barWidth, b->barHeight);
  int32_t barY = b->paddingY;
  // A hidden bar starts transparent and one bar height above the top, exactly where a hide
  // animation ends, so a later show moves it from there and a hide finds nothing to do.
  if (e == nullptr && hidden) {
    e = UE2Control_setAlpha(UE2Control_from(b->barPanel), 0);
    barY = -b->barHeight;
  }
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(b->barPanel), b->paddingX, barY);
  if (e == nullptr) e = UE2Button_create(application, "button.breadCrumbHomeButton", 0, 0, 0, &b->homeButton);
  if (e == nullptr) e = UE2Control_setOnMouseHandler(UE2Control_from(b->homeButton), homeButtonHandler, b, ButtonKinds);
  if (e == nullptr) e = makePanel(b, "panel.breadCrumb.homeIcon", &b->homeIconPanel, false, false);
  if (e == nullptr) e = makeImage(application, "image.breadCrumbHomeIcon", &b->homeIcon);
  int32_t hw = 0, hh = 0;
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(b->homeIconPanel), &hw, &hh);
  b->crumbsLeft = hw + b->gap;
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(b->clipPanel), b->crumbsLeft, 0);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(b->clipPanel), b->barWidth - b->crumbsLeft, b->barHeight);
  // Has to follow the lines that set the bar's width, the indent and crumbsLeft, since laying out
  // the crumbs uses all three.
  if (e == nullptr) e = createButtons(b);
  if (e == nullptr) e = makeImage(application, "image.breadCrumbDriveIcon", &b->driveIcon);
  if (e == nullptr) e = UE2Panel_addControl(b->barPanel, UE2Control_from(b->clipPanel));
  if (e == nullptr) e = UE2Panel_addControl(b->barPanel, UE2Control_from(b->homeIconPanel));
  if (e == nullptr) e = UE2Panel_addControl(b->clipPanel, UE2Control_from(b->indentPanel));
  if (e == nullptr) e = UE2Panel_addControl(b->clipPanel, UE2Control_from(b->driveIcon));
  if (e == nullptr) e = UE2Control_positionBelow(UE2Control_from(b->driveIcon), nullptr);
  if (e == nullptr) e = UE2Panel_addControl(b->indentPanel, UE2Control_from(b->strip));
  if (e == nullptr) e = UE2Panel_addControl(b->homeIconPanel, UE2Control_from(b->homeButton));
  if (e == nullptr) e = UE2Panel_addControl(b->homeIconPanel, UE2Control_from(b->homeIcon));
  if (e == nullptr) e = makeImage(application, "image.breadCrumb.corners", &b->corners);
  if (e == nullptr) e = UE2Panel_addControl(b->barPanel, UE2Control_from(b->corners));
  if (e == nullptr && b->sortBy != nullptr) {
    if (isTablet(b)) {
      b->topLevelSortByState = SortBy_Shrunk;
      e = SortBy_setPosition(b->sortBy, screenWidth - b->sortByWidth, b->paddingY);
    } else {
      b->topLevelSortByState = SortBy_Expanded;
      e = SortBy_setPosition(b->sortBy, b->paddingX + b->crumbsLeft, b->paddingY);
      // Makes the sort-by reach the right edge of the screen. With a screen of 480, padding 10 and
      // crumbsLeft 60, the bar is 460 wide, the sort-by starts at 70 and is 410 wide, which ends
      // at 480.
      int32_t w = b->barWidth + b->paddingX - b->crumbsLeft;
      if (e == nullptr) e = SortBy_setDimensions(b->sortBy, w, b->sortByHeight);
      if (e == nullptr) b->sortByWidth = w;
    }
    // It joins the master panel and not the bar, so it does not slide and fade with the bar; its
    // own states show and hide it.
    if (e == nullptr) e = SortBy_addToPanel(b->masterPanel, b->sortBy);
  }
  if (e != nullptr) return failed(b, e);
  *out = b;
  return nullptr;
}

void BreadCrumb_destroy(BreadCrumb *b) {
  if (b == nullptr) return;
  // First, because the crumbs are removed from the strip and the clip panel, which must still
  // exist.
  destroyButtons(b);
  UE2Animation_release(&b->showHide);
  UE2Animation_release(&b->shrink);
  UE2Image_destroy(b->corners);
  UE2Panel_destroy(b->strip);
  UE2Panel_destroy(b->indentPanel);
  UE2Panel_destroy(b->clipPanel);
  UE2Image_destroy(b->driveIcon);
  UE2Panel_destroy(b->homeIconPanel);
  UE2Image_destroy(b->homeIcon);
  UE2Panel_destroy(b->barPanel);
  UE2Panel_destroy(b->masterPanel);
  UE2Button_destroy(b->homeButton);
  SortBy_destroy(b->sortBy);
  UE2Mem_free(b->displayPath);
  UE2Mem_free(b->url);
  // The record came from the Pal allocator and its two strings from the UE2 one, so each goes back
  // to its own. The caller's texts are not freed here.
  Pal_Mem_free(b);
}

UE2Error *BreadCrumb_setPath(BreadCrumb *b, int32_t, const char *url, const char *documentName) {
  if (b == nullptr || url == nullptr) return bcInvalid(applicationOf(b), "BreadCrumb_setPath");
  UE2Error *e = UE2Control_setVisible(UE2Control_from(b->clipPanel), strcmp(url, RecentUrl) != 0);
  if (e != nullptr) return e;
  if (strcmp(url, HomeUrl) == 0) return setBreadCrumbsTopDir(b);
  // The comparison is with the stored address, which for kinds 6 and 16 below is a root and not
  // the address that was passed in. On a match nothing changes, whatever the document name.
  if (b->url != nullptr && FilePath_compare(url, b->url)) return nullptr;

  Blades_RedrawHold hold(b->application);
  updateSortByState(b, url);
  if (documentName != nullptr) {
    if (b->sortBy != nullptr) e = SortBy_setState(b->sortBy, SortBy_Hidden, 1);
    b->type = BreadCrumb_Document;
  } else {
    b->type = BreadCrumb_Folder;
  }
  int kind = 0;
  char *path = nullptr;
  if (e == nullptr) e = UE2FileViewerExplorer_getDisplayName(b->app, url, documentName, &kind, &path);
  if (e != nullptr) {
    UE2Mem_free(path);
    return e;
  }
  // Decided before the old display path is replaced. From "/a/b" to "/a/b/c/d" two crumbs are
  // added, from "/a/b/c/d" to "/a" three are shrunk away, and from "/a/b" to "/x" the bar is
  // rebuilt.
  bool incremental = b->levels > 0 && b->displayPath != nullptr && path != nullptr &&
                     (holds(b->displayPath, path) || holds(path, b->displayPath));
  char *location = nullptr;
  if (kind == 6) location = UE2String_duplicate(TemplatesUrl);
  else if (kind == 16 && b->app != nullptr && b->app->explorer->visualExplorer != nullptr)
    location = VisualExplorer_googleDocsRoot(b->app->explorer->visualExplorer);
  else location = UE2String_duplicate(url);
  // The record still holds its old address and path here. On success it owns the new string and
  // frees it with UE2Mem_free, whichever branch made it.
  if (location == nullptr) {
    UE2Mem_free(path);
    return Blades_noMemory(b->application);
  }
  UE2Mem_free(b->url);
  b->url = location;
  UE2Mem_free(b->displayPath);
  b->displayPath = path;
  uint32_t m = countDirLevels(path);

  if (!incremental) {
    destroyButtons(b);
    // Set after destroyButtons, which resets the count to 0, and before createButtons, which reads
    // it.
    b->levels = m;
    e = createButtons(b);
  } else if (m > b->levels) {
    // addButton raises the level count while this loop runs, so i starts from a copy of it. With 2
    // crumbs and 4 levels, i takes 2 and 3, and only the last one gets the current or file style.
    for (uint32_t i = b->levels; e == nullptr && i < m; i++) {
      char *text = getDirLevel(i, path);
      if (text == nullptr) {
        e = Blades_noMemory(b->application);
        break;
      }
      int crumbKind = i + 1 < m ? CrumbPrevious : b->type == BreadCrumb_Document ? CrumbByFileType : CrumbCurrent;
      e = addButton(b, crumbKind, text);
      UE2Mem_free(text);
    }
  } else {
    // An equal number of levels comes here as well; shrinkCrumbs then removes nothing and only
    // restyles and lays out.
    e = shrinkCrumbs(b, m);
  }
  if (e == nullptr && b->driveIcon != nullptr) e = UE2Control_positionBelow(UE2Control_from(b->driveIcon), nullptr);
  return e;
}

UE2Error *BreadCrumb_setClickHandler(BreadCrumb *b, BreadCrumb_ClickHandler handler, void *userData) {
  // All three are required, the user data too. Until a handler is set, the crumbs ignore drags as
  // well as taps.
  if (b == nullptr || handler == nullptr || userData == nullptr)
    return bcInvalid(applicationOf(b), "BreadCrumb_setClickHandler");
  b->clickHandler = handler;
  b->handlerUserData = userData;
  return nullptr;
}

UE2Error *BreadCrumb_setType(BreadCrumb *b, int32_t type) {
  if (b == nullptr) return bcInvalid(nullptr, "BreadCrumb_setType");
  // Only stored: nothing on screen changes until crumbs are next built or a show animation picks
  // the sort-by's state.
  b->type = type;
  return nullptr;
}

UE2Error *BreadCrumb_setFileType(BreadCrumb *b, int32_t fileType) {
  if (b == nullptr) return bcInvalid(nullptr, "BreadCrumb_setFileType");
  // Needs to be set before the last crumb is made, because the style is chosen at that moment and
  // an existing crumb is not changed.
  b->fileType = fileType;
  return nullptr;
}

UE2Error *BreadCrumb_enableHomeButton(BreadCrumb *b, int32_t on) {
  if (b == nullptr) return bcInvalid(nullptr, "BreadCrumb_enableHomeButton");
  UE2Error *e = UE2Control_setEnabled(UE2Control_from(b->homeButton), on ? 1 : 0);
  if (e == nullptr) e = UE2Control_setAlpha(UE2Control_from(b->homeIcon), on ? 255 : 120);
  return e;
}

UE2Error *BreadCrumb_animate(BreadCrumb *b, int32_t direction) {
  // The end of a hide makes the master panel invisible, so it has to be visible again before
  // anything moves.
  if (b != nullptr && b->masterPanel != nullptr)
    UE2Error_report(UE2Control_setVisible(UE2Control_from(b->masterPanel), 1));
  if (b == nullptr || b->app == nullptr || (direction != BreadCrumb_Hide && direction != BreadCrumb_Show))
    return bcInvalid(applicationOf(b), "BreadCrumb_animate");
  UE2Control *bar = UE2Control_from(b->barPanel);
  int32_t alpha = 0, y = 0, w = 0, h = 0;
  // Starting from the bar's present place and alpha lets a show that interrupts a hide carry on
  // from there without a jump.
  UE2Error *e = UE2Control_getProperty(bar, PropertyAlpha, &alpha);
  if (e == nullptr) e = UE2Control_getProperty(bar, PropertyY, &y);
  if (e == nullptr) e = UE2Control_getDimensions(bar, &w, &h);
  if (e != nullptr) return e;
  int32_t targetY = -h, targetAlpha = 0;
  if (direction == BreadCrumb_Show) {
    e = UE2Control_positionBelow(UE2Control_from(b->masterPanel), nullptr);
    if (e != nullptr) return e;
    targetY = b->paddingY, targetAlpha = 255;
  }
  // The bar is already where it should be, so no animation runs, and no callback comes to set the
  // sort-by's state.
  if (y == targetY && alpha == targetAlpha) return nullptr;
  UE2Animation_release(&b->showHide);
  UE2Animation *a = nullptr;
  e = UE2PropertyAnimation_create(b->application, nullptr, &a);
  if (e == nullptr) e = UE2PropertyAnimation_setDuration(a, 300);
  if (e == nullptr) e = UE2PropertyAnimation_setType(a, 2, 12);
  if (e == nullptr) e = UE2PropertyAnimation_addControl(a, bar);
  if (e == nullptr) e = UE2PropertyAnimation_addProperty(a, PropertyY, y, targetY);
  if (e == nullptr) e = UE2PropertyAnimation_addProperty(a, PropertyAlpha, alpha, targetAlpha);
  if (e != nullptr) {
    UE2Animation_destroy(a);
    return e;
  }
  b->showHide = a;
  // Both fields are filled before the start because the callback checks the animation and reads
  // the direction.
  b->transitionDirection = direction;
  e = UE2Animation_start(a, animBreadcrumbTransCallback, b);
  if (e != nullptr) {
    if (b->showHide == a) {
      b->showHide = nullptr;
      UE2Animation_destroy(a);
    }
    b->transitionDirection = 0;
    return e;
  }
  // On a hide the sort-by leaves together with the bar; on a show it waits for the callback at the
  // end of the animation.
  if (direction == BreadCrumb_Hide && b->sortBy != nullptr) e = SortBy_setState(b->sortBy, SortBy_Hidden, 1);
  return e;
}

UE2Error *BreadCrumb_setVisible(BreadCrumb *b, int32_t visible) {
  if (b == nullptr) return bcInvalid(nullptr, "BreadCrumb_setVisible");
  return UE2Control_setVisible(UE2Control_from(b->masterPanel), visible);
}

UE2Error *BreadCrumb_addToPanel(BreadCrumb *b, UE2Panel *panel) {
  if (b == nullptr || panel == nullptr) return bcInvalid(applicationOf(b), "BreadCrumb_addToPanel");
  return UE2Panel_addControl(panel, UE2Control_from(b->masterPanel));
}

UE2Error *BreadCrumb_getControl(BreadCrumb *b, UE2Control **out) {
  if (b == nullptr || out == nullptr) return bcInvalid(applicationOf(b), "BreadCrumb_getControl");
  *out = UE2Control_from(b->barPanel);
  return nullptr;
}

UE2Error *BreadCrumb_getPosition(BreadCrumb *b, int32_t *x, int32_t *y) {
  if (b == nullptr || x == nullptr || y == nullptr) return bcInvalid(applicationOf(b), "BreadCrumb_getPosition");
  UE2Error *e = UE2Control_getPosition(UE2Control_from(b->masterPanel), x, y);
  if (e != nullptr) return e;
  *x += b->paddingX, *y += b->paddingY;
  return nullptr;
}

UE2Error *BreadCrumb_setPosition(BreadCrumb *b, int32_t x, int32_t y) {
  if (b == nullptr) return bcInvalid(nullptr, "BreadCrumb_setPosition");
  UE2Error *e = UE2Control_setPosition(UE2Control_from(b->masterPanel), x - b->paddingX, y - b->paddingY);
  // This also puts the bar at its shown place inside the master panel.
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(b->barPanel), b->paddingX, b->paddingY);
  return e;
}

UE2Error *BreadCrumb_getDimensions(BreadCrumb *b, int32_t *width, int32_t *height) {
  if (b == nullptr || width == nullptr || height == nullptr)
    return bcInvalid(applicationOf(b), "BreadCrumb_getDimensions");
  return UE2Control_getDimensions(UE2Control_from(b->barPanel), width, height);
}

UE2Error *BreadCrumb_setDimensions(BreadCrumb *b, int32_t width, int32_t height) {
  if (b == nullptr) return bcInvalid(nullptr, "BreadCrumb_setDimensions");
  b->barWidth = width, b->barHeight = height;
  UE2Error *e = UE2Control_positionBelow(UE2Control_from(b->driveIcon), nullptr);
  // The size given is the bar's own; the master panel is made larger by the padding on each side.
  if (e == nullptr)
    e = UE2Control_setDimensions(UE2Control_from(b->masterPanel), width + 2 * b->paddingX, height + 2 * b->paddingY);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(b->barPanel), width, height);
  int32_t cw = 0, ch = 0;
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(b->corners), &cw, &ch);
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(b->corners), width - cw, 0);
  if (e != nullptr) return e;
  // With crumbs the panels take their size from the crumbs' total length, and a layout failure is
  // only reported. Without crumbs they fill the bar to the right of the home icon.
  if (b->levels > 0 && b->crumbs != nullptr) {
    UE2Error_report(layoutCrumbs(b, false));
    return nullptr;
  }
  e = UE2Control_setPosition(UE2Control_from(b->strip), 0, 0);
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(b->indentPanel), b->clipIndent, 0);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(b->strip), width - b->crumbsLeft - b->clipIndent, height);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(b->indentPanel), width - b->crumbsLeft, height);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(b->clipPanel), width - b->crumbsLeft, height);
  return e;
}

UE2Error *BreadCrumb_resize(BreadCrumb *b, int32_t screenWidth, int32_t) {
  if (b == nullptr) return bcInvalid(nullptr, "BreadCrumb_resize");
  UE2Error *e = UE2Control_getDimensions(UE2Control_from(b->barPanel), &b->barWidth, &b->barHeight);
  int32_t mw = 0, mh = 0;
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(b->masterPanel), &mw, &mh);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(b->masterPanel), screenWidth, mh);
  // Replaces the width just read, of which only the height is kept. A screen of 480 with padding
  // 10 gives a bar of 460.
  b->barWidth = screenWidth - 2 * b->paddingX;
  int32_t reserve = 0;
  if (e == nullptr && b->sortBy != nullptr) {
    if (isTablet(b)) {
      e = SortBy_setPosition(b->sortBy, screenWidth - b->sortByWidth, b->paddingY);
    } else {
      // The same span as in BreadCrumb_create, so the sort-by again ends at the screen's right
      // edge; its position depends only on the padding and the home icon and stays as it is.
      b->sortByWidth = b->barWidth + b->paddingX - b->crumbsLeft;
      e = SortBy_setDimensions(b->sortBy, b->sortByWidth, b->sortByHeight);
    }
    reserve = b->sortByShrunkWidth;
  }
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(b->barPanel), b->barWidth, b->barHeight);
  if (e == nullptr) e = UE2Control_positionBelow(UE2Control_from(b->driveIcon), nullptr);
  if (e == nullptr) {
    if (b->levels > 0 && b->crumbs != nullptr) {
      e = layoutCrumbs(b, false);
    } else {
      int32_t room = b->barWidth - b->crumbsLeft;
      e = UE2Control_setDimensions(UE2Control_from(b->strip), room - reserve, b->barHeight);
      if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(b->indentPanel), room - reserve, b->barHeight);
      if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(b->clipPanel), room, b->barHeight);
    }
  }
  // The corners are not moved to the new width but hidden, and stay so until
  // BreadCrumb_showRoundingMask shows them.
  if (e == nullptr) e = UE2Control_setVisible(UE2Control_from(b->corners), 0);
  return e;
}

UE2Error *BreadCrumb_showRoundingMask(BreadCrumb *b, int32_t on) {
  if (b == nullptr) return bcInvalid(nullptr, "BreadCrumb_showRoundingMask");
  return UE2Control_setVisible(UE2Control_from(b->corners), on);
}
