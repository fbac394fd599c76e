// The DrawingML chart reader (drawingml_chart.h): chart type, series and
// their caches, axes, titles, legend, 3-D view and the layout of the boxes.
#include "libraries/drawingml/drawingml_chart.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "libraries/drawing/chart/edr_chart.h"
#include "libraries/drawingml/drawingml.h"
#include "libraries/drawingml/drawingml_autoshape.h"
#include "libraries/drawingml/drawingml_color.h"
#include "libraries/drawingml/drawingml_tags.h"
#include "libraries/drawingml/drawingml_theme.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/drawing/escher/escher_gradient.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// A plot area without a chart type this reader knows shares its code with
// table markup errors (32777).
constexpr int NoChartType = Drawingml_Error_Table;

// Turns a chart part, or chart markup held in memory, into a tree of chart objects in a document.
// Creation parses the markup into a node tree. Emitting then finds the chart type and axes, makes
// the container and palette, reads the titles, computes the boxes and adds the plot area, axes,
// series, legend and 3-D view. Titles come before layout because their presence decides how much
// room is reserved. A Builder carries the first error through the emitting steps, and a failed
// emit destroys the container.
enum { MaxNodes = Drawingml_AutoShape_MaxNodes, MaxPointIndex = 1048576, MaxPalette = 4096, PptxDocument = 311 };

// Names are turned into tag ids so that they can be compared with a node's tagId. C looks in the
// chart namespace and A in the main drawing one, and a name looked up in the wrong one will not
// match.
OoxmlTagId C(const char *name) { return Drawingml_tagOf(Ooxml_Slot_Chart, name); }
OoxmlTagId A(const char *name) { return Drawingml_tagOf(Ooxml_Slot_DrawingMain, name); }

// Lookups are nested freely, as in child(child(n, "tx"), "strRef"), so the code relies on a null
// node giving a null child.
NodeMngr_Node *child(const NodeMngr_Node *n, const char *name) { return Drawingml_child(n, C(name)); }

// Null stands both for a missing element and for an element without the attribute. Callers that
// must tell these apart test the node itself.
const char *val(const NodeMngr_Node *n) { return n != nullptr ? Drawingml_attr(n, "val") : nullptr; }

bool valIs(const NodeMngr_Node *n, const char *text) {
  const char *v = val(n);
  return v != nullptr && strcmp(v, text) == 0;
}

int32_t valInt(const NodeMngr_Node *n, int32_t dflt) {
  int32_t v = dflt;
  if (n != nullptr) Drawingml_attrInt(n, "val", &v);
  return v;
}

// "true"/"1" and "false"/"0"; absent gives dflt.
int valBool(const NodeMngr_Node *n, int dflt) { return n != nullptr ? Drawingml_attrBool(n, "val", dflt) : dflt; }

// Exactly one source is in use: a part name with null bytes, or bytes with a null part name.
int parse(Drawingml_Chart *c, const char *bytes, size_t length) {
  return Drawingml_parseDom(&c->dom, c->ooxml->package, c->partName, bytes, length, MaxNodes);
}

// Stores theme and ooxml as plain pointers, so both must outlive the chart. *chart is written only
// on success.
int create(Drawingml_Chart **chart, Drawingml_Theme *theme, Ooxml_Context *ooxml, const uint16_t *partName,
           const char *bytes, size_t length) {
  auto *c = (Drawingml_Chart *)Pal_Mem_calloc(1, sizeof(Drawingml_Chart));
  if (c == nullptr) return Error_OutOfMemory;
  c->ooxml = ooxml;
  c->theme = theme;
  // Set up before the first step that can fail, so that Drawingml_Chart_destroy can tear down the
  // parser data on any error path. The document's own name tables are used when they hold chart
  // names, otherwise the built-in ones.
  XmlParser_createParserData(&c->dom, ooxml->names[Ooxml_Slot_Chart].names != nullptr ? ooxml->names : Ooxml_nameTables);
  int err = 0;
  if (partName != nullptr && (c->partName = ustrdup(partName)) == nullptr) err = Error_OutOfMemory;
  if (err == 0) err = parse(c, bytes, length);
  if (err != 0) {
    Drawingml_Chart_destroy(c);
    return err;
  }
  *chart = c;
  return 0;
}

/* ---- colours ---- */

Edr_Style_Color rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  Edr_Style_Color c;
  memset(&c, 0, sizeof c);
  // Red is in the top byte and alpha in the lowest, so opaque red is 0xFF0000FF. The casts keep
  // the shift by 24 out of signed arithmetic.
  Edr_Style_Color_setRgba(&c, (uint32_t)r << 24 | (uint32_t)g << 16 | (uint32_t)b << 8 | a);
  return c;
}

// The colour of a node holding a colour element; 1 when there was one.
int colourOf(Drawingml_Chart *c, NodeMngr_Node *node, int32_t type, Edr_Style_Color *out) {
  if (node == nullptr) return 0;
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  // A colour that cannot be read counts as no colour: the error is dropped and the caller's
  // default stays in force.
  int err = Drawingml_Color_getColor(&p, node, type, c->theme);
  int found = 0;
  if (err == 0 && (p.valueCode == Edr_StyleV__Color || p.valueCode == Edr_StyleV__ColorIndex))
    found = Drawingml_Color_getColorFromProp(out, &p, c->theme) == 0;
  // Runs whether or not a colour was found, since the property may hold a value in either case.
  Edr_Style_destroyProperty(&p);
  return found;
}

// The stroke and fill of an element's c:spPr: each flag set when given.
struct Paint {
  // The colours are usable even when the flags are false, because they then hold the defaults
  // given to paintOf. The flags tell whether the markup asked for them.
  Edr_Style_Color stroke, fill;
  bool hasStroke, hasFill, noLine;
};

Paint paintOf(Drawingml_Chart *c, const NodeMngr_Node *element, Edr_Style_Color stroke, Edr_Style_Color fill) {
  Paint p = {stroke, fill, false, false, false};
  NodeMngr_Node *sp = child(element, "spPr");
  if (sp == nullptr) return p;
  NodeMngr_Node *ln = Drawingml_child(sp, A("ln"));
  p.hasStroke = colourOf(c, Drawingml_child(ln, A("solidFill")), Edr_StyleP_KeldaStrokeColor, &p.stroke);
  p.noLine = Drawingml_child(ln, A("noFill")) != nullptr;
  // An explicit "no line" becomes a transparent stroke that counts as given, so callers do not put
  // a default colour in its place. Being tested after solidFill, it wins if both are there. The
  // fill below works the same way.
  if (p.noLine) p.stroke = rgba(0, 0, 0, 0), p.hasStroke = true;
  p.hasFill = colourOf(c, Drawingml_child(sp, A("solidFill")), Edr_StyleP_Color, &p.fill);
  if (Drawingml_child(sp, A("noFill")) != nullptr) p.fill = rgba(0, 0, 0, 0), p.hasFill = true;
  return p;
}

// The gradient fill of element's c:spPr as a fill description, or null
// (none, or one that cannot be read: the colours stand). Freed with
// Escher_FillDescription_destroy.
Escher_FillDescription *gradientOf(Drawingml_Chart *c, const NodeMngr_Node *element) {
  NodeMngr_Node *sp = child(element, "spPr");
  if (sp == nullptr) return nullptr;
  Escher_FillDescription *d = nullptr;
  // A failed read may leave a partly built description, so it is destroyed before null is
  // returned.
  if (Drawingml_Autoshape_getGradientFillDescription(&d, c->ooxml, sp, c->theme) != 0) {
    Escher_FillDescription_destroy(d);
    return nullptr;
  }
  return d;
}

/* ---- text ---- */

