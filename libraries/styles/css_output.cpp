// Writing style properties as CSS text.
#include "libraries/styles/css_output.h"

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/styles/css_tables.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"

namespace {

// A growing 16-bit text; failed stays set after the first allocation failure.
struct Text {
  uint16_t *s = nullptr;
  size_t n = 0, cap = 0;
  // Once set, add does nothing more, so a text can be built without checking each step; finish
  // turns the failure into a null result.
  int failed = 0;
};

void add(Text *t, uint16_t u) {
  if (t->failed) return;
  // Room for the unit and the terminator: the first call allocates 32 units and later ones double
  // that, so s is a complete string after each successful add.
  if (t->n + 2 > t->cap) {
    size_t cap = t->cap < 32 ? 32 : t->cap * 2;
    uint16_t *p = (uint16_t *)Pal_Mem_realloc(t->s, cap * sizeof(uint16_t));
    if (p == nullptr) {
      // s and cap are left unchanged, so the text written so far stays available to finish and to
      // Css_EdrStyleRule_convertAll.
      t->failed = 1;
      return;
    }
    t->s = p;
    t->cap = cap;
  }
  t->s[t->n++] = u;
  t->s[t->n] = 0;
}

void addAscii(Text *t, const char *a) {
  // The cast through unsigned char keeps a byte above 127 from being sign-extended into a
  // different 16-bit unit.
  for (; *a; a++) add(t, (uint16_t)(unsigned char)*a);
}

void addText(Text *t, const uint16_t *s) {
  for (; s != nullptr && *s; s++) add(t, *s);
}

// Takes s.
void addOwned(Text *t, uint16_t *s) {
  // A null piece counts as a failed allocation and spoils the whole text. Callers for which null
  // merely means "absent" must test for it before calling.
  if (s == nullptr) {
    t->failed = 1;
    return;
  }
  addText(t, s);
  // Freed even if t has already failed, so ownership passes in every case.
  Pal_Mem_free(s);
}

// Gives the caller an array to free, or null for an empty text as well as a failed one. The Text
// must not be used afterwards.
uint16_t *finish(Text *t) {
  if (t->failed || t->n == 0) {
    Pal_Mem_free(t->s);
    return nullptr;
  }
  return t->s;
}

// A quoted string: quotes and backslashes escaped.
void addQuoted(Text *t, const uint16_t *s) {
  // A null s gives an empty pair of quotes. The text a"b becomes "a\"b".
  add(t, '"');
  for (; s != nullptr && *s; s++) {
    if (*s == '"' || *s == '\\') add(t, '\\');
    add(t, *s);
  }
  add(t, '"');
}

// A font list as the parser joined it: words and quoted names kept, every
// character that could end the declaration or a word escaped.
void addList(Text *t, const uint16_t *s) {
  for (; s != nullptr && *s; s++) {
    uint16_t u = *s;
    int plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
                u == '-' || u == ' ' || u == ',' || u >= 128;
    // "a;b" becomes "a\;b", which the tokenizer reads back as the same characters. Letters and
    // digits are not escaped, and must not be: a backslash before a hex digit would start a
    // numeric escape.
    if (!plain && u >= 32) add(t, '\\');
    add(t, u);
  }
}

} // namespace

// The value code selects the form of the text, and for numbers and strings the property type
// refines it. The caller owns the result; null means there is no text or memory ran out.
uint16_t *Css_translatePropertyValue(const Edr_Style_Property *p) {
  if (p == nullptr) return nullptr;
  switch (p->valueCode) {
  case Edr_StyleV__Number:
    if (p->type == Edr_StyleP_KeldaOpacity || p->type == Edr_StyleP_LineHeight) {
      // 16.16 numbers: four decimals give back the same fraction.
      return Edr_Style_fix1616ToString(p->value.i, 4);
    }
    return Edr_Style_valueFromProperty(p);
  case Edr_StyleV__Length:
  case Edr_StyleV__LengthRelEm:
  case Edr_StyleV__LengthRelEx:
  case Edr_StyleV__LengthRelLength:
  case Edr_StyleV__Percent:
  case Edr_StyleV__Color:
    return Edr_Style_valueFromProperty(p);
  case Edr_StyleV__String: {
    const uint16_t *s = (const uint16_t *)p->value.p;
    Text t;
    // Image properties hold the bare address, so the url( ) wrapper is added here. Font families
    // and quotes are already lists, and quoting them as a whole would turn them into a single
    // string.
    if (p->type == Edr_StyleP_BackgroundImage || p->type == Edr_StyleP_ListStyleImage) {
      addAscii(&t, "url(");
      addQuoted(&t, s);
      add(&t, ')');
    } else if (p->type == Edr_StyleP_FontFamily || p->type == Edr_StyleP_Quotes) {
      addList(&t, s);
    } else {
      addQuoted(&t, s);
    }
    return finish(&t);
  }
  default:
    // The remaining codes are looked up as keywords.
    return Css_valueFromEdrStyle(p->valueCode);
  }
}

