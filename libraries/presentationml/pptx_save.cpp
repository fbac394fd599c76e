// The .pptx save: lists, the part parser, the XML printer and the driver
// that rewrites the presentation part, its relationships, the view
// properties and the slides and copies every other part.
#include "libraries/presentationml/pptx_save.h"
#include "libraries/presentationml/ppml_seams.h"

#include <stdio.h>
#include <string.h>

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/files/file.h"
#include "libraries/files/file_utils.h"
#include "libraries/files/url.h"
#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/ooxml/opc.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/presentationml/pptx_edit.h"
#include "libraries/presentationml/ppml_dom.h"
#include "libraries/presentationml/pptx_save_slide.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/containers/arraylist.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Bounds the buffer readWholePart allocates: 16u << 20 is 16,777,216 bytes. A source part of
// exactly that size is still read, and one byte more gives Ppml_Err_BadData.
const size_t MaxPartBytes = 16u << 20;
// Limits the recursion of dumpNode. The root is depth 0, so a node at depth 1024 is printed and
// one at 1025 fails the print instead of using up the stack.
const int MaxDepth = 1024;
const char SlideRelType[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide";

// Returns the failure armed through Ppml_Save_Test_injectFailure for this place, or 0. Clearing
// injectedWhere before returning makes it fire once, so the next save on the same context runs
// normally. The places asked for here are 1, just before the rename, and 2, at the start of
// Ppml_Save_Xml_print.
int takeInjected(Kelda_Context *ctx, int where) {
  Ppml_Seams *seams = Ppml_seams(ctx);
  if (seams == nullptr || seams->injectedWhere != where) return 0;
  seams->injectedWhere = 0;
  return seams->injectedCode;
}

// Widens byte by byte without decoding UTF-8, so it suits only the ASCII part names built here.
// The loop runs to i == n to carry the terminator over. The caller frees the result.
uint16_t *wide(const char *s) {
  size_t n = strlen(s);
  uint16_t *w = (uint16_t *)Pal_Mem_malloc((n + 1) * sizeof(uint16_t));
  if (w == nullptr) return nullptr;
  for (size_t i = 0; i <= n; i++) w[i] = (uint8_t)s[i];
  return w;
}

char *dup8(const char *s) {
  size_t n = strlen(s) + 1;
  char *d = (char *)Pal_Mem_malloc(n);
  if (d != nullptr) memcpy(d, s, n);
  return d;
}

// The argument order follows Ppml_List_find, which passes the element's data first and the key
// second. The comparison is exact, so part names differing only in case count as different parts.
int partnameCmp(const void *data, const void *key) { return ustrcmp((const uint16_t *)data, (const uint16_t *)key); }

// Adds a copy of name to a list of owned names.
int addName(Ppml_List **list, const uint16_t *name) {
  uint16_t *copy = ustrdup(name);
  if (copy == nullptr) return Error_OutOfMemory;
  int err = Ppml_List_pushBack(list, copy);
  // The list takes the copy only when the push succeeds; until then it belongs to this function.
  if (err != 0) Pal_Mem_free(copy);
  return err;
}

int addName8(Ppml_List **list, const char *name) {
  uint16_t *w = wide(name);
  int err = w == nullptr ? Error_OutOfMemory : addName(list, w);
  Pal_Mem_free(w);
  return err;
}

/* ---- the printer ---- */

struct Printer {
  // Chooses the mode: with a part, put fills buffer and flush writes it out; with nullptr, put
  // grows text instead.
  Opc_Part *part;                // print mode
  char *text;                    // string mode
  size_t length, capacity;
  const unsigned char *source;   // the source part's bytes, print mode only
  size_t sourceSize;
  const Ooxml_Context *ooxml;
  // Indexed by name table slot, like ooxml->names, and borrowed from the parser that read the
  // tree, which must therefore outlive the print.
  char **prefixes;
  unsigned char buffer[4096];
  size_t used;
  // The first error sticks. put and dumpNode do nothing once it is set, so callers can print a
  // whole element and look at err once at the end.
  int err;
};

void flush(Printer *p) {
  if (p->err == 0 && p->used > 0 && p->part != nullptr) p->err = Opc_Part_write(p->part, p->buffer, p->used);
  // The buffer is emptied even after a failed write, since nothing more will be written once err
  // is set.
  p->used = 0;
}

void put(Printer *p, const void *bytes, size_t n) {
  if (p->err != 0 || n == 0) return;
  if (p->part == nullptr) {
    // The extra byte is for the terminator kept after the text. Growing adds 512 bytes of slack so
    // that short tokens don't each reallocate: 10 bytes into an empty printer ask for 0 + 10 + 1 +
    // 512 = 523.
    if (p->length + n + 1 > p->capacity) {
      size_t want = p->length + n + 1 + 512;
      // The result goes to a separate pointer because a failed realloc leaves the old block
      // allocated; p->text must keep it so that the caller can free it.
      char *grown = (char *)Pal_Mem_realloc(p->text, want);
      if (grown == nullptr) {
        p->err = Error_OutOfMemory;
        return;
      }
      p->text = grown;
      p->capacity = want;
    }
    memcpy(p->text + p->length, bytes, n);
    p->length += n;
    p->text[p->length] = 0;
    return;
  }
  const unsigned char *b = (const unsigned char *)bytes;
  while (n > 0 && p->err == 0) {
    // Input larger than the room left is split. With 4,090 bytes used and 10 to add, 6 fill the
    // buffer, it is flushed, and the other 4 start the next one. A partly filled buffer stays
    // until someone calls flush.
    size_t room = sizeof p->buffer - p->used, take = n < room ? n : room;
    memcpy(p->buffer + p->used, b, take);
    p->used += take;
    b += take;
    n -= take;
    if (p->used == sizeof p->buffer) flush(p);
  }
}

void puts8(Printer *p, const char *s) { put(p, s, strlen(s)); }

// Copies runs of plain characters in one go and breaks them only at a character that needs an
// entity: "a&b" is put as "a", "&amp;", "b". The apostrophe needs none because dumpNode quotes
// attribute values with double quotes.
void putEscaped(Printer *p, const char *s) {
  const char *run = s;
  for (; *s != 0; s++) {
    const char *entity = *s == '&' ? "&amp;" : *s == '<' ? "&lt;" : *s == '>' ? "&gt;" : *s == '"' ? "&quot;" : nullptr;
    if (entity == nullptr) continue;
    put(p, run, (size_t)(s - run));
    puts8(p, entity);
    run = s + 1;
  }
  put(p, run, (size_t)(s - run));
}

// "offset-length" in hexadecimal and nothing else.
bool parseSourceRef(const char *value, uint64_t *offset, uint64_t *length) {
  // Reads two numbers in the same loop, offset first. For "1a-20" the first pass gives 26 and
  // steps over the '-', the second gives 32 and must end at the terminator. The outputs are set
  // only when the whole text fits the form.
  uint64_t v[2] = {0, 0};
  for (int k = 0; k < 2; k++) {
    int digits = 0;
    for (;; value++, digits++) {
      char c = *value;
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) break;
      // Fifteen hexadecimal digits are 60 bits, so v[k] cannot overflow; a sixteenth digit refuses
      // the value, leading zeros included.
      if (digits >= 15) return false;
      v[k] = v[k] * 16 + (uint64_t)d;
    }
    if (digits == 0) return false;
    if (k == 0 && *value++ != '-') return false;
  }
  if (*value != 0) return false;
  *offset = v[0];
  *length = v[1];
  return true;
}

