/*
 * Reads a font file as a sequence of frames, handing out bytes and 16- and 32-bit integers in the
 * stream's byte order. A stream is built from a URL, whose file it opens and closes as needed, or
 * from a file that is already open. A frame must be opened before reading; each read is checked
 * against it and advances its position. Small reads are copied from a few cached windows, refilled
 * from the file on a miss, while large ones go straight to the file. Closing the stream drops the
 * windows, and destroying it releases the URL copy or the given file.
 */
#include "libraries/fonts/font_stream.h"

#include <string.h>

#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

static const uint32_t OpenMode = File_Mode_Read | File_Mode_RandomAccess;
static const size_t MaxLoan = 4096;
// Reads of half a window or more go to the file directly.
static const uint32_t WindowSize = Font_Stream_WindowSize;

static void closeQuietly(File *file) { Error_signalOomIfOom(File_close(file)); }

// With keepOpen the file measured stays open as the stream's file.
static int createStream(Kelda_Context *ctx, const Url *url, File *file, uint32_t size, int byteOrder,
                        int keepOpen, Font_Stream **out) {
  *out = NULL;
  Font_Stream *s = (Font_Stream *)Pal_Mem_calloc(1, sizeof *s);
  if (s == NULL) return Error_OutOfMemory;
  s->byteOrder = byteOrder;
  if (url != NULL) {
    File *f = NULL;
    int error = File_open(url, OpenMode, &f, NULL, ctx);
    if (error == 0) {
      void *value = NULL;
      error = File_getInfo(f, File_Info_Length, &value);
      // The length is read through this pointer next, so success without a value has to become an
      // error.
      if (error == 0 && value == NULL) error = File_Err_UnknownItem;
      if (error == 0) {
        uint64_t length = *(const uint64_t *)value;
        // Font offsets are 32-bit: a larger file is read in its first 4 GiB.
        s->size = length > UINT32_MAX ? UINT32_MAX : (uint32_t)length;
      }
    }
    if (error == 0) {
      s->url = Url_copy(url);
      if (s->url == NULL) error = Error_OutOfMemory;
    }
    if (error == 0 && keepOpen) {
      s->file = f;
      s->open = 1;
    } else if (f != NULL) {
      closeQuietly(f);
    }
    // The URL copy is the last step that can fail, so on error s owns nothing else and freeing it
    // is enough.
    if (error) {
      Pal_Mem_free(s);
      return error;
    }
  } else {
    // With no URL the stream takes over the file, and destroy closes it. The size is used as
    // given, and open stays 0 until Font_Stream_open.
    s->file = file;
    s->size = size;
  }
  *out = s;
  return 0;
}

int Font_Stream_create(Kelda_Context *ctx, const Url *url, File *file, uint32_t size, int byteOrder,
                       Font_Stream **out) {
  return createStream(ctx, url, file, size, byteOrder, 0, out);
}

int Font_Stream_createOpen(Kelda_Context *ctx, const Url *url, int byteOrder, Font_Stream **out) {
  *out = NULL;
  // createStream would take a null URL to mean that a file was passed.
  if (url == NULL) return Error_BadArgument;
  return createStream(ctx, url, NULL, 0, byteOrder, 1, out);
}

static void dropWindow(Font_Stream *s) {
  Pal_Mem_free(s->windows);
  s->windows = NULL;
  // Length 0 marks a window as empty. Starts, ticks and lastWindow keep old values, so lookups
  // must test the length first.
  for (int i = 0; i < Font_Stream_Windows; i++) s->windowLength[i] = 0;
}

void Font_Stream_destroy(Font_Stream *s) {
  if (s == NULL) return;
  Font_Stream_closeFrame(s);
  Error_signalOomIfOom(Font_Stream_close(s));
  dropWindow(s);
  // Font_Stream_close leaves a file without a URL open, so it is closed here.
  if (s->url) Url_destroy(s->url);
  else closeQuietly(s->file);
  Pal_Mem_free(s);
}

int Font_Stream_open(Kelda_Context *ctx, Font_Stream *s) {
  if (s->open) return 0;
  if (s->url) {
    File *f = NULL;
    int error = File_open(s->url, OpenMode, &f, NULL, ctx);
    if (error) return error;
    s->file = f;
  }
  s->open = 1;
  return 0;
}

