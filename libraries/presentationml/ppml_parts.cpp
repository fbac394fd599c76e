// The part readers of the DOM-based presentation reader and the previews of
// embedded objects; see ppml_dom.h.
#include <string.h>

#include "libraries/drawingml/drawingml_vml.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/ooxml/opc.h"
#include "libraries/ooxml/opc_rels.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/presentationml/agent/ooxml_agent.h"
#include "libraries/presentationml/ppml_dom.h"
#include "libraries/presentationml/pptx.h"
#include "libraries/presentationml/pptx_edit.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Streams package parts through Expat handlers into node trees and, for slides, layouts and
// masters, into lists of completed drawing contexts. Ppml_PartsMain_parse picks the opener for a
// kind; the opener resets the part's record, parses into it and reads what it needs from the tree.
// The part's relationships then name the next part, so a slide comes before its layout, a layout
// before its master and the presentation before a master that borrows its theme. The handlers
// share one PpmlPartData, whose parser.error keeps the first failure and stops later handlers.
// Previews of embedded objects run separately, over a VmlParse.
const char RelPrefix[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// The position is the kind: entry k stands for the Ppml_Kind value k + 1, so this order must
// follow that enum. The slide type at index 2 gives Ppml_Kind_Slide, 3.
const char *const ContentTypes[6] = {
    "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml",
    "application/vnd.openxmlformats-officedocument.presentationml.slideshow.main+xml",
    "application/vnd.openxmlformats-officedocument.presentationml.slide+xml",
    "application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml",
    "application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml",
    "application/vnd.openxmlformats-officedocument.theme+xml"};

struct Tags {
  OoxmlTagId grpSp, sp, cxnSp, graphicFrame, pic, bg, clrMap, clrMapOvr, sldSz, sldIdLst, sldId, choice;
};

// The table is built on the first call and shared from then on. Its initialisers are positional
// and must keep the order of the fields in Tags.
const Tags &tags() {
  static const Tags t = {Drml_P("grpSp"), Drml_P("sp"),       Drml_P("cxnSp"),    Drml_P("graphicFrame"),
                         Drml_P("pic"),   Drml_P("bg"),       Drml_P("clrMap"),   Drml_P("clrMapOvr"),
                         Drml_P("sldSz"), Drml_P("sldIdLst"), Drml_P("sldId"),
                         Drml_tag(Ooxml_Slot_MarkupCompatibility, "Choice")};
  return t;
}

// Groups are left out because collectStart tracks them by a nesting count of their own; a
// background is handled just like a shape.
bool isShapeTag(OoxmlTagId id) {
  const Tags &t = tags();
  return id == t.sp || id == t.cxnSp || id == t.graphicFrame || id == t.pic || id == t.bg;
}

// Where a relationship id, resolved with the prefixes in force at its
// element, is kept on a p:sldId node.
const char RelIdAttribute[] = "Kelda:relId";

// Null comes back for null text as well as for a failed allocation. The callers here rule out null
// text first, so they can read null as out of memory.
char *dup8(const char *text) {
  if (text == nullptr) return nullptr;
  size_t n = strlen(text) + 1;
  char *c = (char *)Pal_Mem_malloc(n);
  if (c != nullptr) memcpy(c, text, n);
  return c;
}

// Part names are kept as 8-bit text. A unit of 0x80 or above becomes '?', one for one, so the
// length stays the same but such a name cannot be turned back.
char *narrow(const uint16_t *text) {
  if (text == nullptr) return nullptr;
  size_t n = ustrlen(text);
  char *c = (char *)Pal_Mem_malloc(n + 1);
  if (c == nullptr) return nullptr;
  for (size_t i = 0; i < n; i++) c[i] = text[i] < 0x80 ? (char)text[i] : '?';
  c[n] = 0;
  return c;
}

// The first error wins: later failures are mostly its consequences, and the code already set is
// the one the opener returns.
void fail(PpmlPartData *d, int code) {
  if (d->parser.error == 0) d->parser.error = code;
}

// Ownership of the context passes to the record on success only; after a failure the caller still
// has to destroy it. Capacity runs 16, 32, 64 and so on, and a failed realloc leaves the old array
// in place for the record's clean-up.
int appendEntry(PpmlPartData *d, NodeMngr_Node *node, Drawingml_AutoShape *context) {
  if (d->entryCount == d->entryCapacity) {
    int capacity = d->entryCapacity == 0 ? 16 : d->entryCapacity * 2;
    PpmlShapeEntry *grown = (PpmlShapeEntry *)Pal_Mem_realloc(d->entries, (size_t)capacity * sizeof *grown);
    if (grown == nullptr) return Error_OutOfMemory;
    d->entries = grown;
    d->entryCapacity = capacity;
  }
  d->entries[d->entryCount].node = node;
  d->entries[d->entryCount].context = context;
  d->entryCount++;
  return 0;
}

// The page is preferred as the place to draw into; without one the document's translation data
// serves, and without a document there is no target.
Edr_Obj targetOf(PpmlPartData *d) {
  if (d->page != nullptr) return d->page;
  return d->ooxml != nullptr ? (Edr_Obj)d->ooxml->translationData : nullptr;
}

// The creator reports plain success or failure, so a failure of whatever cause leaves here as "not
// well-formed".
int newContext(PpmlPartData *d, Drawingml_AutoShape **out) {
  if (!Drawingml_AutoShape_createContext(out, d->ooxml, d->parser.prefixes, d, targetOf(d), nullptr))
    return Ppml_Err_NotWellFormed;
  return 0;
}

// The node the builder made for the element that just started, when its
// tag is a wanted one.
NodeMngr_Node *collectedSince(PpmlPartData *d, uint32_t before) {
  // With 4 nodes collected before and 5 now, items[4] is the new one; equal counts mean that this
  // element added nothing.
  return d->parser.collected.count > before ? (NodeMngr_Node *)d->parser.collected.items[d->parser.collected.count - 1]
                                            : nullptr;
}

void XMLCALL plainStart(void *user, const char *name, const char **attributes) {
  PpmlPartData *d = (PpmlPartData *)user;
  if (d->parser.error != 0) return;
  XmlParser_parserElementStart(&d->parser, name, attributes);
  // While the builder is skipping, its current node is not the one for this element, so nothing
  // may be attached to it.
  if (d->parser.error != 0 || d->parser.skipDepth > 0) return;
  NodeMngr_Node *node = d->parser.manager.current;
  if (node == nullptr || node->tagId != tags().sldId) return;
  // The relationship id may be written under any prefix bound to the
  // relationships namespace; the last such attribute counts.
  const char *rel = nullptr;
  // Attributes arrive as name and value pairs ending in null. For id="256" r:id="rId2" the first
  // name has no colon and is passed over; the second counts if r is bound to the relationships
  // namespace. This must happen now, while the prefixes of the element are in force.
  for (const char **a = attributes; a != nullptr && a[0] != nullptr; a += 2) {
    const char *colon = strrchr(a[0], ':');
    if (colon != nullptr && strcmp(colon + 1, "id") == 0 &&
        Ooxml_getNsId(a[0], d->parser.prefixes) == Ooxml_Slot_DocumentRelationships)
      rel = a[1];
  }
  // Clearing first means that a value found here comes from the loop above. An entry with no
  // relationship id is left without the attribute, which Ppml_Presentation_openPart reports as bad
  // data.
  NodeMngr_nodeRemoveAttribute(node, RelIdAttribute);
  if (rel != nullptr && !NodeMngr_nodeAddAttribute(node, RelIdAttribute, rel)) fail(d, Error_OutOfMemory);
}

void XMLCALL plainEnd(void *user, const char *) {
  PpmlPartData *d = (PpmlPartData *)user;
  if (d->parser.error == 0) XmlParser_parserElementEnd(&d->parser);
}

void XMLCALL plainCharacters(void *user, const char *text, int length) {
  PpmlPartData *d = (PpmlPartData *)user;
  if (d->parser.error == 0) XmlParser_parserCharacterDataHandler(&d->parser, text, length);
}

// Each element goes to the tree builder first and then to the drawing context that is open, if
// there is one. An open group takes precedence: shapes and groups inside it are fed to its context
// and get no entry of their own.
void XMLCALL collectStart(void *user, const char *name, const char **attributes) {
  PpmlPartData *d = (PpmlPartData *)user;
  if (d->parser.error != 0) return;
  // Skipped elements are counted too, because collectEnd lowers the depth for them as well and
  // compares it with the depths stored here.
  d->depth++;
  if (d->skipDepth > 0) return;
  // An alternative is left for its fallback, as the direct reader does.
  if (Ooxml_getTagId(name, d->parser.prefixes, d->parser.names) == tags().choice) {
    // The stored depth finds the matching end. A choice opened at depth 7 stores 7, its content
    // runs at 8 and deeper, and the end met at 7 resumes collecting. Neither the builder nor a
    // context sees anything in between.
    d->skipDepth = d->depth;
    return;
  }
  uint32_t before = d->parser.collected.count;
  XmlParser_parserElementStart(&d->parser, name, attributes);
  if (d->parser.error != 0) return;
  NodeMngr_Node *node = collectedSince(d, before);
  int err = 0;
  if (node != nullptr && node->tagId == tags().grpSp) {
    // The outermost group creates the context; a nested one raises the count and is recorded
    // inside it.
    if (d->groupDepth == 0) {
      err = newContext(d, &d->group);
      d->groupNode = node;
    }
    // The count rises even when newContext failed, so that the clean-up at the end of this
    // function picks the group and not the shape.
    d->groupDepth++;
    if (err == 0) err = Drawingml_AutoShape_addStartElement(d->group, name, attributes);
  } else if (d->groupDepth > 0) {
    err = Drawingml_AutoShape_addStartElement(d->group, name, attributes);
  } else {
    NodeMngr_Node *made = d->parser.skipDepth == 0 ? d->parser.manager.current : nullptr;
    // The last colour map seen outside groups is kept. The pointer refers into the tree and is
    // void once the record is destroyed.
    if (made != nullptr && (made->tagId == tags().clrMap || made->tagId == tags().clrMapOvr)) d->colourMap = made;
    if (node != nullptr && isShapeTag(node->tagId)) {
      // A shape element nested in a shape (the picture of an embedded
      // object) takes the place of the one around it, which is not drawn.
      Drawingml_AutoShape_destroyContext(&d->shape);
      err = newContext(d, &d->shape);
      // The shape's end is recognised by this depth. If a frame opened at 4 holds a picture at 9,
      // 9 replaces 4: the picture is stored at its own end, and what follows inside the frame
      // finds no open context.
      d->shapeDepth = d->depth;
      d->shapeNode = node;
    }
    // This feeds the shape's own start as well as its descendants, so the context sees a complete
    // element. Content outside shapes goes to the tree alone.
    if (err == 0 && d->shape != nullptr) err = Drawingml_AutoShape_addStartElement(d->shape, name, attributes);
  }
  if (err != 0) {
    Drawingml_AutoShape_destroyContext(d->groupDepth > 0 ? &d->group : &d->shape);
    fail(d, err);
  }
}

void XMLCALL collectEnd(void *user, const char *name) {
  PpmlPartData *d = (PpmlPartData *)user;
  if (d->parser.error != 0) return;
  // The value before the decrement is the depth at which the ending element was opened, the one
  // collectStart compared and stored.
  int depth = d->depth--;
  if (d->skipDepth > 0) {
    if (depth == d->skipDepth) d->skipDepth = 0;
    return;
  }
  // The skip state and the tag are taken before the builder handles the end, since that call may
  // change both the skip depth and the prefixes. An element the builder skipped gets the unknown
  // tag; its start raised no group count, so its end must not lower one.
  bool inTree = d->parser.skipDepth == 0;
  OoxmlTagId id = inTree ? Ooxml_getTagId(name, d->parser.prefixes, d->parser.names) : Ooxml_TagId_Unknown;
  XmlParser_parserElementEnd(&d->parser);
  if (d->parser.error != 0) return;
  int err = 0;
  if (d->groupDepth > 0) {
    err = Drawingml_AutoShape_addEndElement(d->group);
    // The order of the tests matters: the count drops for a group's end and for nothing else. Two
    // nested groups take it 1, 2, 1, 0, and the context is completed at 0.
    if (err == 0 && id == tags().grpSp && --d->groupDepth == 0) {
      if (!Drawingml_AutoShape_setDataComplete(d->group)) err = Ppml_Err_NotWellFormed;
      if (err == 0) err = appendEntry(d, d->groupNode, d->group);
      // The entry owns the context now. Leaving the pointer set would destroy it twice and would
      // make Ppml_PartsUtil_processXmlDoc take the part for one cut short.
      if (err == 0) d->group = nullptr, d->groupNode = nullptr;
    }
    if (err != 0) Drawingml_AutoShape_destroyContext(&d->group);
  } else if (d->shape != nullptr) {
    err = Drawingml_AutoShape_addEndElement(d->shape);
    // Ends of inner elements have a greater depth and are merely passed on; the end at the stored
    // depth completes the shape and stores it.
    if (err == 0 && depth == d->shapeDepth) {
      if (!Drawingml_AutoShape_setDataComplete(d->shape)) err = Ppml_Err_NotWellFormed;
      if (err == 0) err = appendEntry(d, d->shapeNode, d->shape);
      if (err == 0) d->shape = nullptr, d->shapeNode = nullptr;
    }
    if (err != 0) Drawingml_AutoShape_destroyContext(&d->shape);
  }
  if (err != 0) fail(d, err);
}

// Expat may deliver one run of text in several pieces, and they are passed on as they come. If a
// context fails here it stays in the record until Ppml_PartsUtil_destroyParserData releases it.
void XMLCALL collectCharacters(void *user, const char *text, int length) {
  PpmlPartData *d = (PpmlPartData *)user;
  if (d->parser.error != 0 || d->skipDepth > 0) return;
  XmlParser_parserCharacterDataHandler(&d->parser, text, length);
  int err = 0;
  if (d->groupDepth > 0) err = Drawingml_AutoShape_addCharacterData(d->group, text, length);
  else if (d->shape != nullptr) err = Drawingml_AutoShape_addCharacterData(d->shape, text, length);
  if (err != 0) fail(d, err);
}

// Expat handlers return nothing, so the parse loop is given this function to learn of an error
// they recorded.
int chunkCheck(void *user) { return ((PpmlPartData *)user)->parser.error; }

// Sets up a record for a part: the builder over the document's tables,
// the wanted tags, the name.
int prepare(PpmlContext *ctx, PpmlPartData *d, const uint16_t *partName, bool presentation) {
  // This drops what the record held from an earlier part, which lets one record serve slide after
  // slide. It also clears contentKind, so callers must set the kind after this call.
  Ppml_PartsUtil_destroyParserData(d);
  XmlParser_createParserData(&d->parser, ctx->ooxml->names);
  const Tags &t = tags();
  // The first two tags belong to the presentation and the other six to shape parts. The loop takes
  // indexes 0 and 1 or 2 to 7, so a new tag must go on the right side of that split.
  const OoxmlTagId wanted[] = {t.sldSz, t.sldIdLst, t.grpSp, t.sp, t.cxnSp, t.graphicFrame, t.pic, t.bg};
  for (size_t i = presentation ? 0 : 2; i < (presentation ? 2 : sizeof wanted / sizeof wanted[0]); i++)
    if (!AutoArray_add(&d->parser.tagsOfInterest, wanted[i])) return Error_OutOfMemory;
  d->partName = narrow(partName);
  return d->partName == nullptr ? Error_OutOfMemory : 0;
}

// Copies the first relationship of type (suffix of the namespace) of part
// into *name; none leaves it as it was.
int followRel(PpmlContext *ctx, const char *part, const char *type, char **name) {
  OpcUtil_Cache cache;
  memset(&cache, 0, sizeof cache);
  int err = OpcUtil_initialiseContext(ctx->ooxml, part, &cache);
  // A part with no relationships is no error; the caller sees it by the name being unchanged.
  if (err == Opc_Error_NotFound) {
    OpcUtil_releaseOpcContextData(&cache);
    return 0;
  }
  char full[160];
  size_t n = strlen(RelPrefix), m = strlen(type);
  // One byte must remain for the terminator, hence >=. The prefix has 68 characters, so
  // "slideLayout" makes 79 and fits easily.
  if (n + m >= sizeof full) err = Error_BadArgument;
  else {
    memcpy(full, RelPrefix, n);
    memcpy(full + n, type, m + 1);
  }
  if (err == 0) err = OpcUtil_getRelsByType(full, &cache);
  if (err == 0 && cache.count > 0 && cache.selection[0].target != nullptr) {
    // The target is copied because the cache is released below. The old name is freed after the
    // copy has succeeded, so running out of memory leaves *name valid.
    char *copy = dup8(cache.selection[0].target);
    if (copy == nullptr) err = Error_OutOfMemory;
    else {
      Pal_Mem_free(*name);
      *name = copy;
    }
  }
  OpcUtil_releaseOpcContextData(&cache);
  return err;
}

// The comparison is exact, and a missing root or attribute counts as "no". A part without
// showMasterSp therefore shows the master's shapes.
bool rootSays(NodeMngr_Node *root, const char *name, const char *value) {
  const char *v = root != nullptr ? NodeMngr_findXmlAttrValue(name, root) : nullptr;
  return v != nullptr && strcmp(v, value) == 0;
}

// showMasterSp reads as the direct reader reads booleans: "0" and "false"
// hide.
int showFlag(NodeMngr_Node *root) { return !(rootSays(root, "showMasterSp", "0") || rootSays(root, "showMasterSp", "false")); }

// The steps depend on their order: preparing clears the kind, so the content type is looked up
// after it, and the host fields must be in place before parsing because newContext draws on them.
int openShapePart(PpmlContext *ctx, PpmlPartData *d, const uint16_t *partName) {
  if (ctx == nullptr || ctx->ooxml == nullptr || ctx->ooxml->package == nullptr || partName == nullptr ||
      partName[0] == 0)
    return Presentationml_Err_MissingArgument;
  int err = prepare(ctx, d, partName, false);
  if (err != 0) return err;
  uint16_t *type = nullptr;
  err = Opc_getContentType(ctx->ooxml->package, partName, &type);
  if (err != 0) return err;
  // An unrecognised type gives 0 and the part is still read by the collecting handlers, as the two
  // presentation kinds alone use the plain ones.
  d->contentKind = Ppml_PartsUtil_getContentType(type);
  Pal_Mem_free(type);
  Ppml_PartsUtil_setAutoShapeParserData(ctx, d);
  return Ppml_PartsUtil_processXmlDoc(d, partName, ctx->ooxml->package);
}

/* ---- embedded-object previews ---- */

struct VmlParse {
  Vml_Info *vml;
  // Ppml_OLE_OD_processOleObject owns this table, gives it to the VML reader as well and frees it
  // at the end.
  char **prefixes;
  const Ooxml_NameTable *names;
  int error;
  int depth;                     // elements open
  Ooxml_XmlnsScopes xmlnsScopes; // the declarations below the root, each until its element ends
};

void XMLCALL vmlStart(void *user, const char *name, const char **attributes) {
  VmlParse *p = (VmlParse *)user;
  if (p->error != 0) return;
  p->depth++;
  // Declarations come before the tag lookup because an element may use a prefix that it declares
  // itself, as in a v:shape carrying xmlns:v.
  if (!Ooxml_XmlnsScopes_declare(&p->xmlnsScopes, p->depth, p->prefixes, attributes)) {
    p->error = Error_OutOfMemory;
    return;
  }
  p->error = Vml_startElement(p->vml, Ooxml_getTagId(name, p->prefixes, p->names), name, attributes);
}

void XMLCALL vmlEnd(void *user, const char *) {
  VmlParse *p = (VmlParse *)user;
  if (p->error != 0) return;
  p->error = Vml_endElement(p->vml);
  // Leaving uses the depth the start declared with, so it precedes the decrement. It also follows
  // the reader's end call, which thus runs with the element's prefixes still bound.
  Ooxml_XmlnsScopes_leave(&p->xmlnsScopes, p->depth, p->prefixes);
  if (p->depth > 0) p->depth--;
}

void XMLCALL vmlCharacters(void *user, const char *text, int length) {
  VmlParse *p = (VmlParse *)user;
  if (p->error == 0) p->error = Vml_characterData(p->vml, text, length);
}

int vmlCheck(void *user) { return ((VmlParse *)user)->error; }

} // namespace

