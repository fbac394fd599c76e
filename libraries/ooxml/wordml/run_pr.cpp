// Run properties; see run_pr.h.
#include "libraries/ooxml/wordml/run_pr.h"

#include <string.h>

#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/ooxml/ooxml_values.h"
#include "libraries/ooxml/wordml/theme_settings.h"
#include "libraries/ooxml/wordml/wordml_tags.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

/* ---- the record ---- */

RunPr *RunPr_initialise(RunPr *r) {
  if (r == nullptr) return nullptr;
  // The memset drops pointers without freeing them, so a record already holding strings has to go
  // through RunPr_finalise first.
  memset(r, 0, sizeof *r);
  // Zero is a real value in these enumerations, so each absent marker lies outside the range its
  // reader accepts. themedColour takes theme indexes below 17, underlineKeyword has entries 0 to
  // 17 and highlightStandard has entries 0 to 16.
  r->themeColor = 17;
  r->hint = 1;
  r->underline = 18;
  r->highlight = 17;
  r->vertAlign = 3;
  return r;
}

// Frees the five owned strings and clears both mask and value words. The pointers become null, so
// a second call does no harm. Numbers such as size or themeColor keep their old contents, but with
// the masks at zero the merge and the converter no longer read them.
void RunPr_finalise(RunPr *r) {
  if (r == nullptr) return;
  char **strings[] = {&r->fontAscii, &r->fontCs, &r->fontEastAsia, &r->fontHAnsi, &r->rStyle};
  for (char **s : strings) {
    Pal_Mem_free(*s);
    *s = nullptr;
  }
  r->mask[0] = r->mask[1] = 0;
  r->value[0] = r->value[1] = 0;
}

// An id packs two things: the low two bits pick the mask word and the rest is the bit inside it.
// RunPr_Shading is 5, which gives word 1 and bit value 4, while RunPr_Bold is 4, which gives word
// 0 and the same bit value. Only words 0 and 1 exist, so low bits of 2 or 3 are refused, as is an
// id without a bit, such as 0.
static inline bool validId(int32_t id) { return (id & 3) < 2 && (id & ~3) != 0; }

// Marks the property as present and leaves its on/off value alone; an invalid id is ignored.
void RunPr_set(RunPr *r, int32_t id) {
  if (r != nullptr && validId(id)) r->mask[id & 3] |= (uint32_t)(id & ~3);
}

// Clears only the presence bit. A string or number stored for the property stays in the record.
void RunPr_unset(RunPr *r, int32_t id) {
  if (r != nullptr && validId(id)) r->mask[id & 3] &= ~(uint32_t)(id & ~3);
}

int RunPr_isSet(const RunPr *r, int32_t id) {
  if (r == nullptr) return 0;
  // This test has to come before validId, because RunPr_Any is -1, whose low bits are 3 and would
  // be rejected.
  if (id == RunPr_Any) return (r->mask[0] | r->mask[1]) != 0;
  if (!validId(id)) return 0;
  return (r->mask[id & 3] & (uint32_t)(id & ~3)) != 0;
}

// Reads the value bit without looking at the mask, so a property that was never given also reads
// as off. Callers that must tell "off" from "absent" ask RunPr_isSet as well.
int RunPr_isOn(const RunPr *r, int32_t id) {
  if (r == nullptr || !validId(id)) return 0;
  return (r->value[id & 3] & (uint32_t)(id & ~3)) != 0;
}

// Does not mark the property as present, so it is paired with RunPr_set in both the parser and the
// merge.
void RunPr_setValue(RunPr *r, int32_t id, int on) {
  if (r == nullptr || !validId(id)) return;
  if (on) r->value[id & 3] |= (uint32_t)(id & ~3);
  else r->value[id & 3] &= ~(uint32_t)(id & ~3);
}

// Stores the text first and sets the bit only if that worked, so a failed copy never marks a font
// as given. Null text is an error here, not a way of clearing the field.
static int setFont(RunPr *r, char **field, int32_t id, const char *text) {
  if (r == nullptr || text == nullptr) return Error_MissingArgument;
  int err = Wordml_setString(field, text);
  if (err == 0) RunPr_set(r, id);
  return err;
}

