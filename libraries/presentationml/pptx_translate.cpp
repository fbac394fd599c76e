// The direct presentation reader: the theme, presentation.xml, then every
// slide master (with its own theme where it has one), slide layout and
// slide, each part streamed once through the DrawingML parser. Slides are sections of the document's root, masters
// and layouts sections of master pages; a slide's drawing names its
// layout's master name and a layout's drawing its master's, which is how
// the drawing layout finds what a slide inherits.
#include <stdio.h>
#include <string.h>

#include "libraries/drawing/edr_drawing.h"
#include "libraries/drawingml/drawingml.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/ooxml/opc.h"
#include "libraries/ooxml/opc_rels.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/presentationml/agent/ooxml_agent.h"
#include "libraries/presentationml/pptx.h"
#include "libraries/presentationml/pptx_internal.h"
#include "libraries/presentationml/pptx_edit.h"
#include "libraries/presentationml/pptx_save_slide.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

// The 19 names every presentation document has, ids 1 to 19.
const char SeedNames[] = "Block\0DefaultText\0Drawing\0MasterBackground\0MasterObjects\0MasterScheme\0Slide\0"
                         "TxBody\0TxLevel-1\0TxLevel-2\0TxLevel-3\0TxLevel-4\0TxLevel-5\0TxLevel-6\0"
                         "TxLevel-7\0TxLevel-8\0TxLevel-9\0TxOther\0TxTitle\0";

// The values are positions in SeedNames, counted from 1: "Block" is 1, "Drawing" 3, "Slide" 7.
// TxLevel-1 to TxLevel-9 fall on 9 to 17, so the code reaches level n as Name_Slide + 1 + n.
// Inserting or reordering a seed name means changing this enum and that sum too.
enum {
  Name_Block = 1,
  Name_Drawing = 3,
  Name_MasterBackground = 4,
  Name_MasterObjects = 5,
  Name_MasterScheme = 6,
  Name_Slide = 7
};

