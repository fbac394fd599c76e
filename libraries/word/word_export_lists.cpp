// The portable list objects: one level (Export_Lvl) and one list
// (Export_Lst), with their file forms.
#include <string.h>

#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/word/word_lists.h"

namespace {

// Null or empty input gives a null copy and success, so callers must look at the return value, not
// the pointer, to detect failed allocation (1).
int dup(const void *from, size_t bytes, void **to) {
  *to = nullptr;
  if (from == nullptr || bytes == 0) return 0;
  *to = Pal_Mem_malloc(bytes);
  if (*to == nullptr) return 1;
  memcpy(*to, from, bytes);
  return 0;
}

// The bit argument is a mask, not a position: with mask 4, flags 0x01 become 0x05 when set and go
// back to 0x01 when cleared.
void setBit(uint8_t *flags, uint8_t bit, int on) { *flags = on ? (uint8_t)(*flags | bit) : (uint8_t)(*flags & ~bit); }

void put16(uint8_t *b, uint32_t v) {
  b[0] = (uint8_t)v;
  b[1] = (uint8_t)(v >> 8);
}

// Low byte first whatever the host's byte order: 0x12345678 is written as 78 56 34 12.
void put32(uint8_t *b, uint32_t v) {
  put16(b, v);
  put16(b + 2, v >> 16);
}

// Prints full rows of eight, then the remainder on one last line; the 28 bytes of a packed list
// give three rows and a line of four.
void dumpBytes(const uint8_t *bytes, uint32_t n) {
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8)
    Debug_printf("[%#02x][%#02x][%#02x][%#02x][%#02x][%#02x][%#02x][%#02x]\n", bytes[i], bytes[i + 1], bytes[i + 2],
                     bytes[i + 3], bytes[i + 4], bytes[i + 5], bytes[i + 6], bytes[i + 7]);
  for (; i < n; i++) Debug_printf("[%#02x]", bytes[i]);
  Debug_printf("\n");
}

} // namespace

int Export_Lvl_create(Export_Lvl **out) {
  *out = (Export_Lvl *)Pal_Mem_calloc(1, sizeof(Export_Lvl));
  return *out == nullptr ? 1 : 0;
}

// Also used on half-filled levels, so every owned pointer must be either null or a real allocation
// by the time this can run.
void Export_Lvl_destroy(Export_Lvl *l) {
  if (l == nullptr) return;
  Pal_Mem_free(l->grpprlPapx);
  Pal_Mem_free(l->grpprlChpx);
  Pal_Mem_free(l->xst);
  Pal_Mem_free(l);
}

int Export_Lvl_copy(const Export_Lvl *l, Export_Lvl **copy) {
  *copy = nullptr;
  if (l == nullptr) return 0;
  Export_Lvl *c = (Export_Lvl *)Pal_Mem_malloc(sizeof *c);
  if (c == nullptr) return 1;
  *c = *l;
  // The structure assignment has just copied the source's pointers too. They are cleared before
  // anything can fail, or the cleanup below would free buffers that still belong to the source.
  c->grpprlPapx = c->grpprlChpx = nullptr;
  c->xst = nullptr;
  int err = dup(l->grpprlPapx, l->cbGrpprlPapx, (void **)&c->grpprlPapx);
  if (err == 0) err = dup(l->grpprlChpx, l->cbGrpprlChpx, (void **)&c->grpprlChpx);
  // cch counts 16-bit characters, hence twice as many bytes.
  if (err == 0) err = dup(l->xst, 2u * l->cch, (void **)&c->xst);
  if (err != 0) {
    Export_Lvl_destroy(c);
    return err;
  }
  *copy = c;
  return 0;
}

