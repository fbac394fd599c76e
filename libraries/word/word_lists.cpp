// Numbered and bulleted lists of a .doc file.
#include "libraries/word/word_lists.h"

#include <string.h>

#include "libraries/layout/number.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/styles/edr_style_ids.h"

namespace {

// A bounded reader over bytes read from the file.
struct Cursor {
  const uint8_t *at;
  uint32_t left;
  // A request larger than what is left fails and moves nothing. On success *out points into the
  // buffer itself, so it must not be used after that buffer is freed.
  bool take(uint32_t n, const uint8_t **out) {
    if (n > left) return false;
    *out = at;
    at += n;
    left -= n;
    return true;
  }
};

// Creates the struct zeroed on first use and returns null when that fails. The destroy functions
// free the arrays inside it but leave the struct itself in info->lists.
WordLists *listsOf(wordDocInfo *info) {
  if (info->lists == nullptr) info->lists = (WordLists *)Pal_Mem_calloc(1, sizeof(WordLists));
  return info->lists;
}

// A property list kept with its 16-bit length first.
int keepGrpprl(const uint8_t *bytes, uint16_t n, uint8_t **out) {
  *out = nullptr;
  // Null together with result 0 means "no properties"; a failed allocation also leaves null but
  // returns 1, so callers must look at the result.
  if (n == 0) return 0;
  *out = (uint8_t *)Pal_Mem_malloc((size_t)n + 2);
  if (*out == nullptr) return 1;
  (*out)[0] = (uint8_t)n;
  (*out)[1] = (uint8_t)(n >> 8);
  // The length in front is stored low byte first, the order in which copyListLevel reads it back:
  // 300 becomes 44, 1.
  memcpy(*out + 2, bytes, n);
  return 0;
}

// One level definition: the fixed part, its paragraph and character lists
// and its number text. 3862 when the bytes end inside it.
int readLevel(Cursor *c, ListLevel **out) {
  *out = nullptr;
  const uint8_t *f = nullptr;
  if (!c->take(28, &f)) return Word_Err_ListTable;
  ListLevel *l = (ListLevel *)Pal_Mem_calloc(1, sizeof *l);
  if (l == nullptr) return 1;
  l->iStartAt = readInt32NoInc(f);
  l->nfc = f[4];
  l->flags = f[5] & 0x7F;
  memcpy(l->rgbxchNums, f + 6, 9);
  l->ixchFollow = f[15];
  l->dxaSpace = readInt32NoInc(f + 16);
  l->dxaIndent = readInt32NoInc(f + 20);
  // The character count comes first here, but behind the fixed part the paragraph list precedes
  // the character list. The reads below therefore have to run papx, chpx, text length, text.
  l->cbGrpprlChpx = f[24];
  l->cbGrpprlPapx = f[25];
  const uint8_t *papx = nullptr, *chpx = nullptr, *count = nullptr, *text = nullptr;
  int err = 0;
  if (!c->take(l->cbGrpprlPapx, &papx) || !c->take(l->cbGrpprlChpx, &chpx) || !c->take(2, &count)) {
    err = Word_Err_ListTable;
  } else {
    // This counts 16-bit units, not bytes: a length of 5 takes 10 bytes from the cursor.
    l->textLength = readUint16NoInc(count);
    if (!c->take(2u * l->textLength, &text)) err = 1; // a text past the list data
  }
  // The cursor's pointers lead into the table buffer, which createLevelList and createLfoList free
  // once reading is done, so the level needs copies of its own.
  if (err == 0) err = keepGrpprl(papx, l->cbGrpprlPapx, &l->grpprlPapx);
  if (err == 0) err = keepGrpprl(chpx, l->cbGrpprlChpx, &l->grpprlChpx);
  if (err == 0 && l->textLength != 0) {
    l->text = (uint16_t *)Pal_Mem_malloc(2u * l->textLength);
    if (l->text == nullptr) err = 1;
    else
      for (uint32_t i = 0; i < l->textLength; i++) l->text[i] = readUint16NoInc(text + 2 * i);
  }
  // The level was allocated zeroed, so whatever has not been filled yet is still null and the
  // half-built level can be destroyed like a complete one.
  if (err != 0) {
    destroyListLevel(l);
    return err;
  }
  *out = l;
  return 0;
}

// Gives the four fixed lists the lsids 1 to 4, which createLfoList repeats in its four overrides.
// Override number n thus leads to list index n - 1, and getListAndLevel depends on that when it
// uses w->lists[2] for override 3.
void word6Lists(WordLists *w) {
  for (int32_t i = 0; i < 4; i++) {
    LevelListEntry *e = &w->lists[i];
    e->lsid = i + 1;
    e->tplc = ~(i + 1);
    for (int k = 0; k < 9; k++) e->rgistd[k] = 4095;
  }
}

// A level starting at 1 without text or property lists; convertAnldToLvlf fills it in once a
// paragraph brings its own numbering.
int newLevel(ListLevel **out) {
  *out = (ListLevel *)Pal_Mem_calloc(1, sizeof(ListLevel));
  if (*out == nullptr) return 1;
  (*out)->iStartAt = 1;
  (*out)->flags = ListLevel_fWord6;
  return 0;
}

} // namespace

