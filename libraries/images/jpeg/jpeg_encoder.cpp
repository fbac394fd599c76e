/*
 * Compresses a 16-bit bitmap to JPEG in a growing memory block, and expands JPEG data in memory
 * into a new bitmap, with libjpeg coding both ways. encode and decode drive the library, and each
 * begins with a setjmp: a library error lands there through errorExit and becomes a return code.
 * What must outlast such a jump sits in a zeroed Encoding or Decoding record on the heap.
 * Jpeg_fromBitmap and Jpeg_toBitmap own that record and afterwards release its parts or hand out
 * the result. Jpeg_writeBitmap builds the whole JPEG first, then copies it to the file in pieces.
 */
#include "libraries/images/jpeg/jpeg_encoder.h"

#include <stdio.h>
#include <string.h>

#include <jpeglib.h>
// After jpeglib.h.
#include <jerror.h>

#include "libraries/files/file.h"
#include "libraries/images/jpeg/jpeg_convert.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_setjmp.h"
#include "libraries/rasteriser/bitmap.h"

namespace {

struct ErrorManager {
  // Must stay first: errorExit turns the library's pointer to pub back into an ErrorManager.
  jpeg_error_mgr pub;
  Pal_jmp_buf jump;
};

// The library requires that error_exit never return; the jump lands in encode or decode, whichever
// set it.
[[noreturn]] void errorExit(j_common_ptr cinfo) { Pal_longjmp(((ErrorManager *)cinfo->err)->jump, 1); }
void outputMessage(j_common_ptr) {}

struct MemoryDestination {
  jpeg_destination_mgr pub;
  JOCTET *buffer;
  size_t size;
  size_t written; // set at the end
};

// Runs inside jpeg_start_compress. ERREXIT1 jumps out, so the lines after a failed allocation are
// not reached.
void initDestination(j_compress_ptr cinfo) {
  MemoryDestination *d = (MemoryDestination *)cinfo->dest;
  d->buffer = (JOCTET *)Pal_Mem_malloc(512);
  if (d->buffer == nullptr) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  d->size = 512;
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = 512;
}

// Called when the block is full, so all size bytes count as written. At 512 the block grows to
// 1024, and writing goes on at byte 512 with 512 free.
boolean emptyOutputBuffer(j_compress_ptr cinfo) {
  MemoryDestination *d = (MemoryDestination *)cinfo->dest;
  JOCTET *grown = (JOCTET *)Pal_Mem_realloc(d->buffer, d->size * 2);
  if (grown == nullptr) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  // Stored only once the growth has worked; until then the record keeps the old block for
  // Jpeg_fromBitmap to free.
  d->buffer = grown;
  d->pub.next_output_byte = grown + d->size;
  d->pub.free_in_buffer = d->size;
  d->size *= 2;
  return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
  MemoryDestination *d = (MemoryDestination *)cinfo->dest;
  // With a block of 1024 bytes and 300 still free, 724 were written.
  d->written = d->size - d->pub.free_in_buffer;
  if (d->written == 0) {
    Pal_Mem_free(d->buffer);
    d->buffer = nullptr;
  } else if (d->written != d->size) {
    JOCTET *shrunk = (JOCTET *)Pal_Mem_realloc(d->buffer, d->written);
    // When the shrink fails, the larger block is kept, as it still holds the data.
    if (shrunk != nullptr) d->buffer = shrunk;
  }
}

// Widens a b5g6r5 row to RGB bytes by bit replication.
void widen(const uint16_t *in, uint8_t *out, int32_t width) {
  for (int32_t x = 0; x < width; x++) {
    uint16_t p = in[x];
    // Repeating the top bits at the bottom lets full scale reach 255: red 31 gives 248 | 7 = 255,
    // green 63 gives 252 | 3 = 255.
    uint32_t r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
    *out++ = (uint8_t)(r << 3 | r >> 2);
    *out++ = (uint8_t)(g << 2 | g >> 4);
    *out++ = (uint8_t)(b << 3 | b >> 2);
  }
}

struct Encoding {
  jpeg_compress_struct cinfo;
  ErrorManager error;
  MemoryDestination dest;
  uint8_t *row;
  // Set once jpeg_create_compress has returned; tells Jpeg_fromBitmap whether there is a library
  // object to destroy.
  int created;
};

int encode(Encoding *e, const Wasp_Bitmap *bitmap, int quality) {
  e->cinfo.err = jpeg_std_error(&e->error.pub);
  e->error.pub.error_exit = errorExit;
  e->error.pub.output_message = outputMessage;
  // Set before the first library call, as even the creation can raise an error.
  if (Pal_setjmp(e->error.jump) != 0) return Jpeg_Err_Encode;
  jpeg_create_compress(&e->cinfo);
  e->created = 1;
  e->dest.pub.init_destination = initDestination;
  e->dest.pub.empty_output_buffer = emptyOutputBuffer;
  e->dest.pub.term_destination = termDestination;
  e->cinfo.dest = &e->dest.pub;
  e->cinfo.image_width = (JDIMENSION)bitmap->width;
  e->cinfo.image_height = (JDIMENSION)bitmap->height;
  // jpeg_set_defaults chooses by in_color_space, so the input is described before it. The quality
  // and DCT method come after it, or it would overwrite them.
  e->cinfo.input_components = 3;
  e->cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&e->cinfo);
  jpeg_set_quality(&e->cinfo, quality, TRUE);
  e->cinfo.dct_method = JDCT_IFAST;
  jpeg_start_compress(&e->cinfo, TRUE);
  while (e->cinfo.next_scanline < e->cinfo.image_height) {
    widen((const uint16_t *)Wasp_Bitmap_pixelAt(bitmap, 0, (int32_t)e->cinfo.next_scanline), e->row, bitmap->width);
    JSAMPROW rows[1] = {e->row};
    jpeg_write_scanlines(&e->cinfo, rows, 1);
  }
  jpeg_finish_compress(&e->cinfo);
  return 0;
}

