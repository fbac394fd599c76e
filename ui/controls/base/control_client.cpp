// The control's display client: the object through which the display
// manager asks a control to draw, to test hits and to report transparency,
// and through which the control shows, hides, moves, restacks and refreshes
// itself.
#include "ui/controls/base/control_client.h"

#include "libraries/display/animatee.h"
#include "libraries/display/animation_prepare.h"
#include "libraries/display/clientdb.h"
#include "libraries/display/effect_layer.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/gpu/gpu_scene.h"
#include "libraries/pixelcores/convolve.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/rasteriser/wasp_rotate.h"
#include "ui/controls/base/colour.h"
#include "ui/controls/panels/container.h"

// Joins a control to the display manager in both directions. The manager calls in through a client
// record whose interface parts are handed out by queryInterface, and drawing requests end in
// renderTree. The control calls out by working out its origin and extent from its flags and
// passing them on to show, move or restack the client. A client must be created first and placed
// by a show call before moves, Z changes and redraws have an effect. Alpha is applied either by
// the client's animatee or while the tree is drawn, with effectiveAlpha keeping the two apart.
static void ignoreOom(int err) {
  if (err == 1)
    Error_setIgnoreErrOom();
}

/* ---- client side --------------------------------------------------------------------------- */

int UIControl_Control_Internal_renderTree(UIControl_Control *c, Wasp_Screen *screen,
                                          const Point *origin, const BoundingBox *clip,
                                          int opacity) {
  // A control without a tree has nothing to draw, which counts as success.
  if (!c->tree)
    return 0;
  // An eye of a side-by-side or over-under screen holds the picture
  // squeezed to half its width or height (its origin and clip come halved).
  Wasp_Transform squeeze;
  Wasp_Screen_getStereoTransform(screen, &squeeze);
  int eye = Wasp_Screen_getStereoId(screen) != 0;
  // The height is halved only when the stereo transform squeezes vertically, that is, when d is
  // not 1.0 in 16.16 fixed point. Rounding up turns 101 rows into 51, so the odd row is kept.
  int32_t height = eye && squeeze.d != 0x10000 ? (c->height + 1) / 2 : c->height;
  Unidisp_WaspContext dc = {};
  Unidisp_WaspContext_getDc(nullptr, &dc, screen, origin, clip, height);
  // Multiplying by 129 and shifting by 15 stands in for a division by 255: 255 with 255 gives 255,
  // and 128 with 255 gives 128. The alpha used is effectiveAlpha, which is 255 when the animatee
  // already applies it.
  DispTree_Object_setOpacity(c->tree, c->root, (opacity * 129 * c->effectiveAlpha) >> 15);
  Wasp_Transform saved, t;
  // The root's own transform is saved because screen rotation and stereo squeeze belong to this
  // one drawing. Rotation is applied first, then the squeeze.
  DispTree_Object_getTransform(c->root, &saved);
  t = saved;
  const Wasp_Transform *rot = Wasp_Rotate_getRotTxFromScreen(screen);
  if (rot)
    Wasp_Transform_update(&t, rot);
  if (eye)
    Wasp_Transform_update(&t, &squeeze);
  DispTree_Object_setTransform(c->tree, c->root, &t);
  DispTree_Target target = {dc.screen, &dc.clipBox, dc.originX, dc.originY};
  int err = DispTree_Object_render(c->tree, c->root, &target);
  // Restored whether or not the render succeeded; otherwise the next drawing would rotate and
  // squeeze a second time.
  DispTree_Object_setTransform(c->tree, c->root, &saved);
  return err;
}

static int clientRender(void *object, Unidisp_WaspContext *, Wasp_Screen *screen,
                        const Point *origin, const BoundingBox *, const BoundingBox *clip,
                        const UnidispChange *, int opacity) {
  UIControl_ControlClient *k = (UIControl_ControlClient *)object;
  return UIControl_Control_Internal_renderTree(k->owner, screen, origin, clip, opacity);
}

// Draws through the same path as clientRender, but with a model list attached to the tree. The
// answer is 1 when the render succeeded and 0 when there is no tree or it failed.
static int clientAddModels(void *object, Unidisp_WaspContext *, Wasp_Screen *screen,
                           const Point *origin, const BoundingBox *clip, int opacity,
                           void *models) {
  UIControl_ControlClient *k = (UIControl_ControlClient *)object;
  UIControl_Control *c = k->owner;
  if (!c->tree)
    return 0;
  DispTree_setGpuModelList(c->tree, (DblList *)models);
  int err = UIControl_Control_Internal_renderTree(c, screen, origin, clip, opacity);
  // The list belongs to the caller and must not stay attached, or a later ordinary render would
  // still refer to it.
  DispTree_setGpuModelList(c->tree, nullptr);
  ignoreOom(err);
  return err == 0 ? 1 : 0;
}

