// CSS value processing: terms become typed values, values become style
// properties of a rule, shorthands spread their values over several.
#include <limits.h>

#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/streams/markup.h"
#include "libraries/styles/css_internal.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"
#include "libraries/styles/styles_slot.h"

// Property rows the processing treats specially.
enum {
  // These are row numbers of css_property_data and have to follow that table when rows move.
  P_WapAccessKey = 3,
  P_WapInputFormat = 4,
  // The marquee rows must stay next to each other, because Css_processValue tests them as a range.
  P_MarqueeDir = 6,
  P_MarqueeLoop = 7,
  P_MarqueeSpeed = 8,
  P_MarqueeStyle = 9,
  P_Background = 11,
  P_BackgroundPosition = 15,
  P_Border = 17,
  P_BorderBottom = 18,
  P_BorderColor = 23,
  P_BorderLeft = 24,
  P_BorderRight = 28,
  P_BorderSpacing = 32,
  P_BorderStyle = 33,
  P_BorderTop = 34,
  P_BorderWidth = 38,
  P_Clip = 42,
  P_Display = 52,
  P_Font = 56,
  P_FontFamily = 57,
  P_FontWeight = 63,
  P_ListStyle = 68,
  P_Margin = 72,
  P_Outline = 85,
  P_Padding = 90,
  P_Quotes = 106,
  P_TextDecoration = 118
};

// Table rows give the code of the catalogue, and indexes from CSS_PROPERTY_LAST on select an extra
// property: 133 is the first, 134 the second. What fits neither gives 0, which
// Css_addPropertyToRule treats as nothing to do.
int Css_getEdrProperty(const CssParseParams *params, int index) {
  if (index >= 0 && index < CSS_PROPERTY_LAST) return (int)css_property_data[index].code;
  int n = index - CSS_PROPERTY_LAST;
  if (params == nullptr || params->extra == nullptr || n < 0 || n >= params->extra->extraPropertyCount) return 0;
  return params->extra->extraProperties[n].styleProperty;
}

// --- term conversion -------------------------------------------------------

int Css_isNumber(Css_Value *value, const Css_Term *term) {
  int kind = term->token.kind;
  // Relies on the token kinds from Em to Pc lying together; a kind in that range with no case
  // below is refused there.
  if (kind != Css_Token_Number && !(kind >= Css_Token_Em && kind <= Css_Token_Pc)) return 0;
  // The whole part is limited before it is shifted, so 32767 with a fraction below 65536 still
  // fits 31 bits.
  int32_t cap = kind == Css_Token_Cm ? 327 : kind == Css_Token_Mm ? 3276 : 32767;
  int32_t integer = term->token.integer;
  if (integer > cap) integer = cap;
  if (integer < 0) integer = 0;
  int64_t v = ((int64_t)integer << 16) + (uint32_t)term->token.fraction;
  // The sign is applied to the joined number, so -1.5 becomes -98304 and not -1 plus 0.5.
  if (term->negative) v = -v;
  value->category = Css_Category_Number;
  switch (kind) {
  case Css_Token_Number: value->kind = Edr_StyleV__Number; break;
  case Css_Token_Em:
  case Css_Token_Ex: value->kind = Edr_StyleV__LengthRelEm; break;
  case Css_Token_Percent: value->kind = Edr_StyleV__Percent; break;
  // Absolute lengths become inches in 16.16: 48px is 3145728 / 96 = 32768, half an inch, the same
  // as 36pt.
  case Css_Token_Px: value->kind = Edr_StyleV__Length; v /= 96; break;
  // 2.54 cm make an inch, written as 100/254 to stay in integers; 1cm gives 25801.
  case Css_Token_Cm: value->kind = Edr_StyleV__Length; v = v * 100 / 254; break;
  case Css_Token_Mm: value->kind = Edr_StyleV__Length; v = v * 10 / 254; break;
  case Css_Token_In: value->kind = Edr_StyleV__Length; break;
  case Css_Token_Pt: value->kind = Edr_StyleV__Length; v /= 72; break;
  case Css_Token_Pc: value->kind = Edr_StyleV__Length; v /= 6; break;
  default: return 0;
  }
  value->value = (int32_t)v;
  return 1;
}

static int hexDigit(unsigned u) {
  if (u >= '0' && u <= '9') return (int)(u - '0');
  if (u >= 'a' && u <= 'f') return (int)(u - 'a' + 10);
  if (u >= 'A' && u <= 'F') return (int)(u - 'A' + 10);
  return -1;
}

// The bytes are laid out in memory order and not shifted into a number, because
// Css_addPropertyToRule reads them back through the address of value. Alpha is fixed at 255, and
// on a wider intptr_t the bytes after it are zero.
static void setColour(Css_Value *value, unsigned r, unsigned g, unsigned b) {
  uint8_t bytes[sizeof(intptr_t)] = {(uint8_t)r, (uint8_t)g, (uint8_t)b, 255};
  intptr_t word = 0;
  for (size_t i = 0; i < sizeof word; i++) ((uint8_t *)&word)[i] = bytes[i];
  value->kind = Edr_StyleV__Color;
  value->category = Css_Category_Colour;
  value->value = word;
}

