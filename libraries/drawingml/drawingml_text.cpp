// DrawingML text bodies and the shape text callback; see drawingml_text.h
// and drawingml_autoshape.h.
#include "libraries/drawingml/drawingml_text.h"

#include <string.h>

#include "libraries/drawingml/drawingml.h"
#include "libraries/drawingml/drawingml_autoshape.h"
#include "libraries/drawingml/drawingml_color.h"
#include "libraries/drawingml/drawingml_escher.h"
#include "libraries/drawingml/drawingml_tags.h"
#include "libraries/drawingml/drawingml_theme.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/print/pal_scan.h"
#include "libraries/platform/time/pal_calendar.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/styles/edr_style_values.h"

namespace {

const Drawingml_Tags *T() { return Drawingml_tags(); }

// English Metric Units to 16.16 inches, 914400 to the inch: "457200" gives 0x8000, half an inch.
// The text is read as 64 bits. Callers check for an absent attribute first.
int32_t emu(const char *v) { return Drawingml_fixDiv(Pal_atoi64(v), 914400); }

// The property is destroyed whether or not it could be added, so callers hand it over here and
// must not touch it, or anything it owns, afterwards.
int add(Edr_StyleRule *rule, Edr_Style_Property *p) {
  int err = Edr_StyleRule_addProperty(rule, p);
  Edr_Style_destroyProperty(p);
  return err;
}

int addKeyword(Edr_StyleRule *rule, int32_t type, uint16_t value) {
  Edr_Style_Property p;
  // The property is an uninitialised local, so it is cleared before a value is set. The other
  // builders in this file follow the same order: clear, set, add.
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyType(&p, type, value);
  return add(rule, &p);
}

int addLength(Edr_StyleRule *rule, int32_t type, int32_t value) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyLength(&p, type, value);
  return add(rule, &p);
}

// As spacing uses it, kind 0 takes value as a length in inches and kind 1 as a percentage, both
// 16.16. The line height is handed to the property, so add disposes of it on every path.
int addLineHeight(Edr_StyleRule *rule, int32_t type, int32_t kind, int32_t value, int32_t leading) {
  Edr_Style_LineHeight *lh = nullptr;
  int err = Edr_Style_LineHeight_create(&lh, kind, value, leading);
  if (err != 0) return err;
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyLineHeight(&p, type, lh);
  return add(rule, &p);
}

// "true"/"1" (or any non-zero number) on, "false"/"0" off; -1 absent.
int onOff(const NodeMngr_Node *n, const char *name) {
  const char *v = Drawingml_attr(n, name);
  if (v == nullptr) return -1;
  if (strcmp(v, "true") == 0) return 1;
  if (strcmp(v, "false") == 0) return 0;
  // Other text is read as a number. Callers test the result with >= 0, since -1 must stay apart
  // from an explicit off.
  return Pal_atoi(v) != 0;
}

int colourInto(Edr_StyleRule *rule, NodeMngr_Node *node, Drawingml_Theme *theme) {
  Edr_Style_Property p;
  int err = Drawingml_Color_getColor(&p, node, Edr_StyleP_Color, theme);
  if (err != 0) return err;
  // No colour was found in the node. That is not an error: the rule simply gets no colour.
  if (p.valueCode == 0) return 0;
  return add(rule, &p);
}

// Reads the first child only. An empty element adds nothing, while a child without val or of
// another kind is an error. Points are in hundredths, so spcPts 1200 is 1200/7200 inch, a sixth;
// percentages are in thousandths, so spcPct 120000 is 120 percent.
int spacing(Edr_StyleRule *rule, int32_t type, NodeMngr_Node *node) {
  NodeMngr_Node *c = node->childCount > 0 ? node->children[0] : nullptr;
  if (c == nullptr) return 0;
  const char *v = Drawingml_attr(c, "val");
  if (v == nullptr) return Drawingml_Error_BadColour;
  if (c->tagId == T()->A_spcPts) return addLineHeight(rule, type, 0, Drawingml_fixDiv(Pal_atoi(v), 7200), 0x640000);
  if (c->tagId == T()->A_spcPct) return addLineHeight(rule, type, 1, Drawingml_fixDiv(Pal_atoi(v), 1000), 0x640000);
  return Drawingml_Error_BadColour;
}