// The match is on the whole string and is case-sensitive. Both strings must end together, so a
// known type followed by a parameter yields 0.
int Ppml_PartsUtil_getContentType(const uint16_t *contentType) {
  if (contentType == nullptr) return 0;
  for (int k = 0; k < 6; k++) {
    const char *c = ContentTypes[k];
    size_t i = 0;
    while (c[i] != 0 && contentType[i] == (uint16_t)(unsigned char)c[i]) i++;
    if (c[i] == 0 && contentType[i] == 0) return k + 1;
  }
  return 0;
}

// These pointers are borrowed: the record never frees them, and they outlive its reset so that it
// can be used for the next part.
void Ppml_PartsUtil_setAutoShapeParserData(PpmlContext *ctx, PpmlPartData *partData) {
  if (ctx == nullptr || partData == nullptr) return;
  partData->ooxml = ctx->ooxml;
  partData->sheet = ctx->sheet;
  partData->page = ctx->page;
}

void Ppml_PartsUtil_destroyParserData(PpmlPartData *d) {
  if (d == nullptr) return;
  // A shape or group still open after a failed parse is released here, beside the completed ones.
  // Contexts go before the parser data because they were created with its prefix table.
  Drawingml_AutoShape_destroyContext(&d->shape);
  Drawingml_AutoShape_destroyContext(&d->group);
  for (int i = 0; i < d->entryCount; i++) Drawingml_AutoShape_destroyContext(&d->entries[i].context);
  Pal_Mem_free(d->entries);
  XmlParser_destroyXMLParserData(&d->parser);
  Pal_Mem_free(d->partName);
  Ooxml_Context *ooxml = d->ooxml;
  Edr_StyleSheet *sheet = d->sheet;
  Edr_Obj page = d->page;
  memset(d, 0, sizeof *d);
  d->ooxml = ooxml, d->sheet = sheet, d->page = page;
}