// Prints a node from the first of three sources that applies: ready XML held in an attribute, a
// byte range of the source part, or the node's own tag, attributes, text and children. The first
// two stand for the whole element, so the children in the tree are then not visited.
void dumpNode(Printer *p, const NodeMngr_Node *n, int depth) {
  if (p->err != 0) return;
  if (depth > MaxDepth) {
    p->err = Ppml_Err_BadData;
    return;
  }
  const char *raw = NodeMngr_findXmlAttrValue("KeldaXML", n);
  if (raw != nullptr && raw[0] != 0) {
    // Put without escaping, because the value is markup already. An empty value falls through to
    // the other two forms.
    puts8(p, raw);
    return;
  }
  // Only Ppml_Save_Xml_print supplies source bytes. In string mode p->source is nullptr and the
  // reference is not followed.
  const char *ref = p->source != nullptr ? NodeMngr_findXmlAttrValue("Quarel:srcRef", n) : nullptr;
  if (ref != nullptr) {
    uint64_t offset = 0, length = 0;
    // The length is compared with what remains after offset rather than by adding the two, which
    // could wrap. With a size of 100, offset 90 and length 10 pass, and length 11 fails. The order
    // matters: the subtraction is valid only once offset <= sourceSize is known.
    if (!parseSourceRef(ref, &offset, &length) || offset > p->sourceSize || length > p->sourceSize - offset) {
      p->err = Ppml_Err_BadData;
      return;
    }
    put(p, p->source + offset, (size_t)length);
    return;
  }
  // A tag id carries the slot of its name table and, in the low 24 bits, the index of the name in
  // that table. The Unknown test must come first in the condition below, because it keeps a slot
  // from such an id from being used to index names.
  uint32_t slot = Ooxml_TagId_slot(n->tagId), index = n->tagId & 0xFFFFFFu;
  if (n->tagId >= Ooxml_TagId_Unknown || index >= p->ooxml->names[slot].count) {
    p->err = Ppml_Err_BadData;
    return;
  }
  const char *prefix = p->prefixes[slot], *name = p->ooxml->names[slot].names[index];
  puts8(p, "<");
  if (prefix != nullptr && prefix[0] != 0) {
    puts8(p, prefix);
    puts8(p, ":");
  }
  puts8(p, name);
  for (int i = 0; i < n->attributeCount; i++) {
    puts8(p, " ");
    puts8(p, n->attributes[2 * i]);
    puts8(p, "=\"");
    putEscaped(p, n->attributes[2 * i + 1] != nullptr ? n->attributes[2 * i + 1] : "");
    puts8(p, "\"");
  }
  // The text of a node is held in one string and printed ahead of all its children. A node with
  // neither is closed as an empty element.
  bool hasText = n->text != nullptr && n->text[0] != 0;
  if (n->childCount == 0 && !hasText) {
    puts8(p, "/>");
    return;
  }
  puts8(p, ">");
  if (hasText) putEscaped(p, n->text);
  for (int i = 0; i < n->childCount; i++) dumpNode(p, n->children[i], depth + 1);
  puts8(p, "</");
  if (prefix != nullptr && prefix[0] != 0) {
    puts8(p, prefix);
    puts8(p, ":");
  }
  puts8(p, name);
  puts8(p, ">");
}

// The whole of a part of package in a new buffer.
int readWholePart(Opc *package, const uint16_t *name, unsigned char **bytes, size_t *size) {
  *bytes = nullptr;
  *size = 0;
  Opc_Part *part = nullptr;
  int err = Opc_Part_open(package, name, &part);
  if (err != 0) return err;
  size_t want = Opc_Part_getSize(part);
  if (want > MaxPartBytes) err = Ppml_Err_BadData;
  // The extra byte keeps the request above zero for an empty part, so nullptr here means out of
  // memory. The buffer is not terminated; callers must go by the size.
  unsigned char *buffer = err == 0 ? (unsigned char *)Pal_Mem_malloc(want + 1) : nullptr;
  if (err == 0 && buffer == nullptr) err = Error_OutOfMemory;
  size_t got = 0;
  if (err == 0) err = Opc_Part_read(part, buffer, want, &got);
  // A part that delivers fewer bytes than its stated size is refused, since source references are
  // offsets into the complete part.
  if (err == 0 && got != want) err = Ppml_Err_BadData;
  if (Opc_Part_close(part) == Error_OutOfMemory) Error_setIgnoreErrOom();
  if (err != 0) {
    Pal_Mem_free(buffer);
    return err;
  }
  *bytes = buffer;
  *size = got;
  return 0;
}

/* ---- the part parser ---- */

void onStart(void *data, const char *name, const char **attributes) {
  XmlParser_parserElementStart((XmlParser *)data, name, attributes);
}
void onEnd(void *data, const char *) { XmlParser_parserElementEnd((XmlParser *)data); }
void onText(void *data, const char *s, int n) { XmlParser_parserCharacterDataHandler((XmlParser *)data, s, n); }

