// Control attachments: shape forwarders, highlight, mesh, 3D node,
// asynchronous background reports and snapshots.
#include "ui/controls/base/control_attach.h"

#include <string.h>

#include "libraries/display/client.h"
#include "libraries/display/display.h"
#include "libraries/display/snapshot.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/gpu/gpu_scene.h"
#include "libraries/images/async_image.h"
#include "libraries/platform/error.h"
#include "ui/controls/graphics/bitmap.h"
#include "ui/controls/graphics/mesh.h"
#include "ui/controls/graphics/scene3d.h"
#include "ui/controls/graphics/shape.h"

// Connects a control to its shape, mesh, 3D node and display client, keeping the state in the
// control's own fields. The alpha forwarders leave a missing shape missing, while the decode mode,
// request and placeholder calls go through made, which creates it. Changes end in a resize, a
// redraw of the client area or a redraw of the 3D root. The image callback turns background status
// bits first into such updates and then into events. Error 1 means memory ran out: functions that
// return a code mostly pass it up, the others record it and carry on.
static void ignoreOom(int err) {
  if (err == 1)
    Error_setIgnoreErrOom();
}

// Asks for the shape with the create flag set. The pointer starts as null, so callers test it and
// use *err only when there is no shape.
static UIControl_Shape *made(UIControl_Control *c, int *err) {
  UIControl_Shape *s = nullptr;
  *err = UIControl_Control_getShape(c, 1, &s);
  return s;
}

/* ---- shape forwarders -------------------------------------------------------------------- */

int UIControl_Control_getBorderAlpha(UIControl_Control *c) {
  return c && c->shape ? UIControl_Shape_getBorderAlpha(c->shape) : 255;
}
// With no return value, a failed set can reach the program only through the out-of-memory signal;
// other error codes end here.
void UIControl_Control_setBorderAlpha(UIControl_Control *c, int alpha) {
  if (c && c->shape)
    Error_signalOomIfOom(UIControl_Shape_setBorderAlpha(c->shape, alpha));
}
int UIControl_Control_getBackgroundColourAlpha(UIControl_Control *c) {
  return c && c->shape ? UIControl_Shape_getBgColourAlpha(c->shape) : 255;
}
void UIControl_Control_setBackgroundColourAlpha(UIControl_Control *c, int alpha) {
  if (c && c->shape)
    Error_signalOomIfOom(UIControl_Shape_setBgColourAlpha(c->shape, alpha));
}
int UIControl_Control_getBackgroundAlpha(UIControl_Control *c) {
  return c && c->shape ? UIControl_Shape_getBackgroundOpacity(c->shape) : 255;
}
void UIControl_Control_setBackgroundAlpha(UIControl_Control *c, int alpha) {
  if (c && c->shape)
    Error_signalOomIfOom(UIControl_Shape_setBackgroundOpacity(c->shape, alpha));
}

// Reading can allocate, since the shape is made first. If that fails the answer is 0, the same as
// a stored mode of 0.
int32_t UIControl_Control_getBackgroundDecodeMode(UIControl_Control *c) {
  int err = 0;
  UIControl_Shape *s = made(c, &err);
  ignoreOom(err);
  return s ? UIControl_Shape_getBackgroundDecodeMode(s) : 0;
}
// The result is either the error from making the shape or the shape's own answer to the new mode.
int UIControl_Control_setBackgroundDecodeMode(UIControl_Control *c, int32_t mode) {
  int err = 0;
  UIControl_Shape *s = made(c, &err);
  return s ? UIControl_Shape_setBackgroundDecodeMode(s, mode) : err;
}
uint32_t UIControl_Control_getBackgroundAsyncRequest(UIControl_Control *c) {
  int err = 0;
  UIControl_Shape *s = made(c, &err);
  ignoreOom(err);
  return s ? UIControl_Shape_getBackgroundAsyncRequest(s) : 0;
}
// The request bits stored here steer the image callback below: bit 0x2 makes it prepare the image
// fill as soon as the size or the thumbnail outcome is known.
int UIControl_Control_setBackgroundAsyncRequest(UIControl_Control *c, uint32_t request) {
  int err = 0;
  UIControl_Shape *s = made(c, &err);
  return s ? UIControl_Shape_setBackgroundAsyncRequest(s, request) : err;
}

// Resizes the control to its background bitmap (turned by a quarter for the
// odd orientations).
// Whether the background's size may size the control: only once it is
// known, and not when its 32-bit pixels would not fit the engine's 64 MiB
// (such a picture can never be shown; the size its header claims, a damaged
// file's often, does not size the control).
enum { MaxSizingBytes = 64 << 20 };