// An absent attribute normally adds nothing, which leaves the value to the cascade. Source 2
// differs: it writes normal weight, normal style and no underline explicitly. The first error
// stops all later steps, so the rule may be half filled on failure; readRule discards it then.
int charProps(Ooxml_Context *ooxml, Drawingml_Theme *theme, NodeMngr_Node *node, Edr_StyleRule *rule, int source) {
  (void)ooxml;
  int err = 0, v;
  if ((v = onOff(node, "b")) >= 0) err = addKeyword(rule, Edr_StyleP_FontWeight, v ? Edr_StyleV_Bold : Edr_StyleV_Normal);
  else if (source == 2) err = addKeyword(rule, Edr_StyleP_FontWeight, Edr_StyleV_Normal);
  if (err == 0 && (v = onOff(node, "i")) >= 0)
    err = addKeyword(rule, Edr_StyleP_FontStyle, v ? Edr_StyleV_Italic : Edr_StyleV_Normal);
  else if (err == 0 && source == 2) err = addKeyword(rule, Edr_StyleP_FontStyle, Edr_StyleV_Normal);
  const char *a;
  if (err == 0 && (a = Drawingml_attr(node, "u")) != nullptr)
    err = addKeyword(rule, Edr_StyleP_KeldaUnderlineType, strcmp(a, "none") == 0 ? Edr_StyleV_None : Edr_StyleV_Underline);
  else if (err == 0 && source == 2) err = addKeyword(rule, Edr_StyleP_KeldaUnderlineType, Edr_StyleV_None);
  // Only the sign of the offset counts: "30000" is superscript, "-25000" is subscript, and zero
  // adds nothing.
  if (err == 0 && (a = Drawingml_attr(node, "baseline")) != nullptr && Pal_atoi(a) != 0)
    err = addKeyword(rule, Edr_StyleP_VerticalAlign, Pal_atoi(a) > 0 ? Edr_StyleV_Super : Edr_StyleV_Sub);
  if (err == 0 && (a = Drawingml_attr(node, "strike")) != nullptr &&
      (strcmp(a, "sngStrike") == 0 || strcmp(a, "dblStrike") == 0))
    err = addKeyword(rule, Edr_StyleP_TextDecoration, Edr_StyleV_LineThrough);
  if (err == 0 && (a = Drawingml_attr(node, "cap")) != nullptr && strcmp(a, "all") == 0)
    err = addKeyword(rule, Edr_StyleP_TextTransform, Edr_StyleV_Uppercase);
  // Sizes are hundredths of a point and 7200 of them make an inch: "1800" is 18 points, a quarter
  // inch, 0x4000.
  if (err == 0 && (a = Drawingml_attr(node, "sz")) != nullptr)
    err = addLength(rule, Edr_StyleP_FontSize, Drawingml_fixDiv(Pal_atoi(a), 7200));
  NodeMngr_Node *fill = Drawingml_child(node, T()->A_solidFill);
  if (err == 0 && fill != nullptr) err = colourInto(rule, fill, theme);
  NodeMngr_Node *grad = Drawingml_child(node, T()->A_gradFill);
  if (err == 0 && grad != nullptr) {
    // A single colour stands for the gradient, that of its first stop. A gradient without a stop
    // list gives null here and adds nothing.
    NodeMngr_Node *gs = Drawingml_child(Drawingml_child(grad, T()->A_gsLst), T()->A_gs);
    if (gs != nullptr) err = colourInto(rule, gs, theme);
  }
  NodeMngr_Node *latin = Drawingml_child(node, T()->A_latin);
  const char *face = Drawingml_attr(latin, "typeface");
  // Without a theme that has fonts no family is written at all, not even for a literal typeface
  // name.
  if (err == 0 && face != nullptr && face[0] != 0 && theme != nullptr && theme->fonts != nullptr) {
    if (face[0] == '+' && (strncmp(face, "+mj", 3) == 0 || strncmp(face, "+mn", 3) == 0)) {
      const char *resolved = nullptr;
      int e = Drawingml_Theme_getFont(theme, face, &resolved);
      // A theme reference that has no typeface falls back to the minor latin font. Other failures
      // are returned, and nothing has been allocated yet that would need freeing.
      if (e == Drawingml_Error_NoTypeface) e = Drawingml_Theme_getFont(theme, "+mn-lt", &resolved);
      if (e != 0) return e;
      face = resolved;
    }
    size_t n = Ustring_getLengthOfUtf8AsUnicode(face);
    uint16_t *wide = (uint16_t *)Pal_Mem_malloc((n + 1) * sizeof(uint16_t));
    if (wide == nullptr) return Error_OutOfMemory;
    Ustring_copyUtf8ToUnicode(wide, face);
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    // The buffer now belongs to the property, so it is not freed here.
    Edr_Style_setPropertyString(&p, Edr_StyleP_FontFamily, wide, (int32_t)ustrlen(wide));
    err = add(rule, &p);
  }
  return err;
}

