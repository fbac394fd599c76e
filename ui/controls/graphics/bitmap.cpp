// Bitmaps: sources, the lazy open, dimensions, status, JPEG and copies.
#include "ui/controls/graphics/bitmap.h"

#include <string.h>

#include "libraries/files/url.h"
#include "libraries/images/async_image.h"
#include "libraries/images/image.h"
#include "libraries/images/jpeg/jpeg_encoder.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/pixel_convert.h"
#include "libraries/streams/estream.h"
#include "libraries/wmf/vector_graphic.h"
#include "ui/controls/graphics/data_blob.h"

// Keeps one picture source (a URL, a data blob or copied raw pixels) and turns it into decoded
// content when a query first needs it. The source setters drop the old content and source; open()
// then chooses an opener and records the outcome in kind, status and error. Accessors test kind
// before casting, because content is an untyped pointer. Size, transparency and completion are
// learned later by getDimensions and getStatus, which add status bits as they go. Closing the
// content returns the bitmap to the unopened state, so the next query opens it again from the
// source it still holds.
typedef UIControl_Bitmap B;

// Image flags: decoded on demand by claims, built-in decoders; 0x40 asks
// for a decode instance of the image's own.
enum { ImageFlags = 0x5, ImageOwnInstance = 0x40 };

static const char *bitmapGetType(UIControl_Object *) { return "bitmap"; }

// The image layer's option callback: decoded bitmaps carry the controls'
// display-tree resolution (0x10000 units per inch), so that fills map
// picture pixels onto the tree without a second scale.
static int treeResolution(void *, int key, void *value, int *type) {
  // Key 5 is the one option answered here. For another key the type becomes -1 and the value stays
  // untouched, yet the result is still 0, so the type is what tells the two cases apart.
  if (key != 5) {
    if (type)
      *type = -1;
    return 0;
  }
  if (type)
    *type = 4;
  if (value)
    *(int32_t *)value = 0x10000;
  return 0;
}

// Destroys the content with the function that matches kind, then resets kind, status and error
// together. Because open() acts only on NotOpened, this reset is what allows another attempt after
// a failure or a change of source. The flags are not reset.
static void closeContent(B *b) {
  switch (b->kind) {
  case UIControl_Bitmap_AsyncImage:
    if (b->content)
      AsyncImage_destroy((AsyncImage *)b->content);
    break;
  case UIControl_Bitmap_Vector: {
    VectorGraphic *v = (VectorGraphic *)b->content;
    VectorGraphic_destroy(&v);
    break;
  }
  case UIControl_Bitmap_Image:
    Image_destroy((Image_Handle *)b->content);
    break;
  default:
    break;
  }
  b->content = nullptr;
  b->kind = UIControl_Bitmap_NotOpened;
  b->status = 0;
  b->error = 0;
}

// Releases whichever source is set and leaves the content alone. The size fields are zeroed with
// the pixels because openPixels reads the buffer by them.
static void closeSource(B *b) {
  Url_destroy(b->url);
  b->url = nullptr;
  UIControl_DataBlob_destroy(&b->blob);
  Pal_Mem_free(b->pixels);
  b->pixels = nullptr;
  b->pixelWidth = b->pixelHeight = 0;
}

static void bitmapDestroy(UIControl_Object *o) {
  B *b = (B *)o;
  closeContent(b);
  closeSource(b);
}

int UIControl_Bitmap_create(UIControlContext *context, UIControl_Bitmap **out) {
  *out = nullptr;
  UIControl_Object *o = nullptr;
  int err = UIControl_Object_Internal_make(context, sizeof(B), UIControl_Type_Bitmap, 3, &o);
  if (err)
    return err;
  B *b = (B *)o;
  UIControl_Object_Internal_create(context, &b->object);
  // Replacing the destroy entry lets the generic object destruction reach bitmapDestroy, which
  // frees the content and the source.
  b->object.vtable->getType = bitmapGetType;
  b->object.vtable->destroy = bitmapDestroy;
  b->engine = context ? context->engine : nullptr;
  b->flags = UIControl_Bitmap_ShareSource;
  *out = b;
  return 0;
}