// Gives 0 for equal levels, 1 when they differ just in the start number, and 2 for a difference in
// numbering or formatting. Two nulls are equal; a null against a level gives 2.
int Export_Lvl_cmp(const Export_Lvl *a, const Export_Lvl *b) {
  if (a == nullptr || b == nullptr) return a == b ? 0 : 2;
  // The flag bits 16, 32 and 64 are left out of the comparison, as are dxaSpace and dxaIndent
  // further on.
  const uint8_t numbering = 0x0F; // jc, fLegal, fNoRestart
  // The lengths are compared first, so each memcmp below runs over buffers of the same size. The
  // tests for zero keep null buffers, which the setters store for empty data, away from memcmp.
  if (a->nfc != b->nfc || (a->flags & numbering) != (b->flags & numbering) || a->ixchFollow != b->ixchFollow ||
      a->cbGrpprlChpx != b->cbGrpprlChpx || a->cbGrpprlPapx != b->cbGrpprlPapx || a->cch != b->cch ||
      memcmp(a->rgbxchNums, b->rgbxchNums, 9) != 0 ||
      (a->cbGrpprlChpx != 0 && memcmp(a->grpprlChpx, b->grpprlChpx, a->cbGrpprlChpx) != 0) ||
      (a->cbGrpprlPapx != 0 && memcmp(a->grpprlPapx, b->grpprlPapx, a->cbGrpprlPapx) != 0) ||
      (a->cch != 0 && memcmp(a->xst, b->xst, 2u * a->cch) != 0))
    return 2;
  return a->iStartAt != b->iStartAt ? 1 : 0;
}

// Gives the level's file form in a new buffer that the caller frees with Pal_Mem_free. A null
// level succeeds with a null buffer and length 0.
int Export_Lvl_pack(const Export_Lvl *l, uint8_t **bytes, uint32_t *length) {
  *bytes = nullptr;
  *length = 0;
  if (l == nullptr) return 0;
  // 28 fixed bytes, two for the character count, then the variable parts. With 4 bytes of PAPX, 6
  // of CHPX and 3 characters this is 30 + 4 + 6 + 6 = 46.
  uint32_t n = 30u + l->cbGrpprlPapx + l->cbGrpprlChpx + 2u * l->cch;
  uint8_t *b = (uint8_t *)Pal_Mem_calloc(1, n);
  if (b == nullptr) return 1;
  put32(b, (uint32_t)l->iStartAt);
  b[4] = l->nfc;
  // The top flag bit has no setter here and is written as zero even if an exported level carried
  // it in.
  b[5] = l->flags & 0x7F;
  memcpy(b + 6, l->rgbxchNums, 9);
  b[15] = l->ixchFollow;
  put32(b + 16, (uint32_t)l->dxaSpace);
  put32(b + 20, (uint32_t)l->dxaIndent);
  // The two sizes go CHPX first, but the data that follows goes PAPX first; swapping either pair
  // would make a reader split the properties at the wrong place.
  b[24] = l->cbGrpprlChpx;
  b[25] = l->cbGrpprlPapx;
  put16(b + 26, l->reserved);
  uint32_t at = 28;
  if (l->cbGrpprlPapx != 0) memcpy(b + at, l->grpprlPapx, l->cbGrpprlPapx);
  at += l->cbGrpprlPapx;
  if (l->cbGrpprlChpx != 0) memcpy(b + at, l->grpprlChpx, l->cbGrpprlChpx);
  at += l->cbGrpprlChpx;
  // The text is stored as its character count followed by the characters, without a terminating
  // zero.
  put16(b + at, l->cch);
  for (uint32_t i = 0; i < l->cch; i++) put16(b + at + 2 + 2 * i, l->xst[i]);
  *bytes = b;
  *length = n;
  return 0;
}

void Export_Lvl_dump(const Export_Lvl *l) {
  uint8_t *bytes = nullptr;
  uint32_t n = 0;
  if (Export_Lvl_pack(l, &bytes, &n) == 0 && bytes != nullptr) dumpBytes(bytes, n);
  Pal_Mem_free(bytes);
}

