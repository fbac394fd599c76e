// The UI gallery's "elements" screen: pictures named by resource names
// shown through the element classes. The screen's run-time context has the
// corpus folder as its resource path (KELDA_GALLERY_RESOURCES), so
// "res://app/jpeg/cat.jpg" reaches the picture through the "res" service; a
// background element carrying that bitmap element is written into a panel,
// which takes the picture's size; a second panel shows an alpha picture
// over a colour with a border element. "res://model/" names resolve against
// the system UI model's root.
//
// Lines: "Gallery: elements ready", "Gallery: elements picture <w>x<h>
// status <hex> error <n> panel <w>x<h>", "Gallery: elements path <url>",
// "Gallery: elements model <url>", "Gallery: elements inside <url>".
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "app/fileviewer/startup/fileviewer_runtime.h"
#include "apps/tablet-alien/platform/tablet_platform.h"
#include "libraries/core/screen_db.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/files/url.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/rasteriser/bitmap.h"
#include "tests/gallery_paint.h"
#include "tests/gallery_screen.h"
#include "ui/animation/conductor.h"
#include "ui/component/comp_lock.h"
#include "ui/component/screen.h"
#include "ui/controls/base/control_layout.h"
#include "ui/controls/graphics/bitmap.h"
#include "ui/controls/graphics/shape.h"
#include "ui/controls/panels/panel.h"
#include "ui/interfaces/elements.h"
#include "ui/model/ctrl_runtime.h"
#include "ui/model/layout/layout_properties.h"

// Builds one control scene on the first draw and presents its 5-6-5 pixels on that draw and after
// conductor updates. All functions share the single global state: set-up creates the display,
// control context, run-time context and three panels, and the two picture routines then fill
// panels through element objects they release before returning. Set-up also registers a frame
// callback and a cleanup function with the conductor. The pixel buffer must be sized before the
// display exists, and teardown must run before the runtime pointer is cleared, because it reads
// the context from it.
void GalleryElements_draw(FileViewer_Runtime *rt);