void collectText(const NodeMngr_Node *n, OoxmlTagId t, char **text, size_t *length, int *err) {
  // Walks depth first, so runs are joined in document order with no separator: "Net" followed by
  // "Sales" gives "NetSales".
  for (int i = 0; i < n->childCount && *err == 0; i++) {
    NodeMngr_Node *k = n->children[i];
    if (k->tagId == t && k->text != nullptr) {
      size_t add = strlen(k->text);
      // Room is for the old text, the new run and one terminator, and the copy below brings the
      // terminator along. On failure the old buffer is still in *text, and titleText frees it.
      char *bigger = (char *)Pal_Mem_realloc(*text, *length + add + 1);
      if (bigger == nullptr) {
        *err = Error_OutOfMemory;
        return;
      }
      memcpy(bigger + *length, k->text, add + 1);
      *text = bigger;
      *length += add;
    }
    collectText(k, t, text, length, err);
  }
}

// The text of a title from its c:tx on, as new UTF-16 (null when none).
NodeMngr_Node *cacheOf(const NodeMngr_Node *n);

// A title with no text is a success with *out null. Otherwise *out is a new string that the caller
// frees.
int titleText(Drawingml_Chart *c, const NodeMngr_Node *title, uint16_t **out) {
  *out = nullptr;
  if (title == nullptr) return 0;
  char *text = nullptr;
  size_t length = 0;
  int err = 0;
  bool from = false;
  OoxmlTagId t = A("t");
  for (int i = 0; i < title->childCount && err == 0; i++) {
    NodeMngr_Node *k = title->children[i];
    // The flag stays set once c:tx is met, so text in later siblings is collected as well, while
    // text before it is passed over.
    if (k->tagId == C("tx")) from = true;
    if (from) collectText(k, t, &text, &length, &err);
  }
  // A title taken from a cell has no runs: its text is the cache's point.
  NodeMngr_Node *cached = child(child(cacheOf(child(title, "tx")), "pt"), "v");
  // Text runs win over the cached cell value, which is only borrowed from the tree and so is not
  // freed below.
  const char *plain = text != nullptr ? text : cached != nullptr ? cached->text : nullptr;
  if (err == 0 && plain != nullptr) err = Uconv_toUnicode(plain, out, 1, c->ooxml->context);
  Pal_Mem_free(text);
  return err;
}

// The caller owns the copy. Callers read null as out of memory.
uint16_t *wide(const char *s) { return ustrdupchar(s); }

/* ---- axes ---- */

// The category axis and the value axis of a plot area: its c:catAx and
// first c:valAx; a chart of two value axes and no category axis (scatter,
// bubble) has its X values along the axis its chart type names first
// among its c:axId and its values up the one it names second, whatever
// order the plot area lists them in. Ids that name no axis leave the
// axes' positions to tell (bottom or top for X, left or right for Y), and
// failing those their order.
void axesOf(const NodeMngr_Node *plotArea, NodeMngr_Node *out[2]) {
  out[0] = child(plotArea, "catAx");
  out[1] = child(plotArea, "valAx");
  // With a category axis the first lookups are final. The rest is for plot areas with value axes
  // only.
  if (out[0] != nullptr || plotArea == nullptr) return;
  NodeMngr_Node *values[2] = {nullptr, nullptr};
  for (int i = 0, n = 0; i < plotArea->childCount && n < 2; i++)
    if (plotArea->children[i]->tagId == C("valAx")) values[n++] = plotArea->children[i];
  // One value axis alone stays the value axis, and out[0] remains null.
  if (values[1] == nullptr) return;
  // An axis's own id, and the chart type's ids (the first child of the
  // plot area that lists any), as the tree keeps them.
  auto ownId = [](const NodeMngr_Node *axis) { return Drawingml_attr(axis, "KeldaAxIds"); };
  const char *ids = nullptr;
  for (int i = 0; i < plotArea->childCount && ids == nullptr; i++)
    if (plotArea->children[i]->tagId != C("valAx") && plotArea->children[i]->tagId != C("catAx"))
      ids = Drawingml_attr(plotArea->children[i], "KeldaAxIds");
  // Which of the chart type's ids an axis's is: 0 first, 1 second, -1 none.
  auto placeOf = [&](const NodeMngr_Node *axis) {
    const char *own = ownId(axis);
    if (own == nullptr || ids == nullptr) return -1;
    size_t n = strlen(own);
    // With ids "111 222" and own id "222", the first pass compares "111" and moves on to offset 4,
    // and the second matches and returns 1. The length test keeps "11" from matching "111".
    for (int k = 0, at = 0; k < 2 && ids[at] != 0; k++) {
      size_t end = at;
      while (ids[end] != 0 && ids[end] != ' ') end++;
      if (end - at == n && strncmp(ids + at, own, n) == 0) return k;
      at = ids[end] == ' ' ? (int)end + 1 : (int)end;
    }
    return -1;
  };
  // x is the index in values of the axis that carries X, 0 unless shown otherwise.
  int x = 0;
  const int first = placeOf(values[0]), second = placeOf(values[1]);
  // One id that matches is enough: if the first listed axis is named second, or the second listed
  // is named first, the pair is swapped. If both claim the same place, the listed order stands.
  if ((first == 1 && second != 1) || (second == 0 && first != 0)) {
    x = 1;
  } else if (first < 0 && second < 0) {
    auto pos = [](const NodeMngr_Node *axis, const char *a, const char *b) {
      const char *p = Drawingml_attr(axis, "KeldaAxPos");
      return p != nullptr && (strcmp(p, a) == 0 || strcmp(p, b) == 0);
    };
    // Both positions have to agree before swapping, so a missing position leaves the listed order.
    if (pos(values[0], "l", "r") && pos(values[1], "b", "t")) x = 1;
  }
  out[0] = values[x];
  out[1] = values[1 - x];
}

/* ---- caches ---- */

NodeMngr_Node *cacheOf(const NodeMngr_Node *n) {
  if (n == nullptr) return nullptr;
  const OoxmlTagId tags[4] = {C("numCache"), C("strCache"), C("strLit"), C("numLit")};
  // The first met in document order below n.
  for (int i = 0; i < n->childCount; i++) {
    // Each child is tested before its own subtree, which gives document order. When n holds
    // several caches, the later ones are not seen.
    NodeMngr_Node *k = n->children[i];
    if (Drawingml_isOneOf(k->tagId, tags, 4)) return k;
    if (NodeMngr_Node *d = cacheOf(k)) return d;
  }
  return nullptr;
}

// Whether the points of a cache are numbers: a number format says so, and
// so does a number cache or literal, which has none of its own.
bool numericCache(const NodeMngr_Node *cache) {
  return cache != nullptr &&
         (child(cache, "formatCode") != nullptr || cache->tagId == C("numCache") || cache->tagId == C("numLit"));
}

// The formula below n (numRef/f or strRef/f), or null.
const char *formulaOf(const NodeMngr_Node *n) {
  // A number reference is taken before a string reference. The text belongs to the node tree and
  // must not be freed.
  NodeMngr_Node *ref = child(n, "numRef");
  if (ref == nullptr) ref = child(n, "strRef");
  NodeMngr_Node *f = child(ref, "f");
  return f != nullptr ? f->text : nullptr;
}