// Answers 1 as soon as one reason is found that the control may not cover its area: alpha below
// 255, a container that does not clip, the transparent flag, or no placement.
static int clientIsTransparent(void *object) {
  UIControl_Control *c = ((UIControl_ControlClient *)object)->owner;
  if (c->alpha != 255)
    return 1;
  if (UIControl_Control_isContainer(c) && !((UIControl_Container *)c)->clipping)
    return 1;
  if (c->flags & UIControl_Flag_Transparent)
    return 1;
  BoundingBox e;
  if (!UnidispClient_getExtent(c->client, &e)) // not placed
    return 1;
  // An extent that differs in size from the control also counts as transparent, such as 120 by 50
  // for a control of 100 by 50. The 64-bit subtraction keeps extreme bounds from overflowing.
  return (int64_t)e.x1 - e.x0 != c->width || (int64_t)e.y1 - e.y0 != c->height;
}

// The absolute position of the control's origin point.
static void absoluteOrigin(UIControl_Control *c, int32_t *x, int32_t *y) {
  *x = c->transform.tx;
  *y = c->transform.ty;
  // Adds up the translations along the parent chain: a control at 10 in a parent at 100 that has
  // no parent itself gives 110.
  for (UIControl_Control *p = UIControl_Control_getParentControl(c); p;
       p = UIControl_Control_getParentControl(p)) {
    *x += p->transform.tx;
    *y += p->transform.ty;
  }
}

// The point arrives relative to the client's origin, while the control's hitTest takes absolute
// coordinates, so the origin is added first. With an origin of 110, x 5 is tested as 115.
static int clientHitTest(void *object, int x, int y, int, UnidispHitData *hits) {
  UIControl_ControlClient *k = (UIControl_ControlClient *)object;
  UIControl_Control *c = k->owner;
  int32_t ax, ay;
  absoluteOrigin(c, &ax, &ay);
  if (!c->object.vtable->control.hitTest(c, x + ax, y + ay, 255))
    return 0;
  return UnidispHitData_addClient(hits, &k->base);
}

static int answerOne(void *) { return 1; }

static void *controlOf(void *object) { return ((UIControl_ControlClient *)object)->owner; }

// Identifiers are compared by address, not by their characters, so callers must pass the shared
// iid constants. The results point into the client record and are valid only as long as it is.
void *UIControl_Control_Internal_unidispQueryInterface(void *object, const char *iid) {
  UIControl_ControlClient *k = (UIControl_ControlClient *)object;
  if (iid == iidUnidispRefMan)
    return &k->refMan;
  if (iid == iidUnidispDisplayable)
    return &k->displayable;
  if (iid == iidUnidispControl)
    return &k->control;
  if (iid == iidUnidispChangeMan)
    return &k->changeMan;
  if (iid == iidUnidispExtent)
    return &k->extent;
  if (iid == iidUnidispShowing)
    return &k->showing;
  if (iid == iidUnidispGpu)
    return &k->gpu;
  return nullptr;
}

// The owner must be set before this runs, because the context is read through it. The reference
// part comes first since the change part is given its address.
int UIControl_Control_Internal_unidispInitialise(Kelda_Context *, UIControl_ControlClient *k) {
  UIControlContext *context = k->owner->context;
  IUnidispRefMan_initialise(&k->refMan, context->displayManager);
  IUnidispChangeMan_defaultInit(&k->changeMan, &k->refMan);
  IUnidispDisplayable_defaultInit(&k->displayable, k, clientRender, 1);
  // These handlers replace defaults, so they have to be set after the default initialisation of
  // the same part.
  k->displayable.isTransparent = clientIsTransparent;
  k->displayable.hitTest = clientHitTest;
  k->displayable.getCapabilities = answerOne;
  k->control.object = k;
  k->control.control = controlOf;
  IUnidispExtent_defaultFullInit(&k->extent, &k->base);
  IUnidispShowing_defaultFullInit(&k->showing, &k->base);
  IUnidispGpu_defaultFullInit(&k->gpu, &k->base);
  // The GPU callback receives this object and casts it to the client record, so it must be k
  // itself.
  k->gpu.object = k;
  k->gpu.addModelsToList = clientAddModels;
  return 0;
}

void UIControl_Control_Internal_unidispFinalise(UIControl_ControlClient *) {}

