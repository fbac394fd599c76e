/*
 * Runs zlib's inflate and deflate on heap states that callers drive one chunk at a time, and
 * builds two pull streams on top of those states. A state is created for one format, stepped until
 * it finishes or fails, then ended, which also frees it. For gzip the deflate data is read raw,
 * while the header before it and the trailer after it are handled here byte by byte. The streams
 * read straight from their source's window between cursor and end, move that cursor by what a step
 * consumed, and publish the output through their own head. An error is kept in the head's
 * lastError, so bytes made before it are still delivered and the next refill stops.
 */
#include "libraries/streams/zlib_glue.h"

#include <limits.h>
#include <stddef.h>
#include <string.h>
#include <zlib.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

enum { KindGzip = 0, KindPkzip = 1, KindZlib = 2, KindRaw = 3 };
enum { HeaderDone = 5 };

struct ZLib_InflateState {
  z_stream z;
  // Only KindGzip changes what a step does. PKZIP and raw are treated alike, and zlib differs only
  // in how inflate is initialised.
  int kind;
  // gzip member header
  int headerStep;
  int flags;
  // Bytes taken so far in the current header step; it must be 0 when a step that counts begins.
  unsigned counter;
  unsigned extraLength;
  // gzip member trailer: CRC-32 and size of what was produced
  int inTrailer;
  unsigned trailerCount;
  unsigned char trailer[8];
  uLong crc;
  uLong produced;
};

struct ZLib_DeflateState {
  z_stream z;
  int flush; // what each step that does not finish asks of deflate
};

// A null result makes zlib report Z_MEM_ERROR, which the callers here turn into Error_OutOfMemory.
static voidpf zalloc(voidpf, uInt items, uInt size) {
  return Pal_Mem_calloc((size_t)items, (size_t)size);
}

static void zfree(voidpf, voidpf address) { Pal_Mem_free(address); }

int Zlib_initialise(void) { return 0; }
void Zlib_finalise(void) {}

uint32_t Zlib_crc32(uint32_t crc, const unsigned char *data, size_t length) {
  while (length > 0) {
    // crc32 takes a uInt length, so longer data goes in pieces. With a 32-bit uInt, 5 GiB takes
    // two passes: 4294967295 bytes, then 1073741825.
    uInt n = length > UINT_MAX ? UINT_MAX : (uInt)length;
    crc = (uint32_t)crc32(crc, data, n);
    data += n;
    length -= n;
  }
  return crc;
}

/* ---- inflate ----------------------------------------------------------- */

static int inflateCreate(ZLib_InflateState **out, int kind) {
  *out = nullptr;
  ZLib_InflateState *s = (ZLib_InflateState *)Pal_Mem_calloc(1, sizeof *s);
  if (s == nullptr) return Error_OutOfMemory;
  s->z.zalloc = zalloc;
  s->z.zfree = zfree;
  s->kind = kind;
  // Kinds without a gzip header start at HeaderDone, so ZLib_inflateStep never calls the header
  // parser for them.
  s->headerStep = kind == KindGzip ? 0 : HeaderDone;
  // Negative window bits mean raw deflate with a 32 KiB window and no wrapper. Gzip uses this too,
  // because zlib must not look for the header and trailer that are parsed here.
  int r = kind == KindZlib ? inflateInit(&s->z) : inflateInit2(&s->z, -15);
  if (r != Z_OK) {
    Pal_Mem_free(s);
    return r == Z_MEM_ERROR ? (int)Error_OutOfMemory : (int)ZLib_Error_InflateInit;
  }
  *out = s;
  return 0;
}

int ZLib_inflateInit(ZLib_InflateState **out) { return inflateCreate(out, KindZlib); }
int ZLib_inflateGzipInit(ZLib_InflateState **out) { return inflateCreate(out, KindGzip); }
int ZLib_inflatePkzipInit(ZLib_InflateState **out) { return inflateCreate(out, KindPkzip); }
int ZLib_inflateRawInit(ZLib_InflateState **out) { return inflateCreate(out, KindRaw); }

