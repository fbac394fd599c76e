// Drawing contexts and their emission; see drawingml_autoshape.h.
#include "libraries/drawingml/drawingml_autoshape.h"

#include <string.h>

#include "libraries/drawingml/drawingml.h"
#include "libraries/drawingml/drawingml_chart.h"
#include "libraries/drawingml/drawingml_escher.h"
#include "libraries/drawingml/drawingml_table.h"
#include "libraries/drawingml/drawingml_tags.h"
#include "libraries/drawingml/drawingml_text.h"
#include "libraries/drawingml/drawingml_theme.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/print/pal_scan.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/containers/autoarray.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Collects the markup of one shape, group or graphic frame as a node tree and later turns it into
// document objects. A reader creates a context, feeds it start, text and end events, marks it
// complete and passes an array of contexts to the draw call. That call looks for a group or locked
// canvas, then a frame, a chart and a table, and otherwise merges the contexts into a single
// shape. Groups and single shapes are first built as records in an Escher drawing and then emitted
// into the first context's target. Frames, charts and tables go to the target of the context that
// holds them.
const Drawingml_Tags *T() { return Drawingml_tags(); }

bool isGroupTag(OoxmlTagId tag) {
  const OoxmlTagId tags[] = {T()->A_grpSp, T()->P_grpSp, T()->XDR_grpSp};
  return Drawingml_isOneOf(tag, tags, 3);
}

bool isFrameTag(OoxmlTagId tag) {
  const OoxmlTagId tags[] = {T()->A_graphicFrame, T()->P_graphicFrame, T()->XDR_graphicFrame};
  return Drawingml_isOneOf(tag, tags, 3);
}

// Connectors and pictures count as shapes, so groupWalk gives them a record and the same property
// pass as an sp. The number passed must equal the length of the array, here 10.
bool isShapeTag(OoxmlTagId tag) {
  const OoxmlTagId tags[] = {T()->A_sp,  T()->P_sp,  T()->XDR_sp,  T()->A_cxnSp,  T()->P_cxnSp,
                             T()->XDR_cxnSp, T()->A_pic, T()->P_pic, T()->XDR_pic, T()->PIC_pic};
  return Drawingml_isOneOf(tag, tags, 10);
}

// Null for a null context and also for one that has no nodes yet, so callers test the result
// before they read its tag.
NodeMngr_Node *root(Drawingml_AutoShape *c) { return c != nullptr ? c->parser.manager.first : nullptr; }

// The locked canvas standing for a context whose root is a:graphic.
NodeMngr_Node *lockedCanvas(Drawingml_AutoShape *c) {
  NodeMngr_Node *r = root(c);
  if (r == nullptr || r->tagId != T()->A_graphic) return nullptr;
  return Drawingml_child(Drawingml_child(r, T()->A_graphicData), T()->LC_lockedCanvas);
}

// The first node with the tag in document order from node, or null.
NodeMngr_Node *findInDom(NodeMngr_Node *from, OoxmlTagId tag) {
  for (NodeMngr_Node *n = from; n != nullptr; n = n->next)
    if (n->tagId == tag) return n;
  return nullptr;
}

// A missing attribute reads as 0, just like a written 0. Where absence matters the caller tests
// the node itself, as openGroup does with ext and chExt.
int64_t attr64(const NodeMngr_Node *n, const char *name) {
  const char *v = Drawingml_attr(n, name);
  return v != nullptr ? Pal_atoi64(v) : 0;
}

// a + b held at the ends of the 64-bit range.
int64_t sum64(int64_t a, int64_t b) {
  // A sum can overflow only when both operands have the same sign, so the sign of a tells which
  // end was passed: INT64_MAX + 1 stays INT64_MAX and INT64_MIN + -1 stays INT64_MIN.
  int64_t s = 0;
  return __builtin_add_overflow(a, b, &s) ? (a < 0 ? INT64_MIN : INT64_MAX) : s;
}

// A 64-bit value held at the ends of the 32-bit range.
int32_t clamp32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v; }

// Gives 0 when there is no context to ask. The walks treat any other value as an error and stop on
// it.
int shutdown(Drawingml_AutoShape *c) {
  return c->ooxml != nullptr && c->ooxml->context != nullptr ? Pal_Thread_testShutdown(c->ooxml->context) : 0;
}

int applyTransform(Drawingml_EscherDrawing *d, NodeMngr_Node *xfrm) {
  int32_t rot = 0;
  // The markup counts rotation in 60000ths of a degree, so rot="5400000" stands for 90 degrees.
  if (Drawingml_attrInt(xfrm, "rot", &rot) &&
      !Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_rotation, (uint32_t)Drawingml_fixDiv(rot, 60000)))
    return Error_OutOfMemory;
  Drawingml_Escher_setShapeTransformation(d, Drawingml_attrBool(xfrm, "flipV", 0), Drawingml_attrBool(xfrm, "flipH", 0));
  NodeMngr_Node *off = Drawingml_child(xfrm, T()->A_off), *ext = Drawingml_child(xfrm, T()->A_ext);
  // The position is set only when the transform has an extent; an offset alone changes nothing.
  if (ext != nullptr)
    Drawingml_Escher_setShapePosition(d, attr64(off, "x"), attr64(off, "y"), attr64(ext, "cx"), attr64(ext, "cy"));
  return 0;
}

