// VML object records: their defaults, the attributes and the CSS-like style
// of object elements, shape types, and the child elements that modify the
// current object (drawingml_vml.h).
#include <string.h>

#include "libraries/drawingml/drawingml_vml.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// Unit_px is 0, so the code for a missing unit has to be -1, and callers test for a unit with unit
// >= 0. Vml_Obj.defaultUnit holds one of these values.
enum { Unit_px, Unit_pt, Unit_pc, Unit_mm, Unit_cm, Unit_in };

// Only these four characters count as white space, whatever the locale, and a char with a negative
// value is handled like any other.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c + 32) : c; }

// True when text begins with word, ignoring case.
bool startsWithNoCase(const char *text, const char *word) {
  // No separate length check is needed: when text ends first, its terminating 0 differs from the
  // word's next character and the loop returns false.
  for (; *word != 0; text++, word++)
    if (lower(*text) != lower(*word)) return false;
  return true;
}

bool startsWith(const char *text, const char *word) { return strncmp(text, word, strlen(word)) == 0; }

// A decimal number after white space: its 16.16 value (saturated), its
// integer part and the end of the number.
struct Number {
  int32_t fixed;
  int32_t integer;
  const char *end;
};

// When no number is found, both values are 0 and end is the text as passed in, before any white
// space. Callers rely on this by comparing end with their own start pointer to tell a missing
// number from a real 0.
Number readNumber(const char *text) {
  Number n = {0, 0, text};
  while (isSpace(*text)) text++;
  char *end = nullptr;
  double v = Pal_strtod(text, &end);
  const char *stop = end != nullptr ? end : text + strlen(text);
  // The comparison of v with itself fails only for NaN, which could not be converted to an integer
  // below.
  if (stop == text || !(v == v)) return n;
  // Infinities and huge values saturate: 1e12 is far outside 32 bits yet
  // its 16.16 value fits in 64.
  if (v > 1e12) v = 1e12;
  else if (v < -1e12) v = -1e12;
  // Truncates towards zero, so the fraction carries the same sign as the number. For -1.5 the
  // whole part is -1 and the fraction -32768, which add up to -98304, that is -1.5 * 65536.
  double whole = v >= 0 ? (double)(int64_t)v : -(double)(int64_t)-v;
  int64_t integer = (int64_t)whole;
  int64_t fraction = (int64_t)((v - whole) * 65536.0);
  n.fixed = Pal_saturate32(integer * 65536 + fraction);
  n.integer = Pal_saturate32(integer);
  n.end = stop;
  return n;
}

// Gives the unit at p, or -1 when p starts with none of the six. Only the first two characters are
// compared, in either case, so "PT" works and anything after the unit is left to the caller.
int unitOf(const char *p) {
  // Both characters must exist, since readLengthRaw steps two characters on after a match and
  // would otherwise pass the end of the string.
  if (p[0] == 0 || p[1] == 0) return -1;
  static const struct { const char *name; int unit; } units[] = {
      {"pt", Unit_pt}, {"px", Unit_px}, {"pc", Unit_pc}, {"mm", Unit_mm}, {"cm", Unit_cm}, {"in", Unit_in}};
  for (auto &u : units)
    if (startsWithNoCase(p, u.name)) return u.unit;
  return -1;
}

// Converts a 16.16 count of units to 16.16 inches, so 72pt, held as 72 * 65536, becomes 65536.
// Division drops the remainder. Any other unit value, inches included, returns v unchanged.
int32_t toInches(int32_t v, int unit) {
  // The metric cases multiply before they divide, which can exceed 32 bits. The quotient is
  // smaller than v again, so narrowing it loses nothing.
  int64_t x = v;
  switch (unit) {
  case Unit_px: return (int32_t)(x / 96);
  case Unit_pc: return (int32_t)(x / 6);
  case Unit_pt: return (int32_t)(x / 72);
  case Unit_mm: return (int32_t)(x * 10 / 254);
  case Unit_cm: return (int32_t)(x * 100 / 254);
  default: return v;
  }
}

// A length whose unit, when missing, is reported (*unit = -1) for the
// caller to choose.
int32_t readLengthRaw(const char *text, int *unit, const char **end) {
  // A number without a unit is returned unconverted, as 16.16 of whatever the caller decides on.
  // Callers must therefore pass it through toInches themselves when *unit is -1.
  Number n = readNumber(text);
  *unit = n.end == text ? -1 : unitOf(n.end);
  if (end != nullptr) *end = *unit >= 0 ? n.end + 2 : n.end;
  return *unit >= 0 ? toInches(n.fixed, *unit) : n.fixed;
}

// A trailing "f" marks a number already given in 1/65536 steps, so "32768f" and "0.5" both give
// 32768.
int32_t readFraction(const char *text) {
  Number n = readNumber(text);
  return *n.end == 'f' ? n.integer : n.fixed;
}

// The suffix "fd" marks an angle already in 1/65536 degrees: "5898240fd" and "90" both give
// 5898240.
int32_t readAngle(const char *text) {
  Number n = readNumber(text);
  return n.end[0] == 'f' && n.end[1] == 'd' ? n.integer : n.fixed;
}

// A missing attribute gives null, while a present one without a value gives "". Callers can thus
// test for null to decide whether to touch a field at all.
const char *attribute(const char **attributes, const char *name) {
  for (int i = 0; attributes[i] != nullptr; i += 2)
    if (strcmp(attributes[i], name) == 0) return attributes[i + 1] != nullptr ? attributes[i + 1] : "";
  return nullptr;
}

// An attribute of a namespace, whatever prefix the document gives it.
const char *nsAttribute(const char **attributes, char **prefixes, int slot, const char *local) {
  const char *prefix = prefixes != nullptr ? prefixes[slot] : nullptr;
  if (prefix == nullptr) return nullptr;
  size_t n = strlen(prefix);
  for (int i = 0; attributes[i] != nullptr; i += 2) {
    const char *a = attributes[i];
    // The name must be the prefix, one separator character and then exactly the local name, as in
    // "o:spid". The test of a[n] comes before a + n + 1 is read, so a name equal to the bare
    // prefix is not read past its end.
    if (strncmp(a, prefix, n) == 0 && a[n] != 0 && strcmp(a + n + 1, local) == 0)
      return attributes[i + 1] != nullptr ? attributes[i + 1] : "";
  }
  return nullptr;
}

int copyString(char **field, const char *value) {
  // The copy is made before the old string is freed. On failure the field still holds its previous
  // value, and value may even point into the string being replaced.
  char *copy = Ustring_strdup(value);
  if (copy == nullptr) return Error_OutOfMemory;
  Pal_Mem_free(*field);
  *field = copy;
  return 0;
}

// One entry of a keyword table. Values must not be negative, because -1 is the result for no match
// and setIf ignores negative numbers.
struct Keyword {
  const char *name;
  int32_t value;
};

