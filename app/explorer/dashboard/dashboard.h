// The dashboard: the application's home screen. A full-screen panel with
// three sections: the news strip along the top, the services carousel (a
// transition list of service categories, each a heading tile and a
// scrolling grid of action tiles) and the my-documents shortcuts (folder
// hierarchy, timeline, new document). The dashboard lays the sections out
// for the screen (stacked in portrait and on tall landscape screens, side
// by side on short landscape ones), zooms and fades itself on and off, and
// reports the my-documents choices to its owner. The service categories
// act themselves: they open help, cloud folders, printed and presented
// documents through the application.
//
// Every record here is zeroed at creation and released by its destroy or
// finalise operation, which also destroys the controls it made. Operations
// return null or a UE2Error the caller destroys.
#pragma once

#include <stdint.h>

#include "app/blades/widgets/pinch_handler.h"
#include "app/explorer/dashboard/restricted_item.h"

struct UE2Application;
struct UE2Animation;
typedef struct UE2ElementHandle UE2Bitmap;
struct UE2Button;
struct UE2Grid;
struct UE2Image;
struct UE2Label;
struct UE2Panel;
struct UE2TransitionList;
struct UE2Error;
typedef struct ExplorerHost ExplorerHost;
struct DashboardNews;
struct VisualExplorer;
struct VisualExplorerMetaData;

typedef struct Dashboard Dashboard;
typedef struct DashboardMyDocs DashboardMyDocs;
typedef struct Dashboard_ServiceCategory Dashboard_ServiceCategory;

/* ---- my documents ---------------------------------------------------------------------------- */

// The my-documents items, reported through the select callbacks.
enum { DashboardMyDocs_Hierarchy = 0, DashboardMyDocs_Timeline = 1, DashboardMyDocs_Create = 2 };
// The choice the help category's heading tile reports through the
// dashboard's select callback: the application's help.
enum { Dashboard_Item_Help = 3 };

typedef void (*DashboardMyDocs_SelectCallback)(DashboardMyDocs *section, int32_t item, void *userData);

struct DashboardMyDocs {
  struct UE2Application *application;
  struct UE2Panel *panel; // "panel.dashboard.mydocs"
  struct UE2Grid *grid;   // "grid.dashboard.mydocs", a child of the panel
  RestrictedItem *tiles[3];
  struct UE2Panel *subHeaderPanel; // shown in landscape only
  struct UE2Image *subHeaderImage;
  struct UE2Label *subHeaderLabel; // string 154
  int32_t cellWidth, cellHeight;   // "cell.dashboard.mydocs"
  DashboardMyDocs_SelectCallback selectCallback;
  void *selectUserData;
  PinchHandler pinch;
  int32_t pinchThreshold; // y of "panel.dashboard.pinchThreshold"
};

struct UE2Error *DashboardMyDocs_create(struct UE2Application *application, DashboardMyDocs_SelectCallback callback,
                                        void *userData, DashboardMyDocs **out);
void DashboardMyDocs_destroy(DashboardMyDocs *section);
// Width: the cell width; height: the cell height plus, unless
// leaveOutSubHeader, the sub-header's height.
struct UE2Error *DashboardMyDocs_getMinimumDimensions(DashboardMyDocs *section, int32_t leaveOutSubHeader,
                                                      int32_t *width, int32_t *height);
struct UE2Error *DashboardMyDocs_getSubHeaderHeight(DashboardMyDocs *section, int32_t *height);
// Landscape (a row of three under the sub-header) when height < width,
// else a column of three.
struct UE2Error *DashboardMyDocs_setDimensions(DashboardMyDocs *section, int32_t width, int32_t height);
struct UE2Error *DashboardMyDocs_setPosition(DashboardMyDocs *section, int32_t x, int32_t y);
int DashboardMyDocs_isVisible(DashboardMyDocs *section);
struct UE2Error *DashboardMyDocs_setVisible(DashboardMyDocs *section, int32_t visible);
struct UE2Error *DashboardMyDocs_addToPanel(struct UE2Panel *parent, DashboardMyDocs *section);
struct UE2Error *DashboardMyDocs_removeFromPanel(struct UE2Panel *parent, DashboardMyDocs *section);