void destroyListLevel(ListLevel *level) {
  if (level == nullptr) return;
  Pal_Mem_free(level->grpprlChpx);
  Pal_Mem_free(level->grpprlPapx);
  Pal_Mem_free(level->text);
  Pal_Mem_free(level);
}

// A deep copy that shares no buffer with the source. A null level gives a null copy and result 0.
int copyListLevel(const ListLevel *level, ListLevel **copy) {
  *copy = nullptr;
  if (level == nullptr) return 0;
  ListLevel *l = (ListLevel *)Pal_Mem_malloc(sizeof *l);
  if (l == nullptr) return 1;
  *l = *level;
  // The struct assignment also copied the source's pointers. They must be cleared before anything
  // can fail, or destroyListLevel would free buffers that still belong to the source.
  l->grpprlChpx = l->grpprlPapx = nullptr;
  l->text = nullptr;
  int err = 0;
  // The first two bytes are the stored length and not part of the properties, so the copy starts
  // behind them and keepGrpprl writes a new prefix.
  if (level->grpprlChpx != nullptr) err = keepGrpprl(level->grpprlChpx + 2, readUint16NoInc(level->grpprlChpx), &l->grpprlChpx);
  if (err == 0 && level->grpprlPapx != nullptr)
    err = keepGrpprl(level->grpprlPapx + 2, readUint16NoInc(level->grpprlPapx), &l->grpprlPapx);
  if (err == 0 && level->text != nullptr) {
    l->text = (uint16_t *)Pal_Mem_malloc(2u * level->textLength);
    if (l->text == nullptr) err = 1;
    else memcpy(l->text, level->text, 2u * level->textLength);
  }
  if (err != 0) {
    destroyListLevel(l);
    return err;
  }
  *copy = l;
  return 0;
}

// Frees the levels each list owns. The override pointers of a list are borrowed from w->lfos and
// are left to destroyLfoList. Clearing the array and its count lets this run again without effect.
void destroyLevelList(wordDocInfo *info) {
  WordLists *w = info->lists;
  if (w == nullptr) return;
  for (int32_t i = 0; i < w->listCount; i++)
    for (ListLevel *l : w->lists[i].levels) destroyListLevel(l);
  Pal_Mem_free(w->lists);
  w->lists = nullptr;
  w->listCount = 0;
}

// LevelListEntry::override points into this array, so those pointers must not be followed once it
// has been freed.
void destroyLfoList(wordDocInfo *info) {
  WordLists *w = info->lists;
  if (w == nullptr) return;
  for (int32_t i = 0; i < w->lfoCount; i++)
    for (LfoLevelOverride &o : w->lfos[i].overrides) destroyListLevel(o.level);
  Pal_Mem_free(w->lfos);
  w->lfos = nullptr;
  w->lfoCount = 0;
}