static int colourFromText(Css_Value *value, const uint16_t *text, size_t n) {
  uint8_t rgba[4];
  if (n != 0 && Markup_getStandardColor(text, n, rgba)) {
    setColour(value, rgba[0], rgba[1], rgba[2]);
    return 1;
  }
  if (n != 0 && text[0] == '#') {
    // The "#" is optional, so text such as "abc" can also be read as a colour of three digits.
    text++;
    n--;
  }
  if (n != 3 && n != 6) return 0;
  int d[6];
  for (size_t i = 0; i < n; i++)
    if ((d[i] = hexDigit(text[i])) < 0) return 0;
  // Multiplying by 17 doubles a digit: a is 10 * 17 = 170, which is 0xAA.
  if (n == 3)
    setColour(value, (unsigned)d[0] * 17, (unsigned)d[1] * 17, (unsigned)d[2] * 17);
  else
    setColour(value, (unsigned)(d[0] * 16 + d[1]), (unsigned)(d[2] * 16 + d[3]), (unsigned)(d[4] * 16 + d[5]));
  return 1;
}

int Css_isColor(Css_Value *value, const Css_Term *term) {
  return colourFromText(value, term->token.text.begin, Css_stringLength(&term->token.text));
}

static uint16_t *copyText(const uint16_t *b, size_t n) {
  uint16_t *s = (uint16_t *)Pal_Mem_malloc((n + 1) * sizeof(uint16_t));
  if (s == nullptr) return nullptr;
  for (size_t i = 0; i < n; i++) s[i] = b[i];
  s[n] = 0;
  return s;
}

// 0 means out of memory here; convertTerm turns it into -1, since its own 0 means not convertible.
static int ownedString(Css_Value *value, const Css_String *text, int kind, int category) {
  uint16_t *s = copyText(text->begin, Css_stringLength(text));
  if (s == nullptr) return 0;
  value->kind = kind;
  value->category = category;
  value->value = (intptr_t)s;
  return 1;
}

// The category alone says whether value is an owned pointer. Storing text under another category
// leaks it, and giving a plain number one of these makes freeValues free a number.
static int ownsText(const Css_Value *v) {
  return v->category == Css_Category_String || v->category == Css_Category_Url ||
         v->category == Css_Category_Function;
}

static void freeValues(Css_Value *values, int count) {
  for (int i = 0; i < count; i++)
    if (ownsText(&values[i])) Pal_Mem_free((void *)values[i].value);
}