int Ppml_PartsUtil_processXmlDoc(PpmlPartData *d, const uint16_t *partName, Opc *package) {
  if (d == nullptr || partName == nullptr || package == nullptr) return Presentationml_Err_MissingArgument;
  XML_Parser parser = nullptr;
  int err = Ooxml_Parser_create(d, nullptr, &parser);
  if (err != 0) return err;
  // The kind selects the handlers, so it has to be set before this call.
  if (d->contentKind == Ppml_Kind_Presentation || d->contentKind == Ppml_Kind_Slideshow) {
    XML_SetElementHandler(parser, plainStart, plainEnd);
    XML_SetCharacterDataHandler(parser, plainCharacters);
  } else {
    XML_SetElementHandler(parser, collectStart, collectEnd);
    XML_SetCharacterDataHandler(parser, collectCharacters);
  }
  err = Ooxml_Parser_parse(package, parser, partName, chunkCheck);
  Ooxml_Parser_destroy(parser);
  // An error recorded by a handler is the cause and outranks the parser's own result, which may
  // merely say that parsing stopped.
  if (d->parser.error != 0) return d->parser.error;
  if (err == Ooxml_Error_Parse) return Ppml_Err_NotWellFormed;
  // A part that ends inside a shape is cut short.
  if (err == 0 && (d->shape != nullptr || d->group != nullptr)) err = Ppml_Err_NotWellFormed;
  return err;
}