// Gives nullptr when nothing was parsed into the parser; parse8 turns that into
// Ppml_Err_MissingElement.
NodeMngr_Node *rootOf(XmlParser *parser) { return parser->manager.first; }

// Finds the first direct child with this local name in this slot. The slot keeps apart equal local
// names of different namespaces. A null node gives nullptr, so lookups can be chained, as
// saveViewProps does with outlineViewPr and sldLst.
NodeMngr_Node *child(NodeMngr_Node *node, const char *local, uint32_t slot, const Ooxml_Context *ooxml) {
  if (node == nullptr) return nullptr;
  for (int i = 0; i < node->childCount; i++) {
    NodeMngr_Node *c = node->children[i];
    uint32_t s = Ooxml_TagId_slot(c->tagId), index = c->tagId & 0xFFFFFFu;
    if (s == slot && s < Ooxml_Slot_Count && index < ooxml->names[s].count &&
        strcmp(ooxml->names[s].names[index], local) == 0)
      return c;
  }
  return nullptr;
}

/* ---- the save ---- */

struct SaveSlide {
  Edr_Obj obj;
  // Borrowed from the object's private data. It is only read until commitNumbers, so a save that
  // fails before then leaves it as it was.
  PpmlSldData *record;
  char *sldId;  // this save's numbers, made the record's after success
  char *sldRId;
  // The two numbers are equal for a slide that already had an id. They differ for a new one, where
  // srcPartNum names the slide part it was copied from.
  int32_t partNum, srcPartNum;
  const char *oldRId; // the record's relationship, for a new slide
};

struct Save {
  Kelda_Context *ctx;
  Edr *doc;
  Url *source, *temp;
  File *sourceFile, *targetFile;
  Ooxml_Context *ooxml;
  Opc *target;
  // Both lists own their names. sourceParts holds every part of the source package, and written
  // holds those that copyRest must leave out, either because they were rewritten or because their
  // slide was deleted.
  Ppml_List *sourceParts, *written;
  SaveSlide *slides;
  int slideCount;
  // Nonzero selects Pptx_Save_Slide_process for the slides, zero selects
  // Ppml_Save_Slide_processAs. One save uses a single way for all its slides.
  int direct;
};

void freeSlides(Save *s) {
  for (int i = 0; i < s->slideCount; i++) {
    Pal_Mem_free(s->slides[i].sldId);
    Pal_Mem_free(s->slides[i].sldRId);
  }
  Pal_Mem_free(s->slides);
  s->slides = nullptr;
  s->slideCount = 0;
}

// A number of a part name, id or relationship Id read in 64 bits; values
// from 2^31 - 1 are refused.
int readNumber(const char *text, int skip, int64_t *out) {
  *out = 0;
  // A missing text, or one shorter than skip, counts as 0 and is not an error. Reading stops at
  // the first character that is not a digit: "rId12" with skip 3 gives 12, and "rIdx" gives 0.
  if (text == nullptr || (int)strlen(text) < skip) return 0;
  int64_t v = 0;
  for (const char *c = text + skip; *c >= '0' && *c <= '9'; c++) {
    v = v * 10 + (*c - '0');
    // Tested after each digit, so v never gets further than about ten times 2^31 and stays well
    // inside 64 bits however long the digits run.
    if (v >= INT32_MAX) return Ppml_Err_BadData;
  }
  *out = v;
  return 0;
}

// Walks the root group twice: first to count all objects, which is an upper bound for the table,
// then to fill entries for the slides alone. The entries keep the document's order, which
// writePresentation turns into the order of the slide list.
int collectSlides(Save *s) {
  Edr_Obj root = Edr_getRootGroup(s->doc);
  int count = 0;
  for (Edr_Obj o = Edr_getFirstObjectInGroup(root); o != nullptr; o = Edr_getNextObjectInGroup(o)) count++;
  s->slides = count > 0 ? (SaveSlide *)Pal_Mem_calloc((size_t)count, sizeof(SaveSlide)) : nullptr;
  if (count > 0 && s->slides == nullptr) return Error_OutOfMemory;
  int kinds = 0;
  for (Edr_Obj o = Edr_getFirstObjectInGroup(root); o != nullptr; o = Edr_getNextObjectInGroup(o)) {
    // A slide whose type cannot be read fails the save rather than going
    // missing from it.
    int32_t type = 0;
    char *text = nullptr;
    if (Edr_getObjectType(o) == Edr_ObjectType_Group) type = Edr_getGroupData(o)->type; // read lock held
    int err = type != 0 ? Edr_Dict_getCharString(s->doc, type, &text) : 0;
    if (err != 0) return err;
    int direct = text != nullptr && strncmp(text, "Slide", 5) == 0, dom = text != nullptr && strncmp(text, "section", 7) == 0;
    Pal_Mem_free(text);
    if (!direct && !dom) continue;
    // Bit 1 records a "Slide" object and bit 2 a "section" object. A document that has both gives
    // 3 and is refused below. One with no slides gives 0 and counts as direct.
    kinds |= direct ? 1 : 2;
    void *data = nullptr;
    // A slide without a record has no part number to read from, so it fails the save.
    if (Edr_Internal_Obj_getPrivData(s->doc, o, &data) != 0 || data == nullptr) return Ppml_Err_BadData;
    SaveSlide *e = &s->slides[s->slideCount++];
    e->obj = o;
    e->record = (PpmlSldData *)data;
  }
  if (kinds == 3) return Ppml_Err_BadData;
  s->direct = kinds != 2;
  return 0;
}

int attribute(NodeMngr_Node *n, const char *name, const char **value) {
  *value = NodeMngr_findXmlAttrValue(name, n);
  return *value == nullptr ? Ppml_Err_MissingElement : 0;
}

// Compares with this save's numbers, so renumber must have run. A null id is no slide's.
bool isSlideRId(const Save *s, const char *id) {
  for (int i = 0; i < s->slideCount && id != nullptr; i++)
    if (s->slides[i].sldRId != nullptr && strcmp(s->slides[i].sldRId, id) == 0) return true;
  return false;
}

bool isSlidePart(const Save *s, int32_t num) {
  for (int i = 0; i < s->slideCount; i++)
    if (s->slides[i].partNum == num) return true;
  return false;
}

