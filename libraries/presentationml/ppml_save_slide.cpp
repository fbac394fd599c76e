// Rewriting a slide part from the document model on the DOM path; see
// ppml_dom.h.
#include <string.h>

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/ooxml/opc.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_scan.h"
#include "libraries/presentationml/agent/ooxml_agent.h"
#include "libraries/presentationml/ppml_dom.h"
#include "libraries/presentationml/pptx.h"
#include "libraries/presentationml/pptx_edit.h"
#include "libraries/presentationml/pptx_save.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// Scheme colour names by colour index: the theme's twelve, then the
// direct reader's slots 12 to 24.
const char *const paletteColourNames[25] = {"dk1",     "lt1",     "dk2",     "lt2",     "accent1",  "accent2", "accent3",
                                            "accent4", "accent5", "accent6", "hlink",   "folHlink", "accent1", "accent2",
                                            "accent3", "accent4", "accent5", "accent6", "bg1",      "bg2",     "folHlink",
                                            "hlink",   "tx1",     "tx2",     "phClr"};

// Indexed by a transform's kind, so the order is fixed by the model's numbering: kind 0 writes
// alpha, 17 lum and 27 tint. An entry inserted in the middle would rename all the transforms after
// it.
const char *const colourTransformTags[28] = {
    "alpha", "alphaMod", "alphaOff", "blue", "blueMod", "blueOff", "comp",   "gamma",  "gray",   "green",
    "greenMod", "greenOff", "hue", "hueMod", "hueOff", "inv", "invGamma", "lum", "lumMod", "lumOff",
    "red", "redMod", "redOff", "sat", "satMod", "satOff", "shade", "tint"};

// An attribute list holding just its terminating null, for elements that are created bare and get
// their attributes afterwards.
const char *None[] = {nullptr};

// Creates an element in the DrawingML main namespace under parent. Callers treat a null result as
// failure.
NodeMngr_Node *make(NodeMngr *m, NodeMngr_Node *parent, int position, const char *name) {
  return NodeMngr_insertCreateNode(m, parent, position, Drml_A(name), None);
}

// The position counts only when the element has to be created; one that already exists is returned
// where it stands.
NodeMngr_Node *findOrMake(NodeMngr *m, NodeMngr_Node *parent, int position, const char *name) {
  NodeMngr_Node *n = NodeMngr_findChildNode(parent, Drml_A(name));
  return n != nullptr ? n : make(m, parent, position, name);
}

// Converts length UTF-16 units, which need no terminator, into a terminated UTF-8 string that the
// caller frees. Null means that the allocation or the conversion failed.
char *toUtf8(const uint16_t *text, size_t length) {
  // One UTF-16 unit takes at most three bytes in UTF-8, and a surrogate pair takes four for its
  // two units, so three per unit plus the terminator is enough: 5 units get 16 bytes.
  size_t size = length * 3 + 1;
  char *out = (char *)Pal_Mem_malloc(size);
  if (out == nullptr) return nullptr;
  const uint16_t *cursor = text;
  char *end = Ustring_copyUnicodeToUtf8N(out, size, &cursor, text + length);
  if (end == nullptr) {
    Pal_Mem_free(out);
    return nullptr;
  }
  *end = 0;
  return out;
}

// Puts the kept XML of object's property name on node as "KeldaXML": 1
// when there was some, 0 when none, negative on failure.
int keptXml(Edr *doc, Edr_Obj object, const char *name, NodeMngr_Node *node, int *err) {
  uint16_t *kept = nullptr;
  *err = Ppml_getW3CProperty(doc, object, name, &kept);
  // A failed property read also returns 0, with the error in err, so a caller has to look at err
  // before it takes 0 to mean that nothing was kept.
  if (*err != 0 || kept == nullptr) return 0;
  char *utf8 = toUtf8(kept, ustrlen(kept));
  Pal_Mem_free(kept);
  if (utf8 == nullptr || !NodeMngr_nodeAddAttribute(node, "KeldaXML", utf8)) *err = Error_OutOfMemory;
  Pal_Mem_free(utf8);
  return *err == 0 ? 1 : -1;
}

