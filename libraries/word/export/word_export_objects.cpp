// Pictures, drawn objects and text boxes written by the .doc save.
#include <string.h>

#include "libraries/drawing/edr_picture.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/images/image.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/drawing/escher/escher_drawing.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/word/export/word_export_internal.h"
#include "libraries/word/export/word_export_objects.h"
#include "libraries/word/word_error.h"
#include "libraries/word/word_reader.h"

namespace {

// Writes what the document's text refers to outside itself: picture data, floating object
// positions and text-box tables. State gathers in the MSWord_ExportObjects of the context, created
// on first use, where index 0 of each paired array is for the main part and index 1 for headers.
// While text is walked, source pictures and field data are copied to the end of the output "Data"
// stream, and old and new offsets are recorded as moves. The table functions then write the
// gathered records, and MSWord_Export_applyPictureMoves points the document's own styles at the
// new offsets.
int32_t firstStyleOf(Edr *doc, Edr_Obj group) {
  int32_t id = 0;
  Edr_Obj_getGroupStyleByIndex(doc, group, 0, &id);
  return id;
}

// The number a rule holds for a property; 0 without.
int ruleNumber(const Edr_StyleRule *rule, int32_t type, int32_t *value) {
  const Edr_Style_Property *p = rule != nullptr ? Edr_StyleRule_getProperty(rule, type) : nullptr;
  if (p == nullptr) return 0;
  *value = Edr_Style_getPropertyNumber(p);
  return 1;
}

// Grows an array of count records by one, zero-filled.
template <typename T> int growTo(T **array, int32_t *count, int32_t wanted) {
  if (wanted <= *count) return 0;
  T *grown = (T *)Pal_Mem_realloc(*array, sizeof(T) * (size_t)wanted);
  if (grown == nullptr) return 1;
  memset(grown + *count, 0, sizeof(T) * (size_t)(wanted - *count));
  *array = grown;
  *count = wanted;
  return 0;
}

// Lengths are in 1/65536 inch, so 65536 becomes 1440 twips. Half a twip is added away from zero
// before the division, which rounds negative positions like positive ones.
int32_t twipsOf(int32_t length) { return (int32_t)(((int64_t)length * 1440 + (length < 0 ? -32768 : 32768)) / 65536); }

// The result is also the subscript k into the paired arrays: 1 for headers, 0 otherwise.
int headerList(const MSWord_ExportObjects *o) {
  return o->storyPart == Export_Part_Headers || o->storyPart == Export_Part_HeaderTextboxes;
}

} // namespace

// Null only when memory runs out, which callers report as 1.
MSWord_ExportObjects *MSWord_Export_objects(MSWord_ExportContext *c) {
  if (c->objects == nullptr) c->objects = (MSWord_ExportObjects *)Pal_Mem_calloc(1, sizeof(MSWord_ExportObjects));
  return c->objects;
}

void MSWord_Export_destroyObjects(MSWord_ExportContext *c) {
  MSWord_ExportObjects *o = c->objects;
  if (o == nullptr) return;
  // Handles taken by MSWord_ExpMgr_insertTxbxObj are released here, while c->document is still
  // there; empty slots are null.
  for (int k = 0; k < 2; k++) {
    for (int32_t i = 0; i < o->textboxCount[k]; i++)
      if (o->textboxes[k][i] != nullptr) Edr_Obj_releaseHandle(c->document, o->textboxes[k][i]);
    Pal_Mem_free(o->textboxes[k]);
    Pal_Mem_free(o->fspa[k]);
    Pal_Mem_free(o->txbxs[k]);
  }
  Pal_Mem_free(o->moves);
  Pal_Mem_free(o->dataMoves);
  Pal_Mem_free(o);
  // Cleared so that a later MSWord_Export_objects starts afresh instead of using freed memory.
  c->objects = nullptr;
}

// ---- picture sizes.

void scaleDimension(int32_t natural, int32_t current, int32_t *goal, int32_t *scale) {
  // Splits a shown size into a goal in twips and a scale in thousandths of it. Without a natural
  // size it falls back to a fixed pair.
  if (natural <= 0) {
    *goal = 15;
    *scale = 1000;
    return;
  }
  int64_t n = natural, g = (n * 1440 + 32768) / 65536;
  // The goal must fit a signed 16-bit field, so the natural size is halved until it does and the
  // scale makes up for it. A picture of 30 inches shown at that size has a goal of 43200, halved
  // to 21600, with a scale of 2000.
  while (g >= 0x8000) {
    n /= 2;
    g = (n * 1440 + 32768) / 65536;
  }
  int64_t s = n > 0 ? ((int64_t)current * 1000 + n / 2) / n : 1000;
  *goal = (int32_t)g;
  *scale = (int32_t)(s < 0 ? 0 : s > 65535 ? 65535 : s);
}

