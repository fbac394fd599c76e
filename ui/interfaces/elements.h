// The element classes: counted interface objects that carry a picture
// (IPBitmapClass, over a UIControl_Bitmap it owns), a border and a
// background (value objects a control copies into its shape).
//
// Each class has one method table per engine context, a struct of typed
// function pointers whose order is the slot order; its first three slots
// are the framework's queryInterface, addRef and release. Setters answer an
// error object (null on success, error 8 for a null element); getters
// answer their value, 0 for a null element unless said otherwise.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ui/component/ierror.h"
#include "ui/component/iunknown.h"

struct CtrlRunTimeContext;
struct UIControl_Bitmap;
struct UIControl_Shape;
struct UiModel;
struct UiModel_Value;

enum {
  IBackgroundClass_ID = 0x1070000,
  IPBitmapClass_ID = 0x1070001,
  IBorderClass_ID = 0x1070002
};

/* ---- bitmap element ------------------------------------------------------------------ */

typedef struct IPBitmapClass {
  IUnknownBaseClass base;
  struct CtrlRunTimeContext *runTimeContext; // not owned, may be null
  struct UIControl_Bitmap *bitmap;           // owned
} IPBitmapClass;

typedef struct IPBitmap_Methods {
  IUnknown_Methods unknown;
  char *(*getPath)(IPBitmapClass *element);
  IErrorClass *(*setPath)(IPBitmapClass *element, const char *path);
  IErrorClass *(*setPixels)(IPBitmapClass *element, int32_t width, int32_t height, const uint8_t *pixels);
  IErrorClass *(*setScaleDimensions)(IPBitmapClass *element, int32_t width, int32_t height);
  IErrorClass *(*setPadding)(IPBitmapClass *element, int32_t padding);
  IErrorClass *(*getPadding)(IPBitmapClass *element, int32_t *padding);
  int (*getShareSource)(IPBitmapClass *element);
  IErrorClass *(*setShareSource)(IPBitmapClass *element, int share);
  IErrorClass *(*getDimensions)(IPBitmapClass *element, int32_t *width, int32_t *height);
  IErrorClass *(*getOrientation)(IPBitmapClass *element, int32_t *orientation, int32_t *picture);
  IErrorClass *(*setOrientation)(IPBitmapClass *element, int32_t orientation);
  void (*getStatus)(IPBitmapClass *element, uint32_t *status, IErrorClass **error);
} IPBitmap_Methods;
static_assert(offsetof(IPBitmap_Methods, getPath) == 3 * sizeof(void *));
static_assert(offsetof(IPBitmap_Methods, getStatus) == 14 * sizeof(void *));
enum { IPBitmap_SlotCount = 15 };

IPBitmapClass *IPBitmapClass_new(Kelda_Context *ctx);
void IPBitmapClass_destructor(IUnknownBaseClass *element);
// A new element under runTimeContext (not owned); model may be null.
IPBitmapClass *IPBitmapClass_create(Kelda_Context *ctx, struct CtrlRunTimeContext *runTimeContext,
                                    struct UiModel *model, const char *styleName);
// A new element that takes bitmap over; null when either is missing.
IPBitmapClass *IPBitmapClass_createFromBitmap(Kelda_Context *ctx, struct CtrlRunTimeContext *runTimeContext,
                                              struct UIControl_Bitmap *bitmap);
// A new element over a copy of element's bitmap (its own decoded content).
IPBitmapClass *IPBitmapClass_clone(Kelda_Context *ctx, IPBitmapClass *element);
// The element's bitmap, no reference added; null for a null element.
struct UIControl_Bitmap *IPBitmapClass_getBitmap(IPBitmapClass *element);

