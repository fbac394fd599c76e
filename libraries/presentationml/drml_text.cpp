// The text of shapes and table cells: text bodies with their body
// properties and list styles, paragraphs with their properties, bullets
// and spacing, runs with their properties and fields, and the shape text
// style (p:style). A text body is a group in the shape's group, each
// paragraph a group in the text body, each run a group in its paragraph;
// properties stay as rules for the style cascade to combine:
//   the master's text styles (type "TxLevel-n" within "TxTitle" ...),
//   the list styles of the shape and its placeholders (registered at the
//   shape's end under the shape's own style name),
//   the paragraph's a:pPr (its inline rule), the run's a:rPr (the run's).
#include <stdio.h>
#include <string.h>

#include "libraries/drawing/edr_drawing.h"
#include "libraries/drawingml/drawingml.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/platform/time/pal_calendar.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/presentationml/pptx_internal.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

const uint8_t Red[4] = {255, 0, 0, 255};
// One UTF-16 unit with no terminator, so the length 1 is passed along with it. U+2029 closes a
// paragraph and is what isMark looks for; LineBreak below, U+000B, is the text that stands for an
// a:br.
const uint16_t ParagraphMark[1] = {0x2029};
const uint16_t LineBreak[1] = {0x000B};

// Bodies, paragraphs, runs and the shapes around them share one record kind, so the answer is the
// nearest of them and depends on where the search starts. A handler that wants the enclosing level
// from a node with a shape record of its own passes the parent; starting at the node would give
// back its own context.
Drml_ShapeContext *shapeRecord(Drml_Parser_Node *node) {
  return (Drml_ShapeContext *)Drml_Parser_findRecord(node, Drml_Record_Shape);
}

// The shape or cell that holds the text body above node (node inside the
// text body, the text body node itself excluded).
Drml_ShapeContext *bodyOwner(Drml_Parser_Node *node) {
  // The first shape record met is taken to be the text body, and the search goes on above it. From
  // a paragraph's own node the paragraph would be mistaken for the body and the body returned as
  // owner, which is why pEnd passes the paragraph's parent.
  Drml_Parser_Node *body = Drml_Parser_findRecordNode(node, Drml_Record_Shape);
  return body != nullptr ? shapeRecord(Drml_Parser_parent(body)) : nullptr;
}

// Consumes the contents of p: they are destroyed here on success and on failure alike, so the add
// helpers below build a property on the stack, hand it over and need no cleanup of their own.
int addProp(Edr_StyleRule *rule, Edr_Style_Property *p, int unique) {
  int err = Drml_addProperty(rule, p, unique);
  Edr_Style_destroyProperty(p);
  return err;
}

// Values here and in the helpers below are 16.16 fixed point, with 0x10000 as one. Lengths are in
// inches, as the divisors used by the callers show: 914400 EMU or 7200 hundredths of a point to
// the inch.
int addLength(Edr_StyleRule *rule, int32_t type, int32_t value, int unique = 0) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyLength(&p, type, value);
  return addProp(rule, &p, unique);
}

int addPercent(Edr_StyleRule *rule, int32_t type, int32_t value) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyRelLen(&p, type, Edr_StyleV__Percent, value);
  return addProp(rule, &p, 0);
}

// The callers pass kind 0 with a length and kind 1 with a percentage, both in 16.16. The same
// value type serves line spacing and the space before and after a paragraph, since DrawingML
// allows points or percent for each of them.
int addLineHeight(Edr_StyleRule *rule, int32_t type, int32_t kind, int32_t value, int32_t extra) {
  Edr_Style_LineHeight *lh = nullptr;
  int err = Edr_Style_LineHeight_create(&lh, kind, value, extra);
  if (err != 0) return err;
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyLineHeight(&p, type, lh);
  return addProp(rule, &p, 0);
}

// A 16-bit copy of an 8-bit text as a string property.
int addString(Edr_StyleRule *rule, int32_t type, const char *text, Kelda_Context *ctx, int unique) {
  uint16_t *wide = nullptr;
  int err = Uconv_toUnicode(text, &wide, 1, ctx);
  if (err != 0) return err;
  int32_t n = 0;
  while (wide[n] != 0) n++;
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyString(&p, type, wide, n);
  return addProp(rule, &p, unique);
}

// Percentages as DrawingML writes them: thousandths ("62500" is 62.5), or
// a whole number before a percent sign ("62.5%" is 62).
int32_t percentOf(const char *value) {
  // Pal_atoi stops at the decimal point, so the fraction is dropped in this form: "62.5%" gives 62
  // << 16 = 0x3E0000, while "62500" goes through the division and gives 62.5, 0x3E8000. The shift
  // is done unsigned because shifting a negative int left is undefined in older C++.
  if (strchr(value, '%') != nullptr) return (int32_t)((uint32_t)Pal_atoi(value) << 16);
  return Drml_fix(Pal_atoi64(value), 1000);
}

// The group's inline rule (a copy) or a new empty rule.
int inlineRule(Edr *doc, Edr_Obj group, Edr_StyleRule **rule) {
  // Setting an inline rule replaces the group's former one as a whole. Code that adds to a group
  // already styled must therefore fetch the rule here, change the copy and give it back through
  // setInline; setting a fresh rule would lose the earlier properties. Until setInline takes it,
  // the caller owns the rule and must destroy it.
  int err = Edr_Obj_getGroupInlineStyleRule(doc, group, rule);
  if (err == 0 && *rule == nullptr) err = Edr_StyleRule_create(rule);
  return err;
}

// Sets rule as the group's inline rule; the group takes it, also on failure.
int setInline(Edr *doc, Edr_Obj group, Edr_StyleRule **rule) {
  // The caller's pointer is cleared even when the call fails. This lets the callers end with one
  // unconditional Edr_StyleRule_destroy for both paths without freeing a rule the group has taken.
  int err = Edr_Obj_setGroupInlineStyleRule(doc, group, *rule);
  *rule = nullptr;
  return err;
}

// A new group as the last child of the owner's group, held in s.
int newChildGroup(Drml_Parser_Node *node, Drml_ShapeContext *s, Drml_ShapeContext *owner) {
  // A missing context or owner group is no error: 0 is returned and s->group stays as it was.
  // Handlers further down test the group for null before they use it, so content under a level
  // that has no group is passed over.
  if (s == nullptr || owner == nullptr || owner->group == nullptr) return 0;
  s->doc = owner->doc;
  s->ctx = owner->ctx;
  // Drml_Parser_checkError records a nonzero code with the parser and tells whether parsing has
  // failed; called with 0 it just asks. Handlers use the second form at their start so that
  // nothing more is built after an error.
  return Drml_Parser_checkError(node, Edr_Primitive_group(s->doc, owner->group, Edr_InsertPosition_LastChild, 0, &s->group));
}

// Gives up the handle, not the group, which stays in the document tree. Language and text buffer
// go with it because they live as long as the run. The pointers are cleared, so a later call finds
// nothing left to release.
void releaseGroup(Drml_ShapeContext *s) {
  if (s == nullptr) return;
  if (s->group != nullptr) Edr_Obj_releaseHandle(s->doc, s->group);
  s->group = nullptr;
  Pal_Mem_free(s->language);
  s->language = nullptr;
  Ustrbuffer_finalise(&s->text);
}

/* ---- text bodies ---- */