// The common start of the relationship types looked up here; relTypeIs compares it first and then
// the short suffix, such as "theme" or "slideLayout".
const char RelNamespace[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// The global user data while presentation.xml is parsed. The header has to stay the first member,
// because presentationOf casts the parser's Drml_Global pointer to this type after checking its
// kind.
typedef struct Pptx_Presentation {
  Drml_Global header;
  Ooxml_Context *ooxml;
  Opc_Rels *rels;
  Edr *doc;
  // Borrowed from the context's translationData; readPresentation does not release it.
  Edr_Obj root;
  // Owned here until addPresentationRules is done and readPresentation hands it to the document. A
  // defaultTextStyle element adds its level rules to it during the parse.
  Edr_StyleSheet *sheet;
  // Lengths in inches with 16 fraction bits, so 0xA0000 is 10 inches.
  int32_t slideWidth, slideHeight;
  int32_t firstSlideNumber;
  int levelsStyled; // 1 once the deck's default text style gave every level its rule
} Pptx_Presentation;

// The global user data while one slide, layout or master is parsed. It lives on readSection's
// stack for that one parse, and its header comes first for the same cast as in Pptx_Presentation.
typedef struct Pptx_Section {
  Drml_Global header;
  Ooxml_Context *ooxml;
  Opc_Rels *rels;
  Edr_Obj section;
  // The group that receives the shapes, the colour map and the inherited names. readSection
  // creates it before the parse and releases its handle afterwards.
  Edr_Obj drawing;
  int32_t masterName; // the section's own "MasterID-%u" name
  Edr_StyleSheet *sheet; // the master's text styles, handed to the document
} Pptx_Section;

// The kind check matters because newSlide and the text style handlers run in both sorts of parse:
// in a section's parse this gives nullptr instead of a misread struct.
Pptx_Presentation *presentationOf(Drml_Parser_Node *node) {
  Drml_Global *g = (Drml_Global *)Drml_Parser_globalUserData(node);
  return g != nullptr && g->kind == Drml_Global_Presentation ? (Pptx_Presentation *)g : nullptr;
}

// The counterpart of presentationOf, nullptr while presentation.xml or a theme is being read.
Pptx_Section *sectionOf(Drml_Parser_Node *node) {
  Drml_Global *g = (Drml_Global *)Drml_Parser_globalUserData(node);
  return g != nullptr && g->kind == Drml_Global_Section ? (Pptx_Section *)g : nullptr;
}

// Compares the 16-bit type with the namespace and the suffix, character by character. A type that
// ends early differs at its terminator, so nothing past it is read, and the final test for 0 makes
// the match exact: "theme" does not match a type ending in "themeOverride".
int relTypeIs(const Opc_Rel *rel, const char *suffix) {
  const uint16_t *type = Opc_Rel_getType(rel);
  if (type == nullptr) return 0;
  size_t i = 0;
  for (const char *p = RelNamespace; *p != 0; p++, i++)
    if (type[i] != (unsigned char)*p) return 0;
  for (const char *p = suffix; *p != 0; p++, i++)
    if (type[i] != (unsigned char)*p) return 0;
  return type[i] == 0;
}

// A case-sensitive substring search; a null text gives 0. The inner loop stops at the text's
// terminator, since no character of part is 0. Here it tells part names apart, for example finding
// "slideMaster" in "/ppt/slideMasters/slideMaster1.xml".
int contains16(const uint16_t *text, const char *part) {
  size_t n = strlen(part);
  for (size_t i = 0; text != nullptr && text[i] != 0; i++) {
    size_t k = 0;
    while (k < n && text[i + k] == (unsigned char)part[k]) k++;
    if (k == n) return 1;
  }
  return 0;
}

// The name "MasterID-%u" of a section's numeric id, interned. Ids at or
// above 2^31 wrap as Pal_atoi reads them; printed unsigned they read back
// as the master page's key.
int masterNameOf(Edr *doc, const char *id, int32_t *name) {
  // "MasterID-" takes 9 characters, a 32-bit number at most 10 and the terminator 1, so 20 of the
  // 24 bytes are the most that is used.
  char text[24];
  snprintf(text, sizeof text, "MasterID-%u", (unsigned)Pal_atoi(id));
  return Edr_Dict_addCharString(doc, text, name);
}

int parsePart(void *global, Ooxml_Context *ooxml, const uint16_t *part, Opc_Rels *rels, Drml_Parser_Table *root) {
  // Every part starts with an empty set of namespace prefixes, so the declarations of one part
  // cannot affect the next. They are cleared after a failed parse as well.
  char *prefixes[Ooxml_Slot_Count] = {};
  int err = Drml_Parser_parse(global, part, prefixes, ooxml, ooxml->package, rels, root);
  Ooxml_clearXmlns(prefixes);
  return err;
}

/* ---- presentation.xml ---- */

void presentationStart(Drml_Parser_Node *node, const char **attributes) {
  // Without the attribute the number stays at the 1 that readPresentation sets before the parse.
  Pptx_Presentation *p = presentationOf(node);
  const char *first = Drml_attr(attributes, "firstSlideNum");
  if (p != nullptr && first != nullptr) p->firstSlideNumber = Drml_attrInt(first);
}

void sldSzStart(Drml_Parser_Node *node, const char **attributes) {
  Pptx_Presentation *p = presentationOf(node);
  if (p == nullptr) return;
  // Each side is taken on its own, so a missing cx or cy keeps only that side's default. The
  // values are EMUs, 914400 to the inch: cx="9144000" is 10 inches and becomes 0xA0000.
  const char *cx = Drml_attr(attributes, "cx"), *cy = Drml_attr(attributes, "cy");
  if (cx != nullptr) p->slideWidth = Drml_fix(Pal_atoi64(cx), 914400);
  if (cy != nullptr) p->slideHeight = Drml_fix(Pal_atoi64(cy), 914400);
}

// p:sldId, p:sldMasterId and p:sldLayoutId: a new "Slide" section.
void newSlide(Drml_Parser_Node *node, const char **attributes) {
  // Calling checkError with 0 serves throughout as the question whether the parse has already
  // failed. Handlers ask it first so that they do not go on building after an error.
  if (Drml_Parser_checkError(node, 0) || attributes == nullptr || attributes[0] == nullptr) return;
  const char *id = Drml_attr(attributes, "id"), *relId = Drml_attr(attributes, "r:id");
  if (id == nullptr || relId == nullptr) return;
  Pptx_Shared *shared = Drml_shared(node);
  if (shared == nullptr) return;
  Edr *doc = shared->doc;
  uint16_t *part = nullptr;
  // The relationship id is resolved against the part being parsed: presentation.xml for slides and
  // masters, a master's own part for its layouts. That is why the section parse needs the part's
  // relationships too.
  int err = Drml_Parser_resolveRelPartName(node, relId, &part);
  if (err == 0 && part == nullptr) err = Error_NotFound;
  Edr_Obj parent = nullptr, section = nullptr;
  if (err == 0) {
    // Slides go under the document's root in file order. The root is only borrowed, so it is
    // claimed here to balance the release at the end, which also serves the master page's handle.
    if (Drml_Parser_tagId(node) == Drml_P("sldId")) {
      parent = (Edr_Obj)shared->ooxml->translationData;
      err = parent != nullptr ? Edr_Object_claimReference(doc, parent) : Error_MissingArgument;
      // A root that could not be claimed must not be released below.
      if (err != 0) parent = nullptr;
    } else {
      // Masters and layouts each get a master page keyed by their numeric id, read with the same
      // Pal_atoi as in masterNameOf, so that the page's key and the "MasterID-%u" name agree.
      err = Edr_getMasterPageGroup(doc, Pal_atoi(id), 2, &parent);
    }
  }
  // The section stays without children at this point. translateMasterCallback relies on that to
  // tell sections still to be read from those already read.
  if (err == 0) err = Edr_Primitive_group(doc, parent, Edr_InsertPosition_LastChild, Name_Slide, &section);
  int32_t idName = 0;
  if (err == 0) err = Edr_Dict_addCharString(doc, id, &idName);
  // The id is kept as text; readSection reads it back to form the section's master name, and does
  // the same for the section it inherits from.
  if (err == 0) err = Edr_Obj_setGroupId(doc, section, idName);
  uint16_t *key = nullptr;
  if (err == 0) err = Uconv_toUnicode("part", &key, 1, shared->ctx);
  // Stores the resolved part name with the section, since the relationship id by itself means
  // nothing outside the part that used it.
  if (err == 0) err = Edr_Obj_setW3CPropertyString(doc, section, key, part);
  Pal_Mem_free(key);
  char *part8 = nullptr;
  if (err == 0) err = Uconv_fromUnicode(part, &part8, 1, shared->ctx);
  if (err == 0) err = Ppml_Edit_attachSldPrivData(doc, section, id, relId, part8);
  Pal_Mem_free(part8);
  Pal_Mem_free(part);
  // Both handles are given up on success and failure alike. Only then is the result reported, so
  // an error leaves no handle or string behind.
  if (section != nullptr) Edr_Obj_releaseHandle(doc, section);
  if (parent != nullptr) Edr_Obj_releaseHandle(doc, parent);
  Drml_Parser_checkError(node, err);
}

// These two only adapt the shared functions to the handler signatures of the table rows; the start
// function has no use for the attributes.
void textStyleStart(Drml_Parser_Node *node, const char **) { Pptx_Common_textStyleStart(node); }
void textStyleEnd(Drml_Parser_Node *node) { Pptx_Common_textStyleEnd(node); }

// The tables point into rows of the same struct, so a filled struct must not be copied or moved,
// and it has to outlive the parse that uses it.
struct PresentationTables {
  Drml_Parser_Table root, children, ids;
  Drml_Parser_TableEntry rows[8];
};

// Each table is a run of neighbouring rows: row 0 is the root, rows 1 to 4 the children of the
// presentation element, rows 5 and 6 the id entries. Adding a row means adjusting the run's count
// and the start of the runs after it.
int presentationTables(Drml_Parser_Tables *set, PresentationTables *t) {
  memset(t, 0, sizeof *t);
  Drml_Parser_TableEntry *r = t->rows;
  r[0] = {Drml_P("presentation"), presentationStart, nullptr, &t->children, 0};
  // The slide list and the master list share one child table; newSlide tells their entries apart
  // by tag.
  r[1] = {Drml_P("sldIdLst"), nullptr, nullptr, &t->ids, 0};
  r[2] = {Drml_P("sldMasterIdLst"), nullptr, nullptr, &t->ids, 0};
  r[3] = {Drml_P("sldSz"), sldSzStart, nullptr, nullptr, 0};
  // The level rows are borrowed from set, so those tables have to live until presentation.xml has
  // been parsed.
  r[4] = {Drml_P("defaultTextStyle"), textStyleStart, textStyleEnd, &set->lvl, 0};
  r[5] = {Drml_P("sldId"), newSlide, nullptr, nullptr, 0};
  r[6] = {Drml_P("sldMasterId"), newSlide, nullptr, nullptr, 0};
  t->root = {Drml_Record_None, 0, nullptr, 1, &r[0]};
  t->children = {Drml_Record_None, 0, nullptr, 4, &r[1]};
  t->ids = {Drml_Record_None, 0, nullptr, 2, &r[5]};
  return 0;
}

/* ---- slides, layouts and masters ---- */

void sldStart(Drml_Parser_Node *node, const char **attributes) {
  // Serves slides and layouts; the sldMaster row has no start handler, as a master has no master
  // whose shapes it could show.
  Pptx_Section *s = sectionOf(node);
  if (s == nullptr || Drml_Parser_checkError(node, 0)) return;
  const char *show = nullptr;
  // The attributes are name and value pairs ended by a null name, hence the step of 2.
  for (const char **a = attributes; a != nullptr && a[0] != nullptr; a += 2)
    if (strcmp(a[0], "showMasterSp") == 0) show = a[1];
  // A missing showMasterSp counts as true. Only an explicit false keeps the MasterObjects name off
  // the drawing.
  if (show == nullptr || Drml_parseBool(show))
    Drml_Parser_checkError(node, Edr_Obj_setGroupStyle(Drml_shared(node)->doc, s->drawing, Name_MasterObjects));
}

// Sets up the element's shape context so that the DrawingML shape handlers fill the section's
// drawing as if it were a shape group. cSldEnd moves the rules collected here to the drawing and
// empties the context.
void cSldStart(Drml_Parser_Node *node, const char **) {
  Drml_ShapeContext *c = (Drml_ShapeContext *)Drml_Parser_userData(node);
  Pptx_Section *s = sectionOf(node);
  Pptx_Shared *shared = Drml_shared(node);
  if (c == nullptr || s == nullptr || Drml_Parser_checkError(node, 0)) return;
  c->doc = shared->doc;
  c->ctx = shared->ctx;
  c->group = s->drawing; // borrowed
  c->tree = 1;
  // If either rule cannot be created the error stops the parse; cSldEnd then skips its main part
  // and goes straight to its clean-up.
  int err = Edr_StyleRule_create(&c->attrRule);
  if (err == 0) err = Edr_StyleRule_create(&c->inlineRule);
  Drml_Parser_checkError(node, err);
}

void cSldEnd(Drml_Parser_Node *node) {
  Drml_ShapeContext *c = (Drml_ShapeContext *)Drml_Parser_userData(node);
  Pptx_Shared *shared = Drml_shared(node);
  if (c == nullptr) return;
  // After an error nothing more is put on the drawing, but the rules below are still destroyed.
  if (!Drml_Parser_checkError(node, 0) && c->group != nullptr) {
    int err = 0;
    // The group takes each rule, also on failure.
    if (!Edr_StyleRule_isEmpty(c->inlineRule)) {
      err = Edr_Obj_setGroupInlineStyleRule(c->doc, c->group, c->inlineRule);
      // The rule now belongs to the group whatever the result, so the pointer is dropped;
      // otherwise the destroy at the end would free it a second time.
      c->inlineRule = nullptr;
    }
    if (err == 0 && !Edr_StyleRule_isEmpty(c->attrRule)) {
      // A colour map may have put an attribute rule there already.
      Edr_StyleRule *held = nullptr;
      // The rule fetched here is the caller's to destroy. Its properties are merged into attrRule
      // before that is set on the group, so that a colour map already present is kept.
      err = Edr_Obj_getGroupAttrStyleRule(c->doc, c->group, &held);
      if (err == 0 && held != nullptr) err = Edr_StyleRule_addRule(c->attrRule, held);
      Edr_StyleRule_destroy(held);
      if (err == 0) {
        err = Edr_Obj_setGroupAttrStyleRule(c->doc, c->group, c->attrRule);
        c->attrRule = nullptr;
      }
    }
    // Looks among the drawing's direct children for one that carries the "Background" name. The
    // first hit ends the search.
    int background = 0;
    for (Edr_Obj o = Edr_getFirstObjectInGroup(c->group); o != nullptr && !background; o = Edr_getNextObjectInGroup(o)) {
      int32_t *names = nullptr;
      // The object has to be claimed while its names are read. One that cannot be claimed is
      // passed over and does not count as a background.
      if (Edr_Object_claimReference(c->doc, o) != 0) continue;
      // The names come as a list ended by 0, which is freed here after each object.
      int got = Edr_Obj_getGroupStyles(c->doc, o, &names);
      Edr_Obj_releaseHandle(c->doc, o);
      if (got == 0 && names != nullptr)
        for (int i = 0; names[i] != 0; i++)
          if (names[i] == shared->backgroundName) background = 1;
      Pal_Mem_free(names);
    }
    // A drawing without a background of its own is marked to take its master's.
    if (err == 0 && !background) err = Edr_Obj_setGroupStyle(c->doc, c->group, Name_MasterBackground);
    Drml_Parser_checkError(node, err);
  }
  // Reached on success and failure. A rule that went to the group is null by now, while an empty
  // rule was not handed over and is destroyed here.
  Edr_StyleRule_destroy(c->attrRule);
  Edr_StyleRule_destroy(c->inlineRule);
  c->attrRule = c->inlineRule = nullptr;
  // The drawing was only borrowed, so the pointer is cleared without a release.
  c->group = nullptr;
}

} // namespace