// Frees the whole record, embedded interface parts included. The owner is not touched, so its
// client pointer has to be dealt with elsewhere.
static void clientDestroy(void *object) {
  UIControl_ControlClient *k = (UIControl_ControlClient *)object;
  UIControl_Control_Internal_unidispFinalise(k);
  Pal_Mem_free(k);
}

// Makes the client record but does not show it. Returns 1 when memory runs out, or the error from
// preparing it for animation.
int UIControl_Control_unidispCreate(UIControl_Control *c) {
  UIControl_ControlClient *k =
      (UIControl_ControlClient *)Pal_Mem_calloc(1, sizeof(UIControl_ControlClient));
  if (!k)
    return 1;
  // The owner is needed by the initialisation below, which reads the context through it.
  k->owner = c;
  UnidispClient_initialise(&k->base, UIControl_Control_Internal_unidispQueryInterface,
                           clientDestroy);
  // Set after UnidispClient_initialise so that this value stands; the callbacks cast the object
  // back to the record.
  k->base.object = k;
  Error_signalOomIfOom(UIControl_Control_Internal_unidispInitialise(c->context->engine, k));
  int err = UnidispAnimation_prepareForAnimation(c->context->engine, &k->base);
  if (err) {
    // The client is destroyed through its base, and c->client has not been assigned yet, so the
    // control does not keep a pointer to it.
    UnidispClient_destroy(&k->base);
    return err;
  }
  c->client = &k->base;
  return 0;
}

// Finds the control by asking for the control interface instead of casting, so a client of another
// kind gives null.
UIControl_Control *UIControl_Control_unidispGetControl(UnidispClient *client) {
  if (!client)
    return nullptr;
  IUnidispControl *r = (IUnidispControl *)UnidispClient_queryInterface(client, iidUnidispControl);
  return r ? (UIControl_Control *)IUnidispControl_control(r) : nullptr;
}

/* ---- control side ------------------------------------------------------------------------- */

void UIControl_Control_Internal_requiredExtent(UIControl_Control *c, Point *origin,
                                               BoundingBox *extent) {
  // A child is shown according to its Visible flag, a control without a parent according to
  // Displayed. The other flag is not consulted.
  int hasParent = c->object.parent != nullptr;
  int shown = hasParent ? (c->flags & UIControl_Flag_Visible) != 0
                        : (c->flags & UIControl_Flag_Displayed) != 0;
  if (shown) {
    origin->x = c->transform.tx;
    origin->y = c->transform.ty;
    *extent = c->publishedExtent;
  } else {
    // A hidden control is described by an invalid extent at origin 0, so it can keep its placement
    // and Z while covering nothing.
    origin->x = origin->y = 0;
    *extent = *BoundingBox_getMinInvalid();
  }
}

// A control without a parent is placed relative to the context's null client; a child passes no
// reference.
static UnidispClient *topReference(UIControl_Control *c) {
  return c->object.parent ? nullptr : c->context->nullClient;
}

// Places the client by its stored Z. A hidden control may be placed as well, with the empty extent
// from requiredExtent. Without a client the result is 16.
int UIControl_Control_Internal_unidispShow(UIControl_Control *c) {
  if (!c->client)
    return 16;
  Point origin;
  BoundingBox extent;
  UIControl_Control_Internal_requiredExtent(c, &origin, &extent);
  return UnidispClient_showWithExtent(c->client, UnidispPlace_ByZ, topReference(c), c->z, &origin,
                                      &extent);
}

void UIControl_Control_Internal_unidispHide(UIControl_Control *c) {
  if (c->client)
    ignoreOom(UnidispClient_hide(c->client));
}

int UIControl_Control_Internal_unidispShowAboveOrBelow(UIControl_Control *c, int above,
                                                       UIControl_Control *sibling) {
  if (!c->client)
    return 16;
  Point origin;
  BoundingBox extent;
  UIControl_Control_Internal_requiredExtent(c, &origin, &extent);
  // Beside a sibling the client takes the sibling's Z, and above or below decides the order
  // between the two.
  if (sibling)
    return UnidispClient_showWithExtent(c->client,
                                        above ? UnidispPlace_Above : UnidispPlace_Below,
                                        sibling->client, sibling->z, &origin, &extent);
  // Without a sibling the control goes to the very top or bottom, with the largest or smallest
  // 32-bit Z to match.
  return UnidispClient_showWithExtent(c->client,
                                      above ? UnidispPlace_TopChild : UnidispPlace_BottomChild,
                                      topReference(c), above ? 0x7FFFFFFF : INT32_MIN, &origin,
                                      &extent);
}