void bodyPrStart(Drml_Parser_Node *node, const char **attributes) {
  // Splits the attributes between two rules: wrapping, anchor and text direction go to the body
  // group's own new rule, the four insets to the inline rule of the shape or cell. The new rule
  // replaces the body's inline rule, so this must run before a:normAutofit, which is nested in
  // a:bodyPr and amends the result.
  if (Drml_Parser_checkError(node, 0)) return;
  Drml_ShapeContext *body = shapeRecord(node), *owner = bodyOwner(node);
  if (body == nullptr || body->group == nullptr) return;
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_create(&rule);
  if (err == 0) err = Drml_addKeyword(rule, Edr_StyleP_Display, Edr_StyleV_Block);
  int32_t type = 0;
  // The type is provisional, but needed: Drml_Text_shapeEnd finds the text body among the shape's
  // children by it and then replaces it with the type that fits the placeholder.
  if (err == 0) err = Edr_Dict_addCharString(body->doc, "TxBody", &type);
  if (err == 0) err = Edr_Obj_setGroupType(body->doc, body->group, type);
  for (const char **a = attributes; err == 0 && a != nullptr && a[0] != nullptr; a += 2) {
    const char *name = a[0], *v = a[1];
    if (strcmp(name, "wrap") == 0) {
      err = Drml_addNumber(rule, Edr_StyleP_Drawing_WrapText, Pal_strcasecmp(v, "none") == 0 ? 1 : 0);
    } else if (strcmp(name, "anchor") == 0) {
      static const char *const names[] = {"t", "ctr", "b", "dist", "just"};
      // Parallel to names. "dist" and "just" have no value of their own here and share 0 with "t",
      // so such text is anchored at the top. A word not in the list adds no property and leaves
      // the anchor to the cascade.
      static const int32_t values[] = {0, 1, 2, 0, 0};
      for (int i = 0; i < 5; i++)
        if (strcmp(v, names[i]) == 0) err = Drml_addNumber(rule, Edr_StyleP_Drawing_anchorText, values[i]);
    } else if (strcmp(name, "vert") == 0) {
      static const char *const names[] = {"horz", "vert", "vert270", "wordArtVert", "eaVert", "mongolianVert",
                                          "wordArtVertRtl"};
      // Parallel to names. The two East Asian directions and "wordArtVertRtl" share the value 3,
      // while "wordArtVert" keeps its own, 5. An unknown word adds nothing.
      static const int32_t values[] = {0, 1, 2, 5, 3, 3, 3};
      for (int i = 0; i < 7; i++)
        if (strcmp(v, names[i]) == 0) err = Drml_addNumber(rule, Edr_StyleP_Drawing_txflTextFlow, values[i]);
    } else if (name[0] != 0 && strcmp(name + 1, "Ins") == 0 && owner != nullptr && owner->inlineRule != nullptr) {
      // The test above accepts any one letter followed by "Ins", so the first letter picks the
      // side and a letter other than l, t, r or b gives 0, which is skipped.
      int32_t type = name[0] == 'l' ? Edr_StyleP_Drawing_dxTextLeft : name[0] == 't' ? Edr_StyleP_Drawing_dyTextTop
                     : name[0] == 'r' ? Edr_StyleP_Drawing_dxTextRight : name[0] == 'b' ? Edr_StyleP_Drawing_dyTextBottom
                                                                         : 0;
      // Insets are in EMU, 914400 to the inch: lIns="91440" is a tenth of an inch, about 6554 in
      // 16.16. An inset that is absent adds nothing, so no default is written here.
      if (type != 0) err = addLength(owner->inlineRule, type, Drml_fix(Pal_atoi64(v), 914400));
    }
  }
  // After setInline the pointer is null and the destroy below has nothing to free; when an earlier
  // step failed, the rule is still owned here and is freed there.
  if (err == 0 && !Edr_StyleRule_isEmpty(rule)) err = setInline(body->doc, body->group, &rule);
  Edr_StyleRule_destroy(rule);
  Drml_Parser_checkError(node, err);
}

void normAutofitStart(Drml_Parser_Node *node, const char **attributes) {
  if (Drml_Parser_checkError(node, 0)) return;
  Drml_ShapeContext *body = shapeRecord(node);
  if (body == nullptr || body->group == nullptr) return;
  Edr_StyleRule *rule = nullptr;
  // Starts from a copy of the rule bodyPrStart has just set, so that wrapping, anchor and
  // direction survive when the rule is put back.
  int err = inlineRule(body->doc, body->group, &rule);
  int added = 0;
  for (const char **a = attributes; err == 0 && a != nullptr && a[0] != nullptr; a += 2) {
    if (strcmp(a[0], "fontScale") == 0) {
      err = addPercent(rule, Edr_StyleP_KeldaFontScale, percentOf(a[1]));
      added = 1;
    } else if (strcmp(a[0], "lnSpcReduction") == 0) {
      // Kind 1 marks a percentage: lnSpcReduction="20000" is stored as 20, 0x140000. The last
      // argument is one hundred in the same fixed point. Without either attribute nothing is added
      // and the body's rule is left untouched.
      err = addLineHeight(rule, Edr_StyleP_KeldaLineHeight, 1, percentOf(a[1]), 0x640000);
      added = 1;
    }
  }
  if (err == 0 && added) err = setInline(body->doc, body->group, &rule);
  Edr_StyleRule_destroy(rule);
  Drml_Parser_checkError(node, err);
}

// a:lstStyle: ten new text-level rules on the shape or cell.
void lstStyleStart(Drml_Parser_Node *node, const char **) {
  if (Drml_Parser_checkError(node, 0)) return;
  Drml_ShapeContext *owner = bodyOwner(Drml_Parser_parent(node));
  if (owner == nullptr) return;
  // Slots 0 to 8 stand for levels 1 to 9 and slot 9 for a:defPPr. They must exist before the level
  // elements inside are read, because pPrHelper fills a rule it finds and skips a null slot. Rules
  // from an earlier list style are dropped first. Rules left empty are ignored by
  // Drml_Text_shapeEnd.
  for (Edr_StyleRule *&r : owner->levelRules) {
    Edr_StyleRule_destroy(r);
    r = nullptr;
    if (Drml_Parser_checkError(node, Edr_StyleRule_create(&r))) break;
  }
}

/* ---- paragraphs ---- */

void pStart(Drml_Parser_Node *node, const char **) {
  if (Drml_Parser_checkError(node, 0)) return;
  Drml_ShapeContext *p = (Drml_ShapeContext *)Drml_Parser_userData(node);
  if (p == nullptr) return;
  // A paragraph without a:pPr or without a level attribute thus ends up as the first level,
  // "TxLevel-1". pPrStart hands out the address of this field to be overwritten, and pEnd reads
  // it.
  p->level = 0;
  newChildGroup(node, p, shapeRecord(Drml_Parser_parent(node)));
}

// 1 when the group's first child is the text U+2029 alone.
int isMark(Edr_Obj group) {
  // Lets pEnd see whether endParaRPrEnd has already closed the paragraph. A null object, a child
  // that is not a group and a group without text all count as no mark. A run with longer text does
  // not match even when it starts with U+2029, because the length must be 1.
  Edr_Obj first = group != nullptr && Edr_getObjectType(group) == Edr_ObjectType_Group ? Edr_getFirstObjectInGroup(group)
                                                                                       : nullptr;
  if (first == nullptr || Edr_getObjectType(first) != Edr_ObjectType_Text) return 0;
  const Edr_Text *t = Edr_getTextData(first);
  return t != nullptr && t->length == 1 && Edr_Text_at(t, 0) == 0x2029;
}

// Finishes the paragraph once its runs are in place: sets the level type, makes sure a paragraph
// mark comes last, then adds the colour and font of the shape's style reference. The level is
// known by now from a:pPr, and the last run can be asked for its style. The context is released
// even after an error.
void pEnd(Drml_Parser_Node *node) {
  Drml_ShapeContext *p = (Drml_ShapeContext *)Drml_Parser_userData(node);
  if (p == nullptr) return;
  if (!Drml_Parser_checkError(node, 0) && p->group != nullptr) {
    Edr *doc = p->doc;
    // The level's type, written in decimal whatever the level.
    char name[32];
    // Levels count from 0 in the markup and from 1 in the type name, so level 0 becomes
    // "TxLevel-1". Drml_Text_shapeEnd builds the same names for its selectors; the two must stay
    // alike or the list styles stop matching. Adding 1 in long long cannot overflow, and the
    // longest result fits the 32 bytes.
    snprintf(name, sizeof name, "TxLevel-%lld", (long long)p->level + 1);
    int32_t type = 0;
    int err = Edr_Dict_addCharString(doc, name, &type);
    if (err == 0) err = Edr_Obj_setGroupType(doc, p->group, type);
    // The paragraph mark, styled like the last run unless a:endParaRPr
    // made one.
    Edr_Obj last = nullptr;
    if (err == 0) err = Edr_Obj_getLastChild(doc, p->group, &last);
    if (err == 0 && !isMark(last)) {
      // An empty paragraph has no last child: copy stays null and the mark gets no rule of its
      // own. It still receives a mark, so the paragraph is not left without text. Otherwise the
      // mark takes the last run's inline rule, a copy, so the run keeps its own.
      Edr_Obj mark = nullptr;
      Edr_StyleRule *copy = nullptr;
      if (last != nullptr && Edr_getObjectType(last) == Edr_ObjectType_Group)
        err = Edr_Obj_getGroupInlineStyleRule(doc, last, &copy);
      if (err == 0) err = Edr_Primitive_group(doc, p->group, Edr_InsertPosition_LastChild, 0, &mark);
      if (err == 0 && copy != nullptr) err = setInline(doc, mark, &copy);
      Edr_StyleRule_destroy(copy);
      if (err == 0) Drml_Common_text16(node, doc, mark, ParagraphMark, 1);
      if (mark != nullptr) Edr_Obj_releaseHandle(doc, mark);
    }
    if (last != nullptr) Edr_Obj_releaseHandle(doc, last);
    // The text colour and font of the shape's style reference.
    Drml_ShapeContext *owner = bodyOwner(Drml_Parser_parent(node));
    if (err == 0 && !Drml_Parser_checkError(node, 0) && owner != nullptr && owner->inlineRule != nullptr) {
      const Edr_Style_Property *colour = Edr_StyleRule_getProperty(owner->inlineRule, Edr_StyleP_Color);
      const Edr_Style_Property *font = Edr_StyleRule_getProperty(owner->inlineRule, Edr_StyleP_KeldaLatinFont);
      if (colour != nullptr || font != nullptr) {
        Edr_StyleRule *rule = nullptr;
        // Works on a copy of the paragraph's rule so that what a:pPr has set is kept beside the
        // added colour and font.
        err = inlineRule(doc, p->group, &rule);
        int added = 0;
        if (err == 0 && colour != nullptr) err = Edr_StyleRule_addPropertyUnique(rule, colour, &added);
        if (err == 0 && font != nullptr) err = Edr_StyleRule_addPropertyUnique(rule, font, &added);
        if (err == 0) err = setInline(doc, p->group, &rule);
        Edr_StyleRule_destroy(rule);
      }
    }
    Drml_Parser_checkError(node, err);
  }
  releaseGroup(p);
}

