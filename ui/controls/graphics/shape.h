// Shapes: the background and border of one control, drawn as one rectangle
// node of the display tree under the control's root (the holder). The fill
// is a solid colour, a picture taken from a bitmap (stretched, tiled, fitted
// to cover, or as a nine-patch) or a gradient; the stroke is the border.
//
// A shape is a graphic: until it has a tree and a holder every setter only
// stores its value, and the first non-zero size that finds it render-ready
// builds the node and applies everything stored. Every later change of
// size rebuilds the node. Each visible change tells the owner (the control)
// through the change callback so it can refresh its area and transparency.
//
// A background decoded in the background (an asynchronous image) shows
// placeholders first; the image's callback, on whatever thread it runs,
// only reschedules the shape's conductee, which reports the status changes
// to the control on the Conductor's thread.
#pragma once

#include <stdint.h>

#include "ui/controls/uicontrol_object.h"

struct DispTree;
struct DispTree_Object;
struct Gradient_Style;
struct Url;
struct UIControl_Bitmap;
struct UIControl_Shape;

typedef void (*UIControl_Shape_ChangeFn)(UIControl_Control *owner, UIControl_Shape *shape,
                                         int kind);
// (data, shape, new status, error, previous status, 1 while the
// background is being set).
typedef uint32_t (*UIControl_Shape_AsyncFn)(void *data, UIControl_Shape *shape, uint32_t status,
                                            int error, uint32_t previous, int setting);

// Flags.
enum {
  UIControl_Shape_ColourFill = 0x1,
  UIControl_Shape_FillOn = 0x2,
  UIControl_Shape_AutoSize = 0x4,
  UIControl_Shape_BackgroundAutoResize = 0x8,
  UIControl_Shape_Snap = 0x10
};

// Background styles.
enum {
  UIControl_Shape_Stretch = 0,
  UIControl_Shape_Tile = 1,
  UIControl_Shape_Fit = 2,
  UIControl_Shape_NinePatch = 3
};

enum { UIControl_Shape_Placeholders = 5 };

struct UIControl_Shape {
  // The graphic's fields.
  UIControl_Object object;
  UIControl_Control *owner;
  UIControl_Shape_ChangeFn onChange;
  DispTree *tree;
  DispTree_Object *holder;
  // The shape's own.
  UIControlContext *context;
  DispTree_Object *node;
  UIControl_Shape_AsyncFn asyncCallback;
  void *asyncData;
  Url *placeholders[UIControl_Shape_Placeholders];
  uint32_t flags;
  int32_t fillType; // 0 background image, 1 gradient
  int32_t borderJoinStyle;
  uint32_t borderColour; // 0xRRGGBB
  int32_t borderNull;
  uint16_t borderThickness;
  uint8_t borderAlpha;
  uint8_t bgColourAlpha;
  uint32_t bgColour; // 0xRRGGBB
  int32_t x, y;
  int32_t width, height;
  int32_t decodeMode;
  uint32_t asyncRequest;
  UIControl_Bitmap *background; // own copy
  int32_t backgroundStyle;
  int32_t tileWidth, tileHeight;
  uint8_t backgroundOpacity;
  uint32_t lastAsyncStatus;
  int32_t patchMargins[4];
  Gradient_Style *gradient; // owned
};

// 1 when memory is exhausted; defaults: grey 0x7F7F7F colour fill, fill on,
// auto size, tiled background, magenta border of thickness 0.
int UIControl_Shape_create(UIControlContext *context, UIControl_Shape **out);
int UIControl_Shape_Internal_init(UIControl_Shape *shape, UIControlContext *context,
                                  DispTree *tree, DispTree_Object *holder);
void UIControl_Shape_setAsyncImageCallback(UIControl_Shape *shape, UIControl_Shape_AsyncFn fn,
                                           void *data);
int UIControl_Shape_setDimensions(UIControl_Shape *shape, int32_t width, int32_t height);
int UIControl_Shape_setPosition(UIControl_Shape *shape, int32_t x, int32_t y);
void UIControl_Shape_getDimensions(UIControl_Shape *shape, int32_t *width, int32_t *height);
DispTree_Object *UIControl_Shape_getNode(UIControl_Shape *shape);