// The product is taken in 64 bits, because 65536 by 65536 would wrap to 0 in 32 bits and pass.
// 4096 by 4096 needs exactly 67108864 bytes and is accepted; 4097 by 4096 is not.
static bool sizesControl(UIControl_Shape *s) {
  int32_t w = 0, h = 0;
  UIControl_Bitmap_getDimensions(UIControl_Shape_getBackground(s), &w, &h, nullptr, nullptr);
  return w > 0 && h > 0 && (uint64_t)w * (uint64_t)h * 4 <= (uint64_t)MaxSizingBytes;
}

// A background that may not size the control leaves the dimensions alone and still counts as
// success, so callers get 0.
static int resizeToBackground(UIControl_Control *c, UIControl_Shape *s) {
  if (!sizesControl(s))
    return 0;
  int32_t w = 0, h = 0, orientation = 0;
  UIControl_Bitmap_getDimensions(UIControl_Shape_getBackground(s), &w, &h, nullptr, &orientation);
  // Odd orientations are quarter turns, so the sides swap: a 640 by 480 picture with orientation 1
  // makes the control 480 wide and 640 high.
  if (orientation & 1)
    return UIControl_Control_setDimensions(c, h, w);
  return UIControl_Control_setDimensions(c, w, h);
}

// The placeholder is stored in the shape first; the drawing side is touched only once that has
// succeeded.
int UIControl_Control_setPlaceholder(UIControl_Control *c, int state, const Url *url) {
  int err = 0;
  UIControl_Shape *s = made(c, &err);
  if (!s)
    return err;
  err = UIControl_Shape_setPlaceholder(s, state, url);
  if (err)
    return err;
  // Drops the fill state the tree node holds for the earlier image, so that the next drawing
  // starts again from the new placeholder.
  if (s->node)
    DispTree_Shape_resetImageFillAsync(s->tree, s->node);
  // With auto-resize the new dimensions decide what happens next and their error is returned; the
  // plain redraw below is for controls that keep their size.
  if (UIControl_Shape_getBackgroundAutoResize(s))
    return resizeToBackground(c, s);
  UIControl_Control_Internal_unidispUpdateClientArea(c);
  return 0;
}

/* ---- highlight ---------------------------------------------------------------------------- */

void UIControl_Control_getHighlightStyle(UIControl_Control *c, int32_t *style, void **data) {
  // Either output may be null when the caller wants only the other. A null control reads as style
  // 0 with no data.
  if (style)
    *style = c ? c->highlightStyle : 0;
  if (data)
    *data = c ? c->highlightData : nullptr;
}

void UIControl_Control_Internal_setHighlight(UIControl_Control *c, int32_t opacity, int force) {
  if (!c)
    return;
  // Clamping comes before the comparison, so 300 on a control already at 255 counts as unchanged
  // and does nothing.
  opacity = opacity < 0 ? 0 : opacity > 255 ? 255 : opacity;
  if (opacity == c->highlightOpacity && !force)
    return;
  // The opacity is kept whatever the style is, so a later change to style 1 can show it at once.
  c->highlightOpacity = opacity;
  if (c->highlightStyle == 1) {
    if (c->shape)
      Error_signalOomIfOom(UIControl_Shape_setBackgroundOpacity(c->shape, opacity));
    UIControl_Control_Internal_unidispUpdateClientArea(c);
  }
}

// The control must not be null here, unlike in setHighlight. Style and data are stored before the
// call because setHighlight reads the style, and force is needed because the opacity passed is the
// one already stored.
void UIControl_Control_Internal_setHighlightStyle(UIControl_Control *c, int32_t style,
                                                  void *data) {
  if (c->highlightStyle == style && c->highlightData == data)
    return;
  c->highlightStyle = style;
  c->highlightData = data;
  UIControl_Control_Internal_setHighlight(c, c->highlightOpacity, 1);
}

/* ---- mesh --------------------------------------------------------------------------------- */

int UIControl_Control_getMesh(UIControl_Control *c, int create, UIControl_Mesh **out) {
  // The pointer handed out is the control's own; no reference is added for the caller. *out is
  // cleared before the arguments are checked, so it is null on error 16.
  if (out)
    *out = nullptr;
  if (!c || !out)
    return 16;
  if (!c->mesh && create) {
    // The mesh is stored in the control before its geometry is built, so *out can be set even when
    // an error is returned.
    int err = UIControl_Control_updateMesh(c);
    *out = (UIControl_Mesh *)c->mesh;
    return err;
  }
  *out = (UIControl_Mesh *)c->mesh;
  return 0;
}