// The grid's handlers: a tap reports the tile's item; two fingers spreading
// by more than the pinch threshold report the column under them.
void gridOnSelectCallback(uintptr_t application, uintptr_t grid, uintptr_t item, uintptr_t index, void *section);
void onMouseHandler(uintptr_t application, uintptr_t grid, uintptr_t kind, uintptr_t pointer, void *section);

/* ---- service categories ------------------------------------------------------------------------ */

// The categories' ids, in carousel order.
enum {
  Dashboard_Community = 0,
  Dashboard_Help = 1,
  Dashboard_Cloud = 2,
  Dashboard_Print = 3,
  Dashboard_Present = 4,
  Dashboard_CategoryCount = 5
};
// The recently printed and presented documents a category keeps.
enum { Dashboard_RecentSlots = 10 };

struct Dashboard_ServiceCategory {
  Dashboard_ServiceCategory *previous, *next; // carousel order
  struct UE2Application *application;
  Dashboard *owner;
  struct UE2Panel *panel; // "panel.dashboard.servicecategory"
  RestrictedItem *heading;
  struct UE2Grid *grid; // "grid.dashboard.serviceActions"
  int32_t expectedCount;
  int32_t capacity; // of actions
  int32_t count;
  RestrictedItem **actions;
  int32_t id;
  // The action handler, which each tile's tap reaches (see actionTileTapped).
  void (*selectHandler)(uintptr_t application, uintptr_t grid, uintptr_t item, uintptr_t index, void *dashboard);
};

typedef struct Dashboard_CommunityCategory {
  Dashboard_ServiceCategory base;
  char *rateUrl;
  int32_t contents;
} Dashboard_CommunityCategory;

// Print and present: the tutorial action, then one thumbnail per recent
// document. slots[k] is the document of the thumbnail whose data is k + 1.
typedef struct Dashboard_RecentCategory {
  Dashboard_ServiceCategory base;
  char *slots[Dashboard_RecentSlots];
  int32_t selected;
} Dashboard_RecentCategory;

// (application, grid, item handle, item index, dashboard).
typedef void (*Dashboard_ActionSelectHandler)(uintptr_t application, uintptr_t grid, uintptr_t item, uintptr_t index,
                                              void *dashboard);

/* ---- dashboard --------------------------------------------------------------------------------- */

enum { Dashboard_Hide = 1, Dashboard_Show = 2, Dashboard_AnimationMs = 300 };

typedef void (*Dashboard_SelectCallback)(Dashboard *dashboard, int32_t item, void *userData);
// (dashboard, animation kind, animation event 2 ended or 3 stopped, end data).
typedef void (*Dashboard_EndCallback)(Dashboard *dashboard, int32_t kind, int32_t event, void *data);

struct Dashboard {
  struct UE2Application *application;
  struct UE2Panel *panel; // "panel.dashboard"
  struct UE2Animation *animation;
  Dashboard_SelectCallback selectCallback;
  void *selectUserData;
  int32_t animationDuration;
  int32_t animationKind;
  Dashboard_EndCallback endCallback;
  void *endData;
  PinchHandler pinch;
  int32_t pinchThreshold;
  struct DashboardNews *news; // the news strip along the top
  DashboardMyDocs *myDocs;
  // The services carousel.
  struct UE2Panel *servicesPanel;        // "panel.dashboard.services"
  struct UE2TransitionList *categoryList; // the category panels
  struct UE2Image *carouselImage;
  struct UE2Button *prevButton, *nextButton;
  Dashboard_ServiceCategory *firstCategory, *lastCategory;
  Dashboard_ServiceCategory *highlighted;
  int32_t landscape;
  // The categories.
  Dashboard_CommunityCategory community;
  Dashboard_ServiceCategory help;
  Dashboard_ServiceCategory cloud;
  Dashboard_RecentCategory print;
  Dashboard_RecentCategory present;
};

