// The modifier walk, the conversion tables, the application of stored lists
// and the character modifiers.
#include "libraries/word/word_sprm.h"

#include <string.h>

namespace {

// A run maps the bytes first to last, both included, to consecutive codes that start at code. With
// {5, 11, 0x2403}, byte 7 becomes 0x2405.
struct Run {
  int first, last;
  uint16_t code;
};

// Word 6/95 byte ranges and the first 16-bit code each maps to.
constexpr Run Word6Runs[] = {
    {2, 2, 0x4600},     {3, 3, 0xC601},     {4, 4, 0x2602},     {5, 11, 0x2403},
    {12, 12, 0xC63E},   {13, 13, 0x260A},   {14, 14, 0x240C},   {15, 15, 0xC60D},
    {16, 17, 0x840E},   {18, 18, 0x4610},   {19, 19, 0x8411},   {20, 20, 0x6412},
    {21, 22, 0xA413},   {23, 23, 0xC615},   {24, 25, 0x2416},   {26, 28, 0x8418},
    {29, 29, 0x261B},   {30, 36, 0x461C},   {37, 37, 0x2423},   {38, 42, 0x4424},
    {43, 43, 0x4629},   {44, 44, 0x242A},   {45, 47, 0x442B},   {48, 49, 0x842E},
    {50, 51, 0x2430},   {63, 63, 0xC7FE},   {64, 64, 0xA7FF},   {65, 67, 0x0800},
    {68, 68, 0xCA03},   {69, 69, 0x4804},   {70, 70, 0x6805},   {71, 71, 0x0806},
    {72, 72, 0x4807},   {73, 73, 0xEA08},   {74, 74, 0xCA09},   {75, 75, 0x080A},
    {77, 77, 0xCA0C},   {79, 79, 0xCBFB},   {80, 80, 0x4A30},   {81, 81, 0xCA31},
    {82, 83, 0x2A32},   {85, 92, 0x0835},   {93, 93, 0x4A3D},   {94, 94, 0x2A3E},
    {95, 95, 0xEA3F},   {96, 96, 0x8840},   {97, 97, 0x4A41},   {98, 98, 0x2A42},
    {99, 99, 0x4A43},   {100, 100, 0x2A44}, {101, 101, 0x4845}, {102, 102, 0x2A46},
    {103, 103, 0xCA47}, {104, 104, 0x2A48}, {105, 106, 0xCA49}, {107, 107, 0x484B},
    {108, 108, 0xCA4C}, {109, 109, 0x4A4D}, {110, 110, 0x484E}, {111, 112, 0xCBFC},
    {115, 116, 0xCBFE}, {117, 118, 0x0855}, {119, 119, 0x2E00}, {120, 120, 0xCE01},
    {121, 124, 0x4C02}, {131, 132, 0x3000}, {133, 133, 0xD202}, {136, 137, 0xF203},
    {138, 139, 0x3005}, {140, 141, 0x5007}, {142, 143, 0x3009}, {144, 144, 0x500B},
    {145, 145, 0x900C}, {146, 147, 0x300D}, {148, 149, 0xB00F}, {150, 153, 0x3011},
    {154, 154, 0x5015}, {155, 155, 0x9016}, {156, 157, 0xB017}, {158, 159, 0x3019},
    {160, 161, 0x501B}, {162, 163, 0x301D}, {164, 167, 0xB01F}, {168, 169, 0x9023},
    {170, 170, 0xB025}, {171, 171, 0x5026}, {179, 179, 0xD3FE}, {181, 181, 0xD3FF},
    {182, 182, 0x5400}, {183, 184, 0x9601}, {185, 186, 0x3403}, {187, 187, 0xD66F},
    {188, 188, 0xD606}, {189, 189, 0x9407}, {190, 190, 0xD66E}, {191, 191, 0xD609},
    {192, 192, 0x740A}, {193, 193, 0xD62F}, {194, 194, 0x7621}, {195, 195, 0x5622},
    {196, 196, 0x7623}, {197, 198, 0x5624}, {199, 199, 0xD626}, {200, 200, 0x7627},
};

// One-modifier piece indexes.
constexpr Run PrmRuns[] = {
    {4, 4, 0x2602},     {5, 11, 0x2403},    {12, 12, 0x260A},   {14, 14, 0x240C},
    {24, 25, 0x2416},   {29, 29, 0x261B},   {37, 37, 0x2423},   {44, 44, 0x242A},
    {50, 51, 0x2430},   {53, 58, 0x2433},   {61, 61, 0x243B},   {65, 67, 0x0800},
    {71, 71, 0x0806},   {75, 75, 0x080A},   {77, 77, 0x2A0C},   {78, 78, 0x0858},
    {79, 79, 0x2859},   {83, 83, 0x2A33},   {85, 92, 0x0835},   {94, 94, 0x2A3E},
    {98, 98, 0x2A42},   {100, 100, 0x2A44}, {102, 102, 0x2A46}, {104, 104, 0x2A48},
    {115, 115, 0x2A53}, {116, 118, 0x0854}, {119, 119, 0x2E00}, {120, 120, 0x2640},
};

// Unrolls the runs into a table of N entries during compilation. Entries outside the runs hold
// none, and a run reaching past N would fail to compile. The array sits in a struct because a
// function cannot return a bare array.
template <size_t N, size_t R>
constexpr auto expand(const Run (&runs)[R], uint32_t none) {
  struct Table {
    uint32_t v[N];
  } t{};
  for (size_t i = 0; i < N; i++) t.v[i] = none;
  for (const Run &r : runs)
    for (int b = r.first; b <= r.last; b++) t.v[b] = (uint32_t)(r.code + (b - r.first));
  return t;
}

// The two tables mark a gap differently: the walk tests for 0xFFFF, while MSWord_Sprm_applyPrm
// tests for 0. Keep each fill value in step with its test.
constexpr auto Word6Table = expand<256>(Word6Runs, 0xFFFF);
constexpr auto PrmTable = expand<128>(PrmRuns, 0);

} // namespace

