/*
 * Reads the drawing layer of a workbook's sheets and places its shapes, text and charts in the
 * document. Excel_readDgg has to run first, as it builds the Escher object that Excel_readDg
 * parses with. Excel_readDg joins the drawing's bytes, files the OBJ and TXO records found among
 * them in reader->clientData by byte position, then parses; readClientDataCallback matches slots
 * to records by that position and hands out copies. Excel_Escher_emitDg later anchors the shapes,
 * and liveEntry leads from a copy back to its entry. Excel_rcd_destroy raises the list's
 * generation, so older copies find nothing.
 */
#include "libraries/excel/xls_drawing.h"
#include "libraries/excel/xls_bytes.h"

#include <string.h>

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/excel/compact_table.h"
#include "libraries/excel/xls_chart.h"
#include "libraries/excel/xls_reader.h"
#include "libraries/formula/ssheet_style.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/drawing/escher/escher_drawing.h"
#include "libraries/drawing/escher/escher_emit.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"
#include "libraries/streams/ole/ole.h"

namespace {

constexpr uint16_t RecordBof = 0x0809;
constexpr uint16_t RecordEof = 0x000A;
constexpr uint16_t RecordContinue = 0x003C;
constexpr uint16_t RecordObj = 0x005D;
constexpr uint16_t RecordImdata = 0x007F;
constexpr uint16_t RecordDgg = 0x00EB;
constexpr uint16_t RecordDg = 0x00EC;
constexpr uint16_t RecordTxo = 0x01B6;
// Returned for a record that is out of sequence, nested too deep or longer than the drawing it
// belongs to.
constexpr int BadRecord = 0x3200;
constexpr uint32_t MaximumSubstreamDepth = 4;


// Folds three stream errors into 17. Errors of Excel_readRecordHeader do not pass through here, so
// Excel_readObj can still tell a 3600 apart.
int streamError(int err) { return err == 3600 || err == 3602 || err == 3604 ? 17 : err; }

int readBody(Ole_stream *stream, uint8_t *body, uint32_t length) {
  return length == 0 ? 0 : streamError(Ole_stream_readGeneric(stream, body, length));
}

// The seek is relative to the current position, so this is only right directly after a header or a
// partly read body.
int skip(Ole_stream *stream, uint32_t length) {
  return length == 0 ? 0 : streamError(Ole_stream_seek(stream, length, 1));
}

// Un-reads the record header just read.
int unread(Ole_stream *stream) { return streamError(Ole_stream_seek(stream, -4, 1)); }

} // namespace

// The caller has consumed the opening BOF, which is why depth starts at 1. An inner BOF takes it
// to 2, that one's EOF back to 1, and the next EOF to 0, leaving the stream just after the closing
// record.
int Excel_skipSubstream(Ole_stream *stream) {
  uint32_t depth = 1;
  while (depth > 0) {
    Excel_RecordHeader h;
    int err = Excel_readRecordHeader(stream, &h);
    if (err != 0) return err;
    if (h.type == RecordBof && ++depth > MaximumSubstreamDepth) return BadRecord;
    if (h.type == RecordEof) depth--;
    // Runs for the closing EOF as well, before the loop tests depth, so a body on that record is
    // not left behind.
    err = skip(stream, h.length);
    if (err != 0) return err;
  }
  return 0;
}

/* ---- OBJ, TXO, HLINK ---- */

int Excel_readObj(Ole_stream *stream, Excel_Obj *obj, uint16_t version, uint32_t length) {
  // The 4-byte header has already been read, so the record itself starts 4 bytes back.
  obj->start = obj->end = Ole_stream_tell(stream) - 4;
  obj->data = nullptr;
  // Only the first 8 bytes matter; the rest is skipped. A body too short for the type or the id
  // leaves that field 0.
  uint8_t head[8] = {};
  uint32_t n = length < sizeof head ? length : (uint32_t)sizeof head;
  int err = readBody(stream, head, n);
  if (err == 0) err = skip(stream, length - n);
  if (err != 0) return err;
  (void)version; // both forms keep type and id at bytes 4-7
  obj->type = n >= 6 ? Xls_le16(head + 4) : 0;
  obj->id = n >= 8 ? Xls_le16(head + 6) : 0;
  Excel_RecordHeader h;
  if (obj->type == Excel_Obj_Chart) {
    // The chart's substream follows: read into a chart model when the
    // record has a reader to read it under, else consumed.
    err = Excel_readRecordHeader(stream, &h);
    if (err != 0) return err;
    if (h.type != RecordBof) return BadRecord;
    err = skip(stream, h.length);
    // Excel_readChart is given the reader and not the stream, so it can be used only when the
    // reader stands on this same stream. The BOF is already consumed, as both ways of reading the
    // substream expect.
    if (err == 0 && obj->reader != nullptr && obj->reader->stream == stream) {
      Chart *chart = Chart_create();
      if (chart == nullptr) return 1;
      err = Excel_readChart(obj->reader, nullptr, chart);
      if (err != 0) {
        // The chart is not in obj->data yet, so it has to be destroyed here; the caller's
        // Excel_Obj_finalise would find only null.
        Chart_destroy(chart);
        return err;
      }
      obj->data = chart;
    } else if (err == 0) {
      err = Excel_skipSubstream(stream);
    }
  } else if (obj->type == Excel_Obj_Picture) {
    err = Excel_readRecordHeader(stream, &h);
    // A picture object need not be followed by anything, so a 3600 on the next header is no
    // failure here.
    if (err != 0) return err == 3600 ? 0 : err;
    // The record belongs to whoever reads next, so its header is put back.
    if (h.type != RecordImdata) {
      err = unread(stream);
    } else {
      // The picture data: its extent is kept, its bytes skipped.
      uint8_t imHead[8];
      if (h.length < 8) return 17;
      err = readBody(stream, imHead, 8);
      if (err != 0) return err;
      // The data may be longer than this record and run on in CONTINUE records. With 10000 bytes
      // announced and a body of 8224, 8216 are here and 1784 remain to be skipped.
      uint64_t missing = Xls_le32(imHead + 4);
      uint32_t here = h.length - 8u;
      if (here > missing) here = (uint32_t)missing; // the rest of the body is not data
      err = skip(stream, h.length - 8u);
      missing -= here;
      while (err == 0 && missing > 0) {
        err = Excel_readRecordHeader(stream, &h);
        if (err != 0) break;
        if (h.type != RecordContinue) return BadRecord;
        err = skip(stream, h.length);
        // The last CONTINUE may be longer than what is missing. Taking off no more than that ends
        // the unsigned count at 0 instead of wrapping it.
        missing -= h.length < missing ? h.length : missing;
      }
    }
  }
  if (err == 0) obj->end = Ole_stream_tell(stream);
  return err;
}