// Gives shape and other handlers the section being read, or nullptr outside a section's parse. The
// handle is not claimed for the caller.
Edr_Obj Pptx_sectionOf(Drml_Parser_Node *node) {
  Pptx_Section *s = sectionOf(node);
  return s != nullptr ? s->section : nullptr;
}

// p:clrMap and a:overrideClrMapping: twelve slot indexes on the drawing.
void Pptx_Common_clrMap(Drml_Parser_Node *node, const char **attributes) {
  // One handler serves both elements. It reads the drawing's attribute rule, adds the map and sets
  // the rule back, so that attributes already on the drawing are kept.
  Pptx_Section *s = sectionOf(node);
  Pptx_Shared *shared = Drml_shared(node);
  if (s == nullptr || Drml_Parser_checkError(node, 0)) return;
  // The position in this list is the index into the map, and the position in the colours list is
  // the value stored there. For example bg1="lt1" sets map[6] to 1, tx2="dk2" sets map[11] to 2
  // and accent1="accent1" sets map[0] to 4. Changing either order changes the meaning of the
  // stored property.
  static const char *const names[12] = {"accent1", "accent2", "accent3", "accent4", "accent5", "accent6",
                                        "bg1",     "bg2",     "folHlink", "hlink",  "tx1",     "tx2"};
  static const char *const colours[12] = {"dk1",     "lt1",     "dk2",     "lt2",     "accent1", "accent2",
                                          "accent3", "accent4", "accent5", "accent6", "hlink",   "folHlink"};
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  // A master's own map and a slide's or layout's override are separate properties, chosen by the
  // element's tag.
  int32_t type = Drml_Parser_tagId(node) == Drml_P("clrMap") ? Edr_StyleP_Drawing_clrMap : Edr_StyleP_Drawing_clrMapOverride;
  int32_t *map = (int32_t *)Edr_Style_setPropertyArray(&p, type, 12, 4);
  if (map == nullptr) {
    Drml_Parser_checkError(node, Error_OutOfMemory);
    return;
  }
  // A slot that is not named, or is given an unknown colour, therefore stays at 0, which is dk1.
  // Other attributes match no slot and are ignored.
  memset(map, 0, 12 * sizeof(int32_t));
  for (const char **a = attributes; a != nullptr && a[0] != nullptr; a += 2)
    for (int i = 0; i < 12; i++)
      if (strcmp(a[0], names[i]) == 0)
        for (int k = 0; k < 12; k++)
          if (strcmp(a[1], colours[k]) == 0) map[i] = k;
  Edr_StyleRule *rule = nullptr;
  int err = Edr_Obj_getGroupAttrStyleRule(shared->doc, s->drawing, &rule);
  // Without an attribute rule on the drawing yet, a new one is started.
  if (err == 0 && rule == nullptr) err = Edr_StyleRule_create(&rule);
  if (err == 0) err = Edr_StyleRule_addProperty(rule, &p);
  if (err == 0) {
    err = Edr_Obj_setGroupAttrStyleRule(shared->doc, s->drawing, rule); // taken also on failure
    // Only a rule that was not handed over is left for the destroy below.
    rule = nullptr;
  }
  Edr_StyleRule_destroy(rule);
  Edr_Style_destroyProperty(&p);
  Drml_Parser_checkError(node, err);
}

namespace {

// The callback with which Pptx_Common_textStyleEnd brings one level's properties into the copy of
// the base rule. The first failure stops the walk and is returned.
int addEach(Edr_Style_Property *p, int, void *data, int *stop) {
  int added = 0;
  int err = Edr_StyleRule_addPropertyUnique((Edr_StyleRule *)data, p, &added);
  if (err != 0) *stop = 1;
  return err;
}

} // namespace

// Creates the rules the level elements fill while the text style is open: rules[0] to rules[8] for
// levels 1 to 9, and rules[9] for the properties that form the base of them all. The kind check
// protects against user data of another record type.
void Pptx_Common_textStyleStart(Drml_Parser_Node *node) {
  Drml_TextStyleContext *t = (Drml_TextStyleContext *)Drml_Parser_userData(node);
  Pptx_Shared *shared = Drml_shared(node);
  if (t == nullptr || t->kind != Drml_Record_TextStyle || shared == nullptr || Drml_Parser_checkError(node, 0)) return;
  t->doc = shared->doc;
  t->ctx = shared->ctx;
  // Stops at the first rule that cannot be created; the end function checks that the set is
  // complete before using it.
  for (Edr_StyleRule *&r : t->rules)
    if (Drml_Parser_checkError(node, Edr_StyleRule_create(&r))) break;
}

