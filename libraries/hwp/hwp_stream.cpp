// Record streams: bytes of one compound-file stream (inflated when the file
// is compressed), whole records, and the records of one top-level paragraph.
#include <string.h>

#include "libraries/hwp/hwp_internal.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/zlib_glue.h"
#include "libraries/streams/ole/ole.h"

namespace {

// This is both the unit of input read from the compound file and the starting size of the growable
// buffers, so a buffer begins large enough for any record of up to 8192 bytes including its
// header.
const size_t BlockSize = 8192;



// The smallest power of two greater than needed (at least current).
size_t grownCapacity(size_t current, size_t needed) {
  // Doubling goes on while c equals needed, so a request for 16384 from a capacity of 8192 ends at
  // 32768, while 9000 ends at 16384.
  size_t c = current > 0 ? current : BlockSize;
  while (c <= needed) c *= 2;
  return c;
}

// Growth may move the buffer, so pointers into it do not survive this call; callers keep offsets
// or fetch the pointer again. On failure it returns 1 and leaves the old buffer and capacity in
// place, still owned by the caller.
int ensureCapacity(unsigned char **buffer, size_t *capacity, size_t needed) {
  if (needed <= *capacity) return 0;
  size_t c = grownCapacity(*capacity, needed);
  unsigned char *b = (unsigned char *)Pal_Mem_realloc(*buffer, c);
  if (b == nullptr) return 1;
  *buffer = b;
  *capacity = c;
  return 0;
}

// Reads exactly n bytes when the stream has them; *got says how many came.
int readFull(Hangul_Hwpstream *s, unsigned char *to, size_t n, size_t *got) {
  return Hangul_Hwpstream_read(to, n, got, s);
}

} // namespace

// Used where a result is about to be discarded. Code 1 is what this code returns when an
// allocation fails, so that case is passed to the error module; other codes are dropped without
// effect.
void Hangul_dropOom(int err) {
  if (err == 1) Error_setIgnoreErrOom();
}

/* ---- byte stream ---------------------------------------------------------------------------- */

int Hangul_Hwpstream_open(const uint16_t *name, Ole_docFile *ole, uint32_t parent, Hangul_Hwpstream **out,
                          int compressed) {
  if (name == nullptr || ole == nullptr || out == nullptr) return Hangul_Err_Missing;
  *out = nullptr;
  if (name[0] == 0) return Hangul_Err_EmptyName;
  // Zeroed memory leaves stream and inflate null, which is what lets the failure path below hand a
  // half-built object to the close function.
  Hangul_Hwpstream *s = (Hangul_Hwpstream *)Pal_Mem_calloc(1, sizeof *s);
  if (s == nullptr) return 1;
  s->compressed = compressed;
  s->bookkeeping = BlockSize;
  s->cursor = s->input;
  uint32_t id = 0;
  int err = Ole_stream_openByName(ole, &s->stream, parent, name);
  if (err == 0) err = Ole_entry_find(ole, parent, &id, name);
  // The size is needed by the read function, which uses it to tell when all raw input has been
  // loaded. For a compressed stream it counts the bytes before inflation.
  if (err == 0) err = Ole_entry_readSize(ole, id, &s->size);
  if (err == 0 && compressed) err = ZLib_inflateRawInit(&s->inflate);
  if (err != 0) {
    Hangul_Hwpstream_close(&s);
    return err;
  }
  *out = s;
  return 0;
}

