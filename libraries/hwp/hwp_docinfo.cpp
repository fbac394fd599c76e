// The DocInfo tables (BinData items, face names, border/fills, character
// and paragraph shapes, numberings and bullets), the style rules of the
// character shapes, and the numbering labels of list paragraphs.
#include <string.h>

#include "libraries/fonts/font.h"
#include "libraries/fonts/fonts_slot.h"
#include "libraries/hwp/hwp_internal.h"
#include "libraries/layout/number.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {


// A bounded cursor over one record's data: every read checks what is left
// and a short record sets the failure once.
struct Cursor {
  const unsigned char *p;
  uint32_t left;
  bool ok = true;
  // Failure is sticky: once a read falls short, later ones return 0 or null without moving, even
  // if they would fit. With 3 bytes left u32 fails, and a following u8 fails as well. Callers can
  // therefore read a run of fields and test ok once, but must do so before using a pointer from
  // take.
  bool need(uint32_t n) {
    if (!ok || left < n) ok = false;
    return ok;
  }
  uint8_t u8() {
    if (!need(1)) return 0;
    uint8_t v = p[0];
    p++, left--;
    return v;
  }
  uint16_t u16() {
    if (!need(2)) return 0;
    uint16_t v = Hangul_get16(p);
    p += 2, left -= 2;
    return v;
  }
  uint32_t u32() {
    if (!need(4)) return 0;
    uint32_t v = Hangul_get32(p);
    p += 4, left -= 4;
    return v;
  }
  const unsigned char *take(uint32_t n) {
    if (!need(n)) return nullptr;
    const unsigned char *at = p;
    p += n, left -= n;
    return at;
  }
};

// Grows a table of entries of size bytes on demand: room for one more,
// never beyond limit entries. 0, 1, or Hangul_Err_Malformed when full.
int growTable(void **table, uint32_t used, uint32_t *room, uint32_t limit, size_t size) {
  // The limit is the count that the ID mappings declare, so a record beyond it is malformed.
  if (used >= limit) return Hangul_Err_Malformed;
  if (used < *room) return 0;
  // Room starts at 8 and doubles up to the limit: for a limit of 20 it goes 8, 16, 20. The
  // comparison with *room catches a doubling that wraps past 32 bits.
  uint32_t next = *room == 0 ? 8 : *room * 2;
  if (next > limit || next < *room) next = limit;
  void *t = Pal_Mem_realloc(*table, (size_t)next * size);
  if (t == nullptr) return 1;
  // New entries must be zero because readers can fill them in part: readBorderFill leaves fill at
  // 0 when the record has none, and freeBinData frees the string pointers of a half-read entry.
  memset((char *)t + (size_t)*room * size, 0, (size_t)(next - *room) * size);
  *table = t;
  *room = next;
  return 0;
}

uint32_t mapping(const Hangul_DocInfo *info, int i) {
  // An index past the mappings yields 0, which as a growTable limit refuses even the first entry.
  return info->idMappings != nullptr && (uint32_t)i < info->idMappingCount ? info->idMappings[i] : 0;
}

struct Rooms {
  // These are allocated capacities, needed for the length of one parse; the used counts live in
  // the info.
  uint32_t binData, faces, borderFills, charShapes, numberings, bullets, paraShapes;
};

void freeBinData(Hangul_BinData *b) {
  Pal_Mem_free(b->extension);
  Pal_Mem_free(b->absolutePath);
  Pal_Mem_free(b->relativePath);
  memset(b, 0, sizeof *b);
}

void freeNumberings(Hangul_DocInfo *info) {
  // The levels own their token arrays, so those go before the table that holds them.
  for (uint32_t i = 0; i < info->numberingCount; i++)
    for (int l = 0; l < 7; l++) Pal_Mem_free(info->numberings[i].levels[l].tokens);
  Pal_Mem_free(info->numberings);
  info->numberings = nullptr;
  info->numberingCount = 0;
}

