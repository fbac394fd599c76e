/*
 * Turns raw BIFF record bytes into the reader's structures: a bounded cursor over one body, record
 * headers, strings that run on into CONTINUE records, and the font, XF, number-format, sheet-name
 * and BOF bodies. The body parsers work on bytes already in memory and check the length before
 * they read a field. Only the header, skip and string functions move the stream, and the string
 * reader does so through ensureBufferAvailable, which shares buffer, position, end and capacity
 * with its caller. Results are plain codes, 0 for success, and text comes back as NUL-terminated
 * 16-bit units that the receiver owns.
 */
#include <string.h>

#include "libraries/excel/xls_reader.h"
#include "libraries/excel/xls_bytes.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/ole/ole.h"

namespace {

constexpr uint16_t RecordContinue = 0x003C;
constexpr uint32_t MaximumBody = 8224;


// A stream error as the reader reports it: a short read of a record body
// is data beyond the stream, 17 like any other overrun.
int streamError(int err) { return err == 3600 || err == 3602 || err == 3604 ? 17 : err; }

} // namespace

// Leaves the area unfilled: the caller copies the body in at cursor. With the inline area, cursor
// and end point into the structure itself, so a copied or moved Excel_TempBuffer would still refer
// to the old one. When the allocation fails, cursor and end are not set.
int Excel_initialiseTempBuffer(uint32_t length, Excel_TempBuffer *buffer) {
  buffer->block = nullptr;
  uint8_t *area = buffer->inlineArea;
  if (length > sizeof buffer->inlineArea) {
    buffer->block = (uint8_t *)Pal_Mem_malloc(length);
    if (buffer->block == nullptr) return 1;
    area = buffer->block;
  }
  buffer->cursor = area;
  buffer->end = area + length;
  return 0;
}

// Clearing cursor makes a later read give 17 instead of touching freed memory.
void Excel_freeTempBuffer(Excel_TempBuffer *buffer) {
  Pal_Mem_free(buffer->block);
  buffer->block = nullptr;
  buffer->cursor = nullptr;
  buffer->end = nullptr;
}

int Excel_read16TempBuffer(Excel_TempBuffer *buffer, uint16_t *out) {
  // Compares the bytes left, so no pointer past end is formed; on 17 the cursor stays where it
  // was.
  if (buffer->cursor == nullptr || buffer->end - buffer->cursor < 2) return 17;
  *out = Xls_le16(buffer->cursor);
  buffer->cursor += 2;
  return 0;
}

int Excel_read32TempBuffer(Excel_TempBuffer *buffer, uint32_t *out) {
  if (buffer->cursor == nullptr || buffer->end - buffer->cursor < 4) return 17;
  *out = Xls_le16(buffer->cursor) | ((uint32_t)Xls_le16(buffer->cursor + 2) << 16);
  buffer->cursor += 4;
  return 0;
}

int Excel_peekAhead16TempBuffer(Excel_TempBuffer *buffer, uint32_t offset, uint16_t *out) {
  // Two bytes are subtracted from what is left, not added to offset, so a huge offset cannot wrap;
  // the first test keeps that subtraction from going negative. With 6 bytes left, offset 4 is the
  // last that works and 5 gives 17.
  if (buffer->cursor == nullptr || buffer->end - buffer->cursor < 2 ||
      (uint64_t)(buffer->end - buffer->cursor) - 2 < offset)
    return 17;
  *out = Xls_le16(buffer->cursor + offset);
  return 0;
}

int Excel_readRecordHeader(Ole_stream *stream, Excel_RecordHeader *header) {
  uint8_t bytes[4];
  int err = Ole_stream_readGeneric(stream, bytes, 4);
  if (err != 0) return streamError(err);
  header->type = Xls_le16(bytes);
  header->length = Xls_le16(bytes + 2);
  // The header is filled in even when the length is refused: 8224 passes, 8225 does not.
  return header->length > MaximumBody ? Excel_Err_RecordLength : 0;
}

int Excel_readDefaultRecord(Ole_stream *stream, const Excel_RecordHeader *header) {
  if (header->length == 0) return 0;
  return streamError(Ole_stream_seek(stream, header->length, 1));
}

