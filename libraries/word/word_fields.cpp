// Field tables, header stories and bookmarks as read.
#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/word/word_doc_info.h"

// ---- fields.

// The FIB pair of each story's field table, by table slot.
static const int FieldPairs[WordField_Tables] = {WordFib_PlcfFldMom, WordFib_PlcfFldFtn, WordFib_PlcfFldHdr,
                                                 WordFib_PlcfFldAtn, WordFib_PlcfFldEdn, WordFib_PlcfFldTxbx,
                                                 WordFib_PlcfFldHdrTxbx};

// The slot of a story's field table; -1 for macros and unknown stories.
static int fieldSlot(int story) {
  // The order must match FieldPairs: story 4 maps to slot 3, whose pair is WordFib_PlcfFldAtn,
  // because the macros story at index 3 has no field table and takes no slot.
  static const int Slots[WordStory_End] = {0, 1, 2, -1, 3, 4, 5, 6};
  return story >= 0 && story < WordStory_End ? Slots[story] : -1;
}

// The table is n + 1 four-byte positions followed by n two-byte marks, 6n + 4 bytes together, so
// 22 bytes give (22 - 4) / 6 = 3 marks. The buffer stays with info until destroyFieldPlcfs frees
// it.
int readPlcf(uint8_t **buffer, int32_t *count, uint32_t fc, uint32_t lcb, wordDocInfo *info) {
  *buffer = nullptr;
  *count = 0;
  // A missing or too short table counts as empty, not as an error; the test also keeps lcb - 4
  // below from wrapping round in unsigned arithmetic.
  if (lcb < 4) return 0;
  int err = MSWord_readTable(info->tableStream, fc, lcb, buffer);
  if (err != 0) return err;
  *count = (int32_t)((lcb - 4) / 6);
  return 0;
}

// Stops at the first table that fails and leaves those before it loaded, for destroyFieldPlcfs to
// release. readPlcf overwrites the pointers without freeing them, so loaded tables must be
// destroyed before a second build.
int buildFieldPlcfs(wordDocInfo *info) {
  for (int i = 0; i < WordField_Tables; i++) {
    WordFcLcb pair = info->fib.pair[FieldPairs[i]];
    int err = readPlcf(&info->fieldTable[i], &info->fieldCount[i], pair.fc, pair.lcb, info);
    if (err != 0) return err;
  }
  return 0;
}

void destroyFieldPlcfs(wordDocInfo *info) {
  for (int i = 0; i < WordField_Tables; i++) {
    Pal_Mem_free(info->fieldTable[i]);
    info->fieldTable[i] = nullptr;
    info->fieldCount[i] = 0;
  }
}

int MSWord_Header_convertCP_absToRel(int story, int32_t cp, int32_t *relative, wordDocInfo *info) {
  if (story < 0 || story >= WordStory_End) return Word_Err_BadStory;
  *relative = (int32_t)((int64_t)cp - info->storyStart[story]);
  return 0;
}

int getFieldCodeInformation(int32_t cp, int story, wordDocInfo *info, WordFieldCode *code) {
  code->ch = 0;
  code->value = 0;
  int slot = fieldSlot(story);
  if (slot < 0) return Word_Err_BadStory;
  int32_t rel = 0;
  MSWord_Header_convertCP_absToRel(story, cp, &rel, info);
  int32_t n = info->fieldCount[slot];
  const uint8_t *t = info->fieldTable[slot];
  for (int32_t i = 0; i < n; i++) {
    if (readInt32NoInc(t + 4 * i) != rel) continue;
    // The marks start behind the n + 1 positions: with n = 3 the positions take 16 bytes and mark
    // 2 lies at 16 + 4 = 20.
    const uint8_t *fld = t + 4 * ((size_t)n + 1) + 2 * (size_t)i;
    code->ch = fld[0] & 0x1F;
    code->value = code->ch == 19 || code->ch == 21 ? fld[1] : 0;
    return 0;
  }
  return Word_Err_NoFieldMark;
}

// Finds the first position not below rel by halving, which needs the positions in ascending order.
// With 5, 9, 12 and rel 9 the search ends at index 1, and the mark there must be 21 for a result
// of 1.
int MSWord_isFieldEndCp(int32_t cp, int story, wordDocInfo *info) {
  int slot = fieldSlot(story);
  if (slot < 0) return 0;
  int32_t rel = 0;
  MSWord_Header_convertCP_absToRel(story, cp, &rel, info);
  int32_t n = info->fieldCount[slot];
  const uint8_t *t = info->fieldTable[slot];
  int32_t lo = 0, hi = n;
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (readInt32NoInc(t + 4 * mid) < rel) lo = mid + 1;
    else hi = mid;
  }
  return lo < n && readInt32NoInc(t + 4 * lo) == rel && (t[4 * ((size_t)n + 1) + 2 * (size_t)lo] & 0x1F) == 21;
}

