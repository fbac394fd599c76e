// Helpers of the metafile tests: builders of small WMF and EMF files and a
// receiver that records what the player reports.
#pragma once

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "libraries/rasteriser/path.h"
#include "libraries/wmf/wmf.h"
#include "libraries/wmf/wmf_internal.h"

namespace wmftest {

// Builds metafile bytes in memory and plays them through WMF_Core_Parse, keeping what comes back
// for tests to check. Records are appended to a Wmf or Emf first; bare(), placeable() or build()
// then wraps a copy of them in a header and an end record, so the sizes match what was added and
// one builder can give several files. Recorder::play hands that data to the parser with a table of
// static callbacks, which find their Recorder again through the user pointer and append to its
// lists.
typedef std::vector<uint8_t> Bytes;

// Low byte first on any host; higher bits are dropped, so -1 gives FF FF.
inline void put16(Bytes &b, int v) {
  b.push_back((uint8_t)v);
  b.push_back((uint8_t)(v >> 8));
}
// The 64-bit parameter takes negative numbers and unsigned ones such as 0x80000004 alike; only the
// low 32 bits are written.
inline void put32(Bytes &b, int64_t v) {
  for (int i = 0; i < 4; i++) b.push_back((uint8_t)(v >> (8 * i)));
}
// Overwrites four bytes in place and never grows the buffer, so at + 4 must not exceed its size.
inline void set32(Bytes &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (8 * i));
}

// A WMF: records of (function, 16-bit parameters), with a standard header.
struct Wmf {
  Bytes records;
  int objects = 8;
  // Sizes count 16-bit words: two for the size itself, one for the function, then the parameters.
  // Four parameters give 7. They are written in the order given.
  void rec(int fn, std::vector<int> params) {
    put32(records, 3 + (int64_t)params.size());
    put16(records, fn);
    for (int p : params) put16(records, p);
  }
  // A record with raw parameter bytes (padded to even length).
  void raw(int fn, Bytes params) {
    // The size field counts whole words: 5 bytes become 6, and the record size 3 + 3 = 6.
    if (params.size() & 1) params.push_back(0);
    put32(records, 3 + (int64_t)params.size() / 2);
    put16(records, fn);
    records.insert(records.end(), params.begin(), params.end());
  }
  Bytes header() const {
    Bytes h;
    // 9 words of header, the records, and the 3-word end record that bare() adds. Twenty records
    // without parameters give 9 + 60 + 3 = 72 words, or 144 bytes.
    size_t words = 9 + records.size() / 2 + 3;
    put16(h, 1);
    put16(h, 9);
    put16(h, 0x300);
    put32(h, (int64_t)words);
    put16(h, objects);
    put32(h, 100);
    put16(h, 0);
    return h;
  }
  Bytes bare() const {
    Bytes b = header();
    b.insert(b.end(), records.begin(), records.end());
    // The end record: three words long, function 0, no parameters.
    put32(b, 3);
    put16(b, 0);
    return b;
  }
  // With a placeable header over (left, top, right, bottom); checksum -1
  // computes the right one.
  Bytes placeable(int left, int top, int right, int bottom, int checksum = -1, int handle = 0) const {
    Bytes p;
    put32(p, 0x9AC6CDD7u);
    put16(p, handle);
    put16(p, left);
    put16(p, top);
    put16(p, right);
    put16(p, bottom);
    put16(p, 1440);
    put32(p, 0);
    uint16_t x = 0;
    // The checksum is the XOR of the ten words written so far, 20 bytes; with it the placeable
    // header is 22 bytes long.
    for (int i = 0; i < 10; i++) x ^= (uint16_t)(p[2 * i] | p[2 * i + 1] << 8);
    // Any value from 0 up is written as it stands, so a test can store a wrong checksum.
    put16(p, checksum < 0 ? x : checksum);
    Bytes b = bare();
    p.insert(p.end(), b.begin(), b.end());
    return p;
  }
};

// An EMF: records of (type, 32-bit parameters) after a header record.
struct Emf {
  Bytes records;
  int objects = 8;
  int32_t bounds[4] = {0, 0, 100, 100};
  // Raised by rec() and raw() only; bytes appended to the record buffer directly would leave the
  // header's count short.
  int records_ = 0;
  void rec(uint32_t type, std::vector<int64_t> params) {
    put32(records, type);
    // EMF sizes are in bytes and include the 8 of type and size: four parameters give 24.
    put32(records, 8 + 4 * (int64_t)params.size());
    for (int64_t p : params) put32(records, p);
    records_++;
  }
  // Nothing is padded here, unlike Wmf::raw; the size is 8 plus the exact parameter length.
  void raw(uint32_t type, const Bytes &params) {
    put32(records, type);
    put32(records, 8 + (int64_t)params.size());
    records.insert(records.end(), params.begin(), params.end());
    records_++;
  }
  Bytes build() const {
    Bytes b;
    put32(b, 1);
    put32(b, 88);
    for (int32_t v : bounds) put32(b, v);
    for (int i = 0; i < 4; i++) put32(b, 0); // frame
    b.insert(b.end(), {' ', 'E', 'M', 'F'});
    put32(b, 0x10000);
    put32(b, 0); // total size, below
    // Two more than were added, for the header and the end record.
    put32(b, records_ + 2);
    put16(b, objects);
    put16(b, 0);
    while (b.size() < 88) b.push_back(0);
    b.insert(b.end(), records.begin(), records.end());
    // The end record, 20 bytes, which repeats its size in its last field. With no other records
    // the file is 88 + 20 = 108 bytes.
    put32(b, 14);
    put32(b, 20);
    put32(b, 0);
    put32(b, 16);
    put32(b, 20);
    // The total size sits at offset 48 and is known only now that everything is appended.
    set32(b, 48, (uint32_t)b.size());
    return b;
  }
};

