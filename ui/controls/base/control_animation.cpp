// The control animatee: property messages, batching and the apply step.
#include "ui/controls/base/control_animation.h"

#include <string.h>

#include "libraries/display/client.h"
#include "libraries/gpu/gpu_scene.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/animation/animatee_filter.h"
#include "ui/animation/animation_class.h"
#include "ui/controls/panels/container.h"
#include "ui/controls/base/control_attach.h"
#include "ui/controls/base/control.h"
#include "ui/controls/panels/panel.h"
#include "ui/controls/graphics/shape.h"
#include "ui/model/layout/layout_manager.h"

// Keeps a control's animatable properties in a shadow copy and moves them to the control in one
// pass. Messages for the control arrive at an onMessage handler. In the default one, a get mostly
// reads the live control, while a set writes the shadow copy and usually raises a pending bit.
// Unless the message carries the batch flag, apply then runs and pushes whatever is pending
// through the control's own setters. Transforms and the camera view raise no bit; a progress
// number that differs from the last applied one marks them as due. Properties not handled here are
// forwarded to the animatee of the control's display client.
typedef UIControl_ControlAnimatee CA;

static UIControl_Vtable *T(UIControl_Control *c) { return c->object.vtable; }

// The isContainer method is optional in the vtable, and a null entry counts as no. The casts to
// UIControl_Panel below rely on this test.
static int isContainer(UIControl_Control *c) {
  return T(c)->control.isContainer && T(c)->control.isContainer(c);
}

// Only code 1, the one ensure returns for a failed allocation, is reported here. Other codes pass
// through without effect.
static void ignoreOom(int err) {
  if (err == 1)
    Error_setIgnoreErrOom();
}

// Takes the full-width value so that clamping happens before narrowing: 300 becomes 255 and -5
// becomes 0, while a bare cast would turn 300 into 44.
static uint8_t clampAlpha(intptr_t v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); }

// A control without a shape reads as fully opaque, 255 for all three. Nothing but these three
// fields of the animatee is written.
static void readShapeAlphas(UIControl_Control *c, CA *a) {
  UIControl_Shape *s = c->shape;
  a->backgroundAlpha = s ? (uint8_t)UIControl_Shape_getBackgroundOpacity(s) : 255;
  a->bgColourAlpha = s ? (uint8_t)UIControl_Shape_getBgColourAlpha(s) : 255;
  a->borderAlpha = s ? (uint8_t)UIControl_Shape_getBorderAlpha(s) : 255;
}

// Overwrites the shadow copy from the live control and drops pending sets, so batched values not
// yet applied are lost. The transform and camera requests, the field of view and forwardedBatch
// are left as they were.
static void reload(CA *a) {
  UIControl_Control *c = a->control;
  a->pending = 0;
  // Both axes must be in step with the control, because apply sends them as a pair: a later set of
  // X alone goes out together with this y.
  a->x = c->x;
  a->y = c->y;
  a->width = c->width;
  a->height = c->height;
  a->rotation = c->rotation;
  a->scaleX = c->scaleX;
  a->scaleY = c->scaleY;
  a->alpha = c->alpha;
  readShapeAlphas(c, a);
  a->z = c->z;
  a->originX = c->originX;
  a->originY = c->originY;
  a->scrollX = a->scrollY = 0;
  if (isContainer(c))
    UIControl_Panel_Internal_getScrollOffset((UIControl_Panel *)c, &a->scrollX, &a->scrollY);
}

void UIControl_Control_Animation_destroyAnimatee(Animatee *animatee) { Pal_Mem_free(animatee); }