// ---- header stories.

int readPlcfhdd(wordDocInfo *info) {
  WordFcLcb pair = info->fib.pair[WordFib_PlcfHdd];
  if (pair.lcb < 4) return 0;
  uint8_t *bytes = nullptr;
  int err = MSWord_readTable(info->tableStream, pair.fc, pair.lcb, &bytes);
  if (err != 0) return err;
  // Counts positions, not stories: story k runs from position k to position k + 1, so 52 bytes
  // give 13 positions and 12 stories.
  int32_t n = (int32_t)(pair.lcb / 4);
  info->plcfhdd = (uint32_t *)Pal_Mem_malloc(sizeof(uint32_t) * (size_t)n);
  if (info->plcfhdd == nullptr) {
    Pal_Mem_free(bytes);
    return 1;
  }
  for (int32_t i = 0; i < n; i++) info->plcfhdd[i] = readUint32NoInc(bytes + 4 * i);
  info->hddCount = n;
  Pal_Mem_free(bytes);
  return 0;
}

// Absolute bounds of header entries a and b, when they make a story inside
// the header story.
static void headerBounds(wordDocInfo *info, int32_t a, int32_t b, int32_t *start, int32_t *end) {
  int64_t base = info->storyStart[WordStory_Headers];
  int64_t s = base + info->plcfhdd[a], e = base + info->plcfhdd[b];
  if (s <= e && e <= info->storyStart[WordStory_Macros]) {
    *start = (int32_t)s;
    *end = (int32_t)e;
  }
}

// A header that does not exist is no error: the result is 0 with both bounds 0. Word_Ident8 has
// six fixed entries for each section, while Word_Ident6 has entries just for the kinds flagged in
// grpfIhdt, so the index is found in two ways.
int getHeaderOrFooterBoundsCp(int section, int kind, int32_t *start, int32_t *end, wordDocInfo *info) {
  *start = *end = 0;
  if (info->plcfhdd == nullptr || kind < 0 || kind > 5 || section < 0) return 0;
  if (info->fib.wIdent == Word_Ident8) {
    // The first six entries are passed over. Section 1, kind 2 gives 6 + 6 + 2 = 14, bounded by
    // positions 14 and 15.
    int64_t k = 6 + 6 * (int64_t)section + kind;
    if (k + 1 < info->hddCount) headerBounds(info, (int32_t)k, (int32_t)k + 1, start, end);
    return 0;
  }
  if (info->fib.wIdent != Word_Ident6) return Word_Err_NotWordFile;
  // Entries of lower kinds come first: with grpfIhdt 0x0B and kind 3, bits 0 and 1 are set below
  // it, so the story is headerStoryCounter + 2.
  int64_t index = info->headerStoryCounter;
  for (int bit = 0; bit < kind; bit++)
    if (info->grpfIhdt & (1 << bit)) index++;
  if (!(info->grpfIhdt & (1 << kind)) || index < 0 || index >= info->hddCount) return 0;
  // The last position has no successor, so it gives an empty range there instead of a read past
  // the array.
  if (index + 1 == info->hddCount) headerBounds(info, (int32_t)index, (int32_t)index, start, end);
  else headerBounds(info, (int32_t)index, (int32_t)index + 1, start, end);
  return 0;
}

// ---- bookmarks.

void finaliseBookmarksTable(wordDocInfo *info) {
  // Also releases a half-built table: count grows after a mark has its name, so the loop meets no
  // unfilled mark. Names handed out by bookmarkGetAnchor end here.
  WordBookmarks *b = info->bookmarks;
  if (b == nullptr) return;
  for (int32_t i = 0; i < b->count; i++) Pal_Mem_free(b->marks[i].name);
  Pal_Mem_free(b->marks);
  Pal_Mem_free(b->ends);
  Pal_Mem_free(b);
  info->bookmarks = nullptr;
}

int checkAndRead(const uint8_t **cursor, uint32_t *remaining, int is16Bit, uint16_t *character) {
  uint32_t size = is16Bit ? 2 : 1;
  if (*remaining < size) return 0;
  *character = is16Bit ? readUint16(cursor) : *(*cursor)++;
  *remaining -= size;
  return 1;
}

int compareEnds(const void *a, const void *b) {
  int32_t x = ((const WordBookmarkEnd *)a)->end, y = ((const WordBookmarkEnd *)b)->end;
  return x < y ? -1 : x > y;
}

// Skips n bytes; 0 when fewer remain.
static int skip(const uint8_t **cursor, uint32_t *remaining, uint32_t n) {
  if (*remaining < n) return 0;
  *cursor += n;
  *remaining -= n;
  return 1;
}