// Converts one term; 0 when it cannot be, -1 on out of memory.
static int convertTerm(Css_Value *v, const Css_Term *t, int propertyIndex) {
  *v = Css_Value{};
  const Css_String *text = &t->token.text;
  size_t n = Css_stringLength(text);
  int kind = t->token.kind;
  // These two properties keep their text as written, even if it spells a keyword or a colour. A
  // token without text keeps its plain integer, and the Integer category prevents
  // Css_addPropertyToRule from rescaling it as 16.16.
  if (propertyIndex == P_WapAccessKey || propertyIndex == P_WapInputFormat) {
    if (n != 0) return ownedString(v, text, Edr_StyleV__String, Css_Category_String) ? 1 : -1;
    v->kind = Edr_StyleV__Number;
    v->category = Css_Category_Integer;
    v->value = t->token.integer;
    return 1;
  }
  // Has to come before Css_isNumber, which would take 700 as a plain number. Here it becomes W100
  // + 7 - 1 = W700, so the nine weight codes must be consecutive.
  if ((propertyIndex == P_Font || propertyIndex == P_FontWeight) && kind == Css_Token_Number &&
      t->token.fraction == 0 && !t->negative && t->token.integer >= 100 && t->token.integer <= 900 &&
      t->token.integer % 100 == 0) {
    v->kind = Edr_StyleV_W100 + t->token.integer / 100 - 1;
    v->category = Css_Category_Keyword;
    return 1;
  }
  if (Css_isNumber(v, t)) return 1;
  switch (kind) {
  case Css_Token_String:
    if (n == 0) return 0;
    // Quoted text is tried as a keyword and a colour first, so "red" in quotes can still become a
    // colour.
    if (Css_isNamedType(v, text->begin, n)) return 1;
    if (colourFromText(v, text->begin, n)) return 1;
    return ownedString(v, text, Edr_StyleV__String, Css_Category_String) ? 1 : -1;
  case Css_Token_Ident:
    if (Css_isNamedType(v, text->begin, n)) return 1;
    // A 0 from here is what starts joinTerms for an unquoted font family.
    return Css_isColor(v, t);
  case Css_Token_Hash:
    return Css_isColor(v, t);
  case Css_Token_Uri:
  case Css_Token_BareUrl:
    if (n == 0) {
      // An empty url is taken as the keyword none, so there is no string to free.
      v->kind = Edr_StyleV_None;
      v->category = Css_Category_Keyword;
      return 1;
    }
    return ownedString(v, text, Edr_StyleV__String, Css_Category_Url) ? 1 : -1;
  case Css_Token_Function:
    return ownedString(v, text, Edr_StyleV__String, Css_Category_Function) ? 1 : -1;
  case Css_Token_Rgb: {
    uint32_t c = (uint32_t)t->token.integer;
    setColour(v, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
    return 1;
  }
  default:
    return 0;
  }
}

// Joins terms from first on into one string: strings keep their quotes.
// 1 joined, 0 not joinable, -1 out of memory.
static int joinTerms(Css_Value *v, const Css_Term *terms, int first, int count) {
  size_t total = 0;
  for (int i = first; i < count; i++) {
    const Css_Term *t = &terms[i];
    // A number, a slash or a minus sign makes the tail unjoinable, and Css_processValue then
    // ignores the declaration.
    if ((t->token.kind != Css_Token_String && t->token.kind != Css_Token_Ident) || t->op == 2 || t->negative)
      return 0;
    total += Css_stringLength(&t->token.text) + 3;
  }
  uint16_t *s = (uint16_t *)Pal_Mem_malloc((total + 1) * sizeof(uint16_t));
  if (s == nullptr) return -1;
  size_t n = 0;
  for (int i = first; i < count; i++) {
    const Css_Term *t = &terms[i];
    // The separator is written from the second term on, so Arial, 'Times New Roman' becomes
    // Arial,'Times New Roman'.
    if (i > first) s[n++] = t->op == 1 ? u',' : u' ';
    int quote = t->token.kind == Css_Token_String ? (t->token.integer == '\'' ? '\'' : '"') : 0;
    if (quote) s[n++] = (uint16_t)quote;
    for (const uint16_t *p = t->token.text.begin; p < t->token.text.end; p++) s[n++] = *p;
    if (quote) s[n++] = (uint16_t)quote;
  }
  s[n] = 0;
  *v = Css_Value{Edr_StyleV__String, Css_Category_String, (intptr_t)s};
  return 1;
}

// --- adding one value --------------------------------------------------------

static int takesString(int property) {
  // Text given to a property outside this list is dropped without an error, even when
  // Css_isValueAllowedForProperty let it pass.
  switch (property) {
  case Edr_StyleP_BackgroundImage:
  case Edr_StyleP_Content:
  case Edr_StyleP_FontFamily:
  case Edr_StyleP_ListStyleImage:
  case Edr_StyleP_Quotes:
  case Edr_StyleP_TextAlign:
  case Edr_StyleP_WapAccessKey:
  case Edr_StyleP_WapInputFormat:
  case Edr_StyleP_WapInputRequired:
    return 1;
  default:
    return 0;
  }
}

static size_t length16(const uint16_t *s) {
  size_t n = 0;
  while (s[n] != 0) n++;
  return n;
}

int Css_addPropertyToRule(CssParseParams *params, const Css_Value *value, int styleProperty, int important,
                          Edr_StyleRule *rule, int *changed) {
  if (styleProperty == 0) return 0;
  // Works on a copy: a shorthand passes one value for several properties, and each may convert it
  // differently, so the caller's value has to stay as it was.
  Css_Value v = *value;
  // Properties from None + 174 on get neither the unit change nor the value check.
  if (styleProperty < Edr_StyleP_None + 174) {
    if (v.kind == Edr_StyleV__Number && v.category == Css_Category_Number) {
      if (styleProperty == Edr_StyleP_Zindex) {
        // The z-index is kept as a plain integer: 3 arrives as 196608 and is divided back to 3.
        v.value = (int32_t)v.value / 65536;
        v.category = Css_Category_Integer;
      } else if (styleProperty != Edr_StyleP_KeldaOpacity && styleProperty != Edr_StyleP_LineHeight &&
                 styleProperty != Edr_StyleP_WapAccessKey) {
        // A number without a unit counts as pixels and becomes inches: 96 gives 65536, one inch.
        v.kind = Edr_StyleV__Length;
        v.value = (int32_t)v.value / 96;
      }
    }
    // A refused value is no error, so parsing goes on with the next declaration.
    if (!Css_isValueAllowedForProperty(styleProperty, &v)) return 0;
  }
  if (params != nullptr && params->extra != nullptr && params->extra->propertyFilter != nullptr) {
    // keep starts at 1, so a filter that does not touch it accepts the property. The filter sees
    // the value after conversion and checking.
    int keep = 1;
    int r = params->extra->propertyFilter(styleProperty, &v, v.value, params->extra->filterData, &keep);
    if (r != 0) return r;
    if (!keep) return 0;
  }
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  switch (v.kind) {
  case Edr_StyleV__Number:
    Edr_Style_setPropertyNumber(&p, styleProperty, (int32_t)v.value);
    break;
  case Edr_StyleV__Length:
    Edr_Style_setPropertyLength(&p, styleProperty, (int32_t)v.value);
    break;
  case Edr_StyleV__LengthRelEm:
  case Edr_StyleV__LengthRelPixels:
  case Edr_StyleV__Percent:
    Edr_Style_setPropertyRelLen(&p, styleProperty, (uint16_t)v.kind, (int32_t)v.value);
    break;
  case Edr_StyleV__Color:
    Edr_Style_setPropertyColor(&p, styleProperty, (const uint8_t *)&v.value);
    break;
  case Edr_StyleV__String: {
    if (!takesString(styleProperty)) return 0;
    const uint16_t *s = (const uint16_t *)v.value;
    if (s == nullptr) return 0;
    size_t n = length16(s);
    // The property gets its own string, because the original is freed when Css_processValue ends.
    uint16_t *copy = copyText(s, n);
    if (copy == nullptr) return 1;
    Edr_Style_setPropertyString(&p, styleProperty, copy, (int32_t)n);
    break;
  }
  default:
    Edr_Style_setPropertyType(&p, styleProperty, (uint16_t)v.kind);
    break;
  }
  if (important) Edr_Style_changePropertyFlags(&p, Edr_Style_Flag_Important, 0);
  int added = 0;
  int err = Edr_StyleRule_addPropertyUnique(rule, &p, &added);
  // Runs before the error test so that p is released on both paths.
  Edr_Style_destroyProperty(&p);
  if (err != 0) return err;
  // Only raised here and never cleared, so the flag gathers changes over a whole list or
  // shorthand.
  if (added) *changed = 1;
  return 0;
}

// --- shorthands --------------------------------------------------------------

enum {
  // A part's flags hold three things: the node kind in the low byte, an order level in bits 8 to
  // 11, and the Flag bits above.
  NodeFour = 0,
  NodeTwo = 1,
  NodeOne = 2,
  NodeX = 3,
  NodeY = 4,
  FlagRequired = 0x1000,
  FlagAfterSlash = 0x2000,
  FlagNormalSkipped = 0x4000
};

#define P(name, flags) {Edr_StyleP_##name, flags}
static const Css_ShortcutPart backgroundParts[] = {P(BackgroundColor, NodeOne), P(BackgroundImage, NodeOne),
                                                   P(BackgroundRepeat, NodeOne), P(BackgroundAttachment, NodeOne),
                                                   P(BackgroundPositionX, NodeX), P(BackgroundPositionY, NodeY)};
static const Css_ShortcutPart positionParts[] = {P(BackgroundPositionX, NodeX), P(BackgroundPositionY, NodeY)};
// The order top, right, bottom, left is required: the pick table in Css_shortcutSpecialCase
// assigns values by position.
static const Css_ShortcutPart paddingParts[] = {P(PaddingTop, NodeFour), P(PaddingRight, NodeFour),
                                                P(PaddingBottom, NodeFour), P(PaddingLeft, NodeFour)};
static const Css_ShortcutPart marginParts[] = {P(MarginTop, NodeFour), P(MarginRight, NodeFour),
                                               P(MarginBottom, NodeFour), P(MarginLeft, NodeFour)};
static const Css_ShortcutPart borderStyleParts[] = {P(BorderTopStyle, NodeFour), P(BorderRightStyle, NodeFour),
                                                    P(BorderBottomStyle, NodeFour), P(BorderLeftStyle, NodeFour)};
static const Css_ShortcutPart borderColorParts[] = {P(BorderTopColor, NodeFour), P(BorderRightColor, NodeFour),
                                                    P(BorderBottomColor, NodeFour), P(BorderLeftColor, NodeFour)};
static const Css_ShortcutPart borderWidthParts[] = {P(BorderTopWidth, NodeFour), P(BorderRightWidth, NodeFour),
                                                    P(BorderBottomWidth, NodeFour), P(BorderLeftWidth, NodeFour)};
#define SIDE(S) P(Border##S##Width, NodeOne), P(Border##S##Style, NodeOne), P(Border##S##Color, NodeOne)
static const Css_ShortcutPart borderTopParts[] = {SIDE(Top)};
static const Css_ShortcutPart borderBottomParts[] = {SIDE(Bottom)};
static const Css_ShortcutPart borderLeftParts[] = {SIDE(Left)};
static const Css_ShortcutPart borderRightParts[] = {SIDE(Right)};
// Twelve parts fill the record array of Expansion exactly; a longer list needs a larger MaxParts.
static const Css_ShortcutPart borderParts[] = {SIDE(Top), SIDE(Bottom), SIDE(Left), SIDE(Right)};
#undef SIDE
static const Css_ShortcutPart listStyleParts[] = {P(ListStyleType, NodeOne), P(ListStylePosition, NodeOne),
                                                  P(ListStyleImage, NodeOne)};
static const Css_ShortcutPart outlineParts[] = {P(OutlineWidth, NodeOne), P(OutlineStyle, NodeOne),
                                                P(OutlineColor, NodeOne)};
static const Css_ShortcutPart borderSpacingParts[] = {P(BorderSpacingX, NodeTwo), P(BorderSpacingY, NodeTwo)};
// The levels 0, 1, 2, 3 put style, variant and weight before size, then line height, then family.
// In "bold 12px/14px Arial" the slash sends 14px to line height and keeps it from size.
static const Css_ShortcutPart fontParts[] = {P(FontStyle, NodeOne | FlagNormalSkipped),
                                             P(FontVariant, NodeOne | FlagNormalSkipped),
                                             P(FontWeight, NodeOne | FlagNormalSkipped),
                                             P(FontSize, NodeOne | 0x100 | FlagRequired),
                                             P(LineHeight, NodeOne | 0x200 | FlagAfterSlash),
                                             P(FontFamily, NodeOne | 0x300 | FlagRequired)};
static const Css_ShortcutPart textDecorationParts[] = {P(KeldaUnderlineType, NodeOne), P(TextDecoration, NodeOne),
                                                       P(TextDecoration, NodeOne), P(TextDecoration, NodeOne)};
#undef P

#define MAP(index, parts) {index, parts, (int)(sizeof parts / sizeof parts[0])}
static const Css_ShortcutMap shortcutMaps[17] = {
    MAP(P_Background, backgroundParts),     MAP(P_BackgroundPosition, positionParts),
    MAP(P_Padding, paddingParts),           MAP(P_Margin, marginParts),
    MAP(P_BorderStyle, borderStyleParts),   MAP(P_BorderColor, borderColorParts),
    MAP(P_BorderWidth, borderWidthParts),   MAP(P_BorderTop, borderTopParts),
    MAP(P_BorderBottom, borderBottomParts), MAP(P_BorderLeft, borderLeftParts),
    MAP(P_BorderRight, borderRightParts),   MAP(P_Border, borderParts),
    MAP(P_ListStyle, listStyleParts),       MAP(P_Outline, outlineParts),
    MAP(P_BorderSpacing, borderSpacingParts), MAP(P_Font, fontParts),
    MAP(P_TextDecoration, textDecorationParts)};
#undef MAP

Css_ParserData *Css_initialiseParserData(void) {
  Css_ParserData *data = (Css_ParserData *)Pal_Mem_calloc(1, sizeof(Css_ParserData));
  if (data == nullptr) return nullptr;
  data->maps = shortcutMaps;
  data->count = (int)(sizeof shortcutMaps / sizeof shortcutMaps[0]);
  return data;
}

// The maps are static, so only their holder is freed.
void Css_finaliseParserData(Css_ParserData *data) { Pal_Mem_free(data); }

const Css_ShortcutMap *Css_getShortcutMap(Kelda_Context *context, int propertyIndex) {
  // The maps are constant: a context whose CSS module was never started
  // (a reader parsing on its own) still expands shorthands.
  const Css_ParserData *data = context != nullptr ? (const Css_ParserData *)Styles_slot(context)->cssData : nullptr;
  const Css_ShortcutMap *maps = data != nullptr ? data->maps : shortcutMaps;
  int count = data != nullptr ? data->count : (int)(sizeof shortcutMaps / sizeof shortcutMaps[0]);
  for (int i = 0; i < count; i++)
    if (maps[i].propertyIndex == propertyIndex) return &maps[i];
  return nullptr;
}

enum { MaxParts = 12 };

typedef struct Expansion {
  // Indexed by part; -1 means that no value was recorded for it.
  int record[MaxParts]; // one-node: value index
  int group[4];
  int groupCount;
  // The first part that claims a value; claims by the other parts are ignored, so that a value all
  // four sides accept is recorded once.
  int groupOwner;
  // Candidates for X and Y; a length lands in both lists until the shared ones are separated.
  int xs[2], nx;
  int ys[2], ny;
} Expansion;

static const Css_Value zeroPercent = {Edr_StyleV__Percent, Css_Category_Number, 0};
static const Css_Value fiftyPercent = {Edr_StyleV__Percent, Css_Category_Number, 50 << 16};
static const Css_Value hundredPercent = {Edr_StyleV__Percent, Css_Category_Number, 100 << 16};
// Given to parts the shorthand did not mention, which resets them.
static const Css_Value defaultVal = {Edr_StyleV_Default, Css_Category_Keyword, 0};

static int isKeywordValue(const Css_Value *v, int code) {
  return (v->category == Css_Category_Keyword || v->category == Css_Category_Number) && v->kind == code;
}

// The claim of part j on value i; 0 refuses.
static int validate(Expansion *e, const Css_ShortcutPart *part, int j, int i, const Css_Value *v) {
  switch (part->flags & 0xFF) {
  case NodeFour:
  case NodeTwo: {
    int limit = (part->flags & 0xFF) == NodeFour ? 4 : 2;
    if (e->groupOwner < 0) e->groupOwner = j;
    if (e->groupOwner != j) return 1;
    if (e->groupCount < limit) e->group[e->groupCount++] = i;
    return 1;
  }
  case NodeOne:
    // "normal" fits style, variant and weight alike, so it is accepted but recorded for none; a
    // part with no other value gets the default.
    if ((part->flags & FlagNormalSkipped) && isKeywordValue(v, Edr_StyleV_Normal)) return 1;
    e->record[j] = i;
    return 1;
  case NodeX:
    if (e->nx >= 2) return 0;
    e->xs[e->nx++] = i;
    return 1;
  case NodeY:
    if (e->ny >= 2) return 0;
    e->ys[e->ny++] = i;
    return 1;
  default:
    return 0;
  }
}

// Works in two stages: first the values are claimed by parts, then the parts are written. Refusals
// happen in the first stage, so a refused shorthand leaves the rule untouched and returns 0 with
// accepted at 0.
int Css_shortcutSpecialCase(CssParseParams *params, const Css_Term *terms, const Css_Value *values, int count,
                               int important, Edr_StyleRule *rule, int *accepted, int *changed,
                               const Css_ShortcutMap *map) {
  *accepted = 0;
  if (count == 0) return 0;
  Expansion e;
  for (int j = 0; j < MaxParts; j++) e.record[j] = -1;
  e.groupCount = 0;
  e.groupOwner = -1;
  e.nx = e.ny = 0;
  int level = 0, claimed = 0;
  for (int i = 0; i < count; i++) {
    for (int j = 0; j < map->count; j++) {
      const Css_ShortcutPart *part = &map->parts[j];
      // The loop does not stop at the first part that fits, so one value can serve several:
      // "solid" in a border claims the style of all four sides.
      if (!Css_isValueAllowedForProperty(part->property, &values[i])) continue;
      if (terms[i].op == 1) return 0;
      // After a slash only parts with FlagAfterSlash may claim, and without one only the others.
      if (terms[i].op == 2 ? !(part->flags & FlagAfterSlash) : (part->flags & FlagAfterSlash)) continue;
      if (!validate(&e, part, j, i, &values[i])) return 0;
      int l = (part->flags >> 8) & 0xF;
      // The level may not fall: "12px bold Arial" reaches level 1 with the size, and the weight at
      // level 0 then refuses the font.
      if (l < level) return 0;
      level = l;
      claimed = 1;
    }
  }
  if (!claimed) return 0;
  // Positions: values both X and Y are shared.
  int shared[2], ns = 0;
  // Values that fit both axes are moved out of both lists, so the values left fit one axis only.
  // For "top 10px" X has 10px, Y has top and 10px; 10px becomes shared and top stays with Y.
  for (int a = 0; a < e.nx; a++) {
    for (int b = 0; b < e.ny; b++) {
      if (e.xs[a] != e.ys[b]) continue;
      shared[ns++] = e.xs[a];
      // At most two of each: dropping the first moves the second down.
      if (a == 0 && e.nx == 2) e.xs[0] = e.xs[1];
      if (b == 0 && e.ny == 2) e.ys[0] = e.ys[1];
      e.nx--;
      e.ny--;
      // The next candidate has moved into this slot, so the index is looked at again.
      a--;
      break;
    }
  }
  if (e.nx > 1) {
    e.xs[0] = e.xs[e.nx - 1];
    e.nx = 1;
  }
  if (e.ny > 1) {
    e.ys[0] = e.ys[e.ny - 1];
    e.ny = 1;
  }
  int next = 0;
  // Shared values fill the free axes, X first: "10px 20px" gives X 10px and Y 20px, and "top 10px"
  // gives X 10px.
  if (e.nx == 0 && next < ns) e.xs[e.nx++] = shared[next++];
  if (e.ny == 0 && next < ns) e.ys[e.ny++] = shared[next++];
  // A shared value with no free axis is one too many, as in "left top 10px".
  if (next < ns) return 0;
  // Checked before the first write, so a font without size or family changes nothing.
  for (int j = 0; j < map->count; j++)
    if ((map->parts[j].flags & FlagRequired) && e.record[j] < 0) return 0;

  int fourCall = 0, twoCall = 0;
  for (int j = 0; j < map->count; j++) {
    const Css_ShortcutPart *part = &map->parts[j];
    const Css_Value *v = nullptr;
    switch (part->flags & 0xFF) {
    case NodeFour: {
      // Rows go by number of values, columns by top, right, bottom, left. With "1px 2px" the
      // second row gives top and bottom 1px, right and left 2px; with three values left copies
      // right.
      static const int pick[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
      if (e.groupCount > 0) v = &values[e.group[pick[e.groupCount - 1][fourCall & 3]]];
      fourCall++;
      break;
    }
    case NodeTwo:
      if (e.groupCount > 0) v = &values[e.group[e.groupCount == 1 ? 0 : (twoCall & 1)]];
      twoCall++;
      break;
    case NodeOne:
      if (e.record[j] >= 0) v = &values[e.record[j]];
      break;
    case NodeX:
      if (e.nx == 1) {
        v = &values[e.xs[0]];
        if (isKeywordValue(v, Edr_StyleV_Center)) v = &fiftyPercent;
        else if (isKeywordValue(v, Edr_StyleV_Left)) v = &zeroPercent;
        else if (isKeywordValue(v, Edr_StyleV_Right)) v = &hundredPercent;
      } else {
        // An axis left out is centred when the other is given, so "top" means 50% 0%; with neither
        // it is 0%.
        v = e.ny == 1 ? &fiftyPercent : &zeroPercent;
      }
      break;
    case NodeY:
      if (e.ny == 1) {
        v = &values[e.ys[0]];
        if (isKeywordValue(v, Edr_StyleV_Bottom)) v = &hundredPercent;
        else if (isKeywordValue(v, Edr_StyleV_Center)) v = &fiftyPercent;
        else if (isKeywordValue(v, Edr_StyleV_Top)) v = &zeroPercent;
      } else {
        v = e.nx == 1 ? &fiftyPercent : &zeroPercent;
      }
      break;
    }
    int removed = 0;
    // The old property goes first, so it is gone even if the filter then rejects the new value;
    // the removal alone counts as a change.
    Edr_StyleRule_removeProperty(rule, part->property, &removed);
    if (removed) *changed = 1;
    int err = Css_addPropertyToRule(params, v != nullptr ? v : &defaultVal, part->property, important, rule, changed);
    if (err != 0) return err;
  }
  *accepted = 1;
  return 0;
}

// --- the marquee properties ---------------------------------------------------

static int applyMarquee(int propertyIndex, const Css_Value *v, Edr_StyleRule *rule, int *changed) {
  // field selects the member to set; -1 means the value was not understood, and then the rule is
  // not touched.
  int field = -1, amount = 0;
  int keyword = v->category == Css_Category_Keyword || v->category == Css_Category_Number;
  switch (propertyIndex) {
  case P_MarqueeDir:
    if (keyword && v->kind == Edr_StyleV_Ltr) field = 1, amount = 1;
    else if (keyword && v->kind == Edr_StyleV_Rtl) field = 1, amount = 0;
    break;
  case P_MarqueeSpeed:
    if (keyword && v->kind == Edr_StyleV_Slow) field = 2, amount = 3;
    else if (keyword && v->kind == Edr_StyleV_Normal) field = 2, amount = 6;
    else if (keyword && v->kind == Edr_StyleV_Fast) field = 2, amount = 9;
    break;
  case P_MarqueeStyle:
    if (keyword && v->kind == Edr_StyleV_Scroll) field = 0, amount = 0;
    else if (keyword && v->kind == Edr_StyleV_Alternate) field = 0, amount = 1;
    else if (keyword && v->kind == Edr_StyleV_Slide) field = 0, amount = 2;
    break;
  case P_MarqueeLoop:
    // 0 stands for endless, and a count is cut to its whole part: 3 is 196608 / 65536, and 2.5
    // gives 2.
    if (keyword && v->kind == Edr_StyleV_Infinite) field = 4, amount = 0;
    else if (v->kind == Edr_StyleV__Number) field = 4, amount = (int32_t)v->value / 65536;
    break;
  }
  if (field < 0) return 0;
  Edr_PropertyNode *node = nullptr;
  // Asked for only after the value was recognised, so an unknown value adds no marquee property to
  // the rule.
  if (Edr_StyleRule_ensureMarqueeProperty(rule, &node) != 0 || node == nullptr) return 1;
  Edr_Style_Marquee *m = (Edr_Style_Marquee *)node->property.value.p;
  if (m == nullptr) return 0;
  // Written straight into the rule's property: the filter, the value check and the important flag
  // play no part.
  if (field == 0) m->behaviour = amount;
  if (field == 1) m->direction = amount;
  if (field == 2) m->scrollAmount = amount;
  if (field == 4) m->loop = amount;
  *changed = 1;
  return 0;
}

// --- one declaration ----------------------------------------------------------

static const unsigned long kStackGuard = 5120;

int Css_processValue(CssParseParams *params, const Css_Term *terms, int count, int propertyIndex, int important,
                     Edr_StyleRule *rule, int *added, int *changed) {
  *added = 0;
  // A soft thread near the end of its stack stops here instead of
  // overflowing it (deep import chains).
  if (Pal_Thread_self(params->context) != nullptr &&
      Pal_Thread_getFreeStackSize(params->context, nullptr) <= kStackGuard) {
    return Error_OutOfMemory;
  }
  if (count > CSS_MAX_TERMS) count = CSS_MAX_TERMS;
  Css_Value values[CSS_MAX_TERMS + 1];
  int n = 0, err = 0, ignore = 0;
  // For these properties the tail of the value is one text: in a font, after "12px", the terms of
  // Arial, 'Times New Roman' join into a single string value.
  int joins = propertyIndex == P_Font || propertyIndex == P_FontFamily || propertyIndex == P_Quotes;
  for (int i = 0; i < count; i++) {
    int r;
    // A quoted string goes straight to the join, as convertTerm could read its text as a keyword
    // or colour.
    if (joins && terms[i].token.kind == Css_Token_String)
      r = 0;
    else
      r = convertTerm(&values[n], &terms[i], propertyIndex);
    if (r < 0) {
      freeValues(values, n);
      return 1;
    }
    if (r == 1) {
      n++;
      continue;
    }
    if (joins) {
      // Takes this term and all after it, which is why the loop ends below.
      r = joinTerms(&values[n], terms, i, count);
      if (r < 0) {
        freeValues(values, n);
        return 1;
      }
      if (r == 0) ignore = 1;
      else n++;
    }
    break;
  }
  if (ignore) {
    freeValues(values, n);
    return 0;
  }
  int styleProperty = Css_getEdrProperty(params, propertyIndex);
  const Css_ShortcutMap *map = Css_getShortcutMap(params->context, propertyIndex);
  if (propertyIndex >= P_MarqueeDir && propertyIndex <= P_MarqueeStyle) {
    if (n > 0) {
      err = applyMarquee(propertyIndex, &values[0], rule, changed);
      *added = err == 0;
    }
  } else if (map != nullptr) {
    // Needs its own branch: the general expansion would give background position X "inherit" but Y
    // 50%.
    if (n == 1 && isKeywordValue(&values[0], Edr_StyleV_Inherit)) {
      for (int j = 0; j < map->count && err == 0; j++)
        err = Css_addPropertyToRule(params, &values[0], map->parts[j].property, important, rule, changed);
      *added = err == 0;
    } else {
      int accepted = 0;
      err = Css_shortcutSpecialCase(params, terms, values, n, important, rule, &accepted, changed, map);
      *added = err == 0 && accepted;
    }
  } else if (propertyIndex == P_Clip) {
    static const int sides[4] = {Edr_StyleP_ClipTop, Edr_StyleP_ClipRight, Edr_StyleP_ClipBottom,
                                 Edr_StyleP_ClipLeft};
    const uint16_t *name = n == 5 ? (const uint16_t *)values[0].value : nullptr;
    // name is read only once the category is known to be a function; before that, value may be a
    // number.
    int ok = n == 5 && values[0].category == Css_Category_Function && name != nullptr && name[0] == 'r' &&
             name[1] == 'e' && name[2] == 'c' && name[3] == 't' && name[4] == 0;
    for (int i = 1; ok && i < 5; i++)
      if (values[i].category != Css_Category_Number) ok = 0;
    for (int i = 0; ok && i < 4 && err == 0; i++) {
      // The copy without extra keeps the filter from being asked about the single sides.
      CssParseParams unfiltered = *params;
      unfiltered.extra = nullptr;
      err = Css_addPropertyToRule(&unfiltered, &values[i + 1], sides[i], important, rule, changed);
    }
    *added = err == 0 && ok;
  } else if (n == 0) {
    int removed = 0;
    if (styleProperty != 0) Edr_StyleRule_removeProperty(rule, styleProperty, &removed);
    if (removed) *changed = 1;
    *added = removed;
  } else if (n == 1) {
    if (propertyIndex == P_Display && (values[0].category == Css_Category_Keyword)) {
      switch (values[0].kind) {
      case Edr_StyleV_Table:
      case Edr_StyleV_TableCaption:
      case Edr_StyleV_TableCell:
      case Edr_StyleV_TableFooterGroup:
      case Edr_StyleV_TableHeaderGroup:
      case Edr_StyleV_TableRow:
      case Edr_StyleV_TableRowGroup:
        // Table display kinds are not stored as such: the seven above become KeldaNewContextBlock,
        // columns and column groups a plain block.
        values[0].kind = Edr_StyleV_KeldaNewContextBlock;
        break;
      case Edr_StyleV_TableColumn:
      case Edr_StyleV_TableColumnGroup:
        values[0].kind = Edr_StyleV_Block;
        break;
      default:
        break;
      }
    }
    err = Css_addPropertyToRule(params, &values[0], styleProperty, important, rule, changed);
    *added = err == 0;
  }
  // Css_addPropertyToRule stored copies of the strings, so the values are freed on success as
  // well. Two or more values for a plain property match no branch and change nothing.
  freeValues(values, n);
  return err;
}

int Css_updateValue(CssParseParams *params, const Css_Term *terms, int count, int propertyIndex,
                    struct Edr_StyleRule *rule, int *changed) {
  // The result of added is dropped here; the caller learns of a change through changed alone.
  int added = 0;
  return Css_processValue(params, terms, count, propertyIndex, 0, rule, &added, changed);
}