const uint32_t word60Sprms[256] = {
#define E(i) Word6Table.v[i]
#define E8(i) E(i), E(i + 1), E(i + 2), E(i + 3), E(i + 4), E(i + 5), E(i + 6), E(i + 7)
#define E64(i) E8(i), E8(i + 8), E8(i + 16), E8(i + 24), E8(i + 32), E8(i + 40), E8(i + 48), E8(i + 56)
    E64(0), E64(64), E64(128), E64(192)
#undef E
#define E(i) PrmTable.v[i]
};
// E8 and E64 expand E where they are used, so redefining E is enough to make the same lists read
// from PrmTable.
const uint32_t rgsprmPrm[128] = {E64(0), E64(64)};
#undef E
#undef E8
#undef E64

// An index outside the table gives 0, the same answer as an index with no code, so callers need a
// single test.
uint16_t MSWord_Sprm_convertWord80Var1ToSprm(int index) {
  if (index < 0 || index >= 128) return 0;
  return (uint16_t)rgsprmPrm[index];
}

// Decodes one modifier at a time, works out its operand size and hands it to the handler. Damaged
// or truncated data ends the walk with 0, just as the normal end does, and the modifiers handled
// before that point stay applied. Errors come only from bad arguments or from the handler.
int MSWord_Sprm_traverseSprmInfo(const uint8_t *grpprl, int32_t length, int wIdent,
                                 MSWord_SprmHandler handler, void *context) {
  if (grpprl == nullptr || handler == nullptr) return 8;
  if (wIdent != Word_Ident6 && wIdent != Word_Ident8) return Word_Err_BadIdent;
  if (length <= 0) return 0;
  const uint8_t *p = grpprl, *end = grpprl + length;
  int word6 = wIdent == Word_Ident6;
  while (p < end) {
    uint16_t code;
    if (word6) {
      if (end - p < 2) return 0;
      uint32_t c = word60Sprms[*p];
      // The operand size depends on the code, so an unknown byte cannot be stepped over and the
      // walk has to end here.
      if (c == 0xFFFF) return 0;
      code = (uint16_t)c;
      p += 1;
    } else {
      if (end - p < 3) return 0;
      code = readUint16NoInc(p);
      p += 2;
    }
    // Bits 10 to 12 give the group and bits 13 to 15 the size class. For 0x4A43 that is group 2,
    // character, and class 2, a two-byte operand. Groups 1 to 5 are the ones convertUpxEntryEdr
    // sends on: paragraph, character, picture, section and table.
    int sgc = (code >> 10) & 7, spra = code >> 13;
    if (code == 0 || sgc < 1 || sgc > 5) return 0;
    int64_t size;
    switch (spra) {
    case 0: case 1: size = code == 0x2A33 ? 0 : 1; break;
    case 2: case 4: case 5: size = 2; break;
    case 3: size = 4; break;
    case 7: size = 3; break;
    default:
      // The remaining class has variable operands. Most codes carry a one-byte length, read in the
      // last branch, and the branches before it are the exceptions. A prefix is stepped over here,
      // so the handler's operand starts after it.
      if (code == 0xD605) {
        if (end - p < 1) return 0;
        p += 1;
        size = 24;
      } else if (code == 0xD606 || code == 0xD608 || code == 0xD66E) {
        if (end - p < 2) return 0;
        // The length of these codes has two bytes and counts one more than the operand: a stored
        // 30 means 29 bytes. A stored 0 would give -1 and ends the walk.
        size = (int64_t)readUint16NoInc(p) - 1;
        if (size < 0) return 0;
        p += 2;
      } else if (code == 0xD66F) {
        size = 12;
      } else if (word6 && (code == 0xD620 || code == 0xD626 || code == 0xD62F)) {
        // In Word 6/95 lists these codes have a fixed operand and no length byte. In the newer
        // form they fall through to the one-byte length.
        size = 5;
      } else if (code == 0xC615) {
        if (end - p < 1) return 0;
        // A length of 255 means that the size must be computed from the operand: a count n, n
        // entries of 4 bytes, a count m and m entries of 3 bytes. With n = 40 and m = 35 that is
        // 160 + 2 + 105 = 267 bytes. The check before reading m makes sure its byte lies in the
        // list.
        if (*p != 255) {
          size = *p;
          p += 1;
        } else {
          p += 1;
          if (end - p < 1) return 0;
          int64_t n = p[0];
          if (end - p < 1 + 4 * n + 1) return 0;
          int64_t m = p[1 + 4 * n];
          size = 4 * n + 2 + 3 * m;
        }
      } else {
        if (end - p < 1) return 0;
        size = *p;
        p += 1;
      }
      break;
    }
    // An operand running past the end is dropped whole, so the handler can rely on size bytes
    // being readable at operand.
    if (size > end - p) return 0;
    // The operand points into the list itself and is valid only as long as the list is.
    SprmInfo info = {p, code, (uint16_t)(code & 0x1FF), (uint8_t)((code >> 9) & 1), (uint8_t)sgc,
                     (uint8_t)spra, (uint32_t)size, 0};
    int stop = 0;
    int err = handler(&info, &stop, context);
    // Every nonzero result ends the walk, Word_Err_SprmUnhandled included. A handler that wants
    // unknown codes skipped must turn them into 0 itself, as convertUpxEntryEdr and
    // characterListHandler do. Setting stop ends the walk as a success.
    if (err != 0) return err;
    if (stop) return 0;
    p += size;
  }
  return 0;
}