// Copies or inflates up to wanted bytes, refilling the input block as it runs dry. Running out of
// data is not an error: the result is 0 and *got is smaller than wanted, so callers must compare
// the two. If inflation fails, *got still counts what came out before the error.
int Hangul_Hwpstream_read(void *destination, size_t wanted, size_t *got, Hangul_Hwpstream *s) {
  if (destination == nullptr || got == nullptr || s == nullptr) return Hangul_Err_Missing;
  *got = 0;
  if (s->stream == nullptr || s->cursor == nullptr) return Hangul_Err_Missing;
  if (s->compressed && s->inflate == nullptr) return Hangul_Err_Missing;
  unsigned char *to = (unsigned char *)destination;
  while (!s->ended && wanted > 0) {
    if (s->available == 0 && s->readOffset >= s->size) {
      // All input is in: what the inflater still holds comes out with no
      // more input.
      if (!s->compressed) break;
      size_t in = 0, space = wanted;
      int finished = 0;
      // The inflater takes in and space as the amounts offered and leaves in them what remains
      // unused, so the output produced is the difference from before the call.
      int err = ZLib_inflateStep(s->input, &in, to, &space, &finished, s->inflate);
      size_t produced = wanted - space;
      to += produced;
      *got += produced;
      wanted = space;
      if (err != 0) return err;
      if (finished) s->ended = 1;
      // With no input left, a step that yields nothing cannot yield more later; without this exit
      // the loop would spin.
      if (produced == 0) break;
      continue;
    }
    if (s->available == 0) {
      uint32_t loaded = 0;
      // The last request is cut to what remains: a 10000-byte stream is read as 8192 and then 1808
      // bytes.
      uint32_t ask = s->size - s->readOffset < BlockSize ? s->size - s->readOffset : (uint32_t)BlockSize;
      int err = Ole_stream_readBlockFrom(s->stream, s->readOffset, ask, &loaded, s->input);
      // An end-of-stream result is tolerated because loaded tells how much arrived. Any other
      // failure also sets the count back to zero, even if earlier blocks had already delivered
      // bytes.
      if (err != 0 && err != Ole_Err_EndOfStream) {
        *got = 0;
        return err;
      }
      if (loaded == 0) return 0;
      if (loaded > BlockSize) loaded = BlockSize;
      s->readOffset += loaded;
      s->cursor = s->input;
      s->available = loaded;
      s->bookkeeping = loaded;
    }
    if (s->compressed) {
      while (!s->ended && wanted > 0 && s->available > 0) {
        size_t in = s->available, space = wanted;
        int finished = 0;
        int err = ZLib_inflateStep(s->cursor, &in, to, &space, &finished, s->inflate);
        // After the step, in holds the unread input: with 100 bytes available and 30 left over, 70
        // were consumed and the cursor moves by 70. The rest stays in the block for the next call.
        size_t consumed = s->available - in, produced = wanted - space;
        s->cursor += consumed;
        s->available = in;
        to += produced;
        *got += produced;
        wanted = space;
        if (err != 0) return err;
        // Once the compressed data has ended, later reads return zero bytes even if raw input
        // remains, until a rewind clears the flag.
        if (finished) s->ended = 1;
        if (consumed == 0 && produced == 0) break;
      }
    } else {
      size_t n = s->available < wanted ? s->available : wanted;
      memcpy(to, s->cursor, n);
      s->cursor += n;
      s->available -= n;
      to += n;
      *got += n;
      wanted -= n;
    }
  }
  return 0;
}

// Inflation cannot step backwards, so going to the start means discarding the inflater and
// creating a new one. The underlying stream stays open, since reads pass it an explicit offset.
int Hangul_Hwpstream_rewind(Hangul_Hwpstream *s) {
  if (s == nullptr) return Hangul_Err_Missing;
  if (s->inflate != nullptr) Hangul_dropOom(ZLib_inflateFin(s->inflate));
  s->inflate = nullptr;
  int err = ZLib_inflateRawInit(&s->inflate);
  s->ended = 0;
  s->readOffset = 0;
  s->cursor = s->input;
  s->available = 0;
  s->bookkeeping = BlockSize;
  return err;
}

// Accepts null and partly opened streams, and nulls the caller's pointer so that a second close
// does nothing.
void Hangul_Hwpstream_close(Hangul_Hwpstream **stream) {
  if (stream == nullptr || *stream == nullptr) return;
  Hangul_Hwpstream *s = *stream;
  if (s->stream != nullptr) (void)Ole_stream_close(&s->stream); // frees it: fails only for a stream of another file
  if (s->inflate != nullptr) Hangul_dropOom(ZLib_inflateFin(s->inflate));
  Pal_Mem_free(s);
  *stream = nullptr;
}

/* ---- records -------------------------------------------------------------------------------- */