int UIControl_Control_setMesh(UIControl_Control *c, UIControl_Mesh *mesh) {
  if (!c)
    return 16;
  // The new mesh is stored before the old one is released. Setting the same mesh again skips the
  // release, which would otherwise drop the mesh still in use.
  UIControl_Object *old = c->mesh;
  c->mesh = mesh ? &mesh->object : nullptr;
  if (old && old != c->mesh) {
    // The old mesh is detached from the control before the control's reference to it is given up.
    UIControl_Mesh_attachToControl((UIControl_Mesh *)old, nullptr);
    UIControl_Object_destroy(old);
  }
  UIControl_Mesh_attachToControl(mesh, c);
  return 0;
}

// Makes sure that a mesh exists and then that it has geometry. A failed creation leaves the
// control without a mesh.
int UIControl_Control_updateMesh(UIControl_Control *c) {
  if (!c)
    return 16;
  if (!c->mesh) {
    UIControl_Mesh *m = nullptr;
    int err = UIControl_Mesh_create(c->context, &m);
    if (err)
      return err;
    UIControl_Control_setMesh(c, m);
  }
  UIControl_Mesh *m = (UIControl_Mesh *)c->mesh;
  // Three cases: a mesh that has an object gets its default quad refreshed, a client that offers
  // the 3D scene interface gets an empty object, and other controls get a quad made for them.
  if (m->object3d)
    return UIControl_Mesh_updateDefaultQuad(c, m);
  if (c->client && UnidispClient_queryInterface(c->client, iidUnidispScene3D))
    return UIControl_Mesh_createEmptyObject(m);
  return UIControl_Mesh_createQuadForControl(c, m);
}

// Only sets a bit on a mesh that exists: no mesh is made and no redraw is requested.
void UIControl_Control_invalidateMeshTexture(UIControl_Control *c) {
  if (c && c->mesh)
    ((UIControl_Mesh *)c->mesh)->flags |= 0x1;
}

// The mesh may be null at the check, so UIControl_Mesh_isValid has to answer no for null before
// object3d is read.
void *UIControl_Control_getObject3D(UIControl_Control *c) {
  UIControl_Mesh *m = c ? (UIControl_Mesh *)c->mesh : nullptr;
  return UIControl_Mesh_isValid(m) ? m->object3d : nullptr;
}

/* ---- 3D node ------------------------------------------------------------------------------ */

int UIControl_Control_setSceneNode3d(UIControl_Control *c, Scene3D_Node *node) {
  if (!c || !node)
    return 8;
  Scene3D_Node *old = (Scene3D_Node *)c->node3d;
  // Setting the current node again must stop here, since the steps below would destroy it as the
  // old node.
  if (old == node)
    return 0;
  // The new node leaves its former place before it takes over children and a parent here.
  Scene3D_removeNodeFromHierarchy(node);
  Scene3D_removeNodeFromChildren(node);
  if (old) {
    // Every child of the old node moves, not only the first.
    Scene3D_Node *parent = old->parent;
    // The loop ends only because appending takes the child away from the old node, which brings
    // the next one to the front.
    while (old->firstChild)
      Scene3D_appendChildNode(node, old->firstChild);
    // The old node goes after its children have moved, and its parent was read beforehand because
    // it is needed once the node is gone.
    Scene3D_destroyNode(old);
    if (parent)
      Scene3D_appendChildNode(parent, node);
  }
  c->node3d = node;
  Scene3D_markNodeDirty(node);
  UIControl_Scene3D *scene = UIControl_Scene3D_fromControl(c);
  // Without an enclosing scene the node is just stored and marked dirty; no redraw is requested.
  if (scene) {
    UIControl_Scene3D_setNode(scene, old, node);
    UIControl_Control_Internal_unidispUpdateClient3d(c);
  }
  return 0;
}

// A missing node or matrix and an unchanged matrix all return 0, so the result does not tell
// whether anything was set. The byte comparison spares a redraw of the whole 3D root.
int UIControl_Control_setWorldMatrix3D(UIControl_Control *c, const Matrix *m) {
  Scene3D_Node *n = c ? (Scene3D_Node *)c->node3d : nullptr;
  if (!n || !m || memcmp(&n->world, m, sizeof *m) == 0)
    return 0;
  Scene3D_setWorldMatrix(n, m);
  UIControl_Control_Internal_unidispUpdateClient3d(c);
  return 0;
}

