// DrawingML colour elements into style properties and raw colours; see
// drawingml_color.h.
#include "libraries/drawingml/drawingml_color.h"

#include <string.h>

#include "libraries/drawingml/drawingml.h"
#include "libraries/drawingml/drawingml_tags.h"
#include "libraries/drawingml/drawingml_theme.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"

namespace {

// The rows must stay sorted by name without regard to case, since Drawingml_Color_preset finds
// them by binary search; a row out of order would hide itself or its neighbours.
struct PresetColour {
  const char *name;
  uint8_t r, g, b;
};

const PresetColour presets[] = {
#include "libraries/drawingml/drawingml_prstclr.inc"
};

// The transform tags in kind order (the alphabetical order of their names).
void transformTags(OoxmlTagId out[28]) {
  const Drawingml_Tags *t = Drawingml_tags();
  // The position in this array is the transform kind, so it has to agree with the Edr_Style_CT_
  // numbering that Edr_Style_Color_transform takes. The array is filled on each call because the
  // ids come from the table Drawingml_tags returns.
  const OoxmlTagId tags[28] = {t->A_alpha,  t->A_alphaMod, t->A_alphaOff, t->A_blue,     t->A_blueMod, t->A_blueOff,
                               t->A_comp,   t->A_gamma,    t->A_gray,     t->A_green,    t->A_greenMod, t->A_greenOff,
                               t->A_hue,    t->A_hueMod,   t->A_hueOff,   t->A_inv,      t->A_invGamma, t->A_lum,
                               t->A_lumMod, t->A_lumOff,   t->A_red,      t->A_redMod,   t->A_redOff,   t->A_sat,
                               t->A_satMod, t->A_satOff,   t->A_shade,    t->A_tint};
  memcpy(out, tags, sizeof tags);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Exactly six hexadecimal digits.
int parseHex(const char *text, Edr_Style_Color *c) {
  if (text == nullptr) return Drawingml_Error_BadColour;
  uint32_t v = 0;
  int i = 0;
  for (; text[i] != 0; i++) {
    int d = hexDigit(text[i]);
    // A seventh digit is refused here, before it is shifted in; shorter text is caught after the
    // loop. The colour is written only once all six digits are read, so "FF8000" gives 255, 128, 0
    // and a failure leaves c as it was.
    if (d < 0 || i >= 6) return Drawingml_Error_BadColour;
    v = v << 4 | (uint32_t)d;
  }
  if (i != 6) return Drawingml_Error_BadColour;
  c->r = (uint8_t)(v >> 16), c->g = (uint8_t)(v >> 8), c->b = (uint8_t)v, c->a = 255;
  return 0;
}

int isColourElement(OoxmlTagId tag) {
  const Drawingml_Tags *t = Drawingml_tags();
  const OoxmlTagId tags[] = {t->A_srgbClr, t->A_sysClr, t->A_scrgbClr, t->A_prstClr, t->A_hslClr, t->A_schemeClr};
  return Drawingml_isOneOf(tag, tags, 6);
}

// Turns thousandths of a percent into a byte, held to 0 to 100000 first. The division truncates:
// 50000 gives 127, not 128.
uint8_t scrgb(const char *text) {
  int64_t v = Pal_atoi(text);
  if (v < 0) v = 0;
  if (v > 100000) v = 100000;
  return (uint8_t)(v * 255 / 100000);
}

// A colour element other than schemeClr, as four bytes.
int readFixed(const NodeMngr_Node *e, Edr_Style_Color *c) {
  const Drawingml_Tags *t = Drawingml_tags();
  if (e->tagId == t->A_srgbClr) return parseHex(Drawingml_attr(e, "val"), c);
  // A system colour is taken from the value cached in lastClr; its val is not looked at. Without
  // lastClr, parseHex gets null and the colour is refused.
  if (e->tagId == t->A_sysClr) return parseHex(Drawingml_attr(e, "lastClr"), c);
  if (e->tagId == t->A_scrgbClr) {
    const char *r = Drawingml_attr(e, "r"), *g = Drawingml_attr(e, "g"), *b = Drawingml_attr(e, "b");
    if (r == nullptr || g == nullptr || b == nullptr) return Drawingml_Error_BadColour;
    c->r = scrgb(r), c->g = scrgb(g), c->b = scrgb(b), c->a = 255;
    return 0;
  }
  if (e->tagId == t->A_prstClr) return Drawingml_Color_preset(Drawingml_attr(e, "val"), c) ? 0 : Drawingml_Error_BadColour;
  if (e->tagId == t->A_hslClr) {
    const char *h = Drawingml_attr(e, "hue"), *s = Drawingml_attr(e, "sat"), *l = Drawingml_attr(e, "lum");
    if (h == nullptr || s == nullptr || l == nullptr) return Drawingml_Error_BadColour;
    // Hue, saturation and luminance are applied in turn to opaque red. The start has to be a
    // saturated colour, as a grey has no hue to turn.
    c->r = 255, c->g = 0, c->b = 0, c->a = 255;
    Edr_Style_Color_transform(c, Edr_Style_CT_Hue, Pal_atoi(h));
    Edr_Style_Color_transform(c, Edr_Style_CT_Sat, Pal_atoi(s));
    Edr_Style_Color_transform(c, Edr_Style_CT_Lum, Pal_atoi(l));
    return 0;
  }
  return Drawingml_Error_BadColour;
}

int32_t transformValue(const NodeMngr_Node *n) {
  // Zero is the amount used when attrInt stores nothing for val.
  int32_t v = 0;
  Drawingml_attrInt(n, "val", &v);
  return v;
}

} // namespace

// Finds the tag by linear search and returns its place: alpha is 0, alphaMod 1, tint 27. Callers
// skip children for which this is -1, so unknown child elements do not make a colour fail.
int Drawingml_Color_transformKind(OoxmlTagId tag) {
  OoxmlTagId tags[28];
  transformTags(tags);
  for (int k = 0; k < 28; k++)
    if (tags[k] == tag) return k;
  return -1;
}

int Drawingml_Color_preset(const char *name, Edr_Style_Color *color) {
  if (name == nullptr) return 0;
  // The range searched is lo up to but not including hi, so an empty range ends the loop and an
  // unknown name leaves color untouched.
  int lo = 0, hi = (int)(sizeof presets / sizeof presets[0]);
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    int c = Pal_strcasecmp(name, presets[mid].name);
    if (c == 0) {
      color->r = presets[mid].r, color->g = presets[mid].g, color->b = presets[mid].b, color->a = 255;
      return 1;
    }
    if (c < 0) hi = mid;
    else lo = mid + 1;
  }
  return 0;
}

