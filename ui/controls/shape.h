// Shapes: the background and border of one control, drawn as one rectangle
// node under the control's display-tree root. This is the least form the
// control core needs: a solid background colour with its alpha, a border
// thickness, snapping and the transparency answer; backgrounds made of
// images and gradients, border colours and the asynchronous image states
// come with the full shape.
#pragma once

#include <stdint.h>

#include "ui/controls/uicontrol_object.h"

struct DispTree;
struct DispTree_Object;
struct UIControl_Shape;

typedef void (*UIControl_Shape_ChangeFn)(UIControl_Control *owner, UIControl_Shape *shape,
                                         int kind);

struct UIControl_Shape {
  UIControl_Object object;
  UIControl_Control *owner;
  UIControl_Shape_ChangeFn onChange;
  DispTree *tree;
  DispTree_Object *holder;
  UIControlContext *context;
  DispTree_Object *node;
  uint32_t flags;            // 0x1 colour fill, 0x2 fill on, 0x4 auto size, 0x10 snap
  uint16_t borderThickness;  // pixels
  uint8_t bgColourAlpha;
  uint8_t borderAlpha;
  uint8_t backgroundOpacity;
  uint32_t bgColour;         // 0xRRGGBB
  uint32_t borderColour;     // 0xRRGGBB
  int32_t width, height;
};

// 0 or 1; defaults: grey 0x7F7F7F, alpha 255, no border, auto size.
int UIControl_Shape_create(UIControlContext *context, UIControl_Shape **out);
int UIControl_Shape_Internal_init(UIControl_Shape *shape, UIControlContext *context,
                                  DispTree *tree, DispTree_Object *holder);
int UIControl_Shape_setDimensions(UIControl_Shape *shape, int32_t width, int32_t height);
void UIControl_Shape_getDimensions(UIControl_Shape *shape, int32_t *width, int32_t *height);
void UIControl_Shape_setBgColour(UIControl_Shape *shape, uint32_t rgb);
uint32_t UIControl_Shape_getBgColour(UIControl_Shape *shape);
void UIControl_Shape_setBgColourAlpha(UIControl_Shape *shape, int alpha);
int UIControl_Shape_getBgColourAlpha(UIControl_Shape *shape);
void UIControl_Shape_setBgColourFill(UIControl_Shape *shape, int on);
int UIControl_Shape_getBgColourFill(UIControl_Shape *shape);
void UIControl_Shape_setBorderThickness(UIControl_Shape *shape, int thickness);
int UIControl_Shape_getBorderThickness(UIControl_Shape *shape);
void UIControl_Shape_setBorderColour(UIControl_Shape *shape, uint32_t rgb);
void UIControl_Shape_setBorderAlpha(UIControl_Shape *shape, int alpha);
int UIControl_Shape_getBorderAlpha(UIControl_Shape *shape);
void UIControl_Shape_setBackgroundOpacity(UIControl_Shape *shape, int opacity);
int UIControl_Shape_getBackgroundOpacity(UIControl_Shape *shape);
void UIControl_Shape_setSnap(UIControl_Shape *shape, int on);
// 1 when what is behind may show through.
int UIControl_Shape_getTransparency(UIControl_Shape *shape);
DispTree_Object *UIControl_Shape_getNode(UIControl_Shape *shape);