int UIControl_Shape_setBorderJoinStyle(UIControl_Shape *shape, int32_t style);
int32_t UIControl_Shape_getBorderJoinStyle(UIControl_Shape *shape);
int UIControl_Shape_setBorderThickness(UIControl_Shape *shape, int thickness);
int UIControl_Shape_getBorderThickness(UIControl_Shape *shape);
int UIControl_Shape_setBorderColour(UIControl_Shape *shape, uint32_t rgb);
uint32_t UIControl_Shape_getBorderColour(UIControl_Shape *shape);
int UIControl_Shape_setBorderAlpha(UIControl_Shape *shape, int alpha);
int UIControl_Shape_getBorderAlpha(UIControl_Shape *shape);
int UIControl_Shape_setBorderNull(UIControl_Shape *shape, int flag);
int UIControl_Shape_getBorderNull(UIControl_Shape *shape);

int UIControl_Shape_setBgColour(UIControl_Shape *shape, uint32_t rgb);
uint32_t UIControl_Shape_getBgColour(UIControl_Shape *shape);
int UIControl_Shape_setBgColourAlpha(UIControl_Shape *shape, int alpha);
int UIControl_Shape_getBgColourAlpha(UIControl_Shape *shape);
int UIControl_Shape_setBgColourFill(UIControl_Shape *shape, int on);
int UIControl_Shape_getBgColourFill(UIControl_Shape *shape);

int UIControl_Shape_setFill(UIControl_Shape *shape, int on);
int UIControl_Shape_getFill(UIControl_Shape *shape);
int32_t UIControl_Shape_getFillType(UIControl_Shape *shape);
// Takes the gradient over (the old one is destroyed).
int UIControl_Shape_setGradientFill(UIControl_Shape *shape, Gradient_Style *gradient);
Gradient_Style *UIControl_Shape_getGradientFill(UIControl_Shape *shape);
// Shows a copy of the bitmap (the caller keeps its own).
int UIControl_Shape_addBackground(UIControl_Shape *shape, UIControl_Bitmap *bitmap);
void UIControl_Shape_removeBackground(UIControl_Shape *shape);
// The shape's own copy, no reference added.
UIControl_Bitmap *UIControl_Shape_getBackground(UIControl_Shape *shape);
int UIControl_Shape_setBackgroundStyle(UIControl_Shape *shape, int32_t style);
int32_t UIControl_Shape_getBackgroundStyle(UIControl_Shape *shape);
int UIControl_Shape_setBackgroundTile(UIControl_Shape *shape, int on);
int UIControl_Shape_getBackgroundTile(UIControl_Shape *shape);
int UIControl_Shape_setBackgroundTileSize(UIControl_Shape *shape, int32_t width, int32_t height);
void UIControl_Shape_getBackgroundTileSize(UIControl_Shape *shape, int32_t *width,
                                           int32_t *height);
int UIControl_Shape_resetTiling(UIControl_Shape *shape);
int UIControl_Shape_setPatchMargins(UIControl_Shape *shape, const int32_t margins[4]);
void UIControl_Shape_getPatchMargins(UIControl_Shape *shape, int32_t margins[4]);
int UIControl_Shape_setBackgroundOpacity(UIControl_Shape *shape, int opacity);
int UIControl_Shape_getBackgroundOpacity(UIControl_Shape *shape);
int UIControl_Shape_setBackgroundAutoResize(UIControl_Shape *shape, int on);
int UIControl_Shape_getBackgroundAutoResize(UIControl_Shape *shape);
int UIControl_Shape_setAutoSize(UIControl_Shape *shape, int on);
int UIControl_Shape_getAutoSize(UIControl_Shape *shape);
int UIControl_Shape_setBackgroundDecodeMode(UIControl_Shape *shape, int32_t mode);
int32_t UIControl_Shape_getBackgroundDecodeMode(UIControl_Shape *shape);
int UIControl_Shape_setBackgroundAsyncRequest(UIControl_Shape *shape, uint32_t request);
uint32_t UIControl_Shape_getBackgroundAsyncRequest(UIControl_Shape *shape);
// States 0 to 3 (8 otherwise); the URL is copied (null clears).
int UIControl_Shape_setPlaceholder(UIControl_Shape *shape, int state, const Url *url);
void UIControl_Shape_setBackgroundPaddingSize(UIControl_Shape *shape, int size);
void UIControl_Shape_setBackgroundDecodeSize(UIControl_Shape *shape, int32_t width,
                                             int32_t height);
int UIControl_Shape_setSnap(UIControl_Shape *shape, int on);
// 1 when what is behind may show through.
int UIControl_Shape_getTransparency(UIControl_Shape *shape);
