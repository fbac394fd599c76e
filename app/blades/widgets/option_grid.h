// Option grids: a row (or block) of tappable options laid out on a UE2 grid
// control. Each option is a small panel holding an image or a caller's own
// control, an optional caption label under it and an optional separator
// image at one edge; spacers are empty options that share the spare width
// of a single-row grid. The grid knows nothing of what an option does: it
// reports taps, drags and drops to the owner's callbacks by option ID
// (option_grid_touch.cpp holds the handlers).
//
// Every operation returns null or a UE2Error the caller destroys. A bad
// argument gives "<operation> invalid params", an absent option ID
// "<operation> control not found" unless noted.
#pragma once

#include <stdint.h>

struct UE2Application;
struct UE2Control;
struct UE2Panel;
struct UE2Grid;
struct UE2Image;
struct UE2Label;
struct UE2Animation;
struct UE2Error;
struct ControlEvent_Pointer;

typedef struct OptionGrid OptionGrid;

// One entry of a static option table: image resource name, caption string
// ID (0: none), option ID (1 makes the entry a spacer), separator kind and
// a word the grid does not read. Tables elsewhere rely on its 80 bytes.
typedef struct GridOptionProperties {
  char imageName[64];
  int32_t captionId;
  int32_t optionId;
  int32_t separatorKind;
  int32_t reserved;
} GridOptionProperties;
static_assert(sizeof(GridOptionProperties) == 80, "option tables are 80-byte entries");

// (grid, option ID, user data).
typedef void (*OptionGrid_OptionCallback)(OptionGrid *grid, int optionId, void *userData);
// (grid, the dragged image as a control, option ID, kind 64 / 128 / 256,
// the mouse event, user data).
typedef void (*OptionGrid_DragCallback)(OptionGrid *grid, struct UE2Control *dragged, int optionId, int kind,
                                        const struct ControlEvent_Pointer *event, void *userData);

enum {
  OptionGrid_StyleStandard = 0,
  OptionGrid_StyleNarrow = 1,
  OptionGrid_StyleWide = 2,
  OptionGrid_StyleCallout = 3,
  OptionGrid_StyleExact = 4
};

// Option flags.
enum {
  GridOption_Spacer = 1,
  GridOption_Interactive = 2,
  GridOption_KeepCustomAlpha = 4,
  GridOption_Draggable = 8
};

typedef struct GridOption {
  struct UE2Panel *panel;           // the option's cell, a child of the grid control
  struct UE2Image *image;           // the picture, or null
  struct UE2Image *dragGhost;       // the faded copy left in place during a drag
  struct UE2Label *label;           // the caption, or null
  struct UE2Image *separator;       // or null
  struct UE2Control *customControl; // the caller's control (not owned), or null
  int optionId;
  int enabled;
  int visible;
  int isCustom;
  uint32_t flags;
  int separatorLeading;
  int dragging;
  int homeX, homeY;
  struct UE2Animation *dragAnimation;
  struct OptionGridDragEnd *dragEnd; // what the running drag animation's end callback holds
} GridOption;

struct OptionGrid {
  struct UE2Application *application;
  OptionGrid_OptionCallback selectCallback;
  OptionGrid_OptionCallback dragEnterCallback;
  OptionGrid_OptionCallback dropCallback;
  OptionGrid_OptionCallback dragExitCallback;
  OptionGrid_DragCallback dragCallback;
  struct UE2Grid *gridControl;
  GridOption *options;
  unsigned count;
  unsigned capacity;
  int rowCount;
  int labelsBlank;
  int style;
  void *lozenge;
  void *userData;
};

// Builds a grid; application and select callback are required, the four
// drag callbacks may be null. *out is cleared first.
struct UE2Error *OptionGrid_create(struct UE2Application *application, OptionGrid_OptionCallback selectCallback,
                                   OptionGrid_OptionCallback dragEnterCallback, OptionGrid_OptionCallback dropCallback,
                                   OptionGrid_OptionCallback dragExitCallback, OptionGrid_DragCallback dragCallback,
                                   int style, void *userData, OptionGrid **out);
// Null is accepted. Stops every running drag animation first.
void OptionGrid_destroy(OptionGrid *grid);

struct UE2Error *OptionGrid_addOption(OptionGrid *grid, const char *imageName, int captionId, int optionId,
                                      int separatorKind);
struct UE2Error *OptionGrid_addOptions(OptionGrid *grid, const GridOptionProperties *table, unsigned count);
// Adds the entries in order; stops at the first failure (the options
// already added stay).
struct UE2Error *OptionGrid_addOptionsWithProperties(OptionGrid *grid, const GridOptionProperties *table,
                                                     unsigned count, uint32_t flags);
// The control is shown instead of an image; the grid never destroys it.
struct UE2Error *OptionGrid_addCustomOption(OptionGrid *grid, struct UE2Control *control, int captionId,
                                            int optionId, uint32_t flags, int separatorKind);