// Feeds one byte to the gzip member-header parser. Returns true when the
// byte was consumed; false when the parser moved on without it.
static bool gzipHeaderByte(ZLib_InflateState *s, unsigned char byte) {
  // Steps: 0 the ten fixed bytes, 1 the extra field, 2 the name, 3 the comment, 4 the header
  // checksum. A step whose flag is clear returns false, and the caller must offer the same byte
  // again to the next step.
  switch (s->headerStep) {
    case 0:
      // The fourth byte holds the flags that tell the later steps which optional fields are
      // present.
      if (s->counter == 3) s->flags = byte;
      if (++s->counter == 10) {
        s->headerStep = 1;
        s->counter = 0;
      }
      return true;
    case 1:
      if ((s->flags & 0x04) == 0) {
        s->headerStep = 2;
        return false;
      }
      // The length is little-endian: 0x05 then 0x01 gives 0x105, or 261, and the step ends when
      // counter reaches 263. A length of 0 ends it right after the two length bytes.
      if (s->counter == 0) s->extraLength = byte;
      if (s->counter == 1) s->extraLength |= (unsigned)byte << 8;
      if (++s->counter >= 2 + s->extraLength) {
        s->headerStep = 2;
        s->counter = 0;
      }
      return true;
    case 2:
    case 3: {
      // Name and comment are both zero-terminated, so one piece of code handles them with
      // different flag bits.
      int bit = s->headerStep == 2 ? 0x08 : 0x10;
      if ((s->flags & bit) == 0) {
        s->headerStep++;
        s->counter = 0;
        return false;
      }
      if (byte == 0) {
        s->headerStep++;
        s->counter = 0;
      }
      return true;
    }
    case 4:
      if ((s->flags & 0x02) == 0) {
        s->headerStep = HeaderDone;
        return false;
      }
      if (++s->counter == 2) s->headerStep = HeaderDone;
      return true;
    default:
      return false;
  }
}

// Collects the gzip member trailer; returns 0 while more is needed, 1 when
// it matched, -1 when it did not.
static int gzipTrailer(ZLib_InflateState *s, const unsigned char **input, size_t *inCount) {
  // The trailer can be split over several inputs, so the bytes and their count live in the state.
  // Once all eight are there, another call takes nothing and gives the same verdict.
  while (s->trailerCount < 8 && *inCount > 0) {
    s->trailer[s->trailerCount++] = **input;
    (*input)++;
    (*inCount)--;
  }
  if (s->trailerCount < 8) return 0;
  // Both trailer numbers are little-endian.
  uint32_t crc = (uint32_t)s->trailer[0] | (uint32_t)s->trailer[1] << 8 |
                 (uint32_t)s->trailer[2] << 16 | (uint32_t)s->trailer[3] << 24;
  uint32_t size = (uint32_t)s->trailer[4] | (uint32_t)s->trailer[5] << 8 |
                  (uint32_t)s->trailer[6] << 16 | (uint32_t)s->trailer[7] << 24;
  // The size is compared modulo 2^32, as gzip stores it: 5 GiB of output must match a stored
  // 1073741824.
  return crc == (uint32_t)s->crc && size == (uint32_t)s->produced ? 1 : -1;
}

