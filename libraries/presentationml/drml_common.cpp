// The DrawingML common handlers: transforms and anchors, fills, theme
// references, lines, fonts, names and path commands; see pptx_internal.h.
#include <string.h>

#include "libraries/drawing/edr_drawing.h"
#include "libraries/drawingml/drawingml.h"
#include "libraries/drawingml/drawingml_escher.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/presentationml/pptx_internal.h"
#include "libraries/rasteriser/fixed_point.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

// Placeholder colour that RefStart presets before the colour child of a theme reference is read.
// RefEnd stores whatever the record then holds, so a reference with no colour child ends up opaque
// red.
const uint8_t Red[4] = {255, 0, 0, 255};
const uint8_t Transparent[4] = {0, 0, 0, 0};

Drml_ShapeContext *shapeOf(Drml_Parser_Node *node) {
  return (Drml_ShapeContext *)Drml_Parser_findRecord(node, Drml_Record_Shape);
}

// The placed element of an xfrm: the spPr owner, or the graphic frame.
// *rules from the spPr record when there is one nearer than the shape.
Drml_ShapeContext *placed(Drml_Parser_Node *xfrmChild, Edr_StyleRule **attr, Edr_StyleRule **inl) {
  *attr = *inl = nullptr;
  // Two separate lookups, because either record may be the nearer one. The walk below climbs from
  // xfrmChild and stops at the shape, so an spPr counts only when it is met first. An spPr met
  // beyond the shape is ignored and the shape's own rules are used.
  Drml_Parser_Node *spPr = Drml_Parser_findRecordNode(xfrmChild, Drml_Record_SpPr);
  Drml_Parser_Node *shape = Drml_Parser_findRecordNode(xfrmChild, Drml_Record_Shape);
  if (spPr != nullptr) {
    // The spPr must be nearer than the shape, else it belongs to another.
    for (Drml_Parser_Node *n = xfrmChild; n != nullptr && n != shape; n = Drml_Parser_parent(n))
      if (n == spPr) {
        Drml_SpPrContext *c = (Drml_SpPrContext *)Drml_Parser_userData(spPr);
        // The patriarch has no placement. Both rule pointers are still null here, so callers that
        // test the returned shape or the rule they need stop without writing.
        if (c->shape != nullptr && c->shape->patriarch) return nullptr;
        *attr = c->attrRule;
        *inl = c->inlineRule;
        return c->shape;
      }
  }
  // No usable spPr was found, so the transform sits directly under the shape's own element, as
  // with a graphic frame.
  if (shape == nullptr) return nullptr;
  Drml_ShapeContext *s = (Drml_ShapeContext *)Drml_Parser_userData(shape);
  if (s->tree || s->patriarch) return nullptr; // the tree's own transform places nothing
  *attr = s->attrRule;
  *inl = s->inlineRule;
  return s;
}

} // namespace

// Gives null when the parser carries no global record, so callers test the result before they use
// the shared state.
Pptx_Shared *Drml_shared(Drml_Parser_Node *node) {
  Drml_Global *g = (Drml_Global *)Drml_Parser_globalUserData(node);
  return g != nullptr ? g->shared : nullptr;
}

// An absent attribute counts as false. Text other than the four exact spellings falls through to a
// number test, so "2" gives 1. The spellings are compared with regard to case.
int Drml_parseBool(const char *value) {
  if (value == nullptr) return 0;
  if (strcmp(value, "true") == 0 || strcmp(value, "1") == 0) return 1;
  if (strcmp(value, "false") == 0 || strcmp(value, "0") == 0) return 0;
  return Pal_atoi64(value) != 0;
}

// The array holds name and value in turn and ends at a null name, hence the step of two. For name
// "cy" in {"cx","5","cy","7",null} the second round returns "7". A null array gives null, a
// repeated name gives its first value, and the result points into the caller's array.
const char *Drml_attr(const char **attributes, const char *name) {
  for (const char **a = attributes; a != nullptr && a[0] != nullptr; a += 2)
    if (strcmp(a[0], name) == 0) return a[1];
  return nullptr;
}

// The ratio a / b in the fixed-point form the style properties take. The divisor states the unit
// of the source: 914400 for EMU to inches, 60000 for angles to degrees, 100000 for percentages to
// fractions.
int32_t Drml_fix(int64_t a, int64_t b) { return Drawingml_fixDiv(a, b); }

