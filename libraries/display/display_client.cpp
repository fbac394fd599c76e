// The root display client: the pending area, renders through the one
// manager into the display, atomic-update brackets, attaching and rotating
// the display.
#include "libraries/display/display.h"

#include "libraries/display/context.h"
#include "libraries/display/region/brush.h"
#include "libraries/files/url.h"
#include "libraries/gpu/gpu.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/bmp_export.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"

// Turns requests to redraw parts of the display into renders of the manager's client tree, and
// decides when the host hears of them. Requested areas are clipped and joined into one pending
// box; a flush renders that box into the locked display, which notes it as dirty, and a commit
// then reports the dirty regions to the host. With the GPU enabled the whole area is rendered and
// no dirty region is noted. Attaching or rotating a display resets the area, tells the manager and
// draws everything again. The UnidispManager calls at the end look up an interface on a client and
// forward to it.
const char UnidispClientDisplay_resizeMessage[] = "unidisp.display.resize";

typedef UnidispClientDisplay Root;

// Boxes are half open: {5, 0, 5, 10} has equal x edges and so covers nothing. Inverted boxes count
// as empty too.
static int isEmpty(const BoundingBox *b) { return b->x0 >= b->x1 || b->y0 >= b->y1; }

// Looked up afresh on each use and not checked for null, so it is for use once create has made the
// manager.
static IUnidispManager *managerRecord(Root *r) {
  return (IUnidispManager *)UnidispClient_queryInterface(r->manager, iidUnidispManager);
}

// Clips a copy, so the caller's box is untouched. Pending is a single box: joining {0, 0, 10, 10}
// and {90, 90, 100, 100} leaves {0, 0, 100, 100} to be drawn. Boxes that fall wholly outside the
// area are dropped before the join, as they would only stretch it.
static void addPending(Root *r, const BoundingBox *box) {
  BoundingBox b = *box;
  BoundingBox_intersect(&b, &r->area);
  if (!isEmpty(&b))
    BoundingBox_join(&r->pending, &b);
}

// Renders box (clipped to the display area) into the locked display.
static int renderBox(Root *r, const BoundingBox *box, const UnidispChange *change) {
  // The caller holds the display's lock. The result is 1 when something was rendered and 0 when
  // nothing of the box lies inside the area.
  BoundingBox clip = *box;
  BoundingBox_intersect(&clip, &r->area);
  if (isEmpty(&clip))
    return 0;
  Point origin = {0, 0};
  Wasp_Screen *screen = UnidispDisplay_getScreen(r->display);
  IUnidispManager *m = managerRecord(r);
  if (Gpu_isEnabled()) {
    Gpu_beginRendering();
    // The flag is up only for the span of this render; clients test it to choose between their GPU
    // and software drawing, as the effect layer does.
    Wasp_Screen_setUsingGpu(screen, 1);
    // The clip here is the whole area and not the requested box, and the return below skips the
    // dirty list, so on this path a commit has no regions to report.
    Error_signalOomIfOom(IUnidispManager_render(m, r->dc, screen, &origin, &r->area, change, 255));
    Wasp_Screen_setUsingGpu(screen, 0);
    Gpu_endRendering();
    return 1;
  }
  uint32_t mode = 0;
  Wasp_Screen *left = nullptr, *right = nullptr;
  Wasp_Screen_getStereo(screen, &mode, &left, &right);
  if (UnidispContext_getStereoUseRoot(r->engine) && mode != 0 && left && right) {
    Unidisp_WaspContext *d = Unidisp_WaspContext_getDc(r->display, r->dc, screen, &origin, &clip,
                                                       r->area.y1 - r->area.y0);
    // Copied before the renders, because the same r->dc is handed to both of them and may be
    // filled in anew.
    BoundingBox stereoBox = d->clipBox;
    // Each eye is rendered into its own screen and then carried over to the shared one; the
    // recombine comes last, when both sides are up to date.
    Error_signalOomIfOom(IUnidispManager_render(m, r->dc, left, &origin, &clip, change, 255));
    Wasp_Screen_stereoUpdateFromSide(screen, left, &stereoBox);
    Error_signalOomIfOom(IUnidispManager_render(m, r->dc, right, &origin, &clip, change, 255));
    Wasp_Screen_stereoUpdateFromSide(screen, right, &stereoBox);
    Wasp_Screen_stereoRecombine(screen, &stereoBox);
  } else {
    Error_signalOomIfOom(IUnidispManager_render(m, r->dc, screen, &origin, &clip, change, 255));
  }
  BoundingBox dirty = clip;
  // In these two modes the dirty box is stretched across the display. With area {0, 0, 400, 240}
  // and clip {10, 20, 30, 40}, rotation 0 reports {0, 20, 400, 40}. The area is kept in rotated
  // orientation, so at rotation 1 or -1 the stretch runs along y instead: {10, 0, 30, 240}.
  if (mode == 10 || mode == 16) {
    if (r->rotation == 1 || r->rotation == -1)
      dirty = {clip.x0, r->area.y0, clip.x1, r->area.y1};
    else
      dirty = {r->area.x0, clip.y0, r->area.x1, clip.y1};
  }
  UnidispDisplay_update(r->display, &dirty);
  return 1;
}

