// The DrawingML SAX parser; see drml_parser.h.
#include "libraries/presentationml/drml_parser.h"

#include <string.h>

#include "libraries/drawingml/drawingml.h"
#include "libraries/drawingml/drawingml_tags.h"
#include "libraries/files/url.h"
#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/ooxml/opc_rels.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/codepages/uconv.h"

// Streams an XML part or a byte buffer through expat and turns its elements into calls to
// table-driven handlers. run sets up one parser state on its stack, and the expat callbacks push a
// node per recognised element, look up its children in that node's table and pop it at the end
// tag. Handlers report failures through Drml_Parser_checkError; the monitor hands the error to the
// feed after a chunk, and run then unwinds the nodes still open. The table set has to be built
// first, its creators filling one shared row array in sequence.
struct Drml_Parser {
  void *global;
  int error;   // the error cell, cleared by the chunk monitor
  int result;  // the part's result once it is known
  // Set by run once reading has failed; from then on pending answers from result, because the
  // monitor has already cleared error.
  int unwinding;
  // Number of open elements inside a skipped subtree, its top element included; 0 means the
  // innermost open element is current.
  int32_t skipDepth;
  int32_t depth;
  Drml_Parser_Table *rootTable;
  Drml_Parser_Node *current;
  char **prefixes;
  Ooxml_XmlnsScopes xmlnsScopes; // the declarations below the root, each until its element ends
  Ooxml_Context *ooxml;
  // Null when parsing from memory; only feedPart reads it.
  Opc *package;
  Opc_Rels *rels;
  uint32_t nextShapeId;
};

// One open recognised element, linked to its parent to form the stack. onStart allocates it and
// endNode frees it, so a handler must not keep the pointer, or that of its record, beyond the end
// handler.
struct Drml_Parser_Node {
  Drml_Parser_Node *parent;
  Drml_Parser *parser;
  Drml_Parser_Table *table;    // the table of this node's content
  // Kept apart from table because row indexes this one: with a child table the two differ, and
  // endNode needs the row that matched to find the end handler.
  Drml_Parser_Table *matched;  // the table in which the element was matched
  int32_t row;
  OoxmlTagId tag;
  const char *tagName;
  Drml_Parser_CharFn characters;
  int32_t kind;  // record kind, Drml_Record_None without a record
  void *record;  // the zero-filled record after the node, or null
};