// Joins three tables: the names, the starts (each with an index into the ends) and the ends.
// Tables that do not fit together leave the document without bookmarks and return 0; errors are
// kept for an unknown format and failed reads, allocations or decoding.
int buildBookmarksTable(wordDocInfo *info) {
  const WordFIB *f = &info->fib;
  WordFcLcb names = f->pair[WordFib_SttbfBkmk], bkf = f->pair[WordFib_PlcfBkf], bkl = f->pair[WordFib_PlcfBkl];
  if (names.lcb == 0 || bkf.lcb == 0 || bkl.lcb == 0) return 0;
  if (f->wIdent != Word_Ident6 && f->wIdent != Word_Ident8) return Word_Err_NotWordFile;
  uint8_t *sttb = nullptr, *plcBkf = nullptr, *plcBkl = nullptr;
  int err = MSWord_readTable(info->tableStream, names.fc, names.lcb, &sttb);
  if (err == 0) err = MSWord_readTable(info->tableStream, bkf.fc, bkf.lcb, &plcBkf);
  if (err == 0) err = MSWord_readTable(info->tableStream, bkl.fc, bkl.lcb, &plcBkl);
  WordBookmarks *table = nullptr;
  if (err != 0 || names.lcb < 3) goto done;
  {
    const uint8_t *c = sttb;
    uint32_t remaining = names.lcb;
    int wide = readUint16NoInc(c) == 0xFFFF;
    if (wide) skip(&c, &remaining, 2);
    uint32_t cData = 0, cbExtra = 0;
    if (f->wIdent == Word_Ident8) {
      if (remaining < 4) goto done;
      cData = readUint16(&c);
      cbExtra = readUint16(&c);
      remaining -= 4;
    } else {
      if (remaining < 2) goto done;
      skip(&c, &remaining, 2);
    }
    // Without a stored count the names are counted by a trial walk on copies of the cursor, so
    // that c still stands at the first name for the real read. 8-bit names of 3 and 5 characters
    // take 4 + 6 bytes and give 2.
    if (cData == 0) {
      const uint8_t *w = c;
      uint32_t left = remaining;
      uint16_t length;
      while (checkAndRead(&w, &left, wide, &length)) {
        if (!skip(&w, &left, (uint32_t)length * (wide ? 2 : 1))) goto done;
        cData++;
        if (!skip(&w, &left, cbExtra)) break;
      }
      if (cData == 0) goto done;
    }
    // n bookmarks need n + 1 starts and n four-byte records, 8n + 4 bytes, and n + 1 ends; for n =
    // 2 that is 20 and 12. The unchecked reads in the loop below rely on this match.
    if (bkf.lcb != 8 * cData + 4 || bkl.lcb != 4 * (cData + 1)) goto done;
    table = (WordBookmarks *)Pal_Mem_calloc(1, sizeof *table);
    if (table == nullptr) {
      err = 1;
      goto done;
    }
    // Attached before it is filled, so that the cleanup at done can free it through info after a
    // failure.
    info->bookmarks = table;
    table->marks = (WordBookmark *)Pal_Mem_calloc(cData, sizeof(WordBookmark));
    table->ends = (WordBookmarkEnd *)Pal_Mem_calloc(cData, sizeof(WordBookmarkEnd));
    if (table->marks == nullptr || table->ends == nullptr) {
      err = 1;
      goto done;
    }
    for (uint32_t i = 0; i < cData; i++) {
      uint16_t length;
      if (!checkAndRead(&c, &remaining, wide, &length)) break;
      if (remaining < (uint32_t)length * (wide ? 2 : 1)) break;
      uint16_t *name = (uint16_t *)Pal_Mem_malloc(((size_t)length + 1) * sizeof(uint16_t));
      if (name == nullptr) {
        err = 1;
        goto done;
      }
      if (wide) {
        for (uint32_t k = 0; k < length; k++) checkAndRead(&c, &remaining, wide, &name[k]);
      } else {
        // 8-bit names are in the document's code page.
        if (MSWord_decode8Bit(info, c, length, name) != 0) {
          Pal_Mem_free(name);
          err = 1;
          goto done;
        }
        c += length;
        remaining -= length;
      }
      name[length] = 0;
      skip(&c, &remaining, cbExtra < remaining ? cbExtra : remaining);
      uint32_t ibkl = readUint16NoInc(plcBkf + 4 * (cData + 1) + 4 * i);
      if (ibkl >= cData + 1) { // the end lies outside the end table: dropped
        Pal_Mem_free(name);
        continue;
      }
      WordBookmark *m = &table->marks[table->count];
      m->name = name;
      m->start = readInt32NoInc(plcBkf + 4 * i);
      m->end = readInt32NoInc(plcBkl + 4 * ibkl);
      // The end is copied beside the index of its mark because the ends are sorted on their own
      // afterwards; the index leads back to the name and object.
      table->ends[table->count].end = m->end;
      table->ends[table->count].index = table->count;
      table->count++;
    }
    Pal_qsort(table->ends, (size_t)table->count, sizeof(WordBookmarkEnd), compareEnds);
    table->nextStart = table->lastStart = table->nextEnd = table->lastEnd = Word_NoBookmark;
  }
done:
  if (err != 0) finaliseBookmarksTable(info);
  if (info->bookmarks != nullptr && info->bookmarks->count == 0) finaliseBookmarksTable(info);
  Pal_Mem_free(sttb);
  Pal_Mem_free(plcBkf);
  Pal_Mem_free(plcBkl);
  return err;
}