// The chart part the c:chart node names (through the relationship service)
// drawn into the shape's group inside box, placed there like the shapes
// drawn beside it.
int drawChart(NodeMngr_Node *chart, Drawingml_AutoShape *c, const int32_t *box) {
  const char *id = Drawingml_attr(chart, "id");
  // A chart that lacks an id, a box, a relationship handler or a target is left out without an
  // error, and so is one whose id the handler cannot resolve.
  if (id == nullptr || box == nullptr || c->services[0].handler == nullptr || c->target == nullptr) return 0;
  Drawingml_RelsFn fn = (Drawingml_RelsFn)c->services[0].handler;
  char buffer[512];
  int status = 0;
  if (!fn(c->services[0].data, id, buffer, (int)sizeof buffer, &status)) return 0;
  uint16_t *part = ustrdupchar(buffer);
  if (part == nullptr) return Error_OutOfMemory;
  Drawingml_Chart *model = nullptr;
  // Emission runs only if the model was created, but the model and the copied part name are
  // released on the same way out whatever err holds.
  int err = Drawingml_Chart_create(&model, c->theme, c->ooxml, part);
  if (err == 0) err = Drawingml_Chart_emitEdr(model, c->ooxml->document, c->target, box, 1);
  Drawingml_Chart_destroy(model);
  Pal_Mem_free(part);
  return err;
}

// Handles a frame in two settings: inside a group d is the open drawing, while a frame that stands
// alone comes with d null. The uri of graphicData selects a table or an OLE object, and anything
// else is searched for a chart. A frame with no known content gives 0.
int processGraphicFrame(Drawingml_AutoShape *c, Drawingml_EscherDrawing *d, NodeMngr_Node *frame) {
  const OoxmlTagId xfrmTags[] = {T()->A_xfrm, T()->P_xfrm, T()->XDR_xfrm};
  NodeMngr_Node *xfrm = Drawingml_childOf(frame, xfrmTags, 3);
  NodeMngr_Node *ext = Drawingml_child(xfrm, T()->A_ext), *off = Drawingml_child(xfrm, T()->A_off);
  NodeMngr_Node *graphic = Drawingml_child(frame, T()->A_graphic);
  NodeMngr_Node *data = Drawingml_child(graphic, T()->A_graphicData);
  if (xfrm == nullptr || ext == nullptr || graphic == nullptr || data == nullptr) return Drawingml_Error_BadFrame;
  int64_t x = attr64(off, "x"), y = attr64(off, "y"), cx = attr64(ext, "cx"), cy = attr64(ext, "cy");
  // The far edges are summed with saturation, so huge offsets and extents cannot wrap round to the
  // other side.
  int64_t x1 = sum64(x, cx), y1 = sum64(y, cy);
  int32_t box[4];
  // Inside a drawing the box keeps the markup's EMU, clamped to 32 bits. Standing alone it is
  // turned into 65536ths of an inch, where 914400 EMU become 65536.
  if (d != nullptr) {
    box[0] = clamp32(x), box[1] = clamp32(y), box[2] = clamp32(x1), box[3] = clamp32(y1);
  } else {
    box[0] = Drawingml_fixDiv(x, 914400), box[1] = Drawingml_fixDiv(y, 914400);
    box[2] = Drawingml_fixDiv(x1, 914400), box[3] = Drawingml_fixDiv(y1, 914400);
  }
  const char *uri = Drawingml_attr(data, "uri");
  if (uri != nullptr && strcmp(uri, "http://schemas.openxmlformats.org/drawingml/2006/table") == 0) {
    if (data->childCount == 0) return Drawingml_Error_BadFrame;
    if (c->target == nullptr || c->ooxml == nullptr || c->ooxml->document == nullptr) return 0;
    if (d != nullptr) {
      // Boxes in the drawing's own units: the table is placed in inches.
      int32_t abs[4] = {Drawingml_fixDiv(x, 914400), Drawingml_fixDiv(y, 914400), Drawingml_fixDiv(x1, 914400),
                        Drawingml_fixDiv(y1, 914400)};
      return Drawingml_processTable(c->ooxml, c->theme, data->children[0], c->target, c->box != nullptr ? c->box : abs);
    }
    return Drawingml_processTable(c->ooxml, c->theme, data->children[0], c->target, c->box != nullptr ? c->box : box);
  }
  if (uri != nullptr && strcmp(uri, "http://schemas.openxmlformats.org/presentationml/2006/ole") == 0) {
    if (c->services[0].handler == nullptr) return 0;
    Drawingml_RelsFn fn = (Drawingml_RelsFn)c->services[0].handler;
    // The part wanted is found by trying rId1, rId2 and so on up to rId4095 until a target ends in
    // ".vml"; the first such part is used. The comparison is exact, so ".VML" would not match.
    for (int n = 1; n < 4096; n++) {
      char id[16], buffer[255];
      Pal_sprintf(id, "rId%d", n);
      int status = 0;
      if (!fn(c->services[0].data, id, buffer, (int)sizeof buffer, &status)) {
        // A negative status ends the search without an error. With any other status the id is just
        // skipped, so gaps in the numbering do no harm.
        if (status < 0) return 0;
        continue;
      }
      const char *dot = strrchr(buffer, '.');
      if (dot == nullptr || strcmp(dot + 1, "vml") != 0) continue;
      Drawingml_OleFn ole = (Drawingml_OleFn)c->services[1].handler;
      if (ole == nullptr) return Drawingml_Error_BadArgument;
      uint16_t *part = ustrdupchar(buffer);
      if (part == nullptr) return Error_OutOfMemory;
      int32_t b[4] = {box[0], box[1], box[2], box[3]};
      int err = ole(c->ooxml, data->childCount > 0 ? data->children[0] : nullptr, c->target, b, part);
      Pal_Mem_free(part);
      return err;
    }
    return 0;
  }
  NodeMngr_Node *chart = Drawingml_child(data, T()->C_chart);
  if (chart == nullptr) return 0;
  int32_t abs[4] = {box[0], box[1], box[2], box[3]};
  // A box set by the reader overrides the frame's own place. Without one, and inside a drawing,
  // setGraphicFramePosition is handed abs and has to run before drawChart reads it.
  if (c->box != nullptr) return drawChart(chart, c, c->box);
  if (d != nullptr) Drawingml_setGraphicFramePosition(d, x, y, cx, cy, abs);
  return drawChart(chart, c, abs);
}