namespace {

// Rounds the node size up to a multiple of 16, so a record placed right behind the node keeps
// 16-byte alignment within the block. A size of 72, for example, gives 87 before masking and 80
// after it.
size_t nodeBytes() { return (sizeof(Drml_Parser_Node) + 15) & ~(size_t)15; }

// The first error wins: the pending one, or the part's result while open
// nodes are unwound.
int pending(Drml_Parser *p) { return p->unwinding ? p->result : p->error; }

// With code 0 this only asks whether an error is pending. During unwinding pending is non-zero, so
// an end handler that fails cannot replace the result.
int record(Drml_Parser *p, int code) {
  if (code == 0) return pending(p) != 0;
  if (pending(p) == 0) {
    p->error = code;
    return 1;
  }
  if (code == Error_OutOfMemory) Error_setIgnoreErrOom();
  return 1;
}

void endNode(Drml_Parser *p) {
  Drml_Parser_Node *node = p->current;
  if (node == nullptr) return;
  const Drml_Parser_TableEntry *row = &node->matched->rows[node->row];
  // The end handler runs while the node is still current and its ancestors are still allocated, so
  // it can search upwards for the record it has to fill.
  if (row->end != nullptr) row->end(node);
  p->current = node->parent;
  // Node and record are one allocation. Whatever the record points to has to be released by the
  // end handler before this.
  Pal_Mem_free(node);
}

void XMLCALL onStart(void *user, const XML_Char *name, const XML_Char **attributes) {
  Drml_Parser *p = (Drml_Parser *)user;
  int root = p->depth == 0;
  p->depth++;
  Drml_Parser_Table *table = p->current != nullptr ? p->current->table : p->rootTable;
  if (p->skipDepth > 0 || table == nullptr || pending(p) != 0) {
    // Counting the element, rather than just returning, keeps onEnd balanced. An unknown element
    // holding a child and a grandchild takes the count to 3, and the three end tags bring it back
    // to 0 without popping a node.
    p->skipDepth++;
    return;
  }
  // Declarations are taken in before the tag lookup, since an element may use a prefix that it
  // declares itself.
  if (!Ooxml_XmlnsScopes_declare(&p->xmlnsScopes, p->depth, p->prefixes, attributes)) {
    record(p, Drawingml_Error_BadColour);
    p->skipDepth++;
    return;
  }
  OoxmlTagId tag = Ooxml_getTagId(name, p->prefixes, p->ooxml != nullptr ? p->ooxml->names : Ooxml_nameTables);
  int32_t match = -1;
  // The first matching row wins, so a second row with the same tag in one table has no effect.
  for (int32_t i = 0; i < table->rowCount; i++)
    if (table->rows[i].tag == tag) {
      match = i;
      break;
    }
  // The wildcard catches otherwise unmatched tags only from the last row; placed earlier, it would
  // match just the elements whose tag id is itself unknown.
  if (match < 0 && table->rowCount > 0 && table->rows[table->rowCount - 1].tag == Drml_Parser_Wildcard)
    match = table->rowCount - 1;
  if (match < 0) {
    p->skipDepth++;
    if (root) record(p, Drawingml_Error_BadColour); // a part whose root element is unknown
    return;
  }
  const Drml_Parser_TableEntry *row = &table->rows[match];
  // Without a child table the children are matched against the same table again, so the element
  // acts as a transparent wrapper. It then gets a record of its own only if the row sets the flag;
  // otherwise searches pass through it to an ancestor's record.
  Drml_Parser_Table *content = row->child != nullptr ? row->child : table;
  int withRecord = content->userDataSize != 0 && (row->child != nullptr || (row->flags & Drml_Row_KeepRecord));
  size_t size = nodeBytes() + (withRecord ? content->userDataSize : 0);
  Drml_Parser_Node *node = (Drml_Parser_Node *)Pal_Mem_calloc(1, size);
  if (node == nullptr) {
    record(p, Error_OutOfMemory);
    p->skipDepth++;
    return;
  }
  node->parent = p->current;
  node->parser = p;
  node->table = content;
  node->matched = table;
  node->row = match;
  node->tag = tag;
  node->characters = content->characters;
  if (withRecord) {
    node->kind = content->kind;
    node->record = (unsigned char *)node + nodeBytes();
    // A table with a record must therefore give a size of at least four bytes.
    memcpy(node->record, &node->kind, sizeof(int32_t)); // every record begins with its kind
  }
  // The node is pushed before its start handler runs. If that handler records an error, the node
  // is still popped through endNode and its end handler can release what was already acquired.
  p->current = node;
  if (row->start != nullptr) {
    node->tagName = name;
    row->start(node, attributes);
    // The name belongs to expat and is valid only during this callback.
    node->tagName = nullptr;
  }
}

void XMLCALL onEnd(void *user, const XML_Char *) {
  Drml_Parser *p = (Drml_Parser *)user;
  // Taken before the decrement, so it equals the depth that onStart passed when declaring this
  // element's prefixes.
  int32_t depth = p->depth;
  if (p->depth > 0) p->depth--;
  if (p->skipDepth > 0) {
    p->skipDepth--;
  } else {
    endNode(p);
  }
  // The element's declarations end with it.
  Ooxml_XmlnsScopes_leave(&p->xmlnsScopes, depth, p->prefixes);
}

void XMLCALL onText(void *user, const XML_Char *text, int length) {
  Drml_Parser *p = (Drml_Parser *)user;
  // Text goes to the innermost open node alone; after a child ends, further text reaches the
  // parent's handler again.
  if (p->skipDepth > 0 || p->current == nullptr || p->current->characters == nullptr || pending(p) != 0) return;
  p->current->characters(p->current, text, length);
}

// After every chunk: a recorded error ends the reading.
int monitor(void *user) {
  Drml_Parser *p = (Drml_Parser *)user;
  int e = p->error;
  // After this the returned code is the only copy of the error until run stores it in result for
  // the end handlers.
  p->error = 0;
  return e;
}

typedef int (*FeedFn)(void *data, Drml_Parser *p, XML_Parser xml);

int run(void *globalUserData, char **prefixes, Ooxml_Context *ooxml, Opc *package, Opc_Rels *rels,
        Drml_Parser_Table *rootTable, FeedFn feed, void *data) {
  if (rootTable == nullptr || prefixes == nullptr) return Error_MissingArgument;
  Drml_Parser p;
  memset(&p, 0, sizeof p);
  p.global = globalUserData;
  p.rootTable = rootTable;
  p.prefixes = prefixes;
  p.ooxml = ooxml;
  p.package = package;
  p.rels = rels;
  XML_Parser xml = nullptr;
  int err = Ooxml_Parser_create(&p, nullptr, &xml);
  if (err != 0) return err;
  XML_SetElementHandler(xml, onStart, onEnd);
  XML_SetCharacterDataHandler(xml, onText);
  err = feed(data, &p, xml);
  // Picks up an error that a handler recorded but the feed did not return.
  if (err == 0 && p.error != 0) err = p.error;
  if (err != 0) {
    // Open nodes are unwound: every end handler sees the error pending.
    p.skipDepth = 0;
    p.result = err;
    p.unwinding = 1;
    while (p.current != nullptr) endNode(&p);
  }
  // Needed after a failure too: unwinding pops nodes without passing through onEnd, so the scopes
  // of those elements have not been left.
  Ooxml_XmlnsScopes_finalise(&p.xmlnsScopes, p.prefixes);
  Ooxml_Parser_destroy(xml);
  return err;
}

struct PartFeed {
  const uint16_t *partName;
};

int feedPart(void *data, Drml_Parser *p, XML_Parser xml) {
  return Ooxml_Parser_parse(p->package, xml, ((PartFeed *)data)->partName, monitor);
}

struct BytesFeed {
  const char *bytes;
  size_t length;
};

int feedBytes(void *data, Drml_Parser *p, XML_Parser xml) {
  BytesFeed *b = (BytesFeed *)data;
  Xml_Feed feed;
  Xml_Feed_init(&feed, xml);
  size_t at = 0;
  int err = 0;
  // The body runs at least once, so empty input still delivers a final push to the parser. 2500
  // bytes go in as 1024, 1024 and 452, the last one marked final; exactly 2048 bytes take two
  // pushes, with no empty one after them.
  do {
    size_t n = b->length - at > 1024 ? 1024 : b->length - at;
    err = Ooxml_Parser_push(&feed, b->bytes + at, n, at + n == b->length);
    if (err == 0) err = monitor(p);
    at += n;
  } while (err == 0 && at < b->length);
  Xml_Feed_finish(&feed);
  return err;
}

} // namespace