namespace {

// A control's interface as far as a background needs it: slot 14 sets the
// panel's dimensions.
struct PanelFace {
  // Must stay the first member: panelSetDimensions receives a pointer to this base and casts it
  // back to the whole PanelFace.
  IUnknownBaseClass base;
  UIControl_Control *control;
};

// The one scene, at file scope because the display hooks and conductor callbacks read it directly
// and ignore their user pointer.
struct State {
  FileViewer_Runtime *rt = nullptr;
  // Set before the scene is built and not cleared by cleanUp, so set-up runs once; a failed build
  // is not tried again on later draws.
  bool ready = false;
  int width = 0, height = 0;
  std::vector<uint16_t> pixels;
  UnidispDisplay *display = nullptr;
  UnidispClient *constructor = nullptr, *root = nullptr;
  UIControlContext *uc = nullptr;
  // The list owns the controls. A parent has to exist before a child can be added to it, which
  // gives this order; cleanUp walks it backwards so that children go before their parents.
  std::vector<UIControl_Control *> controls; // parents before children
  CtrlRunTimeContext *runTime = nullptr;
  // Registered by address, so it has to stay in place until cleanUp deregisters it.
  Conductor_UpdateInterface redraw = {};
} state;

void say(const char *line) { AlienDebug_output(line); }

// Gives the display the vector's own storage. The vector must not be resized while the display
// lives; buildScene assigns it once, before creating the display.
void *hostLock(void *) { return state.pixels.data(); }
void hostUnlock(void *, UnidispDisplay *) {}
void hostUpdate(void *, int, int, int, int) {}
void *noBuffer(void *) { return nullptr; }

// Pending updates are committed first so that the pixels handed to the host hold the current
// scene. Needs a non-null root; both callers test uc, which is set only after root has been
// created.
void present() {
  UnidispManager_commitUpdates(state.root);
  GalleryScreen_present565(state.rt, state.pixels.data(), state.width, state.height, GalleryScreen_Scale);
}

int makeDispEng(Kelda_Context *ctx, DispEng **out) { return DispEng_initialise(ctx, out); }

// Makes a panel of w by h at (x, y), with the position given as left and top constraints. A null
// parent makes an unattached top panel. Returns null on failure, and then the control has already
// been destroyed.
UIControl_Control *panel(UIControl_Control *parent, uint32_t colour, int x, int y, int w, int h) {
  UIControl_Panel *p = nullptr;
  if (UIControl_Panel_create(state.uc, &p) != 0) return nullptr;
  UIControl_Control *c = (UIControl_Control *)p;
  UIControl_Shape *s = nullptr;
  if (UIControl_Control_init(c, state.uc) != 0 || UIControl_Control_getShape(c, 1, &s) != 0) {
    UIControl_Object_destroy(&c->object);
    return nullptr;
  }
  UIControl_Control_setFlags(c, UIControl_Flag_Snap, UIControl_Flag_Snap);
  UIControl_Shape_setBgColour(s, colour);
  UIControl_Control_setDimensions(c, w, h);
  UIControl_Control_addConstraint(c, LayoutKind_Left, x);
  UIControl_Control_addConstraint(c, LayoutKind_Top, y);
  if (parent != nullptr && UIControl_Container_add(parent, c) != 0) {
    UIControl_Object_destroy(&c->object);
    return nullptr;
  }
  // Only a finished control enters the list. The failure paths above destroy theirs before this
  // point, so cleanUp cannot destroy one twice.
  state.controls.push_back(c);
  return c;
}

// Stands in slot 14 of the method table built by showPicture. Turns the control's integer result
// into the error-object convention of interface methods, where null means success.
IErrorClass *panelSetDimensions(IUnknownBaseClass *face, int32_t w, int32_t h) {
  UIControl_Control *c = ((PanelFace *)face)->control;
  int err = UIControl_Control_setDimensions(c, w, h);
  return err == 0 ? nullptr : IError_createError(face->context, err);
}

void sayUrl(const char *label, Url *url) {
  // The text is a fresh allocation that is freed below. A null url leaves it null and is written
  // as "(none)".
  char *text = url != nullptr ? Url_toUtf8String(url, Url_All) : nullptr;
  char line[512];
  usnprintfchar(line, sizeof line, "Gallery: elements %s %s\n", label, text != nullptr ? text : "(none)");
  say(line);
  Pal_Mem_free(text);
}

// The picture on the first panel, through a background element that
// resizes the panel to it.
void showPicture(UIControl_Control *target) {
  Kelda_Context *ctx = state.rt->ctx;
  IPBitmapClass *picture = IPBitmapClass_create(ctx, state.runTime, nullptr, nullptr);
  IBackgroundClass *background = IBackgroundClass_new(ctx);
  if (picture == nullptr || background == nullptr || target == nullptr) {
    IUnknown_release(picture);
    IUnknown_release(background);
    return;
  }
  // Setters return an error object or null; releasing the result at once drops the error. A
  // picture that cannot be loaded therefore shows up in the status and error number traced below,
  // not here.
  IUnknown_release(IPBitmapClass_setPath(picture, "res://app/jpeg/cat.jpg"));
  char *path = IPBitmapClass_getPath(picture);
  char line[512];
  usnprintfchar(line, sizeof line, "Gallery: elements path %s\n", path != nullptr ? path : "(none)");
  say(line);
  Pal_Mem_free(path);
  int32_t w = 0, h = 0;
  IUnknown_release(IPBitmapClass_getDimensions(picture, &w, &h));
  uint32_t status = 0;
  IErrorClass *failure = nullptr;
  IPBitmapClass_getStatus(picture, &status, &failure);
  // 0 stands for no error object in the trace.
  int code = failure != nullptr ? IErrorClass_getNumber(failure) : 0;
  IUnknown_release(failure);

  IUnknown_release(IPBitmapClass_setPadding(picture, 6));
  const IBackground_Methods *m = (const IBackground_Methods *)background->base.methodTable;
  IUnknown_release(m->setImage(background, picture));
  IUnknown_release(m->setColour(background, 0xF8F0E0));
  IUnknown_release(m->setAutoResize(background, 1));
  IUnknown_release(m->setImageStyle(background, UIControl_Shape_Fit));
  // Static storage starts as null pointers, so slot 14 is the only method this face offers. A
  // change that makes updateShape call another slot needs that slot filled here too.
  static void *slots[15];
  slots[14] = (void *)panelSetDimensions;
  PanelFace face = {};
  face.base.methodTable = (IUnknown_Methods *)slots;
  face.base.methodCount = 15;
  face.base.context = ctx;
  face.control = target;
  // The face lives on this stack frame and serves just this call. With auto-resize on, the update
  // reaches the target through panelSetDimensions, so the panel size read next differs from the 10
  // x 10 it was created with once the resize has happened.
  IErrorClass *e = IBackgroundClass_updateShape(&face.base, background, target->shape);
  IUnknown_release(e);
  int32_t pw = 0, ph = 0;
  UIControl_Shape_getDimensions(target->shape, &pw, &ph);
  usnprintfchar(line, sizeof line, "Gallery: elements picture %dx%d status %x error %d panel %dx%d\n", (int)w, (int)h,
                (unsigned)status, code, (int)pw, (int)ph);
  say(line);
  IUnknown_release(background);
  IUnknown_release(picture);
}

// An alpha picture over a colour, framed by a border element.
void showAlpha(UIControl_Control *target) {
  Kelda_Context *ctx = state.rt->ctx;
  if (target == nullptr) return;
  IPBitmapClass *picture = IPBitmapClass_create(ctx, state.runTime, nullptr, nullptr);
  IBackgroundClass *background = IBackgroundClass_new(ctx);
  IBorderClass *border = IBorderClass_new(ctx);
  if (picture != nullptr && background != nullptr && border != nullptr) {
    IUnknown_release(IPBitmapClass_setPath(picture, "res://app/png/basn6a16.png"));
    const IBackground_Methods *m = (const IBackground_Methods *)background->base.methodTable;
    IUnknown_release(m->setImage(background, picture));
    IUnknown_release(m->setColour(background, 0x3060C0));
    IUnknown_release(m->setImageStyle(background, UIControl_Shape_Tile));
    // No face is passed: auto-resize is not switched on here, and the panel keeps its 200 x 120.
    IUnknown_release(IBackgroundClass_updateShape(nullptr, background, target->shape));
    IUnknown_release(IBorderClass_setThickness(border, 6));
    IUnknown_release(IBorderClass_setColour(border, 0xE03030));
    IUnknown_release(IBorderClass_toShape(ctx, border, target->shape));
  }
  // Reached on the failure path too, so whichever of the three objects were made are released.
  IUnknown_release(picture);
  IUnknown_release(background);
  IUnknown_release(border);
}

void resolveNames() {
  Url *url = nullptr;
  CtrlRunTimeContext_resolveResourceModel(state.rt->ctx, "res://model/images/frame.png", &url);
  sayUrl("model", url);
  Url_destroy(url);
  // Cleared again so that a second lookup that yields nothing is traced as "(none)" and the
  // destroyed first url is not used.
  url = nullptr;
  CtrlRunTimeContext_resolveResource(nullptr, state.runTime->path, "res://app/../../etc/passwd", 1, &url);
  sayUrl("inside", url);
  Url_destroy(url);
}

// Returns false at the first step that fails and leaves what was already made in state, where
// cleanUp finds it. The order follows the dependencies: pixels, display, root client, control
// context, run-time context, then panels.
bool buildScene(int W, int H) {
  Kelda_Context *ctx = state.rt->ctx;
  state.width = W;
  state.height = H;
  // One 16-bit element a pixel: 1280 x 800 gives 1,024,000 elements. The cast makes the product a
  // size_t, not an int.
  state.pixels.assign((size_t)W * H, 0);
  if (UnidispDisplay_create(ctx, W, H, 96, hostLock, hostUnlock, hostUpdate, noBuffer, noBuffer, &state, 0,
                            &state.display) != 0 ||
      UnidispManagerDefaultConstructor_create(0, 0, &state.constructor) != 0 ||
      UnidispClientDisplay_create(ctx, state.constructor, &state.root) != 0 ||
      UnidispManager_displayAttach(state.root, state.display) != 1)
    return false;
  UIControlContext_Features features = {};
  features.dispEngInitialise = makeDispEng;
  UIControl_Layout_fillFeatures(&features);
  if (UIControlContext_initialise(ctx, state.root, &features, 0, &state.uc) != 0) return false;
  const char *resources = getenv("KELDA_GALLERY_RESOURCES");
  if (CtrlRunTimeContext_initialise(ctx, 0, &state.runTime) != 0 ||
      CtrlRunTimeContext_setPath(state.runTime, resources != nullptr ? resources : "file://root/nowhere/") != 0)
    return false;
  UIControl_Control *top = panel(nullptr, 0x203040, 0, 0, W, H);
  if (top == nullptr) return false;
  UIControl_Panel_setRoot((UIControl_Panel *)top);
  UIControl_Control *photo = panel(top, 0x000000, 40, 40, 10, 10);
  UIControl_Control *alpha = panel(top, 0x000000, 500, 40, 200, 120);
  showPicture(photo);
  showAlpha(alpha);
  resolveNames();
  // Runs after the pictures are in place, so the layout sees the first panel's new size, and
  // before the top panel is shown.
  for (UIControl_Control *c : state.controls)
    if (UIControl_Control_isContainer(c)) UIControl_Panel_update((UIControl_Panel *)c);
  UIControl_Panel_show((UIControl_Panel *)top, 1);
  return true;
}

void afterFrame(void *) {
  // cleanUp nulls both pointers, so a late call does nothing.
  if (state.uc != nullptr && state.rt != nullptr) present();
}

// Does no work of its own; it is registered so that cleanUp comes with it.
int32_t keeper(void *, uint32_t, uint32_t) { return Conductor_Forever; }

void cleanUp(void *) {
  // Deregistered first, so that no frame callback presents a scene that is half gone. The rest
  // goes from users to what they use: controls before their context, the context before the root
  // client it was created on, the root before its constructor.
  Conductor_deregisterUpdateInterface(state.rt->ctx, &state.redraw);
  for (size_t i = state.controls.size(); i-- > 0;) UIControl_Object_destroy(&state.controls[i]->object);
  state.controls.clear();
  CtrlRunTimeContext_finalise(state.runTime);
  state.runTime = nullptr;
  UIControlContext_finalise(state.uc);
  state.uc = nullptr;
  if (state.root != nullptr) {
    UnidispDisplay_destroy(UnidispManager_displayDetach(state.root));
    UnidispClient_destroy(state.root);
  }
  UnidispClient_destroy(state.constructor);
  state.root = state.constructor = nullptr;
  // Cleared last, since the first line of this function reads the context through it.
  state.rt = nullptr;
}

void setUp(FileViewer_Runtime *rt) {
  state.rt = rt;
  state.ready = true;
  Kelda_Screen *ks = rt->screen != nullptr ? rt->screen->screen : nullptr;
  // Without a host screen nothing is built, and the failure line is written just as for a failed
  // build.
  bool built = ks != nullptr && buildScene(Kelda_Screen_getNaturalWidth(ks), Kelda_Screen_getNaturalHeight(ks));
  state.redraw = Conductor_UpdateInterface{nullptr, afterFrame, nullptr};
  Conductor_registerUpdateInterface(rt->ctx, &state.redraw);
  Conductor_register(rt->ctx, keeper, cleanUp, nullptr);
  say(built ? "Gallery: elements ready\n" : "Gallery: elements scene failed\n");
}

} // namespace

// The ticket is taken before the lock and the work, and reported after the lock is released; 0
// means there is nothing to report. Presenting depends on uc, not on ready, so a build that failed
// before making it shows nothing but still reports idle.
void GalleryElements_draw(FileViewer_Runtime *rt) {
  long ticket = TabletPlatform_idleTicket();
  Comp_lock(rt->ctx);
  if (!state.ready) setUp(rt);
  if (state.uc != nullptr) present();
  Comp_unlock(rt->ctx);
  if (ticket != 0) TabletPlatform_reportIdle(ticket);
}