// Holds the first error of an emit. Once err is set, the methods that add objects or content do
// nothing, so callers can run a sequence of calls and look at err at the end. Releasing handles
// and disposing of rules still take place, which keeps the error path from leaking.
struct Builder {
  Drawingml_Chart *c;
  Edr *doc;
  int err;
  // Gives null once an error is set. A handle that is returned must be passed to release, which
  // accepts null.
  Edr_Obj add(Edr_Obj parent, int type) {
    Edr_Obj g = nullptr;
    if (err == 0) err = Edr_Chart_addObject(doc, parent, type, &g);
    return g;
  }
  void release(Edr_Obj o) {
    if (o != nullptr) Edr_Obj_releaseHandle(doc, o);
  }
  // The rule is given up here in every case: it is set on the object, or destroyed when an error
  // is pending or there is no object. Callers must not touch it afterwards.
  void install(Edr_Obj g, Edr_StyleRule *rule) {
    if (err == 0 && g != nullptr) err = Edr_Obj_setGroupAttrStyleRule(doc, g, rule);
    else Edr_StyleRule_destroy(rule);
  }
  Edr_StyleRule *newRule() {
    Edr_StyleRule *r = nullptr;
    if (err == 0) err = Edr_StyleRule_create(&r);
    return r;
  }
  // This and the next three append to the same content list of an object. The list has no names,
  // so the order of the calls is the layout that a reader of the object depends on.
  void number(Edr_Obj g, int32_t v) {
    if (err == 0) err = Edr_Chart_appendObjectNumber(doc, g, Edr_StyleP_Content, v);
  }
  void length(Edr_Obj g, int32_t v) {
    if (err == 0) err = Edr_Chart_appendObjectLength(doc, g, Edr_StyleP_Content, v);
  }
  void real(Edr_Obj g, double v) {
    if (err == 0) err = Edr_Chart_appendObjectDouble(doc, g, Edr_StyleP_Content, v);
  }
  void string(Edr_Obj g, const char *utf8) {
    if (err != 0) return;
    uint16_t *t = nullptr;
    // A null string is appended as an empty one, which keeps the later entries of the list in
    // their places.
    err = Uconv_toUnicode(utf8 != nullptr ? utf8 : "", &t, 1, c->ooxml->context);
    if (err == 0) err = Edr_Chart_appendObjectString(doc, g, Edr_StyleP_Content, t);
    Pal_Mem_free(t);
  }
  void saveData(Edr_Obj g, const uint16_t *text, int64_t number) {
    if (err != 0) return;
    Edr_Chart_SaveData *d = Edr_Chart_SaveData_create(1, number, 0, text);
    if (d == nullptr) err = Error_OutOfMemory;
    else err = Edr_Chart_SaveData_attach(doc, g, d);
  }
  // A reference object under parent holding the formula as "=..." with
  // doubled apostrophes made single.
  void reference(Edr_Obj parent, const char *formula) {
    // A missing formula is no error: no reference object is made.
    if (err != 0 || formula == nullptr) return;
    size_t n = strlen(formula);
    // The two extra bytes are for a leading "=" and the terminator. Halving apostrophes can only
    // shorten the text.
    char *text = (char *)Pal_Mem_malloc(n + 2);
    if (text == nullptr) {
      err = Error_OutOfMemory;
      return;
    }
    size_t k = 0;
    if (formula[0] != '=') text[k++] = '=';
    for (size_t i = 0; i < n; i++) {
      text[k++] = formula[i];
      // Skips the second apostrophe of a pair, so 'It''s'!A1 becomes ='It's'!A1. At the last
      // character the look-ahead reads the terminator, which is still inside the string.
      if (formula[i] == '\'' && formula[i + 1] == '\'') i++;
    }
    text[k] = 0;
    uint16_t *t = nullptr;
    err = Uconv_toUnicode(text, &t, 1, c->ooxml->context);
    Pal_Mem_free(text);
    Edr_Obj r = add(parent, Edr_Chart_Object_Reference);
    // t is measured only while err is 0, that is, after the conversion has filled it.
    if (err == 0) err = Edr_Primitive_text(doc, r, Edr_InsertPosition_LastChild, nullptr, t, ustrlen(t));
    Pal_Mem_free(t);
    release(r);
  }
};

/* ---- layout ---- */

struct Layout {
  // When false, box is all zeros and must not be used as a position.
  bool manual;
  int32_t box[4];
};

// A manual layout in edge mode; values outside [-1, 2] are clamped, and a
// value that is no finite number gives no manual layout.
Layout manualLayout(const NodeMngr_Node *element, int32_t W, int32_t H) {
  Layout l = {false, {0, 0, 0, 0}};
  NodeMngr_Node *m = child(child(element, "layout"), "manualLayout");
  // Both modes must be given as "edge". With either missing or different, the caller falls back to
  // automatic placement.
  if (m == nullptr || !valIs(child(m, "xMode"), "edge") || !valIs(child(m, "yMode"), "edge")) return l;
  double v[4];
  const char *names[4] = {"x", "y", "w", "h"};
  for (int i = 0; i < 4; i++) {
    const char *t = val(child(m, names[i]));
    // A missing x, y, w or h counts as 0.
    v[i] = t != nullptr ? Pal_atof(t) : 0;
    if (!isfinite(v[i])) return l;
    // Values are fractions of the chart's size. The clamp keeps the products small enough for the
    // conversion to 32 bits at ordinary chart sizes.
    v[i] = v[i] < -1 ? -1 : v[i] > 2 ? 2 : v[i];
  }
  // For W = 0x60000, x = 0.25 and w = 0.5 give a left edge of 0x18000 and a right edge of 0x48000.
  // The right edge is summed before rounding, so the rounding of the left edge is not carried into
  // it.
  double left = W * v[0], top = H * v[1];
  l.box[0] = (int32_t)left;
  l.box[1] = (int32_t)top;
  l.box[2] = (int32_t)(left + W * v[2]);
  l.box[3] = (int32_t)(top + H * v[3]);
  l.manual = true;
  return l;
}

// A box of zero width or height is not inverted and is accepted.
bool inverted(const int32_t b[4]) { return b[0] > b[2] || b[1] > b[3]; }

void shrink(int32_t b[4]) {
  // Takes a sixteenth off each side: 0 to 160 becomes 10 to 150. Both amounts are worked out
  // before the edges move, and a side shorter than 16 units stays as it is.
  int32_t w = (b[2] - b[0]) / 16, h = (b[3] - b[1]) / 16;
  b[0] += w, b[2] -= w, b[1] += h, b[3] -= h;
}

void set(int32_t b[4], int32_t x0, int32_t y0, int32_t x1, int32_t y1) { b[0] = x0, b[1] = y0, b[2] = x1, b[3] = y1; }

struct Boxes {
  char legendPos;
  bool hasLegend, manualLegend, manualPlot;
};

