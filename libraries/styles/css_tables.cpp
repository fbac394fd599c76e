// The CSS property and keyword tables and their lookups.
#include "libraries/styles/css_tables.h"

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/styles/edr_style_ids.h"

#include "libraries/styles/css_tables.inc"

// Translates between CSS names and catalogue codes, and decides whether a typed value suits a
// style property. Name lookups fold ASCII letters and search by halving, which works only while
// the searched rows in css_tables.inc stay sorted in compareName's order. Code lookups walk the
// rows and take the first match. Css_getPropertyIndex and Css_getProperty turn a miss into a
// sentinel row, so their result can index the table directly. Css_isNamedType produces the kind
// and category that Css_isValueAllowedForProperty later tests. The tables are constant and no
// state is kept between calls.
static unsigned lowerUnit(unsigned u) { return (u >= 'A' && u <= 'Z') ? u + 32 : u; }

// Compares text with a table name: the common prefix case-insensitively,
// then the lengths.
static int compareName(const uint16_t *text, size_t length, const char *name, size_t nameLength) {
  size_t n = length < nameLength ? length : nameLength;
  for (size_t i = 0; i < n; i++) {
    unsigned a = lowerUnit(text[i]);
    unsigned b = lowerUnit((unsigned char)name[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  // A prefix sorts before the longer name: "font" against "font-size" gives -1.
  if (length == nameLength) return 0;
  return length < nameLength ? -1 : 1;
}

int Css_lookupByString(const Css_TableRow *table, int lo, int hi, const char *strings,
                       const uint16_t *text, size_t length) {
  if (text == nullptr) return -1;
  // Both bounds are exclusive, which keeps the sentinel rows out: for properties, lo 0 and hi 133
  // search rows 1 to 132, starting at row 66.
  int first = lo + 1, last = hi - 1;
  while (first <= last) {
    int mid = first + (last - first) / 2;
    const Css_TableRow *row = &table[mid];
    int c = compareName(text, length, strings + row->offset, row->length & 0xFF);
    if (c == 0) return mid;
    if (c < 0)
      last = mid - 1;
    else
      first = mid + 1;
  }
  return -1;
}

int Css_getPropertyIndex(const uint16_t *name, size_t length) {
  int r = Css_lookupByString(css_property_data, 0, CSS_PROPERTY_LAST, css_property_strings, name, length);
  // Row 0 stands for a miss, so 0 can never be a real property index.
  return r < 0 ? 0 : r;
}

int Css_propToEdrStyle(const uint16_t *name) {
  if (name == nullptr) return 0;
  size_t n = 0;
  while (name[n] != 0) n++;
  int index = Css_getPropertyIndex(name, n);
  return index == 0 ? 0 : (int)css_property_data[index].code;
}

static uint16_t *copyName(const char *strings, const Css_TableRow *row) {
  size_t n = row->length & 0xFF;
  uint16_t *out = (uint16_t *)Pal_Mem_malloc((n + 1) * sizeof(uint16_t));
  if (out == nullptr) return nullptr;
  // The cast keeps bytes above 127 from being sign-extended when they are widened to 16 bits.
  for (size_t i = 0; i < n; i++) out[i] = (unsigned char)strings[row->offset + i];
  out[n] = 0;
  return out;
}

// The unused first parameter is there to fit Css_LookupMatchFn.
int Css_lookupByPropertyType(const char *, const Css_TableRow *row, int key) { return (int)row->code == key; }
int Css_lookupByPropertyValue(const char *, const Css_TableRow *row, int key) { return (int)row->code == key; }

int Css_lookup(const Css_TableRow *table, int rows, const char *strings, Css_LookupMatchFn match, int key) {
  // When several rows share a code the earliest wins, so row order decides which name is written
  // back.
  for (int i = 0; i < rows; i++)
    if (match(strings, &table[i], key)) return i;
  return -1;
}

uint16_t *Css_propFromEdrStyle(int property) {
  int i = Css_lookup(css_property_data, CSS_PROPERTY_LAST, css_property_strings, Css_lookupByPropertyType, property);
  return i < 0 ? nullptr : copyName(css_property_strings, &css_property_data[i]);
}

int Css_getProperty(const uint16_t *text, size_t length) {
  if (text == nullptr) return CSS_VALUE_LAST;
  // "none" lies outside the sorted keyword rows, so the search below would not find it.
  if (compareName(text, length, "none", 4) == 0) return 0;
  // The lower bound is one less than the first keyword because it is exclusive; rows 34 to 185 are
  // searched.
  int r = Css_lookupByString(css_value_data, CSS_VALUE_FIRST_KEYWORD - 1, CSS_VALUE_LAST, css_value_strings,
                             text, length);
  return r < 0 ? CSS_VALUE_LAST : r;
}

uint16_t *Css_valueFromEdrStyle(int code) {
  int i = Css_lookup(css_value_data, CSS_VALUE_LAST, css_value_strings, Css_lookupByPropertyValue, code);
  return i < 0 ? nullptr : copyName(css_value_strings, &css_value_data[i]);
}

int Css_isNamedType(Css_Value *value, const uint16_t *text, size_t length) {
  // A miss indexes row 186, which must have category 0 for the test below to report no keyword.
  const Css_TableRow *row = &css_value_data[Css_getProperty(text, length)];
  if (row->category == 0) return 0;
  value->kind = (int32_t)row->code;
  // Other categories fill the kind alone and leave value->category as the caller set it;
  // convertTerm clears it first.
  if (row->category == 1 || row->category == 2 || row->category == 10) value->category = (int32_t)row->category;
  return 1;
}

// Number-like keywords share the category with real numbers, so the kind has to tell them apart.
static int isLengthLike(const Css_Value *v) {
  return v->category == Css_Category_Number &&
         (v->kind == Edr_StyleV__Number || v->kind == Edr_StyleV__Length || v->kind == Edr_StyleV__LengthRelEm ||
          v->kind == Edr_StyleV__LengthRelPixels || v->kind == Edr_StyleV__Percent);
}

// The stored number is a signed 16.16 in the low 32 bits; zero passes, and a negative length is
// refused.
static int isNonNegativeLength(const Css_Value *v) { return isLengthLike(v) && (int32_t)v->value >= 0; }

// Reads value as a pointer, so the kind must be tested as a string first, as the callers do.
static int hasText(const Css_Value *v) {
  const uint16_t *s = (const uint16_t *)v->value;
  return s != nullptr && s[0] != 0;
}

// A function name also has the string kind; the category test keeps it out.
static int isTextValue(const Css_Value *v) {
  return v->kind == Edr_StyleV__String && (v->category == Css_Category_Url || v->category == Css_Category_String);
}

static int isKeyword(const Css_Value *v) {
  return v->category == Css_Category_Keyword || v->category == Css_Category_Number ||
         v->category == Css_Category_Boolean;
}

// 1 when v is one of the keyword codes of list (ended by -1).
static int keywordIn(const Css_Value *v, const int *list) {
  // The number category passes isKeyword because of number-like keywords, so measured values are
  // sorted out here. The list must end in -1, and so can hold no negative code.
  if (!isKeyword(v) || isLengthLike(v)) return 0;
  for (; *list >= 0; list++)
    if (v->kind == *list) return 1;
  return 0;
}

// Css_addPropertyToRule drops a value refused here, and Css_shortcutSpecialCase uses the same
// answer to pick which parts of a shorthand a value can go to. Changing a case therefore changes
// both.
int Css_isValueAllowedForProperty(int property, const Css_Value *v) {
  if (v == nullptr) return 0;
  // Comes before the switch so that inherit and default pass for every property, including those
  // whose case lists no keywords, such as padding.
  if (isKeyword(v) && (v->kind == Edr_StyleV_Inherit || v->kind == Edr_StyleV_Default)) return 1;
  int isColour = v->kind == Edr_StyleV__Color && v->category == Css_Category_Colour;
  switch (property) {
  case Edr_StyleP_BackgroundAttachment: {
    static const int k[] = {Edr_StyleV_Fixed, Edr_StyleV_Scroll, -1};
    return keywordIn(v, k);
  }
  case Edr_StyleP_BackgroundColor:
  case Edr_StyleP_BorderTopColor:
  case Edr_StyleP_BorderRightColor:
  case Edr_StyleP_BorderBottomColor:
  case Edr_StyleP_BorderLeftColor: {
    static const int k[] = {Edr_StyleV_Transparent, -1};
    return isColour || keywordIn(v, k);
  }
  case Edr_StyleP_BackgroundImage: {
    static const int k[] = {Edr_StyleV_None, -1};
    return keywordIn(v, k) || (isTextValue(v) && hasText(v));
  }
  case Edr_StyleP_BackgroundPositionX: {
    // Lengths and "center" also pass for Y below, so a shorthand cannot place them by this test
    // alone; Css_shortcutSpecialCase sorts out such shared values.
    static const int k[] = {Edr_StyleV_Center, Edr_StyleV_Left, Edr_StyleV_Right, -1};
    return isLengthLike(v) || keywordIn(v, k);
  }
  case Edr_StyleP_BackgroundPositionY: {
    static const int k[] = {Edr_StyleV_Bottom, Edr_StyleV_Center, Edr_StyleV_Top, -1};
    return isLengthLike(v) || keywordIn(v, k);
  }
  case Edr_StyleP_BackgroundRepeat: {
    static const int k[] = {Edr_StyleV_NoRepeat, Edr_StyleV_Repeat, Edr_StyleV_RepeatX, Edr_StyleV_RepeatY, -1};
    return keywordIn(v, k);
  }
  case Edr_StyleP_BorderTopStyle:
  case Edr_StyleP_BorderRightStyle:
  case Edr_StyleP_BorderBottomStyle:
  case Edr_StyleP_BorderLeftStyle:
  case Edr_StyleP_OutlineStyle: {
    static const int k[] = {Edr_StyleV_None,  Edr_StyleV_Dashed, Edr_StyleV_Dotted, Edr_StyleV_Double,
                            Edr_StyleV_Groove, Edr_StyleV_Hidden, Edr_StyleV_Inset,  Edr_StyleV_Outset,
                            Edr_StyleV_Ridge,  Edr_StyleV_Solid,  -1};
    return keywordIn(v, k);
  }
  case Edr_StyleP_BorderTopWidth:
  case Edr_StyleP_BorderRightWidth:
  case Edr_StyleP_BorderBottomWidth:
  case Edr_StyleP_BorderLeftWidth:
  case Edr_StyleP_OutlineWidth: {
    static const int k[] = {Edr_StyleV_Medium, Edr_StyleV_Thick, Edr_StyleV_Thin, -1};
    return isNonNegativeLength(v) || keywordIn(v, k);
  }
  case Edr_StyleP_Height:
  case Edr_StyleP_Width: {
    static const int k[] = {Edr_StyleV_Auto, -1};
    return isNonNegativeLength(v) || keywordIn(v, k);
  }
  case Edr_StyleP_OutlineColor: {
    static const int k[] = {Edr_StyleV_Invert, -1};
    return isColour || keywordIn(v, k);
  }
  case Edr_StyleP_PaddingTop:
  case Edr_StyleP_PaddingRight:
  case Edr_StyleP_PaddingBottom:
  case Edr_StyleP_PaddingLeft:
    return isNonNegativeLength(v);
  case Edr_StyleP_WapInputFormat:
    return v->kind == Edr_StyleV__String && hasText(v);
  case Edr_StyleP_WapInputRequired:
    return v->category == Css_Category_Boolean && (v->kind == Edr_StyleV_True || v->kind == Edr_StyleV_False);
  case Edr_StyleP_KeldaTextBoxVerticalAlignment: {
    static const int k[] = {Edr_StyleV_None, Edr_StyleV_Bottom, Edr_StyleV_Center, Edr_StyleV_Justify,
                            Edr_StyleV_Top, -1};
    return keywordIn(v, k);
  }
  case Edr_StyleP_KeldaUnderlineType: {
    static const int k[] = {Edr_StyleV_None,   Edr_StyleV_Double,           Edr_StyleV_Underline,
                            Edr_StyleV_ByWord, Edr_StyleV_SingleAccounting, Edr_StyleV_DoubleAccounting,
                            -1};
    return keywordIn(v, k);
  }
  case Edr_StyleP_FontFamily:
    return v->kind == Edr_StyleV__String;
  case Edr_StyleP_FontSize: {
    static const int k[] = {Edr_StyleV_Large,  Edr_StyleV_Larger,  Edr_StyleV_Medium,  Edr_StyleV_Small,
                            Edr_StyleV_Smaller, Edr_StyleV_XLarge, Edr_StyleV_XSmall, Edr_StyleV_XXLarge,
                            Edr_StyleV_XXSmall, -1};
    return isNonNegativeLength(v) || keywordIn(v, k);
  }
  case Edr_StyleP_FontStyle: {
    static const int k[] = {Edr_StyleV_Italic, Edr_StyleV_Normal, Edr_StyleV_Oblique, -1};
    return keywordIn(v, k);
  }
  case Edr_StyleP_FontVariant: {
    static const int k[] = {Edr_StyleV_Normal, Edr_StyleV_SmallCaps, -1};
    return keywordIn(v, k);
  }
  case Edr_StyleP_FontWeight: {
    // Weights are keyword codes here: convertTerm turns the numbers 100 to 900 into them, so a
    // plain number is refused.
    static const int k[] = {Edr_StyleV_W100, Edr_StyleV_W200, Edr_StyleV_W300,  Edr_StyleV_W400,
                            Edr_StyleV_W500, Edr_StyleV_W600, Edr_StyleV_W700,  Edr_StyleV_W800,
                            Edr_StyleV_W900, Edr_StyleV_Bold, Edr_StyleV_Bolder, Edr_StyleV_Lighter,
                            Edr_StyleV_Normal, -1};
    return keywordIn(v, k);
  }
  case Edr_StyleP_LineHeight: {
    static const int k[] = {Edr_StyleV_Normal, -1};
    // A bare number arrives here unconverted, since Css_addPropertyToRule exempts line height from
    // the pixel conversion.
    return isNonNegativeLength(v) || keywordIn(v, k);
  }
  case Edr_StyleP_ListStyleImage:
    return v->kind == Edr_StyleV__String && v->category == Css_Category_Url;
  case Edr_StyleP_ListStylePosition: {
    static const int k[] = {Edr_StyleV_Inside, Edr_StyleV_Outside, -1};
    return keywordIn(v, k);
  }
  case Edr_StyleP_ListStyleType: {
    static const int k[] = {Edr_StyleV_None,          Edr_StyleV_Armenian,      Edr_StyleV_Circle,
                            Edr_StyleV_CircleNumber,  Edr_StyleV_CjkIdeographic, Edr_StyleV_Decimal,
                            Edr_StyleV_DecimalLeadingZero, Edr_StyleV_Disc,      Edr_StyleV_Georgian,
                            Edr_StyleV_Hebrew,        Edr_StyleV_Hiragana,      Edr_StyleV_HiraganaIroha,
                            Edr_StyleV_Katakana,      Edr_StyleV_KatakanaIroha, Edr_StyleV_KoreanChosung,
                            Edr_StyleV_KoreanGanada,  Edr_StyleV_LowerAlpha,    Edr_StyleV_LowerGreek,
                            Edr_StyleV_LowerLatin,    Edr_StyleV_LowerRoman,    Edr_StyleV_Square,
                            Edr_StyleV_UpperAlpha,    Edr_StyleV_UpperLatin,    Edr_StyleV_UpperRoman,
                            -1};
    return keywordIn(v, k);
  }
  case Edr_StyleP_TextDecoration: {
    // "underline" is missing because KeldaUnderlineType takes it; the text-decoration shorthand
    // offers each value to both properties.
    static const int k[] = {Edr_StyleV_None, Edr_StyleV_Blink, Edr_StyleV_LineThrough, Edr_StyleV_Overline, -1};
    return keywordIn(v, k);
  }
  case Edr_StyleP_WapAccessKey:
    // convertTerm yields an integer when the token has no text, and a string otherwise.
    return v->category == Css_Category_Integer || (v->kind == Edr_StyleV__String && hasText(v));
  default:
    // Properties without a case take whatever they are given; strings for them can still be held
    // back by takesString in Css_addPropertyToRule.
    return 1;
  }
}