// ---- applying lists.

const WordStyle *MSWord_paraStyle(const wordDocInfo *info, int istd) {
  // An index that is out of range or not built falls back to the default paragraph style, and
  // passing -1 asks for that default directly. The result points into the style table and is null
  // when the default is not built either.
  if (istd >= 0 && istd < info->styleCount && info->styles[istd].built) return &info->styles[istd];
  int d = info->defaultParaStyle;
  if (d >= 0 && d < info->styleCount && info->styles[d].built) return &info->styles[d];
  return nullptr;
}

// The same lookup with the default character style as the fallback.
const WordStyle *MSWord_charStyle(const wordDocInfo *info, int istd) {
  if (istd >= 0 && istd < info->styleCount && info->styles[istd].built) return &info->styles[istd];
  int d = info->defaultCharStyle;
  if (d >= 0 && d < info->styleCount && info->styles[d].built) return &info->styles[d];
  return nullptr;
}

int convertUpxEntryEdr(SprmInfo *sprm, int *stop, void *context) {
  (void)stop;
  WordUpxContext *c = (WordUpxContext *)context;
  int err = 0;
  // The list kind decides which groups may act: kinds 1 to 3 paragraph and table, 6 to 8 character
  // and picture, 11 and 12 section. Modifiers of other groups, or with a null target, are skipped
  // without an error, so one mixed list can be applied once for each kind of target.
  int paraKind = c->kind >= 1 && c->kind <= 3, charKind = c->kind >= 6 && c->kind <= 8;
  switch (sprm->sgc) {
  case 1:
    if (c->pap != nullptr && paraKind) err = MSWord_Sprm_ParagraphSprmPAP(sprm, c->pap, c->tap, c->info);
    break;
  case 2:
    if (c->chp != nullptr && charKind) err = MSWord_Sprm_CharacterSprmCHP(sprm, c->chp, c->info);
    break;
  case 3:
    if (c->pic != nullptr && charKind) err = MSWord_Sprm_PictureSprmPIC(sprm, c->pic, c->info);
    break;
  case 4:
    if (c->sep != nullptr && (c->kind == 11 || c->kind == 12))
      err = MSWord_Sprm_SectionSprmSEP(sprm, c->sep, c->info);
    break;
  case 5:
    // The table handler numbers the kinds from 0: style 0, paragraph entry 1, piece 2.
    if (c->tap != nullptr && paraKind) err = MSWord_Sprm_TableSprmTAP(sprm, c->tap, c->info, c->kind - 1);
    break;
  default: err = Word_Err_SprmGroup; break;
  }
  // Codes nobody handles must not stop the rest of the list. Word_Err_SprmShort and other errors
  // do pass through and end the walk.
  if (err == Word_Err_SprmGroup || err == Word_Err_SprmUnhandled) err = 0;
  return err;
}