int groupWalk(Drawingml_AutoShape *c, Drawingml_Theme *theme, Drawingml_EscherDrawing *d, NodeMngr_Node *node,
              int depth);

// Starts a group level: a record for the group itself, its transform, then the coordinate system
// of its members. The record comes first because the later calls take only the drawing and name no
// record. Once this succeeds, groupWalk ends the level with closeGroup.
int openGroup(Drawingml_AutoShape *c, Drawingml_EscherDrawing *d, NodeMngr_Node *node) {
  if (!Drawingml_Escher_addShape(d)) return Error_OutOfMemory;
  const OoxmlTagId prTags[] = {T()->P_grpSpPr, T()->A_grpSpPr, T()->XDR_grpSpPr};
  const OoxmlTagId xfrmTags[] = {T()->P_xfrm, T()->A_xfrm, T()->XDR_xfrm};
  NodeMngr_Node *pr = Drawingml_childOf(node, prTags, 3);
  NodeMngr_Node *xfrm = Drawingml_childOf(pr, xfrmTags, 3);
  if (pr == nullptr || xfrm == nullptr) return Error_OutOfMemory;
  int err = applyTransform(d, xfrm);
  if (err != 0) return err;
  // chOff and chExt define the coordinates the members are written in, while off and ext place the
  // group outside. With ext cx 914400 and chExt cx 1828800, members appear at half their written
  // size.
  NodeMngr_Node *chOff = Drawingml_child(xfrm, T()->A_chOff), *chExt = Drawingml_child(xfrm, T()->A_chExt);
  if (Drawingml_child(xfrm, T()->A_ext) == nullptr || chExt == nullptr) return Error_OutOfMemory;
  if (!Drawingml_Escher_setGroupDimension(d, (int32_t)attr64(chOff, "x"), (int32_t)attr64(chOff, "y"),
                                          (int32_t)attr64(chExt, "cx"), (int32_t)attr64(chExt, "cy")))
    return Drawingml_Error_BadColour; // nested too deep
  // The group's own fill, for a:grpFill of its members.
  for (int i = 0; i < pr->childCount; i++) {
    NodeMngr_Node *next = nullptr;
    OoxmlTagId t = pr->children[i]->tagId;
    // Each fill is handed over by itself, so the transform applied above is not visited again. The
    // loop steps by index and therefore ignores next.
    if (t == T()->A_solidFill || t == T()->A_gradFill || t == T()->A_grpFill || t == T()->A_noFill)
      Drawingml_getShapeProperties(c, pr->children[i], d, &next);
  }
  (void)c;
  return 0;
}