// Turns the collected rules into nine style sheet rules. A master's title, body and other styles
// go to the section's sheet with selectors for master, kind and level; the deck's default style
// goes to the presentation's sheet with the level selector only.
void Pptx_Common_textStyleEnd(Drml_Parser_Node *node) {
  Drml_TextStyleContext *t = (Drml_TextStyleContext *)Drml_Parser_userData(node);
  if (t == nullptr || t->kind != Drml_Record_TextStyle) return;
  Pptx_Shared *shared = Drml_shared(node);
  OoxmlTagId tag = Drml_Parser_tagId(node);
  const char *kindName = tag == Drml_P("titleStyle") ? "TxTitle" : tag == Drml_P("bodyStyle") ? "TxBody"
                         : tag == Drml_P("otherStyle") ? "TxOther" : nullptr;
  Edr_StyleSheet **target = nullptr;
  int32_t master = 0;
  Pptx_Presentation *deck = nullptr;
  if (kindName != nullptr) {
    Pptx_Section *s = sectionOf(node);
    // All three kinds write to the same sheet, and the section's own master name keeps one
    // master's styles apart from another's.
    if (s != nullptr) target = &s->sheet, master = s->masterName;
  } else if (tag == Drml_P("defaultTextStyle")) {
    deck = presentationOf(node);
    if (deck != nullptr) target = &deck->sheet;
  }
  // A missing rule means that creation failed part-way; such a set must not be copied from.
  bool complete = true;
  for (Edr_StyleRule *r : t->rules) complete = complete && r != nullptr;
  if (!Drml_Parser_checkError(node, 0) && target != nullptr && shared != nullptr && complete) {
    // The sheet is made by the first text style that needs it and reused by the later ones, so a
    // section without text styles keeps a null sheet, which readSection tests.
    int err = *target == nullptr ? Edr_StyleSheet_create(shared->ctx, 2, target) : 0;
    int32_t kind = 0;
    if (err == 0 && kindName != nullptr) err = Edr_Dict_addCharString(shared->doc, kindName, &kind);
    Edr_StyleRule *base = t->rules[9];
    // Set on the base before it is copied, so that every level's paragraph becomes a block.
    if (err == 0) err = Drml_addKeyword(base, Edr_StyleP_Display, Edr_StyleV_Block);
    // Each level starts as a copy of the base and then receives its own properties. For bodyStyle
    // at n = 2, in a master with id 2147483648, the rule selects MasterID-2147483648, TxBody and
    // the type TxLevel-2, whose id is 7 + 1 + 2 = 10.
    for (int n = 1; err == 0 && n <= 9; n++) {
      Edr_StyleRule *rule = nullptr;
      err = Edr_StyleRule_copy(&rule, base);
      if (err == 0) err = Edr_StyleRule_foreachProperty(t->rules[n - 1], addEach, rule);
      if (err == 0 && master != 0) err = Edr_StyleRule_addSelector(rule, master, 0, 1);
      if (err == 0 && kind != 0) err = Edr_StyleRule_addSelector(rule, kind, 0, 1);
      if (err == 0) err = Edr_StyleRule_setTypeSelector(rule, Name_Slide + 1 + n); // TxLevel-n
      if (err == 0) err = Edr_StyleSheet_addRule(*target, &rule);
      Edr_StyleRule_destroy(rule);
    }
    // Tells addPresentationRules that the levels are blocks already, so it adds no plain rules.
    // Set only once all nine rules are in the sheet.
    if (err == 0 && deck != nullptr) deck->levelsStyled = 1;
    Drml_Parser_checkError(node, err);
  }
  // The ten rules were templates for copies, so they are destroyed on success too, and cleared so
  // that the context holds no freed pointers.
  for (Edr_StyleRule *&r : t->rules) {
    Edr_StyleRule_destroy(r);
    r = nullptr;
  }
}

namespace {

void masterClrMappingStart(Drml_Parser_Node *node, const char **) {
  // A slide or layout that keeps its master's colours is marked by name and gets no map of its
  // own; the override element goes to Pptx_Common_clrMap instead.
  Pptx_Section *s = sectionOf(node);
  if (s != nullptr && !Drml_Parser_checkError(node, 0))
    Drml_Parser_checkError(node, Edr_Obj_setGroupStyle(Drml_shared(node)->doc, s->drawing, Name_MasterScheme));
}

} // namespace

// The table builders fill one shared row array in turn. Each starts at the row it is given, counts
// its own rows and returns the next free one, so the calls must be chained and a table's rows must
// stay together.
int Ppml_Parser_Tables_slide_create(Ppml_Parser_Tables *set, int firstRow) {
  int row = firstRow;
  Drml_Parser_Table *t = &set->sldRoot;
  *t = {Drml_Record_None, 0, nullptr, 0, &set->rows[row]};
  // The address of set->sld is enough at this point; the table itself is filled by the next
  // builder, before any parse.
  set->rows[row++] = {Drml_P("sld"), sldStart, nullptr, &set->sld, 0};
  set->rows[row++] = {Drml_P("sldLayout"), sldStart, nullptr, &set->sld, 0};
  set->rows[row++] = {Drml_P("sldMaster"), nullptr, nullptr, &set->sld, 0};
  t->rowCount = row - firstRow;
  return row;
}

// Builds the one table used below a slide, a layout and a master, so elements that belong to only
// one of them, such as txStyles or sldLayoutIdLst, have their rows here as well.
int Ppml_Parser_Tables_sld_create(Ppml_Parser_Tables *set, Drml_Parser_Tables *drml, int nextRow) {
  int row = nextRow;
  Drml_Parser_Table *t = &set->sld;
  *t = {Drml_Record_None, 0, nullptr, 0, &set->rows[row]};
  set->rows[row++] = {Drml_P("extLst"), nullptr, nullptr, nullptr, 0};
  // The children of cSld are read with the DrawingML group shape table, which works on the context
  // that cSldStart prepares.
  set->rows[row++] = {Drml_P("cSld"), cSldStart, cSldEnd, &drml->gSp, 0};
  set->rows[row++] = {Drml_P("clrMapOvr"), nullptr, nullptr, &set->clrMapOvr, 0};
  set->rows[row++] = {Drml_P("clrMap"), Pptx_Common_clrMap, nullptr, nullptr, 0};
  // This row names no child table; the rows for its children, titleStyle to otherStyle, stand in
  // this same table. sldLayoutIdLst and sldLayoutId are arranged the same way.
  set->rows[row++] = {Drml_P("txStyles"), nullptr, nullptr, nullptr, 0};
  set->rows[row++] = {Drml_P("titleStyle"), textStyleStart, textStyleEnd, &drml->lvl, 0};
  set->rows[row++] = {Drml_P("bodyStyle"), textStyleStart, textStyleEnd, &drml->lvl, 0};
  set->rows[row++] = {Drml_P("otherStyle"), textStyleStart, textStyleEnd, &drml->lvl, 0};
  set->rows[row++] = {Drml_P("sldLayoutIdLst"), nullptr, nullptr, nullptr, 0};
  // Reading a master thus creates the empty sections of its layouts, which a later pass over the
  // master pages reads.
  set->rows[row++] = {Drml_P("sldLayoutId"), newSlide, nullptr, nullptr, 0};
  set->rows[row++] = {Drml_P("transition"), transitionStart, transitionEnd, &set->transition, 0};
  t->rowCount = row - nextRow;
  return row;
}

// The two choices below clrMapOvr: keep the master's colours or bring a map. Both are DrawingML
// elements and so use the other tag namespace.
int Ppml_Parser_Tables_clrMapOvr_create(Ppml_Parser_Tables *set, int nextRow) {
  int row = nextRow;
  Drml_Parser_Table *t = &set->clrMapOvr;
  *t = {Drml_Record_None, 0, nullptr, 0, &set->rows[row]};
  set->rows[row++] = {Drml_A("masterClrMapping"), masterClrMappingStart, nullptr, nullptr, 0};
  set->rows[row++] = {Drml_A("overrideClrMapping"), Pptx_Common_clrMap, nullptr, nullptr, 0};
  t->rowCount = row - nextRow;
  return row;
}

