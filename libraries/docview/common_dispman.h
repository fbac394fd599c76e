// The application's facade over the display manager: it sets up a display
// tree over a host screen (own configuration) or joins the tree an
// embedding control runs (shared configuration), keeps the view size,
// resolution, rotation and focus rectangle, answers what lies under a
// screen point, covers the screen while the application is not visible,
// and creates the document views (doc_view.h).
//
// Screen points are the application's: origin top-left, y down, in the
// current draw rotation; they are the display manager's coordinates too.
// Document points are 16.16 inches in the page's document space, y up.
// The framework calls the facade through the operation slots the record
// carries; every slot takes the facade first.
#pragma once

#include <stdint.h>

#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/transform.h"

struct Edr;
struct Edr_Object;
struct Edr_Layout_StaticObject;
struct Kelda_Context;
struct Kelda_Screen;
struct Locking_Base;
struct UnidispClient;
struct UnidispDisplay;
struct Wasp_Screen;
struct UnidispDocView;
struct DocViewItemManager;

typedef struct CommonDispman CommonDispman;

// Filters a focus candidate: 0 refuses it.
typedef int (*CommonDispman_FocusFilter)(void *data, struct Edr *doc, struct Edr_Object *obj);

// The shared display configuration an embedding control hands over: its
// item manager (may be null: document views then run in own mode), its
// display-manager client and its lock. The facade owns none of them.
typedef struct CommonDispman_SharedConfig {
  struct DocViewItemManager *itemManager;
  struct UnidispClient *manager;
  struct Locking_Base *lock;
} CommonDispman_SharedConfig;

typedef struct CommonDispman_Ops {
  void (*destroy)(CommonDispman *f);
  struct UnidispDisplay *(*getDisplay)(CommonDispman *f);
  int (*getMinPageSizeInInches)(CommonDispman *f, int n, float *width, float *height);
  int (*changeScreen)(CommonDispman *f, struct Kelda_Screen *screen);
  void (*setHqUpdatesInterruptible)(CommonDispman *f, int flag);
  int (*fullUpdate)(CommonDispman *f);
  int (*findDocAtScreenPoint)(CommonDispman *f, int x, int y, struct Edr **doc, Point *docPoint);
  int (*findObjectAtScreenPoint)(CommonDispman *f, struct Edr_Object **obj, struct Edr **doc,
                                 Point *docPoint, struct Edr_Layout_StaticObject **area,
                                 BoundingBox *box, Wasp_Transform *transform,
                                 int32_t *textOffset, int *after, int x, int y, uint32_t flags);
  int (*isFocusedObject)(CommonDispman *f, int x, int y, intptr_t *activation,
                         Wasp_Transform *transform);
  int (*setFocus)(CommonDispman *f, struct Edr *doc, int x, int y, uint32_t flags, int strength);
  int (*setFocusWithCallback)(CommonDispman *f, struct Edr *doc, int x, int y, uint32_t flags,
                              int strength, CommonDispman_FocusFilter filter, void *filterData);
  void (*getFocusRectangle)(CommonDispman *f, BoundingBox *box);
  void (*setFocusRectangle)(CommonDispman *f, const BoundingBox *box);
  int (*setDrawRotation)(CommonDispman *f, int rotation);
  void (*getUnidispManager)(CommonDispman *f, struct UnidispClient **manager,
                            struct Locking_Base **lock, int *shared);
  int (*setVisible)(CommonDispman *f, int flag);
  int (*getVisible)(CommonDispman *f);
  int (*opaqueCacheEnabled)(CommonDispman *f);
  void (*opaqueCacheSetMode)(CommonDispman *f, int mode, int argument);
  int (*opaqueCacheGetMode)(CommonDispman *f);
  void (*opaqueCachePanAll)(CommonDispman *f, int dx, int dy);
  void (*opaqueCacheSetTransform)(CommonDispman *f, const Wasp_Transform *t, int commit);
  void (*opaqueCacheRedraw)(CommonDispman *f);
  void (*startAtomicUpdate)(CommonDispman *f);
  void (*stopAtomicUpdate)(CommonDispman *f);
  void (*getClipContentBox)(CommonDispman *f, BoundingBox *box);
  void (*getPageAtPosition)(CommonDispman *f, intptr_t a, intptr_t b, intptr_t c, intptr_t d,
                            intptr_t e);
  void (*motionTrackingEnable)(CommonDispman *f, int flag);
  void (*pageSizesChanged)(CommonDispman *f);
  int (*createDocView)(CommonDispman *f, struct Edr *doc, struct UnidispDocView **view);
} CommonDispman_Ops;