// Updates fields, holding goal width and height, then scale across and down. It returns 0 even
// when sizes are unknown, and then leaves fields as they came.
int getPictureSize(Edr *doc, Edr_Obj picture, int32_t fields[4]) {
  int32_t width = 0, height = 0;
  if (Edr_Obj_getPictureSize(doc, picture, &width, &height) != 0 || width <= 0 || height <= 0) return 0;
  // The natural size: the goal a header already holds, else the image's.
  int32_t naturalW = (int32_t)(((int64_t)fields[0] * 65536) / 1440), naturalH = (int32_t)(((int64_t)fields[1] * 65536) / 1440);
  if (fields[0] <= 0 || fields[1] <= 0) {
    if (Edr_Obj_getPictureOriginalSize(doc, picture, &naturalW, &naturalH) != 0 || naturalW <= 0 || naturalH <= 0)
      return 0;
  } else if (fields[2] > 0 && fields[3] > 0) {
    // Shown as the header says (within rounding): the header stays.
    int64_t shownW = (int64_t)naturalW * fields[2] / 1000, shownH = (int64_t)naturalH * fields[3] / 1000;
    // The tolerance is 2/65536 inch. Without it, rounding in the header's goal and scale would
    // rewrite pictures nobody resized.
    if (shownW - width <= 2 && width - shownW <= 2 && shownH - height <= 2 && height - shownH <= 2) return 0;
  }
  scaleDimension(naturalW, width, &fields[0], &fields[2]);
  scaleDimension(naturalH, height, &fields[1], &fields[3]);
  return 0;
}

// ---- pictures.

