// The font table as written: the reader's fonts first, so that every font
// index of the source stays valid, then the fonts styles and runs add.
#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/word/export/word_export_internal.h"

// Finds or adds fonts by name and writes the whole list as the document's font table.
// MSWord_Export_appendFontList hands out indexes into the array held by data and grows it for a
// new name, so fonts have to be added before MSWord_exportFontInfo packs the array in index order.
// Each entry passes through packFfn into one buffer, which Export_writeTable puts at the stream's
// position while reporting offset and length.
int MSWord_Export_appendFontList(Export_PrivData *data, const uint16_t *name, int32_t *index) {
  *index = 0;
  if (data == nullptr || name == nullptr) return 8;
  for (int32_t i = 0; i < data->fontCount; i++) {
    if (data->fonts[i].name != nullptr && ustrcmp(data->fonts[i].name, name) == 0) {
      *index = i;
      return 0;
    }
  }
  Export_PrivDataFont *grown =
      (Export_PrivDataFont *)Pal_Mem_realloc(data->fonts, sizeof(Export_PrivDataFont) * ((size_t)data->fontCount + 1));
  if (grown == nullptr) return 1;
  data->fonts = grown;
  Export_PrivDataFont *f = &grown[data->fontCount];
  memset(f, 0, sizeof *f);
  f->flags = 4; // TrueType
  f->wWeight = 400;
  *index = data->fontCount++;
  // The entry is already counted here, so after a failed copy it stays in the list with a null
  // name, which packFfn writes as an empty one.
  f->name = ustrdup(name);
  return f->name == nullptr ? 1 : 0;
}

namespace {

// The FFN of one font into out (Export_MaxFfn bytes); its length. Names are
// cut so that the FFN stays within what a reader takes.
uint32_t packFfn(const Export_PrivDataFont *f, uint8_t *out) {
  const uint16_t *name = f->name;
  uint32_t total = name != nullptr ? (uint32_t)ustrlen(name) : 0, n = 0;
  while (n < total && name[n] != ',') n++;
  const uint16_t *alt = n < total ? name + n + 1 : nullptr;
  uint32_t a = alt != nullptr ? total - n - 1 : 0;
  const uint32_t units = (Export_MaxFfn - 40) / 2; // name, alternative and their NULs
  if (n > units - 1) n = units - 1;
  if (alt != nullptr && (a == 0 || n + 1 + a + 1 > units)) a = n + 2 < units ? units - n - 2 : 0;
  if (a == 0) alt = nullptr;
  // "Arial,Helv" gives n 5 and a 4, so 40 + 12 + 10 = 62 bytes; out[0] then holds 61 and out[5]
  // holds 6, the unit at which the alternative starts.
  uint32_t length = 40 + 2 * (n + 1) + (alt != nullptr ? 2 * (a + 1) : 0);
  memset(out, 0, length);
  out[0] = (uint8_t)(length - 1);
  out[1] = (uint8_t)((f->flags & 7) | ((f->flags >> 3) & 7) << 4);
  Export_put16(out + 2, f->wWeight);
  out[4] = f->chs;
  out[5] = (uint8_t)(alt != nullptr ? n + 1 : 0);
  memcpy(out + 6, f->panose, 10);
  for (int k = 0; k < 6; k++) Export_put32(out + 16 + 4 * k, f->fs[k]);
  uint8_t *p = out + 40;
  for (uint32_t i = 0; i < n; i++, p += 2) Export_put16(p, name[i]);
  // Steps over the name's NUL, already zero from the memset.
  p += 2;
  for (uint32_t i = 0; i < a; i++, p += 2) Export_put16(p, alt[i]);
  return length;
}

} // namespace

int MSWord_exportFontInfo(MSWord_ExportContext *context) {
  Export_PrivData *data = context->privData;
  WordFcLcb *pair = &context->fib.pair[WordFib_SttbfFfn];
  if (data == nullptr || data->fontCount == 0) return 0;
  // An upper bound; at ends at the bytes really packed.
  size_t size = 4 + (size_t)data->fontCount * Export_MaxFfn;
  uint8_t *bytes = (uint8_t *)Pal_Mem_malloc(size);
  if (bytes == nullptr) return 1;
  Export_put32(bytes, (uint32_t)data->fontCount);
  uint32_t at = 4;
  for (int32_t i = 0; i < data->fontCount; i++) at += packFfn(&data->fonts[i], bytes + at);
  int err = Export_writeTable(context->tableStream, bytes, at, &pair->fc, &pair->lcb);
  Pal_Mem_free(bytes);
  return err;
}

int Export_writeTable(Ole_stream *stream, const uint8_t *bytes, uint32_t length, uint32_t *fc, uint32_t *lcb) {
  if (fc != nullptr) *fc = Ole_stream_tell(stream);
  // Stays 0 when the write fails, so a failed table reads as empty.
  if (lcb != nullptr) *lcb = 0;
  int err = length > 0 ? Ole_stream_writeGeneric(stream, bytes, length) : 0;
  if (err == 0 && lcb != nullptr) *lcb = length;
  return err;
}