// Creates the animatee and its filter chain on first use. Both exist afterwards or neither does,
// so testing c->animatee is enough to know the chain is there.
static int ensure(UIControl_Control *c) {
  if (c->animatee)
    return 0;
  // Zeroed memory matters here: reload does not set the transform requests, the camera field of
  // view or forwardedBatch, so they start at 0.
  CA *a = (CA *)Pal_Mem_calloc(1, sizeof(CA));
  if (!a)
    return 1;
  // A control class can supply its own message handler through the vtable; otherwise the default
  // one in this file is used.
  UIControl_MessageFn fn = T(c)->control.onMessage ? T(c)->control.onMessage
                                                   : UIControl_Control_Animation_Internal_onMessage;
  Animatee_initialise(&a->base, c->context ? c->context->engine : nullptr, fn,
                      UIControl_Control_Animation_destroyAnimatee);
  // The control must be set before reload, which reads everything through it.
  a->control = c;
  c->animatee = &a->base;
  reload(a);
  AnimateeFilterChain *chain = nullptr;
  int err = AnimateeFilterChain_create(a->base.engine, &chain);
  if (err) {
    // The pointer is cleared before the animatee is destroyed, so the control keeps no dangling
    // pointer and a later call can start again.
    c->animatee = nullptr;
    Animatee_destroy(&a->base);
    return err;
  }
  // The chain sits in front of the control's animatee: its output is the object that changes the
  // control, and callers are given the chain instead.
  AnimateeFilter_setOutputAnimatee((AnimateeFilter *)chain, &a->base);
  c->filteredAnimatee = (Animatee *)chain;
  return 0;
}

// Hands out the filter chain, not the inner animatee, so that callers' messages pass the filters
// first. Returns 8 for a null argument, and *out is null after any failure.
int UIControl_Control_Animation_getAnimatee(void *control, Animatee **out) {
  if (out)
    *out = nullptr;
  UIControl_Control *c = (UIControl_Control *)control;
  if (!c || !out)
    return 8;
  int err = ensure(c);
  if (err)
    return err;
  // The caller gets a reference of its own, separate from the pointer the control keeps.
  Animatee_claimReference(c->filteredAnimatee);
  *out = c->filteredAnimatee;
  return 0;
}

// Never creates an animatee; with none present, or a null control, there is nothing to reload and
// the result is still 0.
int UIControl_Control_Animation_resetAnimatee(void *control) {
  UIControl_Control *c = (UIControl_Control *)control;
  if (c && c->animatee)
    reload((CA *)c->animatee);
  return 0;
}

// Adding a filter creates the chain on demand, while removing and clearing do nothing if it was
// never created.
int UIControl_Control_Animation_addAnimateeFilter(UIControl_Control *c, AnimateeFilter *filter) {
  if (!c)
    return 8;
  int err = ensure(c);
  return err ? err : AnimateeFilterChain_addFilter((AnimateeFilterChain *)c->filteredAnimatee,
                                                   filter);
}

void UIControl_Control_Animation_removeAnimateeFilter(UIControl_Control *c,
                                                      AnimateeFilter *filter) {
  if (c && c->filteredAnimatee)
    AnimateeFilterChain_removeFilter((AnimateeFilterChain *)c->filteredAnimatee, filter);
}

void UIControl_Control_Animation_clearFilterChain(UIControl_Control *c) {
  if (c && c->filteredAnimatee)
    AnimateeFilterChain_clear((AnimateeFilterChain *)c->filteredAnimatee);
}

/* ---- messages --------------------------------------------------------------------------- */

static Animatee *clientAnimatee(UIControl_Control *c) {
  return c->client ? (Animatee *)UnidispClient_queryInterface(c->client, iidUnidispAnimatee)
                   : nullptr;
}

// A get of a 32-bit value: writes it through the value pointer.
static int put(intptr_t value, int32_t v) {
  // A null value pointer is skipped but the get still answers 1, as handled.
  if (value)
    *(int32_t *)value = v;
  return 1;
}

// Stores a transform request of size 12 (copies of both matrices) or 64
// (start = end = the given matrix, progress past the last applied one).
static void storeTransform(UIControl_TransformRequest *r, intptr_t value, int32_t size,
                           int32_t applied) {
  if (!value)
    return;
  if (size == (int32_t)sizeof(int32_t) * 3 || size == (int32_t)sizeof(Animatee_TransformStep)) {
    const Animatee_TransformStep *step = (const Animatee_TransformStep *)value;
    // A step lacking either matrix leaves the stored request untouched.
    if (!step->start || !step->end)
      return;
    r->progress = step->progress;
    // The matrices are copied because a batched request may be applied long after the sender's own
    // matrices are gone.
    memcpy(r->start.m, step->start, sizeof r->start.m);
    memcpy(r->end.m, step->end, sizeof r->end.m);
  } else if (size == 64) {
    memcpy(r->start.m, (const void *)value, sizeof r->start.m);
    r->end = r->start;
    // Being one past the applied counter makes apply see a change. With 4 applied, the request
    // gets 5, differs, is applied, and the counter becomes 5.
    r->progress = applied + 1;
  }
}