int ZLib_inflateStep(const unsigned char *input, size_t *inCount, unsigned char *output,
                     size_t *outSpace, int *finished, ZLib_InflateState *state) {
  *finished = 0;
  // Inside the gzip header or trailer, a step without input can never make
  // progress: the member was cut short.
  if (*inCount == 0 && (state->headerStep < HeaderDone || (state->inTrailer && state->trailerCount < 8))) {
    *finished = 1;
    return ZLib_Error_Inflate;
  }
  if (state->headerStep < HeaderDone) {
    while (state->headerStep < HeaderDone) {
      // The header goes on in the next input. All of this one is consumed and no output space is
      // used.
      if (*inCount == 0) return 0;
      if (gzipHeaderByte(state, *input)) {
        input++;
        (*inCount)--;
      }
    }
    // Calling inflate without input at this point would give Z_BUF_ERROR, which the switch below
    // reports as damaged data.
    if (*inCount == 0) return 0; // the header ended with this input
  }

  // Once the deflate data has ended, steps only collect the trailer and inflate is not called
  // again.
  if (state->inTrailer) {
    int t = gzipTrailer(state, &input, inCount);
    if (t == 0) return 0;
    *finished = 1;
    return t > 0 ? 0 : ZLib_Error_Inflate;
  }

  // zlib counts in uInt. Anything above that stays in the caller's counts and is left for the next
  // step.
  size_t inGiven = *inCount > UINT_MAX ? UINT_MAX : *inCount;
  size_t outGiven = *outSpace > UINT_MAX ? UINT_MAX : *outSpace;
  state->z.next_in = (Bytef *)input;
  state->z.avail_in = (uInt)inGiven;
  state->z.next_out = output;
  state->z.avail_out = (uInt)outGiven;
  // Z_SYNC_FLUSH asks inflate for as much output as it can give now.
  int r = inflate(&state->z, Z_SYNC_FLUSH);
  size_t used = inGiven - state->z.avail_in;
  size_t made = outGiven - state->z.avail_out;
  *inCount -= used;
  *outSpace -= made;

  // The sums cover only this step's bytes, which start at output, and must be kept up on each step
  // for the trailer check to match.
  if (state->kind == KindGzip && made > 0) {
    state->crc = crc32(state->crc, output, (uInt)made);
    state->produced += made;
  }

  switch (r) {
    case Z_STREAM_END:
      if (state->kind == KindGzip) {
        state->inTrailer = 1;
        state->trailerCount = 0;
        // The trailer often follows in the same input. With 100 bytes given and 90 used by
        // inflate, *inCount is 10 here, the trailer takes 8, and 2 go back to the caller as
        // unconsumed.
        const unsigned char *rest = input + used;
        int t = gzipTrailer(state, &rest, inCount);
        // *finished stays 0, so the caller comes back with the rest of the trailer.
        if (t == 0) return 0;
        *finished = 1;
        return t > 0 ? 0 : ZLib_Error_Inflate;
      }
      *finished = 1;
      return 0;
    case Z_OK:
      return 0;
    case Z_MEM_ERROR:
      *finished = 1;
      return Error_OutOfMemory;
    // This includes Z_BUF_ERROR, where inflate could neither read nor write anything, as when the
    // input has run out too early.
    default:
      *finished = 1;
      return ZLib_Error_Inflate;
  }
}

int ZLib_inflateReset(ZLib_InflateState *state) {
  if (state == nullptr) return 0;
  state->inTrailer = 0;
  state->trailerCount = 0;
  state->crc = 0;
  state->produced = 0;
  return inflateReset(&state->z) == Z_OK ? 0 : ZLib_Error_InflateReset;
}

int ZLib_inflateFin(ZLib_InflateState *state) {
  if (state == nullptr) return 0;
  // inflateEnd releases zlib's own memory through the state's zfree, so it must run before the
  // state is freed.
  int r = inflateEnd(&state->z);
  Pal_Mem_free(state);
  return r == Z_OK ? 0 : ZLib_Error_InflateEnd;
}

int ZLib_inflateStream(const unsigned char *input, size_t length, unsigned char *output,
                       size_t size) {
  // There is one inflate call and no loop, so lengths beyond uInt are refused instead of being
  // split.
  if (length > UINT_MAX || size > UINT_MAX) return ZLib_Error_BadArguments;
  z_stream z;
  memset(&z, 0, sizeof z);
  z.zalloc = zalloc;
  z.zfree = zfree;
  int r = inflateInit(&z);
  if (r != Z_OK) return r == Z_MEM_ERROR ? (int)Error_OutOfMemory : (int)ZLib_Error_Inflate;
  z.next_in = (Bytef *)input;
  z.avail_in = (uInt)length;
  z.next_out = output;
  z.avail_out = (uInt)size;
  r = inflate(&z, Z_FINISH);
  // Ending comes before r is examined, so zlib's memory is released on every path.
  int e = inflateEnd(&z);
  if (r == Z_MEM_ERROR) return Error_OutOfMemory;
  // With Z_FINISH, anything but Z_STREAM_END means that the data is broken, cut short or too large
  // for the output.
  if (r != Z_STREAM_END || e != Z_OK) return ZLib_Error_Inflate;
  return 0;
}

