// Graphics: the visual parts a control owns that draw themselves into the
// display tree under a node of the control (shapes, texts). A graphic may
// be configured at any time but touches the tree only once it is
// render-ready: it knows both the tree and the node it hangs under. The
// owner is told of every visible change through its change callback (flag
// 1 when the graphic's node was made anew).
//
// Image controls show a picture as their background: they add no state to
// the interactive control.
#pragma once

#include "ui/controls/base/interactive.h"

struct DispTree;
struct DispTree_Object;
struct UIControl_Graphic;

typedef void (*UIControl_Graphic_ChangeFn)(UIControl_Control *owner, UIControl_Graphic *graphic,
                                           int flag);

struct UIControl_Graphic {
  UIControl_Object object;
  UIControl_Control *owner;
  UIControl_Graphic_ChangeFn onChange;
  DispTree *tree;
  DispTree_Object *holder;
};

// The base create (the type's table already bound): clears tree and
// holder and installs isRenderReady. 0.
int UIControl_Graphic_Internal_create(UIControlContext *context, UIControl_Graphic *graphic);
int UIControl_Graphic_Internal_init(UIControl_Graphic *graphic, DispTree *tree,
                                    DispTree_Object *holder);
int UIControl_Graphic_isRenderReady(UIControl_Object *graphic);
void UIControl_Graphic_Internal_destroy(UIControl_Object *graphic);
// Calls the owner's change callback when both are set.
void UIControl_Graphic_notify(UIControl_Graphic *graphic, int flag);

/* ---- image controls ----------------------------------------------------------------------- */

typedef UIControl_Interactive UIControl_Image;

// 0; 1 when memory is exhausted (nothing is left allocated).
int UIControl_Image_create(UIControlContext *context, UIControl_Image **out);
void UIControl_Image_Internal_create(UIControlContext *context, UIControl_Control *control);
void UIControl_Image_Internal_destroy(UIControl_Object *control);
// Mode 1 answers 1 at once for a disabled control; otherwise the
// interactive control's processing.
int UIControl_Image_processUIEvent(UIControl_Control *control, const UIControl_UIEvent *event,
                                   int mode);
