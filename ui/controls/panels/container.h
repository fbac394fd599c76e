// Containers: the layer of a panel that owns the ordered list of child
// controls. It offers the child-list operations through the operation
// table (so each panel kind adds its bookkeeping), recomputes its children's
// derived state when its own transform or displayed state changes, keeps its
// published extent equal to its extent joined with its children's (unless
// it clips them) and passes a child's extent change up the parent chain.
// Child counts are 16-bit: a container takes at most 65,535 children.
#pragma once

#include "ui/controls/base/interactive.h"

enum { UIControl_Container_MaxChildren = 65535 };

// Change codes of onChange.
enum {
  UIControl_Change_Children = 1,
  UIControl_Change_Order = 2,
  UIControl_Change_OwnSize = 4
};

struct UIControl_Container {
  UIControl_Interactive interactive;
  Collection *children;
  int clipping;
  int32_t scrollX, scrollY;
  int mode3d;
};

void UIControl_Container_Internal_create(UIControlContext *context, UIControl_Control *control);
int UIControl_Container_Internal_init(UIControl_Control *control, UIControlContext *context);
void UIControl_Container_Internal_destroy(UIControl_Object *control);

// Each looks the entry up in the control's own table; every one checks
// isContainer first and answers as for a bad argument otherwise.
int UIControl_Container_add(UIControl_Control *container, UIControl_Control *child);
int UIControl_Container_insertByIndex(UIControl_Control *container, int index,
                                      UIControl_Control *child);
int UIControl_Container_remove(UIControl_Control *container, UIControl_Control *child);
int UIControl_Container_removeByIndex(UIControl_Control *container, int index);
int UIControl_Container_replace(UIControl_Control *container, int index,
                                UIControl_Control *child);
int UIControl_Container_swapByIndex(UIControl_Control *container, int a, int b);
uint16_t UIControl_Container_getCount(UIControl_Control *container);
UIControl_Control *UIControl_Container_get(UIControl_Control *container, int index);
int UIControl_Container_getEnumerator(UIControl_Control *container, Enumerator **out);
int UIControl_Container_allowDragChildStart(UIControl_Control *container, int flag);
int UIControl_Container_suggestProperties(UIControl_Control *container, UIControl_Control *child);
void UIControl_Container_onChange(UIControl_Control *container, int change);
int UIControl_Container_updateChild(UIControl_Control *child);
void UIControl_Container_clear(UIControl_Control *container);
// The child's index, or -1.
int UIControl_Container_indexOf(UIControl_Control *container, UIControl_Control *child);

int UIControl_Container_Internal_add(UIControl_Control *container, UIControl_Control *child);
int UIControl_Container_Internal_insertByIndex(UIControl_Control *container, int index,
                                               UIControl_Control *child);
int UIControl_Container_Internal_remove(UIControl_Control *container, UIControl_Control *child);
int UIControl_Container_Internal_removeByIndex(UIControl_Control *container, int index);
int UIControl_Container_Internal_replace(UIControl_Control *container, int index,
                                         UIControl_Control *child);
int UIControl_Container_Internal_swapByIndex(UIControl_Control *container, int a, int b);
int UIControl_Container_Internal_update(UIControl_Control *container);
int UIControl_Container_Internal_setDimensions(UIControl_Control *container, int32_t width,
                                               int32_t height);
void UIControl_Container_Internal_calculateDerived(UIControl_Control *container, uint32_t mask);
// Sets the children's clip box on a creche client from transform t.
void UIControl_Container_Internal_setChildClip(UIControl_Control *container,
                                               const Wasp_Transform *t, int32_t originX,
                                               int32_t originY);
// Updates the children with the child bits and joins their extents.
void UIControl_Container_Internal_updateChildren(UIControl_Control *container, uint32_t mask);
void UIControl_Container_Internal_propagateChildExtentChangeUpwards(UIControl_Control *container,
                                                                    const BoundingBox *oldBox,
                                                                    const BoundingBox *newBox);
// Clears a child's layout-manager data (calls its destroy function).
void UIControl_Container_Internal_clearManagerData(UIControl_Control *child);