// The type decides how data is released, so it must not change while data is held. Clearing data
// keeps a second call from releasing it again.
void Excel_Obj_finalise(Excel_Obj *obj) {
  if (obj == nullptr) return;
  if (obj->type == Excel_Obj_Chart)
    Chart_destroy((Chart *)obj->data);
  else
    Pal_Mem_free(obj->data);
  obj->data = nullptr;
}

// Takes over the array as well as the objects in it.
void Excel_deleteObjs(Excel_Obj **objs, uint32_t count) {
  if (objs == nullptr) return;
  for (uint32_t i = 0; i < count; i++) {
    Excel_Obj_finalise(objs[i]);
    Pal_Mem_free(objs[i]);
  }
  Pal_Mem_free(objs);
}

void Excel_Txo_finalise(Excel_Txo *txo) {
  if (txo == nullptr) return;
  Pal_Mem_free(txo->runs);
  Pal_Mem_free(txo->text);
  txo->runs = nullptr;
  txo->text = nullptr;
  // Cleared along with the runs, so that a loop over runCount does not touch the freed array.
  txo->runCount = 0;
}

// The record is followed by CONTINUE records with the text, then one with the runs; with a text
// length of 0 none is read and text stays null. On failure the buffers are already released, and
// on success the caller owns them until Excel_Txo_finalise.
int Excel_readTxo(Ole_stream *stream, uint32_t length, Excel_Txo *txo) {
  memset(txo, 0, sizeof *txo);
  txo->start = Ole_stream_tell(stream) - 4;
  uint8_t head[14] = {};
  uint32_t n = length < sizeof head ? length : (uint32_t)sizeof head;
  int err = readBody(stream, head, n);
  if (err == 0) err = skip(stream, length - n);
  if (err != 0) return err;
  txo->options = Xls_le16(head);
  txo->rotation = Xls_le16(head + 2);
  txo->textLength = Xls_le16(head + 10);
  uint32_t runBytes = Xls_le16(head + 12);
  if (txo->textLength != 0) {
    // One unit more than the text, for the NUL written once the runs have been read.
    txo->text = (uint16_t *)Pal_Mem_malloc(((size_t)txo->textLength + 1) * sizeof(uint16_t));
    if (txo->text == nullptr) return 1;
    uint32_t held = 0;
    uint8_t *piece = (uint8_t *)Pal_Mem_malloc(8224);
    if (piece == nullptr) err = 1;
    while (err == 0 && held < txo->textLength) {
      Excel_RecordHeader h;
      err = Excel_readRecordHeader(stream, &h);
      if (err == 0 && h.type != RecordContinue) err = BadRecord;
      if (err == 0) err = readBody(stream, piece, h.length);
      // An empty CONTINUE has not even the flag byte, so it is passed over; after an error the
      // loop condition ends the loop.
      if (err != 0 || h.length == 0) continue;
      // Each CONTINUE opens with its own flag byte, so one text can mix 16-bit pieces with pieces
      // of one byte a character.
      int wide = piece[0] == 1;
      // The flag byte is not text: a body of 21 bytes holds 10 wide characters or 20 narrow ones.
      uint32_t units = (h.length - 1u) / (wide ? 2u : 1u);
      if (units > txo->textLength - held) units = txo->textLength - held;
      for (uint32_t i = 0; i < units; i++)
        txo->text[held++] = wide ? Xls_le16(piece + 1 + 2 * i) : piece[1 + i];
    }
    // The runs, 8 bytes each, in one more CONTINUE.
    Excel_RecordHeader h = {};
    if (err == 0) err = Excel_readRecordHeader(stream, &h);
    if (err == 0 && h.type != RecordContinue) err = BadRecord;
    if (err == 0) err = readBody(stream, piece, h.length);
    if (err == 0) {
      txo->text[held] = 0;
      // Neither the announced size nor the body is trusted alone: 24 bytes announced with only 16
      // present give 2 runs.
      uint32_t count = runBytes / 8 < h.length / 8u ? runBytes / 8 : h.length / 8u;
      if (count > 0) {
        txo->runs = (Excel_TxoRun *)Pal_Mem_malloc(count * sizeof(Excel_TxoRun));
        if (txo->runs == nullptr) err = 1;
      }
      // Runs stay inside the text and in increasing order.
      for (uint32_t i = 0; err == 0 && i < count; i++) {
        uint32_t first = Xls_le16(piece + 8 * i);
        uint16_t font = Xls_le16(piece + 8 * i + 2);
        if (first > txo->textLength) first = txo->textLength;
        // A run that starts before the last kept one is dropped. One with an equal start is kept:
        // the earlier run then covers no characters and the later font applies. emitTextBox relies
        // on this order when it takes the next start as a run's end.
        if (txo->runCount > 0 && first < txo->runs[txo->runCount - 1].first) continue;
        txo->runs[txo->runCount++] = {first, (uint16_t)(font > 1022 ? 0 : font)};
      }
    }
    Pal_Mem_free(piece);
    if (err != 0) {
      Excel_Txo_finalise(txo);
      return err;
    }
  }
  txo->end = Ole_stream_tell(stream);
  return 0;
}