// Places the plot area, titles and legend; false when they cannot be.
bool layout(Drawingml_Chart *c, NodeMngr_Node *chartNode, NodeMngr_Node *plotArea, bool pie, bool horizontal,
            Boxes *b) {
  // The plot area is placed first because automatic title and legend boxes are measured from its
  // edges. It is trimmed last for the same reason.
  int32_t W = c->width, H = c->height;
  NodeMngr_Node *legend = child(chartNode, "legend");
  const char *pos = val(child(legend, "legendPos"));
  b->hasLegend = pos != nullptr;
  b->legendPos = pos != nullptr ? pos[0] : 0;
  bool left = b->legendPos == 'l', right = b->legendPos == 'r', top = b->legendPos == 't',
       bottom = b->legendPos == 'b';
  int32_t *p = c->plot;
  Layout pl = manualLayout(plotArea, W, H);
  b->manualPlot = pl.manual;
  // Horizontal bars: the category-axis title goes where a value-axis title goes.
  uint16_t *sideTitle = horizontal ? c->catTitle : c->valTitle;
  // Side means the strip left of the plot area and band the strip below it. These names let one
  // piece of code serve both bar directions.
  uint16_t *bandTitle = horizontal ? c->valTitle : c->catTitle;
  if (pl.manual) {
    memcpy(p, pl.box, sizeof pl.box);
    p[1] += 0x2000;
  } else {
    // Each edge starts from a margin with room for a title, gives 0x6000 back when that title is
    // absent, and adds room for a legend on that side. For W = 0x60000 and H = 0x40000 with a
    // chart title, no axis titles and a right legend, the edges are 0x2000, 0x8000, 0x4E000 and
    // 0x3E000.
    p[0] = 0x8000 - (sideTitle == nullptr ? 0x6000 : 0) + (left ? 0x10000 : 0);
    p[2] = right ? W - 0x12000 : W - 0x2000;
    p[1] = 0x8000 - (c->title == nullptr ? 0x6000 : 0) + (top ? 0x6000 : 0);
    p[3] = H - 0x8000 + (bandTitle == nullptr ? 0x6000 : 0) - (bottom ? 0x6000 : 0);
    if (pie) {
      // Makes the box square. At 300 by 200 the right edge moves in to left + 200. At 200 by 300
      // the top moves down by 50 and the bottom is then set from the new top.
      int32_t w = p[2] - p[0], h = p[3] - p[1];
      if (w > h) p[2] = p[0] + h;
      else if (h > w) p[1] += (h - w) / 2, p[3] = p[1] + w;
    }
  }
  // The chart is too small for its margins. emit then leaves out the contents but does not report
  // an error.
  if (inverted(p)) return false;
  NodeMngr_Node *axes[2];
  axesOf(plotArea, axes);
  if (c->title != nullptr) {
    Layout t = manualLayout(child(chartNode, "title"), W, H);
    if (t.manual) memcpy(c->chartTitle, t.box, sizeof t.box), c->chartTitle[1] += 0x2000;
    else set(c->chartTitle, p[0], 0x2000, p[2], 0x8000);
    // Only automatic boxes are refused here; a manual one is taken as the markup gives it.
    if (!t.manual && inverted(c->chartTitle)) return false;
  }
  // The title beside the plot area, then the one in the band below it.
  NodeMngr_Node *sideAxis = horizontal ? axes[0] : axes[1], *bandAxis = horizontal ? axes[1] : axes[0];
  int32_t *side = horizontal ? c->catTitleBox : c->valTitleBox, *band = horizontal ? c->valTitleBox : c->catTitleBox;
  if (sideTitle != nullptr) {
    Layout t = manualLayout(child(sideAxis, "title"), W, H);
    // A manual side title keeps only its left and right; its top and bottom follow the plot area.
    // With a legend on the left the automatic title takes 0x12000 to 0x18000, between the legend's
    // right edge and the start of the plot area.
    if (t.manual) memcpy(side, t.box, sizeof t.box), side[1] = p[1], side[3] = p[3];
    else if (left) set(side, 0x12000, p[1], 0x18000, p[3]);
    else set(side, 0x2000, p[1], 0x8000, p[3]);
    if (!t.manual && inverted(side)) return false;
  }
  if (bandTitle != nullptr) {
    Layout t = manualLayout(child(bandAxis, "title"), W, H);
    if (t.manual) memcpy(band, t.box, sizeof t.box), band[1] += 0x2000;
    else set(band, p[0], pl.manual ? p[3] + 0x6000 : p[3], p[2], p[3] + 0x6000);
    if (!t.manual && inverted(band)) return false;
  }
  if (b->hasLegend) {
    Layout t = manualLayout(legend, W, H);
    b->manualLegend = t.manual;
    int32_t *l = c->legend;
    if (t.manual) {
      memcpy(l, t.box, sizeof t.box);
    } else {
      if (top) set(l, p[0], p[1] - 0x6000, p[2], p[1]);
      else if (right) set(l, p[2], p[1], p[2] + 0x10000, p[3]);
      else if (left) set(l, 0x2000, p[1], 0x12000, p[3]);
      else {
        // The legend goes below the band title when there is one, so the two do not overlap.
        int32_t T = p[3] + (bandTitle != nullptr ? 0x6000 : 0);
        set(l, p[0], T, p[2], T + 0x6000);
      }
      // Trimming opens a gap between the legend and its neighbours. A manual legend keeps its
      // exact size.
      shrink(l);
      if (inverted(l)) return false;
    }
  }
  // Trimming any earlier would shift the titles and legend that were measured from these edges. A
  // plot area of 0x2000 to 0x4E000 ends up at 0x6C00 to 0x49400.
  if (!pl.manual) shrink(p);
  return !inverted(p);
}

/* ---- objects ---- */

void textObject(Builder &b, Edr_Obj parent, int type, const int32_t box[4], const uint16_t *text, const Paint &paint,
                int32_t align, int32_t rotation, Escher_FillDescription *gradient = nullptr) {
  Edr_Obj g = b.add(parent, type);
  Edr_StyleRule *rule = b.newRule();
  Edr_Chart_Box cb = {box[0], box[1], box[2], box[3]};
  // The text itself is drawn in opaque black. The paint passed in colours only the box around it.
  Edr_Style_Color black = rgba(0, 0, 0, 255);
  if (b.err == 0)
    b.err = Edr_Chart_configureObjectAsText(b.doc, g, rule, &cb, &paint.stroke, &paint.fill, gradient, nullptr, align,
                                            Edr_StyleV_Center, 15000, rotation, &black, text);
  // Reached after a failed configure too, since install is what disposes of the rule then.
  b.install(g, rule);
  b.release(g);
}

int32_t axisFlags(const NodeMngr_Node *axis) {
  // The same value that an axis without any label or tick settings gets from the code below.
  if (axis == nullptr) return 0x40100000;
  NodeMngr_Node *del = child(axis, "delete");
  // A c:delete without a value counts as true, and a deleted axis has neither label nor tick bits.
  if (del != nullptr && valBool(del, 1)) return 0;
  // One label bit and one tick bit are chosen independently, and "none" sets no bit in its group.
  // Low labels with crossing ticks give 0x20000000 | 0x400000 = 0x20400000. An absent or unlisted
  // word takes the default bit of its group.
  int32_t flags = 0;
  const char *lbl = val(child(axis, "tickLblPos"));
  if (lbl != nullptr && strcmp(lbl, "high") == 0) flags |= 0x10000000;
  else if (lbl != nullptr && strcmp(lbl, "low") == 0) flags |= 0x20000000;
  else if (lbl == nullptr || strcmp(lbl, "none") != 0) flags |= 0x40000000;
  const char *tick = val(child(axis, "majorTickMark"));
  if (tick != nullptr && strcmp(tick, "in") == 0) flags |= 0x200000;
  else if (tick != nullptr && strcmp(tick, "cross") == 0) flags |= 0x400000;
  else if (tick == nullptr || strcmp(tick, "none") != 0) flags |= 0x100000;
  return flags;
}

// An absent base, or one below 2, means a linear axis.
bool logAxis(const NodeMngr_Node *valAx) { return valInt(child(child(valAx, "scaling"), "logBase"), 0) >= 2; }

// Adds pattern 0 for the axis line and, when the markup has major gridlines, pattern 1 for them.
// Both default to black.
void axisPatterns(Builder &b, Edr_Obj axisObj, NodeMngr_Node *axis) {
  Edr_Style_Color black = rgba(0, 0, 0, 255);
  Paint p = paintOf(b.c, axis, black, black);
  Escher_FillDescription *gradient = gradientOf(b.c, axis);
  Edr_Obj line = b.add(axisObj, Edr_Chart_Object_Pattern);
  Edr_StyleRule *rule = b.newRule();
  if (b.err == 0) b.err = Edr_Chart_configureObjectAsPattern(rule, 0, &p.fill, gradient, &p.stroke, nullptr);
  // The description stays this function's to free, and the variable is used again for the
  // gridlines below.
  Escher_FillDescription_destroy(gradient);
  b.install(line, rule);
  b.release(line);
  NodeMngr_Node *grid = child(axis, "majorGridlines");
  if (grid == nullptr) return;
  Paint g = paintOf(b.c, grid, black, black);
  gradient = gradientOf(b.c, grid);
  Edr_Obj lines = b.add(axisObj, Edr_Chart_Object_Pattern);
  rule = b.newRule();
  if (b.err == 0) b.err = Edr_Chart_configureObjectAsPattern(rule, 1, &g.fill, gradient, &g.stroke, nullptr);
  Escher_FillDescription_destroy(gradient);
  b.install(lines, rule);
  b.release(lines);
}

