// Formatted disk pages of runs and paragraphs, their bin tables, and the
// section descriptors with their SEPXs.
//
// A page is filled from both ends: file offsets and the per-entry bytes
// (one rgb byte a run, one 13-byte BX a paragraph) from the front, the
// modifier lists downward from the end. Pages of the two kinds take page
// numbers in the order they start, after the text.
#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/word/export/word_export_internal.h"
#include "libraries/word/word_sprm.h"

namespace {

// The last byte of a page holds its entry count, so page[CountByte] is both the number of entries
// and the index of the next one.
enum { CountByte = 511, BxSize = 13, PageMask = 0x7FFFFF };

// Starts a page of one kind: the first after the text when no page of
// either kind exists, otherwise the one after the highest page so far.
void startPage(MSWord_ExportContext *c, int paragraphs) {
  uint32_t &own = paragraphs ? c->papxPage : c->chpxPage;
  uint32_t other = paragraphs ? c->chpxPage : c->papxPage;
  uint8_t *buffer = paragraphs ? c->papxBuffer : c->chpxBuffer;
  memset(buffer, 0, Export_PageSize);
  int first = own == 0;
  if (own == 0 && other == 0) own = ((c->fib.fcMac + Export_PageSize - 1) / Export_PageSize) & PageMask;
  else own = ((own > other ? own : other) + 1) & PageMask;
  uint32_t &pnFirst = paragraphs ? c->fib.pnPapFirst : c->fib.pnChpFirst;
  uint32_t &count = paragraphs ? c->fib.cpnBtePap : c->fib.cpnBteChp;
  if (first) {
    pnFirst = own;
    count = 1;
  } else {
    count++;
  }
}

// Writes the full page and starts the next.
int nextPage(MSWord_ExportContext *c, int paragraphs) {
  int err = paragraphs ? MSWord_ExpMgr_FKP_writePapxBufferToStream(c) : MSWord_ExpMgr_FKP_writeChpxBufferToStream(c);
  if (err == 0) startPage(c, paragraphs);
  return err;
}

// The longest prefix of whole modifiers within limit bytes.
uint32_t wholeModifiers(const uint8_t *modifiers, uint32_t length, uint32_t limit) {
  struct Walk {
    const uint8_t *start;
    uint32_t limit, end;
  } walk = {modifiers, limit, 0};
  MSWord_Sprm_traverseSprmInfo(
      modifiers, (int32_t)length, Word_Ident8,
      [](SprmInfo *s, int *stop, void *context) -> int {
        Walk *w = (Walk *)context;
        uint32_t end = (uint32_t)(s->operand - w->start) + s->size;
        if (end > w->limit) *stop = 1;
        else w->end = end;
        return 0;
      },
      &walk);
  return walk.end;
}

} // namespace

int writeFkpBufferToStream(Ole_stream *stream, const uint8_t *page, uint32_t offset) {
  int err = Ole_stream_seekX(stream, offset, 0);
  if (err == 0) err = Ole_stream_writeGeneric(stream, page, Export_PageSize);
  return err;
}

// Seeks to the page's own place, so writing the same page again overwrites it. With no page
// started there is nothing to write and the call succeeds.
int MSWord_ExpMgr_FKP_writeChpxBufferToStream(MSWord_ExportContext *c) {
  if (c->chpxPage == 0) return 0;
  return writeFkpBufferToStream(c->wordStream, c->chpxBuffer, c->chpxPage * Export_PageSize);
}

int MSWord_ExpMgr_FKP_writePapxBufferToStream(MSWord_ExportContext *c) {
  if (c->papxPage == 0) return 0;
  return writeFkpBufferToStream(c->wordStream, c->papxBuffer, c->papxPage * Export_PageSize);
}