namespace {

// A counted UTF-16 string of an HLINK body at *at: a 32-bit count of
// characters and the characters. With out, a NUL-terminated copy (trailing
// NULs dropped).
int hlinkString(const uint8_t *body, uint32_t length, uint32_t *at, int bytesCounted, uint16_t **out) {
  if (*at + 4 > length) return 17;
  // Held in 64 bits so that doubling a count near the 32-bit limit cannot wrap and slip past the
  // length test.
  uint64_t count = Xls_le32(body + *at);
  if (bytesCounted) count /= 2;
  *at += 4;
  if (count * 2 > length - *at) return 17;
  if (out != nullptr) {
    // Only the copy is shortened. *at still moves over the full count, so the field after the
    // string is found.
    uint32_t units = (uint32_t)count;
    while (units > 0 && Xls_le16(body + *at + 2 * (units - 1)) == 0) units--;
    *out = (uint16_t *)Pal_Mem_malloc(((size_t)units + 1) * sizeof(uint16_t));
    if (*out == nullptr) return 1;
    for (uint32_t i = 0; i < units; i++) (*out)[i] = Xls_le16(body + *at + 2 * i);
    (*out)[units] = 0;
  }
  *at += (uint32_t)count * 2;
  return 0;
}

} // namespace

// Fails with 17 only when the cell range itself is missing. A link whose target cannot be read
// returns 0 with a null target; a target that is set is a new allocation for the caller to take
// over.
int Excel_readHlink(const uint8_t *body, uint32_t length, Excel_HlinkEntry *entry) {
  entry->target = nullptr;
  if (length < 8) return 17;
  entry->firstRow = Xls_le16(body);
  entry->lastRow = Xls_le16(body + 2);
  entry->firstColumn = Xls_le16(body + 4);
  entry->lastColumn = Xls_le16(body + 6);
  // The target is taken when it can be; a damaged tail leaves it out.
  if (length < 32) return 0;
  // Bytes 8 to 27 are not looked at. The flags say which strings follow from byte 32 on, and since
  // they have no fixed offsets, the ones before the target must be stepped over in order.
  uint32_t flags = Xls_le32(body + 28), at = 32;
  // Both bits of 0x14 must be set for this first string to be present.
  if ((flags & 0x14) == 0x14 && hlinkString(body, length, &at, 0, nullptr) != 0) return 0;
  if ((flags & 0x80) && hlinkString(body, length, &at, 0, nullptr) != 0) return 0;
  int err = 0;
  if (flags & 0x100) {
    err = hlinkString(body, length, &at, 0, &entry->target);
  } else if ((flags & 0x01) && at + 16 <= length) {
    static const uint8_t UrlMoniker[16] = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                           0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
    // Only a moniker with this identifier is read; another kind leaves the target null.
    if (memcmp(body + at, UrlMoniker, 16) == 0) {
      at += 16;
      // This count is in bytes, unlike those above: 40 means 20 characters.
      err = hlinkString(body, length, &at, 1, &entry->target);
    }
  }
  // Damage found in the target is dropped, and only running out of memory is reported.
  return err == 1 ? 1 : 0;
}

void Excel_Hlink_destructor(CompactTable_AttachedObject *) {}

// Flags the note's shape as deleted rather than removing it, so shape indexes in the drawing stay
// as they are. The shape is the one whose client data is a comment object with the note's id.
void Excel_Note_destructor(CompactTable_AttachedObject *object) {
  auto *note = (const Excel_NoteData *)CompactTable_attachedObjectData(object);
  if (note == nullptr || note->table == nullptr || note->table->workbook == nullptr) return;
  CompactTable_Worksheet *sheet = CompactTable_Workbook_getTableWorksheetByPtr(note->table->workbook, note->table);
  auto *drawing = sheet != nullptr ? (Escher_Drawing *)sheet->drawing : nullptr;
  if (drawing == nullptr) return;
  for (uint32_t i = 0; i < drawing->shapeCount; i++) {
    Escher_Shape *s = &drawing->shapes[i];
    // The size tells the copies made by readClientDataCallback from other or absent client data;
    // it has to be checked before the cast.
    if (s->clientData.length != sizeof(Excel_ClientData)) continue;
    const auto *d = (const Excel_ClientData *)s->clientData.data;
    if (d->kind == Excel_ClientData_Obj && d->payload.obj.type == Excel_Obj_Comment &&
        d->payload.obj.id == note->objectId) {
      s->flags |= Escher_ShapeFlag_Deleted;
      return;
    }
  }
}

/* ---- the client-data list ---- */