// The null test has to stand here because the address of a field is taken in the call itself,
// before setFont could check the record. The four setters below follow the same pattern.
int RunPr_setRStyle(RunPr *r, const char *t) { return r ? setFont(r, &r->rStyle, RunPr_RStyle, t) : 16; }
int RunPr_setFontAscii(RunPr *r, const char *t) { return r ? setFont(r, &r->fontAscii, RunPr_FontAscii, t) : 16; }
int RunPr_setFontHAnsi(RunPr *r, const char *t) { return r ? setFont(r, &r->fontHAnsi, RunPr_FontHAnsi, t) : 16; }
int RunPr_setFontEastAsia(RunPr *r, const char *t) {
  return r ? setFont(r, &r->fontEastAsia, RunPr_FontEastAsia, t) : 16;
}
int RunPr_setFontCs(RunPr *r, const char *t) { return r ? setFont(r, &r->fontCs, RunPr_FontCs, t) : 16; }

namespace {

// The properties that carry a value bit beside their mask bit. A new on/off property must be added
// here to survive a merge, and also in effectId and kRunTable to be parsed.
const int32_t kBooleans[] = {RunPr_Bold,     RunPr_Strike,   RunPr_SmallCaps, RunPr_Caps,    RunPr_Vanish,
                             RunPr_Rtl,      RunPr_Italic,   RunPr_Cs,        RunPr_BoldCs,  RunPr_ItalicCs,
                             RunPr_DStrike,  RunPr_Emboss,   RunPr_Imprint,   RunPr_Outline, RunPr_Shadow};

// An explicit font and a theme font of one kind exclude each other.
int mergeFontKind(const RunPr *s, RunPr *t, int32_t fontId, int32_t themeId, const char *font, int32_t theme,
                  int32_t *targetTheme, int (*setter)(RunPr *, const char *)) {
  int err = 0;
  // The explicit name is stored before the target's theme bit is dropped, so a failure leaves the
  // target's theme font in force. Dropping the bit is essential: the converter prefers a theme
  // font, and one left from a lower layer would hide the new name.
  if (RunPr_isSet(s, fontId)) {
    err = setter(t, font);
    if (err != 0) return err;
    RunPr_unset(t, themeId);
  }
  // A source that sets both kinds leaves both bits set in the target, and the converter then picks
  // the theme font. If only the theme is set, the target loses its explicit bit but keeps the
  // string, which is freed by RunPr_finalise.
  if (RunPr_isSet(s, themeId)) {
    *targetTheme = theme;
    RunPr_set(t, themeId);
    if (!RunPr_isSet(s, fontId)) RunPr_unset(t, fontId);
  }
  return 0;
}

} // namespace

// Lays the source over the target: what the source sets replaces the target's value, and
// everything else in the target stays. Layers therefore have to be applied from the most general
// to the most specific. An error in copying a string returns at once and leaves the target partly
// merged.
int RunPr_applyTo(const RunPr *s, RunPr *t) {
  if (s == nullptr || t == nullptr) return Error_MissingArgument;
  // Presence and value are copied together, so an explicit "off" wins over an "on" beneath it. A
  // run with bold set to off, laid over a bold style, ends up present and off.
  for (int32_t id : kBooleans) {
    if (!RunPr_isSet(s, id)) continue;
    RunPr_set(t, id);
    RunPr_setValue(t, id, RunPr_isOn(s, id));
  }
  if (RunPr_isSet(s, RunPr_Size)) t->size = s->size, RunPr_set(t, RunPr_Size);
  if (RunPr_isSet(s, RunPr_SizeCs)) t->sizeCs = s->sizeCs, RunPr_set(t, RunPr_SizeCs);
  int err = mergeFontKind(s, t, RunPr_FontAscii, RunPr_ThemeAscii, s->fontAscii, s->themeAscii, &t->themeAscii,
                          RunPr_setFontAscii);
  if (err == 0)
    err = mergeFontKind(s, t, RunPr_FontCs, RunPr_ThemeCs, s->fontCs, s->themeCs, &t->themeCs, RunPr_setFontCs);
  if (err == 0)
    err = mergeFontKind(s, t, RunPr_FontHAnsi, RunPr_ThemeHAnsi, s->fontHAnsi, s->themeHAnsi, &t->themeHAnsi,
                        RunPr_setFontHAnsi);
  if (err != 0) return err;
  if (RunPr_isSet(s, RunPr_FontEastAsia) && (err = RunPr_setFontEastAsia(t, s->fontEastAsia)) != 0) return err;
  if (RunPr_isSet(s, RunPr_ThemeEastAsia)) t->themeEastAsia = s->themeEastAsia, RunPr_set(t, RunPr_ThemeEastAsia);
  if (RunPr_isSet(s, RunPr_Hint)) t->hint = s->hint, RunPr_set(t, RunPr_Hint);
  if (RunPr_isSet(s, RunPr_RStyle) && s->rStyle != nullptr && (err = RunPr_setRStyle(t, s->rStyle)) != 0)
    return err;
  if (RunPr_isSet(s, RunPr_Underline)) t->underline = s->underline, RunPr_set(t, RunPr_Underline);
  // The colour fields move as one unit. themeColor is copied even when it is 17, so a plain colour
  // also removes the theme colour of a lower layer.
  if (RunPr_isSet(s, RunPr_Color)) {
    t->colorAuto = s->colorAuto;
    t->color = s->color;
    t->themeColor = s->themeColor;
    RunPr_set(t, RunPr_Color);
  }
  if (RunPr_isSet(s, RunPr_ThemeShade)) t->themeShade = s->themeShade, RunPr_set(t, RunPr_ThemeShade);
  if (RunPr_isSet(s, RunPr_ThemeTint)) t->themeTint = s->themeTint, RunPr_set(t, RunPr_ThemeTint);
  if (RunPr_isSet(s, RunPr_Highlight)) t->highlight = s->highlight, RunPr_set(t, RunPr_Highlight);
  if (RunPr_isSet(s, RunPr_VertAlign)) t->vertAlign = s->vertAlign, RunPr_set(t, RunPr_VertAlign);
  // One bit covers all five shading fields, so a layer replaces the shading as a whole and never
  // mixes its fill with another layer's pattern.
  if (RunPr_isSet(s, RunPr_Shading)) {
    t->shdFillAuto = s->shdFillAuto;
    t->shdFill = s->shdFill;
    t->shdColorAuto = s->shdColorAuto;
    t->shdColor = s->shdColor;
    t->shdPattern = s->shdPattern;
    RunPr_set(t, RunPr_Shading);
  }
  return 0;
}

