// Pictures, keyword maps and the layer's start and stop hooks; see
// drawingml.h.
#include <string.h>

#include "libraries/drawingml/drawingml.h"
#include "libraries/files/file.h"
#include "libraries/images/image.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/styles/edr_style_ids.h"

namespace {

// Loads pictures by url and translates style keywords to style values and back. A picture's file
// type picks its route: metafiles are read whole as raw bytes, while bitmaps and JPEGs are decoded
// into an image handle. The keyword functions share two constant tables, so both directions agree
// as long as names and values stay unique. No state is kept between calls.
struct Keyword {
  const char *name;
  int value;
};

const Keyword underlines[] = {
    {"words", Edr_StyleV_ByWord},         {"sng", Edr_StyleV_Underline},
    {"dbl", Edr_StyleV_Double},           {"heavy", Edr_StyleV_Thick},
    {"dotted", Edr_StyleV_Dotted},        {"dottedHeavy", Edr_StyleV_DottedThick},
    {"dash", Edr_StyleV_Dashed},          {"dashHeavy", Edr_StyleV_DashedThick},
    {"dashLong", Edr_StyleV_DashedLong},  {"dashLongHeavy", Edr_StyleV_DashedLongThick},
    {"dotDash", Edr_StyleV_DotDash},      {"dotDashHeavy", Edr_StyleV_DotDashThick},
    {"dotDotDash", Edr_StyleV_DotDotDash}, {"dotDotDashHeavy", Edr_StyleV_DotDotDashThick},
    {"wavy", Edr_StyleV_Wave},            {"wavyHeavy", Edr_StyleV_WaveThick},
    {"wavyDbl", Edr_StyleV_WaveDouble},   {"none", Edr_StyleV_None}};

// The numbering schemes; their style values follow one another in this
// order from AlphaLcParenBoth.
const char *const autonumbers[] = {
    "alphaLcParenBoth", "alphaLcParenR",       "alphaLcPeriod",        "alphaUcParenBoth",  "alphaUcParenR",
    "alphaUcPeriod",    "arabic1Minus",        "arabic2Minus",         "arabicDbPeriod",    "arabicDbPlain",
    "arabicParenBoth",  "arabicParenR",        "arabicPeriod",         "arabicPlain",       "circleNumDbPlain",
    "circleNumWdBlackPlain", "circleNumWdWhitePlain", "ea1ChsPeriod",  "ea1ChsPlain",       "ea1ChtPeriod",
    "ea1ChtPlain",      "ea1JpnChsDbPeriod",   "ea1JpnKorPeriod",      "ea1JpnKorPlain",    "hebrew2Minus",
    "hindiAlpha1Period", "hindiAlphaPeriod",   "hindiNumParenR",       "hindiNumPeriod",    "romanLcParenBoth",
    "romanLcParenR",    "romanLcPeriod",       "romanUcParenBoth",     "romanUcParenR",     "romanUcPeriod",
    "thaiAlphaParenBoth", "thaiAlphaParenR",   "thaiAlphaPeriod",      "thaiNumParenBoth",  "thaiNumParenR",
    "thaiNumPeriod"};
constexpr int kAutonumbers = (int)(sizeof autonumbers / sizeof autonumbers[0]);
// A scheme added to the table or to the style values alone stops the build here. The check covers
// the count, not the order, which must be kept by hand.
static_assert(Edr_StyleV_ThaiNumPeriod - Edr_StyleV_AlphaLcParenBoth + 1 == kAutonumbers, "numbering values");

// Type codes outside these cases give 0, which Drawingml_readBlip treats as a picture to skip, not
// as an error.
int kindOfType(uint32_t type) {
  switch (type) {
  case 4: case 10: case 25: return Drawingml_Blip_Bitmap; // bmp, gif, png
  case 16: case 17: case 18: return Drawingml_Blip_Jpeg;   // jpeg, jps, pngs
  case 8: case 32: return Drawingml_Blip_Metafile;         // emf, wmf
  default: return 0;
  }
}

// On success with bytes the caller owns *data. A file that is empty or whose length cannot be had
// returns 0 with the outputs untouched, so the caller must preset them.
int readWhole(Kelda_Context *context, const Url *url, unsigned char **data, uint32_t *size) {
  File *file = nullptr;
  int err = File_open(url, File_Mode_Read, &file, nullptr, context);
  if (err != 0) return err;
  void *info = nullptr;
  uint32_t declared = 0;
  if (File_getInfo(file, File_Info_Length, &info) == 0 && info != nullptr) {
    // Clamping in 64 bits first keeps the narrowing to 32 bits from losing high bits. A longer
    // file is cut at the limit.
    uint64_t length = *(const uint64_t *)info;
    declared = length > (uint64_t)Drawingml_MaxMetafileBytes ? (uint32_t)Drawingml_MaxMetafileBytes : (uint32_t)length;
  }
  unsigned char *buffer = nullptr;
  uint32_t got = 0;
  if (declared > 0) {
    buffer = (unsigned char *)Pal_Mem_malloc(declared);
    if (buffer == nullptr) err = Error_OutOfMemory;
    // Copy loans until an empty one or the declared size: a file that gives
    // more than it declared is cut there.
    while (err == 0 && got < declared) {
      const unsigned char *bytes = nullptr;
      size_t length = 0;
      err = File_read(file, 1024, &bytes, &length);
      if (err != 0) break;
      // With 1500 bytes declared and loans of 1024, the first pass takes 1024 and the second 476,
      // so the copy cannot run past the buffer.
      size_t take = length > declared - got ? declared - got : length;
      if (take > 0) memcpy(buffer + got, bytes, take);
      got += (uint32_t)take;
      // An empty loan is handed back too, which is why the end test comes after this call.
      err = File_readDone(file, take);
      if (length == 0) break;
    }
  }
  // A failed close does not change the result: the bytes already copied stand.
  int closeErr = File_close(file);
  if (closeErr == Error_OutOfMemory) Error_setIgnoreErrOom();
  if (err != 0 || got == 0) {
    Pal_Mem_free(buffer);
    return err;
  }
  *data = buffer;
  *size = got;
  return 0;
}

} // namespace

