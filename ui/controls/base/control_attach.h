// What a control carries besides its own record: the shape's forwarders
// (alphas, decode mode, asynchronous requests, placeholders), the highlight
// shown through the background opacity, the mesh, the 3D scene node and its
// matrices, the reaction to a background decoded in the background, and
// snapshots of the control.
#pragma once

#include <stdint.h>

#include "ui/controls/base/control.h"

struct Url;
struct Matrix;
struct Scene3D_Node;
struct Wasp_Bitmap;
struct UIControl_Mesh;

// Background image status bits (also the sub bits of class-9 events).
enum {
  UIControl_ImageStatus_InfoAsked = 0x001,
  UIControl_ImageStatus_SizeKnown = 0x002,
  UIControl_ImageStatus_Complete = 0x004,
  UIControl_ImageStatus_Failed = 0x008,
  UIControl_ImageStatus_ThumbFailed = 0x010,
  UIControl_ImageStatus_ThumbStarted = 0x020,
  UIControl_ImageStatus_Placeholder = 0x040,
  UIControl_ImageStatus_ThumbReady = 0x080,
  UIControl_ImageStatus_FullReady = 0x100,
  UIControl_ImageStatus_Final = 0x200,
  UIControl_ImageStatus_Reset = 0x400
};

enum { UIControl_Err_SnapshotEmpty = 36355 };

// Read the shape without making one: 255 without a shape; setters do
// nothing then.
int UIControl_Control_getBorderAlpha(UIControl_Control *control);
void UIControl_Control_setBorderAlpha(UIControl_Control *control, int alpha);
int UIControl_Control_getBackgroundColourAlpha(UIControl_Control *control);
void UIControl_Control_setBackgroundColourAlpha(UIControl_Control *control, int alpha);
int UIControl_Control_getBackgroundAlpha(UIControl_Control *control);
void UIControl_Control_setBackgroundAlpha(UIControl_Control *control, int alpha);
// These make the shape when it is missing.
int32_t UIControl_Control_getBackgroundDecodeMode(UIControl_Control *control);
int UIControl_Control_setBackgroundDecodeMode(UIControl_Control *control, int32_t mode);
uint32_t UIControl_Control_getBackgroundAsyncRequest(UIControl_Control *control);
int UIControl_Control_setBackgroundAsyncRequest(UIControl_Control *control, uint32_t request);
int UIControl_Control_setPlaceholder(UIControl_Control *control, int state, const Url *url);

// Clamps to 0..255; unchanged and not forced does nothing; with style 1
// the shape's background opacity shows it.
void UIControl_Control_Internal_setHighlight(UIControl_Control *control, int32_t opacity,
                                             int force);
void UIControl_Control_getHighlightStyle(UIControl_Control *control, int32_t *style, void **data);
// The setHighlightStyle entry: a changed style or data re-applies the
// opacity with force.
void UIControl_Control_Internal_setHighlightStyle(UIControl_Control *control, int32_t style,
                                                  void *data);

int UIControl_Control_getMesh(UIControl_Control *control, int create, UIControl_Mesh **out);
// Takes over the reference it is given.
int UIControl_Control_setMesh(UIControl_Control *control, UIControl_Mesh *mesh);
int UIControl_Control_updateMesh(UIControl_Control *control);
void UIControl_Control_invalidateMeshTexture(UIControl_Control *control);
void *UIControl_Control_getObject3D(UIControl_Control *control);

// 8 when either is null. The old node's children move to the new node.
int UIControl_Control_setSceneNode3d(UIControl_Control *control, Scene3D_Node *node);
int UIControl_Control_setWorldMatrix3D(UIControl_Control *control, const Matrix *matrix);
int UIControl_Control_setLocalMatrix3D(UIControl_Control *control, const Matrix *matrix);

// The asynchronous background's status reports (the shape's callback).
uint32_t UIControl_Control_Internal_asyncImageCallback(void *control, UIControl_Shape *shape,
                                                       uint32_t status, int error,
                                                       uint32_t previous, int setting);

// Renders the control's box cut by clip (control coordinates) into *colour
// and, for a transparent control, *alpha. 36355 when nothing is left.
int UIControl_Control_snapshot(UIControl_Control *control, Wasp_Bitmap **colour,
                               Wasp_Bitmap **alpha, const BoundingBox *clip);