int Drawingml_Color_getColor(Edr_Style_Property *property, NodeMngr_Node *node, int32_t type,
                             Drawingml_Theme *theme) {
  if (property == nullptr || node == nullptr || theme == nullptr) return Drawingml_Error_NullArgument;
  const Drawingml_Tags *t = Drawingml_tags();
  // The old content is cleared, not destroyed, so the caller must not pass a property that still
  // owns something. From here on the property is valid even if no colour child follows.
  Edr_Style_clearProperty(property);
  Edr_Style_setPropertyType(property, type, 0);
  for (int i = 0; i < node->childCount; i++) {
    NodeMngr_Node *e = node->children[i];
    if (!isColourElement(e->tagId)) continue;
    // Each colour element drops what an earlier one set, transforms included, so the last one in
    // the node wins.
    Edr_Style_destroyProperty(property);
    if (e->tagId == t->A_schemeClr) {
      const char *val = Drawingml_attr(e, "val");
      if (val == nullptr) {
        Edr_Style_destroyProperty(property);
        return Drawingml_Error_BadColour;
      }
      // Only the index is stored. The theme's actual colour is looked up later by
      // Drawingml_Color_getColorFromProp, which then runs the transforms added below.
      Edr_Style_setPropertyColorIndex(property, type, Drawingml_Theme_name2index(theme, val), 255);
    } else {
      Edr_Style_Color c;
      int err = readFixed(e, &c);
      if (err != 0) {
        Edr_Style_destroyProperty(property);
        return err;
      }
      // Passing the address of r hands over four bytes, which relies on r, g, b and a lying next
      // to each other in that order.
      Edr_Style_setPropertyColor(property, type, &c.r);
    }
    // Transforms are added in document order, which matters because they do not commute: halving a
    // luminance and then adding to it differs from the reverse.
    for (int j = 0; j < e->childCount; j++) {
      int kind = Drawingml_Color_transformKind(e->children[j]->tagId);
      if (kind < 0) continue;
      int err = Edr_Style_addColorTransform(property, kind, transformValue(e->children[j]));
      if (err != 0) {
        Edr_Style_destroyProperty(property);
        return err;
      }
    }
  }
  return 0;
}