// Walks one group depth first and adds its members in document order. depth is 0 for a group that
// is the root and 1 for a locked canvas, whose outer record already takes a level; each nested
// group adds one, up to the limit tested here.
int groupWalk(Drawingml_AutoShape *c, Drawingml_Theme *theme, Drawingml_EscherDrawing *d, NodeMngr_Node *node,
              int depth) {
  if (depth >= Drawingml_MaxGroupDepth) return Drawingml_Error_BadColour;
  int err = openGroup(c, d, node);
  if (err != 0) return err;
  for (int i = 0; i < node->childCount && err == 0; i++) {
    NodeMngr_Node *child = node->children[i];
    // Asked before every child, so a large group can be stopped part way. The break still leads to
    // closeGroup below.
    err = shutdown(c);
    if (err != 0) break;
    if (isShapeTag(child->tagId)) {
      // The record must exist before the properties are read into it, and the adjustment to the
      // group comes after them because it works on the position they set.
      if (!Drawingml_Escher_addShape(d)) return Error_OutOfMemory;
      NodeMngr_Node *next = nullptr;
      Drawingml_getShapeProperties(c, child, d, &next);
      Drawingml_Escher_adjustGroupShapePosition(d);
      // The text body is looked for in three places: the presentation form, the spreadsheet form
      // and the a:txSp wrapper used in plain DrawingML. Members of a group pass 0 for all three
      // style names.
      NodeMngr_Node *body = Drawingml_child(child, T()->P_txBody);
      if (body == nullptr) body = Drawingml_child(child, T()->XDR_txBody);
      if (body == nullptr) body = Drawingml_child(Drawingml_child(child, T()->A_txSp), T()->A_txBody);
      if (body != nullptr) err = Drawingml_Escher_setShapeText(d, theme, c->page, body, 0, 0, 0);
    } else if (isGroupTag(child->tagId)) {
      err = groupWalk(c, theme, d, child, depth + 1);
    } else if (isFrameTag(child->tagId)) {
      // A frame gets a record and a property pass as a shape does, and then its content is drawn
      // directly into the context's target instead of waiting for the drawing to be emitted.
      if (!Drawingml_Escher_addShape(d)) return Error_OutOfMemory;
      NodeMngr_Node *next = nullptr;
      Drawingml_getShapeProperties(c, child, d, &next);
      err = processGraphicFrame(c, d, child);
    }
  }
  Drawingml_Escher_closeGroup(d);
  return err;
}

// Builds one drawing for the whole tree and emits it once at the end. The markup, box and services
// come from g, but the theme, document and target come from the first context, which may be a
// different one.
int drawGroup(Drawingml_AutoShape **contexts, Drawingml_AutoShape *g, NodeMngr_Node *canvas) {
  Drawingml_AutoShape *first = contexts[0];
  Drawingml_EscherDrawing *d = nullptr;
  if (!Drawingml_Escher_createDrawing(&d, first->ooxml)) return Error_OutOfMemory;
  int err = 0;
  if (canvas == nullptr) {
    err = groupWalk(g, first->theme, d, root(g), 0);
  } else if (g->box != nullptr) {
    // The canvas fills the reader's box: the outer record sits at the box
    // and its child system is the canvas's own extent, so that the canvas
    // group, placed in EMU, covers it exactly.
    if (!Drawingml_Escher_addShape(d)) err = Error_OutOfMemory;
    Escher_Shape *s = Drawingml_Escher_lastShape(d);
    if (err == 0) {
      // The box holds left, top, right and bottom, so the size is the difference of the edges.
      s->x = g->box[0], s->y = g->box[1], s->width = g->box[2] - g->box[0], s->height = g->box[3] - g->box[1];
      const OoxmlTagId prTags[] = {T()->A_grpSpPr};
      NodeMngr_Node *xfrm = Drawingml_child(Drawingml_childOf(canvas, prTags, 1), T()->A_xfrm);
      NodeMngr_Node *off = Drawingml_child(xfrm, T()->A_off), *ext = Drawingml_child(xfrm, T()->A_ext);
      int64_t ox = attr64(off, "x"), oy = attr64(off, "y"), ex = attr64(ext, "cx"), ey = attr64(ext, "cy");
      // Without a usable extent the canvas system is made from the box itself, with its origin at
      // 0. A box 131072 wide is two inches and gives 1828800 EMU; the product is formed in 64 bits
      // because it does not fit in 32.
      if (ext == nullptr || ex <= 0 || ey <= 0) {
        ox = oy = 0;
        ex = (int64_t)s->width * 914400 / 65536, ey = (int64_t)s->height * 914400 / 65536;
      }
      if (!Drawingml_Escher_setGroupDimension(d, (int32_t)ox, (int32_t)oy, (int32_t)ex, (int32_t)ey))
        err = Error_OutOfMemory;
    }
    if (err == 0) err = groupWalk(g, first->theme, d, canvas, 1);
    Drawingml_Escher_closeGroup(d);
  } else {
    // A canvas without a box has no place to go, so nothing is drawn and the result is still 0.
    Drawingml_Escher_destroyDrawing(&d);
    return 0;
  }
  // A walk that failed emits nothing, and the drawing is destroyed either way.
  if (err == 0) err = Drawingml_Escher_emitDrawing(d, first->ooxml->document, first->target);
  Drawingml_Escher_destroyDrawing(&d);
  return err;
}

// Counts the a:path children of the custom geometries in the tree. pathLst is written only when a
// list is found, so the caller sets it to null first and uses it only for a count of at least 2.
int countPaths(Drawingml_AutoShape *c, NodeMngr_Node **pathLst) {
  int count = 0;
  for (NodeMngr_Node *n = root(c); n != nullptr; n = n->next) {
    if (n->tagId != T()->A_custGeom) continue;
    NodeMngr_Node *lst = Drawingml_child(n, T()->A_pathLst);
    if (lst == nullptr) continue;
    *pathLst = lst;
    for (int i = 0; i < lst->childCount; i++)
      if (lst->children[i]->tagId == T()->A_path) count++;
  }
  return count;
}