namespace {

// kind says which payload member is in use, so it must be set before an entry can be finalised.
void finaliseEntry(Excel_ClientData *e) {
  if (e->kind == Excel_ClientData_Txo)
    Excel_Txo_finalise(&e->payload.txo);
  else
    Excel_Obj_finalise(&e->payload.obj);
}

// Takes the record: on failure it is finalised.
int addClientData(Excel_ClientDataList *list, uint32_t position, const Excel_Txo *txo, const Excel_Obj *obj) {
  Excel_ClientData e = {};
  e.position = position;
  e.kind = txo != nullptr ? Excel_ClientData_Txo : Excel_ClientData_Obj;
  if (txo != nullptr)
    e.payload.txo = *txo;
  else
    e.payload.obj = *obj;
  if (list->count == list->capacity) {
    uint32_t capacity = list->capacity == 0 ? 16 : list->capacity * 2;
    // Capacity doubles from 16 up to 65536. A record beyond that is finalised and dropped with 0,
    // so the drawing is still read, while a failed allocation gives 1.
    auto *grown = list->count < 65535 ? (Excel_ClientData *)Pal_Mem_realloc(list->entries, capacity * sizeof e)
                                      : nullptr;
    if (grown == nullptr) {
      finaliseEntry(&e);
      return list->count < 65535 ? 1 : 0;
    }
    list->entries = grown;
    list->capacity = capacity;
  }
  // Copies find their entry through index and generation because a pointer would not outlive a
  // realloc of the list.
  e.index = list->count;
  e.generation = list->generation;
  list->entries[list->count++] = e;
  return 0;
}

// The OBJ or TXO whose header h was just read, added at position.
int readClientRecord(Excel_Reader *reader, const Excel_RecordHeader *h, uint32_t position) {
  if (h->type == RecordObj) {
    Excel_Obj obj = {};
    // With the reader set, Excel_readObj builds a chart model instead of skipping the chart's
    // substream.
    obj.reader = reader;
    int err = Excel_readObj(reader->stream, &obj, reader->version, h->length);
    if (err != 0) {
      // Excel_readObj may leave the object half filled, whereas Excel_readTxo below cleans up
      // after itself.
      Excel_Obj_finalise(&obj);
      return err;
    }
    return addClientData(&reader->clientData, position, nullptr, &obj);
  }
  Excel_Txo txo;
  int err = Excel_readTxo(reader->stream, h->length, &txo);
  if (err != 0) return err;
  return addClientData(&reader->clientData, position, &txo, nullptr);
}

// Gathers a record group of size bytes (header length + 8) starting with a
// body of first bytes: continuations of the allowed types are appended; OBJ
// and TXO records are read into the client-data list when drawing is set.
int gather(Excel_Reader *reader, uint32_t first, int drawing, uint8_t **out, uint32_t *outSize) {
  *out = nullptr;
  // Measured before the first body is read, so it includes that body. The test on it comes before
  // the allocation, which keeps a false length from asking for memory the stream could never fill.
  uint32_t remaining = Ole_stream_size(reader->stream) - Ole_stream_tell(reader->stream);
  if (first > remaining) return 17;
  auto *buffer = (uint8_t *)Pal_Mem_malloc(first);
  if (buffer == nullptr) return 1;
  int err = readBody(reader->stream, buffer, first);
  Escher_RecordHeader eh = {};
  if (err == 0) Escher_translateRecordHeader(buffer, &eh);
  // The whole drawing is bounded by the bytes the stream still holds.
  uint64_t size = (uint64_t)eh.length + 8;
  if (err == 0 && size > (uint64_t)first + remaining) err = BadRecord;
  uint32_t held = first;
  while (err == 0 && held < size) {
    Excel_RecordHeader h;
    // The drawing is not complete yet, so failing to get another header is an error here, unlike
    // in the loop after this one.
    err = Excel_readRecordHeader(reader->stream, &h);
    if (err != 0) break;
    // A long group may go on in CONTINUE records or in further records of its own type.
    if (h.type == RecordContinue || h.type == (drawing ? RecordDg : RecordDgg)) {
      // Pieces must end at the announced size or before it: with 90 of 100 bytes held, a piece of
      // 12 is refused.
      if ((uint64_t)held + h.length > size) {
        err = BadRecord;
        break;
      }
      auto *grown = (uint8_t *)Pal_Mem_realloc(buffer, (size_t)held + h.length);
      if (grown == nullptr) {
        err = 1;
        break;
      }
      // Taken over before the read, so that a failing read frees the moved block and not the old
      // address.
      buffer = grown;
      err = readBody(reader->stream, buffer + held, h.length);
      held += h.length;
    } else if (drawing && (h.type == RecordObj || h.type == RecordTxo)) {
      // The number of drawing bytes gathered so far is the record's position. After a first body
      // of 200 bytes an OBJ is filed at 200, which is where the Escher stream will stand when it
      // asks for that client data. The record's own bytes do not count.
      err = readClientRecord(reader, &h, held);
    } else {
      err = BadRecord;
    }
  }
  // The last shape's OBJ and TXO follow the drawing's last bytes.
  while (err == 0 && drawing) {
    Excel_RecordHeader h;
    // The drawing is complete, so a header that cannot be read simply ends the search.
    if (Excel_readRecordHeader(reader->stream, &h) != 0) break;
    if (h.type != RecordObj && h.type != RecordTxo) {
      // The header is put back for the caller, as the record is not part of the drawing.
      err = unread(reader->stream);
      break;
    }
    err = readClientRecord(reader, &h, held);
  }
  if (err != 0) {
    // Entries added before the failure stay in the client-data list until Excel_rcd_destroy.
    Pal_Mem_free(buffer);
    return err;
  }
  *out = buffer;
  *outSize = held;
  return 0;
}

} // namespace

// Finalises the entries with their texts and charts, so it must not run while a drawing still has
// to be emitted from them.
int Excel_rcd_destroy(Excel_Reader *reader) {
  if (reader == nullptr) return 0;
  Excel_ClientDataList *list = &reader->clientData;
  for (uint32_t i = list->count; i > 0; i--) finaliseEntry(&list->entries[i - 1]);
  Pal_Mem_free(list->entries);
  list->entries = nullptr;
  list->count = list->capacity = 0;
  // Copies held by shapes outlive the list; the new number makes liveEntry turn them down even
  // when their index is in use again.
  list->generation++;
  return 0;
}

// Called while Escher parses, with its main stream at the client data. The search runs backwards,
// so of several records at one position the last added is taken. Without a match the slot is left
// as it is and 0 is returned.
int readClientDataCallback(void *user, Escher_ClientSlot *slot) {
  auto *reader = (Excel_Reader *)user;
  uint32_t position = Escher_stream_tell(&reader->escher->main);
  const Excel_ClientDataList *list = &reader->clientData;
  for (uint32_t i = list->count; i > 0; i--) {
    const Excel_ClientData *e = &list->entries[i - 1];
    if (e->position != position) continue;
    // The copy keeps the kind, type, id and offsets; text and runs stay
    // with the entry.
    auto *copy = (Excel_ClientData *)Pal_Mem_malloc(sizeof(Excel_ClientData));
    if (copy == nullptr) return 1;
    *copy = *e;
    // The entry owns these blocks. The copy drops the pointers so that nobody frees or follows
    // them through it; liveEntry leads back to the entry instead.
    if (copy->kind == Excel_ClientData_Txo) {
      copy->payload.txo.text = nullptr;
      copy->payload.txo.runs = nullptr;
    } else {
      copy->payload.obj.data = nullptr;
      copy->payload.obj.reader = nullptr;
    }
    slot->data = (unsigned char *)copy;
    slot->length = sizeof(Excel_ClientData);
    return 0;
  }
  return 0;
}

