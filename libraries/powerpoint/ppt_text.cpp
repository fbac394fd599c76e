// Text runs and text styles of presentations.
#include "libraries/powerpoint/ppt_text.h"

#include <stddef.h>
#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/powerpoint/ppt_save.h"

// Converts presentation text styling between its packed byte form and linked runs, and fills a
// style sheet by inheritance. A packed exception is a 32-bit mask followed by the fields its bits
// announce, and the readers and encoders here must agree on that field order. Each style carries
// flags telling which values are present, and merging, inheritance and encoding all rely on them.
// Master styles are read into the sheet first and then completed from level to level and type to
// type. Runs keep their raw exception bytes, which saving prefers over the parsed style.
static_assert(sizeof(PPT_CharStyle) == 16, "the character style keeps its size");
static_assert(sizeof(PPT_ParaStyle) == 36, "the paragraph style keeps its size");
static_assert(sizeof(PPT_StyleSheet) == 2340, "the style sheet keeps its size");

namespace {

// A bounded reader over an exception record: every take tests the length.
struct Cursor {
  const unsigned char *bytes;
  uint32_t length;
  // Never exceeds length, because take and skip test before they advance; so length - at cannot
  // wrap below zero.
  uint32_t at;
  // n is at most 4.
  bool take(uint32_t n, uint32_t *value) {
    // Comparing with the remaining bytes avoids computing at + n, which could overflow. On failure
    // neither at nor *value changes.
    if (length - at < n) return false;
    uint32_t v = 0;
    // Least significant byte first: the bytes 34 12 give 0x1234.
    for (uint32_t i = 0; i < n; i++) v |= (uint32_t)bytes[at + i] << (8 * i);
    at += n;
    if (value != nullptr) *value = v;
    return true;
  }
  bool skip(uint32_t n) {
    if (length - at < n) return false;
    at += n;
    return true;
  }
};

// Writes the low n bytes of value, least significant first, and moves *at past them. The caller
// must have sized out for all the fields it puts.
void put(unsigned char *out, uint32_t *at, uint32_t value, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) out[(*at)++] = (unsigned char)(value >> (8 * i));
}

} // namespace

// Returns the number of bytes used, or 0 when the data is too short, in which case fields read
// before the end stay set. Flags are added to those already in style, so a caller wanting only
// this exception's values zeroes the style first. For example, the mask 0x00020000 followed by 18
// 00 sets size to 24 and returns 6.
uint32_t PPT_readCharStyle(const unsigned char *bytes, uint32_t length, PPT_CharStyle *style) {
  if (bytes == nullptr || style == nullptr) return 0;
  Cursor c = {bytes, length, 0};
  uint32_t mask, v;
  if (!c.take(4, &mask)) return 0;
  // Any of the low 16 bits announces one shared 2-byte word, of which the low byte is kept.
  if (mask & 0xFFFF) {
    if (!c.take(2, &v)) return 0;
    style->fontStyle = (uint8_t)v;
    style->flags |= PPT_Char_FontStyle;
  }
  if (mask & (1u << 16)) {
    if (!c.take(2, &v)) return 0;
    style->font = (uint16_t)v;
    style->flags |= PPT_Char_Font;
  }
  // From here the fields follow the order of the data, not of the mask bits: 21, 22 and 23 come
  // before 17, 18 and 19. Reordering these blocks would assign bytes to the wrong fields.
  if (mask & (1u << 21)) {
    if (!c.take(2, &v)) return 0;
    style->oldEastAsianFont = (uint16_t)v;
  }
  // This value is not stored, but its two bytes must be passed over to keep the later fields
  // aligned.
  if ((mask & (1u << 22)) && !c.skip(2)) return 0;
  if (mask & (1u << 23)) {
    if (!c.take(2, &v)) return 0;
    style->symbolFont = (uint16_t)v;
    style->flags |= PPT_Char_SymbolFont;
  }
  if (mask & (1u << 17)) {
    if (!c.take(2, &v)) return 0;
    style->size = (uint16_t)v;
    style->flags |= PPT_Char_Size;
  }
  if (mask & (1u << 18)) {
    if (!c.take(4, &v)) return 0;
    style->colour = v;
    style->flags |= PPT_Char_Colour;
  }
  if (mask & (1u << 19)) {
    if (!c.take(2, &v)) return 0;
    style->position = (int16_t)v;
    style->flags |= PPT_Char_Position;
  }
  // Reached only after a complete parse; the early returns leave these two bits as they were.
  style->flags &= (uint8_t) ~(0x04 | 0x80);
  return c.at;
}