// The new rule is parked in the node's property context, where the bullet, spacing and run-default
// elements inside a:pPr find it through propertyRule. It is handed on in pPrEnd, after those
// children have had their turn.
void pPrStart(Drml_Parser_Node *node, const char **attributes) {
  Drml_PropertyContext *c = (Drml_PropertyContext *)Drml_Parser_userData(node);
  Drml_ShapeContext *p = shapeRecord(Drml_Parser_parent(node));
  if (c == nullptr || p == nullptr || Drml_Parser_checkError(node, 0)) return;
  int err = Edr_StyleRule_create(&c->rule);
  if (err == 0) err = Drml_Parser_PPr_atts(c->rule, attributes, &p->level);
  Drml_Parser_checkError(node, err);
}

void pPrEnd(Drml_Parser_Node *node) { Drml_Common_pPrEnd(node); }

/* ---- runs ---- */

void rStart(Drml_Parser_Node *node, const char **) {
  // Shared by a:r, a:br and a:fld, which differ only in what they do after the group exists. The
  // owner is searched from the parent because the run's node carries a shape record itself.
  if (Drml_Parser_checkError(node, 0)) return;
  newChildGroup(node, (Drml_ShapeContext *)Drml_Parser_userData(node), shapeRecord(Drml_Parser_parent(node)));
}

void rEnd(Drml_Parser_Node *node) { releaseGroup((Drml_ShapeContext *)Drml_Parser_userData(node)); }

void brStart(Drml_Parser_Node *node, const char **attributes) {
  rStart(node, attributes);
  Drml_ShapeContext *r = (Drml_ShapeContext *)Drml_Parser_userData(node);
  // The break is a run of its own whose text is put in at the start, as a:br has no a:t to supply
  // it. An a:rPr inside it is still read through the run table and styles that run.
  if (r != nullptr && r->group != nullptr) Drml_Common_text16(node, r->doc, r->group, LineBreak, 1);
}

void fldStart(Drml_Parser_Node *node, const char **attributes) {
  if (Drml_Parser_checkError(node, 0)) return;
  int slideNumber = 0, date = 0;
  int32_t format = 0;
  // Looks for the type attribute alone. "slidenum" must match exactly; "datetime" is matched as a
  // prefix and the digits after it give the layout, so "datetime4" gives 4 and a bare "datetime"
  // gives 0. Other field types end up as plain runs with their stored text.
  for (const char **a = attributes; a != nullptr && a[0] != nullptr; a += 2) {
    if (strcmp(a[0], "type") != 0) continue;
    if (strcmp(a[1], "slidenum") == 0) {
      slideNumber = 1;
      break;
    }
    if (strncmp(a[1], "datetime", 8) == 0) {
      date = 1;
      format = strlen(a[1]) > 8 ? Drml_attrInt(a[1] + 8) : 0;
      break;
    }
  }
  rStart(node, attributes);
  Drml_ShapeContext *r = (Drml_ShapeContext *)Drml_Parser_userData(node);
  if (r == nullptr || r->group == nullptr || Drml_Parser_checkError(node, 0)) return;
  // Both marks are reset before the early return, so that tEnd treats a field of another type like
  // an ordinary run.
  r->dateFormat = -1;
  r->slideNumber = 0;
  if (!slideNumber && !date) return;
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_create(&rule);
  // The same facts are also kept in r->slideNumber and r->dateFormat below. A following a:rPr
  // replaces the run's inline rule and this property with it, and tEnd restores it from those
  // fields.
  if (err == 0) err = Drml_addNumber(rule, slideNumber ? Edr_StyleP_KeldaInsertPageNumber : Edr_StyleP_KeldaDateTime,
                                     slideNumber ? 1 : format);
  if (err == 0) err = setInline(r->doc, r->group, &rule);
  Edr_StyleRule_destroy(rule);
  if (slideNumber) r->slideNumber = 1;
  // Layouts past the last one fall to the default layout.
  else r->dateFormat = format < 0 || format > 1000 ? 1 : format + 1;
  Drml_Parser_checkError(node, err);
}

void rPrStart(Drml_Parser_Node *node, const char **attributes) {
  Drml_PropertyContext *c = (Drml_PropertyContext *)Drml_Parser_userData(node);
  Drml_ShapeContext *r = shapeRecord(Drml_Parser_parent(node));
  if (c == nullptr || r == nullptr || Drml_Parser_checkError(node, 0)) return;
  if (Drml_Parser_checkError(node, Edr_StyleRule_create(&c->rule))) return;
  Drml_Parser_checkError(node, Drml_Parser_RPr_atts(c->rule, attributes));
  const Edr_Style_Property *lang = Edr_StyleRule_getProperty(c->rule, Edr_StyleP_KeldaLanguage);
  // The language is needed just for date fields, to write the date in tEnd, so it is copied for
  // them alone. That works because a:rPr precedes a:t. The run owns the string; an earlier one is
  // freed first in case the properties occur twice.
  if (lang != nullptr && r->dateFormat > 0) {
    Pal_Mem_free(r->language);
    r->language = Edr_Style_getPropertyString(lang);
    if (r->language == nullptr) Drml_Parser_checkError(node, Error_OutOfMemory);
  }
}

// A run's link: the target its relationship names becomes the run's.
// Links of default and end-of-paragraph properties belong to no run, and
// an action (a jump to a slide, a program run) is no address.
void hlinkClickStart(Drml_Parser_Node *node, const char **attributes) {
  // The run-property table also serves a:defRPr and a:endParaRPr, so this handler is reached from
  // there too and has to look at both tags above it. An a:rPr inside a:br is turned away as well,
  // since its parent is neither a:r nor a:fld.
  Drml_Parser_Node *properties = Drml_Parser_parent(node);
  Drml_Parser_Node *run = properties != nullptr ? Drml_Parser_parent(properties) : nullptr;
  if (run == nullptr || Drml_Parser_tagId(properties) != Drml_A("rPr") ||
      (Drml_Parser_tagId(run) != Drml_A("r") && Drml_Parser_tagId(run) != Drml_A("fld")))
    return;
  Drml_ShapeContext *r = shapeRecord(run);
  const char *id = Drml_attr(attributes, "r:id"), *action = Drml_attr(attributes, "action");
  if (r == nullptr || r->group == nullptr || id == nullptr || id[0] == 0 || (action != nullptr && action[0] != 0) ||
      Drml_Parser_checkError(node, 0))
    return;
  Url *url = nullptr;
  // Running out of memory is the one failure kept; others are dropped below, so a broken
  // relationship costs the link and not the whole load. The URL is destroyed here after the group
  // has been given it.
  int err = Drml_Parser_resolveRel(node, id, &url);
  // A link whose relationship is missing links nowhere.
  if (err != 0 && err != Error_OutOfMemory) err = 0;
  if (err == 0 && url != nullptr) err = Edr_Obj_setHyperlink(r->doc, r->group, url, 0);
  Url_destroy(url);
  Drml_Parser_checkError(node, err);
}

// Builds the rule that the children then extend, like rPrStart. On failure the rule is dropped at
// once, so that endParaRPrEnd finds null and makes no mark from half-read properties.
void endParaRPrStart(Drml_Parser_Node *node, const char **attributes) {
  Drml_PropertyContext *c = (Drml_PropertyContext *)Drml_Parser_userData(node);
  if (c == nullptr || Drml_Parser_checkError(node, 0)) return;
  int err = Edr_StyleRule_create(&c->rule);
  if (err == 0) err = Drml_Parser_RPr_atts(c->rule, attributes);
  if (err != 0) {
    Edr_StyleRule_destroy(c->rule);
    c->rule = nullptr;
  }
  Drml_Parser_checkError(node, err);
}