// This is a prefix test, not an exact one: "body" also accepts any longer type name that starts
// with it.
bool isGroupOf(Edr *doc, Edr_Obj o, const char *prefix) { return Ppml_Dom_groupTypeIs(doc, o, prefix) != 0; }

// The type name of a group (caller frees), or null.
char *typeText(Edr *doc, Edr_Obj o) {
  // The object type is tested first because the group data read below belongs to groups only.
  if (o == nullptr || Edr_getObjectType(o) != Edr_ObjectType_Group) return nullptr;
  int32_t type = Edr_getGroupData(o)->type;
  char *text = nullptr;
  // Type 0 counts as having no name and gives null, as does a failed dictionary lookup.
  if (type == 0 || Edr_Dict_getCharString(doc, type, &text) != 0) return nullptr;
  return text;
}

// The level of a "TxLevel-N" group, or 0 for any other object.
int levelOf(Edr *doc, Edr_Obj o) {
  char *text = typeText(doc, o);
  if (text == nullptr) return 0;
  // Only a single digit is read as a level; any other suffix gives 10, a value outside the valid
  // range. "TxLevel-3" gives 3, "TxLevel-12" gives 10 and "TxLevel-0" gives 0, the same as an
  // object with no level. Callers that test for nonzero accept 10, while createTextLevelStyle
  // rejects it.
  int level = strncmp(text, "TxLevel-", 8) == 0 ? (text[8] >= '0' && text[8] <= '9' && text[9] == 0 ? text[8] - '0' : 10) : 0;
  Pal_Mem_free(text);
  return level;
}

// A copy of a group's inline rule, or null. The writer walks the model's
// objects without claiming them, under the save's read lock.
Edr_StyleRule *inlineRule(Edr *doc, Edr_Obj o) {
  Edr_StyleRule *rule = nullptr;
  if (o == nullptr || Edr_getObjectType(o) != Edr_ObjectType_Group ||
      Edr_Internal_Obj_getGroupStyleRule(doc, o, Edr_RuleKind_InlineStyle, &rule) != 0)
    return nullptr;
  // The copy belongs to the caller, who releases it with Edr_StyleRule_destroy.
  return rule;
}

// The value is narrowed to int before it is formatted, so callers must pass one that fits. An int
// needs at most 11 characters, well within the buffer.
int setInt(NodeMngr_Node *n, const char *name, int64_t value) {
  char text[24];
  Pal_sprintf(text, "%d", (int)value);
  return NodeMngr_nodeAddAttribute(n, name, text) ? 0 : Ppml_Err_MissingElement;
}

// A 16.16 inch length in EMU, in steps of 100.
int64_t emuOf(int32_t length) {
  // An inch is 914400 EMU, so multiplying by 9144 gives hundreds of EMU with 16 fraction bits.
  // Half an inch, 32768, becomes 4572 and is returned as 457200.
  int64_t n = (int64_t)length * 9144;
  // Bit 15 is the half, so adding it rounds to the nearest step instead of down: a length of 4
  // gives 36576, which shifts to 0 but has the bit set, and ends as 100 EMU.
  int64_t c = (n >> 16) + ((n & 0x8000) != 0);
  return (int64_t)(int16_t)c * 100;
}

// The first child of object whose own first child is a text object.
Edr_Obj firstSpan(Edr_Obj paragraph) {
  for (Edr_Obj s = Edr_getFirstObjectInGroup(paragraph); s != nullptr; s = Edr_getNextObjectInGroup(s)) {
    Edr_Obj t = Edr_getObjectType(s) == Edr_ObjectType_Group ? Edr_getFirstObjectInGroup(s) : nullptr;
    if (t != nullptr && Edr_getObjectType(t) == Edr_ObjectType_Text) return s;
  }
  return nullptr;
}