// Binds an engine and restores the sharing and orientation defaults. Source and content stay as
// they are, so this is not a way to empty a bitmap.
void UIControl_Bitmap_init(B *b, Kelda_Context *engine) {
  if (!b)
    return;
  b->engine = engine;
  b->flags |= UIControl_Bitmap_ShareSource;
  b->orientation = 0;
}

// Takes ownership of the image on the failure path too: with a null bitmap the image is destroyed
// here, so the caller must not free it after the call. Setting kind to Image makes open() return
// at once. Complete is left unset, so getStatus still claims the picture once and learns its
// transparency.
int UIControl_Bitmap_initFromImage(B *b, Kelda_Context *engine, Image_Handle *image) {
  if (!b) {
    Image_destroy(image);
    return 8;
  }
  closeContent(b);
  closeSource(b);
  b->engine = engine;
  b->content = image;
  b->kind = UIControl_Bitmap_Image;
  b->status = UIControl_Bitmap_Opened;
  b->decodeMode = 0;
  b->flags |= UIControl_Bitmap_ShareSource;
  b->orientation = 0;
  return 0;
}

// Takes ownership of the URL, even when the bitmap is null. The argument must not be the pointer
// that getUrl returned for this same bitmap, since closeSource destroys that one before the new
// one is stored.
int UIControl_Bitmap_setUrl(B *b, Url *url) {
  if (!b) {
    Url_destroy(url);
    return 8;
  }
  closeContent(b);
  closeSource(b);
  b->url = url;
  return 0;
}

// Follows the ownership rule of setUrl: the blob belongs to the bitmap after the call, or is
// destroyed here if there is no bitmap.
int UIControl_Bitmap_setDataBlob(B *b, UIControl_DataBlob *blob) {
  if (!b) {
    UIControl_DataBlob_destroy(&blob);
    return 8;
  }
  closeContent(b);
  closeSource(b);
  b->blob = blob;
  return 0;
}

int UIControl_Bitmap_setPixels(B *b, int32_t width, int32_t height, const uint8_t *pixels) {
  if (!b || width <= 0 || height <= 0 || !pixels)
    return 8;
  // Both factors are positive and below 2^31, so the product times 4 stays under 2^64 and cannot
  // wrap before the cap is tested. A picture of 2048 x 2048 needs 16777216 bytes, exactly the cap,
  // and is accepted; one more row is refused.
  uint64_t bytes = (uint64_t)width * (uint64_t)height * 4;
  if (bytes > UIControl_Bitmap_MaxPixelBytes)
    return 8;
  // The copy is made before anything is closed. If memory runs out the bitmap keeps its old source
  // and content, and a caller may even pass pixels that lie in the buffer about to be freed.
  uint8_t *copy = (uint8_t *)Pal_Mem_malloc((size_t)bytes);
  if (!copy)
    return 1;
  memcpy(copy, pixels, (size_t)bytes);
  closeContent(b);
  closeSource(b);
  b->pixels = copy;
  b->pixelWidth = width;
  b->pixelHeight = height;
  return 0;
}

// A new mode closes the content but keeps the source, so the next open runs under the new mode.
// Setting the current mode again costs nothing and keeps the decoded content.
void UIControl_Bitmap_setMode(B *b, int32_t mode) {
  if (!b || b->decodeMode == mode)
    return;
  closeContent(b);
  b->decodeMode = mode;
}
int32_t UIControl_Bitmap_getMode(B *b) { return b ? b->decodeMode : 0; }

// The flag is read when content is opened or copied. Changing it does not touch content that is
// already open.
void UIControl_Bitmap_setShareSource(B *b, int share) {
  if (b)
    b->flags = share ? b->flags | UIControl_Bitmap_ShareSource
                     : b->flags & ~(uint32_t)UIControl_Bitmap_ShareSource;
}
void UIControl_Bitmap_getShareSource(B *b, int *share) {
  if (share)
    *share = b && (b->flags & UIControl_Bitmap_ShareSource) ? 1 : 0;
}