// Turns a paragraph's properties into one rule. Bullets become a nested marker rule, then come
// margins, indent, alignment, tabs and spacing, and last the default run properties. As in
// charProps, source decides which defaults are written explicitly when the markup has none.
int paraProps(Ooxml_Context *ooxml, Drawingml_Theme *theme, NodeMngr_Node *node, Edr_StyleRule *rule, int source) {
  int err = 0;
  bool listItem = false;
  // An explicit "no bullet" wins over any other bullet element in the node.
  if (Drawingml_child(node, T()->A_buNone) != nullptr) {
    err = addKeyword(rule, Edr_StyleP_Display, Edr_StyleV_Block);
  } else {
    NodeMngr_Node *ch = Drawingml_child(node, T()->A_buChar), *font = Drawingml_child(node, T()->A_buFont),
                  *clr = Drawingml_child(node, T()->A_buClr);
    // A bullet font or colour alone is enough to make the paragraph a list item, with a marker
    // that has no content of its own. A bullet size alone is not.
    if (ch != nullptr || Drawingml_child(node, T()->A_buBlip) != nullptr ||
        Drawingml_child(node, T()->A_buAutoNum) != nullptr || font != nullptr || clr != nullptr) {
      Edr_StyleRule *marker = nullptr;
      err = Edr_StyleRule_create(&marker);
      const char *c = Drawingml_attr(ch, "char");
      if (err == 0 && c != nullptr && c[0] != 0) {
        uint16_t *u = (uint16_t *)Pal_Mem_malloc((Ustring_getLengthOfUtf8AsUnicode(c) + 1) * sizeof(uint16_t));
        if (u == nullptr) err = Error_OutOfMemory;
        else {
          Ustring_copyUtf8ToUnicode(u, c);
          u[1] = 0;
          Edr_Style_Property p;
          Edr_Style_clearProperty(&p);
          // The marker's content is a single UTF-16 unit, hence the terminator written above and
          // the length of 1.
          Edr_Style_setPropertyString(&p, Edr_StyleP_Content, u, 1);
          err = add(marker, &p);
        }
      }
      const char *face = Drawingml_attr(font, "typeface");
      if (err == 0 && face != nullptr) {
        uint16_t *u = (uint16_t *)Pal_Mem_malloc((Ustring_getLengthOfUtf8AsUnicode(face) + 1) * sizeof(uint16_t));
        if (u == nullptr) err = Error_OutOfMemory;
        else {
          Ustring_copyUtf8ToUnicode(u, face);
          Edr_Style_Property p;
          Edr_Style_clearProperty(&p);
          Edr_Style_setPropertyString(&p, Edr_StyleP_FontFamily, u, (int32_t)ustrlen(u));
          err = add(marker, &p);
        }
      }
      const char *pct = Drawingml_attr(Drawingml_child(node, T()->A_buSzPct), "val");
      if (err == 0 && pct != nullptr) {
        Edr_Style_Property p;
        Edr_Style_clearProperty(&p);
        // Thousandths of a percent become a 16.16 percentage: "75000" is 75 percent, 0x4B0000.
        Edr_Style_setPropertyRelLen(&p, Edr_StyleP_FontSize, Edr_StyleV__Percent, Drawingml_fixDiv(Pal_atoi(pct), 1000));
        err = add(marker, &p);
      }
      if (err == 0 && clr != nullptr) err = colourInto(marker, clr, theme);
      // The marker states plain weight, style, underline and decoration itself, so that it does
      // not take them over from bold or underlined text in its paragraph.
      if (err == 0) err = addKeyword(marker, Edr_StyleP_FontWeight, Edr_StyleV_Normal);
      if (err == 0) err = addKeyword(marker, Edr_StyleP_FontStyle, Edr_StyleV_Normal);
      if (err == 0) err = addKeyword(marker, Edr_StyleP_KeldaUnderlineType, Edr_StyleV_None);
      if (err == 0) err = addKeyword(marker, Edr_StyleP_TextDecoration, Edr_StyleV_None);
      if (err == 0) {
        Edr_Style_Property p;
        Edr_Style_clearProperty(&p);
        Edr_Style_setPropertyRule(&p, Edr_StyleP_ListStyleType, marker);
        // The property owns the marker from here on. Clearing the pointer keeps the destroy call
        // below from freeing it twice; that call is for the paths on which an error came first.
        marker = nullptr;
        err = add(rule, &p);
      }
      Edr_StyleRule_destroy(marker);
      if (err == 0) err = addKeyword(rule, Edr_StyleP_Display, Edr_StyleV_ListItem);
      listItem = true;
    }
  }
  // Sources up to 2 state block display even without bullet markup. For the others nothing is
  // written, and a list style can still make the paragraph a list item.
  if (err == 0 && !listItem && source <= 2) err = addKeyword(rule, Edr_StyleP_Display, Edr_StyleV_Block);
  const char *a;
  const char *marL = Drawingml_attr(node, "marL");
  if (err == 0 && marL != nullptr) err = addLength(rule, Edr_StyleP_MarginLeft, emu(marL));
  if (err == 0 && (a = Drawingml_attr(node, "marR")) != nullptr) err = addLength(rule, Edr_StyleP_MarginRight, emu(a));
  if (err == 0 && (a = Drawingml_attr(node, "indent")) != nullptr) {
    int64_t left = marL != nullptr ? Pal_atoi64(marL) : 0, indent = Pal_atoi64(a);
    // The first-line position is measured from the edge, so indent is added to marL: 457200 with
    // -228600 gives 228600, a quarter inch. A negative indent with no left margin is left out.
    if (!(left == 0 && indent < 0)) err = addLength(rule, Edr_StyleP_ListStylePosition, Drawingml_fixDiv(left + indent, 914400));
  }
  if (err == 0 && (a = Drawingml_attr(node, "algn")) != nullptr) {
    // Any value other than r, ctr and l, such as "just" or "dist", is treated as justified.
    uint16_t v = strcmp(a, "r") == 0 ? Edr_StyleV_Right : strcmp(a, "ctr") == 0 ? Edr_StyleV_Center
                 : strcmp(a, "l") == 0 ? Edr_StyleV_Left : Edr_StyleV_Justify;
    err = addKeyword(rule, Edr_StyleP_TextAlign, v);
  }
  if (err == 0 && (a = Drawingml_attr(node, "defTabSz")) != nullptr) {
    int32_t w = emu(a);
    // A negative tab width is clamped to zero. The offset next to it is the left margin, so the
    // default stops are tied to that margin.
    err = addLength(rule, Edr_StyleP_KeldaTabstopWidth, w < 0 ? 0 : w);
    if (err == 0) err = addLength(rule, Edr_StyleP_KeldaTabstopOffset, marL != nullptr ? emu(marL) : 0);
  } else if (err == 0 && (source == 0 || source == 2 || source == 4)) {
    // One inch in 16.16, written for sources 0, 2 and 4 when the markup gives no width.
    err = addLength(rule, Edr_StyleP_KeldaTabstopWidth, 0x10000);
  }
  NodeMngr_Node *tabs = Drawingml_child(node, T()->A_tabLst);
  if (err == 0 && tabs != nullptr && tabs->childCount > 0) {
    Edr_Style_Tabstops *list = nullptr;
    // The list has one entry for each child, not for each a:tab. A child of another kind still
    // fills its entry, with zeros, so that none is left unset.
    err = Edr_Style_Tabstops_create(&list, tabs->childCount);
    uint8_t align = 0;
    for (int i = 0; err == 0 && i < tabs->childCount; i++) {
      NodeMngr_Node *tab = tabs->children[i];
      Edr_Style_Tabstop e = {0, 0, {0, 0, 0}};
      if (tab->tagId == T()->A_tab) {
        const char *al = Drawingml_attr(tab, "algn");
        if (al != nullptr) {
          if (strcmp(al, "l") == 0) align = 0;
          else if (strcmp(al, "ctr") == 0) align = 1;
          else if (strcmp(al, "r") == 0) align = 2;
          else if (strcmp(al, "dec") == 0) align = 3;
        }
        const char *pos = Drawingml_attr(tab, "pos");
        e.position = pos != nullptr ? emu(pos) : 0;
        e.flags = align;
      }
      Edr_Style_Tabstops_fill(list, i, &e);
    }
    if (err == 0) {
      Edr_Style_Property p;
      Edr_Style_clearProperty(&p);
      // On success the list passes to the property and add disposes of it; on failure it is still
      // owned here and is destroyed in the other branch.
      Edr_Style_setPropertyTabstops(&p, list);
      err = add(rule, &p);
    } else {
      Edr_Style_Tabstops_destroy(list);
    }
  }
  NodeMngr_Node *ln = Drawingml_child(node, T()->A_lnSpc);
  if (err == 0 && ln != nullptr && ln->childCount > 0) err = spacing(rule, Edr_StyleP_KeldaLineHeight, ln);
  else if (err == 0 && source == 2) err = addLineHeight(rule, Edr_StyleP_KeldaLineHeight, 1, 0x640000, 0);
  NodeMngr_Node *sp;
  if (err == 0 && (sp = Drawingml_child(node, T()->A_spcBef)) != nullptr) err = spacing(rule, Edr_StyleP_MarginTop, sp);
  if (err == 0 && (sp = Drawingml_child(node, T()->A_spcAft)) != nullptr) err = spacing(rule, Edr_StyleP_MarginBottom, sp);
  NodeMngr_Node *def = Drawingml_child(node, T()->A_defRPr);
  // The default run properties go into the paragraph's own rule, from which its runs can inherit
  // them. They use the same source, so source 2 also gets its explicit run defaults here.
  if (err == 0 && def != nullptr) err = charProps(ooxml, theme, def, rule, source);
  return err;
}