// Pending is reset before the render, so an area requested while clients draw starts a new pending
// box instead of being wiped afterwards. The caller must hold the display's lock.
static int flushPending(Root *r) {
  BoundingBox pending = r->pending;
  r->pending = *BoundingBox_getMinInvalid();
  return renderBox(r, &pending, nullptr);
}

static int commit(Root *r) {
  if (!r->display)
    return 0;
  int flushed = 0;
  // If the lock fails the pending box stays for a later commit, while regions drawn earlier are
  // still reported below.
  if (!isEmpty(&r->pending) && UnidispDisplay_lock(r->display)) {
    flushed = flushPending(r);
    UnidispDisplay_unlock(r->display);
  }
  // No dirty regions exist for GPU renders, so the answer is whether this commit drew anything.
  if (Gpu_isEnabled())
    return flushed;
  return UnidispDisplay_commitUpdates(r->display);
}

/* ---- manageable: what the manager calls ---------------------------------------------- */

static int enumerateSubareas(void *object, const BoundingBox *box, UnidispAreaCallback *callback,
                             void *data) {
  // The display counts as one undivided area: the callback runs at most once, with the clipped
  // box, and its result is passed back.
  Root *r = (Root *)object;
  if (isEmpty(box) || !r->display)
    return 0;
  BoundingBox b = *box;
  BoundingBox_intersect(&b, &r->area);
  return isEmpty(&b) ? 0 : callback(data, &b);
}

static void updateArea(void *object, const BoundingBox *box, const UnidispChange *change) {
  Root *r = (Root *)object;
  // Without a change record the area only waits for the next flush; with one it is drawn at once.
  if (!change) {
    addPending(r, box);
    return;
  }
  if (r->display && (!isEmpty(&r->pending) || !isEmpty(box)) && UnidispDisplay_lock(r->display)) {
    // The older pending area goes first, so the change is drawn over content that is up to date.
    flushPending(r);
    renderBox(r, box, change);
    UnidispDisplay_unlock(r->display);
  }
}

static int isBlockcopySupported(void *) { return 1; }

static void blockcopyArea(void *object, const BoundingBox *box, DispKit_Brush *brush) {
  Root *r = (Root *)object;
  if (isEmpty(box) || !r->display || !UnidispDisplay_lock(r->display))
    return;
  // Paints straight into the colour bitmap, with no manager render. The lock comes first because
  // the bitmap's pixels are the host's buffer.
  Error_signalOomIfOom(DispKit_Brush_paint(brush, UnidispDisplay_getBitmap(r->display), box));
  UnidispDisplay_unlock(r->display);
}

/* ---- man-main ------------------------------------------------------------------------ */

static int getResolution(void *object) { return ((Root *)object)->resolution; }

// Gives the size the display has when not rotated, by swapping the sides of the rotated area: an
// area of 400 by 240 at rotation 1 is reported as 240 by 400. getScreenSizeRotated gives 400 by
// 240 for the same area.
static void getScreenSizeOrientation(void *object, int *width, int *height, int *rotation) {
  Root *r = (Root *)object;
  *rotation = r->rotation;
  int w = r->area.x1 - r->area.x0, h = r->area.y1 - r->area.y0;
  bool odd = r->rotation == 1 || r->rotation == -1;
  *width = odd ? h : w;
  *height = odd ? w : h;
}

