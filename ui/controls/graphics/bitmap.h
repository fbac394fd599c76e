// Bitmaps: where the picture of a background or an image control comes
// from (a URL, a data blob of encoded bytes, a block of raw pixels or an
// already decoded image), opened lazily into a decoded image, a picture
// decoded in the background, or a metafile graphic. Bitmaps are values
// handed around: a shape keeps its own copy of the one it is given.
//
// The transparency flag means "may show through": it is set when the
// decoded picture came with an alpha plane, so an opaque picture hides what
// lies behind it.
#pragma once

#include <stdint.h>

#include "ui/controls/uicontrol_object.h"

struct Url;
struct Image_Handle;
struct AsyncImage;
struct VectorGraphic;
struct UIControl_DataBlob;

// Error codes of the control implementations.
enum {
  UIControl_Err_NotAnImage = 0x8E05 // the bitmap holds no decoded image
};

// Content kinds.
enum {
  UIControl_Bitmap_NotOpened = 0,
  UIControl_Bitmap_NoSource = 1,
  UIControl_Bitmap_Image = 2,
  UIControl_Bitmap_AsyncImage = 3,
  UIControl_Bitmap_Vector = 4
};

// Status bits.
enum {
  UIControl_Bitmap_Opened = 0x1,
  UIControl_Bitmap_InfoAsked = 0x2,
  UIControl_Bitmap_SizeKnown = 0x4,
  UIControl_Bitmap_Complete = 0x8,
  UIControl_Bitmap_Failed = 0x10
};

// Flag bits.
enum { UIControl_Bitmap_ShareSource = 0x1, UIControl_Bitmap_Transparency = 0x2 };

// Raw pixels larger than this many bytes are refused.
enum { UIControl_Bitmap_MaxPixelBytes = 16 << 20 };

struct UIControl_Bitmap {
  UIControl_Object object;
  Kelda_Context *engine;
  int32_t decodeMode;   // 1: a URL opens as a background-decoded image
  Url *url;             // owned
  UIControl_DataBlob *blob; // owned
  int32_t pixelWidth, pixelHeight;
  int32_t scaleWidth, scaleHeight;
  uint8_t *pixels;      // owned copy of b8g8r8a8 rows of width × 4 bytes
  int32_t padding;
  int32_t kind;
  void *content;        // Image_Handle, AsyncImage or VectorGraphic by kind
  uint32_t status;
  int32_t error;
  int32_t orientation;  // 8: the picture's own
  uint32_t flags;
};

// 0, or 1 when memory is exhausted (*out cleared first).
int UIControl_Bitmap_create(UIControlContext *context, UIControl_Bitmap **out);
void UIControl_Bitmap_init(UIControl_Bitmap *bitmap, Kelda_Context *engine);
// Takes the image over; kind 2, opened. 0.
int UIControl_Bitmap_initFromImage(UIControl_Bitmap *bitmap, Kelda_Context *engine,
                                   Image_Handle *image);
// Each source setter closes the content and the old source first. 0.
int UIControl_Bitmap_setUrl(UIControl_Bitmap *bitmap, Url *url);
int UIControl_Bitmap_setDataBlob(UIControl_Bitmap *bitmap, UIControl_DataBlob *blob);
// Copies width × height b8g8r8a8 pixels (rows of width × 4 bytes). 0; 8
// for a size of 0 or less, above the cap, or null pixels; 1 for memory.
int UIControl_Bitmap_setPixels(UIControl_Bitmap *bitmap, int32_t width, int32_t height,
                               const uint8_t *pixels);
void UIControl_Bitmap_setMode(UIControl_Bitmap *bitmap, int32_t mode);
int32_t UIControl_Bitmap_getMode(UIControl_Bitmap *bitmap);
void UIControl_Bitmap_setShareSource(UIControl_Bitmap *bitmap, int share);
void UIControl_Bitmap_getShareSource(UIControl_Bitmap *bitmap, int *share);
void UIControl_Bitmap_setOrientation(UIControl_Bitmap *bitmap, int32_t orientation);
// Either out may be null; the effective one opens the content.
void UIControl_Bitmap_getOrientation(UIControl_Bitmap *bitmap, int32_t *stored,
                                     int32_t *effective);
void UIControl_Bitmap_setScaleDimensions(UIControl_Bitmap *bitmap, int32_t width, int32_t height);
void UIControl_Bitmap_getScaleDimensions(UIControl_Bitmap *bitmap, int32_t *width,
                                         int32_t *height);
void UIControl_Bitmap_setPadding(UIControl_Bitmap *bitmap, int32_t padding);
int32_t UIControl_Bitmap_getPadding(UIControl_Bitmap *bitmap);
Url *UIControl_Bitmap_getUrl(UIControl_Bitmap *bitmap);
int32_t UIControl_Bitmap_getType(UIControl_Bitmap *bitmap, int open);
Image_Handle *UIControl_Bitmap_getImage(UIControl_Bitmap *bitmap);
AsyncImage *UIControl_Bitmap_getAsyncImage(UIControl_Bitmap *bitmap);
VectorGraphic *UIControl_Bitmap_getVec(UIControl_Bitmap *bitmap);
int UIControl_Bitmap_getTransparency(UIControl_Bitmap *bitmap);
// Every out may be null.
void UIControl_Bitmap_getDimensions(UIControl_Bitmap *bitmap, int32_t *width, int32_t *height,
                                    int *known, int32_t *orientation);
void UIControl_Bitmap_getStatus(UIControl_Bitmap *bitmap, uint32_t *status, int32_t *error);
// The decoded picture as JPEG bytes (Pal_Mem, the caller's). 0x8E05 when the
// content is not a decoded image.
int UIControl_Bitmap_getJpegData(UIControl_Bitmap *bitmap, uint32_t *length, uint8_t **bytes);
// A copy: source kind, status, URL and content; 0 and null for a null source.
int UIControl_Bitmap_copy(UIControl_Bitmap *bitmap, UIControl_Bitmap **out);