// Prints the tree of parser, read from source, as the part name.
int printPart(Save *s, XmlParser *parser, const char *source, const char *name, bool registerType) {
  uint16_t *w = wide(name), *from = wide(source);
  // The tree is printed against the bytes of the part it was parsed from, since its source
  // references are offsets into that part; hence source and name are passed separately.
  int err = w == nullptr || from == nullptr ? Error_OutOfMemory : 0;
  if (err == 0) err = Ppml_Save_Xml_print(from, w, rootOf(parser), s->target, s->ooxml, parser->prefixes);
  Pal_Mem_free(from);
  uint16_t *type = nullptr;
  // The type is looked up in the source package under the destination name, so registerType is for
  // parts that keep their name. A part with no type there gets no override.
  if (err == 0 && registerType) err = Opc_getContentType(s->ooxml->package, w, &type);
  if (err == 0 && type != nullptr) err = Opc_addContentType(s->target, Opc_ContentType_Override, type, w);
  Pal_Mem_free(type);
  // On success the list takes over w, which both records the part as written and decides who frees
  // it. On any error it is freed here.
  if (err == 0) err = Ppml_List_pushBack(&s->written, w);
  if (err != 0) Pal_Mem_free(w);
  return err;
}

// The parser must be zeroed beforehand and destroyed by the caller whatever is returned, because a
// failed parse can leave data in it. Errors from opening the part pass through unchanged, which
// lets writeSlides recognise Opc_Error_NotFound.
int parse8(Save *s, const char *name, XmlParser *parser) {
  uint16_t *w = wide(name);
  if (w == nullptr) return Error_OutOfMemory;
  int err = Ppml_Save_Xml_parsePart(w, s->ooxml, parser);
  Pal_Mem_free(w);
  if (err == 0 && rootOf(parser) == nullptr) err = Ppml_Err_MissingElement;
  return err;
}

// Numbers new slides in this save's own table: the records change only
// after the save succeeded.
int renumber(Save *s, NodeMngr_Node *relsRoot) {
  // The highest numbers in use are gathered first and new slides count up from them. Relationship
  // ids are taken from all relationships, not just those to slides, so that a new "rId" number
  // cannot clash with a master's or a theme's.
  int64_t maxRId = 0, maxId = 0, maxNum = 0, v = 0;
  int err = 0;
  for (int i = 0; relsRoot != nullptr && i < relsRoot->childCount && err == 0; i++) {
    const char *id = NodeMngr_findXmlAttrValue("Id", relsRoot->children[i]);
    if (id != nullptr && strncmp(id, "rId", 3) == 0 && (err = readNumber(id, 3, &v)) == 0 && v > maxRId) maxRId = v;
  }
  for (int i = 0; i < s->slideCount && err == 0; i++) {
    const PpmlSldData *r = s->slides[i].record;
    if (r->sldId != nullptr && (err = readNumber(r->sldId, 0, &v)) == 0 && v > maxId) maxId = v;
    if (r->sldPartNum > maxNum) maxNum = r->sldPartNum;
  }
  // Slide ids in PresentationML start at 256, so the first number handed out is at least that.
  if (maxId < 255) maxId = 255;
  for (int i = 0; i < s->slideCount && err == 0; i++) {
    SaveSlide *e = &s->slides[i];
    const PpmlSldData *r = e->record;
    // A new slide's record has no sldId but still carries the part number of the slide it was
    // copied from. With slides 1 and 2 and a copy of 2, the copy gets srcPartNum 2 and partNum 3.
    e->srcPartNum = r->sldPartNum;
    if (r->sldId != nullptr) {
      e->sldId = dup8(r->sldId);
      e->sldRId = r->sldRId != nullptr ? dup8(r->sldRId) : nullptr;
      e->partNum = r->sldPartNum;
      if (e->sldId == nullptr || (r->sldRId != nullptr && e->sldRId == nullptr)) err = Error_OutOfMemory;
      continue;
    }
    // Each counter goes up by one per new slide and stays below INT32_MAX, so the casts to int and
    // int32_t below lose nothing.
    if (++maxId >= INT32_MAX || ++maxRId >= INT32_MAX || ++maxNum >= INT32_MAX) {
      err = Ppml_Err_BadData;
      break;
    }
    char text[24];
    snprintf(text, sizeof text, "%d", (int)maxId);
    e->sldId = dup8(text);
    snprintf(text, sizeof text, "rId%d", (int)maxRId);
    e->sldRId = dup8(text);
    e->partNum = (int32_t)maxNum;
    // Borrowed from the record, which keeps it until commitNumbers replaces it.
    // writePresentationRels uses it to find the relationship to copy.
    e->oldRId = r->sldRId;
    if (e->sldId == nullptr || e->sldRId == nullptr) err = Error_OutOfMemory;
  }
  return err;
}