uint16_t *Css_translateProperty(const Edr_Style_Property *p) {
  if (p == nullptr) return nullptr;
  uint16_t *name = Css_propFromEdrStyle(p->type);
  if (name == nullptr || p->type == 0) {
    Pal_Mem_free(name);
    return nullptr;
  }
  uint16_t *value = Css_translatePropertyValue(p);
  // Without a value no declaration is written, and the name has to be freed here because addOwned
  // has not taken it yet.
  if (value == nullptr) {
    Pal_Mem_free(name);
    return nullptr;
  }
  Text t;
  addOwned(&t, name);
  add(&t, ':');
  addOwned(&t, value);
  // The flag is added only to a whole declaration. Css_translatePropertyValue leaves it out, so
  // the property getters return bare values.
  if (p->flags & Edr_Style_Flag_Important) addAscii(&t, "!important");
  return finish(&t);
}

// "a b" of two properties; null unless both are in the rule.
static uint16_t *pair(const Edr_StyleRule *rule, int a, int b) {
  const Edr_Style_Property *x = Edr_StyleRule_getProperty(rule, a);
  const Edr_Style_Property *y = Edr_StyleRule_getProperty(rule, b);
  if (x == nullptr || y == nullptr) return nullptr;
  Text t;
  // Both properties exist at this point, so a null value is treated as a failure and the pair
  // becomes null rather than half a value.
  addOwned(&t, Css_translatePropertyValue(x));
  add(&t, ' ');
  addOwned(&t, Css_translatePropertyValue(y));
  return finish(&t);
}

uint16_t *Css_getBackgroundPosition(const Edr_StyleRule *rule) {
  return pair(rule, Edr_StyleP_BackgroundPositionX, Edr_StyleP_BackgroundPositionY);
}

uint16_t *Css_getBorderSpacing(const Edr_StyleRule *rule) {
  return pair(rule, Edr_StyleP_BorderSpacingX, Edr_StyleP_BorderSpacingY);
}

// The parts present, joined by spaces; null when none.
static uint16_t *parts(const Edr_StyleRule *rule, const int *props, int count) {
  Text t;
  for (int i = 0; i < count; i++) {
    const Edr_Style_Property *p = Edr_StyleRule_getProperty(rule, props[i]);
    if (p == nullptr) continue;
    uint16_t *v = Css_translatePropertyValue(p);
    // Unlike in pair, a missing or untranslatable part is skipped. It has to be tested before
    // addOwned, which would fail the whole text on null.
    if (v == nullptr) continue;
    // Testing the length instead of i avoids a leading space when the first parts are absent.
    if (t.n != 0) add(&t, ' ');
    addOwned(&t, v);
  }
  return finish(&t);
}

static uint16_t *clipText(const Edr_StyleRule *rule) {
  static const int sides[4] = {Edr_StyleP_ClipTop, Edr_StyleP_ClipRight, Edr_StyleP_ClipBottom, Edr_StyleP_ClipLeft};
  uint16_t *inner = parts(rule, sides, 4);
  // With no clip side set there is no text at all, rather than an empty "rect()".
  if (inner == nullptr) return nullptr;
  Text t;
  addAscii(&t, "rect(");
  addOwned(&t, inner);
  add(&t, ')');
  return finish(&t);
}

namespace {
struct ConvertState {
  Text text;
  // Needed because some declarations combine several properties, and the callback is handed just
  // one at a time.
  Edr_StyleRule *rule;
};
} // namespace