/* ---- the parser ---- */

struct RunPr_Ml {
  // The base has to be the first member, because the handlers receive the parser as a void pointer
  // and cast it straight to Wordml_Ml.
  Wordml_Ml base;
};

namespace {

const char *att(void *p, OoxmlTagId tag, const char **a) { return Wordml_Ml_attribute((Wordml_Ml *)p, tag, a); }

// Returns 0 for a tag that is no effect; RunPr_set and RunPr_setValue ignore that id.
int32_t effectId(OoxmlTagId tag) {
  switch (tag) {
  case W_b: return RunPr_Bold;
  case W_bCs: return RunPr_BoldCs;
  case W_i: return RunPr_Italic;
  case W_iCs: return RunPr_ItalicCs;
  case W_caps: return RunPr_Caps;
  case W_smallCaps: return RunPr_SmallCaps;
  case W_strike: return RunPr_Strike;
  case W_dstrike: return RunPr_DStrike;
  case W_vanish: return RunPr_Vanish;
  case W_rtl: return RunPr_Rtl;
  case W_cs: return RunPr_Cs;
  case W_emboss: return RunPr_Emboss;
  case W_imprint: return RunPr_Imprint;
  case W_outline: return RunPr_Outline;
  case W_shadow: return RunPr_Shadow;
  default: return 0;
  }
}

// Serves all the on/off elements. The element being read is known only from the parser's current
// tag, which effectId turns into the property id.
int parseFontEffect(void *p, const char **a, void *record) {
  RunPr *r = (RunPr *)record;
  int32_t id = effectId(((Wordml_Ml *)p)->current);
  RunPr_set(r, id);
  RunPr_setValue(r, id, Schema_ParseSt_onOff(att(p, W_val, a)));
  return 0;
}

int parseColor(void *p, const char **a, void *record) {
  RunPr *r = (RunPr *)record;
  const char *val = att(p, W_val, a);
  // Leaves before anything is written, so an element without its value does not disturb a colour
  // already in the record.
  if (val == nullptr) return Wordml_Error_Misplaced;
  int isAuto = 0;
  uint32_t colour = 0;
  Schema_ParseSt_hexColor(val, &isAuto, &colour);
  r->colorAuto = isAuto;
  r->color = colour;
  const char *theme = att(p, W_themeColor, a);
  // Writing 17 when the attribute is missing clears the theme index of an earlier colour element,
  // which would otherwise override the new plain colour.
  r->themeColor = theme != nullptr ? Schema_ParseSt_themeColor(theme) : 17;
  RunPr_set(r, RunPr_Color);
  // Shade and tint have bits of their own because themedColour asks whether each was given; the
  // number alone could not say so, since 0 is a possible value.
  if (const char *shade = att(p, W_themeShade, a)) {
    r->themeShade = Schema_ParseSt_shortHexNumber(shade);
    RunPr_set(r, RunPr_ThemeShade);
  }
  if (const char *tint = att(p, W_themeTint, a)) {
    r->themeTint = Schema_ParseSt_shortHexNumber(tint);
    RunPr_set(r, RunPr_ThemeTint);
  }
  return 0;
}

int parseHighlight(void *p, const char **a, void *record) {
  RunPr *r = (RunPr *)record;
  const char *val = att(p, W_val, a);
  if (val == nullptr) return Wordml_Error_Misplaced;
  r->highlight = Schema_ParseSt_highlightColor(val);
  RunPr_set(r, RunPr_Highlight);
  return 0;
}

void hexOrAuto(const char *value, int32_t *isAuto, uint32_t *colour) {
  int a = 0;
  uint32_t c = 0;
  if (value != nullptr) Schema_ParseSt_hexColor(value, &a, &c);
  *isAuto = a;
  *colour = c;
}

int parseShd(void *p, const char **a, void *record) {
  RunPr *r = (RunPr *)record;
  const char *val = att(p, W_val, a);
  if (val == nullptr) return Wordml_Error_Misplaced;
  r->shdPattern = Schema_ParseSt_shadingPattern(val);
  hexOrAuto(att(p, W_color, a), &r->shdColorAuto, &r->shdColor);
  hexOrAuto(att(p, W_fill, a), &r->shdFillAuto, &r->shdFill);
  RunPr_set(r, RunPr_Shading);
  return 0;
}

// The complex-script theme font is written "cstheme" by real files as well
// as "csTheme"; the lower-case spelling has no tag id of its own.
const char *csThemeAttribute(void *p, const char **a) {
  // The spelling with a tag id is tried first, and the search by name runs only when that finds
  // nothing.
  const char *v = att(p, W_csTheme, a);
  if (v != nullptr) return v;
  Wordml_Ml *ml = (Wordml_Ml *)p;
  // The attributes form a flat list of name and value pairs ended by a null, hence the step of 2.
  // Checking both entries keeps the loop from reading past a list that ends after a name.
  for (int i = 0; a[i] != nullptr && a[i + 1] != nullptr; i += 2) {
    const char *colon = strrchr(a[i], ':');
    // Only the part after the prefix is compared, and the prefix must then resolve to the word
    // processing namespace. An attribute of the same name from another namespace is passed over,
    // and so is one without a prefix.
    if (colon != nullptr && strcmp(colon + 1, "cstheme") == 0 &&
        Ooxml_getNsId(a[i], ml->prefixes) == Ooxml_Slot_Wordprocessing)
      return a[i + 1];
  }
  return nullptr;
}

// Every attribute is optional and touches only its own field and bit. An explicit font and a theme
// font of one kind may both be recorded here; the choice between them is left to the conversion.
// If a string cannot be stored, the fonts read before it remain set.
int parseRfonts(void *p, const char **a, void *record) {
  RunPr *r = (RunPr *)record;
  int err = 0;
  const char *v;
  if ((v = att(p, W_ascii, a)) != nullptr && (err = RunPr_setFontAscii(r, v)) != 0) return err;
  if ((v = att(p, W_eastAsia, a)) != nullptr && (err = RunPr_setFontEastAsia(r, v)) != 0) return err;
  if ((v = att(p, W_hAnsi, a)) != nullptr && (err = RunPr_setFontHAnsi(r, v)) != 0) return err;
  if ((v = att(p, W_cs, a)) != nullptr && (err = RunPr_setFontCs(r, v)) != 0) return err;
  if ((v = att(p, W_asciiTheme, a)) != nullptr) r->themeAscii = Schema_ParseSt_theme(v), RunPr_set(r, RunPr_ThemeAscii);
  if ((v = att(p, W_eastAsiaTheme, a)) != nullptr)
    r->themeEastAsia = Schema_ParseSt_theme(v), RunPr_set(r, RunPr_ThemeEastAsia);
  if ((v = att(p, W_hAnsiTheme, a)) != nullptr) r->themeHAnsi = Schema_ParseSt_theme(v), RunPr_set(r, RunPr_ThemeHAnsi);
  if ((v = csThemeAttribute(p, a)) != nullptr) r->themeCs = Schema_ParseSt_theme(v), RunPr_set(r, RunPr_ThemeCs);
  if ((v = att(p, W_hint, a)) != nullptr) r->hint = Schema_ParseSt_hint(v), RunPr_set(r, RunPr_Hint);
  return 0;
}

int parseRstyle(void *p, const char **a, void *record) {
  const char *val = att(p, W_val, a);
  if (val == nullptr) return Wordml_Error_Misplaced;
  return RunPr_setRStyle((RunPr *)record, val);
}

// Shared by the plain and the complex-script size; id and field must name the same property, or
// the bit would vouch for a number that was never stored. The value is in half-points, so "24"
// means 12 points.
int parseSize(void *p, const char **a, RunPr *r, int32_t id, int32_t *field) {
  const char *val = att(p, W_val, a);
  if (val == nullptr) return Wordml_Error_Misplaced;
  *field = (int32_t)Pal_strtoul(val, nullptr, 0);
  RunPr_set(r, id);
  return 0;
}

int parseSz(void *p, const char **a, void *record) {
  RunPr *r = (RunPr *)record;
  return parseSize(p, a, r, RunPr_Size, &r->size);
}

int parseSzCs(void *p, const char **a, void *record) {
  RunPr *r = (RunPr *)record;
  return parseSize(p, a, r, RunPr_SizeCs, &r->sizeCs);
}

int parseUnderline(void *p, const char **a, void *record) {
  RunPr *r = (RunPr *)record;
  const char *val = att(p, W_val, a);
  // A missing value is accepted and leaves the record as it was, whereas the colour, highlight,
  // size and vertical alignment handlers report an error.
  if (val == nullptr) return 0;
  r->underline = Schema_ParseSt_underline(val);
  RunPr_set(r, RunPr_Underline);
  return 0;
}

int parseVertAlign(void *p, const char **a, void *record) {
  RunPr *r = (RunPr *)record;
  const char *val = att(p, W_val, a);
  if (val == nullptr) return Wordml_Error_Misplaced;
  r->vertAlign = Schema_ParseSt_vertAlign(val);
  RunPr_set(r, RunPr_VertAlign);
  return 0;
}

// Every element the run parser handles needs a row here. W_cs in this table is the on/off element,
// while parseRfonts uses the same tag id for the complex-script font attribute.
Wordml_HandlerEntry kRunTable[] = {
    {W_b, parseFontEffect},        {W_bCs, parseFontEffect},     {W_i, parseFontEffect},
    {W_iCs, parseFontEffect},      {W_caps, parseFontEffect},    {W_smallCaps, parseFontEffect},
    {W_strike, parseFontEffect},   {W_dstrike, parseFontEffect}, {W_vanish, parseFontEffect},
    {W_rtl, parseFontEffect},      {W_cs, parseFontEffect},      {W_emboss, parseFontEffect},
    {W_imprint, parseFontEffect},  {W_outline, parseFontEffect}, {W_shadow, parseFontEffect},
    {W_color, parseColor},         {W_highlight, parseHighlight}, {W_shd, parseShd},
    {W_rFonts, parseRfonts},       {W_rStyle, parseRstyle},      {W_sz, parseSz},
    {W_szCs, parseSzCs},           {W_u, parseUnderline},        {W_vertAlign, parseVertAlign},
};

} // namespace