int Ppml_Presentation_openPart(PpmlContext *ctx, const uint16_t *partName) {
  if (ctx == nullptr || ctx->ooxml == nullptr || ctx->ooxml->package == nullptr || partName == nullptr ||
      partName[0] == 0)
    return Presentationml_Err_MissingArgument;
  PpmlPartData *d = &ctx->presentation;
  // The kind set by Ppml_PartsMain_parse is saved here because prepare clears it. Anything but a
  // slideshow then becomes a presentation, which ensures the plain handlers.
  int kind = d->contentKind;
  int err = prepare(ctx, d, partName, true);
  if (err != 0) return err;
  d->contentKind = kind == Ppml_Kind_Slideshow ? kind : Ppml_Kind_Presentation;
  err = Ppml_PartsUtil_processXmlDoc(d, partName, ctx->ooxml->package);
  if (err != 0) return err;
  // The default slide is 10 by 7.5 inches at 914400 EMU to the inch. A size element without cx
  // changes neither value; one with cx alone keeps the default height.
  ctx->slideWidth = 9144000, ctx->slideHeight = 6858000;
  // Nothing collected means neither a slide size nor a slide list was found. An empty slide list
  // beside a size is accepted further down.
  if (d->parser.collected.count == 0) return Ppml_Err_BadData;
  for (uint32_t i = 0; i < d->parser.collected.count && err == 0; i++) {
    NodeMngr_Node *n = (NodeMngr_Node *)d->parser.collected.items[i];
    if (n->tagId == tags().sldSz) {
      const char *cx = NodeMngr_findXmlAttrValue("cx", n), *cy = NodeMngr_findXmlAttrValue("cy", n);
      if (cx != nullptr) {
        ctx->slideWidth = Pal_atoi64(cx);
        if (cy != nullptr) ctx->slideHeight = Pal_atoi64(cy);
      }
      continue;
    }
    if (n->childCount <= 0) continue;
    // References are appended to those already held, so Ppml_Presentation_destroyData has to run
    // before a presentation is read again, or its slides would be listed twice.
    PpmlSlideRef *grown =
        (PpmlSlideRef *)Pal_Mem_realloc(ctx->slides, (size_t)(ctx->slideCount + n->childCount) * sizeof *grown);
    if (grown == nullptr) return Error_OutOfMemory;
    ctx->slides = grown;
    for (int k = 0; k < n->childCount && err == 0; k++) {
      NodeMngr_Node *c = n->children[k];
      const char *id = NodeMngr_findXmlAttrValue("id", c), *rel = NodeMngr_findXmlAttrValue(RelIdAttribute, c);
      if (c->attributeCount == 0 || id == nullptr || rel == nullptr) {
        err = Ppml_Err_BadData;
        break;
      }
      PpmlSlideRef *r = &ctx->slides[ctx->slideCount];
      r->id = dup8(id), r->relId = dup8(rel);
      // The entry is counted before its copies are checked, so that a half-filled one is still
      // freed by Ppml_Presentation_destroyData.
      ctx->slideCount++;
      if (r->id == nullptr || r->relId == nullptr) err = Error_OutOfMemory;
    }
  }
  if (err == 0 && d->parser.manager.first == nullptr) err = Ppml_Err_BadData;
  return err;
}