// The first keyword value begins with, or -1.
template <size_t N> int32_t prefixMatch(const char *value, const Keyword (&table)[N]) {
  // The first hit wins, so a keyword that begins another one has to stand after it in the table.
  for (const Keyword &k : table)
    if (startsWith(value, k.name)) return k.value;
  return -1;
}

template <size_t N> int32_t exactMatch(const char *value, const Keyword (&table)[N]) {
  // Accepting null lets callers pass the result of attribute() straight in; a missing attribute
  // then counts as no match.
  if (value == nullptr) return -1;
  for (const Keyword &k : table)
    if (strcmp(value, k.name) == 0) return k.value;
  return -1;
}

// Paired with prefixMatch and exactMatch: an absent or unknown keyword gives -1 and the field
// keeps its default or inherited value.
void setIf(int32_t *field, int32_t value) {
  if (value >= 0) *field = value;
}

// Maps n units of a coordinate space coordSize units long onto a length of size. With size 131072
// (2 inches) and coordSize 1000, n = 250 gives 32768, half an inch. A coordinate space of zero
// size maps everything to 0 instead of dividing by zero.
int32_t scale(int64_t n, int32_t size, int32_t coordSize) {
  if (coordSize == 0) return 0;
  return Pal_saturate32(n * size / coordSize);
}

// A parent whose width and height are both zero offers no space to scale into, so its children's
// values are read as ordinary lengths instead of the parent's coordinates.
bool inGroup(const Vml_Obj *parent) { return parent != nullptr && (parent->width != 0 || parent->height != 0); }

void setOpaque(uint8_t c[4], uint8_t r, uint8_t g, uint8_t b) {
  c[0] = r, c[1] = g, c[2] = b, c[3] = 255;
}

// Reads a coordinate pair "x,y" into xy.
void readPair(const char *value, const Vml_Obj *parent, int32_t defaultUnit, int32_t xy[2]) {
  // When the comma is missing, xy[1] keeps its earlier value in both branches below.
  const char *comma = strchr(value, ',');
  if (inGroup(parent)) {
    // Inside a sized group the numbers are integers in the parent's coordinates. The origin is
    // subtracted first, so the result is an offset from the parent's top left corner, already in
    // inches.
    int32_t x = Pal_atoi(value);
    xy[0] = scale((int64_t)x - parent->originX, parent->width, parent->coordWidth);
    if (comma != nullptr)
      xy[1] = scale((int64_t)Pal_atoi(comma + 1) - parent->originY, parent->height, parent->coordHeight);
    return;
  }
  int ux = -1, uy = -1;
  int32_t x = readLengthRaw(value, &ux, nullptr);
  int32_t y = comma != nullptr ? readLengthRaw(comma + 1, &uy, nullptr) : 0;
  // The default unit applies only when neither number names a unit. If one does, the bare one is
  // taken as inches: "72pt,2" gives 1 inch and 2 inches, while "96,48" with pixels as default
  // gives 1 inch and half an inch.
  int fallback = ux < 0 && uy < 0 ? defaultUnit : Unit_in;
  xy[0] = ux >= 0 ? x : toInches(x, fallback);
  if (comma != nullptr) xy[1] = uy >= 0 ? y : toInches(y, fallback);
}

// Collects a flat list of numbers, x at even and y at odd positions, separated by commas or white
// space. An empty position counts as 0, so the numbers after it keep their role as x or y. The new
// list replaces o->points only once complete; a failure leaves the object's old points in place.
int readPoints(Vml_Obj *o, const char *value, const Vml_Obj *parent) {
  int32_t capacity = 0, count = 0;
  int32_t *points = nullptr;
  const char *p = value;
  auto add = [&](int32_t v) {
    if (count == capacity) {
      // Keeps the doubled capacity times four bytes below 2^31.
      if (capacity > 0x1FFFFFFF / 2) return false;
      int32_t next = capacity == 0 ? 16 : capacity * 2;
      auto *bigger = (int32_t *)Pal_Mem_realloc(points, (size_t)next * sizeof(int32_t));
      // A failed realloc leaves the old block in points, which is why the callers of add free
      // points before returning.
      if (bigger == nullptr) return false;
      points = bigger;
      capacity = next;
    }
    points[count++] = v;
    return true;
  };
  bool group = inGroup(parent);
  while (true) {
    while (isSpace(*p)) p++;
    if (*p == 0) break;
    int32_t v;
    const char *end = p;
    if (*p == ',') {
      v = 0;
    } else if (group) {
      char *e = nullptr;
      v = Pal_strtol(p, &e, 10);
      end = e;
      // The parity of count tells whether the next number is an x or a y, and so which origin and
      // which scale of the parent apply.
      int64_t base = (count & 1) == 0 ? parent->originX : parent->originY;
      v = (count & 1) == 0 ? scale(v - base, parent->width, parent->coordWidth)
                           : scale(v - base, parent->height, parent->coordHeight);
    } else {
      int unit = -1;
      v = readLengthRaw(p, &unit, &end);
      if (unit < 0) v = toInches(v, o->defaultUnit);
    }
    // A comma also leaves end at p, but there it stands for an empty position whose 0 must still
    // be added, hence the second test.
    if (end == p && *p != ',') {
      p++; // not a number: passed over
      continue;
    }
    if (!add(v)) {
      Pal_Mem_free(points);
      return Error_OutOfMemory;
    }
    p = end;
    bool spaced = false;
    while (isSpace(*p)) p++, spaced = true;
    if (*p == ',') {
      // A comma directly after a number only separates, but one after white space adds an empty
      // position: "1,2" gives 1 2, whereas "1 ,2" gives 1 0 2. "1,,2" also gives 1 0 2, by way of
      // the comma case above.
      if (spaced && !add(0)) {
        Pal_Mem_free(points);
        return Error_OutOfMemory;
      }
      p++;
    }
  }
  Pal_Mem_free(o->points);
  o->points = points;
  // pointCount counts single numbers, not pairs, and an odd list is kept as it is. Empty text
  // leaves a null array with count 0.
  o->pointCount = count;
  return 0;
}