char *IPBitmapClass_getPath(IPBitmapClass *element);
// Resolves path (see ctrl_runtime.h; relative names against the resource
// path) and makes it the source; null clears the source. A failure keeps
// the previous source.
IErrorClass *IPBitmapClass_setPath(IPBitmapClass *element, const char *path);
// The source becomes width × height b8g8r8a8 pixels (rows of width × 4
// bytes). The bitmap keeps its own copy, taken here: the caller's buffer is
// not referenced afterwards. Error 8 for a size of 0 or less, an overflow,
// more than the bitmap's cap or null pixels.
IErrorClass *IPBitmapClass_setPixels(IPBitmapClass *element, int32_t width, int32_t height,
                                     const uint8_t *pixels);
IErrorClass *IPBitmapClass_setScaleDimensions(IPBitmapClass *element, int32_t width, int32_t height);
IErrorClass *IPBitmapClass_setPadding(IPBitmapClass *element, int32_t padding);
IErrorClass *IPBitmapClass_getPadding(IPBitmapClass *element, int32_t *padding);
// 1 for a null element.
int IPBitmapClass_getShareSource(IPBitmapClass *element);
IErrorClass *IPBitmapClass_setShareSource(IPBitmapClass *element, int share);
IErrorClass *IPBitmapClass_getDimensions(IPBitmapClass *element, int32_t *width, int32_t *height);
IErrorClass *IPBitmapClass_getOrientation(IPBitmapClass *element, int32_t *orientation,
                                          int32_t *picture);
IErrorClass *IPBitmapClass_setOrientation(IPBitmapClass *element, int32_t orientation);
// The load status (bits of UIControl_Bitmap) and an error object for the
// failure code (null when none); either pointer may be null.
void IPBitmapClass_getStatus(IPBitmapClass *element, uint32_t *status, IErrorClass **error);

/* ---- border element ------------------------------------------------------------------ */

typedef struct IBorderClass {
  IUnknownBaseClass base;
  int32_t thickness; // 0
  uint8_t alpha;     // 255
  uint32_t colour;   // 0xFF00FF
} IBorderClass;

typedef struct IBorder_Methods {
  IUnknown_Methods unknown;
  IErrorClass *(*setThickness)(IBorderClass *element, int32_t thickness);
  int32_t (*getThickness)(IBorderClass *element);
  uint32_t (*getColour)(IBorderClass *element);
  IErrorClass *(*setColour)(IBorderClass *element, uint32_t colour);
  int32_t (*getAlpha)(IBorderClass *element);
  IErrorClass *(*setAlpha)(IBorderClass *element, int32_t alpha);
} IBorder_Methods;
static_assert(offsetof(IBorder_Methods, setAlpha) == 8 * sizeof(void *));
enum { IBorder_SlotCount = 9 };

IBorderClass *IBorderClass_new(Kelda_Context *ctx);
void IBorderClass_destructor(IUnknownBaseClass *element);
// A new element with the model's "border" properties for styleName
// applied (model may be null).
IBorderClass *IBorderClass_create(Kelda_Context *ctx, struct UiModel *model, const char *styleName);
int handleBorderProperty(struct UiModel *model, int32_t number, const struct UiModel_Value *value,
                         void *element);
IErrorClass *IBorderClass_setThickness(IBorderClass *element, int32_t thickness);
int32_t IBorderClass_getThickness(IBorderClass *element);
uint32_t IBorderClass_getColour(IBorderClass *element);
IErrorClass *IBorderClass_setColour(IBorderClass *element, uint32_t colour);
int32_t IBorderClass_getAlpha(IBorderClass *element);
IErrorClass *IBorderClass_setAlpha(IBorderClass *element, int32_t alpha);
// A new element from the shape's border in *out, or null when the shape
// has none. Error 8 for a missing shape or output, 1 for memory.
IErrorClass *IBorderClass_newFromShape(Kelda_Context *ctx, struct UIControl_Shape *shape,
                                       IBorderClass **out);
// Writes element (or no border, for null) into the shape. Error 8 for a
// missing shape.
IErrorClass *IBorderClass_toShape(Kelda_Context *ctx, IBorderClass *element, struct UIControl_Shape *shape);

/* ---- background element -------------------------------------------------------------- */

