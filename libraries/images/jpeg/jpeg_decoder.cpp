/*
 * Decodes JPEG pictures, or their embedded thumbnails, from an EStream into bitmaps the image
 * framework supplies. Image_Jpeg_getDimensions and Image_Jpeg_convert each set the jump target,
 * let prepare create the decompressor and read the header, do their work and clean up again.
 * Compressed bytes are lent to the library straight from the stream's buffer, and commit moves the
 * cursor over what was used. Library errors and engine errors alike leave by a long jump, which
 * jumpResult turns into a code. What stays in the instance between calls is the choice of
 * thumbnail or main picture, with its offset and orientation.
 */
#include "libraries/images/jpeg/jpeg_decoder.h"

#include <stddef.h>
#include <string.h>

#include "libraries/images/jpeg/jpeg_convert.h"
#include "libraries/images/jpeg/jpeg_metadata.h"
// After jpeglib.h, which jpeg_metadata.h brings.
#include <jerror.h>

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_setjmp.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/streams/estream.h"

namespace {

enum {
  kLend = 4096,
  kFileTypeStereo = 17,
  kStatusStereo = 0x40000,
  kStatusThumbnail = 0x80000,
  kStatusSingleScan = 0x20000,
  kOptionRanges = 16,
  kOptionMask = 19,
  kOptionFamily = 29,
  kFamilyCmyk = 4,
  kStatusAlpha = 0x400000,
  kStripeRows = 8
};

// pub must stay the first member: the library holds a pointer to it, and errorExit casts that
// pointer back to the whole struct.
struct ErrorManager {
  jpeg_error_mgr pub;
  Pal_jmp_buf jump;
  int engineError; // stored by a source callback before it raises
};

// One per image.
struct Image_Jpeg_Instance {
  jpeg_decompress_struct cinfo;
  ErrorManager error;
  Jpeg_Source source;
  Kelda_Context *ctx;
  EStream *stream;
  int64_t streamPosition; // of the stream's cursor
  size_t pending;         // bytes lent to the library from the cursor
  // Non-null once the stream has run dry. The library then reads from kEoi, whose bytes must not
  // be counted as stream bytes.
  const JOCTET *eoi;
  // Rows decoded but not yet reported; INT32_MAX and -1 mean none.
  int32_t firstRow, lastRow;
  int32_t outputWidth, outputHeight;
  Image_DecodeData *decodeData;
  uint8_t *decodeTables; // 256 bytes per component
  int tableCount;
  int32_t dpi;
  // The most halvings allowed: 3 permits a picture an eighth as wide and high, 0 only the full
  // size.
  int32_t levels;
  int thumbnailKind;
  // Where in the stream the chosen JPEG begins: 0 for the main picture, else the thumbnail's
  // offset.
  int64_t startOffset;
  int thumbnailMode;
  int alive;
  // Set once the thumbnail choice is made; later calls reuse startOffset and thumbnailMode.
  int prepared;
  int hasThumbnail;
  uint8_t orientation;
  // Held here and not in a local of Image_Jpeg_convert, so it can still be freed after a jump.
  JSAMPLE *row; // one output row of samples
  // An alpha mask the image's creator hands: one byte per pixel of the
  // full-size picture, rows of image-width bytes (not owned).
  const uint8_t *mask;
  uint32_t maskBytes;
  int hasMask;
};

const JOCTET kEoi[2] = {0xFF, 0xD9};

// Valid only for a cinfo embedded in an Image_Jpeg_Instance, since it steps back by the member's
// offset.
Image_Jpeg_Instance *instanceOf(j_decompress_ptr cinfo) {
  return (Image_Jpeg_Instance *)((char *)cinfo - offsetof(Image_Jpeg_Instance, cinfo));
}

// Leaves the library with an engine code. A code of 0 is not lost: jumpResult then falls back on
// msg_code and reports a corrupt picture.
[[noreturn]] void raise(Image_Jpeg_Instance *j, int code) {
  j->error.engineError = code;
  j->cinfo.err->msg_code = JERR_FILE_READ;
  j->cinfo.err->error_exit((j_common_ptr)&j->cinfo);
  Pal_longjmp(j->error.jump, 1); // error_exit never returns; this keeps the compiler sure
}

// The library requires that error_exit does not return. The jump buffer must belong to a function
// still running, so library calls have to be made below the Pal_setjmp of the two entry points.
[[noreturn]] void errorExit(j_common_ptr cinfo) {
  ErrorManager *e = (ErrorManager *)cinfo->err;
  Pal_longjmp(e->jump, 1);
}

// Replaces the library's default, which prints to stderr.
void outputMessage(j_common_ptr) {}

// Moves the stream's cursor over the bytes the library consumed.
void commit(Image_Jpeg_Instance *j) {
  // Without a stream, or with kEoi as the source, there is nothing to move the cursor over.
  if (j->stream == nullptr || j->eoi != nullptr) {
    j->pending = 0;
    return;
  }
  // The loan minus what the library left unread: 4096 lent with 96 left moves the cursor by 4000.
  size_t used = j->pending - (j->pending >= j->source.pub.bytes_in_buffer ? j->source.pub.bytes_in_buffer : 0);
  if (j->pending != 0) {
    j->stream->cursor += used;
    j->streamPosition += (int64_t)used;
    // The rest stays in the stream for the next loan.
  }
  // Ending the loan makes a second commit harmless, and the empty buffer forces the library to ask
  // fillInputBuffer before it reads on.
  j->pending = 0;
  j->source.pub.bytes_in_buffer = 0;
  j->source.pub.next_input_byte = nullptr;
}

// Hands the finished rows to the framework and empties the range. It can raise, so call it only
// under the jump.
void reportRows(Image_Jpeg_Instance *j) {
  if (j->decodeData == nullptr || j->lastRow < j->firstRow) return;
  int err = Image_Decoder_moreDecoded(j->decodeData, 0, j->firstRow, j->outputWidth, j->lastRow - j->firstRow + 1);
  // Emptied before the error check, so rows are not reported a second time after a failure.
  j->firstRow = INT32_MAX;
  j->lastRow = -1;
  if (err != 0) raise(j, err);
}

void initSource(j_decompress_ptr cinfo) { instanceOf(cinfo)->pending = 0; }

// Ends the old loan, reports progress, yields, then lends the next bytes. It returns TRUE in all
// cases, as FALSE would ask the library to suspend.
boolean fillInputBuffer(j_decompress_ptr cinfo) {
  Image_Jpeg_Instance *j = instanceOf(cinfo);
  // The library asks only when it used up the loan; its own count may be
  // stale here (the entropy decoder keeps it in locals), so all of it goes.
  j->source.pub.bytes_in_buffer = 0;
  // Has to come before the stream is touched: the cursor must be past the used bytes when
  // EStream_fillBuffer runs.
  commit(j);
  reportRows(j);
  Pal_Thread_allowYield(j->ctx);
  if (j->eoi == nullptr) {
    int avail = (int)(j->stream->end - j->stream->cursor);
    if (avail <= 0) {
      avail = EStream_fillBuffer(j->stream, 0);
      if (avail <= 0) {
        // An empty refill is either a stream error, which is raised, or the plain end of the data.
        int e = EStream_lastError(j->stream);
        if (e != 0) raise(j, e);
        j->eoi = kEoi;
      }
    }
    if (j->eoi == nullptr) {
      size_t n = avail < kLend ? (size_t)avail : (size_t)kLend;
      // The library reads the stream's own buffer without a copy, so the stream must not be
      // refilled or moved during a loan.
      j->source.pub.next_input_byte = j->stream->cursor;
      j->source.pub.bytes_in_buffer = n;
      j->pending = n;
      return TRUE;
    }
  }
  // The data ended: an end-of-image marker for every further request.
  j->source.pub.next_input_byte = kEoi;
  j->source.pub.bytes_in_buffer = 2;
  return TRUE;
}

// Skips across as many loans as needed: 5000 bytes with 4096 lent uses up that loan, refills and
// takes 904 from the next.
void skipInputData(j_decompress_ptr cinfo, long n) {
  Image_Jpeg_Instance *j = instanceOf(cinfo);
  if (n < 0) raise(j, EStream_lastError(j->stream));
  while (n > 0) {
    size_t have = j->source.pub.bytes_in_buffer;
    if ((size_t)n <= have) {
      j->source.pub.next_input_byte += n;
      j->source.pub.bytes_in_buffer -= (size_t)n;
      return;
    }
    n -= (long)have;
    j->source.pub.next_input_byte += have;
    j->source.pub.bytes_in_buffer = 0;
    fillInputBuffer(cinfo);
    // At the end of the data the rest of the skip is dropped; otherwise a huge length would be
    // worked off two marker bytes at a time.
    if (j->eoi != nullptr) return;
  }
}

void termSource(j_decompress_ptr cinfo) { commit(instanceOf(cinfo)); }

// Stream position of the next byte the library will read. With the loan starting at 1000, 4096
// bytes lent and 4000 unread, that is 1096.
int64_t tell(j_decompress_ptr cinfo) {
  Image_Jpeg_Instance *j = instanceOf(cinfo);
  if (j->eoi != nullptr) return j->streamPosition;
  return j->streamPosition + (int64_t)(j->pending - j->source.pub.bytes_in_buffer);
}

// Seeks the stream (the library's loan is dropped); 0 or the stream's code.
int seekStream(Image_Jpeg_Instance *j, int64_t offset) {
  commit(j);
  j->eoi = nullptr;
  // EStream_seek takes a 32-bit offset, so anything beyond that is refused before the cast.
  if (offset < 0 || offset > 0x7FFFFFFF) return EStream_Error_SeekRefused;
  int e = EStream_seek(j->stream, (int32_t)offset);
  // A stream that cannot seek is still usable if it already stands at the offset, as with offset 0
  // at the start of a picture.
  if (e == EStream_Error_CannotSeek && offset == j->streamPosition) e = 0;
  if (e != 0) return e;
  j->streamPosition = offset;
  return 0;
}

// Can be called repeatedly and in any state, since alive guards the decompressor and the tables
// pointer is cleared. It may move the stream's cursor, so callers forget the stream only
// afterwards. The row buffer is not freed here; Image_Jpeg_convert does that.
void cleanup(Image_Jpeg_Instance *j) {
  if (j->alive) {
    j->alive = 0;
    // The handler is removed while the decompressor it was installed on still exists.
    Error_signalOomIfOom(Jpeg_MetaData_removeHandler(&j->cinfo));
    jpeg_destroy_decompress(&j->cinfo);
  }
  commit(j);
  Pal_Mem_free(j->decodeTables);
  j->decodeTables = nullptr;
  j->tableCount = 0;
}

// Creates the decompressor and reads the header (called under the jump).
int setup(Image_Jpeg_Instance *j) {
  // Drops what an earlier pass left, including the decode tables, so buildDecodeTables must run
  // after this.
  cleanup(j);
  int e = seekStream(j, j->startOffset);
  if (e != 0) return e;
  j->error.engineError = 0;
  j->firstRow = INT32_MAX;
  j->lastRow = -1;
  // The error manager has to be in place before jpeg_create_decompress, which can itself raise an
  // error.
  j->cinfo.err = jpeg_std_error(&j->error.pub);
  j->error.pub.error_exit = errorExit;
  j->error.pub.output_message = outputMessage;
  jpeg_create_decompress(&j->cinfo);
  // Set only after creation succeeded; a jump out of the creation leaves alive at 0, and nothing
  // is destroyed.
  j->alive = 1;
  j->cinfo.client_data = nullptr;
  j->cinfo.mem->max_memory_to_use = Image_Jpeg_MemoryLimit;
  // Comes after creation, which clears the struct, and before jpeg_read_header, which reads the
  // markers.
  e = Jpeg_MetaData_installHandler(&j->cinfo);
  if (e == 0) e = Jpeg_MetaData_setUserData(&j->cinfo, j);
  if (e != 0) {
    cleanup(j);
    return e;
  }
  j->source.pub.init_source = initSource;
  j->source.pub.fill_input_buffer = fillInputBuffer;
  j->source.pub.skip_input_data = skipInputData;
  j->source.pub.resync_to_restart = jpeg_resync_to_restart;
  j->source.pub.term_source = termSource;
  j->source.pub.next_input_byte = nullptr;
  // An empty buffer makes the first read go through fillInputBuffer.
  j->source.pub.bytes_in_buffer = 0;
  j->source.tell = tell;
  j->cinfo.src = &j->source.pub;
  // TRUE demands a picture: a stream with tables alone raises an error instead of returning.
  jpeg_read_header(&j->cinfo, TRUE);
  return 0;
}

int metaInt(Image_Jpeg_Instance *j, int domain, int tag, int32_t *value) {
  Jpeg_MetaData_Item item = {domain, tag, 4, value};
  *value = 0;
  return Jpeg_MetaData_get(&j->cinfo, &item, 1);
}

// Thumbnail choice, orientation, colour space and resolution (called
// under the jump).
int prepare(Image_Jpeg_Instance *j, EStream *stream, Image_DecodeData *dd) {
  j->stream = stream;
  j->decodeData = dd;
  j->pending = 0;
  j->eoi = nullptr;
  j->streamPosition = 0; // the framework hands the stream over at its start
  if (!j->prepared) {
    j->startOffset = 0;
    j->thumbnailMode = 0;
    j->hasThumbnail = 0;
    int isThumbnail = dd != nullptr && Image_Decoder_isThumbnail(dd);
    // The first pass reads the main header. Only when a thumbnail is wanted and has a usable kind
    // does a second pass read the header at the thumbnail's offset.
    for (int pass = 0; pass < 2; pass++) {
      int e = setup(j);
      if (e != 0) {
        cleanup(j);
        return e;
      }
      j->levels = 3;
      if (pass != 0) break;
      int32_t offset = 0, kind = 0;
      if (metaInt(j, 0, Jpeg_Meta_ThumbnailOffset, &offset) != 0 || offset == 0) break;
      if (metaInt(j, 0, Jpeg_Meta_ThumbnailKind, &kind) != 0) kind = 0;
      j->thumbnailKind = kind;
      if (kind != 1 && kind != 2) break;
      // For the main picture the thumbnail is merely noted, and statusFlags passes that on.
      if (!isThumbnail) {
        j->hasThumbnail = 1;
        break;
      }
      cleanup(j);
      j->startOffset = offset;
      j->thumbnailMode = 1;
    }
    uint32_t orientation[1] = {0};
    Jpeg_MetaData_Item item = {2, 274, 4, orientation};
    int e = Jpeg_MetaData_get(&j->cinfo, &item, 1);
    Error_signalOomIfOom(e);
    // Without a readable orientation the code is 0; out of memory is signalled separately just
    // above.
    j->orientation = e == 0 ? Image_Jpeg_orientationCode(orientation[0]) : 0;
    if (dd != nullptr) Image_Decoder_setOrientation(dd, j->orientation);
    // A failure or a jump before this point leaves prepared at 0, so the next call makes the
    // choice afresh.
    j->prepared = 1;
  } else {
    int e = setup(j);
    if (e != 0) {
      cleanup(j);
      return e;
    }
    j->levels = 3;
  }
  // Rows come out in the file's own colour space; the engine converts.
  j->cinfo.out_color_space = j->cinfo.jpeg_color_space;
  j->cinfo.buffered_image = FALSE;
  j->cinfo.dct_method = JDCT_IFAST;
  j->cinfo.quantize_colors = FALSE;
  jpeg_calc_output_dimensions(&j->cinfo);
  // Resolution.
  int32_t dpi = 72;
  if (j->cinfo.saw_JFIF_marker && j->cinfo.X_density != 0 && j->cinfo.Y_density != 0 &&
      (j->cinfo.density_unit == 1 || j->cinfo.density_unit == 2)) {
    // Unit 1 is dots per inch and unit 2 dots per centimetre: 118 per centimetre gives 118 * 254 /
    // 100 = 299. Only the horizontal density becomes the result.
    dpi = j->cinfo.density_unit == 1 ? j->cinfo.X_density : j->cinfo.X_density * 254 / 100;
  } else {
    int32_t x = 0, y = 0, unit = 0;
    bool have = metaInt(j, 0, Jpeg_Meta_XResolution, &x) == 0 && metaInt(j, 0, Jpeg_Meta_YResolution, &y) == 0;
    metaInt(j, 0, Jpeg_Meta_Unit, &unit);
    if (have && x != 0 && y != 0) dpi = unit == 1 ? x : unit == 2 ? x * 254 / 100 : 72;
  }
  j->dpi = dpi > 0 ? dpi : 72;
  return 0;
}

// Needs a header already read, because it asks the library about the number of scans.
uint32_t statusFlags(Image_Jpeg_Instance *j, EStream *stream) {
  uint32_t flags = 0;
  int type = 0;
  if (EStream_meta(stream, EStream_Meta_FileType, &type) == 0 && type == kFileTypeStereo) flags |= kStatusStereo;
  if (j->hasThumbnail) flags |= kStatusThumbnail;
  if (!jpeg_has_multiple_scans(&j->cinfo)) flags |= kStatusSingleScan;
  if (j->hasMask) flags |= kStatusAlpha;
  return flags;
}

// The code after a jump out of the library.
int jumpResult(Image_Jpeg_Instance *j) {
  // Counts the bytes used up to the error, so that the cursor and streamPosition stay in step.
  if (j->alive) termSource(&j->cinfo);
  // The engine's own code comes first, as raise also fills in msg_code. It is cleared so that it
  // cannot colour a later failure.
  int e = j->error.engineError;
  j->error.engineError = 0;
  if (e != 0) return e;
  int code = j->error.pub.msg_code;
  if (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE) return Error_OutOfMemory;
  return Image_Jpeg_Err_Corrupt;
}

// The 0 for other spaces becomes a component count of 0, which Image_Jpeg_convert rejects as
// corrupt.
int spaceOf(int libSpace) {
  switch (libSpace) {
  case JCS_GRAYSCALE: return Jpeg_Space_Grey;
  case JCS_RGB: return Jpeg_Space_Rgb;
  case JCS_YCbCr: return Jpeg_Space_YCbCr;
  case JCS_CMYK: return Jpeg_Space_Cmyk;
  case JCS_YCCK: return Jpeg_Space_Ycck;
  default: return 0;
  }
}

// Asks the option callback for a value; *size -1 when absent.
int optionValue(const Image_DecodeParams *p, int key, void *value, int *size) {
  *size = -1;
  if (p->option == nullptr) return 0;
  // The callback is asked twice: with a null value for the size, then for the data. A result of 0
  // alone does not mean the option exists, so callers check the size too.
  int err = p->option(p->optionData, key, nullptr, size);
  if (err != 0 || *size <= 0 || value == nullptr) return err;
  return p->option(p->optionData, key, value, size);
}

// The alpha mask of key 19: a reference to a block holding a 32-bit byte
// count and the mask bytes. A mask is for the full-size picture, so the
// library's halvings are turned off; a thumbnail ignores it.
int readMask(Image_Jpeg_Instance *j, Image_OptionFn option, void *data) {
  j->hasMask = 0;
  j->mask = nullptr;
  j->maskBytes = 0;
  if (option == nullptr || j->thumbnailMode) return 0;
  int size = -1;
  int err = option(data, kOptionMask, nullptr, &size);
  // The value is a pointer, so another size counts as no mask. That is not an error by itself.
  if (err != 0 || size != (int)sizeof(void *)) return err;
  const uint8_t *block = nullptr;
  err = option(data, kOptionMask, &block, &size);
  if (err != 0 || block == nullptr) return err;
  uint32_t count = 0;
  memcpy(&count, block, sizeof count);
  // The bytes are used in place, so the creator's block must stay valid until the decode ends.
  j->mask = block + sizeof count;
  j->maskBytes = count;
  j->hasMask = 1;
  j->levels = 0;
  return 0;
}

// Decode ranges: per component a table mapping each sample.
int buildDecodeTables(Image_Jpeg_Instance *j, const Image_DecodeParams *p) {
  int size = -1;
  int err = optionValue(p, kOptionRanges, nullptr, &size);
  if (err != 0 || size <= 0) return err;
  float *ranges = (float *)Pal_Mem_malloc((size_t)size);
  if (ranges == nullptr) return Error_OutOfMemory;
  int got = size;
  err = p->option(p->optionData, kOptionRanges, ranges, &got);
  // A pair is two 4-byte floats, so 32 bytes make tables for four components. Less than one pair
  // leaves no tables at all.
  int pairs = size / 8;
  if (err == 0 && pairs > 0) {
    j->decodeTables = (uint8_t *)Pal_Mem_malloc((size_t)pairs * 256);
    if (j->decodeTables == nullptr) err = Error_OutOfMemory;
  }
  if (err == 0) {
    j->tableCount = pairs;
    for (int c = 0; c < pairs; c++) {
      double low = ranges[2 * c], high = ranges[2 * c + 1];
      for (int s = 0; s < 256; s++) {
        // Maps sample 0 to low and 255 to high, rounded and clamped. The range 1 to 0 inverts:
        // sample 200 gives 255 - 200 = 55.
        double v = low * 255 + s * (high - low) + 0.5;
        j->decodeTables[c * 256 + s] = (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : (int)v);
      }
    }
  }
  Pal_Mem_free(ranges);
  return err;
}

struct ConvertState {
  int space;
  int components;
};

// The decode proper, under the jump (returns normally only on success).
int decodeRows(Image_Jpeg_Instance *j, const Image_DecodeParams *params, ConvertState *cs, EStream *stream) {
  Image_DecodeData *dd = j->decodeData;
  int32_t levels = j->levels;
  if (jpeg_has_multiple_scans(&j->cinfo) && levels > 3) levels = 3;
  // Stripes only for a claim's scaling target: the framework then keeps the
  // part of the picture the claim scales, at the size it scales from.
  const int32_t stripeRows = dd->target != nullptr ? kStripeRows : 0;
  // levels goes in as the limit and is used afterwards as the number of halvings to apply.
  int err = Image_Decoder_setDimensions(dd, (int32_t)j->cinfo.image_width, (int32_t)j->cinfo.image_height, j->dpi,
                                        stripeRows, 3, &levels, statusFlags(j, stream));
  if (err != 0) return err;
  if (levels > 0) {
    j->cinfo.scale_num = 1;
    // Two levels give a denominator of 4, a quarter of the width and height. The output size must
    // be recomputed before it is read below.
    j->cinfo.scale_denom = 1u << levels;
    jpeg_calc_output_dimensions(&j->cinfo);
  }
  // Kept apart from cinfo, because jpeg_crop_scanline later changes cinfo.output_width to the
  // cropped width.
  j->outputWidth = (int32_t)j->cinfo.output_width;
  j->outputHeight = (int32_t)j->cinfo.output_height;
  int32_t box[4];
  // Each row is written whole, from the top down, before it is reported
  // (a part kept for a target goes through stripes, which the framework
  // fills itself).
  Image_Decoder_writesEveryRow(dd);
  err = Image_Decoder_stripeBitmap(dd, params->colourFormat, params->alphaFormat, j->hasMask, 0, box);
  if (err != 0) return err;
  // The framework's bitmap and the library must agree on the size, or rows would not fit the
  // bitmap.
  if (dd->outWidth != j->outputWidth || dd->outHeight != j->outputHeight) return Image_Error_Reduced;
  jpeg_start_decompress(&j->cinfo);
  // The converter steps by cs->components, so a different count from the library would misread the
  // row.
  if ((int32_t)j->cinfo.output_components != cs->components) raise(j, Image_Jpeg_Err_Corrupt);
  // A single-scan picture of which only a part is kept decodes that part:
  // the columns widened by an iMCU each side (upsampling differs at a crop
  // edge), the rows from two iMCU rows above it (the upsampler's context,
  // from the start of a block the framework reduces) to its end. Rows and
  // columns decoded beyond the part are dropped by the framework.
  JDIMENSION firstColumn = 0, columns = j->cinfo.output_width, endRow = j->cinfo.output_height;
  const bool part = box[0] < box[2] && box[1] < box[3] &&
                    (box[0] > 0 || box[1] > 0 || box[2] < j->outputWidth || box[3] < j->outputHeight);
  if (part && !jpeg_has_multiple_scans(&j->cinfo)) {
    const int32_t mcuW = j->cinfo.max_h_samp_factor * j->cinfo.min_DCT_scaled_size;
    const int32_t mcuH = j->cinfo.max_v_samp_factor * j->cinfo.min_DCT_scaled_size;
    // For columns 100 to 200 and an iMCU of 16 this asks for 84 to 216. jpeg_crop_scanline then
    // moves the start down to an iMCU edge and widens the count to match: 80 and 136 columns.
    firstColumn = box[0] > mcuW ? (JDIMENSION)(box[0] - mcuW) : 0;
    JDIMENSION end = (JDIMENSION)box[2] + (JDIMENSION)mcuW;
    if (end > j->cinfo.output_width) end = j->cinfo.output_width;
    columns = end - firstColumn;
    jpeg_crop_scanline(&j->cinfo, &firstColumn, &columns);
    if (firstColumn + columns > (JDIMENSION)j->outputWidth) raise(j, Image_Jpeg_Err_Corrupt);
    int32_t first = box[1] > 2 * mcuH ? box[1] - 2 * mcuH : 0;
    // Rounds down to a block of rows the framework reduces: top 100 and iMCU height 16 give 68,
    // and an extraShift of 3 makes that 64.
    first &= ~(((int32_t)1 << dd->extraShift) - 1);
    if (first > 0) jpeg_skip_scanlines(&j->cinfo, (JDIMENSION)first);
    endRow = (JDIMENSION)box[3];
  }
  Jpeg_RowConverter convert = Jpeg_getRowConverter(cs->space);
  // Tables whose count differs from the component count are ignored, as the lookup below needs one
  // per component.
  bool tables = j->decodeTables != nullptr && j->tableCount == cs->components;
  Wasp_Bitmap *bitmap = nullptr, *alpha = nullptr;
  int32_t base = 0, left = 0;
  // left counts the rows still to fill in the current stripe; at 0 the stripe is handed back and
  // the next one fetched.
  while (j->cinfo.output_scanline < endRow && j->cinfo.output_scanline < j->cinfo.output_height) {
    int32_t y = (int32_t)j->cinfo.output_scanline;
    if (left == 0) {
      if (bitmap != nullptr) Image_Decoder_returnStripe(dd, bitmap, alpha);
      bitmap = alpha = nullptr;
      int32_t rows = 0;
      err = Image_Decoder_getStripe(dd, &bitmap, &alpha, y, &rows);
      if (err != 0) return err;
      base = dd->stripeRow;
      // The stripe may begin above y, so only its rows from y on count: base 64 with 8 rows leaves
      // 6 at y 66.
      left = base + rows - y;
      if (bitmap == nullptr || left <= 0 || bitmap->width < (int32_t)(firstColumn + columns) ||
          base + bitmap->height < y + left)
        return Image_Error_Reduced;
      // An alpha bitmap of another format or too narrow is treated as absent, and no mask is
      // written to it.
      if (alpha != nullptr && (alpha->format != Pixel_Format_g8 || alpha->width < j->outputWidth)) alpha = nullptr;
    }
    JSAMPROW rows[1] = {j->row};
    if (jpeg_read_scanlines(&j->cinfo, rows, 1) != 1) break;
    if (tables) {
      size_t n = (size_t)columns * cs->components;
      // Runs before the conversion, because the ranges apply to the file's own components and not
      // to red, green and blue.
      for (size_t k = 0; k < n; k++) j->row[k] = j->decodeTables[(k % cs->components) * 256 + j->row[k]];
    }
    // The row buffer begins at firstColumn after a crop, so the output pointer starts at that
    // column too.
    uint8_t *out = Wasp_Bitmap_pixelAt(bitmap, (int32_t)firstColumn, y - base);
    convert(j->row, (uint16_t *)out, (int32_t)columns, 0, (int32_t)columns);
    // The converter wrote 16-bit pixels into the first half of the 32-bit slots; this spreads them
    // out in place.
    if (bitmap->format == Pixel_Format_r8g8b8x8) Jpeg_widenRow565(out, (int32_t)columns);
    if (alpha != nullptr && j->hasMask) {
      // The mask's row; what the mask does not hold is opaque.
      uint8_t *a = Wasp_Bitmap_pixelAt(alpha, 0, y - base);
      // 64-bit, so that a tall, wide picture does not overflow. The output row is as wide as a
      // mask row because a mask allows no halvings.
      uint64_t start = (uint64_t)y * (uint64_t)j->outputWidth;
      uint64_t have = start < j->maskBytes ? j->maskBytes - start : 0;
      // With width 100 and a mask of 250 bytes, row 2 starts at 200 and copies 50 bytes; the other
      // 50 become 0xFF. Row 3 becomes opaque throughout.
      size_t n = have < (uint64_t)j->outputWidth ? (size_t)have : (size_t)j->outputWidth;
      if (n > 0) memcpy(a, j->mask + start, n);
      memset(a + n, 0xFF, (size_t)j->outputWidth - n);
    }
    left--;
    if (y < j->firstRow) j->firstRow = y;
    if (y > j->lastRow) j->lastRow = y;
  }
  // The last stripe goes back before its rows are reported.
  if (bitmap != nullptr) Image_Decoder_returnStripe(dd, bitmap, alpha);
  reportRows(j);
  // The decompressor is left unfinished and destroyed by cleanup, so a partial decode can stop
  // before the last row.
  return 0;
}

} // namespace