typedef int (*PropsFn)(Ooxml_Context *, Drawingml_Theme *, NodeMngr_Node *, Edr_StyleRule *, int);

// Creates the rule, lets fn fill it, and gives the caller either a complete rule or null. Callers
// can therefore return on an error without freeing anything. A bad argument returns before *rule
// is written, so callers start it at null.
int readRule(PropsFn fn, Ooxml_Context *ooxml, Drawingml_Theme *theme, NodeMngr_Node *node, Edr_StyleRule **rule,
             int source) {
  if (ooxml == nullptr || node == nullptr || rule == nullptr) return Drawingml_Error_BadArgument;
  *rule = nullptr;
  int err = Edr_StyleRule_create(rule);
  if (err == 0) err = fn(ooxml, theme, node, *rule, source);
  if (err != 0) {
    Edr_StyleRule_destroy(*rule);
    *rule = nullptr;
  }
  return err;
}

// Leaves *rule null in every case: the rule is attached or, when empty, destroyed. A later destroy
// by the caller cannot free it a second time.
int setRule(Edr *doc, Edr_Obj group, Edr_StyleRule **rule) {
  if (*rule == nullptr) return 0;
  if (Edr_StyleRule_isEmpty(*rule)) {
    Edr_StyleRule_destroy(*rule);
    *rule = nullptr;
    return 0;
  }
  int err = Edr_Obj_setGroupInlineStyleRule(doc, group, *rule); // takes the rule
  *rule = nullptr;
  return err;
}

// One run group under paragraph holding count units of text.
int emitRun(Ooxml_Context *ooxml, Drawingml_Theme *theme, Edr_Obj paragraph, const uint16_t *text, int count,
            NodeMngr_Node *rPr, int src) {
  Edr *doc = ooxml->document;
  Edr_Obj run = nullptr;
  int err = Edr_Primitive_group(doc, paragraph, Edr_InsertPosition_LastChild, 0, &run);
  Edr_StyleRule *rule = nullptr;
  // Without run properties the group gets neither a rule nor a "src" value, and its text takes
  // what the paragraph and the style sheet give.
  if (err == 0 && rPr != nullptr) {
    int source = ooxml->fileType == Drawingml_FileType_Pptx ? Drawingml_Source_Slide : Drawingml_Source_Shape;
    err = DrawingML_read_charProps(ooxml, theme, rPr, &rule, source);
    if (err == 0) err = setRule(doc, run, &rule);
    // src is the index of the run's element among the paragraph's children. It is kept on the
    // group as a "src" property, so the run can be traced back to its markup.
    if (err == 0 && src >= 0) {
      char digits[16];
      Pal_sprintf(digits, "%d", src);
      uint16_t *name = ustrdupchar("src"), *value = ustrdupchar(digits);
      err = name != nullptr && value != nullptr ? Edr_Obj_setW3CPropertyString(doc, run, name, value) : Error_OutOfMemory;
      // Both strings are freed whatever happened, including when only one of them could be
      // allocated.
      Pal_Mem_free(name);
      Pal_Mem_free(value);
    }
  }
  if (err == 0) err = Edr_Primitive_text(doc, run, Edr_InsertPosition_LastChild, nullptr, text, count);
  // Only the handle is given up. The group stays in the document, even when a later step failed.
  if (run != nullptr) Edr_Obj_releaseHandle(doc, run);
  return err;
}