// The rule belongs to the paragraph mark and not to the paragraph, so it is applied here instead
// of through pPrEnd. The mark is added as the last child, which is where pEnd looks before it
// decides to add one of its own.
void endParaRPrEnd(Drml_Parser_Node *node) {
  Drml_PropertyContext *c = (Drml_PropertyContext *)Drml_Parser_userData(node);
  if (c == nullptr) return;
  Drml_ShapeContext *p = shapeRecord(Drml_Parser_parent(node));
  if (!Drml_Parser_checkError(node, 0) && c->rule != nullptr && p != nullptr && p->group != nullptr) {
    Edr_Obj mark = nullptr;
    int err = Edr_Primitive_group(p->doc, p->group, Edr_InsertPosition_LastChild, 0, &mark);
    if (err == 0) Drml_Common_text16(node, p->doc, mark, ParagraphMark, 1);
    Edr_StyleRule *held = nullptr;
    // If the new mark already carries an inline rule, the properties are merged into that copy and
    // c->rule stays ours to free. Otherwise setInline takes c->rule and clears it. In both cases
    // the destroy after this block is correct and nothing is freed twice.
    if (err == 0 && !Drml_Parser_checkError(node, 0)) err = Edr_Obj_getGroupInlineStyleRule(p->doc, mark, &held);
    if (err == 0 && held != nullptr) {
      err = Edr_StyleRule_mergeRule(held, c->rule, 0, nullptr);
      if (err == 0) err = setInline(p->doc, mark, &held);
    } else if (err == 0) {
      err = setInline(p->doc, mark, &c->rule);
    }
    Edr_StyleRule_destroy(held);
    if (mark != nullptr) Edr_Obj_releaseHandle(p->doc, mark);
    Drml_Parser_checkError(node, err);
  }
  Edr_StyleRule_destroy(c->rule);
  c->rule = nullptr;
}

/* ---- run text ---- */

void tStart(Drml_Parser_Node *node, const char **) {
  Drml_ShapeContext *r = shapeRecord(Drml_Parser_parent(node));
  if (r == nullptr || Drml_Parser_checkError(node, 0)) return;
  // Starts the run's text afresh. text may be called several times for one a:t, so the characters
  // are gathered in the buffer and become document text in tEnd.
  Ustrbuffer_finalise(&r->text);
  Ustrbuffer_initialise(&r->text, 32);
}

void text(Drml_Parser_Node *node, const char *chars, int length) {
  Drml_ShapeContext *r = shapeRecord(node);
  if (r == nullptr || length <= 0 || Drml_Parser_checkError(node, 0)) return;
  uint16_t *wide = nullptr;
  // The characters come with a length and need not be terminated, so the counted conversion is
  // used. The result is terminated, which the loop below relies on. The a:t node has no record, so
  // r is the run above it.
  int err = Uconv_toUnicodeN(chars, (size_t)length, &wide, 1, r->ctx);
  if (err == 0) {
    size_t n = 0;
    while (wide[n] != 0) n++;
    err = Ustrbuffer_append(&r->text, wide, n);
  }
  Pal_Mem_free(wide);
  Drml_Parser_checkError(node, err);
}

// Decides what the run shows: for a date field with a known language the current local date,
// otherwise the text stored in the file. It also restores the field property on the run, then adds
// the chosen text to the group. Both strings are owned here and freed at the end, on failure too.
void tEnd(Drml_Parser_Node *node) {
  Drml_ShapeContext *r = shapeRecord(Drml_Parser_parent(node));
  if (r == nullptr) return;
  uint16_t *stored = Ustrbuffer_toString(&r->text), *shown = nullptr;
  if (!Drml_Parser_checkError(node, 0) && r->group != nullptr) {
    int err = 0;
    // Without a language, or when the time or layout cannot be had, shown stays null and the
    // stored text is used. A date string returned along with a failure is freed at once.
    if (r->dateFormat > 0 && r->language != nullptr) {
      uint32_t now = Pal_time(nullptr);
      Pal_tm local;
      uint16_t *date = nullptr;
      if (Pal_localtime(&local, &now) != nullptr && Drml_getDateFormat(r->dateFormat - 1, r->language, &local, &date) &&
          date != nullptr)
        shown = date;
      else
        Pal_Mem_free(date);
    }
    if (r->dateFormat > 0) {
      // The field's mark, lost when a:rPr set the run's rule.
      Edr_StyleRule *rule = nullptr;
      // The property is added only if it is no longer there. For "datetime4" dateFormat is 5, so 4
      // is written, as fldStart did. The fields are then reset, so a second a:t in the same run
      // would be taken as plain text.
      err = inlineRule(r->doc, r->group, &rule);
      if (err == 0 && Edr_StyleRule_getProperty(rule, Edr_StyleP_KeldaDateTime) == nullptr)
        err = Drml_addNumber(rule, Edr_StyleP_KeldaDateTime, r->dateFormat - 1);
      if (err == 0) err = setInline(r->doc, r->group, &rule);
      Edr_StyleRule_destroy(rule);
      Pal_Mem_free(r->language);
      r->language = nullptr;
      r->dateFormat = -1;
    }
    // fldStart sets at most one of the two marks, so this block and the one above do not both run
    // for a field. An empty stored text leaves the run without the page number property.
    if (r->slideNumber) {
      r->slideNumber = 0;
      if (stored != nullptr && stored[0] != 0) {
        Edr_StyleRule *rule = nullptr;
        err = inlineRule(r->doc, r->group, &rule);
        if (err == 0) err = Drml_addNumber(rule, Edr_StyleP_KeldaInsertPageNumber, 1);
        if (err == 0) err = setInline(r->doc, r->group, &rule);
        Edr_StyleRule_destroy(rule);
      }
    }
    const uint16_t *chosen = shown != nullptr ? shown : stored;
    // Empty text adds no text object. The count leaves out the terminator.
    if (err == 0 && chosen != nullptr && chosen[0] != 0) {
      int32_t n = 0;
      while (chosen[n] != 0) n++;
      Drml_Common_text16(node, r->doc, r->group, chosen, n);
    }
    Drml_Parser_checkError(node, err);
  }
  Pal_Mem_free(stored);
  Pal_Mem_free(shown);
  Ustrbuffer_finalise(&r->text);
}

/* ---- run and bullet properties ---- */

void latinStart(Drml_Parser_Node *node, const char **attributes) {
  Drml_Common_fontHelper(node, Edr_StyleP_KeldaLatinFont, attributes);
}
void csStart(Drml_Parser_Node *node, const char **attributes) {
  Drml_Common_fontHelper(node, Edr_StyleP_KeldaComplexScriptFont, attributes);
}
void eaStart(Drml_Parser_Node *node, const char **attributes) {
  Drml_Common_fontHelper(node, Edr_StyleP_KeldaEastAsianFont, attributes);
}
void symStart(Drml_Parser_Node *node, const char **attributes) {
  Drml_Common_fontHelper(node, Edr_StyleP_KeldaSymbolFont, attributes);
}
void solidFillStart(Drml_Parser_Node *node, const char **) { Drml_Common_rprColorStart(node); }
void solidFillEnd(Drml_Parser_Node *node) { Drml_Common_solidFillEnd(node); }
void gradFillStart(Drml_Parser_Node *node, const char **attributes) { Drml_Common_gradFillStart(node, attributes); }
void gradFillEnd(Drml_Parser_Node *node) { Drml_Common_gradFillEnd(node); }
void blipFillStart(Drml_Parser_Node *node, const char **attributes) { Drml_Common_blipFillStart(node, attributes); }

// The nearest property record may belong to a:pPr, to a list level, whose rule is borrowed from
// the list, or to a:defRPr. This is what lets the same bullet and spacing handlers serve
// paragraphs and list levels. The rule returned stays with its owner and must not be destroyed.
Edr_StyleRule *propertyRule(Drml_Parser_Node *node) {
  Drml_PropertyContext *c = (Drml_PropertyContext *)Drml_Parser_findRecord(node, Drml_Record_Property);
  return c != nullptr ? c->rule : nullptr;
}