struct MemorySource {
  jpeg_source_mgr pub;
  // The caller's bytes, not copied; they must last until decode returns.
  const uint8_t *data;
  size_t length;
};

void initSource(j_decompress_ptr cinfo) {
  MemorySource *s = (MemorySource *)cinfo->src;
  s->pub.next_input_byte = s->data;
  s->pub.bytes_in_buffer = s->length;
}

// initSource lends the whole input at once, so a request for more means truncated data. ERREXIT
// jumps, so the return is not reached.
boolean fillInputBuffer(j_decompress_ptr cinfo) {
  ERREXIT(cinfo, JERR_INPUT_EOF); // the data ended early
  return FALSE;
}

void skipInputData(j_decompress_ptr cinfo, long n) {
  if (n <= 0) return;
  if ((size_t)n > cinfo->src->bytes_in_buffer) ERREXIT(cinfo, JERR_INPUT_EOF);
  cinfo->src->next_input_byte += n;
  cinfo->src->bytes_in_buffer -= (size_t)n;
}

void termSource(j_decompress_ptr) {}

struct Decoding {
  jpeg_decompress_struct cinfo;
  ErrorManager error;
  MemorySource source;
  Wasp_Bitmap *bitmap;
  JSAMPLE *row;
  int created;
};

int decode(Decoding *d, const uint8_t *data, size_t length) {
  d->cinfo.err = jpeg_std_error(&d->error.pub);
  d->error.pub.error_exit = errorExit;
  d->error.pub.output_message = outputMessage;
  if (Pal_setjmp(d->error.jump) != 0) return Jpeg_Err_Decode;
  jpeg_create_decompress(&d->cinfo);
  d->created = 1;
  d->source.data = data;
  d->source.length = length;
  d->source.pub.init_source = initSource;
  d->source.pub.fill_input_buffer = fillInputBuffer;
  d->source.pub.skip_input_data = skipInputData;
  d->source.pub.resync_to_restart = jpeg_resync_to_restart;
  d->source.pub.term_source = termSource;
  d->cinfo.src = &d->source.pub;
  jpeg_read_header(&d->cinfo, TRUE);
  d->cinfo.dct_method = JDCT_IFAST;
  // Asking for the file's own colour space turns off the library's conversion; the row converter
  // does it on the way to b5g6r5.
  d->cinfo.out_color_space = d->cinfo.jpeg_color_space;
  jpeg_start_decompress(&d->cinfo);
  int space = 0;
  switch (d->cinfo.jpeg_color_space) {
  case JCS_GRAYSCALE: space = Jpeg_Space_Grey; break;
  case JCS_RGB: space = Jpeg_Space_Rgb; break;
  case JCS_YCbCr: space = Jpeg_Space_YCbCr; break;
  case JCS_CMYK: space = Jpeg_Space_Cmyk; break;
  case JCS_YCCK: space = Jpeg_Space_Ycck; break;
  default: return Jpeg_Err_Decode;
  }
  Jpeg_RowConverter convert = Jpeg_getRowConverter(space);
  // The converter is chosen by colour space alone, so a row with another number of components is
  // refused.
  if ((int)d->cinfo.output_components != Jpeg_componentsOf(space)) return Jpeg_Err_Decode;
  // From here on an error leaves the bitmap and the row in the record, where Jpeg_toBitmap
  // releases them.
  int err = Wasp_Bitmap_create(&d->bitmap, (int32_t)d->cinfo.output_width, (int32_t)d->cinfo.output_height,
                               Pixel_Format_b5g6r5, 72);
  if (err != 0) return err;
  if (d->bitmap->stride == 0) return Jpeg_Err_Decode;
  d->row = (JSAMPLE *)Pal_Mem_malloc((size_t)d->cinfo.output_width * d->cinfo.output_components);
  if (d->row == nullptr) return Error_OutOfMemory;
  while (d->cinfo.output_scanline < d->cinfo.output_height) {
    // Taken before jpeg_read_scanlines, which moves output_scanline on.
    int32_t y = (int32_t)d->cinfo.output_scanline;
    JSAMPROW rows[1] = {d->row};
    jpeg_read_scanlines(&d->cinfo, rows, 1);
    convert(d->row, (uint16_t *)Wasp_Bitmap_pixelAt(d->bitmap, 0, y), d->bitmap->width, 0, d->bitmap->width);
  }
  jpeg_finish_decompress(&d->cinfo);
  return 0;
}

} // namespace