int createLevelList(wordDocInfo *info) {
  WordLists *w = listsOf(info);
  if (w == nullptr) return 1;
  if (info->fib.wIdent == Word_Ident6) {
    w->lists = (LevelListEntry *)Pal_Mem_calloc(4, sizeof(LevelListEntry));
    if (w->lists == nullptr) return 1;
    // The count is set before the levels are made, so that destroyLevelList reaches the ones
    // already created if a later one fails; slots not yet filled are null.
    w->listCount = 4;
    word6Lists(w);
    for (int32_t i = 0; i < 4; i++)
      for (int k = 0; k < 9; k++)
        if (newLevel(&w->lists[i].levels[k]) != 0) {
          destroyLevelList(info);
          return 1;
        }
    for (int32_t i = 0; i < 4; i++) resetListNumbering(i, info);
    return 0;
  }
  WordFcLcb lst = info->fib.pair[WordFib_PlcfLst], lfo = info->fib.pair[WordFib_PlfLfo];
  // A Word 97 file without a list table is not an error: the result is 0 and there are no lists.
  if (info->fib.wIdent != Word_Ident8 || lst.lcb == 0) return 0;
  // The table and the level definitions behind it reach up to the
  // override table.
  if (lfo.fc <= lst.fc || lfo.fc - lst.fc < lst.lcb) return Word_Err_ListTable;
  uint8_t *bytes = nullptr;
  // lst.lcb covers the table alone, so the read runs on to the override table. With lst.fc 1000,
  // lst.lcb 58 and lfo.fc 1500, 500 bytes are read: a count and two 28-byte records in the first
  // 58, level definitions in the other 442.
  int err = MSWord_readTable(info->tableStream, lst.fc, lfo.fc - lst.fc, &bytes);
  if (err != 0) return err;
  uint32_t length = lfo.fc - lst.fc;
  uint32_t count = length >= 2 ? readUint16NoInc(bytes) : 0;
  // The length test has to come first, because length - 2 would wrap around for a shorter buffer.
  if (length < 2 || (uint64_t)28 * count > length - 2) err = Word_Err_ListTable;
  if (err == 0 && count != 0) {
    w->lists = (LevelListEntry *)Pal_Mem_calloc(count, sizeof(LevelListEntry));
    if (w->lists == nullptr) err = 1;
  }
  if (err == 0) {
    // Set before the levels are read, so that the cleanup below also frees the levels of a table
    // that breaks off halfway.
    w->listCount = (int32_t)count;
    for (uint32_t i = 0; i < count; i++) {
      const uint8_t *f = bytes + 2 + 28 * (size_t)i;
      LevelListEntry *e = &w->lists[i];
      e->lsid = readInt32NoInc(f);
      e->tplc = readInt32NoInc(f + 4);
      for (int k = 0; k < 9; k++) e->rgistd[k] = readUint16NoInc(f + 8 + 2 * k);
      e->flags = f[26] & 3;
    }
    // The subtraction cannot wrap, since the span was checked above to be at least lst.lcb long.
    Cursor c = {bytes + lst.lcb, length - lst.lcb};
    for (uint32_t i = 0; i < count && err == 0; i++) {
      // A simple list stores one level definition and others nine. Reading the wrong number would
      // put the cursor out of step for every list that follows.
      int levels = (w->lists[i].flags & 1) ? 1 : 9;
      for (int k = 0; k < levels && err == 0; k++) err = readLevel(&c, &w->lists[i].levels[k]);
    }
  }
  Pal_Mem_free(bytes);
  if (err != 0) {
    destroyLevelList(info);
    return err;
  }
  // The counters can be set only now, because each one takes its start value from the level
  // definition just read.
  for (int32_t i = 0; i < w->listCount; i++) resetListNumbering(i, info);
  return 0;
}