// Whether o is a text shape a save rewrites: a title or body group, or the
// text group of a shape with a list style of its own, which the reader
// names after the shape's id.
bool isTextGroup(Edr *doc, Edr_Obj o) {
  if (Edr_getObjectType(o) != Edr_ObjectType_Group) return false;
  if (isGroupOf(doc, o, "body") || isGroupOf(doc, o, "title")) return true;
  // spId is borrowed from the shape's private data, whereas the type name is a copy that has to be
  // freed here. Without an id there is nothing to compare, and the group does not count as a text
  // shape of its own.
  const PpmlSpData *sp = Ppml_Edit_spPrivData(doc, o);
  char *type = sp != nullptr && sp->spId != nullptr ? typeText(doc, o) : nullptr;
  bool own = type != nullptr && strcmp(type, sp->spId) == 0;
  Pal_Mem_free(type);
  return own;
}

// The editable text shape of a slide child: the child itself or its first
// text group.
Edr_Obj editableShape(Edr *doc, Edr_Obj child) {
  if (Edr_getObjectType(child) != Edr_ObjectType_Group) return nullptr;
  if (isTextGroup(doc, child)) return child;
  // The search goes one level down and stops at the first match. A text group nested deeper is not
  // found, and its slide child is then passed over by the save.
  for (Edr_Obj c = Edr_getFirstObjectInGroup(child); c != nullptr; c = Edr_getNextObjectInGroup(c))
    if (isTextGroup(doc, c)) return c;
  return nullptr;
}

} // namespace

// Gives 0 for a null prefix, an object that is not a group, or a group without a type name. The
// comparison covers just the length of the prefix.
int Ppml_Dom_groupTypeIs(Edr *doc, Edr_Obj o, const char *prefix) {
  char *text = prefix != nullptr ? typeText(doc, o) : nullptr;
  int is = text != nullptr && strncmp(text, prefix, strlen(prefix)) == 0;
  Pal_Mem_free(text);
  return is;
}

// Writes the colour as a child of parent, either a literal srgbClr or a schemeClr with its
// transforms. Any other kind of value, or an index outside the name table, returns 0 and leaves
// parent as it was, so success does not prove that a colour element exists.
int Ppml_Save_Colour_createNode(NodeMngr *m, NodeMngr_Node *parent, const Edr_Style_Property *colour, int position) {
  if (m == nullptr || parent == nullptr || colour == nullptr) return Error_MissingArgument;
  char text[16];
  if (colour->valueCode == Edr_StyleV__Color) {
    const uint8_t *c = Edr_Style_getPropertyColor(colour);
    NodeMngr_Node *n = findOrMake(m, parent, position, "srgbClr");
    if (n == nullptr) return Ppml_Err_MissingElement;
    Pal_sprintf(text, "%02X%02X%02X", c[0], c[1], c[2]);
    if (!NodeMngr_nodeAddAttribute(n, "val", text)) return Error_OutOfMemory;
    // Full opacity is the default in DrawingML, so alpha is written only for other values.
    if (c[3] != 255) {
      NodeMngr_Node *a = findOrMake(m, n, NodeMngr_FirstChild, "alpha");
      if (a == nullptr) return Ppml_Err_MissingElement;
      // Alpha is stored in thousandths of a percent, with 100000 as opaque: a byte of 128 gives
      // 12800000 / 255 = 50196.
      return setInt(a, "val", (int64_t)c[3] * 100000 / 255);
    }
    return 0;
  }
  if (colour->valueCode != Edr_StyleV__ColorIndex) return 0;
  // Only the low 16 bits select the name; the higher bits are dropped before the range check that
  // guards the table.
  uint32_t index = colour->value.u & 0xFFFF;
  if (index >= 25) return 0;
  NodeMngr_Node *n = findOrMake(m, parent, position, "schemeClr");
  if (n == nullptr) return Ppml_Err_MissingElement;
  if (!NodeMngr_nodeAddAttribute(n, "val", paletteColourNames[index])) return Error_OutOfMemory;
  for (const Edr_Style_ColorTransform *t = (const Edr_Style_ColorTransform *)colour->extra.p; t != nullptr; t = t->next) {
    // A kind with no tag in the table is skipped without an error, which also keeps the index
    // below within bounds.
    if (t->kind < 0 || t->kind >= 28) continue;
    NodeMngr_Node *c = findOrMake(m, n, NodeMngr_LastChild, colourTransformTags[t->kind]);
    if (c == nullptr) return Ppml_Err_MissingElement;
    int err = setInt(c, "val", t->amount);
    if (err != 0) return err;
  }
  return 0;
}