// Sets two windows, nextStart to lastStart over the marks and nextEnd to lastEnd over the sorted
// ends, on the first unbroken run that fits. In a section from 100 to 200 a start at 200 belongs
// to the next section, but an end at 200 belongs to this one.
void bookmarkNewSection(wordDocInfo *info, int32_t start, int32_t end) {
  if (info == nullptr || info->bookmarks == nullptr) return;
  WordBookmarks *b = info->bookmarks;
  b->sectionStart = start;
  b->sectionEnd = end;
  b->nextStart = b->lastStart = b->nextEnd = b->lastEnd = Word_NoBookmark;
  for (int32_t i = 0; i < b->count; i++) {
    int in = b->marks[i].start >= start && b->marks[i].start < end;
    if (b->nextStart == Word_NoBookmark) {
      if (in) b->nextStart = b->lastStart = i;
    } else if (in) {
      b->lastStart = i;
    } else {
      break;
    }
  }
  for (int32_t i = 0; i < b->count; i++) {
    int in = b->ends[i].end > start && b->ends[i].end <= end;
    if (b->nextEnd == Word_NoBookmark) {
      if (in) b->nextEnd = b->lastEnd = i;
    } else if (in) {
      b->lastEnd = i;
    } else {
      break;
    }
  }
}

static int insideSection(const WordBookmarks *b, int32_t a, int32_t c) {
  return a >= b->sectionStart && c <= b->sectionEnd;
}

// Looks at the next start without moving on; bookmarkOpened has to follow before another bookmark
// in the same range can be reported.
int32_t bookmarkStartsInRange(wordDocInfo *info, int32_t a, int32_t b) {
  if (info == nullptr || info->bookmarks == nullptr) return Word_NoBookmark;
  WordBookmarks *t = info->bookmarks;
  if (t->nextStart == Word_NoBookmark || !insideSection(t, a, b)) return Word_NoBookmark;
  int32_t s = t->marks[t->nextStart].start;
  return s >= a && s < b ? t->nextStart : Word_NoBookmark;
}

void bookmarkOpened(wordDocInfo *info, void *object, int32_t index) {
  if (info == nullptr || info->bookmarks == nullptr) return;
  WordBookmarks *t = info->bookmarks;
  if (t->nextStart == Word_NoBookmark) return;
  if (index >= 0 && index < t->count) t->marks[index].object = object;
  if (++t->nextStart > t->lastStart) t->nextStart = t->lastStart = Word_NoBookmark;
}

void bookmarkClosed(wordDocInfo *info) {
  if (info == nullptr || info->bookmarks == nullptr) return;
  WordBookmarks *t = info->bookmarks;
  if (t->nextEnd == Word_NoBookmark) return;
  if (++t->nextEnd > t->lastEnd) t->nextEnd = t->lastEnd = Word_NoBookmark;
}

// Takes ends after a and up to b: for 10 to 20 an end at 20 counts, one at 10 stops the search.
// Ends of bookmarks opened on another object are consumed on the way, while a match stays next
// until bookmarkClosed is called.
int32_t bookmarkEndsInRange(wordDocInfo *info, void *object, int32_t a, int32_t b) {
  if (info == nullptr || info->bookmarks == nullptr) return Word_NoBookmark;
  WordBookmarks *t = info->bookmarks;
  while (t->nextEnd != Word_NoBookmark && insideSection(t, a, b)) {
    int32_t e = t->ends[t->nextEnd].end;
    if (e == a || e > b) return Word_NoBookmark;
    int32_t index = t->ends[t->nextEnd].index;
    if (t->marks[index].object == object) return index;
    bookmarkClosed(info);
  }
  return Word_NoBookmark;
}

// The name is zero-terminated and still owned by the table, so it must not be freed or kept beyond
// finaliseBookmarksTable.
const uint16_t *bookmarkGetAnchor(wordDocInfo *info, int32_t index) {
  if (info == nullptr || info->bookmarks == nullptr || index < 0 || index >= info->bookmarks->count)
    return nullptr;
  return info->bookmarks->marks[index].name;
}