uint8_t Image_Jpeg_orientationCode(uint32_t exif) {
  static const uint8_t codes[9] = {0, 0, 4, 2, 6, 5, 1, 7, 3};
  // Values above 8 are outside the table and count as 0, the same code as for 0 and 1.
  return exif <= 8 ? codes[exif] : 0;
}

int Image_Jpeg_initialise(Kelda_Context *) { return 0; }

void Image_Jpeg_finalise(Image_DecoderOps *) {}

int Jpeg_initialise(Kelda_Context *ctx) { return Image_Jpeg_initialise(ctx); }

void Jpeg_finalise(Kelda_Context *) {}

int Image_Jpeg_formatInfo(void) { return Image_Format_Jpeg; }

int Image_Jpeg_recognise(int *score, Image_OptionFn, void *, const uint8_t *bytes, int count, uint32_t flags) {
  *score = 0;
  // Needs flag 4 and more than 10 bytes that begin with the start-of-image marker and the 0xFF of
  // the next one. Failing to match is a score of 0, not an error.
  if ((flags & 4) && count > 10 && bytes != nullptr && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
    *score = 100;
  return 0;
}

int Image_Jpeg_initialiseInstance(Kelda_Context *ctx, void **instance) {
  *instance = nullptr;
  // The zeroed memory matters: cleanup, prepare and the final free of row read alive, prepared and
  // the pointers before anything else has set them.
  Image_Jpeg_Instance *j = (Image_Jpeg_Instance *)Pal_Mem_calloc(1, sizeof *j);
  if (j == nullptr) return Error_OutOfMemory;
  j->ctx = ctx;
  *instance = j;
  return 0;
}

void Image_Jpeg_finaliseInstance(Kelda_Context *, void *instance) {
  Image_Jpeg_Instance *j = (Image_Jpeg_Instance *)instance;
  if (j == nullptr) return;
  cleanup(j);
  Pal_Mem_free(j);
}

void Image_Jpeg_streamClose(Kelda_Context *, void *instance, EStream *) {
  Image_Jpeg_Instance *j = (Image_Jpeg_Instance *)instance;
  if (j == nullptr) return;
  // Must run before the stream is forgotten, since commit may still have to move its cursor.
  cleanup(j);
  j->stream = nullptr;
}

int Image_Jpeg_getDimensions(Kelda_Context *ctx, void *instance, EStream *stream, Image_DecodeData *dd,
                             Image_OptionFn option, void *optionData) {
  Image_Jpeg_Instance *j = (Image_Jpeg_Instance *)instance;
  if (j == nullptr) return Error_MissingArgument;
  j->ctx = ctx;
  int err = 0;
  // Errors raised anywhere below land here a second time with a non-zero result. Both paths then
  // reach the common cleanup, so nothing allocated stays behind in the instance.
  if (Pal_setjmp(j->error.jump) != 0) {
    err = jumpResult(j);
  } else {
    err = prepare(j, stream, dd);
    if (err == 0) err = readMask(j, option, optionData);
    if (err == 0) {
      int32_t levels = j->levels;
      err = Image_Decoder_setDimensions(dd, (int32_t)j->cinfo.image_width, (int32_t)j->cinfo.image_height, j->dpi, 0,
                                        3, &levels, statusFlags(j, stream));
    }
  }
  cleanup(j);
  j->stream = nullptr;
  j->decodeData = nullptr;
  return err;
}

int Image_Jpeg_convert(Kelda_Context *ctx, void *, void *instance, EStream *stream, Image_DecodeData *dd,
                       const Image_DecodeParams *params) {
  Image_Jpeg_Instance *j = (Image_Jpeg_Instance *)instance;
  if (j == nullptr) return Error_MissingArgument;
  // The converters write b5g6r5, and r8g8b8x8 is reached by widening; decodeRows handles no other
  // format.
  if (params->colourFormat != Pixel_Format_b5g6r5 && params->colourFormat != Pixel_Format_r8g8b8x8)
    return Error_BadArgument;
  j->ctx = ctx;
  ConvertState cs = {};
  int err = 0;
  if (Pal_setjmp(j->error.jump) != 0) {
    err = jumpResult(j);
  } else {
    err = prepare(j, stream, dd);
    // The order counts: readMask needs thumbnailMode and overrides the levels that prepare sets,
    // and the tables must come after the cleanup inside setup.
    if (err == 0) err = readMask(j, params->option, params->optionData);
    if (err == 0) err = buildDecodeTables(j, params);
    if (err == 0) {
      cs.space = spaceOf(j->cinfo.jpeg_color_space);
      // Thumbnails of kind 2 hold their channels in exchanged order, so the matching swapped
      // converter is chosen.
      if (j->thumbnailMode && j->thumbnailKind == 2) {
        if (cs.space == Jpeg_Space_Rgb) cs.space = Jpeg_Space_Bgr;
        if (cs.space == Jpeg_Space_YCbCr) cs.space = Jpeg_Space_YCrCb;
      }
      int32_t family = 0;
      int size = -1;
      if (optionValue(params, kOptionFamily, nullptr, &size) == 0 && size == 4 &&
          params->option(params->optionData, kOptionFamily, &family, &size) == 0 && family == kFamilyCmyk) {
        // The CMYK family selects the converters that take samples as plain ink amounts instead of
        // inverted ones.
        if (cs.space == Jpeg_Space_Ycck) cs.space = Jpeg_Space_YcckPlain;
        if (cs.space == Jpeg_Space_Cmyk) cs.space = Jpeg_Space_CmykPlain;
      }
      cs.components = Jpeg_componentsOf(cs.space);
      // Catches spaces without a converter and files whose component count contradicts their
      // colour space.
      if (cs.components == 0 || (int)j->cinfo.num_components != cs.components) err = Image_Jpeg_Err_Corrupt;
    }
    if (err == 0) {
      size_t rowBytes = 0;
      // Sized for the full image width, which also covers scaled and cropped rows, as these are no
      // wider.
      if (__builtin_mul_overflow((size_t)j->cinfo.image_width, (size_t)cs.components, &rowBytes))
        err = Image_Error_TooLarge;
      else if ((j->row = (JSAMPLE *)Pal_Mem_malloc(rowBytes + 16)) == nullptr)
        err = Error_OutOfMemory;
    }
    if (err == 0) err = decodeRows(j, params, &cs, stream);
  }
  // Reached on success, failure and jump alike. Clearing the pointer keeps the next call from
  // freeing it again.
  Pal_Mem_free(j->row);
  j->row = nullptr;
  cleanup(j);
  j->stream = nullptr;
  j->decodeData = nullptr;
  return err;
}

// Returns a new zeroed table on each call, or null when memory is short. Image_Jpeg_finalise does
// not free it, so that is left to the holder.
Image_DecoderOps *Image_Jpeg_getDecoder(void) {
  Image_DecoderOps *ops = (Image_DecoderOps *)Pal_Mem_calloc(1, sizeof *ops);
  if (ops == nullptr) return nullptr;
  ops->initialise = Image_Jpeg_initialise;
  ops->finalise = Image_Jpeg_finalise;
  ops->recognise = Image_Jpeg_recognise;
  ops->initialiseInstance = Image_Jpeg_initialiseInstance;
  ops->finaliseInstance = Image_Jpeg_finaliseInstance;
  ops->getDimensions = Image_Jpeg_getDimensions;
  ops->convert = Image_Jpeg_convert;
  ops->formatInfo = Image_Jpeg_formatInfo;
  ops->streamClose = Image_Jpeg_streamClose;
  return ops;
}