// Writes the paragraph's level as lvl, which counts from zero: "TxLevel-3" becomes lvl="2". Level
// 1 is the default and is expressed by having no attribute. An object that is not a level group is
// left alone and counts as success.
int Ppml_Save_Edr_createTextLevelStyle(Edr *doc, NodeMngr *m, NodeMngr_Node *p, Edr_Obj paragraph) {
  if (doc == nullptr || m == nullptr || p == nullptr || paragraph == nullptr) return Error_MissingArgument;
  int level = levelOf(doc, paragraph);
  if (level == 0) return 0;
  if (level > 9) return Error_BadArgument;
  NodeMngr_Node *pPr = NodeMngr_findChildNode(p, Drml_A("pPr"));
  if (pPr == nullptr) {
    // The first level needs no attribute, so no pPr is created just to hold nothing.
    if (level == 1) return 0;
    pPr = make(m, p, NodeMngr_FirstChild, "pPr");
    if (pPr == nullptr) return Ppml_Err_MissingElement;
  }
  int err = level > 1 ? setInt(pPr, "lvl", level - 1) : (NodeMngr_nodeRemoveAttribute(pPr, "lvl"), 0);
  // Taking lvl away can leave a pPr with neither attributes nor children, which is dropped instead
  // of being written empty.
  if (err == 0 && pPr->attributeCount == 0 && pPr->childCount == 0) {
    NodeMngr_removeChildNode(p, pPr);
  }
  return err;
}

