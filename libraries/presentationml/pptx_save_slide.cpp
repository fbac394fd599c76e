// The direct-path slide writer: shape tags, indexes and digests, and the
// rewrite of one slide part from the document; see pptx_save_slide.h.
#include "libraries/presentationml/pptx_save_slide.h"

#include <stdio.h>
#include <string.h>

#include "libraries/drawing/edr_drawing.h"
#include "libraries/drawingml/drawingml.h"
#include "libraries/drawingml/drawingml_color.h"
#include "libraries/drawingml/drawingml_tags.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/files/url.h"
#include "libraries/images/image.h"
#include "libraries/images/jpeg/jpeg_encoder.h"
#include "libraries/images/png/png_encoder.h"
#include "libraries/ooxml/node_tree.h"
#include "libraries/ooxml/opc.h"
#include "libraries/ooxml/opc_rels.h"
#include "libraries/files/pack_uri.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/drawing/escher/escher_metadata.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/presentationml/pptx_edit.h"
#include "libraries/presentationml/pptx_internal.h"
#include "libraries/presentationml/pptx_save.h"
#include "libraries/presentationml/ppml_seams.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/fixed_point.h"
#include "libraries/strings/containers/arraylist.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// Deepest nesting the recursive walks accept. A walk past it ends with Ppml_Err_BadData
// (collectSlots returns -1, which writeTree turns into the same error), so a very deep document
// fails the save rather than exhausting the stack. The tests use >, so depth 256 itself is still
// walked.
const int MaxDepth = 256;
const char ImageRelType[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
const char HyperlinkRelType[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";

// Joins the argument to an empty u"" literal, which makes the whole a UTF-16 literal, and casts it
// to the character type the property calls take. The argument must therefore be a string literal,
// not a variable.
#define KEY(text) ((const uint16_t *)u"" text)

/* ---- shape kinds ---- */

enum { Kind_Other = -2, Kind_None = -1, Kind_SpTree = 0, Kind_GrpSp, Kind_Sp, Kind_CxnSp, Kind_GraphicFrame, Kind_Pic,
       // The order carries meaning. Negative kinds have no element of their own, Kind_SpTree is 0
       // so that "> Kind_SpTree" selects the elements that may stand inside a tree or group, and
       // the values from 0 on index KindNames. A new kind needs a name at the same position there.
       Kind_Count };
// Used in both directions: as local names of p: elements when matching and making them, and as the
// text stored in an object's SaveShapeTag property. Changing a string changes both.
const char *const KindNames[Kind_Count] = {"spTree", "grpSp", "sp", "cxnSp", "graphicFrame", "pic"};

// P, A and MC give the tag id of a local name in one namespace, so that tags are compared as
// numbers. P("xfrm") and A("xfrm") are different tags, and a graphic frame uses the first where
// other shapes use the second.
OoxmlTagId P(const char *name) { return Drawingml_tagOf(Ooxml_Slot_Presentation, name); }
OoxmlTagId A(const char *name) { return Drawingml_tagOf(Ooxml_Slot_DrawingMain, name); }
OoxmlTagId MC(const char *name) { return Drawingml_tagOf(Ooxml_Slot_MarkupCompatibility, name); }

// Containers have their children written one by one and get no text digest of their own, because
// each child carries its own signature.
bool isContainer(int kind) { return kind == Kind_SpTree || kind == Kind_GrpSp; }

// The kind of a shape element, or -1 for any other element.
int elementKind(const NodeMngr_Node *n) {
  // Tag ids include the namespace, so an element of the same local name elsewhere, such as
  // a:graphicFrame, gives -1.
  for (int k = 0; k < Kind_Count; k++)
    if (n->tagId == P(KindNames[k])) return k;
  // Here -1 equals Kind_None, so callers can test "> Kind_SpTree" for an element that takes a
  // slot.
  return -1;
}

// Compares a zero-ended UTF-16 string with a char string unit by unit. Both must end together:
// "sp" against "spTree" stops at the end of the first and is unequal.
bool equals16(const uint16_t *a, const char *b) {
  while (*a != 0 && *b != 0 && *a == (unsigned char)*b) a++, b++;
  return *a == 0 && *b == 0;
}

// The object's tag: a kind, Kind_Other, or Kind_None without one. No lock.
int getSaveShapeTag(Edr_Obj object) {
  // An object that is not a group has no tag and counts as Kind_None, the same as an untagged
  // group. newShapeKind then tells the two apart, since it refuses anything but a group.
  if (Edr_getObjectType(object) != Edr_ObjectType_Group) return Kind_None;
  const uint16_t *v = Edr_Internal_getW3CProperty(object, KEY("SaveShapeTag"));
  if (v == nullptr) return Kind_None;
  for (int k = 0; k < Kind_Count; k++)
    if (equals16(v, KindNames[k])) return k;
  // A tag that names no kind, such as "tc" or "other", must stay distinct from no tag at all: an
  // untagged object may be a new shape and be written from a template, a Kind_Other one is passed
  // over.
  return Kind_Other;
}

// A cell of a table: a group the reader tagged "tc". No lock.
bool isTableCell(Edr_Obj object) {
  if (Edr_getObjectType(object) != Edr_ObjectType_Group) return false;
  const uint16_t *v = Edr_Internal_getW3CProperty(object, KEY("SaveShapeTag"));
  return v != nullptr && equals16(v, "tc");
}

// The table cells below object in document order, each given to visit
// (stopping at its first error). No lock taken.
template <typename Visit> int forEachCell(Edr_Obj object, int depth, Visit visit) {
  // Recurses through the groups between the table and its cells but not into a cell it has found.
  // A cell nested in another cell is thus not visited itself; its text belongs to the digest of
  // the outer one.
  if (depth > MaxDepth) return Ppml_Err_BadData;
  int err = 0;
  for (Edr_Obj c = Edr_getFirstObjectInGroup(object); c != nullptr && err == 0; c = Edr_getNextObjectInGroup(c)) {
    if (Edr_getObjectType(c) != Edr_ObjectType_Group) continue;
    err = isTableCell(c) ? visit(c) : forEachCell(c, depth + 1, visit);
  }
  return err;
}

// "slide:index" in 64 bits: 1 when both read and fit.
bool parseIndex(const uint16_t *v, int64_t *slide, int64_t *index) {
  // Reads for example "2:5" as slide 2, index 5. The outputs are written only on success, so a
  // caller keeps its own defaults on a malformed value.
  int64_t n[2] = {0, 0};
  for (int k = 0; k < 2; k++) {
    int digits = 0;
    for (; v != nullptr && *v >= '0' && *v <= '9'; v++, digits++) {
      // At most 12 digits are taken per number, which keeps the sum far inside 64 bits.
      if (digits >= 12) return false;
      n[k] = n[k] * 10 + (*v - '0');
    }
    // Catches an empty number and a null string alike; the digit loop has already tested v, so a
    // null never gets read.
    if (digits == 0 || v == nullptr) return false;
    // The first number must end at a colon, and the test also steps over it to the second number.
    if (k == 0 && *v++ != ':') return false;
  }
  // Characters after the second number make the value invalid, so "2:5x" is refused.
  if (*v != 0) return false;
  *slide = n[0];
  *index = n[1];
  return true;
}

/* ---- digests ---- */

struct Digest {
  // A running 64-bit hash: each byte is xored in, then the sum is multiplied. The result depends
  // on the order of the bytes, so two digests can only be compared when both were fed the same
  // fields in the same order from the same start value.
  uint64_t h = 1469598103934665603ull;
  void add(const void *bytes, size_t n) {
    const unsigned char *b = (const unsigned char *)bytes;
    for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * 1099511628211ull;
  }
  // Adds the four bytes of the value as they lie in memory. Words also serve as separators and
  // markers between variable-length data.
  void word(uint32_t v) { add(&v, sizeof v); }
};

// The group's attribute (1) or inline (2) rule as the group holds it, not
// a copy: valid while the caller holds the document lock. 0.
int heldRule(Edr *, Edr_Obj group, int kind, Edr_StyleRule **rule) {
  // The document argument is not used, and newShapeKind passes null for it. A group without
  // optional data, or an object that is no group, gives a null rule with success, so callers must
  // be ready for null. The rule is borrowed and must not be destroyed.
  const Edr_GroupOptional *o = Edr_getObjectType(group) == Edr_ObjectType_Group ? Edr_getGroupData(group)->optional : nullptr;
  *rule = o == nullptr ? nullptr : kind == 1 ? o->attrStyleRule : kind == 2 ? o->inlineStyleRule : nullptr;
  return 0;
}

// Accepts a null rule, which lets callers ask for properties straight after heldRule without a
// test of their own.
const Edr_Style_Property *prop(const Edr_StyleRule *rule, int32_t type) {
  return rule != nullptr ? Edr_StyleRule_getProperty(rule, type) : nullptr;
}

// Declared ahead because rules and properties nest: digestProperty calls it for a property whose
// value is itself a rule, such as a bullet's.
void digestRule(Digest *d, Edr_StyleRule *rule, int depth);

// Hashes what a property says, not where it is stored. Pointers are followed to their contents,
// since an address could differ between two equal values and would make an unedited shape look
// changed.
void digestProperty(Digest *d, const Edr_Style_Property *p, int depth) {
  d->word((uint32_t)p->type);
  d->word(p->valueCode);
  switch (p->valueCode) {
  case Edr_StyleV__String:
    // The extra field holds the string's length in UTF-16 units, hence twice as many bytes. An
    // empty string adds nothing beyond the type and value code.
    if (p->value.p != nullptr && p->extra.i > 0) d->add(p->value.p, (size_t)p->extra.i * 2);
    break;
  case Edr_StyleV__Rule:
    // Nested rules are followed through eight levels. Below that a rule counts only by its type
    // and code, which also ends the recursion should rules refer to each other.
    if (depth < 8) digestRule(d, (Edr_StyleRule *)p->value.p, depth + 1);
    break;
  case Edr_StyleV__LineHeight:
    if (p->value.p != nullptr) d->add(p->value.p, sizeof(Edr_Style_LineHeight));
    break;
  case Edr_StyleV__ColorIndex:
    d->word(p->value.u);
    // The colour transforms form a linked list, and their order matters to the result, so kind and
    // amount are hashed in list order.
    for (const Edr_Style_ColorTransform *t = (const Edr_Style_ColorTransform *)p->extra.p; t != nullptr; t = t->next) {
      d->word((uint32_t)t->kind);
      d->word((uint32_t)t->amount);
    }
    break;
  case Edr_StyleV__Array: {
    int32_t count = 0, size = 0;
    const void *a = Edr_Style_getPropertyArray(p, &count, &size);
    if (a != nullptr && count > 0 && size > 0) d->add(a, (size_t)count * (size_t)size);
    break;
  }
  // These kinds hold their whole value in the two words of the property, so both go in. A position
  // or size, for example, has its second coordinate in extra.
  case Edr_StyleV__Number: case Edr_StyleV__Length: case Edr_StyleV__LengthRelEm: case Edr_StyleV__LengthRelEx:
  case Edr_StyleV__LengthRelLength: case Edr_StyleV__LengthRelPixels: case Edr_StyleV__Percent:
  case Edr_StyleV__Color: case Edr_StyleV__PositionedOrigins: case Edr_StyleV__LengthRelHeight:
    d->word(p->value.u);
    d->word(p->extra.u);
    break;
  default: // keywords carry everything in their code; other values by kind only
    break;
  }
}

// Carries the digest and the nesting level through the single data pointer that the property
// callback receives.
struct RuleDigest {
  Digest *digest;
  int depth;
};

int digestOne(Edr_Style_Property *p, int, void *data, int *) {
  RuleDigest *r = (RuleDigest *)data;
  digestProperty(r->digest, p, r->depth);
  return 0;
}

// A missing rule adds a zero word while a rule without properties adds nothing, so the two give
// different digests. Properties are hashed in the order in which the rule enumerates them.
void digestRule(Digest *d, Edr_StyleRule *rule, int depth) {
  if (rule == nullptr) {
    d->word(0);
    return;
  }
  RuleDigest r = {d, depth};
  Edr_StyleRule_foreachProperty(rule, digestOne, &r);
}

// Properties of one rule, by type, into the digest.
void digestTypes(Digest *d, const Edr_StyleRule *rule, const int32_t *types, int count) {
  // Looks up a fixed list of types instead of enumerating the rule, so properties outside the list
  // do not affect the digest, and the order in which the rule holds them does not matter.
  for (int i = 0; i < count; i++) {
    const Edr_Style_Property *p = rule != nullptr ? Edr_StyleRule_getProperty(rule, types[i]) : nullptr;
    // Each absent property leaves a marker, so every type keeps its place in the sequence whether
    // it is set or not.
    if (p == nullptr) d->word(0xFFFFFFFFu);
    else digestProperty(d, p, 0);
  }
}

// Both anchor pairs are hashed because the digest does not know how deep the shape sits.
// processExtent later picks the client anchor directly below the tree and the child anchor inside
// a group.
const int32_t GeometryTypes[] = {Edr_StyleP_Drawing_ClientAnchorPos, Edr_StyleP_Drawing_ClientAnchorSize,
                                 Edr_StyleP_Drawing_ChildAnchorPos, Edr_StyleP_Drawing_ChildAnchorSize};
// These live in the inline rule, unlike the anchors, which live in the attribute rule. signature
// feeds both into the geometry digest because both end up in the same xfrm element.
const int32_t TurnTypes[] = {Edr_StyleP_Drawing_rotation, Edr_StyleP_Drawing_flip};
// The flag property belongs here because it decides between a:noFill and a colour in
// processFillAndLine. A property that the writer starts to use for the fill must be added, or an
// edit of it goes unnoticed and the old bytes are kept.
const int32_t FillTypes[] = {Edr_StyleP_Drawing_fillColor, Edr_StyleP_Drawing_fillOpacity,
                             Edr_StyleP_Drawing_fNoFillHitTest};
// Arrowheads are not in the list: processLineEndings runs only for shapes made from the template,
// which count as changed in full.
const int32_t LineTypes[] = {Edr_StyleP_Drawing_lineColor, Edr_StyleP_Drawing_lineOpacity, Edr_StyleP_Drawing_lineWidth,
                             Edr_StyleP_Drawing_lineDashing, Edr_StyleP_Drawing_fNoLineDrawDash};

// Every group below object: its type, inline rule and text.
int digestText(Edr *doc, Digest *d, Edr_Obj object, int depth) {
  // The object's own type and rule are not part of the digest, only what lies below it, so a
  // caller must cover the object's own properties by other digests.
  if (depth > MaxDepth) return Ppml_Err_BadData;
  for (Edr_Obj c = Edr_getFirstObjectInGroup(object); c != nullptr; c = Edr_getNextObjectInGroup(c)) {
    int type = Edr_getObjectType(c);
    d->word((uint32_t)type);
    if (type == Edr_ObjectType_Text) {
      const Edr_Text *t = Edr_getTextData(c);
      if (t != nullptr && t->length > 0) d->add(t->chars, (size_t)t->length * sizeof t->chars[0]);
      continue;
    }
    if (type != Edr_ObjectType_Group) continue;
    // The group type is what tells a paragraph's level and a text container's role, so a change of
    // level alone changes the digest.
    d->word((uint32_t)Edr_getGroupData(c)->type);
    Edr_StyleRule *rule = nullptr;
    int err = heldRule(doc, c, 2, &rule);
    if (err == 0) digestRule(d, rule, 0);
    if (err == 0) err = digestText(doc, d, c, depth + 1);
    if (err != 0) return err;
    // Without an end marker, a group holding another one and two groups side by side could feed
    // the same words into the digest.
    d->word(0xFEEDu); // end of group
  }
  return 0;
}

// The order fixes where each digest stands in the stored text: part k starts at character 17 * k.
// Reordering the names without clearing stored signatures would compare a fill with a line.
enum { Sig_Geometry = 0, Sig_Fill, Sig_Line, Sig_Text, Sig_Count };

// The digests of what the writer would change of object. No lock taken.
int signature(Edr *doc, Edr_Obj object, int kind, uint64_t sig[Sig_Count]) {
  // Computes four independent digests, so that processShape can rewrite the position of a shape
  // without touching its text, and so on. assignIndexes stores the result and the writer computes
  // it again at the next save; both must pass the same kind for an object, since the kind decides
  // what the text digest covers.
  Edr_StyleRule *attr = nullptr, *inl = nullptr;
  int err = heldRule(doc, object, 1, &attr);
  if (err == 0) err = heldRule(doc, object, 2, &inl);
  Digest g, f, l, t;
  if (err == 0) {
    digestTypes(&g, attr, GeometryTypes, 4);
    digestTypes(&g, inl, TurnTypes, 2);
    digestTypes(&f, inl, FillTypes, 3);
    digestTypes(&l, inl, LineTypes, 5);
    // A table's text digest runs over its cells alone, in document order. A container leaves its
    // text digest at the start value, so that part does not change when a child is edited.
    if (kind == Kind_GraphicFrame)
      err = forEachCell(object, 0, [&](Edr_Obj cell) { return digestText(doc, &t, cell, 0); });
    else if (!isContainer(kind))
      err = digestText(doc, &t, object, 0);
  }
  sig[Sig_Geometry] = g.h;
  sig[Sig_Fill] = f.h;
  sig[Sig_Line] = l.h;
  sig[Sig_Text] = t.h;
  return err;
}

// Each part takes 16 hexadecimal digits and one more character, a dash or for the last part the
// terminating zero: 4 * 17 = 68.
enum { SigTextSize = 17 * Sig_Count };

// Parts start at 0, 17, 34 and 51. The first three each write a dash and a zero, and the next
// part's first digit overwrites that zero. The last writes 16 digits and its zero, which ends
// exactly at byte 67.
void signatureText(const uint64_t sig[Sig_Count], char out[SigTextSize]) {
  for (int k = 0; k < Sig_Count; k++)
    snprintf(out + 17 * k, 18, "%016llx%s", (unsigned long long)sig[k], k + 1 < Sig_Count ? "-" : "");
}

// Which parts of a signature differ from the stored one (all when none is
// stored; text and geometry when a test forces the writer on ctx's engine).
void changedParts(Kelda_Context *ctx, const uint16_t *stored, const uint64_t sig[Sig_Count], bool changed[Sig_Count]) {
  // The seams may be null, which means no test has asked for a forced rewrite on this engine.
  const Ppml_Seams *seams = Ppml_seams(ctx);
  bool forceRewrite = seams != nullptr && seams->forceRewrite;
  char now[SigTextSize];
  signatureText(sig, now);
  // The length is taken first so that a stored text shorter than expected is not read beyond its
  // end. The parts it lacks then count as changed, which costs a rewrite but loses no edit.
  size_t length = stored != nullptr ? (size_t)ustrlen(stored) : 0;
  for (int k = 0; k < Sig_Count; k++) {
    bool same = stored != nullptr && !(forceRewrite && (k == Sig_Text || k == Sig_Geometry));
    for (int i = 0; same && i < 16; i++) {
      size_t at = (size_t)k * 17 + (size_t)i;
      // Compares only the 16 digits of part k; the dash between parts is not looked at.
      if (length < at + 1 || stored[at] != (unsigned char)now[at]) same = false;
    }
    changed[k] = !same;
  }
}

/* ---- index assignment ---- */

// The kind an untagged object is written as: a new shape placed on the
// slide (it has an anchor), a picture when it carries one; else Kind_None.
// No lock taken.
int newShapeKind(Edr_Obj object) {
  // Every untagged group passes through here, including layout groups that are no shapes, so the
  // anchor is the deciding test. Both the first numbering and the writer use it, and they must
  // agree on what counts as a shape or the indexes drift from the slots.
  if (Edr_getObjectType(object) != Edr_ObjectType_Group) return Kind_None;
  Edr_StyleRule *attr = nullptr, *inl = nullptr;
  heldRule(nullptr, object, 1, &attr);
  heldRule(nullptr, object, 2, &inl);
  if (prop(attr, Edr_StyleP_Drawing_ClientAnchorPos) == nullptr && prop(attr, Edr_StyleP_Drawing_ChildAnchorPos) == nullptr)
    return Kind_None;
  // The picture property is read from the inline rule, the anchors above from the attribute rule.
  // Anything anchored without a picture is written as an ordinary p:sp.
  return prop(inl, Edr_StyleP_Drawing_pib) != nullptr ? Kind_Pic : Kind_Sp;
}



// What is to be set on one object once the read lock is released. An empty index or sig means that
// the value needs no setting. The mark holds a claimed reference, so the object stays valid
// between the walk and the setting.
struct Mark {
  Edr_Obj object;
  const char *tag; // for a shape new since the last save, else null
  char index[32];
  char sig[SigTextSize];
};

// A growing array that owns its storage and one object reference per entry.
// Pptx_Save_Slide_assignIndexes releases both.
struct Marks {
  Mark *items;
  int count, capacity;
};

// A mark of a shape (index 0 or more) or of a table cell (index -1: its
// digest alone).
int addMark(Edr *doc, Marks *m, Edr_Obj object, int32_t slide, int index, int kind, bool fresh) {
  // The capacity goes 64, 128, 256 and so on. If it cannot grow, the old array stays in place with
  // its count, so the caller can still release what was collected.
  if (m->count == m->capacity) {
    int capacity = m->capacity == 0 ? 64 : m->capacity * 2;
    Mark *grown = (Mark *)Pal_Mem_realloc(m->items, (size_t)capacity * sizeof(Mark));
    if (grown == nullptr) return Error_OutOfMemory;
    m->items = grown;
    m->capacity = capacity;
  }
  uint64_t sig[Sig_Count];
  // The signature comes before the claim, so a failure here leaves no reference behind. The count
  // rises only after the claim succeeded, which keeps one release per counted mark correct.
  int err = signature(doc, object, kind, sig);
  if (err == 0) err = Edr_Object_claimReference(doc, object);
  if (err != 0) return err;
  Mark *e = &m->items[m->count++];
  e->object = object;
  // Points at a constant string, so the mark has nothing to free.
  e->tag = fresh ? KindNames[kind] : nullptr;
  e->index[0] = 0;
  // Written in the form parseIndex reads, for example "3:12" for shape 12 of slide part 3. A
  // cell's index of -1 leaves the text empty, and it gets a signature only.
  if (index >= 0) snprintf(e->index, sizeof e->index, "%d:%d", (int)slide, index);
  signatureText(sig, e->sig);
  // Values that stay are not set again.
  const uint16_t *old = Edr_Internal_getW3CProperty(object, KEY("SaveShapeIndex"));
  // Clearing the text here makes the second pass skip the object's property, so a document in
  // which nothing moved or changed is not modified.
  if (old != nullptr && equals16(old, e->index)) e->index[0] = 0;
  old = Edr_Internal_getW3CProperty(object, KEY("SaveShapeSig"));
  if (old != nullptr && equals16(old, e->sig)) e->sig[0] = 0;
  return 0;
}

// Numbers shapes parents first, in document order, starting with the tree at 0: a group at 1 has
// its two children at 2 and 3 and the next shape is 4. collectSlots numbers the elements of the
// slide part by the same rule, and the link between an object and its element rests on the two
// agreeing.
int assignIndexesShape(Edr *doc, Marks *m, Edr_Obj object, int32_t slide, int *counter, int depth) {
  if (depth > MaxDepth) return Ppml_Err_BadData;
  // A shape new since the last save was written from a template: from now
  // on it is matched like the others.
  int kind = getSaveShapeTag(object);
  // kind is replaced only when there was no tag, so a Kind_Other object keeps its kind and is
  // dropped on the next line without using up an index.
  bool fresh = kind == Kind_None && (kind = newShapeKind(object)) != Kind_None;
  if (kind < 0) return 0;
  // The counter moves on for each shape marked, and for nothing else. Cells are marked without an
  // index and must not advance it.
  int err = addMark(doc, m, object, slide, (*counter)++, kind, fresh);
  // A table's cells keep digests of their own text, so that an edit
  // rewrites only the cells it changed.
  if (err == 0 && kind == Kind_GraphicFrame)
    err = forEachCell(object, 0, [&](Edr_Obj cell) { return addMark(doc, m, cell, slide, -1, Kind_Sp, false); });
  // Only the tree and groups hold further shapes; what lies below any other kind is its own
  // content and is covered by its signature.
  if (err != 0 || !isContainer(kind)) return err;
  for (Edr_Obj c = Edr_getFirstObjectInGroup(object); c != nullptr && err == 0; c = Edr_getNextObjectInGroup(c))
    err = assignIndexesShape(doc, m, c, slide, counter, depth + 1);
  return err;
}

// Widens the value to UTF-16 for the property call. The widened string belongs to this function
// and is freed whether or not the call succeeds.
int setW3C8(Edr *doc, Edr_Obj object, const uint16_t *key, const char *value) {
  uint16_t *w = ustrdupchar(value);
  if (w == nullptr) return Error_OutOfMemory;
  int err = Edr_Obj_setW3CPropertyString(doc, object, key, w);
  Pal_Mem_free(w);
  return err;
}

/* ---- the writer ---- */

struct Slot {
  // Null once an object has claimed the slot, or once an enclosing mc:AlternateContent was kept
  // whole, so no element is written twice.
  NodeMngr_Node *node;     // the shape element, or its mc:AlternateContent
  NodeMngr_Node *fallback; // for mc:AlternateContent: the shape element of its Fallback
};

// The state of rewriting one slide part, shared by the functions below. Pptx_Save_Slide_process
// allocates it zeroed, and many members rely on that: null and 0 mean not yet made or not yet
// known.
typedef struct Pptx_SlideWriter {
  // Owns the node tree of the source slide. Every element that make adds belongs to the same node
  // manager and goes with it.
  XmlParser parse;
  Kelda_Context *ctx;
  Edr *doc;
  Ooxml_Context *ooxml;
  int depth;
  NodeMngr_Node *parent;
  // The number of slots including slot 0, the shape tree. Valid shape indexes run from 1 to
  // shapeCount - 1.
  int shapeCount;
  Slot *slots;
  int skip;
  // An object's stored index counts only when it names this slide part. The number also gives the
  // name of the source part whose relationships are copied.
  int32_t srcSlide;
  int index;
  int32_t dstSlide;
  Opc *source, *target;
  // The caller's list; names pushed onto it belong to it from then on.
  Ppml_List **written;
  // The last image number handed out, or 0 while the source package has not been searched for its
  // highest one. It is taken from the caller and handed back after the tree is written, so that
  // slides do not reuse a number.
  int32_t mediaCounter;
  // Null until the first new picture or rewritten link needs a relationship. While it stays null,
  // this writer leaves the slide's relationships part alone.
  Opc_Rels *newRels;
  // Pictures already written to the target, consulted before another media part is made, so one
  // image used several times is stored once.
  ArrayListStruct *newImages;
  // dictionary ids
  int32_t textTypes[4];
  // Entry i holds the dictionary id of "TxLevel-" followed by i + 1, so the array index is the
  // value of the lvl attribute. 0 stands for a name the dictionary lacks.
  int32_t levelTypes[9];
  // The highest p:cNvPr id of the source slide, raised by each shape made from a template.
  int64_t maxShapeId;
  // Counts the a:fld elements written, and supplies the varying part of their ids.
  int fields;
} Pptx_SlideWriter;

/* ---- tree helpers ---- */

NodeMngr_Node *childOf(const NodeMngr_Node *n, OoxmlTagId tag) { return n != nullptr ? NodeMngr_findChildNode(n, tag) : nullptr; }

// Adds one element relative to reference: as its first or last child, or as the sibling before or
// after it. The attribute list is name, value, name, value, null. The result is null on failure,
// which callers report as Ppml_Err_MissingElement.
NodeMngr_Node *make(Pptx_SlideWriter *w, NodeMngr_Node *reference, int position, OoxmlTagId tag,
                    const char **attributes = nullptr) {
  static const char *none[] = {nullptr};
  return NodeMngr_insertCreateNode(&w->parse.manager, reference, position, tag, attributes != nullptr ? attributes : none);
}

// Sets an attribute only when its value changes (a change marks the node
// and its ancestors as no longer matching their source bytes).
bool setAttr(NodeMngr_Node *n, const char *name, const char *value) {
  // True means that the attribute now has the value, including when nothing had to be done. The
  // comparison is by text, so callers that want "true" and "1" to count as equal must compare the
  // parsed value first.
  const char *old = NodeMngr_findXmlAttrValue(name, n);
  if (old != nullptr && strcmp(old, value) == 0) return true;
  return NodeMngr_nodeAddAttribute(n, name, value) != 0;
}

// An attribute that is not there counts as removed, and the node keeps its source bytes.
bool removeAttr(NodeMngr_Node *n, const char *name) {
  if (NodeMngr_findXmlAttrValue(name, n) == nullptr) return true;
  return NodeMngr_nodeRemoveAttribute(n, name) != 0;
}

// 24 characters hold any 64-bit number with its sign and terminating zero.
bool setAttrInt(NodeMngr_Node *n, const char *name, int64_t value) {
  char text[24];
  snprintf(text, sizeof text, "%lld", (long long)value);
  return setAttr(n, name, text);
}

// Moving an element leaves its own bytes as they were: it keeps its source
// span (its old and new parents lose theirs).
const char SourceRef[] = "Quarel:srcRef";

// Takes over the span and frees it in every case. A null span, from an element made during this
// save, is nothing to restore and counts as success.
bool keepSpan(NodeMngr_Node *n, char *span) {
  bool ok = span == nullptr || NodeMngr_nodeAddAttribute(n, SourceRef, span) != 0;
  Pal_Mem_free(span);
  return ok;
}

// Takes a copy because the attribute itself does not outlast the move that follows. ok turns false
// only when a span exists and could not be copied, which separates a lack of memory from an
// element without a span.
char *spanOf(const NodeMngr_Node *n, bool *ok) {
  const char *ref = NodeMngr_findXmlAttrValue(SourceRef, n);
  char *copy = ref != nullptr ? Ustring_strdup(ref) : nullptr;
  *ok = ref == nullptr || copy != nullptr;
  return copy;
}

// Copies the span, takes the element out, then puts the span back; in another order the element
// would be printed from the tree rather than copied. An element without a parent is already out.
// The node itself is not destroyed and can be appended elsewhere.
bool detach(NodeMngr_Node *n) {
  if (n->parent == nullptr) return true;
  bool ok = true;
  char *span = spanOf(n, &ok);
  if (ok && NodeMngr_removeChildNode(n->parent, n) == 0) ok = false;
  return keepSpan(n, span) && ok;
}

// Moves an element to the end of parent, from wherever it is now. The span is saved a second time
// after the detach, because adding the element to its new parent is a change of its own.
bool appendTo(NodeMngr_Node *parent, NodeMngr_Node *n) {
  bool ok = detach(n);
  char *span = ok ? spanOf(n, &ok) : nullptr;
  if (ok && NodeMngr_addChildNode(parent, n) == 0) ok = false;
  return keepSpan(n, span) && ok;
}

// The first child of n whose tag is one of tags, or null.
NodeMngr_Node *firstOf(const NodeMngr_Node *n, const OoxmlTagId *tags, int count) {
  // Goes by the order of the children, not of tags: the earliest child that matches any tag wins.
  for (int i = 0; n != nullptr && i < n->childCount; i++)
    for (int k = 0; k < count; k++)
      if (n->children[i]->tagId == tags[k]) return n->children[i];
  return nullptr;
}

// Halves go away from zero in both directions: 5 / 2 gives 3 and -5 / 2 gives -3. The divisor must
// be positive. Negative values are turned round first because C++ division cuts toward zero.
int64_t roundDiv(int64_t a, int64_t b) { return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b); }

// EMU of a 16.16 inch length, to the nearest.
int64_t emuOf(int32_t v) { return roundDiv((int64_t)v * 914400, 65536); }

/* ---- UTF-16 to UTF-8 ---- */

char *utf8Of(const uint16_t *s, int32_t n) {
  // Works on a counted string, so s need not end in zero and may be null when n is 0. The caller
  // frees the result.
  if (n < 0) n = 0;
  // Three bytes per unit are enough: a single unit gives at most three, and a surrogate pair uses
  // two units for four bytes.
  char *out = (char *)Pal_Mem_malloc((size_t)n * 3 + 1);
  if (out == nullptr) return nullptr;
  size_t k = 0;
  for (int32_t i = 0; i < n; i++) {
    uint32_t c = s[i];
    // Joins a high and a low surrogate to one character: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600. The second unit is looked at only when it lies inside the string.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      i++;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // Half a pair has no valid UTF-8 form, so the replacement character is written instead and
      // the text stays encodable.
      c = 0xFFFD;
    }
    // Characters XML cannot hold are left out.
    if (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) continue;
    if (c < 0x80) out[k++] = (char)c;
    else if (c < 0x800) {
      out[k++] = (char)(0xC0 | c >> 6);
      out[k++] = (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out[k++] = (char)(0xE0 | c >> 12);
      out[k++] = (char)(0x80 | (c >> 6 & 0x3F));
      out[k++] = (char)(0x80 | (c & 0x3F));
    } else {
      out[k++] = (char)(0xF0 | c >> 18);
      out[k++] = (char)(0x80 | (c >> 12 & 0x3F));
      out[k++] = (char)(0x80 | (c >> 6 & 0x3F));
      out[k++] = (char)(0x80 | (c & 0x3F));
    }
  }
  out[k] = 0;
  return out;
}

// The length comes from extra, not from a terminating zero. Null is returned for a property that
// is no string as well as for a lack of memory, so a caller that must tell them apart checks the
// value code beforehand.
char *propertyUtf8(const Edr_Style_Property *p) {
  if (p == nullptr || p->valueCode != Edr_StyleV__String || p->value.p == nullptr) return nullptr;
  return utf8Of((const uint16_t *)p->value.p, p->extra.i);
}

// The property's string is counted, so the loop is bounded by its length and by the end of text,
// and equality needs both to be used up together.
bool propertyIs(const Edr_Style_Property *p, const char *text) {
  if (p == nullptr || p->valueCode != Edr_StyleV__String || p->value.p == nullptr) return false;
  const uint16_t *s = (const uint16_t *)p->value.p;
  int32_t n = p->extra.i, i = 0;
  for (; i < n && text[i] != 0; i++)
    if (s[i] != (unsigned char)text[i]) return false;
  return i == n && text[i] == 0;
}

/* ---- colours ---- */

const char *const SchemeNames[25] = {"dk1", "lt1", "dk2", "lt2", nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, "accent1", "accent2", "accent3", "accent4",
                                     "accent5", "accent6", "bg1", "bg2", "folHlink", "hlink", "tx1", "tx2", "phClr"};

// Every transform that can be written back. The names are tried one by one in transformTag, so the
// order here has no effect on the result.
const char *const TransformNames[] = {"alpha",  "alphaMod", "alphaOff", "blue",  "blueMod",  "blueOff", "comp",
                                      "gamma",  "gray",     "green",    "greenMod", "greenOff", "hue",    "hueMod",
                                      "hueOff", "inv",      "invGamma", "lum",   "lumMod",   "lumOff",  "red",
                                      "redMod", "redOff",   "sat",      "satMod", "satOff",   "shade",   "tint"};

// Searches backwards from the reader's number for a transform to its tag, by asking the reader's
// own mapping for each name. That keeps the two directions in step without a second table.
OoxmlTagId transformTag(int32_t kind) {
  for (const char *name : TransformNames)
    if (Drawingml_Color_transformKind(A(name)) == kind) return A(name);
  return Ooxml_TagId_Unknown;
}

// Appends the colour element of a colour property (with opacity, a 16.16
// fraction, as a:alpha when below 1) under parent. false when it is no
// colour the writer can express or a node could not be made.
bool writeColour(Pptx_SlideWriter *w, NodeMngr_Node *parent, const Edr_Style_Property *p, int32_t opacity,
                 int *err) {
  // A false result has two meanings, told apart by *err: still 0 when the colour has no written
  // form, and set when an element could not be made. Callers use the first case to take their
  // empty parent element out again.
  NodeMngr_Node *c = nullptr;
  if (p->valueCode == Edr_StyleV__Color) {
    const uint8_t *rgba = Edr_Style_getPropertyColor(p);
    char hex[8];
    snprintf(hex, sizeof hex, "%02X%02X%02X", rgba[0], rgba[1], rgba[2]);
    const char *attrs[] = {"val", hex, nullptr};
    c = make(w, parent, NodeMngr_LastChild, A("srgbClr"), attrs);
    // The colour's own alpha is used only when no separate opacity applies; otherwise the opacity
    // at the end is the single a:alpha written.
    if (c != nullptr && rgba[3] != 255 && opacity == 0x10000) {
      char v[16];
      // Adding 254 rounds up to the next thousandth of a percent: an alpha of 128 gives 12800254 /
      // 255 = 50197, where plain division would give 50196.
      snprintf(v, sizeof v, "%d", (int)((rgba[3] * 100000 + 254) / 255));
      const char *alpha[] = {"val", v, nullptr};
      if (make(w, c, NodeMngr_LastChild, A("alpha"), alpha) == nullptr) c = nullptr;
    }
  } else if (p->valueCode == Edr_StyleV__ColorIndex) {
    // The low 16 bits are the scheme index; writeGradientFill keeps an alpha in the upper ones. An
    // index without a name in the table cannot be expressed.
    uint32_t index = p->value.u & 0xFFFF;
    if (index >= 25 || SchemeNames[index] == nullptr) return false;
    const char *attrs[] = {"val", SchemeNames[index], nullptr};
    c = make(w, parent, NodeMngr_LastChild, A("schemeClr"), attrs);
    // Transforms are applied in sequence, so they are written in list order. One without a known
    // tag is passed over and the others are kept.
    for (const Edr_Style_ColorTransform *t = (const Edr_Style_ColorTransform *)p->extra.p; t != nullptr && c != nullptr;
         t = t->next) {
      OoxmlTagId tag = transformTag(t->kind);
      if (tag == Ooxml_TagId_Unknown) continue;
      char v[16];
      snprintf(v, sizeof v, "%d", (int)t->amount);
      const char *a[] = {"val", v, nullptr};
      if (make(w, c, NodeMngr_LastChild, tag, a) == nullptr) c = nullptr;
    }
  } else {
    return false;
  }
  if (c != nullptr && opacity != 0x10000) {
    char v[16];
    // Scales 16.16 to thousandths of a percent and drops the remainder: 0x8000 gives 50000, which
    // is half.
    snprintf(v, sizeof v, "%d", (int)((int64_t)opacity * 100000 >> 16));
    const char *alpha[] = {"val", v, nullptr};
    if (make(w, c, NodeMngr_LastChild, A("alpha"), alpha) == nullptr) c = nullptr;
  }
  if (c == nullptr) *err = Ppml_Err_MissingElement;
  return c != nullptr;
}

/* ---- text ---- */

uint16_t keyword(const Edr_StyleRule *rule, int32_t type) {
  // Returns 0 for an absent property. Where "absent" and "set to something else" must differ, the
  // callers below also test prop.
  const Edr_Style_Property *p = prop(rule, type);
  return p != nullptr ? p->valueCode : 0;
}

// Two absent properties are not the same here. The callers ask whether a value may be left out
// because it is inherited, and that needs a value on both sides.
bool sameProperty(const Edr_Style_Property *a, const Edr_Style_Property *b) {
  return a != nullptr && b != nullptr && Edr_Style_arePropertiesEqual(a, b);
}

// Appends <element attribute="text"/> under parent for a string property
// (nothing for none).
int stringElement(Pptx_SlideWriter *w, NodeMngr_Node *parent, const Edr_Style_Property *p, const char *element,
                  const char *attribute) {
  // A property of another kind is skipped without error, so the caller can pass whatever the rule
  // holds, null included.
  if (p == nullptr || p->valueCode != Edr_StyleV__String) return 0;
  char *text = propertyUtf8(p);
  if (text == nullptr) return Error_OutOfMemory;
  const char *attrs[] = {attribute, text, nullptr};
  int err = make(w, parent, NodeMngr_LastChild, A(element), attrs) == nullptr ? Ppml_Err_MissingElement : 0;
  Pal_Mem_free(text);
  return err;
}

// The a:gradFill of a gradient read from a run's a:gradFill: its stops in
// order, then the a:lin of a linear one (none for the reader's default
// direction) or the a:path and a:fillToRect of a radial or square one, with
// values that the reader turns back into the same gradient.
int writeGradientFill(Pptx_SlideWriter *w, NodeMngr_Node *parent, const Edr_Style_Gradient *g) {
  static const char *const flips[] = {"none", "x", "y", "xy"};
  NodeMngr_Node *fill = make(w, parent, NodeMngr_LastChild, A("gradFill"));
  if (fill == nullptr) return Ppml_Err_MissingElement;
  bool ok = true;
  // 0 is the default and stays unwritten; a value outside 1 to 3 is ignored, which also keeps the
  // index inside the table.
  if (g->reserved[1] > 0 && g->reserved[1] < 4) ok = setAttr(fill, "flip", flips[g->reserved[1]]);
  // Written only for the value 0, since a gradient that turns with its shape needs no attribute.
  if (ok && g->reserved[0] == 0) ok = setAttr(fill, "rotWithShape", "0");
  NodeMngr_Node *list = ok ? make(w, fill, NodeMngr_LastChild, A("gsLst")) : nullptr;
  if (list == nullptr) return Ppml_Err_MissingElement;
  int err = 0;
  for (int32_t i = 0; i < g->count && err == 0; i++) {
    const Edr_Style_GradientStop *stop = &g->stops[i];
    // The position in thousandths of a percent that reads back as this one.
    int64_t pos = roundDiv((int64_t)stop->position * 100000, 65536);
    for (int64_t k = pos - 1; k <= pos + 1; k++)
      if (Drml_fix(k, 100000) == stop->position) {
        pos = k;
        break;
      }
    char v[24];
    snprintf(v, sizeof v, "%lld", (long long)pos);
    const char *attrs[] = {"pos", v, nullptr};
    NodeMngr_Node *gs = make(w, list, NodeMngr_LastChild, A("gs"), attrs);
    if (gs == nullptr) return Ppml_Err_MissingElement;
    Edr_Style_Property colour;
    Edr_Style_clearProperty(&colour);
    // Kind 0 is a plain RGB stop. Both kinds are dressed up as a colour property so that
    // writeColour can serve gradients too.
    if (stop->kind == 0) {
      const uint8_t rgba[4] = {stop->color.r, stop->color.g, stop->color.b, stop->color.a};
      Edr_Style_setPropertyColor(&colour, Edr_StyleP_Color, rgba);
    } else {
      // A view of the stop's index and transforms, not owned.
      colour.type = Edr_StyleP_Color;
      colour.valueCode = Edr_StyleV__ColorIndex;
      colour.value.u = (uint32_t)stop->index.index | (uint32_t)stop->index.alpha << 16;
      colour.extra.p = stop->index.transforms;
    }
    // A stop without a colour is not acceptable, so here a colour that cannot be expressed is an
    // error, unlike in the solid fills.
    if (!writeColour(w, gs, &colour, 0x10000, &err) && err == 0) err = Ppml_Err_MissingElement;
    // Only the RGB property was set up through the style library. The other one borrows the stop's
    // transforms, and destroying it could free what the gradient still uses.
    if (stop->kind == 0) Edr_Style_destroyProperty(&colour);
  }
  if (err != 0) return err;
  if (g->shape == Edr_Style_Gradient_Linear) {
    // The whole degree whose direction the reader computes the same way.
    for (int32_t degrees = 0; degrees < 360; degrees++) {
      int32_t v[4];
      FixedMath_vectorFromAngle(degrees * 60000, &v[0], &v[1], &v[2], &v[3]);
      if (v[0] != g->geometry[0] || v[1] != g->geometry[1] || v[2] != g->geometry[2] || v[3] != g->geometry[3]) continue;
      char a[24];
      snprintf(a, sizeof a, "%d", (int)(degrees * 60000));
      const char *attrs[] = {"ang", a, "scaled", "0", nullptr};
      if (make(w, fill, NodeMngr_LastChild, A("lin"), attrs) == nullptr) return Ppml_Err_MissingElement;
      break;
    }
    return 0;
  }
  // The centre's offset and whether the rectangle reaches beyond the shape,
  // as the reader derives them from a:fillToRect.
  bool radial = g->shape == Edr_Style_Gradient_Radial;
  int32_t x = radial ? g->geometry[0] - 0x8000 : g->geometry[0] == 0 ? 0 : 0x8000 - g->geometry[0];
  int32_t y = radial ? g->geometry[1] - 0x8000 : g->geometry[1] == 0 ? 0 : 0x8000 - g->geometry[1];
  bool wide = g->geometry[2] == 0x10000;
  int64_t off = wide ? 100000 : 0;
  const char *attrs[] = {"path", radial ? "circle" : "rect", nullptr};
  NodeMngr_Node *path = make(w, fill, NodeMngr_LastChild, A("path"), attrs);
  NodeMngr_Node *rect = path != nullptr ? make(w, path, NodeMngr_LastChild, A("fillToRect")) : nullptr;
  if (rect == nullptr || !setAttrInt(rect, "l", 3 * (int64_t)x + off) || !setAttrInt(rect, "t", 3 * (int64_t)y + off) ||
      !setAttrInt(rect, "r", -3 * (int64_t)x + off) || !setAttrInt(rect, "b", -3 * (int64_t)y + off))
    return Ppml_Err_MissingElement;
  return 0;
}

// The run properties of rule as attributes and children of element (rPr,
// endParaRPr or defRPr). inherited: properties the reader adds to every
// paragraph from the shape's own style, left out when equal. *any: whether
// something was written.
int writeRunProperties(Pptx_SlideWriter *w, NodeMngr_Node *e, const Edr_StyleRule *rule, const Edr_StyleRule *inherited,
                       bool paragraph) {
  // Absent properties write nothing, so the element inherits them, while a property that is set to
  // its normal value is written out, such as b="0", because it may override an inherited one. The
  // attributes come first, then the children in schema order; the caller adds a link after them.
  if (rule == nullptr) return 0;
  int err = 0;
  const Edr_Style_Property *p = nullptr;
  bool ok = true;
  if ((p = prop(rule, Edr_StyleP_KeldaLanguage)) != nullptr) {
    char *lang = propertyUtf8(p);
    if (lang == nullptr) return Error_OutOfMemory;
    ok = setAttr(e, "lang", lang);
    Pal_Mem_free(lang);
  }
  // The size is a 16.16 inch length and sz counts hundredths of a point, 7200 to the inch: a
  // quarter inch, 16384, gives 1800, which is 18 points.
  if (ok && (p = prop(rule, Edr_StyleP_FontSize)) != nullptr && p->valueCode == Edr_StyleV__Length)
    ok = setAttrInt(e, "sz", roundDiv((int64_t)p->value.i * 7200, 65536));
  uint16_t k = keyword(rule, Edr_StyleP_FontWeight);
  if (ok && prop(rule, Edr_StyleP_FontWeight) != nullptr)
    ok = setAttr(e, "b", k == Edr_StyleV_Bold || k == Edr_StyleV_Bolder ? "1" : "0");
  k = keyword(rule, Edr_StyleP_FontStyle);
  if (ok && prop(rule, Edr_StyleP_FontStyle) != nullptr)
    ok = setAttr(e, "i", k == Edr_StyleV_Italic || k == Edr_StyleV_Oblique ? "1" : "0");
  k = keyword(rule, Edr_StyleP_KeldaUnderlineType);
  // Stays null when the property is absent or its keyword has no name in the file format; no
  // attribute is written then.
  const char *u = prop(rule, Edr_StyleP_KeldaUnderlineType) != nullptr ? Drawingml_Enums_fromEdr(Edr_StyleP_KeldaUnderlineType, k) : nullptr;
  if (ok && u != nullptr) ok = setAttr(e, "u", u);
  k = keyword(rule, Edr_StyleP_TextDecoration);
  if (ok && prop(rule, Edr_StyleP_TextDecoration) != nullptr)
    ok = setAttr(e, "strike", k == Edr_StyleV_LineThrough ? "sngStrike" : k == Edr_StyleV_DoubleLineThrough ? "dblStrike" : "noStrike");
  // Small capitals and capitals share one attribute, and small capitals win when both are set.
  if (ok && keyword(rule, Edr_StyleP_FontVariant) == Edr_StyleV_SmallCaps) ok = setAttr(e, "cap", "small");
  else if (ok && prop(rule, Edr_StyleP_TextTransform) != nullptr)
    ok = setAttr(e, "cap", keyword(rule, Edr_StyleP_TextTransform) == Edr_StyleV_Uppercase ? "all" : "none");
  k = keyword(rule, Edr_StyleP_VerticalAlign);
  // On a paragraph the same property means the alignment of the line, which
  // writeParagraphProperties writes as fontAlgn, so it must not become a baseline shift here.
  if (ok && !paragraph && (k == Edr_StyleV_Super || k == Edr_StyleV_Sub))
    ok = setAttr(e, "baseline", k == Edr_StyleV_Super ? "30000" : "-25000");
  if (!ok) return Ppml_Err_MissingElement;
  // Children, in the schema's order: fill, then the fonts.
  p = prop(rule, Edr_StyleP_Color);
  // A gradient fill is marked by a keyword in the colour property, with the gradient itself in a
  // second property. If that one is missing, no fill is written at all.
  if (p != nullptr && keyword(rule, Edr_StyleP_Color) == Edr_StyleV_GradientFilled) {
    const Edr_Style_Property *g = prop(rule, Edr_StyleP_KeldaGradient);
    if (g != nullptr && g->valueCode == Edr_StyleV__Gradient && g->value.p != nullptr &&
        (err = writeGradientFill(w, e, (const Edr_Style_Gradient *)g->value.p)) != 0)
      return err;
  } else if (p != nullptr && !sameProperty(p, prop(inherited, Edr_StyleP_Color))) {
    NodeMngr_Node *fill = make(w, e, NodeMngr_LastChild, A("solidFill"));
    if (fill == nullptr) return Ppml_Err_MissingElement;
    // The a:solidFill has to exist before the colour can be added below it. When the colour cannot
    // be expressed, the empty fill is removed again.
    if (!writeColour(w, fill, p, 0x10000, &err) && err == 0 && !NodeMngr_destroyBranch(fill, 1)) err = Ppml_Err_MissingElement;
    if (err != 0) return err;
  }
  // The order of this list is the order of the elements in the file, and the schema demands latin,
  // ea, cs, sym.
  struct Font {
    int32_t type;
    const char *element;
  } fonts[] = {{Edr_StyleP_KeldaLatinFont, "latin"},
               {Edr_StyleP_KeldaEastAsianFont, "ea"},
               {Edr_StyleP_KeldaComplexScriptFont, "cs"},
               {Edr_StyleP_KeldaSymbolFont, "sym"}};
  for (const Font &f : fonts) {
    p = prop(rule, f.type);
    if (f.type == Edr_StyleP_KeldaLatinFont && p == nullptr) {
      // A family set by an edit; the reader's own marker "-lt" is none.
      const Edr_Style_Property *family = prop(rule, Edr_StyleP_FontFamily);
      if (family != nullptr && !propertyIs(family, "-lt")) p = family;
    }
    // The shape's own font reaches each paragraph by inheritance. Writing it out again would turn
    // an inherited font into a fixed one.
    if (f.type == Edr_StyleP_KeldaLatinFont && sameProperty(p, prop(inherited, f.type))) continue;
    if ((err = stringElement(w, e, p, f.element, "typeface")) != 0) return err;
  }
  return 0;
}

// Answers whether writeRunProperties would find something, before an a:endParaRPr or a:defRPr is
// made for it. A property added to that function must be added here as well, or a paragraph that
// sets only this property loses it.
bool hasWritableRunProperties(const Edr_StyleRule *rule) {
  static const int32_t types[] = {Edr_StyleP_KeldaLanguage, Edr_StyleP_FontSize, Edr_StyleP_FontWeight,
                                  Edr_StyleP_FontStyle, Edr_StyleP_KeldaUnderlineType, Edr_StyleP_TextDecoration,
                                  Edr_StyleP_FontVariant, Edr_StyleP_TextTransform, Edr_StyleP_VerticalAlign,
                                  Edr_StyleP_Color, Edr_StyleP_KeldaLatinFont, Edr_StyleP_KeldaEastAsianFont,
                                  Edr_StyleP_KeldaComplexScriptFont, Edr_StyleP_KeldaSymbolFont};
  for (int32_t t : types)
    if (prop(rule, t) != nullptr) return true;
  const Edr_Style_Property *family = prop(rule, Edr_StyleP_FontFamily);
  return family != nullptr && !propertyIs(family, "-lt");
}

int writeSpacing(Pptx_SlideWriter *w, NodeMngr_Node *pPr, const Edr_StyleRule *rule, int32_t type, const char *element) {
  const Edr_Style_Property *p = prop(rule, type);
  if (p == nullptr) return 0;
  // -1 stands for not set; the value that is set decides between a:spcPts and a:spcPct below.
  int64_t points = -1, percent = -1;
  if (p->valueCode == Edr_StyleV__LineHeight && p->value.p != nullptr) {
    const Edr_Style_LineHeight *lh = (const Edr_Style_LineHeight *)p->value.p;
    // A relative height is a 16.16 percentage and is written in thousandths: 100 percent,
    // 0x640000, gives 100000. An absolute one is in inches and becomes hundredths of a point:
    // 10923, a sixth of an inch, gives 1200.
    if (lh->kind == Edr_Style_LineHeight_Relative) percent = roundDiv((int64_t)lh->value * 1000, 65536);
    else points = roundDiv((int64_t)lh->value * 7200, 65536);
  } else if (p->valueCode == Edr_StyleV__Length) {
    points = roundDiv((int64_t)p->value.i * 7200, 65536);
  } else {
    return 0;
  }
  NodeMngr_Node *s = make(w, pPr, NodeMngr_LastChild, A(element));
  char v[24];
  snprintf(v, sizeof v, "%lld", (long long)(points >= 0 ? points : percent));
  const char *attrs[] = {"val", v, nullptr};
  if (s == nullptr || make(w, s, NodeMngr_LastChild, A(points >= 0 ? "spcPts" : "spcPct"), attrs) == nullptr)
    return Ppml_Err_MissingElement;
  return 0;
}

// a:pPr of a paragraph from its rule; made only when something is written.
int writeParagraphProperties(Pptx_SlideWriter *w, NodeMngr_Node *para, const Edr_StyleRule *rule, int level,
                             const Edr_StyleRule *inherited) {
  // The element is made before anything is known to be written, because it must stand ahead of the
  // runs; if it stays empty it is removed at the end. Its children have a fixed schema order:
  // spacing, bullet colour, size, font, the bullet itself, then a:defRPr.
  NodeMngr_Node *pPr = make(w, para, NodeMngr_LastChild, A("pPr"));
  if (pPr == nullptr) return Ppml_Err_MissingElement;
  bool ok = true;
  const Edr_Style_Property *marL = prop(rule, Edr_StyleP_MarginLeft), *tabAt = prop(rule, Edr_StyleP_KeldaTabstopOffset);
  const Edr_Style_Property *tab = prop(rule, Edr_StyleP_KeldaTabstopWidth);
  // The reader takes the tab offset from a margin read before defTabSz.
  bool marginFirst = marL != nullptr && tabAt != nullptr && tabAt->value.i == marL->value.i && marL->value.i != 0;
  if (marL != nullptr && (marginFirst || tabAt == nullptr)) ok = setAttrInt(pPr, "marL", emuOf(marL->value.i));
  const Edr_Style_Property *p = prop(rule, Edr_StyleP_MarginRight);
  if (ok && p != nullptr) ok = setAttrInt(pPr, "marR", emuOf(p->value.i));
  // Level 0 is the default and is left out.
  if (ok && level > 0) ok = setAttrInt(pPr, "lvl", level);
  if (ok && (p = prop(rule, Edr_StyleP_TextIndent)) != nullptr) ok = setAttrInt(pPr, "indent", emuOf(p->value.i));
  uint16_t k = keyword(rule, Edr_StyleP_TextAlign);
  // Right, centre and justify have their own codes; any other alignment that is set is written as
  // left.
  if (ok && k != 0)
    ok = setAttr(pPr, "algn", k == Edr_StyleV_Right ? "r" : k == Edr_StyleV_Center ? "ctr" : k == Edr_StyleV_Justify ? "just" : "l");
  // A width of 0x10000, one inch, is written only when a tab offset is set too; any other width is
  // written whenever there is one.
  if (ok && (tabAt != nullptr || (tab != nullptr && tab->value.i != 0x10000)) && tab != nullptr)
    ok = setAttrInt(pPr, "defTabSz", emuOf(tab->value.i));
  if (ok && marL != nullptr && !(marginFirst || tabAt == nullptr)) ok = setAttrInt(pPr, "marL", emuOf(marL->value.i));
  k = keyword(rule, Edr_StyleP_Direction);
  if (ok && k != 0) ok = setAttr(pPr, "rtl", k == Edr_StyleV_Rtl ? "1" : "0");
  k = keyword(rule, Edr_StyleP_VerticalAlign);
  if (ok && k != 0) ok = setAttr(pPr, "fontAlgn", k == Edr_StyleV_Super ? "t" : k == Edr_StyleV_Sub ? "b" : "base");
  if (!ok) return Ppml_Err_MissingElement;
  int err = writeSpacing(w, pPr, rule, Edr_StyleP_KeldaLineHeight, "lnSpc");
  if (err == 0) err = writeSpacing(w, pPr, rule, Edr_StyleP_MarginTop, "spcBef");
  if (err == 0) err = writeSpacing(w, pPr, rule, Edr_StyleP_MarginBottom, "spcAft");
  // The bullet.
  const Edr_Style_Property *list = prop(rule, Edr_StyleP_ListStyleType);
  // The bullet is a rule inside the paragraph's rule, with its own colour, size, font and content.
  // Without it, only a:buNone can be written for the bullet.
  const Edr_StyleRule *bullet = list != nullptr && list->valueCode == Edr_StyleV__Rule ? (const Edr_StyleRule *)list->value.p : nullptr;
  if (err == 0 && bullet != nullptr) {
    if ((p = prop(bullet, Edr_StyleP_Color)) != nullptr) {
      NodeMngr_Node *clr = make(w, pPr, NodeMngr_LastChild, A("buClr"));
      if (clr == nullptr) err = Ppml_Err_MissingElement;
      else if (!writeColour(w, clr, p, 0x10000, &err) && err == 0 && !NodeMngr_destroyBranch(clr, 1))
        err = Ppml_Err_MissingElement;
    }
    if (err == 0 && (p = prop(bullet, Edr_StyleP_FontSize)) != nullptr) {
      // A length becomes hundredths of a point in a:buSzPts, a percentage becomes thousandths in
      // a:buSzPct. A value of any other kind is converted but not written.
      bool points = p->valueCode == Edr_StyleV__Length;
      char v[24];
      snprintf(v, sizeof v, "%lld", (long long)roundDiv((int64_t)p->value.i * (points ? 7200 : 1000), 65536));
      const char *attrs[] = {"val", v, nullptr};
      if ((points || p->valueCode == Edr_StyleV__Percent) &&
          make(w, pPr, NodeMngr_LastChild, A(points ? "buSzPts" : "buSzPct"), attrs) == nullptr)
        err = Ppml_Err_MissingElement;
    }
    if (err == 0) err = stringElement(w, pPr, prop(bullet, Edr_StyleP_FontFamily), "buFont", "typeface");
  }
  // A paragraph shown as a plain block has no bullet, and this is stated explicitly so that the
  // list level below it does not supply one.
  if (err == 0 && keyword(rule, Edr_StyleP_Display) == Edr_StyleV_Block && make(w, pPr, NodeMngr_LastChild, A("buNone")) == nullptr)
    err = Ppml_Err_MissingElement;
  if (err == 0 && bullet != nullptr) {
    // The inner ListStyleType is the numbering scheme, while the outer property of the same type
    // holds the whole bullet rule. A scheme without a name in the format gives no a:buAutoNum.
    uint16_t scheme = keyword(bullet, Edr_StyleP_ListStyleType);
    const char *type = scheme != 0 ? Drawingml_Enums_fromEdr(Edr_StyleP_ListStyleType, scheme) : nullptr;
    if (type != nullptr) {
      const char *attrs[] = {"type", type, nullptr};
      if (make(w, pPr, NodeMngr_LastChild, A("buAutoNum"), attrs) == nullptr) err = Ppml_Err_MissingElement;
    }
    if (err == 0) err = stringElement(w, pPr, prop(bullet, Edr_StyleP_Content), "buChar", "char");
  }
  // The paragraph's run defaults.
  if (err == 0 && hasWritableRunProperties(rule)) {
    NodeMngr_Node *def = make(w, pPr, NodeMngr_LastChild, A("defRPr"));
    err = def == nullptr ? Ppml_Err_MissingElement : writeRunProperties(w, def, rule, inherited, true);
    if (err == 0 && def->attributeCount == 0 && def->childCount == 0 && !NodeMngr_destroyBranch(def, 1))
      err = Ppml_Err_MissingElement;
  }
  // Every a:pPr read gives a tab width: an empty one stays.
  if (err == 0 && pPr->attributeCount == 0 && pPr->childCount == 0 && prop(rule, Edr_StyleP_KeldaTabstopWidth) == nullptr &&
      !NodeMngr_destroyBranch(pPr, 1))
    err = Ppml_Err_MissingElement;
  return err;
}

// The text of a run group (every text child), or null when it has none.
struct RunText {
  // Owned by whoever called runText, and ended by a zero that length does not count.
  uint16_t *chars;
  int32_t length;
};

// Measures all text children first and then copies them, so a run split over several text objects
// is written as one string. Null chars means no text child at all; an empty text child gives an
// empty string, which writeParagraph treats differently.
int runText(Edr_Obj run, RunText *t) {
  t->chars = nullptr;
  t->length = 0;
  int64_t total = 0;
  bool any = false;
  for (Edr_Obj c = Edr_getFirstObjectInGroup(run); c != nullptr; c = Edr_getNextObjectInGroup(c)) {
    if (Edr_getObjectType(c) != Edr_ObjectType_Text) continue;
    const Edr_Text *d = Edr_getTextData(c);
    any = true;
    if (d != nullptr) total += d->length;
  }
  if (!any) return 0;
  // Bounds the total to 0x1000000 units before the buffer size is computed from it.
  if (total > 0x1000000) return Ppml_Err_BadData;
  t->chars = (uint16_t *)Pal_Mem_malloc((size_t)total * 2 + 2);
  if (t->chars == nullptr) return Error_OutOfMemory;
  for (Edr_Obj c = Edr_getFirstObjectInGroup(run); c != nullptr; c = Edr_getNextObjectInGroup(c)) {
    const Edr_Text *d = Edr_getObjectType(c) == Edr_ObjectType_Text ? Edr_getTextData(c) : nullptr;
    for (int32_t i = 0; d != nullptr && i < d->length; i++) t->chars[t->length++] = Edr_Text_at(d, i);
  }
  t->chars[t->length] = 0;
  return 0;
}

// Recognises the group that ends a paragraph: one text child and nothing after it, holding the
// single character U+2029. The first child is known to exist before its sibling is asked for.
bool isMark(Edr_Obj group) {
  if (group == nullptr || Edr_getObjectType(group) != Edr_ObjectType_Group) return false;
  Edr_Obj first = Edr_getFirstObjectInGroup(group);
  const Edr_Text *t = first != nullptr && Edr_getObjectType(first) == Edr_ObjectType_Text ? Edr_getTextData(first) : nullptr;
  return t != nullptr && t->length == 1 && Edr_Text_at(t, 0) == 0x2029 && Edr_getNextObjectInGroup(first) == nullptr;
}

// Declared ahead because it needs newRelationships, which is defined with the pictures further
// down.
int writeRunLink(Pptx_SlideWriter *w, NodeMngr_Node *rPr, Edr_Obj run);

// One run element (a:r or a:fld) holding chars [from, to) of text, with
// the run group's link.
int writeRun(Pptx_SlideWriter *w, NodeMngr_Node *para, Edr_Obj run, const Edr_StyleRule *rule, const uint16_t *chars,
             int32_t n) {
  // Page numbers and dates are written as a:fld with a type, all else as a:r. The text is written
  // in both cases, for a field as the value last shown.
  const Edr_Style_Property *page = prop(rule, Edr_StyleP_KeldaInsertPageNumber), *date = prop(rule, Edr_StyleP_KeldaDateTime);
  NodeMngr_Node *r = nullptr;
  if (page != nullptr || date != nullptr) {
    char id[48], type[24];
    // The count is printed as the last 12 digits, so the first field of a slide ends in
    // 000000000001 and no two fields written in one pass share an id.
    snprintf(id, sizeof id, "{5D1A0C6E-0000-4000-8000-%012X}", (unsigned)++w->fields);
    if (page != nullptr) snprintf(type, sizeof type, "slidenum");
    else if (date->value.i > 0) snprintf(type, sizeof type, "datetime%d", (int)date->value.i);
    else snprintf(type, sizeof type, "datetime");
    const char *attrs[] = {"id", id, "type", type, nullptr};
    r = make(w, para, NodeMngr_LastChild, A("fld"), attrs);
  } else {
    r = make(w, para, NodeMngr_LastChild, A("r"));
  }
  if (r == nullptr) return Ppml_Err_MissingElement;
  NodeMngr_Node *rPr = make(w, r, NodeMngr_LastChild, A("rPr"));
  if (rPr == nullptr) return Ppml_Err_MissingElement;
  int err = writeRunProperties(w, rPr, rule, nullptr, false);
  // The link must follow the fill and fonts inside a:rPr, so it is added after the run properties.
  if (err == 0) err = writeRunLink(w, rPr, run);
  NodeMngr_Node *t = err == 0 ? make(w, r, NodeMngr_LastChild, A("t")) : nullptr;
  if (err == 0 && t == nullptr) err = Ppml_Err_MissingElement;
  char *text = err == 0 ? utf8Of(chars, n) : nullptr;
  if (err == 0 && text == nullptr) err = Error_OutOfMemory;
  // An empty text leaves a:t in place without content.
  if (err == 0 && text[0] != 0 && !NodeMngr_setNodeCharData(t, text, (int)strlen(text))) err = Ppml_Err_MissingElement;
  Pal_Mem_free(text);
  return err;
}

int writeParagraph(Pptx_SlideWriter *w, NodeMngr_Node *body, Edr_Obj paragraph, const Edr_StyleRule *inherited) {
  int level = 0;
  int32_t type = Edr_getGroupData(paragraph)->type;
  // The group type of the paragraph gives its level: the type of "TxLevel-3" gives lvl 2. The test
  // against 0 matters because names missing from the dictionary are also stored as 0; an unmatched
  // type stays at level 0.
  for (int i = 0; i < 9; i++)
    if (type != 0 && type == w->levelTypes[i]) level = i;
  NodeMngr_Node *para = make(w, body, NodeMngr_LastChild, A("p"));
  if (para == nullptr) return Ppml_Err_MissingElement;
  Edr_StyleRule *rule = nullptr;
  int err = heldRule(w->doc, paragraph, 2, &rule);
  if (err == 0) err = writeParagraphProperties(w, para, rule, level, inherited);
  Edr_Obj last = nullptr;
  // The last child is found first, since only a mark in that place ends the paragraph.
  for (Edr_Obj c = Edr_getFirstObjectInGroup(paragraph); c != nullptr; c = Edr_getNextObjectInGroup(c)) last = c;
  for (Edr_Obj c = Edr_getFirstObjectInGroup(paragraph); c != nullptr && err == 0; c = Edr_getNextObjectInGroup(c)) {
    if (Edr_getObjectType(c) != Edr_ObjectType_Group) continue;
    Edr_StyleRule *runRule = nullptr;
    err = heldRule(w->doc, c, 2, &runRule);
    if (err == 0 && c == last && isMark(c)) {
      // The paragraph mark: its properties are the end's.
      if (hasWritableRunProperties(runRule)) {
        // The mark has no text to write. Its properties go to a:endParaRPr, which must be the last
        // child of a:p, and that is why the loop ends here.
        NodeMngr_Node *end = make(w, para, NodeMngr_LastChild, A("endParaRPr"));
        err = end == nullptr ? Ppml_Err_MissingElement : writeRunProperties(w, end, runRule, nullptr, false);
      }
      break;
    }
    RunText text = {nullptr, 0};
    if (err == 0) err = runText(c, &text);
    // A run or field without text keeps its place (and its properties).
    if (err == 0 && text.chars == nullptr) err = writeRun(w, para, c, runRule, nullptr, 0);
    // Line breaks stand apart; paragraph marks inside a run are dropped.
    int32_t from = 0;
    // Goes one step beyond the text so that the last piece is written like the others. For "ab", a
    // break and "cd", the pass at 2 writes "ab" and an a:br, and the pass at 5 writes "cd".
    for (int32_t i = 0; err == 0 && text.chars != nullptr && i <= text.length; i++) {
      uint16_t ch = i < text.length ? text.chars[i] : 0;
      if (i < text.length && ch != 0x000B && ch != 0x2029) continue;
      // Breaks next to each other, or at the start, leave an empty piece, which gives no run.
      if (i > from) err = writeRun(w, para, c, runRule, text.chars + from, i - from);
      if (err == 0 && ch == 0x000B) {
        NodeMngr_Node *br = make(w, para, NodeMngr_LastChild, A("br"));
        // A break carries the run's properties because its size affects the height of the line.
        NodeMngr_Node *rPr = br != nullptr ? make(w, br, NodeMngr_LastChild, A("rPr")) : nullptr;
        err = rPr == nullptr ? Ppml_Err_MissingElement : writeRunProperties(w, rPr, runRule, nullptr, false);
      }
      from = i + 1;
    }
    Pal_Mem_free(text.chars);
  }
  return err;
}

// Types of 0 are excluded on both sides, so an untyped group does not match a name the dictionary
// lacks.
bool isTextContainer(const Pptx_SlideWriter *w, Edr_Obj o) {
  if (Edr_getObjectType(o) != Edr_ObjectType_Group) return false;
  int32_t type = Edr_getGroupData(o)->type;
  for (int32_t t : w->textTypes)
    if (type != 0 && type == t) return true;
  return false;
}

// Asks for a text container, not for characters. A shape whose text was deleted still has its
// container and keeps a body.
bool hasText(const Pptx_SlideWriter *w, Edr_Obj object) {
  for (Edr_Obj c = Edr_getFirstObjectInGroup(object); c != nullptr; c = Edr_getNextObjectInGroup(c))
    if (isTextContainer(w, c)) return true;
  return false;
}

// Rebuilds the paragraphs of element's text body (bodyTag, made before the
// first of the elements after it when absent) from the object's text.
int processTextBody(Pptx_SlideWriter *w, Edr_Obj object, NodeMngr_Node *element, OoxmlTagId bodyTag, const OoxmlTagId *after,
                    int afterCount) {
  // The body's own a:bodyPr and a:lstStyle are kept when it exists; only the paragraphs are
  // replaced. An object without text leaves an element without a body alone, but empties a body
  // that is there.
  NodeMngr_Node *body = childOf(element, bodyTag);
  bool text = hasText(w, object);
  if (body == nullptr && !text) return 0;
  if (body == nullptr) {
    // The schema fixes where the body stands, so it goes before the first element that must follow
    // it, and last when there is none.
    NodeMngr_Node *next = firstOf(element, after, afterCount);
    body = next != nullptr ? make(w, next, NodeMngr_Before, bodyTag) : make(w, element, NodeMngr_LastChild, bodyTag);
    if (body == nullptr || make(w, body, NodeMngr_LastChild, A("bodyPr")) == nullptr ||
        make(w, body, NodeMngr_LastChild, A("lstStyle")) == nullptr)
      return Ppml_Err_MissingElement;
  }
  // Runs from the end because removing a child moves those after it forward.
  for (int i = body->childCount - 1; i >= 0; i--)
    if (body->children[i]->tagId == A("p") && !NodeMngr_destroyBranch(body->children[i], 1)) return Ppml_Err_MissingElement;
  // Passed down as the inherited rule, against which paragraph colours and fonts are compared
  // before they are written.
  Edr_StyleRule *shapeRule = nullptr;
  int err = heldRule(w->doc, object, 2, &shapeRule);
  for (Edr_Obj c = Edr_getFirstObjectInGroup(object); c != nullptr && err == 0; c = Edr_getNextObjectInGroup(c)) {
    if (!isTextContainer(w, c)) continue;
    for (Edr_Obj p = Edr_getFirstObjectInGroup(c); p != nullptr && err == 0; p = Edr_getNextObjectInGroup(p))
      if (Edr_getObjectType(p) == Edr_ObjectType_Group) err = writeParagraph(w, body, p, shapeRule);
  }
  // A text body must hold at least one paragraph, even an empty one.
  if (err == 0 && childOf(body, A("p")) == nullptr && make(w, body, NodeMngr_LastChild, A("p")) == nullptr)
    err = Ppml_Err_MissingElement;
  return err;
}

// A shape's p:txBody.
int processText(Pptx_SlideWriter *w, Edr_Obj object, NodeMngr_Node *element) {
  // In a p:sp only the extension list follows the text body.
  const OoxmlTagId after[] = {P("extLst")};
  return processTextBody(w, object, element, P("txBody"), after, 1);
}

// The text of a table's cells: each cell whose text changed since its
// digest was taken gets its a:tc's a:txBody rebuilt. A table whose cells
// no longer pair with the source's is left as read.
int processTableText(Pptx_SlideWriter *w, Edr_Obj object, NodeMngr_Node *element) {
  // childOf accepts null, so the chain ends in null when any step is missing. A frame that holds
  // something other than a table is left as it is.
  NodeMngr_Node *table = childOf(childOf(childOf(element, A("graphic")), A("graphicData")), A("tbl"));
  if (table == nullptr) return 0;
  int32_t count = 0, cells = 0;
  for (int r = 0; r < table->childCount; r++)
    for (int c = 0; table->children[r]->tagId == A("tr") && c < table->children[r]->childCount; c++)
      count += table->children[r]->children[c]->tagId == A("tc");
  int err = forEachCell(object, 0, [&](Edr_Obj) { return ++cells, 0; });
  // Cells are paired with a:tc elements purely by position, so an added or removed cell would put
  // every later text in the wrong place. With different counts nothing is written.
  if (err != 0 || cells != count || count == 0) return err;
  // The elements are listed before any text is rebuilt, and the order here must be the order in
  // which forEachCell visits the cells.
  NodeMngr_Node **tcs = (NodeMngr_Node **)Pal_Mem_malloc((size_t)count * sizeof(NodeMngr_Node *));
  if (tcs == nullptr) return Error_OutOfMemory;
  int32_t n = 0;
  for (int r = 0; r < table->childCount; r++)
    for (int c = 0; table->children[r]->tagId == A("tr") && c < table->children[r]->childCount; c++)
      if (table->children[r]->children[c]->tagId == A("tc")) tcs[n++] = table->children[r]->children[c];
  // a:tcPr follows the text in a cell, so a new body has to go before it.
  const OoxmlTagId after[] = {A("tcPr"), A("extLst")};
  n = 0;
  err = forEachCell(object, 0, [&](Edr_Obj cell) {
    uint64_t sig[Sig_Count];
    bool changed[Sig_Count];
    // Uses the same kind, Kind_Sp, as the stored cell digest did, so both cover the cell's own
    // text.
    int e = signature(w->doc, cell, Kind_Sp, sig);
    if (e == 0) changedParts(w->ctx, Edr_Internal_getW3CProperty(cell, KEY("SaveShapeSig")), sig, changed);
    if (e == 0 && changed[Sig_Text]) e = processTextBody(w, cell, tcs[n], A("txBody"), after, 2);
    // Advances for unchanged cells too, since n is the position of the cell in the table.
    n++;
    return e;
  });
  Pal_Mem_free(tcs);
  return err;
}

/* ---- geometry ---- */

// Sets a coordinate attribute unless the source already reads as value.
bool setCoordinate(NodeMngr_Node *n, const char *name, int32_t value) {
  // One step of the document's 16.16 inches is about 14 EMU, so writing every value back would
  // shift unedited shapes slightly: 7 steps give 98 EMU, though the source may have said 100. The
  // old text therefore stays when it reads as the same value.
  const char *old = NodeMngr_findXmlAttrValue(name, n);
  if (old != nullptr && Drml_fix(Pal_atoi64(old), 914400) == value) return true;
  return setAttrInt(n, name, emuOf(value));
}

int processExtent(Pptx_SlideWriter *w, Edr_Obj object, NodeMngr_Node *element, int kind, int depth) {
  // Depth 1 is a shape directly in the tree, which is placed by its client anchor; deeper ones lie
  // in a group and use the child anchor.
  if (depth == 0) return 0; // the shape tree's own transform is left alone
  Edr_StyleRule *attr = nullptr, *inl = nullptr;
  int err = heldRule(w->doc, object, 1, &attr);
  if (err == 0) err = heldRule(w->doc, object, 2, &inl);
  const Edr_Style_Property *pos = prop(attr, depth == 1 ? Edr_StyleP_Drawing_ClientAnchorPos : Edr_StyleP_Drawing_ChildAnchorPos);
  const Edr_Style_Property *size = prop(attr, depth == 1 ? Edr_StyleP_Drawing_ClientAnchorSize : Edr_StyleP_Drawing_ChildAnchorSize);
  const Edr_Style_Property *rot = prop(inl, Edr_StyleP_Drawing_rotation);
  uint16_t flip = keyword(inl, Edr_StyleP_Drawing_flip);
  NodeMngr_Node *xfrm = nullptr;
  if (err == 0 && kind == Kind_GraphicFrame) {
    // A graphic frame has its p:xfrm as a direct child, and one that lacks it is not given one
    // here.
    xfrm = childOf(element, P("xfrm"));
  } else if (err == 0) {
    // Groups keep their transform in p:grpSpPr, all other shapes in p:spPr.
    NodeMngr_Node *pr = childOf(element, isContainer(kind) ? P("grpSpPr") : P("spPr"));
    xfrm = childOf(pr, A("xfrm"));
    // A placeholder often has no transform and takes its place from the layout. One is added only
    // when the object has something of its own to say, and it goes first, as the schema asks.
    if (xfrm == nullptr && pr != nullptr && (pos != nullptr || size != nullptr || rot != nullptr || flip != 0)) {
      xfrm = make(w, pr, NodeMngr_FirstChild, A("xfrm"));
      if (xfrm == nullptr) err = Ppml_Err_MissingElement;
    }
  }
  if (err == 0 && xfrm != nullptr) {
    bool ok = true;
    // Rotation and flips are written for all kinds but the frame.
    if (kind != Kind_GraphicFrame) {
      const char *old = NodeMngr_findXmlAttrValue("rot", xfrm);
      int32_t want = rot != nullptr ? rot->value.i : 0;
      // The file counts 60000 to the degree and the document uses 16.16 degrees: 45 degrees is
      // 0x2D0000 here and 2700000 there. Comparing in the document's units leaves the source text
      // alone when it means the same.
      int32_t had = old != nullptr ? Drml_fix(Pal_atoi64(old), 60000) : 0;
      if (want != had) ok = want == 0 ? removeAttr(xfrm, "rot") : setAttrInt(xfrm, "rot", roundDiv((int64_t)want * 60000, 65536));
      // The flip property is one keyword for both axes: Left is horizontal, Top is vertical and
      // Both is the two together.
      bool h = flip == Edr_StyleV_Left || flip == Edr_StyleV_Both, v = flip == Edr_StyleV_Top || flip == Edr_StyleV_Both;
      // Compares the parsed value, so a source that says "true" is not rewritten as "1".
      if (ok && h != (Drml_parseBool(NodeMngr_findXmlAttrValue("flipH", xfrm)) != 0))
        ok = h ? setAttr(xfrm, "flipH", "1") : removeAttr(xfrm, "flipH");
      if (ok && v != (Drml_parseBool(NodeMngr_findXmlAttrValue("flipV", xfrm)) != 0))
        ok = v ? setAttr(xfrm, "flipV", "1") : removeAttr(xfrm, "flipV");
    }
    NodeMngr_Node *off = childOf(xfrm, A("off")), *ext = childOf(xfrm, A("ext"));
    // a:off must stand before a:ext: it is added as the first child, and a new a:ext goes right
    // after it. A group's child coordinate elements are not touched.
    if (ok && off == nullptr && pos != nullptr) ok = (off = make(w, xfrm, NodeMngr_FirstChild, A("off"))) != nullptr;
    if (ok && ext == nullptr && size != nullptr) ok = (ext = make(w, off != nullptr ? off : xfrm, off != nullptr ? NodeMngr_After : NodeMngr_LastChild, A("ext"))) != nullptr;
    if (ok && pos != nullptr) ok = setCoordinate(off, "x", pos->value.i) && setCoordinate(off, "y", pos->extra.i);
    if (ok && size != nullptr) ok = setCoordinate(ext, "cx", size->value.i) && setCoordinate(ext, "cy", size->extra.i);
    if (!ok) err = Ppml_Err_MissingElement;
  }
  return err;
}

/* ---- fill and line ---- */

const char *const FillNames[] = {"noFill", "solidFill", "gradFill", "blipFill", "pattFill", "grpFill"};

// An element holds at most one of these fills, so the first one found is the fill.
NodeMngr_Node *fillOf(const NodeMngr_Node *parent) {
  OoxmlTagId tags[6];
  for (int i = 0; i < 6; i++) tags[i] = A(FillNames[i]);
  return firstOf(parent, tags, 6);
}

// Puts a new fill element (tag) in place of parent's fill, or after the
// element's geometry (spPr) or first (ln).
NodeMngr_Node *replaceFill(Pptx_SlideWriter *w, NodeMngr_Node *parent, OoxmlTagId tag) {
  // The new element goes in before the old one is removed, so it takes exactly the old place and
  // the schema order holds.
  NodeMngr_Node *old = fillOf(parent), *made = nullptr;
  if (old != nullptr) {
    made = make(w, old, NodeMngr_Before, tag);
    if (made != nullptr && !NodeMngr_destroyBranch(old, 1)) made = nullptr;
    return made;
  }
  // Geometry follows the transform in p:spPr, so it is looked for first and a:xfrm serves only
  // when there is none. In a:ln the fill is the first child, and the search is skipped.
  OoxmlTagId geometry[3] = {A("prstGeom"), A("custGeom"), A("xfrm")};
  NodeMngr_Node *after = nullptr;
  for (int i = 0; i < 3 && after == nullptr && parent->tagId != A("ln"); i++) after = childOf(parent, geometry[i]);
  return after != nullptr ? make(w, after, NodeMngr_After, tag) : make(w, parent, NodeMngr_FirstChild, tag);
}

int updateXmlFill(Pptx_SlideWriter *w, NodeMngr_Node *parent, const Edr_Style_Property *colour, int32_t opacity, bool none) {
  // No fill takes precedence over any colour the rule still holds. An a:noFill that is already
  // there is not replaced, which spares its source bytes.
  if (none) {
    NodeMngr_Node *old = fillOf(parent);
    if (old != nullptr && old->tagId == A("noFill")) return 0;
    return replaceFill(w, parent, A("noFill")) != nullptr ? 0 : Ppml_Err_MissingElement;
  }
  // Without a colour that can be written, the fill in the file stays, which keeps for example a
  // gradient or picture fill.
  if (colour == nullptr || (colour->valueCode != Edr_StyleV__Color && colour->valueCode != Edr_StyleV__ColorIndex)) return 0;
  NodeMngr_Node *fill = replaceFill(w, parent, A("solidFill"));
  if (fill == nullptr) return Ppml_Err_MissingElement;
  int err = 0;
  writeColour(w, fill, colour, opacity, &err);
  return err;
}

// A missing opacity, or one that is no number, means fully opaque, 0x10000.
int32_t opacityOf(const Edr_StyleRule *rule, int32_t type) {
  const Edr_Style_Property *p = prop(rule, type);
  return p != nullptr && p->valueCode == Edr_StyleV__Number ? p->value.i : 0x10000;
}

int processFillAndLine(Pptx_SlideWriter *w, Edr_Obj object, NodeMngr_Node *element, bool fillChanged, bool lineChanged) {
  // A connector or shape without p:spPr, or an object without an inline rule, has nothing to write
  // and is left as it is.
  NodeMngr_Node *spPr = childOf(element, P("spPr"));
  Edr_StyleRule *inl = nullptr;
  int err = heldRule(w->doc, object, 2, &inl);
  if (err != 0 || spPr == nullptr || inl == nullptr) return err;
  const Edr_Style_Property *flags = prop(inl, Edr_StyleP_Drawing_fNoFillHitTest);
  // The flags come in pairs: the upper bit, the lower one shifted by 16, tells that the lower one
  // counts. So there is no fill only when the upper bit is set and the lower one is clear; with
  // the upper bit clear the flag says nothing. The line flags below work the same way.
  bool noFill = flags != nullptr && (flags->value.u & 0x100000) != 0 && (flags->value.u & 0x10) == 0;
  if (fillChanged)
    err = updateXmlFill(w, spPr, prop(inl, Edr_StyleP_Drawing_fillColor), opacityOf(inl, Edr_StyleP_Drawing_fillOpacity), noFill);
  const Edr_Style_Property *lineFlags = prop(inl, Edr_StyleP_Drawing_fNoLineDrawDash);
  bool noLine = lineFlags != nullptr && (lineFlags->value.u & 0x80000) != 0 && (lineFlags->value.u & 8) == 0;
  const Edr_Style_Property *colour = prop(inl, Edr_StyleP_Drawing_lineColor), *width = prop(inl, Edr_StyleP_Drawing_lineWidth);
  const Edr_Style_Property *dash = prop(inl, Edr_StyleP_Drawing_lineDashing);
  int32_t opacity = opacityOf(inl, Edr_StyleP_Drawing_lineOpacity);
  // A line digest can differ without leaving any property to write; then no a:ln is added.
  if (err == 0 && lineChanged && (noLine || colour != nullptr || opacity != 0x10000 || width != nullptr || dash != nullptr)) {
    NodeMngr_Node *ln = childOf(spPr, A("ln"));
    if (ln == nullptr) {
      // a:ln follows the fill in p:spPr, or the geometry or the transform when there is no fill.
      NodeMngr_Node *after = fillOf(spPr);
      OoxmlTagId geometry[3] = {A("prstGeom"), A("custGeom"), A("xfrm")};
      for (int i = 0; i < 3 && after == nullptr; i++) after = childOf(spPr, geometry[i]);
      ln = after != nullptr ? make(w, after, NodeMngr_After, A("ln")) : make(w, spPr, NodeMngr_FirstChild, A("ln"));
    }
    if (ln == nullptr) err = Ppml_Err_MissingElement;
    // The line's fill is settled before the dash, because a new a:prstDash is placed right after
    // that fill.
    if (err == 0) err = updateXmlFill(w, ln, colour, opacity, noLine);
    // The width is written as it is held, without a conversion.
    if (err == 0 && width != nullptr && !setAttrInt(ln, "w", width->value.i)) err = Ppml_Err_MissingElement;
    NodeMngr_Node *preset = err == 0 ? childOf(ln, A("prstDash")) : nullptr;
    int32_t d = dash != nullptr ? dash->value.i : 0;
    static const char *const dashes[] = {"solid", "sysDash", "sysDot", "sysDashDot", "sysDashDotDot", "dot",
                                         "dash", "lgDash", "dashDot", "lgDashDot", "lgDashDotDot"};
    // A dash value of 0, or none, means a solid line, for which the element is removed.
    if (err == 0 && d == 0 && preset != nullptr && !NodeMngr_destroyBranch(preset, 1)) err = Ppml_Err_MissingElement;
    if (err == 0 && d != 0) {
      NodeMngr_Node *fill = fillOf(ln);
      // Without a fill there is no place to put the dash, so none is added.
      if (preset == nullptr && fill != nullptr) preset = make(w, fill, NodeMngr_After, A("prstDash"));
      // Values 1 to 10 index the names, 6 giving "dash"; any other value is written as solid.
      if (preset != nullptr && !setAttr(preset, "val", d > 0 && d <= 10 ? dashes[d] : "solid")) err = Ppml_Err_MissingElement;
    }
  }
  return err;
}

int processLineEndings(Pptx_SlideWriter *w, Edr_Obj object, NodeMngr_Node *element) {
  // The template supplies both end elements, so this only sets their attributes. An element that
  // is missing is passed over.
  NodeMngr_Node *ln = childOf(childOf(element, P("spPr")), A("ln"));
  Edr_StyleRule *inl = nullptr;
  int err = heldRule(w->doc, object, 2, &inl);
  static const char *const types[] = {"none", "arrow", "stealth", "diamond", "oval", "triangle"};
  static const char *const sizes[] = {"sm", "med", "lg"};
  struct End {
    const char *name;
    int32_t type, length, width;
  } ends[] = {{"headEnd", Edr_StyleP_Drawing_lineStartArrowhead, Edr_StyleP_Drawing_lineStartArrowLength,
               Edr_StyleP_Drawing_lineStartArrowWidth},
              {"tailEnd", Edr_StyleP_Drawing_lineEndArrowhead, Edr_StyleP_Drawing_lineEndArrowLength,
               Edr_StyleP_Drawing_lineEndArrowWidth}};
  for (const End &e : ends) {
    NodeMngr_Node *n = childOf(ln, A(e.name));
    if (err != 0 || n == nullptr) continue;
    const Edr_Style_Property *t = prop(inl, e.type), *l = prop(inl, e.length), *wd = prop(inl, e.width);
    // Without properties an end has no arrowhead and medium size, which is entry 1 of the sizes.
    int32_t tv = t != nullptr ? t->value.i : 0, lv = l != nullptr ? l->value.i : 1, wv = wd != nullptr ? wd->value.i : 1;
    // The old attributes are cleared first, so nothing from before stays beside the three written
    // here. Values outside the tables become "none" and "sm".
    if (!NodeMngr_nodeClearAttributes(n) || !setAttr(n, "type", tv >= 0 && tv <= 5 ? types[tv] : "none") ||
        !setAttr(n, "w", wv >= 0 && wv <= 2 ? sizes[wv] : "sm") || !setAttr(n, "len", lv >= 0 && lv <= 2 ? sizes[lv] : "sm"))
      err = Ppml_Err_MissingElement;
  }
  return err;
}

/* ---- new pictures ---- */

// The highest N of the source's ".../imageN.ext" parts: 0 when none.
int highestImageNumber(Opc *package, int32_t *highest) {
  *highest = 0;
  // The names arrive as one block, each ended by a zero and the whole by an empty name, hence the
  // step of length + 1. The block is freed here.
  uint16_t *names = nullptr;
  int err = Opc_getAllPartNames(package, &names);
  for (const uint16_t *n = names; err == 0 && n != nullptr && *n != 0; n += ustrlen(n) + 1) {
    for (const uint16_t *s = n; *s != 0; s++) {
      // The comparison stops at the first unit that differs, so it does not read past the zero
      // that ends a name.
      if (!(s[0] == 'i' && s[1] == 'm' && s[2] == 'a' && s[3] == 'g' && s[4] == 'e')) continue;
      const uint16_t *d = s + 5;
      int64_t v = 0;
      int digits = 0;
      for (; *d >= '0' && *d <= '9'; d++, digits++) {
        v = v * 10 + (*d - '0');
        // A number this large would leave no room for the next one, so it ends the search with an
        // error. "/ppt/media/image12.png" gives 12.
        if (v >= INT32_MAX) {
          err = Ppml_Err_BadData;
          break;
        }
      }
      // A name without a number, or without an extension after it, is
      // passed over.
      if (err == 0 && digits > 0 && *d == '.' && v > *highest) *highest = (int32_t)v;
      break;
    }
  }
  Pal_Mem_free(names);
  return err;
}

// Whether a new picture's media part is a JPEG: only an image decoded from
// one. Any other image (a PNG with its transparency, a GIF, a bitmap) is
// written as a PNG, which keeps its alpha and loses no detail.
bool savedAsJpeg(Image_Handle *image) {
  // The format of the source data decides. When it cannot be had, the format of the image itself
  // is used.
  int format = 0;
  if (Image_getSource(image, nullptr, &format, nullptr) != 0) format = Image_getFormat(image);
  return format == Image_Format_Jpeg;
}

// Writes the media part name from image: JPEG at quality 90, or PNG with
// the image's alpha.
int writeMediaPart(Pptx_SlideWriter *w, Image_Handle *image, const char *name, bool jpeg) {
  Image_ClaimRange range = {0, 0, 0};
  Wasp_Bitmap *bitmap = nullptr, *alpha = nullptr;
  Image_Claim *claim = nullptr;
  int status = 0;
  // Asks for the pixels, and for an alpha plane only when a PNG is written, as JPEG has none.
  int err = Image_claim(image, Pixel_bestFormat(Pixel_Format_b5g6r5), jpeg ? 0 : Pixel_bestFormat(Pixel_Format_g8),
                        &range, nullptr, 0, nullptr, &bitmap, jpeg ? nullptr : &alpha, &status, &claim);
  // A claim that succeeds without a bitmap gives nothing to encode and is turned into an error, so
  // no empty media part is made.
  if (err == 0 && bitmap == nullptr) err = Error_NotFound;
  uint8_t *data = nullptr;
  size_t length = 0;
  if (err == 0)
    err = jpeg ? Jpeg_fromBitmap(bitmap, &data, &length, 90) : PngCreate_waspBitmapToPngMem(bitmap, alpha, &data, &length, nullptr);
  // Released only after encoding, since the bitmaps belong to the claim, and released on failure
  // too.
  if (claim != nullptr) Image_release(image, claim);
  uint16_t *wide = err == 0 ? ustrdupchar(name) : nullptr;
  if (err == 0 && wide == nullptr) err = Error_OutOfMemory;
  Opc_Part *part = nullptr;
  if (err == 0) err = Opc_Part_create(w->target, wide, &part);
  // Written in blocks of at most 4096 bytes, the last one being shorter.
  for (size_t at = 0; err == 0 && at < length; at += 4096)
    err = Opc_Part_write(part, data + at, length - at < 4096 ? length - at : 4096);
  if (part != nullptr) {
    // An opened part is closed even after a failed write. An error on closing is reported only
    // when there was none before.
    int closed = Opc_Part_close(part);
    if (err == 0) err = closed;
  }
  // An override applies to this one part name, so the package's default types for the extension
  // need not fit.
  if (err == 0) err = Opc_addContentTypeAsUtf8(w->target, Opc_ContentType_Override, jpeg ? "image/jpeg" : "image/png", name);
  Pal_Mem_free(wide);
  Pal_Mem_free(data);
  return err;
}

// The destination slide's relationships, made at the first new picture
// from a copy of the source slide's.
int newRelationships(Pptx_SlideWriter *w) {
  // May be called before each new relationship; only the first call does any work.
  if (w->newRels != nullptr) return 0;
  char src[64], dst[64], rels[64];
  snprintf(src, sizeof src, "/ppt/slides/slide%d.xml", (int)w->srcSlide);
  snprintf(dst, sizeof dst, "/ppt/slides/slide%d.xml", (int)w->dstSlide);
  snprintf(rels, sizeof rels, "/ppt/slides/_rels/slide%d.xml.rels", (int)w->dstSlide);
  uint16_t *wsrc = ustrdupchar(src), *wdst = ustrdupchar(dst), *wrels = ustrdupchar(rels);
  int err = wsrc == nullptr || wdst == nullptr || wrels == nullptr ? Error_OutOfMemory : 0;
  Opc_Rels *from = nullptr;
  if (err == 0) {
    err = Opc_Rels_open(w->source, wsrc, &from);
    // A slide without a relationships part is no error: the new one then starts empty.
    if (err == Opc_Error_NotFound) err = 0;
  }
  if (err == 0) err = Opc_Rels_create(w->target, wdst, &w->newRels);
  // Every relationship is copied with its old id, because the elements kept from the source still
  // refer to those ids. New ones are added afterwards and get ids of their own.
  for (Opc_Rel *r = nullptr; err == 0 && from != nullptr;) {
    err = Opc_Rels_readRel(from, &r);
    if (err != 0 || r == nullptr) break;
    err = Opc_Rels_addRelWithId(w->newRels, Opc_Rel_getId(r), Opc_Rel_getTarget(r), Opc_Rel_getType(r), Opc_Rel_getMode(r),
                                nullptr, nullptr);
  }
  Opc_Rels_discard(from);
  // Tells the caller that this part has been written. The list owns the name once it is added, so
  // the pointer is cleared before the frees below.
  if (err == 0) err = Ppml_List_pushBack(w->written, wrels);
  if (err == 0) wrels = nullptr;
  Pal_Mem_free(wsrc);
  Pal_Mem_free(wdst);
  Pal_Mem_free(wrels);
  return err;
}

// A new image relationship of the destination slide to target, named by
// the blip's r:embed.
int addImageRel(Pptx_SlideWriter *w, NodeMngr_Node *blip, const char *target) {
  // The relationships must exist first, as the id that goes into r:embed comes from adding to
  // them.
  int err = newRelationships(w);
  uint16_t *wtarget = err == 0 ? ustrdupchar(target) : nullptr, *wtype = err == 0 ? ustrdupchar(ImageRelType) : nullptr;
  if (err == 0 && (wtarget == nullptr || wtype == nullptr)) err = Error_OutOfMemory;
  Opc_Rel *rel = nullptr;
  // Mode 0 makes the target a part inside the package, unlike the external one of a link.
  if (err == 0) err = Opc_Rels_addRel(w->newRels, wtarget, wtype, 0, nullptr, &rel);
  char *id = err == 0 ? Ustring_dupUnicodeToLatin1(Opc_Rel_getId(rel)) : nullptr;
  if (err == 0 && id == nullptr) err = Error_OutOfMemory;
  if (err == 0 && !setAttr(blip, "r:embed", id)) err = Ppml_Err_MissingElement;
  Pal_Mem_free(id);
  Pal_Mem_free(wtarget);
  Pal_Mem_free(wtype);
  return err;
}

// The run's link as a:hlinkClick in rPr, with a new external hyperlink
// relationship of the destination slide to its target; nothing for a run
// without a link.
int writeRunLink(Pptx_SlideWriter *w, NodeMngr_Node *rPr, Edr_Obj run) {
  // The walk reads the tree as it stands, as it does the run's text.
  const Edr_GroupOptional *o = Edr_getObjectType(run) == Edr_ObjectType_Group ? Edr_getGroupData(run)->optional : nullptr;
  if (o == nullptr || o->hyperlink == nullptr) return 0;
  // The target is written in full, with all parts of the Url. Both strings are made before the
  // relationships, and a failure of either skips the rest.
  uint16_t *target = Url_toString(o->hyperlink, Url_All), *type = ustrdupchar(HyperlinkRelType);
  int err = target == nullptr || type == nullptr ? Error_OutOfMemory : newRelationships(w);
  Opc_Rel *rel = nullptr;
  if (err == 0) err = Opc_Rels_addRel(w->newRels, target, type, Opc_Rel_External, nullptr, &rel);
  char *id = err == 0 ? Ustring_dupUnicodeToLatin1(Opc_Rel_getId(rel)) : nullptr;
  if (err == 0 && id == nullptr) err = Error_OutOfMemory;
  const char *attrs[] = {"r:id", id, nullptr};
  // attrs holds a null id after a failure, but it is used only when err is 0.
  if (err == 0 && make(w, rPr, NodeMngr_LastChild, A("hlinkClick"), attrs) == nullptr) err = Ppml_Err_MissingElement;
  Pal_Mem_free(id);
  Pal_Mem_free(target);
  Pal_Mem_free(type);
  return err;
}

// The part of the source package an image was read from (a "pack:" Url
// into the package the document came from, naming a part the source
// holds), as a new string; null for any other image. 0 or out of memory.
int sourcePartOf(Pptx_SlideWriter *w, Image_Handle *image, uint16_t **part) {
  *part = nullptr;
  // The scheme, the package Url and the source Url are compared in turn, and a mismatch is no
  // error: part just stays null and the image is written anew. Everything obtained here is
  // released at the end.
  Url *url = Image_getUrl(image), *package = nullptr, *source = nullptr;
  char *scheme = nullptr;
  uint16_t *path = nullptr;
  int err = url != nullptr && !Url_extractSegmentStr(url, Url_Scheme, &scheme) ? Error_OutOfMemory : 0;
  if (err == 0 && scheme != nullptr && strcmp(scheme, "pack") == 0 && PackUri_getAuthorityAsUrl(url, &package) == 0 &&
      Edr_getSourceUrl(w->doc, &source) == 0 && source != nullptr &&
      Url_cmp(package, source, Url_Scheme | Url_Authority | Url_Path) == 0) {
    if (!Url_extractSegment(url, Url_Path, &path)) err = Error_OutOfMemory;
    // Only a part the source still holds: it is copied into the target.
    Opc_Part *held = nullptr;
    // Opened only to learn whether it exists, and closed again at once.
    if (err == 0 && path != nullptr && path[0] == '/' && Opc_Part_open(w->source, path, &held) == 0) {
      Opc_Part_close(held);
      *part = path;
      path = nullptr;
    }
  }
  Pal_Mem_free(scheme);
  Pal_Mem_free(path);
  Url_destroy(package);
  Url_destroy(source);
  Url_destroy(url);
  return err;
}

int processNewImage(Pptx_SlideWriter *w, Edr_Obj object, NodeMngr_Node *element) {
  Edr_StyleRule *inl = nullptr;
  int err = heldRule(w->doc, object, 2, &inl);
  const Edr_Style_Property *pib = prop(inl, Edr_StyleP_Drawing_pib);
  // The property counts pictures from 1, with 0 for none, while the drawing's list counts from 0.
  int32_t n = pib != nullptr && pib->valueCode == Edr_StyleV__Number ? pib->value.i : 0;
  if (err != 0 || n <= 0) return err;
  Image_Handle *image = nullptr;
  Edr_Drawing_getBlip(w->doc, (uint32_t)(n - 1), &image, nullptr, nullptr);
  // With no image to be had, the picture is written without r:embed and the save goes on.
  if (image == nullptr) return 0;
  NodeMngr_Node *blip = childOf(childOf(element, P("blipFill")), A("blip"));
  if (blip == nullptr) return Ppml_Err_MissingElement;
  // An image the deck already holds keeps its own part, as it was read.
  uint16_t *part = nullptr;
  if ((err = sourcePartOf(w, image, &part)) != 0) return err;
  if (part != nullptr) {
    int32_t length = (int32_t)ustrlen(part);
    // "/ppt/media/image3.png" becomes "../media/image3.png", relative to the slide. A part
    // elsewhere keeps its absolute name.
    bool ppt = length > 5 && part[0] == '/' && part[1] == 'p' && part[2] == 'p' && part[3] == 't' && part[4] == '/';
    char *name = utf8Of(ppt ? part + 5 : part, ppt ? length - 5 : length);
    Pal_Mem_free(part);
    if (name == nullptr) return Error_OutOfMemory;
    // Slides sit in /ppt/slides/: a part under /ppt is reached from "..".
    size_t size = strlen(name) + 4;
    // The 4 extra bytes hold "../" and the terminating zero.
    char *target = (char *)Pal_Mem_malloc(size);
    if (target != nullptr) snprintf(target, size, "%s%s", ppt ? "../" : "", name);
    Pal_Mem_free(name);
    if (target == nullptr) return Error_OutOfMemory;
    err = addImageRel(w, blip, target);
    Pal_Mem_free(target);
    return err;
  }
  int32_t number = 0;
  bool jpeg = false;
  // An image counts as already written when it is the same handle or compares equal. Its number
  // and format are taken over, since together they form the part name.
  for (int i = 0; w->newImages != nullptr && i < ArrayListStruct_size(w->newImages) && number == 0; i++) {
    Pptx_NewImage *e = nullptr;
    ArrayListStruct_getPtr(w->newImages, i, (void **)&e);
    if (e != nullptr && (e->image == image || Image_compare(e->image, image))) number = e->number, jpeg = e->jpeg != 0;
  }
  bool fresh = number == 0;
  if (fresh) {
    jpeg = savedAsJpeg(image);
    // The source is searched only once, for the first new picture. New numbers start above its
    // highest, so a new part cannot replace one that is copied from the source.
    int32_t last = w->mediaCounter;
    if (last == 0) err = highestImageNumber(w->source, &last);
    // Keeps last + 1 within 32 bits.
    if (err == 0 && last >= INT32_MAX - 1) err = Ppml_Err_BadData;
    number = last + 1;
  }
  char name[64], target[64];
  const char *extension = jpeg ? "jpeg" : "png";
  snprintf(name, sizeof name, "/ppt/media/image%d.%s", (int)number, extension);
  snprintf(target, sizeof target, "../media/image%d.%s", (int)number, extension);
  if (err == 0 && fresh) err = writeMediaPart(w, image, name, jpeg);
  if (err == 0 && fresh) {
    Pptx_NewImage *e = nullptr;
    if (w->newImages == nullptr) err = Ppml_Err_BadData;
    // The image is recorded, and the counter moved on, only after its part has been written. A
    // failed write thus leaves no entry that names a missing part.
    if (err == 0) err = ArrayListStruct_allocate(w->newImages, (void **)&e);
    if (err == 0) {
      e->image = image;
      e->number = number;
      e->jpeg = jpeg ? 1 : 0;
      w->mediaCounter = number;
    }
  }
  if (err == 0) err = addImageRel(w, blip, target);
  return err;
}

/* ---- templates ---- */

int newShapeId(Pptx_SlideWriter *w, char text[24]) {
  // Ids must be unique on a slide, so each new shape gets one above the highest read from the
  // source. The limit keeps them within a positive 32-bit number.
  if (w->maxShapeId >= INT32_MAX - 1) return Ppml_Err_BadData;
  snprintf(text, 24, "%lld", (long long)++w->maxShapeId);
  return 0;
}

// Builds a complete p:pic with the children in schema order: names, picture fill, shape
// properties. Position and size are placeholders of 0 and one inch, which processExtent replaces,
// and a:blip has no picture until processNewImage adds r:embed.
NodeMngr_Node *pictureTemplate(Pptx_SlideWriter *w, NodeMngr_Node *parent, int *err) {
  char id[24];
  if ((*err = newShapeId(w, id)) != 0) return nullptr;
  NodeMngr_Node *pic = make(w, parent, NodeMngr_LastChild, P("pic"));
  NodeMngr_Node *nv = pic != nullptr ? make(w, pic, NodeMngr_LastChild, P("nvPicPr")) : nullptr;
  const char *cNvPr[] = {"id", id, "name", "Image", nullptr};
  const char *noAspect[] = {"noChangeAspect", "1", nullptr};
  const char *blipAttrs[] = {"cstate", "none", nullptr};
  const char *off[] = {"x", "0", "y", "0", nullptr}, *ext[] = {"cx", "914400", "cy", "914400", nullptr};
  const char *rect[] = {"prst", "rect", nullptr};
  NodeMngr_Node *cNvPicPr = nv != nullptr && make(w, nv, NodeMngr_LastChild, P("cNvPr"), cNvPr) != nullptr
                                ? make(w, nv, NodeMngr_LastChild, P("cNvPicPr"))
                                : nullptr;
  // Each step depends on the one before, so the first failure makes all later ones fall through to
  // the single error return.
  bool ok = cNvPicPr != nullptr && make(w, cNvPicPr, NodeMngr_LastChild, A("picLocks"), noAspect) != nullptr &&
            make(w, nv, NodeMngr_LastChild, P("nvPr")) != nullptr;
  NodeMngr_Node *fill = ok ? make(w, pic, NodeMngr_LastChild, P("blipFill")) : nullptr;
  NodeMngr_Node *stretch = fill != nullptr && make(w, fill, NodeMngr_LastChild, A("blip"), blipAttrs) != nullptr
                               ? make(w, fill, NodeMngr_LastChild, A("stretch"))
                               : nullptr;
  ok = stretch != nullptr && make(w, stretch, NodeMngr_LastChild, A("fillRect")) != nullptr;
  NodeMngr_Node *spPr = ok ? make(w, pic, NodeMngr_LastChild, P("spPr")) : nullptr;
  NodeMngr_Node *xfrm = spPr != nullptr ? make(w, spPr, NodeMngr_LastChild, A("xfrm")) : nullptr;
  ok = xfrm != nullptr && make(w, xfrm, NodeMngr_LastChild, A("off"), off) != nullptr &&
       make(w, xfrm, NodeMngr_LastChild, A("ext"), ext) != nullptr;
  NodeMngr_Node *geom = ok ? make(w, spPr, NodeMngr_LastChild, A("prstGeom"), rect) : nullptr;
  if (geom == nullptr || make(w, geom, NodeMngr_LastChild, A("avLst")) == nullptr) {
    *err = Ppml_Err_MissingElement;
    return nullptr;
  }
  return pic;
}

// Builds a rectangle with fill, line, arrow ends and, when the object has text, a body. It
// contains the elements that later steps expect to find: processLineEndings needs a:headEnd and
// a:tailEnd, and the dash needs the line's fill.
NodeMngr_Node *shapeTemplate(Pptx_SlideWriter *w, NodeMngr_Node *parent, int kind, Edr_Obj object, int *err) {
  char id[24];
  if ((*err = newShapeId(w, id)) != 0) return nullptr;
  // A new shape with text: the last text body decides whether it fits.
  bool text = false, autofit = true;
  for (Edr_Obj c = Edr_getFirstObjectInGroup(object); c != nullptr; c = Edr_getNextObjectInGroup(c)) {
    if (!isTextContainer(w, c)) continue;
    text = true;
    Edr_StyleRule *rule = nullptr;
    if (heldRule(w->doc, c, 2, &rule) == 0) {
      const Edr_Style_Property *p = prop(rule, Edr_StyleP_Drawing_anchorText);
      // An anchor value of 1 in the text container gives a body that is centred and does not wrap;
      // in any other case the shape grows with its text.
      autofit = !(p != nullptr && p->value.i == 1);
    }
  }
  const char *cNvPr[] = {"id", id, "name", "Rectangle 5", nullptr};
  const char *locks[] = {"noChangeArrowheads", "1", nullptr};
  const char *bw[] = {"bwMode", "auto", nullptr};
  const char *off[] = {"x", "0", "y", "0", nullptr}, *ext[] = {"cx", "914400", "cy", "914400", nullptr};
  const char *rect[] = {"prst", "rect", nullptr}, *accent[] = {"val", "accent1", nullptr}, *tx1[] = {"val", "tx1", nullptr};
  const char *lnW[] = {"w", "9525", nullptr}, *miter[] = {"lim", "800000", nullptr};
  NodeMngr_Node *sp = make(w, parent, NodeMngr_LastChild, P(KindNames[kind]));
  NodeMngr_Node *nv = sp != nullptr ? make(w, sp, NodeMngr_LastChild, P("nvSpPr")) : nullptr;
  NodeMngr_Node *cNvSpPr = nv != nullptr && make(w, nv, NodeMngr_LastChild, P("cNvPr"), cNvPr) != nullptr
                               ? make(w, nv, NodeMngr_LastChild, P("cNvSpPr"))
                               : nullptr;
  bool ok = cNvSpPr != nullptr && make(w, cNvSpPr, NodeMngr_LastChild, A("spLocks"), locks) != nullptr &&
            make(w, nv, NodeMngr_LastChild, P("nvPr")) != nullptr;
  NodeMngr_Node *spPr = ok ? make(w, sp, NodeMngr_LastChild, P("spPr"), bw) : nullptr;
  NodeMngr_Node *xfrm = spPr != nullptr ? make(w, spPr, NodeMngr_LastChild, A("xfrm")) : nullptr;
  ok = xfrm != nullptr && make(w, xfrm, NodeMngr_LastChild, A("off"), off) != nullptr &&
       make(w, xfrm, NodeMngr_LastChild, A("ext"), ext) != nullptr;
  NodeMngr_Node *geom = ok ? make(w, spPr, NodeMngr_LastChild, A("prstGeom"), rect) : nullptr;
  ok = geom != nullptr && make(w, geom, NodeMngr_LastChild, A("avLst")) != nullptr;
  NodeMngr_Node *fill = ok ? make(w, spPr, NodeMngr_LastChild, A("solidFill")) : nullptr;
  ok = fill != nullptr && make(w, fill, NodeMngr_LastChild, A("schemeClr"), accent) != nullptr;
  NodeMngr_Node *ln = ok ? make(w, spPr, NodeMngr_LastChild, A("ln"), lnW) : nullptr;
  NodeMngr_Node *lnFill = ln != nullptr ? make(w, ln, NodeMngr_LastChild, A("solidFill")) : nullptr;
  ok = lnFill != nullptr && make(w, lnFill, NodeMngr_LastChild, A("schemeClr"), tx1) != nullptr &&
       make(w, ln, NodeMngr_LastChild, A("miter"), miter) != nullptr && make(w, ln, NodeMngr_LastChild, A("headEnd")) != nullptr &&
       make(w, ln, NodeMngr_LastChild, A("tailEnd")) != nullptr && make(w, spPr, NodeMngr_LastChild, A("effectLst")) != nullptr;
  // The paragraph made here is only a placeholder: processText removes it and writes the object's
  // own paragraphs.
  if (ok && text) {
    NodeMngr_Node *body = make(w, sp, NodeMngr_LastChild, P("txBody"));
    const char *noWrap[] = {"wrap", "none", "anchor", "ctr", nullptr};
    NodeMngr_Node *bodyPr = body != nullptr ? make(w, body, NodeMngr_LastChild, A("bodyPr"), autofit ? nullptr : noWrap) : nullptr;
    const char *lang[] = {"lang", "en-US", nullptr};
    NodeMngr_Node *p = bodyPr != nullptr && (!autofit || make(w, bodyPr, NodeMngr_LastChild, A("spAutoFit")) != nullptr) &&
                               make(w, body, NodeMngr_LastChild, A("lstStyle")) != nullptr
                           ? make(w, body, NodeMngr_LastChild, A("p"))
                           : nullptr;
    ok = p != nullptr && make(w, p, NodeMngr_LastChild, A("endParaRPr"), lang) != nullptr;
  }
  if (!ok) {
    *err = Ppml_Err_MissingElement;
    return nullptr;
  }
  // The preset geometry named by the object's type, when it is one.
  char *name = nullptr;
  // An object whose type is no known shape name keeps the rectangle. The lookup goes through the
  // index to get the name in its standard spelling.
  int32_t type = Edr_getGroupData(object)->type;
  if (kind == Kind_Sp && type != 0 && Edr_Dict_getCharString(w->doc, type, &name) == 0 && name != nullptr &&
      Escher_Metadata_shapeValidateType(name) == 0) {
    // The file's names are the preset names with a lower-case first letter.
    char preset[64];
    snprintf(preset, sizeof preset, "%s", Escher_Metadata_shapeName(Escher_Metadata_shapeIndex(name)));
    if (preset[0] >= 'A' && preset[0] <= 'Z') preset[0] = (char)(preset[0] - 'A' + 'a');
    if (!setAttr(geom, "prst", preset)) *err = Ppml_Err_MissingElement;
  }
  Pal_Mem_free(name);
  // On failure the half-made element stays in the tree. That does no harm because the error ends
  // the save of the slide before anything is printed.
  return *err == 0 ? sp : nullptr;
}

/* ---- slots ---- */

// The shape element a Fallback of an mc:AlternateContent holds, or null.
NodeMngr_Node *fallbackShape(const NodeMngr_Node *alternate) {
  // Only the first Fallback counts, and in it the first shape. The other choices are not looked
  // at.
  const NodeMngr_Node *fallback = nullptr;
  for (int i = 0; i < alternate->childCount && fallback == nullptr; i++)
    if (alternate->children[i]->tagId == MC("Fallback")) fallback = alternate->children[i];
  for (int i = 0; fallback != nullptr && i < fallback->childCount; i++)
    if (elementKind(fallback->children[i]) > Kind_SpTree) return fallback->children[i];
  return nullptr;
}

// Fills slots (when given) with the shape elements below container in
// document order; an mc:AlternateContent is one slot. The count, or -1.
int collectSlots(const NodeMngr_Node *container, Slot *slots, int at, int depth) {
  // Run twice by writeTree: with null slots to count, then to fill an array of that size. It
  // starts at 1 because slot 0 is the tree. A shape, a group of two pictures and another shape
  // take 1, 2, 3, 4 and 5, and the result is 6, the size needed.
  if (depth > MaxDepth) return -1;
  for (int i = 0; i < container->childCount; i++) {
    NodeMngr_Node *c = container->children[i], *shape = c, *fallback = nullptr;
    if (c->tagId == MC("AlternateContent")) {
      shape = fallback = fallbackShape(c);
      // Without a shape in its fallback the element takes no slot and no number.
      if (shape == nullptr) continue;
    } else if (elementKind(c) <= Kind_SpTree) {
      continue;
    }
    if (slots != nullptr) slots[at] = {c, fallback};
    at++;
    // A group's slot comes before those of its children, as in assignIndexesShape. For an
    // mc:AlternateContent it is the fallback's group that is entered.
    if (elementKind(shape) == Kind_GrpSp && (at = collectSlots(shape, slots, at, depth + 1)) < 0) return -1;
  }
  return at;
}

// Takes the shape elements (and mc:AlternateContent) out of a container.
bool detachShapes(NodeMngr_Node *container) {
  // Goes backwards because each removal moves later children forward. The container keeps its
  // properties and extension list. Shapes are put back by writeObject in the object's order; those
  // that no object claims stay out, which is how a deleted shape disappears.
  for (int i = container->childCount - 1; i >= 0; i--) {
    NodeMngr_Node *c = container->children[i];
    if ((elementKind(c) > Kind_SpTree || c->tagId == MC("AlternateContent")) && !detach(c)) return false;
  }
  return true;
}

// Forgets the slots of elements inside n (kept whole).
void consumeSlots(Pptx_SlideWriter *w, const NodeMngr_Node *n) {
  // Called after an element has been put back whole, so that no object can later pull out a part
  // of it.
  for (int i = 0; i < w->shapeCount; i++)
    if (w->slots[i].node != nullptr && NodeMngr_isAncestorNode(w->slots[i].node, n)) w->slots[i].node = nullptr;
}

/* ---- the walk ---- */

// A container's p:extLst goes after the shapes put back into it.
int extensionsLast(NodeMngr_Node *container) {
  NodeMngr_Node *ext = childOf(container, P("extLst"));
  // An extension list that is already last is not moved, so the container is not marked as changed
  // for it.
  if (ext == nullptr || container->children[container->childCount - 1] == ext) return 0;
  return appendTo(container, ext) ? 0 : Ppml_Err_MissingElement;
}

int writeObject(Pptx_SlideWriter *w, Edr_Obj object, NodeMngr_Node *parent, int depth);

// Finds, reuses or makes the object's element under parent; *element null
// when the object gives none; *descend when its children are to be written.
int processShape(Pptx_SlideWriter *w, Edr_Obj object, int kind, bool isNew, NodeMngr_Node *parent, int depth,
                 NodeMngr_Node **element, bool *descend) {
  *element = nullptr;
  *descend = isContainer(kind);
  // -1 marks both as unread. An object without a usable index goes on with an empty slot and is
  // written from a template.
  int64_t slide = -1, index = -1;
  const uint16_t *where = isNew ? nullptr : Edr_Internal_getW3CProperty(object, KEY("SaveShapeIndex"));
  Slot slot = {nullptr, nullptr};
  // The index is believed only when it names this slide and a slot that is still free. A copy
  // pasted from another slide, or a duplicate of a shape already written, fails one of these tests
  // and becomes a new shape. Index 0 is the tree and cannot be claimed.
  if (where != nullptr && parseIndex(where, &slide, &index) && slide == w->srcSlide && index > 0 && index < w->shapeCount &&
      w->slots[index].node != nullptr) {
    slot = w->slots[index];
    // Claimed before anything else is done, so that a second object with the same index finds the
    // slot empty.
    w->slots[index].node = nullptr;
  }
  uint64_t sig[Sig_Count];
  int err = signature(w->doc, object, kind, sig);
  if (err != 0) return err;
  bool changed[Sig_Count];
  // A stored signature describes the element it was taken from, so without a slot it is ignored
  // and all parts count as changed.
  changedParts(w->ctx, slot.node != nullptr ? Edr_Internal_getW3CProperty(object, KEY("SaveShapeSig")) : nullptr, sig, changed);
  NodeMngr_Node *e = nullptr;
  bool any = false;
  for (bool c : changed) any = any || c;
  // Containers are excluded because a change inside a group does not show in the group's own
  // signature; its children have to be visited.
  if (slot.node != nullptr && slot.fallback != nullptr && !any && !isContainer(kind)) {
    // An unchanged shape read from an mc:AlternateContent keeps all of it.
    if (!appendTo(parent, slot.node)) return Ppml_Err_MissingElement;
    consumeSlots(w, slot.node);
    *element = slot.node;
    *descend = false;
    return 0;
  }
  if (slot.node != nullptr) {
    // Edited, a shape read from an mc:AlternateContent is written as its
    // fallback alone (the other choices would show the old shape).
    e = slot.fallback != nullptr ? slot.fallback : slot.node;
    // Even an unchanged element is moved, because the order of the objects is the stacking order
    // in the file. A container is emptied as well, so that its children can be put back in their
    // order.
    if (!appendTo(parent, e) || (isContainer(kind) && !detachShapes(e))) return Ppml_Err_MissingElement;
  } else {
    // Also reached by an object that has a tag but no free slot, so the flag is set here and not
    // taken from the caller alone.
    isNew = true;
    e = kind == Kind_Pic ? pictureTemplate(w, parent, &err) : shapeTemplate(w, parent, kind, object, &err);
    if (err != 0) return err;
    if (e == nullptr) return Ppml_Err_MissingElement;
    // The template holds placeholder values only, so every part has to be written over.
    for (bool &c : changed) c = true;
  }
  *element = e;
  if (changed[Sig_Geometry]) err = processExtent(w, object, e, kind, depth);
  if (err == 0 && changed[Sig_Text] && kind == Kind_Sp) err = processText(w, object, e);
  // A frame made from the template holds no table to pair the cells with.
  if (err == 0 && changed[Sig_Text] && kind == Kind_GraphicFrame && !isNew) err = processTableText(w, object, e);
  // A connector keeps its line (and any fill) in its spPr as a shape does.
  if (err == 0 && (changed[Sig_Fill] || changed[Sig_Line]) && (kind == Kind_Sp || kind == Kind_CxnSp))
    err = processFillAndLine(w, object, e, changed[Sig_Fill], changed[Sig_Line]);
  // Needs the a:ln of the template and runs after the line itself has been written.
  if (err == 0 && isNew && kind == Kind_Sp) err = processLineEndings(w, object, e);
  if (err == 0 && isNew && kind == Kind_Pic) err = processNewImage(w, object, e);
  return err;
}

// Writes one object and, for a group, its children below the element just made. Objects are
// visited in document order and elements are appended, so the order in the file follows from the
// walk.
int writeObject(Pptx_SlideWriter *w, Edr_Obj object, NodeMngr_Node *parent, int depth) {
  if (depth > MaxDepth) return Ppml_Err_BadData;
  int kind = getSaveShapeTag(object);
  bool isNew = false;
  if (kind == Kind_None) {
    if ((kind = newShapeKind(object)) == Kind_None) return 0;
    isNew = true;
  }
  // Returning here also leaves out everything below such an object.
  if (kind < 0 || kind == Kind_SpTree) return 0; // other elements, or a second tree
  NodeMngr_Node *element = nullptr;
  bool descend = false;
  int err = processShape(w, object, kind, isNew, parent, depth, &element, &descend);
  for (Edr_Obj c = descend ? Edr_getFirstObjectInGroup(object) : nullptr; c != nullptr && err == 0; c = Edr_getNextObjectInGroup(c))
    err = writeObject(w, c, element, depth + 1);
  // The children were appended behind the container's extension list, so it has to be moved to the
  // end once they are all written.
  if (err == 0 && descend) err = extensionsLast(element);
  return err;
}

int64_t highestShapeId(const XmlParser *parse) {
  int64_t highest = 0;
  OoxmlTagId cNvPr = P("cNvPr");
  for (const NodeMngr_Node *n = parse->manager.first; n != nullptr; n = n->next) {
    if (n->tagId != cNvPr) continue;
    const char *id = NodeMngr_findXmlAttrValue("id", n);
    int64_t v = 0;
    // Reads at most 11 digits, which cannot overflow 64 bits; a result too large for an id is
    // refused later by newShapeId.
    for (int digits = 0; id != nullptr && *id >= '0' && *id <= '9' && digits < 11; id++, digits++) v = v * 10 + (*id - '0');
    if (v > highest) highest = v;
  }
  return highest;
}

// Turns the type names into dictionary ids once per slide, so that the walk compares numbers. A
// name that no object of the document uses may be missing, and 0 then stands for it.
void lookUpTypes(Pptx_SlideWriter *w) {
  static const char *const text[4] = {"TxBody", "TxTitle", "TxOther", "DefaultText"};
  for (int i = 0; i < 4; i++)
    if (Edr_Dict_findCharString(w->doc, text[i], &w->textTypes[i]) != 0) w->textTypes[i] = 0;
  for (int i = 0; i < 9; i++) {
    char name[24];
    snprintf(name, sizeof name, "TxLevel-%d", i + 1);
    if (Edr_Dict_findCharString(w->doc, name, &w->levelTypes[i]) != 0) w->levelTypes[i] = 0;
  }
}

// The slide object's shape-tree object: among the children of its first
// child, the first tagged "spTree".
Edr_Obj shapeTreeObject(Edr_Obj slide) {
  Edr_Obj layer = Edr_getFirstObjectInGroup(slide);
  for (Edr_Obj c = layer != nullptr ? Edr_getFirstObjectInGroup(layer) : nullptr; c != nullptr; c = Edr_getNextObjectInGroup(c))
    if (getSaveShapeTag(c) == Kind_SpTree) return c;
  return nullptr;
}

int writeTree(Pptx_SlideWriter *w, Edr_Obj slideObject) {
  NodeMngr_Node *root = w->parse.manager.first;
  NodeMngr_Node *tree = childOf(childOf(root, P("cSld")), P("spTree"));
  if (tree == nullptr) return 0; // nothing to rebuild: printed as read
  Edr_Obj treeObject = shapeTreeObject(slideObject);
  // The slide part has a tree but the document has none. Going on would write a slide without
  // shapes, so this is an error.
  if (treeObject == nullptr) return Ppml_Err_MissingElement;
  // Counts from 1 to make room for the tree in slot 0, so count is at least 1 even for an empty
  // slide.
  int count = collectSlots(tree, nullptr, 1, 0);
  if (count < 0) return Ppml_Err_BadData;
  w->slots = (Slot *)Pal_Mem_calloc((size_t)count, sizeof(Slot));
  if (w->slots == nullptr) return Error_OutOfMemory;
  w->shapeCount = count;
  w->slots[0] = {tree, nullptr};
  collectSlots(tree, w->slots, 1, 0);
  // Must come after the slots are collected, as they are found through the tree, and before any
  // object is written, as elements are appended to the emptied tree.
  if (!detachShapes(tree)) return Ppml_Err_MissingElement;
  w->maxShapeId = highestShapeId(&w->parse);
  lookUpTypes(w);
  int err = 0;
  // Shapes directly in the tree have depth 1, which processExtent takes as the sign to use the
  // client anchor.
  for (Edr_Obj c = Edr_getFirstObjectInGroup(treeObject); c != nullptr && err == 0; c = Edr_getNextObjectInGroup(c))
    err = writeObject(w, c, tree, 1);
  if (err == 0) err = extensionsLast(tree);
  // The tree's own geometry and text are left as read.
  return err;
}

} // namespace