void Export_Lvl_setIStartAt(Export_Lvl *l, int32_t v) { if (l) l->iStartAt = v; }
int32_t Export_Lvl_getIStartAt(const Export_Lvl *l) { return l ? l->iStartAt : 0; }
void Export_Lvl_setNfc(Export_Lvl *l, uint8_t v) { if (l) l->nfc = v; }
uint8_t Export_Lvl_getNfc(const Export_Lvl *l) { return l ? l->nfc : 0; }
// Replaces the two low bits and keeps the rest: flags 0x0D with a value of 2 become 0x0E.
void Export_Lvl_setJc(Export_Lvl *l, uint8_t v) { if (l) l->flags = (uint8_t)((l->flags & ~3) | (v & 3)); }
uint8_t Export_Lvl_getJc(const Export_Lvl *l) { return l ? (uint8_t)(l->flags & 3) : 0; }
void Export_Lvl_setFLegal(Export_Lvl *l, int on) { if (l) setBit(&l->flags, 4, on); }
void Export_Lvl_setFNoRestart(Export_Lvl *l, int on) { if (l) setBit(&l->flags, 8, on); }
void Export_Lvl_setFPrev(Export_Lvl *l, int on) { if (l) setBit(&l->flags, 16, on); }
void Export_Lvl_setFPrevSpace(Export_Lvl *l, int on) { if (l) setBit(&l->flags, 32, on); }
void Export_Lvl_setFWord6(Export_Lvl *l, int on) { if (l) setBit(&l->flags, 64, on); }
// Positions run from 1 to 9; others are ignored here and read as 0 by the getter.
void Export_Lvl_setRgbxchNums(Export_Lvl *l, int position, uint8_t v) {
  if (l && position >= 1 && position <= 9) l->rgbxchNums[position - 1] = v;
}
uint8_t Export_Lvl_getRgbxchNums(const Export_Lvl *l, int position) {
  return l && position >= 1 && position <= 9 ? l->rgbxchNums[position - 1] : 0;
}
void Export_Lvl_setIxchFollow(Export_Lvl *l, uint8_t v) { if (l) l->ixchFollow = v; }
uint8_t Export_Lvl_getIxchFollow(const Export_Lvl *l) { return l ? l->ixchFollow : 0; }
void Export_Lvl_setDxaSpace(Export_Lvl *l, int32_t v) { if (l) l->dxaSpace = v; }
void Export_Lvl_setDxaIndent(Export_Lvl *l, int32_t v) { if (l) l->dxaIndent = v; }

// The copy is made before the old text is freed, so a failed allocation leaves the level
// unchanged, and text may even point into the level's present text.
int Export_Lvl_setXst(Export_Lvl *l, const uint16_t *text, uint16_t count) {
  if (l == nullptr) return 0;
  void *copy = nullptr;
  if (dup(text, 2u * count, &copy) != 0) return 1;
  Pal_Mem_free(l->xst);
  l->xst = (uint16_t *)copy;
  // Null text with a non-zero count ends as count 0, which keeps the count and the pointer in step
  // for packing and comparing.
  l->cch = copy != nullptr ? count : 0;
  return 0;
}

// The text stays the level's: the pointer holds until the next Export_Lvl_setXst or the level's
// destruction. count must not be null.
const uint16_t *Export_Lvl_getXst(const Export_Lvl *l, uint16_t *count) {
  *count = l ? l->cch : 0;
  return l ? l->xst : nullptr;
}

// Takes the bare property bytes, without a length in front; the 8-bit count limits them to 255.
// Replacement works as in Export_Lvl_setXst.
int Export_Lvl_setGrpprlChpx(Export_Lvl *l, const uint8_t *bytes, uint8_t count) {
  if (l == nullptr) return 0;
  void *copy = nullptr;
  if (dup(bytes, count, &copy) != 0) return 1;
  Pal_Mem_free(l->grpprlChpx);
  l->grpprlChpx = (uint8_t *)copy;
  l->cbGrpprlChpx = copy != nullptr ? count : 0;
  return 0;
}

const uint8_t *Export_Lvl_getGrpprlChpx(const Export_Lvl *l, uint8_t *count) {
  *count = l ? l->cbGrpprlChpx : 0;
  return l ? l->grpprlChpx : nullptr;
}

int Export_Lvl_setGrpprlPapx(Export_Lvl *l, const uint8_t *bytes, uint8_t count) {
  if (l == nullptr) return 0;
  void *copy = nullptr;
  if (dup(bytes, count, &copy) != 0) return 1;
  Pal_Mem_free(l->grpprlPapx);
  l->grpprlPapx = (uint8_t *)copy;
  l->cbGrpprlPapx = copy != nullptr ? count : 0;
  return 0;
}

const uint8_t *Export_Lvl_getGrpprlPapx(const Export_Lvl *l, uint8_t *count) {
  *count = l ? l->cbGrpprlPapx : 0;
  return l ? l->grpprlPapx : nullptr;
}