int readBinData(Hangul_BinData *b, const unsigned char *data, uint32_t size) {
  Cursor c{data, size};
  b->type = c.u16();
  if (!c.ok) return Hangul_Err_Malformed;
  if (b->type > 2) return Hangul_Err_Malformed;
  int err = 0;
  // Type 0 stores two paths, types 1 and 2 an id and an extension. Strings copied before a failure
  // stay in b, and handleRecord frees them.
  if (b->type == 0) {
    uint16_t n = c.u16();
    const unsigned char *abs = c.take(2u * n);
    if (!c.ok) return Hangul_Err_Malformed;
    // copyExtension rejects a count of 0, so an empty string is skipped and stays null.
    if (n != 0) err = copyExtension(&b->absolutePath, abs, n);
    uint16_t m = c.u16();
    const unsigned char *rel = c.take(2u * m);
    if (err == 0 && !c.ok) err = Hangul_Err_Malformed;
    if (err == 0 && m != 0) err = copyExtension(&b->relativePath, rel, m);
    // The extension is the last three units of the absolute path, or of the relative one when the
    // absolute is empty. For C:\a.jpg, n is 8 and the copy starts at unit 5, giving jpg. A chosen
    // path of under three units gives no extension.
    const unsigned char *from = n >= 3 ? abs + 2u * (n - 3) : n == 0 && m >= 3 ? rel + 2u * (m - 3) : nullptr;
    if (err == 0 && from != nullptr) err = copyExtension(&b->extension, from, 3);
  } else {
    b->id = c.u16();
    uint16_t n = c.u16();
    const unsigned char *ext = c.take(2u * n);
    if (!c.ok) return Hangul_Err_Malformed;
    if (n != 0) err = copyExtension(&b->extension, ext, n);
  }
  return err;
}

int readBorderFill(Hangul_BorderFill *e, const unsigned char *data, uint32_t size) {
  // The fields are read straight through and ok is tested once at the end. A record needs 2 + 4 *
  // 6 + 6 + 4 = 36 bytes, or 40 when bit 0 of the fill type adds a background colour.
  Cursor c{data, size};
  c.u16();
  for (int i = 0; i < 4; i++) {
    e->borders[i].type = c.u8();
    e->borders[i].thickness = c.u8();
    e->borders[i].colour = c.u32();
  }
  c.take(6);
  uint32_t fillType = c.u32();
  if (fillType & 1) {
    e->fill = 1;
    e->background = c.u32();
  }
  return c.ok ? 0 : Hangul_Err_Malformed;
}

int readCharShape(Hangul_CharShape *s, const unsigned char *d, uint32_t size, const Hangul_DocInfo *info) {
  // The last field ends at 64 + 4 = 68 bytes; with that checked up front, the fixed offsets below
  // stay inside the record.
  if (size < 68) return Hangul_Err_Malformed;
  // The seven 16-bit face ids fill bytes 0 to 13, and four arrays of seven bytes follow, up to
  // byte 41.
  for (int i = 0; i < 7; i++) {
    s->faceIds[i] = Hangul_get16(d + 2 * i);
    s->ratios[i] = d[14 + i];
    s->spacings[i] = (int8_t)d[21 + i];
    s->relativeSizes[i] = d[28 + i];
    s->positions[i] = (int8_t)d[35 + i];
  }
  s->baseSize = Hangul_get32(d + 42);
  s->property = Hangul_get32(d + 46);
  s->shadowX = (int8_t)d[50];
  s->shadowY = (int8_t)d[51];
  s->textColour = Hangul_get32(d + 52);
  s->underlineColour = Hangul_get32(d + 56);
  s->shadeColour = Hangul_get32(d + 60);
  s->shadowColour = Hangul_get32(d + 64);
  // Face id 1 is the one resolved, matching the second group of faces, which handleRecord keeps.
  // The faces must precede the shapes in the stream, or the index is refused. faceName borrows its
  // string; info->faces owns it.
  if (s->faceIds[1] >= info->faceCount) return Hangul_Err_Malformed;
  s->faceName = info->faces[s->faceIds[1]];
  return 0;
}