typedef struct IBackgroundClass {
  IUnknownBaseClass base;
  struct CtrlRunTimeContext *runTimeContext; // not owned
  int32_t imageStyle;                        // 0; 1 tiled
  int32_t tileWidth, tileHeight;             // -1
  int32_t decodeMode;                        // 0
  IPBitmapClass *image;                      // one reference, or null
  uint8_t imageAlpha;                        // 255
  uint32_t colour;                           // 0x7F7F7F
  uint8_t colourAlpha;                       // 255
  int32_t autoResize;                        // 0
  int32_t shareSource;                       // 1
  int32_t orientation;                       // 0
  int32_t patchLeft, patchRight, patchBottom, patchTop;
} IBackgroundClass;

typedef struct IBackground_Methods {
  IUnknown_Methods unknown;
  int32_t (*getImageStyle)(IBackgroundClass *element);
  IErrorClass *(*setImageStyle)(IBackgroundClass *element, int32_t style);
  IErrorClass *(*setTileSizes)(IBackgroundClass *element, int32_t width, int32_t height);
  IErrorClass *(*getTileSizes)(IBackgroundClass *element, int32_t *width, int32_t *height);
  IErrorClass *(*setImage)(IBackgroundClass *element, IPBitmapClass *image);
  IPBitmapClass *(*getImage)(IBackgroundClass *element);
  int32_t (*getImageAlpha)(IBackgroundClass *element);
  IErrorClass *(*setImageAlpha)(IBackgroundClass *element, int32_t alpha);
  uint32_t (*getColour)(IBackgroundClass *element);
  IErrorClass *(*setColour)(IBackgroundClass *element, uint32_t colour);
  int32_t (*getColourAlpha)(IBackgroundClass *element);
  IErrorClass *(*setColourAlpha)(IBackgroundClass *element, int32_t alpha);
  int32_t (*getAutoResize)(IBackgroundClass *element);
  IErrorClass *(*setAutoResize)(IBackgroundClass *element, int32_t on);
  int32_t (*getShareSource)(IBackgroundClass *element);
  IErrorClass *(*setShareSource)(IBackgroundClass *element, int32_t share);
  IErrorClass *(*getOrientation)(IBackgroundClass *element, int32_t *orientation, int32_t *image);
  IErrorClass *(*setOrientation)(IBackgroundClass *element, int32_t orientation);
  IErrorClass *(*getPatchMargins)(IBackgroundClass *element, int32_t *left, int32_t *right,
                                  int32_t *bottom, int32_t *top);
  IErrorClass *(*setPatchMargins)(IBackgroundClass *element, int32_t left, int32_t right,
                                  int32_t bottom, int32_t top);
} IBackground_Methods;
static_assert(offsetof(IBackground_Methods, setImage) == 7 * sizeof(void *));
static_assert(offsetof(IBackground_Methods, setPatchMargins) == 22 * sizeof(void *));
enum { IBackground_SlotCount = 23 };

IBackgroundClass *IBackgroundClass_new(Kelda_Context *ctx);
void IBackgroundClass_destructor(IUnknownBaseClass *element);
IBackgroundClass *IBackgroundClass_create(Kelda_Context *ctx, struct CtrlRunTimeContext *runTimeContext,
                                          struct UiModel *model, const char *name);
// One "background" model property into the element (the image resolved
// against the model's root); 0, or 1 when memory fails.
int handleBackgroundProperty(struct UiModel *model, int32_t number, const struct UiModel_Value *value,
                             void *element);
void IBackgroundClass_setDecodeMode(IBackgroundClass *element, int32_t mode);
// Writes element (null clears the background) into the control's
// background shape; with auto-resize on, sets the control's dimensions
// through control's setDimensions slot (control may be null: no resize).
IErrorClass *IBackgroundClass_updateShape(IUnknownBaseClass *control, IBackgroundClass *element,
                                          struct UIControl_Shape *shape);