int ZLib_inflateRaw(const unsigned char *input, size_t length, unsigned char **out,
                    size_t *outLength) {
  if (input == nullptr || length == 0 || out == nullptr || outLength == nullptr)
    return ZLib_Error_BadArguments;
  *out = nullptr;
  *outLength = 0;
  ZLib_InflateState *state;
  int error = ZLib_inflateRawInit(&state);
  if (error != 0) return error;

  // A first guess a little above the compressed length: 13 gives 18. The loop below enlarges it as
  // needed.
  size_t capacity = length + (length & 7);
  unsigned char *buffer = (unsigned char *)Pal_Mem_malloc(capacity);
  if (buffer == nullptr) {
    ZLib_inflateFin(state);
    return Error_OutOfMemory;
  }
  size_t inLeft = length;
  size_t produced = 0;
  for (;;) {
    size_t space = capacity - produced;
    int finished;
    error = ZLib_inflateStep(input + (length - inLeft), &inLeft, buffer + produced, &space,
                             &finished, state);
    if (error != 0) break;
    produced = capacity - space;
    if (finished) {
      *out = buffer;
      *outLength = produced;
      return ZLib_inflateFin(state);
    }
    // A full buffer is looked at before missing input, because zlib may still hold output although
    // all input is consumed.
    if (space == 0) {
      // Grows by half plus a few bytes: 18 becomes 27, then 30. The comparison below catches a
      // size that wrapped around.
      size_t grown = capacity + capacity / 2;
      grown += grown & 7;
      unsigned char *bigger = grown > capacity ? (unsigned char *)Pal_Mem_realloc(buffer, grown)
                                               : nullptr;
      // A failed realloc leaves the old buffer allocated, and the code after the loop frees it.
      if (bigger == nullptr) {
        error = Error_OutOfMemory;
        break;
      }
      buffer = bigger;
      capacity = grown;
    } else if (inLeft == 0) {
      error = ZLib_Error_Inflate; // the data ended before the deflate stream did
      break;
    }
  }
  Pal_Mem_free(buffer);
  ZLib_inflateFin(state);
  return error;
}

void ZLib_inflateRawReleaseBuffer(unsigned char *buffer) { Pal_Mem_free(buffer); }

/* ---- deflate ----------------------------------------------------------- */