// The old group is replaced only after the new one has been created, so a failure leaves the
// reader with what it had.
int Excel_readDgg(Excel_Reader *reader, uint32_t length) {
  uint8_t *buffer = nullptr;
  uint32_t size = 0;
  int err = gather(reader, length, 0, &buffer, &size);
  if (err != 0) return err;
  Escher *escher = nullptr;
  err = Escher_createFromMemory(reader->context, reader->doc, buffer, size, &escher, shapeCallback,
                                readClientDataCallback, reader);
  if (err != 0) {
    Pal_Mem_free(buffer);
    return err;
  }
  // The picture store keeps reading from the group's bytes.
  Escher_destroy(reader->escher);
  // Freed after the old Escher object is destroyed, since that object was still using these bytes.
  Pal_Mem_free(reader->dggBuffer);
  // The main stream is only lent a buffer during a parse; Excel_readDg points it at each drawing
  // in turn.
  Escher_stream_none(&escher->main);
  reader->escher = escher;
  reader->dggBuffer = buffer;
  return 0;
}

int Excel_readDg(Excel_Reader *reader, uint32_t length) {
  // A body of 8 bytes or fewer has room for no more than an Escher header. It is skipped, and the
  // drawing and client data read before are kept.
  if (length <= 8) return skip(reader->stream, length);
  // Has to come before gather: positions count from 0 in each drawing, so entries left from the
  // last one could match by accident.
  Excel_rcd_destroy(reader);
  uint8_t *buffer = nullptr;
  uint32_t size = 0;
  int err = gather(reader, length, 1, &buffer, &size);
  if (err != 0) return err;
  // No Excel_readDgg has succeeded yet, so there is nothing to parse the drawing with.
  if (reader->escher == nullptr) {
    Pal_Mem_free(buffer);
    return 17;
  }
  Escher_stream_from_memory(&reader->escher->main, buffer, size);
  // When ownsDrawing is 0 the old drawing belongs to someone else and the pointer is just let go.
  if (reader->ownsDrawing) Escher_Drawing_destroy(reader->drawing);
  reader->drawing = nullptr;
  reader->ownsDrawing = 1;
  err = Escher_readDrawing(reader->escher, &reader->drawing);
  // Detached before the buffer is freed, and also when the parse failed, so the stream does not
  // keep a dangling address.
  Escher_stream_none(&reader->escher->main);
  Pal_Mem_free(buffer);
  return err;
}

/* ---- placing the drawing ---- */

namespace {

enum {
  PropTextLeft = 0x0081,
  PropTextTop = 0x0082,
  PropTextRight = 0x0083,
  PropTextBottom = 0x0084,
  PropTextFlow = 0x0088,
  PropFillColor = 0x0181,
  PropFillBackColor = 0x0183,
  PropLineColor = 0x01C0
};

// Converts 914400 EMU to the inch into 65536 units to the inch, adding half the divisor to round:
// 91440 gives 6554. The value is read as signed, so a margin may be negative.
int32_t emuToUnits(uint32_t emu) { return Pal_saturate32(((int64_t)(int32_t)emu * 65536 + 457200) / 914400); }

// A missing property takes its default, 1310 units (about 0.02 inch) at the sides and 655 (about
// 0.01) above and below. Margins wider than the box leave it inside out, which emitTextBox tests
// for.
void subtractTextMargins(BoundingBox *box, const Escher_Properties *props) {
  const Escher_Property *p;
  p = Escher_Properties_findProp(PropTextLeft, props);
  box->x0 = Pal_saturate32((int64_t)box->x0 + (p != nullptr ? emuToUnits(p->value.number) : 1310));
  p = Escher_Properties_findProp(PropTextTop, props);
  box->y0 = Pal_saturate32((int64_t)box->y0 + (p != nullptr ? emuToUnits(p->value.number) : 655));
  p = Escher_Properties_findProp(PropTextRight, props);
  box->x1 = Pal_saturate32((int64_t)box->x1 - (p != nullptr ? emuToUnits(p->value.number) : 1310));
  p = Escher_Properties_findProp(PropTextBottom, props);
  box->y1 = Pal_saturate32((int64_t)box->y1 - (p != nullptr ? emuToUnits(p->value.number) : 655));
}

// The style name of a workbook font for text boxes, made on first use.
int claimRef(Excel_Reader *reader, int32_t *name, uint32_t font) {
  *name = 0;
  CompactTable_Workbook *wb = reader->workbook;
  // Font number 4 is not used in these workbooks, so the numbers after it sit one slot lower: font
  // 5 is in slot 4.
  uint32_t slot = font < 4 ? font : font - 1;
  if (wb == nullptr || slot >= wb->fontRuleCount || wb->fontRules == nullptr || wb->fontRules[slot] == nullptr)
    return 0;
  // One name per font rule, where 0 means not made yet. A font without a rule returns above with
  // name 0, which stands for no style.
  if (reader->fontStyleNames == nullptr) {
    reader->fontStyleNames = (int32_t *)Pal_Mem_calloc(wb->fontRuleCount, sizeof(int32_t));
    if (reader->fontStyleNames == nullptr) return 1;
  }
  if (reader->fontStyleNames[slot] != 0) {
    *name = reader->fontStyleNames[slot];
    return 0;
  }
  Edr_StyleRule *copy = nullptr;
  // The style is made from a copy, so the workbook keeps its own rule.
  int err = Edr_StyleRule_copy(&copy, wb->fontRules[slot]);
  if (err != 0) return err;
  err = Excel_styleCallback(reader, &copy, &reader->fontStyleNames[slot]);
  if (err == 0) *name = reader->fontStyleNames[slot];
  return err;
}

int addKeyword(Edr_StyleRule *rule, int type, int value) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyType(&p, type, (uint16_t)value);
  return Edr_StyleRule_addProperty(rule, &p);
}

int addLength(Edr_StyleRule *rule, int type, int32_t length) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyLength(&p, type, length);
  return Edr_StyleRule_addProperty(rule, &p);
}