// What the categories reach in the application: the print view and the
// slideshow the print and present categories start, the document opener,
// and the completion of a cloud folder change (which takes the dashboard
// away and shows the explorer). Each application gives its own table on its
// explorer host (ExplorerHost::dashboardServices); a missing print or
// slideshow reports the action as unavailable.
typedef struct Dashboard_Services {
  struct UE2Error *(*print)(ExplorerHost *app);
  struct UE2Error *(*slideshow)(ExplorerHost *app);
  void (*openDocument)(ExplorerHost *app, const char *url, int mode, void *viewState);
  void (*folderShown)(void *app, int value, ExplorerHost *record);
} Dashboard_Services;
// The services of app's application: its own table, or without one the
// explorer's (the host's document opener only).
const Dashboard_Services *Dashboard_servicesOf(const ExplorerHost *app);

// startCollapsed 1 builds the dashboard scaled down to almost nothing (it is
// shown later with Dashboard_animate); initialCategory is the services
// category to show first (a remembered Dashboard_getServicesItem).
struct UE2Error *Dashboard_create(struct UE2Application *application, int32_t startCollapsed, int32_t initialCategory,
                                  Dashboard_SelectCallback callback, void *userData, Dashboard **out);
void Dashboard_destroy(Dashboard *dashboard);
struct UE2Error *Dashboard_resize(Dashboard *dashboard, int32_t width, int32_t height);
// Zooms the dashboard in and out about its centre: kind 1 shrinks to a
// quarter and fades out, 2 grows to full size and fades in. A running
// animation is replaced (the new one starts from the current scale); the
// end callback is called once per animation, also when it is stopped.
struct UE2Error *Dashboard_animate(Dashboard *dashboard, int32_t kind, Dashboard_EndCallback callback, void *data);
int Dashboard_isVisible(Dashboard *dashboard);
struct UE2Error *Dashboard_setVisible(Dashboard *dashboard, int32_t visible);
struct UE2Error *Dashboard_addToPanel(struct UE2Panel *parent, Dashboard *dashboard);
struct UE2Error *Dashboard_removeFromPanel(struct UE2Panel *parent, Dashboard *dashboard);
struct DashboardNews *Dashboard_getNews(Dashboard *dashboard);
// The highlighted services category's id.
struct UE2Error *Dashboard_getServicesItem(Dashboard *dashboard, int32_t *out);

void myDocsSelectCallback(DashboardMyDocs *section, int32_t item, void *dashboard);
void animDashboardCallback(uintptr_t application, uintptr_t animation, uintptr_t event, void *dashboard);

/* ---- services carousel ------------------------------------------------------------------------- */

struct UE2Error *Dashboard_Services_initialise(Dashboard *dashboard, int32_t initialCategory);
void Dashboard_Services_finalise(Dashboard *dashboard);
// With the action grid counted: landscape (panel + grid wide, panel high),
// portrait (panel wide, panel + grid high); without it the panel's size.
struct UE2Error *Dashboard_Services_getMinimumDimensions(Dashboard *dashboard, int32_t countGrid, int32_t landscape,
                                                         int32_t *width, int32_t *height);
struct UE2Error *Dashboard_Services_resize(Dashboard *dashboard, int32_t x, int32_t y, int32_t width, int32_t height,
                                           int32_t landscape);
int32_t Dashboard_Services_getServicesItem(Dashboard *dashboard);
struct UE2Error *Dashboard_Services_addCategory(Dashboard *dashboard, Dashboard_ServiceCategory *category);
struct UE2Error *Dashboard_Services_removeCategory(Dashboard *dashboard, Dashboard_ServiceCategory *category);
// Adds a recent document's thumbnail (the bitmap, fitted into a
// "panel.dashboard.thumbnail" and framed in the document's file colour) to
// the category's action grid; nothing without a bitmap or with a zero size.
struct UE2Error *Dashboard_Services_addThumbnail(Dashboard *dashboard, Dashboard_ServiceCategory *category,
                                                 const char *url, int32_t controlId, UE2Bitmap *bitmap,
                                                 int32_t width, int32_t height);