// Works like the world matrix setter but compares against the node's local matrix.
int UIControl_Control_setLocalMatrix3D(UIControl_Control *c, const Matrix *m) {
  Scene3D_Node *n = c ? (Scene3D_Node *)c->node3d : nullptr;
  if (!n || !m || memcmp(&n->local, m, sizeof *m) == 0)
    return 0;
  Scene3D_setLocalMatrix(n, m);
  UIControl_Control_Internal_unidispUpdateClient3d(c);
  return 0;
}

/* ---- background status reports ------------------------------------------------------------ */

uint32_t UIControl_Control_Internal_asyncImageCallback(void *data, UIControl_Shape *s,
                                                       uint32_t status, int error,
                                                       uint32_t previous, int setting) {
  UIControl_Control *c = (UIControl_Control *)data;
  if (!c || !s)
    return 0;
  // Only newly set bits count as news: previous 0x003 and status 0x00B leave 0x008, the failure.
  uint32_t added = status & ~previous;
  UIControl_Bitmap *b = UIControl_Shape_getBackground(s);
  int async = b && UIControl_Bitmap_getType(b, 0) == UIControl_Bitmap_AsyncImage;
  int32_t resolution =
      c->context && c->context->displayManager ? UnidispManager_getResolution(c->context->displayManager) : 96;
  // A non-zero setting skips the drawing and sizing reactions, but the derived state and the
  // events further down are still handled.
  if (!setting) {
    int resized = 0;
    if (added & UIControl_ImageStatus_SizeKnown) {
      if (UIControl_Shape_getBackgroundAutoResize(s) && sizesControl(s)) {
        ignoreOom(resizeToBackground(c, s));
      } else {
        // The control keeps its size here, so the shape is told the present dimensions to lay out
        // its background again.
        UIControl_Vtable *st = s->object.vtable;
        if (st->graphic.onParentDimensionChange)
          st->graphic.onParentDimensionChange(&s->object, c->width, c->height);
        // The fill waited for the picture's size with the placeholder's;
        // set it again now that the size is known (the shape's own size
        // may not have changed, which rebuilds nothing), so that the next
        // drawing asks for the picture itself.
        if (async && s->node)
          ignoreOom(UIControl_Shape_addBackground(s, b));
        if (c->tree) {
          ignoreOom(DispTree_setSubsampleMode(c->tree, c->subsample[0], c->subsample[1],
                                              c->subsample[2]));
          ignoreOom(DispTree_setThumbnailPolicy(c->tree, c->thumbnailPolicy));
        }
      }
      // Set whenever the size became known, even if the control kept its dimensions. It holds back
      // the reset and redraw steps below for this same report.
      resized = 1;
      if ((UIControl_Shape_getBackgroundAsyncRequest(s) & 0x2) && s->node)
        ignoreOom(DispTree_Shape_prepareImageFillAsync(s->tree, s->node, resolution));
    }
    // A failed picture drops the pending fill and redraws, unless this report also brought the
    // size.
    if ((added & UIControl_ImageStatus_Failed) && !resized && async) {
      if (s->node)
        DispTree_Shape_resetImageFillAsync(s->tree, s->node);
      UIControl_Control_Internal_unidispUpdateClientArea(c);
    }
    // The thumbnail stage has just ended, well or badly, while the full picture is neither
    // complete nor failed, so the fill is prepared again to move on.
    if ((UIControl_Shape_getBackgroundAsyncRequest(s) & 0x2) &&
        (added & (UIControl_ImageStatus_ThumbReady | UIControl_ImageStatus_ThumbFailed)) &&
        !(status & (UIControl_ImageStatus_Complete | UIControl_ImageStatus_Failed)) && s->node)
      ignoreOom(DispTree_Shape_prepareImageFillAsync(s->tree, s->node, resolution));
    // This tests status, not added, so it runs for each report made while a ready bit is set.
    if ((status & (UIControl_ImageStatus_ThumbReady | UIControl_ImageStatus_FullReady)) && b) {
      if (async) {
        if (!resized) {
          if (s->node)
            DispTree_Shape_resetImageFillAsync(s->tree, s->node);
          UIControl_Control_Internal_unidispUpdateClientArea(c);
        }
        // Pending updates are carried out before the decode flags are cleared, so the drawing
        // takes place while those flags still stand.
        if (c->context && c->context->displayManager)
          UnidispManager_doPendingUpdates(c->context->displayManager);
        AsyncImage_clearDecodeFlags(UIControl_Bitmap_getAsyncImage(b),
                                    (status & UIControl_ImageStatus_FullReady) ? 0 : 1);
      }
    }
  }
  // Derived state is brought up to date before the events, so handlers see the control as it is
  // after the change.
  UIControl_Control_Internal_updateDerived(c, UIControl_Change_Content);
  uint32_t result = 0;
  // An event goes out only if the control listens for its bit; the handlers' answers are joined
  // into one mask for the caller.
  auto fire = [&](uint32_t bit, intptr_t value) {
    if (c->eventSubMask & bit) {
      UIControl_Event e = {9, 0, bit, {value}};
      result |= UIControl_Control_fireEvent(c, &e);
    }
  };
  // Several bits can arrive at once, and this fixes their order: a step from 0 to 0x083 fires
  // 0x001, 0x002 and then 0x080.
  const uint32_t order[] = {UIControl_ImageStatus_InfoAsked,   UIControl_ImageStatus_SizeKnown,
                            UIControl_ImageStatus_ThumbStarted, UIControl_ImageStatus_Placeholder,
                            UIControl_ImageStatus_ThumbReady,  UIControl_ImageStatus_FullReady,
                            UIControl_ImageStatus_Final};
  for (uint32_t bit : order)
    if (added & bit)
      fire(bit, 0);
  // Reset reports decoding that was under way and is no longer: previous 0x023 with status 0x003
  // fires it, while a change from 0x020 to 0x200 does not.
  const uint32_t decoding = UIControl_ImageStatus_ThumbStarted | UIControl_ImageStatus_Final;
  if (!(status & decoding) && (previous & decoding))
    fire(UIControl_ImageStatus_Reset, 0);
  if (added & UIControl_ImageStatus_Complete)
    fire(UIControl_ImageStatus_Complete, 0);
  // The two failure events carry the error code as their value; the other events carry 0.
  if (added & UIControl_ImageStatus_Failed)
    fire(UIControl_ImageStatus_Failed, error);
  if (added & UIControl_ImageStatus_ThumbFailed)
    fire(UIControl_ImageStatus_ThumbFailed, error);
  return result;
}