int MSWord_Sprm_applyUpxListN(WordSEP *sep, WordPAP *pap, WordCHP *chp, WordTAP *tap, WordPIC *pic,
                              int kind, const uint8_t *list, uint32_t available, wordDocInfo *info) {
  if (list == nullptr) return 0;
  if (sep == nullptr && pap == nullptr && chp == nullptr && tap == nullptr && pic == nullptr) return 0;
  int64_t start, length;
  switch (kind) {
  case 1:
    if (available < 2) return 0;
    // The prefix also counts the two-byte style index that follows it. A prefix of 10 leaves 8
    // bytes of modifiers, starting at byte 4.
    length = (int64_t)readUint16NoInc(list) - 2;
    start = 4;
    break;
  case 2: {
    if (available < 1) return 0;
    // The count is in two-byte units. In the Word_Ident8 form a count of 0 means that the next
    // byte holds the real one. The units include the style index, so a count of 5 gives 2 bytes of
    // index and 8 of modifiers.
    int64_t count = list[0];
    start = 1;
    if (count == 0 && info->fib.wIdent == Word_Ident8) {
      if (available < 2) return 0;
      count = list[1];
      start = 2;
    }
    if (available < start + 2) return 0;
    int istd = readUint16NoInc(list + start);
    start += 2;
    length = 2 * count - 2;
    if (pap != nullptr) {
      // The whole PAP is replaced by the style's before any modifier is applied, so what the
      // caller had in it is lost, even when the entry has no modifiers. An index that is unusable,
      // or whose style has a pap.istd of 4095, takes the default paragraph style. If that is
      // missing too, pap stays as it was.
      const WordStyle *s = nullptr;
      if (istd < info->styleCount && info->styles[istd].built && info->styles[istd].pap.istd != 4095)
        s = &info->styles[istd];
      else
        s = MSWord_paraStyle(info, -1);
      if (s != nullptr) *pap = s->pap;
    }
    break;
  }
  case 3: case 6: case 8: case 11: case 12:
    if (available < 2) return 0;
    length = readUint16NoInc(list);
    start = 2;
    break;
  case 7:
    if (available < 1) return 0;
    length = list[0];
    start = 1;
    break;
  default: return Word_Err_BadUpxKind;
  }
  if (start >= (int64_t)available || length <= 0) return 0;
  // A list that claims more than the buffer holds is cut to what is there. The walk then drops a
  // modifier left incomplete at the cut.
  if (length > (int64_t)available - start) length = (int64_t)available - start;
  WordUpxContext c = {info, sep, pap, chp, tap, pic, kind};
  return MSWord_Sprm_traverseSprmInfo(list + start, (int32_t)length, info->fib.wIdent,
                                      convertUpxEntryEdr, &c);
}

// Reads the same layout as kind WordUpx_Papx above, but steps over the style index instead of
// loading the style. Use it where that load would wipe out properties already gathered in pap.
int MSWord_Sprm_applyPapxOver(WordPAP *pap, WordTAP *tap, const uint8_t *list, uint32_t available,
                              wordDocInfo *info) {
  if (list == nullptr || (pap == nullptr && tap == nullptr) || available < 1) return 0;
  int64_t count = list[0], start = 1;
  if (count == 0 && info->fib.wIdent == Word_Ident8) {
    if (available < 2) return 0;
    count = list[1];
    start = 2;
  }
  start += 2; // the style, which the caller's PAP already holds
  int64_t length = 2 * count - 2;
  if (start >= (int64_t)available || length <= 0) return 0;
  if (length > (int64_t)available - start) length = (int64_t)available - start;
  // With this kind and no other targets, just paragraph and table modifiers take effect, and the
  // table handler receives 1 as its kind.
  WordUpxContext c = {info, nullptr, pap, nullptr, tap, nullptr, WordUpx_Papx};
  return MSWord_Sprm_traverseSprmInfo(list + start, (int32_t)length, info->fib.wIdent,
                                      convertUpxEntryEdr, &c);
}

int MSWord_Sprm_applyUpxList(WordSEP *sep, WordPAP *pap, WordCHP *chp, WordTAP *tap, WordPIC *pic,
                             int kind, const uint8_t *list, wordDocInfo *info) {
  if (list == nullptr) return 0;
  // The list's own prefix gives its extent.
  uint32_t available;
  // The extent is prefix plus declared length, so the clamp in MSWord_Sprm_applyUpxListN changes
  // nothing here. For kind 2 in the Word_Ident8 form, bytes 0 and 6 give 2 + 12 = 14. The prefix
  // is read without a bound, so the caller must know that it is there.
  switch (kind) {
  case 1: case 3: case 6: case 8: case 11: case 12: available = 2u + readUint16NoInc(list); break;
  case 7: available = 1u + list[0]; break;
  case 2: {
    uint32_t count = list[0], head = 1;
    if (count == 0 && info->fib.wIdent == Word_Ident8) {
      count = list[1];
      head = 2;
    }
    available = head + 2 * count;
    break;
  }
  default: return Word_Err_BadUpxKind;
  }
  return MSWord_Sprm_applyUpxListN(sep, pap, chp, tap, pic, kind, list, available, info);
}