// Runs in two passes: first the slide parts, then the relationships of new slides. The second pass
// comes last because it must see in s->written which relationship parts the first has already
// produced.
int writeSlides(Save *s) {
  int32_t mediaCounter = 0;
  // The pictures new in this save, shared by its slides.
  ArrayListStruct *newImages = nullptr;
  int err = ArrayListStruct_create(10, 5, (int)sizeof(Pptx_NewImage), nullptr, &newImages);
  for (int i = 0; i < s->slideCount && err == 0; i++) {
    SaveSlide *e = &s->slides[i];
    char srcName[40], dstName[40];
    snprintf(srcName, sizeof srcName, "/ppt/slides/slide%d.xml", (int)e->srcPartNum);
    snprintf(dstName, sizeof dstName, "/ppt/slides/slide%d.xml", (int)e->partNum);
    uint16_t *src = wide(srcName), *dst = wide(dstName), *type = nullptr;
    if (src == nullptr || dst == nullptr) err = Error_OutOfMemory;
    if (err == 0) err = Opc_getContentType(s->ooxml->package, src, &type);
    // The destination gets the source slide's content type, since a new slide's own name does not
    // exist in the source package.
    if (err == 0 && type != nullptr) err = Opc_addContentType(s->target, Opc_ContentType_Override, type, dst);
    Pal_Mem_free(type);
    if (err == 0 && !s->direct) {
      // A duplicated slide is written under its own name.
      err = Ppml_Save_Slide_processAs(s->ooxml, s->target, src, dst, e->obj);
      uint16_t *name = err == 0 ? ustrdup(dst) : nullptr;
      if (err == 0 && name == nullptr) err = Error_OutOfMemory;
      if (err == 0) err = Ppml_List_pushBack(&s->written, name);
      if (err != 0) Pal_Mem_free(name);
    } else if (err == 0) {
      err = Pptx_Save_Slide_process(s->ooxml, s->target, src, dst, e->obj, e->srcPartNum, e->partNum, &s->written,
                                    &mediaCounter, newImages);
    }
    if (err == 0) {
      // The source name is recorded too, so that copyRest does not add the old bytes of that
      // slide. Once pushed it belongs to the list, and src is cleared so that the free below does
      // not touch it.
      err = Ppml_List_pushBack(&s->written, src);
      if (err == 0) src = nullptr;
    }
    Pal_Mem_free(src);
    Pal_Mem_free(dst);
  }
  ArrayListStruct_destroy(&newImages);
  // A new slide refers to what the slide it was copied from refers to.
  for (int i = 0; i < s->slideCount && err == 0; i++) {
    SaveSlide *e = &s->slides[i];
    // A slide that kept its number needs nothing here: its relationship part is either in
    // s->written already or is carried over by copyRest.
    if (e->partNum == e->srcPartNum) continue;
    char srcName[48], dstName[48];
    snprintf(srcName, sizeof srcName, "/ppt/slides/_rels/slide%d.xml.rels", (int)e->srcPartNum);
    snprintf(dstName, sizeof dstName, "/ppt/slides/_rels/slide%d.xml.rels", (int)e->partNum);
    XmlParser rels;
    memset(&rels, 0, sizeof rels);
    err = parse8(s, srcName, &rels);
    if (err == Opc_Error_NotFound) err = 0; // a slide without relationships
    else if (err == 0) {
      uint16_t *dst = wide(dstName);
      if (dst == nullptr) err = Error_OutOfMemory;
      else if (!Ppml_List_find(s->written, dst, partnameCmp)) err = printPart(s, &rels, srcName, dstName, false);
      Pal_Mem_free(dst);
    }
    XmlParser_destroyXMLParserData(&rels);
  }
  return err;
}

// Empties the slide list and rebuilds it from this save's table, then removes from the custom
// shows the entries of slides that are gone. Everything else in the tree is printed as parsed.
int writePresentation(Save *s) {
  XmlParser p;
  memset(&p, 0, sizeof p);
  int err = parse8(s, "/ppt/presentation.xml", &p);
  NodeMngr_Node *root = err == 0 ? rootOf(&p) : nullptr;
  NodeMngr_Node *list = root != nullptr ? child(root, "sldIdLst", Ooxml_Slot_Presentation, s->ooxml) : nullptr;
  if (err == 0 && list == nullptr) err = Ppml_Err_MissingElement;
  // Each removal must shorten the list or the loop would not end, so a failed one is turned into
  // an error.
  while (err == 0 && list->childCount > 0)
    if (!NodeMngr_destroyBranch(list->children[list->childCount - 1], 1)) err = Ppml_Err_MissingElement;
  // One sldId per slide, in the document's order.
  OoxmlTagId sldIdTag = Ooxml_TagId_Unknown;
  const Ooxml_NameTable *t = &s->ooxml->names[Ooxml_Slot_Presentation];
  // Tag ids are built from the position of a name in its table, so the id for "sldId" is looked up
  // by name. If the table lacks it, the tag stays Unknown.
  for (uint32_t i = 0; i < t->count; i++)
    if (strcmp(t->names[i], "sldId") == 0) sldIdTag = Ooxml_TagId_make(Ooxml_Slot_Presentation, i);
  for (int i = 0; i < s->slideCount && err == 0; i++) {
    const char *attrs[] = {"id", s->slides[i].sldId, "r:id", s->slides[i].sldRId ? s->slides[i].sldRId : "", nullptr};
    if (NodeMngr_insertCreateNode(&p.manager, list, NodeMngr_LastChild, sldIdTag, attrs) == nullptr)
      err = Ppml_Err_MissingElement;
  }
  NodeMngr_Node *shows = err == 0 ? child(root, "custShowLst", Ooxml_Slot_Presentation, s->ooxml) : nullptr;
  for (int i = 0; shows != nullptr && i < shows->childCount && err == 0; i++) {
    NodeMngr_Node *slides = child(shows->children[i], "sldLst", Ooxml_Slot_Presentation, s->ooxml);
    if (slides == nullptr) err = Ppml_Err_MissingElement;
    // Counts down because removing an entry shifts the ones after it; those still to be visited
    // keep their index.
    for (int k = slides != nullptr ? slides->childCount - 1 : -1; k >= 0 && err == 0; k--) {
      const char *id = nullptr;
      err = attribute(slides->children[k], "r:id", &id);
      if (err == 0 && !isSlideRId(s, id) && !NodeMngr_destroyBranch(slides->children[k], 1))
        err = Ppml_Err_MissingElement;
    }
  }
  if (err == 0) err = printPart(s, &p, "/ppt/presentation.xml", "/ppt/presentation.xml", true);
  XmlParser_destroyXMLParserData(&p);
  return err;
}

