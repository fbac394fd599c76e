// Tag ids by name and node-tree helpers; see drawingml_tags.h.
#include "libraries/drawingml/drawingml_tags.h"

#include <string.h>

#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/platform/error.h"
#include "libraries/platform/print/pal_number.h"

namespace {

// The list macro pastes its first argument onto Ns, so the prefix of a list entry has to match a
// name here: X(A, gs) reads NsA and the text "gs". An entry with a new prefix needs its slot added
// here first.
enum {
  NsA = Ooxml_Slot_DrawingMain,
  NsP = Ooxml_Slot_Presentation,
  NsXDR = Ooxml_Slot_SpreadsheetDrawing,
  NsPIC = Ooxml_Slot_Picture,
  NsLC = Ooxml_Slot_LockedCanvas,
  NsC = Ooxml_Slot_Chart,
  NsW = Ooxml_Slot_Wordprocessing
};

// The struct starts uninitialised, but the same list declares the fields and fills them, so each
// one is set. Adding a name to the list is enough to get both the field and its lookup.
Drawingml_Tags fill() {
  Drawingml_Tags t;
#define DRAWINGML_TAG_SET(ns, name) t.ns##_##name = Drawingml_tagOf(Ns##ns, #name);
  DRAWINGML_TAG_LIST(DRAWINGML_TAG_SET)
#undef DRAWINGML_TAG_SET
  return t;
}

// Every name of the eighteen tables by its slot and text, open-addressed:
// readers look names up by text on every element they handle, and a probe
// or two here stands in for a dozen comparisons of a binary search.
constexpr uint32_t HashSlots = 1u << 12;

// An open-addressed table with linear probing. It lives in static storage, so the entries start at
// zero, which is what marks them empty.
struct NameHash {
  uint32_t entries[HashSlots]; // tag id + 1; 0 is an empty slot
  bool whole;                  // every name went in
};

// 32-bit FNV-1a with the slot mixed into the starting value, so the same local name in two
// namespaces normally begins its probe at different places. Building and looking up must both use
// it.
uint32_t hashOf(int slot, const char *name) {
  uint32_t h = 2166136261u ^ (uint32_t)slot;
  for (const unsigned char *p = (const unsigned char *)name; *p != 0; p++) h = (h ^ *p) * 16777619u;
  return h;
}

const NameHash &nameHash() {
  static NameHash table;
  // The initialiser of this static runs once, even when several threads arrive together, so the
  // table is complete before a caller reads it and does not change afterwards.
  static const bool made = [] {
    uint32_t total = 0;
    for (int slot = 0; slot < Ooxml_Slot_Count; slot++) total += Ooxml_nameTables[slot].count;
    // At most half the entries, 2048 of 4096, may be used. That keeps probes short and guarantees
    // an empty entry, without which the probe loops would not end. With more names the table stays
    // empty and lookups go to bySearch.
    table.whole = total <= HashSlots / 2;
    for (int slot = 0; table.whole && slot < Ooxml_Slot_Count; slot++) {
      const Ooxml_NameTable *t = &Ooxml_nameTables[slot];
      for (uint32_t i = 0; i < t->count; i++) {
        uint32_t at = hashOf(slot, t->names[i]) & (HashSlots - 1);
        bool known = false;
        // The probe runs on to the first empty entry even after a match, and a name already
        // present in its slot is not stored again. A name listed twice therefore resolves to its
        // lower index.
        for (; table.entries[at] != 0; at = (at + 1) & (HashSlots - 1)) {
          uint32_t id = table.entries[at] - 1;
          // The low 24 bits of an id are the index within its slot's table. The slot must be
          // compared first, because the index means nothing in another slot's names.
          if (Ooxml_TagId_slot(id) == (uint32_t)slot && strcmp(t->names[id & 0xFFFFFF], t->names[i]) == 0) known = true;
        }
        if (!known) table.entries[at] = Ooxml_TagId_make(slot, i) + 1;
      }
    }
    return true;
  }();
  (void)made;
  return table;
}

// Binary search over the half-open range lo to hi. It works only if the slot's names are sorted in
// strcmp order, which the hash lookup does not need.
OoxmlTagId bySearch(int slot, const char *localName) {
  const Ooxml_NameTable *t = &Ooxml_nameTables[slot];
  uint32_t lo = 0, hi = t->count;
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    int c = strcmp(localName, t->names[mid]);
    if (c == 0) return Ooxml_TagId_make(slot, mid);
    if (c < 0) hi = mid;
    else lo = mid + 1;
  }
  return Ooxml_TagId_Unknown;
}

} // namespace