/* ---- snapshot ----------------------------------------------------------------------------- */

int UIControl_Control_snapshot(UIControl_Control *c, Wasp_Bitmap **colour, Wasp_Bitmap **alpha,
                               const BoundingBox *clip) {
  if (!c || !colour)
    return 8;
  if (!c->client)
    return 8;
  // The box is in control coordinates. A 100 by 50 control with clip 80, -10, 200, 20 leaves 80,
  // 0, 100, 20.
  BoundingBox box = {0, 0, c->width, c->height};
  if (clip)
    BoundingBox_intersect(&box, clip);
  if (box.x1 <= box.x0 || box.y1 <= box.y0)
    return UIControl_Err_SnapshotEmpty;
  // A control that is not shown is placed out of sight for the render.
  int shown = c->object.parent ? (c->flags & UIControl_Flag_Visible) != 0
                               : (c->flags & UIControl_Flag_Displayed) != 0;
  int moved = 0;
  if (!shown) {
    // Moving needs an existing placement, so a hidden control without one cannot be rendered and
    // returns 8.
    if (!c->client->placement)
      return 8;
    // Far enough out to be off any screen, yet low enough that adding an ordinary width stays
    // within 32 bits.
    const int32_t away = 0x40000000;
    Point origin = {away, 0};
    BoundingBox extent = {away, 0, away + c->width, c->height};
    ignoreOom(UnidispClient_Extent_moveWithOrigin(c->client, &origin, &extent));
    moved = 1;
  }
  Point origin;
  BoundingBox area;
  int err = 0;
  if (!UnidispClient_getFullExtent(c->client, &origin, &area) || area.x1 <= area.x0 ||
      area.y1 <= area.y0)
    err = 8; // not placed anywhere
  if (!err)
    err = UnidispClient_snapshot(c->context->engine, c->client, &box, colour, alpha);
  // Runs after a failed render too, so that the hidden control gets back its zero origin and
  // invalid extent. Its own error is not returned; the render's result is.
  if (moved) {
    Point home = {0, 0};
    ignoreOom(UnidispClient_Extent_moveWithOrigin(c->client, &home, BoundingBox_getMinInvalid()));
  }
  return err;
}