// Reads leading spaces, one sign and then digits, and stops at the first other character, so
// "12.5" gives 12 and text without digits gives 0. Values outside 32 bits saturate instead of
// wrapping: "3000000000" gives INT32_MAX.
int32_t Drml_attrInt(const char *value) {
  if (value == nullptr) return 0;
  int64_t v = 0;
  const char *p = value;
  while (*p == ' ') p++;
  int negative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  for (; *p >= '0' && *p <= '9'; p++) {
    v = v * 10 + (*p - '0');
    // Capping inside the loop keeps a long digit string from overflowing 64 bits. The cap is one
    // above INT32_MAX so that "-2147483648" still comes out exactly; the positive case is brought
    // down to INT32_MAX at the return.
    if (v > 0x7FFFFFFFLL + 1) v = 0x7FFFFFFFLL + 1;
  }
  if (negative) v = -v;
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

// Common exit for the adders below. A null rule is a quiet success, so handlers may pass a target
// that was not found. With unique set, the report of whether the property was added is dropped and
// the caller sees just the error code.
int Drml_addProperty(Edr_StyleRule *rule, const Edr_Style_Property *p, int unique) {
  if (rule == nullptr) return 0;
  if (unique) {
    int added = 0;
    return Edr_StyleRule_addPropertyUnique(rule, p, &added);
  }
  return Edr_StyleRule_addProperty(rule, p);
}

namespace {

int addNumber(Edr_StyleRule *rule, int32_t type, int32_t value, int unique) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyNumber(&p, type, value);
  return Drml_addProperty(rule, &p, unique);
}

} // namespace

int Drml_addNumber(Edr_StyleRule *rule, int32_t type, int32_t value) { return addNumber(rule, type, value, 0); }
int Drml_addNumberUnique(Edr_StyleRule *rule, int32_t type, int32_t value) { return addNumber(rule, type, value, 1); }

// Stores a copy of a whole rule as the value of one property of another rule. The copy belongs to
// p once it is set, and p is destroyed whether or not the add worked. It calls
// Edr_StyleRule_addProperty directly, so the null-rule shortcut of Drml_addProperty does not apply
// to `to`.
int Drml_addRuleCopy(Edr_StyleRule *to, int32_t type, const Edr_StyleRule *rule) {
  Edr_StyleRule *copy = nullptr;
  int err = Edr_StyleRule_copy(&copy, rule);
  if (err != 0) return err;
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyRule(&p, type, copy);
  err = Edr_StyleRule_addProperty(to, &p);
  Edr_Style_destroyProperty(&p);
  return err;
}

int Drml_addKeyword(Edr_StyleRule *rule, int32_t type, uint16_t value) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyType(&p, type, value);
  return Drml_addProperty(rule, &p, 0);
}

int Drml_addPosition(Edr_StyleRule *rule, int32_t type, int32_t x, int32_t y) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyPosition(&p, type, Edr_StyleV__PositionedOrigins, x, y);
  return Drml_addProperty(rule, &p, 0);
}

namespace {

// Writes one position property from two attributes, both in EMU. Half a pair is not written: if
// either is missing the rule stays as it was and the result is 0, not an error. For x="457200" and
// y="914400" the pair is one half and one whole inch.
int pairToEdr(Edr_StyleRule *rule, int32_t type, const char **attributes, const char *a, const char *b) {
  const char *x = Drml_attr(attributes, a), *y = Drml_attr(attributes, b);
  if (x == nullptr || y == nullptr) return 0;
  return Drml_addPosition(rule, type, Drml_fix(Pal_atoi64(x), 914400), Drml_fix(Pal_atoi64(y), 914400));
}

// Shared body of the off and ext handlers. A top-level shape gets the client anchor properties and
// a nested one the child anchor properties, so the same element lands in different properties
// depending on where its shape sits. Positions and sizes go to the attribute rule, while xfrmStart
// puts rotation and flips on the inline rule.
void anchor(Drml_Parser_Node *node, const char **attributes, int size) {
  // Passing 0 adds no error; a nonzero answer means the parse has already failed, and the handler
  // then leaves the rules alone. The same guard opens most handlers here.
  if (Drml_Parser_checkError(node, 0)) return;
  Edr_StyleRule *attr = nullptr, *inl = nullptr;
  Drml_ShapeContext *s = placed(node, &attr, &inl);
  if (s == nullptr || attr == nullptr) return;
  int32_t type = s->topLevel ? (size ? Edr_StyleP_Drawing_ClientAnchorSize : Edr_StyleP_Drawing_ClientAnchorPos)
                             : (size ? Edr_StyleP_Drawing_ChildAnchorSize : Edr_StyleP_Drawing_ChildAnchorPos);
  int err = size ? Drml_Common_cxcyToEdr(attr, type, attributes) : Drml_Common_xyToEdr(attr, type, attributes);
  Drml_Parser_checkError(node, err);
}

} // namespace

int Drml_Common_xyToEdr(Edr_StyleRule *rule, int32_t propertyType, const char **attributes) {
  return pairToEdr(rule, propertyType, attributes, "x", "y");
}

int Drml_Common_cxcyToEdr(Edr_StyleRule *rule, int32_t propertyType, const char **attributes) {
  return pairToEdr(rule, propertyType, attributes, "cx", "cy");
}