int Drml_Parser_parse(void *globalUserData, const uint16_t *partName, char **prefixes, Ooxml_Context *ooxmlContext,
                      Opc *package, Opc_Rels *rels, Drml_Parser_Table *rootTable) {
  if (partName == nullptr || package == nullptr) return Error_MissingArgument;
  PartFeed f = {partName};
  return run(globalUserData, prefixes, ooxmlContext, package, rels, rootTable, feedPart, &f);
}

int Drml_Parser_parseBytes(void *globalUserData, const char *bytes, size_t length, char **prefixes,
                           Ooxml_Context *ooxmlContext, Opc_Rels *rels, Drml_Parser_Table *rootTable) {
  // Null bytes are accepted only with length 0; a non-null pointer then takes their place.
  if (bytes == nullptr && length != 0) return Error_MissingArgument;
  BytesFeed f = {bytes != nullptr ? bytes : "", length};
  return run(globalUserData, prefixes, ooxmlContext, nullptr, rels, rootTable, feedBytes, &f);
}

// The accessors accept a null node, so a handler can follow parent past the root without testing
// each step. A null record also means that the node exists but its row gave it none.
void *Drml_Parser_userData(Drml_Parser_Node *node) { return node != nullptr ? node->record : nullptr; }
void *Drml_Parser_globalUserData(Drml_Parser_Node *node) { return node != nullptr ? node->parser->global : nullptr; }
Drml_Parser_Node *Drml_Parser_parent(Drml_Parser_Node *node) { return node != nullptr ? node->parent : nullptr; }
Ooxml_Context *Drml_Parser_ooxmlContext(Drml_Parser_Node *node) { return node != nullptr ? node->parser->ooxml : nullptr; }
Opc_Rels *Drml_Parser_rels(Drml_Parser_Node *node) { return node != nullptr ? node->parser->rels : nullptr; }
OoxmlTagId Drml_Parser_tagId(Drml_Parser_Node *node) { return node != nullptr ? node->tag : Ooxml_TagId_Unknown; }
const char *Drml_Parser_tagName(Drml_Parser_Node *node) { return node != nullptr ? node->tagName : nullptr; }
Drml_Parser_Table *Drml_Parser_getTable(Drml_Parser_Node *node) { return node != nullptr ? node->table : nullptr; }