struct UE2Error *Dashboard_ServiceCategory_initialise(Dashboard *dashboard, Dashboard_ServiceCategory *category,
                                                      const RestrictedItemInfo *heading,
                                                      const RestrictedItemInfo *actions, int32_t count,
                                                      Dashboard_ActionSelectHandler handler);
void Dashboard_ServiceCategory_finalise(Dashboard_ServiceCategory *category);
struct UE2Error *Dashboard_ServiceCategory_addAction(Dashboard_ServiceCategory *category,
                                                     const RestrictedItemInfo *action);
struct UE2Error *Dashboard_ServiceCategory_removeAction(Dashboard_ServiceCategory *category, int32_t id);
struct UE2Error *Dashboard_ServiceCategory_getAction(Dashboard_ServiceCategory *category, int32_t id,
                                                     RestrictedItem **out);
struct UE2Error *Dashboard_ServiceCategory_resize(Dashboard_ServiceCategory *category, int32_t width, int32_t height,
                                                  int32_t landscape);

// A tap on one of a category's tiles (an action or a thumbnail, whose data
// is its place in the action grid): the category's action handler with
// the tile and that place. The tiles report their own taps: inside the
// carousel, whose transition list takes the presses for its slides, the
// action grid's own selection would report the cell it last highlighted.
void actionTileTapped(uintptr_t application, uintptr_t tile, uintptr_t kind, uintptr_t pointer, void *category);

// The carousel's handlers.
void prevButtonHandler(uintptr_t application, uintptr_t button, void *dashboard);
void nextButtonHandler(uintptr_t application, uintptr_t button, void *dashboard);
void onCategoryHighlight(uintptr_t application, uintptr_t list, uintptr_t item, uintptr_t index, void *dashboard);
void onCategoryScroll(uintptr_t application, uintptr_t list, uintptr_t kind, void *dashboard);

/* ---- the five categories ----------------------------------------------------------------------- */

struct UE2Error *Dashboard_Community_initialise(Dashboard *dashboard);
struct UE2Error *Dashboard_Help_initialise(Dashboard *dashboard);
struct UE2Error *Dashboard_Cloud_initialise(Dashboard *dashboard);
struct UE2Error *Dashboard_Print_initialise(Dashboard *dashboard);
struct UE2Error *Dashboard_Present_initialise(Dashboard *dashboard);
void Dashboard_Community_finalise(Dashboard *dashboard);
void Dashboard_Help_finalise(Dashboard *dashboard);
void Dashboard_Cloud_finalise(Dashboard *dashboard);
void Dashboard_Print_finalise(Dashboard *dashboard);
void Dashboard_Present_finalise(Dashboard *dashboard);
int Dashboard_Community_hasContents(Dashboard *dashboard);

// The categories' action handlers (the select handlers of their grids).
void communityActionSelect(uintptr_t application, uintptr_t grid, uintptr_t item, uintptr_t index, void *dashboard);
void helpActionSelect(uintptr_t application, uintptr_t grid, uintptr_t item, uintptr_t index, void *dashboard);
void cloudActionSelect(uintptr_t application, uintptr_t grid, uintptr_t item, uintptr_t index, void *dashboard);
void printActionSelect(uintptr_t application, uintptr_t grid, uintptr_t item, uintptr_t index, void *dashboard);
void presentActionSelect(uintptr_t application, uintptr_t grid, uintptr_t item, uintptr_t index, void *dashboard);
// One recent document of the index walk (data: the print or present
// category): its URL and thumbnail join the category; nonzero while the
// grid has room for more.
int dashboardMetaDataCb(struct VisualExplorer *explorer, struct VisualExplorerMetaData *meta, void *category);
// After the dashboard has shrunk away: the tutorial or the chosen document.
void printAnimatedOffCallback(Dashboard *dashboard, int32_t kind, int32_t event, void *app);
void presentAnimatedOffCallback(Dashboard *dashboard, int32_t kind, int32_t event, void *app);