/* ---- public ---- */

int Pptx_Save_Slide_Test_forceRewrite(Kelda_Context *ctx, int force) {
  // Makes the rewrite of text and geometry happen even for unchanged shapes of this engine; force
  // 0 ends it.
  Ppml_Seams *seams = Ppml_makeSeams(ctx);
  if (seams == nullptr) return Error_OutOfMemory;
  seams->forceRewrite = force;
  return 0;
}

// Called with the tag of the element an object was made from. An element that is neither a cell
// nor one of the kinds is tagged "other", which keeps it from being taken for a new shape later.
int Pptx_Save_Slide_setSaveShapeTag(Edr *doc, Edr_Obj object, OoxmlTagId tag) {
  if (doc == nullptr || object == nullptr) return Error_MissingArgument;
  const char *name = tag == A("tc") ? "tc" : "other";
  for (int k = 0; k < Kind_Count; k++)
    if (tag == P(KindNames[k])) name = KindNames[k];
  return setW3C8(doc, object, KEY("SaveShapeTag"), name);
}

int Pptx_Save_Slide_assignIndexes(Edr *doc, Edr_Obj root) {
  if (doc == nullptr || root == nullptr) return Error_MissingArgument;
  int32_t slideType = 0;
  // A document without the type has no slides to number.
  if (Edr_Dict_findCharString(doc, "Slide", &slideType) != 0 || slideType == 0) return 0;
  Marks marks = {nullptr, 0, 0};
  int err = 0;
  // Collecting and setting are separate steps: the walk needs the document to hold still under the
  // read lock, and the properties are set only after the lock is released. The marks carry the
  // results and the references from one to the other.
  Edr_readLockDocument(doc);
  for (Edr_Obj s = Edr_getFirstObjectInGroup(root); s != nullptr && err == 0; s = Edr_getNextObjectInGroup(s)) {
    if (Edr_getObjectType(s) != Edr_ObjectType_Group || Edr_getGroupData(s)->type != slideType) continue;
    void *data = nullptr;
    // A slide without its private data has no known part number, so its shapes could not be
    // matched and are passed over.
    if (Edr_Internal_Obj_getPrivData(doc, s, &data) != 0 || data == nullptr) continue;
    int32_t part = ((const PpmlSldData *)data)->sldPartNum;
    // Starts again for each slide, because the index is only meaningful together with the part
    // number.
    int counter = 0;
    Edr_Obj layer = Edr_getFirstObjectInGroup(s);
    for (Edr_Obj c = layer != nullptr ? Edr_getFirstObjectInGroup(layer) : nullptr; c != nullptr && err == 0;
         c = Edr_getNextObjectInGroup(c))
      err = assignIndexesShape(doc, &marks, c, part, &counter, 0);
  }
  Edr_readUnlockDocument(doc);
  // Runs through all marks even after an error, since each one holds a reference that has to be
  // released.
  for (int i = 0; i < marks.count; i++) {
    Mark *m = &marks.items[i];
    if (err == 0 && m->tag != nullptr) err = setW3C8(doc, m->object, KEY("SaveShapeTag"), m->tag);
    if (err == 0 && m->index[0] != 0) err = setW3C8(doc, m->object, KEY("SaveShapeIndex"), m->index);
    if (err == 0 && m->sig[0] != 0) err = setW3C8(doc, m->object, KEY("SaveShapeSig"), m->sig);
    Edr_Obj_releaseHandle(doc, m->object);
  }
  Pal_Mem_free(marks.items);
  return err;
}

