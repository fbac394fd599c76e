// The DOM-based presentation reader's translator; see ppml_dom.h.
#include <string.h>

#include "libraries/drawingml/drawingml.h"
#include "libraries/drawingml/drawingml_autoshape.h"
#include "libraries/drawingml/drawingml_escher.h"
#include "libraries/drawingml/drawingml_text.h"
#include "libraries/drawingml/drawingml_theme.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/ooxml/opc.h"
#include "libraries/ooxml/opc_rels.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/print/pal_scan.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/presentationml/agent/ooxml_agent.h"
#include "libraries/presentationml/ppml_dom.h"
#include "libraries/presentationml/pptx.h"
#include "libraries/presentationml/pptx_edit.h"
#include "libraries/presentationml/pptx_save.h"
#include "libraries/presentationml/ppml_seams.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

// Both namespaces are declared on the p:sp element that processBackground builds, so that its p:
// and a: prefixes resolve.
const char PNs[] = "http://schemas.openxmlformats.org/presentationml/2006/main";
const char ANs[] = "http://schemas.openxmlformats.org/drawingml/2006/main";

struct Tags {
  OoxmlTagId bg, cSld, nvSpPr, nvPicPr, nvGrpSpPr, nvPr, ph, pic, txBody, lstStyle, txStyles, titleStyle, bodyStyle,
      otherStyle, defaultTextStyle, overrideClrMapping, masterClrMapping;
  // The index is the text level handed to DrawingML_getTxLevelRef: 0 is defPPr, 1 to 9 are lvl1pPr
  // to lvl9pPr. processTextStyles relies on this order.
  OoxmlTagId levels[10];
};

// The ids are looked up on the first call and kept in a static record; later calls return the same
// reference.
const Tags &tags() {
  static Tags t;
  static bool made = false;
  if (!made) {
    t.bg = Drml_P("bg"), t.cSld = Drml_P("cSld"), t.nvSpPr = Drml_P("nvSpPr"), t.nvPicPr = Drml_P("nvPicPr");
    t.nvGrpSpPr = Drml_P("nvGrpSpPr"), t.nvPr = Drml_P("nvPr"), t.ph = Drml_P("ph"), t.pic = Drml_P("pic");
    t.txBody = Drml_P("txBody"), t.lstStyle = Drml_A("lstStyle"), t.txStyles = Drml_P("txStyles");
    t.titleStyle = Drml_P("titleStyle"), t.bodyStyle = Drml_P("bodyStyle"), t.otherStyle = Drml_P("otherStyle");
    t.defaultTextStyle = Drml_P("defaultTextStyle"), t.overrideClrMapping = Drml_A("overrideClrMapping");
    t.masterClrMapping = Drml_A("masterClrMapping");
    const char *names[10] = {"defPPr",  "lvl1pPr", "lvl2pPr", "lvl3pPr", "lvl4pPr",
                             "lvl5pPr", "lvl6pPr", "lvl7pPr", "lvl8pPr", "lvl9pPr"};
    for (int i = 0; i < 10; i++) t.levels[i] = Drml_A(names[i]);
    made = true;
  }
  return t;
}

// Accepts a null node, so lookups can be nested: child(child(n, a), b) is null when any step of
// the path is missing.
NodeMngr_Node *child(const NodeMngr_Node *n, OoxmlTagId tag) { return n != nullptr ? NodeMngr_findChildNode(n, tag) : nullptr; }

// Null stands both for a missing node and for a missing attribute; callers do not tell the two
// apart.
const char *attr(const NodeMngr_Node *n, const char *name) {
  return n != nullptr ? NodeMngr_findXmlAttrValue(name, n) : nullptr;
}

// A growing 8-bit text.
struct Text {
  // Stays null until the first non-null text is added. From then on a zero terminates the text at
  // s[n], even when what was added is empty.
  char *s = nullptr;
  size_t n = 0;
  // Once set, further adds do nothing, so a chain of adds needs just one check at its end. The
  // text gathered before the failure stays in place.
  bool failed = false;
  // A null text is skipped without counting as a failure. The default len, the largest size_t,
  // asks for strlen; partBase passes a length to add a part of a string.
  Text &add(const char *t, size_t len = (size_t)-1) {
    if (t == nullptr || failed) return *this;
    if (len == (size_t)-1) len = strlen(t);
    // The result goes to g first: if the call fails, s still points to the old block, which the
    // destructor frees.
    char *g = (char *)Pal_Mem_realloc(s, n + len + 1);
    if (g == nullptr) {
      failed = true;
      return *this;
    }
    s = g;
    memcpy(s + n, t, len);
    n += len;
    s[n] = 0;
    return *this;
  }
  ~Text() { Pal_Mem_free(s); }
};

// The part's file name without folder and extension ("slideMaster1").
void partBase(const char *name, Text &out) {
  // For "/ppt/slideMasters/slideMaster1.xml" the start is after the last slash and the dot at
  // offset 12, so "slideMaster1" is added. The cut is at the first dot, so "a.b.xml" would give
  // "a". A null name leaves out as it was.
  if (name == nullptr) return;
  const char *slash = strrchr(name, '/');
  const char *start = slash != nullptr ? slash + 1 : name;
  const char *dot = strchr(start, '.');
  out.add(start, dot != nullptr ? (size_t)(dot - start) : strlen(start));
}

// Two nulls are not the same, so two elements that both lack an attribute do not match through it.
bool same(const char *a, const char *b) { return a != nullptr && b != nullptr && strcmp(a, b) == 0; }

// The p:ph of a shape element, or null.
NodeMngr_Node *placeholderOf(NodeMngr_Node *node) {
  // Looks in p:nvSpPr, then in p:nvPicPr. An element with neither, such as a group or a graphic
  // frame, yields null and is handled as a shape that is no placeholder.
  const Tags &t = tags();
  NodeMngr_Node *nv = child(node, t.nvSpPr);
  if (nv == nullptr) nv = child(node, t.nvPicPr);
  return child(child(nv, t.nvPr), t.ph);
}

// Covers shapes and groups. Pictures keep their properties in p:nvPicPr, which is not looked at;
// showsOnSlide accepts them by their tag instead. A missing attribute counts as not user drawn.
bool isUserDrawnShape(NodeMngr_Node *node) {
  const Tags &t = tags();
  NodeMngr_Node *nv = child(node, t.nvSpPr);
  if (nv == nullptr) nv = child(node, t.nvGrpSpPr);
  const char *v = attr(child(nv, t.nvPr), "userDrawn");
  return v != nullptr && (strcmp(v, "1") == 0 || strcmp(v, "true") == 0);
}

// The parent is tested too, so that only a p:bg directly below p:cSld counts as the part's
// background.
bool isBackground(NodeMngr_Node *node) {
  return node != nullptr && node->tagId == tags().bg && node->parent != nullptr && node->parent->tagId == tags().cSld;
}

// Null means that the node sets no colours of its own: it is absent, asks for the master's
// mapping, or has no override. The callers then choose what to fall back on.
NodeMngr_Node *getOverrideClrMapNode(NodeMngr_Node *node) {
  if (node == nullptr || child(node, tags().masterClrMapping) != nullptr) return nullptr;
  return child(node, tags().overrideClrMapping);
}

// The translation's state beside the context record.
struct Run {
  PpmlContext *ctx;
  Edr *doc;
  // One record for each part, as a relationship id has a meaning only within the part that uses
  // it. The service handlers are given the addresses of these records, so the Run must outlive the
  // drawing.
  PpmlRelsData relsSlide, relsLayout, relsMaster;
  // All null after the memset in Presentationml_Indirect_translateDoc. Passed when a shape context
  // is made here instead of being read from a part.
  char *emptyPrefixes[Ooxml_Slot_Count];
  // readSlide rebuilds these for each slide. With slideMaster1 and slideLayout2 they are
  // ".slideMaster1" and ".slideLayout2"; for a slide without a layout both are just ".".
  Text masterStyle, layoutStyle; // ".M" and ".L"
  Text masterBase, layoutBase;   // M and L
};