// Works like PPT_readCharStyle: returns the bytes used or 0 when cut short, and adds to the flags
// already there. The mask 0x0800 followed by 01 00 gives alignment 1 and returns 6. An empty mask
// is valid and returns 4, so 0 always means failure.
uint32_t PPT_readParaStyle(const unsigned char *bytes, uint32_t length, PPT_ParaStyle *style) {
  if (bytes == nullptr || style == nullptr) return 0;
  Cursor c = {bytes, length, 0};
  uint32_t mask, v;
  if (!c.take(4, &mask)) return 0;
  // The rows stand in data order, which differs from bit order: the bullet character at bit 7
  // precedes the bullet font at bit 4. A row's size also selects the pointer type for the store,
  // so it must match the field behind value.
  struct Field {
    uint32_t bits;
    uint32_t size;
    uint16_t flag;
    void *value; // a 16-bit field, or the 32-bit colour
  } fields[] = {
      {0x000F, 2, PPT_Para_BulletFlags, &style->bulletFlags},
      {1u << 7, 2, PPT_Para_BulletChar, &style->bulletChar},
      {1u << 4, 2, PPT_Para_BulletFont, &style->bulletFont},
      {1u << 6, 2, PPT_Para_BulletSize, &style->bulletSize},
      {1u << 5, 4, PPT_Para_BulletColour, &style->bulletColour},
      {1u << 11, 2, PPT_Para_Alignment, &style->alignment},
      {1u << 12, 2, PPT_Para_LineSpacing, &style->lineSpacing},
      {1u << 13, 2, PPT_Para_SpaceBefore, &style->spaceBefore},
      {1u << 14, 2, PPT_Para_SpaceAfter, &style->spaceAfter},
      {1u << 8, 2, PPT_Para_LeftMargin, &style->leftMargin},
      {1u << 10, 2, PPT_Para_Indent, &style->indent},
      {1u << 15, 2, PPT_Para_DefaultTab, &style->defaultTab},
  };
  for (const Field &f : fields) {
    if ((mask & f.bits) == 0) continue;
    if (!c.take(f.size, &v)) return 0;
    if (f.size == 4)
      *(uint32_t *)f.value = v;
    else
      *(uint16_t *)f.value = (uint16_t)v;
    style->flags |= f.flag;
  }
  // Keeps the alignment within 0 to 3; a stored 5 becomes 1.
  if (style->flags & PPT_Para_Alignment) style->alignment &= 3;
  // The 2-byte count is followed by four bytes for each stop, so a count of 2 passes over 8 more
  // bytes. The count is at most 65535, so the product fits in 32 bits.
  if (mask & (1u << 20)) { // tab stops, skipped
    if (!c.take(2, &v) || !c.skip(v * 4)) return 0;
  }
  if ((mask & (1u << 16)) && !c.skip(2)) return 0; // font alignment
  // Bits 17 to 19 share a single 2-byte word, skipped once however many of them are set.
  if ((mask & (7u << 17)) && !c.skip(2)) return 0; // wrap flags
  if (mask & (1u << 21)) {
    if (!c.take(2, &v)) return 0;
    style->textDirection = (uint16_t)v;
    style->flags |= PPT_Para_TextDirection;
  }
  return c.at;
}

// Each run and its raw bytes are one allocation, so one free releases both. next is read before
// the run is freed.
void PPT_ParaRun_destroyList(PPT_ParaRun *runs) {
  while (runs != nullptr) {
    PPT_ParaRun *next = runs->next;
    Pal_Mem_free(runs);
    runs = next;
  }
}

void PPT_CharRun_destroyList(PPT_CharRun *runs) {
  while (runs != nullptr) {
    PPT_CharRun *next = runs->next;
    Pal_Mem_free(runs);
    runs = next;
  }
}