int Export_Lst_create(Export_Lst **out) {
  Export_Lst *l = (Export_Lst *)Pal_Mem_calloc(1, sizeof(Export_Lst));
  *out = l;
  if (l == nullptr) return 1;
  l->flags = 1 | 16; // a simple list, marked new
  // calloc left these at 0, so the starting value has to be stored in each of the nine slots.
  for (uint16_t &s : l->rgistd) s = 4095;
  return 0;
}

// The list owns its levels, so level pointers obtained from Export_Lst_getLvl die with it.
void Export_Lst_destroy(Export_Lst *l) {
  if (l == nullptr) return;
  for (Export_Lvl *v : l->levels) Export_Lvl_destroy(v);
  Pal_Mem_free(l);
}

int Export_Lst_copy(const Export_Lst *l, Export_Lst **copy) {
  *copy = nullptr;
  if (l == nullptr) return 0;
  Export_Lst *c = (Export_Lst *)Pal_Mem_malloc(sizeof *c);
  if (c == nullptr) return 1;
  *c = *l;
  // Cleared for the same reason as in Export_Lvl_copy: if the fourth level fails to copy, the
  // cleanup frees the three new ones and none of the source's.
  for (Export_Lvl *&v : c->levels) v = nullptr;
  for (int i = 0; i < 9; i++) {
    int err = Export_Lvl_copy(l->levels[i], &c->levels[i]);
    if (err != 0) {
      Export_Lst_destroy(c);
      return err;
    }
  }
  *copy = c;
  return 0;
}

// Packs the fixed part alone: 4 + 4 + 18 + 1 + 1 = 28 bytes. The id and the levels are not in it;
// each level is packed by Export_Lvl_pack.
int Export_Lst_pack(const Export_Lst *l, uint8_t **bytes, uint32_t *length) {
  *bytes = nullptr;
  *length = 0;
  if (l == nullptr) return 0;
  uint8_t *b = (uint8_t *)Pal_Mem_calloc(1, 28);
  if (b == nullptr) return 1;
  put32(b, (uint32_t)l->lsid);
  put32(b + 4, (uint32_t)l->tplc);
  for (int i = 0; i < 9; i++) put16(b + 8 + 2 * i, l->rgistd[i]);
  b[26] = l->flags;
  b[27] = l->spare;
  *bytes = b;
  *length = 28;
  return 0;
}

void Export_Lst_dump(const Export_Lst *l) {
  uint8_t *bytes = nullptr;
  uint32_t n = 0;
  if (Export_Lst_pack(l, &bytes, &n) == 0 && bytes != nullptr) dumpBytes(bytes, n);
  Pal_Mem_free(bytes);
}

// Levels are numbered from 1. The result is still owned by the list, and is null for an empty slot
// as well as for a level out of range.
Export_Lvl *Export_Lst_getLvl(const Export_Lst *l, int level) {
  return l && level >= 1 && level <= 9 ? l->levels[level - 1] : nullptr;
}

// Takes ownership of value in every case, even when the list is null or the level out of range,
// where it is destroyed at once. The caller must not free it afterwards.
void Export_Lst_setLvl(Export_Lst *l, int level, Export_Lvl *value) {
  if (l == nullptr || level < 1 || level > 9) {
    Export_Lvl_destroy(value);
    return;
  }
  // Storing the level that is already in the slot must not free it.
  if (l->levels[level - 1] != value) Export_Lvl_destroy(l->levels[level - 1]);
  l->levels[level - 1] = value;
}

// Returns 1 when a level moved and 0 when nothing changed, which includes an empty source slot;
// the target then keeps its level.
int Export_Lst_moveLvl(Export_Lst *l, int from, int to) {
  if (l == nullptr || from < 1 || from > 9 || to < 1 || to > 9 || from == to || l->levels[from - 1] == nullptr) return 0;
  Export_Lvl_destroy(l->levels[to - 1]);
  l->levels[to - 1] = l->levels[from - 1];
  // Emptying the old slot leaves one owner; otherwise destroying the list would free the level
  // twice.
  l->levels[from - 1] = nullptr;
  return 1;
}

// The result counts from 1, so 0 can mean that the list is null or has no levels.
int Export_Lst_findFirstValidLevel(const Export_Lst *l) {
  for (int i = 0; l != nullptr && i < 9; i++)
    if (l->levels[i] != nullptr) return i + 1;
  return 0;
}