int Font_Stream_close(Font_Stream *s) {
  if (s == NULL || !s->open) return 0;
  dropWindow(s);
  if (s->url) {
    int error = File_close(s->file);
    if (error) return error;
    s->file = NULL;
  }
  s->open = 0;
  return 0;
}

// offset + size within the file, without wrapping.
static int fits(const Font_Stream *s, uint32_t offset, uint32_t size) {
  // Subtracting avoids the wrap: offset 0xFFFFFFF0 plus size 0x20 would add up to 0x10 and seem to
  // fit. In a 100-byte file, size 20 at offset 90 fails because 90 > 80.
  return size <= s->size && offset <= s->size - size;
}

int Font_Stream_openFrame(Kelda_Context *ctx, Font_Stream *s, uint32_t offset, uint32_t size) {
  // The old frame goes first, so a failure below leaves no frame to read from. A frame outside the
  // file also closes the stream, even if it was open before the call.
  Font_Stream_closeFrame(s);
  int error = Font_Stream_open(ctx, s);
  if (error) return error;
  if (!fits(s, offset, size)) error = Error_Font_FrameSize;
  if (error) {
    Error_signalOomIfOom(Font_Stream_close(s));
    return error;
  }
  s->frameStart = offset;
  s->frameSize = size;
  s->framePos = 0;
  return 0;
}

void Font_Stream_closeFrame(Font_Stream *s) {
  if (s) s->frameSize = 0;
}

int Font_Stream_changeFrameSize(Font_Stream *s, uint32_t size) {
  if (!fits(s, s->frameStart, size)) return Error_Font_FrameSize;
  s->frameSize = size;
  return 0;
}

// n more bytes from the position stay inside the frame.
static int inFrame(const Font_Stream *s, size_t n) {
  // The position can lie beyond the frame after closeFrame or a shrinking changeFrameSize; without
  // the first test the subtraction would wrap to a huge remainder.
  return s->framePos <= s->frameSize && n <= (size_t)(s->frameSize - s->framePos);
}

int Font_Stream_jumpFrame(Font_Stream *s, uint32_t n) {
  if (n == 0) return 0;
  if (!inFrame(s, n)) return Error_Font_FrameSkip;
  s->framePos += n;
  return 0;
}

// Reads n bytes at the file's position into out; a file that ends early
// gives Error_Font_FrameSize. *got counts the bytes delivered.
static int readFile(File *file, unsigned char *out, size_t n, size_t *got) {
  *got = 0;
  // 10000 bytes go as 4096, 4096 and 1808. If the last piece comes up short, got stays at 8192 and
  // getBlock still advances the frame by that much.
  while (n > 0) {
    size_t piece = n < MaxLoan ? n : MaxLoan;
    const unsigned char *data = NULL;
    size_t length = 0;
    int error = File_read(file, piece, &data, &length);
    if (error) return error;
    if (length < piece) {
      // The file ended early: give nothing of this piece.
      (void)File_readDone(file, 0); // the loan ends: nothing to tell
      return Error_Font_FrameSize;
    }
    memcpy(out, data, piece);
    error = File_readDone(file, piece);
    if (error) return error;
    out += piece;
    n -= piece;
    *got += piece;
  }
  return 0;
}

// Fills window i from at: up to WindowSize bytes, fewer at the file's end.
static int fillWindow(Font_Stream *s, int i, uint32_t at) {
  // Emptied first, so a failed allocation or seek can't leave old bytes looking valid.
  s->windowLength[i] = 0;
  if (s->windows == NULL) {
    s->windows = (unsigned char *)Pal_Mem_malloc((size_t)Font_Stream_Windows * WindowSize);
    if (s->windows == NULL) return Error_OutOfMemory;
  }
  unsigned char *window = s->windows + (size_t)i * WindowSize;
  // The window starts exactly at the requested offset, so reads that go on from there hit it. The
  // subtraction can't wrap, because at lies inside a frame that fits the file.
  uint32_t want = s->size - at < WindowSize ? s->size - at : WindowSize;
  int error = File_setPos(s->file, at);
  if (error) return error;
  s->windowStart[i] = at;
  uint32_t have = 0;
  while (have < want) {
    uint32_t piece = want - have < MaxLoan ? want - have : (uint32_t)MaxLoan;
    const unsigned char *data = NULL;
    size_t length = 0;
    error = File_read(s->file, piece, &data, &length);
    if (error) break;
    // Keeps the copy within the window.
    if (length > piece) length = piece;
    memcpy(window + have, data, length);
    error = File_readDone(s->file, length);
    if (error) break;
    have += (uint32_t)length;
    // A file shorter than its recorded size keeps the bytes it had; the
    // caller checks what it needs.
    if (length < piece) break;
  }
  s->windowLength[i] = error ? 0 : have;
  return error;
}