void UIControl_Bitmap_setScaleDimensions(B *b, int32_t w, int32_t h) {
  if (b) {
    b->scaleWidth = w;
    b->scaleHeight = h;
  }
}
void UIControl_Bitmap_getScaleDimensions(B *b, int32_t *w, int32_t *h) {
  if (w)
    *w = b ? b->scaleWidth : 0;
  if (h)
    *h = b ? b->scaleHeight : 0;
}
void UIControl_Bitmap_setPadding(B *b, int32_t padding) {
  if (b)
    b->padding = padding;
}
int32_t UIControl_Bitmap_getPadding(B *b) { return b ? b->padding : 0; }
void UIControl_Bitmap_setOrientation(B *b, int32_t orientation) {
  if (b)
    b->orientation = orientation;
}
Url *UIControl_Bitmap_getUrl(B *b) { return b ? b->url : nullptr; }

// Like the two getters below, this returns null unless kind matches, and it never opens the
// bitmap. Callers that need the content opened first go through getType with openIt set. The
// pointer still belongs to the bitmap.
Image_Handle *UIControl_Bitmap_getImage(B *b) {
  return b && b->kind == UIControl_Bitmap_Image ? (Image_Handle *)b->content : nullptr;
}
AsyncImage *UIControl_Bitmap_getAsyncImage(B *b) {
  return b && b->kind == UIControl_Bitmap_AsyncImage ? (AsyncImage *)b->content : nullptr;
}
VectorGraphic *UIControl_Bitmap_getVec(B *b) {
  return b && b->kind == UIControl_Bitmap_Vector ? (VectorGraphic *)b->content : nullptr;
}
int UIControl_Bitmap_getTransparency(B *b) {
  return b && (b->flags & UIControl_Bitmap_Transparency) ? 1 : 0;
}

/* ---- opening ----------------------------------------------------------------------------- */

static uint32_t imageFlags(B *b) {
  // A sharing bitmap asks with 0x5, one that wants its own decode instance with 0x45.
  return (b->flags & UIControl_Bitmap_ShareSource) ? ImageFlags : ImageFlags | ImageOwnInstance;
}

// Keeps the first error: once Failed is set, later failures change neither the bit nor the code,
// so getStatus reports the original cause until closeContent clears both.
static void fail(B *b, int err) {
  if (!(b->status & UIControl_Bitmap_Failed)) {
    b->error = err;
    b->status |= UIControl_Bitmap_Failed;
  }
}

// Kind is set before the attempt, as in the other openers. If a step fails, the bitmap is an Image
// without content, and open() will not try again on each query.
static int openBlob(B *b) {
  b->kind = UIControl_Bitmap_Image;
  EStream *stream = nullptr;
  int err = UIControl_DataBlob_getEStream(b->blob, &stream);
  if (err)
    return err;
  Image_Handle *image = nullptr;
  err = Image_createFromEStream(b->engine, stream, treeResolution, nullptr, 0, 0,
                                imageFlags(b), &image);
  if (!err)
    b->content = image;
  return err;
}

// Builds a colour and an alpha bitmap, splits the interleaved pixels into them and wraps the pair
// in an image. The raw pixels are kept, so the content can be closed and built again later.
static int openPixels(B *b) {
  int colourFormat = Pixel_bestFormat(5), alphaFormat = Pixel_bestFormat(1);
  Wasp_Bitmap *colour = nullptr, *alpha = nullptr;
  int err = Wasp_Bitmap_create(&colour, b->pixelWidth, b->pixelHeight, colourFormat, 0x10000);
  if (!err) {
    err = Wasp_Bitmap_create(&alpha, b->pixelWidth, b->pixelHeight, alphaFormat, 0x10000);
    // Colour exists by now but alpha does not, so colour is freed here; the common error return
    // below frees neither.
    if (err) {
      Wasp_Bitmap_destroy(colour);
      colour = nullptr;
    }
  }
  b->kind = UIControl_Bitmap_Image;
  b->status |= UIControl_Bitmap_Opened;
  if (err)
    return err;
  const Wasp_Pixel_ConvRgba *conv = Wasp_Pixel_getConvBgra(b->engine, colourFormat, alphaFormat);
  if (!conv) {
    Wasp_Bitmap_destroy(colour);
    Wasp_Bitmap_destroy(alpha);
    return 8;
  }
  Wasp_Pixel_convertBlockBgra(conv, b->pixels, (ptrdiff_t)b->pixelWidth * 4, b->pixelWidth,
                              b->pixelHeight, colour->pixels, colour->stride, alpha->pixels,
                              alpha->stride);
  Image_Handle *image = nullptr;
  err = Image_createFromWaspBitmap(b->engine, colour, alpha, treeResolution, nullptr,
                                   &image);
  // The image did not take the two bitmaps over, so they are still owned here. After a success
  // they must not be destroyed by this function.
  if (err) {
    Wasp_Bitmap_destroy(colour);
    Wasp_Bitmap_destroy(alpha);
    return err;
  }
  b->content = image;
  return 0;
}