void Drml_Common_offStart(Drml_Parser_Node *node, const char **attributes) { anchor(node, attributes, 0); }
void Drml_Common_extStart(Drml_Parser_Node *node, const char **attributes) { anchor(node, attributes, 1); }

void Drml_Common_xfrmStart(Drml_Parser_Node *node, const char **attributes) {
  if (Drml_Parser_checkError(node, 0)) return;
  Edr_StyleRule *attr = nullptr, *inl = nullptr;
  Drml_ShapeContext *s = placed(node, &attr, &inl);
  if (s == nullptr || inl == nullptr) return;
  int err = 0;
  const char *rot = Drml_attr(attributes, "rot");
  // The angle is in 60000ths of a degree, so rot="5400000" divided by 60000 stores 90 degrees.
  if (rot != nullptr) err = Drml_addNumber(inl, Edr_StyleP_Drawing_rotation, Drml_fix(Pal_atoi64(rot), 60000));
  // Two booleans become one keyword: both set gives Both, flipH alone Left, flipV alone Top. With
  // neither set nothing is written, so flipH="0" leaves no trace in the rule.
  int h = Drml_parseBool(Drml_attr(attributes, "flipH")), v = Drml_parseBool(Drml_attr(attributes, "flipV"));
  if (err == 0 && (h || v))
    err = Drml_addKeyword(inl, Edr_StyleP_Drawing_flip, h && v ? Edr_StyleV_Both : h ? Edr_StyleV_Left : Edr_StyleV_Top);
  Drml_Parser_checkError(node, err);
}

// Finds the rule that a fill, line or reference writes to, by climbing to the nearest record that
// owns one. The climb starts at the parent, so a node's own record is not its target;
// Drml_Fill_lnStart depends on this, as its own line record has no rule yet. Colour, gradient and
// picture records are passed over. The first owner found ends the search even if its rule is null,
// so callers check the result.
Edr_StyleRule *Drml_fillTarget(Drml_Parser_Node *node, int *runProperties) {
  if (runProperties != nullptr) *runProperties = 0;
  for (Drml_Parser_Node *n = Drml_Parser_parent(node); n != nullptr; n = Drml_Parser_parent(n)) {
    // Relies on these records beginning with their int32 kind, which is read before the pointer is
    // cast to the real type. A new record type has to keep that layout.
    int32_t *kind = (int32_t *)Drml_Parser_userData(n);
    if (kind == nullptr) continue;
    if (*kind == Drml_Record_SpPr) return ((Drml_SpPrContext *)kind)->inlineRule;
    if (*kind == Drml_Record_StyleList) return ((Drml_StyleListContext *)kind)->rule;
    if (*kind == Drml_Record_Line) return ((Drml_LineContext *)kind)->rule;
    if (*kind == Drml_Record_Shape) return ((Drml_ShapeContext *)kind)->inlineRule;
    if (*kind == Drml_Record_Property) {
      // Tells the caller that the fill belongs to text. The end handlers for solid and gradient
      // fills then leave out the shape-only properties, such as the fill flag and the separate
      // opacity.
      if (runProperties != nullptr) *runProperties = 1;
      return ((Drml_PropertyContext *)kind)->rule;
    }
  }
  return nullptr;
}

// Finds the record that a colour element or a transform should change, which is normally the
// nearest colour record. A record marked BgClr passes the colour on to the colour record around
// it, so a pattern's background colour becomes the colour of the pattern fill itself. This goes
// out one level: the outer record's owner is not looked at.
Drml_ColorContext *Drml_colourTarget(Drml_Parser_Node *node) {
  Drml_Parser_Node *n = Drml_Parser_findRecordNode(node, Drml_Record_Colour);
  if (n == nullptr) return nullptr;
  Drml_ColorContext *c = (Drml_ColorContext *)Drml_Parser_userData(n);
  if (c->owner == Drml_ColourOwner_BgClr) {
    Drml_Parser_Node *outer = Drml_Parser_findRecordNode(Drml_Parser_parent(n), Drml_Record_Colour);
    return outer != nullptr ? (Drml_ColorContext *)Drml_Parser_userData(outer) : nullptr;
  }
  return c;
}

// Prepares a colour record before its children are read. The property type is kept because later
// colour elements rebuild the value under the same type, and given stays 0 until one of them does.
void Drml_Colour_preset(Drml_ColorContext *c, int32_t owner, int32_t propertyType, const uint8_t rgba[4]) {
  c->owner = owner;
  c->propertyType = propertyType;
  c->given = 0;
  // Destroy comes first, because the record may hold a live value and clearing alone would lose
  // what it owns.
  Edr_Style_destroyProperty(&c->colour);
  Edr_Style_clearProperty(&c->colour);
  Edr_Style_setPropertyColor(&c->colour, propertyType, rgba);
}