struct CommonDispman {
  struct Kelda_Context *context;
  int kind; // 1
  struct UnidispClient *manager;
  int ownsContext;
  struct UnidispDisplay *display;
  int ownsTree;
  struct Locking_Base *lock;
  int ownsLock;
  struct UnidispClient *background;
  int visible;
  struct UnidispClient *curtain;
  uint32_t colour; // rasteriser packing: red in the low byte
  int32_t resolution1616;
  int32_t inverseResolution;
  struct Wasp_Screen *waspScreen;
  int resolution;
  int screenWidth, screenHeight;
  BoundingBox focus;
  int rotation;
  int W, H;
  int opaqueCache;
  int useHqCacheZoom;
  int redrawMode;
  struct DocViewItemManager *itemManager; // the embedder's, or null
  struct Kelda_Screen *screen;
  CommonDispman_Ops ops;
};

// Error codes beside out of memory.
enum {
  CommonDispman_Error_BadScreen = 8,   // no screen, or a screen of resolution 0
  CommonDispman_Error_NothingThere = 19
};

// The three steps of a creation that differ between configurations: the
// display context (may be null), the lock, and the manager tree over the
// screen. Each fills the facade's fields and answers 0 or an error.
typedef int (*CommonDispman_ContextHook)(struct Kelda_Context *ctx, CommonDispman *facade);
typedef int (*CommonDispman_LockHook)(struct Kelda_Context *ctx, const CommonDispman_SharedConfig *shared,
                                      CommonDispman *facade);
typedef int (*CommonDispman_ManagerHook)(struct Kelda_Context *ctx, struct Kelda_Screen *screen,
                                         const CommonDispman_SharedConfig *shared,
                                         CommonDispman *facade);
// A facade over screen made with the hooks; ownsContext: the facade gives
// back what the context hook set up when it is destroyed. 0 or an error
// (*facade null).
int CommonDispman_General_create(struct Kelda_Context *ctx, const CommonDispman_SharedConfig *shared,
                                 struct Kelda_Screen *screen, uint32_t colour, CommonDispman **facade,
                                 CommonDispman_ContextHook contextInit, CommonDispman_LockHook lockInit,
                                 CommonDispman_ManagerHook managerInit, int ownsContext);
// Own configuration: initialises the display context, makes its own lock
// and tree over screen. colour is 0xRRGGBBAA (alpha dropped). 0 or an error
// (*facade null). The facade starts covered: setVisible(1) uncovers it.
int CommonDispman_Unidisp_create(struct Kelda_Context *ctx, const CommonDispman_SharedConfig *shared,
                                 struct Kelda_Screen *screen, uint32_t colour,
                                 CommonDispman **facade);
// Shared configuration: joins shared's manager and lock (both required, else
// 8); screen still gives the size and resolution.
int CommonDispman_Shared_create(struct Kelda_Context *ctx, const CommonDispman_SharedConfig *shared,
                                struct Kelda_Screen *screen, uint32_t colour,
                                CommonDispman **facade);

// The slots as free functions (the facade first; destroy accepts null).
void CommonDispman_Unidisp_destroy(CommonDispman *f);
struct UnidispDisplay *CommonDispman_Unidisp_getDisplay(CommonDispman *f);
int CommonDispman_Unidisp_setDrawRotation(CommonDispman *f, int rotation);
int CommonDispman_Unidisp_setVisible(CommonDispman *f, int flag);
int CommonDispman_Unidisp_getVisible(CommonDispman *f);
int CommonDispman_Unidisp_fullUpdate(CommonDispman *f);
// Draws the areas still pending and shows the whole screen again as it
// stands, without drawing anything that has not changed: for a host that
// asks for its window's picture (an expose, a screenshot). 0.
int CommonDispman_Unidisp_showFrame(CommonDispman *f);
int CommonDispman_Unidisp_changeScreen(CommonDispman *f, struct Kelda_Screen *screen);

// What lies at screen point (x, y); the caller holds the facade's lock.
// 1 when a document client is there, with the requested outputs filled
// (any may be null): the document, section and page shown, the document
// point and the document-to-screen transform (16.16 in and out).
int CommonDispman_Unidisp_contentAtScreenPoint(CommonDispman *f, int x, int y, struct Edr **doc,
                                               int32_t *section, int32_t *page, Point *docPoint,
                                               Wasp_Transform *transform);
// The document-to-screen transform of a document client (16.16 document
// points to 16.16 screen pixels; y is negated once).
void CommonDispman_Unidisp_docTransform(CommonDispman *f, struct UnidispClient *client,
                                        Wasp_Transform *t);
// Maps a point through a transform made by docTransform (16.16 in and
// out), and back; 64-bit arithmetic, no loss beyond the last bit.
void CommonDispman_docToScreen(const Wasp_Transform *t, const Point *in, Point *out);
void CommonDispman_screenToDoc(const Wasp_Transform *t, const Point *in, Point *out);
// Runs the stereo settings refresh at once (as the posted work does).
void CommonDispman_Unidisp_stereoRefresh(CommonDispman *f);