int Jpeg_fromBitmap(const Wasp_Bitmap *bitmap, uint8_t **data, size_t *length, int quality) {
  if (data != nullptr) *data = nullptr;
  if (length != nullptr) *length = 0;
  if (bitmap == nullptr || data == nullptr || length == nullptr || bitmap->format != Pixel_Format_b5g6r5)
    return Jpeg_Err_Encode;
  Encoding *e = (Encoding *)Pal_Mem_calloc(1, sizeof *e);
  if (e == nullptr) return Jpeg_Err_Encode;
  // The extra byte keeps the request above zero for a width of 0.
  e->row = (uint8_t *)Pal_Mem_malloc((size_t)bitmap->width * 3 + 1);
  int err = e->row == nullptr ? Jpeg_Err_Encode : encode(e, bitmap, quality);
  // Releases the library's own memory; the output block is separate and is handed out or freed
  // below.
  if (e->created) jpeg_destroy_compress(&e->cinfo);
  if (err == 0 && e->dest.buffer != nullptr) {
    *data = e->dest.buffer;
    *length = e->dest.written;
  } else {
    Pal_Mem_free(e->dest.buffer);
    if (err == 0) err = Jpeg_Err_Encode;
  }
  Pal_Mem_free(e->row);
  Pal_Mem_free(e);
  return err;
}

int Jpeg_writeBitmap(const Wasp_Bitmap *bitmap, const Url *url, Kelda_Context *ctx) {
  uint8_t *data = nullptr;
  size_t length = 0;
  int err = Jpeg_fromBitmap(bitmap, &data, &length, 50);
  if (err != 0) return err;
  File *file = nullptr;
  uint32_t granted = 0;
  err = File_open(url, File_Mode_Write, &file, &granted, ctx);
  if (err == 0 && (granted & File_Mode_Write) == 0) err = Jpeg_Err_NotWritable;
  for (size_t at = 0; err == 0 && at < length;) {
    // 10000 bytes go out as 4096, 4096 and 1808, or in smaller pieces when File_write lends less
    // room.
    size_t piece = length - at < 4096 ? length - at : 4096;
    unsigned char *buffer = nullptr;
    size_t available = 0;
    err = File_write(file, piece, &buffer, &available);
    if (err != 0) break;
    if (available < piece) piece = available;
    memcpy(buffer, data + at, piece);
    err = File_writeDone(file, piece);
    at += piece;
  }
  if (file != nullptr) {
    // The first error wins: a failed close is returned only when the writing went well.
    int closed = File_close(file);
    if (err == 0)
      err = closed;
    else
      Error_signalOomIfOom(closed);
  }
  Pal_Mem_free(data);
  return err;
}

int Jpeg_toBitmap(const uint8_t *data, size_t length, Wasp_Bitmap **bitmap) {
  if (data == nullptr || length == 0 || bitmap == nullptr) return Error_BadArgument;
  *bitmap = nullptr;
  Decoding *d = (Decoding *)Pal_Mem_calloc(1, sizeof *d);
  if (d == nullptr) return Error_OutOfMemory;
  int err = decode(d, data, length);
  if (d->created) jpeg_destroy_decompress(&d->cinfo);
  Pal_Mem_free(d->row);
  // A bitmap partly filled before an error is destroyed, and the caller's pointer stays null.
  if (err == 0)
    *bitmap = d->bitmap;
  else
    Wasp_Bitmap_destroy(d->bitmap);
  Pal_Mem_free(d);
  return err;
}