int RunPr_Ml_create(Wordml_Context *context, char **namespaceState, RunPr_Ml **parser) {
  // The table length comes from sizeof, so rows can be added without changing a count. The size of
  // RunPr_Ml is passed along with it, so members added to the struct are allowed for.
  return Wordml_Ml_create(context, namespaceState, kRunTable, sizeof kRunTable / sizeof kRunTable[0],
                          sizeof(RunPr_Ml), (void **)parser);
}

int RunPr_Ml_parseElement(RunPr_Ml *parser, const Wordml_Element *element, RunPr *runPr) {
  // A null parser is passed on as null, so that no member address is formed from it.
  return Wordml_Ml_parse(parser != nullptr ? &parser->base : nullptr, element, runPr);
}

void RunPr_Ml_destroy(RunPr_Ml *parser) { Pal_Mem_free(parser); }

int RunPr_Ml_reads(const RunPr_Ml *parser, OoxmlTagId tag) {
  return Wordml_Ml_reads(parser != nullptr ? &parser->base : nullptr, tag);
}

/* ---- conversion ---- */

int Wordml_addColorProperty(Edr_StyleRule *rule, int32_t type, uint32_t argb) {
  Edr_Style_Property p;
  // Reorders the packed colour into red, green, blue, alpha bytes: 0xFF336699 becomes 33, 66, 99,
  // FF.
  uint8_t rgba[4] = {(uint8_t)(argb >> 16), (uint8_t)(argb >> 8), (uint8_t)argb, (uint8_t)(argb >> 24)};
  Edr_Style_setPropertyColor(&p, type, rgba);
  return Edr_StyleRule_addProperty(rule, &p);
}