// The bullet rule of the paragraph's or level's rule, made on first need:
// null (an error recorded) when it cannot be had.
Edr_StyleRule *bulletRule(Drml_Parser_Node *node) {
  Edr_StyleRule *rule = propertyRule(node);
  if (rule == nullptr || Drml_Parser_checkError(node, 0)) return nullptr;
  // The bullet's properties form a rule nested in the paragraph's rule, as the value of its list
  // style type. Font, size, colour and character of one bullet come from separate elements, so
  // each call must return the same nested rule and not a new one.
  Edr_Style_Property *p = Edr_StyleRule_getProperty(rule, Edr_StyleP_ListStyleType);
  if (p == nullptr) {
    Edr_StyleRule *bullet = nullptr;
    if (Drml_Parser_checkError(node, Edr_StyleRule_create(&bullet))) return nullptr;
    Edr_Style_Property q;
    Edr_Style_clearProperty(&q);
    Edr_Style_setPropertyRule(&q, Edr_StyleP_ListStyleType, bullet);
    int err = Edr_StyleRule_addProperty(rule, &q);
    Edr_Style_destroyProperty(&q);
    if (Drml_Parser_checkError(node, err)) return nullptr;
    // Fetched again because q has been destroyed: the pointer handed out must be to the rule held
    // inside the paragraph's rule. It is borrowed, and lives as long as that rule.
    p = Edr_StyleRule_getProperty(rule, Edr_StyleP_ListStyleType);
  }
  // The property can also hold a plain keyword. Such a value is no bullet rule and may not be cast
  // to one, so it is recorded as an error.
  if (p == nullptr || p->valueCode != Edr_StyleV__Rule || p->value.p == nullptr) {
    Drml_Parser_checkError(node, Drawingml_Error_BadColour);
    return nullptr;
  }
  return (Edr_StyleRule *)p->value.p;
}

// Goes on the paragraph's or level's rule, not the bullet's: the display kind is what turns a
// paragraph into a list item. Bullet font, size and colour alone do not call this and so do not
// switch a bullet on.
int listItem(Edr_StyleRule *rule) {
  int err = Drml_addKeyword(rule, Edr_StyleP_Display, Edr_StyleV_ListItem);
  if (err == 0) err = Drml_addKeyword(rule, Edr_StyleP_ListStylePosition, Edr_StyleV_RunIn);
  return err;
}

void buNoneStart(Drml_Parser_Node *node, const char **) {
  // Sets the display kind back to a block and leaves a bullet rule that may exist as it is. This
  // overrides a list item inherited from a level or a placeholder.
  Edr_StyleRule *rule = propertyRule(node);
  if (rule != nullptr && !Drml_Parser_checkError(node, 0))
    Drml_Parser_checkError(node, Drml_addKeyword(rule, Edr_StyleP_Display, Edr_StyleV_Block));
}

void buCharStart(Drml_Parser_Node *node, const char **attributes) {
  Edr_StyleRule *bullet = bulletRule(node), *rule = propertyRule(node);
  const char *ch = Drml_attr(attributes, "char");
  if (bullet == nullptr || rule == nullptr || ch == nullptr) return;
  Pptx_Shared *shared = Drml_shared(node);
  int err = listItem(rule);
  if (err == 0) err = addString(bullet, Edr_StyleP_Content, ch, shared != nullptr ? shared->ctx : nullptr, 0);
  // Weight, slant, underline and decoration are stated outright in the bullet's rule, so that the
  // character does not depend on what bold or underlined text around it would pass on.
  if (err == 0) err = Drml_addKeyword(bullet, Edr_StyleP_FontWeight, Edr_StyleV_Normal);
  if (err == 0) err = Drml_addKeyword(bullet, Edr_StyleP_FontStyle, Edr_StyleV_Normal);
  if (err == 0) err = Drml_addKeyword(bullet, Edr_StyleP_KeldaUnderlineType, Edr_StyleV_None);
  if (err == 0) err = Drml_addKeyword(bullet, Edr_StyleP_TextDecoration, Edr_StyleV_None);
  Drml_Parser_checkError(node, err);
}

void buAutoNumStart(Drml_Parser_Node *node, const char **attributes) {
  Edr_StyleRule *bullet = bulletRule(node), *rule = propertyRule(node);
  if (bullet == nullptr || rule == nullptr || attributes == nullptr || attributes[0] == nullptr) return;
  // The numbering keyword is stored in the bullet's rule under the same property type that holds
  // the bullet's rule in the paragraph's rule; the two levels must not be mixed up.
  int err = 0;
  // Only the first attribute counts.
  if (strcmp(attributes[0], "type") == 0)
    err = Drml_addKeyword(bullet, Edr_StyleP_ListStyleType,
                          (uint16_t)Drawingml_Enums_toEdr(Edr_StyleP_ListStyleType, attributes[1]));
  else if (strcmp(attributes[0], "startAt") != 0)
    Debug_printf("buAutoNum unexpected attribute %s = %s\n", attributes[0], attributes[1]);
  if (err == 0) err = listItem(rule);
  Drml_Parser_checkError(node, err);
}

void buBlipStart(Drml_Parser_Node *node, const char **) {
  Edr_StyleRule *bullet = bulletRule(node), *rule = propertyRule(node);
  if (bullet != nullptr && rule != nullptr) Drml_Parser_checkError(node, listItem(rule));
}

void buFontStart(Drml_Parser_Node *node, const char **attributes) {
  Edr_StyleRule *bullet = bulletRule(node);
  const char *face = Drml_attr(attributes, "typeface");
  Pptx_Shared *shared = Drml_shared(node);
  if (bullet != nullptr && face != nullptr)
    Drml_Parser_checkError(node, addString(bullet, Edr_StyleP_FontFamily, face, shared != nullptr ? shared->ctx : nullptr, 0));
}

void buSzPtsStart(Drml_Parser_Node *node, const char **attributes) {
  // The value is in hundredths of a point, 7200 to the inch: val="1800" is 18 points, a quarter of
  // an inch, 0x4000.
  Edr_StyleRule *bullet = bulletRule(node);
  const char *v = Drml_attr(attributes, "val");
  if (bullet != nullptr && v != nullptr)
    Drml_Parser_checkError(node, addLength(bullet, Edr_StyleP_FontSize, Drml_fix(Pal_atoi64(v), 7200)));
}

void buSzPctStart(Drml_Parser_Node *node, const char **attributes) {
  // The value is in thousandths of a percent: val="75000" is stored as 75 percent, 0x4B0000.
  Edr_StyleRule *bullet = bulletRule(node);
  const char *v = Drml_attr(attributes, "val");
  if (bullet != nullptr && v != nullptr)
    Drml_Parser_checkError(node, addPercent(bullet, Edr_StyleP_FontSize, Drml_fix(Pal_atoi64(v), 1000)));
}

void buClrStart(Drml_Parser_Node *node, const char **) { Drml_Common_rprColorStart(node); }

// The colour element inside a:buClr has filled c->colour by now. It goes to the bullet's rule,
// which is made here if this is the first bullet property. The context's colour is destroyed and
// cleared in any case, so that nothing stays behind after an error.
void buClrEnd(Drml_Parser_Node *node) {
  Drml_ColorContext *c = (Drml_ColorContext *)Drml_Parser_userData(node);
  if (c == nullptr) return;
  Edr_StyleRule *bullet = Drml_Parser_checkError(node, 0) ? nullptr : bulletRule(Drml_Parser_parent(node));
  if (bullet != nullptr) Drml_Parser_checkError(node, Drml_addProperty(bullet, &c->colour, 0));
  Edr_Style_destroyProperty(&c->colour);
  Edr_Style_clearProperty(&c->colour);
}

// a:defRPr: the run defaults are properties of the paragraph's or level's
// own rule.
void defRPrStart(Drml_Parser_Node *node, const char **attributes) {
  Drml_PropertyContext *c = (Drml_PropertyContext *)Drml_Parser_userData(node);
  if (c == nullptr || Drml_Parser_checkError(node, 0)) return;
  // The search starts at the parent because this node's own property record is still empty and
  // would be found first. Font and colour elements inside a:defRPr then reach the same rule
  // through this context. The table gives a:defRPr no end handler, as the rule is not this node's
  // to apply or free.
  c->rule = propertyRule(Drml_Parser_parent(node)); // borrowed
  if (c->rule != nullptr) Drml_Parser_checkError(node, Drml_Parser_RPr_atts(c->rule, attributes));
}

// a:spcPct and a:spcPts inside a:lnSpc, a:spcBef, a:spcAft.
void spcHelper(Drml_Parser_Node *node, const char **attributes) {
  if (Drml_Parser_checkError(node, 0) || attributes == nullptr || attributes[0] == nullptr ||
      strcmp(attributes[0], "val") != 0)
    return;
  Drml_Parser_Node *parent = Drml_Parser_parent(node);
  Edr_StyleRule *rule = propertyRule(parent);
  if (parent == nullptr || rule == nullptr) return;
  OoxmlTagId which = Drml_Parser_tagId(parent);
  // The parent element tells which property the amount belongs to. Space before and after become
  // the top and bottom margin, but are stored as line-height values, so that a percentage can be
  // expressed as well as a length.
  int32_t type = which == Drml_A("lnSpc") ? Edr_StyleP_KeldaLineHeight : which == Drml_A("spcAft") ? Edr_StyleP_MarginBottom
                 : which == Drml_A("spcBef") ? Edr_StyleP_MarginTop : 0;
  if (type == 0) return;
  int points = Drml_Parser_tagId(node) == Drml_A("spcPts");
  // Points come in hundredths: spcPts val="600" is 6 points, a twelfth of an inch, about 5461.
  // Percentages come in thousandths: spcPct val="90000" is 90, 0x5A0000. The kind passed below, 0
  // or 1, tells the two apart.
  int32_t value = Drml_fix(Pal_atoi64(attributes[1]), points ? 7200 : 1000);
  Drml_Parser_checkError(node, addLineHeight(rule, type, points ? 0 : 1, value, 0x640000));
}