static int isTransformSize(int32_t size) {
  return size == 12 || size == (int32_t)sizeof(Animatee_TransformStep) || size == 64;
}

// The apply step; returns 0 when a step failed (later steps wait).
static int apply(CA *a) {
  UIControl_Control *c = a->control;
  // Batched messages passed on to the client's animatee need a commit of their own. The flag is
  // cleared even if the client has gone since.
  if (a->forwardedBatch) {
    Animatee *ca = clientAnimatee(c);
    if (ca)
      Animatee_sendMessage(ca, Animatee_Commit, 0, 0);
    a->forwardedBatch = 0;
  }
  int err = 0;
  if (a->pending & UIControl_Pending_OpStack) {
    UIControl_OpStack3D *stack = (UIControl_OpStack3D *)c->opStack3d;
    Scene3D_Node *node = (Scene3D_Node *)c->node3d;
    if (stack && node) {
      // The output is pointed at the node's local matrix on each run, so the operations write
      // straight into the node. It is marked dirty only if the update reports a change.
      stack->op.output = &node->local;
      if (FlipOp_updateMatrix(&stack->op)) {
        Scene3D_markNodeDirty(node);
        UIControl_Control_Internal_unidispUpdateClient3d(c);
      }
    }
    a->pending &= ~(uint32_t)UIControl_Pending_OpStack;
  }
  if (a->pending & UIControl_Pending_Position) {
    err = UIControl_Control_setPosition(c, a->x, a->y);
    // On failure the position bit stays set, and so do the bits of the steps below, so the next
    // apply tries them again.
    if (err)
      goto failed;
    a->pending &= ~(uint32_t)UIControl_Pending_Position;
    // Reading back keeps the shadow copy equal to what the control holds after the setter, which
    // the next single-axis set relies on.
    a->x = c->x;
    a->y = c->y;
  }
  if (a->pending & UIControl_Pending_Size) {
    err = UIControl_Control_setDimensions(c, a->width, a->height);
    if (err)
      goto failed;
    a->pending &= ~(uint32_t)UIControl_Pending_Size;
    a->width = c->width;
    a->height = c->height;
  }
  if (a->pending & UIControl_Pending_Scale)
    UIControl_Control_setScale(c, a->scaleX, a->scaleY);
  if (a->pending & UIControl_Pending_Z)
    UIControl_Control_setZ(c, a->z);
  if (a->pending & UIControl_Pending_Origin)
    UIControl_Control_setOrigin(c, a->originX, a->originY);
  a->pending &= ~(uint32_t)(UIControl_Pending_Scale | UIControl_Pending_Z | UIControl_Pending_Origin);
  // A scroll request on a control that is not a container is dropped when the bit is cleared
  // below. A failed one keeps its bit.
  if ((a->pending & UIControl_Pending_Scroll) && isContainer(c)) {
    err = UIControl_Panel_Internal_setScrollOffset((UIControl_Panel *)c, a->scrollX, a->scrollY);
    if (err)
      goto failed;
    UIControl_Panel_Internal_getScrollOffset((UIControl_Panel *)c, &a->scrollX, &a->scrollY);
  }
  a->pending &= ~(uint32_t)UIControl_Pending_Scroll;
  if (a->pending & UIControl_Pending_Alpha) {
    UIControl_Control_setAlpha(c, a->alpha);
    a->alpha = c->alpha;
  }
  if (a->pending & (UIControl_Pending_BackgroundAlpha | UIControl_Pending_BgColourAlpha |
                    UIControl_Pending_BorderAlpha)) {
    UIControl_Shape *s = nullptr;
    // If no shape comes back, the alpha steps are skipped and their bits are still cleared further
    // down, so those sets are not retried.
    ignoreOom(UIControl_Control_getShape(c, 1, &s));
    if (s) {
      if (a->pending & UIControl_Pending_BackgroundAlpha)
        Error_signalOomIfOom(UIControl_Shape_setBackgroundOpacity(s, a->backgroundAlpha));
      if (a->pending & UIControl_Pending_BgColourAlpha)
        Error_signalOomIfOom(UIControl_Shape_setBgColourAlpha(s, a->bgColourAlpha));
      if (a->pending & UIControl_Pending_BorderAlpha)
        Error_signalOomIfOom(UIControl_Shape_setBorderAlpha(s, a->borderAlpha));
    }
  }
  if (a->pending & UIControl_Pending_Rotation)
    UIControl_Control_setRotation(c, a->rotation);
  a->pending &= ~(uint32_t)(UIControl_Pending_Alpha | UIControl_Pending_BackgroundAlpha |
                            UIControl_Pending_BgColourAlpha | UIControl_Pending_BorderAlpha |
                            UIControl_Pending_Rotation);
  // Transforms reach a 3D node; without one the request is only marked
  // applied.
  for (int world = 0; world < 2; world++) {
    UIControl_TransformRequest *r = world ? &a->world : &a->local;
    int32_t *applied = world ? &c->worldProgress : &c->localProgress;
    // The test is for a difference, not for an increase, so an animation running backwards is
    // applied too. Sending the same progress again does nothing.
    if (r->progress == *applied)
      continue;
    if (c->node3d) {
      Matrix m = r->start;
      // Equal start and end matrices, as a 64-byte request always has, need no interpolation and
      // are used as they are.
      if (memcmp(&r->start, &r->end, sizeof m) != 0)
        Matrix3D_interpolateRotationMatrix(&r->start, &r->end, r->progress, &m);
      err = world ? UIControl_Control_setWorldMatrix3D(c, &m) : UIControl_Control_setLocalMatrix3D(c, &m);
      // Leaving before the counter is updated keeps the request due for the next apply.
      if (err)
        goto failed;
    }
    *applied = r->progress;
  }
  if (isContainer(c)) {
    UIControl_Panel *p = (UIControl_Panel *)c;
    // The camera follows the same progress rule, with its counter kept on the panel.
    if (a->camera.progress != p->cameraProgress) {
      Matrix m = a->camera.start;
      if (memcmp(&a->camera.start, &a->camera.end, sizeof m) != 0)
        Matrix3D_interpolateRotationMatrix(&a->camera.start, &a->camera.end, a->camera.progress,
                                           &m);
      UIControl_Panel_Internal_setCameraViewMatrix(p, m.m);
      p->cameraProgress = a->camera.progress;
    }
    if (a->pending & UIControl_Pending_CameraFov)
      UIControl_Panel_Internal_setCameraFOV(p, a->cameraFov);
  }
  a->pending &= ~(uint32_t)UIControl_Pending_CameraFov;
  return 1;
failed:
  // The error code ends here; the sender of the message sees only a result of 0.
  ignoreOom(err);
  return 0;
}

