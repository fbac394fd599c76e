// The slideshow: the open document full screen, one page at a time, with
// the page transitions the document declares. A full-screen panel in the
// main window holds a page panel with a page control bound to the document
// control's document, and an end label shown past the last page. A tap or a
// swipe moves on; moving on from the end screen ends the show. Each move
// with a transition takes a snapshot of the page being left and runs a UE2
// transition animation from that picture to the page control; moves that
// arrive while one runs are ignored.
//
// Transition declarations are "name: value;" texts with "type", "speed"
// and "direction"; the transition types are 1 (none declared) to 23 ("cut"),
// 0 meaning no transition at all.
#pragma once

#include <stdint.h>

struct UE2Animation;
struct UE2Error;
struct UE2FileViewerApp;
struct UE2Image;
struct UE2Label;
struct UE2Page;
struct UE2Panel;

typedef struct UE2FileViewerSlideshow {
  struct UE2Panel *showPanel;      // "panel.slideshowPanel", screen-sized, in the main window
  struct UE2Panel *pagePanel;      // inside showPanel, transparent
  struct UE2Page *pageControl;     // one page of the document; null until the document has pages
  struct UE2Image *outgoingImage;  // the page being left, during a transition
  struct UE2Label *endLabel;       // "label.slideshowLabel", shown past the last page
  struct UE2Animation *transition; // the running transition
  int32_t shownPage;               // -1 before the first page; the page count on the end screen
  uint8_t tapArmed;                // a press was seen and no gesture since
  uint8_t transitionPending;       // a snapshot was taken and its transition has not finished
  uint8_t fromDashboard;           // the show began over the dashboard
} UE2FileViewerSlideshow;

// Page targets of gotoPage besides a page index.
enum { UE2FileViewerSlideshow_Next = -1, UE2FileViewerSlideshow_Previous = -2 };

// Starts a show of the open document into *slot (the record's slideshow):
// null or the error, with nothing kept and full screen left on failure.
struct UE2Error *UE2FileViewerSlideshow_create(struct UE2FileViewerApp *app, UE2FileViewerSlideshow **slot);
// Ends the show in *slot (nothing without one). Ended by the user
// (endedBySystem 0) a show begun over the dashboard closes the document and
// returns there; 1 at application teardown.
struct UE2Error *UE2FileViewerSlideshow_destroy(struct UE2FileViewerApp *app, UE2FileViewerSlideshow **slot,
                                                int endedBySystem);
// Moves to target (a page index, Next or Previous) with the transition
// type, duration (ms) and direction code; type 0 moves without one. Nothing
// while a transition runs.
struct UE2Error *UE2FileViewerSlideshow_gotoPage(struct UE2FileViewerApp *app, UE2FileViewerSlideshow *show, int type,
                                                 int duration, int direction, int target);
// The transition of a move to target (Next or Previous) from the page
// shown: the declared one of the page moved to, type 1 of 500 ms when it
// declares none, type 0 when there is no page to move to.
struct UE2Error *getTransitionToNextPage(struct UE2FileViewerApp *app, UE2FileViewerSlideshow *show, int *type,
                                         int *duration, int *direction, int target);
// Lays the show out for the record's screen size and shows its page again.
struct UE2Error *UE2FileViewerSlideshow_resize(struct UE2FileViewerApp *app, UE2FileViewerSlideshow *show);
// The document's page count changed (record's pageCount): binds a page
// control when there is none yet and shows the page again. Nothing without
// a show.
struct UE2Error *UE2FileViewerSlideshow_updateNumberOfPages(struct UE2FileViewerApp *app);

// Starts a show into the record's own slot: the top bar's and the
// information screen's slideshow command.
struct UE2Error *UE2FileViewerApp_startSlideshow(struct UE2FileViewerApp *app);

// The type, duration (ms) and direction code of a transition declaration;
// a null or empty declaration gives type 1 of 500 ms.
void UE2FileViewerSlideshow_readTransition(const char *declaration, int *type, int *duration, int *direction);

// The animation a move runs: for a forward move the type's own (with the
// duration and direction code), for a backward move always a flip. The
// animation is made but not started, without its controls; *hidePage is
// set when the page control must be hidden before it starts.
struct UE2Error *UE2FileViewerSlideshow_makeTransition(struct UE2FileViewerApp *app, int type, int duration,
                                                       int direction, int backward, struct UE2Animation **out,
                                                       int *hidePage);

// The show's handlers: its panel's mouse and gesture handlers and the
// transitions' completion.
void onMouseCb(uintptr_t panel, uintptr_t control, uintptr_t kind, uintptr_t event, void *app);
void onGestureCb(uintptr_t panel, uintptr_t, uintptr_t gesture, uintptr_t, void *app);
void gotoPage_animateCb(uintptr_t application, uintptr_t animation, uintptr_t status, void *app);