int Ppml_Slide_openPart(PpmlContext *ctx, const uint16_t *partName) {
  int err = openShapePart(ctx, &ctx->slide, partName);
  if (err != 0) return err;
  NodeMngr_Node *root = ctx->slide.parser.manager.first;
  if (root == nullptr) return Ppml_Err_BadData;
  ctx->slideShowMasterSp = showFlag(root);
  return 0;
}

int Ppml_SlideLayout_openPart(PpmlContext *ctx, const uint16_t *partName) {
  int err = openShapePart(ctx, &ctx->layout, partName);
  if (err != 0) return err;
  // The count rises once the part has parsed, so failed reads do not show in it.
  ctx->layoutReads++;
  NodeMngr_Node *root = ctx->layout.parser.manager.first;
  if (root == nullptr) return Ppml_Err_BadData;
  // A layout without a type shows the master's shapes whatever it says.
  ctx->layoutShowMasterSp = NodeMngr_findXmlAttrValue("type", root) == nullptr ? 1 : showFlag(root);
  return 0;
}

int Ppml_SlideMaster_openPart(PpmlContext *ctx, const uint16_t *partName) {
  int err = openShapePart(ctx, &ctx->master, partName);
  if (err == 0) ctx->masterReads++;
  return err;
}

void Ppml_Presentation_destroyData(PpmlContext *ctx) {
  if (ctx == nullptr) return;
  for (int i = 0; i < ctx->slideCount; i++) {
    Pal_Mem_free(ctx->slides[i].id);
    Pal_Mem_free(ctx->slides[i].relId);
  }
  Pal_Mem_free(ctx->slides);
  ctx->slides = nullptr;
  ctx->slideCount = 0;
  Ppml_PartsUtil_destroyParserData(&ctx->presentation);
}

