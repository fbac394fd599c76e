// Lozenges: small rounded labels that fade in over the document, stay for a
// while and fade out again (the page number while paging, the document's
// title when it opens, short labels elsewhere).
//
// A lozenge is a panel ("lozenge-panel", or "lozenge-panel-big" for the big
// types) holding a label that fills it, placed in a parent panel. Each one
// carries its own resize, show, hide and after-hide operations, so that an
// owner can place it where it wants (the application's page lozenge at the
// top right, its title lozenge at the top left) while others get the
// centred placement. The owner keeps a pointer to the lozenge (its
// reference); the operations take the address of that pointer, and
// destroying the lozenge clears it.
//
// Types: 0 and 1 are small and fade out by themselves after their display
// time; 2 is big and stays until hidden; 3 is big and fades out by itself.
// Big lozenges destroy themselves once hidden.
//
// Fades run on the animation engine's clock: 250 ms of alpha (0 to 255 and
// back). Operations return null or a UE2Error the caller owns; they run on
// the UE2 event thread, as do the animations' completions.
#pragma once

#include <stdint.h>

struct UE2Application;
struct UE2Panel;
struct UE2Label;
struct UE2Control;
struct UE2Animation;
struct UE2Error;

typedef struct UE2FileViewerLozenge UE2FileViewerLozenge;

// (application, reference, screen width, screen height, rotation, panel,
// width percent, margin x, offset y, user data) → error.
typedef struct UE2Error *(*UE2FileViewerLozenge_ResizeOp)(struct UE2Application *application,
                                                           UE2FileViewerLozenge **reference, int32_t width,
                                                           int32_t height, int32_t rotation, struct UE2Panel *panel,
                                                           int32_t widthPercent, int32_t marginX, int32_t offsetY,
                                                           void *userData);
typedef struct UE2Error *(*UE2FileViewerLozenge_ShowOp)(struct UE2Application *application,
                                                         UE2FileViewerLozenge **reference);
typedef struct UE2Error *(*UE2FileViewerLozenge_HideOp)(struct UE2Application *application, int animate,
                                                         UE2FileViewerLozenge **reference);
typedef struct UE2Error *(*UE2FileViewerLozenge_HiddenOp)(struct UE2Application *application,
                                                           UE2FileViewerLozenge **reference, int unused);

enum {
  UE2FileViewerLozenge_Title = 0, // small, fades out by itself
  UE2FileViewerLozenge_Page = 1,  // small, fades out by itself
  UE2FileViewerLozenge_Big = 2,   // big, stays until hidden, then destroys itself
  UE2FileViewerLozenge_BigAuto = 3, // big, fades out by itself, then destroys itself
  UE2FileViewerLozenge_FadeMs = 250
};

struct UE2FileViewerLozenge {
  struct UE2Panel *parentPanel;
  struct UE2Control *aboveControl;
  struct UE2Control *belowControl;
  int32_t type;
  uint32_t displayTime;
  struct UE2Animation *showAnimation;
  struct UE2Animation *hideAnimation;
  struct UE2Panel *panel;
  struct UE2Label *label;
  UE2FileViewerLozenge_ResizeOp resizeOp;
  UE2FileViewerLozenge_ShowOp showOp;
  UE2FileViewerLozenge_HideOp hideOp;
  UE2FileViewerLozenge_HiddenOp hiddenOp;
  int32_t widthPercent;
  int32_t marginX, offsetY;
  int autoHide;
  void *userData;
  // The owner's pointer, cleared when the lozenge destroys itself.
  UE2FileViewerLozenge **reference;
  struct UE2Application *application;
};

// Makes a lozenge of type 0..3 in parentPanel and stores it in *reference;
// a null resizeOp gives the centred placement. The lozenge starts hidden
// and is sized to the application's screen. On failure nothing is kept and
// *reference is null.
struct UE2Error *UE2FileViewerLozenge_create(struct UE2Application *application, struct UE2Panel *parentPanel,
                                             int32_t type, UE2FileViewerLozenge_ResizeOp resizeOp, void *userData,
                                             UE2FileViewerLozenge **reference);