void valueAxis(Builder &b, Edr_Obj chartObj, NodeMngr_Node *valAx) {
  // Without a value axis no axis object is made, unlike the category axis, which is made from
  // defaults.
  if (valAx == nullptr) return;
  bool log = logAxis(valAx);
  int32_t flags = axisFlags(valAx);
  NodeMngr_Node *scaling = child(valAx, "scaling");
  const char *limits[3] = {val(child(scaling, "min")), val(child(scaling, "max")), val(child(valAx, "majorUnit"))};
  double values[3];
  // A set bit means the limit is automatic and no number is written for it. With min 0 and neither
  // max nor unit on a linear axis, the bits are 0x20 | 0x40 and one number follows.
  const int32_t autoBits[3] = {0x10, 0x20, 0x40};
  for (int i = 0; i < 3; i++) {
    values[i] = limits[i] != nullptr ? Pal_atof(limits[i]) : 0;
    // Zero and negative limits have no logarithm, so on a logarithmic axis they become automatic.
    // Other limits are stored as exponents of ten: 1000 becomes 3.
    if (limits[i] == nullptr || !isfinite(values[i]) || (log && values[i] <= 0)) flags |= autoBits[i];
    else if (log) values[i] = log10(values[i]);
  }
  if (log) flags |= 0x100;
  NodeMngr_Node *units = child(valAx, "dispUnits");
  // Zero means no display unit. An unlisted unit name leaves it at zero, so the 0x200 bit stays
  // clear.
  double factor = 0;
  if (units != nullptr) {
    NodeMngr_Node *builtIn = child(units, "builtInUnit");
    if (builtIn != nullptr) {
      static const struct {
        const char *name;
        double factor;
      } names[] = {{"hundreds", 1e2},         {"thousands", 1e3},   {"tenThousands", 1e4},
                   {"hundredThousands", 1e5}, {"millions", 1e6},    {"tenMillions", 1e7},
                   {"hundredMillions", 1e8},  {"billions", 1e9},    {"trillions", 1e12}};
      const char *v = val(builtIn);
      // A built-in unit without a value means thousands.
      if (v == nullptr) factor = 1e3;
      for (auto &n : names)
        if (v != nullptr && strcmp(v, n.name) == 0) factor = n.factor;
    } else if (const char *v = val(child(units, "custUnit"))) {
      factor = Pal_atof(v);
    }
    if (factor != 0 && isfinite(factor)) flags |= 0x200;
  }
  const char *format = Drawingml_attr(child(valAx, "numFmt"), "formatCode");
  if (format != nullptr) flags |= 0x4;
  Edr_Obj a = b.add(chartObj, Edr_Chart_Object_Axis);
  Edr_StyleRule *rule = b.newRule();
  if (b.err == 0) b.err = Edr_Chart_configureLength(rule, Edr_StyleP_FontSize, 0);
  b.install(a, rule);
  // The flags come first because they tell which of the optional entries follow: the format, the
  // limits that are not automatic and the unit factor, in that order. A change to a bit needs the
  // matching change to the append below.
  b.length(a, flags);
  if (flags & 0x4) b.string(a, format);
  for (int i = 0; i < 3; i++)
    if (!(flags & autoBits[i])) b.real(a, values[i]);
  if (flags & 0x200) b.real(a, factor);
  axisPatterns(b, a, valAx);
  b.release(a);
}

void categoryAxis(Builder &b, Edr_Obj chartObj, NodeMngr_Node *catAx, NodeMngr_Node *firstSeries) {
  // With no category axis the flags are 0x40100000 | 0x1, and the object is still made. The 0x1
  // bit sets it apart from the value axis.
  int32_t flags = axisFlags(catAx) | 0x1;
  NodeMngr_Node *cache = cacheOf(child(firstSeries, "cat"));
  // The number format comes from the cached categories of the first series, not from the axis
  // element. It is borrowed from the node tree.
  NodeMngr_Node *fc = child(cache, "formatCode");
  const char *format = fc != nullptr ? fc->text : nullptr;
  if (format != nullptr) flags |= 0x4;
  Edr_Obj a = b.add(chartObj, Edr_Chart_Object_Axis);
  b.length(a, flags);
  if (format != nullptr) b.string(a, format);
  if (catAx != nullptr) axisPatterns(b, a, catAx);
  b.release(a);
}

int32_t markerKind(const char *symbol) {
  static const struct {
    const char *name;
    int32_t kind;
  } kinds[] = {{"diamond", 256}, {"square", 512}, {"triangle", 768}, {"x", 1024},    {"picture", 1024}, {"star", 1280},
               {"circle", 1536}, {"plus", 1792},  {"dot", 2048},     {"dash", 2304}, {"auto", 4096}};
  for (auto &k : kinds)
    if (strcmp(symbol, k.name) == 0) return k.kind;
  // No match, which includes "none", gives 0, and series then adds no marker.
  return 0;
}

// The chart's colours (or null): count colours.
int makePalette(Drawingml_Chart *c, int32_t style, int32_t count, Edr_Style_Palette **out) {
  *out = nullptr;
  // With nothing to colour the result is success and a null palette, so callers have to test the
  // pointer.
  if (count <= 0) return 0;
  if (count > MaxPalette) count = MaxPalette;
  Edr_Style_Palette *pal = nullptr;
  // The colours start at entry 16 and one more entry is allowed for, hence 17 extra. series
  // recovers the number of colours as count - 17.
  int err = Edr_Style_Palette_create(&pal, count + 17);
  if (err != 0) return err;
  // Styles repeat in groups of eight: 2, 10 and 18 all give 2. Style 41 would give 1 but has its
  // own row of greys. The caller keeps style within 1 to 48.
  int32_t s = (style - 1) % 8 + 1;
  static const uint8_t grey41[6] = {215, 158, 116, 203, 135, 223}, grey1[6] = {85, 158, 112, 70, 131, 193};
  int32_t q = count / 6;
  // b is the brightness offset of the current colour and step its increase. For the one-accent
  // styles (s of 3 and up) five colours give b = -30000, -9000, 12000, 33000 and 54000. For the
  // others b moves once every six colours: eight colours give 0 for the first six and 35000 for
  // the last two.
  int32_t b = s >= 3 && style != 41 ? -30000 : (q < 2 ? 0 : -30000);
  int32_t step = s >= 3 && style != 41 ? 105000 / count : (q == 0 ? 0 : (35000 - b) / q);
  for (int32_t k = 0; k < count && err == 0; k++) {
    Edr_Style_Color colour = rgba(0, 0, 0, 255);
    if (style == 41 || s == 1) {
      const uint8_t *levels = style == 41 ? grey41 : grey1;
      uint8_t g = levels[k % 6];
      colour = rgba(g, g, g, 255);
    } else {
      char name[16];
      // With s of 2 the names run from accent1 to accent6 and start over. With a higher s one
      // accent serves all the colours: 3 gives accent1 and 8 gives accent6.
      snprintf(name, sizeof name, "accent%d", s == 2 ? (int)(k % 6 + 1) : (int)(s - 2));
      if (c->theme != nullptr) err = Drawingml_Theme_getColourByName(c->theme, name, &colour);
    }
    if (err != 0) break;
    // A lone colour of a one-accent style is left as the theme gives it. Otherwise b = -30000
    // becomes a shade of 70000 and b = 12000 a tint of 88000.
    if (count > 1 || s < 3 || style == 41) {
      if (b <= 0) Edr_Style_Color_transform(&colour, Edr_Style_CT_Shade, b + 100000);
      else Edr_Style_Color_transform(&colour, Edr_Style_CT_Tint, 100000 - b);
    }
    Edr_Style_Palette_fill(pal, 16 + k, &colour);
    // Moves b only after the colour is stored. One-accent styles step at each colour, the others
    // after each full round of six.
    if (s >= 3 && style != 41) b += step;
    else if ((k + 1) % 6 == 0) b += step;
  }
  if (err != 0) {
    Edr_Style_Palette_destroy(pal);
    return err;
  }
  *out = pal;
  return 0;
}

