// The font stream: the only way the font readers touch a font file.
//
// A stream wraps one file of known size and byte order and reads it through
// a frame, a window over one table: a reader opens a frame at an offset and
// length taken from a table directory, skips and reads inside it, and closes
// it. Every read and skip stays inside the frame (Error_Font_FrameSkip) and
// every frame inside the file (Error_Font_FrameSize); a file that lends
// fewer bytes than asked gives Error_Font_FrameSize too. A stream made from
// a URL holds no open file between uses: the file opens with the first frame
// and closes with Font_Stream_close. A stream has no lock: its users hold the
// font engine's mutex.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/fonts/font_error.h"


struct Kelda_Context;
struct Url;
struct File;

enum {
  Font_Stream_LittleEndian = 23, // the standard-14 metrics file
  Font_Stream_BigEndian = 24     // sfnt tables and collections (any value but 23)
};

enum { Font_Stream_Windows = 8, Font_Stream_WindowSize = 4096 };

struct Font_Stream {
  struct Url *url;   // private copy, or null for a stream made over an open file
  int open;          // 1 while a file is open for the stream
  struct File *file; // valid while open; the adopted file of a stream made over one
  int byteOrder;
  uint32_t size;     // the file's size, fixed at creation
  uint32_t frameStart;
  uint32_t frameSize; // 0: no frame open
  uint32_t framePos;  // relative to frameStart
  // Read-ahead copies of a few stretches of the file: small reads (a glyph,
  // a table entry) are served from them without a file call. Dropped when
  // the file is closed.
  unsigned char *windows;   // Font_Stream_Windows blocks of Font_Stream_WindowSize
  uint32_t windowStart[Font_Stream_Windows];
  uint32_t windowLength[Font_Stream_Windows]; // 0: empty
  uint32_t windowUsed[Font_Stream_Windows];   // the tick of the last read from each
  uint32_t tick;
  int lastWindow; // the window read last
};

// With url: measures the file (opened and closed again) and keeps a copy of
// the URL; the stream starts closed. Without: adopts the open file of the
// given size. 0, 1 (out of memory) or the file API's error; *stream is
// cleared first and set only on success.
int Font_Stream_create(struct Kelda_Context *ctx, const struct Url *url, struct File *file,
                       uint32_t size, int byteOrder, Font_Stream **stream);
// As Font_Stream_create with a URL, but the file opened to measure it stays
// open as the stream's file (as after Font_Stream_open): one open where a
// reader starts at once. Font_Stream_close closes it as usual.
int Font_Stream_createOpen(struct Kelda_Context *ctx, const struct Url *url, int byteOrder,
                           Font_Stream **stream);
// Closes the stream and the adopted file and frees it; null allowed.
void Font_Stream_destroy(Font_Stream *stream);
int Font_Stream_open(struct Kelda_Context *ctx, Font_Stream *stream);
// A stream made over a file keeps its file open. Null allowed.
int Font_Stream_close(Font_Stream *stream);

// Opens the stream and a frame of size bytes at offset. On failure the
// stream is closed again.
int Font_Stream_openFrame(struct Kelda_Context *ctx, Font_Stream *stream, uint32_t offset,
                          uint32_t size);
// Null allowed; the file stays open. Cannot fail.
void Font_Stream_closeFrame(Font_Stream *stream);
// Resizes the open frame (the position stays).
int Font_Stream_changeFrameSize(Font_Stream *stream, uint32_t size);
// Skips n bytes of the frame.
int Font_Stream_jumpFrame(Font_Stream *stream, uint32_t n);
// Copies the next n bytes of the frame to dst, in loans of at most 4096
// bytes; a failed read leaves the position after the last whole piece.
int Font_Stream_getBlock(Font_Stream *stream, void *dst, size_t n);
// The next 1, 2 or 4 bytes as an unsigned value in the stream's byte order;
// *value is not written on error.
int Font_Stream_getUint8(uint8_t *value, Font_Stream *stream);
int Font_Stream_getUint16(uint16_t *value, Font_Stream *stream);
int Font_Stream_getUint32(uint32_t *value, Font_Stream *stream);

uint32_t Font_Stream_getFramePos(const Font_Stream *stream);
uint32_t Font_Stream_getFrameSize(const Font_Stream *stream);
uint32_t Font_Stream_getSize(const Font_Stream *stream);
const struct Url *Font_Stream_getUrl(const Font_Stream *stream);