// adj of a v:shape over inherited adjust values.
int readShapeAdjust(Vml_Obj *o, const char *value) {
  int32_t *values = nullptr, count = 0;
  int err = Vml_parseNumbersList(nullptr, value, nullptr, &values, &count);
  if (err != 0) return err;
  // Positions and which of them are empty.
  bool empty[Vml_MaxAdjust] = {};
  // The number list alone cannot tell an empty position from a written 0, so the text is walked a
  // second time to find the empty ones. positions goes on counting past Vml_MaxAdjust, but empty[]
  // is not written beyond it.
  int32_t positions = 0;
  const char *p = value;
  while (true) {
    while (isSpace(*p)) p++;
    if (positions < Vml_MaxAdjust) empty[positions] = *p == ',';
    positions++;
    const char *comma = strchr(p, ',');
    if (comma == nullptr) break;
    p = comma + 1;
  }
  // Only the count is cut; the block may hold more numbers than adjustCount says.
  if (count > Vml_MaxAdjust) count = Vml_MaxAdjust;
  if (o->adjust == nullptr) {
    o->adjust = values;
    o->adjustCount = count;
    return 0;
  }
  // A list at least as long as the inherited one replaces it, with its empty positions filled from
  // the old values: "1,,3" over 10,20 becomes 1,20,3.
  if (positions >= o->adjustCount) {
    for (int32_t i = 0; i < count && i < Vml_MaxAdjust; i++)
      if (empty[i] && i < o->adjustCount) values[i] = o->adjust[i];
    Pal_Mem_free(o->adjust);
    o->adjust = values;
    o->adjustCount = count;
  } else {
    // A shorter list changes only the positions it names, so "5" over 10,20,30 gives 5,20,30 and
    // the count stays 3.
    for (int32_t i = 0; i < count && i < o->adjustCount; i++)
      if (!empty[i]) o->adjust[i] = values[i];
    Pal_Mem_free(values);
  }
  return 0;
}

int copyAdjust(Vml_Obj *o, const Vml_Obj *type) {
  if (type->adjust == nullptr) return 0;
  // The extra byte keeps the request above zero when adjustCount is 0, where malloc may return
  // null and look like a failure.
  auto *copy = (int32_t *)Pal_Mem_malloc((size_t)type->adjustCount * sizeof(int32_t) + 1);
  if (copy == nullptr) return Error_OutOfMemory;
  memcpy(copy, type->adjust, (size_t)type->adjustCount * sizeof(int32_t));
  Pal_Mem_free(o->adjust);
  o->adjust = copy;
  o->adjustCount = type->adjustCount;
  return 0;
}

// Copies what a shape inherits from its shape type: coordinate space, opacity, line and fill
// attributes, path, formulas and adjust values. Strings and arrays are duplicated, since the type
// stays with the root object and serves other shapes. It overwrites unconditionally, so it has to
// run before the shape's own attributes are applied.
int takeOverType(Vml_Obj *o, const Vml_Obj *t) {
  o->originX = t->originX, o->originY = t->originY;
  o->coordWidth = t->coordWidth, o->coordHeight = t->coordHeight;
  o->opacity = t->opacity;
  o->stroked = t->stroked;
  memcpy(o->strokeColor, t->strokeColor, 4);
  o->strokeWeight = t->strokeWeight;
  o->filled = t->filled;
  memcpy(o->fillColor, t->fillColor, 4);
  if (t->path != nullptr) {
    int err = copyString(&o->path, t->path);
    if (err != 0) return err;
    // Formulas come over only together with the path, whose "@n" references index them.
    if (t->formulas != nullptr) {
      if (o->formulas == nullptr) {
        err = Vml_createFormulas(o);
        if (err != 0) return err;
      }
      // A formula block has Vml_MaxFormulas records whatever formulaCount says, so the whole block
      // can be copied.
      memcpy(o->formulas, t->formulas, sizeof(Vml_Formula) * Vml_MaxFormulas);
      o->formulaCount = t->formulaCount;
    }
  }
  return copyAdjust(o, t);
}

int copyFill(Vml_Fill *dst, const Vml_Fill *src) {
  // The stops are duplicated before dst is touched, so running out of memory leaves dst intact.
  Vml_ColorStop *stops = nullptr;
  if (src->stopCount > 0) {
    stops = (Vml_ColorStop *)Pal_Mem_malloc((size_t)src->stopCount * sizeof(Vml_ColorStop));
    if (stops == nullptr) return Error_OutOfMemory;
    memcpy(stops, src->stops, (size_t)src->stopCount * sizeof(Vml_ColorStop));
  }
  Pal_Mem_free(dst->stops);
  *dst = *src;
  // The struct assignment above copied the source's pointer. It is replaced by the private copy,
  // or both fills would free the same block. The capacity becomes the exact size of that copy,
  // from which appendStop grows again.
  dst->stops = stops;
  dst->stopCapacity = src->stopCount;
  return 0;
}

// Splits a style attribute into its "name: value" declarations at ";",
// trimming both sides; a value keeps its inner spaces ("flip: x y").
typedef int (*DeclarationFn)(const char *name, size_t nameLength, const char *value, size_t valueLength, void *data);

// Calls fn once per usable declaration. The strings handed over are slices of text without a
// terminating 0, so fn must use the lengths, and its return value is discarded. " left : 10pt
// ;flip:x y" yields "left" with "10pt" and "flip" with "x y".
void eachDeclaration(const char *text, DeclarationFn fn, void *data) {
  const char *p = text;
  while (*p != 0) {
    const char *end = strchr(p, ';');
    if (end == nullptr) end = p + strlen(p);
    // The search stops at this declaration's end, so a piece without a colon is skipped and does
    // not borrow the colon of the next one. Only the first colon splits; later ones belong to the
    // value.
    const char *colon = (const char *)memchr(p, ':', (size_t)(end - p));
    if (colon != nullptr) {
      const char *n0 = p, *n1 = colon, *v0 = colon + 1, *v1 = end;
      while (n0 < n1 && isSpace(*n0)) n0++;
      while (n1 > n0 && isSpace(n1[-1])) n1--;
      while (v0 < v1 && isSpace(*v0)) v0++;
      while (v1 > v0 && isSpace(v1[-1])) v1--;
      // Declarations with an empty name or value are dropped, which leaves the field at its
      // earlier value.
      if (n1 > n0 && v1 > v0) fn(n0, (size_t)(n1 - n0), v0, (size_t)(v1 - v0), data);
    }
    p = *end == ';' ? end + 1 : end;
  }
}

// Passed through the untyped data pointer of eachDeclaration. group caches inGroup(parent); when
// it is true, parent is not null.
struct StyleData {
  Vml_Obj *o;
  const Vml_Obj *parent;
  bool group;
};