namespace {

// What stays the same from one section to the next. It lives on the stack of
// Presentationml_Direct_translateDoc, which also frees the two table sets.
struct Translation {
  Ooxml_Context *ooxml;
  Pptx_Shared *shared;
  int32_t slideName, drawingName;
  // The parse tables of a section, made at the first section read: they
  // never change while parts are read.
  Drml_Parser_Tables *sectionTables;
  Ppml_Parser_Tables *sectionPpml;
};

// The master name of the master page whose section reads part, or 0.
struct FindMaster {
  // Borrowed from readSection, which frees the name only after the search has ended.
  const uint16_t *part;
  Edr_Obj found; // claimed section
};

// Compares the part name of the first section in each master page with the wanted one and stops at
// the first match. A page without a section is passed over.
int findMasterCallback(Edr *doc, Edr_Obj page, int *stop, void *data) {
  FindMaster *f = (FindMaster *)data;
  Edr_Obj section = Edr_getFirstObjectInGroup(page);
  if (section == nullptr) return 0;
  if (ustrcmp(Edr_Drawing_getPartName(section), f->part) == 0) {
    // Claimed so that the handle stays valid after the iteration. If the claim fails, found stays
    // null and the caller treats the part as not found.
    if (Edr_Object_claimReference(doc, section) == 0) f->found = section;
    *stop = 1;
  }
  return 0;
}

int readSection(Translation *t, Edr_Obj section);

// Passed through Edr_StyleSheet_traverse to rewrite a cloned sheet from one master name to
// another.
struct Rename {
  int32_t from, to;
};

int renameSelector(Edr_StyleRule *rule, int *, void *data) {
  Rename *r = (Rename *)data;
  Edr_StyleRule_replaceSelector(rule, r->from, r->to);
  return 0;
}

// Keeps an unbound copy of a master's text styles for its layouts.
int keepMasterSheet(Pptx_Shared *shared, int32_t masterName, Edr_StyleSheet *sheet) {
  // The copy is needed because readSection gives the original to the document right after this
  // call, while layouts read later still have to clone it.
  Edr_StyleSheet *copy = nullptr;
  int err = Edr_StyleSheet_clone(shared->ctx, sheet, &copy);
  if (err != 0) return err;
  // The result goes to a separate variable, so that the old array is still held by shared when
  // growing fails.
  Pptx_MasterSheet *grown = (Pptx_MasterSheet *)Pal_Mem_realloc(
      shared->masterSheets, ((size_t)shared->masterSheetCount + 1) * sizeof(Pptx_MasterSheet));
  if (grown == nullptr) {
    Edr_StyleSheet_destroy(copy);
    return Error_OutOfMemory;
  }
  shared->masterSheets = grown;
  // From here on the copy belongs to the shared list.
  grown[shared->masterSheetCount++] = {masterName, copy};
  return 0;
}

// A layout without text styles of its own gets a copy of its master's,
// selected by the layout's own master name.
int cloneMasterSheet(Pptx_Shared *shared, int32_t masterName, int32_t ownName) {
  // Finds the sheet kept for the layout's master. A master without text styles has none, and then
  // there is nothing to do. This works only because masters are read before their layouts.
  const Pptx_MasterSheet *found = nullptr;
  for (uint32_t i = 0; i < shared->masterSheetCount && found == nullptr; i++)
    if (shared->masterSheets[i].masterName == masterName) found = &shared->masterSheets[i];
  if (found == nullptr) return 0;
  Edr_StyleSheet *copy = nullptr;
  int err = Edr_StyleSheet_clone(shared->ctx, found->sheet, &copy);
  // A slide's drawing carries its layout's name, not its master's, so the selectors must name the
  // layout. With master 2147483648 and layout 2147483649, each selector MasterID-2147483648 in the
  // copy becomes MasterID-2147483649.
  Rename r = {masterName, ownName};
  if (err == 0) err = Edr_StyleSheet_traverse(shared->doc, renameSelector, &r, copy);
  if (err == 0) return Edr_addStyleSheetOnly(shared->doc, copy); // taken also on failure
  Edr_StyleSheet_destroy(copy);
  return err;
}

// The palette and theme of the theme part as one rule without selectors.
// A theme that cannot be read gives no rule (the presentation's stays in
// force); only running out of memory fails.
int readMasterTheme(Translation *t, Drml_Parser_Tables *tables, const uint16_t *part, Edr_StyleRule **out) {
  *out = nullptr;
  // A state of its own for this theme; the presentation's theme state is not touched.
  Drml_Theme_State theme;
  memset(&theme, 0, sizeof theme);
  theme.header.shared = t->shared;
  Drml_Theme_Parser_initialise(&theme, t->shared->doc);
  Opc_Rels *rels = nullptr;
  // A theme whose relationships cannot be opened is still parsed, just without them.
  if (Opc_Rels_open(t->ooxml->package, part, &rels) != 0) rels = nullptr;
  int err = parsePart(&theme, t->ooxml, part, rels, &tables->theme);
  Opc_Rels_discard(rels);
  Edr_StyleRule *rule = nullptr;
  if (err == 0) err = Edr_StyleRule_create(&rule);
  if (err == 0 && theme.palette != nullptr) {
    Edr_Style_Palette *copy = nullptr;
    // The rule gets its own palette, as the one in the theme state does not outlast the finalise
    // below.
    err = Edr_Style_Palette_copy(&copy, theme.palette);
    if (err == 0) {
      Edr_Style_Property p;
      Edr_Style_clearProperty(&p);
      Edr_Style_setPropertyPalette(&p, copy);
      err = Edr_StyleRule_addProperty(rule, &p);
      Edr_Style_destroyProperty(&p);
    }
  }
  if (err == 0) err = Drml_Theme_apply(rule, &theme);
  // Only after the palette has been copied and Drml_Theme_apply has read the state.
  Drml_Theme_Parser_finalise(&theme);
  if (err == 0) {
    *out = rule;
    return 0;
  }
  Edr_StyleRule_destroy(rule);
  // Other errors become success with a null rule, which useMasterTheme takes as "no theme of its
  // own".
  return err == Error_OutOfMemory ? err : 0;
}

// A copy of rule selected by the drawings that carry name, in the sheet of
// the masters' themes.
int addThemeRule(Pptx_Shared *shared, const Edr_StyleRule *rule, int32_t name) {
  // The sheet is made with the first rule and stays out of the document until showFirstSlide or
  // the end of the translation hands it over.
  int err = shared->themeSheet == nullptr ? Edr_StyleSheet_create(shared->ctx, 2, &shared->themeSheet) : 0;
  Edr_StyleRule *copy = nullptr;
  // Each name needs a rule of its own, so the caller's rule is copied and stays the caller's.
  if (err == 0) err = Edr_StyleRule_copy(&copy, rule);
  if (err == 0) err = Edr_StyleRule_setStyleNameSelector(copy, name);
  if (err == 0) err = Edr_StyleSheet_addRule(shared->themeSheet, &copy);
  Edr_StyleRule_destroy(copy);
  return err;
}

// A master with a theme of its own: its layouts' drawings (which carry the
// master's name) and its slides' (which carry their layout's) take it.
int useMasterTheme(Translation *t, Drml_Parser_Tables *tables, Opc_Rels *rels, int32_t masterName) {
  Pptx_Shared *shared = t->shared;
  uint16_t *part = nullptr;
  Opc_Rel *rel = nullptr;
  int err = 0;
  Opc_Rels_rewind(rels);
  // Takes the first internal theme relationship and stops there.
  while (err == 0 && part == nullptr && Opc_Rels_readRel(rels, &rel) == 0 && rel != nullptr)
    if (relTypeIs(rel, "theme") && Opc_Rel_getMode(rel) == Opc_Rel_Internal)
      err = Ooxml_Opc_getAbsoluteRelTarget(rel, &part);
  // A master that refers to the same part as the presentation needs no rule, since that theme is
  // already in the presentation's "Drawing" rule. The comparison relies on readPresentation having
  // set themePart.
  if (err != 0 || part == nullptr || (shared->themePart != nullptr && ustrcmp(part, shared->themePart) == 0)) {
    Pal_Mem_free(part);
    return err;
  }
  Edr_StyleRule *rule = nullptr;
  err = readMasterTheme(t, tables, part, &rule);
  Pal_Mem_free(part);
  if (err != 0 || rule == nullptr) return err;
  Pptx_MasterTheme *grown = (Pptx_MasterTheme *)Pal_Mem_realloc(
      shared->masterThemes, ((size_t)shared->masterThemeCount + 1) * sizeof(Pptx_MasterTheme));
  if (grown == nullptr) {
    Edr_StyleRule_destroy(rule);
    return Error_OutOfMemory;
  }
  shared->masterThemes = grown;
  // The rule without selectors goes into the shared list, where inheritMasterTheme finds it for
  // each layout. It belongs to the list even if adding the copy for the master's own name then
  // fails.
  grown[shared->masterThemeCount++] = {masterName, rule};
  return addThemeRule(shared, rule, masterName);
}

// A layout of a master with its own theme hands it on to its slides.
int inheritMasterTheme(Pptx_Shared *shared, int32_t masterName, int32_t ownName) {
  // Needs the master to have been read already. Without an entry the layout's slides stay with the
  // presentation's theme.
  for (uint32_t i = 0; i < shared->masterThemeCount; i++)
    if (shared->masterThemes[i].masterName == masterName) return addThemeRule(shared, shared->masterThemes[i].rule, ownName);
  return 0;
}

// section: not claimed by the caller.
int translateSection(Translation *t, Edr_Obj section) {
  Edr *doc = t->shared->doc;
  // Checked before every section, so that a document being closed stops between two parts.
  int err = Pal_Thread_testShutdown(t->shared->ctx);
  if (err == 0) err = Edr_Object_claimReference(doc, section);
  if (err != 0) return err;
  // The claim holds the section for the whole read and is given back whatever the result.
  err = readSection(t, section);
  Edr_Obj_releaseHandle(doc, section);
  return err;
}

int readSection(Translation *t, Edr_Obj section) {
  // Reads one section from start to end: creates its drawing, finds what it inherits from,
  // arranges the theme, parses the part, registers the drawing and hands over the text styles.
  // Each step runs only while err is 0, and the clean-up at the end runs in every case.
  Edr *doc = t->shared->doc;
  int err = 0;
  if (t->sectionTables == nullptr) t->sectionTables = Drml_Parser_Tables_create();
  if (t->sectionPpml == nullptr) {
    Ppml_Parser_Tables *made = (Ppml_Parser_Tables *)Pal_Mem_calloc(1, sizeof(Ppml_Parser_Tables));
    // The builders are chained by row number, starting at 0. A negative result from the last one
    // discards the set, which is then reported as out of memory below.
    if (made != nullptr && t->sectionTables != nullptr) {
      int row = Ppml_Parser_Tables_slide_create(made, 0);
      row = Ppml_Parser_Tables_sld_create(made, t->sectionTables, row);
      row = Ppml_Parser_Tables_clrMapOvr_create(made, row);
      if (Ppml_Parser_Tables_transition_create(made, row) < 0) {
        Pal_Mem_free(made);
        made = nullptr;
      }
    }
    t->sectionPpml = made;
  }
  Drml_Parser_Tables *tables = t->sectionTables;
  Ppml_Parser_Tables *ppml = t->sectionPpml;
  if (tables == nullptr || ppml == nullptr) err = Error_OutOfMemory;
  Pptx_Section s;
  memset(&s, 0, sizeof s);
  s.header.kind = Drml_Global_Section;
  s.header.shared = t->shared;
  s.ooxml = t->ooxml;
  s.section = section;
  // Borrowed from the section, so it is not freed with the other strings at the end.
  const uint16_t *part = Edr_Drawing_getPartName(section);
  char *id = nullptr;
  if (err == 0 && part == nullptr) err = Error_NotFound;
  if (err == 0) err = Edr_Obj_getGroupIdStringChar(doc, section, &id);
  // A section without an id is treated as id 0.
  if (err == 0) err = masterNameOf(doc, id != nullptr ? id : "0", &s.masterName);
  // Created before the parse because the handlers write straight into it. Its presence also marks
  // the section as read for translateMasterCallback.
  if (err == 0) err = Edr_Primitive_group(doc, section, Edr_InsertPosition_LastChild, t->drawingName, &s.drawing);
  if (err == 0) err = Opc_Rels_open(t->ooxml->package, part, &s.rels);
  int32_t inherited = 0;
  // A master inherits from no other section, so only slides and layouts are searched. Kinds of
  // section are told apart by part name.
  if (err == 0 && !contains16(part, "slideMaster")) {
    // The layout (of a slide) or the master (of a layout) it inherits from.
    Opc_Rel *rel = nullptr;
    Opc_Rels_rewind(s.rels);
    while (err == 0 && Opc_Rels_readRel(s.rels, &rel) == 0 && rel != nullptr) {
      // A slide refers to its layout and a layout to its master; other relationships, such as
      // images, and external ones are skipped.
      if (Opc_Rel_getMode(rel) != Opc_Rel_Internal || !(relTypeIs(rel, "slideLayout") || relTypeIs(rel, "slideMaster")))
        continue;
      uint16_t *target = nullptr;
      if (Ooxml_Opc_getAbsoluteRelTarget(rel, &target) != 0 || target == nullptr) continue;
      FindMaster f = {target, nullptr};
      err = Edr_iterateMasterPages(doc, 2, findMasterCallback, &f);
      Pal_Mem_free(target);
      // The search does not stop at the first match: with several relationships of these types
      // whose targets resolve, the last one decides, even when no master page is found for it.
      inherited = 0;
      if (f.found != nullptr) {
        char *masterId = nullptr;
        if (err == 0) err = Edr_Obj_getGroupIdStringChar(doc, f.found, &masterId);
        if (err == 0 && masterId != nullptr) err = masterNameOf(doc, masterId, &inherited);
        Pal_Mem_free(masterId);
        Edr_Obj_releaseHandle(doc, f.found);
      }
    }
    // This name ties the drawing to its layout or master, and it is also the name the text style
    // and theme rules select.
    if (err == 0 && inherited != 0) err = Edr_Obj_setGroupStyle(doc, s.drawing, inherited);
  }
  // A master may bring a theme and a layout passes its master's on under its own name. Slides need
  // nothing here, since they carry the layout's name.
  if (err == 0 && contains16(part, "slideMaster")) err = useMasterTheme(t, tables, s.rels, s.masterName);
  else if (err == 0 && inherited != 0 && contains16(part, "slideLayout"))
    err = inheritMasterTheme(t->shared, inherited, s.masterName);
  if (err == 0) err = parsePart(&s, t->ooxml, part, s.rels, &ppml->sldRoot);
  if (err == 0) err = Edr_Drawing_registerDrawing(doc, s.drawing, 0, 0, 0);
  // The sheet exists only if the part had text styles of its own.
  if (err == 0 && s.sheet != nullptr) {
    // Has to come before the next call, which takes the sheet away.
    if (contains16(part, "slideMaster")) err = keepMasterSheet(t->shared, s.masterName, s.sheet);
    if (err == 0) err = Edr_addStyleSheetOnly(doc, s.sheet); // taken also on failure
    s.sheet = nullptr;
  } else if (err == 0 && inherited != 0 && contains16(part, "slideLayout")) {
    err = cloneMasterSheet(t->shared, inherited, s.masterName);
  }
  // Still holds a sheet only when an earlier step failed.
  Edr_StyleSheet_destroy(s.sheet);
  Opc_Rels_discard(s.rels);
  if (s.drawing != nullptr) Edr_Obj_releaseHandle(doc, s.drawing);
  Pal_Mem_free(id);
  return err;
}

// With the first slide read, the sheets it may select from go to the
// document (the masters' themes whole, the list styles of the shapes read so
// far; later shapes' list styles follow in a sheet of their own, after this
// one, so the rules keep their order) and the pending layout pass runs now:
// the reader sees the first slide while the others are read.
int showFirstSlide(Pptx_Shared *shared) {
  Edr *doc = shared->doc;
  // In these two modes no early layout is wanted, and the sheets stay in shared until the end of
  // the translation.
  if (Edr_isForThumbnail(doc) || Edr_getOnDemandLoading(doc)) return 0;
  int err = 0;
  // Complete by now, since the masters and layouts that fill it are read before the first slide.
  if (shared->themeSheet != nullptr) {
    err = Edr_addStyleSheetOnly(doc, shared->themeSheet); // taken also on failure
    shared->themeSheet = nullptr;
  }
  if (err == 0 && shared->shapeSheet != nullptr) {
    err = Edr_addStyleSheetOnly(doc, shared->shapeSheet); // taken also on failure
    shared->shapeSheet = nullptr;
  }
  if (err != 0) return err;
  int pass = Edr_DocManager_layoutOnDemand(doc);
  // Only a shutdown ends the translation here. After any other failure of the pass the remaining
  // slides are still read.
  if (pass == Error_Shutdown) return pass;
  Error_signalOomIfOom(pass); // a failed pass tells the document itself
  return 0;
}

int translateMasterCallback(Edr *doc, Edr_Obj page, int *stop, void *data) {
  (void)doc;
  // Each master page holds its section as first object. The Edr_iterateMasterPages passes use this
  // callback to read those that are still unread.
  Edr_Obj section = Edr_getFirstObjectInGroup(page);
  // A section read already holds its drawing.
  if (section == nullptr || Edr_getFirstObjectInGroup(section) != nullptr) return 0;
  int err = translateSection((Translation *)data, section);
  // Stops the iteration as well as returning the error, so that no further section is started.
  if (err != 0) *stop = 1;
  return err;
}

// Consumes the caller's rule: on success and failure it ends up null, so a destroy that follows in
// the caller cannot free it twice.
int addRule(Edr_StyleSheet *sheet, Edr_StyleRule **rule, int32_t selector) {
  int err = Edr_StyleRule_setTypeSelector(*rule, selector);
  if (err == 0) err = Edr_StyleSheet_addRule(sheet, rule);
  Edr_StyleRule_destroy(*rule);
  *rule = nullptr;
  return err;
}

// The value is a fixed-point length as in slideWidth, with 0x10000 for one inch.
int addLength(Edr_StyleRule *rule, int32_t type, int32_t value) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyLength(&p, type, value);
  return Edr_StyleRule_addProperty(rule, &p);
}