// The rels given here decide which part's relationships answer the ids met while c is drawn. This
// has to be done before the draw call.
int registerServiceHandlers(Drawingml_AutoShape *c, PpmlRelsData *rels) {
  int err = Drawingml_AutoShape_registerServiceHandler(c, 0, (Drawingml_ServiceFn)Ppml_PartsMain_handlerResolveRId, rels);
  if (err == 0) err = Drawingml_AutoShape_registerServiceHandler(c, 1, (Drawingml_ServiceFn)Ppml_Ole_processObject, nullptr);
  return err;
}

// A presentation without a theme is no error: the shape is then drawn without one.
int addTheme(Run &r, Drawingml_AutoShape *c) {
  return r.ctx->theme != nullptr ? Drawingml_AutoShape_addTheme(c, r.ctx->theme) : 0;
}

// The map is set on the one theme that all parts of the translation share, so the last map applied
// is in force for everything that follows. That is why callers apply a map again before they turn
// to another part's styles or shapes. Without a map or a theme nothing changes.
int applyMap(Run &r, NodeMngr_Node *map) {
  if (map == nullptr || r.ctx->theme == nullptr) return 0;
  return Drawingml_Theme_setPpmlColorPalleteMap(r.ctx->theme, map);
}

// The level rules of one text-style element as rules of the presentation
// style sheet.
int processTextStyles(Run &r, NodeMngr_Node *element, const char *const *styleNames, int weight, int mode) {
  // Makes one rule for each level element present, selected by the style names and by the level's
  // name. The weight given with the level selector rises towards the slide: 1 for the
  // presentation's default style, 2 for the master's other style, 3 for its title, body and
  // placeholder styles, 4 for the layout's placeholders.
  if (element == nullptr) return 0;
  const Tags &t = tags();
  for (int level = 0; level < 10; level++) {
    NodeMngr_Node *lvl = child(element, t.levels[level]);
    if (lvl == nullptr) continue;
    Edr_StyleRule *rule = nullptr;
    int err = DrawingML_read_paraProps(r.ctx->ooxml, r.ctx->theme, lvl, &rule, mode);
    // A level element may yield no rule; an empty one is made so that the selectors below have
    // something to attach to.
    if (err == 0 && rule == nullptr) err = Edr_StyleRule_create(&rule);
    // styleNames ends with a null entry. It may be null itself, as for the default text style,
    // whose rules are then selected by the level alone.
    for (const char *const *n = styleNames; err == 0 && n != nullptr && *n != nullptr; n++) {
      int32_t id = 0;
      err = Edr_Dict_addCharString(r.doc, *n, &id);
      if (err == 0) err = Edr_StyleRule_addSelector(rule, id, 0, 10);
    }
    int32_t levelName = 0;
    if (err == 0) err = DrawingML_getTxLevelRef(r.doc, level, &levelName);
    if (err == 0) err = Edr_StyleRule_addSelector(rule, levelName, 0, weight);
    if (err == 0) err = Edr_StyleSheet_addRule(r.ctx->sheet, &rule);
    // Reached after success and failure alike, so that a rule is not left behind when one of the
    // steps above fails.
    Edr_StyleRule_destroy(rule);
    if (err != 0) return err;
  }
  return 0;
}

// First use of a part's text styles in this document: its name is not yet
// in the dictionary (and is added).
int firstUse(Run &r, const char *partName, bool *first) {
  *first = false;
  int32_t id = 0;
  // An id of 0 means the name is unknown. When slides 1 and 2 share a master, slide 1 gets 0 and
  // makes the rules; slide 2 finds the name and leaves first false, so the sheet does not receive
  // the same rules twice.
  int err = Edr_Dict_findCharString(r.doc, partName, &id);
  if (err != 0 || id != 0) return err;
  *first = true;
  return Edr_Dict_addCharString(r.doc, partName, &id);
}

// Takes rules from two places: the list styles of the master's placeholder shapes, then its
// p:txStyles. The names end in the master's base name, so that several masters can keep their
// styles in one sheet. The master's colour map has to be in force already, as the theme is used
// while the paragraph properties are read.
int masterTextStyles(Run &r) {
  PpmlContext *c = r.ctx;
  bool first = false;
  int err = firstUse(r, c->master.partName, &first);
  if (err != 0 || !first) return err;
  const Tags &t = tags();
  for (int i = 0; i < c->master.entryCount && err == 0; i++) {
    NodeMngr_Node *ph = placeholderOf(c->master.entries[i].node);
    const char *type = attr(ph, "type");
    // The names for title and body are made from p:txStyles further down, and drawPlaceholder
    // draws a subtitle with the body style. A placeholder without a type has nothing to be named
    // after.
    if (ph == nullptr || type == nullptr || same(type, "title") || same(type, "subTitle") || same(type, "body")) continue;
    NodeMngr_Node *lst = child(child(c->master.entries[i].node, t.txBody), t.lstStyle);
    if (lst == nullptr || lst->childCount == 0) continue;
    Text name;
    // A date placeholder on slideMaster1 gives "dt.slideMaster1", the same form as the names made
    // from p:txStyles below.
    name.add(type).add(".").add(r.masterBase.s);
    if (name.failed) return Error_OutOfMemory;
    const char *names[2] = {name.s, nullptr};
    err = processTextStyles(r, lst, names, 3, Drawingml_Source_Master);
  }
  NodeMngr_Node *styles = child(c->master.parser.manager.first, t.txStyles);
  for (int i = 0; styles != nullptr && i < styles->childCount && err == 0; i++) {
    NodeMngr_Node *s = styles->children[i];
    Text name;
    // The other style keeps weight 2 and gets no word in front, so its name is just
    // ".slideMaster1". That is the style name drawAlone is given for shapes that are not
    // placeholders.
    int weight = 3;
    if (s->tagId == t.titleStyle) name.add("title");
    else if (s->tagId == t.bodyStyle) name.add("body");
    else if (s->tagId == t.otherStyle) weight = 2;
    else continue;
    // masterStyle starts with the dot, so the title style of slideMaster1 becomes
    // "title.slideMaster1".
    name.add(r.masterStyle.s);
    if (name.failed) return Error_OutOfMemory;
    const char *names[2] = {name.s, nullptr};
    err = processTextStyles(r, s, names, weight, Drawingml_Source_Master);
  }
  return err;
}

// Rules for the placeholders of the layout that have a list style with content. They are read
// under the layout's colour map, which processBaseObjects applies just before the call.
int layoutTextStyles(Run &r) {
  PpmlContext *c = r.ctx;
  bool first = false;
  int err = firstUse(r, c->layout.partName, &first);
  if (err != 0 || !first) return err;
  const Tags &t = tags();
  for (int i = 0; i < c->layout.entryCount && err == 0; i++) {
    NodeMngr_Node *ph = placeholderOf(c->layout.entries[i].node);
    // The index is preferred to the type because a layout can hold several placeholders of one
    // type. An entry with neither cannot be named and is left out.
    const char *key = attr(ph, "idx");
    if (key == nullptr) key = attr(ph, "type");
    if (key == nullptr) continue;
    NodeMngr_Node *lst = child(child(c->layout.entries[i].node, t.txBody), t.lstStyle);
    if (lst == nullptr || lst->childCount == 0) continue;
    Text name;
    // Gives for example ".slideLayout2-1" for index 1. drawPlaceholder builds the same name from
    // the same attributes; the two must be changed together or the rules are no longer found.
    name.add(r.layoutStyle.s).add("-").add(key);
    if (name.failed) return Error_OutOfMemory;
    const char *names[2] = {name.s, nullptr};
    err = processTextStyles(r, lst, names, 4, Drawingml_Source_Placeholder);
  }
  return err;
}

// The layout's override colour mapping, else the master's map.
int applyLayoutMap(Run &r) {
  PpmlContext *c = r.ctx;
  // A layout that has no mapping element leaves the map in force as it is.
  if (c->layout.colourMap == nullptr) return 0;
  NodeMngr_Node *over = getOverrideClrMapNode(c->layout.colourMap);
  return applyMap(r, over != nullptr ? over : c->master.colourMap);
}