int Pptx_Save_Slide_process(Ooxml_Context *ooxml, Opc *target, const uint16_t *src, const uint16_t *dst,
                            Edr_Obj slideObject, int32_t srcPartNum, int32_t dstPartNum, Ppml_List **written,
                            int32_t *mediaCounter, ArrayListStruct *newImages) {
  if (ooxml == nullptr || target == nullptr || src == nullptr || dst == nullptr || slideObject == nullptr ||
      written == nullptr || mediaCounter == nullptr)
    return Error_MissingArgument;
  // Zeroed, which is what lets the clean-up at the end run after a failure at any point.
  Pptx_SlideWriter *w = (Pptx_SlideWriter *)Pal_Mem_calloc(1, sizeof(Pptx_SlideWriter));
  if (w == nullptr) return Error_OutOfMemory;
  w->ctx = ooxml->context;
  w->doc = ooxml->document;
  w->ooxml = ooxml;
  w->srcSlide = srcPartNum;
  w->dstSlide = dstPartNum;
  w->source = ooxml->package;
  w->target = target;
  w->written = written;
  w->mediaCounter = *mediaCounter;
  w->newImages = newImages;
  int err = Ppml_Save_Xml_parsePart(src, ooxml, &w->parse);
  if (err == 0) err = writeTree(w, slideObject);
  // The image counter goes back to the caller only when the tree was written, and the
  // relationships are closed before the slide itself is printed.
  if (err == 0) {
    *mediaCounter = w->mediaCounter;
    if (w->newRels != nullptr) {
      err = Opc_Rels_close(w->newRels);
      // Cleared so that the discard below does not touch relationships that are already closed.
      w->newRels = nullptr;
    }
  }
  // Prints with the prefixes the parser found in the source, so that rebuilt elements match those
  // copied from its bytes.
  if (err == 0) err = Ppml_Save_Xml_print(src, dst, w->parse.manager.first, target, ooxml, w->parse.prefixes);
  uint16_t *name = err == 0 ? ustrdup(dst) : nullptr;
  if (err == 0 && name == nullptr) err = Error_OutOfMemory;
  // The list owns the name on success; on failure it is freed here.
  if (err == 0 && (err = Ppml_List_pushBack(written, name)) != 0) Pal_Mem_free(name);
  // Reached with open relationships only after an error, when they must not be completed.
  Opc_Rels_discard(w->newRels);
  Pal_Mem_free(w->slots);
  XmlParser_destroyXMLParserData(&w->parse);
  Pal_Mem_free(w);
  return err;
}