namespace {

// Modifiers as stored, opcode low byte first; the three flags carry their operand 1, while the
// location's operand is added by the caller.
const uint8_t PicLocation[2] = {0x03, 0x6A}, FSpec[3] = {0x55, 0x08, 1}, FOle2[3] = {0x0A, 0x08, 1},
              FObj[3] = {0x56, 0x08, 1};

// Builds the character modifiers of a picture or object mark: 9 bytes for a plain picture, 12 with
// ole2, and 15, the size of b, with obj as well. The caller frees *out.
int modifiers(uint32_t fcPic, int ole2, int obj, uint8_t **out, uint32_t *length) {
  uint8_t b[15];
  uint32_t n = 0;
  memcpy(b, PicLocation, 2);
  Export_put32(b + 2, fcPic);
  n = 6;
  if (ole2) memcpy(b + n, FOle2, 3), n += 3;
  memcpy(b + n, FSpec, 3), n += 3;
  if (obj) memcpy(b + n, FObj, 3), n += 3;
  *out = (uint8_t *)Pal_Mem_malloc(n);
  if (*out == nullptr) return 1;
  memcpy(*out, b, n);
  *length = n;
  return 0;
}

// Copies the source picture at fcPic into the output "Data" stream; *to its
// new offset (0 for an empty picture).
int copyPicture(MSWord_ExportContext *c, Edr_Obj picture, uint32_t fcPic, uint32_t *to) {
  *to = 0;
  Ole_stream *from = c->sourceData;
  if (from == nullptr) return Word_Err_NoStream;
  uint32_t size = Ole_stream_size(from), got = 0;
  uint8_t head[68] = {};
  // The first six bytes hold the total length and the header size, needed before anything else can
  // be checked.
  int err = Ole_stream_readBlockFrom(from, fcPic, 6, &got, head);
  if (err == 0 && got != 6) err = Ole_Err_EndOfStream;
  if (err != 0) return err;
  uint32_t lcb = head[0] | head[1] << 8 | head[2] << 16 | (uint32_t)head[3] << 24;
  uint32_t cbHeader = head[4] | head[5] << 8;
  if (lcb == 0) return 0;
  if ((cbHeader != 58 && cbHeader != 68) || lcb < cbHeader) return Word_Err_PictureHeader;
  // Added in 64 bits, because a large offset plus length would wrap in 32 and pass the check.
  if ((uint64_t)fcPic + lcb > size) return Ole_Err_EndOfStream;
  err = Ole_stream_readBlockFrom(from, fcPic, cbHeader, &got, head);
  if (err == 0 && got != cbHeader) err = Ole_Err_EndOfStream;
  if (err != 0) return err;
  uint32_t data = lcb - cbHeader;
  if (cbHeader == 58) memset(head + 36, 0, 32); // crops, flags, borders, origin and cProps
  // The copy gets a 68-byte header whatever the source had: a length of 1058 with a 58-byte header
  // leaves 1000 bytes of data and becomes 1068.
  Export_put32(head, data + 68);
  Export_put16(head + 4, 68);
  // Goals are read as signed and scales as unsigned, which is the range scaleDimension produces.
  int32_t fields[4] = {(int16_t)(head[28] | head[29] << 8), (int16_t)(head[30] | head[31] << 8),
                       head[32] | head[33] << 8, head[34] | head[35] << 8};
  err = getPictureSize(c->document, picture, fields);
  if (err != 0) return err;
  for (int i = 0; i < 4; i++) Export_put16(head + 28 + 2 * i, (uint32_t)fields[i]);
  err = Ole_stream_seekX(c->dataStream, 0, 2);
  if (err != 0) return err;
  // Taken after the seek to the end and before the write, as this is the offset the text will
  // refer to.
  uint32_t at = Ole_stream_tell(c->dataStream);
  err = Ole_stream_writeGeneric(c->dataStream, head, 68);
  uint8_t *buffer = err == 0 && data > 0 ? (uint8_t *)Pal_Mem_malloc(4096) : nullptr;
  if (err == 0 && data > 0 && buffer == nullptr) err = 1;
  // Copies in pieces of at most 4096 bytes, so a large picture never has to be in memory whole. A
  // short read counts as a failure.
  for (uint32_t done = 0; err == 0 && done < data;) {
    uint32_t n = data - done < 4096 ? data - done : 4096;
    err = Ole_stream_readBlockFrom(from, fcPic + cbHeader + done, n, &got, buffer);
    if (err == 0 && got != n) err = Ole_Err_EndOfStream;
    if (err == 0) err = Ole_stream_writeGeneric(c->dataStream, buffer, n);
    done += n;
  }
  Pal_Mem_free(buffer);
  // Stays 0 after a failed copy, even though some bytes may already be in the stream.
  if (err == 0) *to = at;
  return err;
}

// A picture not of the source: an inline Office drawing holding its image
// as PNG (JPEG when it came from a JPEG), written at the end of "Data".
int writeNewPicture(MSWord_ExportContext *c, Edr_Obj picture, uint32_t *to) {
  *to = 0;
  Edr *doc = c->document;
  int format = 0;
  Edr_Obj_getPictureFormat(doc, picture, &format);
  int jpeg = format == Image_Format_Jpeg;
  size_t imageLength = 0;
  uint8_t *image = nullptr;
  int err = jpeg ? Edr_Obj_pictureToJpeg(doc, picture, &imageLength, &image)
                 : Edr_Obj_pictureToPng(doc, picture, &imageLength, &image);
  if (err != 0) return err;
  // Keeps the 32-bit record lengths below, which add headers to the image length, from wrapping.
  if (imageLength > 0x7FFF0000u) {
    Pal_Mem_free(image);
    return 8;
  }
  const uint32_t image32 = (uint32_t)imageLength;
  // Properties: pib 20 (the store entry), pibFlags 2, 0x01FF 0x80000.
  uint8_t opt[18];
  Export_put16(opt, 0x4104), Export_put32(opt + 2, 20);
  Export_put16(opt + 6, 0x0106), Export_put32(opt + 8, 2);
  Export_put16(opt + 12, 0x01FF), Export_put32(opt + 14, 0x80000);
  const uint32_t blipLength = 17 + image32, bseLength = 36 + 8 + blipLength;
  // The shape's three children with their 8-byte headers: 16 + 26 + 12 = 54 bytes.
  const uint32_t spLength = 36 + sizeof opt - 8 + 8; // FSP 16, OPT header 8 + body, anchor 12
  // Everything in front of the image bytes, 199 in all, starting with the 68-byte picture header.
  // Zero-filled, since many fields are only skipped; n has to end at exactly this size.
  uint8_t b[68 + 8 + 16 + 8 + sizeof opt + 12 + 8 + 36 + 8 + 17] = {};
  uint32_t n = 68;
  // Writes an 8-byte record header at n and moves n to the record's body. The length must be known
  // beforehand, as nothing goes back to patch it.
  auto header = [&](uint32_t verInst, uint32_t type, uint32_t len) {
    Export_put16(b + n, verInst);
    Export_put16(b + n + 2, type);
    Export_put32(b + n + 4, len);
    n += 8;
  };
  header(0x000F, 0xF004, spLength);
  header(0x0002 | 75 << 4, 0xF00A, 8);
  Export_put32(b + n, 0x402), Export_put32(b + n + 4, 0x0A00), n += 8;
  header(0x0003 | 3 << 4, 0xF00B, sizeof opt);
  memcpy(b + n, opt, sizeof opt), n += sizeof opt;
  header(0, 0xF010, 4);
  n += 4;
  const uint32_t blipType = jpeg ? 5 : 6;
  header(0x0002 | blipType << 4, 0xF007, bseLength);
  b[n] = b[n + 1] = (uint8_t)blipType;
  Export_put16(b + n + 18, 0x00FF);
  // The size of the image record with its own header, which follows this 36-byte entry directly.
  Export_put32(b + n + 20, 8 + blipLength);
  n += 36;
  header(jpeg ? 0x46A << 4 : 0x6E0 << 4, jpeg ? 0xF01D : 0xF01E, blipLength);
  // The sixteen bytes before this one stay zero; the image bytes come right after it.
  b[n + 16] = 0xFF;
  n += 17;
  // The header: lcb, cbHeader 68, mm 100, the goal and scale.
  int32_t fields[4] = {0, 0, 0, 0};
  // Zero goals make getPictureSize start from the image's original size.
  getPictureSize(doc, picture, fields);
  // The length takes in the picture header, the drawing records and the image.
  Export_put32(b, n + image32);
  Export_put16(b + 4, 68);
  Export_put16(b + 6, 100);
  for (int i = 0; i < 4; i++) Export_put16(b + 28 + 2 * i, (uint32_t)fields[i]);
  err = Ole_stream_seekX(c->dataStream, 0, 2);
  uint32_t at = Ole_stream_tell(c->dataStream);
  if (err == 0) err = Ole_stream_writeGeneric(c->dataStream, b, n);
  if (err == 0 && image32 > 0) err = Ole_stream_writeGeneric(c->dataStream, image, image32);
  Pal_Mem_free(image);
  if (err == 0) *to = at;
  return err;
}

} // namespace