int Hangul_Blockread_getFirstBlock(int *got, Hangul_Blockread **reader, const uint16_t *name, Ole_docFile *ole,
                                   uint32_t parent, int compressed) {
  if (got == nullptr || reader == nullptr || name == nullptr || ole == nullptr) return Hangul_Err_Missing;
  *got = 0;
  if (name[0] == 0) return Hangul_Err_EmptyName;
  // An existing reader is reused along with its grown buffer; just its stream is replaced. If
  // opening then fails, the reader still exists and remains the caller's to close.
  if (*reader == nullptr) {
    Hangul_Blockread *r = (Hangul_Blockread *)Pal_Mem_calloc(1, sizeof *r);
    if (r == nullptr) return 1;
    r->buffer = (unsigned char *)Pal_Mem_malloc(BlockSize);
    if (r->buffer == nullptr) {
      Pal_Mem_free(r);
      return 1;
    }
    r->capacity = BlockSize;
    *reader = r;
  }
  Hangul_Blockread *r = *reader;
  Hangul_Hwpstream_close(&r->stream);
  r->compressed = compressed;
  int err = Hangul_Hwpstream_open(name, ole, parent, &r->stream, compressed);
  if (err != 0) return err;
  return Hangul_Blockread_getNextBlock(got, r);
}

// Loads one whole record, header included, into r->buffer, replacing the previous one. *got
// becomes 1 when the record is complete; a return of 0 with *got at 0 means the records have run
// out.
int Hangul_Blockread_getNextBlock(int *got, Hangul_Blockread *r) {
  if (got == nullptr) return Hangul_Err_Missing;
  *got = 0;
  if (r == nullptr || r->stream == nullptr) return Hangul_Err_Missing;
  // Cleared first so that a failed or finished read does not leave the lengths of the previous
  // record behind.
  r->length = 0;
  r->dataSize = 0;
  size_t n = 0;
  int err = readFull(r->stream, r->buffer, 2, &n);
  if (n == 0) {
    Hangul_dropOom(err);
    return 0;
  }
  if (n < 2) return err;
  err = readFull(r->stream, r->buffer + 2, 2, &n);
  if (err != 0) return err;
  if (n < 2) return 0;
  // The upper 12 bits of the second header word are the data size; the low four are ignored here.
  // A word of 0x0180 gives 24 data bytes and a total length of 28.
  size_t size = Hangul_get16(r->buffer + 2) >> 4;
  if (size == 0) return Hangul_Err_Malformed;
  size_t header = 4;
  // 4095 is the largest value 12 bits can hold and marks that the real size follows in four more
  // bytes, making the header 8 bytes long.
  if (size == 4095) {
    err = readFull(r->stream, r->buffer + 4, 4, &n);
    if (err != 0) return err;
    if (n < 4) return 0;
    size = Hangul_get32(r->buffer + 4);
    header = 8;
    if (size == 0) return Hangul_Err_Malformed;
  }
  // A record can hold no more than its stream; an inflated stream has no
  // known length, so its records are capped.
  size_t cap = r->compressed ? (size_t)Hangul_MaxCompressedRecord : (size_t)r->stream->size;
  // This check must precede the allocation, because the size comes from the file and can be any
  // 32-bit value.
  if (size > cap) return Hangul_Err_Malformed;
  // Reallocation keeps the header bytes already read, so the data can be appended right behind
  // them.
  err = ensureCapacity(&r->buffer, &r->capacity, header + size);
  if (err != 0) return err;
  err = readFull(r->stream, r->buffer + header, size, &n);
  if (err != 0) return err;
  // Data cut short is an error, unlike a header cut short, which ends the sequence quietly.
  if (n < size) return Hangul_Err_Malformed;
  r->dataSize = size;
  r->length = header + size;
  *got = 1;
  return 0;
}

void Hangul_Blockread_closeHandle(Hangul_Blockread **reader) {
  if (reader == nullptr || *reader == nullptr) return;
  Hangul_Hwpstream_close(&(*reader)->stream);
  Pal_Mem_free((*reader)->buffer);
  Pal_Mem_free(*reader);
  *reader = nullptr;
}

/* ---- records in memory ---------------------------------------------------------------------- */

int Hangul_Veneer_getBlockInfo(const unsigned char **data, uint32_t *size, uint16_t *tag,
                               const unsigned char *record) {
  // No end pointer is taken, so the caller must already know that the record is complete, as it is
  // when it comes from the reader or has passed Hangul_Record_read.
  if (data == nullptr || size == nullptr || tag == nullptr || record == nullptr) return Hangul_Err_Missing;
  *data = nullptr;
  *size = 0;
  *tag = 0;
  uint32_t n = Hangul_get16(record + 2) >> 4;
  const unsigned char *d = record + 4;
  if (n == 4095) {
    n = Hangul_get32(record + 4);
    d = record + 8;
  }
  if (n == 0) return Hangul_Err_Malformed;
  *data = d;
  *size = n;
  *tag = Hangul_get16(record);
  return 0;
}