// Adds one run to the current page, or to a fresh one when it does not fit. Runs must come in file
// order and adjoin, because neighbours share one offset on the page.
int MSWord_ExpMgr_FKP_addCHPX(MSWord_ExportContext *c, uint32_t fcStart, uint32_t fcEnd, uint32_t length,
                              const uint8_t *modifiers) {
  if (length > 0 && modifiers == nullptr) return 8;
  if (length > Export_MaxChpx) {
    uint32_t kept = wholeModifiers(modifiers, length, Export_MaxChpx);
    Debug_printf("CHPX of %u bytes cut to %u\n", (unsigned)length, (unsigned)kept);
    length = kept;
  }
  if (c->chpxPage == 0) startPage(c, 0);
  // Takes at most two rounds: if the entry does not fit, the page is written and the second round
  // meets an empty one.
  for (int attempt = 0;; attempt++) {
    uint8_t *page = c->chpxBuffer;
    uint32_t n = page[CountByte];
    // The most recent run with modifiers.
    uint32_t g = CountByte, shared = 0;
    // An rgb byte is half the list's offset, 0 for a run without modifiers. Lists are added
    // downward and shared only with the newest one, so the newest non-zero entry also marks the
    // lowest byte in use.
    for (uint32_t i = n; i-- > 0;) {
      uint32_t at = 2u * page[4 * (n + 1) + i];
      if (at == 0) continue;
      g = at;
      if (length > 0 && page[at] == length && memcmp(page + at + 1, modifiers, length) == 0) shared = at;
      break;
    }
    if (attempt > 0) shared = 0;
    uint32_t used = 4 * (n + 1) + n;
    uint32_t free = g > used ? g - used : 0;
    // The six bytes are a file offset (4), an rgb byte and the list's count byte. The strict
    // comparison below leaves one byte more, which rounding the list down to an even offset may
    // use up.
    uint32_t needed = (shared != 0 || length == 0 ? 0 : length) + 6;
    if (needed + (n % 2) < free) {
      // The rgb bytes move up by four before fcEnd is written, since the new offset lands where
      // they began.
      memmove(page + 4 * (n + 2), page + 4 * (n + 1), n);
      Export_put32(page + 4 * n, fcStart);
      Export_put32(page + 4 * (n + 1), fcEnd);
      uint8_t rgb = 0;
      if (shared != 0) {
        rgb = (uint8_t)(shared / 2);
      } else if (length > 0) {
        // The offset must be even to be stored halved. On an empty page (g 511) a list of 10 bytes
        // goes to 500 and one of 9 also to 500, leaving byte 510 unused; rgb is 250 for both.
        uint32_t at = (g - length - 1) & ~1u;
        page[at] = (uint8_t)length;
        memcpy(page + at + 1, modifiers, length);
        rgb = (uint8_t)(at / 2);
      }
      page[4 * (n + 2) + n] = rgb;
      page[CountByte] = (uint8_t)(n + 1);
      return 0;
    }
    if (n == 0) return 8; // cannot happen: a list of 255 bytes fits an empty page
    int err = nextPage(c, 0);
    if (err != 0) return err;
  }
}

namespace {

// Moves a long paragraph list to the "Data" stream; *huge receives the
// 8-byte list that replaces it.
int hugePapx(MSWord_ExportContext *c, uint32_t length, const uint8_t *modifiers, uint8_t huge[8]) {
  Ole_stream *data = c->dataStream;
  if (data == nullptr || length - 2 > 0xFFFF) return 8;
  int err = Ole_stream_seekX(data, 0, 2);
  uint32_t at = Ole_stream_tell(data);
  // Blocks start at even offsets: with the stream ending at 7, a zero byte is added and the block
  // starts at 8.
  if (err == 0 && (at & 1) != 0) {
    static const uint8_t zero = 0;
    err = Ole_stream_writeGeneric(data, &zero, 1);
    at++;
  }
  uint8_t count[2];
  Export_put16(count, length - 2);
  if (err == 0) err = Ole_stream_writeGeneric(data, count, 2);
  if (err == 0) err = Ole_stream_writeGeneric(data, modifiers + 2, length - 2);
  if (err != 0) return err;
  huge[0] = modifiers[0];
  huge[1] = modifiers[1];
  Export_put16(huge + 2, 0x6646);
  Export_put32(huge + 4, at);
  return 0;
}

// The stored form's size: a count byte (and a zero byte first for an even list).
uint32_t storedSize(uint32_t length) { return length % 2 ? length + 1 : length + 2; }

} // namespace