// Returns the modifiers for one picture mark, which the caller frees. A style naming a source
// picture gets the copy's offset, another style its object tag, and a picture without a style rule
// is written as new.
int MSWord_Export_Picture(MSWord_ExportContext *c, Edr_Obj picture, int index, uint8_t **out, uint32_t *length) {
  (void)index;
  *out = nullptr;
  *length = 0;
  Edr *doc = c->document;
  MSWord_ExportObjects *o = MSWord_Export_objects(c);
  if (o == nullptr) return 1;
  int32_t style = firstStyleOf(doc, picture);
  const Edr_StyleRule *rule = style != 0 ? MSWord_Export_findStyleRule(doc, style) : nullptr;
  int32_t source = 0, tag = 0;
  int err = 0;
  uint32_t fcPic = 0;
  // i finds any move of this source offset and so an existing copy; same finds one for this style
  // too. If styles 7 and 9 both name offset 100, the data is copied once and two moves are kept.
  if (rule != nullptr && ruleNumber(rule, Edr_StyleP_KeldaListImageId, &source)) {
    // A source picture: copied once, later references point at the copy.
    int32_t i = 0;
    while (i < o->moveCount && o->moves[i].from != (uint32_t)source) i++;
    int32_t same = i;
    while (same < o->moveCount && !(o->moves[same].from == (uint32_t)source && o->moves[same].styleId == style)) same++;
    if (i < o->moveCount) fcPic = o->moves[i].to;
    else err = copyPicture(c, picture, (uint32_t)source, &fcPic);
    if (err == 0 && same == o->moveCount) { // each rule naming it is moved after the save
      err = growTo(&o->moves, &o->moveCount, o->moveCount + 1);
      if (err == 0) o->moves[o->moveCount - 1] = {style, (uint32_t)source, fcPic};
    }
    if (err != 0) return err;
    c->fib.flags |= WordFib_fHasPic;
    return modifiers(fcPic, 0, 0, out, length);
  }
  if (rule != nullptr) { // an object without picture data
    // The tag takes the place of the picture offset, and stays 0 when the rule has none.
    ruleNumber(rule, Edr_StyleP_KeldaWordTagObj, &tag);
    return modifiers((uint32_t)tag, 1, 0, out, length);
  }
  err = writeNewPicture(c, picture, &fcPic);
  if (err != 0) return err;
  c->fib.flags |= WordFib_fHasPic;
  return modifiers(fcPic, 0, 0, out, length);
}

