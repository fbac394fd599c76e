// The sort-by control: a small sliding tray of four sort options (name,
// date, document, size), each showing a down or an up arrow. The tray is
// expanded (state 0, every option visible), shrunk (state 1, only its tab
// shows at the right edge) or hidden (state 2). Tapping or dragging the tab
// opens and closes it; tapping an option makes it the active one, and
// tapping the active option again flips its direction. Every choice is
// reported to the owner's callback as a sort value 0..7: option i reports
// 2i for its down arrow and 2i + 1 for its up arrow.
//
// Operations return null or a UE2Error the caller destroys; a failed
// argument check gives "<operation> invalid params".
#pragma once

#include <stdint.h>

typedef struct UE2Animation UE2Animation;
typedef struct UE2Application UE2Application;
typedef struct UE2Error UE2Error;
typedef struct UE2Grid UE2Grid;
typedef struct UE2Image UE2Image;
typedef struct UE2Panel UE2Panel;

typedef struct SortBy SortBy;

// (sort-by, sort value 0..7, user data).
typedef void (*SortBy_Callback)(SortBy *sortBy, int32_t value, void *userData);

enum { SortBy_Expanded = 0, SortBy_Shrunk = 1, SortBy_Hidden = 2, SortBy_OptionCount = 4 };

// One option of the tray: grid column i.
typedef struct SortByOption {
  SortBy *owner;
  UE2Panel *panel;      // "panel.sortby.option"
  UE2Image *splitter;   // "image.sortby.splitter"
  UE2Image *upImage;    // hidden until the option points up
  UE2Image *downImage;
  int32_t upValue, downValue;
  int32_t active;       // 1 for the active option
  int32_t up;           // 1 when the up image and value are the current direction
} SortByOption;

struct SortBy {
  UE2Application *application;
  UE2Panel *container;      // "panel.sortby.container": what the owner adds to its panel
  UE2Panel *dragContainer;  // "panel.sortby.dragContainer"
  UE2Panel *dragPanel;      // "panel.sortby.drag": slides, takes the tab's touches
  UE2Panel *mainPanel;      // "panel.sortby.main"
  UE2Grid *grid;            // "grid.sortby": one row of four options
  UE2Image *tab;            // "image.sortby.tab"
  UE2Image *splitter;       // "image.sortby.splitter" at the grid's right end
  UE2Image *activeMarker;   // "image.sortby.active", a child of the active option's panel
  SortByOption options[SortBy_OptionCount];
  int32_t activeIndex;
  int32_t optionWidth, optionHeight;
  int32_t tabWidth, tabHeight;
  int32_t tabOffset;        // how far the tray reaches left of its position when shrunk or hidden
  int32_t splitterWidth, splitterHeight;
  int32_t width, height;    // the size last set
  SortBy_Callback callback;
  void *userData;
  UE2Animation *move;       // the running slide, or null
  int32_t dragStartX;
  int32_t x, y;             // the position last set
  int32_t state;            // SortBy_Expanded, SortBy_Shrunk or SortBy_Hidden
};

// Builds the control in state (0..2) with the option of initialValue active
// (none when it is no sort value); application, callback and out are
// required. *out is cleared first; a failure leaves nothing built.
UE2Error *SortBy_create(UE2Application *application, int32_t initialValue, int32_t state, SortBy_Callback callback,
                        void *userData, SortBy **out);
// Destroys the controls and the record; null is accepted.
void SortBy_destroy(SortBy *sortBy);

UE2Error *SortBy_getState(SortBy *sortBy, int32_t *state);
// Moves to state 0..2, sliding when animate is set. The current state again
// changes nothing; a state above 2 is refused.
UE2Error *SortBy_setState(SortBy *sortBy, int32_t state, int32_t animate);

// The size last set.
UE2Error *SortBy_getDimensions(SortBy *sortBy, int32_t *width, int32_t *height);
// The size that shows every option: the splitter, four options and two tabs
// wide, one option high.
UE2Error *SortBy_getMinimumDimensions(SortBy *sortBy, int32_t *width, int32_t *height);
// The size of the tab alone: tab width by option height.
UE2Error *SortBy_getShrunkDimensions(SortBy *sortBy, int32_t *width, int32_t *height);
// Resizes the tray and lays the options out.
UE2Error *SortBy_setDimensions(SortBy *sortBy, int32_t width, int32_t height);
// Places the tray with its right-hand part at (x, y); shrunk and hidden
// trays reach a tab width further left.
UE2Error *SortBy_setPosition(SortBy *sortBy, int32_t x, int32_t y);
UE2Error *SortBy_setVisible(SortBy *sortBy, int32_t visible);
// Adds the tray's container to panel, or takes it out.
UE2Error *SortBy_addToPanel(UE2Panel *panel, SortBy *sortBy);
UE2Error *SortBy_removeFromPanel(UE2Panel *panel, SortBy *sortBy);