struct UE2Error *OptionGrid_addSpacer(OptionGrid *grid);
// The grid is not re-laid.
struct UE2Error *OptionGrid_removeOption(OptionGrid *grid, int optionId);
struct UE2Error *OptionGrid_removeOptionIfContains(OptionGrid *grid, int optionId);
int OptionGrid_doesContainOption(OptionGrid *grid, int optionId);
struct UE2Error *OptionGrid_getNumberOfOptions(OptionGrid *grid, unsigned *out);
// Takes effect at the next OptionGrid_setDimensions.
struct UE2Error *OptionGrid_setRowCount(OptionGrid *grid, int rows);
struct UE2Error *OptionGrid_getRowCount(OptionGrid *grid, int *out);
// The nominal size of one option of the style.
struct UE2Error *OptionGrid_getOptionDimensions(struct UE2Application *application, int style, int *width,
                                                int *height);
// The rows that the options need in a box of that width (a width of 0
// needs as many rows as there are options).
struct UE2Error *OptionGrid_getRowsForWidth(OptionGrid *grid, int width, int *out);
// Lays the grid out in a width × height box; a grid without options is
// left alone.
struct UE2Error *OptionGrid_setDimensions(OptionGrid *grid, int width, int height);
struct UE2Error *OptionGrid_resetDimensions(OptionGrid *grid);
// As setDimensions, then re-centres the caption lozenge, if any.
struct UE2Error *OptionGrid_resize(OptionGrid *grid, int width, int height);
struct UE2Error *OptionGrid_enableOption(OptionGrid *grid, int optionId, int enable);
struct UE2Error *OptionGrid_enableOptionIfContained(OptionGrid *grid, int optionId, int enable);
struct UE2Error *OptionGrid_setVisibleOption(OptionGrid *grid, int optionId, int visible);
struct UE2Error *OptionGrid_setVisibleOptionIfContained(OptionGrid *grid, int optionId, int visible);
struct UE2Error *OptionGrid_updateOptionImage(OptionGrid *grid, const char *imageName, int optionId);
struct UE2Error *OptionGrid_updateOptionLabel(OptionGrid *grid, const char *text, int optionId);
struct UE2Error *OptionGrid_updateOptionLabelId(OptionGrid *grid, int captionId, int optionId);
// effect: a UE2 effect handle, or null to remove the effects.
struct UE2Error *OptionGrid_applyEffectToOption(OptionGrid *grid, int optionId, void *effect);
// The option's panel (no reference added).
struct UE2Error *OptionGrid_getOptionControl(OptionGrid *grid, int optionId, struct UE2Control **out);
struct UE2Error *OptionGrid_getOptionRenderBounds(OptionGrid *grid, int optionId, int *x, int *y, int *width,
                                                  int *height);
struct UE2Error *OptionGrid_getDraggedOptionPosition(OptionGrid *grid, int optionId, int *x, int *y, int *width,
                                                     int *height);
struct UE2Error *OptionGrid_makeControlDroppable(OptionGrid *grid, struct UE2Control *control, int optionId);
// The grid control with a reference the caller drops.
struct UE2Error *OptionGrid_getControl(OptionGrid *grid, struct UE2Control **out);
struct UE2Error *OptionGrid_addToPanel(struct UE2Panel *panel, OptionGrid *grid);
struct UE2Error *OptionGrid_removeFromPanel(struct UE2Panel *panel, OptionGrid *grid);
struct UE2Error *OptionGrid_hitTest(OptionGrid *grid, int x, int y, int *out);
struct UE2Error *OptionGrid_getDimensions(OptionGrid *grid, int *width, int *height);
struct UE2Error *OptionGrid_getPosition(OptionGrid *grid, int *x, int *y);
struct UE2Error *OptionGrid_setPosition(OptionGrid *grid, int x, int y);

/* ---- touch and drag (option_grid_touch.cpp) ------------------------------------------------- */

// The handlers the grid installs: on an interactive option's panel the
// mouse handler (press, release, hold) and the drag-over handler (enter,
// exit, drop), on a draggable option's image the drag handler (start,
// move, end). Their user data is the grid.
void OptionGrid_onMouseCallback(uintptr_t application, uintptr_t control, uintptr_t kind, uintptr_t event,
                                void *grid);
void OptionGrid_onDragOverCallback(uintptr_t application, uintptr_t control, uintptr_t kind, uintptr_t dragged,
                                   void *grid);
void OptionGrid_optionMouseHandler(uintptr_t application, uintptr_t control, uintptr_t kind, uintptr_t event,
                                   void *grid);
// Stops and destroys the option's drag animation and its ghost, as a drag
// end would finish them. Used before an option goes away.
void OptionGrid_endDrag(OptionGrid *grid, GridOption *option);
// The caption lozenge of the small-screen layout: shown on a hold with the
// option's caption, hidden on the release, re-centred in the window and
// destroyed with the grid. Nothing without a lozenge.
struct UE2Error *OptionGrid_showLozenge(OptionGrid *grid, GridOption *option);
void OptionGrid_hideLozenge(OptionGrid *grid);
struct UE2Error *OptionGrid_recentreLozenge(OptionGrid *grid);
void OptionGrid_destroyLozenge(OptionGrid *grid);