// The "Slide", "Drawing" and paragraph rules of the presentation's style
// sheet.
int addPresentationRules(Pptx_Presentation *p, Drml_Theme_State *theme) {
  // Must run after presentation.xml and the theme have been parsed, because it uses the size, the
  // first slide number, levelsStyled and the palette they filled in.
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_create(&rule);
  // The rule selects "Slide", the name newSlide gives to slides, layouts and masters alike, so all
  // of them get the deck's size.
  if (err == 0) err = addLength(rule, Edr_StyleP_Width, p->slideWidth);
  if (err == 0) err = addLength(rule, Edr_StyleP_Height, p->slideHeight);
  if (err == 0) err = Drml_addKeyword(rule, Edr_StyleP_Display, Edr_StyleV_Block);
  if (err == 0) err = Drml_addNumber(rule, Edr_StyleP_KeldaPageNumberStart, p->firstSlideNumber);
  if (err == 0 && theme->palette != nullptr) {
    Edr_Style_Palette *copy = nullptr;
    err = Edr_Style_Palette_copy(&copy, theme->palette);
    if (err == 0) {
      Edr_Style_Property prop;
      Edr_Style_clearProperty(&prop);
      Edr_Style_setPropertyPalette(&prop, copy);
      err = Edr_StyleRule_addProperty(rule, &prop);
      Edr_Style_destroyProperty(&prop);
    }
  }
  // The default text size in hundredths of a point: 1800 / 7200 is a quarter of an inch, that is
  // 18 points.
  if (err == 0) err = addLength(rule, Edr_StyleP_FontSize, Drml_fix(1800, 7200));
  if (err == 0) err = addRule(p->sheet, &rule, Name_Slide);
  // For the case that an error came before addRule; after addRule the pointer is null.
  Edr_StyleRule_destroy(rule);
  rule = nullptr;
  if (err == 0) err = Edr_StyleRule_create(&rule);
  if (err == 0) err = Drml_addKeyword(rule, Edr_StyleP_Display, Edr_StyleV_Drawing);
  // Puts the presentation's theme on every drawing. A master's own theme comes on top through the
  // rules selected by name in the themes' sheet.
  if (err == 0) err = Drml_Theme_apply(rule, theme);
  if (err == 0) err = addRule(p->sheet, &rule, Name_Drawing);
  Edr_StyleRule_destroy(rule);
  // Every paragraph is a block of its own, in a deck without a default
  // text style too (whose rules would make it one). The rules carry no
  // weight: a level's rule of a master's or a shape's text style outweighs
  // them wherever it stands in the sheets, and its bullets make list items.
  for (int n = 1; err == 0 && !p->levelsStyled && n <= 9; n++) {
    rule = nullptr;
    err = Edr_StyleRule_create(&rule);
    if (err == 0) err = Drml_addKeyword(rule, Edr_StyleP_Display, Edr_StyleV_Block);
    // For n = 1 to 9 the ids are 9 to 17.
    if (err == 0) err = Edr_StyleRule_addSelector(rule, Name_Slide + 1 + n, 0, 0); // TxLevel-n
    if (err == 0) err = Edr_StyleSheet_addRule(p->sheet, &rule);
    Edr_StyleRule_destroy(rule);
  }
  return err;
}