// Splits the record into paragraph runs and then character runs, each with its parsed style and a
// copy of its exception bytes. Both lists start out null and are linked as reading goes on, so
// after an error they still hold the runs made so far, and the caller must destroy them.
int PPT_translateStyleTextPropAtom(const unsigned char *body, uint32_t length, uint32_t textLength,
                                   PPT_ParaRun **paraRuns, PPT_CharRun **charRuns) {
  if ((body == nullptr && length != 0) || paraRuns == nullptr || charRuns == nullptr) return Error_MissingArgument;
  *paraRuns = nullptr;
  *charRuns = nullptr;
  Cursor c = {body, length, 0};
  PPT_ParaRun **paraTail = paraRuns;
  // 64 bits wide, so adding a large count cannot wrap and keep the loop going. With 10 characters
  // of text, a sum of 10 still asks for another run and a sum of 11 ends the list.
  int64_t sum = 0;
  uint32_t v;
  // The runs cover the text and its implicit final paragraph end.
  while (length - c.at >= 6 && sum <= textLength) {
    uint32_t count = 0, level = 0;
    c.take(4, &count);
    c.take(2, &level);
    // Counts are stored as signed 32-bit values, so one with the top bit set is refused rather
    // than kept as negative.
    if ((int32_t)count < 0) return PPT_Err_Damaged;
    PPT_ParaStyle style;
    // The reader adds to existing flags, so each run must start from an empty style.
    memset(&style, 0, sizeof style);
    uint32_t used = PPT_readParaStyle(body + c.at, length - c.at, &style);
    // The raw bytes sit at the end of the run's own block, which is sized from the start of raw.
    // At least one byte is reserved there even when nothing was read.
    PPT_ParaRun *run = (PPT_ParaRun *)Pal_Mem_malloc(offsetof(PPT_ParaRun, raw) + (used == 0 ? 1 : used));
    if (run == nullptr) return 1;
    run->count = (int32_t)count;
    run->level = (uint16_t)level;
    run->style = style;
    run->next = nullptr;
    run->rawLength = used;
    memcpy(run->raw, body + c.at, used);
    *paraTail = run;
    // Pointing at the new run's next field appends in order without walking the list.
    paraTail = &run->next;
    // A truncated exception ends the record: nothing after it can be placed.
    if (used == 0) return 0;
    c.at += used;
    sum += count;
  }
  PPT_CharRun **charTail = charRuns;
  sum = 0;
  // Character runs have no level, so 4 bytes suffice for a head where a paragraph run needs 6.
  // Reading continues where the paragraph runs stopped.
  while (length - c.at >= 4 && sum <= textLength) {
    c.take(4, &v);
    if ((int32_t)v < 0) return PPT_Err_Damaged;
    PPT_CharStyle style;
    memset(&style, 0, sizeof style);
    uint32_t used = PPT_readCharStyle(body + c.at, length - c.at, &style);
    PPT_CharRun *run = (PPT_CharRun *)Pal_Mem_malloc(offsetof(PPT_CharRun, raw) + (used == 0 ? 1 : used));
    if (run == nullptr) return 1;
    run->count = (int32_t)v;
    run->style = style;
    run->next = nullptr;
    run->rawLength = used;
    memcpy(run->raw, body + c.at, used);
    *charTail = run;
    charTail = &run->next;
    // The run is kept with a rawLength of 0, so saving it encodes whatever fields were parsed
    // before the data ran out.
    if (used == 0) return 0;
    c.at += used;
    sum += (int32_t)v;
  }
  return 0;
}