/* ---- list levels ---- */

// a:lvl1pPr to a:lvl9pPr and a:defPPr: the rule of that level, of the
// shape's list style or of a master's text style.
void pPrHelper(Drml_Parser_Node *node, const char **attributes) {
  Drml_PropertyContext *c = (Drml_PropertyContext *)Drml_Parser_userData(node);
  Drml_Parser_Node *parent = Drml_Parser_parent(node);
  if (c == nullptr || parent == nullptr || Drml_Parser_checkError(node, 0)) return;
  // Relies on the tag ids of lvl1pPr to lvl9pPr following one another: lvl3pPr gives index 2. A
  // tag outside that range, which here is a:defPPr, takes slot 9.
  int32_t index = (int32_t)(Drml_Parser_tagId(node) - Drml_A("lvl1pPr"));
  if (index < 0 || index > 8) index = 9;
  OoxmlTagId owner = Drml_Parser_tagId(parent);
  int wanted = 1;
  if (owner == Drml_A("lstStyle")) {
    Drml_ShapeContext *s = bodyOwner(parent);
    if (s == nullptr) return;
    c->rule = s->levelRules[index];
    Edr_Obj slide = s->group != nullptr ? Edr_Drawing_groupGetSlide(s->doc, s->group) : nullptr;
    // The default line height of 100 percent is written for master list styles and when no slide
    // is found, not for the lists of slides and layouts. There it would count as a value of their
    // own and hide the spacing inherited from the master. A master's text styles keep wanted at 1.
    wanted = slide == nullptr || Drml_Common_groupHasPartName(slide, "slideMaster");
  } else {
    Drml_TextStyleContext *t = (Drml_TextStyleContext *)Drml_Parser_userData(parent);
    // The parent's record is checked for its kind before its rules are used, since the cast itself
    // proves nothing. The rule is borrowed from the list; the context does not own it.
    if (t == nullptr || t->kind != Drml_Record_TextStyle) return;
    c->rule = t->rules[index];
  }
  if (c->rule == nullptr) return;
  int err = Drml_Parser_PPr_atts(c->rule, attributes, nullptr);
  // Added before the children are read, so an a:lnSpc inside the level comes after it.
  if (err == 0 && wanted) err = addLineHeight(c->rule, Edr_StyleP_KeldaLineHeight, 1, 0x640000, 0);
  Drml_Parser_checkError(node, err);
}

/* ---- the shape's text style ---- */

void refStart(Drml_Parser_Node *node, const char **attributes) { Drml_Common_RefStart(node, attributes); }
void refEnd(Drml_Parser_Node *node) { Drml_Common_RefEnd(node); }

void fontRefStart(Drml_Parser_Node *node, const char **attributes) {
  Drml_ColorContext *c = (Drml_ColorContext *)Drml_Parser_userData(node);
  if (c == nullptr || Drml_Parser_checkError(node, 0)) return;
  Drml_Parser_Node *shapeNode = Drml_Parser_findRecordNode(node, Drml_Record_Shape);
  Drml_ShapeContext *s = shapeNode != nullptr ? (Drml_ShapeContext *)Drml_Parser_userData(shapeNode) : nullptr;
  if (s == nullptr || s->inlineRule == nullptr) return;
  // The reference is applied to ordinary shapes, pictures and connectors. Other elements that
  // carry a shape record are left alone, because the record found is simply the nearest one.
  OoxmlTagId tag = Drml_Parser_tagId(shapeNode);
  if (tag != Drml_P("sp") && tag != Drml_A("sp") && tag != Drml_P("pic") && tag != Drml_P("cxnSp") &&
      tag != Drml_A("cxnSp"))
    return;
  Drml_Text_fontRefFace(node, s->inlineRule, Drml_attr(attributes, "idx"));
}

void fontRefEnd(Drml_Parser_Node *node) { Drml_Text_fontRefEnd(node); }

} // namespace

int Drml_Text_fontRefFace(Drml_Parser_Node *node, Edr_StyleRule *rule, const char *idx) {
  Drml_ColorContext *c = (Drml_ColorContext *)Drml_Parser_userData(node);
  Pptx_Shared *shared = Drml_shared(node);
  // "+mj-lt" and "+mn-lt" are DrawingML's names for the theme's major and minor Latin fonts. They
  // are stored as they are, not resolved here. Another idx, or none, gives no font, but the colour
  // below is still prepared.
  const char *face = idx == nullptr ? nullptr : strcmp(idx, "major") == 0 ? "+mj-lt" : strcmp(idx, "minor") == 0 ? "+mn-lt" : nullptr;
  int err = 0;
  if (face != nullptr && rule != nullptr)
    err = addString(rule, Edr_StyleP_KeldaLatinFont, face, shared != nullptr ? shared->ctx : nullptr, 1);
  // Prepares the context for the colour child of a:fontRef and remembers where the result goes.
  // The rule is borrowed until Drml_Text_fontRefEnd adds the colour to it, so it must live at
  // least that long. The kind is checked because the node's record may be of another sort.
  if (c != nullptr && c->kind == Drml_Record_Colour) {
    Drml_Colour_preset(c, Drml_ColourOwner_Text, Edr_StyleP_Color, Red);
    c->target = rule;
  }
  Drml_Parser_checkError(node, err);
  return err;
}

void Drml_Text_fontRefEnd(Drml_Parser_Node *node) {
  Drml_ColorContext *c = (Drml_ColorContext *)Drml_Parser_userData(node);
  if (c == nullptr) return;
  // The type test keeps out a context in which no text colour was set up. Cleanup follows whether
  // or not the colour was used.
  if (!Drml_Parser_checkError(node, 0) && c->target != nullptr && c->colour.type == Edr_StyleP_Color)
    Drml_Parser_checkError(node, Drml_addProperty(c->target, &c->colour, 1));
  Edr_Style_destroyProperty(&c->colour);
  Edr_Style_clearProperty(&c->colour);
}

/* ---- text bodies of shapes and cells ---- */

void Drml_Text_bodyStart(Drml_Parser_Node *node, Drml_ShapeContext *shape) {
  if (Drml_Parser_checkError(node, 0)) return;
  // The owner is passed in by the caller. The node's own context becomes the record of the text
  // body, which the paragraphs below find as their parent.
  newChildGroup(node, (Drml_ShapeContext *)Drml_Parser_userData(node), shape);
}

void Drml_Text_bodyEnd(Drml_Parser_Node *node, Drml_ShapeContext *) {
  releaseGroup((Drml_ShapeContext *)Drml_Parser_userData(node));
}

/* ---- the shape's text styles and placeholders ---- */

namespace {

// The id of the nearest "Slide" group at or above object (a leading "#"
// dropped), or null in *id.
int slideIdOf(Edr *doc, Edr_Obj object, char **id) {
  *id = nullptr;
  int32_t slideType = 0;
  // Looks the name up without adding it. If it was never interned, no group can have that type and
  // there is no id to find.
  if (Edr_Dict_findCharString(doc, "Slide", &slideType) != 0 || slideType == 0) return 0;
  for (Edr_Obj o = object; o != nullptr; o = Edr_getParentObject(o)) {
    if (Edr_getObjectType(o) != Edr_ObjectType_Group || Edr_getGroupData(o)->type != slideType) continue;
    // The objects met on the way up are not held by this loop, so the one used is claimed for the
    // id call and released right after it.
    int err = Edr_Object_claimReference(doc, o);
    if (err != 0) return err;
    err = Edr_Obj_getGroupIdStringChar(doc, o, id);
    Edr_Obj_releaseHandle(doc, o);
    // Moves the characters after the "#" and the terminator: for "#256" four units, "256" and the
    // closing zero. The caller owns the string.
    if (err == 0 && *id != nullptr && (*id)[0] == '#') memmove(*id, *id + 1, strlen(*id));
    return err;
  }
  return 0;
}

// "slide" + id + infix + suffix (16-bit), interned.
int styleName(Edr *doc, Kelda_Context *ctx, const char *id, const char *infix, const uint16_t *suffix, int32_t *name) {
  // Id "256", infix "-ph-" and suffix "title" give "slide256-ph-title". A placeholder registers
  // its list styles under such a name and its heirs build the same name to refer to them, so both
  // must go through this function. The 8 spare bytes cover "slide" and the terminator.
  char *tail = nullptr;
  int err = Uconv_fromUnicode(suffix, &tail, 1, ctx);
  if (err != 0) return err;
  size_t n = strlen(id) + strlen(infix) + strlen(tail) + 8;
  char *text = (char *)Pal_Mem_malloc(n);
  if (text == nullptr) err = Error_OutOfMemory;
  else {
    snprintf(text, n, "slide%s%s%s", id, infix, tail);
    err = Edr_Dict_addCharString(doc, text, name);
  }
  Pal_Mem_free(text);
  Pal_Mem_free(tail);
  return err;
}

// Both texts must end together, so "title" matches neither "titles" nor "tit". The loop stops at
// the first difference, and the last test then fails.
int equals8(const uint16_t *a, const char *b) {
  while (*a != 0 && *b != 0 && *a == (unsigned char)*b) a++, b++;
  return *a == 0 && *b == 0;
}

const uint16_t Body16[] = {'b', 'o', 'd', 'y', 0};

} // namespace