int readParaShape(Hangul_ParaShape *s, const unsigned char *d, uint32_t size) {
  // 34 bytes reach the end of borderFillId at offset 32; bytes 28 and 29 are passed over. Margins
  // and indent are signed, the spacings are not.
  if (size < 34) return Hangul_Err_Malformed;
  s->property1 = Hangul_get32(d);
  s->leftMargin = (int32_t)Hangul_get32(d + 4);
  s->rightMargin = (int32_t)Hangul_get32(d + 8);
  s->indent = (int32_t)Hangul_get32(d + 12);
  s->spaceBefore = Hangul_get32(d + 16);
  s->spaceAfter = Hangul_get32(d + 20);
  s->lineSpacing = Hangul_get32(d + 24);
  s->numberingId = Hangul_get16(d + 30);
  s->borderFillId = Hangul_get16(d + 32);
  return 0;
}

// One record of the tables after the ID mappings.
int handleRecord(Hangul_DocInfo *info, Rooms *rooms, uint16_t tag, const unsigned char *data, uint32_t size) {
  int err = 0;
  switch (tag) {
  case 1042: {
    err = growTable((void **)&info->binData, info->binDataCount, &rooms->binData, mapping(info, 0),
                    sizeof *info->binData);
    if (err != 0) return err;
    Hangul_BinData *b = &info->binData[info->binDataCount];
    err = readBinData(b, data, size);
    // Counts rise after a record has been read whole, so finalising sees complete entries. A
    // half-read one is not counted yet and has to be freed here.
    if (err != 0) {
      freeBinData(b);
      return err;
    }
    info->binDataCount++;
    return 0;
  }
  case 1043: {
    // Mappings 1 and 2 give the sizes of the first two groups of faces. The first group is skipped
    // and the second kept: with sizes 3 and 2, records 1 to 3 are skipped, 4 and 5 are stored and
    // later ones ignored.
    if (info->facesSkipped < mapping(info, 1)) {
      info->facesSkipped++;
      return 0;
    }
    if (info->faceCount >= mapping(info, 2)) return 0; // surplus faces are ignored
    err = growTable((void **)&info->faces, info->faceCount, &rooms->faces, mapping(info, 2), sizeof *info->faces);
    if (err != 0) return err;
    Cursor c{data, size};
    c.u8();
    uint16_t n = c.u16();
    const unsigned char *name = c.take(2u * n);
    if (!c.ok || n == 0) return Hangul_Err_Malformed;
    err = copyExtension(&info->faces[info->faceCount], name, n);
    if (err == 0) info->faceCount++;
    return err;
  }
  case 1044: {
    err = growTable((void **)&info->borderFills, info->borderFillCount, &rooms->borderFills, mapping(info, 8),
                    sizeof *info->borderFills);
    if (err != 0) return err;
    err = readBorderFill(&info->borderFills[info->borderFillCount], data, size);
    if (err == 0) info->borderFillCount++;
    return err;
  }
  case 1045: {
    err = growTable((void **)&info->charShapes, info->charShapeCount, &rooms->charShapes, mapping(info, 9),
                    sizeof *info->charShapes);
    if (err != 0) return err;
    err = readCharShape(&info->charShapes[info->charShapeCount], data, size, info);
    if (err == 0) info->charShapeCount++;
    return err;
  }
  case 1047: {
    err = growTable((void **)&info->numberings, info->numberingCount, &rooms->numberings, mapping(info, 11),
                    sizeof *info->numberings);
    if (err == 0) {
      err = Hangul_TabStop_registerRule(data, size, &info->numberings[info->numberingCount]);
      if (err != 0) {
        for (int l = 0; l < 7; l++) Pal_Mem_free(info->numberings[info->numberingCount].levels[l].tokens);
      } else {
        info->numberingCount++;
      }
    }
    // A bad numbering discards those already read as well. The room must return to 0 along with
    // the null table, or growTable would take the old capacity as still allocated.
    if (err != 0) {
      freeNumberings(info);
      rooms->numberings = 0;
    }
    return err;
  }
  case 1048: {
    uint32_t room = rooms->bullets;
    uint32_t limit = mapping(info, 12) > 0xFFFF ? 0xFFFF : mapping(info, 12);
    err = growTable((void **)&info->bullets, info->bulletCount, &room, limit, sizeof *info->bullets);
    rooms->bullets = room;
    if (err == 0) err = Hangul_TabStop_getSymbol(data, size, &info->bullets[info->bulletCount]);
    if (err == 0) {
      info->bulletCount++;
    } else {
      Pal_Mem_free(info->bullets);
      info->bullets = nullptr;
      info->bulletCount = 0;
      rooms->bullets = 0;
    }
    return err;
  }
  case 1049: {
    err = growTable((void **)&info->paraShapes, info->paraShapeCount, &rooms->paraShapes, mapping(info, 13),
                    sizeof *info->paraShapes);
    if (err != 0) return err;
    err = readParaShape(&info->paraShapes[info->paraShapeCount], data, size);
    if (err == 0) info->paraShapeCount++;
    return err;
  }
  default:
    // Other tags are skipped. That includes a repeated tag 17, so the ID mappings are allocated
    // once.
    return 0;
  }
}