// Tests for a vector file first, so such a URL opens as a graphic even in mode 1. Otherwise mode 1
// gives a background-decoded image and other modes a plain image. Opened is set only when the
// chosen creation succeeded.
static int openUrl(B *b) {
  if (VectorGraphic_isVectorGraphicFile(b->url)) {
    b->kind = UIControl_Bitmap_Vector;
    b->content = VectorGraphic_create(b->engine, b->url);
    if (!b->content)
      return 1;
  } else if (b->decodeMode == 1) {
    b->kind = UIControl_Bitmap_AsyncImage;
    UIControlContext *uc = UIControlContext_getContext(b->engine);
    // Falls back to 96 when the engine has no control context or its resolution is not positive.
    int resolution = uc && uc->resolution > 0 ? uc->resolution : 96;
    AsyncImage *image = nullptr;
    int err = AsyncImage_create(b->engine, b->url, resolution, nullptr,
                                (b->flags & UIControl_Bitmap_ShareSource) ? 0 : 1, &image);
    if (err)
      return err;
    b->content = image;
  } else {
    b->kind = UIControl_Bitmap_Image;
    Image_Handle *image = nullptr;
    int err = Image_create(b->engine, b->url, nullptr, nullptr, treeResolution,
                           nullptr, 0, 0, imageFlags(b), &image);
    if (err)
      return err;
    b->content = image;
  }
  b->status |= UIControl_Bitmap_Opened;
  return 0;
}

// Runs at most one attempt per content lifetime. A bitmap without a source becomes NoSource, which
// also stops later calls; the setters undo that through closeContent, so a source given afterwards
// is still opened.
static void open(B *b) {
  if (b->kind != UIControl_Bitmap_NotOpened)
    return;
  if (!b->url && !b->blob && !b->pixels) {
    b->kind = UIControl_Bitmap_NoSource;
    return;
  }
  if (b->status & UIControl_Bitmap_Failed)
    return;
  int err = b->blob ? openBlob(b) : b->pixels ? openPixels(b) : openUrl(b);
  if (err)
    fail(b, err);
}

int32_t UIControl_Bitmap_getType(B *b, int openIt) {
  if (!b)
    return 0;
  if (openIt)
    open(b);
  return b->kind;
}

// The stored value is what setOrientation was given, the effective one is what the opened picture
// reports. The effective value stays 0 when there is no image content or its info cannot be read,
// and asking for the stored value alone opens nothing.
void UIControl_Bitmap_getOrientation(B *b, int32_t *stored, int32_t *effective) {
  if (stored)
    *stored = b ? b->orientation : 0;
  if (!effective)
    return;
  *effective = 0;
  if (!b)
    return;
  open(b);
  if (b->kind == UIControl_Bitmap_Image && b->content) {
    Image_Info info = {};
    if (Image_getInfo((Image_Handle *)b->content, &info, nullptr, nullptr) == 0)
      *effective = info.orientation;
  } else if (b->kind == UIControl_Bitmap_AsyncImage && b->content) {
    uint8_t o = 0;
    AsyncImage_getInfo((AsyncImage *)b->content, nullptr, nullptr, nullptr, nullptr, &o);
    *effective = o;
  }
}