int createLfoList(wordDocInfo *info) {
  WordLists *w = listsOf(info);
  if (w == nullptr) return 1;
  if (info->fib.wIdent == Word_Ident6) {
    w->lfos = (LfoEntry *)Pal_Mem_calloc(4, sizeof(LfoEntry));
    if (w->lfos == nullptr) return 1;
    w->lfoCount = 4;
    for (int32_t i = 0; i < 4; i++) w->lfos[i].lsid = i + 1;
    return 0;
  }
  WordFcLcb where = info->fib.pair[WordFib_PlfLfo];
  if (info->fib.wIdent != Word_Ident8 || where.lcb == 0) return 0;
  uint8_t *bytes = nullptr;
  int err = MSWord_readTable(info->tableStream, where.fc, where.lcb, &bytes);
  if (err != 0) return err;
  Cursor c = {bytes, where.lcb};
  const uint8_t *p = nullptr;
  uint32_t count = 0;
  if (!c.take(4, &p)) err = Word_Err_NotFound;
  else count = readUint32NoInc(p);
  // The product is formed in 64 bits because count is any 32-bit value from the file; in 32 bits a
  // huge count could wrap and pass. A count that passes also fits lfoCount.
  if (err == 0 && (uint64_t)count * 16 > c.left) err = Word_Err_NotFound;
  if (err == 0 && count != 0) {
    w->lfos = (LfoEntry *)Pal_Mem_calloc(count, sizeof(LfoEntry));
    if (w->lfos == nullptr) err = 1;
  }
  if (err == 0) {
    w->lfoCount = (int32_t)count;
    for (uint32_t i = 0; i < count; i++) {
      // The result needs no check, as the size test above already covers all count records.
      c.take(16, &p);
      w->lfos[i].lsid = readInt32NoInc(p);
      w->lfos[i].clfolvl = p[12] > 9 ? 0 : p[12];
    }
    // Files of later versions put a 4-byte marker (all ones) before each
    // override's records; it is recognised and skipped.
    int marked = c.left >= 4 && readUint32NoInc(c.at) == 0xFFFFFFFFu;
    // The fixed records come first for all overrides; the level records follow in the same order,
    // clfolvl of them for each.
    for (uint32_t i = 0; i < count && err == 0; i++) {
      if (marked && !c.take(4, &p)) break;
      for (int k = 0; k < w->lfos[i].clfolvl && err == 0; k++) {
        if (!c.take(8, &p)) {
          err = Word_Err_NotFound;
          break;
        }
        // Records are stored in file order, not by level. The level they apply to is in the low
        // four bits of flags, and MSWord_listNumber sorts them out.
        LfoLevelOverride *o = &w->lfos[i].overrides[k];
        o->iStartAt = readInt32NoInc(p);
        o->flags = p[4] & 0x3F;
        // This bit says that a complete level definition follows the 8-byte record. It has to be
        // read even if unused, because the next record begins behind it.
        if (o->flags & 0x20) {
          err = readLevel(&c, &o->level);
          // A level that breaks off is reported with this table's own error code; other codes pass
          // through unchanged.
          if (err == Word_Err_ListTable) err = Word_Err_NotFound;
        }
      }
    }
  }
  Pal_Mem_free(bytes);
  if (err != 0) destroyLfoList(info);
  return err;
}

// The level lists stay in place when reading the overrides fails, so the caller still has to
// destroy them.
int buildLists(wordDocInfo *info) {
  int err = createLevelList(info);
  if (err == 0) err = createLfoList(info);
  return err;
}

int getListLevelIndex(int32_t lsid, int32_t *index, wordDocInfo *info) {
  *index = -1;
  WordLists *w = info->lists;
  if (w == nullptr) return Word_Err_NoSuchList;
  // If two lists carry the same lsid, the first one is found.
  for (int32_t i = 0; i < w->listCount; i++)
    if (w->lists[i].lsid == lsid) {
      *index = i;
      return 0;
    }
  return Word_Err_NoSuchList;
}

int resetListLevelNumbering(int32_t list, int level, wordDocInfo *info) {
  WordLists *w = info->lists;
  if (w == nullptr || list < 0 || list >= w->listCount) return Word_Err_BadListIndex;
  if (level < 0 || level > 8) return 0;
  LevelListEntry *e = &w->lists[list];
  if (e->levels[level] == nullptr) return 0;
  // The pair means "this number is due next". With shown at 0 the next paragraph takes the start
  // value itself instead of adding one.
  e->numbers[level] = e->levels[level]->iStartAt;
  e->shown[level] = 0;
  // Forgetting the override makes its start value apply afresh the next time MSWord_listNumber
  // meets it.
  e->override[level] = nullptr;
  return 0;
}

int resetListNumbering(int32_t list, wordDocInfo *info) {
  WordLists *w = info->lists;
  if (w == nullptr || list < 0 || list >= w->listCount) return Word_Err_BadListIndex;
  int levels = (w->lists[list].flags & 1) ? 1 : 9;
  for (int k = 0; k < levels; k++) resetListLevelNumbering(list, k, info);
  return 0;
}