// Follows the node that getShapeProperties reports instead of n->next, so that call decides what
// is stepped over. A null next ends the walk.
void walkAll(Drawingml_AutoShape *c, Drawingml_EscherDrawing *d) {
  NodeMngr_Node *n = root(c);
  while (n != nullptr) {
    NodeMngr_Node *next = nullptr;
    Drawingml_getShapeProperties(c, n, d, &next);
    n = next;
  }
}

// Lays the contexts over one another in array order on the same record, from a placeholder's
// master version to the shape's own. Text is taken from the last context only. A geometry with
// several paths is split into several records, of which the last stays open for the following
// contexts and the text.
int drawSingle(Drawingml_AutoShape **contexts, int count) {
  Drawingml_AutoShape *first = contexts[0];
  Drawingml_EscherDrawing *d = nullptr;
  if (!Drawingml_Escher_createDrawing(&d, first->ooxml)) return Error_OutOfMemory;
  int err = 0;
  if (!Drawingml_Escher_addShape(d)) err = Error_OutOfMemory;
  for (int k = 0; k < count && err == 0; k++) {
    Drawingml_AutoShape *c = contexts[k];
    if (c == nullptr) {
      err = Drawingml_Error_BadArgument;
      break;
    }
    // A context that was never completed adds no properties, but it keeps its place in the array,
    // which the choice of text styles below depends on.
    if (c->state != Drawingml_State_Complete) continue;
    NodeMngr_Node *pathLst = nullptr;
    int paths = countPaths(c, &pathLst);
    if (paths < 2) {
      walkAll(c, d);
      continue;
    }
    // One record per path: each pass hides every path but one.
    NodeMngr_Node **all = (NodeMngr_Node **)Pal_Mem_malloc((size_t)pathLst->childCount * sizeof(NodeMngr_Node *));
    if (all == nullptr) {
      err = Error_OutOfMemory;
      break;
    }
    int total = pathLst->childCount;
    // The child pointers are saved because every pass overwrites entry 0 and sets the count to 1.
    memcpy(all, pathLst->children, (size_t)total * sizeof(NodeMngr_Node *));
    int pass = 0;
    for (int i = 0; i < total && err == 0; i++) {
      if (all[i]->tagId != T()->A_path) continue;
      pathLst->children[0] = all[i];
      pathLst->childCount = 1;
      walkAll(c, d);
      // Every pass but the last emits its record and opens a fresh one. With three paths, passes 1
      // and 2 emit here and the third record is left for the emission at the end.
      if (++pass < paths) {
        err = Drawingml_Escher_emitDrawing(d, first->ooxml->document, first->target);
        if (err == 0 && !Drawingml_Escher_addShape(d)) err = Error_OutOfMemory;
        if (err == 0) err = shutdown(c);
      }
    }
    // The loop ends on an error rather than returning, so the full list is always put back.
    // Without this, later readers of the tree would find a single path.
    memcpy(pathLst->children, all, (size_t)total * sizeof(NodeMngr_Node *));
    pathLst->childCount = total;
    Pal_Mem_free(all);
  }
  Drawingml_AutoShape *last = contexts[count - 1];
  if (err == 0 && last != nullptr) {
    NodeMngr_Node *r = root(last);
    NodeMngr_Node *body = Drawingml_child(r, T()->P_txBody);
    if (body != nullptr) {
      // Must run before setShapeText: it may set last->styleName, which that call reads.
      err = DrawingML_AutoShape_preProcessText(first->ooxml, last->theme, last);
      // The text group takes the style of the first context (a
      // placeholder's master version) also when no layout version stands
      // between it and the shape's own.
      const int styled = count >= 3 ? count - 3 : count == 2 ? 0 : -1;
      // The last two arguments name the styles beneath the shape's own. With three contexts they
      // come from contexts 0 and 1, with two both come from context 0, and with one both are 0.
      if (err == 0)
        err = Drawingml_Escher_setShapeText(d, last->theme, first->page, body, last->styleName,
                                            styled >= 0 && contexts[styled] != nullptr ? contexts[styled]->styleName : 0,
                                            count >= 2 ? (contexts[count - 2] != nullptr ? contexts[count - 2]->styleName : 0) : 0);
    } else if ((body = Drawingml_child(r, T()->XDR_txBody)) != nullptr) {
      // Spreadsheet shapes have no master or layout beneath them, so only the shape's own style
      // name is passed.
      err = DrawingML_AutoShape_preProcessText(first->ooxml, last->theme, last);
      if (err == 0) err = Drawingml_Escher_setShapeText(d, last->theme, first->page, body, last->styleName, 0, 0);
    }
  }
  if (err == 0) err = Drawingml_Escher_emitDrawing(d, first->ooxml->document, first->target);
  Drawingml_Escher_destroyDrawing(&d);
  return err;
}

} // namespace

/* ---- contexts ---- */