// Takes the relationships tree that writeParts parsed for renumber. New relationships are added
// before those of deleted slides are removed. The order matters: a new slide may be a copy of a
// slide that has since been deleted, and its relationship is the one copied.
int writePresentationRels(Save *s, XmlParser *p) {
  NodeMngr_Node *root = rootOf(p);
  int err = 0;
  for (int i = 0; i < s->slideCount && err == 0; i++) {
    const SaveSlide *e = &s->slides[i];
    if (e->oldRId == nullptr) continue;
    NodeMngr_Node *found = nullptr;
    for (int k = 0; k < root->childCount && found == nullptr; k++) {
      const char *id = NodeMngr_findXmlAttrValue("Id", root->children[k]);
      if (id != nullptr && strcmp(id, e->oldRId) == 0) found = root->children[k];
    }
    if (found == nullptr) {
      err = Ppml_Err_MissingElement;
      break;
    }
    char target[40];
    snprintf(target, sizeof target, "slides/slide%d.xml", (int)e->partNum);
    const char *type = NodeMngr_findXmlAttrValue("Type", found);
    // Pairs of name and value, ended by nullptr. Without a type the second pair becomes Target and
    // the third name is nullptr, so the loop stops after Id and Target.
    const char *attrs[] = {"Id", e->sldRId, type != nullptr ? "Type" : "Target", type != nullptr ? type : target,
                           type != nullptr ? "Target" : nullptr, target, nullptr};
    if (NodeMngr_copyNodeInsert(&p->manager, found, root, NodeMngr_LastChild) == nullptr) {
      err = Ppml_Err_MissingElement;
      break;
    }
    // The copy was inserted as the last child. Its attributes are cleared and set again, because
    // it must have its own Id and Target and share only the Type.
    NodeMngr_Node *made = root->children[root->childCount - 1];
    if (!NodeMngr_nodeClearAttributes(made)) err = Ppml_Err_MissingElement;
    for (int a = 0; attrs[a] != nullptr && err == 0; a += 2)
      if (!NodeMngr_nodeAddAttribute(made, attrs[a], attrs[a + 1])) err = Ppml_Err_MissingElement;
  }
  // Slides deleted while editing: their relationships go, their parts are
  // not copied.
  for (int k = root->childCount - 1; k >= 0 && err == 0; k--) {
    NodeMngr_Node *r = root->children[k];
    const char *type = NodeMngr_findXmlAttrValue("Type", r), *id = NodeMngr_findXmlAttrValue("Id", r);
    if (type == nullptr || strcmp(type, SlideRelType) != 0 || isSlideRId(s, id)) continue;
    int32_t n = Ppml_Edit_partnameNum(NodeMngr_findXmlAttrValue("Target", r));
    char name[48];
    snprintf(name, sizeof name, "/ppt/slides/slide%d.xml", (int)n);
    // Listing the names as written, though nothing was, is what keeps copyRest from carrying over
    // the deleted slide and its relationship part.
    err = addName8(&s->written, name);
    snprintf(name, sizeof name, "/ppt/slides/_rels/slide%d.xml.rels", (int)n);
    if (err == 0) err = addName8(&s->written, name);
    if (err == 0 && !NodeMngr_destroyBranch(r, 1)) err = Ppml_Err_MissingElement;
  }
  if (err == 0) err = printPart(s, p, "/ppt/_rels/presentation.xml.rels", "/ppt/_rels/presentation.xml.rels", false);
  return err;
}

// The outline view lists slides by relationship ids of its own, unrelated to those of the
// presentation part. So the deleted slides are found by the part number in each Target, their ids
// are collected in gone, and the list entries using these ids are then dropped. Without an outline
// slide list nothing is printed, and copyRest copies both parts as they are.
int saveViewProps(Save *s) {
  XmlParser view, rels;
  memset(&view, 0, sizeof view);
  memset(&rels, 0, sizeof rels);
  int err = parse8(s, "/ppt/viewProps.xml", &view);
  NodeMngr_Node *outline = err == 0 ? child(rootOf(&view), "outlineViewPr", Ooxml_Slot_Presentation, s->ooxml) : nullptr;
  NodeMngr_Node *list = child(outline, "sldLst", Ooxml_Slot_Presentation, s->ooxml);
  Ppml_List *gone = nullptr;
  if (err == 0 && list != nullptr) {
    err = parse8(s, "/ppt/_rels/viewProps.xml.rels", &rels);
    NodeMngr_Node *root = err == 0 ? rootOf(&rels) : nullptr;
    for (int k = root != nullptr ? root->childCount - 1 : -1; k >= 0 && err == 0; k--) {
      NodeMngr_Node *r = root->children[k];
      const char *type = NodeMngr_findXmlAttrValue("Type", r), *id = NodeMngr_findXmlAttrValue("Id", r);
      if (type == nullptr || strcmp(type, SlideRelType) != 0 || id == nullptr) continue;
      if (isSlidePart(s, Ppml_Edit_partnameNum(NodeMngr_findXmlAttrValue("Target", r)))) continue;
      // The id belongs to the node that is destroyed a few lines on, and it is still needed to
      // match the list entries, so it is copied.
      char *copy = dup8(id);
      err = copy == nullptr ? Error_OutOfMemory : Ppml_List_pushBack(&gone, copy);
      if (err != 0) Pal_Mem_free(copy);
      if (err == 0 && !NodeMngr_destroyBranch(r, 1)) err = Ppml_Err_MissingElement;
    }
    if (err == 0) err = printPart(s, &rels, "/ppt/_rels/viewProps.xml.rels", "/ppt/_rels/viewProps.xml.rels", false);
    for (int k = list->childCount - 1; k >= 0 && err == 0; k--) {
      const char *id = nullptr;
      err = attribute(list->children[k], "r:id", &id);
      bool drop = false;
      for (Ppml_List *g = gone; g != nullptr && err == 0 && !drop; g = g->next) drop = strcmp((char *)g->data, id) == 0;
      if (err == 0 && drop && !NodeMngr_destroyBranch(list->children[k], 1)) err = Ppml_Err_MissingElement;
    }
    // A list that has lost all its entries is removed as a whole instead of being left as an empty
    // element.
    if (err == 0 && list->childCount == 0 && !NodeMngr_destroyBranch(list, 1)) err = Ppml_Err_MissingElement;
    if (err == 0) err = printPart(s, &view, "/ppt/viewProps.xml", "/ppt/viewProps.xml", true);
  }
  Ppml_List_destroy(&gone, Pal_Mem_free);
  XmlParser_destroyXMLParserData(&rels);
  XmlParser_destroyXMLParserData(&view);
  return err;
}

// The new temporary file beside target.
int temporaryBeside(Kelda_Context *ctx, const Url *target, Url **temp) {
  static const uint16_t prefix[] = {'p', 'p', 't', 0};
  return File_getTempUrlBeside(ctx, target, prefix, temp);
}

// Fills the Save step by step and cleans up nothing on failure; Ppml_Save_callback releases
// whatever was reached.
int openSource(Save *s) {
  int err = Edr_getSourceUrl(s->doc, &s->source);
  if (err == 0 && s->source == nullptr) err = Ppml_Err_BadData;
  if (err == 0) err = File_open(s->source, File_Mode_Read, &s->sourceFile, nullptr, s->ctx);
  if (err == 0) {
    err = Ooxml_Context_create(s->ctx, s->sourceFile, s->doc, Edr_getRootGroup(s->doc), &s->ooxml);
    if (err != 0 && err != Error_OutOfMemory) err = Ppml_Err_BadData;
  }
  uint16_t *names = nullptr;
  if (err == 0) err = Opc_getAllPartNames(s->ooxml->package, &names);
  if (err == 0 && names == nullptr) err = Ppml_Err_BadData;
  // The names lie one after another, each with its terminator, and an empty name ends the run.
  // That is why the step is the length plus one.
  for (const uint16_t *n = names; err == 0 && *n != 0; n += ustrlen(n) + 1) err = addName(&s->sourceParts, n);
  Pal_Mem_free(names);
  return err;
}