// The transform element of a collected shape, group or frame element.
NodeMngr_Node *transformOf(NodeMngr_Node *node) {
  if (node == nullptr) return nullptr;
  // A graphic frame has its transform as a direct child in the p namespace. Shapes and pictures
  // keep it in p:spPr and groups in p:grpSpPr, there in the a namespace. Null means the element
  // does not place itself.
  NodeMngr_Node *x = child(node, Drml_P("xfrm"));
  if (x != nullptr) return x;
  NodeMngr_Node *props = child(node, Drml_P("spPr"));
  if (props == nullptr) props = child(node, Drml_P("grpSpPr"));
  return child(props, Drml_A("xfrm"));
}

// Reads the pair of attributes a, b of element into 16.16 inches; false
// when either is missing.
bool pairOf(NodeMngr_Node *element, const char *a, const char *b, int32_t out[2]) {
  const char *x = attr(element, a), *y = attr(element, b);
  // out is left untouched here, which createShapeGroup relies on to keep the values of an earlier
  // element.
  if (x == nullptr || y == nullptr) return false;
  // There are 914400 units to the inch, so 457200 becomes 0x8000, half an inch.
  out[0] = Drawingml_fixDiv(Pal_atoi64(x), 914400);
  out[1] = Drawingml_fixDiv(Pal_atoi64(y), 914400);
  return true;
}

// A group of its own, as the last child of the page, for one shape drawn
// from the given elements (a placeholder's master, layout and slide
// versions, later ones overriding earlier ones), so that the styles the
// shape's drawing sets stay with it. Its attribute rule holds the shape's
// box on the slide, from the last element placing it and the last one
// sizing it.
int createShapeGroup(Run &r, NodeMngr_Node *const *nodes, int count, Edr_Obj *group) {
  *group = nullptr;
  int32_t pos[2] = {0, 0}, size[2] = {0, 0};
  bool placed = false, sized = false;
  for (int i = 0; i < count; i++) {
    NodeMngr_Node *x = transformOf(nodes[i]);
    // pairOf stands before the || so that it runs for every node, even after one has succeeded. If
    // the master gives x 0, the layout x 914400 and the slide has no transform, pos[0] ends as
    // 0x10000, one inch. Position and size are followed separately, so they may come from
    // different nodes.
    placed = pairOf(child(x, Drml_A("off")), "x", "y", pos) || placed;
    sized = pairOf(child(x, Drml_A("ext")), "cx", "cy", size) || sized;
  }
  Edr_StyleRule *rule = nullptr;
  int err = 0;
  // When no node places or sizes the shape there is no rule, and the group is made without
  // attributes.
  if (placed || sized) err = Edr_StyleRule_create(&rule);
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  if (err == 0 && placed) {
    Edr_Style_setPropertyPosition(&p, Edr_StyleP_Drawing_ClientAnchorPos, Edr_StyleV__PositionedOrigins, pos[0], pos[1]);
    err = Edr_StyleRule_addProperty(rule, &p);
  }
  if (err == 0 && sized) {
    Edr_Style_setPropertyPosition(&p, Edr_StyleP_Drawing_ClientAnchorSize, Edr_StyleV__PositionedOrigins, size[0],
                                  size[1]);
    err = Edr_StyleRule_addProperty(rule, &p);
  }
  if (err == 0) err = Edr_Primitive_group(r.doc, r.ctx->page, Edr_InsertPosition_LastChild, 0, group);
  if (err == 0 && rule != nullptr) {
    err = Edr_Obj_setGroupAttrStyleRule(r.doc, *group, rule); // taken
    // Cleared whether or not the call succeeded, as the rule has been handed over either way; the
    // destroy below must not free it again.
    rule = nullptr;
  }
  Edr_StyleRule_destroy(rule);
  // After a failure the caller gets a null group and has nothing to release. After success the
  // caller owns the handle.
  if (err != 0 && *group != nullptr) {
    Edr_Obj_releaseHandle(r.doc, *group);
    *group = nullptr;
  }
  return err;
}

// Draws an entry from its own context alone, with nothing inherited from a placeholder. This
// serves the slide's ordinary shapes and the master and layout shapes that show through. rels must
// belong to the part the entry was read from, and the colour map for that part has to be in force.
int drawAlone(Run &r, PpmlShapeEntry *e, PpmlRelsData *rels, const char *styleName) {
  Drawingml_AutoShape *s = e->context;
  Edr_Obj group = nullptr;
  int err = createShapeGroup(r, &e->node, 1, &group);
  // Group, theme, style, handlers and page number are all set before the draw call, which gets
  // nothing but the context.
  if (err == 0) err = Drawingml_AutoShape_setEdrGroup(s, group);
  if (err == 0) err = addTheme(r, s);
  if (err == 0 && styleName != nullptr) err = Drawingml_AutoShape_setStyleId(s, styleName);
  if (err == 0) err = registerServiceHandlers(s, rels);
  if (err == 0) err = Drawingml_AutoShape_setPageNumber(s, r.ctx->pageNumber);
  if (err == 0) err = Drawingml_AutoShape_draw(&s, 1);
  // Gives up the handle only; the group stays in the page as one of its children.
  if (group != nullptr) Edr_Obj_releaseHandle(r.doc, group);
  return err;
}

// Tries one part as the source of the background. A return of 0 with done still false means that
// the part has none, and processBaseObjects goes on to the next part.
int processBackground(Run &r, PpmlPartData *part, PpmlRelsData *rels, bool *done) {
  PpmlContext *c = r.ctx;
  *done = false;
  int err = 0;
  // The part's own override comes first, then the layout's, then the master's map. A slide that
  // asks for the master's mapping therefore still gets the layout's override if there is one.
  if (part->colourMap != nullptr) {
    NodeMngr_Node *over = getOverrideClrMapNode(part->colourMap);
    if (over == nullptr) over = getOverrideClrMapNode(c->layout.colourMap);
    if (over == nullptr) over = c->master.colourMap;
    err = applyMap(r, over);
    // A map that cannot be applied is replaced by the master's. Running out of memory is passed on
    // at once, since a second try would not help.
    if (err != 0 && err != Error_OutOfMemory && c->master.colourMap != nullptr) err = applyMap(r, c->master.colourMap);
    if (err != 0) return err;
  }
  Drawingml_AutoShape *bg = nullptr;
  for (int i = 0; i < part->entryCount && bg == nullptr; i++)
    if (isBackground(part->entries[i].node)) bg = part->entries[i].context;
  if (bg == nullptr) return 0;
  if (part->ooxml == nullptr || part->sheet == nullptr || c->page == nullptr) return Presentationml_Err_MissingArgument;
  // The background element has no outline of its own. A rectangle the size of the slide is built
  // from elements as if it had been read, and drawn together with the background's context.
  Drawingml_AutoShape *rect = nullptr;
  if (!Drawingml_AutoShape_createContext(&rect, c->ooxml, r.emptyPrefixes, part, c->page, c->theme))
    return Error_OutOfMemory;
  char cx[24], cy[24];
  // The size is printed with %d, so a value outside the range of an int is written as 0. The
  // default width gives "9144000"; 24 bytes hold any int.
  Pal_sprintf(cx, "%d", (int)(c->slideWidth > INT32_MAX || c->slideWidth < 0 ? 0 : c->slideWidth));
  Pal_sprintf(cy, "%d", (int)(c->slideHeight > INT32_MAX || c->slideHeight < 0 ? 0 : c->slideHeight));
  const char *spAtts[] = {"xmlns:p", PNs, "xmlns:a", ANs, nullptr};
  const char *none[] = {nullptr};
  const char *offAtts[] = {"x", "0", "y", "0", nullptr};
  const char *extAtts[] = {"cx", cx, "cy", cy, nullptr};
  const char *geomAtts[] = {"prst", "rect", nullptr};
  // Elements are opened and closed as a parser would report them, each end closing the innermost
  // open one. The order of these calls is thus the structure of the shape.
  err = Drawingml_AutoShape_addStartElement(rect, "p:sp", spAtts);
  if (err == 0) err = Drawingml_AutoShape_addStartElement(rect, "p:spPr", none);
  if (err == 0) err = Drawingml_AutoShape_addStartElement(rect, "a:xfrm", none);
  if (err == 0) err = Drawingml_AutoShape_addStartElement(rect, "a:off", offAtts);
  if (err == 0) err = Drawingml_AutoShape_addEndElement(rect);
  if (err == 0) err = Drawingml_AutoShape_addStartElement(rect, "a:ext", extAtts);
  if (err == 0) err = Drawingml_AutoShape_addEndElement(rect);
  if (err == 0) err = Drawingml_AutoShape_addEndElement(rect);
  if (err == 0) err = Drawingml_AutoShape_addStartElement(rect, "a:prstGeom", geomAtts);
  // Closes a:prstGeom, p:spPr and p:sp, which leaves nothing open.
  for (int i = 0; i < 3 && err == 0; i++) err = Drawingml_AutoShape_addEndElement(rect);
  if (err == 0 && !Drawingml_AutoShape_setDataComplete(rect)) err = Ppml_Err_NotWellFormed;
  // The background goes straight into the page and not into a group of its own, unlike the shapes,
  // which createShapeGroup wraps.
  if (err == 0) err = Drawingml_AutoShape_setEdrGroup(bg, c->page);
  if (err == 0) err = addTheme(r, bg);
  if (err == 0) err = registerServiceHandlers(rect, rels);
  if (err == 0) err = registerServiceHandlers(bg, rels);
  if (err == 0) err = Drawingml_AutoShape_setPageNumber(rect, c->pageNumber);
  if (err == 0) {
    // The order matters: the rectangle supplies the shape and the background's context follows, as
    // the later entries of a list override the earlier ones.
    Drawingml_AutoShape *pair[2] = {rect, bg};
    err = Drawingml_AutoShape_draw(pair, 2);
  }
  // The rectangle was made here and is destroyed on success and failure; the background's context
  // still belongs to the part.
  Drawingml_AutoShape_destroyContext(&rect);
  if (err == 0) *done = true;
  return err;
}

