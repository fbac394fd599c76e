// The metafile document agent: a stand-alone .wmf or .emf file as a
// one-page document.
#include <string.h>

#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/files/file.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/wmf/wmf_edr.h"

namespace {

// Recognises a metafile by MIME type or by its first 52 bytes, and turns a chosen file into a
// document holding a single page group. Initialise fills the agent's function table. Translate
// then has setUp give the document its type, dictionary, style sheet and page group, gathers the
// whole file in one heap buffer and passes that to WMF_parse. The page size constants feed both
// the style rule and the box the picture is played into, so the two agree. No state is kept
// between calls.
uint16_t u16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
// The top byte is made unsigned before the shift, since 0x80 or more shifted by 24 does not fit a
// signed int.
uint32_t u32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

// A standard header whose size (in 16-bit words) matches the file's size
// when that is known.
int isStandardWMFHeader(const uint8_t *h, int sizeKnown, uint64_t fileSize) {
  // These tests reach byte 17 of h, so the furthest caller, at d + 16, needs 34 of the 52 bytes
  // read.
  if (u16(h) != 1 || u16(h + 2) != 9 || u16(h + 16) != 0 || u32(h + 12) <= 4) return 0;
  // The word count is widened to 64 bits before doubling, so 0x80000000 words cannot wrap round to
  // match a small file.
  return !sizeKnown || (uint64_t)u32(h + 6) * 2 == fileSize;
}

// Folds ASCII letters only. A string shorter than b fails at its own terminating zero, so nothing
// past it is read; null matches nothing.
int equalsIgnoringCase(const uint16_t *a, const char *b) {
  if (a == nullptr) return 0;
  for (; *b != 0; a++, b++) {
    uint16_t x = *a >= 'A' && *a <= 'Z' ? (uint16_t)(*a + 32) : *a;
    char y = *b >= 'A' && *b <= 'Z' ? (char)(*b + 32) : *b;
    if (x != (uint16_t)(unsigned char)y) return 0;
  }
  return *a == 0;
}

// Units are 1/65536 inch: 8.5 x 65536 is 557056 (0x88000), and 6.3 x 65536 = 412876.8 is cut to
// 412876.
const int32_t PageWidth = 0x88000, PageHeight = 412876; // 8.5 and 6.3 inches

int setUp(Kelda_Context *ctx, Edr *doc, Edr_Obj root, Edr_Obj *page) {
  int err = Edr_setDocType(doc, 306);
  if (err != 0) return err;
  Ustrdict *dict = Ustrdict_createExt("Block\0Page\0", 0);
  if (dict == nullptr) return Error_OutOfMemory;
  if ((err = Edr_setStringDictionary(doc, dict)) != 0) {
    // When the document refuses the dictionary it is still ours to destroy; after success nothing
    // here releases it.
    Ustrdict_destroy(dict);
    return err;
  }
  Edr_StyleSheet *sheet = nullptr;
  if ((err = Edr_StyleSheet_create(ctx, 2, &sheet)) != 0) return err;
  Edr_StyleRule *rule = nullptr;
  err = Edr_StyleRule_create(&rule);
  if (err == 0) err = Edr_StyleRule_setTypeSelector(rule, 2);
  if (err == 0) {
    Edr_Style_Property p = {};
    Edr_Style_setPropertyLength(&p, Edr_StyleP_Width, PageWidth);
    err = Edr_StyleRule_addProperty(rule, &p);
    Edr_Style_setPropertyLength(&p, Edr_StyleP_Height, PageHeight);
    if (err == 0) err = Edr_StyleRule_addProperty(rule, &p);
    // The page is white paper of its own: its background keeps the page
    // shown when the picture draws nothing that layout places.
    static const uint8_t White[4] = {255, 255, 255, 255};
    Edr_Style_setPropertyColor(&p, Edr_StyleP_BackgroundColor, White);
    if (err == 0) err = Edr_StyleRule_addProperty(rule, &p);
  }
  if (err == 0) err = Edr_StyleSheet_addRule(sheet, &rule);
  // Runs on success and failure alike. addRule was given the address of rule, so what is destroyed
  // here is whatever it left in the pointer.
  Edr_StyleRule_destroy(rule);
  if (err != 0) {
    Edr_StyleSheet_destroy(sheet);
    return err;
  }
  if ((err = Edr_addStyleSheetOnly(doc, sheet)) != 0) return err;
  // The 2 must stay equal to the rule's type selector above, which ties the size and the white
  // background to this group.
  return Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 2, page);
}

} // namespace

int DA_Wmf_evaluateMimeType(Kelda_Context *, DocumentAgent *, const uint16_t *mime, int *score) {
  *score = equalsIgnoringCase(mime, "application/x-msmetafile") || equalsIgnoringCase(mime, "image/x-wmf") ||
                   equalsIgnoringCase(mime, "image/x-emf")
               ? 100
               : 0;
  return 0;
}