int getListLevelNumberText(int32_t number, int nfc, uint16_t **text) {
  *text = nullptr;
  int32_t style = Edr_StyleV_Decimal, wrap = 0;
  switch (nfc) {
  case 1: style = Edr_StyleV_UpperRoman, wrap = 32767; break;
  case 2: style = Edr_StyleV_LowerRoman, wrap = 32767; break;
  case 3: style = Edr_StyleV_UpperAlpha, wrap = 780; break;
  case 4: style = Edr_StyleV_LowerAlpha, wrap = 780; break;
  default: break;
  }
  // Brings numbers beyond the format's range back to its beginning: for letters 780 stays as it
  // is, while 781 becomes 781 % 781 + 1 = 1.
  if (wrap != 0 && number >= wrap + 1) number = number % (wrap + 1) + 1;
  // The first call, without a buffer, gives the length and the second one writes the text.
  int32_t n = Number_num2string(number, style, nullptr);
  *text = (uint16_t *)Pal_Mem_malloc(((size_t)n + 1) * 2);
  if (*text == nullptr) return 1;
  Number_num2string(number, style, *text);
  (*text)[n] = 0;
  return 0;
}

/* ---- Word 6 numbering ------------------------------------------------------------------- */

int convertAnldToLvlf(const WordANLD *anld, int lfo, int level, wordDocInfo *info) {
  WordLists *w = info->lists;
  if (w == nullptr || lfo < 1 || lfo > w->lfoCount || level < 0 || level > 8) return Word_Err_NoSuchList;
  int32_t index = -1;
  int err = getListLevelIndex(w->lfos[lfo - 1].lsid, &index, info);
  if (err != 0) return err;
  ListLevel *l = w->lists[index].levels[level];
  if (l == nullptr) return 0;
  // The level is rebuilt in place, so pointers to its old property lists, such as those handed out
  // by MSWord_listNumber, end here.
  Pal_Mem_free(l->grpprlChpx);
  Pal_Mem_free(l->grpprlPapx);
  Pal_Mem_free(l->text);
  l->grpprlChpx = l->grpprlPapx = nullptr;
  l->text = nullptr;
  l->textLength = 0;
  l->cbGrpprlChpx = l->cbGrpprlPapx = 0;
  l->iStartAt = anld->iStartAt;
  l->nfc = anld->nfc;
  // For example, flags1 = 0x16 with flags2 = 0 gives jc 2 and fPrev 1, so the level's flags become
  // 2 | 16 | 64 = 82; bit 0x10 is left for the first toggle below.
  uint8_t jc = anld->flags1 & 3, fPrev = (anld->flags1 >> 2) & 1, fPrevSpace = (anld->flags2 >> 2) & 1;
  l->flags = (uint8_t)(jc | (fPrev ? ListLevel_fPrev : 0) | (fPrevSpace ? ListLevel_fPrevSpace : 0) | ListLevel_fWord6);
  l->dxaSpace = anld->dxaSpace;
  l->dxaIndent = anld->dxaIndent;
  // The character settings as a property list.
  int word97 = info->fib.wIdent == Word_Ident8;
  // The longest case is Word 97: five toggles of 3 bytes, two colour and underline entries of 3,
  // font and size of 4 each, 29 bytes in all. Recount when adding a property.
  uint8_t list[40];
  uint32_t n = 0;
  // set says whether the record specifies the property and value whether it is on. A set toggle
  // with value 0 must be written too, since it switches the property off.
  struct Toggle {
    uint8_t set, value;
    uint16_t sprm97;
    uint8_t sprm6;
  } toggles[] = {{(uint8_t)(anld->flags1 & 0x10), (uint8_t)((anld->flags2 >> 3) & 1), 0x0835, 85},
                 {(uint8_t)(anld->flags1 & 0x20), (uint8_t)((anld->flags2 >> 4) & 1), 0x0836, 86},
                 {(uint8_t)(anld->flags1 & 0x40), (uint8_t)((anld->flags2 >> 5) & 1), 0x083A, 90},
                 {(uint8_t)(anld->flags1 & 0x80), (uint8_t)((anld->flags2 >> 6) & 1), 0x083B, 91},
                 {(uint8_t)(anld->flags2 & 0x01), (uint8_t)((anld->flags2 >> 7) & 1), 0x0837, 87}};
  auto op = [&](uint16_t sprm97, uint8_t sprm6) {
    if (word97) {
      list[n++] = (uint8_t)sprm97;
      list[n++] = (uint8_t)(sprm97 >> 8);
    } else {
      list[n++] = sprm6;
    }
  };
  for (const Toggle &t : toggles)
    if (t.set) {
      op(t.sprm97, t.sprm6);
      list[n++] = t.value;
    }
  if (anld->flags2 & 0x02) {
    op(0x2A3E, 94);
    // One byte holds two settings, the low three bits and the high five: 49 gives 1 here and 6
    // below.
    list[n++] = anld->kulIco & 7;
  }
  op(0x2A42, 98);
  list[n++] = anld->kulIco >> 3;
  if (anld->ftc != 0xFFFF && (word97 || (int16_t)anld->ftc >= 0)) {
    op(0x4A3D, 93);
    list[n++] = (uint8_t)anld->ftc;
    list[n++] = (uint8_t)(anld->ftc >> 8);
  }
  if (anld->hps != 0) {
    op(0x4A43, 99);
    list[n++] = (uint8_t)anld->hps;
    list[n++] = (uint8_t)(anld->hps >> 8);
  }
  err = keepGrpprl(list, (uint16_t)n, &l->grpprlChpx);
  if (err != 0) return err;
  l->cbGrpprlChpx = (uint16_t)n;
  // The number text: the previous level's, the text before, this level's
  // placeholder, the text after.
  uint16_t text[96];
  // At most 32 units come from the previous level, 32 from rgxch over both loops and one is the
  // placeholder, so t stays within 65.
  uint32_t t = 0;
  memset(l->rgbxchNums, 0, 9);
  int slot = 0;
  ListLevel *previous = level > 0 ? w->lists[index].levels[level - 1] : nullptr;
  if (fPrev && previous != nullptr) {
    // The previous text goes to the very front, so its placeholder positions can be taken over
    // unchanged. Positions behind the 32-unit cut are dropped.
    for (uint32_t i = 0; i < previous->textLength && i < 32; i++) text[t++] = previous->text[i];
    for (int k = 0; k < 9 && previous->rgbxchNums[k] != 0 && previous->rgbxchNums[k] <= t; k++)
      l->rgbxchNums[slot++] = previous->rgbxchNums[k];
  }
  uint32_t before = anld->cxchTextBefore > 32 ? 32 : anld->cxchTextBefore;
  uint32_t after = anld->cxchTextAfter > 32 ? 32 : anld->cxchTextAfter;
  for (uint32_t i = 0; i < before; i++) text[t++] = anld->rgxch[i];
  if (lfo != 4 && anld->nfc != 255 && slot < 9) {
    // A placeholder is a unit holding the level's index, and rgbxchNums holds its position counted
    // from 1. Behind a previous text of two units, level 1 is written at text[2] and recorded as
    // position 3.
    text[t++] = (uint16_t)level;
    l->rgbxchNums[slot++] = (uint8_t)t;
  }
  for (uint32_t i = before; i < after; i++) text[t++] = anld->rgxch[i];
  if (t != 0) {
    l->text = (uint16_t *)Pal_Mem_malloc(2u * t);
    if (l->text == nullptr) {
      Pal_Mem_free(l->grpprlChpx);
      l->grpprlChpx = nullptr;
      return 1;
    }
    memcpy(l->text, text, 2u * t);
    l->textLength = (uint16_t)t;
  }
  return 0;
}

