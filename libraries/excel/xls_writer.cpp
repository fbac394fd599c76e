#include "libraries/excel/xls_writer.h"
#include "libraries/excel/xls_reader.h"
#include "libraries/excel/xls_bytes.h"

#include <string.h>

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/excel/cell_format.h"
#include "libraries/excel/compact_table.h"
#include "libraries/excel/workbook.h"
#include "libraries/excel/xls_chart.h"
#include "libraries/excel/xls_drawing.h"
#include "libraries/files/file.h"
#include "libraries/files/file_utils.h"
#include "libraries/files/url.h"
#include "libraries/excel/formula_list.h"
#include "libraries/formula/ssheet_bytecode.h"
#include "libraries/formula/ssheet_style.h"
#include "libraries/formula/ssheet_translate.h"
#include "libraries/formula/ssheet_utils.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/strings/containers/arraylist.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"
#include "libraries/drawing/escher/escher_drawing.h"
#include "libraries/drawing/escher/escher_properties.h"
#include "libraries/drawing/escher/escher_stream.h"
#include "libraries/streams/ole/ole.h"
#include "libraries/excel/excel_seams.h"

namespace {

constexpr uint32_t BufferSize = 8224;
constexpr uint16_t RecordContinue = 0x003C;
constexpr uint32_t MaximumStorageDepth = 32;
constexpr int InjectedError = Ole_Err_Access;

// 1 (and the seam cleared) when a test asked the next save of ctx's engine
// to fail at where.
bool injectedAt(Kelda_Context *ctx, int where) {
  Excel_Seams *seams = Excel_seams(ctx);
  if (seams == nullptr || seams->injectedSave != where) return false;
  seams->injectedSave = 0;
  return true;
}

void put16(uint8_t *p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
void put32(uint8_t *p, uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}

struct SaveSheet {
  uint32_t boundsheetPosition;
  uint8_t visibility; // 0 visible, 1 hidden, 2 very hidden
  int selected;
  CompactTable_Worksheet *record;
  CompactTable *table;
};

struct Fixup {
  int kind; // 0 a kept record's body, 1 its block, 2 its block's length, 3 a position held elsewhere, 4 a
            // chart's (64-bit)
  void *target;
  uint32_t position;
  Fixup *next;
};

// A FORMULA kept from the source, by its cell.
struct KeptFormula {
  uint32_t row, column;
  CompactTable_Record *record;
  int written;
};

struct Save {
  Kelda_Context *ctx;
  Edr *doc;
  CompactTable_Workbook *wb;
  Ole_docFile *out;
  Ole_stream *stream;
  Ole_docFile *source;
  Ole_stream *sourceStream;
  uint8_t *buffer;
  SaveSheet *sheets;
  uint32_t sheetCount;
  Fixup *fixups;
  int overOriginal;
  // The worksheet being written.
  uint32_t indexPosition, indexSize, indexCursor;
  uint8_t *indexData;
  uint32_t defaultRowTwips;
  KeptFormula *formulas;
  uint32_t formulaCount;
};

uint32_t tell(Save *s) { return Ole_stream_tell(s->stream); }

int writeBytes(Save *s, const void *data, uint32_t length) {
  if (injectedAt(s->ctx, 2)) {
    return InjectedError;
  }
  return length == 0 ? 0 : Ole_stream_writeGeneric(s->stream, data, length);
}

int writeRecord(Save *s, uint16_t type, const void *data, uint32_t length) {
  uint8_t h[4];
  put16(h, type);
  put16(h + 2, length);
  int err = writeBytes(s, h, 4);
  if (err == 0 && length > 0) err = writeBytes(s, data, length);
  return err;
}

int writeBigRecord(Save *s, uint16_t type, const uint8_t *data, uint32_t length) {
  int err = writeRecord(s, type, data, length < BufferSize ? length : BufferSize);
  for (uint32_t at = BufferSize; err == 0 && at < length; at += BufferSize)
    err = writeRecord(s, RecordContinue, data + at, length - at < BufferSize ? length - at : BufferSize);
  return err;
}

int readSource(Save *s, uint32_t position, uint8_t *into, uint32_t length) {
  if (s->sourceStream == nullptr) return 8;
  int err = Ole_stream_seek(s->sourceStream, position, 0);
  if (err == 0 && length > 0) err = Ole_stream_readGeneric(s->sourceStream, into, length);
  return err;
}

int copyRecord(Save *s, uint16_t type, uint32_t length, uint32_t position) {
  if (length > BufferSize) return 14;
  int err = readSource(s, position, s->buffer, length);
  return err != 0 ? err : writeRecord(s, type, s->buffer, length);
}

int copyBlock(Save *s, uint32_t position, uint32_t length) {
  if (position == 0 || length == 0) return 0;
  if (s->sourceStream == nullptr) return 8;
  for (uint32_t done = 0; done < length;) {
    uint32_t n = length - done < BufferSize ? length - done : BufferSize;
    int err = readSource(s, position + done, s->buffer, n);
    if (err == 0) err = writeBytes(s, s->buffer, n);
    if (err != 0) return err;
    done += n;
  }
  return 0;
}

int addOffset(Save *s, int kind, void *target, uint32_t position) {
  if (s == nullptr || target == nullptr) return 16;
  if (!s->overOriginal) return 0;
  auto *f = (Fixup *)Pal_Mem_malloc(sizeof(Fixup));
  if (f == nullptr) return 1;
  *f = {kind, target, position, s->fixups};
  s->fixups = f;
  return 0;
}

// A kept record with its block, the fix-ups of both recorded.
int copyKept(Save *s, CompactTable_Record *r) {
  int err = addOffset(s, 0, r, tell(s) + 4);
  if (err == 0) err = copyRecord(s, r->type, r->length, r->offset);
  if (err == 0 && CompactTable_Record_getBlockLength(r) != 0) {
    err = addOffset(s, 1, r, tell(s));
    if (err == 0) err = copyBlock(s, CompactTable_Record_getBlockOffset(r), CompactTable_Record_getBlockLength(r));
  }
  return err;
}

/* ---- charts ---- */

int chartRead(void *user, uint32_t position, uint8_t *bytes, uint32_t length) {
  return readSource((Save *)user, position, bytes, length);
}
int chartWrite(void *user, uint16_t type, const uint8_t *body, uint32_t length) {
  return writeRecord((Save *)user, type, body, length);
}
uint32_t chartTell(void *user) { return tell((Save *)user); }
int chartRelocate(void *user, int64_t *target, uint32_t position) { return addOffset((Save *)user, 4, target, position); }

// Copies the source records in [start, end), each embedded chart (a BOF of
// type 0x20 and its substream) written from the document's chart.
int copyBiffBlock(Save *s, uint32_t start, uint32_t end) {
  const Excel_ChartOutput out = {s, chartRead, chartWrite, chartTell, chartRelocate};
  for (uint32_t at = start; at < end;) {
    uint8_t h[4];
    if (end - at < 4) return 8;
    int err = readSource(s, at, h, 4);
    uint32_t length = Xls_le16(h + 2);
    if (err == 0 && (length > BufferSize || end - at - 4 < length)) err = 8;
    if (err == 0) err = copyRecord(s, Xls_le16(h), length, at + 4);
    if (err != 0) return err;
    at += 4 + length;
    if (Xls_le16(h) == 0x0809 && length >= 4 && Xls_le16(s->buffer + 2) == 0x0020)
      err = writeChart(s->doc, s->wb, at, end, &out, &at);
    if (err != 0) return err;
  }
  return 0;
}

// A kept record with its block, charts in the block written from the
// document (a chart sheet's kept BOF holds its substream as the block).
int copyKeptWithCharts(Save *s, CompactTable_Record *r) {
  int err = addOffset(s, 0, r, tell(s) + 4);
  if (err == 0) err = copyRecord(s, r->type, r->length, r->offset);
  uint32_t from = CompactTable_Record_getBlockOffset(r), length = CompactTable_Record_getBlockLength(r);
  if (err != 0 || length == 0) return err;
  uint32_t newStart = tell(s);
  err = addOffset(s, 1, r, newStart);
  if (err == 0 && r->type == 0x0809) {
    const Excel_ChartOutput out = {s, chartRead, chartWrite, chartTell, chartRelocate};
    uint32_t end = 0;
    err = writeChart(s->doc, s->wb, from, from + length, &out, &end);
  } else if (err == 0) {
    err = copyBiffBlock(s, from, from + length);
  }
  if (err == 0 && tell(s) - newStart != length) err = addOffset(s, 2, r, tell(s) - newStart);
  return err;
}

/* ---- strings ---- */

// The string form: a flags byte (0x01 for 16-bit characters, 0x08 when
// runs follow), the run count when there are runs, then the characters.
// The bytes written, or 0 when they do not fit before end.
uint32_t encodeString(uint8_t *at, const uint8_t *end, const uint16_t *chars, uint32_t count, uint32_t runs) {
  int wide = 0;
  for (uint32_t i = 0; i < count; i++)
    if (chars[i] > 255) wide = 1;
  uint64_t need = 1 + (runs > 0 ? 2 : 0) + (uint64_t)count * (wide ? 2 : 1);
  if (need > (uint64_t)(end - at)) return 0;
  uint8_t *p = at;
  *p++ = (uint8_t)((wide ? 0x01 : 0) | (runs > 0 ? 0x08 : 0));
  if (runs > 0) put16(p, runs), p += 2;
  for (uint32_t i = 0; i < count; i++) {
    if (wide)
      put16(p, chars[i]), p += 2;
    else
      *p++ = (uint8_t)chars[i];
  }
  return (uint32_t)(p - at);
}

/* ---- workbook globals ---- */

int bof(Save *s, uint16_t type) {
  uint8_t b[16];
  put16(b, 0x0600);
  put16(b + 2, type);
  put16(b + 4, 3515);
  put16(b + 6, 1996);
  put32(b + 8, 0);
  put32(b + 12, 0);
  return writeRecord(s, 0x0809, b, 16);
}

int eof(Save *s) { return writeRecord(s, 0x000A, nullptr, 0); }

int fontRecord(Save *s, uint32_t height, uint32_t flags, uint32_t colour, uint32_t weight, uint32_t script,
               uint32_t underline, const uint16_t *name) {
  uint8_t *b = s->buffer;
  memset(b, 0, 16);
  put16(b, height);
  put16(b + 2, flags);
  put16(b + 4, colour);
  put16(b + 6, weight);
  put16(b + 8, script);
  b[10] = (uint8_t)underline;
  b[12] = 1;
  uint32_t count = name != nullptr ? (uint32_t)ustrlen(name) : 0;
  if (count > 255) count = 255;
  b[14] = (uint8_t)count;
  uint32_t n = encodeString(b + 15, b + BufferSize, name != nullptr ? name : (const uint16_t *)u"", count, 0);
  return n == 0 ? 14 : writeRecord(s, 0x0031, b, 15 + n);
}

// A FONT record made from a font style rule (fonts added by edits).
int fontFromRule(Save *s, const Edr_StyleRule *rule) {
  uint32_t height = 200, weight = 400, flags = 0, colour = 0, script = 0, underline = 0;
  const Edr_Style_Property *p = Edr_StyleRule_getProperty(rule, Edr_StyleP_FontSize);
  if (p != nullptr) height = (uint32_t)(((int64_t)Edr_Style_getPropertyLength(p) * 1440 + 0x8000) >> 16);
  int w = Edr_StyleRule_getPropertyValue(rule, Edr_StyleP_FontWeight);
  if (w >= Edr_StyleV_W100 && w <= Edr_StyleV_W900 && w != Edr_StyleV_W400)
    weight = 100u * (uint32_t)(w - Edr_StyleV_W100 + 1);
  else if (w == Edr_StyleV_Bold || w == Edr_StyleV_Bolder)
    weight = 700; // bold set by an edit
  if (weight >= 500) flags |= 0x0001;
  if (Edr_StyleRule_getPropertyValue(rule, Edr_StyleP_FontStyle) == Edr_StyleV_Italic) flags |= 0x0002;
  if (Edr_StyleRule_getPropertyValue(rule, Edr_StyleP_TextDecoration) == Edr_StyleV_LineThrough) flags |= 0x0008;
  p = Edr_StyleRule_getProperty(rule, Edr_StyleP_Color);
  if (p != nullptr && Edr_Style_getPropertyValue(p) == Edr_StyleV__Color) {
    const uint8_t *rgba = Edr_Style_getPropertyColor(p);
    colour = (uint32_t)SSheet_Palette_getIcvFromColor(&s->wb->palette[0][0],
                                                      rgba[0] | (uint32_t)rgba[1] << 8 | (uint32_t)rgba[2] << 16);
  }
  switch (Edr_StyleRule_getPropertyValue(rule, Edr_StyleP_VerticalAlign)) {
  case Edr_StyleV_Super: script = 1; break;
  case Edr_StyleV_Sub: script = 2; break;
  default: break;
  }
  switch (Edr_StyleRule_getPropertyValue(rule, Edr_StyleP_KeldaUnderlineType)) {
  case Edr_StyleV_Underline: underline = 1; break;
  case Edr_StyleV_Double: underline = 2; break;
  default: break;
  }
  uint16_t *name = nullptr;
  p = Edr_StyleRule_getProperty(rule, Edr_StyleP_FontFamily);
  if (p != nullptr) name = Edr_Style_getPropertyString(p);
  int err = fontRecord(s, height, flags, colour, weight, script, underline, name);
  Pal_Mem_free(name);
  return err;
}

// The source's FONT records stand for the fonts it had; fonts added since
// are made from their rules.
int writeFonts(Save *s, int *done) {
  *done = 1;
  uint32_t copied = 0;
  for (CompactTable_Record *r = s->wb->keptFirst; r != nullptr; r = r->next) {
    if (r->type != 0x0031 && r->type != 0x0231) continue;
    int err = copyKept(s, r);
    if (err != 0) return err;
    copied++;
  }
  for (uint32_t i = copied; i < s->wb->fontRuleCount; i++) {
    if (s->wb->fontRules[i] == nullptr) continue;
    int err = fontFromRule(s, s->wb->fontRules[i]);
    if (err != 0) return err;
    copied++;
  }
  // A workbook made in code may have no fonts: every XF's font is then the
  // default one (the file has no font 4, hence one record less above it).
  uint32_t needed = 5;
  for (uint32_t i = 0; i < s->wb->xfCount; i++)
    if (s->wb->xfs[i].font >= needed) needed = s->wb->xfs[i].font;
  for (uint32_t i = copied == 0 ? 0 : needed; i < needed; i++) {
    int err = fontRecord(s, 200, 0, 0x7FFF, 400, 0, 0, (const uint16_t *)u"Arial");
    if (err != 0) return err;
  }
  return 0;
}

// The source's FORMAT records as they were; formats added since from the
// model. The locale's date formats 14 and 22 are never written.
int writeFormats(Save *s, int *done) {
  *done = 1;
  uint8_t *stored = (uint8_t *)Pal_Mem_calloc(s->wb->formatCount > 0 ? s->wb->formatCount : 1, 1);
  if (stored == nullptr) return 1;
  int err = 0;
  for (CompactTable_Record *r = s->wb->keptFirst; r != nullptr && err == 0; r = r->next) {
    if (r->type != 0x041E || r->length < 2 || r->offset == 0) continue;
    uint8_t b[2];
    err = readSource(s, r->offset, b, 2);
    if (err == 0 && Xls_le16(b) < s->wb->formatCount) stored[Xls_le16(b)] = 1;
    if (err != 0) break;
    // A record left out names nothing in the new file.
    err = Xls_le16(b) != 14 && Xls_le16(b) != 22 ? copyKept(s, r) : addOffset(s, 0, r, 0);
  }
  for (uint32_t i = 164; i < s->wb->formatCount && err == 0; i++) {
    const uint16_t *code = s->wb->formats[i];
    if (code == nullptr || code[0] == 0 || stored[i]) continue;
    uint32_t count = (uint32_t)ustrlen(code);
    if (count > 0xFFFF) {
      err = 14;
      break;
    }
    put16(s->buffer, i);
    put16(s->buffer + 2, count);
    uint32_t n = encodeString(s->buffer + 4, s->buffer + BufferSize, code, count, 0);
    err = n == 0 ? 14 : writeRecord(s, 0x041E, s->buffer, 4 + n);
  }
  Pal_Mem_free(stored);
  return err;
}

uint32_t icv(uint8_t slot) { return slot < 56 ? slot + 8u : 0u; }

// The file's fill pattern of a model pattern kind.
const uint8_t mapPattern[32] = {0, 1, 3, 2, 4, 17, 18, 5, 6, 8, 7, 9, 10, 11, 12, 13, 14, 15, 16};

int xf(Save *s, CompactTable_XF *x) {
  uint8_t b[20] = {};
  put16(b, x->font);
  put16(b + 2, x->ifmt);
  uint32_t type = (x->editFlags & 3) | ((x->editFlags & 4) << 1) | (x->style ? 4 : 0) | ((uint32_t)x->parent << 4);
  put16(b + 4, type);
  put16(b + 6, x->grbit2);
  b[8] = (uint8_t)((x->cIndent & 0x0F) | (x->order & 0xC0));
  b[9] = x->style ? 0xFF : 0x00;
  const uint32_t *st = x->borderStyle;
  const uint8_t *bi = x->borderIndex;
  uint32_t up = st[CompactTable_Border_DiagonalUp], down = st[CompactTable_Border_DiagonalDown];
  uint32_t lines = (st[CompactTable_Border_Left] & 15) | (st[CompactTable_Border_Right] & 15) << 4 |
                   (st[CompactTable_Border_Top] & 15) << 8 | (st[CompactTable_Border_Bottom] & 15) << 12 |
                   (icv(bi[CompactTable_Border_Left]) & 0x7F) << 16 | (icv(bi[CompactTable_Border_Right]) & 0x7F) << 23 |
                   (down != 0 ? 1u << 30 : 0) | (up != 0 ? 1u << 31 : 0);
  uint32_t fls = x->fls & 31;
  // A solid fill in a colour of its own cannot be written: the XF loses it.
  if (fls == 1 && x->icvFore == CompactTable_OwnColour) fls = 0;
  uint32_t more = (icv(bi[CompactTable_Border_Top]) & 0x7F) | (icv(bi[CompactTable_Border_Bottom]) & 0x7F) << 7 |
                  (icv(bi[up != 0 ? CompactTable_Border_DiagonalUp : CompactTable_Border_DiagonalDown]) & 0x7F) << 14 |
                  ((up != 0 ? up : down) & 15) << 21 | (uint32_t)mapPattern[fls] << 26;
  put32(b + 10, lines);
  put32(b + 14, more);
  uint32_t fore = x->systemFore != 0 ? x->systemFore : icv(x->icvFore);
  uint32_t back = x->systemBack != 0 ? x->systemBack : icv(x->icvBack);
  put16(b + 18, (fore & 0x7F) | (back & 0x7F) << 7);
  return writeRecord(s, 0x00E0, b, 20);
}

int writeXfs(Save *s, int *done) {
  *done = 1;
  for (uint32_t i = 0; i < s->wb->xfCount; i++) {
    int err = xf(s, &s->wb->xfs[i]);
    if (err != 0) return err;
  }
  return 0;
}

int writePalette(Save *s, int *done) {
  *done = 1;
  put16(s->buffer, 56);
  memcpy(s->buffer + 2, s->wb->palette, 56 * 4);
  for (int i = 0; i < 56; i++) s->buffer[2 + 4 * i + 3] = 0;
  return writeRecord(s, 0x0092, s->buffer, 2 + 56 * 4);
}

int writeBoundsheets(Save *s, int *done) {
  *done = 1;
  static const uint16_t Unnamed[] = {'U', 'n', 'n', 'a', 'm', 'e', 'd', 0};
  for (uint32_t i = 0; i < s->sheetCount; i++) {
    SaveSheet *e = &s->sheets[i];
    e->boundsheetPosition = tell(s);
    const uint16_t *name = e->record->name != nullptr && e->record->name[0] != 0 ? e->record->name : Unnamed;
    uint32_t count = (uint32_t)ustrlen(name);
    if (count > 255) return 14;
    put32(s->buffer, 0);
    s->buffer[4] = e->visibility;
    s->buffer[5] = e->table == nullptr ? 2 : 0; // a chart sheet
    s->buffer[6] = (uint8_t)count;
    uint32_t n = encodeString(s->buffer + 7, s->buffer + BufferSize, name, count, 0);
    if (n == 0) return 14;
    int err = writeRecord(s, 0x0085, s->buffer, 7 + n);
    if (err != 0) return err;
  }
  return 0;
}

struct SstState {
  Save *save;
  uint32_t used;     // bytes pending in the buffer
  uint16_t type;     // SST, then CONTINUE
};

// Makes room for needed bytes, writing the pending record when the buffer
// cannot hold them. 17 for a request over a whole record.
int sstCheckFlush(SstState *st, uint32_t needed) {
  if (needed > BufferSize) return 17;
  if (st->used + needed <= BufferSize) return 0;
  int err = writeRecord(st->save, st->type, st->save->buffer, st->used);
  st->type = RecordContinue;
  st->used = 0;
  return err;
}

int writeSst(Save *s, int *done) {
  *done = 1;
  CompactTable_Workbook *wb = s->wb;
  if (wb->sharedStrings == nullptr || wb->sharedStringCount <= 0) return 0;
  uint32_t count = (uint32_t)wb->sharedStringCount;
  uint32_t buckets = (count + 7) / 8;
  uint32_t extLength = 2 + 8 * buckets;
  auto *ext = (uint8_t *)Pal_Mem_calloc(extLength, 1);
  if (ext == nullptr) return 1;
  put16(ext, 8);
  SstState st = {s, 8, 0x00FC};
  uint32_t total = 0;
  for (uint32_t i = 0; i < count; i++) total += wb->sharedStrings[i].references > 0 ? wb->sharedStrings[i].references : 1;
  put32(s->buffer, total);
  put32(s->buffer + 4, count);
  uint8_t *b = s->buffer;
  int err = 0;
  for (uint32_t i = 0; i < count && err == 0; i++) {
    const CompactTable_SharedString &e = wb->sharedStrings[i];
    const uint16_t *text = e.text != nullptr ? e.text : (const uint16_t *)u"";
    uint32_t length = (uint32_t)ustrlen(text);
    if (length > 0xFFFF) length = 0xFFFF;
    uint32_t runs = e.runs != nullptr ? e.runCount : 0;
    err = sstCheckFlush(&st, 9);
    if (err != 0) break;
    if (i % 8 == 0) {
      uint8_t *x = ext + 2 + 8 * (i / 8);
      put32(x, tell(s) + 4 + st.used);
      put16(x + 4, 4 + st.used);
    }
    put16(b + st.used, length);
    st.used += 2;
    // Characters, continued in CONTINUE records with a fresh flags byte.
    uint32_t written = 0;
    int first = 1;
    int wide = 0;
    for (uint32_t k = 0; k < length; k++)
      if (text[k] > 255) wide = 1;
    while (err == 0) {
      uint32_t room = BufferSize - st.used;
      uint32_t header = 1 + (first && runs > 0 ? 2 : 0);
      if (room <= header + (wide ? 1u : 0u) && written < length) {
        err = sstCheckFlush(&st, BufferSize);
        continue;
      }
      uint32_t fit = (room - header) / (wide ? 2 : 1);
      uint32_t n = length - written < fit ? length - written : fit;
      b[st.used] = (uint8_t)((wide ? 0x01 : 0) | (first && runs > 0 ? 0x08 : 0));
      st.used++;
      if (first && runs > 0) put16(b + st.used, runs), st.used += 2;
      for (uint32_t k = 0; k < n; k++) {
        if (wide)
          put16(b + st.used, text[written + k]), st.used += 2;
        else
          b[st.used++] = (uint8_t)text[written + k];
      }
      written += n;
      first = 0;
      if (written == length) break;
      err = sstCheckFlush(&st, BufferSize);
    }
    for (uint32_t r = 0; r < runs && err == 0; r++) {
      err = sstCheckFlush(&st, 4);
      if (err != 0) break;
      put16(b + st.used, e.runs[r].first);
      put16(b + st.used + 2, e.runs[r].font);
      st.used += 4;
    }
  }
  if (err == 0) err = writeRecord(s, st.type, b, st.used);
  if (err == 0) err = writeBigRecord(s, 0x00FF, ext, extLength);
  Pal_Mem_free(ext);
  return err;
}

int writeNothing(Save *, int *done) {
  *done = 1;
  return 0;
}

int writeBof(Save *s, int *done) {
  *done = 1;
  return bof(s, 0x0005);
}

int writeEof(Save *s, int *done) {
  *done = 1;
  return eof(s);
}

typedef int (*GlobalsWriter)(Save *s, int *done);

struct Action {
  uint16_t type;
  GlobalsWriter writer;
};

// The globals in their order; rows without a writer are copied.
const Action actions[] = {
    {0x0809, writeBof},  {0x0086, nullptr},   {0x002F, nullptr},      {0x005C, nullptr},     {0x005B, nullptr},
    {0x0042, nullptr},   {0x013D, nullptr},   {0x009C, nullptr},      {0x0012, nullptr},     {0x0019, nullptr},
    {0x0063, nullptr},   {0x00DD, nullptr},   {0x0013, nullptr},      {0x003D, nullptr},     {0x0040, nullptr},
    {0x008D, nullptr},   {0x0022, nullptr},   {0x000E, nullptr},      {0x01B7, nullptr},     {0x00DA, nullptr},
    {0x0031, writeFonts}, {0x0231, writeFonts}, {0x041E, writeFormats}, {0x00E0, writeXfs},  {0x0293, nullptr},
    {0x0092, writePalette}, {0x0160, nullptr}, {0x0085, writeBoundsheets}, {0x008C, nullptr}, {0x01AE, nullptr},
    {0x0017, nullptr},   {0x0218, nullptr},   {0x0866, nullptr},      {0x00FC, writeSst},    {0x00FF, writeNothing},
    {0x000A, writeEof},
};
constexpr int ActionCount = (int)(sizeof actions / sizeof actions[0]);

int runActions(Save *s, int from, int to, uint64_t *doneSet) {
  for (int i = from; i <= to; i++) {
    if (actions[i].writer == nullptr || (*doneSet >> i) & 1) continue;
    int done = 0;
    int err = actions[i].writer(s, &done);
    if (err != 0) return err;
    if (done) *doneSet |= 1ull << i;
    // The two FONT rows share one writer.
    if (actions[i].writer == writeFonts) *doneSet |= 1ull << 20 | 1ull << 21;
  }
  return 0;
}

int writeGlobals(Save *s) {
  // BOF opens the substream whatever the source kept first.
  uint64_t doneSet = 0;
  int reached = 0;
  int err = runActions(s, 0, 0, &doneSet);
  if (err != 0) return err;
  for (CompactTable_Record *r = s->wb->keptFirst; r != nullptr; r = r->next) {
    int row = -1;
    for (int i = 0; i < ActionCount; i++)
      if (actions[i].type == r->type) row = i;
    if (row < 0) {
      err = copyKept(s, r);
    } else {
      if (row > reached) {
        err = runActions(s, reached + 1, row, &doneSet);
        reached = row;
      } else {
        err = runActions(s, row, row, &doneSet);
      }
      if (err == 0 && actions[row].writer == nullptr) err = copyKept(s, r);
    }
    if (err != 0) return err;
  }
  return runActions(s, reached + 1, ActionCount - 1, &doneSet);
}

/* ---- worksheets ---- */

CompactTable_Record *firstKept(SaveSheet *e, uint16_t type) {
  for (CompactTable_Record *r = e->record->keptFirst; r != nullptr; r = r->next)
    if (r->type == type) return r;
  return nullptr;
}

int copySingle(Save *s, SaveSheet *e, uint16_t type) {
  CompactTable_Record *r = firstKept(e, type);
  return r != nullptr ? copyKept(s, r) : 0;
}

int copyContinuous(Save *s, SaveSheet *e, const uint16_t *types, int count) {
  for (int i = 0; i < count; i++) {
    int err = copySingle(s, e, types[i]);
    if (err != 0) return err;
  }
  return 0;
}

// Each record of the head type with the member records right after it.
int copyRecordsGroup(Save *s, SaveSheet *e, uint16_t head, uint16_t member) {
  int inGroup = 0;
  for (CompactTable_Record *r = e->record->keptFirst; r != nullptr; r = r->next) {
    if (r->type == head)
      inGroup = 1;
    else if (r->type != member)
      inGroup = 0;
    if (!inGroup) continue;
    int err = copyKept(s, r);
    if (err != 0) return err;
  }
  return 0;
}

int prepareRowIndex(Save *s, SaveSheet *e) {
  const CompactTable_TableSizes *z = e->table->sizes;
  uint32_t rows = z->rowCount > 0 ? (uint32_t)z->rowCount : 0;
  s->indexPosition = tell(s);
  s->indexSize = 4 * (rows / 32 + 5);
  s->indexCursor = 16;
  Pal_Mem_free(s->indexData);
  s->indexData = nullptr;
  if (rows == 0) return 0;
  s->indexData = (uint8_t *)Pal_Mem_calloc(s->indexSize, 1);
  if (s->indexData == nullptr) return 1;
  put32(s->indexData + 4, 0);
  put32(s->indexData + 8, rows);
  return writeBigRecord(s, 0x020B, s->indexData, s->indexSize);
}

uint32_t twips(int64_t units) { return (uint32_t)((units * 1440 + 0x8000) >> 16); }

int defaultRowHeight(Save *s, SaveSheet *e) {
  s->defaultRowTwips = twips(e->table->sizes->defaultRowHeight);
  uint8_t b[4];
  put16(b, 0);
  put16(b + 2, s->defaultRowTwips);
  return writeRecord(s, 0x0225, b, 4);
}

int defaultColWidth(Save *s, SaveSheet *e) {
  if (s->indexData != nullptr) put32(s->indexData + 12, tell(s));
  uint8_t b[2];
  put16(b, e->table->sizes->defaultColumnChars != 0 ? e->table->sizes->defaultColumnChars : 8);
  return writeRecord(s, 0x0055, b, 2);
}

// One COLINFO per run of equal widths; a width of 0 is a hidden column.
int colinfo(Save *s, SaveSheet *e) {
  const CompactTable_TableSizes *z = e->table->sizes;
  uint32_t columns = z->columnCount > 0 ? (uint32_t)z->columnCount : 0;
  if (columns > 256) columns = 256;
  for (uint32_t c = 0; c < columns;) {
    uint32_t last = c;
    while (last + 1 < columns && z->columnChars[last + 1] == z->columnChars[c]) last++;
    if (z->columnChars[c] == (uint32_t)z->defaultColumnChars * 256u) {
      c = last + 1; // the default width needs no record
      continue;
    }
    uint8_t b[12] = {};
    put16(b, c);
    put16(b + 2, last + 1 == columns ? 255 : last); // the last run covers the columns beyond the table
    put16(b + 4, z->columnChars[c]);
    put16(b + 6, 15);
    put16(b + 8, z->columnChars[c] == 0 ? 1 : 0);
    int err = writeRecord(s, 0x007D, b, 12);
    if (err != 0) return err;
    c = last + 1;
  }
  return 0;
}

// A formula or typed value placed by address; order, its place in its list.
struct Placed {
  int32_t row, column, order;
  void *record;
};

int comparePlaced(const void *a, const void *b) {
  const Placed *x = (const Placed *)a, *y = (const Placed *)b;
  if (x->row != y->row) return x->row < y->row ? -1 : 1;
  if (x->column != y->column) return x->column < y->column ? -1 : 1;
  return x->order < y->order ? -1 : x->order > y->order;
}

// The sheet's cells, formulas and typed values by address, as the table's
// content index gives them (CompactTable_FillContentArray), without the
// index: the cells read from the store as they lie (a store in chunks stays
// in chunks), the formulas and values sorted apart. Of a list's records at
// one address, the content index keeps the last formula and the first
// value; so does the walk.
// The formulas of runs come from the runs: a heap of the runs' next cells
// by address, each cell's formula made from its run when the walk reaches
// it (valid until the next step).
struct RunCursor {
  int32_t row, column, run;
};

struct ContentWalk {
  const CompactTable_CellStore *store;
  int32_t cell;
  Placed *formulas, *formats;
  int32_t formulaCount, formatCount, nextFormula, nextFormat;
  CompactTable_CellData scratch;
  const CompactTable_FormulaRuns *runs;
  RunCursor *heap;
  int32_t heapCount;
  CompactTable_Formula runFormula;
  uint8_t *runCode;
};

bool cursorBefore(const RunCursor &a, const RunCursor &b) {
  return a.row < b.row || (a.row == b.row && a.column < b.column);
}

void siftDown(RunCursor *heap, int32_t count, int32_t at) {
  for (;;) {
    int32_t least = at, left = 2 * at + 1, right = left + 1;
    if (left < count && cursorBefore(heap[left], heap[least])) least = left;
    if (right < count && cursorBefore(heap[right], heap[least])) least = right;
    if (least == at) return;
    RunCursor swap = heap[at];
    heap[at] = heap[least];
    heap[least] = swap;
    at = least;
  }
}

template <typename Record> int placeAll(ArrayListPtr *list, Placed **out, int32_t *count) {
  *out = nullptr;
  *count = list != nullptr ? ArrayListPtr_size(list) : 0;
  if (*count == 0) return 0;
  *out = (Placed *)Pal_Mem_malloc((size_t)*count * sizeof(Placed));
  if (*out == nullptr) return 1;
  // Records outside the sheet are left out.
  int32_t n = 0;
  for (int32_t i = 0; i < *count; i++) {
    void *r = nullptr;
    ArrayListPtr_get(list, i, &r);
    const Record *record = (const Record *)r;
    if (record != nullptr && record->row >= 0 && record->column >= 0) (*out)[n++] = {record->row, record->column, i, r};
  }
  *count = n;
  Pal_qsort(*out, (size_t)n, sizeof(Placed), comparePlaced);
  return 0;
}

void ContentWalk_finish(ContentWalk *w) {
  Pal_Mem_free(w->formulas);
  Pal_Mem_free(w->formats);
  Pal_Mem_free(w->heap);
  Pal_Mem_free(w->runCode);
  memset(w, 0, sizeof *w);
}

int ContentWalk_start(ContentWalk *w, const CompactTable *t) {
  memset(w, 0, sizeof *w);
  w->store = t->store;
  w->runs = &t->formulaRuns;
  int err = placeAll<CompactTable_Formula>(t->formulas, &w->formulas, &w->formulaCount);
  if (err == 0) err = placeAll<CompactTable_CellFormat>(t->cellFormats, &w->formats, &w->formatCount);
  int32_t runs = t->formulaRuns.count;
  if (err == 0 && runs > 0) {
    w->heap = (RunCursor *)Pal_Mem_malloc((size_t)runs * sizeof(RunCursor));
    w->runCode = (uint8_t *)Pal_Mem_malloc(CompactTable_FormulaRuns_longestCode(&t->formulaRuns));
    if (w->heap == nullptr || w->runCode == nullptr) err = 1;
  }
  for (int32_t k = 0; err == 0 && k < runs; k++) {
    const CompactTable_FormulaRun &run = t->formulaRuns.runs[k];
    if (run.firstRow < 0 || run.column < 0) continue; // outside the sheet, as records are
    w->heap[w->heapCount++] = {run.firstRow, run.column, k};
  }
  for (int32_t at = w->heapCount / 2 - 1; at >= 0; at--) siftDown(w->heap, w->heapCount, at);
  if (err != 0) ContentWalk_finish(w);
  return err;
}

// The address of the walk's next entry: 0 when it is done.
int ContentWalk_peek(const ContentWalk *w, int32_t *row, int32_t *column) {
  bool any = false;
  auto take = [&](int32_t r, int32_t c) {
    if (!any || r < *row || (r == *row && c < *column)) *row = r, *column = c;
    any = true;
  };
  if (w->store != nullptr && w->cell < w->store->count)
    take(CompactTable_CellStore_row(w->store, w->cell), CompactTable_CellStore_column(w->store, w->cell));
  if (w->nextFormula < w->formulaCount) take(w->formulas[w->nextFormula].row, w->formulas[w->nextFormula].column);
  if (w->nextFormat < w->formatCount) take(w->formats[w->nextFormat].row, w->formats[w->nextFormat].column);
  if (w->heapCount > 0) take(w->heap[0].row, w->heap[0].column);
  return any;
}

// The next entry (its cell valid until the next step): 0 when it is done.
int ContentWalk_next(ContentWalk *w, CompactTable_ContentEntry *e) {
  memset(e, 0, sizeof *e);
  if (!ContentWalk_peek(w, &e->row, &e->column)) return 0;
  if (w->store != nullptr && w->cell < w->store->count && CompactTable_CellStore_row(w->store, w->cell) == e->row &&
      CompactTable_CellStore_column(w->store, w->cell) == e->column)
    e->cell = (CompactTable_CellData *)CompactTable_CellStore_read(w->store, w->cell++, &w->scratch);
  auto group = [&](Placed *list, int32_t count, int32_t *next, bool last) {
    void *chosen = nullptr;
    while (*next < count && list[*next].row == e->row && list[*next].column == e->column) {
      if (last || chosen == nullptr) chosen = list[*next].record;
      (*next)++;
    }
    return chosen;
  };
  e->formula = (CompactTable_Formula *)group(w->formulas, w->formulaCount, &w->nextFormula, true);
  e->format = (CompactTable_CellFormat *)group(w->formats, w->formatCount, &w->nextFormat, false);
  // A run's cell (no record shares its address): its formula made from
  // the run, the run's next cell taking its place in the heap.
  if (w->heapCount > 0 && w->heap[0].row == e->row && w->heap[0].column == e->column) {
    const CompactTable_FormulaRun *run = &w->runs->runs[w->heap[0].run];
    CompactTable_FormulaRun_formulaAt(run, e->row, &w->runFormula, w->runCode);
    e->formula = &w->runFormula;
    if (++w->heap[0].row > run->lastRow) w->heap[0] = w->heap[--w->heapCount];
    siftDown(w->heap, w->heapCount, 0);
  }
  return 1;
}

// The cells' extent.
// The format's reach: rows 0 to 65,535 and columns 0 to 255 (rows and
// columns are 16 bits wide in its records, and readers take no column past
// IV).
constexpr uint32_t XlsRows = 65536, XlsColumns = 256;

int extent(const CompactTable *t, uint32_t *rows, uint32_t *columns) {
  *rows = *columns = 0;
  ContentWalk w;
  int err = ContentWalk_start(&w, t);
  if (err != 0) return err;
  for (CompactTable_ContentEntry c; ContentWalk_next(&w, &c);) {
    if ((uint32_t)c.row + 1 > *rows) *rows = (uint32_t)c.row + 1;
    if ((uint32_t)c.column + 1 > *columns) *columns = (uint32_t)c.column + 1;
  }
  ContentWalk_finish(&w);
  return 0;
}

int dimensions(Save *s, SaveSheet *e) {
  uint32_t rows, columns;
  int err = extent(e->table, &rows, &columns);
  if (err != 0) return err;
  uint8_t b[14] = {};
  put32(b + 4, rows);
  put16(b + 10, columns);
  return writeRecord(s, 0x0200, b, 14);
}

// The kept FORMULA records of the sheet by cell (the source writes them in
// cell order).
int collectFormulas(Save *s, SaveSheet *e) {
  Pal_Mem_free(s->formulas);
  s->formulas = nullptr;
  s->formulaCount = 0;
  uint32_t n = 0;
  for (CompactTable_Record *r = e->record->keptFirst; r != nullptr; r = r->next)
    if (r->type == 0x0006 && r->length >= 20 && r->offset != 0) n++;
  if (n == 0) return 0;
  s->formulas = (KeptFormula *)Pal_Mem_malloc(n * sizeof(KeptFormula));
  if (s->formulas == nullptr) return 1;
  for (CompactTable_Record *r = e->record->keptFirst; r != nullptr; r = r->next) {
    if (r->type != 0x0006 || r->length < 20 || r->offset == 0) continue;
    uint8_t b[4];
    int err = readSource(s, r->offset, b, 4);
    if (err != 0) return err;
    s->formulas[s->formulaCount++] = {Xls_le16(b), Xls_le16(b + 2), r, 0};
  }
  return 0;
}

KeptFormula *findFormula(Save *s, uint32_t row, uint32_t column) {
  uint32_t low = 0, high = s->formulaCount;
  while (low < high) {
    uint32_t mid = low + (high - low) / 2;
    const KeptFormula &f = s->formulas[mid];
    if (f.row < row || (f.row == row && f.column < column))
      low = mid + 1;
    else
      high = mid;
  }
  if (low < s->formulaCount && s->formulas[low].row == row && s->formulas[low].column == column)
    return &s->formulas[low];
  // Out of order: a plain search.
  for (uint32_t i = 0; i < s->formulaCount; i++)
    if (s->formulas[i].row == row && s->formulas[i].column == column) return &s->formulas[i];
  return nullptr;
}

int cellHeader(uint8_t *b, uint32_t row, uint32_t column, uint32_t xfIndex) {
  put16(b, row);
  put16(b + 2, column);
  put16(b + 4, xfIndex);
  return 6;
}

int writeNumber(Save *s, uint32_t row, uint32_t column, uint32_t xfIndex, double value) {
  uint8_t b[14];
  cellHeader(b, row, column, xfIndex);
  // An integer of 30 bits fits an RK (checked before converting).
  if (value >= -536870912.0 && value <= 536870911.0 && value == (double)(int32_t)value) {
    put32(b + 6, ((uint32_t)(int32_t)value << 2) | 2);
    return writeRecord(s, 0x027E, b, 10);
  }
  memcpy(b + 6, &value, 8);
  return writeRecord(s, 0x0203, b, 14);
}

// Whether a result of the cell's value fits a FORMULA record's 8 bytes (all
// but text, which needs a STRING record after it); if so, written at r.
bool putResult(uint8_t *r, const CompactTable_CellFormat *v) {
  if (v == nullptr) return false;
  double number = 0;
  switch (v->type) {
  case CompactTable_Value_Int:
    number = v->value.integer;
    break;
  case CompactTable_Value_Double:
    number = v->value.number;
    break;
  case CompactTable_Value_Bool:
  case CompactTable_Value_Error:
  case CompactTable_Value_Empty:
    memset(r, 0, 8);
    r[0] = v->type == CompactTable_Value_Bool ? 1 : v->type == CompactTable_Value_Error ? 2 : 3;
    if (v->type == CompactTable_Value_Bool) r[2] = v->value.integer != 0;
    if (v->type == CompactTable_Value_Error) r[2] = (uint8_t)SSheet_Error_getBoolErrCode(v->value.error);
    put16(r + 6, 0xFFFF);
    return true;
  default:
    return false;
  }
  memcpy(r, &number, 8);
  return true;
}

// Names and references to other sheets carry indexes into the file's own
// tables, which a formula typed since reading does not know. A reference
// to another sheet whose index is one of the external-sheet list read
// from the file (which the file keeps) came from the file, moved at most.
bool portableTokens(const CompactTable_Workbook *wb, const uint8_t *tokens, uint32_t length) {
  const uint8_t *p = tokens, *end = tokens + length;
  while (p < end) {
    switch (SSheet_getTokenCode(*p)) {
    case SSheet_tName: case SSheet_tNameX:
      return false;
    case SSheet_tRef3d: case SSheet_tArea3d: case SSheet_tRefErr3d: case SSheet_tAreaErr3d:
      if (end - p < 3 || wb->externalSheets == nullptr || SSheet_read16(p + 1) >= wb->externalSheetCount)
        return false;
      break;
    default:
      break;
    }
    if (SSheet_nextToken(&p, end) != 0) return false;
  }
  return true;
}

// A formula typed since the file was read, as a FORMULA record with the
// cell's value as its result (and a STRING record for text). *written 0
// when the formula cannot take the file's form: the value is written.
int writeNewFormula(Save *s, uint32_t row, uint32_t column, uint32_t xfIndex, const CompactTable_Formula *g,
                    const CompactTable_CellFormat *v, int *written) {
  *written = 0;
  if (g->tokenLength < 2 || g->bytecode == nullptr || !portableTokens(s->wb, (const uint8_t *)g->bytecode, g->tokenLength))
    return 0;
  uint8_t *b = s->buffer;
  SSheet_FormulaRecord record = {(uint8_t *)g->bytecode, g->tokenLength, g->totalLength};
  uint32_t removed = 0;
  if (SSheet_translateBytecode(&record, b + 22, b + BufferSize, &removed) != 0) return 0;
  const uint16_t *text = nullptr;
  if (v != nullptr && v->type == CompactTable_Value_String)
    text = v->sharedString >= 0 && v->sharedString < s->wb->sharedStringCount ? s->wb->sharedStrings[v->sharedString].text
                                                                             : v->value.string.text;
  cellHeader(b, row, column, xfIndex);
  if (!putResult(b + 6, v)) {
    memset(b + 6, 0, 8);
    put16(b + 12, 0xFFFF);
    b[6] = text != nullptr && text[0] != 0 ? 0 : 3; // text, or an empty one
  }
  put16(b + 14, 0x0001); // calculated again when the file is opened
  put32(b + 16, 0);
  put16(b + 20, g->tokenLength - removed);
  int err = writeRecord(s, 0x0006, b, 22 + g->totalLength - removed);
  if (err == 0 && b[6] == 0 && Xls_le16(b + 12) == 0xFFFF && text != nullptr && text[0] != 0) {
    uint32_t count = (uint32_t)ustrlen(text);
    if (count > 0xFFFF) count = 0xFFFF;
    put16(b, count);
    uint32_t n = encodeString(b + 2, b + BufferSize, text, count, 0);
    err = n == 0 ? 14 : writeRecord(s, 0x0207, b, 2 + n);
  }
  if (err == 0) *written = 1;
  return err;
}

int readSourceRecord(Save *s, uint32_t position, uint16_t *type, uint16_t *length);

// The text a cell's value holds, null when it holds no text.
const uint16_t *stringValue(Save *s, const CompactTable_CellFormat *v) {
  if (v == nullptr || v->type != CompactTable_Value_String) return nullptr;
  const uint16_t *text = v->sharedString >= 0 && v->sharedString < s->wb->sharedStringCount
                             ? s->wb->sharedStrings[v->sharedString].text
                             : v->value.string.text;
  return text != nullptr ? text : (const uint16_t *)u"";
}

// The records after a kept FORMULA (a shared formula, an array, a table)
// as the source has them, but its STRING record (and that record's
// CONTINUEs) written from text, the formula's current text result (none
// when text is null or empty).
int writeFormulaBlock(Save *s, CompactTable_Record *r, const uint16_t *text) {
  uint32_t start = tell(s);
  uint32_t from = CompactTable_Record_getBlockOffset(r), length = CompactTable_Record_getBlockLength(r);
  uint32_t end = from + length;
  int err = 0;
  bool inString = false;
  for (uint32_t at = from; err == 0 && length != 0 && at + 4 <= end;) {
    uint16_t type = 0, size = 0;
    err = readSourceRecord(s, at, &type, &size);
    if (err != 0) return err;
    inString = type == 0x0207 || (inString && type == 0x003C);
    if (!inString) err = writeRecord(s, type, s->buffer, size);
    at += 4 + (uint32_t)size;
  }
  uint8_t *b = s->buffer;
  if (err == 0 && text != nullptr && text[0] != 0) {
    uint32_t count = (uint32_t)ustrlen(text);
    if (count > 0xFFFF) count = 0xFFFF;
    put16(b, count);
    uint32_t n = encodeString(b + 2, b + BufferSize, text, count, 0);
    err = n == 0 ? 14 : writeRecord(s, 0x0207, b, 2 + n);
  }
  uint32_t written = tell(s) - start;
  if (err == 0 && (written != 0 || length != 0)) {
    err = addOffset(s, 1, r, start);
    if (err == 0) err = addOffset(s, 2, r, written);
  }
  return err;
}

int writeCell(Save *s, const CompactTable *t, const CompactTable_ContentEntry *c) {
  uint32_t row = (uint32_t)c->row, column = (uint32_t)c->column;
  uint32_t xfIndex = c->cell != nullptr ? c->cell->xfIndex : c->format != nullptr ? c->format->xf : 15;
  // The entry of a cell that holds its value names no record.
  CompactTable_CellFormat scratch;
  const CompactTable_CellFormat *value =
      c->format != nullptr ? c->format : CompactTable_heldCellValue(t, c->cell, &scratch);
  uint8_t *b = s->buffer;
  const CompactTable_Formula *g = c->formula;
  KeptFormula *f = g != nullptr && (g->flags & CompactTable_Formula_FromSource) ? findFormula(s, row, column) : nullptr;
  if (f != nullptr) {
    // The formula as the source wrote it, with the cell's format and, when
    // it fits the record, its current result.
    f->written = 1;
    CompactTable_Record *r = f->record;
    int err = readSource(s, r->offset, b, r->length);
    if (err == 0) err = addOffset(s, 0, r, tell(s) + 4);
    if (err != 0) return err;
    put16(b + 4, xfIndex);
    const uint16_t *text = stringValue(s, value);
    bool current = text != nullptr || putResult(b + 6, value);
    if (text != nullptr) {
      memset(b + 6, 0, 8);
      put16(b + 12, 0xFFFF);
      b[6] = text[0] != 0 ? 0 : 3; // text, or an empty one
    }
    err = writeRecord(s, 0x0006, b, r->length);
    if (err != 0) return err;
    if (!current) {
      // No result worked out: the source's, with its STRING record.
      if (CompactTable_Record_getBlockLength(r) != 0) {
        err = addOffset(s, 1, r, tell(s));
        if (err == 0) err = copyBlock(s, CompactTable_Record_getBlockOffset(r), CompactTable_Record_getBlockLength(r));
      }
      return err;
    }
    return writeFormulaBlock(s, r, text);
  }
  if (g != nullptr && !(g->flags & CompactTable_Formula_FromSource)) {
    int written = 0;
    int err = writeNewFormula(s, row, column, xfIndex, g, value, &written);
    if (err != 0 || written) return err;
  }
  const CompactTable_CellFormat *v = value;
  if (v != nullptr) {
    switch (v->type) {
    case CompactTable_Value_String:
      if (v->sharedString >= 0) {
        cellHeader(b, row, column, xfIndex);
        put32(b + 6, (uint32_t)v->sharedString);
        return writeRecord(s, 0x00FD, b, 10);
      } else {
        const uint16_t *text = v->value.string.text != nullptr ? v->value.string.text : (const uint16_t *)u"";
        uint32_t count = (uint32_t)ustrlen(text);
        if (count > 0xFFFF) return 14;
        cellHeader(b, row, column, xfIndex);
        put16(b + 6, count);
        uint32_t n = encodeString(b + 8, b + BufferSize, text, count, 0);
        if (n == 0) return 14;
        return writeRecord(s, 0x0204, b, 8 + n);
      }
    case CompactTable_Value_Empty:
      cellHeader(b, row, column, xfIndex);
      return writeRecord(s, 0x0201, b, 6);
    case CompactTable_Value_Bool:
      cellHeader(b, row, column, xfIndex);
      b[6] = v->value.integer != 0;
      b[7] = 0;
      return writeRecord(s, 0x0205, b, 8);
    case CompactTable_Value_Int:
      return writeNumber(s, row, column, xfIndex, (double)v->value.integer);
    case CompactTable_Value_Double:
      return writeNumber(s, row, column, xfIndex, v->value.number);
    case CompactTable_Value_Error:
      cellHeader(b, row, column, xfIndex);
      b[6] = (uint8_t)SSheet_Error_getBoolErrCode(v->value.error);
      b[7] = 1;
      return writeRecord(s, 0x0205, b, 8);
    default:
      return 0;
    }
  }
  if (c->cell == nullptr) return 0;
  switch (c->cell->type) {
  case CompactTable_CellType_Empty:
    cellHeader(b, row, column, xfIndex);
    return writeRecord(s, 0x0201, b, 6);
  case CompactTable_CellType_SharedString:
    if (c->cell->sharedString < 0) return 0;
    cellHeader(b, row, column, xfIndex);
    put32(b + 6, (uint32_t)c->cell->sharedString);
    return writeRecord(s, 0x00FD, b, 10);
  default:
    return 8;
  }
}

int rows(Save *s, SaveSheet *e) {
  const CompactTable *t = e->table;
  const CompactTable_TableSizes *z = t->sizes;
  uint32_t rowCount = z->rowCount > 0 ? (uint32_t)z->rowCount : 0;
  if (rowCount > XlsRows) rowCount = XlsRows; // past it only heights of empty rows (withinReach)
  int err = collectFormulas(s, e);
  uint32_t columns = 0, unused;
  if (err == 0) err = extent(t, &unused, &columns);
  // Two walks: one ahead, finding the rows with cells of a block, and the
  // one writing the block's cells.
  ContentWalk scan, next;
  if (err == 0) err = ContentWalk_start(&scan, t);
  if (err != 0) return err;
  err = ContentWalk_start(&next, t);
  if (err != 0) {
    ContentWalk_finish(&scan);
    return err;
  }
  CompactTable_ContentEntry entry;
  for (uint32_t block = 0; block < rowCount && err == 0; block += 32) {
    uint32_t end = block + 32 < rowCount ? block + 32 : rowCount;
    uint32_t firstRow = tell(s), rowRecords = 0;
    for (uint32_t r = block; r < end && err == 0; r++) {
      int hasCells = 0;
      for (int32_t row, column; ContentWalk_peek(&scan, &row, &column);) {
        if ((uint32_t)row < r) {
          ContentWalk_next(&scan, &entry);
          continue;
        }
        hasCells = (uint32_t)row == r;
        break;
      }
      int64_t top = CompactTable_rowTop(z, (int32_t)r);
      uint32_t height = twips(CompactTable_rowBottom(z, (int32_t)r) - top);
      if (!hasCells && height == s->defaultRowTwips) continue;
      uint8_t b[16] = {};
      put16(b, r);
      put16(b + 4, columns);
      // A row of no height is a hidden row.
      put16(b + 6, height != 0 ? height : s->defaultRowTwips);
      put16(b + 12, 0x0140 | (height == 0 ? 0x0020 : 0));
      err = writeRecord(s, 0x0208, b, 16);
      rowRecords++;
    }
    for (int32_t row, column; err == 0 && ContentWalk_peek(&next, &row, &column);) {
      if ((uint32_t)row >= end) break;
      ContentWalk_next(&next, &entry);
      if ((uint32_t)row >= block) err = writeCell(s, t, &entry);
    }
    if (err != 0) break;
    uint32_t dbcell = tell(s);
    uint32_t length = 4 + 2 * rowRecords;
    put32(s->buffer, rowRecords > 0 ? dbcell - firstRow : 0);
    memset(s->buffer + 4, 0, 2 * rowRecords);
    err = writeRecord(s, 0x00D7, s->buffer, length);
    if (err == 0 && s->indexData != nullptr && s->indexCursor + 4 <= s->indexSize) {
      put32(s->indexData + s->indexCursor, dbcell);
      s->indexCursor += 4;
    }
  }
  ContentWalk_finish(&scan);
  ContentWalk_finish(&next);
  // Formulas of cells no longer there name nothing in the new file.
  for (uint32_t i = 0; i < s->formulaCount && err == 0; i++)
    if (!s->formulas[i].written) err = addOffset(s, 0, s->formulas[i].record, 0);
  if (err == 0 && s->indexData != nullptr) {
    // The row index, now complete, over its placeholder.
    uint32_t back = tell(s);
    err = Ole_stream_seekX(s->stream, s->indexPosition, 0);
    if (err == 0) err = writeBigRecord(s, 0x020B, s->indexData, s->indexSize);
    if (err == 0) err = Ole_stream_seekX(s->stream, back, 0);
  }
  return err;
}

template <typename F> int eachAttached(CompactTable *t, CompactTable_AttachedObjectFn kind, F f) {
  CompactTable_AttachedKind *k = CompactTable_getAttachedObjectList(t, kind);
  // Newest first in the list: written oldest first.
  uint32_t n = 0;
  for (CompactTable_AttachedObject *o = k != nullptr ? k->first : nullptr; o != nullptr; o = o->next) n++;
  for (uint32_t i = n; i > 0; i--) {
    CompactTable_AttachedObject *o = k->first;
    for (uint32_t j = 1; j < i; j++) o = o->next;
    int err = f(o);
    if (err != 0) return err;
  }
  return 0;
}

int readSourceRecord(Save *s, uint32_t position, uint16_t *type, uint16_t *length) {
  uint8_t h[4];
  int err = readSource(s, position, h, 4);
  if (err != 0) return err;
  *type = Xls_le16(h);
  *length = Xls_le16(h + 2);
  if (*length > BufferSize) return 14;
  return readSource(s, position + 4, s->buffer, *length);
}

/* ---- the sheet drawing from its model ---- */

// Drawing bytes collect in the save buffer and go out as MSODRAWING records
// (CONTINUE for the rest of a chunk longer than a record) before each
// shape's client records are followed by the OBJ and TXO records copied
// from the source. Containers are written with length 0 and patched when
// they end, in the buffer or in the records already written.
struct DrawingWriter {
  Save *s;
  uint32_t pending;  // bytes in the buffer
  uint32_t recordAt; // stream position where the pending record goes
  bool continued;    // the pending chunk continues a full record
  uint64_t written;  // drawing bytes so far
  struct Open {
    uint32_t lengthAt; // stream position of the length field
    uint64_t from;     // drawing bytes when its body began
  } open[Escher_MaxGroupDepth * 2 + 4];
  int depth;
};

int flushDrawing(DrawingWriter *w) {
  if (w->pending == 0) return 0;
  int err = writeRecord(w->s, w->continued ? RecordContinue : 0x00EC, w->s->buffer, w->pending);
  w->pending = 0;
  w->recordAt = tell(w->s);
  return err;
}

int drawingBytes(DrawingWriter *w, const uint8_t *bytes, uint32_t length) {
  while (length > 0) {
    if (w->pending == BufferSize) {
      int err = flushDrawing(w);
      if (err != 0) return err;
      w->continued = true;
    }
    uint32_t n = BufferSize - w->pending < length ? BufferSize - w->pending : length;
    memmove(w->s->buffer + w->pending, bytes, n);
    w->pending += n;
    w->written += n;
    bytes += n;
    length -= n;
  }
  return 0;
}

int drawingHeader(DrawingWriter *w, uint32_t version, uint32_t instance, uint32_t type, uint32_t length) {
  uint8_t h[8];
  put16(h, (version & 0xF) | (instance & 0xFFF) << 4);
  put16(h + 2, type);
  put32(h + 4, length);
  // A container header does not split across records.
  if (BufferSize - w->pending < 8) {
    int err = flushDrawing(w);
    if (err != 0) return err;
    w->continued = true;
  }
  return drawingBytes(w, h, 8);
}

int drawingRecord(DrawingWriter *w, uint32_t version, uint32_t instance, uint32_t type, const uint8_t *body,
                  uint32_t length) {
  int err = drawingHeader(w, version, instance, type, length);
  return err != 0 ? err : drawingBytes(w, body, length);
}

int startContainer(DrawingWriter *w, uint32_t type) {
  if (w->depth >= (int)(sizeof w->open / sizeof w->open[0])) return 8;
  int err = drawingHeader(w, 0xF, 0, type, 0);
  if (err != 0) return err;
  w->open[w->depth++] = {w->recordAt + 4 + w->pending - 4, w->written};
  return 0;
}

int endContainer(DrawingWriter *w) {
  DrawingWriter::Open o = w->open[--w->depth];
  uint32_t length = (uint32_t)(w->written - o.from);
  if (o.lengthAt >= w->recordAt + 4) {
    put32(w->s->buffer + (o.lengthAt - w->recordAt - 4), length);
    return 0;
  }
  uint8_t b[4];
  put32(b, length);
  uint32_t here = tell(w->s);
  int err = Ole_stream_seekX(w->s->stream, o.lengthAt, 0);
  if (err == 0) err = writeBytes(w->s, b, 4);
  if (err == 0) err = Ole_stream_seekX(w->s->stream, here, 0);
  return err;
}

// An empty client record, then the source records its entry was read from
// (OBJ with an embedded chart written from the document, or TXO with its
// CONTINUE records), their kept positions moved with them.
int clientRecord(DrawingWriter *w, uint32_t type, const Escher_ClientSlot *slot) {
  if (slot->data == nullptr || slot->length != sizeof(Excel_ClientData)) return 0;
  int err = drawingRecord(w, 0, 0, type, nullptr, 0);
  if (err == 0) err = flushDrawing(w);
  w->continued = false;
  if (err != 0) return err;
  auto *d = (Excel_ClientData *)slot->data;
  uint32_t *start = d->kind == Excel_ClientData_Obj ? &d->payload.obj.start : &d->payload.txo.start;
  uint32_t *end = d->kind == Excel_ClientData_Obj ? &d->payload.obj.end : &d->payload.txo.end;
  if (*end <= *start) return 0;
  uint32_t newStart = tell(w->s);
  err = copyBiffBlock(w->s, *start, *end);
  if (err == 0) err = addOffset(w->s, 3, end, tell(w->s));
  if (err == 0) err = addOffset(w->s, 3, start, newStart);
  w->recordAt = tell(w->s);
  return err;
}

uint8_t *word32s(uint8_t *b, int32_t a, int32_t c, int32_t d, int32_t e) {
  put32(b, (uint32_t)a), put32(b + 4, (uint32_t)c), put32(b + 8, (uint32_t)d), put32(b + 12, (uint32_t)e);
  return b;
}

int reserveProperties(void *data, size_t total) {
  auto **table = (unsigned char **)data;
  auto *grown = (unsigned char *)Pal_Mem_realloc(*table, total > 0 ? total : 1);
  if (grown == nullptr) return 1;
  *table = grown;
  return 0;
}

int writeSpContainer(DrawingWriter *w, Escher_Shape *shape) {
  if (shape->flags & Escher_ShapeFlag_Deleted) return 0;
  int err = startContainer(w, Escher_SpContainer);
  uint8_t b[16];
  if (err == 0 && (shape->flags & Escher_ShapeFlag_Group))
    err = drawingRecord(w, 1, 0, Escher_FSPGR,
                        word32s(b, shape->groupLeft, shape->groupTop, shape->groupRight, shape->groupBottom), 16);
  if (err == 0) {
    put32(b, shape->spid);
    put32(b + 4, shape->flags);
    err = drawingRecord(w, 2, shape->shapeType, Escher_FSP, b, 8);
  }
  if (err == 0 && shape->properties != nullptr && shape->properties->count > 0) {
    // The table goes through a buffer of its own, then into the records.
    unsigned char *table = nullptr;
    uint32_t bytes = 0, entries = 0;
    err = Escher_Properties_write(shape->properties, &table, reserveProperties, &table, &bytes, &entries);
    if (err == 0) err = drawingRecord(w, 3, entries, Escher_FOPT, table, bytes);
    Pal_Mem_free(table);
  }
  if (err == 0 && shape->tertiary.data != nullptr)
    err = drawingRecord(w, shape->tertiaryHeader.version, shape->tertiaryHeader.instance, Escher_TertiaryFOPT,
                        shape->tertiary.data, shape->tertiary.length);
  if (err == 0 && (shape->flags & Escher_ShapeFlag_Child) && shape->clientAnchor.data == nullptr)
    err = drawingRecord(w, 0, 0, Escher_ChildAnchor,
                        word32s(b, shape->childLeft, shape->childTop, shape->childRight, shape->childBottom), 16);
  if (err == 0 && shape->clientAnchor.data != nullptr)
    err = drawingRecord(w, 0, 0, Escher_ClientAnchor, shape->clientAnchor.data, shape->clientAnchor.length);
  if (err == 0) err = clientRecord(w, Escher_ClientData, &shape->clientData);
  if (err == 0) err = clientRecord(w, Escher_ClientTextbox, &shape->clientTextbox);
  return err == 0 ? endContainer(w) : err;
}

// The group of shape *at and its members, one level deeper; *at moves past
// them.
int writeShapeGroup(DrawingWriter *w, Escher_Drawing *d, uint32_t *at) {
  Escher_Shape *group = &d->shapes[(*at)++];
  int err = startContainer(w, Escher_SpgrContainer);
  if (err == 0) err = writeSpContainer(w, group);
  while (err == 0 && *at < d->shapeCount && d->shapes[*at].groupDepth == group->groupDepth + 1) {
    if (d->shapes[*at].flags & Escher_ShapeFlag_Group)
      err = writeShapeGroup(w, d, at);
    else
      err = writeSpContainer(w, &d->shapes[(*at)++]);
  }
  return err == 0 ? endContainer(w) : err;
}

int writeDrawingModel(Save *s, Escher_Drawing *d) {
  DrawingWriter w = {};
  w.s = s;
  w.recordAt = tell(s);
  uint32_t shapes = 0;
  for (uint32_t i = 0; i < d->shapeCount; i++) shapes += (d->shapes[i].flags & Escher_ShapeFlag_Deleted) == 0;
  int err = startContainer(&w, Escher_DgContainer);
  uint8_t b[8];
  put32(b, shapes);
  put32(b + 4, d->lastShapeId);
  if (err == 0) err = drawingRecord(&w, 0, d->drawingId, Escher_FDG, b, 8);
  for (uint32_t at = 0; err == 0 && at < d->shapeCount;) {
    if (d->shapes[at].flags & Escher_ShapeFlag_Group)
      err = writeShapeGroup(&w, d, &at);
    else
      err = writeSpContainer(&w, &d->shapes[at++]);
  }
  for (Escher_Solver *v = d->solvers; err == 0 && v != nullptr; v = v->next)
    err = drawingRecord(&w, v->header.version, v->header.instance, v->header.type, v->body, v->header.length);
  if (err == 0) err = endContainer(&w);
  return err == 0 ? flushDrawing(&w) : err;
}

int writeDrawings(Save *s, SaveSheet *e) {
  // The shapes from the sheet's drawing model when it holds any (the OBJ
  // and TXO records after them come from the source); else the drawing
  // records as the source had them.
  auto *model = (Escher_Drawing *)e->record->drawing;
  if (model != nullptr && model->shapeCount > 0 && s->sourceStream != nullptr) {
    int err = writeDrawingModel(s, model);
    if (err != 0) return err;
  } else {
    for (CompactTable_Record *r = e->record->drawingFirst; r != nullptr; r = r->next) {
      int err = copyKeptWithCharts(s, r);
      if (err != 0) return err;
    }
  }
  // Notes at their cells' current places.
  return eachAttached(e->table, Excel_Note_destructor, [&](CompactTable_AttachedObject *o) {
    auto *note = (Excel_NoteData *)CompactTable_attachedObjectData(o);
    uint16_t type = 0, length = 0;
    int err = readSourceRecord(s, note->position, &type, &length);
    if (err == 0 && (type != 0x001C || length < 4)) err = 8;
    if (err == 0) err = addOffset(s, 3, &note->position, tell(s));
    if (err != 0) return err;
    put16(s->buffer, (uint32_t)o->firstRow);
    put16(s->buffer + 2, (uint32_t)o->firstColumn);
    return writeRecord(s, 0x001C, s->buffer, length);
  });
}

int writeHlinkTable(Save *s, SaveSheet *e) {
  return eachAttached(e->table, Excel_Hlink_destructor, [&](CompactTable_AttachedObject *o) {
    auto *position = (uint32_t *)CompactTable_attachedObjectData(o);
    uint16_t type = 0, length = 0;
    int err = readSourceRecord(s, *position, &type, &length);
    if (err == 0 && (type != 0x01B8 || length < 8)) err = 8;
    uint32_t at = *position + 4 + length;
    if (err == 0) err = addOffset(s, 3, position, tell(s));
    if (err != 0) return err;
    put16(s->buffer, (uint32_t)o->firstRow);
    put16(s->buffer + 2, (uint32_t)o->lastRow);
    put16(s->buffer + 4, (uint32_t)o->firstColumn);
    put16(s->buffer + 6, (uint32_t)o->lastColumn);
    err = writeRecord(s, 0x01B8, s->buffer, length);
    // Its continuations and tooltips follow it.
    while (err == 0) {
      if (Ole_stream_seek(s->sourceStream, at, 0) != 0) break;
      uint8_t h[4];
      if (Ole_stream_readGeneric(s->sourceStream, h, 4) != 0) break;
      uint16_t t = Xls_le16(h), l = Xls_le16(h + 2);
      if (t != RecordContinue && t != 0x0800) break;
      err = readSourceRecord(s, at, &type, &length);
      if (err != 0) break;
      if (t == 0x0800 && l >= 10) {
        put16(s->buffer + 2, (uint32_t)o->firstRow);
        put16(s->buffer + 4, (uint32_t)o->lastRow);
        put16(s->buffer + 6, (uint32_t)o->firstColumn);
        put16(s->buffer + 8, (uint32_t)o->lastColumn);
      }
      err = writeRecord(s, t, s->buffer, l);
      at += 4u + l;
    }
    return err;
  });
}

// Every kept record of the type, in the order read.
int copyEvery(Save *s, SaveSheet *e, uint16_t type) {
  for (CompactTable_Record *r = e->record->keptFirst; r != nullptr; r = r->next) {
    if (r->type != type) continue;
    int err = copyKept(s, r);
    if (err != 0) return err;
  }
  return 0;
}

// The conditional formats of later versions (CONDFMT12 with its CF12
// rules, CFEX extensions) in the order the source had them, each with the
// CONTINUEFRT12 records that continue it.
int copyConditionalFormats12(Save *s, SaveSheet *e) {
  bool continued = false;
  for (CompactTable_Record *r = e->record->keptFirst; r != nullptr; r = r->next) {
    bool member = r->type >= 0x0879 && r->type <= 0x087B;
    if (member || (r->type == 0x087F && continued)) {
      int err = copyKept(s, r);
      if (err != 0) return err;
    }
    if (r->type != 0x087F) continued = member;
  }
  return 0;
}

int writeViewSettings(Save *s, SaveSheet *e) {
  static const uint16_t view[] = {0x0866, 0x00B0, 0x023E, 0x088B, 0x08C8, 0x00A0, 0x0041, 0x001D};
  if (e->record->keptFirst != nullptr) return copyContinuous(s, e, view, 8);
  uint8_t b[18] = {};
  put16(b, 0x0036 | (e->selected ? 0x0200 : 0));
  put16(b + 6, 64);
  return writeRecord(s, 0x023E, b, 18);
}

int saveMerged(Save *s, SaveSheet *e) {
  const CompactTable_CellStore *st = e->table->store;
  uint32_t count = st != nullptr ? st->mergeCount : 0;
  for (uint32_t at = 0; at < count;) {
    uint32_t n = count - at < 1027 ? count - at : 1027;
    put16(s->buffer, n);
    for (uint32_t i = 0; i < n; i++) {
      const CompactTable_MergeArea &m = st->merges[at + i];
      uint8_t *p = s->buffer + 2 + 8 * i;
      put16(p, (uint32_t)m.firstRow);
      put16(p + 2, (uint32_t)m.lastRow);
      put16(p + 4, (uint32_t)m.firstColumn);
      put16(p + 6, (uint32_t)m.lastColumn);
    }
    int err = writeRecord(s, 0x00E5, s->buffer, 2 + 8 * n);
    if (err != 0) return err;
    at += n;
  }
  return 0;
}

int writeWorksheet(Save *s, SaveSheet *e) {
  static const uint16_t calc[] = {0x000C, 0x000D, 0x000F, 0x0010, 0x0011, 0x005F};
  static const uint16_t page[] = {0x001B, 0x001A, 0x0014, 0x0015, 0x0083, 0x0084, 0x0026,
                                  0x0027, 0x0028, 0x0029, 0x004D, 0x00A1, 0x00E9};
  // The cells, values and formulas are walked by address as they lie (no
  // index of them is made: a sheet of many cells keeps its cells packed).
  int err = bof(s, 0x0010);
  if (err == 0) err = copySingle(s, e, 0x005E);
  if (err == 0) err = prepareRowIndex(s, e);
  if (err == 0) err = copyContinuous(s, e, calc, 6);
  static const uint16_t settings[] = {0x002A, 0x002B, 0x0082, 0x0080};
  if (err == 0) err = copyContinuous(s, e, settings, 4);
  if (err == 0) err = defaultRowHeight(s, e);
  if (err == 0) err = copySingle(s, e, 0x0081);
  if (err == 0) err = copyContinuous(s, e, page, 13);
  if (err == 0) err = defaultColWidth(s, e);
  if (err == 0) err = colinfo(s, e);
  static const uint16_t sorting[] = {0x0090, 0x009D};
  if (err == 0) err = copyContinuous(s, e, sorting, 2);
  if (err == 0) err = dimensions(s, e);
  if (err == 0) err = rows(s, e);
  if (err == 0) err = copySingle(s, e, 0x01C2);
  if (err == 0) err = writeDrawings(s, e);
  if (err == 0) err = copyEvery(s, e, 0x00ED); // the selection of the drawing's shapes
  if (err == 0) err = writeViewSettings(s, e);
  if (err == 0) err = copySingle(s, e, 0x0099);
  if (err == 0) err = saveMerged(s, e);
  if (err == 0) err = copySingle(s, e, 0x015F);
  static const uint16_t names[] = {0x00EF, 0x01BA};
  if (err == 0) err = copyContinuous(s, e, names, 2);
  if (err == 0) err = copyRecordsGroup(s, e, 0x01B0, 0x01B1);
  if (err == 0) err = copyConditionalFormats12(s, e);
  if (err == 0) err = writeHlinkTable(s, e);
  if (err == 0) err = copyRecordsGroup(s, e, 0x01B2, 0x01BE);
  if (err == 0) err = copySingle(s, e, 0x0867);
  if (err == 0) err = copySingle(s, e, 0x089C);
  if (err == 0) err = eof(s);
  return err;
}

/* ---- the compound file ---- */

int copyOleStream(Save *s, uint32_t id, uint32_t parent, const uint16_t *name) {
  Ole_stream *in = nullptr, *out = nullptr;
  int err = Ole_stream_open(s->source, &in, id);
  if (err == 0) err = Ole_stream_createByName(s->out, &out, parent, name);
  uint32_t size = 0;
  if (err == 0) err = Ole_entry_readSize(s->source, id, &size);
  for (uint32_t done = 0; err == 0 && done < size;) {
    uint32_t n = size - done < BufferSize ? size - done : BufferSize;
    err = Ole_stream_readGeneric(in, s->buffer, n);
    if (err == 0) err = Ole_stream_writeGeneric(out, s->buffer, n);
    done += n;
  }
  (void)Ole_stream_close(&in); // frees it: fails only for a stream of another file
  int closeErr = Ole_stream_close(&out);
  return err != 0 ? err : closeErr;
}

int copyOleDirectory(Save *s, uint32_t storage, uint32_t parent, uint32_t depth) {
  if (depth > MaximumStorageDepth) return 8;
  uint32_t id = 0;
  int err = Ole_entry_first(s->source, storage, &id);
  while (err == 0) {
    uint32_t type = 0;
    const uint16_t *name = nullptr;
    err = Ole_entry_readType(s->source, id, &type);
    if (err == 0) err = Ole_entry_readName(s->source, id, &name);
    if (err != 0) break;
    static const uint16_t workbook[] = {'W', 'o', 'r', 'k', 'b', 'o', 'o', 'k', 0};
    static const uint16_t book[] = {'B', 'o', 'o', 'k', 0};
    if (type == Ole_Type_Storage) {
      unsigned char classId[16];
      uint32_t made = 0;
      err = Ole_entry_readClassId(s->source, id, classId);
      if (err == 0) err = Ole_entry_createDirectory(s->out, parent, name, classId, &made);
      if (err == 0) err = copyOleDirectory(s, id, made, depth + 1);
    } else if (type == Ole_Type_Stream &&
               (depth > 0 || (ustrcmp(name, workbook) != 0 && ustrcmp(name, book) != 0))) {
      err = copyOleStream(s, id, parent, name);
    }
    if (err == 0) err = Ole_entry_next(s->source, storage, &id);
  }
  return err == Ole_Err_NoChild || err == Ole_Err_NoMoreChildren ? 0 : err;
}

int openSourceWorkbook(Save *s) {
  static const uint16_t workbook[] = {'W', 'o', 'r', 'k', 'b', 'o', 'o', 'k', 0};
  static const uint16_t book[] = {'B', 'o', 'o', 'k', 0};
  int err = Ole_stream_openByName(s->source, &s->sourceStream, 0, workbook);
  if (err == Ole_Err_NoChild) err = Ole_stream_openByName(s->source, &s->sourceStream, 0, book);
  return err;
}

// The new temporary file beside target.
int temporaryBeside(Kelda_Context *ctx, const Url *target, Url **temp) {
  static const uint16_t prefix[] = {'x', 'l', 's', 0};
  return File_getTempUrlBeside(ctx, target, prefix, temp);
}

void applyFixups(Save *s) {
  for (Fixup *f = s->fixups; f != nullptr; f = f->next) {
    switch (f->kind) {
    case 0: CompactTable_Record_setOffset((CompactTable_Record *)f->target, f->position); break;
    case 1:
      if (CompactTable_Record_setBlockOffset((CompactTable_Record *)f->target, f->position) == 1)
        Error_setIgnoreErrOom(); // the record has its block already
      break;
    case 2: CompactTable_Record_setBlockLength((CompactTable_Record *)f->target, f->position); break;
    case 4: *(int64_t *)f->target = f->position; break;
    default: *(uint32_t *)f->target = f->position; break;
    }
  }
}

// The sheet list of the workbook; 8 for a sheet the writer cannot write.
// Whether every cell and merge area of the table lies within the format's
// reach (a sheet read from a larger format may hold more); a height given
// to an empty row beyond it is left out of the file.
int withinReach(const CompactTable *t) {
  uint32_t rows = 0, columns = 0;
  int err = extent(t, &rows, &columns);
  if (err != 0) return err;
  if (rows > XlsRows || columns > XlsColumns) return Excel_Err_TooLarge;
  const CompactTable_CellStore *st = t->store;
  for (uint32_t i = 0; st != nullptr && i < st->mergeCount; i++)
    if ((uint32_t)st->merges[i].lastRow >= XlsRows || (uint32_t)st->merges[i].lastColumn >= XlsColumns)
      return Excel_Err_TooLarge;
  return 0;
}

int buildSheets(Save *s) {
  uint32_t n = 0;
  for (CompactTable_Worksheet *w = s->wb->sheets; w != nullptr; w = w->next) n++;
  if (n == 0) return 8;
  s->sheets = (SaveSheet *)Pal_Mem_calloc(n, sizeof(SaveSheet));
  if (s->sheets == nullptr) return 1;
  for (CompactTable_Worksheet *w = s->wb->sheets; w != nullptr; w = w->next) {
    // A chart sheet is copied from the source: its kept BOF holds the
    // substream as its block.
    int chart = w->kind == CompactTable_SheetKind_Chart && w->keptFirst != nullptr && w->keptFirst->type == 0x0809 &&
                CompactTable_Record_getBlockLength(w->keptFirst) != 0;
    if (!chart && (w->kind != CompactTable_SheetKind_Worksheet || w->content == nullptr)) return 8;
    // A new sheet's visibility of 0 is visible.
    if (w->visibility < 0 || w->visibility > 3) return 8;
    // Nothing is written of a workbook the format cannot hold whole.
    if (!chart) {
      int err = withinReach((const CompactTable *)w->content);
      if (err != 0) return err;
    }
    SaveSheet *e = &s->sheets[s->sheetCount++];
    e->record = w;
    e->table = chart ? nullptr : (CompactTable *)w->content;
    e->visibility = (uint8_t)(w->visibility <= 1 ? 0 : w->visibility - 1);
    e->selected = s->sheetCount == 1;
  }
  return 0;
}

int writeWorkbook(Save *s) {
  int err = writeGlobals(s);
  for (uint32_t i = 0; i < s->sheetCount && err == 0; i++) {
    uint32_t at = tell(s);
    uint8_t b[4];
    put32(b, at);
    err = Ole_stream_seekX(s->stream, s->sheets[i].boundsheetPosition + 4, 0);
    if (err == 0) err = writeBytes(s, b, 4);
    if (err == 0) err = Ole_stream_seekX(s->stream, at, 0);
    if (err == 0)
      err = s->sheets[i].table != nullptr ? writeWorksheet(s, &s->sheets[i])
                                          : copyKeptWithCharts(s, s->sheets[i].record->keptFirst);
  }
  return err;
}

} // namespace

int Excel_Save_Test_injectFailure(Kelda_Context *ctx, int where) {
  Excel_Seams *seams = Excel_makeSeams(ctx);
  if (seams == nullptr) return 1;
  seams->injectedSave = where;
  return 0;
}

int Excel_saveFile(Edr *doc, Kelda_Context *ctx, const Url *target) {
  if (doc == nullptr || target == nullptr) return 16;
  Save s = {};
  s.ctx = ctx;
  s.doc = doc;
  Edr_readLockDocument(doc);
  s.wb = CompactTable_Workbook_retrieveFromEdrLocked(doc);
  int err = s.wb == nullptr ? 19 : 0;
  // A workbook made in code has no source: everything comes from the model.
  const Url *source = err == 0 ? s.wb->source : nullptr;
  if (source != nullptr) s.overOriginal = Url_cmp(target, source, Url_Scheme | Url_Authority | Url_Path | Url_Query) == 0;
  // The source first, so that nothing is created when it cannot be read.
  if (err == 0 && source != nullptr) err = Ole_docFile_open(source, &s.source, ctx);
  if (err == 0 && source != nullptr) err = openSourceWorkbook(&s);
  if (err == 0) {
    s.buffer = (uint8_t *)Pal_Mem_malloc(BufferSize);
    if (s.buffer == nullptr) err = 1;
  }
  if (err == 0) err = buildSheets(&s);
  Url *temp = nullptr;
  if (err == 0) err = temporaryBeside(ctx, target, &temp);
  if (err == 0) err = Ole_docFile_create(temp, &s.out, ctx);
  if (err == 0 && s.source != nullptr) {
    unsigned char classId[16];
    if (Ole_entry_readClassId(s.source, 0, classId) == 0) err = Ole_entry_writeClassId(s.out, 0, classId);
  }
  if (err == 0 && s.source != nullptr) err = copyOleDirectory(&s, 0, 0, 0);
  static const uint16_t workbook[] = {'W', 'o', 'r', 'k', 'b', 'o', 'o', 'k', 0};
  if (err == 0) err = Ole_stream_createByName(s.out, &s.stream, 0, workbook);
  if (err == 0) err = writeWorkbook(&s);
  Edr_readUnlockDocument(doc);
  int closeErr = Ole_stream_close(&s.stream);
  if (err == 0) err = closeErr;
  if (err == 0) err = Ole_docFile_sync(s.out);
  if (s.out != nullptr) {
    closeErr = Ole_docFile_close(&s.out);
    if (err == 0) err = closeErr;
  }
  (void)Ole_stream_close(&s.sourceStream); // frees it: fails only for a stream of another file
  (void)Ole_docFile_close(&s.source); // read only: nothing to commit
  if (err == 0 && injectedAt(ctx, 1)) {
    err = InjectedError;
  }
  if (err == 0) err = File_rename(ctx, temp, target);
  if (err != 0 && temp != nullptr && File_delete(ctx, temp) == 1) Error_setIgnoreErrOom();
  // The kept positions name the new file only once it is the source.
  if (err == 0 && s.overOriginal) applyFixups(&s);
  Url_destroy(temp);
  while (s.fixups != nullptr) {
    Fixup *next = s.fixups->next;
    Pal_Mem_free(s.fixups);
    s.fixups = next;
  }
  Pal_Mem_free(s.sheets);
  Pal_Mem_free(s.buffer);
  Pal_Mem_free(s.indexData);
  Pal_Mem_free(s.formulas);
  return err;
}

int Excel_saveAsCallback(Kelda_Context *ctx, Edr *doc, const Url *target) {
  return Excel_saveFile(doc, ctx, target);
}
