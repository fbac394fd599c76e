// The content sniffers.
#include "libraries/text/da_common.h"

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/codepages/encoding_detect.h"
#include "libraries/strings/codepages/uconv.h"

static int isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Tries every '%' as a possible start, so leading junk does not hide a header. Comparing left with
// 8 and 22 first keeps both matches inside the data: "%PDF-1.4" needs exactly 8 bytes.
int DA_Common_isPdfData(void *, const uint8_t *data, size_t length) {
  static const char pattern[] = "%!PS-Adobe-#.# PDF-#.#";
  if (data == nullptr) return 0;
  for (size_t i = 0; i < length; i++) {
    if (data[i] != '%') continue;
    const uint8_t *p = data + i;
    size_t left = length - i;
    if (left >= 8 && p[1] == 'P' && p[2] == 'D' && p[3] == 'F' && p[4] == '-' && isDigit(p[5]) && p[6] == '.' &&
        isDigit(p[7]))
      return 1;
    if (left >= 22) {
      size_t k = 0;
      for (; k < 22; k++) {
        char want = pattern[k];
        // A '#' in the pattern accepts a digit or a literal '#'; other pattern characters must
        // match exactly. k reaches 22 only if no position failed.
        if (want == '#' ? !(isDigit(p[k]) || p[k] == '#') : p[k] != (uint8_t)want) break;
      }
      if (k == 22) return 1;
    }
  }
  return 0;
}

// Decodes data with filter into a buffer of size bytes; the bytes consumed.
static int consumedBy(Uconv_Filter filter, const uint8_t *data, size_t length, size_t size, Kelda_Context *ctx,
                      size_t *consumed, int *result) {
  *consumed = 0;
  void *buffer = Pal_Mem_malloc(size);
  // The return value reports just this allocation; how the decoding went is passed back separately
  // in *result.
  if (buffer == nullptr) return Error_OutOfMemory;
  // A zeroed state for each call lets the Latin-1 retry start without leftovers from the first
  // filter.
  Uconv_FilterState state = {};
  size_t produced = 0;
  *result = filter(data, length, buffer, size, consumed, &produced, &state, ctx);
  Pal_Mem_free(buffer);
  return 0;
}

int DA_Common_isTextData(Kelda_Context *ctx, const uint8_t *data, size_t length) {
  // PDF is ruled out first because its header is printable ASCII, which the tests below could take
  // for text.
  if (DA_Common_isPdfData(nullptr, data, length)) return 0;
  if (length == 0 || data == nullptr) return 1;
  if (length >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) return 1;
  if (length >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) return 1;
  int encoding = EncodingDetector_NoEncoding, found = 0;
  int err = EncodingDetector_getBestEncoding(ctx, data, length, EncodingDetector_NoEncoding, &encoding, &found);
  if (err == 0 && encoding != EncodingDetector_NoEncoding) {
    Uconv_Filter filter = Uconv_getFilter(encoding, Uconv_Encoding_Utf16, nullptr, nullptr);
    // The limit keeps 2 * length, the output size in bytes, from wrapping round.
    if (filter != nullptr && length <= SIZE_MAX / 2) {
      size_t consumed = 0;
      int result = 0;
      err = consumedBy(filter, data, length, 2 * length, ctx, &consumed, &result);
      if (err == 0 && (result == Uconv_Err_Unsupported || result == Uconv_Err_MapAbsent)) {
        Uconv_Filter latin1 = Uconv_getFilter(Uconv_Encoding_Latin1, Uconv_Encoding_Utf16, nullptr, nullptr);
        if (latin1 != nullptr) err = consumedBy(latin1, data, length, length, ctx, &consumed, &result);
      }
      // One consumed byte is enough and result is not consulted, so a character cut off at the end
      // of the data does not turn text away.
      if (err == 0 && consumed >= 1) return 1;
    }
  }
  // Running out of memory is not passed on, because the byte scan below needs no buffer and still
  // gives an answer.
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  for (size_t i = 0; i < length; i++) {
    uint8_t c = data[i];
    // Accepts tab to carriage return, escape, printable ASCII and everything from 0xA0 up. A zero
    // byte, 0x7F or a byte from 0x80 to 0x9F makes the data binary.
    if (!((c >= 9 && c <= 13) || c == 0x1B || (c >= 0x20 && c <= 0x7E) || c >= 0xA0)) return 0;
  }
  return 1;
}