// The package's table styles, kept with the translation for the tables of
// every slide. A part that cannot be read leaves no styles; only running
// out of memory fails the document.
int readTableStyles(Translation *t, Drml_Parser_Tables *tables, Opc_Rels *rels) {
  // Finds the first internal tableStyles relationship of the main part. A package without one
  // leaves shared->tableStyles null and is no error.
  uint16_t *part = nullptr;
  Opc_Rel *rel = nullptr;
  int err = 0;
  Opc_Rels_rewind(rels);
  while (err == 0 && part == nullptr && Opc_Rels_readRel(rels, &rel) == 0 && rel != nullptr)
    if (relTypeIs(rel, "tableStyles") && Opc_Rel_getMode(rel) == Opc_Rel_Internal)
      err = Ooxml_Opc_getAbsoluteRelTarget(rel, &part);
  if (err != 0 || part == nullptr) return err;
  // On the heap, since the slides read later use it after this function has returned.
  Drml_TableStyles_State *state = (Drml_TableStyles_State *)Pal_Mem_calloc(1, sizeof(Drml_TableStyles_State));
  if (state == nullptr) err = Error_OutOfMemory;
  if (err == 0) {
    state->header.shared = t->shared;
    err = Drml_TableStyles_Parser_initialise(state, t->shared->doc);
  }
  if (err == 0) {
    err = parsePart(state, t->ooxml, part, nullptr, &tables->tableStyles);
    // The half-filled state is thrown away and set up afresh, so that the tables see an empty set
    // and not part of one.
    if (err != 0 && err != Error_OutOfMemory) {
      Drml_TableStyles_Parser_finalise(state);
      err = Drml_TableStyles_Parser_initialise(state, t->shared->doc);
    }
  }
  if (err == 0) {
    t->shared->tableStyles = state;
    // Shared holds the state now, so the clean-up below must not reach it.
    state = nullptr;
  }
  Drml_TableStyles_Parser_finalise(state);
  Pal_Mem_free(state);
  Pal_Mem_free(part);
  return err;
}