// Null means out of memory. The caller frees the result with Pal_Mem_free.
uint16_t *utf8To16(const char *text) {
  uint16_t *u = (uint16_t *)Pal_Mem_malloc((Ustring_getLengthOfUtf8AsUnicode(text) + 1) * sizeof(uint16_t));
  if (u != nullptr) Ustring_copyUtf8ToUnicode(u, text);
  return u;
}

} // namespace

int DrawingML_getTxLevelRef(Edr *doc, int level, int32_t *name) {
  // The range keeps the level to one digit, so the name fits exactly: eight characters of prefix,
  // the digit and the terminator make ten. Level 3 gives "TxLevel-3".
  if (doc == nullptr || name == nullptr || level < 0 || level > 9) return Drawingml_Error_BadArgument;
  uint16_t text[10];
  const char *prefix = "TxLevel-";
  for (int i = 0; i < 8; i++) text[i] = (uint16_t)prefix[i];
  text[8] = (uint16_t)('0' + level);
  text[9] = 0;
  return Edr_Dict_addString(doc, text, name);
}

int DrawingML_read_charProps(Ooxml_Context *ooxml, Drawingml_Theme *theme, NodeMngr_Node *node, Edr_StyleRule **rule,
                             int source) {
  return readRule(charProps, ooxml, theme, node, rule, source);
}

int DrawingML_read_paraProps(Ooxml_Context *ooxml, Drawingml_Theme *theme, NodeMngr_Node *node, Edr_StyleRule **rule,
                             int source) {
  return readRule(paraProps, ooxml, theme, node, rule, source);
}

// Adds one rule to the document's style sheet for each level present in a list style. names is an
// array ended by 0. Each rule selects by those names and by the level name that
// DrawingML_processText puts on its paragraph groups, and this is how the two meet.
int DrawingML_read_ListStyles(Ooxml_Context *ooxml, Drawingml_Theme *theme, NodeMngr_Node *node, const int32_t *names,
                              int source) {
  if (ooxml == nullptr || node == nullptr || names == nullptr) return Drawingml_Error_BadArgument;
  const Drawingml_Tags *t = T();
  // The index is the level number: 0 holds the defaults and 1 to 9 hold lvl1pPr to lvl9pPr. The
  // order must match what DrawingML_getTxLevelRef names.
  const OoxmlTagId levels[10] = {t->A_defPPr,  t->A_lvl1pPr, t->A_lvl2pPr, t->A_lvl3pPr, t->A_lvl4pPr,
                                 t->A_lvl5pPr, t->A_lvl6pPr, t->A_lvl7pPr, t->A_lvl8pPr, t->A_lvl9pPr};
  Edr_StyleSheet *sheet = nullptr;
  Edr_getStyleSheet(ooxml->document, nullptr, &sheet);
  for (int level = 0; level < 10; level++) {
    NodeMngr_Node *lvl = Drawingml_child(node, levels[level]);
    if (lvl == nullptr) continue;
    int32_t levelName = 0;
    int err = DrawingML_getTxLevelRef(ooxml->document, level, &levelName);
    Edr_StyleRule *rule = nullptr;
    if (err == 0) err = DrawingML_read_paraProps(ooxml, theme, lvl, &rule, source);
    for (const int32_t *n = names; err == 0 && *n != 0; n++) err = Edr_StyleRule_addSelector(rule, *n, 0, 10);
    if (err == 0) err = Edr_StyleRule_addSelector(rule, levelName, 0, 1);
    if (err != 0) {
      // The rule is not in the sheet yet, so it is freed here. Rules added for earlier levels
      // stay.
      Edr_StyleRule_destroy(rule);
      Edr_StyleSheet_destroy(sheet);
      return err;
    }
    // The sheet takes the rule when adding succeeds. Without a sheet, or when adding fails, the
    // level is dropped and the next one is read.
    if (sheet == nullptr || Edr_StyleSheet_addRule(sheet, &rule) != 0) Edr_StyleRule_destroy(rule);
  }
  Edr_StyleSheet_destroy(sheet); // the reference Edr_getStyleSheet gave
  return 0;
}