static int deflateCreate(ZLib_DeflateState **out, int windowBits, int level, int flush) {
  ZLib_DeflateState *s = (ZLib_DeflateState *)Pal_Mem_calloc(1, sizeof *s);
  if (s == nullptr) return Error_OutOfMemory;
  s->z.zalloc = zalloc;
  s->z.zfree = zfree;
  s->flush = flush;
  // The sign of windowBits selects the format: 15 writes the zlib wrapper, -15 raw deflate data.
  int r = deflateInit2(&s->z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  if (r != Z_OK) {
    Pal_Mem_free(s);
    return r == Z_MEM_ERROR ? (int)Error_OutOfMemory : (int)ZLib_Error_DeflateInit;
  }
  *out = s;
  return 0;
}

int ZLib_deflateInit(ZLib_DeflateState **out) { return deflateCreate(out, 15, 9, Z_SYNC_FLUSH); }
// A ZIP entry is one stream written in many small pieces: flushing each
// piece would cut the stream into as many blocks (a third larger), and
// level 9 takes four to five times level 6's time for 2% less.
int ZLib_deflatePkzipInit(ZLib_DeflateState **out) {
  return deflateCreate(out, -15, Z_DEFAULT_COMPRESSION, Z_NO_FLUSH);
}

int ZLib_deflateStep(const unsigned char *input, size_t *inCount, unsigned char **out,
                     size_t *outLength, int finish, ZLib_DeflateState *state) {
  size_t given = inCount != nullptr ? *inCount : 0;
  // Leaves room for the 128 extra bytes, so that blockSize still fits in avail_out.
  if (given > UINT_MAX - 128) given = UINT_MAX - 128;
  // 1000 input bytes get a block of 1128; a null inCount gets 640. Output that does not fit stays
  // in zlib for later steps.
  size_t blockSize = inCount != nullptr ? given + 128 : 640;
  *out = nullptr;
  *outLength = 0;
  unsigned char *block = (unsigned char *)Pal_Mem_malloc(blockSize);
  if (block == nullptr) return Error_OutOfMemory;

  state->z.next_in = (Bytef *)input;
  state->z.avail_in = (uInt)given;
  state->z.next_out = block;
  state->z.avail_out = (uInt)blockSize;
  int r = deflate(&state->z, finish ? Z_FINISH : state->flush);
  // Z_BUF_ERROR is not a failure: it only says that no progress was possible, and it ends as a
  // null block with length 0.
  if (r == Z_STREAM_ERROR) {
    Pal_Mem_free(block);
    return ZLib_Error_Deflate;
  }
  if (inCount != nullptr) *inCount -= given - state->z.avail_in;

  size_t made = blockSize - state->z.avail_out;
  if (made == 0) {
    Pal_Mem_free(block);
    return 0;
  }
  unsigned char *shrunk = (unsigned char *)Pal_Mem_realloc(block, made);
  // The input has already gone into zlib's state, so the step cannot be repeated after this error.
  if (shrunk == nullptr) {
    Pal_Mem_free(block);
    return Error_OutOfMemory;
  }
  *out = shrunk;
  *outLength = made;
  return 0;
}

int ZLib_deflateFin(ZLib_DeflateState *state) {
  // Unlike ZLib_inflateFin, this needs a state that is not null.
  int r = deflateEnd(&state->z);
  Pal_Mem_free(state);
  // Ending a state that still holds unflushed data is not a failure.
  return r == Z_OK || r == Z_DATA_ERROR ? 0 : ZLib_Error_DeflateEnd;
}

/* ---- inflating stream -------------------------------------------------- */

namespace {

// The window of the inflating stream. zlib's fast path stops 258 bytes
// before the end of its output and every call copies its output into the
// sliding window, so a window as large as zlib's own (32 KiB) keeps the
// stream as fast as calling zlib directly; 1 KiB costs a fifth more.
enum { InflateWindow = 32768 };

struct InflateStream {
  // Must stay first, because the callbacks cast the EStream pointer to the whole struct.
  EStream head;
  EStream *source;
  ZLib_InflateState *state;
  int finished;
  // Must stay last: creation clears only the fields in front of it.
  unsigned char buffer[InflateWindow];
};

int inflateNext(EStream *stream) {
  InflateStream *s = (InflateStream *)stream;
  // Empties the window first, so a refill that returns -1 leaves no old bytes readable.
  s->head.cursor = s->head.end = s->buffer;
  EStream *src = s->source;
  // A step may consume input without producing output (headers, a short
  // source window): go on until there are bytes, the end, or an error.
  for (;;) {
    if (s->head.lastError != 0 || s->finished) return -1;
    size_t n = (size_t)(src->end - src->cursor);
    if (n == 0) {
      int got = EStream_fillBuffer(src, 0);
      n = got > 0 ? (size_t)got : 0;
    }
    size_t inLeft = n;
    size_t space = sizeof s->buffer;
    int finished = 0;
    // Called even when n is 0, because zlib can still hold output from input it took earlier.
    int result = ZLib_inflateStep(src->cursor, &inLeft, s->buffer, &space, &finished, s->state);
    if (finished) s->finished = 1;
    src->cursor = src->end - inLeft;

    int error = result;
    if (inLeft == 0) {
      // The source's error counts only once its window is used up, so data that arrived before it
      // is still inflated. It then replaces the step's own error, which may only be its
      // consequence.
      int sourceError = EStream_lastError(src);
      if (sourceError != 0) error = sourceError;
    }
    s->head.lastError = error;
    size_t made = sizeof s->buffer - space;
    if (made > 0) {
      s->head.end = s->buffer + made;
      // The first byte is the return value, so the cursor already stands behind it.
      s->head.cursor = s->buffer + 1;
      return s->buffer[0];
    }
    // Without this exit, a step that returns 0 with no input and no output would repeat forever.
    if (n == 0 && error == 0 && !s->finished) {
      // The source ended before the compressed data did.
      s->head.lastError = ZLib_Error_Inflate;
      return -1;
    }
  }
}

int passMeta(EStream *stream, int key, void *inout) {
  // Both compression streams keep their source right after the head.
  EStream *source = *(EStream **)((unsigned char *)stream + sizeof(EStream));
  return EStream_meta(source, key, inout);
}

void inflateDestroy(EStream *stream) {
  InflateStream *s = (InflateStream *)stream;
  if (ZLib_inflateFin(s->state) == Error_OutOfMemory) Error_setIgnoreErrOom();
  Pal_Mem_free(s);
}

/* ---- deflating stream -------------------------------------------------- */

struct DeflateStream {
  EStream head;
  EStream *source;
  ZLib_DeflateState *state;
  int inputEnded;
  int finished; // the finishing steps have produced everything
  // Owned by the stream and replaced at each refill; the head's cursor and end point into it.
  unsigned char *block;
};

int deflateNext(EStream *stream) {
  DeflateStream *s = (DeflateStream *)stream;
  if (s->head.lastError != 0 || s->finished) {
    s->head.cursor = s->head.end;
    return -1;
  }
  EStream *src = s->source;
  size_t n = 0;
  if (!s->inputEnded) {
    n = (size_t)(src->end - src->cursor);
    if (n == 0) {
      int got = EStream_fillBuffer(src, 0);
      n = got > 0 ? (size_t)got : 0;
    }
    // A source error looks like the end here. The compressed data is finished either way, and the
    // error is picked up from the source after the step.
    if (n == 0) s->inputEnded = 1;
  }

  Pal_Mem_free(s->block);
  s->block = nullptr;
  unsigned char *out;
  size_t outLength;
  size_t inLeft = n;
  int result = ZLib_deflateStep(src->cursor, &inLeft, &out, &outLength, s->inputEnded, s->state);
  src->cursor += n - inLeft;

  if (result != 0)
    s->head.lastError = result;
  else if (n == 0)
    s->head.lastError = EStream_lastError(src);
  s->block = out;
  s->head.cursor = s->head.end = out;
  // Output that did not fit a finishing block stays in the library and comes
  // out at the next refills; the stream is done when a step adds nothing.
  if (out == nullptr || outLength == 0) {
    // Input that is not empty gives output on each step, because this state was created with
    // Z_SYNC_FLUSH. With Z_NO_FLUSH, a step could return nothing in mid-stream and this would look
    // like the end.
    if (s->inputEnded) s->finished = 1;
    return -1;
  }
  s->head.end = out + outLength;
  s->head.cursor = out + 1;
  return out[0];
}

void deflateDestroy(EStream *stream) {
  DeflateStream *s = (DeflateStream *)stream;
  ZLib_deflateFin(s->state);
  Pal_Mem_free(s->block);
  Pal_Mem_free(s);
}

} // namespace

int EStream_createInflate(EStream *source, EStream **out) {
  *out = nullptr;
  // The window is written before it is read: only the fields are cleared.
  InflateStream *s = (InflateStream *)Pal_Mem_malloc(sizeof *s);
  if (s == nullptr) return Error_OutOfMemory;
  memset(s, 0, offsetof(InflateStream, buffer));
  int error = ZLib_inflateInit(&s->state);
  if (error != 0) {
    Pal_Mem_free(s);
    return error;
  }
  s->source = source;
  s->head.nextAndFillBuf = inflateNext;
  s->head.destroy = inflateDestroy;
  s->head.meta = passMeta;
  s->head.cursor = s->head.end = s->buffer;
  *out = &s->head;
  return 0;
}

int EStream_createDeflate(EStream *source, EStream **out) {
  *out = nullptr;
  // Zeroed memory gives an empty window, with cursor and end both null, and no block to free at
  // the first refill.
  DeflateStream *s = (DeflateStream *)Pal_Mem_calloc(1, sizeof *s);
  if (s == nullptr) return Error_OutOfMemory;
  int error = ZLib_deflateInit(&s->state);
  if (error != 0) {
    Pal_Mem_free(s);
    return error;
  }
  s->source = source;
  s->head.nextAndFillBuf = deflateNext;
  s->head.destroy = deflateDestroy;
  s->head.meta = passMeta;
  *out = &s->head;
  return 0;
}