void Ppml_Slide_destroyData(PpmlContext *ctx) {
  if (ctx == nullptr) return;
  Pal_Mem_free(ctx->layoutName);
  ctx->layoutName = nullptr;
  // Showing the master's shapes is the state between slides, until the next slide's root has been
  // read.
  ctx->slideShowMasterSp = 1;
  Ppml_PartsUtil_destroyParserData(&ctx->slide);
}

void Ppml_SlideLayout_destroyData(PpmlContext *ctx) {
  if (ctx == nullptr) return;
  Pal_Mem_free(ctx->masterName);
  ctx->masterName = nullptr;
  ctx->layoutShowMasterSp = 1;
  Ppml_PartsUtil_destroyParserData(&ctx->layout);
}

// This frees the name of the theme part; the theme itself and themePart stay in the context, so
// they can outlast the master.
void Ppml_SlideMaster_destroyData(PpmlContext *ctx) {
  if (ctx == nullptr) return;
  Pal_Mem_free(ctx->themeName);
  ctx->themeName = nullptr;
  Ppml_PartsUtil_destroyParserData(&ctx->master);
}

int Ppml_PartsMain_parse(PpmlContext *ctx, const char *partName, int kind) {
  if (ctx == nullptr || partName == nullptr || partName[0] == 0) return Presentationml_Err_MissingArgument;
  // Kinds outside 1 to 5, the theme among them, are accepted and do nothing.
  if (kind < Ppml_Kind_Presentation || kind > Ppml_Kind_Master) return 0;
  uint16_t *name = ustrdupchar(partName);
  if (name == nullptr) return Error_OutOfMemory;
  int err = 0;
  switch (kind) {
  case Ppml_Kind_Presentation:
  case Ppml_Kind_Slideshow:
    ctx->presentation.contentKind = kind;
    err = Ppml_Presentation_openPart(ctx, name);
    break;
  case Ppml_Kind_Slide:
    err = Ppml_Slide_openPart(ctx, name);
    // followRel keeps the old name when the slide has no layout relationship, so
    // Ppml_Slide_destroyData must run between slides or the previous layout's name would remain.
    // The same holds for a layout and its master name.
    if (err == 0) err = followRel(ctx, partName, "slideLayout", &ctx->layoutName);
    break;
  case Ppml_Kind_Layout:
    err = Ppml_SlideLayout_openPart(ctx, name);
    if (err == 0) err = followRel(ctx, partName, "slideMaster", &ctx->masterName);
    break;
  default:
    err = Ppml_SlideMaster_openPart(ctx, name);
    // The fallback below tests for a null name, so it relies on Ppml_SlideMaster_destroyData
    // having cleared the previous master's theme.
    if (err == 0) err = followRel(ctx, partName, "theme", &ctx->themeName);
    // A master without a theme of its own uses the presentation's.
    if (err == 0 && ctx->themeName == nullptr && ctx->presentation.partName != nullptr)
      err = followRel(ctx, ctx->presentation.partName, "theme", &ctx->themeName);
    break;
  }
  Pal_Mem_free(name);
  return err;
}