int DrawingML_processText(Ooxml_Context *ooxml, Drawingml_Theme *theme, int32_t slideNumber, NodeMngr_Node *paragraph,
                          Edr_Obj textGroup) {
  const Drawingml_Tags *t = T();
  if (ooxml == nullptr || paragraph == nullptr || textGroup == nullptr || paragraph->tagId != t->A_p)
    return Drawingml_Error_BadArgument;
  Edr *doc = ooxml->document;
  NodeMngr_Node *pPr = Drawingml_child(paragraph, t->A_pPr);
  // Paragraph properties are accepted only as the first child; anywhere else the paragraph is
  // rejected before a group is made.
  if (pPr != nullptr && paragraph->children[0] != pPr) return Drawingml_Error_BadColour;
  int level = 1;
  Edr_StyleRule *rule = nullptr;
  int err = 0;
  if (pPr != nullptr) {
    int32_t lvl = -1;
    // A negative level counts as absent.
    if (Drawingml_attrInt(pPr, "lvl", &lvl) && lvl >= 0) level = lvl + 1;
    if (level > 9) return Drawingml_Error_BadArgument;
    int source = ooxml->fileType == Drawingml_FileType_Pptx ? Drawingml_Source_Slide : Drawingml_Source_Shape;
    err = DrawingML_read_paraProps(ooxml, theme, pPr, &rule, source);
    if (err != 0) return err;
  }
  int32_t levelName = 0;
  err = DrawingML_getTxLevelRef(doc, level, &levelName);
  Edr_Obj para = nullptr;
  // The group is named after its level so that the rules of DrawingML_read_ListStyles select it.
  // The paragraph's own properties follow as an inline rule.
  if (err == 0) err = Edr_Primitive_group(doc, textGroup, Edr_InsertPosition_LastChild, levelName, &para);
  if (err == 0) err = setRule(doc, para, &rule);
  // setRule has cleared the pointer if it ran. This frees the rule when an earlier step failed and
  // setRule was skipped.
  Edr_StyleRule_destroy(rule);
  // These flags and current, the properties of the latest run or break, decide below which
  // formatting the closing separator gets.
  bool textSeen = false, breakSeen = false;
  NodeMngr_Node *current = nullptr;
  const bool xlsx = ooxml->fileType == Drawingml_FileType_Xlsx;
  for (int i = 0; err == 0 && i < paragraph->childCount; i++) {
    NodeMngr_Node *c = paragraph->children[i];
    NodeMngr_Node *text = Drawingml_child(c, t->A_t);
    if (c->tagId == t->A_br) {
      current = Drawingml_child(c, t->A_rPr);
      static const uint16_t lf = 0x000A;
      err = emitRun(ooxml, theme, para, &lf, 1, current, current != nullptr ? i : -1);
      breakSeen = true;
      continue;
    }
    if (xlsx && text == nullptr) {
      // In a spreadsheet, any child without text counts as a break and cancels the text seen
      // before it. With a run followed by a:endParaRPr, the separator therefore takes its
      // formatting from a:endParaRPr and not from the run.
      breakSeen = true, textSeen = false;
      continue;
    }
    if ((c->tagId != t->A_r && c->tagId != t->A_fld) || text == nullptr) continue;
    current = Drawingml_child(c, t->A_rPr);
    uint16_t *shown = nullptr;
    const char *type = c->tagId == t->A_fld ? Drawingml_attr(c, "type") : nullptr;
    // The text stored in the file is what a field shows unless one of the cases below replaces it.
    const char *cached = text->text != nullptr ? text->text : "";
    if (type != nullptr && strncmp(type, "datetime", 8) == 0) {
      Pal_tm tm;
      uint32_t now = Pal_time(nullptr);
      // Without a local time the field keeps its own text.
      if (Pal_localtime(&tm, &now) != nullptr) DrawingML_getDateFormat(c, &tm, type, &shown);
    } else if (type != nullptr && strncmp(type, "slidenum", 8) == 0 &&
               (strcmp(cached, "<#>") == 0 || strcmp(cached, "\xE2\x80\xB9#\xE2\x80\xBA") == 0)) {
      char digits[16];
      Pal_sprintf(digits, "%d", slideNumber);
      shown = ustrdupchar(digits);
      if (shown == nullptr) err = Error_OutOfMemory;
    }
    // Reached by plain runs, by other fields, and by date fields for which no formatted text was
    // made.
    if (err == 0 && shown == nullptr) {
      shown = utf8To16(cached);
      if (shown == nullptr) err = Error_OutOfMemory;
    }
    // Empty text makes no run and does not count as seen, though its properties remain in current.
    if (err == 0 && shown[0] != 0) {
      err = emitRun(ooxml, theme, para, shown, (int)ustrlen(shown), current, current != nullptr ? i : -1);
      textSeen = true;
    }
    Pal_Mem_free(shown);
  }
  if (err == 0) {
    NodeMngr_Node *end = current;
    if (!textSeen && breakSeen) end = Drawingml_child(paragraph, t->A_endParaRPr);
    if (!textSeen && !breakSeen && current == nullptr && xlsx) end = Drawingml_child(paragraph, t->A_endParaRPr);
    // The paragraph separator closes each paragraph in a run of its own, so even a paragraph
    // without text holds one run.
    static const uint16_t separator = 0x2029;
    // The index given is the child count, one past the last child, so it cannot be mistaken for
    // that of a real run or break.
    err = emitRun(ooxml, theme, para, &separator, 1, end, end != nullptr ? paragraph->childCount : -1);
  }
  if (para != nullptr) Edr_Obj_releaseHandle(doc, para);
  return err;
}

/* ---- the shape text callback ---- */