int MSWord_Sprm_applyPrm(uint16_t prm, WordSEP *sep, WordPAP *pap, WordCHP *chp, WordTAP *tap,
                         WordPIC *pic, wordDocInfo *info) {
  const uint8_t *list;
  uint32_t available;
  uint8_t single[5];
  // The lowest bit selects the form. If set, the other 15 bits index a list stored in the clx:
  // 0x0005 means list 2. If clear, bits 1 to 7 name one modifier and the high byte is its value.
  // An index without a list changes nothing and is not an error.
  if (prm & 1) {
    uint32_t index = prm >> 1;
    if (index >= info->pieces.prmCount || info->pieces.clx == nullptr) return 0;
    uint32_t offset = info->pieces.prmOffsets[index];
    list = info->pieces.clx + offset;
    available = info->pieces.clxLength - offset;
  } else {
    int isprm = (prm >> 1) & 0x7F;
    uint8_t value = (uint8_t)(prm >> 8);
    // A single modifier is wrapped as a list with a two-byte length, so both forms share one path.
    // The value 0x01AA has index 85 and value 1. For Word_Ident6 it becomes 02 00 55 01, as the
    // walk translates the byte itself, and otherwise 03 00 35 08 01, with code 0x0835 low byte
    // first.
    if (info->fib.wIdent == Word_Ident6) {
      single[0] = 2;
      single[1] = 0;
      single[2] = (uint8_t)isprm;
      single[3] = value;
      available = 4;
    } else {
      uint16_t code = MSWord_Sprm_convertWord80Var1ToSprm(isprm);
      if (code == 0) return 0;
      single[0] = 3;
      single[1] = 0;
      single[2] = (uint8_t)code;
      single[3] = (uint8_t)(code >> 8);
      single[4] = value;
      available = 5;
    }
    list = single;
  }
  int err = 0;
  // The list is applied once for each family of targets, since a kind lets only its own groups
  // act. Kinds 12, 3 and 8 share the two-byte prefix, so the same bytes serve all three. The first
  // error keeps the later families from being applied.
  if (sep != nullptr)
    err = MSWord_Sprm_applyUpxListN(sep, nullptr, nullptr, nullptr, nullptr, 12, list, available, info);
  if (err == 0 && (pap != nullptr || tap != nullptr))
    err = MSWord_Sprm_applyUpxListN(nullptr, pap, nullptr, tap, nullptr, 3, list, available, info);
  if (err == 0 && (chp != nullptr || pic != nullptr))
    err = MSWord_Sprm_applyUpxListN(nullptr, nullptr, chp, nullptr, pic, 8, list, available, info);
  return err;
}

// ---- character modifiers.

uint32_t MSWord_Sprm_minimumOperand(const SprmInfo *s) {
  if (s->sprm == 0x2A32 || s->sprm == 0x2A33) return 0; // they take nothing from it
  switch (s->spra) {
  case 0: case 1: return 1;
  case 2: case 4: case 5: return 2;
  case 3: return 4;
  case 7: return 3;
  default: return 0;
  }
}

// Returns the address of the field within the given CHP, which lets
// MSWord_Sprm_readSingleBitProperty find the same property in both the run and its style. 0x085C
// and 0x085D share the bold and italic fields.
static uint8_t *toggleField(WordCHP *chp, uint16_t code) {
  switch (code) {
  case 0x0835: case 0x085C: return &chp->fBold;
  case 0x0836: case 0x085D: return &chp->fItalic;
  case 0x0837: return &chp->fStrike;
  case 0x0838: return &chp->fOutline;
  case 0x0839: return &chp->fShadow;
  case 0x083A: return &chp->fSmallCaps;
  case 0x083B: return &chp->fCaps;
  case 0x083C: return &chp->fVanish;
  default: return nullptr;
  }
}

// The CHP a run of this CHP's styles has: its paragraph style's character
// properties with its character style rebuilt on top.
static void styleChp(wordDocInfo *info, const WordCHP *chp, WordCHP *out) {
  const WordStyle *para = MSWord_paraStyle(info, chp->istdPara);
  if (para != nullptr) *out = para->chp;
  else initCHP(out);
  int istd = chp->istd;
  if (istd >= info->styleCount || !info->styles[istd].built) istd = info->defaultCharStyle;
  // A style marked as in progress is not rebuilt, so a toggle met while that style is being built
  // does not start building it again. In that case out holds the paragraph style's properties
  // alone.
  if (istd >= 0 && istd < info->styleCount && !info->styles[istd].inProgress) {
    rebuildStyle(istd, out, info);
    out->istd = (uint16_t)istd;
  }
}