// The length reported includes the terminator, and -1 means unresolved; 1 is returned only when
// the target was copied. For "/ppt/media/image1.png", 21 characters, a null buffer or a size of 21
// gives length 22 and result 0, and a buffer of 22 gets the text.
int Ppml_PartsMain_handlerResolveRId(void *data, const char *relationshipId, char *buffer, int size, int *length) {
  PpmlRelsData *r = (PpmlRelsData *)data;
  if (r == nullptr || relationshipId == nullptr || length == nullptr) return 0;
  if (r->ooxml == nullptr || r->part == nullptr || r->part->partName == nullptr) {
    *length = -1;
    return 0;
  }
  OpcUtil_Cache cache;
  memset(&cache, 0, sizeof cache);
  int err = OpcUtil_initialiseContext(r->ooxml, r->part->partName, &cache);
  if (err == 0) err = OpcUtil_getRelByRid(relationshipId, &cache);
  int result = 0;
  if (err != 0 || cache.count == 0 || cache.selection[0].target == nullptr) {
    *length = -1;
  } else {
    const char *target = cache.selection[0].target;
    int n = (int)strlen(target) + 1;
    *length = n;
    if (buffer != nullptr && size >= n) {
      memcpy(buffer, target, (size_t)n);
      result = 1;
    }
  }
  OpcUtil_releaseOpcContextData(&cache);
  return result;
}