// A file shorter than 52 bytes is no error and scores 0. A failed read returns its error with the
// score already 0.
int DA_Wmf_evaluateContent(Kelda_Context *, DocumentAgent *, File *file, int *score, uint32_t *fileType) {
  *score = 0;
  void *sizeValue = nullptr;
  int sizeKnown = File_getInfo(file, File_Info_Length, &sizeValue) == 0 && sizeValue != nullptr;
  uint64_t fileSize = sizeKnown ? *(const uint64_t *)sizeValue : 0;
  const unsigned char *d = nullptr;
  size_t length = 0;
  int err = File_read(file, 52, &d, &length);
  if (err != 0) return err;
  int s = 0;
  if (length >= 52) {
    uint16_t x = 0;
    // The placeable header's checksum is the XOR of its first ten words (bytes 0 to 19), stored at
    // byte 20. The two key words alone give 0xCDD7 ^ 0x9AC6 = 0x5711.
    for (int i = 0; i < 10; i++) x ^= u16(d + 2 * i);
    // The forms are tried in turn. An EMF scores 100 when the length in its header equals the
    // file's, 50 when it differs, and is not recognised while the file's size is unknown.
    if (u32(d) == 0x9AC6CDD7u && u16(d + 4) == 0 && u16(d + 16) == 0 && x == u16(d + 20)) s = 100;
    else if (isStandardWMFHeader(d, sizeKnown, fileSize) || isStandardWMFHeader(d + 8, sizeKnown, fileSize) ||
             isStandardWMFHeader(d + 16, sizeKnown, fileSize))
      s = 100;
    else if (sizeKnown && memcmp(d + 40, " EMF", 4) == 0 && u32(d) == 1)
      s = u32(d + 48) == fileSize && fileSize < 0x100000000ull ? 100 : 50;
  }
  (void)File_readDone(file, 0);
  *score = s;
  if (s != 0) *fileType = 32;
  return 0;
}

// Closes the file on every path, even when setUp fails and nothing is read.
int DA_Wmf_translate(Kelda_Context *ctx, DocumentAgent *, void *, File *file, void *docWord, void *rootWord) {
  Edr *doc = (Edr *)docWord;
  Edr_Obj page = nullptr;
  int err = setUp(ctx, doc, (Edr_Obj)rootWord, &page);
  uint8_t *buffer = nullptr;
  size_t length = 0, capacity = 0;
  while (err == 0) {
    const unsigned char *d = nullptr;
    size_t n = 0;
    err = File_read(file, 4096, &d, &n);
    if (err != 0) break;
    if (n > 4096) n = 4096;
    if (n == 0) {
      (void)File_readDone(file, 0);
      break;
    }
    // Checked before the buffer grows, so the limit bounds memory as well; a file of exactly
    // WMF_MaxFileSize bytes is accepted.
    if (length + n > WMF_MaxFileSize) {
      (void)File_readDone(file, 0);
      err = Error_OutOfMemory;
      break;
    }
    if (length + n > capacity) {
      // Doubling keeps the copying low: with full blocks, the fifth one passes 16384 bytes and the
      // buffer becomes 32768.
      size_t grown = capacity == 0 ? 16384 : capacity * 2;
      while (grown < length + n) grown *= 2;
      // The result goes to b first, so that on failure buffer still points to the old block and is
      // freed below.
      uint8_t *b = (uint8_t *)Pal_Mem_realloc(buffer, grown);
      if (b == nullptr) {
        (void)File_readDone(file, 0);
        err = Error_OutOfMemory;
        break;
      }
      buffer = b;
      capacity = grown;
    }
    memcpy(buffer + length, d, n);
    length += n;
    err = File_readDone(file, n);
  }
  // The player draws nothing from an EMF whose header record overruns the
  // file; as a document of its own that is a damaged file, not an empty one.
  if (err == 0 && WMF_emfHeaderDamaged(buffer, length)) err = WMF_Err_Truncated;
  if (err == 0) {
    static const int32_t box[4] = {0, 0, PageWidth, PageHeight};
    err = WMF_parse(buffer, length, doc, page, box, nullptr, 1, 1);
  }
  Pal_Mem_free(buffer);
  Edr_Obj_releaseHandle(doc, page);
  // A failed close does not change the result returned.
  if (File_close(file) == Error_OutOfMemory) Error_setIgnoreErrOom();
  return err;
}

void DA_Wmf_finalise(Kelda_Context *, DocumentAgent *) {}

int DA_Wmf_initialise(Kelda_Context *, DocumentAgent *agent) {
  agent->evaluateMimeType = DA_Wmf_evaluateMimeType;
  agent->evaluateContent = DA_Wmf_evaluateContent;
  agent->translate = DA_Wmf_translate;
  agent->finalise = DA_Wmf_finalise;
  agent->data = nullptr;
  agent->enabled = 1;
  return 0;
}