// The first placeholder of part whose attribute equals that of ph ("ctrTitle"
// also matching "title"). Without the attribute on ph nothing changes;
// otherwise no match clears the outputs.
void matchPlaceHolder(NodeMngr_Node *ph, PpmlPartData *part, const char *attribute, PpmlShapeEntry **entry,
                      NodeMngr_Node **matchedPh) {
  const char *value = attr(ph, attribute);
  // Because nothing is cleared here, a caller can try a second attribute without losing what it
  // has.
  if (value == nullptr) return;
  *entry = nullptr;
  *matchedPh = nullptr;
  for (int i = 0; i < part->entryCount; i++) {
    NodeMngr_Node *other = placeholderOf(part->entries[i].node);
    const char *v = attr(other, attribute);
    if (v == nullptr) continue;
    // The title exception works one way: a "ctrTitle" looked for is met by a "title", but a
    // "title" looked for is not met by a "ctrTitle".
    if (same(v, value) || (same(value, "ctrTitle") && same(v, "title"))) {
      *entry = &part->entries[i];
      *matchedPh = other;
      return;
    }
  }
}

// Decides which shapes of a master or layout appear on the slide as they are. Backgrounds are left
// to processBackground. Of the rest, pictures, user-drawn shapes and whatever is no placeholder
// are shown; other placeholders serve only as patterns for the slide's own shapes.
bool showsOnSlide(NodeMngr_Node *node, bool layout) {
  if (isBackground(node)) return false;
  NodeMngr_Node *ph = placeholderOf(node);
  // The layout's date, slide number and footer are refused before the last test, so marking them
  // as user drawn does not bring them back. On a master the same mark is enough.
  if (layout && ph != nullptr) {
    const char *type = attr(ph, "type");
    if (same(type, "dt") || same(type, "sldNum") || same(type, "ftr")) return false;
  }
  return isUserDrawnShape(node) || node->tagId == tags().pic || ph == nullptr;
}

// Stores the XML of node as the kept property name of object.
int keep(Run &r, Edr_Obj object, const char *name, NodeMngr_Node *node) {
  // A missing element is no error; the object then simply has no such property.
  if (node == nullptr) return 0;
  // The position in this table is the namespace slot: a in slot 4, r in slot 9 and p in slot 11.
  // Entries must not be moved, or the stored XML would carry the wrong prefixes.
  static const char *const names[Ooxml_Slot_Count] = {nullptr, nullptr, nullptr, nullptr, "a", nullptr, nullptr,
                                                      nullptr, nullptr, "r", nullptr, "p"};
  char *prefixes[Ooxml_Slot_Count];
  memcpy(prefixes, names, sizeof prefixes);
  uint16_t *xml = nullptr, *key = ustrdupchar(name);
  int err = key == nullptr ? Error_OutOfMemory : Ppml_Save_Xml_toString(node, &xml, r.ctx->ooxml, prefixes);
  if (err == 0) err = Edr_Obj_setW3CPropertyString(r.doc, object, key, xml);
  Pal_Mem_free(xml);
  Pal_Mem_free(key);
  return err;
}

// Two group types count as text here. markTextShape accepts one more, the type named after the
// shape's own id.
bool isTextShape(Run &r, Edr_Obj o) {
  return Edr_getObjectType(o) == Edr_ObjectType_Group &&
         (Ppml_Dom_groupTypeIs(r.doc, o, "title") || Ppml_Dom_groupTypeIs(r.doc, o, "body"));
}

// The next sibling of o (claimed), releasing o.
Edr_Obj nextClaimed(Edr *doc, Edr_Obj o) {
  Edr_Obj next = nullptr;
  // A failed lookup ends the walk in the same way as the last sibling does.
  if (Edr_Obj_getNextSibling(doc, o, &next) != 0) next = nullptr;
  Edr_Obj_releaseHandle(doc, o);
  return next;
}

// Starts a walk that nextClaimed continues, with one handle held at a time. A loop body must use
// continue and not break: leaving early would keep the current handle claimed.
Edr_Obj firstClaimed(Edr *doc, Edr_Obj group) {
  Edr_Obj first = nullptr;
  if (Edr_Obj_getFirstChild(doc, group, &first) != 0) first = nullptr;
  return first;
}

// source is the a:p element that para was drawn from. Its paragraph properties and end properties
// go on the paragraph, and each run's properties go on the span drawn from that run.
int keepParagraph(Run &r, Edr_Obj para, NodeMngr_Node *source) {
  const OoxmlTagId pPr = Drml_A("pPr"), rPr = Drml_A("rPr"), end = Drml_A("endParaRPr");
  int err = keep(r, para, "pPr", child(source, pPr));
  if (err == 0) err = keep(r, para, "endParaRPr", child(source, end));
  // Runs name the child of the paragraph they were read from.
  for (Edr_Obj span = firstClaimed(r.doc, para); span != nullptr; span = nextClaimed(r.doc, span)) {
    // After an error the loop still runs to its end, doing nothing but releasing the handles.
    if (err != 0 || Edr_getObjectType(span) != Edr_ObjectType_Group) continue;
    uint16_t *src = nullptr;
    err = Ppml_getW3CProperty(r.doc, span, "src", &src);
    // Stays -1 when the span names no source, and the span is then skipped.
    int index = -1;
    if (err == 0 && src != nullptr) {
      index = 0;
      // "12" becomes 1 and then 12. Reading stops at the first character that is no digit, and
      // once the value reaches 1000000, so the multiplication cannot overflow an int.
      for (const uint16_t *d = src; *d >= '0' && *d <= '9' && index < 1000000; d++) index = index * 10 + (*d - '0');
    }
    Pal_Mem_free(src);
    // The index comes from a stored text, so it is checked against the children before use.
    if (err == 0 && index >= 0 && index < source->childCount) err = keep(r, span, "rPr", child(source->children[index], rPr));
  }
  if (err == 0) err = Ppml_Edit_attachParaPrivData(r.doc, para);
  return err;
}

