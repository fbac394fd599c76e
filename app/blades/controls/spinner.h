// The spinner: the value wheel of the format controls. A vertical list of
// options, one per row, over a UE2 grid whose layout snaps one row under
// the highlight band; a selection mark shows the chosen option. An option
// is a caption, a caller's control (which the spinner takes over) or both.
// The owner hears of taps, settled scrolls and highlight changes through
// one callback, by option ID. Options are kept in ascending ID order.
//
// Every operation returns null or a UE2Error the caller destroys; a
// missing spinner gives "<operation> invalid params" unless noted.
#pragma once

#include <stdint.h>

struct UE2Application;
struct UE2Control;
struct UE2Panel;
struct UE2Image;
struct UE2Label;
struct UE2Grid;
struct UE2Error;

typedef struct Spinner Spinner;

// Callback reasons.
enum { Spinner_ReasonSettled = 1, Spinner_ReasonSelected = 2, Spinner_ReasonHighlight = 4 };
// Styles: where the selection mark sits.
enum { Spinner_StyleMarkLeft = 0, Spinner_StyleMarkRight = 1, Spinner_StyleNoMark = 2 };
// Flags: 1 reports settled scrolls (and a tap selects the centred option);
// 4 reports highlight changes while the wheel scrolls.
enum { Spinner_FlagSettle = 1, Spinner_FlagHighlight = 4 };

// (application, spinner, option ID, reason, user data).
typedef void (*Spinner_Callback)(struct UE2Application *application, Spinner *spinner, int32_t optionId,
                                 int32_t reason, void *userData);

typedef struct SpinnerOption {
  struct UE2Panel *panel;     // "spinner-panel", one grid row
  struct UE2Label *label;     // "spinner-label", or null
  struct UE2Control *control; // owned, or null
  int32_t controlAfterLabel;  // 1: caption left of the control
  int32_t stretch;            // 1: the control fills the row
  int32_t optionId;
} SpinnerOption;

struct Spinner {
  struct UE2Application *application;
  struct UE2Panel *panel;
  struct UE2Image *frame;     // "spinner-image"
  struct UE2Image *highlight; // "spinner-highlight-tile"
  struct UE2Image *shadow;    // "spinner-shad"
  struct UE2Image *mark;      // "spinner-selected", null in the no-mark style
  struct UE2Panel *markHolder;
  struct UE2Grid *grid;
  SpinnerOption *options;
  int32_t count;
  int32_t capacity;
  int32_t optionWidth;  // -1 until the first layout
  int32_t optionHeight; // -1 until the first layout
  int32_t gridWidth;
  int32_t markWidth;
  int32_t current;      // -1 once every option is removed
  int32_t scrollStart;
  int32_t style;
  uint32_t flags;
  Spinner_Callback callback;
  int32_t scrolling;
  int32_t bounceBack;
  void *userData;
};

struct UE2Error *Spinner_create(struct UE2Application *application, Spinner_Callback callback, void *userData,
                                int32_t style, uint32_t flags, Spinner **out);
// Null is accepted.
void Spinner_destroy(Spinner *spinner);

// caption or control is required; the control is the spinner's from then
// on. colour 0xRRGGBB and alignment apply to the caption unless they are
// 0 and 4.
struct UE2Error *Spinner_addColourOption(Spinner *spinner, const char *caption, struct UE2Control *control,
                                         int32_t optionId, uint32_t colour, int32_t alignment,
                                         int32_t controlAfterLabel, int32_t stretch);
struct UE2Error *Spinner_addEnhancedOption(Spinner *spinner, const char *caption, struct UE2Control *control,
                                           int32_t controlAfterLabel, int32_t stretch, int32_t optionId);
struct UE2Error *Spinner_addOption(Spinner *spinner, const char *caption, int32_t optionId);
struct UE2Error *Spinner_addOptionFromResourceId(Spinner *spinner, int32_t stringId, int32_t optionId);
// One option per string from first to last; IDs continue from the count.
// A string holding "Red" shows in red from its fourth byte on.
struct UE2Error *Spinner_populateByStringId(Spinner *spinner, int32_t firstStringId, int32_t lastStringId,
                                            const char *suffix, int32_t colourMode);
// An absent ID is no error.
struct UE2Error *Spinner_removeOption(Spinner *spinner, int32_t optionId);
struct UE2Error *Spinner_removeAllOptions(Spinner *spinner);
struct UE2Error *Spinner_setSelectionById(Spinner *spinner, int32_t optionId, int32_t force);
struct UE2Error *Spinner_setSelectionByText(Spinner *spinner, const char *text, int32_t force);
struct UE2Error *Spinner_getCurrentOption(Spinner *spinner, int32_t *out);
// A copy the caller frees with UE2Mem_free. The three current-option calls
// fail with "<operation> invalid params" while there is no current option.
struct UE2Error *Spinner_getCurrentOptionText(Spinner *spinner, char **out);
struct UE2Error *Spinner_setCurrentOptionText(Spinner *spinner, const char *text);
struct UE2Error *Spinner_setCurrentOptionControl(Spinner *spinner, struct UE2Control *control);
struct UE2Error *Spinner_getNumberOfOptions(Spinner *spinner, int32_t *out);
// 1 when an option has the ID.
int Spinner_isIdInSpinner(Spinner *spinner, int32_t optionId);
struct UE2Error *Spinner_enableBounceBack(Spinner *spinner, int32_t on);
struct UE2Error *Spinner_setDimensions(Spinner *spinner, int32_t width, int32_t height);
struct UE2Error *Spinner_getDimensions(Spinner *spinner, int32_t *width, int32_t *height);
struct UE2Error *Spinner_getMinimumDimensions(Spinner *spinner, int32_t *width, int32_t *height);
struct UE2Error *Spinner_normaliseControlsAndLabels(Spinner *spinner);
struct UE2Error *Spinner_setPosition(Spinner *spinner, int32_t x, int32_t y);
struct UE2Error *Spinner_setVisible(Spinner *spinner, int32_t visible);
struct UE2Error *Spinner_getVisible(Spinner *spinner, int32_t *out);
struct UE2Error *Spinner_addToPanel(struct UE2Panel *panel, Spinner *spinner);
struct UE2Error *Spinner_removeFromPanel(struct UE2Panel *panel, Spinner *spinner);

// The grid's handlers (user data: the spinner): scroll phase 0 starts and
// 2 ends a scroll; a highlight change moves the current option; a select
// is a tap on a row.
void Spinner_onScroll(uintptr_t application, uintptr_t grid, uintptr_t phase, void *spinner);
void Spinner_onHighlighted(uintptr_t application, uintptr_t grid, uintptr_t item, uintptr_t index, void *spinner);
void Spinner_onSelect(uintptr_t application, uintptr_t grid, uintptr_t item, uintptr_t index, void *spinner);