// The bounded way to step through records in memory: out->next is the following record, or equals
// end after the last. On a malformed record *out stays zeroed. The data pointer refers into the
// caller's memory and nothing is copied.
int Hangul_Record_read(const unsigned char *p, const unsigned char *end, Hangul_Record *out) {
  if (p == nullptr || end == nullptr || out == nullptr) return Hangul_Err_Missing;
  memset(out, 0, sizeof *out);
  // The order matters: a negative distance cast to size_t would look like a huge remaining length.
  if (p >= end || (size_t)(end - p) < 4) return Hangul_Err_Malformed;
  uint32_t n = Hangul_get16(p + 2) >> 4;
  const unsigned char *d = p + 4;
  if (n == 4095) {
    if ((size_t)(end - p) < 8) return Hangul_Err_Malformed;
    n = Hangul_get32(p + 4);
    d = p + 8;
  }
  // The size is compared with the bytes left rather than added to d first, so a huge size cannot
  // push the pointer past the end.
  if (n == 0 || (size_t)(end - d) < n) return Hangul_Err_Malformed;
  out->tag = Hangul_get16(p);
  out->data = d;
  out->size = n;
  out->next = d + n;
  return 0;
}

// Returns the first match, pointing at the record's header rather than its data. An empty range or
// an absent tag gives Hangul_Err_Missing, and a malformed record met before the match stops the
// search with its error.
int Hangul_Veneer_findBlockId(const unsigned char **found, uint16_t tag, const unsigned char *start, size_t length) {
  if (found == nullptr || start == nullptr) return Hangul_Err_Missing;
  *found = nullptr;
  const unsigned char *end = start + length;
  for (const unsigned char *p = start; p < end;) {
    Hangul_Record r;
    int err = Hangul_Record_read(p, end, &r);
    if (err != 0) return err;
    if (r.tag == tag) {
      *found = p;
      return 0;
    }
    p = r.next;
  }
  return Hangul_Err_Missing;
}

/* ---- section collector ---------------------------------------------------------------------- */

int Hangul_Veneer_init(Hangul_Veneer **collector, Ole_docFile *ole, int compressed) {
  if (collector == nullptr || ole == nullptr) return Hangul_Err_Missing;
  if (*collector == nullptr) {
    Hangul_Veneer *v = (Hangul_Veneer *)Pal_Mem_calloc(1, sizeof *v);
    if (v == nullptr) return 1;
    v->buffer = (unsigned char *)Pal_Mem_malloc(BlockSize);
    if (v->buffer == nullptr) {
      Pal_Mem_free(v);
      return 1;
    }
    v->capacity = BlockSize;
    *collector = v;
  }
  Hangul_Veneer *v = *collector;
  // Dropping the reader makes the next read open its stream by name again, so one collector can
  // serve several streams while keeping its buffer.
  Hangul_Blockread_closeHandle(&v->reader);
  v->flags = 0;
  v->ole = ole;
  v->compressed = compressed;
  return 0;
}

int Hangul_Veneer_startReadBlock(int *got, Hangul_Veneer *v, const uint16_t *name, uint32_t parent) {
  if (got == nullptr || v == nullptr) return Hangul_Err_Missing;
  *got = 0;
  // Bit 0 means that the record in the reader's buffer was read but not yet used. It is handed out
  // again without touching the stream.
  if (v->flags & 1) {
    v->flags &= ~1u;
    *got = 1;
    return 0;
  }
  // Once a reader exists, name and parent are ignored; they matter for the first read after an
  // init.
  if (v->reader != nullptr) return Hangul_Blockread_getNextBlock(got, v->reader);
  int err = Hangul_Blockread_getFirstBlock(got, &v->reader, name, v->ole, parent, v->compressed);
  if (err == 0) v->flags = 0;
  return err;
}