// Lookup tables for cyclic formats of numberUnits. Their lengths, 14 and 10, must match the moduli
// passed to cycle there, or an index could run past the end.
const uint16_t HangulSyllables[14] = {0xAC00, 0xB098, 0xB2E4, 0xB77C, 0xB9C8, 0xBC14, 0xC0AC,
                                      0xC544, 0xC790, 0xCC28, 0xCE74, 0xD0C0, 0xD30C, 0xD558};
const uint16_t HangulJamo[14] = {0x3131, 0x3134, 0x3137, 0x3139, 0x3141, 0x3142, 0x3145,
                                 0x3147, 0x3148, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E};
const uint16_t HangulNumbers[10] = {0xC77C, 0xC774, 0xC0BC, 0xC0AC, 0xC624, 0xC721, 0xCE60, 0xD314, 0xAD6C, 0xC2ED};
const uint16_t Ideographs[10] = {0x4E00, 0x4E8C, 0x4E09, 0x56DB, 0x4E94, 0xF9D1, 0x4E03, 0x516B, 0x4E5D, 0x5341};
const uint16_t Stems[10] = {0xAC11, 0xC744, 0xBCD1, 0xC815, 0xBB34, 0xAE30, 0xACBD, 0xC2E0, 0xC784, 0xACC4};
const uint16_t StemIdeographs[10] = {0x7532, 0x4E59, 0x4E19, 0x4E01, 0x620A, 0x5DF1, 0x5E9A, 0x8F9B, 0x58EC, 0x7678};

// (n - 1) mod m for the cyclic forms; n = 0 gives the first element.
uint32_t cycle(uint32_t n, uint32_t m) { return n == 0 ? 0 : (n - 1) % m; }

// Writes the number n in format to out (null: only counts); the unit count.
int numberUnits(uint16_t format, uint32_t n, uint16_t *out) {
  uint16_t u = 0;
  switch (format) {
  case 0: {
    char digits[12];
    int k = 0;
    uint32_t v = n;
    // Digits are collected lowest first, so the copy below runs backwards: 120 is held as 0, 2, 1.
    // A value of 0 still gives one digit.
    do digits[k++] = (char)('0' + v % 10), v /= 10;
    while (v != 0);
    if (out != nullptr)
      for (int i = 0; i < k; i++) out[i] = (uint16_t)digits[k - 1 - i];
    return k;
  }
  case 2:
  case 3: return Number_num2string((int32_t)n, format == 2 ? Edr_StyleV_UpperRoman : Edr_StyleV_LowerRoman, out);
  // The cyclic formats give one unit and wrap round: format 4 with n = 27 is at cycle position 0
  // and shows 'A' again, and format 1 restarts after 20.
  case 1: u = (uint16_t)(0x2460 + cycle(n, 20)); break;
  case 4: u = (uint16_t)('A' + cycle(n, 26)); break;
  case 5: u = (uint16_t)('a' + cycle(n, 26)); break;
  case 6: u = (uint16_t)(0x24B6 + cycle(n, 26)); break;
  case 7: u = (uint16_t)(0x24D0 + cycle(n, 26)); break;
  case 8: u = HangulSyllables[cycle(n, 14)]; break;
  case 9: u = (uint16_t)(0x326E + cycle(n, 14)); break;
  case 10: u = HangulJamo[cycle(n, 14)]; break;
  case 11: u = (uint16_t)(0x3260 + cycle(n, 14)); break;
  case 12: u = HangulNumbers[cycle(n, 10)]; break;
  case 13: u = Ideographs[cycle(n, 10)]; break;
  case 14: u = (uint16_t)(0x3280 + cycle(n, 14)); break;
  case 15: u = Stems[cycle(n, 10)]; break;
  case 16: u = StemIdeographs[cycle(n, 10)]; break;
  // An unknown format adds no units, so its number drops out of the label.
  default: return 0;
  }
  if (out != nullptr) out[0] = u;
  return 1;
}