// Both outputs are written before the version is judged, so the caller has them with an
// unsupported version too, though not after 17.
int Excel_readBof(const uint8_t *body, uint32_t length, uint16_t *version, uint16_t *type) {
  if (length < 4) return 17;
  *version = Xls_le16(body);
  *type = Xls_le16(body + 2);
  if (*version == Excel_BIFF8 || *version == Excel_BIFF5) return 0;
  return *version == 0x0680 ? Excel_Err_Version0680 : Excel_Err_BadVersion;
}

int ensureBufferAvailable(Ole_stream *stream, uint8_t **buffer, uint32_t *position, uint32_t *end,
                          uint32_t *capacity, uint32_t needed) {
  // Position may lie past end when the caller has stepped over data it never loaded. That excess
  // is skip, to be taken from the following records. With position 110 and end 100, a CONTINUE of
  // 50 bytes has 10 skipped and 40 read, leaving position 0 and end 40.
  uint32_t available = *position < *end ? *end - *position : 0;
  uint32_t skip = *position > *end ? *position - *end : 0;
  if (available >= needed) return 0;
  int err = 0;
  while (err == 0) {
    if (stream == nullptr) {
      err = 17; // a body read alone: nothing follows it
      break;
    }
    Excel_RecordHeader header;
    err = Excel_readRecordHeader(stream, &header);
    if (err == 0 && header.type != RecordContinue) err = Excel_Err_BadRecord;
    if (err != 0) break;
    // The unread tail moves to the front so the new bytes join it without a gap. Offsets and
    // pointers into the buffer taken before the call no longer hold after it.
    if (available > 0) memmove(*buffer, *buffer + (*end - available), available);
    // A skip longer than this record uses it up whole, and the loop goes on to the next one.
    uint32_t skipped = skip < header.length ? skip : header.length;
    if (skipped > 0) {
      err = streamError(Ole_stream_seek(stream, skipped, 1));
      if (err != 0) break;
      skip -= skipped;
    }
    uint32_t rest = header.length - skipped;
    if (*capacity < available + rest) {
      // A failed realloc leaves the old block alive, so *buffer is replaced only on success and
      // the old block is freed below the loop.
      auto *grown = (uint8_t *)Pal_Mem_realloc(*buffer, available + rest);
      if (grown == nullptr) {
        err = 1;
        break;
      }
      *buffer = grown;
      *capacity = available + rest;
    }
    if (rest > 0) {
      err = streamError(Ole_stream_readGeneric(stream, *buffer + available, rest));
      if (err != 0) break;
    }
    *position = 0;
    available += rest;
    *end = available;
    if (skip == 0 && available >= needed) return 0;
  }
  Pal_Mem_free(*buffer);
  *buffer = nullptr;
  return err;
}