// Copies the field data at place once and gives the modifiers of its mark. mods needs room for 6 +
// 3 + 3 = 12 bytes; 3 are used when there is no data to point at.
int MSWord_Export_FieldData(MSWord_ExportContext *c, uint32_t place, uint8_t mods[12], uint32_t *length) {
  *length = 0;
  MSWord_ExportObjects *o = MSWord_Export_objects(c);
  if (o == nullptr) return 1;
  int32_t i = 0;
  while (i < o->dataMoveCount && o->dataMoves[i].from != place) i++;
  uint32_t to = 0;
  int kept = 0;
  if (i < o->dataMoveCount) {
    to = o->dataMoves[i].to;
    kept = 1;
  } else if (c->sourceData != nullptr) {
    // The data: its length, a header of 68 bytes, then what the field keeps.
    Ole_stream *from = c->sourceData;
    uint32_t size = Ole_stream_size(from), got = 0;
    uint8_t head[6] = {};
    int err = Ole_stream_readBlockFrom(from, place, 6, &got, head);
    uint32_t lcb = head[0] | head[1] << 8 | head[2] << 16 | (uint32_t)head[3] << 24;
    uint32_t cbHeader = head[4] | head[5] << 8;
    // Data that cannot be read or does not have this shape is not an error: kept stays 0 and the
    // mark goes out without a location. Only failures after this point end the call.
    if (err == 0 && got == 6 && cbHeader == 68 && lcb >= cbHeader && (uint64_t)place + lcb <= size) {
      err = Ole_stream_seekX(c->dataStream, 0, 2);
      if (err != 0) return err;
      to = Ole_stream_tell(c->dataStream);
      uint8_t buffer[4096];
      for (uint32_t done = 0; err == 0 && done < lcb;) {
        uint32_t n = lcb - done < sizeof buffer ? lcb - done : (uint32_t)sizeof buffer;
        err = Ole_stream_readBlockFrom(from, place + done, n, &got, buffer);
        if (err == 0 && got != n) err = Ole_Err_EndOfStream;
        if (err == 0) err = Ole_stream_writeGeneric(c->dataStream, buffer, n);
        done += n;
      }
      if (err != 0) return err;
      err = growTo(&o->dataMoves, &o->dataMoveCount, o->dataMoveCount + 1);
      if (err != 0) return err;
      // No style id, because field data is found again by its old offset inside field codes.
      o->dataMoves[o->dataMoveCount - 1] = {0, place, to};
      kept = 1;
    }
  }
  uint32_t n = 0;
  if (kept) {
    memcpy(mods, PicLocation, 2);
    Export_put32(mods + 2, to);
    n = 6;
    static const uint8_t FData[3] = {0x06, 0x08, 1};
    memcpy(mods + n, FData, 3), n += 3;
  }
  memcpy(mods + n, FSpec, 3), n += 3;
  *length = n;
  return 0;
}

// Gives the modifiers of an embedded object's mark. A group without a style or tag returns 0 with
// *out null, meaning there is nothing to add.
int MSWord_Export_Embedded_Obj(MSWord_ExportContext *c, Edr_Obj group, uint8_t **out, uint32_t *length) {
  *out = nullptr;
  *length = 0;
  int32_t style = firstStyleOf(c->document, group), tag = -1;
  if (style == 0) return 0;
  const Edr_StyleRule *rule = MSWord_Export_findStyleRule(c->document, style);
  if (rule == nullptr) return Word_Err_NoStyleRule;
  if (!ruleNumber(rule, Edr_StyleP_KeldaWordTagObj, &tag) || tag == -1) return 0;
  return modifiers((uint32_t)tag, 1, 1, out, length);
}

// ---- floating drawn objects.

int MSWord_ExpMgr_InlineGroupPic(MSWord_ExportContext *c, Edr_Obj group, const int32_t *styleIds, int32_t cp) {
  Edr *doc = c->document;
  MSWord_ExportObjects *o = MSWord_Export_objects(c);
  if (o == nullptr) return 1;
  int32_t spid = 0;
  int found = 0, any = 0;
  // The list ends at a 0 id. When several styles carry a shape id, the last one counts.
  for (const int32_t *id = styleIds; id != nullptr && *id != 0; id++) {
    const Edr_StyleRule *rule = MSWord_Export_findStyleRule(doc, *id);
    any |= rule != nullptr;
    if (rule != nullptr && ruleNumber(rule, Edr_StyleP_KeldaListImageId, &spid)) found = 1;
  }
  // No rule at all is an error, while rules without a shape id just mean this is not a floating
  // object of the source.
  if (!any) return Word_Err_NoStyleRule;
  if (!found) return 0;
  MSWord_ExportFSPA a = {};
  a.cp = cp;
  a.spid = spid;
  int wrapping = 0, sides = 0, vertical = 0, horizontal = 0;
  int32_t top = 0, left = 0, width = 0, height = 0;
  Edr_Obj_getPictureTextWrap(doc, group, &wrapping, &sides, nullptr);
  Edr_Obj_getPicturePosition(doc, group, &vertical, &horizontal, &top, &left);
  Edr_Obj_getPictureSize(doc, group, &width, &height);
  uint32_t wr = 3, wrk = 0, below = 0;
  // Other values, among them an unset 0 unless it is one of these, keep wr 3. Behind uses the same
  // 3 and differs by the below bit.
  switch (wrapping) {
  case Edr_StyleV_Square: wr = 2; break;
  case Edr_StyleV_Tight: wr = 4; break;
  case Edr_StyleV_Behind: wr = 3, below = 1; break;
  case Edr_StyleV_TopAndBottom: wr = 1; break;
  case Edr_StyleV_Through: wr = 5; break;
  default: break;
  }
  wrk = sides == Edr_StyleV_LeftSide ? 1 : sides == Edr_StyleV_RightSide ? 2 : sides == Edr_StyleV_LargestSide ? 3 : 0;
  uint32_t bx = horizontal == Edr_StyleV_Page ? 1 : horizontal == Edr_StyleV_Margin ? 0 : 2;
  uint32_t by = vertical == Edr_StyleV_Page ? 1 : vertical == Edr_StyleV_Margin ? 0 : 2;
  a.xaLeft = twipsOf(left);
  a.yaTop = twipsOf(top);
  // Right and bottom are sums of values already rounded, so the written width equals the rounded
  // width wherever the object lies.
  a.xaRight = a.xaLeft + twipsOf(width);
  a.yaBottom = a.yaTop + twipsOf(height);
  // Square wrapping on both sides, placed from the page both ways, gives 2 + 8 + 64 = 0x4A; in a
  // header bit 0 makes it 0x4B.
  a.flags = (uint16_t)(bx << 1 | by << 3 | wr << 5 | wrk << 9 | below << 14);
  int k = headerList(o);
  if (k) a.flags |= 1;
  if (growTo(&o->fspa[k], &o->fspaCount[k], o->fspaCount[k] + 1) != 0) return 1;
  o->fspa[k][o->fspaCount[k] - 1] = a;
  return 0;
}