// Adds one series with its pattern, name, type word, marker, values and categories. j is its
// zero-based position among the series and picks its default name and marker colour. The type word
// must be appended before the values, because both go into the same content list.
void series(Builder &b, Edr_Obj chartObj, NodeMngr_Node *ser, int32_t j, int32_t type, bool varied,
            const Edr_Style_Palette *pal) {
  Drawingml_Chart *c = b.c;
  Edr_Obj s = b.add(chartObj, Edr_Chart_Object_Series);
  Paint paint = paintOf(c, ser, rgba(0, 0, 0, 255), rgba(0, 0, 0, 255));
  Escher_FillDescription *gradient = gradientOf(c, ser);
  bool any = paint.hasStroke || paint.hasFill || gradient != nullptr;
  // When colours vary by point, the series' own paint is not written as a pattern, so it cannot
  // cover them all with one colour.
  if (any && !varied) {
    Edr_Obj p = b.add(s, Edr_Chart_Object_Pattern);
    Edr_StyleRule *rule = b.newRule();
    Edr_Style_Color line = paint.hasStroke ? paint.stroke : rgba(0, 0, 0, 255);
    // A line chart draws its series as a line, so a fill given without a stroke becomes the line's
    // colour and is not passed on as a fill.
    if (type == Edr_Chart_Kind_Line && !paint.hasStroke) line = paint.fill;
    bool lineFromFill = type == Edr_Chart_Kind_Line && !paint.hasStroke;
    const Edr_Style_Color *fill = lineFromFill ? nullptr : paint.hasFill ? &paint.fill : nullptr;
    if (b.err == 0)
      b.err = Edr_Chart_configureObjectAsPattern(rule, -1, fill, lineFromFill ? nullptr : gradient, &line, nullptr);
    b.install(p, rule);
    b.release(p);
  } else if (!any && (type == 1 || type == 2 || type == 3 || type == 5 || type == 6 || type == 7 || type == 11)) {
    Edr_Obj p = b.add(s, Edr_Chart_Object_Pattern);
    Edr_StyleRule *rule = b.newRule();
    Edr_Style_Color clear = rgba(0, 0, 0, 0);
    if (b.err == 0) b.err = Edr_Chart_configureObjectAsPattern(rule, -1, nullptr, nullptr, &clear, nullptr);
    b.install(p, rule);
    b.release(p);
  }
  Escher_FillDescription_destroy(gradient);
  b.install(s, b.newRule());
  // Saved with the name, the values and the categories alike; -1 when the markup has no index.
  int32_t index = valInt(child(ser, "idx"), -1);
  // The name.
  NodeMngr_Node *tx = child(ser, "tx");
  // The name is looked for in the cache, then as plain text, and is then made from the position: j
  // = 0 gives "Series1".
  NodeMngr_Node *nameCache = cacheOf(tx);
  NodeMngr_Node *firstPt = child(nameCache, "pt");
  NodeMngr_Node *v = child(firstPt, "v");
  uint16_t *name = nullptr;
  if (b.err == 0) {
    // A name given as plain text (c:tx/c:v) has no cache.
    if (v == nullptr) v = child(tx, "v");
    if (v != nullptr && v->text != nullptr) {
      b.err = Uconv_toUnicode(v->text, &name, 1, c->ooxml->context);
    } else {
      char text[24];
      snprintf(text, sizeof text, "Series%d", (int)(j + 1));
      name = wide(text);
      if (name == nullptr) b.err = Error_OutOfMemory;
    }
  }
  Edr_Obj n = b.add(s, Edr_Chart_Object_SeriesName);
  if (b.err == 0) b.err = Edr_Chart_setSeriesName(b.doc, n, name);
  Pal_Mem_free(name);
  b.saveData(n, nullptr, index);
  if (child(child(tx, "strRef"), "f") != nullptr) b.reference(n, child(child(tx, "strRef"), "f")->text);
  b.release(n);
  // Categories read as text (a cache without a number format) are marked
  // on the type word, so that labels too long for their room turn rather
  // than shrink.
  NodeMngr_Node *cat = child(ser, "cat");
  if (cat == nullptr) cat = child(ser, "xVal");
  bool textCategories = cat != nullptr && cacheOf(cat) != nullptr && !numericCache(cacheOf(cat));
  // The first entry of the series' content. The values appended further down follow it.
  b.number(s, textCategories ? type | Edr_Chart_Series_CategoriesText : type);
  // The marker.
  NodeMngr_Node *marker = child(ser, "marker");
  const char *symbol = val(child(marker, "symbol"));
  // A series without a marker symbol counts as "auto" and still gets a marker object. Only a
  // symbol that maps to 0 leaves it out.
  int32_t kind = markerKind(symbol != nullptr ? symbol : "auto");
  if (kind != 0) {
    Edr_Obj m = b.add(s, Edr_Chart_Object_Marker);
    Edr_StyleRule *rule = b.newRule();
    // The series' fill comes first, then its palette colour, then black. The bound keeps j inside
    // the colours: four colours make a palette of 21 entries, so j may be 0 to 3.
    Edr_Style_Color colour = paint.hasFill                             ? paint.fill
                             : pal != nullptr && j < pal->count - 17 ? pal->colors[16 + j]
                                                                       : rgba(0, 0, 0, 255);
    if (b.err == 0) b.err = Edr_Chart_configureObjectAsMarker(rule, kind, &colour);
    b.install(m, rule);
    b.release(m);
  }
  // The values.
  NodeMngr_Node *values = child(ser, "val");
  if (values == nullptr) values = child(ser, "yVal");
  // A series with neither c:val nor c:yVal fails the whole chart.
  if (values == nullptr && b.err == 0) b.err = Drawingml_Error_Chart;
  NodeMngr_Node *cache = cacheOf(values);
  // The declared point count can lower this cap but not raise it. The cap bounds how many zeros a
  // single large index can cause to be written.
  int64_t limit = MaxPointIndex;
  int32_t declared = valInt(child(cache, "ptCount"), -1);
  if (declared >= 0 && declared < limit) limit = declared;
  int64_t next = 0;
  for (int i = 0; cache != nullptr && i < cache->childCount && b.err == 0; i++) {
    NodeMngr_Node *pt = cache->children[i];
    if (pt->tagId != C("pt")) continue;
    NodeMngr_Node *pv = child(pt, "v");
    const char *idx = Drawingml_attr(pt, "idx");
    char *end = nullptr;
    uint32_t at = idx != nullptr ? Pal_strtoul(idx, &end, 10) : 0;
    // Indexes must rise strictly and stay below the limit, so a duplicate or a step back is an
    // error. The minus sign is tested separately because the unsigned parse could turn it into a
    // large number.
    if (pv == nullptr || idx == nullptr || end == idx || idx[0] == '-' || at < next || at >= (uint64_t)limit) {
      b.err = Drawingml_Error_Chart;
      break;
    }
    // Fills gaps so that each value's position equals its index. Points 0 and 3 give the first
    // value, two zeros and the second value, and next becomes 4.
    for (; next < at && b.err == 0; next++) b.real(s, 0.0);
    b.real(s, pv->text != nullptr ? Pal_atof(pv->text) : 0.0);
    next = (int64_t)at + 1;
  }
  b.saveData(s, nullptr, index);
  b.reference(s, formulaOf(values));
  // The categories.
  if (cat != nullptr) {
    Edr_Obj k = b.add(s, Edr_Chart_Object_Category);
    b.saveData(k, nullptr, index);
    const char *formula = formulaOf(cat);
    if (formula != nullptr) b.reference(k, formula);
    // The points of the cache, or of the literal the file gives instead.
    NodeMngr_Node *kc = cacheOf(cat);
    bool numeric = numericCache(kc);
    for (int i = 0; kc != nullptr && i < kc->childCount && b.err == 0; i++) {
      NodeMngr_Node *pt = kc->children[i];
      if (pt->tagId != C("pt")) continue;
      NodeMngr_Node *pv = child(pt, "v");
      // A point without text still adds an entry, so the categories after it are not moved up.
      const char *text = pv != nullptr && pv->text != nullptr ? pv->text : "";
      if (numeric) b.real(k, Pal_atof(text));
      else b.string(k, text);
    }
    b.release(k);
  }
  b.release(s);
}

struct TypeEntry {
  const char *element;
  int32_t code;
};

// emit tries the entries in this order, not in document order, and uses the first that is present.
// A plot area with both a bar and a line chart is therefore drawn as a bar chart.
const TypeEntry kTypes[] = {{"barChart", 1},      {"bar3DChart", 1},      {"lineChart", 4},      {"line3DChart", 4},
                            {"pieChart", 6},      {"pie3DChart", 6},      {"area3DChart", 5},    {"areaChart", 5},
                            {"bubbleChart", 9},   {"doughnutChart", 7},   {"ofPieChart", 6},     {"radarChart", 10},
                            {"scatterChart", 8},  {"stockChart", 2},      {"surface3DChart", 5}, {"surfaceChart", 5}};