static int getRotation(void *object) { return ((Root *)object)->rotation; }

static void getScreenSizeRotated(void *object, int *width, int *height) {
  Root *r = (Root *)object;
  *width = r->area.x1 - r->area.x0;
  *height = r->area.y1 - r->area.y0;
}

// The point comes back unchanged when no display is attached, so the outputs are set in either
// case.
static void rotatePoint(void *object, int x, int y, int *xOut, int *yOut) {
  Root *r = (Root *)object;
  *xOut = x;
  *yOut = y;
  if (r->display)
    UnidispDisplay_rotatePoint(r->display, x, y, xOut, yOut);
}

static void getDisplayArea(void *object, BoundingBox *box) { *box = ((Root *)object)->area; }

static UnidispDisplay *getDisplay(void *object) { return ((Root *)object)->display; }

static int findAt(void *object, int x, int y, UnidispHitData **hits) {
  Root *r = (Root *)object;
  *hits = nullptr;
  UnidispHitData *h = nullptr;
  int err = UnidispHitData_create(&h);
  if (err)
    return err;
  // The hit record is given away only on success; on an error it is destroyed here and *hits stays
  // null.
  err = IUnidispManager_hitTest(managerRecord(r), x, y, 255, h);
  if (err) {
    UnidispHitData_destroy(h);
    return err;
  }
  *hits = h;
  return 0;
}

static void updateDisplayArea(void *object, const BoundingBox *box) {
  addPending((Root *)object, box);
}

// Draws without reporting: the regions stay in the display's dirty list until a commit. It also
// draws inside an atomic update, as the depth is not looked at.
static void doPendingUpdates(void *object) {
  Root *r = (Root *)object;
  if (r->display && !isEmpty(&r->pending) && UnidispDisplay_lock(r->display)) {
    flushPending(r);
    UnidispDisplay_unlock(r->display);
  }
}

static void commitUpdates(void *object) {
  Root *r = (Root *)object;
  // Inside an atomic update the request is dropped, not queued; the last stopAtomicUpdate makes
  // the commit instead.
  if (r->atomicDepth == 0)
    commit(r);
}

static void startAtomicUpdate(void *object) { ((Root *)object)->atomicDepth++; }

// Brackets nest: after two starts the first stop takes the depth from 2 to 1 and does nothing, the
// second reaches 0 and commits. This is the one place that reads renderingEnabled, so switching it
// on again does not commit by itself.
static void stopAtomicUpdate(void *object) {
  Root *r = (Root *)object;
  r->atomicDepth--;
  if (r->atomicDepth == 0 && r->renderingEnabled)
    commit(r);
}

static void enableRendering(void *object, int flag) { ((Root *)object)->renderingEnabled = flag; }

/* ---- man-display --------------------------------------------------------------------- */

static void tellManager(Root *r) {
  IUnidispManager *m = managerRecord(r);
  Error_signalOomIfOom(IUnidispManager_setExtent(m, &r->area));
  IUnidispManager_setWindowExtent(m, &r->area);
}

static int displayAttach(void *object, UnidispDisplay *display) {
  Root *r = (Root *)object;
  r->display = display;
  // The display's screen starts out empty and is first pointed at pixels by a lock, so its size
  // and resolution can only be read after this.
  if (!UnidispDisplay_lock(display))
    return 0;
  // Rotation comes before the size is read: a 240 by 400 screen at rotation 1 yields the area {0,
  // 0, 400, 240}.
  UnidispDisplay_rotate(display, r->rotation);
  Wasp_Screen *screen = UnidispDisplay_getScreen(display);
  r->area = {0, 0, Wasp_Screen_getRotWidth(screen), Wasp_Screen_getRotHeight(screen)};
  r->resolution = screen->colour.resolution;
  tellManager(r);
  // Must follow the new area, since addPending clips to it.
  addPending(r, &r->area);
  UnidispDisplay_unlock(display);
  // Runs after the unlock because commit takes the display's lock itself. Observers are told last,
  // when area and resolution are in place.
  commit(r);
  Observe_Subject_notify(&r->observers, (void *)UnidispClientDisplay_resizeMessage);
  return 1;
}