// Widens the corners to the element type Emf::rec takes, which writes each as 32 bits.
inline std::vector<int64_t> box16(int a, int b, int c, int d) { return {a, b, c, d}; }

// What the player reported.
struct Recorder {
  struct Path {
    int paintMode;
    int32_t lineWidth;
    uint8_t line[4], fill[4];
    BoundingBox box;
    int elements;
    std::vector<int32_t> words;
  };
  struct Text {
    std::u16string text;
    int32_t x, y, escapement, height, hAlign;
    std::u16string face;
  };
  std::vector<Path> paths;
  std::vector<Text> texts;
  std::vector<std::vector<int32_t>> bitmaps; // rect, the DIB length and the BMP's pixel offset
  std::vector<std::vector<int32_t>> clips;
  int pops = 0, origins = 0, contexts = 0;
  // Handed to the player by getContext; stays null unless a test sets it before play().
  Kelda_Context *ctx = nullptr;

  // The cast holds because play() passes this as the user pointer.
  static Recorder *of(void *p) { return (Recorder *)p; }
  static int getContext(void *p, Kelda_Context **ctx) {
    of(p)->contexts++;
    *ctx = of(p)->ctx;
    return 0;
  }
  static int createPath(void *p, Wasp_Path **path, const WMF_OutputStyle *s) {
    // A null path is accepted and leaves no entry.
    if (*path == nullptr) return 0;
    Path r = {};
    r.paintMode = s->paintMode;
    r.lineWidth = s->lineWidth;
    memcpy(r.line, s->lineColour, 4);
    memcpy(r.fill, s->fillColour, 4);
    Wasp_Path_getRawBoundingBox(nullptr, *path, &r.box);
    r.elements = (int)(*path)->count;
    // Copied out, as the path is destroyed below.
    r.words.assign((*path)->data, (*path)->end);
    of(p)->paths.push_back(r);
    // This callback takes the path over: it frees it and clears the caller's pointer, so nothing
    // refers to freed memory.
    Wasp_Path_destroy(*path);
    *path = nullptr;
    return 0;
  }
  static int createText(void *p, const WMF_OutputStyle *s, int32_t esc, int32_t x, int32_t y, const uint16_t *t,
                        int32_t n) {
    Text r;
    // The length comes from n, not from a terminator; the face name below is read up to its
    // terminating zero.
    r.text.assign((const char16_t *)t, (size_t)n);
    r.x = x;
    r.y = y;
    r.escapement = esc;
    r.height = s->height;
    r.hAlign = s->hAlign;
    if (s->faceName != nullptr) r.face = (const char16_t *)s->faceName;
    of(p)->texts.push_back(r);
    return 0;
  }
  static int createBitmap(void *p, const WMF_OutputStyle *, int32_t, int32_t, uint8_t **buffer, size_t length,
                          const int32_t rect[4], const Wasp_Transform *) {
    const uint8_t *b = *buffer;
    // Little-endian value at bytes 10 to 13, so the buffer must hold at least 14 bytes.
    int32_t offset = b[10] | b[11] << 8 | b[12] << 16 | b[13] << 24;
    of(p)->bitmaps.push_back({rect[0], rect[1], rect[2], rect[3], (int32_t)length, offset});
    return 0; // not taken: the player frees it
  }
  static int pop(void *p) {
    of(p)->pops++;
    return 0;
  }
  static int clip(void *p, const int32_t r[4], const WmfOutputCallbacks *) {
    of(p)->clips.push_back({r[0], r[1], r[2], r[3]});
    return 0;
  }
  static int origin(void *p) {
    of(p)->origins++;
    return 0;
  }
  WmfOutputCallbacks callbacks() const {
    // Zeroed first, so any callback not set below is null.
    WmfOutputCallbacks cb = {};
    cb.getContext = getContext;
    cb.createPath = createPath;
    cb.createText = createText;
    cb.createBitmap = createBitmap;
    cb.popClipPath = pop;
    cb.intersectClipRect = clip;
    cb.setOrigin = origin;
    return cb;
  }
  // Plays data into an output box of the given size (one unit per logical
  // unit with the default bounds 0..1000).
  int play(const Bytes &data, const int32_t *bounds = nullptr, int keepAspect = 0,
           const int32_t box[4] = nullptr, int viewportBounds = 0) {
    static const int32_t unit[4] = {0, 0, 1000, 1000};
    WmfOutputCallbacks cb = callbacks();
    return WMF_Core_Parse(data.data(), data.size(), this, &cb, box != nullptr ? box : unit, bounds, keepAspect,
                          viewportBounds);
  }
};

} // namespace wmftest