int Wordml_addKeywordProperty(Edr_StyleRule *rule, int32_t type, uint16_t keyword) {
  Edr_Style_Property p;
  Edr_Style_setPropertyType(&p, type, keyword);
  return Edr_StyleRule_addProperty(rule, &p);
}

int Wordml_addLengthProperty(Edr_StyleRule *rule, int32_t type, int32_t length) {
  Edr_Style_Property p;
  Edr_Style_setPropertyLength(&p, type, length);
  return Edr_StyleRule_addProperty(rule, &p);
}

uint32_t Wordml_shadingColour(int fillAuto, uint32_t fill, int colourAuto, uint32_t colour, int pattern) {
  // Patterns 0, 5 and 38 count as no pattern, so only the fill shows; 38 is the value for a
  // pattern that was not recognised.
  bool hasPattern = pattern != 0 && pattern != 5 && pattern != 38;
  if (fillAuto && colourAuto && !hasPattern) return 0x00FFFFFFu;
  // With a pattern, or with only one of the two colours automatic, "auto" has to become a real
  // colour: black for the foreground and white for the background.
  uint32_t foreground = colourAuto ? 0x000000u : colour;
  uint32_t background = fillAuto ? 0xFFFFFFu : fill;
  // p is the foreground's share in thousandths and the background gets the remainder. At p = 250
  // the mix is 250 to 750; without a pattern p stays 0 and the result is the background.
  int32_t p = 0, q = 1000;
  if (hasPattern) Wordml_getShadingPercent(pattern, &p, &q);
  return Wordml_combineColor(foreground, background, p, 1000 - p, 1);
}