// Both passes over a level's tokens: counts when out is null.
int labelUnits(const Hangul_Numbering *entry, const uint16_t *counters, int level, uint16_t *out) {
  static const uint16_t punctuation[5] = {'.', '(', ')', ',', '-'};
  const Hangul_NumberingLevel *l = &entry->levels[level];
  int n = 0;
  for (uint16_t i = 0; i < l->tokenCount; i++) {
    uint16_t t = l->tokens[i];
    // Tokens 0 to 6 name a level, whose counter is written in that level's own format; 8 to 12 are
    // punctuation; 7 and 13 add nothing. The pattern ^1.^2) is stored as 7, 0, 8, 7, 1, 10, and
    // with counters 3 and 2 in format 0 it gives 3.2) in 4 units.
    if (t <= 6) {
      n += numberUnits(entry->levels[t].format, counters[t], out != nullptr ? out + n : nullptr);
    } else if (t >= 8 && t <= 12) {
      if (out != nullptr) out[n] = punctuation[t - 8];
      n++;
    }
  }
  return n;
}

} // namespace

/* ---- numbering and bullets ------------------------------------------------------------------ */

int Hangul_TabStop_registerRule(const unsigned char *data, uint32_t size, Hangul_Numbering *entry) {
  if (data == nullptr || entry == nullptr) return Hangul_Err_Missing;
  memset(entry, 0, sizeof *entry);
  Cursor c{data, size};
  for (int l = 0; l < 7; l++) {
    // A level is a head of 12 bytes, a 16-bit unit count and that many units. Its format is bits 5
    // to 9 of the first 16 bits, so 0x0040 means format 2.
    const unsigned char *head = c.take(12);
    uint16_t n = c.u16();
    const unsigned char *units = c.take(2u * n);
    // A short record leaves the loop for the check after it, which frees the levels read so far.
    if (!c.ok) break;
    entry->levels[l].format = (uint16_t)((Hangul_get16(head) >> 5) & 0x1F);
    // A level without a pattern keeps its format, since another level's pattern can still refer to
    // it.
    if (n == 0) continue;
    uint16_t *tokens = (uint16_t *)Pal_Mem_malloc(2u * n);
    if (tokens == nullptr) {
      for (int k = 0; k < l; k++) Pal_Mem_free(entry->levels[k].tokens);
      memset(entry, 0, sizeof *entry);
      return 1;
    }
    for (uint16_t i = 0; i < n; i++) {
      uint16_t u = Hangul_get16(units + 2 * i);
      // Characters '1' to '7' become 0 to 6, ready to index levels and counters in labelUnits.
      // Characters without a code of their own become 13, which is dropped there.
      tokens[i] = u >= '1' && u <= '7' ? (uint16_t)(u - '1')
                  : u == '^'           ? 7
                  : u == '.'           ? 8
                  : u == '('           ? 9
                  : u == ')'           ? 10
                  : u == ','           ? 11
                  : u == '-'           ? 12
                                       : 13;
    }
    entry->levels[l].tokens = tokens;
    entry->levels[l].tokenCount = n;
  }
  if (!c.ok) {
    for (int k = 0; k < 7; k++) Pal_Mem_free(entry->levels[k].tokens);
    memset(entry, 0, sizeof *entry);
    return Hangul_Err_Malformed;
  }
  // The start number is optional: a record that ends before it is still accepted. Start 5 stores 4
  // in the counter, one less than the number itself, while 0 and 1 leave it at 0.
  uint16_t start = c.u16();
  if (c.ok && start > 1) entry->counters[0] = (uint16_t)(start - 1);
  return 0;
}