// Reads margins and indents by level from the ruler and writes them over those of the runs at the
// same level. A ruler too short for its mask changes nothing; one cut off later still applies the
// levels read up to that point.
int PPT_applyTextRuler(const unsigned char *ruler, uint32_t length, PPT_ParaRun *runs) {
  if (ruler == nullptr && length != 0) return Error_MissingArgument;
  Cursor c = {ruler, length, 0};
  uint32_t mask, v;
  if (!c.take(4, &mask)) return 0;
  uint32_t margin[PPT_Levels], indent[PPT_Levels];
  // margin and indent are left unset at first, so an entry may be used only when its level's bit
  // is set here.
  uint32_t hasMargin = 0, hasIndent = 0; // bits by level
  bool ok = true;
  // The level count comes first in the data although its mask bit is the second. Once a skip
  // fails, ok keeps the later steps and the level loop from running.
  if (mask & 2) ok = c.skip(2);                              // level count
  if (ok && (mask & 1)) ok = c.skip(2);                      // default tab size
  if (ok && (mask & 4)) ok = c.take(2, &v) && c.skip(v * 4); // tab stops
  // Margin and indent alternate level by level in the data. For level 2 the mask bits are 5 and
  // 10.
  for (uint32_t level = 0; ok && level < PPT_Levels; level++) {
    if (mask & (1u << (3 + level))) {
      if (!(ok = c.take(2, &margin[level]))) break;
      hasMargin |= 1u << level;
    }
    if (mask & (1u << (8 + level))) {
      if (!(ok = c.take(2, &indent[level]))) break;
      hasIndent |= 1u << level;
    }
  }
  for (PPT_ParaRun *run = runs; run != nullptr; run = run->next) {
    // The result indexes margin and indent, so it has to stay below PPT_Levels.
    uint32_t level = PPT_styleLevel(run->level);
    if (hasIndent & (1u << level)) {
      run->style.indent = (uint16_t)indent[level];
      run->style.flags |= PPT_Para_Indent;
    }
    if (hasMargin & (1u << level)) {
      run->style.leftMargin = (uint16_t)margin[level];
      run->style.flags |= PPT_Para_LeftMargin;
    }
  }
  return 0;
}

// Reads one master text style into its row of the style sheet, merging with flags already there.
// Levels parsed before an error remain in the row.
int PPT_readTxMasterStyleAtom(PPT_Context *context, const Escher_RecordHeader *header) {
  if (context == nullptr || header == nullptr || context->stream == nullptr) return Error_MissingArgument;
  // Must precede the read, since body holds exactly 300 bytes.
  if (header->length > 300) return PPT_Err_Damaged;
  // Only nine text types exist; a style for another is skipped.
  if (header->instance >= PPT_TextTypes) return 0;
  unsigned char body[300];
  int err = Escher_stream_read(context->stream, body, header->length);
  if (err != 0) return err;
  uint32_t type = header->instance;
  PPT_StyleEntry *row = context->styleSheet.entries[type];
  // Once this type's first level has character properties, later atoms for it are ignored.
  if (type == PPT_TxOther && row[0].character.flags != 0) return 0;
  Cursor c = {body, header->length, 0};
  uint32_t levels;
  if (!c.take(2, &levels)) return PPT_Err_Damaged;
  if (levels == 0) return 0;
  if (header->length - c.at <= 4) return PPT_Err_Damaged;
  // Surplus levels are left unread, which keeps row[level] inside the sheet.
  if (levels > PPT_Levels) levels = PPT_Levels;
  for (uint32_t level = 0; level < levels; level++) {
    // Types above PPT_TxOther have an extra 2-byte word before each level.
    if (type > PPT_TxOther && !c.skip(2)) return PPT_Err_Damaged;
    uint32_t used = PPT_readParaStyle(body + c.at, c.length - c.at, &row[level].paragraph);
    c.at += used;
    // A paragraph exception that cannot be read is an error, and the character mask after it needs
    // 4 bytes.
    if (used == 0 || c.length - c.at < 4) return PPT_Err_Damaged;
    used = PPT_readCharStyle(body + c.at, c.length - c.at, &row[level].character);
    c.at += used;
    // An unreadable character exception, by contrast, ends the atom with success and keeps what
    // was read.
    if (used == 0 || level + 1 == levels) return 0;
    if (c.length - c.at < 5) return PPT_Err_Damaged;
  }
  return 0;
}

// With all flags zero, every property counts as missing.
void PPT_StyleSheet_initialise(PPT_Context *context) {
  if (context != nullptr) memset(&context->styleSheet, 0, sizeof context->styleSheet);
}

// Completion marks inherited values as present, so they can no longer be told from values that
// were read. Clearing the flags of the deeper levels lets PPT_StyleSheet_complete derive them
// afresh; the values themselves may stay, since without a flag they count as missing. Level 0 and
// the whole PPT_TxOther row are kept.
void PPT_StyleSheet_reset(PPT_Context *context) {
  if (context == nullptr) return;
  for (uint32_t type = 0; type < PPT_TextTypes; type++) {
    if (type == PPT_TxOther) continue;
    for (uint32_t level = 1; level < PPT_Levels; level++) {
      context->styleSheet.entries[type][level].character.flags = 0;
      context->styleSheet.entries[type][level].paragraph.flags = 0;
    }
  }
}