// One piece of text of a text box: a group of the font's style holding the
// characters.
int addPiece(Excel_Reader *reader, Edr_Obj box, const uint16_t *chars, uint32_t count, uint32_t font, int asStyle) {
  int32_t name = 0;
  int err = claimRef(reader, &name, font);
  Edr_Obj group = nullptr, text = nullptr;
  // With asStyle the group is created plain and given its style afterwards; otherwise the name
  // goes in at creation.
  if (err == 0) err = Edr_Primitive_group(reader->doc, box, 2, asStyle ? 0 : name, &group);
  if (err == 0 && asStyle && name != 0) err = Edr_Obj_setGroupStyle(reader->doc, group, name);
  if (err == 0) err = Edr_Primitive_text(reader->doc, group, 2, &text, chars, (int)count);
  Edr_Obj_releaseHandle(reader->doc, text);
  Edr_Obj_releaseHandle(reader->doc, group);
  return err;
}

int emitTextBox(Excel_Reader *reader, Edr_Obj parent, const BoundingBox *box, int32_t rotation, const Excel_Txo *txo) {
  // A box that the margins have used up, or one without text, is left out without an error.
  if (box->x1 - box->x0 <= 0 || box->y1 - box->y0 <= 0 || txo->textLength == 0 || txo->text == nullptr) return 0;
  // Both tables are indexed by 3-bit fields of the options and have 8 entries, so no value falls
  // outside. Options 0x0212 give (0x0212 >> 4) & 7 = 1, top, and (0x0212 >> 1) & 7 = 1, left.
  static const int Vertical[8] = {Edr_StyleV_Middle, Edr_StyleV_Top,    Edr_StyleV_Middle, Edr_StyleV_Bottom,
                                  Edr_StyleV_Middle, Edr_StyleV_Middle, Edr_StyleV_Middle, Edr_StyleV_Middle};
  static const int Horizontal[8] = {Edr_StyleV_Center, Edr_StyleV_Left,   Edr_StyleV_Center, Edr_StyleV_Right,
                                    Edr_StyleV_Justify, Edr_StyleV_Center, Edr_StyleV_Center, Edr_StyleV_Center};
  Edr *doc = reader->doc;
  Edr_Style_Property pos;
  Edr_Style_clearProperty(&pos);
  Edr_Style_setPropertyPosition(&pos, Edr_StyleP_Position, Edr_StyleV__PositionedOrigins, box->x0, box->y0);
  Edr_Obj style = nullptr, group = nullptr;
  // The position goes into the parent as a style object ahead of the group, while the size is part
  // of the group's own rule.
  int err = Edr_Primitive_style(doc, parent, 2, &style, &pos);
  Edr_Obj_releaseHandle(doc, style);
  if (err == 0) err = Edr_Primitive_group(doc, parent, 2, 0, &group);
  Edr_StyleRule *rule = nullptr;
  if (err == 0) err = Edr_StyleRule_create(&rule);
  if (err == 0) err = addLength(rule, Edr_StyleP_Width, box->x1 - box->x0);
  if (err == 0) err = addLength(rule, Edr_StyleP_Height, box->y1 - box->y0);
  if (err == 0 && rotation != 0) {
    auto *words = (int32_t *)Pal_Mem_malloc(6 * sizeof(int32_t));
    if (words == nullptr) {
      err = 1;
    } else {
      Wasp_Transform t;
      Wasp_Transform_setId(&t);
      // The angle is in degrees times 65536, so a quarter turn is 5898240, and it is passed with
      // its sign reversed.
      Wasp_Transform_rotate(&t, -rotation);
      memcpy(words, &t, 6 * sizeof(int32_t));
      Edr_Style_Property p;
      Edr_Style_clearProperty(&p);
      Edr_Style_setPropertyTransform(&p, Edr_StyleP_KeldaTransform, words);
      err = Edr_StyleRule_addProperty(rule, &p);
      Edr_Style_destroyProperty(&p);
    }
  }
  if (err == 0)
    err = addKeyword(rule, Edr_StyleP_KeldaTextBoxVerticalAlignment, Vertical[(txo->options >> 4) & 7]);
  if (err == 0) err = addKeyword(rule, Edr_StyleP_Overflow, Edr_StyleV_Hidden);
  if (err == 0) err = addKeyword(rule, Edr_StyleP_Display, Edr_StyleV_Block);
  if (err == 0) err = addKeyword(rule, Edr_StyleP_TextAlign, Horizontal[(txo->options >> 1) & 7]);
  if (err == 0) err = addKeyword(rule, Edr_StyleP_WhiteSpace, Edr_StyleV_Wrap);
  int32_t name = 0;
  if (err == 0) {
    // A finished rule is handed to the callback; only one whose building failed is destroyed here.
    err = Excel_styleCallback(reader, &rule, &name);
  } else {
    Edr_StyleRule_destroy(rule);
  }
  if (err == 0) err = Edr_Obj_setGroupStyle(doc, group, name);
  // The runs: the last marks the end of the text.
  const uint32_t length = txo->textLength;
  // Characters before the first run have no font of their own and take that run's.
  if (err == 0 && txo->runCount > 0 && txo->runs[0].first > 0)
    err = addPiece(reader, group, txo->text, txo->runs[0].first, txo->runs[0].font, 1);
  // Each run covers the characters up to the next; the last marks the end
  // of the text, or runs to it when it starts before.
  uint32_t runs = txo->runCount > 0 ? txo->runCount : 1;
  for (uint32_t i = 0; err == 0 && i < runs; i++) {
    uint32_t from = txo->runCount > 0 ? txo->runs[i].first : 0;
    // With runs at 0 and 5 in a text of 12, the pieces are 0 to 5 and 5 to 12. A last run that
    // starts at 12 is empty and adds nothing.
    uint32_t to = i + 1 < runs ? txo->runs[i + 1].first : length;
    uint32_t font = txo->runCount > 0 ? txo->runs[i].font : 0;
    // Cuts the run after each line feed, so a piece never spans two lines: "ab", line feed, "cd"
    // becomes one piece of 3 characters and one of 2.
    for (uint32_t at = from; err == 0 && at < to;) {
      uint32_t end = at;
      while (end < to && txo->text[end] != 0x0A) end++;
      if (end < to) end++; // the line feed stays with its line
      err = addPiece(reader, group, txo->text + at, end - at, font, 0);
      at = end;
    }
  }
  Edr_Obj_releaseHandle(doc, group);
  return err;
}