int Hangul_TabStop_getSymbol(const unsigned char *data, uint32_t size, uint16_t *bullet) {
  if (data == nullptr || bullet == nullptr) return Hangul_Err_Missing;
  if (size < 14) return Hangul_Err_Malformed;
  static const uint16_t map[18][2] = {
      {0xF06C, 0x25CF}, {0xF09F, 0x25AA}, {0xF06E, 0x25A0}, {0xF0A7, 0x25AA}, {0xF075, 0x25C6}, {0xF077, 0x2666},
      {0x25B6, 0x25B6}, {0xF0A1, 0x25CB}, {0xF06F, 0x25A1}, {0x25C7, 0x25C7}, {0x25B7, 0x25B7}, {0xF0A4, 0x2299},
      {0xF0FE, 0x25A8}, {0xF0FC, 0x2713}, {0xF0AB, 0x2605}, {0xF076, 0x2724}, {0xF046, 0x261E}, {0x25CF, 0x25CF}};
  // The table maps the codes of symbol fonts; a printable character outside
  // the private-use area is the author's own bullet ("-") and stands as it
  // is. Other codes show the black circle.
  uint16_t stored = Hangul_get16(data + 12);
  uint16_t shown = stored >= 0x21 && stored != 0x7F && !(stored >= 0xE000 && stored <= 0xF8FF) &&
                           !(stored >= 0xD800 && stored <= 0xDFFF)
                       ? stored
                       : 0x25CF;
  // The table comes last and overrides the choice above: 0xF0FC first falls to the circle as a
  // private-use code, then becomes 0x2713. 0xF0B7 is in no row and keeps the circle, and 0x2D
  // stays a hyphen.
  for (const auto &row : map)
    if (row[0] == stored) shown = row[1];
  *bullet = shown;
  return 0;
}

// The result belongs to the caller and has no closing NUL, so length is needed to read it. Null
// covers bad arguments, an empty label and a failed allocation alike.
uint16_t *Hangul_TabStop_getString(const Hangul_Numbering *entry, const uint16_t *counters, int level, int *length) {
  if (length != nullptr) *length = 0;
  if (entry == nullptr || counters == nullptr || length == nullptr || level < 0 || level > 6) return nullptr;
  // The first pass counts and the second writes into an allocation of exactly that size, so
  // labelUnits must take the same path in both.
  int n = labelUnits(entry, counters, level, nullptr);
  if (n <= 0) return nullptr;
  uint16_t *out = (uint16_t *)Pal_Mem_malloc((size_t)n * 2);
  if (out == nullptr) return nullptr;
  labelUnits(entry, counters, level, out);
  *length = n;
  return out;
}

/* ---- the DocInfo stream --------------------------------------------------------------------- */

int copyExtension(uint16_t **string, const unsigned char *source, uint32_t count) {
  if (string == nullptr) return Hangul_Err_Missing;
  *string = nullptr;
  if (count == 0 || source == nullptr) return Hangul_Err_Malformed;
  uint16_t *s = (uint16_t *)Pal_Mem_malloc(((size_t)count + 1) * 2);
  if (s == nullptr) return 1;
  // The units are read from bytes because records can place a string at an odd offset: a face name
  // starts at byte 3.
  for (uint32_t i = 0; i < count; i++) s[i] = Hangul_get16(source + 2 * i);
  s[count] = 0;
  *string = s;
  return 0;
}