// Changes one flag in a number whose low 16 bits hold the values and whose high 16 bits say which
// of them are stated. An existing number is edited in place so that the other flags survive.
// Starting from 0x100010, turning bit 32 off gives 0x300010: bit 0x20 is now stated and clear, and
// 0x10 is untouched. bit has to lie in the low half.
int Drml_Common_updateFlagsProp(Edr_StyleRule *rule, int32_t propertyType, uint32_t bit, int on) {
  if (rule == nullptr) return 0;
  Edr_Style_Property *p = Edr_StyleRule_getProperty(rule, propertyType);
  if (p != nullptr && p->valueCode == Edr_StyleV__Number) {
    uint32_t v = p->value.u | bit << 16;
    v = on ? v | bit : v & ~bit;
    p->value.u = v;
    return 0;
  }
  // No number to edit yet, so one is added with just this flag stated: bit 0x10 gives 0x100010
  // when on and 0x100000 when off.
  return Drml_addNumberUnique(rule, propertyType, (int32_t)(bit << 16 | (on ? bit : 0)));
}

void Drml_Common_noFillStart(Drml_Parser_Node *node) {
  if (Drml_Parser_checkError(node, 0)) return;
  Edr_StyleRule *rule = Drml_fillTarget(node, nullptr);
  if (rule == nullptr) return;
  // States flag 0x10 with its value clear, which is an explicit "not filled" and differs from
  // saying nothing about the fill.
  int err = Drml_addNumberUnique(rule, Edr_StyleP_Drawing_fNoFillHitTest, 0x100000);
  if (err == 0) {
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    Edr_Style_setPropertyColor(&p, Edr_StyleP_Drawing_fillColor, Transparent);
    // The flag above already carries the meaning, so running out of memory for the transparent
    // colour does not fail the parse. The result of this add is not passed to checkError.
    if (Drml_addProperty(rule, &p, 1) == Error_OutOfMemory) Error_setIgnoreErrOom();
  }
  Drml_Parser_checkError(node, err);
}

// Line counterpart of noFillStart. The caller hands in the rule, as it already holds the line
// record. 0x80000 states flag 8 with its value clear, and the transparent line colour is again
// optional.
void Drml_Common_noFillEnd(Drml_Parser_Node *node, Edr_StyleRule *rule) {
  if (Drml_Parser_checkError(node, 0) || rule == nullptr) return;
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyNumber(&p, Edr_StyleP_Drawing_fNoLineDrawDash, 0x80000);
  int err = Drml_addProperty(rule, &p, 1);
  if (err == 0) {
    Edr_Style_setPropertyColor(&p, Edr_StyleP_Drawing_lineColor, Transparent);
    if (Drml_addProperty(rule, &p, 1) == Error_OutOfMemory) Error_setIgnoreErrOom();
  }
  Drml_Parser_checkError(node, err);
}

// Runs at the end of the element because the colour child and its transforms have by then built up
// the value in c->colour.
void Drml_Common_solidFillEnd(Drml_Parser_Node *node) {
  Drml_ColorContext *c = (Drml_ColorContext *)Drml_Parser_userData(node);
  if (c == nullptr || c->kind != Drml_Record_Colour) return;
  int runProperties = 0;
  Edr_StyleRule *rule = Drml_fillTarget(node, &runProperties);
  if (!Drml_Parser_checkError(node, 0) && rule != nullptr) {
    int err = 0;
    if (c->colour.valueCode == Edr_StyleV__Color) {
      const uint8_t *rgba = Edr_Style_getPropertyColor(&c->colour);
      // A shape fill keeps its alpha in a property of its own, so a translucent colour is split
      // into an opacity and an opaque colour. Alpha 128 gives 128 * 65536 / 255 = 32896, about one
      // half. Text keeps its alpha inside the colour, and a scheme colour does not enter this
      // branch.
      if (rgba != nullptr && rgba[3] < 255 && !runProperties) {
        uint8_t opaque[4] = {rgba[0], rgba[1], rgba[2], 255};
        err = Drml_addNumber(rule, Edr_StyleP_Drawing_fillOpacity, (int32_t)((int64_t)rgba[3] * 65536 / 255));
        Edr_Style_setPropertyColor(&c->colour, c->propertyType, opaque);
      }
    }
    if (err == 0) err = Drml_addProperty(rule, &c->colour, 0);
    // Flag 0x10 stated and set: the shape is filled. This is the opposite of the 0x100000 written
    // for noFill.
    if (err == 0 && !runProperties) err = Drml_addNumberUnique(rule, Edr_StyleP_Drawing_fNoFillHitTest, 0x100010);
    Drml_Parser_checkError(node, err);
  }
  // Outside the test above, so that the value is released after a failed parse or without a target
  // too.
  Edr_Style_destroyProperty(&c->colour);
  Edr_Style_clearProperty(&c->colour);
}

