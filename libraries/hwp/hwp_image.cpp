// Drawing objects: pictures (embedded or linked bitmaps and metafiles),
// shapes drawn as paths, and text boxes, each inside an outer group that
// carries its block behaviour and an inner group that carries its size,
// position and text wrapping.
#include <string.h>

#include "libraries/drawing/edr_drawing.h"
#include "libraries/drawing/edr_picture.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_image.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/hwp/hwp_internal.h"
#include "libraries/images/image.h"
#include "libraries/images/image_placeholder.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/streams/zlib_glue.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/wmf/wmf.h"
#include "libraries/streams/ole/ole.h"

namespace {



const uint32_t IdGso = 0x67736F20;
const uint32_t Lin = 0x246C696E, Rec = 0x24726563, Ell = 0x24656C6C, Arc = 0x24617263, Pol = 0x24706F6C,
               Cur = 0x24637572, Col = 0x24636F6C, Pic = 0x24706963;
// Measured at 65536 to the inch. An object marked inline but wider than this is laid out as a
// block instead.
const int32_t InlineLimit = 387025; // 150 mm

// A component record with another id is ignored by Hangul_Image_parse, which then keeps the
// previous component's id and geometry.
bool knownComponent(uint32_t id) {
  return id == Lin || id == Rec || id == Ell || id == Arc || id == Pol || id == Cur || id == Col || id == Pic;
}

// Negative sizes, such as a width smaller than its margins, become 0, and sizes above 32 bits are
// capped before the conversion to avoid wrapping in the cast.
int32_t clampLength(int64_t hwp) {
  if (hwp <= 0) return 0;
  return Hangul_lengthFromHwp(hwp > 0xFFFFFFFFll ? 0xFFFFFFFFu : (uint32_t)hwp);
}

// A relative width or height: hundredths of a percent of base (HWP units).
int32_t relative(uint32_t w, int64_t base) {
  // With w = 5000, which is 50 percent, and base = 59528 this takes 595 * 5000 / 100 = 29750 HWP
  // units, then converts them to 270791. A base of 0 or less, as when margins exceed the paper,
  // gives 0.
  if (base <= 0) return 0;
  return clampLength((int64_t)w * (base / 100) / 100);
}

// Reads the line and fill block at data[at...] into the object.
void readLineFill(Hangul_ObjectInfo *o, const unsigned char *data, uint32_t size, uint64_t at) {
  // The offset is 64 bits wide, so the sum cannot wrap. A record too short for the 14 fixed bytes
  // leaves the line and fill fields as they were.
  if (at + 14 > size) return;
  const unsigned char *b = data + at;
  uint32_t left = (uint32_t)(size - at);
  o->lineColour = Hangul_get32(b);
  uint16_t t = Hangul_get16(b + 4);
  // Thin lines are raised to a minimum: 1 to 32 become 33, while 0 stays 0 and 40 stays 40.
  o->lineThickness = t >= 1 && t <= 32 ? 33 : t;
  o->lineStyle = b[8];
  // Keeps the upper three bytes of a 32-bit property whose low byte is lineStyle. Hangul_Shape_add
  // shifts them left by 8 to restore the bit positions.
  o->lineProperty = Hangul_get32(b + 9) & 0xFFFFFF;
  o->fillType = b[13];
  if (o->fillType == 1) {
    // The transparency bytes lie well beyond the fixed part, so a shorter block keeps its earlier
    // colour and transparency values.
    if (left >= 55) {
      o->fillColour = Hangul_get32(b + 17);
      o->fillTransparency = b[33];
      o->lineTransparency = b[54];
    }
  } else if (o->fillType == 0) {
    if (left >= 42) o->lineTransparency = b[41];
    // White at transparency 0xFE ends up with alpha 1, practically invisible. It is not 0xFF, so
    // addColorStyle still writes the colour.
    o->fillColour = 0x00FFFFFF;
    o->fillTransparency = 0xFE;
  } else if (o->fillType == 4) {
    o->lineTransparency = 0;
    o->fillColour = 0x00FFFFFF;
    o->fillTransparency = 0xFE;
  }
}

// The outer group gets the display rule, the inner one the size rule. Either handle may be set
// even when an error is returned, so callers pass both to releaseGroups in every case. On success
// *id is the inner group's style id.
int makeGroups(Edr_Obj group, Hangul_DocInfo *info, const Hangul_ObjectInfo *o, Edr_Obj *outer, Edr_Obj *inner,
               int32_t *id) {
  *outer = *inner = nullptr;
  int err = Hangul_Edr_Object_createStyleRule(info, id, o);
  if (err == 0) err = Hangul_Edr_createGroup(info->doc, group, outer, 0, *id);
  // The inner group is created without a style, because Hangul_Edr_Image_createStyleRule sets
  // wrapping and position on the group itself and so needs it to exist first.
  if (err == 0) err = Hangul_Edr_createGroup(info->doc, *outer, inner, 0, 0);
  if (err == 0) {
    int32_t imageId = 0;
    err = Hangul_Edr_Image_createStyleRule(info, *inner, &imageId, o);
    if (err == 0) err = Edr_Obj_setGroupStyle(info->doc, *inner, imageId);
    *id = imageId;
  }
  return err;
}

// Accepts nulls, so it can follow a makeGroups call that stopped halfway.
void releaseGroups(Edr *doc, Edr_Obj outer, Edr_Obj inner) {
  if (inner != nullptr) Edr_Obj_releaseHandle(doc, inner);
  if (outer != nullptr) Edr_Obj_releaseHandle(doc, outer);
}

// True for exactly three characters reading wmf or emf in any letter case. The loop stops at the
// terminator, so a shorter extension is not read past its end.
bool isMetafile(const uint16_t *ext) {
  if (ext == nullptr) return false;
  uint16_t a[3];
  for (int i = 0; i < 3; i++) {
    if (ext[i] == 0) return false;
    a[i] = ext[i] >= 'A' && ext[i] <= 'Z' ? (uint16_t)(ext[i] + 32) : ext[i];
  }
  if (ext[3] != 0) return false;
  return (a[0] == 'w' || a[0] == 'e') && a[1] == 'm' && a[2] == 'f';
}

int playMetafile(const unsigned char *data, size_t size, Edr_Obj inner, Hangul_DocInfo *info,
                 const Hangul_ObjectInfo *o) {
  // The metafile is scaled into a box of the object's own size starting at 0,0. The data stays
  // with the caller, who frees it afterwards.
  int32_t box[4] = {0, 0, o->widthLength, o->heightLength};
  return WMF_parse(data, size, info->doc, inner, box, nullptr, 0, 0);
}

// The URL of a linked picture's path: local files only, relative paths
// against the document's folder; null for anything else.
Url *linkUrl(const Hangul_BinData *b, const Hangul_DocInfo *info) {
  // The relative path is tried first; the absolute one is used only if the first is empty or
  // yields no file URL.
  const uint16_t *candidates[2] = {b->relativePath, b->absolutePath};
  for (const uint16_t *path : candidates) {
    if (path == nullptr || path[0] == 0) continue;
    size_t n = 0;
    while (path[n] != 0) n++;
    uint16_t *copy = (uint16_t *)Pal_Mem_malloc((n + 1) * 2);
    if (copy == nullptr) return nullptr;
    // Copies the terminator too, and turns backslashes into the slashes a URL needs.
    for (size_t i = 0; i <= n; i++) copy[i] = path[i] == '\\' ? (uint16_t)'/' : path[i];
    // A path such as C:/a.bmp is not turned into a URL, since its drive letter would read as a
    // scheme; the loop moves on to the next candidate.
    bool drive = n >= 2 && copy[1] == ':';
    Url *url = nullptr;
    if (!drive) {
      Url *ref = Url_create(copy);
      if (ref != nullptr) {
        // Without a document folder nothing can be resolved, so no link is followed.
        url = info->folder != nullptr ? Url_resolve(info->folder, ref) : nullptr;
        Url_destroy(ref);
      }
    }
    Pal_Mem_free(copy);
    // A path can itself spell out a URL with another scheme, and resolving keeps that scheme. Only
    // file URLs leave this function.
    if (url != nullptr && Url_getScheme(url) == Url_SchemeFile) return url;
    Url_destroy(url);
  }
  return nullptr;
}

// Reads a linked metafile whole, capped; 0 and no data when it cannot be
// opened.
int readLinked(const Url *url, Kelda_Context *ctx, unsigned char **data, size_t *size) {
  *data = nullptr;
  *size = 0;
  File *file = nullptr;
  // Reported as success with null data, so the caller in Hangul_Edr_Image_addImageData draws
  // nothing for it and adds no placeholder.
  if (File_open(url, 1, &file, nullptr, ctx) != 0 || file == nullptr) return 0;
  int err = 0;
  unsigned char *buffer = nullptr;
  size_t used = 0;
  for (;;) {
    const unsigned char *loan = nullptr;
    size_t n = 0;
    err = File_read(file, 4096, &loan, &n);
    if (err != 0) break;
    // The limit is tested before the buffer grows, so a huge file costs no more memory than the
    // cap. The borrowed block is given back with 0 bytes consumed.
    if (used + n > Hangul_MaxLinkedMetafile) {
      (void)File_readDone(file, 0);
      err = Hangul_Err_Malformed;
      break;
    }
    if (n > 0) {
      unsigned char *b = (unsigned char *)Pal_Mem_realloc(buffer, used + n);
      if (b == nullptr) {
        (void)File_readDone(file, 0);
        err = 1;
        break;
      }
      buffer = b;
      // The block belongs to the file and has to be copied before File_readDone hands it back.
      memcpy(buffer + used, loan, n);
      used += n;
    }
    (void)File_readDone(file, n);
    // A short block marks the end. A file of exactly 8192 bytes takes a third read that returns 0.
    if (n < 4096) break;
  }
  Hangul_dropOom(File_close(file));
  if (err != 0) {
    Pal_Mem_free(buffer);
    return err;
  }
  *data = buffer;
  *size = used;
  return 0;
}

// Lower case digits are rejected with -1, so stream names must use upper case hexadecimal.
int hexValue(uint16_t u) {
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

} // namespace

/* ---- style rules ---------------------------------------------------------------------------- */

int addColorStyle(Edr_StyleRule *rule, int32_t type, uint32_t colour, uint8_t transparency) {
  // Fully transparent colours are left out of the rule altogether.
  if (transparency == 0xFF) return 0;
  Edr_Style_Property p = {};
  // The transparency replaces the colour's top byte: 0x00FFFFFF with 0xFE becomes 0xFEFFFFFF,
  // which Hangul_colourBytes turns into alpha 1.
  return Hangul_Edr_addPropertyColor(rule, &p, type, (colour & 0xFFFFFF) | (uint32_t)transparency << 24);
}

int Hangul_Edr_Object_createStyleRule(Hangul_DocInfo *info, int32_t *styleId, const Hangul_ObjectInfo *o) {
  if (info == nullptr || styleId == nullptr || o == nullptr) return Hangul_Err_Missing;
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_create(&rule);
  if (err != 0) return err;
  Edr_Style_Property p = {};
  // Bit 0 of the property marks an inline object. Block display is left out only when that bit is
  // set and the width is within InlineLimit; the rule is then empty but still gets an id.
  if (!((o->property & 1) && o->widthLength <= InlineLimit))
    err = Hangul_Edr_addPropertyType(rule, &p, Edr_StyleP_Display, Edr_StyleV_Block);
  if (err == 0) err = Hangul_Edr_addStyleRule(&rule, styleId, info->sheet);
  // Cleans up what Hangul_Edr_addStyleRule did not take; the pointer is null if an equal rule was
  // found.
  Edr_StyleRule_destroy(rule);
  return err;
}

// Text wrapping and position go straight onto the inner group; size, margins and padding go into
// the shared rule. Objects of equal size at different places can therefore use one rule. With a
// null inner group only the rule is made.
int Hangul_Edr_Image_createStyleRule(Hangul_DocInfo *info, Edr_Obj inner, int32_t *styleId,
                                     const Hangul_ObjectInfo *o) {
  if (info == nullptr || styleId == nullptr || o == nullptr) return Hangul_Err_Missing;
  uint32_t prop = o->property;
  bool isInline = prop & 1;
  bool small = isInline && o->widthLength <= InlineLimit;
  uint16_t wrap = 0, side = 0;
  if (isInline) {
    // An inline object too wide for a line keeps the text above and below it.
    wrap = small ? (uint16_t)Edr_StyleV_Inline : (uint16_t)Edr_StyleV_TopAndBottom;
  } else {
    static const uint16_t wraps[4] = {Edr_StyleV_Square, Edr_StyleV_TopAndBottom, Edr_StyleV_Behind,
                                      Edr_StyleV_Front};
    wrap = wraps[(prop >> 21) & 3];
    static const uint16_t sides[4] = {Edr_StyleV_BothSides, Edr_StyleV_LeftSide, Edr_StyleV_RightSide,
                                      Edr_StyleV_LargestSide};
    // Bits 24 to 26 choose the side, and only values 4 to 7 count: 5 has low bits 1 and gives the
    // left side. For lower values or other wraps side stays 0.
    if (wrap == Edr_StyleV_Square && ((prop >> 24) & 7) >= 4) side = sides[(prop >> 24) & 3];
  }
  int err = inner != nullptr ? Edr_Obj_setPictureTextWrap(info->doc, inner, wrap, side, 0) : 0;
  if (err != 0) return err;
  int64_t paperW = info->paperWidth, paperH = info->paperHeight;
  // Signed 64-bit arithmetic keeps margins larger than the paper from wrapping; the negative
  // result is turned into 0 by relative and clampLength.
  int64_t textW = paperW - info->leftMargin - info->rightMargin;
  int64_t textH = paperH - info->topMargin - info->bottomMargin;
  int32_t W = 0, H = 0;
  // Bits 15 to 17 say what the width is measured against: 0 the paper, 1 to 3 the text area, 4 an
  // absolute size from which the left and right inner margins are taken. Other values are refused
  // before a rule is allocated.
  switch ((prop >> 15) & 7) {
  case 0: W = relative(o->width, paperW); break;
  case 1: case 2: case 3: W = relative(o->width, textW); break;
  case 4: W = clampLength((int64_t)o->width - o->innerMargins[0] - o->innerMargins[1]); break;
  default: return Hangul_Err_Missing;
  }
  // The same choice for the height in bits 18 and 19: paper, text area, or absolute less the top
  // and bottom inner margins.
  switch ((prop >> 18) & 3) {
  case 0: H = relative(o->height, paperH); break;
  case 1: H = relative(o->height, textH); break;
  case 2: H = clampLength((int64_t)o->height - o->innerMargins[2] - o->innerMargins[3]); break;
  default: return Hangul_Err_Missing;
  }
  Edr_StyleRule *rule = nullptr;
  err = Edr_StyleRule_create(&rule);
  if (err != 0) return err;
  Edr_Style_Property p = {};
  if (small) {
    static const int32_t margins[4] = {Edr_StyleP_MarginLeft, Edr_StyleP_MarginRight, Edr_StyleP_MarginTop,
                                       Edr_StyleP_MarginBottom};
    static const int32_t pads[4] = {Edr_StyleP_PaddingLeft, Edr_StyleP_PaddingRight, Edr_StyleP_PaddingTop,
                                    Edr_StyleP_PaddingBottom};
    // Margin arrays run left, right, top, bottom, matching the two tables above. Zero entries add
    // no property.
    for (int i = 0; i < 4 && err == 0; i++) err = Hangul_Edr_addPropertyLength(rule, &p, margins[i], o->outerMargins[i]);
    for (int i = 0; i < 4 && err == 0; i++) err = Hangul_Edr_addPropertyLength(rule, &p, pads[i], o->innerMargins[i]);
  } else if (inner != nullptr) {
    uint32_t href = (prop >> 8) & 3, vref = (prop >> 3) & 3;
    uint16_t hAnchor = href == 0 ? (uint16_t)Edr_StyleV_Page : (uint16_t)Edr_StyleV_Column;
    // G and V are the width and height of the area the object is aligned in, in the same units as
    // W and H.
    int64_t G = clampLength(href == 0 ? paperW : textW);
    uint16_t vAnchor = vref == 0 ? (uint16_t)Edr_StyleV_Page : vref <= 2 ? (uint16_t)Edr_StyleV_Paragraph : 0;
    int64_t V = vref == 0 ? clampLength(paperH) : vref <= 2 ? clampLength(textH) : 0;
    int64_t x = Hangul_positionFromHwp(o->horizontalOffset), y = Hangul_positionFromHwp(o->verticalOffset);
    int64_t left = 0, top = 0;
    // With G = 393216, W = 131072 and x = 0, centring gives 196608 - 65536 = 131072 and right
    // alignment gives 262144. For right alignment x counts inwards from the right edge.
    switch ((prop >> 10) & 7) {
    case 0: case 3: left = x; break;
    case 1: left = x + G / 2 - W / 2; break;
    case 2: case 4: left = G - x - W; break;
    default: left = 0; break;
    }
    switch ((prop >> 5) & 3) {
    case 0: top = y; break;
    case 1: top = y + V / 2 - H / 2; break;
    case 2: top = V - y - H; break;
    default: top = 0; break;
    }
    // W and H leave out the margins, so the picture is moved past the top and left ones. This
    // applies to every alignment.
    top += Hangul_positionFromHwp((int64_t)o->outerMargins[2] + o->innerMargins[2]);
    left += Hangul_positionFromHwp((int64_t)o->outerMargins[0] + o->innerMargins[0]);
    // The sums are 64 bits wide and are limited here, because the position call takes 32-bit
    // values.
    top = top > INT32_MAX ? INT32_MAX : top < INT32_MIN ? INT32_MIN : top;
    left = left > INT32_MAX ? INT32_MAX : left < INT32_MIN ? INT32_MIN : left;
    err = Edr_Obj_setPicturePosition(info->doc, inner, vAnchor, hAnchor, (int32_t)top, (int32_t)left);
  }
  // A size of 0 adds no property, so the rule then says nothing about that dimension.
  if (err == 0) err = Hangul_Edr_addPropertyActualLength(rule, &p, Edr_StyleP_Width, W);
  if (err == 0) err = Hangul_Edr_addPropertyActualLength(rule, &p, Edr_StyleP_Height, H);
  if (err == 0) err = Hangul_Edr_addStyleRule(&rule, styleId, info->sheet);
  Edr_StyleRule_destroy(rule);
  return err;
}

/* ---- picture data --------------------------------------------------------------------------- */

int addPlaceholderImage(Edr *doc, Edr_Obj group) {
  // Does its best and returns 0 whatever happens, so a missing placeholder does not stop the
  // parse.
  Kelda_Context *ctx = Edr_getKeldaContext(doc);
  Wasp_Bitmap *bitmap = ImagePlaceholder_retrieve(ctx, 2);
  if (bitmap == nullptr) return 0;
  Wasp_Bitmap *copy = nullptr;
  if (Wasp_Bitmap_copy(bitmap, &copy) != 0 || copy == nullptr) return 0;
  Image_Handle *image = nullptr;
  if (Image_createFromWaspBitmap(ctx, copy, nullptr, nullptr, nullptr, &image) != 0 || image == nullptr) {
    // The copy is still ours only when no image could be made from it.
    Wasp_Bitmap_destroy(copy);
    return 0;
  }
  Hangul_dropOom(Edr_Primitive_imageHandle(doc, group, Edr_InsertPosition_LastChild, nullptr, image));
  return 0;
}

// Inflates up to compressedSize bytes of the stream. With countOnly set, the output overwrites one
// scratch block of 16384 bytes and just the total is kept, so *buffer must be at least that large.
// Otherwise *size is the capacity of *buffer on entry. In both modes *size receives the total on
// success and is left unchanged on error.
int inflateObject(ZLib_InflateState **state, uint32_t compressedSize, size_t *size, unsigned char **buffer,
                  Ole_stream *stream, int countOnly) {
  if (state == nullptr || *state == nullptr || size == nullptr || buffer == nullptr || stream == nullptr)
    return Hangul_Err_Missing;
  unsigned char input[8192];
  size_t have = 0;
  uint32_t readSoFar = 0;
  uint64_t produced = 0;
  unsigned char *out = countOnly ? *buffer : *buffer;
  size_t space = countOnly ? 16384 : *size;
  int finished = 0;
  while (!finished) {
    // Tops up the input behind the bytes that the last step left over, never reading beyond
    // compressedSize.
    if (readSoFar < compressedSize && have < sizeof input) {
      uint32_t want = (uint32_t)(sizeof input - have);
      if (want > compressedSize - readSoFar) want = compressedSize - readSoFar;
      uint32_t got = 0;
      int err = Ole_stream_readBlock(stream, want, &got, input + have);
      if (err != 0 && err != Ole_Err_EndOfStream) return err;
      // The stream is shorter than announced; lowering the target lets the loop finish with what
      // it has.
      if (got == 0 && err == Ole_Err_EndOfStream) compressedSize = readSoFar;
      readSoFar += got;
      have += got;
    }
    if (have == 0 && readSoFar >= compressedSize) break;
    size_t in = have, room = countOnly ? 16384 : space;
    unsigned char *to = countOnly ? out : out + produced;
    // On return in is the number of input bytes not yet used and room the output space left, so
    // the amount produced is the difference in room.
    int err = ZLib_inflateStep(input, &in, to, &room, &finished, *state);
    size_t made = (countOnly ? 16384 : space) - room;
    produced += made;
    if (!countOnly) space = room;
    if (err != 0) return err;
    // Moves the unused input to the front so that the next read can append to it.
    memmove(input, input + (have - in), in);
    bool progress = in != have || made != 0;
    have = in;
    // Limits the inflated size, so a small stream cannot expand without bound. The counting pass
    // applies it before the real buffer is allocated.
    if (produced > Hangul_MaxBinData) return Hangul_Err_Malformed;
    if (!countOnly && space == 0 && !finished) {
      // Output full before the end: the data holds more than the first pass
      // counted.
      size_t in2 = have;
      // One spare byte tells two cases apart: if it gets filled there is more output than counted,
      // and if not, the step has only consumed the end of the stream.
      unsigned char probe[1];
      size_t room2 = 1;
      err = ZLib_inflateStep(input, &in2, probe, &room2, &finished, *state);
      if (err != 0) return err;
      if (room2 == 0) return Hangul_Err_Malformed;
      memmove(input, input + (have - in2), in2);
      have = in2;
      continue;
    }
    // No input left and nothing moved: a stream cut off before its end marker is accepted with the
    // bytes produced so far.
    if (!progress && readSoFar >= compressedSize) break;
  }
  *size = (size_t)produced;
  return 0;
}

// Finds a stream directly under the BinData storage whose name is BIN, four hexadecimal digits and
// perhaps an extension: id 26 with extension png matches BIN001A.png. On success the caller owns
// *data and frees it.
int getHangulImageInfo(const Hangul_BinData *entry, Ole_docFile *ole, unsigned char **data, size_t *size,
                       int compressed) {
  if (entry == nullptr || ole == nullptr || data == nullptr || size == nullptr) return Hangul_Err_Missing;
  *data = nullptr;
  *size = 0;
  static const uint16_t binName[] = {'B', 'i', 'n', 'D', 'a', 't', 'a', 0};
  uint32_t storage = 0, child = 0;
  int err = Ole_entry_find(ole, 0, &storage, binName);
  if (err != 0) return err;
  err = Ole_entry_first(ole, storage, &child);
  bool found = false;
  while (err == 0 && !found) {
    const uint16_t *name = nullptr;
    err = Ole_entry_readName(ole, child, &name);
    if (err != 0) break;
    size_t n = 0;
    while (name[n] != 0) n++;
    const uint16_t *dot = nullptr;
    for (size_t i = 0; i < n; i++)
      if (name[i] == '.') dot = name + i;
    bool skip = false;
    // The extension must match exactly, including letter case. An entry with one does not match a
    // record without one, or the reverse.
    if (entry->extension != nullptr && dot != nullptr) {
      size_t extLength = (size_t)(name + n - dot - 1);
      if (extLength > 23) return Hangul_Err_Missing;
      size_t k = 0;
      while (entry->extension[k] != 0 && k < extLength && entry->extension[k] == dot[1 + k]) k++;
      skip = !(k == extLength && entry->extension[k] == 0);
    } else if ((entry->extension != nullptr) != (dot != nullptr)) {
      skip = true;
    }
    if (!skip) {
      // An entry that passed the extension test must have a well-formed number, otherwise the
      // whole search ends here. The BIN prefix is checked only once the number matches.
      if (n < 7) return Hangul_Err_Missing;
      int value = 0;
      for (int i = 3; i < 7; i++) {
        int h = hexValue(name[i]);
        if (h < 0) return Hangul_Err_Missing;
        value = value * 16 + h;
      }
      if (value != entry->id) skip = true;
      else if (name[0] != 'B' || name[1] != 'I' || name[2] != 'N') return Hangul_Err_Missing;
    }
    if (!skip) {
      found = true;
      break;
    }
    err = Ole_entry_next(ole, storage, &child);
  }
  if (!found) return err != 0 ? err : Hangul_Err_Missing;
  uint32_t streamSize = 0;
  err = Ole_entry_readSize(ole, child, &streamSize);
  if (err != 0) return err;
  // An empty stream counts as missing, so the picture becomes a placeholder.
  if (streamSize == 0) return Hangul_Err_Missing;
  Ole_stream *stream = nullptr;
  err = Ole_stream_open(ole, &stream, child);
  if (err != 0) return err;
  unsigned char *buffer = nullptr;
  size_t length = 0;
  // Compressed data is inflated twice: once to learn its length and once into a buffer of exactly
  // that length.
  if (compressed) {
    ZLib_InflateState *state = nullptr;
    err = ZLib_inflateRawInit(&state);
    // Must match the block size that inflateObject uses when counting.
    unsigned char *scratch = err == 0 ? (unsigned char *)Pal_Mem_malloc(16384) : nullptr;
    if (err == 0 && scratch == nullptr) err = 1;
    if (err == 0) err = inflateObject(&state, streamSize, &length, &scratch, stream, 1);
    Pal_Mem_free(scratch);
    if (err == 0 && length == 0) err = Hangul_Err_Missing;
    if (err == 0) {
      // Second pass over the same stream into a buffer of the counted size.
      (void)Ole_stream_close(&stream); // frees it: fails only for a stream of another file
      // Opening the stream again returns it to its start, and the inflater has to be reset along
      // with it.
      err = Ole_stream_open(ole, &stream, child);
      if (err == 0) err = ZLib_inflateReset(state);
    }
    if (err == 0) {
      buffer = (unsigned char *)Pal_Mem_malloc(length);
      if (buffer == nullptr) err = 1;
    }
    size_t second = length;
    if (err == 0) err = inflateObject(&state, streamSize, &second, &buffer, stream, 0);
    // Both passes read the same bytes, so a different length means the data cannot be relied on.
    if (err == 0 && second != length) err = Hangul_Err_Malformed;
    Hangul_dropOom(ZLib_inflateFin(state));
  } else {
    // The announced size is checked before it is used for an allocation.
    if (streamSize > Hangul_MaxBinData) err = Hangul_Err_Malformed;
    if (err == 0) {
      buffer = (unsigned char *)Pal_Mem_malloc(streamSize);
      if (buffer == nullptr) err = 1;
    }
    uint32_t got = 0;
    if (err == 0) {
      err = Ole_stream_readBlockFrom(stream, 0, streamSize, &got, buffer);
      // A partial read is refused here, unlike in the compressed case, because the tail of the
      // buffer would be uninitialised.
      if (err == Ole_Err_EndOfStream || (err == 0 && got < streamSize)) err = Hangul_Err_Missing;
    }
    length = streamSize;
  }
  Hangul_dropOom(Ole_stream_close(&stream));
  if (err != 0) {
    Pal_Mem_free(buffer);
    return err;
  }
  *data = buffer;
  *size = length;
  return 0;
}

// Returns 0 in every case: a picture that cannot be loaded turns into a placeholder and the rest
// of the document is still read.
int Hangul_Edr_Image_addImageData(Edr_Obj inner, Hangul_DocInfo *info, const Hangul_ObjectInfo *o) {
  if (inner == nullptr || info == nullptr || o == nullptr) return 0;
  Edr *doc = info->doc;
  // Ids count from 1, so id 1 is binData[0], and 0 means no picture.
  if (o->binDataId == 0 || o->binDataId > info->binDataCount) return addPlaceholderImage(doc, inner);
  const Hangul_BinData *b = &info->binData[o->binDataId - 1];
  int err = 0;
  if (b->type == 1) {
    unsigned char *data = nullptr;
    size_t size = 0;
    err = getHangulImageInfo(b, info->ole, &data, &size, info->compressed);
    // Metafiles are played into the group as drawing operations, and their data is freed here.
    // Other formats go through a memory file.
    if (err == 0 && isMetafile(b->extension)) {
      err = playMetafile(data, size, inner, info, o);
      Pal_Mem_free(data);
    } else if (err == 0) {
      File *file = nullptr;
      // The memory file owns the data from here, also when the open fails.
      err = File_openMemFss(data, size, 1, 1, &file, nullptr, Edr_getKeldaContext(doc));
      if (err == 0)
        err = Edr_Primitive_imageFile(doc, inner, Edr_InsertPosition_LastChild, nullptr, file, 0, nullptr, nullptr, 0,
                                      0, 517);
    }
  } else if (b->type == 2) {
    return addPlaceholderImage(doc, inner);
  } else if (b->type == 0) {
    Url *url = linkUrl(b, info);
    if (url == nullptr) return addPlaceholderImage(doc, inner);
    if (isMetafile(b->extension)) {
      unsigned char *data = nullptr;
      size_t size = 0;
      err = readLinked(url, Edr_getKeldaContext(doc), &data, &size);
      // Null data means that the file did not open or was empty; the inner group then stays empty.
      if (err == 0 && data != nullptr) err = playMetafile(data, size, inner, info, o);
      Pal_Mem_free(data);
    } else {
      err = Edr_Primitive_imageUrl(doc, inner, Edr_InsertPosition_LastChild, nullptr, url, 96, 0, 0, 0, 0, 540);
    }
    Url_destroy(url);
  } else {
    return 0;
  }
  if (err != 0) {
    // The error ends here, so it is passed to Hangul_dropOom before the placeholder is added.
    Hangul_dropOom(err);
    return addPlaceholderImage(doc, inner);
  }
  return 0;
}

int addImage(Edr_Obj group, Hangul_DocInfo *info, Hangul_ObjectInfo *o) {
  if (group == nullptr || info == nullptr || o == nullptr) return Hangul_Err_Missing;
  Edr_Obj outer = nullptr, inner = nullptr;
  int32_t id = 0;
  int err = makeGroups(group, info, o, &outer, &inner, &id);
  if (err == 0) err = Hangul_Edr_Image_addImageData(inner, info, o);
  // Needed on failure too, since makeGroups may have created one group and failed on the other.
  releaseGroups(info->doc, outer, inner);
  return err;
}

/* ---- shapes --------------------------------------------------------------------------------- */

namespace {

// f is a fraction with 24 fractional bits: 0x800000 is one half, so a width of 1000 gives 500. fy
// negates the result because the path's y axis runs upwards from the top edge at 0.
int32_t fx(uint32_t f, int32_t W) { return (int32_t)(((int64_t)f * W) >> 24); }
int32_t fy(uint32_t f, int32_t H) { return (int32_t)-(((int64_t)f * H) >> 24); }

// Builds the outline in a box from 0,0 at the top left to W,-H at the bottom right. An unknown
// component leaves the path empty and returns 0, and Hangul_Shape_add then adds no path.
int buildPath(Wasp_Path *path, const Hangul_ObjectInfo *o, const unsigned char *d, uint32_t size) {
  int32_t W = o->widthLength, H = o->heightLength;
  int err = 0;
  switch (o->componentId) {
  case Rec:
    err = Wasp_Path_moveTo(path, 0, 0);
    if (err == 0) err = Wasp_Path_lineTo(path, W, 0);
    if (err == 0) err = Wasp_Path_lineTo(path, W, -H);
    if (err == 0) err = Wasp_Path_lineTo(path, 0, -H);
    if (err == 0) err = Wasp_Path_close(path);
    return err;
  case Ell: {
    // As fractions k is about 0.2239 and k1 is 1 - k, the usual control point distance for drawing
    // a quarter of an ellipse with one cubic curve. The four curves go from the left middle over
    // the top, right and bottom back to the start.
    const uint32_t k = 0x394EBB, k1 = 0xC6B145, h = 0x800000;
    err = Wasp_Path_moveTo(path, 0, fy(h, H));
    if (err == 0) err = Wasp_Path_bezierTo(path, 0, fy(k, H), fx(k, W), 0, fx(h, W), 0);
    if (err == 0) err = Wasp_Path_bezierTo(path, fx(k1, W), 0, W, fy(k, H), W, fy(h, H));
    if (err == 0) err = Wasp_Path_bezierTo(path, W, fy(k1, H), fx(k1, W), -H, fx(h, W), -H);
    if (err == 0) err = Wasp_Path_bezierTo(path, fx(k, W), -H, 0, fy(k1, H), 0, fy(h, H));
    return err;
  }
  case Lin: {
    if (size < 17) return Hangul_Err_Malformed;
    int32_t x1 = (int32_t)Hangul_get32(d), y1 = (int32_t)Hangul_get32(d + 4), x2 = (int32_t)Hangul_get32(d + 8),
            y2 = (int32_t)Hangul_get32(d + 12);
    // The end points 0,0 and 100,100 stand for the full diagonal of the box, not for lengths. The
    // flag byte only swaps start and end, which decides where each arrow head goes.
    if (x1 == 0 && y1 == 0 && x2 == 100 && y2 == 100) {
      if (d[16] == 1) {
        err = Wasp_Path_moveTo(path, W, -H);
        if (err == 0) err = Wasp_Path_lineTo(path, 0, 0);
      } else {
        err = Wasp_Path_moveTo(path, 0, 0);
        if (err == 0) err = Wasp_Path_lineTo(path, W, -H);
      }
      return err;
    }
    err = Wasp_Path_moveTo(path, Hangul_positionFromHwp(x1), -Hangul_positionFromHwp(y1));
    if (err == 0) err = Wasp_Path_lineTo(path, Hangul_positionFromHwp(x2), -Hangul_positionFromHwp(y2));
    return err;
  }
  case Pol:
  case Cur: {
    if (size < 4) return Hangul_Err_Malformed;
    uint32_t n = Hangul_get32(d);
    // Bounds the count by the bytes present before the loop uses it: a size of 28 allows (28 - 4)
    // / 8 = 3 points.
    if (n > (size - 4) / 8) return Hangul_Err_Malformed;
    for (uint32_t i = 0; i < n && err == 0; i++) {
      int32_t x = Hangul_positionFromHwp((int32_t)Hangul_get32(d + 4 + 8 * i));
      int32_t y = -Hangul_positionFromHwp((int32_t)Hangul_get32(d + 8 + 8 * i));
      // Curves are drawn as straight segments between their points, just like polygons.
      err = i == 0 ? Wasp_Path_moveTo(path, x, y) : Wasp_Path_lineTo(path, x, y);
    }
    return err;
  }
  case Col: {
    if (size < 38) return Hangul_Err_Malformed;
    uint32_t n = Hangul_get16(d + 36);
    // For a size of 38 or 39 the subtraction wraps to a huge number, so the second test is what
    // rejects points there.
    if (n > (size - 40) / 10 || (n > 0 && size < 40)) return Hangul_Err_Malformed;
    for (uint32_t i = 0; i < n && err == 0; i++) {
      int32_t rx = (int32_t)Hangul_get32(d + 40 + 10 * i), ry = (int32_t)Hangul_get32(d + 44 + 10 * i);
      // A coordinate of exactly 100 means the far edge of the box; other values are HWP units.
      int32_t x = rx == 100 ? W : Hangul_positionFromHwp(rx);
      int32_t y = ry == 100 ? -H : -Hangul_positionFromHwp(ry);
      err = i == 0 ? Wasp_Path_moveTo(path, x, y) : Wasp_Path_lineTo(path, x, y);
    }
    return err;
  }
  case Arc: {
    // The arc is made as a quarter of a circle of radius 10800 around 0,0 and then scaled to the
    // box. Turning the point 10800,0 by 270 degrees in 16.16 gives the start p0.
    Wasp_Transform t = {0x10000, 0, 0, 0x10000, 0, 0};
    Wasp_Transform_rotate(&t, 0x10E0000);
    Point p0 = {}, p1 = {10800, 0};
    Wasp_Transform_transformPoint(&p0, Point{10800, 0}, &t);
    BoundingBox box = {-10800, -10800, 10800, 10800};
    // Kind 0 is an open arc, 1 a slice joined to the centre and 2 an arc closed by its chord. Kind
    // 0 also starts at the centre but reaches the arc through a gap.
    switch (o->arcKind) {
    case 0:
      err = Wasp_Path_moveTo(path, 0, 0);
      if (err == 0) err = Wasp_Path_gapTo(path, p0.x, p0.y);
      if (err == 0) err = Wasp_Path_arcTo(path, &box, p0.x, p0.y, p1.x, p1.y);
      break;
    case 1:
      err = Wasp_Path_moveTo(path, 0, 0);
      if (err == 0) err = Wasp_Path_lineTo(path, p0.x, p0.y);
      if (err == 0) err = Wasp_Path_arcTo(path, &box, p0.x, p0.y, p1.x, p1.y);
      if (err == 0) err = Wasp_Path_lineTo(path, 0, 0);
      break;
    case 2:
      err = Wasp_Path_moveTo(path, p0.x, p0.y);
      if (err == 0) err = Wasp_Path_arcTo(path, &box, p0.x, p0.y, p1.x, p1.y);
      if (err == 0) err = Wasp_Path_lineTo(path, p0.x, p0.y);
      break;
    default: return 0;
    }
    if (err != 0) return err;
    const int32_t *a = o->arc; // centre, first axis point, second axis point
    // Scale factors in 16.16 that stretch the radius to the box: W = 21600 gives 0x20000, or 2.
    // They are capped to fit the transform's 32-bit fields.
    int64_t sx = ((int64_t)W << 16) / 10800, sy = ((int64_t)H << 16) / 10800;
    if (sx > INT32_MAX) sx = INT32_MAX;
    if (sy > INT32_MAX) sy = INT32_MAX;
    Wasp_Transform s = {(int32_t)sx, 0, 0, (int32_t)sy, 0, 0};
    // The axis points show which quarter is meant. The arc is mirrored in x, y or both, and each
    // mirrored axis is shifted by W or -H to bring it back into the box.
    if (a[3] < a[1] && a[4] < a[0]) s = {(int32_t)-sx, 0, 0, (int32_t)-sy, W, -H};
    else if (a[2] < a[0] && a[5] > a[1]) s = {(int32_t)-sx, 0, 0, (int32_t)sy, W, 0};
    else if (a[5] < a[1] && a[2] > a[0]) s = {(int32_t)sx, 0, 0, (int32_t)-sy, 0, -H};
    return Wasp_Path_transform(path, path, &s);
  }
  default: return 0;
  }
}

} // namespace

int Hangul_Shape_add(Edr_Obj group, Hangul_DocInfo *info, Hangul_ObjectInfo *o, const unsigned char *data,
                     uint32_t size) {
  if (group == nullptr || info == nullptr || o == nullptr || data == nullptr) return Hangul_Err_Missing;
  if (o->componentId == Arc) {
    // An arc starts with a kind byte and six 32-bit coordinates, 25 bytes in all, which are stored
    // in the object for buildPath.
    if (size < 25) return Hangul_Err_Malformed;
    o->arcKind = data[0];
    for (int i = 0; i < 6; i++) o->arc[i] = (int32_t)Hangul_get32(data + 1 + 4 * i);
  }
  Edr *doc = info->doc;
  Edr_Obj outer = nullptr, inner = nullptr;
  int32_t id = 0;
  int err = makeGroups(group, info, o, &outer, &inner, &id);
  Edr_StyleRule *rule = nullptr;
  if (err == 0) err = Edr_StyleRule_create(&rule);
  Edr_Style_Property p = {};
  int32_t lineWidth = Hangul_lengthFromHwp(o->lineThickness);
  int32_t startArrow = 0, endArrow = 0;
  if (err == 0) {
    // Arrow head factors (cap width, cap length) by size index.
    static const uint8_t sizes[9][2] = {{2, 2}, {4, 2}, {6, 2}, {2, 4}, {4, 4}, {6, 4}, {2, 6}, {4, 6}, {6, 6}};
    uint32_t lp = o->lineProperty << 8; // back to the line property's own bit numbers
    // Bits 10 to 12 hold the start arrow and 16 to 18 the end arrow. Any nonzero kind is drawn as
    // a triangle.
    bool start = (lp >> 10) & 7, end = (lp >> 16) & 7;
    if (start || end) {
      // One size serves both ends, and the end arrow's size wins when both are present. Index 4
      // with a line width of 300 gives a cap 1200 wide and 1200 long.
      uint32_t index = end ? (lp >> 26) & 0xF : (lp >> 22) & 0xF;
      if (index > 8) index = 8;
      int32_t capWidth = sizes[index][0] * lineWidth, capLength = sizes[index][1] * lineWidth;
      if (start) err = Hangul_Edr_addPropertyType(rule, &p, Edr_StyleP_KeldaStartCapStyle, Edr_StyleV_Triangle);
      if (err == 0 && end) err = Hangul_Edr_addPropertyType(rule, &p, Edr_StyleP_KeldaEndCapStyle, Edr_StyleV_Triangle);
      if (err == 0) err = Hangul_Edr_addPropertyActualLength(rule, &p, Edr_StyleP_KeldaTriangleCapLength, capLength);
      if (err == 0) err = Hangul_Edr_addPropertyActualLength(rule, &p, Edr_StyleP_KeldaTriangleCapWidth, capWidth);
      o->arrowLength = capLength;
      if (start) startArrow = capLength;
      if (end) endArrow = capLength;
    }
    uint32_t c = o->componentId;
    // Lines, connectors, polygons and curves are stroked only; the remaining shapes are filled as
    // well.
    bool stroked = c == Lin || c == Col || c == Pol || c == Cur;
    if (err == 0)
      err = Hangul_Edr_addPropertyType(rule, &p, Edr_StyleP_KeldaPathStyle,
                                       stroked ? Edr_StyleV_Stroked : Edr_StyleV_FilledAndStroked);
    if (err == 0) err = addColorStyle(rule, Edr_StyleP_KeldaStrokeColor, o->lineColour, o->lineTransparency);
    if (err == 0) err = Hangul_Edr_addPropertyActualLength(rule, &p, Edr_StyleP_KeldaStrokeWidth, lineWidth);
    // For other fill types readLineFill sets no colour, so none is written.
    if (err == 0 && (o->fillType == 0 || o->fillType == 1 || o->fillType == 4))
      err = addColorStyle(rule, Edr_StyleP_Color, o->fillColour, o->fillTransparency);
    // id comes in as the inner group's size rule, which makes it a lower bound for a new id, and
    // goes out as the id of the path rule.
    if (err == 0) err = Hangul_Edr_addStyleRule(&rule, &id, info->sheet);
    if (err == 0) err = Edr_Obj_setGroupStyle(doc, inner, id);
    if (err == 0) err = Edr_Obj_setGroupType(doc, inner, Hangul_Type_Image);
  }
  Edr_StyleRule_destroy(rule);
  Wasp_Path *path = nullptr;
  if (err == 0) err = Wasp_Path_create(&path, 0x10000);
  if (err == 0) {
    const unsigned char *d = data;
    uint32_t n = size;
    if (o->componentId == Arc) d += 25, n -= 25;
    err = buildPath(path, o, d, n);
  }
  // An empty path adds nothing to the tree, but the two groups made above remain.
  if (err == 0 && !Wasp_Path_isEmpty(path)) {
    if (startArrow != 0 || endArrow != 0) (void)Wasp_Path_moveArrowHeads(path, startArrow, endArrow);
    err = Edr_Primitive_path(doc, inner, Edr_InsertPosition_LastChild, nullptr, path); // takes the path
    // The document owns the path now, so the pointer is cleared to keep the destroy below from
    // freeing it.
    path = nullptr;
  }
  Wasp_Path_destroy(path);
  releaseGroups(doc, outer, inner);
  return err;
}

/* ---- the object walk ------------------------------------------------------------------------ */

int Hangul_Image_parse(Edr_Obj group, const unsigned char *header, const unsigned char *end, uint8_t level,
                       Hangul_DocInfo *info) {
  // Walks the records nested under one drawing object's header. Component records update the
  // object state o, and the shape or picture record that follows is drawn with that state, so
  // record order matters.
  if (header == nullptr || end == nullptr || info == nullptr) return Hangul_Err_Missing;
  Hangul_Record h;
  int err = Hangul_Record_read(header, end, &h);
  if (err != 0) return err;
  if (HANGUL_TAG(h.tag) != 71 || HANGUL_LEVEL(h.tag) != level) return Hangul_Err_Missing;
  if (h.size < 4 || Hangul_get32(h.data) != IdGso) return Hangul_Err_Missing;
  // The last field read, the outer margins, ends at byte 36.
  if (h.size < 36) return Hangul_Err_Malformed;
  Hangul_ObjectInfo o = {};
  o.property = Hangul_get32(h.data + 4);
  o.verticalOffset = (int32_t)Hangul_get32(h.data + 8);
  o.horizontalOffset = (int32_t)Hangul_get32(h.data + 12);
  o.width = Hangul_get32(h.data + 16);
  o.height = Hangul_get32(h.data + 20);
  o.widthLength = Hangul_lengthFromHwp(o.width);
  o.heightLength = Hangul_lengthFromHwp(o.height);
  for (int i = 0; i < 4; i++) o.outerMargins[i] = Hangul_get16(h.data + 28 + 2 * i);
  // Components inside a group give offsets relative to the whole object. Adding them to this
  // untouched copy keeps one component's offset out of the next one's.
  const Hangul_ObjectInfo base = o;
  const unsigned char *p = h.next;
  while (err == 0 && p < end) {
    Hangul_Record r;
    err = Hangul_Record_read(p, end, &r);
    if (err != 0) break;
    uint8_t tag = HANGUL_TAG(r.tag), lv = HANGUL_LEVEL(r.tag);
    // A record at the header's level or above belongs to whatever follows this object.
    if (lv <= level) break;
    const unsigned char *next = r.next;
    switch (tag) {
    case 72:
      if (lv >= level + 8) {
        const unsigned char *cursor = r.data;
        err = Hangul_Textbox_parse(group, info, &o, &cursor, end, r.size, lv);
        // The text box parser moves the cursor past the records it has read, so the walk resumes
        // there and does not visit them twice.
        next = cursor;
      }
      break;
    case 76: {
      if (r.size < 4) {
        err = Hangul_Err_Malformed;
        break;
      }
      uint32_t id = Hangul_get32(r.data);
      if (!knownComponent(id)) break;
      o.componentId = id;
      // The depth below a top-level component. At 0 the size and offsets from the object header
      // stay in force; deeper components bring their own.
      uint32_t d = lv >= level + 4 ? (uint32_t)(lv - (level + 4)) : 0;
      if (d > 0) {
        if (r.size < 32) {
          err = Hangul_Err_Malformed;
          break;
        }
        o.horizontalOffset = base.horizontalOffset + (int32_t)Hangul_get32(r.data + 4);
        o.verticalOffset = base.verticalOffset + (int32_t)Hangul_get32(r.data + 8);
        o.width = Hangul_get32(r.data + 24);
        o.height = Hangul_get32(r.data + 28);
        o.widthLength = Hangul_lengthFromHwp(o.width);
        o.heightLength = Hangul_lengthFromHwp(o.height);
      }
      // The line and fill block moves back as components nest: it starts at 196 for d = 0 and at
      // 192 + 24 * 4 = 288 for d = 4. Pictures skip this step.
      if (id != Pic) readLineFill(&o, r.data, r.size, d == 0 ? 196 : 192 + 24ull * d);
      break;
    }
    case 78: case 79: case 80: case 81: case 82: case 83:
      // The tag only says that this is shape data; the component id read earlier decides how it is
      // drawn.
      err = Hangul_Shape_add(group, info, &o, r.data, r.size);
      break;
    case 84:
      if (r.size < 14) {
        err = Hangul_Err_Malformed;
        break;
      }
      o.binDataId = Hangul_get16(r.data + 12);
      // An id of 0 is passed on here and gives a placeholder, whereas the picture record below
      // draws nothing for 0.
      err = addImage(group, info, &o);
      break;
    case 85:
      if (r.size < 73) {
        err = Hangul_Err_Malformed;
        break;
      }
      // Stored before addImage runs, because the style rule uses the inner margins for padding,
      // size and position.
      for (int i = 0; i < 4; i++) o.innerMargins[i] = Hangul_get16(r.data + 60 + 2 * i);
      o.binDataId = Hangul_get16(r.data + 71);
      if (o.binDataId != 0) err = addImage(group, info, &o);
      break;
    default: break;
    }
    p = next;
  }
  return err;
}