// Works as MSWord_ExpMgr_FKP_addCHPX does, with a 13-byte BX in place of the rgb byte. A length of
// 1 is refused because a non-empty list begins with two bytes that hugePapx copies apart from the
// rest.
int MSWord_ExpMgr_FKP_addPAPX(MSWord_ExportContext *c, uint32_t fcStart, uint32_t fcEnd, const uint8_t phe[12],
                              uint32_t length, const uint8_t *modifiers) {
  if ((length > 0 && modifiers == nullptr) || length == 1) return 8;
  uint8_t huge[8];
  // The 8-byte replacement then goes through the same page logic as a short list.
  if (length > Export_MaxPagePapx) {
    int err = hugePapx(c, length, modifiers, huge);
    if (err != 0) return err;
    modifiers = huge;
    length = 8;
  }
  static const uint8_t noPhe[12] = {};
  if (phe == nullptr) phe = noPhe;
  if (c->papxPage == 0) startPage(c, 1);
  for (int attempt = 0;; attempt++) {
    uint8_t *page = c->papxBuffer;
    uint32_t n = page[CountByte];
    uint32_t g = 0, shared = 0;
    for (uint32_t i = n; i-- > 0;) {
      uint32_t at = 2u * page[4 * (n + 1) + BxSize * i];
      if (at == 0) continue;
      g = at;
      // the stored form compared: count byte(s) and bytes
      if (length > 0 && at + storedSize(length) <= CountByte &&
          (length % 2 ? page[at] == (length + 1) / 2 && memcmp(page + at + 1, modifiers, length) == 0
                      : page[at] == 0 && page[at + 1] == length / 2 && memcmp(page + at + 2, modifiers, length) == 0))
        shared = at;
      break;
    }
    if (attempt > 0) shared = 0;
    // The lowest byte the new entry may not reach: the shared PAPX, the new
    // one, or (for no list) the page's lowest PAPX.
    int64_t offset = 0, limit;
    if (shared != 0) {
      offset = limit = shared;
    } else if (length == 0) {
      limit = g != 0 ? g : (uint32_t)CountByte;
    } else {
      // Rounding down to even leaves room for both stored forms. With g at 500, a list of 7 starts
      // at 492 and one of 8 at 490, and both end at 499. On an empty page they start at 502 and
      // 500 and end at 509.
      offset = limit = (g != 0 ? (int64_t)g - length - 1 : 509 - (int64_t)length) & ~(int64_t)1;
    }
    uint32_t used = 4 * (n + 1) + BxSize * n;
    // The new entry lengthens the front by 17 bytes, a 4-byte offset and a BX. The difference is
    // signed 64-bit, so a limit below the used front gives a negative number and not a huge one.
    int fits = limit - used > 17;
    if (fits) {
      // The BX array has to move before fcEnd is written over its old first bytes.
      memmove(page + 4 * (n + 2), page + 4 * (n + 1), BxSize * n);
      Export_put32(page + 4 * n, fcStart);
      Export_put32(page + 4 * (n + 1), fcEnd);
      uint8_t *bx = page + 4 * (n + 2) + BxSize * n;
      // Half the list's offset, or 0 for a paragraph without a list, which the search above skips.
      bx[0] = (uint8_t)(offset / 2);
      memcpy(bx + 1, phe, 12);
      if (length > 0 && shared == 0) {
        if (length % 2) {
          page[offset] = (uint8_t)((length + 1) / 2);
          memcpy(page + offset + 1, modifiers, length);
        } else {
          page[offset] = 0;
          page[offset + 1] = (uint8_t)(length / 2);
          memcpy(page + offset + 2, modifiers, length);
        }
      }
      page[CountByte] = (uint8_t)(n + 1);
      return 0;
    }
    if (n == 0) return 8; // cannot happen: lists that reach here fit an empty page
    int err = nextPage(c, 1);
    if (err != 0) return err;
  }
}

