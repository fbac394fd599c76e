// Diagnostic text of sheets, rules and properties on a numbered debug stream.
// Nothing reads this text back.
#include "libraries/edr/style/edr_style_dump.h"

#include "libraries/files/url.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/rasteriser/path.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// Turns a signed 16.16 fixed-point number into a double: 0x18000 is 98304, and 98304 / 65536 gives
// 1.5.
double real(int32_t v) { return (double)v / 65536.0; }

void indentBy(int stream, int indent) {
  // An empty string padded to a width of indent gives that many spaces. printf takes a negative
  // width as left-justified padding, so the test keeps negative indents out.
  if (indent > 0) ufprintfchar(stream, "%*s", indent, "");
}

// The position in this table is the bit number in a selector's pseudo mask, so the order is fixed
// by those bits: bit 3 (value 8) is ":link".
const char *const pseudoNames[11] = {":first-child", ":first-line", ":first-letter", ":link", ":visited", ":hover",
                                     ":active",      ":focus",      ":lang",          ":before", ":after"};

// Combinators are nodes of the same chain as names and are told apart by their value alone, so a
// child selector takes three nodes: name, ">" and name. An empty chain still prints the closing ":
// ".
void dumpSelectors(Ustrdict *dictionary, const Edr_StyleRule *rule, int stream) {
  for (const Edr_Selector *s = rule->selectors; s != nullptr; s = s->next) {
    if (s != rule->selectors) ufprintfchar(stream, " ");
    if (s->value == Edr_Selector_Child) {
      ufprintfchar(stream, ">");
    } else if (s->value == Edr_Selector_AdjacentSibling) {
      ufprintfchar(stream, "+");
    } else {
      // The dictionary's string is this function's to free, which it does below. Without a
      // dictionary, or for an id it has no string for, the id itself is printed, such as "#12".
      uint16_t *name = dictionary != nullptr ? Ustrdict_getString(dictionary, s->value) : nullptr;
      if (name != nullptr)
        ufprintfchar(stream, "%S", name);
      else
        ufprintfchar(stream, "#%d", s->value);
      Pal_Mem_free(name);
    }
    // The shift binds tighter than the mask, so this tests bit b. A mask of 0x60 has bits 5 and 6
    // set and prints ":hover:active".
    for (int b = 0; b < 11; b++)
      if (s->pseudo & 1u << b) ufprintfchar(stream, "%s", pseudoNames[b]);
  }
  ufprintfchar(stream, ": ");
}

void dumpColor(int stream, const Edr_Style_Color *c) { ufprintfchar(stream, "color = (%x,%x,%x/%x)", c->r, c->g, c->b, c->a); }

void dumpColorIndex(int stream, const Edr_Style_ColorIndex *ci) {
  ufprintfchar(stream, "colorIndex: idx=%x, alpha=%x", ci->index, ci->alpha);
  for (const Edr_Style_ColorTransform *t = ci->transforms; t != nullptr; t = t->next)
    ufprintfchar(stream, ", transform%s: %d", Edr_Style_ColorTransform_name(t->kind), t->amount);
}

void dumpTabstops(int stream, const Edr_Style_Tabstops *t) {
  static const char *const align[6] = {"Left", "Centered", "Right", "Decimal", "Bar", "List"};
  static const char *const leader[5] = {"None", "Dotted", "Hyphenated", "SingleLine", "HeavyLine"};
  ufprintfchar(stream, "(number = %d", t->count);
  for (int32_t i = 0; i < t->count; i++) {
    // One flags word holds both choices: the alignment in the lowest bits, so it needs no shift,
    // and the leader above it, moved down before it indexes its table. A value past the end of
    // either table prints "INVALID!" instead of reading beyond it.
    int a = t->stops[i].flags & Edr_Style_Tab_AlignMask;
    int l = (t->stops[i].flags & Edr_Style_Tab_LeaderMask) >> Edr_Style_Tab_LeaderShift;
    ufprintfchar(stream, ", (%f/%s/%s)", real(t->stops[i].position), a < 6 ? align[a] : "INVALID!",
                 l < 5 ? leader[l] : "INVALID!");
  }
  ufprintfchar(stream, ")");
}