// Sets the defaults that gradFillEnd uses when no child changes them, and looks up the target once
// for both handlers. The params values serve a gradient without a lin element, since linStart
// overwrites them.
void Drml_Common_gradFillStart(Drml_Parser_Node *node, const char **attributes) {
  Drml_GradientContext *g = (Drml_GradientContext *)Drml_Parser_userData(node);
  if (g == nullptr || Drml_Parser_checkError(node, 0)) return;
  g->target = Drml_fillTarget(node, &g->runProperties);
  g->rotateWithShape = 1;
  g->params[2] = 0xFFFF;
  g->params[4] = 1;
  const char *flip = Drml_attr(attributes, "flip");
  static const char *const flips[] = {"none", "x", "y", "xy"};
  // The stored value is the index in flips, so "x" is 1 and "xy" is 3. An unknown word leaves the
  // field as it was.
  for (int i = 0; flip != nullptr && i < 4; i++)
    if (strcmp(flip, flips[i]) == 0) g->flip = i;
  const char *rot = Drml_attr(attributes, "rotWithShape");
  if (rot != nullptr) g->rotateWithShape = Drml_parseBool(rot);
}

// Turns the stops and geometry collected by the child handlers into one gradient property. Without
// stops or a target nothing is written, but the stop list is freed in those cases as well.
void Drml_Common_gradFillEnd(Drml_Parser_Node *node) {
  Drml_GradientContext *g = (Drml_GradientContext *)Drml_Parser_userData(node);
  if (g == nullptr) return;
  int err = 0;
  if (!Drml_Parser_checkError(node, 0) && g->stops != nullptr && g->target != nullptr) {
    Edr_Style_Gradient *gradient = nullptr;
    err = Edr_Style_Gradient_create(&gradient, g->stopCount);
    if (err == 0) {
      gradient->reserved[0] = g->rotateWithShape;
      gradient->reserved[1] = g->flip;
      gradient->units = 1;
      // The rectangle holds left, right, top and bottom insets in 1000ths of a percent. Equal
      // opposite insets cancel out and leave the centre alone. In the radial case left 100000 and
      // right 0 give x = 16666, which moves the centre from 0x8000 to 49434.
      int32_t x = (g->rect[0] - g->rect[1]) / 6, y = (g->rect[2] - g->rect[3]) / 6;
      int wide = 0;
      // An inset of 100000 or more in either direction selects the larger extent in the radial and
      // square cases.
      for (int32_t r : g->rect)
        if (r > 99999 || r < -99999) wide = 1;
      if (g->gradientKind == 2) {
        gradient->shape = Edr_Style_Gradient_Radial;
        gradient->geometry[0] = 0x8000 + x;
        gradient->geometry[1] = 0x8000 + y;
        gradient->geometry[2] = wide ? 0x10000 : 0x9000;
        gradient->geometry[3] = gradient->geometry[4] = 0x8000;
      } else if (g->gradientKind == 1) {
        gradient->shape = Edr_Style_Gradient_Square;
        gradient->geometry[0] = x == 0 ? 0 : 0x8000 - x;
        gradient->geometry[1] = y == 0 ? 0 : 0x8000 - y;
        gradient->geometry[2] = gradient->geometry[3] = wide ? 0x10000 : 0x8000;
      } else {
        gradient->shape = Edr_Style_Gradient_Linear;
        for (int i = 0; i < 5; i++) gradient->geometry[i] = g->params[i];
      }
      // The list runs from the last stop read to the first.
      int32_t i = g->stopCount;
      for (Drml_GradientStop *s = g->stops; s != nullptr && err == 0; s = s->next) {
        Edr_Style_GradientStop stop;
        memset(&stop, 0, sizeof stop);
        stop.position = s->position;
        if (s->colour.valueCode == Edr_StyleV__ColorIndex) {
          // Index and alpha in the value word, the transforms in the extra
          // word; the fill copies the list.
          stop.kind = 1;
          stop.index.index = (uint16_t)(s->colour.value.u & 0xFFFF);
          stop.index.alpha = (uint8_t)(s->colour.value.u >> 16);
          stop.index.transforms = (Edr_Style_ColorTransform *)s->colour.extra.p;
        } else {
          const uint8_t *rgba = Edr_Style_getPropertyColor(&s->colour);
          if (rgba != nullptr) stop.color = Edr_Style_Color{rgba[0], rgba[1], rgba[2], rgba[3]};
        }
        // Counting down undoes the reversal: with three stops the last one read goes to index 2
        // and the first to index 0. This needs stopCount to equal the length of the list, which
        // gsStart ensures by changing both together.
        err = Edr_Style_GradientStops_fill(gradient, --i, &stop);
      }
    }
    if (err == 0) {
      Edr_Style_Property p;
      Edr_Style_clearProperty(&p);
      Edr_Style_setPropertyGradient(&p, gradient);
      // p holds the gradient from here on. Clearing the local keeps the destroy further down from
      // releasing it a second time; if an earlier step failed the local is still set, and that
      // destroy frees it.
      gradient = nullptr;
      err = Drml_addProperty(g->target, &p, 1);
      Edr_Style_destroyProperty(&p);
    }
    Edr_Style_Gradient_destroy(gradient);
    // A keyword on the ordinary colour property marks it as gradient filled: the text colour for
    // run properties, the background colour for shapes, which also get the "filled" flag.
    if (err == 0 && g->runProperties) {
      err = Drml_addKeyword(g->target, Edr_StyleP_Color, Edr_StyleV_GradientFilled);
    } else if (err == 0) {
      err = Drml_addNumberUnique(g->target, Edr_StyleP_Drawing_fNoFillHitTest, 0x100010);
      if (err == 0) err = Drml_addKeyword(g->target, Edr_StyleP_BackgroundColor, Edr_StyleV_GradientFilled);
    }
    Drml_Parser_checkError(node, err);
  }
  // gsStart allocates the stops one by one and this is where they are released, so the loop runs
  // on the failure paths too. The next link is taken before the stop is freed.
  while (g->stops != nullptr) {
    Drml_GradientStop *s = g->stops;
    g->stops = s->next;
    Edr_Style_destroyProperty(&s->colour);
    Pal_Mem_free(s);
  }
}