OoxmlTagId Drawingml_tagOf(int slot, const char *localName) {
  if (slot < 0 || slot >= Ooxml_Slot_Count || localName == nullptr) return Ooxml_TagId_Unknown;
  const NameHash &h = nameHash();
  if (!h.whole) return bySearch(slot, localName);
  const char *const *names = Ooxml_nameTables[slot].names;
  // Reaching an empty entry proves the name absent, since entries are never removed and a stored
  // name sits before the first gap of its probe path.
  for (uint32_t at = hashOf(slot, localName) & (HashSlots - 1); h.entries[at] != 0; at = (at + 1) & (HashSlots - 1)) {
    uint32_t id = h.entries[at] - 1;
    if (Ooxml_TagId_slot(id) == (uint32_t)slot && strcmp(names[id & 0xFFFFFF], localName) == 0) return id;
  }
  return Ooxml_TagId_Unknown;
}

const char *Drawingml_tagName(OoxmlTagId tag) {
  // The slot is unsigned, so one comparison bounds it. The index is then checked against that
  // slot's own count before the name is read.
  uint32_t slot = Ooxml_TagId_slot(tag), index = tag & 0xFFFFFF;
  if (slot >= Ooxml_Slot_Count || index >= Ooxml_nameTables[slot].count) return "";
  return Ooxml_nameTables[slot].names[index];
}

const Drawingml_Tags *Drawingml_tags(void) {
  // The first call resolves the whole list, which also builds the name hash. The result is shared
  // and lasts as long as the process, so callers may keep the pointer and must not free it.
  static const Drawingml_Tags tags = fill();
  return &tags;
}

NodeMngr_Node *Drawingml_child(const NodeMngr_Node *node, OoxmlTagId tag) {
  if (node == nullptr) return nullptr;
  for (int i = 0; i < node->childCount; i++)
    if (node->children[i]->tagId == tag) return node->children[i];
  return nullptr;
}

int Drawingml_isOneOf(OoxmlTagId tag, const OoxmlTagId *tags, int count) {
  for (int i = 0; i < count; i++)
    if (tags[i] == tag) return 1;
  return 0;
}

NodeMngr_Node *Drawingml_childOf(const NodeMngr_Node *node, const OoxmlTagId *tags, int count) {
  if (node == nullptr) return nullptr;
  // The children decide the order, not the tags: with children b, a and tags {a, b}, the result is
  // b.
  for (int i = 0; i < node->childCount; i++)
    if (Drawingml_isOneOf(node->children[i]->tagId, tags, count)) return node->children[i];
  return nullptr;
}

const char *Drawingml_attr(const NodeMngr_Node *node, const char *localName) {
  if (node == nullptr) return nullptr;
  return NodeMngr_findXmlAttrValueNoNs(localName, node);
}

int Drawingml_attrInt(const NodeMngr_Node *node, const char *localName, int32_t *value) {
  const char *v = Drawingml_attr(node, localName);
  if (v == nullptr) return 0;
  *value = Pal_atoi(v);
  // Presence alone decides the result, so text that is no number also returns 1, with whatever
  // Pal_atoi made of it.
  return 1;
}

int Drawingml_attrBool(const NodeMngr_Node *node, const char *localName, int dflt) {
  const char *v = Drawingml_attr(node, localName);
  if (v == nullptr) return dflt;
  if (strcmp(v, "true") == 0 || strcmp(v, "1") == 0) return 1;
  if (strcmp(v, "false") == 0 || strcmp(v, "0") == 0) return 0;
  return dflt;
}

NodeMngr_Node *Drawingml_nextAfterSubtree(const NodeMngr_Node *node) {
  if (node == nullptr) return nullptr;
  // Goes down through the last children to the deepest one, whose next link leads out of the
  // subtree. For a(b, c(d)) followed by e, starting at a reaches c, then d, and d's next is e.
  const NodeMngr_Node *last = node;
  while (last->childCount > 0) last = last->children[last->childCount - 1];
  return last->next;
}