// The chart of a chart object at box. The chart stays with its entry.
int placeChart(Excel_Reader *reader, Edr_Obj parent, const BoundingBox *box, const Excel_ClientData *e) {
  auto *chart = (Chart *)e->payload.obj.data;
  // Objects other than charts get this far too, and so do charts that were skipped rather than
  // read; both place nothing.
  if (e->payload.obj.type != Excel_Obj_Chart || chart == nullptr) return 0;
  chart->box[0] = box->x0, chart->box[1] = box->y0, chart->box[2] = box->x1, chart->box[3] = box->y1;
  return Excel_insertChartEmbedded(reader->doc, parent, chart, reader);
}

// Null when the slot is empty, is not one of our copies or dates from an earlier drawing. The
// pointer returned lasts only until the list next grows or is emptied.
const Excel_ClientData *liveEntry(Excel_Reader *reader, const Escher_ClientSlot *slot) {
  if (slot->data == nullptr || slot->length != sizeof(Excel_ClientData)) return nullptr;
  const auto *copy = (const Excel_ClientData *)slot->data;
  const Excel_ClientDataList *list = &reader->clientData;
  if (copy->generation != list->generation || copy->index >= list->count) return nullptr;
  return &list->entries[copy->index];
}

int processClientData(Excel_Reader *reader, Edr_Obj parent, const BoundingBox *box, int32_t rotation,
                      const Escher_ClientSlot *slot) {
  const Excel_ClientData *e = liveEntry(reader, slot);
  // The rotation applies to text only; a chart is placed upright in the box.
  if (e != nullptr && e->kind == Excel_ClientData_Obj) return placeChart(reader, parent, box, e);
  if (e == nullptr || e->kind != Excel_ClientData_Txo) return 0;
  return emitTextBox(reader, parent, box, rotation, &e->payload.txo);
}

// The top of row r and its height.
void rowExtent(const CompactTable_TableSizes *s, uint32_t r, int64_t *top, int64_t *height) {
  // Rows past the table continue below it at the default height: with 10 rows, row 12 starts two
  // default heights below totalHeight.
  uint32_t rows = s->rowCount > 0 ? (uint32_t)s->rowCount : 0;
  int64_t dh = s->defaultRowHeight;
  if (r < rows) {
    *top = CompactTable_rowTop(s, (int32_t)r);
    *height = CompactTable_rowBottom(s, (int32_t)r) - *top;
  } else {
    *top = s->totalHeight + (int64_t)(r - rows) * dh;
    *height = dh;
  }
}

int64_t columnWidth(const CompactTable_TableSizes *s, uint32_t c) {
  return c < (uint32_t)s->columnCount ? s->columnWidths[c] : s->defaultColumnWidth;
}

// Adds up the widths the table holds, then default widths for the columns past them.
int64_t columnLeft(const CompactTable_TableSizes *s, uint32_t c) {
  int64_t x = 0;
  uint32_t held = c < (uint32_t)s->columnCount ? c : (uint32_t)s->columnCount;
  for (uint32_t k = 0; k < held; k++) x += s->columnWidths[k];
  return x + (int64_t)(c - held) * s->defaultColumnWidth;
}

} // namespace

// The anchor gives column, offset, row and offset for the top left corner from byte 2, then the
// same for the bottom right. Offsets are fractions of the cell, 1024 to a column and 256 to a row:
// 512 in a column 65536 wide is 32768. On failure the box is not written.
int Excel_anchorToBox(const CompactTable *table, const uint8_t *a, uint32_t length, double leftMargin,
                      double topMargin, BoundingBox *box) {
  if (table == nullptr || table->sizes == nullptr || a == nullptr || length != 18) return 16;
  const CompactTable_TableSizes *s = table->sizes;
  if (s->columnCount <= 0) return 16;
  uint32_t leftCol = Xls_le16(a + 2), leftOff = Xls_le16(a + 4), topRow = Xls_le16(a + 6), topOff = Xls_le16(a + 8);
  uint32_t rightCol = Xls_le16(a + 10), rightOff = Xls_le16(a + 12), bottomRow = Xls_le16(a + 14), bottomOff = Xls_le16(a + 16);
  // Offsets beyond their cell are held at its far edge.
  if (leftOff > 1024) leftOff = 1024;
  if (rightOff > 1024) rightOff = 1024;
  if (topOff > 256) topOff = 256;
  if (bottomOff > 256) bottomOff = 256;
  double mx = leftMargin * 65536.0, my = topMargin * 65536.0;
  // A margin that is zero, negative, too large or not a number counts as 0, since both comparisons
  // must hold before the conversion to an integer.
  int64_t ox = mx > 0 && mx < 0x7FFFFFFF ? (int64_t)mx : 0, oy = my > 0 && my < 0x7FFFFFFF ? (int64_t)my : 0;
  int64_t top, h;
  rowExtent(s, topRow, &top, &h);
  int64_t y0 = oy + top + (int64_t)topOff * h / 256;
  int64_t bottom, bh;
  // A bottom row above the top one is taken as the top row; the columns are treated alike below.
  rowExtent(s, bottomRow < topRow ? topRow : bottomRow, &bottom, &bh);
  int64_t y1 = oy + bottom + (int64_t)bottomOff * bh / 256;
  uint32_t cols = (uint32_t)s->columnCount;
  if (rightCol < leftCol) rightCol = leftCol;
  int64_t x0, x1;
  if (!table->rightToLeft) {
    x0 = ox + columnLeft(s, leftCol) + (int64_t)leftOff * columnWidth(s, leftCol) / 1024;
    x1 = ox + columnLeft(s, rightCol) + (int64_t)rightOff * columnWidth(s, rightCol) / 1024;
  } else {
    // Columns run from the right edge of the table leftwards.
    uint32_t r = rightCol >= cols - 1 ? cols - 1 : rightCol;
    // Columns past the table are held to its last one here, as the mirrored sums need columns that
    // exist.
    uint32_t l = leftCol < r ? leftCol : r;
    // Higher columns lie further left, so their widths come first. With three columns of 100, an
    // anchor from column 0, offset 0 to column 1, offset 512 gives after = 100, x0 = 100 + 50 =
    // 150 and x1 = 100 + 100 + 100 = 300, the mirror image of 0 to 150.
    int64_t after = 0;
    for (uint32_t k = r + 1; k < cols; k++) after += s->columnWidths[k];
    x0 = ox + after + (int64_t)(1024 - rightOff) * columnWidth(s, r) / 1024;
    int64_t between = 0;
    for (uint32_t k = l + 1; k <= r; k++) between += s->columnWidths[k];
    x1 = ox + after + between + (int64_t)(1024 - leftOff) * columnWidth(s, l) / 1024;
  }
  box->x0 = Pal_saturate32(x0);
  box->y0 = Pal_saturate32(y0);
  box->x1 = Pal_saturate32(x1);
  box->y1 = Pal_saturate32(y1);
  return 0;
}