int styleDeclaration(const char *name, size_t nameLength, const char *value, size_t valueLength, void *data) {
  auto *s = (StyleData *)data;
  Vml_Obj *o = s->o;
  char n[40], v[96];
  // A name that does not fit is longer than the names compared below, so it can be ignored, while
  // an overlong value is cut to 95 characters.
  if (nameLength >= sizeof n) return 0;
  memcpy(n, name, nameLength);
  n[nameLength] = 0;
  if (valueLength >= sizeof v) valueLength = sizeof v - 1;
  memcpy(v, value, valueLength);
  v[valueLength] = 0;
  const Vml_Obj *p = s->parent;
  // Reads the value as a horizontal or vertical measure. In a group it is the integer part scaled
  // by the parent's size over its coordinate size; the origin is subtracted for positions only,
  // not for sizes or margins. With origin 100, width 131072 and coordinate width 1000, "left:600"
  // gives 65536 but "width:600" gives 78643. The parent's own attributes must have been read
  // before.
  auto length = [&](int32_t pSize, int32_t cSize, int32_t origin, bool useOrigin) {
    if (s->group) return scale((int64_t)readNumber(v).integer - (useOrigin ? origin : 0), pSize, cSize);
    int unit = -1;
    int32_t x = readLengthRaw(v, &unit, nullptr);
    return unit >= 0 ? x : toInches(x, o->defaultUnit);
  };
  static const Keyword positions[] = {
      {"static", Edr_StyleV_Static}, {"absolute", Edr_StyleV_Absolute}, {"relative", Edr_StyleV_Relative}};
  static const Keyword hAnchors[] = {{"margin", Edr_StyleV_Margin},
                                     {"page", Edr_StyleV_Page},
                                     {"text", Edr_StyleV_Column},
                                     {"char", Edr_StyleV_Character}};
  static const Keyword vAnchors[] = {
      {"margin", Edr_StyleV_Margin}, {"page", Edr_StyleV_Page}, {"text", Edr_StyleV_Paragraph}, {"line", Edr_StyleV_Line}};
  // Matching is by prefix, so "x y" and "y x" have to come before "x" and "y"; otherwise a double
  // flip would be read as a single one.
  static const Keyword flips[] = {{"x y", 3}, {"y x", 4}, {"x", 1}, {"y", 2}};
  static const Keyword visibility[] = {{"hidden", 1}, {"inherit", 0}};
  int32_t pw = p != nullptr ? p->width : 0, ph = p != nullptr ? p->height : 0;
  int32_t cw = p != nullptr ? p->coordWidth : 0, ch = p != nullptr ? p->coordHeight : 0;
  int32_t ox = p != nullptr ? p->originX : 0, oy = p != nullptr ? p->originY : 0;
  if (strcmp(n, "left") == 0) o->left = length(pw, cw, ox, true);
  else if (strcmp(n, "top") == 0) o->top = length(ph, ch, oy, true);
  else if (strcmp(n, "width") == 0) o->width = length(pw, cw, 0, false);
  else if (strcmp(n, "height") == 0) o->height = length(ph, ch, 0, false);
  else if (strcmp(n, "margin-left") == 0) o->marginLeft = length(pw, cw, 0, false);
  else if (strcmp(n, "margin-right") == 0) o->marginRight = length(pw, cw, 0, false);
  else if (strcmp(n, "margin-top") == 0) o->marginTop = length(ph, ch, 0, false);
  else if (strcmp(n, "margin-bottom") == 0) o->marginBottom = length(ph, ch, 0, false);
  else if (startsWith(n, "mso-wrap-distance-") && !s->group) {
    // 18 is the length of "mso-wrap-distance-"; what follows names the side.
    const char *side = n + 18;
    int32_t x = length(0, 0, 0, false);
    if (strcmp(side, "bottom") == 0) o->wrapBottom = x;
    else if (strcmp(side, "left") == 0) o->wrapLeft = x;
    else if (strcmp(side, "right") == 0) o->wrapRight = x;
    else if (strcmp(side, "top") == 0) o->wrapTop = x;
  } else if (strcmp(n, "rotation") == 0) o->rotation = readAngle(v);
  else if (strcmp(n, "z-index") == 0) o->zIndex = Pal_atoi(v);
  else if (strcmp(n, "position") == 0) setIf(&o->position, prefixMatch(v, positions));
  else if (strcmp(n, "mso-position-horizontal-relative") == 0) setIf(&o->hAnchor, prefixMatch(v, hAnchors));
  else if (strcmp(n, "mso-position-vertical-relative") == 0) setIf(&o->vAnchor, prefixMatch(v, vAnchors));
  else if (strcmp(n, "flip") == 0) setIf(&o->flip, prefixMatch(v, flips));
  else if (strcmp(n, "visibility") == 0) setIf(&o->hidden, prefixMatch(v, visibility));
  return 0;
}

// Handles the style of a text box. "layout-flow" accepts longer values by their beginning, so
// "vertical-ideographic" counts as vertical. Bottom-to-top is a separate flag that is only set
// here, not cleared, and it leaves layoutFlow alone.
int textBoxDeclaration(const char *name, size_t nameLength, const char *value, size_t valueLength, void *data) {
  auto *o = (Vml_Obj *)data;
  char v[64];
  if (valueLength >= sizeof v) valueLength = sizeof v - 1;
  memcpy(v, value, valueLength);
  v[valueLength] = 0;
  auto is = [&](const char *wanted) { return nameLength == strlen(wanted) && memcmp(name, wanted, nameLength) == 0; };
  if (is("layout-flow")) {
    if (startsWith(v, "horizontal")) o->layoutFlow = 0;
    else if (startsWith(v, "vertical")) o->layoutFlow = 1;
  } else if ((is("mso-layout-flow") || is("mso-layout-flow-alt")) && startsWith(v, "bottom-to-top")) {
    o->bottomToTop = 1;
  }
  return 0;
}

int appendStop(Vml_Fill *fill, int32_t position, const uint8_t color[4]) {
  // Stops beyond the limit are dropped and reported as success, so a long list loses its tail but
  // does not fail the drawing.
  if (fill->stopCount >= Vml_MaxColorStops) return 0;
  if (fill->stopCount == fill->stopCapacity) {
    int32_t next = fill->stopCapacity == 0 ? 8 : fill->stopCapacity * 2;
    auto *bigger = (Vml_ColorStop *)Pal_Mem_realloc(fill->stops, (size_t)next * sizeof(Vml_ColorStop));
    if (bigger == nullptr) return Error_OutOfMemory;
    fill->stops = bigger;
    fill->stopCapacity = next;
  }
  Vml_ColorStop *s = &fill->stops[fill->stopCount++];
  s->position = position;
  memcpy(s->color, color, 4);
  return 0;
}

// Reads "position colour" entries separated by ";" or ",". The position may be a plain fraction, a
// percentage or raw 1/65536 steps: ".5 blue", "50% blue" and "32768f blue" all put blue at 32768.
int readColorStops(Vml_Fill *fill, const char *value) {
  const char *p = value;
  while (*p != 0) {
    Number n = readNumber(p);
    int32_t position = n.fixed;
    const char *q = n.end;
    if (*q == '%') position = n.fixed / 100, q++;
    else if (*q == 'f') position = n.integer, q++;
    while (isSpace(*q)) q++;
    const char *stop = q;
    while (*stop != 0 && *stop != ';' && *stop != ',') stop++;
    char text[64];
    size_t length = (size_t)(stop - q) < sizeof text - 1 ? (size_t)(stop - q) : sizeof text - 1;
    memcpy(text, q, length);
    text[length] = 0;
    // A colour not understood is opaque black.
    uint8_t color[4] = {0, 0, 0, 255};
    Vml_parseColor(text, color);
    // An entry with neither a number nor a colour, as between two separators, adds no stop. One of
    // the two is enough, with position 0 or black standing in for the other.
    if (stop != q || n.end != p) {
      int err = appendStop(fill, position, color);
      if (err != 0) return err;
    }
    p = *stop != 0 ? stop + 1 : stop;
  }
  return 0;
}

} // namespace

