// What the blades, popups and widgets read of the application that shows
// them: the main window, the layout size and the screen's size, the top of
// the document area, the blade manager, the option grids' icon border and
// press glow, the document's touch handler, control and file type, the
// viewer-only mode and the text entry under way; and the application's
// calls they make (greying a control out, hearing of taps on the document,
// text entry, inserting a dragged shape, the document's item kinds at a
// point, row, column and shape commands, the drag panels' questions, the
// option grids' caption lozenge, the scrapbook's clip, live scrap and the
// document selection).
//
// The application's record holds one as its first member, so the UE2
// application's user data is a BladesHost to the blades (Blades_hostOf);
// the application fills it and keeps its fields current.
#pragma once

#include <stdint.h>

struct UE2Application;
struct UE2Control;
struct UE2Error;
struct BladeManager;
struct UE2FileviewerTouchscreen;
struct UE2FileViewer;
struct ControlEvent_Pointer;
struct UE2FileViewerClip;
struct UE2ElementHandle; // a UE2Bitmap

// A tap callback of the document view: nonzero when it consumed the tap.
typedef int (*Blades_ClickFn)(void *application, int32_t x, int32_t y, void *data);

// The viewer's file types, as a document's extension or MIME type gives
// them (0 for none it knows).
enum {
  ViewerFile_Unknown = 0,
  ViewerFile_Text = 1,
  ViewerFile_Bmp = 2,
  ViewerFile_Wbmp = 3,
  ViewerFile_Gif = 4,
  ViewerFile_Png = 5,
  ViewerFile_Jpeg = 6,
  ViewerFile_Metafile = 7,
  ViewerFile_Word = 8,
  ViewerFile_Sheet = 9,
  ViewerFile_Slides = 10,
  ViewerFile_Pdf = 11,
  ViewerFile_Hwp = 12,
  ViewerFile_Html = 13
};

typedef struct BladesHost BladesHost;

// A text entry's answer: the entered text (the callee owns it) or null.
typedef void (*BladesHost_TextEntryFn)(char *text, void *userData);
// A live scrap's owner hears through these that it came to rest or failed (the dragged control) and that it
// is being removed: null or the UE2 error, which is dropped.
typedef void (*BladesHost_ScrapDropFn)(struct UE2Control *control, void *userData);
typedef struct UE2Error *(*BladesHost_ScrapRemovedFn)(void *userData);