// On failure the buffer is freed and null and the entry stays zeroed, owning nothing. Phonetic
// data is stepped over without being loaded, so on return position may be past end; the next
// ensureBufferAvailable call takes up the excess.
int readSSTString(Ole_stream *stream, CompactTable_SharedString *entry, uint8_t **buffer,
                  uint32_t *position, uint32_t *end, uint32_t *capacity, int biff8) {
  memset(entry, 0, sizeof *entry);
  int err = ensureBufferAvailable(stream, buffer, position, end, capacity, biff8 ? 3 : 2);
  if (err != 0) return err;
  uint32_t count = Xls_le16(*buffer + *position);
  *position += 2;
  int wide = 0, rich = 0, phonetic = 0;
  uint32_t runCount = 0, phoneticSize = 0;
  if (biff8) {
    uint8_t options = (*buffer)[(*position)++];
    wide = options & 1;
    rich = (options >> 3) & 1;
    phonetic = (options >> 2) & 1;
    if (rich) {
      err = ensureBufferAvailable(stream, buffer, position, end, capacity, 2);
      if (err != 0) return err;
      runCount = Xls_le16(*buffer + *position);
      *position += 2;
    }
    if (phonetic) {
      err = ensureBufferAvailable(stream, buffer, position, end, capacity, 4);
      if (err != 0) return err;
      phoneticSize = Xls_le16(*buffer + *position);
      *position += 4;
    }
  }
  // Count is at most 65535, as it comes from 16 bits, so the size cannot overflow.
  auto *text = (uint16_t *)Pal_Mem_malloc(((size_t)count + 1) * sizeof(uint16_t));
  if (text == nullptr) {
    Pal_Mem_free(*buffer);
    *buffer = nullptr;
    return 1;
  }
  uint32_t done = 0;
  // Each pass copies the characters the buffer holds, then pulls in the next CONTINUE. The
  // characters are not gathered in one call because a BIFF8 continuation puts an option byte in
  // the middle of the text.
  for (;;) {
    uint32_t available = *position < *end ? *end - *position : 0;
    uint32_t take = wide ? available / 2 : available;
    if (take > count - done) take = count - done;
    const uint8_t *p = *buffer + *position;
    for (uint32_t i = 0; i < take; i++) text[done + i] = wide ? Xls_le16(p + 2 * i) : p[i];
    done += take;
    *position += wide ? 2 * take : take;
    if (done == count) break;
    err = ensureBufferAvailable(stream, buffer, position, end, capacity, 1);
    if (err != 0) {
      Pal_Mem_free(text);
      return err;
    }
    if (!biff8) continue;
    // The rest of the string may change width here: 8-bit characters before the break can be
    // followed by 16-bit ones. The byte is consumed and not counted as a character.
    wide = (*buffer)[(*position)++] & 1;
  }
  text[count] = 0;
  if (runCount > 0) {
    // Unlike the characters, the runs have no option byte at a break, so they are joined into one
    // stretch, 4 bytes each, before being read.
    err = ensureBufferAvailable(stream, buffer, position, end, capacity, 4 * runCount);
    auto *runs = err == 0 ? (CompactTable_Run *)Pal_Mem_malloc(runCount * sizeof(CompactTable_Run)) : nullptr;
    if (err == 0 && runs == nullptr) {
      Pal_Mem_free(*buffer);
      *buffer = nullptr;
      err = 1;
    }
    if (err != 0) {
      Pal_Mem_free(text);
      return err;
    }
    for (uint32_t i = 0; i < runCount; i++) {
      runs[i].first = Xls_le16(*buffer + *position + 4 * i);
      runs[i].font = Xls_le16(*buffer + *position + 4 * i + 2);
    }
    *position += 4 * runCount;
    entry->runs = runs;
    entry->runCount = (uint16_t)runCount;
  }
  *position += phoneticSize;
  entry->text = text;
  return 0;
}

// Gives 20 for a body too short for the fixed part, 17 when the name overruns it and 1 when out of
// memory; name is null after the last two.
int Excel_readFont(const uint8_t *body, uint32_t length, Excel_Font *font, uint16_t version) {
  int biff8 = version == Excel_BIFF8;
  if (length <= 14 || (biff8 && length == 15)) return 20;
  memset(font, 0, sizeof *font);
  font->height = Xls_le16(body);
  font->options = Xls_le16(body + 2);
  int icv = Xls_le16(body + 4) & 0x7F;
  // Slots 8 to 63 repeat the palette from 0, so 10 becomes 2. Above that, 0x7F gives 0 and the
  // others 1; palette() below differs in giving 0 for 0x40 as well.
  font->colour = icv < 8 ? (uint32_t)icv : (icv < 64 ? (uint32_t)(icv - 8) : (uint32_t)(icv == 0x7F ? 0 : 1));
  font->weight = Xls_le16(body + 6);
  font->escapement = Xls_le16(body + 8);
  font->underline = body[10];
  uint32_t count = body[14];
  int wide = 0;
  uint32_t at = 15;
  if (biff8) {
    wide = body[15] & 1;
    // The name's option byte is kept in bits 16 to 23, above the record's own option bits.
    font->options |= (uint32_t)body[15] << 16;
    at = 16;
  }
  if ((uint64_t)count * (wide ? 2 : 1) > length - at) return 17;
  font->name = (uint16_t *)Pal_Mem_malloc(((size_t)count + 1) * sizeof(uint16_t));
  if (font->name == nullptr) return 1;
  for (uint32_t i = 0; i < count; i++) font->name[i] = wide ? Xls_le16(body + at + 2 * i) : body[at + i];
  font->name[count] = 0;
  return 0;
}