static int convertOne(Edr_Style_Property *p, int, void *data, int *) {
  ConvertState *st = (ConvertState *)data;
  uint16_t *decl = nullptr;
  // The first member of each group writes the declaration for the whole group, fetching its
  // partners from the rule. It also decides on "!important" for all of them.
  if (p->type == Edr_StyleP_BackgroundPositionX || p->type == Edr_StyleP_BorderSpacingX ||
      p->type == Edr_StyleP_ClipTop) {
    uint16_t *v = p->type == Edr_StyleP_BackgroundPositionX ? Css_getBackgroundPosition(st->rule)
                  : p->type == Edr_StyleP_BorderSpacingX   ? Css_getBorderSpacing(st->rule)
                                                           : clipText(st->rule);
    // If the partner is missing, as with a horizontal position that has no vertical one, decl
    // stays null and nothing is written for this property.
    if (v != nullptr) {
      Text t;
      addAscii(&t, p->type == Edr_StyleP_BackgroundPositionX ? "background-position:"
                   : p->type == Edr_StyleP_BorderSpacingX    ? "border-spacing:"
                                                             : "clip:");
      addOwned(&t, v);
      if (p->flags & Edr_Style_Flag_Important) addAscii(&t, "!important");
      decl = finish(&t);
    }
  } else if (p->type == Edr_StyleP_KeldaUnderlineType &&
             Edr_StyleRule_getProperty(st->rule, Edr_StyleP_TextDecoration) != nullptr) {
    return 0; // written with text-decoration, which would otherwise reset it
  } else if (p->type == Edr_StyleP_TextDecoration) {
    const Edr_Style_Property *u = Edr_StyleRule_getProperty(st->rule, Edr_StyleP_KeldaUnderlineType);
    uint16_t *v = Css_translatePropertyValue(p);
    if (v != nullptr) {
      Text t;
      addAscii(&t, "text-decoration:");
      // The underline type goes in front of the decoration within the same declaration. If it has
      // no text, the decoration is written alone.
      uint16_t *uv = u != nullptr ? Css_translatePropertyValue(u) : nullptr;
      if (uv != nullptr) {
        addOwned(&t, uv);
        add(&t, ' ');
      }
      addOwned(&t, v);
      if (p->flags & Edr_Style_Flag_Important) addAscii(&t, "!important");
      decl = finish(&t);
    }
  } else {
    // All other properties map to one declaration each. An underline type in a rule without
    // text-decoration also comes this way.
    decl = Css_translateProperty(p);
  }
  // A property without CSS text is passed over before the separator is added, so the result has no
  // empty entries: "a:b; c:d".
  if (decl == nullptr) return 0;
  if (st->text.n != 0) addAscii(&st->text, "; ");
  addOwned(&st->text, decl);
  return 0;
}

uint16_t *Css_EdrStyleRule_convertAll(Edr_StyleRule *rule) {
  if (rule == nullptr) return nullptr;
  ConvertState st;
  st.rule = rule;
  Edr_StyleRule_foreachProperty(rule, convertOne, &st);
  // The text is still terminated after a failed add, so clearing the flag lets finish return it.
  // With nothing written the flag stays and the result is null.
  if (st.text.failed && st.text.n != 0) {
    // What was built before memory ran short is kept.
    st.text.failed = 0;
  }
  return finish(&st.text);
}

// Four sides' texts when all four are present and equal (ignoring case).
static uint16_t *common(const Edr_StyleRule *rule, const int *sides) {
  uint16_t *first = nullptr;
  for (int i = 0; i < 4; i++) {
    const Edr_Style_Property *p = Edr_StyleRule_getProperty(rule, sides[i]);
    uint16_t *v = p != nullptr ? Css_translatePropertyValue(p) : nullptr;
    // One side without a value settles the matter, so the copy kept from the first side is freed
    // before leaving.
    if (v == nullptr) {
      Pal_Mem_free(first);
      return nullptr;
    }
    if (first == nullptr) {
      first = v;
      continue;
    }
    size_t k = 0;
    // Stops at the first difference or at the common end. "Red" and "red" are equal, but "red" and
    // "reddish" differ at index 3, where one has ended.
    for (;; k++) {
      uint16_t a = first[k], b = v[k];
      if (a >= 'A' && a <= 'Z') a += 32;
      if (b >= 'A' && b <= 'Z') b += 32;
      if (a != b || a == 0) break;
    }
    int equal = first[k] == 0 && v[k] == 0;
    // Each later side is freed as soon as it has been compared; only the first side's text
    // survives and is passed to the caller.
    Pal_Mem_free(v);
    if (!equal) {
      Pal_Mem_free(first);
      return nullptr;
    }
  }
  return first;
}

