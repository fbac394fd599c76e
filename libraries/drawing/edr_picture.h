// Pictures in flowing documents: groups whose attribute style rule carries
// their size, anchoring and text wrapping. Set and read those properties,
// resize a picture with its content, insert a picture from a URL fitted to
// the page, find the picture's image object and export its bitmap as PNG or
// JPEG.
//
// Lengths are 16.16 document units (65,536 per inch); anchors and wrapping
// are style keyword codes. Every function returns 0 or an error code: 16
// for missing arguments or a picture without an attribute rule.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Edr;
struct Edr_Object;
struct Url;

int Edr_Obj_getPictureSize(struct Edr *doc, struct Edr_Object *picture, int32_t *width, int32_t *height);
// Stores the new size and scales the picture's content with it.
int Edr_Obj_setPictureSize(struct Edr *doc, struct Edr_Object *picture, int32_t width, int32_t height);
// Each output may be null, but not all four.
int Edr_Obj_getPicturePosition(struct Edr *doc, struct Edr_Object *picture, int *vertical, int *horizontal,
                               int32_t *top, int32_t *left);
int Edr_Obj_setPicturePosition(struct Edr *doc, struct Edr_Object *picture, int vertical, int horizontal,
                               int32_t top, int32_t left);
// zIndex may be null.
int Edr_Obj_getPictureTextWrap(struct Edr *doc, struct Edr_Object *picture, int *wrapping, int *wrappingType,
                               int32_t *zIndex);
// A 0 argument removes its property.
int Edr_Obj_setPictureTextWrap(struct Edr *doc, struct Edr_Object *picture, int wrapping, int wrappingType,
                               int32_t zIndex);
// Inserts the picture at url fitted to the page: on slide page (0 or more)
// of a presentation, else inline at the selection.
int Edr_Obj_insertPictureFromUrl(struct Edr *doc, const struct Url *url, int32_t page);
// The size (16.16 inches) of a picture of pixelWidth by pixelHeight at 96
// pixels per inch fitted to a page of pageWidth by pageHeight (16.16; 0
// when unknown: the size is not fitted). 0 in both for an empty picture.
void Edr_Obj_fitPictureToPage(int32_t pixelWidth, int32_t pixelHeight, int32_t pageWidth, int32_t pageHeight,
                              int32_t *width, int32_t *height);
// The one image object inside the picture, claimed: 1577 when there is
// none, 1578 when there are several.
int Edr_Obj_pictureGetImageHandle(struct Edr *doc, struct Edr_Object *picture, struct Edr_Object **image);
// The picture's decoded bitmap (and alpha) as a new PNG or JPEG block on the
// engine heap, which the caller frees. A picture shape of a drawing (no
// image object, a blip number in its inline rule) gives its blip's image.
int Edr_Obj_pictureToPng(struct Edr *doc, struct Edr_Object *picture, size_t *length, uint8_t **data);
int Edr_Obj_pictureToJpeg(struct Edr *doc, struct Edr_Object *picture, size_t *length, uint8_t **data);
// The format of the stream the picture's image was decoded from.
int Edr_Obj_getPictureFormat(struct Edr *doc, struct Edr_Object *picture, int *format);
// The natural size of the picture's one image (16.16 inches), else the
// stored size.
int Edr_Obj_getPictureOriginalSize(struct Edr *doc, struct Edr_Object *picture, int32_t *width, int32_t *height);

enum { Edr_Picture_NoImage = 1577, Edr_Picture_SeveralImages = 1578 };
