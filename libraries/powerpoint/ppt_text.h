// Text runs and text styles of presentations: the paragraph and character
// exception records of a StyleTextPropAtom decoded into fixed styles (each
// run keeps its raw bytes so that an unchanged run is written back byte for
// byte), the ruler's margins and indents, the masters' default styles per
// text type and indent level, their completion by inheritance, and the
// encoding of changed styles back into exception records.
#pragma once

#include <stdint.h>

#include "libraries/drawing/escher/escher_stream.h"
#include "libraries/powerpoint/ppt_error.h"

// Character style flags.
enum {
  PPT_Char_FontStyle = 0x01,
  PPT_Char_Font = 0x02,
  PPT_Char_SymbolFont = 0x08,
  PPT_Char_Size = 0x10,
  PPT_Char_Colour = 0x20,
  PPT_Char_Position = 0x40
};

// Paragraph style flags.
enum {
  PPT_Para_BulletFlags = 0x0001,
  PPT_Para_BulletFont = 0x0002,
  PPT_Para_BulletColour = 0x0004,
  PPT_Para_BulletSize = 0x0008,
  PPT_Para_BulletChar = 0x0010,
  PPT_Para_Alignment = 0x0020,
  PPT_Para_LineSpacing = 0x0040,
  PPT_Para_SpaceBefore = 0x0080,
  PPT_Para_SpaceAfter = 0x0100,
  PPT_Para_LeftMargin = 0x0200,
  PPT_Para_Indent = 0x0400,
  PPT_Para_DefaultTab = 0x0800,
  PPT_Para_TextDirection = 0x4000
};

enum { PPT_TextTypes = 9, PPT_Levels = 5, PPT_TxOther = 4 };

typedef struct PPT_CharStyle {
  uint8_t flags;
  uint8_t fontStyle; // bit 0 bold, 1 italic, 2 underline, 4 shadow
  uint16_t font;
  uint16_t oldEastAsianFont;
  uint16_t symbolFont;
  uint16_t size;
  int16_t position;
  uint32_t colour; // red, green, blue, index (below 8: a scheme colour)
} PPT_CharStyle;

typedef struct PPT_ParaStyle {
  uint16_t flags;
  uint16_t bulletFlags;
  uint32_t bulletColour;
  uint16_t bulletFont;
  uint16_t bulletSize;
  uint16_t bulletChar;
  uint16_t alignment;
  int16_t lineSpacing; // 0 or more: percent of the line; negative: master units
  int16_t spaceBefore;
  int16_t spaceAfter;
  uint16_t leftMargin;
  uint16_t indent;
  uint16_t defaultTab;
  uint16_t textDirection;
  uint16_t reserved;
  uint32_t display; // the paragraph display keyword chosen when building, 0 = none
} PPT_ParaStyle;

typedef struct PPT_ParaRun {
  int32_t count;
  uint16_t level; // as in the file; levels above 4 are looked up as 4
  PPT_ParaStyle style;
  struct PPT_ParaRun *next;
  uint32_t rawLength;
  unsigned char raw[1];
} PPT_ParaRun;

typedef struct PPT_CharRun {
  int32_t count;
  PPT_CharStyle style;
  struct PPT_CharRun *next;
  uint32_t rawLength;
  unsigned char raw[1];
} PPT_CharRun;

typedef struct PPT_StyleEntry {
  PPT_CharStyle character;
  PPT_ParaStyle paragraph;
} PPT_StyleEntry;

typedef struct PPT_StyleSheet {
  PPT_StyleEntry entries[PPT_TextTypes][PPT_Levels];
} PPT_StyleSheet;

// What the style code needs of the reader: the record stream, the style
// sheet and the document's right-to-left byte.
typedef struct PPT_Context {
  Escher_stream *stream;
  PPT_StyleSheet styleSheet;
  uint32_t rightToLeft;
} PPT_Context;

// The saver's context (ppt_save.h); the run writers append to its work
// buffer.
typedef struct PPT_SaveContext PPT_SaveContext;

// The level a run's style is looked up under.
static inline uint32_t PPT_styleLevel(uint32_t level) { return level < PPT_Levels ? level : PPT_Levels - 1; }

uint32_t PPT_readCharStyle(const unsigned char *bytes, uint32_t length, PPT_CharStyle *style);
uint32_t PPT_readParaStyle(const unsigned char *bytes, uint32_t length, PPT_ParaStyle *style);
int PPT_translateStyleTextPropAtom(const unsigned char *body, uint32_t length, uint32_t textLength,
                                   PPT_ParaRun **paraRuns, PPT_CharRun **charRuns);
void PPT_ParaRun_destroyList(PPT_ParaRun *runs);
void PPT_CharRun_destroyList(PPT_CharRun *runs);
int PPT_applyTextRuler(const unsigned char *ruler, uint32_t length, PPT_ParaRun *runs);
int PPT_readTxMasterStyleAtom(PPT_Context *context, const Escher_RecordHeader *header);
void PPT_StyleSheet_initialise(PPT_Context *context);
void PPT_StyleSheet_reset(PPT_Context *context);
void PPT_StyleSheet_complete(PPT_Context *context);
void PPT_completeCharStyle(PPT_CharStyle *style, const PPT_CharStyle *from);
void PPT_completeParaStyle(PPT_ParaStyle *style, const PPT_ParaStyle *from);
void PPT_completeBulletStyle(PPT_ParaStyle *style, const PPT_ParaStyle *from);
// Newly allocated exception records (Pal_Mem_free), null when out of memory.
unsigned char *PPT_encodeCharStyle(const PPT_CharStyle *style, uint32_t *length);
unsigned char *PPT_encodeParaStyle(const PPT_ParaStyle *style, uint32_t mask, uint32_t *length);
// Append the runs with a non-zero count (count, level for paragraph runs,
// then the raw exception bytes, or the style encoded when there are none)
// to the save buffer and grow header's length by what was written. 16 for a
// null argument, 1 when out of memory (the buffer then keeps what it had).
int PPT_encodeParaAttrs(PPT_SaveContext *save, Escher_RecordHeader *header, const PPT_ParaRun *runs);
int PPT_encodeCharAttrs(PPT_SaveContext *save, Escher_RecordHeader *header, const PPT_CharRun *runs);