// Sets the text and fades the lozenge in, in the z-order above aboveControl
// (when given) and below belowControl (when given), for displayTime ms.
struct UE2Error *UE2FileViewerLozenge_show(struct UE2Application *application, UE2FileViewerLozenge **reference,
                                           struct UE2Control *aboveControl, struct UE2Control *belowControl,
                                           const char *text, uint32_t displayTime);
// Fades the lozenge out (animate) or hides it at once; nothing without a
// lozenge. Errors are dropped.
void UE2FileViewerLozenge_hide(struct UE2Application *application, int animate, UE2FileViewerLozenge **reference);
// Runs the lozenge's resize operation for a screen of width × height.
struct UE2Error *UE2FileViewerLozenge_resize(struct UE2Application *application, UE2FileViewerLozenge **reference,
                                             int32_t width, int32_t height, int32_t rotation);
// Sets the width as a percentage of the screen's and resizes to the
// application's screen.
struct UE2Error *UE2FileViewerLozenge_setWidth(struct UE2Application *application, UE2FileViewerLozenge **reference,
                                               int32_t percent);
struct UE2Error *UE2FileViewerLozenge_getPosition(UE2FileViewerLozenge *lozenge, int32_t *x, int32_t *y);
// Adds the lozenge's panel to a move animation (so that it travels with
// the top bar).
struct UE2Error *UE2FileViewerLozenge_addToMoveAnimation(UE2FileViewerLozenge *lozenge,
                                                         struct UE2Animation *moveAnimation);
// Stops the fades, takes the panel out of its parent, frees the lozenge and
// clears *reference. Nothing without a lozenge.
struct UE2Error *UE2FileViewerLozenge_destroy(struct UE2Application *application, UE2FileViewerLozenge **reference);

// The centred placement: width percent of the screen's width, centred less
// the margin and offset.
struct UE2Error *UE2FileViewerLozenge_resizeCentred(struct UE2Application *application,
                                                    UE2FileViewerLozenge **reference, int32_t width, int32_t height,
                                                    int32_t rotation, struct UE2Panel *panel, int32_t widthPercent,
                                                    int32_t marginX, int32_t offsetY, void *userData);

// The application's placements of its two lozenges, under the top bar: the
// page lozenge at the right edge less the margin, the title lozenge at the
// margin from the left, three margins narrower. userData is unused (the
// record is found through the application).
struct UE2Error *resizePageLozenge(struct UE2Application *application, UE2FileViewerLozenge **reference,
                                   int32_t width, int32_t height, int32_t rotation, struct UE2Panel *panel,
                                   int32_t percent, int32_t margin, int32_t offset, void *userData);
struct UE2Error *resizeDocTitleLozenge(struct UE2Application *application, UE2FileViewerLozenge **reference,
                                       int32_t width, int32_t height, int32_t rotation, struct UE2Panel *panel,
                                       int32_t percent, int32_t margin, int32_t offset, void *userData);

struct UE2FileViewerApp;

// The application's two lozenges in its main window: the title lozenge
// (type 0) and the page-number lozenge (type 1). Null or the first error;
// a failure leaves neither.
struct UE2Error *UE2FileViewerApp_createLozenges(struct UE2FileViewerApp *app);
// Destroys both (errors dropped); nothing without them.
void UE2FileViewerApp_destroyLozenges(struct UE2FileViewerApp *app);
// Shows the document's name (the path's last component, percent-decoded,
// without its extension) in the title lozenge for displayTime ms, at 85 %
// of the screen's width. Nothing without a path.
void UE2FileViewer_showFilename(struct UE2FileViewerApp *app, const char *path, uint32_t displayTime);
// The name showFilename shows for path: a new string, or null.
char *UE2FileViewer_documentTitle(const char *path);