namespace {

// The user data of the XML handlers. The node count covers elements the tree leaves out as well,
// so maxNodes bounds the markup read and not just the tree built.
struct DomParse {
  XmlParser *data;
  int nodes, maxNodes;
  NodeMngr_Node *open; // the innermost element the tree keeps
};

// Chart names the shared tables leave out, whose values a chart reads:
// an axis's id and position, and the ids its chart type lists.
const char *const kChartKept[] = {"axId", "axPos"};
// Tables in which only the chart slot has names, so a lookup through them recognises the two kept
// names and nothing else. Their positions matter: keepLeftOut takes index 0 for axId and index 1
// for axPos.
const Ooxml_NameTable *chartKeptTables() {
  static const Ooxml_NameTable *tables = [] {
    static Ooxml_NameTable t[Ooxml_Slot_Count] = {};
    t[Ooxml_Slot_Chart] = {2, kChartKept, nullptr};
    return t;
  }();
  return tables;
}

// An element the tree leaves out directly inside one it keeps: a chart's
// c:axId and c:axPos give their values to the element around them, as the
// attributes KeldaAxIds (the ids in their order, parted by spaces) and
// KeldaAxPos.
void keepLeftOut(DomParse *s, const XML_Char *name, const XML_Char **attributes) {
  OoxmlTagId id = Ooxml_getTagId(name, s->data->prefixes, chartKeptTables());
  if (id == Ooxml_TagId_Unknown || s->open == nullptr) return;
  const char *value = nullptr;
  for (int i = 0; attributes[i] != nullptr && attributes[i + 1] != nullptr; i += 2)
    if (strcmp(attributes[i], "val") == 0) value = attributes[i + 1];
  // Without a val attribute, or with one longer than 32 bytes, the element is dropped without an
  // error.
  if (value == nullptr || strlen(value) > 32) return;
  const char *key = (id & 0xFFFFFF) == 0 ? "KeldaAxIds" : "KeldaAxPos";
  const char *had = NodeMngr_findXmlAttrValue(key, s->open);
  char joined[256];
  if ((id & 0xFFFFFF) == 0 && had != nullptr) {
    // A chart type lists two or three ids; more are no axes of it.
    size_t n = strlen(had);
    // The space and the terminator must fit as well. An id that would overflow the buffer is left
    // out and the ids joined so far stay. With "111" held and "222" arriving, the new value is
    // "111 222".
    if (n + 1 + strlen(value) >= sizeof joined) return;
    memcpy(joined, had, n);
    joined[n] = ' ';
    memcpy(joined + n + 1, value, strlen(value) + 1);
    value = joined;
  } else if (had != nullptr) {
    // The first axis position wins; a later one in the same element is ignored.
    return;
  }
  if (!NodeMngr_nodeAddAttribute(s->open, key, value)) s->data->error = Error_OutOfMemory;
}

void XMLCALL domStart(void *user, const XML_Char *name, const XML_Char **attributes) {
  DomParse *s = (DomParse *)user;
  // Once an error is set, later start events in the same chunk do nothing; the error itself is
  // picked up after the chunk.
  if (s->data->error != 0) return;
  if (++s->nodes > s->maxNodes) {
    s->data->error = Error_OutOfMemory;
    return;
  }
  XmlParser_parserElementStart(s->data, name, attributes);
  if (s->data->error != 0) return;
  // The depth is read after the parser has handled the element. Zero means it entered the tree and
  // is now the innermost one; one means it is the top of a left-out subtree, so its parent is
  // still s->open. Anything deeper is ignored.
  if (s->data->skipDepth == 0) s->open = s->data->manager.current;
  else if (s->data->skipDepth == 1) keepLeftOut(s, name, attributes);
}
void XMLCALL domEnd(void *user, const XML_Char *) {
  DomParse *s = (DomParse *)user;
  // This has to come before the parser's own end handling, which may change skipDepth: the depth
  // must still tell whether the closing element was kept. Closing a left-out element leaves open
  // where it is.
  if (s->data->skipDepth == 0 && s->open != nullptr) s->open = s->open->parent;
  XmlParser_parserElementEnd(s->data);
}
void XMLCALL domChars(void *user, const XML_Char *text, int length) {
  XmlParser_parserCharacterDataHandler(((DomParse *)user)->data, text, length);
}
int domAfterChunk(void *user) { return ((DomParse *)user)->data->error; }

} // namespace

int Drawingml_parseDom(XmlParser *dom, Opc *package, const uint16_t *partName, const char *bytes, size_t length,
                       int maxNodes) {
  // The state is on the stack and the parser points to it, so the parser is destroyed before this
  // function returns. The tree itself is in dom and stays with the caller.
  DomParse state = {dom, 0, maxNodes, nullptr};
  XML_Parser parser = nullptr;
  int err = Ooxml_Parser_create(&state, nullptr, &parser);
  if (err != 0) return err;
  XML_SetElementHandler(parser, domStart, domEnd);
  XML_SetCharacterDataHandler(parser, domChars);
  if (bytes == nullptr) {
    err = Ooxml_Parser_parse(package, parser, partName, domAfterChunk);
  } else {
    // Bytes go in as one final piece. No chunk callback runs on this path, so the handlers' error
    // is fetched by hand.
    err = Ooxml_Parser_feed(parser, bytes, length, 1);
    if (err == 0) err = domAfterChunk(&state);
  }
  Ooxml_Parser_destroy(parser);
  // An error the handlers recorded takes precedence over the parser's result, as it is the more
  // specific cause.
  if (dom->error != 0) err = dom->error;
  return err;
}