/* ---- numbers of paragraphs -------------------------------------------------------------- */

int getListAndLevel(const WordPAP *pap, wordDocInfo *info, int *ilfo, int *ilvl) {
  *ilfo = 0xFFFF;
  *ilvl = 0;
  if (info->fib.wIdent == Word_Ident8) {
    if (pap->ilfo <= 0 || pap->ilvl == 255) return 0;
    *ilfo = pap->ilfo;
    *ilvl = pap->ilvl < 9 ? pap->ilvl : 0;
    return 0;
  }
  if (info->fib.wIdent != Word_Ident6) return Word_Err_NotWordFile;
  // In a Word 6 file this value selects a kind of numbering: 1 to 9 are levels, 10 and 11 use the
  // first level of lists 3 and 4, anything else means no number.
  int n = pap->ilvl;
  if (n == 0 || n > 11) return 0;
  WordLists *w = info->lists;
  if (w == nullptr || w->listCount < 4) return 0;
  const WordStyle *style = MSWord_paraStyle(info, pap->istd);
  int heading = style != nullptr && style->sti >= 1 && style->sti <= 9;
  if (n <= 9) {
    *ilvl = n - 1;
    *ilfo = 2;
    if (heading) {
      *ilfo = 1;
      // Asking for the list has a side effect here: the level is rewritten from this paragraph's
      // own numbering record. Call it for the paragraph about to be numbered.
      return convertAnldToLvlf(&pap->anld, 1, n - 1, info);
    }
    return 0;
  }
  *ilvl = 0;
  if (n == 10) {
    *ilfo = 3;
    ListLevel *old = nullptr;
    // The conversion frees the level's text in place, so the comparison below needs a copy made
    // beforehand. A changed format or text is taken as a new list and restarts the count; a
    // changed start value alone is not.
    int err = copyListLevel(w->lists[2].levels[0], &old);
    if (err == 0) err = convertAnldToLvlf(&pap->anld, 3, 0, info);
    const ListLevel *now = w->lists[2].levels[0];
    if (err == 0 && old != nullptr && now != nullptr &&
        (old->nfc != now->nfc || old->textLength != now->textLength ||
         (now->textLength != 0 && memcmp(old->text, now->text, 2u * now->textLength) != 0)))
      resetListLevelNumbering(2, 0, info);
    destroyListLevel(old);
    return err;
  }
  *ilfo = 4;
  return convertAnldToLvlf(&pap->anld, 4, 0, info);
}