void *Drawingml_initialise(void) { return nullptr; }

void Drawingml_finalise(void *handle) { (void)handle; }

// Returns 0 with all outputs untouched for an unhandled type or an empty metafile, so callers
// should preset kind to tell that from a loaded picture. When it is set, the caller owns the image
// and the data.
int Drawingml_readBlip(Kelda_Context *context, const Url *url, int *kind, Image_Handle **image, unsigned char **data,
                       uint32_t *size) {
  if (url == nullptr || kind == nullptr || image == nullptr || data == nullptr || size == nullptr)
    return Error_MissingArgument;
  uint32_t type = 0;
  int err = File_getTypeFromUrl(url, nullptr, &type);
  if (err != 0) return err;
  int k = kindOfType(type);
  if (k == 0) return 0;
  if (k == Drawingml_Blip_Metafile) {
    unsigned char *bytes = nullptr;
    uint32_t count = 0;
    err = readWhole(context, url, &bytes, &count);
    if (err != 0 || bytes == nullptr) return err;
    *kind = k, *image = nullptr, *data = bytes, *size = count;
    return 0;
  }
  Image_Handle *decoded = nullptr;
  err = Image_create(context, url, nullptr, nullptr, nullptr, nullptr, 0, 0, 517, &decoded);
  if (err != 0) {
    // A failed decode may still have left a handle, which is released here because the caller
    // never sees it.
    if (decoded != nullptr) Image_destroy(decoded);
    return err;
  }
  // Decoded pictures carry one zero byte as data, so *data is non-null for each kind that is
  // reported.
  unsigned char *placeholder = (unsigned char *)Pal_Mem_malloc(1);
  if (placeholder == nullptr) {
    Image_destroy(decoded);
    return Error_OutOfMemory;
  }
  placeholder[0] = 0;
  *kind = k, *image = decoded, *data = placeholder, *size = 1;
  return 0;
}

// Matching is case-sensitive and 0 means no match. For a list style, "alphaLcParenR" is at index 1
// and gives Edr_StyleV_AlphaLcParenBoth + 1.
int Drawingml_Enums_toEdr(int32_t propertyType, const char *keyword) {
  if (keyword == nullptr) return 0;
  if (propertyType == Edr_StyleP_KeldaUnderlineType) {
    for (const Keyword &k : underlines)
      if (strcmp(k.name, keyword) == 0) return k.value;
  } else if (propertyType == Edr_StyleP_ListStyleType) {
    for (int i = 0; i < kAutonumbers; i++)
      if (strcmp(autonumbers[i], keyword) == 0) return Edr_StyleV_AlphaLcParenBoth + i;
  }
  return 0;
}

// The returned name is a constant of the tables and must not be freed. Null means the value has no
// keyword.
const char *Drawingml_Enums_fromEdr(int32_t propertyType, int value) {
  if (propertyType == Edr_StyleP_KeldaUnderlineType) {
    for (const Keyword &k : underlines)
      if (k.value == value) return k.name;
  } else if (propertyType == Edr_StyleP_ListStyleType) {
    int i = value - Edr_StyleV_AlphaLcParenBoth;
    if (i >= 0 && i < kAutonumbers) return autonumbers[i];
  }
  return nullptr;
}