// The rewritten parts; the caller holds the read lock.
int writeParts(Save *s) {
  // The order is fixed by what each step needs. collectSlides builds the table, renumber gives the
  // part numbers that writeSlides names its parts by, and the presentation part and its
  // relationships use the ids. Without slides, neither the presentation part nor its relationships
  // are rewritten, and copyRest copies them.
  int err = collectSlides(s);
  XmlParser rels;
  memset(&rels, 0, sizeof rels);
  if (err == 0 && s->slideCount > 0) err = parse8(s, "/ppt/_rels/presentation.xml.rels", &rels);
  if (err == 0) err = renumber(s, s->slideCount > 0 ? rootOf(&rels) : nullptr);
  if (err == 0) err = writeSlides(s);
  if (err == 0 && s->slideCount > 0) err = writePresentation(s);
  if (err == 0 && s->slideCount > 0) err = writePresentationRels(s, &rels);
  XmlParser_destroyXMLParserData(&rels);
  if (err == 0 && s->slideCount > 0) {
    static const uint16_t viewProps[] = {'/', 'p', 'p', 't', '/', 'v', 'i', 'e', 'w', 'P', 'r', 'o', 'p', 's', '.', 'x', 'm', 'l', 0};
    if (Ppml_List_find(s->sourceParts, viewProps, partnameCmp)) err = saveViewProps(s);
  }
  return err;
}

// Must run after all rewriting, because s->written decides what is left out. A part missing from
// that list would be put into the target a second time.
int copyRest(Save *s) {
  int err = 0;
  for (Ppml_List *e = s->sourceParts; e != nullptr && err == 0; e = e->next)
    if (!Ppml_List_find(s->written, e->data, partnameCmp)) err = Opc_copyPart(s->ooxml->package, s->target, (uint16_t *)e->data);
  return err;
}

// Makes this save's numbers the slide records' own.
int commitNumbers(Save *s) {
  // Needs the write lock, so the caller must have given up the read lock before.
  int err = Edr_writeLockDocument(s->doc);
  if (err != 0) return err;
  for (int i = 0; i < s->slideCount; i++) {
    SaveSlide *e = &s->slides[i];
    PpmlSldData *r = e->record;
    // Records that had an id before the save keep it; their copies in the table are freed by
    // freeSlides.
    if (r->sldId != nullptr) continue;
    Pal_Mem_free(r->sldRId);
    r->sldId = e->sldId;
    r->sldRId = e->sldRId;
    r->sldPartNum = e->partNum;
    r->srcPartNum = e->srcPartNum;
    // The strings now belong to the record. Clearing the pointers keeps freeSlides from freeing
    // them as well.
    e->sldId = e->sldRId = nullptr;
  }
  Edr_writeUnlockDocument(s->doc);
  return 0;
}

} // namespace

/* ---- lists ---- */

int Ppml_List_pushBack(Ppml_List **head, void *data) {
  // Appends at the tail, so a list keeps the order of insertion at the cost of walking it each
  // time. The data pointer is stored as it is, and after an error it still belongs to the caller.
  if (head == nullptr) return Error_MissingArgument;
  Ppml_List *e = (Ppml_List *)Pal_Mem_malloc(sizeof *e);
  if (e == nullptr) return Error_OutOfMemory;
  e->data = data;
  e->next = nullptr;
  Ppml_List **at = head;
  while (*at != nullptr) at = &(*at)->next;
  *at = e;
  return 0;
}

int Ppml_List_find(Ppml_List *head, const void *key, int (*cmp)(const void *, const void *)) {
  if (cmp == nullptr) return 0;
  for (; head != nullptr; head = head->next)
    if (cmp(head->data, key) == 0) return 1;
  return 0;
}

void Ppml_List_destroy(Ppml_List **head, void (*freeData)(void *)) {
  if (head == nullptr) return;
  while (*head != nullptr) {
    // The next pointer is read before the element holding it is freed. When the loop ends, *head
    // is nullptr, so a second call does nothing.
    Ppml_List *next = (*head)->next;
    if (freeData != nullptr) freeData((*head)->data);
    Pal_Mem_free(*head);
    *head = next;
  }
}

/* ---- parser and printer ---- */

int Ppml_Save_Xml_parsePart(const uint16_t *partName, Ooxml_Context *ooxml, XmlParser *parser) {
  if (partName == nullptr || ooxml == nullptr || parser == nullptr) return Error_MissingArgument;
  // Done before the part is opened, so even when the part is not found the parser holds data that
  // the caller must destroy.
  if (!XmlParser_createParserData(parser, ooxml->names)) return Error_OutOfMemory;
  Opc_Part *part = nullptr;
  int err = Opc_Part_open(ooxml->package, partName, &part);
  if (err != 0) return err;
  XML_Parser xp = nullptr;
  err = Ooxml_Parser_create(parser, nullptr, &xp);
  if (err == 0) {
    XML_SetElementHandler(xp, onStart, onEnd);
    XML_SetCharacterDataHandler(xp, onText);
    // Makes the parser take offsets from xp while it is fed. It is set back to nullptr before xp
    // is destroyed, so that no pointer to it is left behind.
    XmlParser_storeOffsets(parser, xp);
  }
  Xml_Feed feed;
  Xml_Feed_init(&feed, xp);
  unsigned char block[512];
  for (int done = 0; err == 0 && !done;) {
    size_t got = 0;
    err = Opc_Part_read(part, block, sizeof block, &got);
    if (err != 0) break;
    // A short block marks the end. If the size is a multiple of 512, one more read returns 0
    // bytes, and that empty push tells the parser that the input is complete.
    done = got < sizeof block;
    int bad = Ooxml_Parser_push(&feed, (const char *)block, got, done);
    // An error noted by the element handlers comes first, as it says more than the parser's own
    // result. Of the latter, only out of memory is kept; the rest become Ppml_Err_NotWellFormed.
    if (parser->error != 0) err = parser->error;
    else if (bad == Error_OutOfMemory) err = bad;
    else if (bad != 0) err = Ppml_Err_NotWellFormed;
  }
  Xml_Feed_finish(&feed);
  XmlParser_storeOffsets(parser, nullptr);
  Ooxml_Parser_destroy(xp);
  if (Opc_Part_close(part) == Error_OutOfMemory) Error_setIgnoreErrOom();
  return err;
}