// Advances shared counters, so call it once per paragraph and in document order. The property
// lists returned belong to the level and must not be freed by the caller.
int MSWord_listNumber(const WordPAP *pap, wordDocInfo *info, uint16_t **text, const uint8_t **grpprlChpx,
                      const uint8_t **grpprlPapx) {
  *text = nullptr;
  *grpprlChpx = *grpprlPapx = nullptr;
  WordLists *w = info->lists;
  if (w == nullptr || w->lfoCount == 0) return 0;
  int ilfo = 0, ilvl = 0;
  int err = getListAndLevel(pap, info, &ilfo, &ilvl);
  if (err != 0 || ilfo == 0xFFFF || ilfo < 1 || ilfo > w->lfoCount) return err;
  const LfoEntry *lfo = &w->lfos[ilfo - 1];
  int32_t index = -1;
  if (getListLevelIndex(lfo->lsid, &index, info) != 0) {
    // An override may name an lsid that no list has. An empty list is added for it, with levels
    // that are null, so a number appears only if the override brings its own level definition.
    LevelListEntry *grown = (LevelListEntry *)Pal_Mem_realloc(w->lists, ((size_t)w->listCount + 1) * sizeof *grown);
    if (grown == nullptr) return 1;
    // Growing may move the array, so pointers to its entries are taken after this point.
    w->lists = grown;
    index = w->listCount++;
    memset(&w->lists[index], 0, sizeof w->lists[index]);
    w->lists[index].lsid = lfo->lsid;
    for (uint16_t &s : w->lists[index].rgistd) s = 4095;
  }
  LevelListEntry *list = &w->lists[index];
  if ((list->flags & 1) && ilvl > 0) ilvl = 0; // a simple list has one level
  // Has to be read before the loop below clears it, as it tells whether the override was already
  // in force for the last paragraph.
  const LfoLevelOverride *remembered = list->override[ilvl];
  for (const LfoLevelOverride *&o : list->override) o = nullptr;
  for (int k = 0; k < lfo->clfolvl; k++) {
    int level = lfo->overrides[k].flags & 0x0F;
    if (level < 9) list->override[level] = &lfo->overrides[k];
  }
  const LfoLevelOverride *over = list->override[ilvl];
  const ListLevel *def = over != nullptr && (over->flags & 0x20) && over->level != nullptr ? over->level : list->levels[ilvl];
  if (def == nullptr) return 0;
  // Counting.
  if (over != nullptr && (over->flags & 0x10) && over != remembered) {
    // A start override takes effect when it comes into force; later paragraphs under the same
    // override count on from there.
    list->numbers[ilvl] = over->flags & 0x20 && over->level != nullptr ? over->level->iStartAt : over->iStartAt;
    list->shown[ilvl] = 0;
  } else if (list->shown[ilvl]) {
    // With a start of 1, the first paragraph finds shown at 0 and keeps 1; it sets shown, so the
    // second one arrives here and gets 2.
    list->numbers[ilvl]++;
    list->shown[ilvl] = 0;
  }
  // The text: the template with each placeholder replaced by its level's
  // number; placeholders naming no level, or out of place, stay literal.
  uint32_t room = (uint32_t)def->textLength + 2;
  // Reserves 64 units for each placeholder. The two extra units are for the character after the
  // number and the terminator, and the copy loop below stops short of them.
  for (int k = 0; k < 9 && def->rgbxchNums[k] != 0; k++) room += 64;
  uint16_t *out = (uint16_t *)Pal_Mem_malloc((size_t)room * 2);
  if (out == nullptr) return 1;
  uint32_t n = 0;
  for (uint32_t i = 0; i < def->textLength && err == 0; i++) {
    uint16_t c = def->text[i];
    int placeholder = 0;
    for (int k = 0; k < 9 && def->rgbxchNums[k] != 0; k++)
      if (def->rgbxchNums[k] == i + 1) placeholder = 1;
    if (!placeholder || c > 8) {
      out[n++] = c;
      continue;
    }
    // A placeholder for a deeper level than the paragraph's shows the paragraph's own level.
    int level = c > ilvl ? ilvl : c;
    const LfoLevelOverride *lo = list->override[level];
    const ListLevel *ld = lo != nullptr && (lo->flags & 0x20) && lo->level != nullptr ? lo->level : list->levels[level];
    if (ld == nullptr) {
      err = Word_Err_NoLevel;
      break;
    }
    // With fLegal, levels in Roman or letter format also appear as decimal numbers.
    int nfc = (def->flags & ListLevel_fLegal) ? 0 : ld->nfc;
    uint16_t *number = nullptr;
    err = getListLevelNumberText(list->numbers[level], nfc, &number);
    for (uint32_t k = 0; number != nullptr && number[k] != 0 && n + 2 < room; k++) out[n++] = number[k];
    Pal_Mem_free(number);
  }
  if (err != 0) {
    Pal_Mem_free(out);
    return err;
  }
  if (def->ixchFollow == 0) out[n++] = '\t';
  else if (def->ixchFollow == 1) out[n++] = ' ';
  out[n] = 0;
  // Deeper levels restart; this level and those above count as shown.
  for (int k = ilvl + 1; k < 9; k++) {
    const ListLevel *d = list->levels[k];
    if (d != nullptr && !(d->flags & ListLevel_fNoRestart)) {
      list->numbers[k] = d->iStartAt;
      list->shown[k] = 0;
    }
  }
  // Levels above count as used even if no paragraph showed them itself: when a list opens at level
  // 1 with "1.1", the next paragraph at level 0 becomes 2.
  for (int k = 0; k <= ilvl; k++) list->shown[k] = 1;
  *text = out;
  *grpprlChpx = def->grpprlChpx;
  *grpprlPapx = def->grpprlPapx;
  return 0;
}

// Clearing shown makes the next MSWord_listNumber call at this level skip its increment. For a
// Word 6 file, getListAndLevel may also rewrite the level here.
int MSWord_Paragraph_reuseLastNumbering(const WordPAP *pap, wordDocInfo *info) {
  int ilfo = 0, ilvl = 0;
  int err = getListAndLevel(pap, info, &ilfo, &ilvl);
  WordLists *w = info->lists;
  if (err != 0 || w == nullptr || ilfo < 1 || ilfo > w->lfoCount) return err;
  int32_t index = -1;
  if (getListLevelIndex(w->lfos[ilfo - 1].lsid, &index, info) != 0) return 0;
  w->lists[index].shown[ilvl] = 0;
  return 0;
}