int Hangul_Veneer_DocInfo_parse(Ole_docFile *ole, Hangul_DocInfo *info) {
  if (ole == nullptr || info == nullptr) return Hangul_Err_Missing;
  static const uint16_t name[] = {'D', 'o', 'c', 'I', 'n', 'f', 'o', 0};
  Hangul_Blockread *reader = nullptr;
  int got = 0;
  int err = Hangul_Blockread_getFirstBlock(&got, &reader, name, ole, 0, info->compressed);
  if (err == 0 && reader == nullptr) err = 1;
  Rooms rooms = {};
  bool mapped = false;
  while (err == 0 && got) {
    uint16_t tag = Hangul_get16(reader->buffer);
    // The record's data is the last dataSize bytes of the block, which holds whatever the length
    // of the header before it.
    const unsigned char *data = reader->buffer + (reader->length - reader->dataSize);
    uint32_t size = (uint32_t)reader->dataSize;
    // Records before tag 17 are passed over, because its mappings supply the table limits that
    // handleRecord needs.
    if (!mapped) {
      if (tag == 17) {
        if (size == 0 || size % 4 != 0) {
          err = Hangul_Err_Malformed;
          break;
        }
        info->idMappings = (uint32_t *)Pal_Mem_malloc(size);
        if (info->idMappings == nullptr) {
          err = 1;
          break;
        }
        info->idMappingCount = size / 4;
        for (uint32_t i = 0; i < size / 4; i++) info->idMappings[i] = Hangul_get32(data + 4 * i);
        mapped = true;
      }
    } else {
      err = handleRecord(info, &rooms, tag, data, size);
      // The tables filled so far stay in the info, and Hangul_Veneer_DocInfo_finalise frees them.
      if (err != 0) break;
    }
    err = Hangul_Blockread_getNextBlock(&got, reader);
  }
  Hangul_Blockread_closeHandle(&reader);
  return err;
}

int Hangul_Veneer_DocInfo_initialise(void) { return 0; }

int Hangul_Veneer_DocInfo_closeFontNames(Hangul_FontNames *names) {
  if (names == nullptr) return 0;
  // Frees the strings and their array; the struct itself stays with the caller, for which
  // finalising uses a local one.
  for (uint32_t i = 0; i < names->count; i++) Pal_Mem_free(names->names[i]);
  Pal_Mem_free(names->names);
  names->names = nullptr;
  names->count = 0;
  return 0;
}

void Hangul_Veneer_DocInfo_finalise(Hangul_DocInfo *info) {
  // Works on a partly filled info as well, since the counts cover completed entries. Each pointer
  // is reset together with its count, so no count is left without storage. The info struct itself
  // stays with the caller.
  if (info == nullptr) return;
  Pal_Mem_free(info->idMappings);
  info->idMappings = nullptr;
  info->idMappingCount = 0;
  for (uint32_t i = 0; i < info->binDataCount; i++) freeBinData(&info->binData[i]);
  Pal_Mem_free(info->binData);
  info->binData = nullptr;
  info->binDataCount = 0;
  Hangul_FontNames faces = {info->faces, info->faceCount};
  Hangul_Veneer_DocInfo_closeFontNames(&faces);
  info->faces = nullptr;
  info->faceCount = 0;
  Pal_Mem_free(info->borderFills);
  info->borderFills = nullptr;
  info->borderFillCount = 0;
  Hangul_Font_Std_releaseFontProperties(info);
  Pal_Mem_free(info->paraShapes);
  info->paraShapes = nullptr;
  info->paraShapeCount = 0;
  freeNumberings(info);
  Pal_Mem_free(info->bullets);
  info->bullets = nullptr;
  info->bulletCount = 0;
}

/* ---- character-shape style rules ------------------------------------------------------------ */