// Restacks in two steps, hide and then show at the new place. A sibling must be another control
// with the same parent; otherwise the result is 8 and nothing has changed.
int UIControl_Control_Internal_updatePosition(UIControl_Control *c, int above,
                                              UIControl_Control *sibling) {
  if (!c || (sibling && (sibling == c || sibling->object.parent != c->object.parent)))
    return 8;
  if (!c->client)
    return 16;
  UIControl_Control_Internal_unidispHide(c);
  int err = UIControl_Control_Internal_unidispShowAboveOrBelow(c, above, sibling);
  if (err) {
    // Back where the Z value puts it.
    ignoreOom(UIControl_Control_Internal_unidispShow(c));
    return err;
  }
  // Written only after success, because the fallback above relies on the old Z. Beside a sibling
  // with Z 5 the control now has 5 too.
  c->z = sibling ? sibling->z : above ? 0x7FFFFFFF : INT32_MIN;
  return 0;
}

// The value is stored even when the client is not placed yet; the next unidispShow then uses it.
void UIControl_Control_Internal_setZ(UIControl_Control *c, int32_t z) {
  if (c->z == z)
    return;
  c->z = z;
  UIControl_Control_Internal_unidispUpdateZ(c);
}

int UIControl_Control_Internal_unidispUpdateZ(UIControl_Control *c) {
  if (c->client && c->client->placement)
    UnidispClient_setZ(c->client, c->z);
  return 0;
}

// Serves moves, size changes and visibility changes alike, since the flags are read again each
// time. An unplaced client is skipped: a later show works out the extent itself.
int UIControl_Control_Internal_unidispUpdateExtent(UIControl_Control *c) {
  if (!c->client || !c->client->placement)
    return 0;
  Point origin;
  BoundingBox extent;
  UIControl_Control_Internal_requiredExtent(c, &origin, &extent);
  ignoreOom(UnidispClient_Extent_moveWithOrigin(c->client, &origin, &extent));
  return 0;
}

// Asks the manager to redraw the whole client, using the largest possible box as the changed area.
// An unplaced client needs no redraw.
void UIControl_Control_Internal_unidispUpdateClientArea(UIControl_Control *c) {
  if (!c->client || !c->client->placement)
    return;
  UnidispClient *manager = UnidispRefMan_getManager(c->client);
  if (manager)
    UnidispManager_updateClientArea(manager, c->client, BoundingBox_getMax(), nullptr);
}

void UIControl_Control_Internal_unidispUpdateClient3d(UIControl_Control *c) {
  // Climbs to the first control that has a 3D node while its parent has none, and redraws that
  // one, because it is the root of this run of nodes. If no control on the way has a node, nothing
  // is redrawn.
  for (UIControl_Control *p = c; p; p = UIControl_Control_getParentControl(p)) {
    UIControl_Control *up = UIControl_Control_getParentControl(p);
    if (p->node3d && (!up || !up->node3d)) {
      UIControl_Control_Internal_unidispUpdateClientArea(p);
      return;
    }
  }
}

// Prefers the extent the display manager holds and falls back to the published one when the client
// is unplaced or its extent is empty.
void UIControl_Control_Internal_getExtent(UIControl_Control *c, BoundingBox *box) {
  if (c->client && c->client->placement) {
    Point origin;
    BoundingBox full;
    if (UnidispClient_getFullExtent(c->client, &origin, &full) && full.x0 < full.x1 &&
        full.y0 < full.y1) {
      *box = full;
      return;
    }
  }
  *box = c->publishedExtent;
}

void UIControl_Control_Internal_updateAlpha(UIControl_Control *c) {
  UIControl_Control *parent = UIControl_Control_getParentControl(c);
  // In a 3D scene, seen from the control's own client or its parent's, alpha goes into the scene
  // node and the 3D root is redrawn. A control without a parent takes the ordinary path.
  if (c->client && parent &&
      ((parent->client && UnidispClient_queryInterface(parent->client, iidUnidispScene3D)) ||
       UnidispClient_queryInterface(c->client, iidUnidispScene3D))) {
    if (c->node3d) {
      Scene3D_Node *n = (Scene3D_Node *)c->node3d;
      n->alpha = c->alpha;
    }
    UIControl_Control_Internal_unidispUpdateClient3d(c);
    return;
  }
  UIControl_Control_Internal_unidispUpdateAlpha(c);
}