namespace {

int32_t numberProp(const Escher_Shape *s, uint32_t id, int32_t dflt, bool *present = nullptr) {
  const Escher_Property *p = Escher_Properties_findProp(id, s->properties);
  // present tells an absent property from one that is stored with the default value.
  if (present != nullptr) *present = p != nullptr;
  return p != nullptr ? (int32_t)p->value.number : dflt;
}

// Gives the colour to each direct child of group, which are the paragraph groups here. A child
// without an inline rule gets a new one, and the rule is then set on the child again.
int addFontColour(Edr *doc, Edr_Obj group, const Edr_Style_Property *colour) {
  Edr_Obj child = nullptr;
  int err = Edr_Obj_getFirstChild(doc, group, &child);
  while (err == 0 && child != nullptr) {
    Edr_StyleRule *rule = nullptr;
    err = Edr_Obj_getGroupInlineStyleRule(doc, child, &rule);
    if (err == 0 && rule == nullptr) err = Edr_StyleRule_create(&rule);
    if (err == 0) {
      Edr_Style_Property copy;
      Edr_Style_clearProperty(&copy);
      err = Edr_Style_copyProperty(&copy, colour);
      if (err == 0) err = Edr_StyleRule_addPropertyOnce(rule, &copy);
      Edr_Style_destroyProperty(&copy);
    }
    if (err == 0) {
      err = Edr_Obj_setGroupInlineStyleRule(doc, child, rule);
      // The call above took the rule, whether it succeeded or not, so the destroy below must see
      // null.
      rule = nullptr;
    }
    Edr_StyleRule_destroy(rule);
    Edr_Obj next = nullptr;
    // The sibling is fetched before the current handle is released. On an error next stays null,
    // which ends the loop.
    if (err == 0) err = Edr_Obj_getNextSibling(doc, child, &next);
    Edr_Obj_releaseHandle(doc, child);
    child = next;
  }
  if (child != nullptr) Edr_Obj_releaseHandle(doc, child);
  return err;
}

} // namespace