// Hands the display back without destroying it. The empty area makes addPending drop boxes until
// the next attach.
static UnidispDisplay *displayDetach(void *object) {
  Root *r = (Root *)object;
  UnidispDisplay *display = r->display;
  r->display = nullptr;
  r->area = {0, 0, 0, 0};
  tellManager(r);
  return display;
}

static int displayRotate(void *object, int rotation) {
  Root *r = (Root *)object;
  if (rotation == r->rotation)
    return 0;
  // Detaching and attaching again reuses the whole resize path. The rotation is stored in between,
  // because displayAttach turns the display by r->rotation.
  UnidispDisplay *display = displayDetach(r);
  r->rotation = rotation;
  return display ? displayAttach(r, display) : 0;
}

static int saveScreenshot(void *object, const char *path) {
  Root *r = (Root *)object;
  if (!r->display || !UnidispDisplay_lock(r->display))
    return 0;
  Url *url = Url_createFromUtf8(path);
  // The display stays locked while the picture is written, since the bitmap reads the host's
  // pixels. 1 stands for a URL that could not be made.
  int err = url ? Wasp_Bitmap_writeBmp(UnidispDisplay_getBitmap(r->display), url, r->engine) : 1;
  Url_destroy(url);
  UnidispDisplay_unlock(r->display);
  return err;
}

/* ---- client -------------------------------------------------------------------------- */

static void *rootQuery(void *object, UnidispIid iid) {
  Root *r = (Root *)object;
  if (iid == iidUnidispManClient)
    return &r->manClient;
  if (iid == iidUnidispManMain)
    return &r->manMain;
  if (iid == iidUnidispManDisplay)
    return &r->manDisplay;
  if (iid == iidUnidispObservable)
    return &r->observable;
  // The manager is still null while createManager runs, and it is given this client, so a query
  // can arrive that early.
  if (iid == iidUnidispManCache)
    return r->manager ? UnidispClient_queryInterface(r->manager, iid) : nullptr;
  return nullptr;
}

// Also the clean-up for a create that failed part way. The manager goes first, as it was made with
// pointers to records inside r. The attached display is left alone: it belongs to whoever attached
// it.
static void rootDestroy(void *object) {
  Root *r = (Root *)object;
  UnidispClient_destroy(r->manager);
  Unidisp_WaspContext_destroy(r->dc);
  Observe_Subject_finalise(&r->observers);
  Pal_Mem_free(r);
}

int UnidispClientDisplay_create(Kelda_Context *engine, UnidispClient *constructor,
                                UnidispClient **client) {
  *client = nullptr;
  Root *r = (Root *)Pal_Mem_calloc(1, sizeof(Root));
  if (!r)
    return 1;
  UnidispClient_initialise(&r->base, rootQuery, rootDestroy);
  r->manDisplay = {r, displayAttach, displayDetach, displayRotate, saveScreenshot};
  r->manMain = {r,
                getResolution,
                getScreenSizeOrientation,
                getRotation,
                getScreenSizeRotated,
                rotatePoint,
                getDisplayArea,
                getDisplay,
                findAt,
                updateDisplayArea,
                doPendingUpdates,
                commitUpdates,
                startAtomicUpdate,
                stopAtomicUpdate,
                enableRendering};
  // Takes the address of the manager field, so the record can be set up here, before the manager
  // exists.
  IUnidispManClient_indirectInit(&r->manClient, &r->manager);
  r->manageable = {r, enumerateSubareas, updateArea, isBlockcopySupported, blockcopyArea};
  Observe_Subject_initialise(&r->observers);
  IUnidispObservable_indirectInit(&r->observable, &r->observers);
  r->engine = engine;
  // An invalid box and not a zeroed one: joining {50, 50, 60, 60} to {0, 0, 0, 0} would give {0,
  // 0, 60, 60} and redraw far too much.
  r->pending = *BoundingBox_getMinInvalid();
  // Holds until the first attach replaces it with the screen's resolution.
  r->resolution = 90;
  r->dc = Unidisp_WaspContext_create();
  if (!r->dc) {
    rootDestroy(r);
    return 1;
  }
  r->renderingEnabled = 1;
  IUnidispCreateMan *create =
      (IUnidispCreateMan *)UnidispClient_queryInterface(constructor, iidUnidispCreateMan);
  if (!create) {
    rootDestroy(r);
    return 8;
  }
  int err = IUnidispCreateMan_createManager(create, engine, &r->base, &r->manageable, nullptr,
                                            &r->manager);
  if (err) {
    // Whatever the failed call left in the field must not reach UnidispClient_destroy.
    r->manager = nullptr;
    rootDestroy(r);
    return err;
  }
  *client = &r->base;
  return 0;
}