// Reports the best size available now, with known telling whether it can be relied on. A size may
// therefore be returned while known is 0, as happens for placeholders and vector graphics.
void UIControl_Bitmap_getDimensions(B *b, int32_t *width, int32_t *height, int *known,
                                    int32_t *orientation) {
  if (width)
    *width = 0;
  if (height)
    *height = 0;
  if (known)
    *known = 0;
  if (!b)
    return;
  open(b);
  if (orientation)
    *orientation = b->orientation;
  int32_t w = 0, h = 0;
  if (b->kind == UIControl_Bitmap_AsyncImage && b->content) {
    uint8_t o = 0;
    AsyncImage *a = (AsyncImage *)b->content;
    if (AsyncImage_getInfo(a, &w, &h, nullptr, nullptr, &o)) {
      if (known)
        *known = 1;
      // A stored orientation of 8 defers to the picture, so it is replaced by the picture's own
      // value; other stored values are returned unchanged.
      if (orientation && b->orientation == 8)
        *orientation = o;
      b->status |= UIControl_Bitmap_SizeKnown;
    } else {
      // The real size has not arrived, so the placeholder's size is used if it is settled. Known
      // stays 0 and SizeKnown is not set, because the final picture may differ.
      Image_Handle *placeholder = AsyncImage_getPlaceholder(a);
      Image_Info info = {};
      int err = placeholder ? Image_getInfo(placeholder, &info, nullptr, nullptr) : 8;
      if (err == 1)
        Error_setIgnoreErrOom();
      if (!err && (info.dimensionsFinal || info.dimensionsFromData)) {
        w = info.width;
        h = info.height;
      }
    }
  } else if (b->kind == UIControl_Bitmap_Vector) {
    // A vector graphic reports a fixed 30 x 30 with known left at 0.
    w = h = 30;
  } else if (b->kind == UIControl_Bitmap_Image && b->content) {
    Image_Handle *image = (Image_Handle *)b->content;
    Image_Info info = {};
    int err = Image_getInfo(image, &info, nullptr, nullptr);
    int isKnown = !err && (info.dimensionsFinal || info.dimensionsFromData);
    if (!err) {
      w = info.width;
      h = info.height;
      if (known)
        *known = isKnown;
      if (orientation && b->orientation == 8)
        *orientation = info.orientation;
      if (isKnown)
        b->status |= UIControl_Bitmap_SizeKnown;
    }
    // An image whose size is not settled counts as failed. The code recorded is the one from
    // Image_getInfo, else the image's last fatal error, else 1, so that a failure never carries
    // error 0.
    if (!isKnown) {
      if (!err) {
        err = Image_getLastFatalError(image);
        if (!err)
          err = 1;
      }
      fail(b, err);
    }
  }
  if (width)
    *width = w;
  if (height)
    *height = h;
}

// Claims the decoded picture; 0 with the claim held.
static int claim(B *b, Wasp_Bitmap **colour, Wasp_Bitmap **alpha, Image_Claim **held) {
  int status = 0;
  return Image_claim((Image_Handle *)b->content, Pixel_bestFormat(5), Pixel_bestFormat(1),
                     nullptr, nullptr, 0, nullptr, colour, alpha, &status, held);
}

// Advances the bitmap as far as it can go and then reports. It opens the content, asks for the
// size, and for an image claims the picture, which forces the decode. Each stage runs only while
// neither Complete nor Failed is set, so a finished bitmap answers from its stored bits.
void UIControl_Bitmap_getStatus(B *b, uint32_t *status, int32_t *error) {
  if (status)
    *status = 0;
  if (error)
    *error = 0;
  if (!b)
    return;
  const uint32_t done = UIControl_Bitmap_Complete | UIControl_Bitmap_Failed;
  if (!(b->status & done)) {
    open(b);
    if (!(b->status & done))
      UIControl_Bitmap_getDimensions(b, nullptr, nullptr, nullptr, nullptr);
  }
  if (!(b->status & done)) {
    if (b->kind == UIControl_Bitmap_Image && b->content) {
      Wasp_Bitmap *colour = nullptr, *alpha = nullptr;
      Image_Claim *held = nullptr;
      int err = claim(b, &colour, &alpha, &held);
      if (err) {
        fail(b, err);
      } else {
        // Set means the picture may show through: it has an alpha plane.
        if (alpha)
          b->flags |= UIControl_Bitmap_Transparency;
        else
          b->flags &= ~(uint32_t)UIControl_Bitmap_Transparency;
        // The claim was needed only to prove that the picture decodes and to see whether it has an
        // alpha plane, so it is given back at once.
        Image_release((Image_Handle *)b->content, held);
        b->status |= UIControl_Bitmap_Complete;
      }
    } else if (b->kind == UIControl_Bitmap_AsyncImage && b->content) {
      uint32_t s = 0;
      int err = 0;
      AsyncImage_getStatus((AsyncImage *)b->content, &s, &err);
      if (s & AsyncImage_InfoAsked)
        b->status |= UIControl_Bitmap_InfoAsked;
      if (s & AsyncImage_Ready)
        b->status |= UIControl_Bitmap_Complete;
      if (s & AsyncImage_Error)
        fail(b, err ? err : 1);
    }
  }
  // InfoAsked describes a request still under way and is dropped once the outcome is settled.
  if (b->status & done)
    b->status &= ~(uint32_t)UIControl_Bitmap_InfoAsked;
  if (status)
    *status = b->status;
  if (error)
    *error = b->error;
}