// Writes only what the paragraph's inline rule sets; properties that come from elsewhere are left
// out, so they can go on being inherited. Having no inline rule is success.
int Ppml_Save_Edr_createParagraphStyles(Edr *doc, NodeMngr *m, NodeMngr_Node *p, Edr_Obj paragraph) {
  if (doc == nullptr || m == nullptr || p == nullptr || paragraph == nullptr) return Error_MissingArgument;
  if (levelOf(doc, paragraph) == 0) return 0;
  Edr_StyleRule *rule = inlineRule(doc, paragraph);
  if (rule == nullptr) return 0;
  int err = 0;
  // Fetched separately by each property, so pPr appears only once something has to be written and
  // later properties share the same element.
  auto pPr = [&]() { return findOrMake(m, p, NodeMngr_FirstChild, "pPr"); };
  const Edr_Style_Property *q;
  if (err == 0 && (q = Edr_StyleRule_getProperty(rule, Edr_StyleP_MarginLeft)) != nullptr) {
    NodeMngr_Node *n = pPr();
    err = n != nullptr ? setInt(n, "marL", emuOf(q->value.i)) : Ppml_Err_MissingElement;
  }
  if (err == 0 && (q = Edr_StyleRule_getProperty(rule, Edr_StyleP_MarginRight)) != nullptr) {
    NodeMngr_Node *n = pPr();
    err = n != nullptr ? setInt(n, "marR", emuOf(q->value.i)) : Ppml_Err_MissingElement;
  }
  if (err == 0 && (q = Edr_StyleRule_getProperty(rule, Edr_StyleP_KeldaLineHeight)) != nullptr &&
      q->valueCode == Edr_StyleV__LineHeight && q->value.p != nullptr) {
    const Edr_Style_LineHeight *lh = (const Edr_Style_LineHeight *)q->value.p;
    // Absolute heights (kind 0) in hundredths of a point, proportional ones
    // in thousandths of a percent; other kinds write nothing.
    if (lh->kind == 0 || lh->kind == 1) {
      NodeMngr_Node *n = pPr();
      // The schema puts lnSpc ahead of the other children of pPr, hence the first position.
      NodeMngr_Node *ln = n != nullptr ? findOrMake(m, n, NodeMngr_FirstChild, "lnSpc") : nullptr;
      NodeMngr_Node *v = ln != nullptr ? findOrMake(m, ln, NodeMngr_LastChild, lh->kind == 0 ? "spcPts" : "spcPct") : nullptr;
      // Kind 0 holds 16.16 inches, at 7200 hundredths of a point each: 16384, a quarter inch,
      // gives 1800, or 18 points. Kind 1 holds a 16.16 percentage: 120 percent is 7864320 and
      // gives 120000.
      err = v == nullptr ? Ppml_Err_MissingElement
                         : setInt(v, "val", lh->kind == 0 ? (int64_t)lh->value * 7200 / 65536 : (int64_t)lh->value * 1000 / 65536);
    }
  }
  if (err == 0 && (q = Edr_StyleRule_getProperty(rule, Edr_StyleP_TextAlign)) != nullptr) {
    NodeMngr_Node *n = pPr();
    // Any alignment other than justify, left or right is written as centred.
    const char *a = q->valueCode == Edr_StyleV_Justify ? "just"
                    : q->valueCode == Edr_StyleV_Left  ? "l"
                    : q->valueCode == Edr_StyleV_Right ? "r"
                                                       : "ctr";
    err = n != nullptr && NodeMngr_nodeAddAttribute(n, "algn", a) ? 0 : Ppml_Err_MissingElement;
  }
  // The rule is released at this one place, which is why the steps above test err in turn and do
  // not return early.
  Edr_StyleRule_destroy(rule);
  return err;
}

int Ppml_Save_Edr_createRunStyles(Edr *doc, Kelda_Context *, NodeMngr *m, NodeMngr_Node *rPr, Edr_Obj span) {
  if (doc == nullptr || m == nullptr || rPr == nullptr || span == nullptr) return Error_MissingArgument;
  int err = 0;
  // Kept XML takes the place of the whole rule: once it is on the node, none of the properties
  // below are written. The second test catches a failed read, which returns 0.
  if (keptXml(doc, span, "rPr", rPr, &err) != 0 || err != 0) return err;
  Edr_StyleRule *rule = inlineRule(doc, span);
  if (rule == nullptr) return 0;
  const Edr_Style_Property *q;
  if ((q = Edr_StyleRule_getProperty(rule, Edr_StyleP_TextDecoration)) != nullptr)
    err = NodeMngr_nodeAddAttribute(rPr, "u", q->valueCode == Edr_StyleV_Underline ? "sng" : "none") ? 0 : Error_OutOfMemory;
  if (err == 0 && (q = Edr_StyleRule_getProperty(rule, Edr_StyleP_Color)) != nullptr) {
    // The schema wants the fill ahead of the fonts, so solidFill goes in first and latin is
    // appended last.
    NodeMngr_Node *fill = findOrMake(m, rPr, NodeMngr_FirstChild, "solidFill");
    err = fill != nullptr ? Ppml_Save_Colour_createNode(m, fill, q, NodeMngr_LastChild) : Ppml_Err_MissingElement;
  }
  if (err == 0 && (q = Edr_StyleRule_getProperty(rule, Edr_StyleP_FontFamily)) != nullptr &&
      q->valueCode == Edr_StyleV__String) {
    // This string is owned here and is freed below together with its UTF-8 form.
    uint16_t *family = Edr_Style_getPropertyString(q);
    char *utf8 = family != nullptr ? toUtf8(family, ustrlen(family)) : nullptr;
    NodeMngr_Node *latin = utf8 != nullptr ? make(m, rPr, NodeMngr_LastChild, "latin") : nullptr;
    if (latin == nullptr || !NodeMngr_nodeAddAttribute(latin, "typeface", utf8)) err = Error_OutOfMemory;
    Pal_Mem_free(utf8);
    Pal_Mem_free(family);
  }
  if (err == 0 && (q = Edr_StyleRule_getProperty(rule, Edr_StyleP_FontSize)) != nullptr) {
    // The size is in 16.16 inches, so multiplying by 72 gives points, rounded to whole ones by the
    // half bit. The attribute takes hundredths: 16384 gives 18 points and sz="1800".
    int64_t n = (int64_t)q->value.i * 72;
    int64_t points = (n >> 16) + ((n & 0x8000) != 0);
    err = setInt(rPr, "sz", (int64_t)(int16_t)points * 100);
  }
  if (err == 0 && (q = Edr_StyleRule_getProperty(rule, Edr_StyleP_FontStyle)) != nullptr)
    err = NodeMngr_nodeAddAttribute(rPr, "i", q->valueCode == Edr_StyleV_Italic ? "1" : "0") ? 0 : Error_OutOfMemory;
  if (err == 0 && (q = Edr_StyleRule_getProperty(rule, Edr_StyleP_FontWeight)) != nullptr)
    err = NodeMngr_nodeAddAttribute(rPr, "b", q->valueCode == Edr_StyleV_Bold ? "1" : "0") ? 0 : Error_OutOfMemory;
  Edr_StyleRule_destroy(rule);
  return err;
}