int Drawingml_AutoShape_createContext(Drawingml_AutoShape **out, Ooxml_Context *ooxml, char **prefixes, void *owner,
                                      Edr_Obj target, Drawingml_Theme *theme) {
  // Returns 1 for success and 0 for failure, unlike the calls below that return an error code.
  // Whenever out is given, a failure leaves it null.
  if (out == nullptr) return 0;
  *out = nullptr;
  if (ooxml == nullptr || prefixes == nullptr || target == nullptr) return 0;
  // The zeroed block lets destroyContext release a context that was only partly built, and leaves
  // page, styleName and box marked as unset.
  Drawingml_AutoShape *c = (Drawingml_AutoShape *)Pal_Mem_calloc(1, sizeof *c);
  if (c == nullptr) return 0;
  c->ooxml = ooxml, c->owner = owner, c->target = target, c->theme = theme;
  XmlParser_createParserData(&c->parser, ooxml->names);
  // Transforms with these tags are gathered in the parser's collected list, which setXfrm goes
  // through later.
  bool ok = AutoArray_add(&c->parser.tagsOfInterest, T()->A_xfrm) && AutoArray_add(&c->parser.tagsOfInterest, T()->XDR_xfrm);
  for (int k = 0; ok && k < Ooxml_Slot_Count; k++) {
    if (prefixes[k] == nullptr) continue;
    // Prefixes are copied, so the caller may release its own strings afterwards.
    c->parser.prefixes[k] = Ustring_strdup(prefixes[k]);
    ok = c->parser.prefixes[k] != nullptr;
  }
  if (!ok) {
    Drawingml_AutoShape_destroyContext(&c);
    return 0;
  }
  *out = c;
  return 1;
}

int Drawingml_AutoShape_addStartElement(Drawingml_AutoShape *c, const char *name, const char **attributes) {
  if (c == nullptr) return Drawingml_Error_BadArgument;
  if (c->state == Drawingml_State_Complete) return Drawingml_Error_BadState;
  c->state = Drawingml_State_Collecting;
  // Counts the start events of the whole context and never goes down, so it limits the total
  // number of elements and not their depth.
  if (++c->nodes > Drawingml_AutoShape_MaxNodes) return Error_OutOfMemory;
  XmlParser_parserElementStart(&c->parser, name, attributes);
  return c->parser.error;
}

int Drawingml_AutoShape_addEndElement(Drawingml_AutoShape *c) {
  if (c == nullptr) return Drawingml_Error_BadArgument;
  // An end event is refused before the first start and again after completion.
  if (c->state != Drawingml_State_Collecting) return Drawingml_Error_BadState;
  XmlParser_parserElementEnd(&c->parser);
  return c->parser.error;
}

int Drawingml_AutoShape_addCharacterData(Drawingml_AutoShape *c, const char *text, int length) {
  if (c == nullptr) return Drawingml_Error_BadArgument;
  XmlParser_parserCharacterDataHandler(&c->parser, text, length);
  return c->parser.error;
}

// Returns 1 only for the step from collecting to complete; an empty context or a second call gives
// 0. drawSingle skips contexts that have not taken this step.
int Drawingml_AutoShape_setDataComplete(Drawingml_AutoShape *c) {
  if (c == nullptr || c->state != Drawingml_State_Collecting) return 0;
  c->state = Drawingml_State_Complete;
  return 1;
}

int Drawingml_AutoShape_addTheme(Drawingml_AutoShape *c, Drawingml_Theme *theme) {
  if (c == nullptr || theme == nullptr) return Drawingml_Error_BadArgument;
  // The theme is borrowed: destroyContext does not free it, so it has to outlive the context's
  // use.
  c->theme = theme;
  return 0;
}

int Drawingml_AutoShape_setEdrGroup(Drawingml_AutoShape *c, Edr_Obj group) {
  if (c == nullptr || group == nullptr) return Drawingml_Error_BadArgument;
  // For groups and single shapes only the first context's target counts, so a new group has to be
  // set on that one.
  c->target = group;
  return 0;
}

int Drawingml_AutoShape_setPageNumber(Drawingml_AutoShape *c, int32_t page) {
  // Page 0 is refused because 0 is the value of a context whose page was never set.
  if (c == nullptr || page == 0) return Drawingml_Error_BadArgument;
  c->page = page;
  return 0;
}

int Drawingml_AutoShape_setStyleId(Drawingml_AutoShape *c, const char *styleName) {
  if (c == nullptr) return Drawingml_Error_BadArgument;
  // Cleared first, so a null or empty name removes the style and a failed dictionary call does not
  // leave the old one behind.
  c->styleName = 0;
  if (styleName == nullptr || styleName[0] == 0) return 0;
  int32_t id = 0;
  int err = Edr_Dict_addCharString(c->ooxml->document, styleName, &id);
  if (err == 0) c->styleName = id;
  return err;
}

int Drawingml_AutoShape_registerServiceHandler(Drawingml_AutoShape *c, int slot, Drawingml_ServiceFn handler,
                                               void *data) {
  if (c == nullptr || slot < 0 || slot > 1) return Drawingml_Error_BadArgument;
  // Slot 0 resolves relationship ids and slot 1 draws OLE objects. The handler is cast back to its
  // real type when called, so it must have the signature its slot expects.
  c->services[slot].handler = handler;
  c->services[slot].data = data;
  return 0;
}