void dumpGradient(int stream, const Edr_Style_Gradient *g) {
  // What these fixed-point words mean depends on the shape: linear and square gradients use four
  // of them, the radial form five. Any shape that is neither linear nor square is printed as
  // radial.
  const int32_t *w = g->geometry;
  ufprintfchar(stream, "(units = %d, spreadMethod = %d", g->units, g->spreadMethod);
  if (g->shape == Edr_Style_Gradient_Linear)
    ufprintfchar(stream, ", [linear: x1 = %f, y1 = %f, x2 = %f, y2 = %f]", real(w[0]), real(w[1]), real(w[2]),
                 real(w[3]));
  else if (g->shape == Edr_Style_Gradient_Square)
    ufprintfchar(stream, ", [square: cx = %f, cy = %f, rx = %f, ry = %f]", real(w[0]), real(w[1]), real(w[2]),
                 real(w[3]));
  else
    ufprintfchar(stream, ", [radial: cx = %f, cy = %f, r = %f, fx = %f, fy = %f]", real(w[0]), real(w[1]),
                 real(w[2]), real(w[3]), real(w[4]));
  ufprintfchar(stream, ", stops[%d] = ", g->count);
  for (int32_t i = 0; i < g->count; i++) {
    ufprintfchar(stream, "(%f, ", real(g->stops[i].position));
    // kind decides which member of the stop is read: 0 means a literal colour, anything else an
    // indexed colour with its transforms.
    if (g->stops[i].kind == 0)
      dumpColor(stream, &g->stops[i].color);
    else
      dumpColorIndex(stream, &g->stops[i].index);
    ufprintfchar(stream, ")");
  }
  ufprintfchar(stream, ")");
}

void dumpColumns(int stream, const Edr_Style_Columns *c) {
  ufprintfchar(stream, "(number = %d, flags = (%s/%s), width = %f", c->count,
               (c->flags & Edr_Style_Columns_EqualSpacing) ? "EqualSpacing" : "none",
               (c->flags & Edr_Style_Columns_LineBetween) ? "LineBetween" : "none", real(c->width));
  for (int32_t i = 0; i < c->count; i++)
    ufprintfchar(stream, ", (%f/%f)", real(c->columns[i].width), real(c->columns[i].spacing));
  ufprintfchar(stream, ")");
}

void dumpLineHeight(int stream, const Edr_Style_LineHeight *lh) {
  ufprintfchar(stream, "(Type = ");
  switch (lh->kind) {
  case Edr_Style_LineHeight_Absolute: ufprintfchar(stream, "Absolute (%f)", real(lh->value)); break;
  case Edr_Style_LineHeight_Relative: ufprintfchar(stream, "Relative (percent = %f)", real(lh->value)); break;
  case Edr_Style_LineHeight_AtLeast: ufprintfchar(stream, "At least (%f)", real(lh->value)); break;
  default: ufprintfchar(stream, "Spacing (%f)", real(lh->value)); break;
  }
  ufprintfchar(stream, ", leading = (percent = %f) )", real(lh->leading));
}

void dumpMarquee(int stream, const Edr_Style_Marquee *m) {
  static const char *const behaviour[3] = {"behavior=scroll, ", ", behavior=alternate, ", ", behavior=slide, "};
  static const char *const direction[4] = {"direction=left, ", "direction=right, ", "direction=up, ",
                                           "direction=down, "};
  // A behaviour or direction outside its table is left out of the text, since indexing with it
  // would read past the array.
  if (m->behaviour >= 0 && m->behaviour < 3) ufprintfchar(stream, "%s", behaviour[m->behaviour]);
  if (m->direction >= 0 && m->direction < 4) ufprintfchar(stream, "%s", direction[m->direction]);
  ufprintfchar(stream, "scroll amount=%d, ", m->scrollAmount);
  ufprintfchar(stream, "scroll delay=%d, ", m->scrollDelay);
  ufprintfchar(stream, "loop=%d ", m->loop);
}

// Drops "user:password@" from a URL's authority: credentials never reach
// diagnostic output.
void stripUserInfo(char *text) {
  if (text == nullptr) return;
  char *start = nullptr;
  // The first "://" marks the start of the authority. The tests run left to right and stop at the
  // first mismatch, so looking ahead never passes the terminating null.
  for (char *c = text; c[0] != 0; c++)
    if (c[0] == ':' && c[1] == '/' && c[2] == '/') {
      start = c + 3;
      break;
    }
  if (start == nullptr) return;
  char *end = start, *at = nullptr;
  // The authority ends at the first "/", "?" or "#", so an "@" in a path or query is not taken for
  // user information. The last "@" before that end wins: of "u:p@x@host/a", "host/a" remains.
  for (; *end != 0 && *end != '/' && *end != '?' && *end != '#'; end++)
    if (*end == '@') at = end;
  if (at == nullptr) return;
  char *from = at + 1, *to = start;
  // Shifts the tail left in place, terminating null included. to stays behind from, so no
  // character is overwritten before it has been read.
  while ((*to++ = *from++) != 0) {
  }
}

} // namespace