// The caller must set *rule to null or to a live rule beforehand, since its value decides between
// handing over and appending. Only the hand-over returns early; after an append, whether it worked
// or not, control falls through to the destroy, as it does for an error passed in.
int Wordml_finishRule(int err, Edr_StyleRule *made, Edr_StyleRule **rule) {
  if (err == 0 && *rule != nullptr) err = Edr_StyleRule_addRule(*rule, made);
  else if (err == 0) {
    *rule = made;
    return 0;
  }
  Edr_StyleRule_destroy(made);
  return err;
}

namespace {

int addFamily(Edr_StyleRule *rule, const char *name) {
  // The length is counted in 16-bit units, not in UTF-8 bytes, and one more unit is allocated for
  // the terminator.
  size_t n = Ustring_getLengthOfUtf8AsUnicode(name);
  uint16_t *wide = (uint16_t *)Pal_Mem_malloc((n + 1) * sizeof(uint16_t));
  if (wide == nullptr) return Error_OutOfMemory;
  Ustring_copyUtf8ToUnicode(wide, name);
  Edr_Style_Property p;
  Edr_Style_setPropertyString(&p, Edr_StyleP_FontFamily, wide, (int32_t)n);
  int err = Edr_StyleRule_addProperty(rule, &p);
  // Runs whether or not the rule took the property. There is no separate free of the wide string,
  // so returning early before this line would leak it.
  Edr_Style_destroyProperty(&p);
  return err;
}

uint16_t underlineKeyword(int32_t u) {
  // Indexed by the number Schema_ParseSt_underline returns, so the order of the entries must
  // follow that numbering. Anything outside 0 to 17, including the marker 18, gives no underline.
  static const uint16_t k[18] = {Edr_StyleV_Dashed,      Edr_StyleV_DotDotDashThick, Edr_StyleV_DotDashThick,
                                 Edr_StyleV_DashedThick, Edr_StyleV_DashedLong,      Edr_StyleV_DashedLongThick,
                                 Edr_StyleV_DotDash,     Edr_StyleV_DotDotDash,      Edr_StyleV_Dotted,
                                 Edr_StyleV_DottedThick, Edr_StyleV_Double,          Edr_StyleV_None,
                                 Edr_StyleV_Underline,   Edr_StyleV_Thick,           Edr_StyleV_Wave,
                                 Edr_StyleV_WaveThick,   Edr_StyleV_WaveDouble,      Edr_StyleV_ByWord};
  return u >= 0 && u < 18 ? k[u] : (uint16_t)Edr_StyleV_None;
}

int highlightStandard(int32_t h) {
  // Maps the highlight number of the parser to the numbering Edr_Style_setStandardColor expects;
  // highlight 2, for instance, becomes standard colour 0. Numbers outside the table give 17.
  static const int8_t k[17] = {1, 2, 0, 8, 14, 4, 5, 11, 7, 9, 6, 13, 3, 17, 12, 16, 15};
  return h >= 0 && h < 17 ? k[h] : 17;
}

// Works out the text colour as 0xAARRGGBB and reports through emit whether it should be written at
// all. An automatic colour is not written unless a theme colour replaces it. Alpha is always FF in
// a real result, which leaves 0 free to signal a failed allocation.
uint32_t themedColour(const Theme *theme, const RunPr *r, bool *emit) {
  uint32_t colour = 0xFF000000u | (r->color & 0xFFFFFF);
  uint32_t rgb = 0;
  *emit = !r->colorAuto;
  // Without a theme, with the marker 17 or when the lookup fails, the plain colour read from the
  // element is kept.
  if (r->themeColor < 17 && theme != nullptr && Theme_Color_getRgb(theme, r->themeColor, &rgb)) {
    *emit = true;
    colour = 0xFF000000u | rgb;
    bool shade = RunPr_isSet(r, RunPr_ThemeShade), tint = RunPr_isSet(r, RunPr_ThemeTint);
    if (shade || tint) {
      uint8_t bytes[3] = {(uint8_t)(rgb >> 16), (uint8_t)(rgb >> 8), (uint8_t)rgb};
      uint8_t *hls = Ooxml_Util_rgb2hls(bytes);
      if (hls == nullptr) return 0; // reported by the caller as out of memory
      // If both shade and tint are given, shade wins. Only the low byte counts.
      int64_t v = (shade ? r->themeShade : r->themeTint) & 0xFF;
      // Turns the byte into a fraction with 65536 as one, so 255 gives exactly 65536 and leaves
      // the lightness unchanged. For v = 128, f is 32896.
      int64_t f = v * 65536 / 255;
      int64_t l = hls[1];
      // Shade scales the lightness towards black, while tint scales it and then adds what is
      // missing towards white. With lightness 200 and v = 128, shade gives 100 and tint gives 100
      // + 127 = 227.
      int64_t lightness = shade ? (l * f + 32768) / 65536 : l * f / 65536 + (255 - v);
      Ooxml_Util_hls2rgb(hls[0], (int)(lightness & 0xFF), hls[2], bytes);
      Pal_Mem_free(hls);
      colour = 0xFF000000u | (uint32_t)bytes[0] << 16 | (uint32_t)bytes[1] << 8 | bytes[2];
    }
  }
  return colour;
}

} // namespace