void PPT_completeCharStyle(PPT_CharStyle *style, const PPT_CharStyle *from) {
  if (style == nullptr || from == nullptr) return;
  // Properties from has and style lacks. If style has a size and from has a size and a colour,
  // only the colour is copied.
  uint8_t missing = (uint8_t)(from->flags & ~style->flags);
  if (missing & PPT_Char_FontStyle) style->fontStyle = from->fontStyle;
  if (missing & PPT_Char_Font) style->font = from->font;
  if (missing & PPT_Char_SymbolFont) style->symbolFont = from->symbolFont;
  if (missing & PPT_Char_Size) style->size = from->size;
  if (missing & PPT_Char_Colour) style->colour = from->colour;
  if (missing & PPT_Char_Position) style->position = from->position;
  // Marking the copies as present lets the next level inherit them in turn.
  style->flags |= missing;
}

void PPT_completeBulletStyle(PPT_ParaStyle *style, const PPT_ParaStyle *from) {
  if (style == nullptr || from == nullptr) return;
  uint16_t missing = (uint16_t)(from->flags & ~style->flags);
  if (missing & PPT_Para_BulletFont) style->bulletFont = from->bulletFont;
  if (missing & PPT_Para_BulletColour) style->bulletColour = from->bulletColour;
  if (missing & PPT_Para_BulletSize) style->bulletSize = from->bulletSize;
  if (missing & PPT_Para_BulletChar) style->bulletChar = from->bulletChar;
  // Restricted to the four properties copied here, so that a paragraph property is not marked
  // present without its value.
  style->flags |= missing & (PPT_Para_BulletFont | PPT_Para_BulletColour | PPT_Para_BulletSize | PPT_Para_BulletChar);
}

void PPT_completeParaStyle(PPT_ParaStyle *style, const PPT_ParaStyle *from) {
  if (style == nullptr || from == nullptr) return;
  // Taken before the bullet call below, which changes style->flags.
  uint16_t missing = (uint16_t)(from->flags & ~style->flags);
  if (missing & PPT_Para_BulletFlags) style->bulletFlags = from->bulletFlags;
  PPT_completeBulletStyle(style, from);
  if (missing & PPT_Para_Alignment) style->alignment = from->alignment;
  if (missing & PPT_Para_LineSpacing) style->lineSpacing = from->lineSpacing;
  if (missing & PPT_Para_SpaceBefore) style->spaceBefore = from->spaceBefore;
  if (missing & PPT_Para_SpaceAfter) style->spaceAfter = from->spaceAfter;
  if (missing & PPT_Para_LeftMargin) style->leftMargin = from->leftMargin;
  if (missing & PPT_Para_Indent) style->indent = from->indent;
  if (missing & PPT_Para_DefaultTab) style->defaultTab = from->defaultTab;
  if (missing & PPT_Para_TextDirection) style->textDirection = from->textDirection;
  style->flags |= missing;
}

// The order decides which source wins, because a value once filled in is not replaced. Title and
// body first take from PPT_TxOther, then each level takes from the one before it, and last the
// derived types take from title or body. The base rows must therefore be complete before the final
// loop.
void PPT_StyleSheet_complete(PPT_Context *context) {
  if (context == nullptr) return;
  PPT_StyleEntry(*e)[PPT_Levels] = context->styleSheet.entries;
  PPT_ParaStyle *other = &e[PPT_TxOther][0].paragraph;
  // Falls back to the presentation's own direction, set before anything inherits from this entry.
  if (!(other->flags & PPT_Para_TextDirection)) {
    other->textDirection = (uint16_t)context->rightToLeft;
    other->flags |= PPT_Para_TextDirection;
  }
  static const uint32_t fromOther[] = {1, 0}; // TxBody, TxTitle
  for (uint32_t type : fromOther) {
    PPT_completeParaStyle(&e[type][0].paragraph, &e[PPT_TxOther][0].paragraph);
    PPT_completeCharStyle(&e[type][0].character, &e[PPT_TxOther][0].character);
  }
  for (uint32_t type = 0; type < PPT_TextTypes; type++) {
    for (uint32_t level = 1; level < PPT_Levels; level++) {
      PPT_completeParaStyle(&e[type][level].paragraph, &e[type][level - 1].paragraph);
      PPT_completeCharStyle(&e[type][level].character, &e[type][level - 1].character);
    }
  }
  // By now these types have spread their own values down the levels. A size set at level 0 of type
  // 6 thus reaches its level 2 and wins over the title's size there.
  for (uint32_t type = 5; type < PPT_TextTypes; type++) {
    uint32_t base = type == 6 ? 0 : 1; // the centred title follows the title, the rest the body
    for (uint32_t level = 0; level < PPT_Levels; level++) {
      PPT_completeParaStyle(&e[type][level].paragraph, &e[base][level].paragraph);
      PPT_completeCharStyle(&e[type][level].character, &e[base][level].character);
    }
  }
}