// Marks the text shape drawn for a slide placeholder (among the page's
// children from index `from`) with its shape id, and keeps its paragraphs'
// and runs' source properties so that a save writes them back. A shape
// with a list style of its own has its text group named after its id.
int markTextShape(Run &r, int from, NodeMngr_Node *node) {
  PpmlContext *c = r.ctx;
  const char *id = attr(child(child(node, tags().nvSpPr), Drml_P("cNvPr")), "id");
  NodeMngr_Node *body = child(node, tags().txBody);
  // Without an id or a text body there is nothing to mark, and a document loaded on demand is left
  // unmarked; none of these is an error.
  if (id == nullptr || body == nullptr || Edr_getOnDemandLoading(r.doc)) return 0;
  // The shape's id as a dictionary entry. It stays 0 when the id was never added, in which case no
  // group can have it as its type and the test on own is switched off.
  int32_t own = 0;
  if (Edr_Dict_findCharString(r.doc, id, &own) != 0) own = 0;
  auto isText = [&](Edr_Obj o) {
    return isTextShape(r, o) || (own != 0 && Edr_getObjectType(o) == Edr_ObjectType_Group && Edr_getGroupData(o)->type == own);
  };
  Edr_Obj text = nullptr;
  int index = 0;
  // The walk goes on after the text has been found, so that each handle is released by
  // nextClaimed.
  for (Edr_Obj o = firstClaimed(r.doc, c->page); o != nullptr; o = nextClaimed(r.doc, o), index++) {
    // from is the number of children the page had before this shape was drawn. With from at 3 the
    // children 0 to 2 belong to earlier shapes, whose text must not be taken for this one's.
    if (text != nullptr || index < from) continue;
    if (isText(o)) {
      // The walk is about to release o, so text needs a claim of its own. It is given back at the
      // end of the function.
      Edr_Obj_claimHandle(r.doc, o, &text);
      continue;
    }
    if (Edr_getObjectType(o) != Edr_ObjectType_Group) continue;
    // The drawing sits inside the group made by createShapeGroup, so the text is looked for one
    // level further down as well.
    for (Edr_Obj k = firstClaimed(r.doc, o); k != nullptr; k = nextClaimed(r.doc, k))
      if (text == nullptr && isText(k)) Edr_Obj_claimHandle(r.doc, k, &text);
  }
  if (text == nullptr) return 0;
  int err = Ppml_Edit_attachSpPrivData(r.doc, text, id);
  const OoxmlTagId p = Drml_A("p");
  // Pairs the paragraphs drawn with the a:p children in order. With the children a:bodyPr,
  // a:lstStyle, a:p, a:p the first paragraph takes child 2 and the second child 3. Paragraphs
  // beyond the last a:p are left without source properties.
  int k = 0;
  for (Edr_Obj para = firstClaimed(r.doc, text); para != nullptr; para = nextClaimed(r.doc, para)) {
    if (err != 0) continue;
    while (k < body->childCount && body->children[k]->tagId != p) k++;
    if (k >= body->childCount) continue;
    err = keepParagraph(r, para, body->children[k++]);
  }
  Edr_Obj_releaseHandle(r.doc, text);
  return err;
}

// Draws a slide placeholder from up to three contexts, the master's, the layout's and its own, all
// in one group. The matching runs from slide to layout and from there to master, while the list is
// built the other way round so that the slide's values come last. Afterwards the text drawn is
// marked for saving.
int drawPlaceholder(Run &r, PpmlShapeEntry *e, NodeMngr_Node *ph) {
  PpmlContext *c = r.ctx;
  const char *type = attr(ph, "type");
  // Reduces the type to the name of a text style: a missing type and "subTitle" use the body
  // style, "ctrTitle" the title style, and any other type, such as "dt", its own name.
  const char *style = type == nullptr                                     ? "body"
                      : same(type, "ctrTitle") || same(type, "title")     ? "title"
                      : same(type, "subTitle") || same(type, "body")      ? "body"
                                                                          : type;
  PpmlShapeEntry *layoutEntry = nullptr, *masterEntry = nullptr;
  NodeMngr_Node *layoutPh = nullptr, *masterPh = nullptr;
  // The master is searched with the layout's placeholder where one matched. A slide's placeholder
  // may carry nothing but an index, and then only the layout knows the type.
  NodeMngr_Node *forMaster = ph;
  bool withLayout = c->layout.partName != nullptr;
  if (withLayout) {
    matchPlaceHolder(ph, &c->layout, "idx", &layoutEntry, &layoutPh);
    // The type is tried only when the index has found nothing.
    if (layoutEntry == nullptr) matchPlaceHolder(ph, &c->layout, "type", &layoutEntry, &layoutPh);
    if (layoutPh != nullptr) forMaster = layoutPh;
    matchPlaceHolder(forMaster, &c->master, "type", &masterEntry, &masterPh);
    // Where the type is missing or unknown to the master, its body placeholder stands in.
    for (int i = 0; masterEntry == nullptr && i < c->master.entryCount; i++)
      if (same(attr(placeholderOf(c->master.entries[i].node), "type"), "body")) masterEntry = &c->master.entries[i];
  }
  // Three places are enough: the master's context or the fallback takes the first, the layout's
  // the second if there is one, and the slide's own the last.
  Drawingml_AutoShape *list[3];
  int count = 0;
  Drawingml_AutoShape *fallback = nullptr;
  NodeMngr_Node *nodes[3];
  int nodeCount = 0;
  // The same order as in list. createShapeGroup lets later nodes override earlier ones, so the
  // slide's own element has to be last.
  if (masterEntry != nullptr) nodes[nodeCount++] = masterEntry->node;
  if (layoutEntry != nullptr) nodes[nodeCount++] = layoutEntry->node;
  nodes[nodeCount++] = e->node;
  // Counted before the group is made, so the new group gets exactly this index and markTextShape
  // starts its search there.
  int before = 0;
  for (Edr_Obj o = Edr_getFirstObjectInGroup(c->page); o != nullptr; o = Edr_getNextObjectInGroup(o)) before++;
  Edr_Obj group = nullptr;
  int err = createShapeGroup(r, nodes, nodeCount, &group);
  if (err != 0) return err;
  if (masterEntry != nullptr) {
    Drawingml_AutoShape *m = masterEntry->context;
    err = Drawingml_AutoShape_setStyleId(m, r.masterStyle.s);
    if (err == 0) err = addTheme(r, m);
    if (err == 0) err = Drawingml_AutoShape_setEdrGroup(m, group);
    if (err == 0) err = Drawingml_AutoShape_setPageNumber(m, c->pageNumber);
    if (err == 0) err = registerServiceHandlers(m, &r.relsSlide);
    list[count++] = m;
  } else {
    // With no master shape to inherit from, a default shape takes the first place in the list. It
    // belongs to this function and is destroyed at the end.
    err = Drawingml_AutoShape_createDefaultShape(&fallback, c->ooxml, r.emptyPrefixes, &c->slide, group);
    if (err == 0) err = Drawingml_AutoShape_setStyleId(fallback, r.masterStyle.s);
    if (err == 0) err = Drawingml_AutoShape_setPageNumber(fallback, c->pageNumber);
    if (err == 0) err = registerServiceHandlers(fallback, &r.relsSlide);
    if (err == 0) list[count++] = fallback;
  }
  if (err == 0 && layoutEntry != nullptr) {
    // Has to pick the key as layoutTextStyles does, the index before the type, to arrive at the
    // name under which the rules were stored. The placeholder was matched through one of the two,
    // so a key is expected.
    const char *key = attr(layoutPh, "idx");
    if (key == nullptr) key = attr(layoutPh, "type");
    Text name;
    name.add(r.layoutStyle.s).add("-").add(key);
    Drawingml_AutoShape *l = layoutEntry->context;
    if (key == nullptr) err = Ppml_Err_NotWellFormed;
    else if (name.failed) err = Error_OutOfMemory;
    if (err == 0) err = Drawingml_AutoShape_setStyleId(l, name.s);
    if (err == 0) err = addTheme(r, l);
    if (err == 0) err = Drawingml_AutoShape_setEdrGroup(l, group);
    if (err == 0) err = registerServiceHandlers(l, &r.relsSlide);
    if (err == 0) list[count++] = l;
  }
  // drawSlideObjects has already given this context its theme, so that step is missing here.
  Drawingml_AutoShape *own = e->context;
  if (err == 0) err = Drawingml_AutoShape_setStyleId(own, style);
  if (err == 0) err = Drawingml_AutoShape_setEdrGroup(own, group);
  if (err == 0) err = Drawingml_AutoShape_setPageNumber(own, c->pageNumber);
  if (err == 0) err = registerServiceHandlers(own, &r.relsSlide);
  if (err == 0) {
    list[count++] = own;
    // The drawing takes the page number of the first context.
    if (list[0]->page == 0) list[0]->page = c->pageNumber;
    err = Drawingml_AutoShape_draw(list, count);
    // The text group exists only after the draw, so the marking must follow it.
    if (err == 0) err = markTextShape(r, before, e->node);
  }
  Drawingml_AutoShape_destroyContext(&fallback);
  Edr_Obj_releaseHandle(r.doc, group);
  return err;
}

