// The breadcrumb bar along the top of the explorer screen and of the
// document information view: a home button, a drive crumb and one text
// crumb per folder level of the current location. The last crumb is styled
// as the current folder or, when a document is shown, by the document's
// file type. Tapping a crumb goes up to that level with a shrink; the home
// button and the drive crumb go to the top ("file://home/"); the crumb
// strip can be dragged sideways when it is wider than the bar.
//
// With the dashboard enabled the bar also carries the sort-by control
// (sort_by.h): it keeps the control's state in step with the location and
// turns the user's sort choice into the explorer's query sort order.
//
// Operations return null or a UE2Error the caller destroys; a null
// breadcrumb or a missing argument gives "<operation> invalid params".
#pragma once

#include <stdint.h>

typedef struct UE2Animation UE2Animation;
typedef struct UE2Application UE2Application;
typedef struct UE2Button UE2Button;
typedef struct UE2Control UE2Control;
typedef struct UE2Error UE2Error;
typedef struct UE2Image UE2Image;
typedef struct UE2Panel UE2Panel;
typedef struct UE2TextField UE2TextField;
typedef struct SortBy SortBy;
typedef struct ExplorerHost ExplorerHost;

typedef struct BreadCrumb BreadCrumb;

// Called on taps: index -1 for the home button, 0 for the drive crumb (both
// with "file://home/"), k for crumb k with the location cut back to level k.
// The URL is the breadcrumb's; copy it to keep it.
typedef void (*BreadCrumb_ClickHandler)(BreadCrumb *crumb, int32_t index, const char *url, void *userData);

// What the crumbs show.
enum {
  BreadCrumb_TopLevel = 0,        // no crumbs
  BreadCrumb_Texts = 1,           // level texts given by the caller
  BreadCrumb_TextsFileType = 2,   // as 1, the last crumb styled by file type
  BreadCrumb_Folder = 3,          // levels of a folder URL
  BreadCrumb_Document = 4         // levels of a URL whose last level is a document
};

// Transition directions.
enum { BreadCrumb_Hide = 1, BreadCrumb_Show = 2 };

struct BreadCrumb {
  int32_t type;                      // BreadCrumb_TopLevel .. BreadCrumb_Document
  BreadCrumb_ClickHandler clickHandler;
  int32_t transitionDirection;       // 1 while hiding, 2 while showing, else 0
  void *handlerUserData;
  ExplorerHost *app; // the application's user data
  UE2Application *application;
  UE2Animation *lastCrumbSlide;      // slides a new last crumb into place
  UE2Animation *stripSlide;          // keeps the strip's end in view
  UE2Animation *shrink;              // takes crumbs away after a tap or a move up
  UE2Animation *showHide;
  UE2Panel *masterPanel;             // "panel.breadCrumb.master": what the owner adds to its panel
  UE2Panel *barPanel;                // "panel.breadCrumb" or "panel.breadCrumbLandscape"
  UE2Panel *clipPanel;
  UE2Panel *indentPanel;
  UE2Panel *strip;                   // holds crumbs 1..n
  UE2Image *corners;                 // "image.breadCrumb.corners", the rounding mask
  UE2TextField **crumbs;             // n + 1: 0 the drive crumb, 1..n the levels; owned
  UE2Button *homeButton;
  UE2Image *driveIcon;
  UE2Panel *homeIconPanel;
  UE2Image *homeIcon;
  const char *const *texts;          // the caller's level texts (types 1 and 2); not owned
  char *displayPath;                 // owned; its components are the crumb texts
  char *url;                         // owned copy of the current location
  int32_t fileType;                  // picks the last crumb's style for types 2 and 4
  uint32_t levels;                   // n
  int32_t barWidth, barHeight;
  int32_t dragX;                     // pointer x of the last strip drag event
  int32_t stripMinimumX;             // <= 0: how far left the strip may go
  int32_t overlap;
  int32_t pendingShrink;             // the crumb a running shrink makes current; -1 when none
  int32_t paddingX, paddingY;
  int32_t crumbsLeft;                // x of the clip panel in the bar
  SortBy *sortBy;                    // only with the dashboard enabled
  int32_t topLevelSortByState;
  int32_t sortByWidth, sortByHeight;
  int32_t sortByShrunkWidth;
  int32_t clipIndent;
  int32_t gap;
  int32_t driveCrumbWidth;
};

// Builds the bar: type 0..4, hidden 0 or 1 (1 starts it above the screen
// and transparent), the caller's level count and texts for types 1 and 2,
// the location for types 3 and 4. *out is cleared first; a failure leaves
// nothing built.
UE2Error *BreadCrumb_create(UE2Application *application, int32_t type, int32_t hidden, uint32_t levels,
                            const char *const *texts, const char *url, BreadCrumb **out);
// Destroys the controls, animations, sort-by and strings, then the record;
// null is accepted.
void BreadCrumb_destroy(BreadCrumb *crumb);
// Moves the bar to a new location: url, and the name of the document shown
// there or null. The integer is not used. "file://home/" gives the top level;
// the current location again changes nothing.
UE2Error *BreadCrumb_setPath(BreadCrumb *crumb, int32_t unused, const char *url, const char *documentName);
// Both are required.
UE2Error *BreadCrumb_setClickHandler(BreadCrumb *crumb, BreadCrumb_ClickHandler handler, void *userData);
UE2Error *BreadCrumb_setType(BreadCrumb *crumb, int32_t type);
// The file-type flag that picks the last crumb's style (0x10000 image,
// 0x100000 text, 0x200000 spreadsheet, 0x400000 word processing, 0x800000
// presentation, 0x1000000 PDF).
UE2Error *BreadCrumb_setFileType(BreadCrumb *crumb, int32_t fileType);
UE2Error *BreadCrumb_enableHomeButton(BreadCrumb *crumb, int32_t on);
// Slides the bar away (BreadCrumb_Hide) or into place (BreadCrumb_Show).
UE2Error *BreadCrumb_animate(BreadCrumb *crumb, int32_t direction);
UE2Error *BreadCrumb_setVisible(BreadCrumb *crumb, int32_t visible);
UE2Error *BreadCrumb_addToPanel(BreadCrumb *crumb, UE2Panel *panel);
// The bar panel, not counted.
UE2Error *BreadCrumb_getControl(BreadCrumb *crumb, UE2Control **out);
// The bar's position (inside its padding).
UE2Error *BreadCrumb_getPosition(BreadCrumb *crumb, int32_t *x, int32_t *y);
UE2Error *BreadCrumb_setPosition(BreadCrumb *crumb, int32_t x, int32_t y);
// The bar panel's size.
UE2Error *BreadCrumb_getDimensions(BreadCrumb *crumb, int32_t *width, int32_t *height);
UE2Error *BreadCrumb_setDimensions(BreadCrumb *crumb, int32_t width, int32_t height);
// Re-lays the bar for a new screen size (on rotation).
UE2Error *BreadCrumb_resize(BreadCrumb *crumb, int32_t screenWidth, int32_t screenHeight);
UE2Error *BreadCrumb_showRoundingMask(BreadCrumb *crumb, int32_t on);

// The style of the last crumb for a file-type flag.
const char *BreadCrumb_finalStyle(int32_t fileType);
// The query sort order and the re-listing transition of a sort value 0..7;
// 0 for a value outside, with the transition 4 and no order.
int BreadCrumb_sortOrder(int32_t value, int32_t *order, int32_t *transition);