// A morph's start request reaches a container as the animation notice.
static_assert(sizeof(UIControl_AnimationNotice) == sizeof(IMorphAnimation_Request));

// Answers 1 for a handled message and 0 for a refused one, except where a forwarded message or a
// fired event supplies the result.
int UIControl_Control_Animation_Internal_onMessage(Animatee *animatee, uint32_t message,
                                                   intptr_t value, int32_t size) {
  CA *a = (CA *)animatee;
  UIControl_Control *c = a ? a->control : nullptr;
  if (!c)
    return 0;
  uint32_t n = message & Animatee_PropertyMask;
  int get = (message & Animatee_Get) != 0;
  int batch = (message & Animatee_Batch) != 0;
  int container = isContainer(c);
  int32_t v = (int32_t)value;
  int result = 1;
  switch (n) {
  case Animatee_X:
  case Animatee_Y:
    // Gets read the control, not the shadow copy. After a batched set of X to 50 on a control at
    // 10, a get still gives 10 until the batch is applied.
    if (get)
      return put(value, n == Animatee_X ? c->x : c->y);
    (n == Animatee_X ? a->x : a->y) = v;
    a->pending |= UIControl_Pending_Position;
    break;
  case Animatee_Width:
  case Animatee_Height:
    if (get)
      return put(value, n == Animatee_Width ? c->width : c->height);
    (n == Animatee_Width ? a->width : a->height) = v;
    a->pending |= UIControl_Pending_Size;
    break;
  case Animatee_ScaleX:
  case Animatee_ScaleY:
    if (get)
      return put(value, n == Animatee_ScaleX ? c->scaleX : c->scaleY);
    (n == Animatee_ScaleX ? a->scaleX : a->scaleY) = v;
    a->pending |= UIControl_Pending_Scale;
    break;
  case Animatee_Rotation:
    if (get)
      return put(value, c->rotation);
    a->rotation = (uint32_t)v;
    a->pending |= UIControl_Pending_Rotation;
    break;
  case 7:
  case 8:
  case 63:
  case 64:
  case 65:
    // These numbers are accepted without storing anything: a get leaves the value buffer alone,
    // and an unbatched set still runs apply.
    if (get)
      return 1;
    break;
  case Animatee_Alpha:
    if (get)
      return put(value, c->alpha);
    a->alpha = clampAlpha(value);
    a->pending |= UIControl_Pending_Alpha;
    break;
  case UIControl_Property_Z:
    if (get)
      return put(value, c->z);
    a->z = v;
    a->pending |= UIControl_Pending_Z;
    break;
  case UIControl_Property_LocalTransform:
  case UIControl_Property_WorldTransform: {
    UIControl_TransformRequest *r = n == UIControl_Property_LocalTransform ? &a->local : &a->world;
    if (get) {
      Scene3D_Node *node = (Scene3D_Node *)c->node3d;
      if (size == 64 && value && node) {
        // The world matrix depends on the parents, so they are brought up to date before it is
        // copied.
        if (n == UIControl_Property_WorldTransform)
          Scene3D_updateParentWorldMatrices(node);
        memcpy((void *)value, n == UIControl_Property_LocalTransform ? node->local.m : node->world.m,
               sizeof node->local.m);
      } else if (isTransformSize(size) && size != 64 && value) {
        Animatee_TransformStep *step = (Animatee_TransformStep *)value;
        step->progress = r->progress;
        // The step receives pointers into the stored request, not copies. They show later sets and
        // last only as long as the animatee.
        step->start = r->start.m;
        step->end = r->end.m;
      }
      return 1;
    }
    // No pending bit is raised; apply notices the new progress by itself.
    storeTransform(r, value, size,
                   n == UIControl_Property_LocalTransform ? c->localProgress : c->worldProgress);
    break;
  }
  case UIControl_Property_ScrollX:
  case UIControl_Property_ScrollY:
    // On a control that is not a container this is a handled no-op, and it returns before apply.
    if (!container)
      return 1;
    if (get) {
      int32_t x = 0, y = 0;
      UIControl_Panel_Internal_getScrollOffset((UIControl_Panel *)c, &x, &y);
      return put(value, n == UIControl_Property_ScrollX ? x : y);
    }
    (n == UIControl_Property_ScrollX ? a->scrollX : a->scrollY) = v;
    a->pending |= UIControl_Pending_Scroll;
    break;
  case UIControl_Property_CameraView:
    if (!container)
      return 1;
    if (get) {
      if (size == 64 && value)
        UIControl_Panel_Internal_getCameraViewMatrix((UIControl_Panel *)c, (int32_t *)value);
      else if (isTransformSize(size) && value) {
        Animatee_TransformStep *step = (Animatee_TransformStep *)value;
        step->progress = a->camera.progress;
        step->start = a->camera.start.m;
        step->end = a->camera.end.m;
      }
      return 1;
    }
    storeTransform(&a->camera, value, size, ((UIControl_Panel *)c)->cameraProgress);
    break;
  case UIControl_Property_CameraFov:
    if (!container)
      return 1;
    if (get)
      return put(value, UIControl_Panel_Internal_getCameraFOV((UIControl_Panel *)c));
    a->cameraFov = v;
    a->pending |= UIControl_Pending_CameraFov;
    break;
  case UIControl_Property_BackgroundAlpha:
  case UIControl_Property_BgColourAlpha:
  case UIControl_Property_BorderAlpha: {
    if (get) {
      // Only the three alphas are filled in, and only they are read.
      CA now;
      readShapeAlphas(c, &now);
      return put(value, n == UIControl_Property_BackgroundAlpha ? now.backgroundAlpha
                        : n == UIControl_Property_BgColourAlpha ? now.bgColourAlpha
                                                                : now.borderAlpha);
    }
    uint8_t alpha = clampAlpha(value);
    if (n == UIControl_Property_BackgroundAlpha) {
      a->backgroundAlpha = alpha;
      a->pending |= UIControl_Pending_BackgroundAlpha;
    } else if (n == UIControl_Property_BgColourAlpha) {
      a->bgColourAlpha = alpha;
      a->pending |= UIControl_Pending_BgColourAlpha;
    } else {
      a->borderAlpha = alpha;
      a->pending |= UIControl_Pending_BorderAlpha;
    }
    break;
  }
  case UIControl_Property_OriginX:
  case UIControl_Property_OriginY:
    if (get)
      return put(value, n == UIControl_Property_OriginX ? c->originX : c->originY);
    (n == UIControl_Property_OriginX ? a->originX : a->originY) = v;
    a->pending |= UIControl_Pending_Origin;
    break;
  case UIControl_Property_AnimationNotice: {
    if (!container)
      return 1;
    // The size must match exactly, since six words are copied out of the sender's structure.
    if (size != (int32_t)sizeof(UIControl_AnimationNotice) || !value)
      return 0;
    const UIControl_AnimationNotice *notice = (const UIControl_AnimationNotice *)value;
    UIControl_Event e = {5, 0, 0x4, {}};
    for (int i = 0; i < 6; i++)
      e.data[i] = notice->words[i];
    // The notice is delivered at once, even when batched, and the event's result becomes the
    // answer.
    return (int)UIControl_Control_fireEvent(c, &e);
  }
  case UIControl_Property_StopLayoutAnimation: {
    if (!container)
      return 1;
    LayoutContainer *k = (LayoutContainer *)((UIControl_Panel *)c)->layout;
    LayoutManager *lm = nullptr;
    // The layout, its getter, the manager and its stop method may each be absent; the message
    // still answers 1.
    if (k && k->methods->getLayoutManager)
      k->methods->getLayoutManager(k, &lm);
    if (lm && lm->methods->stopAnimateIn)
      ignoreOom(lm->methods->stopAnimateIn(lm));
    return 1;
  }
  case Animatee_Commit:
    // A control without a 3D node has its commit sent to the client's animatee. With a node, the
    // commit makes the operation stack due.
    if (!c->node3d)
      goto forward;
    if (get)
      return 0;
    a->pending |= UIControl_Pending_OpStack;
    break;
  default:
    // Kinds and values occupy two number ranges, each indexed by step: UIControl_Property_OpValue
    // + 2 is the value of step 2. Without a 3D node such messages are forwarded.
    if (n >= UIControl_Property_OpKind && n < (uint32_t)UIControl_Property_OpValue + (uint32_t)FlipOp_MaxSteps &&
        c->node3d) {
      int kind = n < UIControl_Property_OpValue;
      int index = (int)n - (kind ? UIControl_Property_OpKind : UIControl_Property_OpValue);
      UIControl_OpStack3D *stack = (UIControl_OpStack3D *)c->opStack3d;
      if (get) {
        if (size != 4)
          return 0;
        FlipOp_Step *step = stack ? &stack->op.steps[index] : nullptr;
        return put(value, step ? (kind ? step->kind : step->value) : 0);
      }
      // A set carries its number in value itself and so must have size 0, while a get writes
      // through a pointer and needs size 4.
      if (size != 0)
        return 0;
      if (!stack) {
        stack = (UIControl_OpStack3D *)Pal_Mem_calloc(1, sizeof(UIControl_OpStack3D));
        if (!stack)
          return 1;
        stack->distance = 0x640000;
        c->opStack3d = stack;
      }
      FlipOp_Step *step = &stack->op.steps[index];
      (kind ? step->kind : step->value) = v;
      step->dirty = 1;
      // The test reads step 0 whichever step's kind was just written; value writes do not trigger
      // it.
      if (kind && stack->op.steps[0].kind == FlipOp_End) {
        // No first operation: the stack goes and the node is left untransformed.
        Pal_Mem_free(stack);
        // With the pointer cleared, apply skips the stack step, so the node's matrix has to be
        // reset here.
        c->opStack3d = nullptr;
        Scene3D_Node *node = (Scene3D_Node *)c->node3d;
        Matrix_setIdentityMatrix(&node->local);
        Scene3D_markNodeDirty(node);
        UIControl_Control_Internal_unidispUpdateClient3d(c);
      }
      break;
    }
  forward: {
    Animatee *ca = clientAnimatee(c);
    // Without a client animatee the answer is 0.
    result = ca ? Animatee_sendMessage(ca, message, value, size) : 0;
    if (get)
      return result;
    // Remembers that the client's animatee has batched work, so that the next apply sends it a
    // commit.
    if (batch && ca)
      a->forwardedBatch = 1;
    break;
  }
  }
  // A batched set is only recorded; the next unbatched set that reaches apply carries it out along
  // with its own change.
  if (batch)
    return result;
  return apply(a) ? result : 0;
}