/* ---- value syntaxes ---- */

int32_t Vml_parseLength(const char *text, int32_t defaultUnit, const char **end) {
  // For null text *end is not written, so a caller that uses end must pass real text.
  if (text == nullptr) return 0;
  int unit = -1;
  int32_t v = readLengthRaw(text, &unit, end);
  return unit >= 0 ? v : toInches(v, defaultUnit);
}

// Only "f", "false" and "0" mean false. Null, the empty string of an attribute without a value,
// and any other text count as true.
int Vml_parseBoolean(const char *text) {
  if (text == nullptr) return 1;
  return !(Pal_strcasecmp(text, "f") == 0 || Pal_strcasecmp(text, "false") == 0 || strcmp(text, "0") == 0);
}

// Returns 1 when the text was understood and 0 with rgba untouched, so a caller may ignore the
// result to keep its earlier colour. rgba is also an input: the "fill ..." forms compute from the
// colour it holds on entry, and they leave its alpha alone.
int Vml_parseColor(const char *text, uint8_t rgba[4]) {
  if (text == nullptr) return 0;
  while (isSpace(*text)) text++;
  if (*text == '#') {
    char *end = nullptr;
    uint32_t v = (uint32_t)Pal_strtoul(text + 1, &end, 16);
    // Exactly three hex digits are the short form, each doubled by the factor 17: "#f80" gives
    // 255, 136, 0. Any other number of digits is read as one number whose low 24 bits are red,
    // green and blue.
    if (end == text + 4) setOpaque(rgba, (uint8_t)(((v >> 8) & 15) * 17), (uint8_t)(((v >> 4) & 15) * 17), (uint8_t)((v & 15) * 17));
    else setOpaque(rgba, (uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v);
    return 1;
  }
  // Desktop colour names, as a note box's "infoBackground [80]" names its
  // fill; the whole word must match (so "windowText" is not "window" and
  // "grayText" is not the standard gray) and a bracketed palette index may
  // follow. Each resolves to its usual default.
  static const struct {
    const char *name;
    uint32_t rgb;
  } systemColours[] = {{"activeBorder", 0xB4B4B4},        {"activeCaption", 0x99B4D1},
                       {"appWorkspace", 0xABABAB},        {"background", 0x000000},
                       {"buttonFace", 0xF0F0F0},          {"buttonHighlight", 0xFFFFFF},
                       {"buttonShadow", 0xA0A0A0},        {"buttonText", 0x000000},
                       {"captionText", 0x000000},         {"grayText", 0x6D6D6D},
                       {"highlight", 0x3399FF},           {"highlightText", 0xFFFFFF},
                       {"inactiveBorder", 0xF4F7FC},      {"inactiveCaption", 0xBFCDDB},
                       {"inactiveCaptionText", 0x434E54}, {"infoBackground", 0xFFFFE1},
                       {"infoText", 0x000000},            {"menu", 0xF0F0F0},
                       {"menuText", 0x000000},            {"scrollbar", 0xC8C8C8},
                       {"threeDDarkShadow", 0x696969},    {"threeDFace", 0xF0F0F0},
                       {"threeDHighlight", 0xFFFFFF},     {"threeDLightShadow", 0xE3E3E3},
                       {"threeDShadow", 0xA0A0A0},        {"window", 0xFFFFFF},
                       {"windowFrame", 0x646464},         {"windowText", 0x000000}};
  for (const auto &k : systemColours) {
    size_t n = strlen(k.name);
    if (!startsWithNoCase(text, k.name)) continue;
    char after = text[n];
    if (after != 0 && after != '[' && !isSpace(after)) continue;
    setOpaque(rgba, (uint8_t)(k.rgb >> 16), (uint8_t)(k.rgb >> 8), (uint8_t)k.rgb);
    return 1;
  }
  static const Keyword names[] = {{"Black", 1},  {"Silver", 13}, {"Gray", 4},    {"White", 16}, {"Maroon", 7},
                                  {"Red", 12},   {"Purple", 11}, {"Fuchsia", 3}, {"Green", 5},  {"Lime", 6},
                                  {"Olive", 9},  {"Yellow", 15}, {"Navy", 8},    {"Blue", 2},   {"Teal", 14},
                                  {"Aqua", 0}};
  // Only the beginning has to match, so a palette index may follow, as in "red [10]". The system
  // colours are tried first because they demand a whole word, which keeps names that merely share
  // a beginning apart.
  for (const Keyword &k : names)
    if (startsWithNoCase(text, k.name)) {
      Edr_Style_Color c;
      memcpy(&c, rgba, 4);
      Edr_Style_setStandardColor(&c, k.value);
      memcpy(rgba, &c, 4);
      return 1;
    }
  if (!startsWithNoCase(text, "fill")) return 0;
  // Steps over "fill" and one separator, but not beyond the terminating 0 when the text is just
  // "fill". In that case no operation matches and the result is 0.
  const char *p = text + 5 <= text + strlen(text) ? text + 5 : text + strlen(text);
  while (isSpace(*p)) p++;
  auto arg = [&](const char *name) {
    const char *open = p + strlen(name);
    // The mask keeps the operand within 0 to 255, which the arithmetic below assumes.
    return Pal_atoi(open) & 255;
  };
  // Worked in int, because sums and differences leave the byte range before they are clamped.
  int c[3] = {rgba[0], rgba[1], rgba[2]};
  if (startsWithNoCase(p, "darken(")) {
    int n = arg("darken(");
    // Scales towards black: with n = 128, a channel of 200 becomes 128 * 200 / 255 = 100.
    for (int &x : c) x = n * x / 255;
  } else if (startsWithNoCase(p, "lighten(")) {
    int n = arg("lighten(");
    // Scales the distance from white: with n = 128, a channel of 200 becomes 255 - 128 * 55 / 255
    // = 228.
    for (int &x : c) x = 255 - n * (255 - x) / 255, x = x < 0 ? 0 : x;
  } else if (startsWithNoCase(p, "add(")) {
    int n = arg("add(");
    for (int &x : c) x = x + n > 255 ? 255 : x + n;
  } else if (startsWithNoCase(p, "subtract(")) {
    int n = arg("subtract(");
    for (int &x : c) x = x - n < 0 ? 0 : x - n;
  } else if (startsWithNoCase(p, "reverseSubtract(")) {
    int n = arg("reverseSubtract(");
    for (int &x : c) x = n - x < 0 ? 0 : n - x;
  } else if (startsWithNoCase(p, "blackWhite(")) {
    int n = arg("blackWhite(");
    for (int &x : c) x = x >= n ? 255 : 0;
  } else if (startsWithNoCase(p, "invert128")) {
    // Has to be tested before "invert", which is its prefix. The mask wraps negative results, so
    // 200 becomes 72 and 50 becomes 178.
    for (int &x : c) x = (x - 128) & 255;
  } else if (startsWithNoCase(p, "invert")) {
    for (int &x : c) x = 255 - x;
  } else if (startsWithNoCase(p, "grayScale")) {
    // The weights add up to 1, so the gray value stays within a byte.
    int g = (int)(0.2125 * c[0] + 0.7154 * c[1] + 0.0721 * c[2]);
    c[0] = c[1] = c[2] = g;
  } else {
    return 0;
  }
  for (int i = 0; i < 3; i++) rgba[i] = (uint8_t)c[i];
  return 1;
}

/* ---- records ---- */

int Vml_Obj_isGroup(const Vml_Obj *o) { return o != nullptr && o->tag == Vml_Tag_group; }

// Hands out a record with the defaults that hold when no attribute is given; the caller owns it
// and frees it with Vml_Obj_cleanup. Fields not set here are zero or null from calloc, and the
// cleanup and the attribute readers count on that.
int Vml_Obj_create(OoxmlTagId tag, Vml_Obj **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  auto *o = (Vml_Obj *)Pal_Mem_calloc(1, sizeof(Vml_Obj));
  if (o == nullptr) return Error_OutOfMemory;
  o->tag = tag;
  o->defaultUnit = Unit_px;
  // An eighth of an inch on the left and right; the top and bottom distances stay 0.
  o->wrapLeft = o->wrapRight = 8192;
  o->position = Edr_StyleV_Static;
  o->hAnchor = Edr_StyleV_Column;
  o->vAnchor = Edr_StyleV_Paragraph;
  o->wrapSide = Edr_StyleV_BothSides;
  o->coordWidth = o->coordHeight = 1000;
  // A group keeps 0 for opacity, line and fill, and Vml_Obj_parseAtts does not read these
  // attributes for it.
  if (tag != Vml_Tag_group) {
    o->opacity = 65536;
    o->stroked = 1;
    setOpaque(o->strokeColor, 0, 0, 0);
    // Three quarters of a point, which is one pixel at 96 per inch: 65536 / 96, rounded.
    o->strokeWeight = 683;
    o->filled = 1;
    setOpaque(o->fillColor, 255, 255, 255);
  }
  o->joinStyle = Edr_StyleV_Round;
  o->arrowLength[0] = o->arrowLength[1] = 1;
  o->arrowWidth[0] = o->arrowWidth[1] = 1;
  setOpaque(o->fill.color1, 255, 255, 255);
  setOpaque(o->fill.color2, 255, 255, 255);
  o->fill.on = 1;
  // Text insets are a tenth of an inch at the sides and half of that at top and bottom.
  o->insetLeft = o->insetRight = 6553;
  o->insetTop = o->insetBottom = 3276;
  o->endAngle = 90 * 65536;
  // A fifth, as a 16.16 fraction.
  o->arcSize = 13107;
  *out = o;
  return 0;
}

// Frees the record itself as well as what it owns, so the pointer is dead afterwards. The document
// is needed to give back the claimed text handles, here and for the objects in the group.
void Vml_Obj_cleanup(Edr *doc, Vml_Obj *o) {
  if (o == nullptr) return;
  Pal_Mem_free(o->id);
  Pal_Mem_free(o->spid);
  if (o->textBox != nullptr) Edr_Obj_releaseHandle(doc, o->textBox);
  if (o->textGroup != nullptr) Edr_Obj_releaseHandle(doc, o->textGroup);
  Vml_Group_cleanup(doc, &o->group);
  Pal_Mem_free(o->points);
  Pal_Mem_free(o->type);
  Pal_Mem_free(o->path);
  Pal_Mem_free(o->adjust);
  Url_destroy(o->fillImage);
  Pal_Mem_free(o->fill.stops);
  Pal_Mem_free(o->formulas);
  Pal_Mem_free(o->imageRel);
  Pal_Mem_free(o);
}

// Applies attributes from the weakest source to the strongest: shape type, then what the parent
// passes on, then the object's own values. The parent must have been parsed already, since its
// size and coordinates scale this object. After an error the object is partly filled but still
// valid for Vml_Obj_cleanup.
int Vml_Obj_parseAtts(Vml_Obj *o, Vml_Obj *parent, Vml_Obj *root, const char **a, char **prefixes) {
  if (o == nullptr || a == nullptr) return Error_MissingArgument;
  const char *v;
  int err = 0;
  bool group = inGroup(parent);
  switch (o->tag) {
  case Vml_Tag_arc:
    if ((v = attribute(a, "startangle")) != nullptr) o->startAngle = readAngle(v);
    if ((v = attribute(a, "endangle")) != nullptr) o->endAngle = readAngle(v);
    break;
  case Vml_Tag_curve:
    if ((v = attribute(a, "control1")) != nullptr) readPair(v, parent, o->defaultUnit, o->control1);
    if ((v = attribute(a, "control2")) != nullptr) readPair(v, parent, o->defaultUnit, o->control2);
    [[fallthrough]];
  case Vml_Tag_line:
    if ((v = attribute(a, "from")) != nullptr) readPair(v, parent, o->defaultUnit, o->from);
    if ((v = attribute(a, "to")) != nullptr) readPair(v, parent, o->defaultUnit, o->to);
    break;
  case Vml_Tag_polyline:
    // readPoints receives a parent only when there is a coordinate space to scale by.
    if ((v = attribute(a, "points")) != nullptr) err = readPoints(o, v, group ? parent : nullptr);
    break;
  case Vml_Tag_roundrect:
    if ((v = attribute(a, "arcsize")) != nullptr) {
      Number n = readNumber(v);
      if (n.end != v) {
        // "13107f", "0.2" and "20%" all give 13107. Any other suffix leaves the default.
        if (*n.end == 'f') o->arcSize = n.integer;
        else if (*n.end == 0) o->arcSize = n.fixed;
        else if (*n.end == '%') o->arcSize = n.fixed / 100;
      }
    }
    break;
  case Vml_Tag_shape:
    if ((v = attribute(a, "type")) != nullptr) {
      err = copyString(&o->type, v);
      // A reference is "#" followed by at least one character. It resolves only if the type is
      // already registered on the root; otherwise the shape keeps its defaults and the reference
      // text stays in o->type.
      if (err == 0 && strlen(v) >= 2 && v[0] == '#') {
        Vml_Obj *t = root != nullptr ? Vml_Group_getShapeType(&root->group, v + 1) : nullptr;
        if (t != nullptr) err = takeOverType(o, t);
      }
    }
    // path and adj follow the type because they override what it supplied.
    if (err == 0 && (v = attribute(a, "path")) != nullptr) err = copyString(&o->path, v);
    if (err == 0 && (v = attribute(a, "adj")) != nullptr) err = readShapeAdjust(o, v);
    break;
  case Vml_Tag_shapetype:
    if ((v = attribute(a, "path")) != nullptr) err = copyString(&o->path, v);
    if (err == 0 && (v = attribute(a, "adj")) != nullptr) {
      int32_t *values = nullptr, count = 0;
      // No object is passed, so an "@n" in the list reads as 0.
      err = Vml_parseNumbersList(nullptr, v, nullptr, &values, &count);
      if (err == 0) {
        Pal_Mem_free(o->adjust);
        o->adjust = values;
        o->adjustCount = count > Vml_MaxAdjust ? Vml_MaxAdjust : count;
      }
    }
    break;
  default:
    break;
  }
  if (err != 0) return err;
  // Join style, arrows and the fill record start from the parent's. Child elements of this object
  // change them later, through Vml_parseStroke and Vml_parseFill.
  if (parent != nullptr) {
    o->joinStyle = parent->joinStyle;
    for (int i = 0; i < 2; i++) {
      o->arrow[i] = parent->arrow[i];
      o->arrowLength[i] = parent->arrowLength[i];
      o->arrowWidth[i] = parent->arrowWidth[i];
      o->arrowInset[i] = parent->arrowInset[i];
    }
    err = copyFill(&o->fill, &parent->fill);
    if (err != 0) return err;
  }
  if ((v = attribute(a, "id")) != nullptr && (err = copyString(&o->id, v)) != 0) return err;
  if ((v = nsAttribute(a, prefixes, Ooxml_Slot_VmlOffice, "spid")) != nullptr && (err = copyString(&o->spid, v)) != 0)
    return err;
  const char *names[2] = {"coordorigin", "coordsize"};
  for (int k = 0; k < 2; k++) {
    if ((v = attribute(a, names[k])) == nullptr) continue;
    int32_t *values = nullptr, count = 0;
    // The object is passed so that "@n" can refer to its formulas, including those taken over from
    // a shape type.
    err = Vml_parseNumbersList(o, v, nullptr, &values, &count);
    if (err != 0) return err;
    // Only a list of exactly two numbers is accepted; with any other count the earlier values
    // stay. The list is freed either way.
    if (count == 2 && k == 0) o->originX = values[0], o->originY = values[1];
    if (count == 2 && k == 1) o->coordWidth = values[0], o->coordHeight = values[1];
    Pal_Mem_free(values);
  }
  if ((v = attribute(a, "style")) != nullptr) {
    StyleData data = {o, parent, group};
    eachDeclaration(v, styleDeclaration, &data);
  }
  // These come after the shape type was applied, so an explicit attribute wins over the type's
  // value. A colour that is not understood keeps the value already there.
  if (!Vml_Obj_isGroup(o)) {
    if ((v = attribute(a, "stroked")) != nullptr) o->stroked = Vml_parseBoolean(v);
    if ((v = attribute(a, "strokecolor")) != nullptr) Vml_parseColor(v, o->strokeColor);
    if ((v = attribute(a, "strokeweight")) != nullptr) o->strokeWeight = Vml_parseLength(v, Unit_px, nullptr);
    if ((v = attribute(a, "filled")) != nullptr) o->filled = Vml_parseBoolean(v);
    if ((v = attribute(a, "fillcolor")) != nullptr) Vml_parseColor(v, o->fillColor);
    if ((v = attribute(a, "opacity")) != nullptr) o->opacity = readFraction(v);
  }
  // Replaces the flag copied from the parent's fill, so whether an object is filled depends on its
  // own "filled" value. A later v:fill may still change fill.on without altering o->filled.
  o->fill.on = o->filled;
  return 0;
}

/* ---- child elements ---- */

int Vml_parseFill(Vml_Obj *o, const char **a, Vml_Info *vml) {
  // Must run after Vml_Obj_parseAtts, which resets fill.on and supplies the fillColor used below.
  // Null arguments are ignored and count as success.
  if (o == nullptr || a == nullptr || vml == nullptr) return 0;
  Vml_Fill *f = &o->fill;
  static const Keyword types[] = {{"solid", 0}, {"gradient", 1}, {"gradientRadial", 2},
                                  {"tile", 3},  {"pattern", 4},  {"frame", 5}};
  const char *v;
  setIf(&f->type, exactMatch(attribute(a, "type"), types));
  if ((v = attribute(a, "on")) != nullptr) f->on = Vml_parseBoolean(v);
  if ((v = attribute(a, "angle")) != nullptr) f->angle = readAngle(v);
  if ((v = attribute(a, "color")) != nullptr) Vml_parseColor(v, f->color1);
  else memcpy(f->color1, o->fillColor, 4);
  if ((v = attribute(a, "color2")) != nullptr) {
    // color2 starts as a copy of the first colour, because forms such as "fill darken(128)" are
    // computed from the colour already in the buffer. A first colour of 200 per channel then gives
    // a second one of 100.
    memcpy(f->color2, f->color1, 4);
    Vml_parseColor(v, f->color2);
  }
  if ((v = attribute(a, "opacity")) != nullptr) o->opacity = readFraction(v);
  if ((v = attribute(a, "focus")) != nullptr) {
    Number n = readNumber(v);
    if (*n.end == '%') f->focus = n.integer;
    else if (*n.end == 0)
      f->focus = Pal_saturate32((int64_t)n.integer * 100);
  }
  if ((v = attribute(a, "focusposition")) != nullptr) {
    // Takes two fractions or percentages with a comma or white space between them: "50%,50%" gives
    // 32768 for both. A missing second number gives 0.
    Number x = readNumber(v);
    const char *p = x.end;
    f->focusX = x.fixed;
    if (*p == '%') f->focusX = x.fixed / 100, p++;
    while (isSpace(*p)) p++;
    if (*p == ',') p++;
    Number y = readNumber(p);
    f->focusY = *y.end == '%' ? y.fixed / 100 : y.fixed;
  }
  if ((v = attribute(a, "colors")) != nullptr) {
    int err = readColorStops(f, v);
    if (err != 0) return err;
  }
  if ((v = attribute(a, "r:id")) != nullptr) {
    Url *url = nullptr;
    uint16_t *partName = nullptr;
    int err = Vml_graphicResolver(v, vml, &url, &partName, nullptr, nullptr);
    // Only the url is wanted. The part name is released before the error test so that both ways
    // out free it.
    Pal_Mem_free(partName);
    if (err != 0) return err;
    Url_destroy(o->fillImage);
    o->fillImage = url;
  }
  return 0;
}

void Vml_parseStroke(Vml_Obj *o, const char **a) {
  if (o == nullptr || a == nullptr) return;
  // Index 0 of the arrow arrays is the start of the line and index 1 its end. Names must match
  // exactly; an absent or unknown one keeps the value inherited from the parent.
  static const Keyword joins[] = {{"round", Edr_StyleV_Round}, {"bevel", Edr_StyleV_Bevel}, {"miter", Edr_StyleV_Mitre}};
  // "block", "classic" and "open" share one arrow head, the triangle.
  static const Keyword arrows[] = {{"none", 0},
                                   {"block", Edr_StyleV_Triangle},
                                   {"classic", Edr_StyleV_Triangle},
                                   {"diamond", Edr_StyleV_Butt},
                                   {"open", Edr_StyleV_Triangle}};
  static const Keyword lengths[] = {{"short", 0}, {"medium", 1}, {"long", 2}};
  static const Keyword widths[] = {{"narrow", 0}, {"medium", 1}, {"wide", 2}};
  const char *v;
  if ((v = attribute(a, "on")) != nullptr) o->stroked = Vml_parseBoolean(v);
  setIf(&o->joinStyle, exactMatch(attribute(a, "joinstyle"), joins));
  setIf(&o->arrow[0], exactMatch(attribute(a, "startarrow"), arrows));
  setIf(&o->arrowLength[0], exactMatch(attribute(a, "startarrowlength"), lengths));
  setIf(&o->arrowWidth[0], exactMatch(attribute(a, "startarrowwidth"), widths));
  setIf(&o->arrow[1], exactMatch(attribute(a, "endarrow"), arrows));
  setIf(&o->arrowLength[1], exactMatch(attribute(a, "endarrowlength"), lengths));
  setIf(&o->arrowWidth[1], exactMatch(attribute(a, "endarrowwidth"), widths));
}

int Vml_parseImageData(Vml_Obj *o, char **prefixes, const char **a) {
  if (o == nullptr || a == nullptr) return 0;
  const char *v;
  if ((v = attribute(a, "gain")) != nullptr) o->gain = readFraction(v);
  if ((v = attribute(a, "blacklevel")) != nullptr) o->blackLevel = readFraction(v);
  // The relationship id is looked up under the relationships namespace first and under the office
  // namespace as "relid" only when that is missing. Without either, imageRel is left alone and the
  // call succeeds.
  v = nsAttribute(a, prefixes, Ooxml_Slot_DocumentRelationships, "id");
  if (v == nullptr) v = nsAttribute(a, prefixes, Ooxml_Slot_VmlOffice, "relid");
  return v != nullptr ? copyString(&o->imageRel, v) : 0;
}

int Vml_parseTextBox(Vml_Obj *o, const char **a) {
  if (o == nullptr || a == nullptr) return 0;
  const char *v;
  if ((v = attribute(a, "inset")) != nullptr) {
    // The inset list runs left, top, right, bottom.
    int32_t *fields[4] = {&o->insetLeft, &o->insetTop, &o->insetRight, &o->insetBottom};
    const char *p = v;
    for (int i = 0; i < 4; i++) {
      const char *stop = p;
      while (*stop != 0 && *stop != ',' && *stop != ' ') stop++;
      // An empty piece keeps the default for its side, so ",,5pt" changes only the right inset, to
      // 5 * 65536 / 72 = 4551. A list that ends early leaves the remaining sides alone.
      if (stop != p) {
        char piece[48];
        size_t n = (size_t)(stop - p) < sizeof piece - 1 ? (size_t)(stop - p) : sizeof piece - 1;
        memcpy(piece, p, n);
        piece[n] = 0;
        *fields[i] = Vml_parseLength(piece, Unit_px, nullptr);
      }
      if (*stop == 0) break;
      p = stop + 1;
    }
  }
  if ((v = attribute(a, "style")) != nullptr) eachDeclaration(v, textBoxDeclaration, o);
  return 0;
}

void Vml_parseTextWrapping(Vml_Obj *o, const char **a) {
  if (o == nullptr || a == nullptr) return;
  static const Keyword types[] = {{"none", 0},
                                  {"square", Edr_StyleV_Square},
                                  {"through", Edr_StyleV_Through},
                                  {"tight", Edr_StyleV_Tight},
                                  {"topAndBottom", Edr_StyleV_TopAndBottom}};
  static const Keyword sides[] = {{"both", Edr_StyleV_BothSides},
                                  {"left", Edr_StyleV_LeftSide},
                                  {"right", Edr_StyleV_RightSide},
                                  {"largest", Edr_StyleV_LargestSide}};
  // The anchors share their fields with the style attribute and overwrite what it set. The mapping
  // differs from styleDeclaration: "char" means the column here and "line" the paragraph, where
  // the style has values of their own for them.
  static const Keyword xs[] = {
      {"margin", Edr_StyleV_Margin}, {"page", Edr_StyleV_Page}, {"text", Edr_StyleV_Column}, {"char", Edr_StyleV_Column}};
  static const Keyword ys[] = {{"margin", Edr_StyleV_Margin},
                               {"page", Edr_StyleV_Page},
                               {"text", Edr_StyleV_Paragraph},
                               {"line", Edr_StyleV_Paragraph}};
  setIf(&o->wrapType, exactMatch(attribute(a, "type"), types));
  setIf(&o->wrapSide, exactMatch(attribute(a, "side"), sides));
  setIf(&o->hAnchor, exactMatch(attribute(a, "anchorx"), xs));
  setIf(&o->vAnchor, exactMatch(attribute(a, "anchory"), ys));
}

void Vml_parseClientData(Vml_Obj *o, const char **a) {
  if (o == nullptr || a == nullptr) return;
  const char *v = attribute(a, "ObjectType");
  // Comment shapes are hidden whatever visibility the style gave before; other object types keep
  // theirs.
  if (v != nullptr && strcmp(v, "Note") == 0) o->hidden = 1;
}

void Vml_parseBackground(Vml_Obj *o, const char **a) {
  if (o == nullptr || a == nullptr) return;
  // Only the colour is read; without the attribute, or with one not understood, fillColor stays as
  // it was.
  const char *v = attribute(a, "fillcolor");
  if (v != nullptr) Vml_parseColor(v, o->fillColor);
}

void Vml_updateObjPosition(Vml_Obj *o, int32_t x, int32_t y) {
  if (o == nullptr) return;
  // left and top are not changed, only the margins.
  o->marginLeft = x;
  o->marginTop = y;
}

int32_t Vml_getAdjValue(const Vml_Obj *o, int32_t index) {
  // Out of range, missing and unsuitable cases all give 0, so callers need no checks. The test
  // against adjustCount also covers a null adjust array, whose count is 0.
  if (o == nullptr || (o->tag != Vml_Tag_shape && o->tag != Vml_Tag_shapetype)) return 0;
  if (index < 0 || index >= Vml_MaxAdjust || index >= o->adjustCount) return 0;
  return o->adjust[index];
}