// Writes the positions first, one more than there are records, then 26 bytes per record: two
// objects take 12 + 52 = 64 bytes. The list is expected in rising cp order, since it is written as
// given.
int MSWord_exportFSPATable(Ole_stream *stream, const MSWord_ExportFSPA *list, int32_t count, int32_t lastCp,
                           uint32_t *fc, uint32_t *lcb) {
  *fc = *lcb = 0;
  if (count <= 0) return 0;
  size_t size = 4 * ((size_t)count + 1) + 26 * (size_t)count;
  uint8_t *b = (uint8_t *)Pal_Mem_calloc(1, size);
  if (b == nullptr) return 1;
  for (int32_t i = 0; i < count; i++) Export_put32(b + 4 * i, (uint32_t)list[i].cp);
  Export_put32(b + 4 * count, (uint32_t)lastCp);
  for (int32_t i = 0; i < count; i++) {
    uint8_t *e = b + 4 * ((size_t)count + 1) + 26 * (size_t)i;
    Export_put32(e, (uint32_t)list[i].spid);
    Export_put32(e + 4, (uint32_t)list[i].xaLeft);
    Export_put32(e + 8, (uint32_t)list[i].yaTop);
    Export_put32(e + 12, (uint32_t)list[i].xaRight);
    Export_put32(e + 16, (uint32_t)list[i].yaBottom);
    // The last four bytes of each record stay zero from calloc.
    Export_put16(e + 20, list[i].flags);
  }
  int err = Export_writeTable(stream, b, (uint32_t)size, fc, lcb);
  Pal_Mem_free(b);
  return err;
}

// Carries the source's drawing data over to the output when at least one floating object was
// gathered; otherwise the table entry stays empty.
int MSWord_exportEscherInfo(MSWord_ExportContext *c) {
  WordFcLcb *pair = &c->fib.pair[WordFib_DggInfo];
  pair->fc = pair->lcb = 0;
  MSWord_ExportObjects *o = c->objects;
  if (o == nullptr || (o->fspaCount[0] == 0 && o->fspaCount[1] == 0)) return 0;
  // A Word 6/95 source (whose table stream is its WordDocument stream) has
  // no drawing group.
  if (c->source == nullptr || c->sourceTable == nullptr || c->sourceTable == c->sourceWord) return 0;
  uint8_t b[8];
  uint32_t got = 0;
  // These eight bytes of the source's header are the offset and length of its drawing data in its
  // table stream.
  int err = Ole_stream_readBlockFrom(c->sourceWord, 554, 8, &got, b);
  if (err != 0 || got != 8) return err != 0 ? err : Ole_Err_EndOfStream;
  uint32_t fc = b[0] | b[1] << 8 | b[2] << 16 | (uint32_t)b[3] << 24;
  uint32_t lcb = b[4] | b[5] << 8 | b[6] << 16 | (uint32_t)b[7] << 24;
  if (lcb == 0) return 0;
  if ((uint64_t)fc + lcb > Ole_stream_size(c->sourceTable)) return Ole_Err_EndOfStream;
  // Both outputs are moved to their ends first, since the drawing data is written to the two
  // streams and must not overwrite earlier content.
  err = Ole_stream_seekX(c->tableStream, 0, 2);
  if (err == 0) err = Ole_stream_seekX(c->wordStream, 0, 2);
  if (err != 0) return err;
  uint32_t start = Ole_stream_tell(c->tableStream);
  err = Escher_saveMSWordPicture(c->sourceWord, c->sourceTable, c->wordStream, c->tableStream, fc, lcb);
  if (err != 0) return err;
  pair->fc = start;
  // The length is how far the table stream advanced; what went to the other stream is not part of
  // it.
  pair->lcb = Ole_stream_tell(c->tableStream) - start;
  return 0;
}

// ---- text boxes.