int Drawingml_AutoShape_setBoundingBox(Drawingml_AutoShape *c, const int32_t *box) {
  if (c == nullptr || box == nullptr) return Error_MissingArgument;
  // The context owns its copy of the four values and reuses the same block when the box is set
  // again.
  if (c->box == nullptr) {
    c->box = (int32_t *)Pal_Mem_malloc(4 * sizeof(int32_t));
    if (c->box == nullptr) return Error_OutOfMemory;
  }
  memcpy(c->box, box, 4 * sizeof(int32_t));
  return 0;
}

// Rewrites the collected transforms so that the shape lands on the given box. It edits the node
// tree, so it works only after the markup has been fed in and has to precede drawing.
int Drawingml_AutoShape_setXfrm(Drawingml_AutoShape *c, const int32_t *box) {
  if (c == nullptr || box == nullptr) return Drawingml_Error_BadArgument;
  char texts[4][24];
  // Turns 65536ths of an inch into EMU, as offset and size: the box 0, 0, 131072, 65536 gives cx
  // 1828800 and cy 914400. The subtraction is done in 64 bits so that distant edges cannot
  // overflow.
  const int64_t values[4] = {box[0], box[1], (int64_t)box[2] - box[0], (int64_t)box[3] - box[1]};
  for (int i = 0; i < 4; i++) {
    int64_t emu = values[i] * 914400 / 65536;
    Pal_sprintf(texts[i], "%d", (int)(emu > INT32_MAX ? INT32_MAX : emu < INT32_MIN ? INT32_MIN : emu));
  }
  for (uint32_t i = 0; i < c->parser.collected.count; i++) {
    NodeMngr_Node *x = (NodeMngr_Node *)c->parser.collected.items[i];
    // A top-level group's own transform is rewritten; those of its members
    // keep their place in the group's coordinates.
    if (x->parent != nullptr && x->parent->tagId == T()->XDR_grpSpPr) {
      NodeMngr_Node *g = x->parent->parent;
      // Only a group at the root passes; a nested group has a parent above it and is placed by
      // that one.
      if (g == nullptr || g->parent != nullptr) continue;
    } else {
      bool inGroup = false;
      for (NodeMngr_Node *a = x->parent; a != nullptr; a = a->parent)
        if (a->tagId == T()->XDR_grpSp) inGroup = true;
      if (inGroup) continue;
    }
    NodeMngr_Node *off = Drawingml_child(x, T()->A_off), *ext = Drawingml_child(x, T()->A_ext);
    if (off == nullptr || ext == nullptr) continue;
    const struct {
      NodeMngr_Node *node;
      const char *name;
      int text;
    } sets[4] = {{off, "x", 0}, {off, "y", 1}, {ext, "cx", 2}, {ext, "cy", 3}};
    // Only attributes already present are replaced; a missing one is not added.
    for (const auto &s : sets)
      if (NodeMngr_findXmlAttrValue(s.name, s.node) != nullptr && !NodeMngr_nodeAddAttribute(s.node, s.name, texts[s.text]))
        return Error_OutOfMemory;
  }
  return 0;
}

const char *Drawingml_AutoShape_getDrawingType(Drawingml_AutoShape **contexts, int count) {
  if (contexts == nullptr) return nullptr;
  for (int k = 0; k < count; k++) {
    if (contexts[k] == nullptr) continue;
    NodeMngr_Node *data = findInDom(root(contexts[k]), T()->A_graphicData);
    // The first context with a graphicData node decides, even if that node has no uri and the
    // answer is null.
    if (data != nullptr) return Drawingml_attr(data, "uri");
  }
  return nullptr;
}

int Drawingml_AutoShape_createDefaultShape(Drawingml_AutoShape **out, Ooxml_Context *ooxml, char **prefixes,
                                           void *owner, Edr_Obj target) {
  if (out == nullptr) return Drawingml_Error_BadArgument;
  if (!Drawingml_AutoShape_createContext(out, ooxml, prefixes, owner, target, nullptr)) return Error_OutOfMemory;
  Drawingml_AutoShape *c = *out;
  // Qualified names under private prefixes bound here.
  static const char *const rootAtts[] = {"xmlns:p", "http://schemas.openxmlformats.org/presentationml/2006/main",
                                         "xmlns:a", "http://schemas.openxmlformats.org/drawingml/2006/main", nullptr};
  static const char *const geomAtts[] = {"prst", "rect", nullptr};
  static const char *const none[] = {nullptr};
  // Feeds a p:sp holding a p:spPr with a rectangle through the same calls a reader uses. The three
  // end events below close these three elements, innermost first.
  int err = Drawingml_AutoShape_addStartElement(c, "p:sp", (const char **)rootAtts);
  if (err == 0) err = Drawingml_AutoShape_addStartElement(c, "p:spPr", (const char **)none);
  if (err == 0) err = Drawingml_AutoShape_addStartElement(c, "a:prstGeom", (const char **)geomAtts);
  for (int i = 0; i < 3 && err == 0; i++) err = Drawingml_AutoShape_addEndElement(c);
  if (err != 0) {
    Drawingml_AutoShape_destroyContext(out);
    return err;
  }
  Drawingml_AutoShape_setDataComplete(c);
  return 0;
}