void Drml_Common_blipFillStart(Drml_Parser_Node *node, const char **attributes) {
  Drml_PictureFillContext *f = (Drml_PictureFillContext *)Drml_Parser_userData(node);
  if (f == nullptr || Drml_Parser_checkError(node, 0)) return;
  Drml_ShapeContext *shape = (Drml_ShapeContext *)Drml_Parser_findRecord(Drml_Parser_parent(node), Drml_Record_Shape);
  Drml_Parser_Node *parent = Drml_Parser_parent(node);
  int32_t *parentKind = (int32_t *)Drml_Parser_userData(parent);
  // A blipFill directly under a picture shape is the picture itself. One that sits deeper, for
  // example in the shape's spPr, is an ordinary fill and takes its target from fillTarget.
  if (shape != nullptr && shape->picture && parentKind != nullptr && *parentKind == Drml_Record_Shape) {
    f->picture = 1;
    f->target = shape->inlineRule;
  } else {
    f->target = Drml_fillTarget(node, nullptr);
  }
  // Changes flag 32 only if the attribute is present. rotWithShape="1" on a rule without the flag
  // number gives 0x200020, and blipStart can later add its own flag beside it.
  const char *rot = Drml_attr(attributes, "rotWithShape");
  if (rot != nullptr && f->target != nullptr)
    Drml_Parser_checkError(node, Drml_Common_updateFlagsProp(f->target, Edr_StyleP_Drawing_fNoFillHitTest, 32,
                                                             Drml_parseBool(rot)));
}

// Begins a theme reference: the style index is stored now, while the colour waits for RefEnd
// because its children have not been read yet. A missing idx fails the parse.
void Drml_Common_RefStart(Drml_Parser_Node *node, const char **attributes) {
  Drml_ColorContext *c = (Drml_ColorContext *)Drml_Parser_userData(node);
  if (c == nullptr || Drml_Parser_checkError(node, 0)) return;
  const char *idx = Drml_attr(attributes, "idx");
  if (idx == nullptr) {
    Drml_Parser_checkError(node, Drawingml_Error_BadColour);
    return;
  }
  OoxmlTagId tag = Drml_Parser_tagId(node);
  int line = tag == Drml_A("lnRef");
  Edr_StyleRule *rule = nullptr;
  if (tag == Drml_P("bgRef")) {
    // A background reference writes straight to the inline rule of the enclosing shape record
    // instead of going through fillTarget.
    Drml_ShapeContext *s = shapeOf(Drml_Parser_parent(node));
    rule = s != nullptr ? s->inlineRule : nullptr;
  } else {
    rule = Drml_fillTarget(node, nullptr);
  }
  // A shape's own fill (read before its style) wins over the style's fill
  // reference: the reference would lay the theme's fill style over it.
  if (!line && rule != nullptr &&
      (Edr_StyleRule_getProperty(rule, Edr_StyleP_Drawing_fillColor) != nullptr ||
       Edr_StyleRule_getProperty(rule, Edr_StyleP_KeldaGradient) != nullptr ||
       Edr_StyleRule_getProperty(rule, Edr_StyleP_Drawing_fillBlip) != nullptr))
    rule = nullptr;
  // A null target makes RefEnd skip its write, but the colour is still preset so that the children
  // have a valid record to change.
  c->target = rule;
  c->refProperty = line ? Edr_StyleP_Drawing_lnRef : Edr_StyleP_Drawing_fillRef;
  Drml_Colour_preset(c, Drml_ColourOwner_Ref, line ? Edr_StyleP_Drawing_lineColor : Edr_StyleP_Drawing_fillColor, Red);
  if (rule != nullptr) Drml_Parser_checkError(node, Drml_addNumber(rule, c->refProperty, Drml_attrInt(idx)));
}