// A new element from the shape's background in *element.
IErrorClass *IBackgroundClass_newfromShape(IUnknownBaseClass *control, Kelda_Context *ctx,
                                           struct UIControl_Shape *shape, IBackgroundClass **element);

/* ---- font and text-parameter elements ------------------------------------------------- */

// Values a client reads from a control's text, changes and gives back:
// neither wraps a control object. A control never keeps an element; its
// setFont / setTextParams copy the values out.

struct UIControl_Font;
struct UIControl_Text;

enum {
  IPFontClass_ID = 0x1070003,
  ITextParamsClass_ID = 0x1070005,
  IPFont_NameSize = 64
};

typedef struct IPFontClass {
  IUnknownBaseClass base;
  char name[IPFont_NameSize]; // at most 63 bytes, cut on a UTF-8 character boundary
  uint16_t size;              // 24
  int32_t mode;               // 0
  uint32_t attributes;        // 3: weight in bits 0-3, style in bits 8-11
  int32_t decorations[3];     // 1, -1, 0
} IPFontClass;

typedef struct IPFont_Methods {
  IUnknown_Methods unknown;
  char *(*getName)(IPFontClass *element);
  IErrorClass *(*setName)(IPFontClass *element, const char *name);
  int32_t (*getSize)(IPFontClass *element);
  IErrorClass *(*setSize)(IPFontClass *element, int32_t size);
  int32_t (*getStyle)(IPFontClass *element);
  IErrorClass *(*setStyle)(IPFontClass *element, int32_t style);
  int32_t (*getWeight)(IPFontClass *element);
  IErrorClass *(*setWeight)(IPFontClass *element, int32_t weight);
  int32_t (*getMode)(IPFontClass *element);
  IErrorClass *(*setMode)(IPFontClass *element, int32_t mode);
  IErrorClass *(*setDecorations)(IPFontClass *element, int32_t first, int32_t second, int32_t third);
} IPFont_Methods;
static_assert(offsetof(IPFont_Methods, setName) == 4 * sizeof(void *));
static_assert(offsetof(IPFont_Methods, setDecorations) == 13 * sizeof(void *));
enum { IPFont_SlotCount = 14 };

typedef struct ITextParamsClass {
  IUnknownBaseClass base;
  uint8_t alpha;       // 255
  uint32_t colour;     // 0xFFFFFF
  int32_t alignment;   // 5; 1 to 12
  int32_t truncation;  // 1; 1 to 3
} ITextParamsClass;

typedef struct ITextParams_Methods {
  IUnknown_Methods unknown;
  uint32_t (*getColour)(ITextParamsClass *element);
  IErrorClass *(*setColour)(ITextParamsClass *element, uint32_t colour);
  int32_t (*getAlpha)(ITextParamsClass *element);
  IErrorClass *(*setAlpha)(ITextParamsClass *element, int32_t alpha);
  int32_t (*getAlignment)(ITextParamsClass *element);
  IErrorClass *(*setAlignment)(ITextParamsClass *element, int32_t alignment);
  int32_t (*getTruncation)(ITextParamsClass *element);
  IErrorClass *(*setTruncation)(ITextParamsClass *element, int32_t truncation);
} ITextParams_Methods;
static_assert(offsetof(ITextParams_Methods, setColour) == 4 * sizeof(void *));
static_assert(offsetof(ITextParams_Methods, setTruncation) == 10 * sizeof(void *));
enum { ITextParams_SlotCount = 11 };

// Applies an element to a target (a control's setFont / setTextParams
// adapter); an error object or null.
typedef IErrorClass *(*IElement_ApplyFn)(void *target, IUnknownBaseClass *element);