// Runs when the shape is complete and ties its text to the style cascade: collects the names of
// the inherited placeholders, forms the shape's own name, moves its list styles into the shared
// sheet under that name, and gives the text body its final type. The text body must already be in
// the group, since it is looked up there.
int Drml_Text_shapeEnd(Drml_Parser_Node *node, Drml_ShapeContext *s) {
  if (s == nullptr || s->group == nullptr || Drml_Parser_checkError(node, 0)) return 0;
  Edr *doc = s->doc;
  Pptx_Shared *shared = Drml_shared(node);
  int err = 0;
  // The names of the placeholders this one inherits from, nearest first.
  int32_t chain[10];
  int count = 0;
  if (s->phIdx != nullptr || s->phType != nullptr) {
    Edr_Obj drawing = Edr_Drawing_groupGetDrawing(doc, s->group), parent = nullptr;
    err = Edr_Drawing_parentPlaceholder(doc, s->group, &parent);
    while (err == 0 && parent != nullptr && count < 9) {
      char *id = nullptr;
      err = slideIdOf(doc, parent, &id);
      if (err == 0 && id == nullptr) {
        Edr_Obj_releaseHandle(doc, parent);
        return 0;
      }
      // The suffix comes from the shape at hand, not from the parent: its index while the parent
      // is no master, its type once it is. A slide placeholder with index 1 and type "title" thus
      // refers to "-ph-1" on its layout and "-ph-title" on the master, as those register
      // themselves below.
      const uint16_t *suffix = nullptr;
      if (drawing != nullptr)
        suffix = s->phIdx != nullptr && !Drml_Common_ancestorIsMaster(doc, drawing) ? s->phIdx
                 : s->phType != nullptr                                            ? s->phType
                                                                                   : Body16;
      else
        suffix = s->phIdx != nullptr ? s->phIdx : s->phType;
      if (err == 0) err = styleName(doc, s->ctx, id, "-ph-", suffix, &chain[count]);
      if (err == 0) count++;
      Pal_Mem_free(id);
      // Moves one step up: the drawing must be that of the placeholder whose parent is looked for
      // next, as the master test above is made from the child's side. The next parent is fetched
      // before this one's handle is released.
      drawing = Edr_Drawing_groupGetDrawing(doc, parent);
      Edr_Obj next = nullptr;
      if (err == 0) err = Edr_Drawing_parentPlaceholder(doc, parent, &next);
      Edr_Obj_releaseHandle(doc, parent);
      parent = next;
    }
    if (parent != nullptr) Edr_Obj_releaseHandle(doc, parent);
    if (Drml_Parser_checkError(node, err)) return err;
  }
  // The shape's own style name.
  char *id = nullptr;
  err = slideIdOf(doc, s->group, &id);
  if (Drml_Parser_checkError(node, err)) return err;
  if (id == nullptr) return 0;
  int32_t own = 0;
  Edr_Obj slide = Edr_Drawing_groupGetSlide(doc, s->group);
  // The same choice as in the chain above, seen from the shape itself: index outside a master,
  // type on a master. Shapes that are no placeholders are named by shape id, such as
  // "slide256-sp-7". If no id can be had, own stays 0 and no styles are registered.
  if (s->phIdx != nullptr && (slide == nullptr || !Drml_Common_groupHasPartName(slide, "slideMaster"))) {
    err = styleName(doc, s->ctx, id, "-ph-", s->phIdx, &own);
  } else if (s->phType != nullptr) {
    err = styleName(doc, s->ctx, id, "-ph-", s->phType, &own);
  } else {
    uint32_t shapeId = 0;
    if (Edr_Drawing_getShapeId(doc, s->group, &shapeId) == 0) {
      char number[16];
      snprintf(number, sizeof number, "%u", (unsigned)shapeId);
      // Decimal digits are ASCII, so widening them one by one gives valid 16-bit text. A 32-bit
      // number has at most ten digits and fits.
      uint16_t wide[16];
      size_t i = 0;
      for (; number[i] != 0; i++) wide[i] = (uint16_t)number[i];
      wide[i] = 0;
      err = styleName(doc, s->ctx, id, "-sp-", wide, &own);
    }
  }
  Pal_Mem_free(id);
  // The list styles, selected by the own name and the level.
  for (int k = 0; err == 0 && own != 0 && k < 10; k++) {
    Edr_StyleRule *&rule = s->levelRules[k];
    // Empty rules are left in their slots; they would select text without changing it.
    if (rule == nullptr || Edr_StyleRule_isEmpty(rule)) continue;
    if (shared->shapeSheet == nullptr) err = Edr_StyleSheet_create(s->ctx, 2, &shared->shapeSheet);
    int32_t level = 0;
    char name[24];
    snprintf(name, sizeof name, "TxLevel-%d", k + 1);
    if (err == 0) err = Edr_StyleRule_setStyleNameSelector(rule, own);
    // Slots 0 to 8 are tied to "TxLevel-1" to "TxLevel-9", the types pEnd gives paragraphs. Slot
    // 9, from a:defPPr, gets the style name selector alone and so is not limited to one level.
    if (err == 0 && k < 9) err = Edr_Dict_addCharString(doc, name, &level);
    if (err == 0 && k < 9) err = Edr_StyleRule_setTypeSelector(rule, level);
    if (err == 0) err = Edr_StyleSheet_addRule(shared->shapeSheet, &rule);
    Edr_StyleRule_destroy(rule);
    rule = nullptr;
  }
  // The text body's kind, and the names that select its styles.
  Edr_Obj body = nullptr;
  if (err == 0) {
    // Both stay 0 when a name is not interned. The search below therefore demands a nonzero type,
    // or an untyped group would be taken for the text body.
    int32_t isBody = 0, fallback = 0;
    Edr_Dict_findCharString(doc, "TxBody", &isBody);
    Edr_Dict_findCharString(doc, "DefaultText", &fallback);
    for (Edr_Obj o = Edr_getFirstObjectInGroup(s->group); o != nullptr && body == nullptr; o = Edr_getNextObjectInGroup(o))
      if (Edr_getObjectType(o) == Edr_ObjectType_Group && Edr_getGroupData(o)->type != 0 &&
          (Edr_getGroupData(o)->type == isBody || Edr_getGroupData(o)->type == fallback))
        body = o;
  }
  if (err == 0 && body != nullptr) err = Edr_Object_claimReference(doc, body);
  if (err == 0 && body != nullptr) {
    // The type picks the master text style that applies: titles, then date, footer, header and
    // slide number, then other placeholders as body text. A placeholder known by index alone
    // counts as body text, and a shape that is no placeholder keeps "DefaultText".
    const char *kind = "DefaultText";
    if (s->phType != nullptr) {
      const uint16_t *t = s->phType;
      kind = equals8(t, "title") || equals8(t, "ctrTitle")                                          ? "TxTitle"
             : equals8(t, "dt") || equals8(t, "ftr") || equals8(t, "hdr") || equals8(t, "sldNum") ? "TxOther"
                                                                                                     : "TxBody";
    } else if (s->phIdx != nullptr) {
      kind = "TxBody";
    }
    int32_t type = 0;
    err = Edr_Dict_addCharString(doc, kind, &type);
    if (err == 0) err = Edr_Obj_setGroupType(doc, body, type);
    if (err == 0 && own != 0) chain[count++] = own;
    if (err == 0 && count > 0) {
      chain[count] = 0;
      err = Edr_Obj_setGroupStyles(doc, body, chain, count + 1);
    }
    if (err == 0 && own != 0) err = Edr_Obj_setGroupId(doc, body, own);
    Edr_Obj_releaseHandle(doc, body);
  }
  Drml_Parser_checkError(node, err);
  return err;
}

