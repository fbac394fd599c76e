// The user-interface half of the visual explorer's record: the panels and
// containers it shows, the pooled entry controls, the buttons, the handlers
// the explorer screen registers and the animations of navigation and
// selection. The explorer record (visual_explorer.h) embeds it as its last
// member, "ui"; this header only declares types, so that the record can
// include it.
#pragma once

#include <stdint.h>

#include "app/blades/widgets/pinch_handler.h"
#include "app/explorer/explorer/explorer_button.h"

struct TimeLine;
struct UE2Animation;
struct UE2Grid;
struct UE2Image;
struct UE2Label;
struct UE2MathPath;
struct UE2Panel;
struct UE2Slider;
struct VisualExplorer;
struct VisualExplorerEntryInfo;

// Handlers the explorer calls; the explorer first, the handler's context last.
typedef void (*VisualExplorer_SelectFn)(struct VisualExplorer *explorer, UE2Control *entry, int32_t index,
                                        struct VisualExplorerEntryInfo *info, void *context);
typedef void (*VisualExplorer_HighlightFn)(struct VisualExplorer *explorer, intptr_t item, int32_t index,
                                           struct VisualExplorerEntryInfo *info, void *context);
typedef void (*VisualExplorer_ActionFn)(struct VisualExplorer *explorer, UE2Control *button, int32_t buttonId,
                                        int32_t zero, void *context);
// Returns 0 to discard control; a replacement takes its place.
typedef int (*VisualExplorer_PopulateFn)(struct VisualExplorer *explorer, UE2Control *control, int32_t row,
                                         struct VisualExplorerEntryInfo *info, void *context,
                                         UE2Control **replacement);
// Codes: 2 navigation starts, 3 navigation finished, 4 going up requested
// (nonzero: the explorer does not go up), 5 first population done.
typedef int (*VisualExplorer_NotifyFn)(struct VisualExplorer *explorer, int32_t code, void *context);
typedef void (*VisualExplorer_ScrollFn)(struct VisualExplorer *explorer, int32_t code, int32_t a, int32_t b,
                                        int32_t c, int32_t d, void *context);
typedef void (*VisualExplorer_ErrorFn)(struct VisualExplorer *explorer, UE2Error *error, void *context);
typedef void (*VisualExplorer_BusyFn)(void *context, int32_t on);

// Container callbacks the panel layer forwards to.
typedef void (*VisualExplorer_ContainerSelectFn)(struct VisualExplorer *explorer, UE2Control *container,
                                                 UE2Control *control, int32_t index);
typedef void (*VisualExplorer_ContainerHighlightFn)(struct VisualExplorer *explorer, UE2Control *container,
                                                    intptr_t item, int32_t index);
typedef void (*VisualExplorer_ContainerRangeFn)(struct VisualExplorer *explorer, UE2Control *container,
                                                int32_t first, int32_t last);
typedef void (*VisualExplorer_ContainerScrollFn)(struct VisualExplorer *explorer, UE2Control *container,
                                                 int32_t event, int32_t a, int32_t b, int32_t c, int32_t d);
// Phase 0 pinch starts, 1 the distance changed by change, 2 pinch ends.
typedef void (*VisualExplorer_PinchFn)(struct VisualExplorer *explorer, UE2Control *container, int32_t phase,
                                       int32_t x, int32_t y, int32_t change);

// One listing row's place: its entry control, the timeline date text
// (owned), and the control's size and scale as placed.
typedef struct VisualExplorerSlot {
  UE2Control *control; // one reference, or null
  char *text;
  int32_t width, height;
  int32_t scaleX, scaleY;
} VisualExplorerSlot;

// A pool of reusable entry controls of one template.
typedef struct VisualExplorerPool {
  UE2Control **items; // one reference each
  int32_t count, capacity, growth;
} VisualExplorerPool;

// Entry templates, by their offset from the base resource id.
enum {
  VisualExplorer_Template_FileRow = 1,
  VisualExplorer_Template_FolderRow = 2,
  VisualExplorer_Template_Thumbnail = 3,
  VisualExplorer_Template_Header = 4,
  VisualExplorer_Template_Timeline = 5,
  VisualExplorer_Template_HomeItem = 6
};

typedef struct VisualExplorerEntries {
  int32_t ids[7];         // base + 1 .. base + 6 at [1] .. [6]
  char *definitions[7];   // their definition texts (owned), or null when missing
  int32_t widths[7], heights[7];
  int32_t timelineY1, timelineY2; // y of the timeline item's controls 1 and 2
  VisualExplorerPool file, folder, thumbnail, header, timeline;
} VisualExplorerEntries;

typedef struct VisualExplorerUI {
  /* ---- resources ---- */
  char *resourceFile; // owned
  int32_t baseId;     // 1000 or the caller's
  int32_t localOverride;
  VisualExplorerEntries entries;
  int32_t gpu;        // "Quarel_gpuRendering"

  /* ---- controls ---- */
  struct UE2Panel *root;
  struct UE2Panel *buttonPanel;
  struct UE2Panel *inner;
  struct UE2Label *title;
  struct UE2Image *snapshot; // the picture of the folder being left
  VisualExplorerButtonSlot buttons[21]; // by button id 1-20
  VisualExplorerSlot *slots;
  int32_t slotCapacity, slotCount;
  struct UE2Grid *grid;
  struct UE2MathPath *path;
  UE2Control *third;
  struct TimeLine *timeline;
  VisualExplorer_ContainerSelectFn containerSelect;
  VisualExplorer_ContainerHighlightFn containerHighlight;
  VisualExplorer_ContainerRangeFn containerRange;
  VisualExplorer_ContainerScrollFn containerScroll;
  PinchHandler pinch;
  int32_t pinching; // a pinch has been reported to pinchFn
  VisualExplorer_PinchFn pinchFn;
  int32_t pinchThreshold;
  struct UE2Slider *slider;
  int32_t sliderAlpha; // -1 not set yet

  /* ---- handlers ---- */
  struct { VisualExplorer_SelectFn fn; uint32_t flags; void *context; } select;
  struct { VisualExplorer_HighlightFn fn; uint32_t flags; void *context; } highlight;
  struct { VisualExplorer_SelectFn fn; uint32_t flags; void *context; } mouseHold;
  struct { VisualExplorer_ActionFn fn; uint32_t flags; void *context; } action;
  struct { VisualExplorer_PopulateFn fn; uint32_t flags; void *context; } populate;
  struct { VisualExplorer_NotifyFn fn; void *context; } notify;
  struct { VisualExplorer_ScrollFn fn; void *context; } scroll;
  struct { VisualExplorer_ErrorFn fn; void *context; } error;
  struct { VisualExplorer_BusyFn fn; void *context; } busy;

  /* ---- animations: each one reference, null when none runs ---- */
  int32_t cdKind;
  struct UE2Animation *cdAnimation;
  struct UE2Animation *propertyAnimation;
  struct UE2Animation *selectAnimation;
  // The screen is leaving the listing for a document's information view:
  // a later choice can only be another document (nothing navigates).
  int32_t leaving;
  struct UE2Animation *templateAnimation;
  uint32_t templateTarget;
  struct UE2Animation *fadeAnimation;
  UE2Control *fadePanel; // one reference while the fade runs
} VisualExplorerUI;