int RunPr_Edr_transformToStyleRule(Theme *theme, const RunPr *r, Edr_StyleRule **rule) {
  if (r == nullptr || rule == nullptr) return Error_MissingArgument;
  Edr_StyleRule *made = nullptr;
  int err = Edr_StyleRule_create(&made);
  if (err != 0) return err;
  // A property must be both present and on to count. Either flag switches the size and the font
  // family to the complex-script fields, with no fallback: a right-to-left run that has only the
  // plain size gets no size property. Sizes are half-points, hence 144 to the inch, and 24 becomes
  // 1/6 inch.
  bool cs = RunPr_isSet(r, RunPr_Cs) && RunPr_isOn(r, RunPr_Cs);
  bool rtl = RunPr_isSet(r, RunPr_Rtl) && RunPr_isOn(r, RunPr_Rtl);
  // 1. size
  if (!rtl && !cs && RunPr_isSet(r, RunPr_Size))
    err = Wordml_addLengthProperty(made, Edr_StyleP_FontSize, Wordml_toInches(r->size, 144));
  else if ((rtl || cs) && RunPr_isSet(r, RunPr_SizeCs))
    err = Wordml_addLengthProperty(made, Edr_StyleP_FontSize, Wordml_toInches(r->sizeCs, 144));
  // 2. family
  if (err == 0) {
    // A theme font takes precedence over an explicit name of the same kind. The name is only
    // borrowed from the record or the theme, so it is not freed here, and if it stays null no
    // family is written.
    const char *family = nullptr;
    int32_t themeFont = 0;
    bool useTheme = false;
    if (rtl || cs) {
      if (RunPr_isSet(r, RunPr_ThemeCs)) useTheme = true, themeFont = r->themeCs;
      else if (RunPr_isSet(r, RunPr_FontCs)) family = r->fontCs;
    } else {
      if (RunPr_isSet(r, RunPr_ThemeAscii)) useTheme = true, themeFont = r->themeAscii;
      else if (RunPr_isSet(r, RunPr_FontAscii)) family = r->fontAscii;
    }
    if (useTheme) err = Theme_Font_getTypeface(theme, themeFont, &family);
    if (err == 0 && family != nullptr) err = addFamily(made, family);
  }
  // 3. underline
  if (err == 0 && RunPr_isSet(r, RunPr_Underline))
    err = Wordml_addKeywordProperty(made, Edr_StyleP_KeldaUnderlineType, underlineKeyword(r->underline));
  // 4. vertical alignment
  if (err == 0 && RunPr_isSet(r, RunPr_VertAlign))
    err = Wordml_addKeywordProperty(made, Edr_StyleP_VerticalAlign,
                                    r->vertAlign == 0   ? Edr_StyleV_Sub
                                    : r->vertAlign == 1 ? Edr_StyleV_Super
                                                        : Edr_StyleV_Normal);
  // 5. colour
  if (err == 0 && RunPr_isSet(r, RunPr_Color)) {
    bool emit = false;
    uint32_t colour = themedColour(theme, r, &emit);
    // Zero can only mean that themedColour ran out of memory, because its real colours have a
    // non-zero alpha.
    if (colour == 0) err = Error_OutOfMemory;
    else if (emit) err = Wordml_addColorProperty(made, Edr_StyleP_Color, colour);
  }
  // 6. highlight; 7. shading
  if (err == 0 && RunPr_isSet(r, RunPr_Highlight)) {
    // A highlight takes the place of shading: when both are set, only the highlight is converted.
    Edr_Style_Color c = {0, 0, 0, 0};
    Edr_Style_setStandardColor(&c, highlightStandard(r->highlight));
    Edr_Style_Property p;
    // Passing the address of the first member relies on the four colour bytes lying next to each
    // other in the order red, green, blue, alpha.
    Edr_Style_setPropertyColor(&p, Edr_StyleP_BackgroundColor, &c.r);
    err = Edr_StyleRule_addProperty(made, &p);
  } else if (err == 0 && RunPr_isSet(r, RunPr_Shading)) {
    err = Wordml_addColorProperty(made, Edr_StyleP_BackgroundShadingColor,
                                  Wordml_shadingColour(r->shdFillAuto, r->shdFill, r->shdColorAuto, r->shdColor,
                                                       r->shdPattern));
  }
  // 8. effects
  struct Row {
    int32_t id;
    int32_t type;
    uint16_t on;
  };
  // The order matters: the loop below addresses the text decoration rows by index, 4 to 9. A row
  // inserted before or among them means changing those bounds.
  static const Row rows[] = {
      {RunPr_Bold, Edr_StyleP_FontWeight, Edr_StyleV_Bold},
      {RunPr_BoldCs, Edr_StyleP_FontWeight, Edr_StyleV_Bold},
      {RunPr_Italic, Edr_StyleP_FontStyle, Edr_StyleV_Italic},
      {RunPr_ItalicCs, Edr_StyleP_FontStyle, Edr_StyleV_Italic},
      {RunPr_Strike, Edr_StyleP_TextDecoration, Edr_StyleV_LineThrough},
      {RunPr_DStrike, Edr_StyleP_TextDecoration, Edr_StyleV_DoubleLineThrough},
      {RunPr_Emboss, Edr_StyleP_TextDecoration, Edr_StyleV_Outset},
      {RunPr_Imprint, Edr_StyleP_TextDecoration, Edr_StyleV_Inset},
      {RunPr_Outline, Edr_StyleP_TextDecoration, Edr_StyleV_Outline},
      {RunPr_Shadow, Edr_StyleP_TextDecoration, Edr_StyleV_Shadow},
      {RunPr_SmallCaps, Edr_StyleP_FontVariant, Edr_StyleV_SmallCaps},
      {RunPr_Caps, Edr_StyleP_TextTransform, Edr_StyleV_Uppercase},
      {RunPr_Vanish, Edr_StyleP_Display, Edr_StyleV_None},
  };
  // The six decorations share one style property, so only one can take effect. The first that is
  // on wins, in table order: with strike and shadow both on, strike is written.
  int32_t decorationOn = 0;
  for (int i = 4; i < 10; i++) {
    if (RunPr_isSet(r, rows[i].id) && RunPr_isOn(r, rows[i].id)) {
      decorationOn = rows[i].id;
      break;
    }
  }
  for (const Row &row : rows) {
    if (err != 0) break;
    // The cs flag chooses between the plain and the complex-script weight and slant, which share
    // the same property types. Without the choice, one could overwrite the other.
    if (cs && (row.id == RunPr_Bold || row.id == RunPr_Italic)) continue;
    if (!cs && (row.id == RunPr_BoldCs || row.id == RunPr_ItalicCs)) continue;
    // Once a decoration is on, the others are left out even if they are explicitly off, because
    // their Normal would go to the same property and compete with it.
    if (row.type == Edr_StyleP_TextDecoration && decorationOn != 0 && row.id != decorationOn) continue;
    if (!RunPr_isSet(r, row.id)) continue;
    // A property that is present but off is written as Normal instead of being left out, so that
    // it can cancel a value from another style.
    err = Wordml_addKeywordProperty(made, row.type, RunPr_isOn(r, row.id) ? row.on : (uint16_t)Edr_StyleV_Normal);
  }
  return Wordml_finishRule(err, made, rule);
}