int Drawingml_Color_getColorFromProp(Edr_Style_Color *color, const Edr_Style_Property *property,
                                     Drawingml_Theme *theme) {
  if (color == nullptr || property == nullptr) return Error_MissingArgument;
  if (property->valueCode == Edr_StyleV__Color) {
    memcpy(color, property->value.bytes, 4);
    return 0;
  }
  if (property->valueCode != Edr_StyleV__ColorIndex) return Error_BadArgument;
  // The theme index sits in the low 16 bits of the value; the rest is masked off.
  int err = Drawingml_Theme_getColourByIndex(theme, (int)(property->value.u & 0xFFFF), color);
  if (err != 0) return err;
  for (const Edr_Style_ColorTransform *x = (const Edr_Style_ColorTransform *)property->extra.p; x != nullptr;
       x = x->next)
    Edr_Style_Color_transform(color, x->kind, x->amount);
  return 0;
}

// Frees what raw owns but not raw itself, and nulls both pointers so that a second call finds
// nothing to free. The rgba bytes stay.
void Drawingml_Color_destroyRawColor(Drawingml_RawColor *raw) {
  if (raw == nullptr) return;
  Pal_Mem_free(raw->schemeName);
  raw->schemeName = nullptr;
  for (Drawingml_ColorTransformNode *n = raw->transforms; n != nullptr;) {
    Drawingml_ColorTransformNode *next = n->next;
    Pal_Mem_free(n);
    n = next;
  }
  raw->transforms = nullptr;
}

int Drawingml_Color_getRawColor(Drawingml_RawColor *raw, NodeMngr_Node *node) {
  // Raw must be initialised before the call, since its old scheme name and transform list are
  // freed when replaced.
  if (raw == nullptr || node == nullptr) return Error_MissingArgument;
  const Drawingml_Tags *t = Drawingml_tags();
  // Holds the last fixed colour read, zeros until then. A child that is no colour element copies
  // it into rgba again.
  Edr_Style_Color scratch = {0, 0, 0, 0};
  int err = 0;
  for (int i = 0; i < node->childCount && err == 0; i++) {
    NodeMngr_Node *e = node->children[i];
    if (e->tagId == t->A_schemeClr) {
      const char *val = Drawingml_attr(e, "val");
      if (val == nullptr) {
        err = Drawingml_Error_BadColour;
        break;
      }
      Pal_Mem_free(raw->schemeName);
      // The name is duplicated because the attribute text belongs to the node tree, while raw
      // frees its own copy.
      raw->schemeName = Ustring_strdup(val);
      if (raw->schemeName == nullptr) err = Error_OutOfMemory;
    } else if (isColourElement(e->tagId)) {
      err = readFixed(e, &scratch);
      if (err == 0) memcpy(raw->rgba, &scratch, 4);
    } else {
      memcpy(raw->rgba, &scratch, 4);
    }
    if (err != 0) break;
    // The element's transforms replace any list read before, in order.
    Drawingml_ColorTransformNode *head = nullptr, **tail = &head;
    for (int j = 0; j < e->childCount; j++) {
      int kind = Drawingml_Color_transformKind(e->children[j]->tagId);
      if (kind < 0) continue;
      Drawingml_ColorTransformNode *n = (Drawingml_ColorTransformNode *)Pal_Mem_malloc(sizeof *n);
      if (n == nullptr) {
        err = Error_OutOfMemory;
        break;
      }
      // Each node is linked through tail, which points at the last next field, so the list keeps
      // document order without being walked again.
      n->next = nullptr, n->kind = kind, n->value = transformValue(e->children[j]);
      *tail = n;
      tail = &n->next;
    }
    // A list cut short by a failed allocation is still hung on raw, so that the cleanup at the end
    // frees its nodes. With an error and no new nodes the old list stays in place and is freed
    // there too.
    if (head != nullptr || err == 0) {
      Drawingml_ColorTransformNode *old = raw->transforms;
      raw->transforms = head;
      while (old != nullptr) {
        Drawingml_ColorTransformNode *next = old->next;
        Pal_Mem_free(old);
        old = next;
      }
    }
  }
  // On any error raw is emptied, so the caller never sees a name without its transforms.
  if (err != 0) Drawingml_Color_destroyRawColor(raw);
  return err;
}