int MSWord_ExpMgr_insertTxbxObj(MSWord_ExportContext *c, Edr_Obj textbox) {
  Edr *doc = c->document;
  MSWord_ExportObjects *o = MSWord_Export_objects(c);
  if (o == nullptr) return 1;
  int32_t style = firstStyleOf(doc, textbox), v = 0;
  const Edr_StyleRule *rule = style != 0 ? MSWord_Export_findStyleRule(doc, style) : nullptr;
  if (rule == nullptr) return Word_Err_NoStyleRule;
  if (!ruleNumber(rule, Edr_StyleP_KeldaWordTextId, &v)) return 0;
  // The number is the upper half of the text id: 0x00030000 is box 3, kept in slot 2.
  int32_t number = (int32_t)((uint32_t)v >> 16);
  if (number < 1 || number > 0x7FFF) return 0; // not a text-box number
  int k = headerList(o);
  // Two boxes with one number would share a story, so the second is refused.
  if (number <= o->textboxCount[k] && o->textboxes[k][number - 1] != nullptr) return Word_Err_TextboxTaken;
  // Boxes may arrive in any order; slots skipped on the way are null until filled.
  if (growTo(&o->textboxes[k], &o->textboxCount[k], number) != 0) return 1;
  return Edr_Obj_claimHandle(doc, textbox, &o->textboxes[k][number - 1]);
}

// Stores a copy of the record in its number's slot, replacing what was there. A number out of
// range is ignored without an error.
int insertTXBXS(MSWord_ExportContext *c, int32_t number, const MSWord_ExportTXBXS *record) {
  MSWord_ExportObjects *o = MSWord_Export_objects(c);
  if (o == nullptr) return 1;
  if (number < 1 || number > 0x7FFF) return 0;
  int k = headerList(o);
  if (growTo(&o->txbxs[k], &o->txbxsCount[k], number) != 0) return 1;
  o->txbxs[k][number - 1] = *record;
  return 0;
}

// Adds the record of a real text box whose text ends at limitCp. A box without a text id adds
// nothing.
int MSWord_ExpMgr_appendTXBXS(MSWord_ExportContext *c, Edr_Obj textbox, int32_t limitCp) {
  Edr *doc = c->document;
  int32_t style = firstStyleOf(doc, textbox), txid = 0, lid = 0;
  const Edr_StyleRule *rule = style != 0 ? MSWord_Export_findStyleRule(doc, style) : nullptr;
  if (rule == nullptr) return Word_Err_NoStyleRule;
  ruleNumber(rule, Edr_StyleP_KeldaWordTextId, &txid);
  ruleNumber(rule, Edr_StyleP_KeldaListImageId, &lid);
  if (txid == 0) return 0;
  MSWord_ExportTXBXS r = {1, 0, 0, 0, lid, 0, limitCp};
  return insertTXBXS(c, (int32_t)((uint32_t)txid >> 16), &r);
}

// Fills the slot of a number that has no text box, so that the records still match the numbers.
int MSWord_ExpMgr_DummyTXBXS(MSWord_ExportContext *c, int32_t limitCp, int32_t number, int32_t iNextReuse,
                             int32_t cReusable) {
  MSWord_ExportTXBXS r = {iNextReuse, cReusable, 1, 0, 0, 0, limitCp};
  return insertTXBXS(c, number, &r);
}

namespace {

// The cps of a text-box table: 0, each record's limit, the last cp.
int txbxTable(Ole_stream *stream, const MSWord_ExportTXBXS *records, int32_t count, int32_t lastCp, int bkd,
              uint32_t *fc, uint32_t *lcb) {
  *fc = *lcb = 0;
  if (count <= 0) return 0;
  // There is one closing record more than count, and one cp more than records. Two boxes take 16 +
  // 66 = 82 bytes, or 16 + 18 = 34 with bkd.
  const size_t entry = bkd ? 6 : 22, size = 4 * ((size_t)count + 2) + entry * ((size_t)count + 1);
  uint8_t *b = (uint8_t *)Pal_Mem_calloc(1, size);
  if (b == nullptr) return 1;
  // Written from the second cp on; the first stays 0 from calloc, and each limit is also the start
  // of the next box's text.
  for (int32_t i = 0; i < count; i++) Export_put32(b + 4 * (i + 1), (uint32_t)records[i].limitCp);
  Export_put32(b + 4 * (count + 1), (uint32_t)lastCp);
  uint8_t *e = b + 4 * ((size_t)count + 2);
  for (int32_t i = 0; i <= count; i++, e += entry) {
    if (bkd) {
      // Each break names its box by index from 0; the closing one has 0xFFFF.
      Export_put16(e, i < count ? (uint32_t)i : 0xFFFF);
      continue;
    }
    if (i == count) {
      // The closing record has only this word set, the rest being zero.
      Export_put32(e, 0xFFFFFFFFu);
      continue;
    }
    const MSWord_ExportTXBXS *r = &records[i];
    Export_put32(e, (uint32_t)r->iNextReuse);
    Export_put32(e + 4, (uint32_t)r->cReusable);
    Export_put16(e + 8, (uint16_t)r->fReusable);
    Export_put32(e + 10, 0xFFFFFFFFu);
    Export_put32(e + 14, (uint32_t)r->lid);
    Export_put32(e + 18, (uint32_t)r->txidUndo);
  }
  int err = Export_writeTable(stream, b, (uint32_t)size, fc, lcb);
  Pal_Mem_free(b);
  return err;
}

} // namespace