struct BladesHost {
  // The application's main window.
  struct UE2Control *mainWindow;
  // The layout size (240, 320, 480, or 600 on a tablet) and the screen's size.
  int layoutSize;
  int screenWidth, screenHeight;
  // The top of the document area, under the chrome.
  int documentAreaY;
  // The top bar's lower edge while it takes room (0 otherwise): the
  // document area's top without a sheet's tab strip under the bar.
  int topBarBottom;
  // The blade manager of the screen shown.
  struct BladeManager *bladeManager;
  // Option grids: the icon border (height of "blade.option.iconBorder") and the shared press glow (a UE2 effect).
  int iconBorder;
  void *pressEffect;
  // The document's touch handler, or null without a document view.
  struct UE2FileviewerTouchscreen *touchscreen;
  // The open document's control (null without one) and its file type (ViewerFile_*).
  struct UE2FileViewer *fileViewer;
  int fileType;
  // The application only views documents.
  int viewerOnly;
  // The text entry under way: its answer function and data.
  BladesHost_TextEntryFn textEntryCallback;
  void *textEntryUserData;
  // Greys a control out (null or the UE2 error) and takes the grey off it.
  struct UE2Error *(*addDesaturate)(struct UE2Application *application, struct UE2Control *control);
  void (*removeDesaturate)(struct UE2Application *application, struct UE2Control *control);
  // Adds and removes a listener of taps on the document at the touch handler
  // (always: still called after another listener has consumed the tap).
  struct UE2Error *(*addOnClick)(struct UE2FileviewerTouchscreen *handler, Blades_ClickFn function, int always,
                                 void *data);
  void (*removeOnClick)(struct UE2FileviewerTouchscreen *handler, Blades_ClickFn function, void *data);
  // Opens the text entry (the prompt's string id, multi-line, password, through the host and the host's value):
  // 1 when the entry was started (or, through the host, completed); callback gets the answer.
  int (*openTextEntry)(BladesHost *host, const char *initialText, int promptStringId, int multiLine, int password,
                       int useHost, int hostValue, BladesHost_TextEntryFn callback, void *userData);
  // A shape dragged out of a blade's control (optionId, the pointer event's kind and event) is inserted where it
  // is let go: null or the UE2 error.
  struct UE2Error *(*insertAutoshape)(BladesHost *host, struct UE2Control *bladeControl, int optionId, int kind,
                                      const struct ControlEvent_Pointer *event);
  // The kinds of document item (a mask) at a point of the document view with a hit mode; 0 without a view.
  struct UE2Error *(*itemTypeAt)(BladesHost *host, int32_t x, int32_t y, int32_t mode, uint32_t *type);
  // The context popup's row and column insertions and shape arrangement (by option id).
  struct UE2Error *(*insertRowCol)(BladesHost *host, int optionId);
  struct UE2Error *(*arrangeShape)(BladesHost *host, int optionId);
  // The drag panels' questions before deleting a slide or a sheet (1-based page), and keeping the top bar shown.
  void (*askDeleteSlide)(BladesHost *host, int page);
  void (*askDeleteSheet)(BladesHost *host, int page);
  void (*cancelTopBarAutoHide)(BladesHost *host);
  // The option grids' caption lozenge, kept in *lozenge (null when none): shown with caption as wide as width, over
  // the top bar and centred in the main window; hidden (it then destroys itself and clears *lozenge); centred again
  // for a screen of width × height; destroyed.
  struct UE2Error *(*showCaptionLozenge)(BladesHost *host, struct UE2Application *application, void **lozenge,
                                         const char *caption, int32_t width);
  void (*hideCaptionLozenge)(struct UE2Application *application, void **lozenge);
  struct UE2Error *(*resizeCaptionLozenge)(struct UE2Application *application, void **lozenge, int32_t width,
                                           int32_t height);
  struct UE2Error *(*destroyCaptionLozenge)(struct UE2Application *application, void **lozenge);
  // The scrapbook's clip: its text (a new string freed with UE2Mem_free), its picture (a new bitmap the caller
  // destroys, or null when it has none), and dropping one reference (null is ignored).
  struct UE2Error *(*clipText)(struct UE2FileViewerClip *clip, char **text);
  struct UE2Error *(*clipPicture)(struct UE2FileViewerClip *clip, struct UE2ElementHandle **bitmap);
  void (*destroyClip)(struct UE2FileViewerClip *clip);
  // The application's one live scrap: started from the scrapbook blade's control at (homeX, homeY) over clip (not
  // taken; onDrop runs when it comes to rest, onError when it fails, onRemoved with userData as it ends): null or
  // the UE2 error, which leaves none. Ended and forgotten, its onRemoved told; unless forced, one flying home is
  // only forgotten. None is ignored.
  struct UE2Error *(*startLiveScrap)(BladesHost *host, struct UE2Control *control, BladesHost_ScrapDropFn onDrop,
                                     BladesHost_ScrapDropFn onError, BladesHost_ScrapRemovedFn onRemoved,
                                     void *userData, int32_t homeX, int32_t homeY, struct UE2FileViewerClip *clip);
  void (*endLiveScrap)(BladesHost *host, int force);
  // Takes the live scrap's clip (null when it holds none) into *clip: 0 without a live scrap.
  int (*takeLiveScrapClip)(BladesHost *host, struct UE2FileViewerClip **clip);
  // Takes the live scrap's control off the main window.
  void (*removeLiveScrapFromWindow)(BladesHost *host);
  // Hides the document selection's handles and cancels the selection.
  void (*cancelSelection)(BladesHost *host);
  // Puts the document selection's own popup away, the selection kept: a
  // popup of the top bar takes the screen alone.
  void (*hideSelectionPopup)(BladesHost *host);
};

// The layout tests of a host (0 without one).
static inline int BladesHost_useTablet(const BladesHost *host) { return host != nullptr && host->layoutSize == 600; }
static inline int BladesHost_useWQVGA(const BladesHost *host) { return host != nullptr && host->layoutSize == 240; }