// Draws the slide's own shapes in the order in which they stand in the part. Each is added as the
// last child of the page, so that order is kept.
int drawSlideObjects(Run &r) {
  PpmlContext *c = r.ctx;
  int err = 0;
  // A slide that has no mapping element keeps the map in force, which is the one applied last for
  // the background or the layout.
  if (c->slide.colourMap != nullptr) {
    NodeMngr_Node *over = getOverrideClrMapNode(c->slide.colourMap);
    err = applyMap(r, over != nullptr ? over : c->master.colourMap);
  }
  for (int i = 0; i < c->slide.entryCount && err == 0; i++) {
    PpmlShapeEntry *e = &c->slide.entries[i];
    // processBackground has dealt with this entry.
    if (isBackground(e->node)) continue;
    err = addTheme(r, e->context);
    if (err != 0) break;
    NodeMngr_Node *ph = placeholderOf(e->node);
    err = ph == nullptr ? drawAlone(r, e, &r.relsSlide, r.masterStyle.s) : drawPlaceholder(r, e, ph);
  }
  return err;
}

// Fills the page in a fixed order: text styles, background, master shapes, layout shapes, then the
// slide's own. The styles come first because the shapes refer to them by name. As children are
// appended, the order is also that of the page's content.
int processBaseObjects(Run &r) {
  PpmlContext *c = r.ctx;
  Edr_Obj firstOwn = nullptr;
  int err = 0;
  bool withLayout = c->layout.partName != nullptr;
  if (withLayout) {
    // A layout cannot be used without its master, which supplies the colour map and the text
    // styles.
    if (c->master.partName == nullptr) return Ppml_Err_NotWellFormed;
    // The styles of each part are read under that part's map, so the two maps and the two readings
    // must keep alternating.
    err = applyMap(r, c->master.colourMap);
    if (err == 0) err = masterTextStyles(r);
    if (err == 0) err = applyLayoutMap(r);
    if (err == 0) err = layoutTextStyles(r);
  }
  bool done = false;
  // The nearest background wins: the slide's, else the layout's, else the master's. Each try uses
  // the relationships of its own part, for instance to find a background picture.
  if (err == 0) err = processBackground(r, &c->slide, &r.relsSlide, &done);
  if (err == 0 && !done && withLayout) err = processBackground(r, &c->layout, &r.relsLayout, &done);
  if (err == 0 && !done && withLayout) err = processBackground(r, &c->master, &r.relsMaster, &done);
  // The master's shapes can be hidden by the layout or by the slide. The layout's own shapes,
  // further down, depend on the slide's setting alone.
  if (err == 0 && withLayout && c->layoutShowMasterSp && c->slideShowMasterSp) {
    // The background may have put another map in force, so the master's is applied again for its
    // shapes.
    err = applyMap(r, c->master.colourMap);
    for (int i = 0; i < c->master.entryCount && err == 0; i++)
      if (showsOnSlide(c->master.entries[i].node, false))
        err = drawAlone(r, &c->master.entries[i], &r.relsMaster, r.masterStyle.s);
  }
  // Goes back to the layout's map after the master's shapes.
  if (err == 0 && withLayout) err = applyLayoutMap(r);
  if (err == 0 && withLayout && c->slideShowMasterSp) {
    for (int i = 0; i < c->layout.entryCount && err == 0; i++)
      if (showsOnSlide(c->layout.entries[i].node, true))
        err = drawAlone(r, &c->layout.entries[i], &r.relsLayout, r.masterStyle.s);
  }
  // What the slide inherits is not found by a search.
  for (Edr_Obj o = Edr_getFirstObjectInGroup(c->page); err == 0 && o != nullptr; o = Edr_getNextObjectInGroup(o))
    Edr_Obj_excludeFromSearch(r.doc, o);
  (void)firstOwn;
  // Has to come after the loop above, which excludes all that is on the page at that moment; the
  // slide's own objects are added later and can still be found.
  if (err == 0) err = drawSlideObjects(r);
  return err;
}

int readTheme(Run &r) {
  PpmlContext *c = r.ctx;
  // Slides whose masters use the same theme part keep the theme already loaded. This also covers a
  // master that names no theme.
  if (c->themeName == nullptr || same(c->themeName, c->themePart)) return 0;
  // The old content is dropped but the record is used again, so the theme's address does not
  // change from one theme to the next.
  if (c->theme != nullptr) Drawingml_Theme_finalise(c->theme);
  Pal_Mem_free(c->themePart);
  // Cleared before the new theme is read: should the reading fail, no name is left that could pass
  // for a loaded theme.
  c->themePart = nullptr;
  if (c->theme == nullptr) c->theme = (Drawingml_Theme *)Pal_Mem_calloc(1, sizeof(Drawingml_Theme));
  if (c->theme == nullptr) return Error_OutOfMemory;
  uint16_t *name = ustrdupchar(c->themeName);
  if (name == nullptr) return Error_OutOfMemory;
  int err = Drawingml_Theme_initialise(c->theme, c->ooxml, name) ? 0 : Ppml_Err_BadData;
  Pal_Mem_free(name);
  if (err == 0) err = Drawingml_Theme_parse(c->theme);
  // The theme is removed altogether after a failure, so that finalisePpmlContext does not finalise
  // it a second time.
  if (err != 0) {
    Drawingml_Theme_finalise(c->theme);
    Pal_Mem_free(c->theme);
    c->theme = nullptr;
    return err;
  }
  size_t n = strlen(c->themeName) + 1;
  c->themePart = (char *)Pal_Mem_malloc(n);
  if (c->themePart == nullptr) return Error_OutOfMemory;
  memcpy(c->themePart, c->themeName, n);
  // The default text style depends on the theme: its rules are made for
  // each theme the presentation's masters use.
  NodeMngr_Node *def = child(c->presentation.parser.manager.first, tags().defaultTextStyle);
  // No style names and weight 1: these rules are selected by the level alone.
  return processTextStyles(r, def, nullptr, 1, Drawingml_Source_DefaultText);
}

// The page's attribute rule: the theme's palette and first font.
int pageRule(Run &r) {
  PpmlContext *c = r.ctx;
  if (c->theme == nullptr) return 0;
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_create(&rule);
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  // A palette that cannot be set up is left out and is not reported as an error.
  if (err == 0 && Drawingml_Theme_setupPalette(c->theme, &p) == 0) {
    err = Edr_StyleRule_addProperty(rule, &p);
    Edr_Style_destroyProperty(&p);
  }
  // The font is optional as well: the theme must have a first font entry, and that entry a Latin
  // name.
  if (err == 0 && c->theme->fontCount > 0 && c->theme->fonts[0].latin != nullptr) {
    uint16_t *family = ustrdupchar(c->theme->fonts[0].latin);
    if (family == nullptr) err = Error_OutOfMemory;
    else {
      Edr_Style_Property f;
      Edr_Style_clearProperty(&f);
      Edr_Style_setPropertyString(&f, Edr_StyleP_FontFamily, family, (int32_t)ustrlen(family));
      err = Edr_StyleRule_addProperty(rule, &f);
      Edr_Style_destroyProperty(&f);
    }
  }
  if (err == 0) {
    err = Edr_Obj_setGroupAttrStyleRule(r.doc, c->page, rule); // taken
    rule = nullptr;
  }
  Edr_StyleRule_destroy(rule);
  return err;
}