// Produces an exception that PPT_readCharStyle can read back, in a block the caller frees. A style
// without flags gives a 4-byte empty mask.
unsigned char *PPT_encodeCharStyle(const PPT_CharStyle *style, uint32_t *length) {
  if (style == nullptr || length == nullptr) return nullptr;
  // The largest case: 4 bytes of mask, five 2-byte fields and the 4-byte colour make 18. A new
  // field needs more room here.
  unsigned char *out = (unsigned char *)Pal_Mem_malloc(18);
  if (out == nullptr) return nullptr;
  // Fields start after the mask, whose place is filled in last, once its bits are known.
  uint32_t mask = 0, at = 4;
  uint8_t f = style->flags;
  if (f & PPT_Char_FontStyle) {
    mask |= 0xFFFF;
    put(out, &at, style->fontStyle, 2);
  }
  if (f & PPT_Char_Font) {
    mask |= 1u << 16;
    put(out, &at, style->font, 2);
  }
  if (f & PPT_Char_SymbolFont) {
    mask |= 1u << 23;
    put(out, &at, style->symbolFont, 2);
  }
  if (f & PPT_Char_Size) {
    mask |= 1u << 17;
    put(out, &at, style->size, 2);
  }
  if (f & PPT_Char_Colour) {
    mask |= 1u << 18;
    put(out, &at, style->colour, 4);
  }
  if (f & PPT_Char_Position) {
    mask |= 1u << 19;
    put(out, &at, (uint16_t)style->position, 2);
  }
  uint32_t start = 0;
  put(out, &start, mask, 4);
  *length = at;
  return out;
}

// The caller's mask bits are kept and joined by those of the fields written. The block belongs to
// the caller.
unsigned char *PPT_encodeParaStyle(const PPT_ParaStyle *style, uint32_t mask, uint32_t *length) {
  if (style == nullptr || length == nullptr) return nullptr;
  // All rows together need 32 bytes: the mask, twelve 2-byte fields and the 4-byte colour.
  unsigned char *out = (unsigned char *)Pal_Mem_malloc(40);
  if (out == nullptr) return nullptr;
  // The reader's field order and mask bits; the bullet flags word stands for
  // bits 0-3.
  struct Field {
    uint16_t flag;
    uint32_t bits;
    uint32_t value;
    uint32_t size;
  } fields[] = {
      {PPT_Para_BulletFlags, 0x000Fu, style->bulletFlags, 2},
      {PPT_Para_BulletChar, 1u << 7, style->bulletChar, 2},
      {PPT_Para_BulletFont, 1u << 4, style->bulletFont, 2},
      {PPT_Para_BulletSize, 1u << 6, style->bulletSize, 2},
      {PPT_Para_BulletColour, 1u << 5, style->bulletColour, 4},
      {PPT_Para_Alignment, 1u << 11, style->alignment, 2},
      {PPT_Para_LineSpacing, 1u << 12, (uint16_t)style->lineSpacing, 2},
      {PPT_Para_SpaceBefore, 1u << 13, (uint16_t)style->spaceBefore, 2},
      {PPT_Para_SpaceAfter, 1u << 14, (uint16_t)style->spaceAfter, 2},
      {PPT_Para_LeftMargin, 1u << 8, style->leftMargin, 2},
      {PPT_Para_Indent, 1u << 10, style->indent, 2},
      {PPT_Para_DefaultTab, 1u << 15, style->defaultTab, 2},
      {PPT_Para_TextDirection, 1u << 21, style->textDirection, 2},
  };
  uint32_t at = 4;
  for (const Field &f : fields) {
    if (!(style->flags & f.flag)) continue;
    mask |= f.bits;
    put(out, &at, f.value, f.size);
  }
  uint32_t start = 0;
  put(out, &start, mask, 4);
  *length = at;
  return out;
}