int UnidispClientDisplay_behind(UnidispClient *root) {
  // The cast works because base is the first member of the root, so this takes only clients made
  // by UnidispClientDisplay_create.
  Root *r = (Root *)root;
  if (r == nullptr || !r->display)
    return 1;
  return !isEmpty(&r->pending) || r->atomicDepth > 0 || UnidispDisplay_hasUpdates(r->display);
}

/* ---- convenience calls --------------------------------------------------------------- */

static IUnidispManMain *mainOf(UnidispClient *root) {
  // The calls below use the result without a check, so the client they get must offer the
  // interface.
  return (IUnidispManMain *)UnidispClient_queryInterface(root, iidUnidispManMain);
}
static IUnidispManDisplay *displayOf(UnidispClient *root) {
  return (IUnidispManDisplay *)UnidispClient_queryInterface(root, iidUnidispManDisplay);
}

int UnidispManager_getResolution(UnidispClient *root) {
  return IUnidispManMain_getResolution(mainOf(root));
}
void UnidispManager_getScreenSizeOrientation(UnidispClient *root, int *width, int *height,
                                             int *rotation) {
  IUnidispManMain_getScreenSizeOrientation(mainOf(root), width, height, rotation);
}
int UnidispManager_getRotation(UnidispClient *root) {
  return IUnidispManMain_getRotation(mainOf(root));
}
void UnidispManager_getScreenSizeRotated(UnidispClient *root, int *width, int *height) {
  IUnidispManMain_getScreenSizeRotated(mainOf(root), width, height);
}
void UnidispManager_rotatePoint(UnidispClient *root, int x, int y, int *xOut, int *yOut) {
  IUnidispManMain_rotatePoint(mainOf(root), x, y, xOut, yOut);
}
void UnidispManager_getDisplayArea(UnidispClient *root, BoundingBox *box) {
  IUnidispManMain_getDisplayArea(mainOf(root), box);
}
UnidispDisplay *UnidispManager_getDisplay(UnidispClient *root) {
  return IUnidispManMain_getDisplay(mainOf(root));
}
// On success the caller owns *hits and frees it with UnidispHitData_destroy.
int UnidispManager_findAt(UnidispClient *root, int x, int y, UnidispHitData **hits) {
  return IUnidispManMain_findAt(mainOf(root), x, y, hits);
}
void UnidispManager_updateDisplayArea(UnidispClient *root, const BoundingBox *box) {
  IUnidispManMain_updateDisplayArea(mainOf(root), box);
}
void UnidispManager_doPendingUpdates(UnidispClient *root) {
  IUnidispManMain_doPendingUpdates(mainOf(root));
}
void UnidispManager_commitUpdates(UnidispClient *root) {
  IUnidispManMain_commitUpdates(mainOf(root));
}
void UnidispManager_startAtomicUpdate(UnidispClient *root) {
  IUnidispManMain_startAtomicUpdate(mainOf(root));
}
void UnidispManager_stopAtomicUpdate(UnidispClient *root) {
  IUnidispManMain_stopAtomicUpdate(mainOf(root));
}
void UnidispManager_enableRendering(UnidispClient *root, int flag) {
  IUnidispManMain_enableRendering(mainOf(root), flag);
}
// The root keeps the pointer and does not own the display, so the display must live as long as it
// is attached.
int UnidispManager_displayAttach(UnidispClient *root, UnidispDisplay *display) {
  return IUnidispManDisplay_displayAttach(displayOf(root), display);
}
int UnidispManager_displayRotate(UnidispClient *root, int rotation) {
  return IUnidispManDisplay_displayRotate(displayOf(root), rotation);
}
int UnidispManager_saveScreenshot(UnidispClient *root, const char *path) {
  return IUnidispManDisplay_saveScreenshot(displayOf(root), path);
}