// Builds one paragraph in the order the schema asks for: properties, then runs and breaks, then
// the end properties, with copies of the template's children, if there is one, ahead of them. A
// failure can leave a partly built p under parent, so the caller must not print the tree after an
// error.
int Ppml_Save_Edr_insertParagraph(Ooxml_Context *ooxml, NodeMngr *m, NodeMngr_Node *parent, int position,
                                  NodeMngr_Node *templateNode, Edr_Obj paragraph) {
  if (ooxml == nullptr || m == nullptr || parent == nullptr || paragraph == nullptr || ooxml->document == nullptr)
    return Error_MissingArgument;
  Edr *doc = ooxml->document;
  int level = levelOf(doc, paragraph);
  // An object without a level still gets its p element, but no runs.
  Edr_Obj span = level != 0 ? firstSpan(paragraph) : nullptr;
  NodeMngr_Node *p = make(m, parent, position, "p");
  if (p == nullptr) return Ppml_Err_MissingElement;
  for (int i = 0; templateNode != nullptr && i < templateNode->childCount; i++) {
    NodeMngr_Node *copy = NodeMngr_copyNodeInsert(m, templateNode->children[i], p, NodeMngr_LastChild);
    if (copy == nullptr) return Ppml_Err_MissingElement;
  }
  int err = 0;
  // The node is created before it is known to be needed, because keptXml has to have somewhere to
  // put the attribute. If nothing was kept it is removed again, and the properties are rebuilt
  // from the inline rule and the level.
  NodeMngr_Node *pPr = NodeMngr_insertCreateNode(m, p, NodeMngr_LastChild, Drml_A("pPr"), None);
  if (pPr == nullptr) return Ppml_Err_MissingElement;
  int kept = keptXml(doc, paragraph, "pPr", pPr, &err);
  if (err != 0) return err;
  if (kept == 0) {
    NodeMngr_removeChildNode(p, pPr);
    err = Ppml_Save_Edr_createParagraphStyles(doc, m, p, paragraph);
    if (err == 0) err = Ppml_Save_Edr_createTextLevelStyle(doc, m, p, paragraph);
    if (err != 0) return err;
  }
  Edr_Obj last = nullptr;
  // Finds the last child so that the run loop can stop ahead of it; text in that child is not
  // written as a run.
  for (Edr_Obj c = Edr_getFirstObjectInGroup(paragraph); c != nullptr; c = Edr_getNextObjectInGroup(c)) last = c;
  for (Edr_Obj s = span; s != nullptr && s != last && err == 0; s = Edr_getNextObjectInGroup(s)) {
    Edr_Obj t = Edr_getObjectType(s) == Edr_ObjectType_Group ? Edr_getFirstObjectInGroup(s) : nullptr;
    if (t == nullptr || Edr_getObjectType(t) != Edr_ObjectType_Text) continue;
    const Edr_Text *data = Edr_getTextData(t);
    // Reset for each span: the first piece of a span builds its run properties, and the later
    // pieces copy them.
    NodeMngr_Node *firstRPr = nullptr;
    int32_t i = 0, n = data != nullptr ? data->length : 0;
    // Cuts the span at line feeds and paragraph separators, each becoming a br, with the text
    // between them as runs. "ab", a line feed and "cd" give a run for units 0 to 2, a break at 2
    // and a run for 3 to 5. Two breaks in a row give no empty run between them, and empty text
    // gives nothing.
    while (i < n && err == 0) {
      bool brk = data->chars[i] == 0x000A || data->chars[i] == 0x2029;
      int32_t j = i;
      if (!brk)
        while (j < n && data->chars[j] != 0x000A && data->chars[j] != 0x2029) j++;
      NodeMngr_Node *e = make(m, p, NodeMngr_LastChild, brk ? "br" : "r");
      if (e == nullptr) return Error_OutOfMemory;
      NodeMngr_Node *rPr = nullptr;
      if (firstRPr == nullptr) {
        rPr = make(m, e, NodeMngr_LastChild, "rPr");
        if (rPr == nullptr) return Error_OutOfMemory;
        err = Ppml_Save_Edr_createRunStyles(doc, ooxml->context, m, rPr, s);
        firstRPr = rPr;
      } else {
        rPr = NodeMngr_copyNodeInsert(m, firstRPr, e, NodeMngr_LastChild);
        if (rPr == nullptr) return Error_OutOfMemory;
        for (int k = 0; k < firstRPr->childCount && err == 0; k++)
          if (NodeMngr_copyNodeInsert(m, firstRPr->children[k], rPr, NodeMngr_LastChild) == nullptr) err = Error_OutOfMemory;
      }
      if (!brk && err == 0) {
        NodeMngr_Node *tn = make(m, e, NodeMngr_LastChild, "t");
        char *utf8 = tn != nullptr ? toUtf8(data->chars + i, (size_t)(j - i)) : nullptr;
        if (utf8 == nullptr || !NodeMngr_setNodeCharData(tn, utf8, (int)strlen(utf8))) err = Error_OutOfMemory;
        Pal_Mem_free(utf8);
      }
      // A break uses up one unit and a run ends at j, which lies beyond i whenever the unit at i
      // is not a break, so each pass moves forward.
      i = brk ? i + 1 : j;
    }
  }
  if (err != 0) return err;
  // Appended after the runs, where the schema expects it, and removed again below when the
  // paragraph kept no XML for it.
  NodeMngr_Node *end = NodeMngr_insertCreateNode(m, p, NodeMngr_LastChild, Drml_A("endParaRPr"), None);
  if (end == nullptr) return Ppml_Err_MissingElement;
  kept = keptXml(doc, paragraph, "endParaRPr", end, &err);
  if (kept == 0 && err == 0) NodeMngr_removeChildNode(p, end);
  return err;
}