// The text-box records themselves; MSWord_exportTxbxBkdTable writes the matching breaks and should
// get the same records and cps.
int MSWord_exportTXBXSTable(Ole_stream *stream, const MSWord_ExportTXBXS *records, int32_t count, int32_t lastCp,
                            uint32_t *fc, uint32_t *lcb) {
  return txbxTable(stream, records, count, lastCp, 0, fc, lcb);
}

int MSWord_exportTxbxBkdTable(Ole_stream *stream, const MSWord_ExportTXBXS *records, int32_t count, int32_t lastCp,
                              uint32_t *fc, uint32_t *lcb) {
  return txbxTable(stream, records, count, lastCp, 1, fc, lcb);
}

// ---- after a save over the source.

namespace {

// A field code's data marks pointed at the data's copy.
int moveFieldData(Edr_Style_Property *p, int isLast, void *data, int *stop) {
  (void)isLast;
  (void)stop;
  const MSWord_ExportObjects *o = (const MSWord_ExportObjects *)data;
  if (Edr_Style_getPropertyType(p) != Edr_StyleP_KeldaWordFieldCode) return 0;
  uint16_t *code = Edr_Style_getPropertyString(p); // a copy
  if (code == nullptr) return 0;
  int32_t n = 0;
  while (code[n] != 0) n++;
  int moved = 0;
  // Compares the offset read from the code, not the one just stored, so a mark moves at most once
  // per pass.
  for (int32_t i = 0; i < n; i++) {
    uint32_t place = 0;
    if (MSWord_FieldData_units(code, i, n, &place) == 0) continue;
    for (int32_t k = 0; k < o->dataMoveCount; k++)
      if (o->dataMoves[k].from == place) {
        // The mark's first unit stays; the offset's units after it are overwritten in place, so
        // the code keeps its length.
        MSWord_FieldData_put(code + i + 1, o->dataMoves[k].to);
        moved = 1;
        break;
      }
    // Skips the rest of the mark, less the one unit the loop adds itself.
    i += MSWord_FieldData_Length - 1;
  }
  if (!moved) {
    Pal_Mem_free(code);
    return 0;
  }
  // The old string is dropped before the property is set again with the edited copy.
  Edr_Style_destroyProperty(p);
  Edr_Style_setPropertyString(p, Edr_StyleP_KeldaWordFieldCode, code, n);
  return 0;
}

} // namespace

// Brings the open document into line with the file just written: styles and field codes holding
// offsets into the old "Data" stream get the new ones. Run it once, after the save, as the old
// offsets are needed until then.
int MSWord_Export_applyPictureMoves(Edr *doc, const MSWord_ExportObjects *o) {
  if (o == nullptr || (o->moveCount == 0 && o->dataMoveCount == 0)) return 0;
  Edr_StyleSheet *sheet = MSWord_Export_firstSheet(doc);
  if (sheet == nullptr) return 0;
  // The document is locked before its sheet and unlocked after it. Without the lock nothing
  // changes and the error is returned.
  int err = Edr_writeLockDocument(doc);
  if (err == 0) {
    Edr_StyleSheet_lock(sheet);
    for (Edr_StyleRule *r = Edr_StyleSheet_firstRule(sheet); r != nullptr; r = Edr_StyleSheet_nextRule(sheet, r)) {
      int32_t selector = Edr_StyleRule_getSimpleSelector(r);
      if (o->dataMoveCount > 0) Edr_StyleRule_foreachProperty(r, moveFieldData, (void *)o);
      for (int32_t i = 0; i < o->moveCount; i++) {
        if (o->moves[i].styleId != selector) continue;
        Edr_Style_Property *p = Edr_StyleRule_getProperty(r, Edr_StyleP_KeldaListImageId);
        // Changes the number only while it still equals the recorded old offset, so any other
        // value is left alone.
        if (p != nullptr && (uint32_t)Edr_Style_getPropertyNumber(p) == o->moves[i].from)
          Edr_Style_setPropertyNumber(p, Edr_StyleP_KeldaListImageId, (int32_t)o->moves[i].to);
      }
    }
    Edr_StyleSheet_unlock(sheet);
    Edr_writeUnlockDocument(doc);
  }
  // Drops the reference taken by MSWord_Export_firstSheet, also when the lock failed.
  Edr_StyleSheet_destroy(sheet);
  return err;
}