// Stores an offset instead of a pointer because the collector's buffer may move while the
// paragraph is still growing. If allocation fails, the existing array stays valid and owned by
// content.
int Hangul_Content_addControl(Hangul_Content *content, size_t offset) {
  size_t *c = (size_t *)Pal_Mem_realloc(content->controls, (content->controlCount + 1) * sizeof *c);
  if (c == nullptr) return 1;
  c[content->controlCount++] = offset;
  content->controls = c;
  return 0;
}

int Hangul_Veneer_SectionStream_getFirstContent(Hangul_Veneer **collector, Hangul_Content *content,
                                                Ole_docFile *ole, const uint16_t *name, uint32_t parent,
                                                int compressed) {
  int err = Hangul_Veneer_init(collector, ole, compressed);
  if (err != 0) return err;
  return Hangul_Veneer_SectionStream_getNextContent(*collector, content, name, parent);
}

// Gathers records until the next one tagged 66, or the end of the stream. After the last paragraph
// a call returns 0 with length 0 and header -1. content->records borrows the collector's buffer,
// so the next call overwrites it.
int Hangul_Veneer_SectionStream_getNextContent(Hangul_Veneer *v, Hangul_Content *content, const uint16_t *name,
                                               uint32_t parent) {
  if (v == nullptr || v->buffer == nullptr || content == nullptr) return Hangul_Err_Missing;
  // An earlier controls array is overwritten here, not freed, so a content being reused must first
  // go through Hangul_Veneer_resetSection0Content.
  memset(content, 0, sizeof *content);
  content->header = -1;
  content->records = v->buffer;
  v->collected = 0;
  int got = 0;
  int err = Hangul_Veneer_startReadBlock(&got, v, name, parent);
  if (err != 0) return err;
  while (got) {
    Hangul_Blockread *r = v->reader;
    uint16_t tag = Hangul_get16(r->buffer);
    size_t at = v->collected;
    if (tag == 66) {
      if (content->header >= 0) {
        // A second 66 belongs to the next paragraph, so it is held back. With records of 28 bytes
        // (66), 44 bytes (1091) and then another 66, this call yields 72 bytes with text at 28,
        // and the next call starts with the held record at offset 0.
        v->flags |= 1;
        return 0;
      }
      // Records ahead of the first 66 make the stream malformed, which also guarantees that a
      // header sits at offset 0.
      if (at != 0) return Hangul_Err_Malformed;
      content->header = 0;
    } else if (tag == 1091) {
      // Once a header has been taken, offset 0 is occupied, so a zero in these fields means that
      // no such record was seen. If a tag repeats, the last one wins; 1095 instead keeps every
      // occurrence.
      content->text = at;
    } else if (tag == 1092) {
      content->charShape = at;
    } else if (tag == 1094) {
      content->rangeTag = at;
    } else if (tag == 2121) {
      content->pageDef = at;
    } else if (tag == 1095) {
      err = Hangul_Content_addControl(content, at);
      if (err != 0) return err;
    }
    err = ensureCapacity(&v->buffer, &v->capacity, at + r->length);
    if (err != 0) return err;
    // The header is copied along with the data, so the collected bytes can be walked with
    // Hangul_Record_read.
    memcpy(v->buffer + at, r->buffer, r->length);
    v->collected = at + r->length;
    // Refreshed after each append because growth may have moved the buffer.
    content->records = v->buffer;
    content->length = v->collected;
    err = Hangul_Blockread_getNextBlock(&got, r);
    if (err != 0) return err;
  }
  return 0;
}

// Frees the controls array, the one allocation that content owns; the record bytes belong to the
// collector.
void Hangul_Veneer_resetSection0Content(Hangul_Content *content) {
  if (content == nullptr) return;
  Pal_Mem_free(content->controls);
  memset(content, 0, sizeof *content);
  content->header = -1;
}

// Any content filled from this collector loses its records here, while its controls array still
// has to be released separately. The compound file is borrowed and stays open.
void Hangul_Veneer_close(Hangul_Veneer **collector) {
  if (collector == nullptr || *collector == nullptr) return;
  Hangul_Veneer *v = *collector;
  Pal_Mem_free(v->buffer);
  Hangul_Blockread_closeHandle(&v->reader);
  Pal_Mem_free(v->spare);
  Pal_Mem_free(v);
  *collector = nullptr;
}