// Reads and draws one slide: makes the page, parses the slide and whichever of its layout and
// master are not loaded yet, builds the style names, then loads the theme and draws. The slide's
// data is replaced each time, while layout and master stay in the context for the next slide.
int readSlide(Run &r, int index, const char *slidePart) {
  PpmlContext *c = r.ctx;
  Edr_Obj page = nullptr;
  int err = Ppml_Edr_createPage(c, &page);
  if (err != 0) return err;
  c->page = page;
  // Page numbers start at 1, so the slide at index 0 is page 1.
  c->pageNumber = index + 1;
  err = Ppml_Edit_attachSldPrivData(r.doc, page, c->slides[index].id, c->slides[index].relId, slidePart);
  if (err == 0) {
    Ppml_Slide_destroyData(c);
    err = Ppml_PartsMain_parse(c, slidePart, Ppml_Kind_Slide);
  }
  // Parts kept from earlier slides draw into this page.
  c->layout.page = c->master.page = page;
  if (err == 0 && c->layoutName == nullptr) {
    // No layout: the slide is read without layout and master shapes.
    Ppml_SlideLayout_destroyData(c);
    Ppml_SlideMaster_destroyData(c);
  } else if (err == 0) {
    // The part name decides whether the loaded layout can be used again. Three slides in a row on
    // slideLayout2 parse it once; a change to another layout and back parses it again.
    if (!same(c->layoutName, c->layout.partName)) {
      Ppml_SlideLayout_destroyData(c);
      err = Ppml_PartsMain_parse(c, c->layoutName, Ppml_Kind_Layout);
    }
    // A layout that leads to no master ends the reading with an error, unlike a slide that has no
    // layout.
    if (err == 0 && c->masterName == nullptr) err = Ppml_Err_NotWellFormed;
    if (err == 0 && !same(c->masterName, c->master.partName)) {
      Ppml_SlideMaster_destroyData(c);
      err = Ppml_PartsMain_parse(c, c->masterName, Ppml_Kind_Master);
    }
  }
  // The buffers are kept and only emptied. The zero must be written as well, because partBase adds
  // nothing for a null name, and the name of the previous slide's master would otherwise still be
  // read.
  r.masterBase.n = r.layoutBase.n = r.masterStyle.n = r.layoutStyle.n = 0;
  if (r.masterBase.s != nullptr) r.masterBase.s[0] = 0;
  if (r.layoutBase.s != nullptr) r.layoutBase.s[0] = 0;
  if (r.masterStyle.s != nullptr) r.masterStyle.s[0] = 0;
  if (r.layoutStyle.s != nullptr) r.layoutStyle.s[0] = 0;
  partBase(c->master.partName, r.masterBase);
  partBase(c->layout.partName, r.layoutBase);
  r.masterStyle.add(".").add(r.masterBase.s);
  r.layoutStyle.add(".").add(r.layoutBase.s);
  if (r.masterBase.failed || r.layoutBase.failed || r.masterStyle.failed || r.layoutStyle.failed) err = Error_OutOfMemory;
  if (err == 0) {
    // Names the page's style after both parts, for example "slideMaster1 slideLayout2". Without a
    // layout no text is added, id stays 0 and the page gets no group style.
    Text name;
    if (r.masterBase.n > 0) name.add(r.masterBase.s);
    if (r.masterBase.n > 0 && r.layoutBase.n > 0) name.add(" ");
    if (r.layoutBase.n > 0) name.add(r.layoutBase.s);
    int32_t id = 0;
    if (name.failed) err = Error_OutOfMemory;
    else if (name.s != nullptr) err = Edr_Dict_addCharString(r.doc, name.s, &id);
    if (err == 0 && id != 0) err = Edr_Obj_setGroupStyle(r.doc, page, id);
  }
  // The theme must be loaded first: the page's rule takes palette and font from it, and the text
  // styles and shapes use its colours.
  if (err == 0) err = readTheme(r);
  if (err == 0) err = pageRule(r);
  if (err == 0) err = processBaseObjects(r);
  Edr_Obj_releaseHandle(r.doc, page);
  // The handle has just been released, so no pointer to the page may stay behind in the context or
  // the parts.
  c->page = nullptr;
  c->slide.page = c->layout.page = c->master.page = nullptr;
  return err;
}

// Frees what the context owns and the context itself; the document and the Ooxml context are left
// alone. It is also used on a context filled only in part, after a failed search for the main
// part.
void finalisePpmlContext(PpmlContext *c) {
  Ppml_Slide_destroyData(c);
  Ppml_SlideLayout_destroyData(c);
  Ppml_SlideMaster_destroyData(c);
  Ppml_Presentation_destroyData(c);
  OpcUtil_releaseOpcContextData(&c->presentationRels);
  if (c->theme != nullptr) Drawingml_Theme_finalise(c->theme);
  Pal_Mem_free(c->theme);
  Pal_Mem_free(c->themePart);
  Pal_Mem_free(c->mainPart);
  // Gives up the context's own reference. The document was given one of its own in
  // Ppml_Edr_initStyleSheet.
  Edr_StyleSheet_destroy(c->sheet);
  Pal_Mem_free(c);
}

} // namespace

// Sets up what all pages share: the string dictionary, the type of the page groups and a sheet
// whose first rule gives pages their size, font and white background. The slide size must be known
// by now, and Ppml_Edr_createPage needs the type made here.
int Ppml_Edr_initStyleSheet(PpmlContext *ctx) {
  if (ctx == nullptr || ctx->ooxml == nullptr || ctx->ooxml->document == nullptr) return Presentationml_Err_MissingArgument;
  Edr *doc = ctx->ooxml->document;
  // An existing dictionary is kept. A new one still belongs to this function if the document does
  // not accept it, and is destroyed here.
  if (!Edr_hasStringDictionary(doc)) {
    Ustrdict *dictionary = Ustrdict_create(nullptr);
    if (dictionary == nullptr) return Error_OutOfMemory;
    int err = Edr_setStringDictionary(doc, dictionary);
    if (err != 0) {
      Ustrdict_destroy(dictionary);
      return err;
    }
  }
  int err = Edr_Dict_addCharString(doc, "section", &ctx->sectionType);
  Edr_StyleRule *rule = nullptr;
  if (err == 0) err = Edr_StyleRule_create(&rule);
  if (err == 0) err = Edr_StyleRule_setTypeSelector(rule, ctx->sectionType);
  Edr_Style_Property p;
  const int64_t size[2] = {ctx->slideWidth, ctx->slideHeight};
  const int32_t types[2] = {Edr_StyleP_Width, Edr_StyleP_Height};
  for (int i = 0; i < 2 && err == 0; i++) {
    // Turns 914400ths of an inch into 16.16 inches, rounding by adding half the divisor. A width
    // of 9144000 gives 655360, ten inches, and a height of 6858000 gives 491520, seven and a half.
    // The result is held between 0 and INT32_MAX.
    int64_t v = (size[i] * 65536 + 457200) / 914400;
    Edr_Style_clearProperty(&p);
    Edr_Style_setPropertyLength(&p, types[i], (int32_t)(v > INT32_MAX ? INT32_MAX : v < 0 ? 0 : v));
    err = Edr_StyleRule_addProperty(rule, &p);
  }
  if (err == 0) {
    Edr_Style_clearProperty(&p);
    Edr_Style_setPropertyLength(&p, Edr_StyleP_FontSize, 0x4000);
    err = Edr_StyleRule_addProperty(rule, &p);
  }
  if (err == 0) {
    uint16_t *family = ustrdupchar("monospace");
    if (family == nullptr) err = Error_OutOfMemory;
    else {
      Edr_Style_clearProperty(&p);
      Edr_Style_setPropertyString(&p, Edr_StyleP_FontFamily, family, (int32_t)ustrlen(family));
      err = Edr_StyleRule_addProperty(rule, &p);
      Edr_Style_destroyProperty(&p);
    }
  }
  if (err == 0) {
    const uint8_t white[4] = {255, 255, 255, 255};
    Edr_Style_clearProperty(&p);
    Edr_Style_setPropertyColor(&p, Edr_StyleP_BackgroundColor, white);
    err = Edr_StyleRule_addProperty(rule, &p);
  }
  Edr_StyleSheet *sheet = nullptr;
  if (err == 0) err = Edr_StyleSheet_create(ctx->ooxml->context, 2, &sheet);
  if (err == 0) err = Edr_StyleSheet_addRule(sheet, &rule);
  Edr_StyleRule_destroy(rule);
  if (err == 0) {
    // Two references are needed, one for the context and one for the document, which uses up its
    // own even when the call fails.
    Edr_StyleSheet_createReference(sheet);
    ctx->sheet = sheet;
    err = Edr_addStyleSheetOnly(doc, sheet); // takes one reference, also on failure
  } else {
    Edr_StyleSheet_destroy(sheet);
  }
  // The parts borrow the context's pointer without a reference of their own. After a failure
  // before the sheet was stored they are given null.
  ctx->presentation.sheet = ctx->slide.sheet = ctx->layout.sheet = ctx->master.sheet = ctx->sheet;
  return err;
}