int MSWord_Sprm_readSingleBitProperty(wordDocInfo *info, WordCHP *chp, SprmInfo *sprm) {
  if (sprm->size < 1) return Word_Err_SprmShort;
  uint8_t *field = toggleField(chp, sprm->sprm);
  if (field == nullptr) return Word_Err_SprmUnhandled;
  uint8_t b = sprm->operand[0];
  // Values below 0x80 are stored as they are. The others refer to the style: an even value copies
  // the style's setting and an odd one inverts it, so 0x81 under a bold style turns bold off. A
  // style value above 1 inverts to 0.
  if (b < 0x80) {
    *field = b;
    return 0;
  }
  WordCHP style;
  // The reference is the style, not the run's current field, so applying the same toggle twice
  // gives the same result as applying it once.
  styleChp(info, chp, &style);
  uint8_t v = *toggleField(&style, sprm->sprm);
  if ((b & 1) == 0) *field = v;
  else *field = v <= 1 ? (uint8_t)(1 - v) : 0;
  return 0;
}

// The CHP of the style istd (out of range or empty: the default character
// style), or defaults.
static void chpOfStyle(const wordDocInfo *info, int istd, WordCHP *out) {
  // Unlike styleChp, this copies the character properties stored with the style and leaves the
  // paragraph style out.
  const WordStyle *s = MSWord_charStyle(info, istd);
  if (s != nullptr) *out = s->chp;
  else initCHP(out);
}

typedef struct MajorityContext {
  WordCHP *chp;
  wordDocInfo *info;
} MajorityContext;

// The handler for a list nested in a character modifier's operand. Other groups and unknown codes
// are skipped, so they cannot abort the outer walk.
static int characterListHandler(SprmInfo *sprm, int *stop, void *context) {
  (void)stop;
  MajorityContext *m = (MajorityContext *)context;
  if (sprm->sgc != 2) return 0;
  int err = MSWord_Sprm_CharacterSprmCHP(sprm, m->chp, m->info);
  return err == Word_Err_SprmUnhandled || err == Word_Err_SprmGroup ? 0 : err;
}

// Nested lists can contain further nested lists. Each operand is shorter than the list that holds
// it, so the recursion ends.
static int applyCharacterList(const uint8_t *bytes, uint32_t length, WordCHP *chp, wordDocInfo *info) {
  MajorityContext m = {chp, info};
  return MSWord_Sprm_traverseSprmInfo(bytes, (int32_t)length, info->fib.wIdent, characterListHandler, &m);
}

// Returns fields of the run to its style's values where they match a reference CHP, which is built
// from fixed defaults plus the operand's list. If the list sets bold to 1 and the run has bold 1,
// the run takes the style's bold. A run whose bold is 0 keeps it.
static int majority(SprmInfo *s, WordCHP *chp, wordDocInfo *info) {
  WordCHP fresh;
  memset(&fresh, 0, sizeof fresh);
  fresh.istd = 10;
  fresh.hps = 20;
  fresh.ftcAscii = 4;
  fresh.lid = fresh.lidFE = 0x400;
  int err = applyCharacterList(s->operand, s->size, &fresh, info);
  WordCHP style;
  chpOfStyle(info, chp->istd, &style);
#define TAKE(f) \
  if (fresh.f == chp->f) chp->f = style.f
  // Fields that the list does not mention are compared too, against the defaults above: a run with
  // hps 20 takes the style's size even if the list sets no size. The comparison is also made when
  // the list failed, and the error is returned afterwards.
  TAKE(fBold); TAKE(fItalic); TAKE(fStrike); TAKE(fOutline); TAKE(fShadow); TAKE(fSmallCaps);
  TAKE(fCaps); TAKE(ftcAscii); TAKE(hps); TAKE(hpsPos); TAKE(kul); TAKE(ico);
#undef TAKE
  return err;
}

// A permutation operand seen from its length byte: first at 3, last at 5,
// the list at 7; the new index for istd, or -1.
static int permute(const SprmInfo *s, int istd) {
  // The walk has moved operand past the length byte. Stepping back one makes the offsets count
  // from that byte, and size grows by one to match.
  const uint8_t *base = s->operand - 1;
  uint32_t size = s->size + 1;
  if (size < 7) return -1;
  int first = readUint16NoInc(base + 3), last = readUint16NoInc(base + 5);
  if (!(first < istd && istd < last)) return -1;
  // One two-byte entry per style, counted from first: with first 10 and istd 12 the entry is at
  // byte 11. The value is not compared with the style count here, but chpOfStyle replaces an
  // unusable index with the default.
  uint32_t at = 7 + 2u * (uint32_t)(istd - first);
  if (at + 2 > size) return -1;
  return readUint16NoInc(base + at);
}