int Ppml_Save_Xml_print(const uint16_t *srcPartName, const uint16_t *dstPartName, NodeMngr_Node *root, Opc *target,
                        Ooxml_Context *ooxml, char **prefixes) {
  if (srcPartName == nullptr || dstPartName == nullptr || target == nullptr || ooxml == nullptr || prefixes == nullptr)
    return Error_MissingArgument;
  int err = takeInjected(ooxml->context, 2);
  // The printer holds a 4,096 byte buffer, so it is allocated rather than put on the stack.
  // Zeroing it also sets err, used and the string mode fields to their start values.
  Printer *p = err == 0 ? (Printer *)Pal_Mem_calloc(1, sizeof(Printer)) : nullptr;
  if (err == 0 && p == nullptr) err = Error_OutOfMemory;
  unsigned char *source = nullptr;
  size_t size = 0;
  if (err == 0) err = readWholePart(ooxml->package, srcPartName, &source, &size);
  Opc_Part *part = nullptr;
  if (err == 0) err = Opc_Part_create(target, dstPartName, &part);
  if (err == 0) {
    p->part = part;
    p->source = source;
    p->sourceSize = size;
    p->ooxml = ooxml;
    p->prefixes = prefixes;
    puts8(p, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n");
    if (root != nullptr) dumpNode(p, root, 0);
    // Writes the last, partly filled buffer. It must come before err is read, since this write can
    // fail too.
    flush(p);
    err = p->err;
  }
  int closed = Opc_Part_close(part);
  if (closed == Error_OutOfMemory) Error_setIgnoreErrOom();
  if (err == 0) err = closed; // an unwritten part is a failed save
  Pal_Mem_free(source);
  Pal_Mem_free(p);
  return err;
}

// Prints one branch without an XML declaration and converts the UTF-8 text to a new UTF-16 string.
// *out is set to nullptr first, ahead of the other argument checks.
int Ppml_Save_Xml_toString(NodeMngr_Node *node, uint16_t **out, Ooxml_Context *ooxml, char **prefixes) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  if (node == nullptr || ooxml == nullptr || prefixes == nullptr) return Error_MissingArgument;
  Printer *p = (Printer *)Pal_Mem_calloc(1, sizeof(Printer));
  if (p == nullptr) return Error_OutOfMemory;
  p->ooxml = ooxml;
  p->prefixes = prefixes;
  dumpNode(p, node, 0);
  int err = p->err;
  if (err == 0) err = Uconv_toUnicodeN(p->text != nullptr ? p->text : "", p->length, out, Uconv_Encoding_Utf8, ooxml->context);
  Pal_Mem_free(p->text);
  Pal_Mem_free(p);
  return err;
}

/* ---- the save ---- */

int Ppml_Save_Test_injectFailure(Kelda_Context *ctx, int where, int code) {
  Ppml_Seams *seams = Ppml_makeSeams(ctx);
  if (seams == nullptr) return Error_OutOfMemory;
  seams->injectedWhere = where;
  seams->injectedCode = code;
  return 0;
}

// Builds the new package in a temporary file beside the target and renames it over the target only
// after everything is written and closed, so a failure before that leaves the target as it was.
// The steps are chained on err, and the releases at the end run in every case, relying on the Save
// being zeroed at the start.
int Ppml_Save_callback(Kelda_Context *ctx, Edr *doc, const Url *targetUrl) {
  if (ctx == nullptr || doc == nullptr || targetUrl == nullptr) return Error_MissingArgument;
  Save s;
  memset(&s, 0, sizeof s);
  s.ctx = ctx;
  s.doc = doc;
  int err = openSource(&s);
  if (err == 0) err = temporaryBeside(ctx, targetUrl, &s.temp);
  if (err == 0) err = File_open(s.temp, File_Mode_Write, &s.targetFile, nullptr, ctx);
  if (err == 0) err = Opc_createFromFile(ctx, s.targetFile, Opc_Mode_Write, &s.target);
  if (err == 0) {
    // The lock covers only the parts made from the document. copyRest works from the packages
    // alone and runs without it.
    Edr_readLockDocument(doc);
    err = writeParts(&s);
    Edr_readUnlockDocument(doc);
  }
  if (err == 0) err = copyRest(&s);
  if (err == 0 && s.direct) err = Pptx_Save_Slide_assignIndexes(doc, Edr_getRootGroup(doc));
  // The target package and then its file are closed before the rename, and their errors count,
  // because data may first reach the file here. An earlier error is kept over a later one.
  int closed = Opc_destroy(s.target);
  if (err == 0) err = closed;
  if (s.targetFile != nullptr) {
    closed = File_close(s.targetFile);
    if (err == 0) err = closed;
  }
  // The source is closed before the rename as well, since the target may be the very file the
  // document was read from.
  Ooxml_Context_destroy(s.ooxml);
  if (s.sourceFile != nullptr && File_close(s.sourceFile) == Error_OutOfMemory) Error_setIgnoreErrOom();
  if (err == 0) err = takeInjected(ctx, 1);
  if (err == 0) err = File_rename(ctx, s.temp, targetUrl);
  // Deletes the temporary file after any failure up to and including the rename. It stands before
  // commitNumbers because after a successful rename there is no temporary file left.
  if (err != 0 && s.temp != nullptr && File_delete(ctx, s.temp) == Error_OutOfMemory) Error_setIgnoreErrOom();
  if (err == 0) err = commitNumbers(&s);
  freeSlides(&s);
  Ppml_List_destroy(&s.written, Pal_Mem_free);
  Ppml_List_destroy(&s.sourceParts, Pal_Mem_free);
  Url_destroy(s.temp);
  Url_destroy(s.source);
  return err;
}