// The low bits hold the chart code and the higher ones its options. 0x200 and 0x400 are shared:
// scatter styles and bar shapes both use them, so they can be read only together with the code. A
// stacked cylinder bar chart gives 1 | 0x100 | 0x800 = 0x901.
int32_t typeFlags(NodeMngr_Node *typeNode, int32_t code, NodeMngr_Node *valAx) {
  int32_t flags = code;
  if (child(typeNode, "hiLowLines") != nullptr) flags |= 0x4000;
  if (child(typeNode, "upDownBars") != nullptr) flags |= 0x8000;
  // Replaces the whole word instead of adding to it, so options set above this line are lost and
  // those below are added.
  if (valIs(child(typeNode, "radarStyle"), "filled")) flags = 11;
  const char *scatter = val(child(typeNode, "scatterStyle"));
  if (scatter != nullptr && strcmp(scatter, "smoothMarker") == 0) flags |= 0x200;
  if (scatter != nullptr && strcmp(scatter, "lineMarker") == 0) {
    // Only the first series is looked at. If its line is switched off, the chart counts as having
    // markers alone.
    NodeMngr_Node *ln = Drawingml_child(child(child(typeNode, "ser"), "spPr"), A("ln"));
    if (Drawingml_child(ln, A("noFill")) == nullptr) flags |= 0x400;
  }
  const char *grouping = val(child(typeNode, "grouping"));
  if (grouping != nullptr && strcmp(grouping, "stacked") == 0) flags |= 0x100;
  // Includes the 0x100 of plain stacking, so code that tests this bit, such as the overlap default
  // in emit, covers both groupings.
  if (grouping != nullptr && strcmp(grouping, "percentStacked") == 0) flags |= 0x1100;
  const char *shape = val(child(typeNode, "shape"));
  if (shape != nullptr && strcmp(shape, "cone") == 0) flags |= 0x200;
  if (shape != nullptr && strcmp(shape, "pyramid") == 0) flags |= 0x400;
  if (shape != nullptr && strcmp(shape, "cylinder") == 0) flags |= 0x800;
  if (logAxis(valAx)) flags |= 0x2000;
  return flags;
}

// The checks up to the chart type return before any object exists. After that errors collect in
// the Builder, and *made gives the container to the caller, who must release it and, on failure,
// destroy it.
int emit(Drawingml_Chart *c, Edr *doc, Edr_Obj parent, const int32_t box[4], int flags, Edr_Obj *made) {
  NodeMngr_Node *space = c->dom.manager.first;
  if (space == nullptr || space->tagId != C("chartSpace")) return Error_BadArgument;
  NodeMngr_Node *chartNode = child(space, "chart");
  NodeMngr_Node *plotArea = child(chartNode, "plotArea");
  if (plotArea == nullptr) return Drawingml_Error_Chart;
  NodeMngr_Node *typeNode = nullptr;
  int32_t code = 0;
  for (const TypeEntry &t : kTypes)
    if ((typeNode = child(plotArea, t.element)) != nullptr) {
      code = t.code;
      break;
    }
  if (typeNode == nullptr) return NoChartType;
  bool horizontal = code == 1 && valIs(child(typeNode, "barDir"), "bar");
  // Horizontal bars have a code of their own, absent from the type table. Their direction also
  // swaps the places of the axis titles.
  if (horizontal) code = 3;
  if (valIs(child(typeNode, "radarStyle"), "filled")) code = 11;
  bool pie = code == 6 || code == 7;
  int32_t style = valInt(child(space, "style"), 2);
  // Keeps the remainder in makePalette from going negative.
  if (style < 1 || style > 48) style = 2;
  NodeMngr_Node *axes[2];
  axesOf(plotArea, axes);
  NodeMngr_Node *valAx = axes[1], *catAx = axes[0];
  bool pptx = c->ooxml->fileType == PptxDocument;

  Builder b = {c, doc, 0};
  c->document = doc;
  c->width = box[2] - box[0];
  c->height = box[3] - box[1];
  Edr_Chart_Box frame = {box[0], box[1], box[2], box[3]};
  // Objects inside the chart are placed relative to its own top left corner, so this box starts at
  // 0, 0.
  Edr_Chart_Box whole = {0, 0, c->width, c->height};
  Edr_Obj container = nullptr;
  b.err = Edr_Chart_emitContainer(&container, doc, parent, &frame, flags);
  Edr_Obj chartObj = b.add(container, Edr_Chart_Object_Chart);
  *made = container;
  // Charts in presentations default to a transparent area and outline; others get a white area
  // with a black outline.
  Paint area = paintOf(c, space, pptx ? rgba(0, 0, 0, 0) : rgba(0, 0, 0, 255),
                       pptx ? rgba(0, 0, 0, 0) : rgba(255, 255, 255, 255));
  Edr_StyleRule *chartRule = b.newRule();
  if (b.err == 0) b.err = Edr_Chart_configureObjectVisibility(chartRule, 1);
  if (b.err == 0) b.err = Edr_Chart_configureObjectWidthAndHeight(chartRule, &whole);
  Escher_FillDescription *gradient = gradientOf(c, space);
  if (b.err == 0) b.err = Edr_Chart_configureObjectStrokeAndFill(chartRule, &area.stroke, &area.fill, gradient, nullptr);
  Escher_FillDescription_destroy(gradient);
  // The palette: a colour for each series (the markers' colours), for a pie
  // or doughnut chart sized from the cached points and set on the chart.
  Edr_Style_Palette *pal = nullptr;
  NodeMngr_Node *firstSeries = child(typeNode, "ser");
  if (pie && firstSeries != nullptr && b.err == 0) {
    int32_t points = 0;
    NodeMngr_Node *cache = cacheOf(child(firstSeries, "val"));
    for (int i = 0; cache != nullptr && i < cache->childCount; i++)
      if (cache->children[i]->tagId == C("pt")) points++;
    b.err = makePalette(c, style, 2 * points, &pal);
  } else if (firstSeries != nullptr && b.err == 0) {
    int32_t count = 0;
    for (int i = 0; i < typeNode->childCount; i++)
      if (typeNode->children[i]->tagId == C("ser")) count++;
    // Only the markers take these colours: a theme without them leaves
    // the markers black rather than failing the chart.
    if (makePalette(c, style, count, &pal) == Error_OutOfMemory) b.err = Error_OutOfMemory;
  }
  if (pie && pal != nullptr && b.err == 0) {
    Edr_Style_Palette *copy = nullptr;
    // The property gets its own copy, because pal is still needed for the markers and is destroyed
    // at the end of this function.
    b.err = Edr_Style_Palette_copy(&copy, pal);
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    if (b.err == 0) {
      Edr_Style_setPropertyPalette(&p, copy);
      b.err = Edr_StyleRule_addProperty(chartRule, &p);
      Edr_Style_destroyProperty(&p);
    }
  }
  b.install(chartObj, chartRule);
  b.saveData(chartObj, c->partName, 0);

  // Titles.
  NodeMngr_Node *title = child(chartNode, "title");
  // All three titles have to be known before layout runs, since it reserves room for those that
  // are not null.
  if (b.err == 0) b.err = titleText(c, title, &c->title);
  // A title without text of its own names the only series (the first of a
  // pie or doughnut chart).
  int32_t seriesCount = 0;
  for (int i = 0; i < typeNode->childCount; i++)
    if (typeNode->children[i]->tagId == C("ser")) seriesCount++;
  // This applies only when the title element is present but empty. A chart without the element
  // stays untitled.
  if (b.err == 0 && (pie || seriesCount == 1) && title != nullptr && c->title == nullptr) {
    NodeMngr_Node *v = child(child(cacheOf(child(firstSeries, "tx")), "pt"), "v");
    if (v != nullptr && v->text != nullptr) b.err = Uconv_toUnicode(v->text, &c->title, 1, c->ooxml->context);
  }
  NodeMngr_Node *axisTitles[2] = {child(catAx, "title"), child(valAx, "title")};
  uint16_t **axisTexts[2] = {&c->catTitle, &c->valTitle};
  for (int i = 0; i < 2 && b.err == 0; i++) {
    b.err = titleText(c, axisTitles[i], axisTexts[i]);
    // An axis title element without text shows a fixed caption, whereas a missing element shows no
    // title.
    if (b.err == 0 && axisTitles[i] != nullptr && *axisTexts[i] == nullptr) {
      *axisTexts[i] = wide("Axis Title");
      if (*axisTexts[i] == nullptr) b.err = Error_OutOfMemory;
    }
  }
  Boxes boxes = {};
  // False without an error means the boxes do not fit. The chart object then stays without
  // contents and the call succeeds.
  bool laidOut = b.err == 0 && layout(c, chartNode, plotArea, pie, horizontal, &boxes);
  if (b.err == 0 && laidOut) {
    Edr_Style_Color clear = rgba(0, 0, 0, 0);
    if (c->title != nullptr) {
      Paint tp = paintOf(c, title, clear, clear);
      // Only the top and bottom of the computed box are used. Spanning the full width centres the
      // title over the chart, not over the plot area.
      int32_t tb[4] = {0, c->chartTitle[1], c->width, c->chartTitle[3]};
      gradient = gradientOf(c, title);
      textObject(b, chartObj, Edr_Chart_Object_Title, tb, c->title, tp, Edr_StyleV_Center, 0, gradient);
      Escher_FillDescription_destroy(gradient);
    }
    // The plot area.
    NodeMngr_Node *wall = child(chartNode, "backWall");
    Paint pp = paintOf(c, wall != nullptr ? wall : plotArea, rgba(255, 255, 255, 255),
                       pptx ? rgba(0, 0, 0, 0) : rgba(255, 255, 255, 255));
    // Read from the c:pieChart element alone, so for the other chart types it is 0.
    c->varyColors = valBool(child(child(plotArea, "pieChart"), "varyColors"), 0);
    Edr_Obj plot = b.add(chartObj, Edr_Chart_Object_PlotArea);
    Edr_StyleRule *rule = b.newRule();
    Edr_Chart_Box pb = {c->plot[0], c->plot[1], c->plot[2], c->plot[3]};
    gradient = gradientOf(c, wall != nullptr ? wall : plotArea);
    if (b.err == 0) b.err = Edr_Chart_configureObjectAsBox(rule, &pb, &pp.stroke, &pp.fill, gradient, nullptr);
    Escher_FillDescription_destroy(gradient);
    b.install(plot, rule);
    b.release(plot);
    if (!pie) {
      Edr_Obj ts = b.add(chartObj, Edr_Chart_Object_TypeSpecific);
      int32_t tf = typeFlags(typeNode, code, valAx);
      b.length(ts, tf);
      b.number(ts, valInt(child(typeNode, "gapWidth"), 100));
      // Stacked bars default to full overlap so that the pieces of a stack line up. Otherwise the
      // default is no overlap.
      b.number(ts, valInt(child(typeNode, "overlap"), (tf & 0x100) ? 100 : 0));
      b.release(ts);
    }
    Paint none = {clear, clear, false, false, false};
    if (c->catTitle != nullptr)
      textObject(b, chartObj, Edr_Chart_Object_AxisTitle, c->catTitleBox, c->catTitle, none,
                 horizontal ? Edr_StyleV_Left : Edr_StyleV_Center, horizontal ? 90 : 0);
    if (c->valTitle != nullptr)
      textObject(b, chartObj, Edr_Chart_Object_AxisTitle, c->valTitleBox, c->valTitle, none,
                 horizontal ? Edr_StyleV_Center : Edr_StyleV_Left, horizontal ? 0 : 90);
    if (!pie) valueAxis(b, chartObj, valAx);
    bool varied = c->varyColors != 0;
    // Counts series only, while i runs over all children of the type node. The category axis is
    // added once, just before the first series, since it takes its number format from it.
    int32_t j = 0;
    for (int i = 0; i < typeNode->childCount && b.err == 0; i++) {
      NodeMngr_Node *ser = typeNode->children[i];
      if (ser->tagId != C("ser")) continue;
      if (j == 0) categoryAxis(b, chartObj, catAx, ser);
      series(b, chartObj, ser, j++, code, varied, pal);
    }
    if (boxes.hasLegend && b.err == 0) {
      NodeMngr_Node *legend = child(chartNode, "legend");
      Paint lp = paintOf(c, legend, clear, clear);
      Edr_Obj l = b.add(chartObj, Edr_Chart_Object_Legend);
      rule = b.newRule();
      Edr_Chart_Box lb = {c->legend[0], c->legend[1], c->legend[2], c->legend[3]};
      gradient = gradientOf(c, legend);
      if (b.err == 0) b.err = Edr_Chart_configureObjectAsBox(rule, &lb, &lp.stroke, &lp.fill, gradient, nullptr);
      Escher_FillDescription_destroy(gradient);
      b.install(l, rule);
      // 1 marks a legend beside the plot area, 0 one above or below it.
      b.length(l, boxes.legendPos != 't' && boxes.legendPos != 'b' ? 1 : 0);
      b.release(l);
    }
    NodeMngr_Node *view = child(chartNode, "view3D");
    if (view != nullptr && b.err == 0) {
      Edr_Obj v = b.add(chartObj, Edr_Chart_Object_View3d);
      // The view is a list of eight numbers read by position: a leading 1, the six settings in the
      // order of names, and a closing 0. names and defaults must stay in step.
      b.number(v, 1);
      const char *names[6] = {"rotX", "rotY", "perspective", "hPercent", "depthPercent", "rAngAx"};
      const int32_t defaults[6] = {10, 15, 0, 0, 100, 0};
      for (int i = 0; i < 6; i++) b.number(v, valInt(child(view, names[i]), defaults[i]));
      b.number(v, 0);
      b.release(v);
    }
  }
  Edr_Style_Palette_destroy(pal);
  b.release(chartObj);
  return b.err;
}

} // namespace