namespace {

const uint8_t patternMap[19] = {0, 1, 3, 2, 4, 7, 8, 10, 9, 11, 12, 13, 14, 15, 16, 17, 18, 5, 6};

// Masks to 7 bits itself, so callers can pass a shifted word with other fields still above the
// index.
uint8_t palette(uint32_t icv) {
  icv &= 0x7F;
  if (icv < 8) return (uint8_t)icv;
  if (icv < 64) return (uint8_t)(icv - 8);
  return icv == 0x40 || icv == 0x7F ? 0 : 1;
}

// A colour index that names a system colour, else 0.
uint8_t systemColour(uint32_t icv) {
  // Keeps the indexes from 64 up that palette() folds into 0 or 1, so the two results are stored
  // side by side.
  icv &= 0x7F;
  return icv >= 64 ? (uint8_t)icv : 0;
}


} // namespace

int Excel_readXF(const uint8_t *body, uint32_t length, CompactTable_XF *xf, uint16_t version) {
  int biff8 = version == Excel_BIFF8;
  if (length < (biff8 ? 20u : 16u)) return 17;
  memset(xf, 0, sizeof *xf);
  xf->font = Xls_le16(body);
  xf->ifmt = Xls_le16(body + 2);
  uint16_t type = Xls_le16(body + 4);
  xf->parent = type >> 4;
  // Bits 0 and 1 stay in place and bit 3 moves down to bit 2, since bit 2 of the word is the style
  // flag. For type 0xFFF5 this gives editFlags 1, style 1 and parent 0xFFF.
  xf->editFlags = (uint8_t)((type & 3) | ((type >> 1) & 4));
  xf->style = (type >> 2) & 1;
  xf->grbit2 = Xls_le16(body + 6);
  if (biff8) {
    xf->cIndent = body[8] & 0x0F;
    xf->order = body[8] & 0xC0;
    uint16_t lines = Xls_le16(body + 10), colours = Xls_le16(body + 12);
    uint32_t more = Xls_le32(body + 14);
    uint16_t fill = Xls_le16(body + 18);
    uint32_t pattern = more >> 26;
    // The field is 6 bits wide and can reach 63, so values beyond the 19 entries of the map become
    // 0.
    xf->fls = pattern <= 18 ? patternMap[pattern] : 0;
    xf->icvFore = palette(fill);
    xf->icvBack = palette(fill >> 7);
    xf->systemFore = systemColour(fill);
    xf->systemBack = systemColour(fill >> 7);
    xf->borderIndex[CompactTable_Border_Bottom] = palette(more >> 7);
    xf->borderIndex[CompactTable_Border_Top] = palette(more);
    xf->borderIndex[CompactTable_Border_Left] = palette(colours);
    xf->borderIndex[CompactTable_Border_Right] = palette(colours >> 7);
    // Both diagonals share one colour and one line style; the top two bits of colours decide which
    // of them gets the style.
    xf->borderIndex[CompactTable_Border_DiagonalUp] = palette(more >> 14);
    xf->borderIndex[CompactTable_Border_DiagonalDown] = palette(more >> 14);
    xf->borderStyle[CompactTable_Border_Bottom] = (lines >> 12) & 15;
    xf->borderStyle[CompactTable_Border_Top] = (lines >> 8) & 15;
    xf->borderStyle[CompactTable_Border_Left] = lines & 15;
    xf->borderStyle[CompactTable_Border_Right] = (lines >> 4) & 15;
    xf->borderStyle[CompactTable_Border_DiagonalUp] = (colours & 0x8000) ? (more >> 21) & 15 : 0;
    xf->borderStyle[CompactTable_Border_DiagonalDown] = (colours & 0x4000) ? (more >> 21) & 15 : 0;
  } else {
    // The high byte holds the orientation (bits 8-9) and the attribute
    // flags, which are no rotation: it becomes the rotation alone.
    int orientation = (xf->grbit2 >> 8) & 3;
    static const uint16_t rotation[4] = {0, 255, 90, 180};
    // For example, 0x0220 has orientation 2, which maps to 90 (0x5A), giving 0x5A20.
    xf->grbit2 = (uint16_t)((xf->grbit2 & 0xFF) | (rotation[orientation] << 8));
    uint16_t fill = Xls_le16(body + 8), w10 = Xls_le16(body + 10), w12 = Xls_le16(body + 12), w14 = Xls_le16(body + 14);
    uint32_t pattern = w10 & 0x3F;
    xf->fls = pattern <= 18 ? patternMap[pattern] : 0;
    xf->icvFore = palette(fill);
    xf->icvBack = palette((fill >> 7) & 0x3F);
    xf->systemFore = systemColour(fill);
    xf->borderIndex[CompactTable_Border_Bottom] = palette(w10 >> 9);
    xf->borderIndex[CompactTable_Border_Top] = palette(w12 >> 9);
    xf->borderIndex[CompactTable_Border_Left] = palette(w14);
    xf->borderIndex[CompactTable_Border_Right] = palette(w14 >> 7);
    // Line styles take 3 bits here against 4 in BIFF8. The diagonals and systemBack are not set in
    // this branch and keep the zero from memset.
    xf->borderStyle[CompactTable_Border_Bottom] = (w10 >> 6) & 7;
    xf->borderStyle[CompactTable_Border_Top] = w12 & 7;
    xf->borderStyle[CompactTable_Border_Left] = (w12 >> 3) & 7;
    xf->borderStyle[CompactTable_Border_Right] = (w12 >> 6) & 7;
  }
  return 0;
}