int Font_Stream_getBlock(Font_Stream *s, void *dst, size_t n) {
  if (n == 0) return 0;
  if (!inFrame(s, n)) return Error_Font_FrameSkip;
  uint32_t at = s->frameStart + s->framePos; // inside the file: the frame fits
  // Leaves the windows as they are. Moving the file position does no harm, since fillWindow seeks
  // before it reads.
  if (n >= WindowSize / 2) {
    int error = File_setPos(s->file, at);
    size_t got = 0;
    if (error == 0) error = readFile(s->file, (unsigned char *)dst, n, &got);
    s->framePos += (uint32_t)got;
    return error;
  }
  // Reads mostly follow each other through one window: the one read last
  // is tried first.
  {
    int i = s->lastWindow;
    uint32_t start = s->windowStart[i], length = s->windowLength[i];
    if (length && at >= start && at - start <= length && n <= length - (at - start)) {
      s->windowUsed[i] = ++s->tick;
      const unsigned char *from = s->windows + (size_t)i * WindowSize + (at - start);
      unsigned char *to = (unsigned char *)dst;
      if (n <= 4)
        for (size_t k = 0; k < n; k++) to[k] = from[k];
      else
        memcpy(to, from, n);
      s->framePos += (uint32_t)n;
      return 0;
    }
  }
  int w = -1, oldest = 0;
  for (int i = 0; i < Font_Stream_Windows && w < 0; i++) {
    uint32_t start = s->windowStart[i], length = s->windowLength[i];
    // The whole read must lie in one window. With start 1000 and length 500, 20 bytes at 1490 miss
    // because only 10 are left, and a window is refilled from 1490. Otherwise the window with the
    // lowest tick is the one replaced; never-used windows have tick 0 and go first.
    if (length && at >= start && at - start <= length && n <= length - (at - start)) w = i;
    else if (s->windowUsed[i] < s->windowUsed[oldest]) oldest = i;
  }
  if (w < 0) {
    w = oldest;
    int error = fillWindow(s, w, at);
    if (error) return error;
    // The frame position has not moved, and the window keeps the bytes that were there.
    if (n > s->windowLength[w]) return Error_Font_FrameSize; // the file ended early
  }
  s->windowUsed[w] = ++s->tick;
  s->lastWindow = w;
  memcpy(dst, s->windows + (size_t)w * WindowSize + (at - s->windowStart[w]), n);
  s->framePos += (uint32_t)n;
  return 0;
}

int Font_Stream_getUint8(uint8_t *value, Font_Stream *s) {
  return Font_Stream_getBlock(s, value, 1);
}

int Font_Stream_getUint16(uint16_t *value, Font_Stream *s) {
  unsigned char b[2];
  int error = Font_Stream_getBlock(s, b, 2);
  if (error) return error;
  *value = s->byteOrder == Font_Stream_LittleEndian ? (uint16_t)(b[0] | b[1] << 8)
                                                    : (uint16_t)(b[0] << 8 | b[1]);
  return 0;
}

int Font_Stream_getUint32(uint32_t *value, Font_Stream *s) {
  unsigned char b[4];
  int error = Font_Stream_getBlock(s, b, 4);
  if (error) return error;
  // The casts come before the shifts because a top byte of 0x80 or more, shifted by 24, would not
  // fit a signed int.
  if (s->byteOrder == Font_Stream_LittleEndian)
    *value = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
  else
    *value = (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | (uint32_t)b[3];
  return 0;
}

uint32_t Font_Stream_getFramePos(const Font_Stream *s) { return s->framePos; }
uint32_t Font_Stream_getFrameSize(const Font_Stream *s) { return s->frameSize; }
uint32_t Font_Stream_getSize(const Font_Stream *s) { return s->size; }
// Null for a stream made from a file; otherwise the stream's own copy, valid until destroy.
const Url *Font_Stream_getUrl(const Font_Stream *s) { return s->url; }