// The search begins at node itself, so a handler looking for an outer record of its own kind has
// to start from the parent.
Drml_Parser_Node *Drml_Parser_findRecordNode(Drml_Parser_Node *node, int32_t kind) {
  for (; node != nullptr; node = node->parent)
    if (node->record != nullptr && node->kind == kind) return node;
  return nullptr;
}

void *Drml_Parser_findRecord(Drml_Parser_Node *node, int32_t kind) {
  Drml_Parser_Node *n = Drml_Parser_findRecordNode(node, kind);
  return n != nullptr ? n->record : nullptr;
}

// Affects this node alone: children take their handler from their own content table, even when
// they share this node's table.
void Drml_Parser_setCharacterHandler(Drml_Parser_Node *node, Drml_Parser_CharFn fn) {
  if (node != nullptr) node->characters = fn;
}

// 0 is both the first id of a part and the answer for a null node.
uint32_t Drml_Parser_getNextShapeId(Drml_Parser_Node *node) {
  return node != nullptr ? node->parser->nextShapeId++ : 0;
}

int Drml_Parser_checkError(Drml_Parser_Node *node, int code) {
  // A null node counts as a pending error, so callers that stop on non-zero stop here too.
  if (node == nullptr) return 1;
  return record(node->parser, code);
}

namespace {

// Returns 0 with a null *rel when there are no relationships, no id or no match, so callers must
// test both. A failed id conversion is returned as it is, while from the lookup only out of memory
// gets through.
int findRel(Drml_Parser_Node *node, const char *relId, Opc_Rel **rel) {
  *rel = nullptr;
  Opc_Rels *rels = Drml_Parser_rels(node);
  if (rels == nullptr || relId == nullptr) return 0;
  uint16_t *id = nullptr;
  int err = Uconv_toUnicode(relId, &id, 1, node->parser->ooxml != nullptr ? node->parser->ooxml->context : nullptr);
  if (err != 0) return err;
  err = Opc_Rels_getRelById(rels, id, rel);
  Pal_Mem_free(id);
  if (err != 0) *rel = nullptr;
  return err == Error_OutOfMemory ? err : 0;
}

} // namespace

int Drml_Parser_resolveRel(Drml_Parser_Node *node, const char *relId, Url **url) {
  if (url == nullptr) return Error_MissingArgument;
  *url = nullptr;
  Opc_Rel *rel = nullptr;
  int err = findRel(node, relId, &rel);
  if (err != 0 || rel == nullptr) return err;
  return Opc_Rel_getTargetUri(rel, url);
}

int Drml_Parser_resolveRelPartName(Drml_Parser_Node *node, const char *relId, uint16_t **name) {
  if (name == nullptr) return Error_MissingArgument;
  *name = nullptr;
  Opc_Rel *rel = nullptr;
  int err = findRel(node, relId, &rel);
  // An external relationship leaves with 0 and a null name, just like an unknown one.
  if (err != 0 || rel == nullptr || Opc_Rel_getMode(rel) != Opc_Rel_Internal) return err;
  err = Ooxml_Opc_getAbsoluteRelTarget(rel, name);
  // Failures other than out of memory are reported as 0, so success alone does not prove that a
  // name was found.
  return err == Error_OutOfMemory ? err : 0;
}

OoxmlTagId Drml_tag(int slot, const char *localName) { return Drawingml_tagOf(slot, localName); }