// Does not open the bitmap: one that is still unopened gets NotAnImage, just like a vector
// graphic. Only the colour plane is encoded.
int UIControl_Bitmap_getJpegData(B *b, uint32_t *length, uint8_t **bytes) {
  if (length)
    *length = 0;
  if (bytes)
    *bytes = nullptr;
  if (!b || b->kind != UIControl_Bitmap_Image || !b->content)
    return UIControl_Err_NotAnImage;
  if (!length || !bytes)
    return 16;
  Wasp_Bitmap *colour = nullptr, *alpha = nullptr;
  Image_Claim *held = nullptr;
  int err = claim(b, &colour, &alpha, &held);
  if (err)
    return err;
  size_t n = 0;
  err = colour ? Jpeg_fromBitmap(colour, bytes, &n, 90) : 8;
  // The encoded bytes are separate memory, so the claim can be released before the result is
  // checked, and it is released whether or not encoding worked.
  Image_release((Image_Handle *)b->content, held);
  if (!err && n > UINT32_MAX) {
    Pal_Mem_free(*bytes);
    *bytes = nullptr;
    return 8;
  }
  if (!err)
    *length = (uint32_t)n;
  return err;
}

// Content that is open is duplicated by kind, while an unopened URL bitmap gets only its URL and
// opens by itself later. A null source is not an error, so callers must test the result as well as
// the return code.
int UIControl_Bitmap_copy(B *b, UIControl_Bitmap **out) {
  *out = nullptr;
  if (!b)
    return 0;
  UIControlContext *uc = UIControlContext_getContext(b->engine);
  if (!uc)
    return 8;
  B *c = nullptr;
  int err = UIControl_Bitmap_create(uc, &c);
  if (err)
    return err;
  c->engine = b->engine;
  c->decodeMode = b->decodeMode;
  c->status = b->status;
  c->error = b->error;
  if (b->url) {
    c->url = Url_copy(b->url);
    if (!c->url) {
      UIControl_Object_destroy(&c->object);
      return 1;
    }
  }
  switch (b->kind) {
  case UIControl_Bitmap_AsyncImage: {
    AsyncImage *a = nullptr;
    err = AsyncImage_copy((AsyncImage *)b->content, &a);
    c->content = a;
    break;
  }
  case UIControl_Bitmap_Vector: {
    VectorGraphic *v = nullptr;
    err = VectorGraphic_copy((VectorGraphic *)b->content, &v);
    c->content = v;
    break;
  }
  case UIControl_Bitmap_Image:
    if (!b->content)
      break;
    // For a blob source the copy gets its own blob and decodes from its own stream; other images
    // are made from the existing image.
    if (b->blob) {
      err = UIControl_DataBlob_copy(uc, b->blob, &c->blob);
      EStream *stream = nullptr;
      if (!err)
        err = UIControl_DataBlob_getEStream(c->blob, &stream);
      Image_Handle *image = nullptr;
      if (!err)
        err = Image_createFromEStream(b->engine, stream, treeResolution, nullptr, 0,
                                      0, imageFlags(b), &image);
      c->content = image;
    } else {
      Image_Handle *image = nullptr;
      err = Image_createFromImage((Image_Handle *)b->content, &image);
      c->content = image;
    }
    break;
  default:
    break;
  }
  if (err) {
    UIControl_Object_destroy(&c->object);
    return err;
  }
  // Kind is stored last. A copy abandoned on an error above is still NotOpened, so its destruction
  // frees the copied URL or blob without treating content as valid.
  c->kind = b->kind;
  c->flags = b->flags;
  c->orientation = b->orientation;
  *out = c;
  return 0;
}