/* ---- rule lists ---- */

int Drml_RuleList_forEach(const Drml_RuleList *list, int (*fn)(Edr_StyleRule *rule, void *data, int *stop), void *data) {
  // A nonzero result from fn is an error and ends the walk with that value. Setting *stop ends it
  // early with 0, so a caller that searches must pass its finding through data.
  if (list == nullptr || fn == nullptr) return 0;
  for (int32_t i = 0; i < list->count; i++) {
    int stop = 0;
    int result = fn(list->rules[i], data, &stop);
    if (result != 0) return result;
    if (stop) return 0;
  }
  return 0;
}

void Drml_RuleList_destroy(Drml_RuleList *list) {
  if (list != nullptr) Drml_RuleList_finalise(list);
}

/* ---- tables ---- */

#define ROW(table, tag, start, end, child)                                                                           \
  do {                                                                                                                \
    row = Drml_Parser_Tables_addRow(set, &set->table, row, tag, start, end, child, 0);                              \
    if (row < 0) return -1;                                                                                           \
  } while (0)

// The tables share one array of rows: row is the next free index, begin opens the table there, and
// the returned index is where the next table starts. ROW returns -1 from the enclosing function
// when a row cannot be added. a:normAutofit has its row beside a:bodyPr, although it is nested in
// it in the markup.
int Drml_Parser_Tables_txBody_create(Drml_Parser_Tables *set, int row) {
  Drml_Parser_Tables_begin(&set->txBody, set->rows, row, Drml_Record_Shape, sizeof(Drml_ShapeContext));
  ROW(txBody, Drml_A("p"), pStart, pEnd, &set->p);
  ROW(txBody, Drml_A("bodyPr"), bodyPrStart, nullptr, nullptr);
  ROW(txBody, Drml_A("normAutofit"), normAutofitStart, nullptr, nullptr);
  ROW(txBody, Drml_A("lstStyle"), lstStyleStart, nullptr, &set->lvl);
  return row;
}

// Runs, breaks and fields share the run table and rEnd. a:endParaRPr reads its children through
// the run-property table but has its own end handler, because its rule goes to the mark.
int Drml_Parser_Tables_p_create(Drml_Parser_Tables *set, int row) {
  Drml_Parser_Tables_begin(&set->p, set->rows, row, Drml_Record_Shape, sizeof(Drml_ShapeContext));
  ROW(p, Drml_A("pPr"), pPrStart, pPrEnd, &set->pPr);
  ROW(p, Drml_A("r"), rStart, rEnd, &set->r);
  ROW(p, Drml_A("br"), brStart, rEnd, &set->r);
  ROW(p, Drml_A("endParaRPr"), endParaRPrStart, endParaRPrEnd, &set->rPr);
  ROW(p, Drml_A("fld"), fldStart, rEnd, &set->r);
  return row;
}

int Drml_Parser_Tables_pStyle_create(Drml_Parser_Tables *set, int row) {
  Drml_Parser_Tables_begin(&set->pStyle, set->rows, row, Drml_Record_SpPr, sizeof(Drml_SpPrContext));
  ROW(pStyle, Drml_A("fillRef"), refStart, refEnd, &set->clr);
  ROW(pStyle, Drml_A("lnRef"), refStart, refEnd, &set->clr);
  ROW(pStyle, Drml_A("fontRef"), fontRefStart, fontRefEnd, &set->clr);
  return row;
}

int Drml_Parser_Tables_r_create(Drml_Parser_Tables *set, int row) {
  Drml_Parser_Tables_begin(&set->r, set->rows, row, Drml_Record_Shape, sizeof(Drml_ShapeContext));
  ROW(r, Drml_A("rPr"), rPrStart, pPrEnd, &set->rPr);
  ROW(r, Drml_A("t"), tStart, tEnd, &set->t);
  // Without handlers, so the paragraph properties a field may carry have no effect on the run or
  // its paragraph.
  ROW(r, Drml_A("pPr"), nullptr, nullptr, nullptr);
  return row;
}

// Serves a:rPr, a:endParaRPr and a:defRPr, so a handler listed here may not assume that a run is
// above it. Rows without handlers name elements that change nothing in the rule.
int Drml_Parser_Tables_rPr_create(Drml_Parser_Tables *set, int row) {
  Drml_Parser_Tables_begin(&set->rPr, set->rows, row, Drml_Record_Property, sizeof(Drml_PropertyContext));
  ROW(rPr, Drml_A("blipFill"), blipFillStart, nullptr, &set->blipFill);
  ROW(rPr, Drml_A("gradFill"), gradFillStart, gradFillEnd, &set->gradient);
  ROW(rPr, Drml_A("grpFill"), nullptr, nullptr, nullptr);
  ROW(rPr, Drml_A("highlight"), nullptr, nullptr, nullptr);
  ROW(rPr, Drml_A("hlinkClick"), hlinkClickStart, nullptr, nullptr);
  ROW(rPr, Drml_A("noFill"), nullptr, nullptr, nullptr);
  ROW(rPr, Drml_A("rtl"), nullptr, nullptr, nullptr);
  ROW(rPr, Drml_A("solidFill"), solidFillStart, solidFillEnd, &set->clr);
  ROW(rPr, Drml_A("latin"), latinStart, nullptr, nullptr);
  ROW(rPr, Drml_A("sym"), symStart, nullptr, nullptr);
  ROW(rPr, Drml_A("cs"), csStart, nullptr, nullptr);
  ROW(rPr, Drml_A("ea"), eaStart, nullptr, nullptr);
  return row;
}

int Drml_Parser_Tables_t_create(Drml_Parser_Tables *set, int row) {
  // The a:t node gets no record, so that the search in text and tEnd climbs past it to the run's
  // context.
  Drml_Parser_Tables_begin(&set->t, set->rows, row, Drml_Record_None, 0);
  set->t.characters = text;
  return row;
}

// Used below a:pPr and below the level elements alike. The spacing elements have no handlers of
// their own; they lead to the spc table, whose handler looks back at the parent's tag.
int Drml_Parser_Tables_pPr_create(Drml_Parser_Tables *set, int row) {
  Drml_Parser_Tables_begin(&set->pPr, set->rows, row, Drml_Record_Property, sizeof(Drml_PropertyContext));
  ROW(pPr, Drml_A("buAutoNum"), buAutoNumStart, nullptr, nullptr);
  ROW(pPr, Drml_A("buChar"), buCharStart, nullptr, nullptr);
  ROW(pPr, Drml_A("buBlip"), buBlipStart, nullptr, nullptr);
  ROW(pPr, Drml_A("buClr"), buClrStart, buClrEnd, &set->clr);
  ROW(pPr, Drml_A("buFont"), buFontStart, nullptr, nullptr);
  ROW(pPr, Drml_A("buNone"), buNoneStart, nullptr, nullptr);
  ROW(pPr, Drml_A("buSzPct"), buSzPctStart, nullptr, nullptr);
  ROW(pPr, Drml_A("buSzPts"), buSzPtsStart, nullptr, nullptr);
  ROW(pPr, Drml_A("defRPr"), defRPrStart, nullptr, &set->rPr);
  ROW(pPr, Drml_A("lnSpc"), nullptr, nullptr, &set->spc);
  ROW(pPr, Drml_A("spcAft"), nullptr, nullptr, &set->spc);
  ROW(pPr, Drml_A("spcBef"), nullptr, nullptr, &set->spc);
  ROW(pPr, Drml_A("tabLst"), nullptr, nullptr, nullptr);
  return row;
}

int Drml_Parser_Tables_lvl_create(Drml_Parser_Tables *set, int row) {
  Drml_Parser_Tables_begin(&set->lvl, set->rows, row, Drml_Record_TextStyle, sizeof(Drml_TextStyleContext));
  static const char *const levels[] = {"lvl1pPr", "lvl2pPr", "lvl3pPr", "lvl4pPr", "lvl5pPr",
                                       "lvl6pPr", "lvl7pPr", "lvl8pPr", "lvl9pPr", "defPPr"};
  // No end handler is given, because pPrHelper writes straight into a rule that belongs to the
  // list.
  for (const char *name : levels) ROW(lvl, Drml_A(name), pPrHelper, nullptr, &set->pPr);
  return row;
}

int Drml_Parser_Tables_spc_create(Drml_Parser_Tables *set, int row) {
  Drml_Parser_Tables_begin(&set->spc, set->rows, row, Drml_Record_None, 0);
  ROW(spc, Drml_A("spcPct"), spcHelper, nullptr, nullptr);
  ROW(spc, Drml_A("spcPts"), spcHelper, nullptr, nullptr);
  return row;
}
