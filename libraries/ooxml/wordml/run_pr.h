// Run properties: the layered record of a run's character formatting
// (w:rPr), its parser and its conversion into a style rule. Every property
// has a set bit, so layers merge by copying what each sets.
#pragma once

#include <stdint.h>

#include "libraries/ooxml/wordml/wordml_shared.h"

struct Edr_StyleRule;
struct Theme;

// Property ids: the property's bit in its mask plus the mask number.
enum {
  RunPr_Bold = 4, RunPr_Strike = 8, RunPr_SmallCaps = 16, RunPr_Caps = 32, RunPr_Vanish = 64,
  RunPr_Rtl = 128, RunPr_Italic = 256, RunPr_Cs = 512, RunPr_BoldCs = 1024, RunPr_ItalicCs = 2048,
  RunPr_Size = 4096, RunPr_SizeCs = 8192, RunPr_FontAscii = 16384, RunPr_ThemeAscii = 32768,
  RunPr_FontCs = 65536, RunPr_ThemeCs = 1 << 17, RunPr_FontEastAsia = 1 << 18,
  RunPr_ThemeEastAsia = 1 << 19, RunPr_FontHAnsi = 1 << 20, RunPr_ThemeHAnsi = 1 << 21,
  RunPr_Hint = 1 << 22, RunPr_RStyle = 1 << 23, RunPr_Underline = 1 << 24, RunPr_Color = 1 << 25,
  RunPr_ThemeShade = 1 << 26, RunPr_ThemeTint = 1 << 27, RunPr_Highlight = 1 << 28,
  RunPr_VertAlign = 1 << 29, RunPr_DStrike = 1 << 30,
  RunPr_Shading = 5, RunPr_Emboss = 9, RunPr_Imprint = 17, RunPr_Outline = 33, RunPr_Shadow = 65,
  RunPr_Any = -1
};

typedef struct RunPr {
  int32_t colorAuto;
  uint32_t color;      // 0xRRGGBB
  int32_t themeColor;  // 17 none
  uint32_t themeShade; // low byte used
  uint32_t themeTint;
  char *fontAscii;
  char *fontCs;
  char *fontEastAsia;
  char *fontHAnsi;
  char *rStyle;
  uint32_t mask[2];
  uint32_t value[2];
  int32_t size;   // half-points
  int32_t sizeCs;
  int32_t themeAscii; // ST_Theme, 0 none
  int32_t themeCs;
  int32_t themeEastAsia;
  int32_t themeHAnsi;
  int32_t hint;      // 1 default
  int32_t underline; // 18 none given
  int32_t highlight; // 17 none given
  int32_t vertAlign; // 3 none given
  int32_t shdFillAuto;
  uint32_t shdFill;
  int32_t shdColorAuto;
  uint32_t shdColor;
  int32_t shdPattern; // 38 not recognised
} RunPr;

RunPr *RunPr_initialise(RunPr *runPr);
void RunPr_finalise(RunPr *runPr);
void RunPr_set(RunPr *runPr, int32_t id);
void RunPr_unset(RunPr *runPr, int32_t id);
int RunPr_isSet(const RunPr *runPr, int32_t id);
// The on/off value of a boolean property (its value bit).
int RunPr_isOn(const RunPr *runPr, int32_t id);
void RunPr_setValue(RunPr *runPr, int32_t id, int on);
int RunPr_setRStyle(RunPr *runPr, const char *text);
int RunPr_setFontAscii(RunPr *runPr, const char *text);
int RunPr_setFontHAnsi(RunPr *runPr, const char *text);
int RunPr_setFontEastAsia(RunPr *runPr, const char *text);
int RunPr_setFontCs(RunPr *runPr, const char *text);
int RunPr_applyTo(const RunPr *source, RunPr *target);

typedef struct RunPr_Ml RunPr_Ml;
int RunPr_Ml_create(Wordml_Context *context, char **namespaceState, RunPr_Ml **parser);
int RunPr_Ml_parseElement(RunPr_Ml *parser, const Wordml_Element *element, RunPr *runPr);
void RunPr_Ml_destroy(RunPr_Ml *parser);
// Whether the parser reads elements of the tag id (others are left to the
// caller).
int RunPr_Ml_reads(const RunPr_Ml *parser, OoxmlTagId tag);

// Converts a resolved record into style properties: appended to *rule when
// it is non-null, else a new rule handed over in *rule.
int RunPr_Edr_transformToStyleRule(struct Theme *theme, const RunPr *runPr, struct Edr_StyleRule **rule);

// Shared with the other converters: a rule property holding a colour
// 0xAARRGGBB.
int Wordml_addColorProperty(struct Edr_StyleRule *rule, int32_t type, uint32_t argb);
int Wordml_addKeywordProperty(struct Edr_StyleRule *rule, int32_t type, uint16_t keyword);
int Wordml_addLengthProperty(struct Edr_StyleRule *rule, int32_t type, int32_t length);
// Shading of a run or cell as one colour 0xAARRGGBB: transparent white when
// fill and colour are auto without a pattern, else the pattern's mix.
uint32_t Wordml_shadingColour(int fillAuto, uint32_t fill, int colourAuto, uint32_t colour, int pattern);
// Ends a conversion: appends the new rule to *rule (destroying it) or hands
// it over; destroys it on error.
int Wordml_finishRule(int err, struct Edr_StyleRule *made, struct Edr_StyleRule **rule);