int Excel_readFormat(const uint8_t *body, uint32_t length, uint16_t *index, uint16_t **text,
                     uint16_t version) {
  *text = nullptr;
  if (length < 3) return 17;
  *index = Xls_le16(body);
  uint32_t count, at;
  int wide = 0;
  if (version == Excel_BIFF8) {
    if (length < 5) return 17;
    count = Xls_le16(body + 2);
    // Only the exact value 1 means 16-bit units, whereas the other string readers here test bit 0.
    wide = body[4] == 1;
    at = 5;
  } else {
    count = body[2];
    at = 3;
  }
  // Some writers count one character more than they store: the code is
  // what the body holds.
  uint32_t held = (length - at) / (wide ? 2 : 1);
  // A BIFF8 body of 12 bytes that claims 10 narrow characters holds 7, so 7 are taken. An odd last
  // byte of wide text is left out.
  if (count > held) count = held;
  auto *t = (uint16_t *)Pal_Mem_malloc(((size_t)count + 1) * sizeof(uint16_t));
  if (t == nullptr) return 1;
  for (uint32_t i = 0; i < count; i++) t[i] = wide ? Xls_le16(body + at + 2 * i) : body[at + i];
  t[count] = 0;
  *text = t;
  return 0;
}

int Excel_readBoundsheetName(const uint8_t *field, uint32_t length, uint32_t *count, uint16_t **text,
                             uint16_t version) {
  if (field == nullptr || count == nullptr) return 16;
  if (length < 1) return 17;
  *count = field[0];
  uint32_t at = 1;
  int wide = 0;
  if (version == Excel_BIFF8) {
    if (length < 2) return 17;
    wide = field[1] & 1;
    at = 2;
  }
  // A name that overruns its field is an error, not shortened as a format code is. *count is
  // already set by then, so it has a value after this 17 as well.
  if ((uint64_t)*count * (wide ? 2 : 1) > length - at) return 17;
  // Without a text pointer the call only checks the field and gives the length.
  if (text == nullptr) return 0;
  auto *t = (uint16_t *)Pal_Mem_malloc(((size_t)*count + 1) * sizeof(uint16_t));
  if (t == nullptr) return 1;
  for (uint32_t i = 0; i < *count; i++) t[i] = wide ? Xls_le16(field + at + 2 * i) : field[at + i];
  t[*count] = 0;
  *text = t;
  return 0;
}