// The value code selects which member of value or extra is read, so each case has to match how
// that code is stored: in the word itself, in its bytes or behind a pointer. A nested rule goes to
// Edr_Style_dumpRule, which calls back here for its properties.
void Edr_Style_dumpProperty(const Edr_Style_Property *p, int stream, int indent) {
  if (p == nullptr) return;
  indentBy(stream, indent);
  ufprintfchar(stream, "%s%s = ", (p->flags & Edr_Style_Flag_Important) ? "(Important) " : "",
               Edr_Style_typeString(p->type));
  const char *kind = Edr_Style_valueString(p->valueCode);
  switch (p->valueCode) {
  case Edr_StyleV__Number: ufprintfchar(stream, "(num = %d <0x%x>)", p->value.i, p->value.u); break;
  case Edr_StyleV__Length: ufprintfchar(stream, "(len = %f)", real(p->value.i)); break;
  case Edr_StyleV__LengthRelEm: ufprintfchar(stream, "(rel len em = %f)", real(p->value.i)); break;
  case Edr_StyleV__LengthRelEx: ufprintfchar(stream, "(rel len ex = %f)", real(p->value.i)); break;
  case Edr_StyleV__LengthRelLength: ufprintfchar(stream, "(rel len = %f)", real(p->value.i)); break;
  case Edr_StyleV__Percent: ufprintfchar(stream, "(percent = %f)", real(p->value.i)); break;
  case Edr_StyleV__Double:
    if (p->value.p == nullptr)
      ufprintfchar(stream, "(dbl = NULL)");
    else
      ufprintfchar(stream, "(dbl = %f)", *(const double *)p->value.p);
    break;
  case Edr_StyleV__Color:
    ufprintfchar(stream, "(");
    dumpColor(stream, (const Edr_Style_Color *)p->value.bytes);
    ufprintfchar(stream, ")");
    break;
  case Edr_StyleV__ColorIndex: {
    // Bits 0-15 of the word are the index and bits 16-23 the alpha; higher bits are dropped.
    // 0x00FF0004 gives index 4 and alpha ff. The temporary borrows the transform list from extra
    // and frees nothing.
    Edr_Style_ColorIndex ci = {(uint16_t)(p->value.u & 0xFFFF), (uint8_t)(p->value.u >> 16),
                               (Edr_Style_ColorTransform *)p->extra.p};
    ufprintfchar(stream, "(");
    dumpColorIndex(stream, &ci);
    ufprintfchar(stream, ")");
    break;
  }
  case Edr_StyleV__Palette: {
    const Edr_Style_Palette *pal = (const Edr_Style_Palette *)p->value.p;
    ufprintfchar(stream, "( ");
    for (int32_t i = 0; pal != nullptr && i < pal->count; i++)
      ufprintfchar(stream, "%02X%02X%02X%02X ", pal->colors[i].r, pal->colors[i].g, pal->colors[i].b,
                   pal->colors[i].a);
    ufprintfchar(stream, ")");
    break;
  }
  case Edr_StyleV__Rule:
    ufprintfchar(stream, "_Rule:\n");
    // Without a dictionary or selectors the nested rule prints its properties only.
    // Edr_Style_dumpRule adds four columns of its own, so they stand eight columns deeper than
    // this property: at indent 4 they are indented by 12.
    if (p->value.p != nullptr) Edr_Style_dumpRule(nullptr, (const Edr_StyleRule *)p->value.p, indent + 4, 0, stream);
    break;
  case Edr_StyleV__String: {
    // The string is this function's to free after printing, unlike the array in the next case,
    // which is only read.
    uint16_t *s = Edr_Style_getPropertyString(p);
    ufprintfchar(stream, "(string \"%S\")", s);
    Pal_Mem_free(s);
    break;
  }
  case Edr_StyleV__Array: {
    int32_t count = 0, size = 0;
    const uint8_t *e = (const uint8_t *)Edr_Style_getPropertyArray(p, &count, &size);
    ufprintfchar(stream, "(array: elements %d, element size %d", count, size);
    // The product is taken in 64 bits: 70000 elements of 40000 bytes make 2800000000, more than an
    // int32_t holds. Elements are shown as raw bytes in memory order.
    for (int64_t i = 0; e != nullptr && i < (int64_t)count * size; i++) ufprintfchar(stream, " %02x", e[i]);
    ufprintfchar(stream, ")");
    break;
  }
  case Edr_StyleV__PositionedOrigins:
    ufprintfchar(stream, "(%s %f,%f)", kind, real(p->value.i), real(p->extra.i));
    break;
  case Edr_StyleV__Transform: {
    const int32_t *t = (const int32_t *)p->value.p;
    if (t == nullptr) {
      ufprintfchar(stream, "(%s NULL)", kind);
      break;
    }
    ufprintfchar(stream, "(%s a:%.2f, b:%.2f, c:%.2f, d:%.2f, x:%.2f, y:%.2f)", kind, real(t[0]), real(t[1]),
                 real(t[2]), real(t[3]), real(t[4]), real(t[5]));
    break;
  }
  case Edr_StyleV__PushNonZero:
  case Edr_StyleV__PushEvenOdd: {
    const Wasp_Path *path = (const Wasp_Path *)p->value.p;
    ufprintfchar(stream, "(%s path with %d elements)", kind, path == nullptr ? 0 : (int)path->count);
    break;
  }
  case Edr_StyleV__Tabstops:
    // In this case and the four after it, a null payload leaves the text after "= " empty.
    if (p->value.p != nullptr) dumpTabstops(stream, (const Edr_Style_Tabstops *)p->value.p);
    break;
  case Edr_StyleV__Gradient:
    if (p->value.p != nullptr) dumpGradient(stream, (const Edr_Style_Gradient *)p->value.p);
    break;
  case Edr_StyleV__Columns:
    if (p->value.p != nullptr) dumpColumns(stream, (const Edr_Style_Columns *)p->value.p);
    break;
  case Edr_StyleV__LineHeight:
    if (p->value.p != nullptr) dumpLineHeight(stream, (const Edr_Style_LineHeight *)p->value.p);
    break;
  case Edr_StyleV__Marquee:
    if (p->value.p != nullptr) dumpMarquee(stream, (const Edr_Style_Marquee *)p->value.p);
    break;
  default:
    // Code 0 and the codes from 24 up to the limit are shown by name alone. Any other code that
    // gets here has no case above and prints its number in hexadecimal.
    if (p->valueCode == 0 || (p->valueCode >= 24 && p->valueCode < Edr_Style_ValueLimit))
      ufprintfchar(stream, "%s", kind);
    else
      ufprintfchar(stream, "[bad value:%x]", p->valueCode);
    break;
  }
}