// Adds a page as the last child of the group held in translationData, so pages follow the order of
// the calls. The section type makes the rule from Ppml_Edr_initStyleSheet apply. The caller has to
// release the page's handle.
int Ppml_Edr_createPage(PpmlContext *ctx, Edr_Obj *page) {
  if (page == nullptr) return Presentationml_Err_MissingArgument;
  *page = nullptr;
  if (ctx == nullptr || ctx->ooxml == nullptr || ctx->ooxml->translationData == nullptr)
    return Presentationml_Err_MissingArgument;
  return Edr_Primitive_group(ctx->ooxml->document, (Edr_Obj)ctx->ooxml->translationData, Edr_InsertPosition_LastChild,
                             ctx->sectionType, page);
}

// Must be called before the translation whose reads are to be counted, since the record is looked
// up when that starts.
int Ppml_Test_countReads(Kelda_Context *ctx) {
  Ppml_Seams *seams = Ppml_makeSeams(ctx);
  if (seams == nullptr) return Error_OutOfMemory;
  seams->countReads = 1;
  return 0;
}

// Without a record on the engine both counts are 0. Either pointer may be null if that count is
// not wanted.
void Ppml_Test_lastReadCounts(Kelda_Context *ctx, int *layoutReads, int *masterReads) {
  const Ppml_Seams *seams = Ppml_seams(ctx);
  if (layoutReads != nullptr) *layoutReads = seams != nullptr ? seams->lastLayoutReads : 0;
  if (masterReads != nullptr) *masterReads = seams != nullptr ? seams->lastMasterReads : 0;
}

// Reads a whole presentation into the document: finds the main part, parses it for the slide list,
// sets up the style sheet and reads the slides one after another. The context made here lives for
// this call only and is freed before the return.
int Presentationml_Indirect_translateDoc(Ooxml_Context *ooxml) {
  if (ooxml == nullptr || ooxml->document == nullptr || ooxml->package == nullptr) return Error_MissingArgument;
  Edr *doc = ooxml->document;
  int err = Edr_Class_set(doc, 4);
  if (err == 0) err = Edr_setDocType(doc, 311);
  if (err != 0) return err;
  PpmlContext *c = (PpmlContext *)Pal_Mem_calloc(1, sizeof *c);
  if (c == nullptr) return Error_OutOfMemory;
  c->ooxml = ooxml;
  // Master shapes are shown unless a part says otherwise.
  c->slideShowMasterSp = c->layoutShowMasterSp = 1;
  // The size used until the presentation states its own: 10 by 7.5 inches.
  c->slideWidth = 9144000, c->slideHeight = 6858000;
  c->presentation.ooxml = c->slide.ooxml = c->layout.ooxml = c->master.ooxml = ooxml;
  Run r;
  // The Text members set themselves up; this array does not and would otherwise hold undefined
  // pointers.
  memset(r.emptyPrefixes, 0, sizeof r.emptyPrefixes);
  r.ctx = c, r.doc = doc;
  r.relsSlide = {ooxml, &c->slide}, r.relsLayout = {ooxml, &c->layout}, r.relsMaster = {ooxml, &c->master};
  Ppml_Seams *seams = Ppml_seams(ooxml->context);
  // A record made for another seam does not ask for counts. Treating it as absent here leaves a
  // single null test for the rest of the function.
  if (seams != nullptr && !seams->countReads) seams = nullptr;
  // Cleared at the start so that a translation that ends early does not show the counts of the one
  // before.
  if (seams != nullptr) seams->lastLayoutReads = seams->lastMasterReads = 0;
  err = Ooxml_Opc_getMainTargetName(ooxml->package, &c->mainPart);
  // Lack of memory is reported as such; other failures to find the main part become
  // Ppml_Err_NoMainPart below.
  if (err == Error_OutOfMemory) {
    finalisePpmlContext(c);
    return err;
  }
  if (err != 0 || c->mainPart == nullptr) err = Ppml_Err_NoMainPart;
  uint16_t *type = nullptr;
  if (err == 0 && (Opc_getContentType(ooxml->package, c->mainPart, &type) != 0 || type == nullptr))
    err = Ppml_Err_NoContentType;
  int kind = Ppml_PartsUtil_getContentType(type);
  Pal_Mem_free(type);
  char *main8 = nullptr;
  if (err == 0) {
    size_t n = ustrlen(c->mainPart);
    main8 = (char *)Pal_Mem_malloc(n + 1);
    if (main8 == nullptr) err = Error_OutOfMemory;
    // Narrows the name to 8 bits, with '?' for what is not ASCII. The loop includes index n, so
    // the terminating zero is copied too.
    for (size_t i = 0; main8 != nullptr && i <= n; i++) main8[i] = c->mainPart[i] < 0x80 ? (char)c->mainPart[i] : '?';
  }
  // The slides are named by relationship ids of the presentation part, so its relationships are
  // loaded before the slide loop needs them.
  if (err == 0) err = OpcUtil_initialiseContext(ooxml, main8, &c->presentationRels);
  if (err == 0) err = Ppml_PartsMain_parse(c, main8, kind);
  Pal_Mem_free(main8);
  // A presentation without slides is read with success, but gets no style sheet, pages or editing
  // callbacks.
  if (err == 0 && c->slideCount > 0) {
    if (Edr_getOnDemandLoading(doc)) Edr_setAgentContext(doc, doc);
    err = Ppml_Edr_initStyleSheet(c);
    for (int i = 0; i < c->slideCount && err == 0; i++) {
      // Asked before each slide, so a long presentation can be given up between two slides.
      err = Pal_Thread_testShutdown(ooxml->context);
      if (err != 0) break;
      if (OpcUtil_getRelByRid(c->slides[i].relId, &c->presentationRels) != 0 || c->presentationRels.count == 0 ||
          c->presentationRels.selection[0].target == nullptr)
        break; // the slides from here on are left out
      // The slide's name is copied, so that it does not depend on the selection left by the last
      // lookup while the slide is being read.
      size_t n = strlen(c->presentationRels.selection[0].target) + 1;
      char *part = (char *)Pal_Mem_malloc(n);
      if (part == nullptr) {
        err = Error_OutOfMemory;
        break;
      }
      memcpy(part, c->presentationRels.selection[0].target, n);
      err = readSlide(r, i, part);
      Pal_Mem_free(part);
    }
    // The editing callbacks are installed only when the slide loop has ended without an error.
    if (err == 0) err = Ppml_Edit_installCallbacks(doc);
  }
  // The counts have to be taken over before the context that holds them is freed. This happens
  // after a failure as well.
  if (seams != nullptr) seams->lastLayoutReads = c->layoutReads, seams->lastMasterReads = c->masterReads;
  finalisePpmlContext(c);
  return err;
}

// Both arguments are ignored: the slides are read by Presentationml_Indirect_translateDoc, not
// page by page.
int Presentationml_Indirect_translatePage(void *, int) { return 9; }

// Nothing is left to clean up, since the translation frees its own context before it returns.
void Presentationml_Indirect_cleanupContext(void *) {}