void Export_Lst_setId(Export_Lst *l, int32_t v) { if (l) l->id = v; }
int32_t Export_Lst_getId(const Export_Lst *l) { return l ? l->id : 0; }
void Export_Lst_setLsid(Export_Lst *l, int32_t v) { if (l) l->lsid = v; }
int32_t Export_Lst_getLsid(const Export_Lst *l) { return l ? l->lsid : 0; }
void Export_Lst_setTplc(Export_Lst *l, int32_t v) { if (l) l->tplc = v; }
int32_t Export_Lst_getTplc(const Export_Lst *l) { return l ? l->tplc : 0; }
void Export_Lst_setFSimpleList(Export_Lst *l, int on) { if (l) setBit(&l->flags, 1, on); }
int Export_Lst_getFSimpleList(const Export_Lst *l) { return l ? l->flags & 1 : 0; }
void Export_Lst_setFRestartHdn(Export_Lst *l, int on) { if (l) setBit(&l->flags, 2, on); }
int Export_Lst_getFRestartHdn(const Export_Lst *l) { return l ? (l->flags >> 1) & 1 : 0; }
void Export_Lst_setRgistd(Export_Lst *l, int position, uint16_t v) {
  if (l && position >= 1 && position <= 9) l->rgistd[position - 1] = v;
}
uint16_t Export_Lst_getRgistd(const Export_Lst *l, int position) {
  return l && position >= 1 && position <= 9 ? l->rgistd[position - 1] : 0;
}

// Here level counts from 0, unlike in the Export_Lst accessors, and a negative one takes all nine.
// Asking for level 2 fills just slot 3 of the new list. The list itself must not be null.
int MSWord_exportList(const LevelListEntry *list, int level, Export_Lst **out) {
  *out = nullptr;
  Export_Lst *l = nullptr;
  int err = Export_Lst_create(&l);
  if (err != 0) return err;
  l->lsid = list->lsid;
  l->tplc = list->tplc;
  // Overwrites the flags set at creation, so the "new" mark (16) is gone and the two low bits come
  // from the source.
  l->flags = list->flags & 3;
  memcpy(l->rgistd, list->rgistd, sizeof l->rgistd);
  for (int k = 0; k < 9 && err == 0; k++) {
    const ListLevel *from = list->levels[k];
    if (from == nullptr || (level >= 0 && k != level)) continue;
    Export_Lvl *v = nullptr;
    err = Export_Lvl_create(&v);
    if (err != 0) break;
    v->flags = from->flags;
    v->nfc = from->nfc;
    memcpy(v->rgbxchNums, from->rgbxchNums, 9);
    v->ixchFollow = from->ixchFollow;
    v->iStartAt = from->iStartAt;
    v->dxaSpace = from->dxaSpace;
    v->dxaIndent = from->dxaIndent;
    // The source's property block starts with its own 16-bit length, low byte first: 05 01 means
    // 261 bytes. The copy starts after those two bytes.
    uint16_t chpx = from->grpprlChpx != nullptr ? (uint16_t)(from->grpprlChpx[0] | from->grpprlChpx[1] << 8) : 0;
    uint16_t papx = from->grpprlPapx != nullptr ? (uint16_t)(from->grpprlPapx[0] | from->grpprlPapx[1] << 8) : 0;
    // The level keeps an 8-bit size, so longer blocks are cut to 255 bytes; a bare cast would turn
    // 261 into 5.
    err = Export_Lvl_setGrpprlChpx(v, chpx != 0 ? from->grpprlChpx + 2 : nullptr, (uint8_t)(chpx > 255 ? 255 : chpx));
    if (err == 0)
      err = Export_Lvl_setGrpprlPapx(v, papx != 0 ? from->grpprlPapx + 2 : nullptr, (uint8_t)(papx > 255 ? 255 : papx));
    if (err == 0) err = Export_Lvl_setXst(v, from->text, from->textLength);
    // Done even when a setter above failed: once the list holds the level, the cleanup after the
    // loop frees it too.
    Export_Lst_setLvl(l, k + 1, v);
  }
  if (err != 0) {
    Export_Lst_destroy(l);
    return err;
  }
  *out = l;
  return 0;
}