int readPresentation(Translation *t, Drml_Parser_Tables *tables) {
  // Reads the theme, the table styles and presentation.xml in that order, then builds the deck's
  // style sheet. When it returns, the slide and master sections exist but their parts are still
  // unread.
  Pptx_Shared *shared = t->shared;
  Edr *doc = shared->doc;
  Pptx_Presentation p;
  memset(&p, 0, sizeof p);
  p.header.kind = Drml_Global_Presentation;
  p.header.shared = shared;
  p.ooxml = t->ooxml;
  p.doc = doc;
  p.root = (Edr_Obj)t->ooxml->translationData;
  // Used when the file gives no slide size: 10 by 7.5 inches, 0x78000 being 7.5 times 0x10000.
  p.slideWidth = 0xA0000;
  p.slideHeight = 0x78000;
  p.firstSlideNumber = 1;
  Drml_Theme_State theme;
  memset(&theme, 0, sizeof theme);
  theme.header.shared = shared;
  Drml_Theme_Parser_initialise(&theme, doc);
  uint16_t *mainPart = nullptr;
  int err = Edr_StyleSheet_create(shared->ctx, 2, &p.sheet);
  // Done before any section is read, ahead of the registerDrawing call for each drawing.
  if (err == 0) err = Edr_DrawingInfo_create(doc, nullptr, 0);
  if (err == 0) err = Ooxml_Opc_getMainTargetName(t->ooxml->package, &mainPart);
  if (err == 0) err = Opc_Rels_open(t->ooxml->package, mainPart, &p.rels);
  if (err == 0) {
    // The presentation's theme, in force wherever a master has no other.
    uint16_t *themePart = nullptr;
    Opc_Rel *rel = nullptr;
    Opc_Rels_rewind(p.rels);
    while (themePart == nullptr && Opc_Rels_readRel(p.rels, &rel) == 0 && rel != nullptr)
      if (relTypeIs(rel, "theme") && Opc_Rel_getMode(rel) == Opc_Rel_Internal)
        err = Ooxml_Opc_getAbsoluteRelTarget(rel, &themePart);
    // Unlike a master's theme or the table styles, the presentation's theme is required: without
    // it, or if it cannot be parsed, the translation fails.
    if (err == 0 && themePart == nullptr) err = Error_NotFound;
    Opc_Rels *themeRels = nullptr;
    if (err == 0 && Opc_Rels_open(t->ooxml->package, themePart, &themeRels) != 0) themeRels = nullptr;
    if (err == 0) err = parsePart(&theme, t->ooxml, themePart, themeRels, &tables->theme);
    Opc_Rels_discard(themeRels);
    // Kept past this function, also after an error, for the comparison in useMasterTheme.
    shared->themePart = themePart;
  }
  if (err == 0) err = readTableStyles(t, tables, p.rels);
  PresentationTables pt;
  if (err == 0) err = presentationTables(tables, &pt);
  // Creates the sections through newSlide and fills in the size, the first number and any default
  // text style. pt must stay in place until it returns.
  if (err == 0) err = parsePart(&p, t->ooxml, mainPart, p.rels, &pt.root);
  if (err == 0) err = addPresentationRules(&p, &theme);
  if (err == 0) {
    err = Edr_addStyleSheetOnly(doc, p.sheet); // takes the sheet, also on failure
    p.sheet = nullptr;
  }
  Edr_StyleSheet_destroy(p.sheet);
  Drml_Theme_Parser_finalise(&theme);
  Opc_Rels_discard(p.rels);
  Pal_Mem_free(mainPart);
  return err;
}

} // namespace

int Presentationml_getUstrdictId(Edr *doc, const char *text, int32_t *id) {
  // Empty text is refused like a null pointer. Otherwise the text is interned, so equal texts give
  // equal ids.
  if (doc == nullptr || id == nullptr || text == nullptr || *text == 0) return Presentationml_Err_MissingArgument;
  return Edr_Dict_addCharString(doc, text, id);
}

int Presentationml_Direct_translateDoc(Ooxml_Context *ooxml) {
  // translationData has to hold the document's root group, under which the slides are placed.
  if (ooxml == nullptr || ooxml->document == nullptr || ooxml->translationData == nullptr) return Error_MissingArgument;
  Edr *doc = ooxml->document;
  int err = Edr_Class_set(doc, 4);
  if (err == 0) err = Edr_setDocType(doc, 311);
  if (err != 0) return err;
  // A document may arrive with a dictionary already; it is kept, and the check of the seeded ids
  // below decides whether it fits.
  if (!Edr_hasStringDictionary(doc)) {
    Ustrdict *dictionary = Ustrdict_create(SeedNames);
    if (dictionary == nullptr) return Error_OutOfMemory;
    err = Edr_setStringDictionary(doc, dictionary);
    // A dictionary the document did not accept is still ours to destroy.
    if (err != 0) {
      Ustrdict_destroy(dictionary);
      return err;
    }
  }
  // The level names follow one another in the tag tables and the seeded
  // names hold ids 1 to 19: handlers compute with both.
  for (int k = 1; k < 9; k++) {
    // Compares each neighbouring pair, lvl1pPr with lvl2pPr up to lvl8pPr with lvl9pPr, so that a
    // level can be computed from a tag id by subtraction.
    char a[24], b[24];
    snprintf(a, sizeof a, "lvl%dpPr", k);
    snprintf(b, sizeof b, "lvl%dpPr", k + 1);
    if (Drml_A(b) != Drml_A(a) + 1) return Error_BadArgument;
  }
  int32_t id = 1;
  // Walks the names packed one after another until the empty one at the end. "Block" must have id
  // 1 and "TxTitle" id 19; otherwise the fixed Name_ values would select the wrong names, and the
  // document is refused.
  for (const char *name = SeedNames; *name != 0; name += strlen(name) + 1, id++) {
    int32_t found = 0;
    if (Edr_Dict_findCharString(doc, name, &found) != 0 || found != id) return Error_BadArgument;
  }
  // From here on errors no longer return directly but run through to Pptx_Shared_finalise at the
  // end.
  Pptx_Shared shared;
  memset(&shared, 0, sizeof shared);
  shared.ctx = ooxml->context;
  shared.doc = doc;
  shared.ooxml = ooxml;
  Translation t = {ooxml, &shared, Name_Slide, Name_Drawing, nullptr, nullptr};
  err = Edr_Dict_addCharString(doc, "undefined", &shared.undefinedType);
  // cSldEnd compares the names of a drawing's children with this id.
  if (err == 0) err = Edr_Dict_addCharString(doc, "Background", &shared.backgroundName);
  Drml_Parser_Tables *tables = err == 0 ? Drml_Parser_Tables_create() : nullptr;
  if (err == 0 && tables == nullptr) err = Error_OutOfMemory;
  if (err == 0) err = readPresentation(&t, tables);
  // The presentation's tables are finished with here; the sections get their own set, made by the
  // first readSection.
  Drml_Parser_Tables_destroy(tables);
  // Masters first (they list the layouts), then the layouts: pages are kept
  // newest first and sections already read are passed over.
  for (int pass = 0; err == 0 && pass < 2; pass++) err = Edr_iterateMasterPages(doc, 2, translateMasterCallback, &t);
  Edr_Obj root = (Edr_Obj)ooxml->translationData;
  // Slides come last, in order, because their layouts and masters must already have been read for
  // the names, themes and text styles to be found.
  for (Edr_Obj section = Edr_getFirstObjectInGroup(root); err == 0 && section != nullptr;
       section = Edr_getNextObjectInGroup(section)) {
    err = translateSection(&t, section);
    // Only after the first slide, and only if another follows: with a single slide the translation
    // is about to end anyway.
    if (err == 0 && section == Edr_getFirstObjectInGroup(root) && Edr_getNextObjectInGroup(section) != nullptr)
      err = showFirstSlide(&shared);
  }
  Pal_Mem_free(t.sectionPpml);
  Drml_Parser_Tables_destroy(t.sectionTables);
  // Runs once every section has been read, as does the installing of the edit callbacks.
  if (err == 0) err = Pptx_Save_Slide_assignIndexes(doc, root);
  if (err == 0) err = Pptx_Edit_installCallbacks(doc);
  // Whatever showFirstSlide did not hand over: the theme sheet if it did not run, and the list
  // styles of shapes read since. The themes go before the shapes, in the same order as there.
  if (err == 0 && shared.themeSheet != nullptr) {
    err = Edr_addStyleSheetOnly(doc, shared.themeSheet); // taken also on failure
    shared.themeSheet = nullptr;
  }
  if (err == 0 && shared.shapeSheet != nullptr) {
    err = Edr_addStyleSheetOnly(doc, shared.shapeSheet); // taken also on failure
    shared.shapeSheet = nullptr;
  }
  Pptx_Shared_finalise(&shared);
  return err;
}