int Ppml_Ole_processObject(Ooxml_Context *ooxml, NodeMngr_Node *node, Edr_Obj group, const int32_t *,
                           const uint16_t *vmlPartName) {
  // Other elements and objects without a spid count as success with nothing drawn. The box is not
  // used.
  if (node == nullptr || node->tagId != Drml_P("oleObj")) return 0;
  const char *spid = NodeMngr_findXmlAttrValue("spid", node);
  if (spid == nullptr) return 0;
  return Ppml_OLE_OD_processOleObject(ooxml, group, spid, vmlPartName);
}

int Ppml_OLE_OD_processOleObject(Ooxml_Context *ooxml, Edr_Obj group, const char *spid, const uint16_t *vmlPartName) {
  if (ooxml == nullptr || ooxml->package == nullptr || group == nullptr || spid == nullptr || vmlPartName == nullptr)
    return Presentationml_Err_MissingArgument;
  // The VML part has namespace declarations of its own, so it gets a fresh, empty prefix table,
  // not that of the slide.
  char **prefixes = (char **)Pal_Mem_calloc(Ooxml_Slot_Count, sizeof(char *));
  if (prefixes == nullptr) return Error_OutOfMemory;
  VmlParse p = {nullptr, prefixes, ooxml->names, 0, 0, {}};
  int err = Vml_Info_create(ooxml->context, ooxml->document, prefixes, &p.vml);
  if (err == 0) err = Vml_startObject(p.vml);
  XML_Parser parser = nullptr;
  if (err == 0) err = Ooxml_Parser_create(&p, nullptr, &parser);
  if (err == 0) {
    XML_SetElementHandler(parser, vmlStart, vmlEnd);
    XML_SetCharacterDataHandler(parser, vmlCharacters);
    err = Ooxml_Parser_parse(ooxml->package, parser, vmlPartName, vmlCheck);
    if (p.error != 0) err = p.error;
  }
  Ooxml_Parser_destroy(parser);
  // The scopes are closed while the table still exists; it is cleared and freed at the end, after
  // the VML reader that was given it.
  Ooxml_XmlnsScopes_finalise(&p.xmlnsScopes, prefixes);
  if (err == 0) {
    Opc_Rels *rels = nullptr;
    // A part without readable relationships is still drawn: the shape is emitted with null in
    // their place.
    if (Opc_Rels_open(ooxml->package, vmlPartName, &rels) != 0) rels = nullptr;
    Edr_Obj preview = nullptr;
    // The group is made after the whole part has parsed, so a failed parse leaves no empty group
    // in the document. The handle is released even when emitting fails.
    err = Edr_Primitive_group(ooxml->document, group, Edr_InsertPosition_LastChild, 0, &preview);
    if (err == 0) err = Vml_emitShape(p.vml, preview, ooxml->package, rels, spid);
    if (preview != nullptr) Edr_Obj_releaseHandle(ooxml->document, preview);
    Opc_Rels_discard(rels);
  }
  Vml_Info_destroy(p.vml);
  Ooxml_clearXmlns(prefixes);
  Pal_Mem_free(prefixes);
  // "Not found" from whichever step failed becomes success, so an object without a preview does
  // not stop the slide.
  return err == Opc_Error_NotFound ? 0 : err;
}