// Lays out a shape's text: makes the text group, works out the box the text runs in, puts
// position, size, rotation and defaults on the group, and then adds the paragraphs. A shape that
// carries no DrawingML text returns 0 with nothing inserted.
int DrawingML_AutoShape_text(void *user, Edr_Obj parent, Escher_Shape *shape, const BoundingBox *anchor,
                             int32_t rotation) {
  Drawingml_EscherDrawing *d = (Drawingml_EscherDrawing *)user;
  if (d == nullptr || d->ooxml == nullptr || shape == nullptr || anchor == nullptr || parent == nullptr)
    return Drawingml_Error_BadArgument;
  // The text box data is untyped bytes. It is read as a Drawingml_ShapeText only when the size
  // matches exactly, and the kind inside it is checked next. Anything else counts as a shape
  // without text.
  if (shape->clientTextbox.data == nullptr || shape->clientTextbox.length != sizeof(Drawingml_ShapeText)) return 0;
  const Drawingml_ShapeText *st = (const Drawingml_ShapeText *)shape->clientTextbox.data;
  if (st->kind != Drawingml_ShapeText_Kind || st->body == nullptr) return 0;
  Ooxml_Context *ooxml = d->ooxml;
  Edr *doc = ooxml->document;
  Edr_Obj text = nullptr;
  int err = Edr_Primitive_group(doc, parent, Edr_InsertPosition_LastChild, st->styleName, &text);
  if (err != 0) return err;
  if (st->secondStyleName != 0) err = Edr_Obj_setGroupStyle(doc, text, st->secondStyleName);
  if (err == 0 && st->thirdStyleName != 0) err = Edr_Obj_setGroupId(doc, text, st->thirdStyleName);

  int64_t x = anchor->x0, y = anchor->y0, w = (int64_t)anchor->x1 - anchor->x0, h = (int64_t)anchor->y1 - anchor->y0;
  // An anchor may have its corners reversed. With x0 = 10 and x1 = 4 the width is -6, and this
  // makes it x = 4 and w = 6.
  if (w < 0) x += w, w = -w;
  if (h < 0) y += h, h = -h;
  // q counts the quarter turns of the text against the shape, from 0 to 3. A vertical flip is two
  // turns, flows 1 and 4 add three and flow 2 adds one: a flipped shape with flow 1 gives (2 + 3)
  // % 4 = 1.
  int q = (shape->flags & Escher_ShapeFlag_FlipV) ? 2 : 0;
  int32_t flow = numberProp(shape, Drawingml_Prop_txflTextFlow, 0);
  if (flow == 1 || flow == 4) q = (q + 3) % 4;
  else if (flow == 2) q = (q + 1) % 4;
  if (q & 1) {
    // With an odd number of turns width and height change places around the same centre. A box at
    // 0,0 of 4 by 2 has its centre at 2,1 and becomes 2 by 4 at 1,-1.
    int64_t cx = x + w / 2, cy = y + h / 2;
    int64_t t = w;
    w = h, h = t;
    x = cx - w / 2, y = cy - h / 2;
  }
  // The defaults are 16.16 inches: 6553 is a tenth of an inch at the sides, 3276 a twentieth at
  // top and bottom.
  const int32_t left = numberProp(shape, Drawingml_Prop_dxTextLeft, 6553), top = numberProp(shape, Drawingml_Prop_dyTextTop, 3276),
                right = numberProp(shape, Drawingml_Prop_dxTextRight, 6553),
                bottom = numberProp(shape, Drawingml_Prop_dyTextBottom, 3276);
  // One row for each q, holding the insets at the low and high x and then the low and high y of
  // the turned box. After one quarter turn, for example, the shape's top inset lies at the low x.
  const int32_t pairs[4][4] = {{left, right, top, bottom}, {top, bottom, right, left}, {right, left, bottom, top},
                               {bottom, top, left, right}};
  const int32_t *pr = pairs[q];
  // A pair of insets as large as the box or larger is ignored for that axis, so the insets cannot
  // make the width or height zero or negative.
  if ((int64_t)pr[0] + pr[1] < w) x += pr[0], w -= (int64_t)pr[0] + pr[1];
  if ((int64_t)pr[2] + pr[3] < h) y += pr[2], h -= (int64_t)pr[2] + pr[3];

  Edr_StyleRule *rule = nullptr;
  if (err == 0) err = Edr_StyleRule_create(&rule);
  // In word-processing documents the text starts out as opaque black and aligned to the top,
  // whatever the shape's anchor property says.
  if (err == 0 && ooxml->fileType == Drawingml_FileType_Docx) {
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    const uint8_t black[4] = {0, 0, 0, 255};
    Edr_Style_setPropertyColor(&p, Edr_StyleP_Color, black);
    err = add(rule, &p);
    if (err == 0) err = addKeyword(rule, Edr_StyleP_KeldaTextBoxVerticalAlignment, Edr_StyleV_Top);
  } else if (err == 0) {
    int32_t a = numberProp(shape, Drawingml_Prop_anchorText, 0);
    err = addKeyword(rule, Edr_StyleP_KeldaTextBoxVerticalAlignment,
                     a == 1 ? Edr_StyleV_Bottom : a == 2 ? Edr_StyleV_Middle : Edr_StyleV_Top);
  }
  if (err == 0) {
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    Edr_Style_setPropertyPosition(&p, Edr_StyleP_Position, Edr_StyleV__PositionedOrigins, (int32_t)x, (int32_t)y);
    // The position is put on the group as a style of its own, apart from the inline rule that
    // collects the rest.
    err = Edr_Primitive_style(doc, text, Edr_InsertPosition_Before, nullptr, &p);
  }
  if (err == 0) err = addKeyword(rule, Edr_StyleP_Display, Edr_StyleV_Block);
  // The quarter turns are taken off the rotation, both in 16.16 degrees. A rotation of 90 degrees
  // with q = 1 leaves 0, and no transform is written.
  int64_t r = (int64_t)rotation - (int64_t)q * 90 * 65536;
  if (err == 0 && r != 0) {
    Wasp_Transform tr;
    Wasp_Transform_setId(&tr);
    Wasp_Transform_rotate(&tr, (int32_t)-r);
    // The property takes the matrix as six words in the order a, b, c, d, tx, ty. The array
    // belongs to the property once set, so it is not freed here.
    int32_t *words = (int32_t *)Pal_Mem_malloc(6 * sizeof(int32_t));
    if (words == nullptr) err = Error_OutOfMemory;
    else {
      words[0] = tr.a, words[1] = tr.b, words[2] = tr.c, words[3] = tr.d, words[4] = tr.tx, words[5] = tr.ty;
      Edr_Style_Property p;
      Edr_Style_clearProperty(&p);
      Edr_Style_setPropertyTransform(&p, Edr_StyleP_KeldaTransform, words);
      err = add(rule, &p);
    }
  }
  bool present = false;
  numberProp(shape, Drawingml_Prop_WrapText, 0, &present);
  // The mere presence of the wrap property turns wrapping off; its value is not looked at.
  if (err == 0) err = addKeyword(rule, Edr_StyleP_WhiteSpace, present ? Edr_StyleV_Pre : Edr_StyleV_Wrap);
  if (err == 0) err = addLength(rule, Edr_StyleP_Width, (int32_t)w);
  if (err == 0) err = addLength(rule, Edr_StyleP_Height, (int32_t)h);
  int32_t scale = numberProp(shape, Drawingml_Prop_scaleText, 0, &present);
  if (err == 0 && present) {
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    Edr_Style_setPropertyRelLen(&p, Edr_StyleP_KeldaFontScale, Edr_StyleV__Percent, scale);
    err = add(rule, &p);
  }
  int32_t lineSpacing = numberProp(shape, Drawingml_Prop_lineSpacing, 0, &present);
  if (err == 0 && present) err = addLineHeight(rule, Edr_StyleP_KeldaLineHeight, 1, lineSpacing, 0x640000);
  if (err == 0) {
    // The rule is attached once, after everything has been added. The call takes it, and clearing
    // the pointer leaves the destroy below for the error paths only.
    err = Edr_Obj_setGroupInlineStyleRule(doc, text, rule);
    rule = nullptr;
  }
  Edr_StyleRule_destroy(rule);
  // Only the paragraphs of the body are turned into groups here; its other children are passed
  // over.
  for (int i = 0; err == 0 && i < st->body->childCount; i++)
    if (st->body->children[i]->tagId == T()->A_p)
      err = DrawingML_processText(ooxml, st->theme, st->page, st->body->children[i], text);
  const Escher_Property *font = Escher_Properties_findProp(Drawingml_Prop_fontColor, shape->properties);
  // This has to follow the paragraphs, because it works on the groups they have just created. The
  // type is checked before the edr member of the value is used.
  if (err == 0 && font != nullptr && font->type == Escher_PropType_EdrProperty && font->value.edr != nullptr)
    err = addFontColour(doc, text, font->value.edr);
  Edr_Obj_releaseHandle(doc, text);
  return err;
}