void UIControl_Control_Internal_unidispUpdateAlpha(UIControl_Control *c) {
  if (c->client) {
    // The animatee is offered the alpha first. If it accepts, effectiveAlpha becomes 255 so that
    // renderTree does not fade the picture a second time.
    Animatee *a = (Animatee *)UnidispClient_queryInterface(c->client, iidUnidispAnimatee);
    if (a && Animatee_sendMessage(a, 9, c->alpha, 0) != 0) {
      c->effectiveAlpha = 255;
      return;
    }
  }
  // With no animatee to take it, the alpha is applied while drawing, and a redraw is requested
  // only when the value really changes.
  if (c->effectiveAlpha != c->alpha) {
    c->effectiveAlpha = c->alpha;
    UIControl_Control_Internal_unidispUpdateClientArea(c);
  }
}

/* ---- bitmap effects -------------------------------------------------------------------------- */

int UIControl_Control_Internal_blurCode(int32_t style, int32_t radius) {
  // Rows are styles, columns are radius up to 8 and above 8. Style 1 gives 0 for radius 8 and 1
  // for radius 9; styles outside 0 to 2 use the nearest row.
  static const int Codes[3][2] = {{3, 3}, {0, 1}, {2, 2}};
  int s = style < 0 ? 0 : style > 2 ? 2 : style;
  return Codes[s][radius > 8];
}

void UIControl_Control_Internal_applyEffect(UIControl_Control *c, const int32_t *e) {
  UnidispClient *k = c->client;
  if (k) {
    // Null removes the effects. Otherwise the effect layer is set up on first use, and if that
    // fails the effects are removed and the failure is recorded without reaching the caller.
    if (!e) {
      UnidispClient_removeBitmapEffects(k);
    } else if (!UnidispClient_queryInterface(k, iidUnidispBitmapEffect) &&
               UnidispLayerBitmapEffect_initialise(c->context->engine, k) != 0) {
      Error_setIgnoreErrOom();
      UnidispClient_removeBitmapEffects(k);
    } else if (e[0] >= 0 && e[0] <= 7) {
      // Zeroed so that unused words are 0. The longest record, the per-channel tone map, fills 22
      // of the 24 words.
      int32_t rec[24] = {};
      switch (e[0]) {
      case 0: // blend
        rec[0] = 0;
        rec[1] = e[1];
        ignoreOom(UnidispClient_addFillEffect(k, rec));
        break;
      case 1: // blur
        // The record's kind numbers differ from those of e: blur is 1 in e but 3 here, and grey is
        // 3 in e but 4 here.
        rec[0] = 3;
        rec[1] = UIControl_Control_Internal_blurCode(e[2], e[1]);
        ignoreOom(UnidispClient_addFillEffect(k, rec));
        break;
      case 2: // colourise
        rec[0] = 2;
        rec[1] = 8;
        rec[2] = (int32_t)UIControl_Colour_argbToRaster((uint32_t)e[1]);
        ignoreOom(UnidispClient_addFillEffect(k, rec));
        break;
      case 3: // grey
        rec[0] = 4;
        for (int i = 0; i < 3; i++)
          rec[1 + i] = e[1 + i];
        ignoreOom(UnidispClient_addFillEffect(k, rec));
        break;
      case 4: { // shadow
        // The shadow's blur code takes its style from e[5] and its radius from e[2]; the colour is
        // converted to the rasteriser's form, as for colourise.
        Shadow s = {UIControl_Colour_argbToRaster((uint32_t)e[1]),
                    UIControl_Control_Internal_blurCode(e[5], e[2]), e[6], e[7], e[3], e[4]};
        ignoreOom(UnidispClient_setShadow(k, &s));
        break;
      }
      case 5: // tone map
        rec[0] = 5;
        for (int i = 0; i < 7; i++)
          rec[1 + i] = e[1 + i];
        ignoreOom(UnidispClient_addFillEffect(k, rec));
        break;
      case 6: // per-channel tone map
        rec[0] = 6;
        // The caller's array must hold 22 words for this kind, the number itself and 21 values.
        for (int i = 0; i < 21; i++)
          rec[1 + i] = e[1 + i];
        ignoreOom(UnidispClient_addFillEffect(k, rec));
        break;
      case 7: { // reflection
        // Two values of 0 to 255 are packed into one word, the first in the low byte: 0x80 and
        // 0x20 give 0x2080. The masks keep larger values from spilling into the neighbouring bits.
        Reflection r = {e[1], ((uint32_t)e[2] & 0xFFu) | ((uint32_t)e[3] & 0xFFu) << 8};
        ignoreOom(UnidispClient_setReflection(k, &r));
        break;
      }
      }
    }
  }
  // Reached in all cases, even without a client or with an unknown kind, so derived state is
  // refreshed after each call.
  UIControl_Control_Internal_updateDerived(c, UIControl_Change_Content);
}