// Parses the part src, replaces the paragraphs of each editable text shape with ones built from
// the model, and prints the result as dst into target. Everything else in the parsed tree is
// carried over as it was read.
int Ppml_Save_Slide_processAs(Ooxml_Context *ooxml, Opc *target, const uint16_t *src, const uint16_t *dst,
                              Edr_Obj slide) {
  if (ooxml == nullptr || target == nullptr || src == nullptr || dst == nullptr || slide == nullptr)
    return Error_MissingArgument;
  Edr *doc = ooxml->document;
  XmlParser parser;
  // Cleared first because the code below reads the manager and destroys the parser data even when
  // the parse has failed.
  memset(&parser, 0, sizeof parser);
  int err = Ppml_Save_Xml_parsePart(src, ooxml, &parser);
  NodeMngr *m = &parser.manager;
  // The search for shapes only moves forward from here, so the slide's children must come in the
  // same order as their shapes in the XML. A shape that lies before the cursor is not found, and
  // the save fails.
  NodeMngr_Node *cursor = m->first;
  const OoxmlTagId cNvPr = Drml_P("cNvPr"), sp = Drml_P("sp"), txBody = Drml_P("txBody"), a_p = Drml_A("p");
  for (Edr_Obj child = Edr_getFirstObjectInGroup(slide); err == 0 && child != nullptr;
       child = Edr_getNextObjectInGroup(child)) {
    Edr_Obj shape = editableShape(doc, child);
    if (shape == nullptr) continue;
    void *data = nullptr;
    // A text shape without private data has no id to look up in the XML, so the save stops instead
    // of skipping the shape.
    if (Edr_Internal_Obj_getPrivData(doc, shape, &data) != 0 || data == nullptr) {
      err = Ppml_Err_BadData;
      break;
    }
    const char *spId = ((PpmlSpData *)data)->spId;
    NodeMngr_Node *found = nullptr;
    for (NodeMngr_Node *n = cursor; n != nullptr && found == nullptr; n = n->next)
      if (n->tagId == cNvPr && spId != nullptr) {
        const char *id = NodeMngr_findXmlAttrValue("id", n);
        if (id != nullptr && strcmp(id, spId) == 0) found = n;
      }
    // The id sits on cNvPr, inside the shape's non-visual properties, so the shape itself is two
    // levels up. An id that belongs to anything but an sp with a text body ends in the missing
    // element error below, as does a null spId.
    NodeMngr_Node *shapeNode = found != nullptr && found->parent != nullptr ? found->parent->parent : nullptr;
    NodeMngr_Node *body = shapeNode != nullptr && shapeNode->tagId == sp && shapeNode->childCount > 0
                              ? NodeMngr_findChildNode(shapeNode, txBody)
                              : nullptr;
    if (body == nullptr) {
      err = Ppml_Err_MissingElement;
      break;
    }
    // Runs backwards so that removing a child does not shift those still to be visited. Only
    // paragraphs go; the body's other children, such as bodyPr and lstStyle, stay ahead of the new
    // paragraphs appended next.
    for (int i = body->childCount - 1; i >= 0; i--)
      if (body->children[i]->tagId == a_p) NodeMngr_destroyBranch(body->children[i], 1);
    for (Edr_Obj para = Edr_getFirstObjectInGroup(shape); err == 0 && para != nullptr;
         para = Edr_getNextObjectInGroup(para))
      err = Ppml_Save_Edr_insertParagraph(ooxml, m, body, NodeMngr_LastChild, nullptr, para);
    // On past the text body in document order.
    NodeMngr_Node *after = body;
    while (after != nullptr && after->childCount > 0) after = after->children[after->childCount - 1];
    // The loop above descends to the body's last node, so the one after it is the first beyond the
    // body. The next search therefore skips the paragraphs just added.
    cursor = after != nullptr ? after->next : nullptr;
  }
  // Printed only when all the shapes went through, so an error never writes a half-updated slide.
  if (err == 0) err = Ppml_Save_Xml_print(src, dst, m->first, target, ooxml, parser.prefixes);
  XmlParser_destroyXMLParserData(&parser);
  return err;
}

// Rewrites the slide under its own part name.
int Ppml_Save_Slide_process(Ooxml_Context *ooxml, Opc *target, const uint16_t *slidePartName, Edr_Obj slide) {
  return Ppml_Save_Slide_processAs(ooxml, target, slidePartName, slidePartName, slide);
}