// The markup is read from the package, so a package and a part name are both required. *chart is
// null after any failure.
int Drawingml_Chart_create(Drawingml_Chart **chart, Drawingml_Theme *theme, Ooxml_Context *ooxml,
                           const uint16_t *partName) {
  if (chart != nullptr) *chart = nullptr;
  if (chart == nullptr || ooxml == nullptr || ooxml->package == nullptr || partName == nullptr)
    return Drawingml_Error_BadArgument;
  return create(chart, theme, ooxml, partName, nullptr, 0);
}

// Needs no package. With no part name to save, the chart object records null in its place.
int Drawingml_Chart_createFromBytes(Drawingml_Chart **chart, Drawingml_Theme *theme, Ooxml_Context *ooxml,
                                    const char *bytes, size_t length) {
  if (chart != nullptr) *chart = nullptr;
  if (chart == nullptr || ooxml == nullptr || bytes == nullptr) return Drawingml_Error_BadArgument;
  return create(chart, theme, ooxml, nullptr, bytes, length);
}

void Drawingml_Chart_destroy(Drawingml_Chart *chart) {
  // Also used on a half-built chart from create, whose zeroed memory leaves the unset pointers
  // null. The theme and the ooxml context are not the chart's and are left alone.
  if (chart == nullptr) return;
  XmlParser_destroyXMLParserData(&chart->dom);
  Pal_Mem_free(chart->partName);
  Pal_Mem_free(chart->title);
  Pal_Mem_free(chart->catTitle);
  Pal_Mem_free(chart->valTitle);
  Pal_Mem_free(chart);
}

int Drawingml_Chart_emitEdr(Drawingml_Chart *chart, Edr *doc, Edr_Obj parent, const int32_t box[4], int flags) {
  if (chart == nullptr || doc == nullptr || parent == nullptr || box == nullptr) return Error_MissingArgument;
  Edr_Obj container = nullptr;
  int err = emit(chart, doc, parent, box, flags, &container);
  if (container != nullptr) {
    // A chart that failed part-way leaves nothing behind.
    if (err != 0) (void)Edr_Obj_destroy(doc, container); // the failure to tell is err
    // Releases the local handle in both cases; after a success the container lives on in the
    // document.
    Edr_Obj_releaseHandle(doc, container);
  }
  return err;
}