void Drml_Common_RefEnd(Drml_Parser_Node *node) {
  Drml_ColorContext *c = (Drml_ColorContext *)Drml_Parser_userData(node);
  if (c == nullptr) return;
  // Whatever the children left in the record is stored beside the index written by RefStart.
  if (!Drml_Parser_checkError(node, 0) && c->target != nullptr)
    Drml_Parser_checkError(node, Drml_addProperty(c->target, &c->colour, 0));
  Edr_Style_destroyProperty(&c->colour);
  Edr_Style_clearProperty(&c->colour);
}

void Drml_Common_lnAtts(Drml_Parser_Node *node, Drml_LineContext *line, const char **attributes) {
  if (line == nullptr || line->rule == nullptr || Drml_Parser_checkError(node, 0)) return;
  int err = 0;
  const char *cap = Drml_attr(attributes, "cap");
  if (cap != nullptr) {
    // An unrecognised cap gets the same value as "sq", which is 1. The width below is stored
    // undivided, so w="12700" stays 12700.
    int32_t v = strcmp(cap, "rnd") == 0 ? 0 : strcmp(cap, "sq") == 0 ? 1 : strcmp(cap, "flat") == 0 ? 2 : 1;
    err = Drml_addNumber(line->rule, Edr_StyleP_Drawing_lineEndCapStyle, v);
  }
  const char *w = Drml_attr(attributes, "w");
  if (err == 0 && w != nullptr) err = Drml_addNumber(line->rule, Edr_StyleP_Drawing_lineWidth, Drml_attrInt(w));
  Drml_Parser_checkError(node, err);
}

void Drml_Common_fontHelper(Drml_Parser_Node *node, int32_t propertyType, const char **attributes) {
  if (Drml_Parser_checkError(node, 0)) return;
  const char *face = Drml_attr(attributes, "typeface");
  // The nearest font-scheme entry or run-property rule.
  Edr_StyleRule *rule = nullptr;
  // Climbs from the node itself. Nodes without a record are skipped, but a record of another kind
  // ends the search, so a font inside such a record does not reach a rule further out.
  for (Drml_Parser_Node *n = node; n != nullptr && rule == nullptr; n = Drml_Parser_parent(n)) {
    int32_t *kind = (int32_t *)Drml_Parser_userData(n);
    if (kind == nullptr) continue;
    if (*kind == Drml_Record_FontScheme) rule = ((Drml_FontSchemeContext *)kind)->rule;
    else if (*kind == Drml_Record_Property) rule = ((Drml_PropertyContext *)kind)->rule;
    else break;
  }
  if (face == nullptr || rule == nullptr) return;
  Pptx_Shared *shared = Drml_shared(node);
  uint16_t *text = nullptr;
  int err = Uconv_toUnicode(face, &text, 1, shared != nullptr ? shared->ctx : nullptr);
  if (err == 0) {
    // Counts 16-bit units up to the terminator, not characters.
    int32_t n = 0;
    while (text[n] != 0) n++;
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    Edr_Style_setPropertyString(&p, propertyType, text, n);
    err = Drml_addProperty(rule, &p, 1);
    Edr_Style_destroyProperty(&p);
  }
  Drml_Parser_checkError(node, err);
}

// Shares the shape's rules with the spPr record, so that handlers below it find them in the nearer
// record. These are the same rule pointers, not copies. If no shape encloses the element the
// fields are left unset, and placed then finds no shape to position.
void Drml_Common_spPrStart(Drml_Parser_Node *node) {
  Drml_SpPrContext *c = (Drml_SpPrContext *)Drml_Parser_userData(node);
  Drml_ShapeContext *s = shapeOf(Drml_Parser_parent(node));
  if (c == nullptr || s == nullptr) return;
  c->doc = s->doc;
  c->ctx = s->ctx;
  c->attrRule = s->attrRule;
  c->inlineRule = s->inlineRule;
  c->shape = s;
}

void Drml_Common_cNvPrStart(Drml_Parser_Node *node, const char **attributes) {
  if (Drml_Parser_checkError(node, 0)) return;
  Drml_ShapeContext *s = shapeOf(node);
  if (s == nullptr || s->inlineRule == nullptr) return;
  int err = 0;
  // Goes through the attribute pairs, acts on name alone and stops at the first error. An empty
  // name is still stored, with length 0.
  for (const char **a = attributes; err == 0 && a != nullptr && a[0] != nullptr; a += 2) {
    if (strcmp(a[0], "name") != 0) continue;
    uint16_t *text = nullptr;
    err = Uconv_toUnicode(a[1], &text, 1, s->ctx);
    if (err != 0) break;
    int32_t n = 0;
    while (text[n] != 0) n++;
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    Edr_Style_setPropertyString(&p, Edr_StyleP_Drawing_wzName, text, n);
    err = Drml_addProperty(s->inlineRule, &p, 0);
    Edr_Style_destroyProperty(&p);
  }
  Drml_Parser_checkError(node, err);
}