int MSWord_Sprm_CharacterSprmCHP(SprmInfo *s, WordCHP *chp, wordDocInfo *info) {
  const uint8_t *o = s->operand;
  uint16_t code = s->sprm;
  // This covers the fixed-size operands, so their cases read without further checks. Variable
  // operands have a minimum of 0 here, and the cases that use them must test the size themselves.
  if (s->size < MSWord_Sprm_minimumOperand(s)) return Word_Err_SprmShort;
  switch (code) {
  case 0x0800: chp->fRMarkDel = o[0]; return 0;
  case 0x0801: chp->fRMark = o[0]; return 0;
  case 0x0802: chp->fFldVanish = o[0]; return 0;
  case 0x0806: chp->fData = o[0]; return 0;
  case 0x080A: chp->fOle2 = o[0]; return 0;
  case 0x0854: chp->fImprint = o[0]; return 0;
  case 0x0855: chp->fSpec = o[0]; return 0;
  case 0x0856: chp->fObj = o[0]; return 0;
  case 0x0858: chp->fEmboss = o[0]; return 0;
  case 0x085A:
    chp->fBiDi = o[0];
    // Turning the flag on also switches the font to the style sheet's ftcBi. Turning it off leaves
    // the font as it is.
    if (o[0] != 0) chp->ftcAscii = info->stshi.ftcBi;
    return 0;
  case 0x0835: case 0x0836: case 0x0837: case 0x0838: case 0x0839: case 0x083A: case 0x083B:
  case 0x083C:
    return MSWord_Sprm_readSingleBitProperty(info, chp, s);
  case 0x085C: case 0x085D:
    // These codes count only when 0x085A has already set fBiDi, so the order of modifiers in the
    // list matters. 0x4A5E and 0x4A61 below depend on it in the same way.
    if (!chp->fBiDi) return 0;
    return MSWord_Sprm_readSingleBitProperty(info, chp, s);
  case 0x0868: chp->fUsePgsuSettings = o[0]; return 0;
  case 0x2859: chp->sfxtText = o[0]; return 0;
  case 0x286F: chp->idctHint = o[0]; return 0;
  case 0x2A0C: case 0xCA0C:
    if (s->size < 1) return Word_Err_SprmShort;
    // The short form keeps the low five bits and the variable form the whole byte. fHighlight is
    // derived from the result, so a value of 0 removes the highlight.
    chp->icoHighlight = code == 0x2A0C ? (uint8_t)(o[0] & 0x1F) : o[0];
    chp->fHighlight = chp->icoHighlight != 0;
    return 0;
  case 0x2A32:
    chp->ico = chp->fBold = chp->fItalic = chp->fOutline = chp->fStrike = chp->fShadow = 0;
    chp->fSmallCaps = chp->fCaps = chp->fVanish = chp->kul = 0;
    return 0;
  case 0x2A33: {
    // All properties go back to those of the run's style except fSpec, which is saved across the
    // copy.
    uint8_t fSpec = chp->fSpec;
    WordCHP style;
    chpOfStyle(info, chp->istd, &style);
    *chp = style;
    chp->fSpec = fSpec;
    return 0;
  }
  case 0x2A3E: chp->kul = o[0]; return 0;
  case 0x2A42: chp->ico = o[0]; return 0;
  case 0x2A48: chp->iss = o[0]; return 0;
  case 0x2A53: chp->fDStrike = o[0]; return 0;
  case 0x4804: chp->ibstRMark = readInt16NoInc(o); return 0;
  case 0x4863: chp->ibstRMarkDel = readInt16NoInc(o); return 0;
  case 0x4807: case 0x4867: chp->idslRMReason = readInt16NoInc(o); return 0;
  case 0x4845: chp->hpsPos = readInt16NoInc(o); return 0;
  case 0x484B: chp->hpsKern = readInt16NoInc(o); return 0;
  case 0x4866:
    MSWord_Sprm_setSHD(readUint16NoInc(o), &chp->shd80);
    // Bit 0 records that shd80 was set and bit 1, in 0xCA71 below, that shd was, so a reader can
    // tell which of the two shadings are present.
    chp->shadingFlags |= 1;
    return 0;
  case 0x4A41: case 0x486D: chp->lid = readUint16NoInc(o); return 0;
  case 0x486E: chp->lidFE = readUint16NoInc(o); return 0;
  case 0x4A30: {
    int istd = readUint16NoInc(o);
    // An unusable index falls back to the default character style, and without a valid default the
    // modifier does nothing. The style is rebuilt onto the current chp, and its index is recorded
    // only if that succeeds.
    if (istd >= info->styleCount || !info->styles[istd].built) istd = info->defaultCharStyle;
    if (istd < 0 || istd >= info->styleCount) return 0;
    int err = rebuildStyle(istd, chp, info);
    if (err == 0) chp->istd = (uint16_t)istd;
    return err;
  }
  case 0x4A3D: case 0x4A4F: chp->ftcAscii = readUint16NoInc(o); return 0;
  case 0x4A50: chp->ftcFE = readUint16NoInc(o); return 0;
  case 0x4A51: chp->ftcOther = readUint16NoInc(o); return 0;
  case 0x4A43: case 0xCA49:
    if (s->size < 2) return Word_Err_SprmShort;
    chp->hps = readUint16NoInc(o);
    return 0;
  // The operand is a percentage: hps 20 with 150 becomes 30. The product of two 16-bit values fits
  // in the 32-bit type, and the division drops any fraction.
  case 0x4A4D: chp->hps = (uint16_t)((uint32_t)chp->hps * readUint16NoInc(o) / 100); return 0;
  case 0x4A5E: if (chp->fBiDi) chp->ftcAscii = readUint16NoInc(o); return 0;
  case 0x4A61: if (chp->fBiDi) chp->hps = readUint16NoInc(o); return 0;
  case 0x6805: MSWord_Sprm_setDTTM(readUint32NoInc(o), &chp->dttmRMark); return 0;
  case 0x6864: MSWord_Sprm_setDTTM(readUint32NoInc(o), &chp->dttmRMarkDel); return 0;
  case 0x680E: chp->fcObj = readInt32NoInc(o); return 0;
  case 0x6865: return 0;
  case 0x6870:
    chp->cv[0] = o[0];
    chp->cv[1] = o[1];
    chp->cv[2] = o[2];
    chp->ico = 255;
    return 0;
  case 0x6A03: case 0xCA03:
    if (s->size < 4) return Word_Err_SprmShort;
    chp->fSpec = 1;
    chp->fcPic = readInt32NoInc(o);
    return 0;
  case 0x6A09:
    chp->fSpec = 1;
    chp->ftcSym = readInt16NoInc(o);
    chp->xchSym = readUint16NoInc(o + 2);
    return 0;
  case 0xCA09:
    if (s->size < 3) return Word_Err_SprmShort;
    chp->fSpec = 1;
    chp->ftcSym = readInt16NoInc(o);
    // This form has a one-byte character, which is moved up to the range from 0xF000: 0xB7 becomes
    // 0xF0B7. The form above carries the full 16 bits.
    chp->xchSym = (uint16_t)(0xF000 + o[2]);
    return 0;
  case 0x8840: chp->dxaSpace = readUint16NoInc(o); return 0;
  case 0xEA08:
    chp->fChsDiff = o[0];
    chp->chs = readInt16NoInc(o + 1);
    return 0;
  case 0xCA31: {
    // A style outside the permutation gives -1 and the run stays as it is. Otherwise the whole CHP
    // is replaced by the new style's, so properties set by earlier modifiers are lost.
    int istd = permute(s, chp->istd);
    if (istd < 0) return 0;
    WordCHP style;
    chpOfStyle(info, istd, &style);
    *chp = style;
    return 0;
  }
  case 0xCA47: case 0xCA4C: return majority(s, chp, info);
  case 0xCA57:
    if (s->size < 7) return Word_Err_SprmShort;
    chp->fPropRMark = o[0];
    chp->ibstPropRMark = readInt16NoInc(o + 1);
    chp->dttmPropRMark = readUint32NoInc(o + 3);
    return 0;
  case 0xCA62:
    // 39 bytes are a flag, a two-byte index, a four-byte date and 16 characters of two bytes: 1 +
    // 2 + 4 + 32.
    if (s->size < 39) return Word_Err_SprmShort;
    chp->fDispFldRMark = o[0];
    chp->ibstDispFldRMark = readInt16NoInc(o + 1);
    chp->dttmDispFldRMark = readUint32NoInc(o + 3);
    for (int i = 0; i < 16; i++) chp->xstDispFldRMark[i] = readUint16NoInc(o + 7 + 2 * i);
    return 0;
  case 0xCA71: {
    if (s->size < 10) return Word_Err_SprmShort;
    // The reader takes the address of a cursor, so it gets a copy of the operand pointer.
    const uint8_t *c = o;
    MSWord_readSHDW10(&c, &chp->shd);
    chp->shadingFlags |= 2;
    return 0;
  }
  case 0xCA85: {
    if (s->size < 2) return Word_Err_SprmShort;
    int t = info->currentTableStyle;
    // Applies only while a table style with conditional records is current. In every other context
    // the modifier is accepted and has no effect.
    if (t < 0 || t >= info->styleCount || info->styles[t].conditional == nullptr) return 0;
    uint16_t mask = readUint16NoInc(o);
    if (mask == 0) return 0;
    // Only the lowest set bit counts: a mask of 0x000C selects record 2. The test for 0 above
    // guarantees that the search ends, and bits above 11 are ignored.
    int h = 0;
    while (!(mask & (1u << h))) h++;
    if (h > 11) return 0;
    // The record starts as a copy of chp as it stands now, and the nested list is applied on top.
    // Modifiers that came earlier in the outer list are therefore included, later ones are not,
    // and chp itself does not change.
    WordCHP *target = &info->styles[t].conditional[h];
    *target = *chp;
    return applyCharacterList(o + 2, s->size - 2, target, info);
  }
  default: return Word_Err_SprmUnhandled;
  }
}