void Edr_Style_dumpPropertyArray(const Edr_Style_Property *props, int count, int stream, int indent) {
  for (int i = 0; props != nullptr && i < count; i++) {
    if (i > 0) ufprintfchar(stream, ",\n");
    Edr_Style_dumpProperty(&props[i], stream, indent);
  }
  if (count > 0) ufprintfchar(stream, "\n");
}

void Edr_Style_dumpRule(Ustrdict *dictionary, const Edr_StyleRule *rule, int indent, int selectors, int stream) {
  if (rule == nullptr) return;
  if (selectors) {
    indentBy(stream, indent);
    dumpSelectors(dictionary, rule, stream);
  }
  ufprintfchar(stream, "\n");
  for (const Edr_PropertyNode *n = rule->first; n != nullptr; n = n->next) {
    Edr_Style_dumpProperty(&n->property, stream, indent + 4);
    ufprintfchar(stream, n->next != nullptr ? ",\n" : "\n");
  }
}

// Reads the sheet and its rule list without locking, so the caller has to keep them unchanged
// during the dump.
void Edr_Style_dumpSheet(Edr_StyleSheet *sheet, const Edr_Style_DumpState *state) {
  if (sheet == nullptr || state == nullptr) return;
  int stream = state->stream;
  ufprintfchar(stream, "Stylesheet %d%s:\n", state->sheetNumber, sheet->disabled ? " disabled" : "");
  if (sheet->sourceUrl != nullptr) {
    char *text = Url_toUtf8String(sheet->sourceUrl, Url_All);
    // Has to run before the text is printed. The text is freed below and is edited in place here,
    // apart from the sheet's URL. A null conversion result prints as '', which differs from
    // "(unset)".
    stripUserInfo(text);
    ufprintfchar(stream, "source url: '%s'\n", text != nullptr ? text : "");
    Pal_Mem_free(text);
  } else {
    ufprintfchar(stream, "source url: (unset)\n");
  }
  static const char *const origins[3] = {"Local", "User", "Author"};
  ufprintfchar(stream, "    origin: %s\n",
               sheet->origin >= 0 && sheet->origin < 3 ? origins[sheet->origin] : "UNKNOWN");
  for (const Edr_StyleRule *r = sheet->first; r != nullptr; r = r->next) {
    if (state->addresses) ufprintfchar(stream, "[%p] ", (const void *)r);
    Edr_Style_dumpRule(state->dictionary, r, 0, 1, stream);
  }
}