// Appends one command as a 16-bit word with low in the bottom byte and high in the top byte: low
// 0x02 and high 0x01 give 0x0102. A null path is ignored. A failure is both recorded on the node
// and returned.
int Drml_Common_addPathCommand(Drml_Parser_Node *node, Drml_PathContext *path, uint8_t low, uint8_t high) {
  if (path == nullptr) return 0;
  if (path->segmentCount == path->segmentCapacity) {
    uint32_t capacity = path->segmentCapacity == 0 ? 4 : path->segmentCapacity * 2;
    // Capacity goes 4, 8, 16 and so on, and growth beyond 0x1000000 entries is treated as out of
    // memory. The result is kept in a separate pointer, so on failure the path still has its old,
    // valid array.
    uint16_t *grown = capacity > 0x1000000 ? nullptr
                                           : (uint16_t *)Pal_Mem_realloc(path->segments, capacity * sizeof(uint16_t));
    if (grown == nullptr) {
      Drml_Parser_checkError(node, Error_OutOfMemory);
      return Error_OutOfMemory;
    }
    path->segments = grown;
    path->segmentCapacity = capacity;
  }
  path->segments[path->segmentCount++] = (uint16_t)(high << 8 | low);
  return 0;
}

// Looks for text anywhere in the object's part name, comparing bytes with 16-bit units, so it
// suits ASCII text. An object without a part name does not match.
int Drml_Common_groupHasPartName(Edr_Object *object, const char *text) {
  const uint16_t *name = Edr_Drawing_getPartName(object);
  if (name == nullptr || text == nullptr) return 0;
  size_t n = strlen(text);
  for (size_t i = 0; name[i] != 0; i++) {
    size_t k = 0;
    while (k < n && name[i + k] == (unsigned char)text[k]) k++;
    if (k == n) return 1;
  }
  return 0;
}

// The list takes the rule over on success and destroys it in finalise. On failure the list is
// unchanged and the rule is still the caller's to release.
int Drml_RuleList_appendRule(Drml_RuleList *list, Edr_StyleRule *rule) {
  if (list->count == list->capacity) {
    int32_t capacity = list->capacity == 0 ? 4 : list->capacity * 2;
    Edr_StyleRule **grown =
        capacity > 0x100000 ? nullptr
                            : (Edr_StyleRule **)Pal_Mem_realloc(list->rules, (size_t)capacity * sizeof(Edr_StyleRule *));
    if (grown == nullptr) return Error_OutOfMemory;
    list->rules = grown;
    list->capacity = capacity;
  }
  list->rules[list->count++] = rule;
  return 0;
}

void Drml_RuleList_finalise(Drml_RuleList *list) {
  for (int32_t i = 0; i < list->count; i++) Edr_StyleRule_destroy(list->rules[i]);
  Pal_Mem_free(list->rules);
  // Zeroing leaves an empty list that can be filled again, and a second finalise finds no rules to
  // destroy.
  memset(list, 0, sizeof *list);
}

// Releases what the shared state owns but not the structure itself. Pointers and counts are reset
// along the way, so a repeated call does not go through freed arrays.
void Pptx_Shared_finalise(Pptx_Shared *shared) {
  if (shared == nullptr) return;
  // The part names were handed over by pictureBlip, which stores them in the entries without
  // copying.
  for (uint32_t i = 0; i < shared->pictureCount; i++) Pal_Mem_free(shared->pictures[i].partName);
  Pal_Mem_free(shared->pictures);
  shared->pictures = nullptr;
  shared->pictureCount = shared->pictureCapacity = 0;
  for (uint32_t i = 0; i < shared->masterSheetCount; i++) Edr_StyleSheet_destroy(shared->masterSheets[i].sheet);
  Edr_StyleSheet_destroy(shared->shapeSheet);
  shared->shapeSheet = nullptr;
  for (uint32_t i = 0; i < shared->masterThemeCount; i++) Edr_StyleRule_destroy(shared->masterThemes[i].rule);
  Pal_Mem_free(shared->masterThemes);
  shared->masterThemes = nullptr;
  shared->masterThemeCount = 0;
  Edr_StyleSheet_destroy(shared->themeSheet);
  shared->themeSheet = nullptr;
  Pal_Mem_free(shared->themePart);
  shared->themePart = nullptr;
  // Finalised before its memory is freed, because the parser's contents are reached through it.
  Drml_TableStyles_Parser_finalise(shared->tableStyles);
  Pal_Mem_free(shared->tableStyles);
  shared->tableStyles = nullptr;
  Pal_Mem_free(shared->masterSheets);
  shared->masterSheets = nullptr;
  shared->masterSheetCount = 0;
}