namespace {

// Appends count bytes to the save buffer, growing it by half again.
int saveAppend(PPT_SaveContext *save, const void *bytes, uint32_t count) {
  // Ensures the new length fits in 32 bits, which also makes the sum in the next test exact.
  if (count > UINT32_MAX - save->length) return Error_OutOfMemory;
  if (save->length + count > save->capacity) {
    // Computed in 64 bits so it cannot wrap. A capacity of 100 with 20 bytes to add becomes 100 +
    // 50 + 20 + 64 = 234.
    uint64_t capacity = (uint64_t)save->capacity + save->capacity / 2 + count + 64;
    if (capacity > UINT32_MAX) capacity = UINT32_MAX;
    unsigned char *grown = (unsigned char *)Pal_Mem_realloc(save->buffer, (size_t)capacity);
    // The buffer and capacity are replaced only after success, so a failure leaves the save
    // context as it was.
    if (grown == nullptr) return Error_OutOfMemory;
    save->buffer = grown;
    save->capacity = (uint32_t)capacity;
  }
  memcpy(save->buffer + save->length, bytes, count);
  save->length += count;
  return 0;
}

// One run: its count (and level), then its raw or encoded exception.
int saveRun(PPT_SaveContext *save, uint32_t count, const uint16_t *level, const unsigned char *raw, uint32_t rawLength,
            unsigned char *encoded, uint32_t encodedLength, uint32_t *written) {
  unsigned char head[6];
  uint32_t at = 0;
  put(head, &at, count, 4);
  if (level != nullptr) put(head, &at, *level, 2);
  uint32_t before = save->length;
  int err = saveAppend(save, head, at);
  if (err == 0) err = rawLength != 0 ? saveAppend(save, raw, rawLength) : saveAppend(save, encoded, encodedLength);
  // Drops a head whose exception could not be appended, so no partial run remains; *written grows
  // only for whole runs.
  if (err != 0) save->length = before;
  else *written += save->length - before;
  return err;
}

// The runs of a list written one after another; the encoder makes a run's
// exception when it has no raw bytes.
template <typename Run, typename Encode>
int saveRuns(PPT_SaveContext *save, Escher_RecordHeader *header, const Run *runs, const uint16_t *(*level)(const Run *),
             Encode encode) {
  // All or nothing: header->length grows once every run is written, and on failure save->length
  // returns to where it began. The level function yields null for runs that have no level.
  if (save == nullptr || header == nullptr) return Error_MissingArgument;
  uint32_t start = save->length, written = 0;
  for (const Run *r = runs; r != nullptr; r = r->next) {
    // Runs covering no text are left out of the record.
    if (r->count == 0) continue;
    uint32_t length = 0;
    // Raw bytes take precedence, so a change to the style of a run that has them, such as one from
    // PPT_applyTextRuler, does not reach the saved record.
    unsigned char *encoded = r->rawLength != 0 ? nullptr : encode(r, &length);
    int err = r->rawLength == 0 && encoded == nullptr
                  ? (int)Error_OutOfMemory
                  : saveRun(save, (uint32_t)r->count, level(r), r->raw, r->rawLength, encoded, length, &written);
    Pal_Mem_free(encoded);
    if (err != 0) {
      save->length = start;
      return err;
    }
  }
  header->length += written;
  return 0;
}

// Points into the run itself, so it is valid only as long as the run is.
const uint16_t *paraLevel(const PPT_ParaRun *r) { return &r->level; }
const uint16_t *noLevel(const PPT_CharRun *) { return nullptr; }

} // namespace

// Passes a starting mask of 0, so an encoded paragraph exception announces just the fields its
// style flags mark as present.
int PPT_encodeParaAttrs(PPT_SaveContext *save, Escher_RecordHeader *header, const PPT_ParaRun *runs) {
  return saveRuns(save, header, runs, paraLevel,
                  [](const PPT_ParaRun *r, uint32_t *length) { return PPT_encodeParaStyle(&r->style, 0, length); });
}

int PPT_encodeCharAttrs(PPT_SaveContext *save, Escher_RecordHeader *header, const PPT_CharRun *runs) {
  return saveRuns(save, header, runs, noLevel,
                  [](const PPT_CharRun *r, uint32_t *length) { return PPT_encodeCharStyle(&r->style, length); });
}