// ---- bin tables.

struct Export_Bte {
  uint32_t *offsets; // capacity + 1
  uint32_t *pages;
  uint32_t capacity, count;
};

int Export_Bte_create(MSWord_ExportContext *context, Export_Bte **table) {
  (void)context;
  *table = (Export_Bte *)Pal_Mem_calloc(1, sizeof(Export_Bte));
  return *table == nullptr ? 1 : 0;
}

// Empty ranges are dropped, and a range on the same page as the last entry just extends it. Adding
// 0-100 and 100-180 on page 5, then 180-250 on page 7, gives offsets 0, 180, 250 and pages 5, 7.
// Ranges must ascend and adjoin, as a new start replaces the previous end.
int Export_Bte_addEntry(Export_Bte *t, uint32_t fcStart, uint32_t fcEnd, uint32_t page) {
  if (fcStart >= fcEnd) return 0;
  if (t->count > 0 && t->pages[t->count - 1] == page) {
    t->offsets[t->count] = fcEnd;
    return 0;
  }
  if (t->count == t->capacity) {
    uint32_t capacity = t->capacity + 5;
    uint32_t *offsets = (uint32_t *)Pal_Mem_realloc(t->offsets, sizeof(uint32_t) * ((size_t)capacity + 1));
    if (offsets == nullptr) return 1;
    // Each grown array is stored at once, but the capacity rises only after both succeed, so a
    // failure leaves the table usable and destroyable.
    t->offsets = offsets;
    uint32_t *pages = (uint32_t *)Pal_Mem_realloc(t->pages, sizeof(uint32_t) * capacity);
    if (pages == nullptr) return 1;
    t->pages = pages;
    t->capacity = capacity;
  }
  t->offsets[t->count] = fcStart;
  t->offsets[t->count + 1] = fcEnd;
  t->pages[t->count] = page;
  t->count++;
  return 0;
}

// Writes count + 1 offsets, then count page numbers: 20 bytes for two entries.
int Export_Bte_writePlcfBte(const Export_Bte *t, Ole_stream *stream, uint32_t *fc, uint32_t *lcb) {
  if (t->count == 0) return Export_writeTable(stream, nullptr, 0, fc, lcb);
  uint32_t size = 4 * (t->count + 1) + 4 * t->count;
  uint8_t *bytes = (uint8_t *)Pal_Mem_malloc(size);
  if (bytes == nullptr) return 1;
  for (uint32_t i = 0; i <= t->count; i++) Export_put32(bytes + 4 * i, t->offsets[i]);
  for (uint32_t i = 0; i < t->count; i++) Export_put32(bytes + 4 * (t->count + 1 + i), t->pages[i]);
  int err = Export_writeTable(stream, bytes, size, fc, lcb);
  Pal_Mem_free(bytes);
  return err;
}

void Export_Bte_destroy(Export_Bte *t) {
  if (t == nullptr) return;
  Pal_Mem_free(t->offsets);
  Pal_Mem_free(t->pages);
  Pal_Mem_free(t);
}

// ---- sections.

int MSWord_ExpMgr_addSED(MSWord_ExportContext *c, int32_t startCp, int32_t endCp, MSWord_ExportSED **sed) {
  *sed = nullptr;
  // Growing may move the array, so a descriptor pointer handed out earlier is valid only until the
  // next call that adds a section.
  if (c->sedCount == c->sedCapacity) {
    int32_t capacity = c->sedCapacity + 8;
    void *grown = Pal_Mem_realloc(c->seds, sizeof(MSWord_ExportSED) * (size_t)capacity);
    if (grown == nullptr) return 1;
    c->seds = (MSWord_ExportSED *)grown;
    c->sedCapacity = capacity;
  }
  MSWord_ExportSED *s = &c->seds[c->sedCount++];
  memset(s, 0, sizeof *s);
  s->startCp = startCp;
  s->endCp = endCp;
  s->fn = 4;
  // Stays all ones for a section without a SEPX; otherwise the SEPX writer replaces it with the
  // stream offset.
  s->fcSepx = 0xFFFFFFFFu;
  s->fcMpr = 0xFFFFFFFFu;
  *sed = s;
  return 0;
}