void Drml_Parser_Tables_begin(Drml_Parser_Table *table, Drml_Parser_TableEntry *rows, int row, int32_t kind,
                              uint32_t size) {
  table->kind = kind;
  table->userDataSize = size;
  table->characters = nullptr;
  table->rowCount = 0;
  // An out-of-range row leaves the table without rows, which makes addRow refuse every row for it.
  // A start equal to the maximum is allowed, as a table that stays empty needs no space.
  table->rows = row >= 0 && row <= Drml_Parser_MaxRows ? rows + row : nullptr;
}

int Drml_Parser_Tables_addRow(Drml_Parser_Tables *set, Drml_Parser_Table *table, int row, OoxmlTagId tag,
                              Drml_Parser_StartFn start, Drml_Parser_EndFn end, Drml_Parser_Table *child,
                              int32_t flags) {
  // A table begun at row 10 that holds three rows accepts only row 13 next. Since -1 is refused as
  // well, a creator can pass each result on to the next call and a failure carries through to the
  // end.
  if (row < 0 || row >= Drml_Parser_MaxRows || table->rows == nullptr ||
      table->rows + table->rowCount != set->rows + row)
    return -1;
  Drml_Parser_TableEntry *e = &set->rows[row];
  e->tag = tag;
  e->start = start;
  e->end = end;
  e->child = child;
  e->flags = flags;
  table->rowCount++;
  if (row + 1 > set->rowsUsed) set->rowsUsed = row + 1;
  return row + 1;
}

// Tables point into the row array of their own set, so a set must be used where it was allocated;
// a copy by value would still refer to the original's rows.
Drml_Parser_Tables *Drml_Parser_Tables_create(void) {
  Drml_Parser_Tables *set = (Drml_Parser_Tables *)Pal_Mem_calloc(1, sizeof(Drml_Parser_Tables));
  if (set == nullptr) return nullptr;
  typedef int (*Creator)(Drml_Parser_Tables *, int);
  static const Creator creators[] = {
      Drml_Parser_Tables_pPr_create,          Drml_Parser_Tables_rPr_create,          Drml_Parser_Tables_lvl_create,
      Drml_Parser_Tables_clr_create,          Drml_Parser_Tables_gSp_create,          Drml_Parser_Tables_spc_create,
      Drml_Parser_Tables_clrTrans_create,     Drml_Parser_Tables_sp_create,           Drml_Parser_Tables_av_create,
      Drml_Parser_Tables_ln_create,           Drml_Parser_Tables_spPr_create,         Drml_Parser_Tables_tc_create,
      Drml_Parser_Tables_tcPr_create,         Drml_Parser_Tables_pStyle_create,       Drml_Parser_Tables_custGeom_create,
      Drml_Parser_Tables_pathLst_create,      Drml_Parser_Tables_path_create,         Drml_Parser_Tables_txBody_create,
      Drml_Parser_Tables_p_create,            Drml_Parser_Tables_r_create,            Drml_Parser_Tables_t_create,
      Drml_Parser_Tables_nvSpPr_create,       Drml_Parser_Tables_nvGrpSpPr_create,    Drml_Parser_Tables_theme_create,
      Drml_Parser_Tables_tableStyles_create,  Drml_Parser_Tables_clrScheme_create,    Drml_Parser_Tables_fontScheme_create,
      Drml_Parser_Tables_extraClrScheme_create, Drml_Parser_Tables_fillStyleLst_create, Drml_Parser_Tables_lnStyleLst_create,
      Drml_Parser_Tables_gradient_create,     Drml_Parser_Tables_blipFill_create,     Drml_Parser_Tables_pattFill_create,
      Drml_Parser_Tables_unprocessed_create};
  int row = 0;
  for (Creator c : creators) {
    // Each creator starts at the row the previous one returned, which gives every table its own
    // consecutive stretch of the shared array.
    row = c(set, row);
    if (row < 0) break;
  }
  if (row < 0) {
    // A set too small for its rows is a fault of this file, not of input.
    Pal_Mem_free(set);
    return nullptr;
  }
  return set;
}

void Drml_Parser_Tables_destroy(Drml_Parser_Tables *tables) { Pal_Mem_free(tables); }