void Drawingml_AutoShape_destroyContext(Drawingml_AutoShape **c) {
  if (c == nullptr || *c == nullptr) return;
  // Only the parser data, the box and the context itself are released; owner, target, theme and
  // ooxml belong to others.
  XmlParser_destroyXMLParserData(&(*c)->parser);
  Pal_Mem_free((*c)->box);
  Pal_Mem_free(*c);
  *c = nullptr;
}

void Drawingml_AutoShape_destroyContextArray(AutoArray *contexts) {
  if (contexts == nullptr) return;
  for (uint32_t i = 0; i < contexts->count; i++) {
    Drawingml_AutoShape *c = (Drawingml_AutoShape *)contexts->items[i];
    // This clears the local pointer and not the array's entry, so the array has to be finalised
    // straight after the loop.
    Drawingml_AutoShape_destroyContext(&c);
  }
  AutoArray_finalise(contexts);
}

/* ---- drawing ---- */

int Drawingml_AutoShape_draw(Drawingml_AutoShape **contexts, int count) {
  // The tests below run from the most specific content to the plainest, and the first match over
  // all contexts decides the whole call. Every entry is checked for null beforehand.
  if (contexts == nullptr || count <= 0) return Drawingml_Error_BadArgument;
  for (int k = 0; k < count; k++)
    if (contexts[k] == nullptr) return Drawingml_Error_BadArgument;
  for (int k = 0; k < count; k++) {
    NodeMngr_Node *r = root(contexts[k]);
    if (r == nullptr) continue;
    if (isGroupTag(r->tagId)) return drawGroup(contexts, contexts[k], nullptr);
    NodeMngr_Node *canvas = lockedCanvas(contexts[k]);
    if (canvas != nullptr) return drawGroup(contexts, contexts[k], canvas);
  }
  for (int k = 0; k < count; k++) {
    NodeMngr_Node *r = root(contexts[k]);
    if (r != nullptr && isFrameTag(r->tagId)) return processGraphicFrame(contexts[k], nullptr, r);
  }
  for (int k = 0; k < count; k++) {
    NodeMngr_Node *chart = findInDom(root(contexts[k]), T()->C_chart);
    // The box is passed on as it is, so a chart found here in a context without a box draws
    // nothing and returns 0.
    if (chart != nullptr) return drawChart(chart, contexts[k], contexts[k]->box);
  }
  for (int k = 0; k < count; k++) {
    // A table given as a:graphic, as word-processing drawings hold it.
    Drawingml_AutoShape *c = contexts[k];
    NodeMngr_Node *tbl = findInDom(root(c), T()->A_tbl);
    // Only a table directly under graphicData is taken; otherwise the next context is tried.
    if (tbl == nullptr || tbl->parent == nullptr || tbl->parent->tagId != T()->A_graphicData) continue;
    if (c->target == nullptr || c->ooxml == nullptr || c->ooxml->document == nullptr) return 0;
    const int32_t origin[4] = {0, 0, 0, 0};
    return Drawingml_processTable(c->ooxml, c->theme, tbl, c->target, c->box != nullptr ? c->box : origin);
  }
  return drawSingle(contexts, count);
}

// Reads the shape's own list styles into the document under the shape's id and makes that id the
// context's style name. Other file types, a shape without an id and an empty list style all return
// 0 and leave the style name unchanged.
int DrawingML_AutoShape_preProcessText(Ooxml_Context *ooxml, Drawingml_Theme *theme, Drawingml_AutoShape *c) {
  if (ooxml == nullptr || c == nullptr) return Drawingml_Error_BadArgument;
  NodeMngr_Node *r = root(c), *nv = nullptr, *body = nullptr;
  if (ooxml->fileType == Drawingml_FileType_Pptx) {
    nv = Drawingml_child(Drawingml_child(r, T()->P_nvSpPr), T()->P_cNvPr);
    body = Drawingml_child(r, T()->P_txBody);
  } else if (ooxml->fileType == Drawingml_FileType_Xlsx) {
    nv = Drawingml_child(Drawingml_child(r, T()->XDR_nvSpPr), T()->XDR_cNvPr);
    body = Drawingml_child(r, T()->XDR_txBody);
  } else {
    return 0;
  }
  const char *id = Drawingml_attr(nv, "id");
  if (id == nullptr) return 0;
  int32_t name = 0;
  int err = Edr_Dict_addCharString(ooxml->document, id, &name);
  if (err != 0) return err;
  NodeMngr_Node *lst = Drawingml_child(body, T()->A_lstStyle);
  if (lst == nullptr || lst->childCount == 0 || (lst->childCount == 1 && lst->children[0]->tagId == T()->A_extLst))
    return 0;
  const int32_t names[2] = {name, 0};
  err = DrawingML_read_ListStyles(ooxml, theme, lst, names, 2);
  // The name is set only after the styles were read, so a failed read does not point the shape at
  // them.
  if (err == 0) err = Drawingml_AutoShape_setStyleId(c, id);
  return err;
}
