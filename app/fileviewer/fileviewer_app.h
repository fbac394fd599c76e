// The file viewer's controller record and its start-up: the product entry
// the host asks for, the product's step in the host's bring-up (dialog
// images, layout size and theme package from the screen, the resource
// paths), the UE2 client's new-application, close and clean-up functions,
// and the splash screen's choices of picture and layout.
//
// The record is context item 7 of the core context, the UE2 client's
// application data and the UE2 application's user data. Fields not listed
// here belong to later parts of the application and are added with them.
#pragma once

#include <stdint.h>

#include "libraries/core/os_hooks.h"
#include "libraries/platform/alien_types.h"

struct UE2ClientContext;
struct UE2Application;
struct UE2Control;
struct UE2Animation;

// One {function, user data} pair through which the application reaches the
// host; the user data is the record.
typedef struct UE2FileViewerApp_HostCallback {
  void *function;
  void *userData;
} UE2FileViewerApp_HostCallback;

enum {
  UE2FileViewerApp_PlatformInitialise = 0,
  UE2FileViewerApp_PlatformFinalise,
  UE2FileViewerApp_Shutdown,
  UE2FileViewerApp_StringRequest,
  UE2FileViewerApp_ClipboardRequest,
  UE2FileViewerApp_ImageRequest,
  UE2FileViewerApp_TextEntryCancel,
  UE2FileViewerApp_SplashScreenDone,
  UE2FileViewerApp_MessageEdit,
  UE2FileViewerApp_HostCallbackCount
};

typedef struct UE2FileViewerApp {
  Kelda_Context *engineContext;
  intptr_t shutdownArgument;
  int shutdownOnEdit;
  struct UE2ClientContext *client;
  struct UE2Application *application;
  struct UE2Control *mainWindow;
  int layoutSize;
  char *helpDocumentPath;
  char *gettingStartedPath;
  char *presenterGuidePath;
  char *printRoomGuidePath;
  char *templatesPath;
  char *splashPortraitPath;
  char *splashLandscapePath;
  char *uiModelDirectory;
  // The splash block.
  struct UE2Control *splashPanel;
  struct UE2Control *splashImage;
  struct UE2Control *splashVersionLabel;
  struct UE2Control *splashNoticeLabel;
  struct UE2Animation *splashHoldAnimation;
  int splashImageWidth, splashImageHeight;
  int splashRedrawSuspended;
  UE2FileViewerApp_HostCallback hostCallbacks[UE2FileViewerApp_HostCallbackCount];
  int screenWidth, screenHeight;
  int screenRotation;
  int closeAction;
  int shutdownCloseAction;
  int inlineTextEntry;
} UE2FileViewerApp;

/* ---- entry --------------------------------------------------------------------------- */

// 1 when the host started (or the start-up document's load result), 0 on
// failure (nothing kept).
int initialiseUE2FileViewerApp(Quarel_Context *core, void *startRecord);
// The product's bring-up step; 0 always.
int romfilesAndUIModelInit(Kelda_Context *engine);
// The UE2 client's functions: 0 or the UE2 error number of the failure;
// the close-application hook; the record's clean-up (null allowed).
int UE2FileViewerEntry_newApp(struct UE2ClientContext *client);
struct UE2ClientContext *UE2FileViewerEntry_closeApp(struct UE2ClientContext *client);
void UE2FileViewerEntry_cleanup(void *record);
// The change callback of "Quarel_saveActionOnShutdown" and
// "Quarel_inlineTextEntry": 0 for those keys, 1 without a record, else
// non-zero.
int properties_Callback(Kelda_Context *engine, void *record, const char *key, int type);

// The compiled-in dialog images registered as ROM files; 0 or the first
// registration's code.
int Dialogs_RomFiles_register(Kelda_Context *engine);

/* ---- layout size and paths --------------------------------------------------------------- */

// The layout size (240, 320, 480 or 600) from the two readings of the host
// screen configuration.
int UE2FileViewer_layoutSize(const AlienScreenConfiguration *first, const AlienScreenConfiguration *second);
// The theme package of a layout size ("carbon-blue-tablet.mcf" for 600).
const char *UE2FileViewer_themePackage(int layoutSize);
// The busy placeholder property's value for a resource path: the path
// without a leading "/" and the package's busy picture, joined by one "/".
// A new string or null.
char *UE2FileViewer_busyPlaceholder(const char *resourcePath, int layoutSize);

/* ---- splash screen ------------------------------------------------------------------------ */

// The splash picture's path for a screen of width × height: the "xga-"
// variants for 1024 × 768 and 768 × 1024, else portrait when width ≤
// height. A new string or null.
char *UE2FileViewerApp_splashPicture(const char *portrait, const char *landscape, int width, int height);

typedef struct UE2FileViewerApp_SplashLayout {
  int rotation;               // the rotation used (1 0° … 4 270°)
  int scaled;                 // the picture was resized
  int width, height;          // the picture's size
  int originX, originY;       // its origin
  int x, y;                   // its position (the window's centre)
  int degrees;                // the picture's and the labels' rotation
  int versionX, versionY;     // the version label's position
  int noticeX, noticeY;       // the notice label's position
} UE2FileViewerApp_SplashLayout;

// Lays the splash out for a window W × H at rotation R, a picture of its
// natural size IW × IH, labels l1 (version) and l2 (notice) and margins.
void UE2FileViewerApp_splashLayout(int W, int H, int R, int IW, int IH, int l1w, int l1h, int l2w, int mx, int my,
                                   UE2FileViewerApp_SplashLayout *out);
// The version label's text from the build's issue text: its characters
// from the 17th up to the first "@", a space and the text between the first
// and the next "@" (or the end), at most 31 characters. Empty unless the
// text has a 17th character and an "@" after it.
void UE2FileViewerApp_splashVersion(const char *issue, char out[32]);