uint16_t *Css_EdrStyleRule_getProperty(const Edr_StyleRule *rule, const uint16_t *name, size_t length) {
  if (rule == nullptr || name == nullptr) return nullptr;
  // The index is a position in css_property_data, as the default case shows, so the case numbers
  // below depend on the order of that table. Index 0 means the name is not known.
  int index = Css_getPropertyIndex(name, length);
  if (index == 0) return nullptr;
// Expands to a block that returns, which is why the cases using it need no break. The list's
// length is computed, so properties can be added to a case freely.
#define PROPS(...)                                                                                                   \
  {                                                                                                                  \
    static const int list[] = {__VA_ARGS__};                                                                         \
    return parts(rule, list, (int)(sizeof list / sizeof list[0]));                                                  \
  }
  switch (index) {
  case 11: { // background
    Text t;
    static const int before[] = {Edr_StyleP_BackgroundColor, Edr_StyleP_BackgroundImage};
    static const int after[] = {Edr_StyleP_BackgroundRepeat, Edr_StyleP_BackgroundAttachment};
    // The position is fetched separately because it needs both coordinates, and it goes between
    // image and repeat. Any of the three may be null and is then skipped in the loop.
    uint16_t *a = parts(rule, before, 2), *b = Css_getBackgroundPosition(rule), *c = parts(rule, after, 2);
    uint16_t *all[3] = {a, b, c};
    for (uint16_t *s : all) {
      if (s == nullptr) continue;
      if (t.n != 0) add(&t, ' ');
      addOwned(&t, s);
    }
    return finish(&t);
  }
  case 15: return Css_getBackgroundPosition(rule);
  case 32: return Css_getBorderSpacing(rule);
  case 42: return clipText(rule);
  case 17: // border
  case 85: { // outline: the Outline properties, not the border sides
    Text t;
    uint16_t *v[3];
    if (index == 17) {
      static const int colours[] = {Edr_StyleP_BorderTopColor, Edr_StyleP_BorderRightColor,
                                    Edr_StyleP_BorderBottomColor, Edr_StyleP_BorderLeftColor};
      static const int styles[] = {Edr_StyleP_BorderTopStyle, Edr_StyleP_BorderRightStyle,
                                   Edr_StyleP_BorderBottomStyle, Edr_StyleP_BorderLeftStyle};
      static const int widths[] = {Edr_StyleP_BorderTopWidth, Edr_StyleP_BorderRightWidth,
                                   Edr_StyleP_BorderBottomWidth, Edr_StyleP_BorderLeftWidth};
      // The shorthand gives all four sides the same value, so each aspect appears only if the
      // sides agree. With equal colours and styles but different widths, the result holds colour
      // and style alone.
      v[0] = common(rule, colours);
      v[1] = common(rule, styles);
      v[2] = common(rule, widths);
    } else {
      static const int props[] = {Edr_StyleP_OutlineColor, Edr_StyleP_OutlineStyle, Edr_StyleP_OutlineWidth};
      // Each outline property is fetched as a list of one, which gives null when it is absent, so
      // the loop below serves both shorthands.
      for (int i = 0; i < 3; i++) v[i] = parts(rule, &props[i], 1);
    }
    for (uint16_t *s : v) {
      if (s == nullptr) continue;
      if (t.n != 0) add(&t, ' ');
      addOwned(&t, s);
    }
    return finish(&t);
  }
  case 34: PROPS(Edr_StyleP_BorderTopWidth, Edr_StyleP_BorderTopColor, Edr_StyleP_BorderTopStyle)
  case 28: PROPS(Edr_StyleP_BorderRightWidth, Edr_StyleP_BorderRightColor, Edr_StyleP_BorderRightStyle)
  case 18: PROPS(Edr_StyleP_BorderBottomWidth, Edr_StyleP_BorderBottomColor, Edr_StyleP_BorderBottomStyle)
  case 24: PROPS(Edr_StyleP_BorderLeftWidth, Edr_StyleP_BorderLeftColor, Edr_StyleP_BorderLeftStyle)
  case 23: PROPS(Edr_StyleP_BorderTopColor, Edr_StyleP_BorderRightColor, Edr_StyleP_BorderBottomColor,
                 Edr_StyleP_BorderLeftColor)
  case 33: PROPS(Edr_StyleP_BorderTopStyle, Edr_StyleP_BorderRightStyle, Edr_StyleP_BorderBottomStyle,
                 Edr_StyleP_BorderLeftStyle)
  case 38: PROPS(Edr_StyleP_BorderTopWidth, Edr_StyleP_BorderRightWidth, Edr_StyleP_BorderBottomWidth,
                 Edr_StyleP_BorderLeftWidth)
  case 56: PROPS(Edr_StyleP_FontSize, Edr_StyleP_LineHeight, Edr_StyleP_FontVariant, Edr_StyleP_FontStyle,
                 Edr_StyleP_FontWeight, Edr_StyleP_FontFamily)
  case 68: PROPS(Edr_StyleP_ListStyleImage, Edr_StyleP_ListStylePosition, Edr_StyleP_ListStyleType)
  case 72: PROPS(Edr_StyleP_MarginTop, Edr_StyleP_MarginRight, Edr_StyleP_MarginBottom, Edr_StyleP_MarginLeft)
  case 90: PROPS(Edr_StyleP_PaddingTop, Edr_StyleP_PaddingRight, Edr_StyleP_PaddingBottom, Edr_StyleP_PaddingLeft)
  default: {
    // The remaining names stand for a single property. A zero code marks an entry with no style
    // property behind it, and the result is null.
    int property = (int)css_property_data[index].code;
    if (property == 0) return nullptr;
    const Edr_Style_Property *p = Edr_StyleRule_getProperty(rule, property);
    return p != nullptr ? Css_translatePropertyValue(p) : nullptr;
  }
  }
#undef PROPS
}