int Hangul_Font_Std_createFontStyleRule(Kelda_Context *ctx, uint32_t count, Hangul_CharShape *shapes,
                                        Edr_StyleSheet *sheet) {
  // Having no shapes is success and is tested first, because charShapes is then still null.
  if (count == 0) return 0;
  if (shapes == nullptr || sheet == nullptr) return Hangul_Err_Missing;
  int32_t id = Hangul_Edr_getLastBaseSelectorId(sheet);
  static const uint16_t positions[4] = {0, Edr_StyleV_Underline, Edr_StyleV_LineThrough, Edr_StyleV_Overline};
  static const uint16_t shapesKw[11] = {Edr_StyleV_Underline, Edr_StyleV_Dashed, Edr_StyleV_Dotted,
                                        Edr_StyleV_Dashed,    Edr_StyleV_Dashed, Edr_StyleV_Dashed,
                                        Edr_StyleV_Dashed,    Edr_StyleV_Double, Edr_StyleV_Double,
                                        Edr_StyleV_Double,    Edr_StyleV_Double};
  for (uint32_t i = 0; i < count; i++) {
    Hangul_CharShape *s = &shapes[i];
    Edr_StyleRule *rule = nullptr;
    int err = Edr_StyleRule_create(&rule);
    if (err != 0) return err;
    const uint16_t *face = s->faceName;
    // Opens the face once as a check and closes it again, keeping nothing of the handle. A failed
    // conversion or open drops this rule and ends the loop. Without a font system the check is
    // skipped.
    if (face != nullptr && ctx != nullptr && Fonts_slot(ctx)->fonts != nullptr) {
      char *utf8 = nullptr;
      err = Uconv_fromUnicode(face, &utf8, 1, ctx);
      if (err == 0) {
        const char *names[1] = {utf8};
        Font_Handle *font = nullptr;
        err = Font_open(ctx, names, 1, 3, nullptr, &font);
        Font_close(font);
      }
      Pal_Mem_free(utf8);
      if (err != 0) {
        Edr_StyleRule_destroy(rule);
        return err;
      }
    }
    Edr_Style_Property p = {};
    err = Hangul_Edr_addPropertyLength(rule, &p, Edr_StyleP_FontSize, s->baseSize);
    if (err == 0 && face != nullptr) {
      size_t n = 0;
      while (face[n] != 0) n++;
      uint16_t *copy = (uint16_t *)Pal_Mem_malloc((n + 1) * 2);
      if (copy == nullptr) {
        err = 1;
      } else {
        memcpy(copy, face, (n + 1) * 2);
        Edr_Style_clearProperty(&p);
        Edr_Style_setPropertyString(&p, Edr_StyleP_FontFamily, copy, (int32_t)n);
        err = Edr_StyleRule_addProperty(rule, &p);
        Edr_Style_destroyProperty(&p);
      }
    }
    uint32_t prop = s->property;
    if (err == 0 && (prop & 1)) err = Hangul_Edr_addPropertyType(rule, &p, Edr_StyleP_FontStyle, Edr_StyleV_Italic);
    if (err == 0 && (prop & 2)) err = Hangul_Edr_addPropertyType(rule, &p, Edr_StyleP_FontWeight, Edr_StyleV_Bold);
    // Bits 2 and 3 pick the line's position and bits 4 to 7 its shape. Property 0x24 gives
    // position 1, underline, and shape 2, dotted. Shapes from 11 up add no underline, and
    // line-through and overline are added for shape 0 alone.
    uint16_t position = positions[(prop >> 2) & 3];
    if (err == 0 && position != 0) {
      uint32_t shapeBits = (prop >> 4) & 0xF;
      uint16_t shape = shapeBits < 11 ? shapesKw[shapeBits] : 0;
      if (position == Edr_StyleV_Underline)
        err = shape != 0 ? Hangul_Edr_addPropertyType(rule, &p, Edr_StyleP_KeldaUnderlineType, shape) : 0;
      else if (shapeBits == 0)
        err = Hangul_Edr_addPropertyType(rule, &p, Edr_StyleP_TextDecoration, position);
    }
    if (err == 0 && (prop & 0x8000))
      err = Hangul_Edr_addPropertyType(rule, &p, Edr_StyleP_VerticalAlign, Edr_StyleV_Super);
    if (err == 0 && (prop & 0x10000))
      err = Hangul_Edr_addPropertyType(rule, &p, Edr_StyleP_VerticalAlign, Edr_StyleV_Sub);
    if (err == 0) err = Hangul_Edr_addPropertyColor(rule, &p, Edr_StyleP_BackgroundColor, s->shadeColour);
    if (err == 0) err = Hangul_Edr_addPropertyColor(rule, &p, Edr_StyleP_Color, s->textColour);
    if (err == 0) err = Hangul_Edr_addStyleRule(&rule, &id, sheet);
    if (err != 0) {
      Edr_StyleRule_destroy(rule);
      return err;
    }
    s->styleId = id;
  }
  return 0;
}

void Hangul_Font_Std_releaseFontProperties(Hangul_DocInfo *info) {
  if (info == nullptr) return;
  // The shapes borrow their face names from info->faces, so freeing the array is enough here.
  Pal_Mem_free(info->charShapes);
  info->charShapes = nullptr;
  info->charShapeCount = 0;
}