// Registered with Escher by Excel_readDgg, with the reader as user. It adds the text or chart of a
// shape that has client data; the anchor is copied because the box is changed below.
int shapeCallback(void *user, Edr_Object *parent, Escher_Shape *shape, const BoundingBox *anchor, int32_t) {
  auto *reader = (Excel_Reader *)user;
  if (shape->clientTextbox.data == nullptr && shape->clientData.data == nullptr) return 0;
  BoundingBox box = *anchor;
  // A flipped anchor is put in order first, as the turn and the margins below take x0 and y0 to be
  // the smaller edges.
  if (box.x1 < box.x0) {
    int32_t t = box.x0;
    box.x0 = box.x1, box.x1 = t;
  }
  if (box.y1 < box.y0) {
    int32_t t = box.y0;
    box.y0 = box.y1, box.y1 = t;
  }
  static const int32_t Turns[6] = {0, 90, -90, 90, 0, 90};
  const Escher_Property *flow = Escher_Properties_findProp(PropTextFlow, shape->properties);
  // Text flow values above 5 are outside the table and leave the text unturned.
  int32_t rotation = flow != nullptr && flow->value.number <= 5 ? Turns[flow->value.number] * 65536 : 0;
  if (rotation != 0) {
    // Swaps width and height about the same centre, so that the turned text fills the shape. A box
    // from (0, 0) to (100, 40) has d = -30 and becomes (30, -30) to (70, 70).
    int32_t w = box.x1 - box.x0, h = box.y1 - box.y0, d = (h - w) / 2;
    box.x0 -= d;
    box.y0 += d;
    box.x1 = box.x0 + h;
    box.y1 = box.y0 + w;
  }
  subtractTextMargins(&box, shape->properties);
  int err = processClientData(reader, parent, &box, rotation, &shape->clientTextbox);
  // The second slot is processed even if the first failed; the first error is the one returned.
  int second = processClientData(reader, parent, &box, rotation, &shape->clientData);
  return err != 0 ? err : second;
}

// Returns 0 whatever happens to single shapes, so one that cannot be placed does not cost the rest
// of the drawing.
int Excel_Escher_emitDg(Excel_Reader *reader, CompactTable *table, Edr_Object *parent) {
  Escher_Drawing *d = reader != nullptr ? reader->drawing : nullptr;
  if (d == nullptr || d->shapeCount == 0 || reader->escher == nullptr || reader->doc == nullptr) return 0;
  // Colours flagged as palette entries take the workbook's.
  static const uint32_t Colours[3] = {PropLineColor, PropFillColor, PropFillBackColor};
  for (uint32_t i = 0; i < d->shapeCount; i++)
    for (uint32_t id : Colours) {
      Escher_Property *p = Escher_Properties_findProp(id, d->shapes[i].properties);
      if (p == nullptr || (p->value.number & 0x08000000) == 0) continue;
      const uint8_t *rgb = SSheet_Palette_getColour(&reader->workbook->palette[0][0], (int)(p->value.number & 0xFF));
      // Red goes in the lowest byte: 255, 128, 0 becomes 0x000080FF. The palette flag is gone from
      // the stored value, so a later call leaves the colour alone.
      if (rgb != nullptr) p->value.number = rgb[0] | (uint32_t)rgb[1] << 8 | (uint32_t)rgb[2] << 16;
    }
  const Excel_Sheet *sheet = reader->currentSheet;
  for (uint32_t i = 0; i < d->shapeCount; i++) {
    Escher_Shape *s = &d->shapes[i];
    // Shapes marked by Excel_Note_destructor must not be drawn. Bit 0x0200 has to be set and
    // 0x0008 clear, and the anchor must have the 18 bytes that Excel_anchorToBox requires.
    if ((s->flags & 0x0208) != 0x0200 || s->clientAnchor.length != 18) continue;
    BoundingBox box;
    if (Excel_anchorToBox(table, s->clientAnchor.data, 18, sheet != nullptr ? sheet->margins[0] : 0,
                          sheet != nullptr ? sheet->margins[2] : 0, &box) != 0)
      continue;
    const Excel_ClientData *e = liveEntry(reader, &s->clientData);
    if (e != nullptr && e->kind == Excel_ClientData_Obj && e->payload.obj.type == Excel_Obj_Comment)
      continue; // notes are not drawn
    int err = 0;
    if (e != nullptr && e->kind == Excel_ClientData_Obj && e->payload.obj.type == Excel_Obj_Chart) {
      // A chart inside the shape's text margins.
      subtractTextMargins(&box, s->properties);
      // The chart is placed directly and Escher_emitShape is not called, so the shape around it is
      // not drawn.
      err = placeChart(reader, parent, &box, e);
    } else {
      err = Escher_emitShape(reader->doc, parent, reader->escher, d, (int)i, &box, 0);
    }
    // Running out of memory is noted and the loop goes on; other errors are dropped.
    if (err == 1) Error_setIgnoreErrOom();
  }
  return 0;
}