// New elements with the defaults; null for a null context or no memory.
IPFontClass *IPFontClass_new(Kelda_Context *ctx);
ITextParamsClass *ITextParamsClass_new(Kelda_Context *ctx);
void IPFontClass_destructor(IUnknownBaseClass *element);
void ITextParamsClass_destructor(IUnknownBaseClass *element);
// A new element with the model's "font" (or "text") type defaults and then
// the definition of name applied; model may be null. Null only when the
// element cannot be made.
IPFontClass *IPFontClass_create(Kelda_Context *ctx, struct UiModel *model, const char *name);
ITextParamsClass *ITextParamsClass_create(Kelda_Context *ctx, struct UiModel *model, const char *name);
// Makes an element as create does and applies it to target; reports nothing.
void IPFontClass_initialiseFontParams(Kelda_Context *ctx, IElement_ApplyFn apply, void *target,
                                      struct UiModel *model, const char *name);
void ITextParamsClass_initialiseTextParams(Kelda_Context *ctx, IElement_ApplyFn apply, void *target,
                                           struct UiModel *model, const char *name);
// The model handlers of the two definitions (always 0).
int IPFontClass_handleModelProperty(struct UiModel *model, int32_t number,
                                    const struct UiModel_Value *value, void *element);
int ITextParamsClass_handleModelProperty(struct UiModel *model, int32_t number,
                                         const struct UiModel_Value *value, void *element);

// Sets the flagged values through the element's own slots (font: 0x1 size,
// 0x2 name, 0x4 style, 0x8 weight, 0x10 mode; text: 0x1 colour, 0x2 alpha,
// 0x4 alignment, 0x8 truncation), stopping at the first refusal.
IErrorClass *IPFontClass_update(IPFontClass *element, int32_t size, const char *name, int32_t style,
                                int32_t weight, int32_t mode, uint32_t flags);
IErrorClass *ITextParamsClass_update(ITextParamsClass *element, uint32_t colour, int32_t alpha,
                                     int32_t alignment, int32_t truncation, uint32_t flags);
// A new element describing font; null for a null font, an empty name or
// no memory.
IPFontClass *IPFontClass_newfromFont(Kelda_Context *ctx, struct UIControl_Font *font);
// Writes name, size, attributes, mode and decorations into font. Error 8
// for a null element; an empty name leaves the font's name.
IErrorClass *IPFontClass_updateFont(IPFontClass *element, struct UIControl_Font *font);
// Text object → element (values the element refuses are dropped) and
// element → text object.
void ITextParamsClass_getParams(ITextParamsClass *element, struct UIControl_Text *text);
void ITextParamsClass_setParams(ITextParamsClass *element, struct UIControl_Text *text);

char *IPFontClass_getName(IPFontClass *element);
IErrorClass *IPFontClass_setName(IPFontClass *element, const char *name);
int32_t IPFontClass_getSize(IPFontClass *element);
IErrorClass *IPFontClass_setSize(IPFontClass *element, int32_t size);
int32_t IPFontClass_getStyle(IPFontClass *element);
IErrorClass *IPFontClass_setStyle(IPFontClass *element, int32_t style);
// 3 for a null element.
int32_t IPFontClass_getWeight(IPFontClass *element);
IErrorClass *IPFontClass_setWeight(IPFontClass *element, int32_t weight);
int32_t IPFontClass_getMode(IPFontClass *element);
IErrorClass *IPFontClass_setMode(IPFontClass *element, int32_t mode);
IErrorClass *IPFontClass_setDecorations(IPFontClass *element, int32_t first, int32_t second,
                                        int32_t third);
uint32_t ITextParamsClass_getColour(ITextParamsClass *element);
IErrorClass *ITextParamsClass_setColour(ITextParamsClass *element, uint32_t colour);
int32_t ITextParamsClass_getAlpha(ITextParamsClass *element);
IErrorClass *ITextParamsClass_setAlpha(ITextParamsClass *element, int32_t alpha);
int32_t ITextParamsClass_getAlignment(ITextParamsClass *element);
IErrorClass *ITextParamsClass_setAlignment(ITextParamsClass *element, int32_t alignment);
int32_t ITextParamsClass_getTruncation(ITextParamsClass *element);
IErrorClass *ITextParamsClass_setTruncation(ITextParamsClass *element, int32_t truncation);