// The descriptor owns a copy with a 16-bit length in front, hence the 0xFFFF limit. An earlier
// SEPX is released only once the new copy is complete, so a failed allocation keeps the old one.
int MSWord_ExpMgr_Sepx_addSepx(MSWord_ExportSED *sed, uint32_t length, const uint8_t *modifiers) {
  if (sed == nullptr || length > 0xFFFF || (length > 0 && modifiers == nullptr)) return 8;
  uint8_t *copy = (uint8_t *)Pal_Mem_malloc((size_t)length + 2);
  if (copy == nullptr) return 1;
  Export_put16(copy, length);
  if (length > 0) memcpy(copy + 2, modifiers, length);
  Pal_Mem_free(sed->sepx);
  sed->sepx = copy;
  sed->sepxLength = length + 2;
  return 0;
}

// Appends the SEPXs to the end of the document stream and records where each starts. It must run
// before MSWord_ExpMgr_writePlcfsed, which copies those offsets into the table.
int MSWord_ExpMgr_Sepx_writeSepxBufferToStream(MSWord_ExportContext *c) {
  int err = Ole_stream_seekX(c->wordStream, 0, 2);
  for (int32_t i = 0; err == 0 && i < c->sedCount; i++) {
    MSWord_ExportSED *s = &c->seds[i];
    if (s->sepx == nullptr) continue;
    s->fcSepx = Ole_stream_tell(c->wordStream);
    err = Ole_stream_writeGeneric(c->wordStream, s->sepx, s->sepxLength);
  }
  return err;
}

int MSWord_ExpMgr_writePlcfsed(MSWord_ExportContext *c, uint32_t *fc, uint32_t *lcb) {
  uint32_t n = (uint32_t)c->sedCount;
  if (n == 0) return Export_writeTable(c->tableStream, nullptr, 0, fc, lcb);
  uint32_t size = 4 * (n + 1) + 12 * n;
  uint8_t *bytes = (uint8_t *)Pal_Mem_malloc(size);
  if (bytes == nullptr) return 1;
  Export_put32(bytes, (uint32_t)c->seds[0].startCp);
  // Only the first section's start is stored; each later section begins at the end of the one
  // before, so sections must adjoin. Two sections give 3 positions and 2 descriptors of 12 bytes,
  // 36 bytes in all.
  for (uint32_t i = 0; i < n; i++) Export_put32(bytes + 4 * (i + 1), (uint32_t)c->seds[i].endCp);
  for (uint32_t i = 0; i < n; i++) {
    uint8_t *sed = bytes + 4 * (n + 1) + 12 * i;
    Export_put16(sed, c->seds[i].fn);
    Export_put32(sed + 2, c->seds[i].fcSepx);
    Export_put16(sed + 6, c->seds[i].fnMpr);
    Export_put32(sed + 8, c->seds[i].fcMpr);
  }
  int err = Export_writeTable(c->tableStream, bytes, size, fc, lcb);
  Pal_Mem_free(bytes);
  return err;
}

void MSWord_ExportContext_finaliseTables(MSWord_ExportContext *c) {
  Export_Bte_destroy(c->chpxBte);
  Export_Bte_destroy(c->papxBte);
  c->chpxBte = c->papxBte = nullptr;
  // The SEPX copies go before the array that holds their pointers. Clearing the pointers and
  // counts afterwards lets a repeated call find nothing to free.
  for (int32_t i = 0; i < c->sedCount; i++) Pal_Mem_free(c->seds[i].sepx);
  Pal_Mem_free(c->seds);
  c->seds = nullptr;
  c->sedCount = c->sedCapacity = 0;
}
