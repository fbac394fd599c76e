// The WordprocessingML shared pieces; see wordml_shared.h.
#include "libraries/ooxml/wordml/wordml_shared.h"

#include <string.h>

#include "libraries/word/word_style.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/ooxml/opc.h"
#include "libraries/ooxml/opc_rels.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"

/* ---- strings and numbers ---- */

char *Wordml_strdup(const char *text, int *err) {
  // A null text is not an error: null comes back and *err is left alone, so a caller tells an
  // absent string from a failed copy by err, which it must have set to 0 beforehand.
  if (text == nullptr) return nullptr;
  size_t n = strlen(text);
  char *copy = (char *)Pal_Mem_malloc(n + 1);
  if (copy == nullptr) {
    if (err != nullptr) *err = Error_OutOfMemory;
    return nullptr;
  }
  memcpy(copy, text, n + 1);
  return copy;
}

// Replaces an owned string. The old one is freed before the new one is copied, so text must not
// point into it. After a null text or a failed copy the field is null, never dangling.
int Wordml_setString(char **field, const char *text) {
  Pal_Mem_free(*field);
  *field = nullptr;
  if (text == nullptr) return 0;
  int err = 0;
  *field = Wordml_strdup(text, &err);
  return err;
}

// Scales value / divisor to 16.16 fixed point, rounding towards zero: 720 with a divisor of 1440
// gives 720 * 65536 / 1440 = 32768, which is one half. Results outside 32 bits are held at the
// nearest limit instead of wrapping. The divisor must not be 0.
int32_t Wordml_toInches(int64_t value, int64_t divisor) {
  int64_t v = value * 65536 / divisor;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return (int32_t)v;
}

// Holds a length within plus or minus Wordml_LengthLimit. The comparison is made in 64 bits,
// before the cast, so a huge value cannot wrap into the range.
int32_t Wordml_clampLength(int64_t value) {
  return value > Wordml_LengthLimit ? Wordml_LengthLimit : value < -Wordml_LengthLimit ? -Wordml_LengthLimit : (int32_t)value;
}

/* ---- handler tables ---- */

int Wordml_bsearchTag(const void *a, const void *b) {
  OoxmlTagId x = ((const Wordml_HandlerEntry *)a)->tag, y = ((const Wordml_HandlerEntry *)b)->tag;
  // Compared rather than subtracted, as a difference of tags could wrap and give the wrong sign.
  return x < y ? -1 : x > y ? 1 : 0;
}

void Wordml_sortHandlers(Wordml_HandlerEntry *table, size_t count) {
  Pal_qsort(table, count, sizeof *table, Wordml_bsearchTag);
}

// Binary search over the half-open range lo to hi. The table must already be in ascending tag
// order, which Wordml_Ml_create sees to. The entry returned lies in the table itself and is not a
// copy.
const Wordml_HandlerEntry *Wordml_findHandler(const Wordml_HandlerEntry *table, size_t count, OoxmlTagId tag) {
  size_t lo = 0, hi = count;
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (table[mid].tag == tag) return &table[mid];
    if (table[mid].tag < tag) lo = mid + 1;
    else hi = mid;
  }
  return nullptr;
}

const char *Wordml_getAttribute(char **prefixes, const Ooxml_NameTable *names, OoxmlTagId tag,
                                const char **attributes) {
  return Ooxml_findAttribute(attributes, tag, prefixes, names);
}

// Finds an attribute by taking each name as belonging to the namespace of slot, without consulting
// any prefixes. The name is looked up whole, so it has to stand in the slot's name table exactly
// as written.
const char *Wordml_getAttributeOfNs(int slot, const Ooxml_NameTable *names, OoxmlTagId tag,
                                    const char **attributes) {
  if (names == nullptr || attributes == nullptr || slot < 0 || slot >= Ooxml_Slot_Count) return nullptr;
  const Ooxml_NameTable *table = &names[slot];
  for (int i = 0; attributes[i] != nullptr && attributes[i + 1] != nullptr; i += 2) {
    const char *key = attributes[i];
    // The name tables must be in strcmp order for this search. The index of the hit within the
    // table, joined with the slot, makes the tag id.
    const char *const *hit = (const char *const *)Pal_bsearch(&key, table->names, table->count,
                                                              sizeof(const char *), search_strcmp);
    OoxmlTagId id = hit == nullptr ? Ooxml_TagId_Unknown
                                   : Ooxml_TagId_make(slot, (uint32_t)(hit - table->names));
    if (id == tag) return attributes[i + 1];
  }
  return nullptr;
}

// Makes the common part of a property parser. size is that of the caller's whole structure, which
// must begin with a Wordml_Ml; whatever follows it starts out zeroed. The prefixes and the table
// are borrowed and must outlive the parser.
int Wordml_Ml_create(Wordml_Context *context, char **prefixes, Wordml_HandlerEntry *table, size_t count,
                     size_t size, void **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  if (context == nullptr || prefixes == nullptr || table == nullptr) return Error_MissingArgument;
  if (context->ooxml == nullptr) return Error_BadArgument;
  Wordml_Ml *parser = (Wordml_Ml *)Pal_Mem_calloc(1, size);
  if (parser == nullptr) return Error_OutOfMemory;
  // The tables are static: the first parser made sorts them for good.
  for (size_t i = 1; i < count; i++) {
    // One neighbouring pair out of order is enough to call for the sort; a table already in order
    // is only read.
    if (table[i - 1].tag > table[i].tag) {
      Wordml_sortHandlers(table, count);
      break;
    }
  }
  parser->names = context->ooxml->names;
  parser->prefixes = prefixes;
  parser->table = table;
  parser->count = count;
  *out = parser;
  return 0;
}

OoxmlTagId Wordml_Element_tag(const Wordml_Element *element, char **prefixes,
                              const Ooxml_NameTable *names) {
  // The tag stored in the element holds only for the prefix array and name tables it was resolved
  // with. With others the name is resolved afresh.
  if (element->prefixes != nullptr && element->prefixes == prefixes && element->names == names)
    return element->tag;
  return Ooxml_getTagId(element->name, prefixes, names);
}

// Hands one element to the handler of its tag, which fills record. An element without a handler is
// passed over with 0, so a caller that must know the difference asks Wordml_Ml_reads first.
int Wordml_Ml_parse(Wordml_Ml *parser, const Wordml_Element *element, void *record) {
  if (parser == nullptr || element == nullptr || element->name == nullptr || record == nullptr)
    return Error_MissingArgument;
  OoxmlTagId tag = Wordml_Element_tag(element, parser->prefixes, parser->names);
  const Wordml_HandlerEntry *entry = Wordml_findHandler(parser->table, parser->count, tag);
  if (entry == nullptr) return 0;
  // Set before the call, so that a handler serving several tags can tell which one it was called
  // for.
  parser->current = tag;
  // An empty list takes the place of null attributes, so handlers can walk the list without
  // checking for null.
  static const char *const none[] = {nullptr};
  return entry->handler(parser, element->attributes != nullptr ? element->attributes : (const char **)none, record);
}

int Wordml_Ml_reads(const Wordml_Ml *parser, OoxmlTagId tag) {
  return parser != nullptr && Wordml_findHandler(parser->table, parser->count, tag) != nullptr;
}

const char *Wordml_Ml_attribute(const Wordml_Ml *parser, OoxmlTagId tag, const char **attributes) {
  return Wordml_getAttribute(parser->prefixes, parser->names, tag, attributes);
}

/* ---- the part reader ---- */

namespace {

// Whether an attribute is a namespace declaration ("xmlns" or "xmlns:...").
bool declaresNamespaces(const char **attributes) {
  for (const char **a = attributes; a != nullptr && a[0] != nullptr; a += 2) {
    const char *n = a[0];
    // The sixth character is checked too, so that a name merely starting with these letters, such
    // as "xmlnsfoo", does not count as a declaration.
    if (n[0] == 'x' && strncmp(n, "xmlns", 5) == 0 && (n[5] == 0 || n[5] == ':')) return true;
  }
  return false;
}

void restoreFrame(Wordml_Reader *r, Wordml_ReaderFrame *frame) {
  // saved is only filled in for a frame that declares namespaces. For any other frame it holds
  // leftover memory and must not be read.
  if (frame->declares) Ooxml_restoreXmlns(frame->saved, r->prefixes);
}

void XMLCALL readerStart(void *data, const XML_Char *name, const XML_Char **attributes) {
  Wordml_Reader *r = (Wordml_Reader *)data;
  // Expat may still deliver a call or two after XML_StopParser, such as the end of an empty
  // element; the first error must survive them.
  if (r->error != 0) return;
  // Inside a skipped subtree only the nesting is counted. No frame is pushed and no name resolved.
  if (r->skipDepth > 0) {
    r->skipDepth++;
    return;
  }
  if (r->depth >= Wordml_Reader_MaxDepth) {
    r->error = Ooxml_Error_Parse;
    XML_StopParser(r->parser, XML_FALSE);
    return;
  }
  // The frame array grows from 16 by doubling. It may move when it does, so no pointer to a frame
  // may be kept from one element to the next.
  if (r->depth == r->capacity) {
    int capacity = r->capacity == 0 ? 16 : r->capacity * 2;
    Wordml_ReaderFrame *frames =
        (Wordml_ReaderFrame *)Pal_Mem_realloc(r->frames, (size_t)capacity * sizeof *frames);
    if (frames == nullptr) {
      r->error = Error_OutOfMemory;
      XML_StopParser(r->parser, XML_FALSE);
      return;
    }
    r->frames = frames;
    r->capacity = capacity;
  }
  Wordml_ReaderFrame *frame = &r->frames[r->depth];
  frame->tag = 0;
  frame->declares = declaresNamespaces((const char **)attributes);
  // Without declarations the prefixes stay as they are and nothing is saved.
  if (frame->declares) {
    memset(frame->saved, 0, sizeof frame->saved);
    if (!Ooxml_processXmlns(frame->saved, r->prefixes, (const char **)attributes, 0)) {
      r->error = Error_OutOfMemory;
      XML_StopParser(r->parser, XML_FALSE);
      return;
    }
    if (r->depth == 0) Ooxml_keepNewXmlns(frame->saved); // the root's hold for the part
  }
  // Resolved only after the element's own declarations are in force, since an element may declare
  // the very prefix it is named with.
  frame->tag = Ooxml_getTagId(name, r->prefixes, r->names);
  // The element counts as open before start is called, so Wordml_Reader_parent and
  // Wordml_Reader_level see it as the innermost one. If start fails, readerFinish also finds its
  // frame and undoes its declarations.
  r->depth++;
  int skip = 0;
  // With skipUnknown set, an unknown element is dropped with all its content and start never hears
  // of it. Otherwise start gets it as Ooxml_TagId_Unknown and may ask for the skip itself.
  if (frame->tag == Ooxml_TagId_Unknown && r->skipUnknown) skip = 1;
  else if (r->start != nullptr) r->error = r->start(r, frame->tag, name, (const char **)attributes, &skip);
  if (r->error != 0) {
    XML_StopParser(r->parser, XML_FALSE);
    return;
  }
  if (skip) {
    // The element's own frame goes at once; its subtree is only counted.
    r->depth--;
    restoreFrame(r, &r->frames[r->depth]);
    // The 1 stands for the skipped element itself. A child raises it to 2 and its end lowers it to
    // 1; the element's own end then brings it to 0, and its next sibling is read at the old depth.
    // The end callback is not called for a skipped element.
    r->skipDepth = 1;
  }
}

void XMLCALL readerEnd(void *data, const XML_Char *name) {
  (void)name;
  Wordml_Reader *r = (Wordml_Reader *)data;
  if (r->error != 0) return;
  if (r->skipDepth > 0) {
    r->skipDepth--;
    return;
  }
  if (r->depth == 0) return;
  OoxmlTagId tag = r->frames[r->depth - 1].tag;
  // Called while the element's frame is still on the stack and its declarations hold, so parent
  // lookups give the same answers as in start. The frame is popped even if the callback fails.
  if (r->end != nullptr) r->error = r->end(r, tag);
  r->depth--;
  restoreFrame(r, &r->frames[r->depth]);
  if (r->error != 0) XML_StopParser(r->parser, XML_FALSE);
}

// Expat may split one stretch of text over several calls, and text is not zero-terminated, so the
// callback must go by length and join the pieces itself. Text in skipped elements and outside the
// root is dropped.
void XMLCALL readerChars(void *data, const XML_Char *text, int length) {
  Wordml_Reader *r = (Wordml_Reader *)data;
  if (r->error != 0 || r->skipDepth > 0 || r->depth == 0 || r->chars == nullptr) return;
  r->error = r->chars(r, text, length);
  if (r->error != 0) XML_StopParser(r->parser, XML_FALSE);
}

// Readies the reader for one part. frames and capacity are not reset here: they must come in
// zeroed or as readerFinish left them.
int readerBegin(Wordml_Reader *r) {
  r->error = 0;
  r->depth = 0;
  r->skipDepth = 0;
  if (r->names == nullptr) r->names = Ooxml_nameTables;
  int err = Ooxml_Parser_create(r, nullptr, &r->parser);
  if (err != 0) return err;
  XML_SetElementHandler(r->parser, readerStart, readerEnd);
  if (r->chars != nullptr) XML_SetCharacterDataHandler(r->parser, readerChars);
  return 0;
}

int readerFinish(Wordml_Reader *r, int err) {
  // Elements are still open here when reading stopped early. Their declarations are undone from
  // the innermost outwards, since each frame saved what its parent had in force.
  while (r->depth > 0) {
    r->depth--;
    restoreFrame(r, &r->frames[r->depth]);
  }
  Ooxml_clearXmlns(r->prefixes);
  Pal_Mem_free(r->frames);
  r->frames = nullptr;
  r->capacity = 0;
  Ooxml_Parser_destroy(r->parser);
  r->parser = nullptr;
  // A callback's own error goes before err, which may only report that the parser was stopped.
  return r->error != 0 ? r->error : err;
}

} // namespace

// Feeds the part to the parser chunk by chunk, so only chunkSize bytes of it are in the read
// buffer at a time; 0 picks 1024. The callbacks run from within this call.
int Wordml_Reader_readPart(Wordml_Reader *reader, Opc_Part *part, size_t chunkSize) {
  if (reader == nullptr || part == nullptr) return Error_MissingArgument;
  if (chunkSize == 0) chunkSize = 1024;
  unsigned char *buffer = (unsigned char *)Pal_Mem_malloc(chunkSize);
  if (buffer == nullptr) return Error_OutOfMemory;
  int err = readerBegin(reader);
  Xml_Feed feed;
  Xml_Feed_init(&feed, reader->parser);
  bool full = err == 0;
  while (full) {
    size_t got = 0;
    err = Opc_Part_read(part, buffer, chunkSize, &got);
    if (err != 0) break;
    // A short read marks the last chunk. A part of exactly 2048 bytes read by 1024 takes a third
    // read of 0 bytes, whose empty push tells the parser that the input has ended.
    full = got == chunkSize;
    err = Ooxml_Parser_push(&feed, (const char *)buffer, got, !full);
    if (err != 0 || reader->error != 0) break;
  }
  Xml_Feed_finish(&feed);
  Pal_Mem_free(buffer);
  return readerFinish(reader, err);
}

int Wordml_Reader_readBytes(Wordml_Reader *reader, const char *bytes, size_t length) {
  if (reader == nullptr || (bytes == nullptr && length > 0)) return Error_MissingArgument;
  int err = readerBegin(reader);
  if (err == 0) err = Ooxml_Parser_feed(reader->parser, bytes, length, 1);
  return readerFinish(reader, err);
}

// The tag of the nth ancestor, 0 being the direct parent. The current element sits at depth - 1,
// hence the 2: at depth 3, n = 0 gives frame 1, n = 1 gives the root in frame 0, and n = 2 gives
// 0. In the text callback the current element is the one holding the text.
OoxmlTagId Wordml_Reader_parent(const Wordml_Reader *reader, int n) {
  int i = reader->depth - 2 - n;
  return i >= 0 ? reader->frames[i].tag : 0;
}

int Wordml_Reader_level(const Wordml_Reader *reader) { return reader->depth; }

// Resolves names with the prefixes now in force, so it is meant for the attributes of the element
// being started, during its start callback.
const char *Wordml_Reader_attribute(const Wordml_Reader *reader, OoxmlTagId tag, const char **attributes) {
  return Wordml_getAttribute((char **)reader->prefixes, reader->names, tag, attributes);
}

/* ---- the style-sheet wrapper ---- */

char *Wordml_genStyleName(int32_t n) {
  char *name = (char *)Pal_Mem_malloc(16);
  if (name == nullptr) return nullptr;
  char digits[34];
  Pal_itoa(n, digits, 10);
  // Leaves 9 characters for the number: 12 gives ".class12", and anything longer is cut to fit the
  // 16 bytes. The caller frees the name.
  size_t room = 16 - 7; // ".class" and the terminator
  size_t len = strlen(digits);
  if (len > room) len = room;
  memcpy(name, ".class", 6);
  memcpy(name + 6, digits, len);
  name[6 + len] = '\0';
  return name;
}

namespace {

// The name maker handed to the Word_Style functions, which want the name in 16-bit characters.
// Null means out of memory.
uint16_t *wideStyleName(int32_t n) {
  char *name = Wordml_genStyleName(n);
  if (name == nullptr) return nullptr;
  uint16_t *wide = Ustring_dupLatin1ToUnicode(name);
  Pal_Mem_free(name);
  return wide;
}

// Looks a key up in the sorted entries. When it is absent, *at is where it would have to be
// inserted: with keys 2, 5 and 9, looking for 6 returns 0 and sets *at to 2.
int findEntry(const Wordml_Stsh *stsh, int32_t key, int32_t *at) {
  int32_t lo = 0, hi = stsh->entryCount;
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (stsh->entries[mid].key == key) {
      *at = mid;
      return 1;
    }
    if (stsh->entries[mid].key < key) lo = mid + 1;
    else hi = mid;
  }
  *at = lo;
  return 0;
}

// Entries stay sorted by key whatever order the keys come in; a key
// already present keeps its one entry.
int addEntry(Wordml_Stsh *stsh, int32_t key) {
  int32_t at = 0;
  if (findEntry(stsh, key, &at)) return 0;
  if (stsh->entryCount == stsh->entryCapacity) {
    int32_t capacity = stsh->entryCapacity + 16;
    Wordml_StshEntry *entries =
        (Wordml_StshEntry *)Pal_Mem_realloc(stsh->entries, (size_t)capacity * sizeof *entries);
    if (entries == nullptr) return Error_OutOfMemory;
    // Taken over only once the reallocation has succeeded; on failure the old array and its
    // capacity stay valid.
    stsh->entries = entries;
    stsh->entryCapacity = capacity;
  }
  // Opens a gap at the insertion point. For a key larger than all the others this moves nothing.
  memmove(&stsh->entries[at + 1], &stsh->entries[at], (size_t)(stsh->entryCount - at) * sizeof *stsh->entries);
  stsh->entries[at].key = key;
  // A new entry starts unused; only Wordml_Stsh_incRefCount raises the count.
  stsh->entries[at].count = 0;
  stsh->entryCount++;
  return 0;
}

} // namespace

int Wordml_Stsh_create(Kelda_Context *context, Edr *document, Wordml_Stsh **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  if (document == nullptr) return Error_MissingArgument;
  Wordml_Stsh *stsh = (Wordml_Stsh *)Pal_Mem_calloc(1, sizeof *stsh);
  if (stsh == nullptr) return Error_OutOfMemory;
  int err = Edr_StyleSheet_create(context, 2, &stsh->sheet);
  if (err == 0) {
    // The sheet gets a second reference because two holders drop one each: the document, and this
    // wrapper in Wordml_Stsh_destroy.
    Edr_StyleSheet_createReference(stsh->sheet);
    err = Edr_addStyleSheetOnly(document, stsh->sheet);
    // On failure the document destroyed its reference; ours remains.
  }
  if (err != 0) {
    Wordml_Stsh_destroy(stsh);
    return err;
  }
  stsh->document = document;
  *out = stsh;
  return 0;
}

void Wordml_Stsh_destroy(Wordml_Stsh *stsh) {
  if (stsh == nullptr) return;
  Edr_StyleRuleIndex_reset(&stsh->index);
  // Drops the wrapper's reference only. The sheet lives on in the document that was given the
  // other one.
  Edr_StyleSheet_destroy(stsh->sheet);
  Pal_Mem_free(stsh->entries);
  Pal_Mem_free(stsh);
}

// Adds the rule under a generated class name whose number comes back in *styleName. That number is
// also the key of the rule's use count, so styleName must not be null.
int Wordml_Stsh_addRule(Wordml_Stsh *stsh, Edr_StyleRule **rule, int32_t *styleName) {
  if (stsh == nullptr) return Error_MissingArgument;
  int err = Word_Style_addRule(stsh->document, stsh->sheet, &stsh->counter, wideStyleName, rule, styleName);
  if (err == 0) err = addEntry(stsh, *styleName);
  return err;
}

int Wordml_Stsh_addRuleUnique(Wordml_Stsh *stsh, Edr_StyleRule **rule, int32_t *styleName) {
  if (stsh == nullptr) return Error_MissingArgument;
  int added = 0;
  int err = Word_Style_addRuleUniqueIndexed(stsh->document, stsh->sheet, &stsh->index, &stsh->counter, wideStyleName,
                                            rule, styleName, &added);
  // When an equal rule was already there, *styleName is the number of that rule, whose entry and
  // count stay as they are.
  if (err == 0 && added) err = addEntry(stsh, *styleName);
  return err;
}

// Adds a rule under a selector the caller chose rather than a generated name. 0 is refused. A
// selector that already has an entry keeps it along with its count.
int WordMl_Stst_addRuleWithSelector(Wordml_Stsh *stsh, Edr_StyleRule **rule, int32_t selector) {
  if (stsh == nullptr || rule == nullptr || *rule == nullptr || selector == 0) return Error_MissingArgument;
  int err = Edr_StyleRule_setTypeSelector(*rule, selector);
  if (err == 0) err = addEntry(stsh, selector);
  if (err == 0) err = Edr_StyleSheet_addRule(stsh->sheet, rule);
  return err;
}

// Runs function on the first rule, in sheet order, whose simple selector is key, and returns its
// result. 0 also comes back when no rule matches. The sheet is locked meanwhile, so function runs
// under that lock.
int Wordml_Stsh_searchRuleWithCallback(Wordml_Stsh *stsh, int32_t key, Wordml_Stsh_RuleFn function,
                                       Edr_Style_Property *property) {
  if (stsh == nullptr || function == nullptr) return Error_MissingArgument;
  int result = 0;
  Edr_StyleSheet_lock(stsh->sheet);
  intptr_t position = 0;
  for (Edr_StyleRule *r = Edr_StyleSheet_firstRule(stsh->sheet); r != nullptr;
       r = Edr_StyleSheet_nextRule(stsh->sheet, r)) {
    position++;
    if (Edr_StyleRule_getSimpleSelector(r) == key) {
      result = function(r, property);
      // The function may change the rule's properties: an indexed rule is
      // hashed again.
      if (position <= stsh->index.count) Edr_StyleRuleIndex_reset(&stsh->index);
      break;
    }
  }
  Edr_StyleSheet_unlock(stsh->sheet);
  return result;
}

// Returns the count as it was before this use, so the first use of a key gets 0 and the second
// gets 1. A key without an entry gives -1 and is not added.
int32_t Wordml_Stsh_incRefCount(Wordml_Stsh *stsh, int32_t key) {
  int32_t at = 0;
  if (stsh == nullptr || !findEntry(stsh, key, &at)) return -1;
  return stsh->entries[at].count++;
}

int32_t Wordml_Stsh_getRefCount(Wordml_Stsh *stsh, int32_t key) {
  int32_t at = 0;
  if (stsh == nullptr || !findEntry(stsh, key, &at)) return -1;
  return stsh->entries[at].count;
}

/* ---- other shared functions ---- */

int Wordml_addPropertyToStyleRule(Edr_StyleRule *rule, const Edr_Style_Property *property) {
  // Required by the call but not passed on: the caller learns of errors, not of whether the rule
  // already had the property.
  int added = 0;
  return Edr_StyleRule_addPropertyUnique(rule, property, &added);
}

// Opens the part's relationships for this one lookup. A caller with several ids can open them once
// and use Wordml_getRelUrlByIdIn instead.
int Wordml_getRelUrlById(Opc *package, const uint16_t *partName, const char *id, Url **url) {
  if (url == nullptr) return Error_MissingArgument;
  *url = nullptr;
  if (package == nullptr || partName == nullptr || id == nullptr) return Error_MissingArgument;
  Opc_Rels *rels = nullptr;
  int err = Opc_Rels_open(package, partName, &rels);
  if (err == 0) err = Wordml_getRelUrlByIdIn(rels, id, url);
  // An error in closing does not change the result; it is only passed on for the out-of-memory
  // signal.
  Error_signalOomIfOom(Opc_Rels_close(rels));
  return err;
}

int Wordml_getRelUrlByIdIn(Opc_Rels *rels, const char *id, Url **url) {
  if (url == nullptr) return Error_MissingArgument;
  *url = nullptr;
  if (rels == nullptr || id == nullptr) return Error_MissingArgument;
  uint16_t *wide = (uint16_t *)Pal_Mem_malloc((Ustring_getLengthOfUtf8AsUnicode(id) + 1) * sizeof(uint16_t));
  if (wide == nullptr) return Error_OutOfMemory;
  Ustring_copyUtf8ToUnicode(wide, id);
  Opc_Rel *rel = nullptr;
  int err = Opc_Rels_getRelById(rels, wide, &rel);
  // When no relationship comes back and no error either, 0 is returned with *url still null, so
  // callers must check *url as well.
  if (err == 0 && rel != nullptr) err = Opc_Rel_getTargetUri(rel, url);
  Pal_Mem_free(wide);
  return err;
}

// Turns a prefixed name into the namespace URI, a colon and the local name. A name with no prefix,
// or with one not bound to a known slot, is copied unchanged. The caller frees the result; null
// means a missing argument or no memory.
char *Wordml_getExpandedName(char **prefixes, int flag, const char *name) {
  (void)flag;
  if (prefixes == nullptr || name == nullptr) return nullptr;
  const char *colon = strrchr(name, ':');
  if (colon != nullptr) {
    size_t n = (size_t)(colon - name);
    for (int k = 0; k < Ooxml_Slot_Count; k++) {
      // The lengths are compared first, so that the prefix "w" is not taken for "w14". Slot k of
      // the prefixes goes with entry k of the URIs.
      if (prefixes[k] != nullptr && strlen(prefixes[k]) == n && memcmp(prefixes[k], name, n) == 0) {
        const char *uri = Ooxml_namespaceUris[k];
        size_t u = strlen(uri), l = strlen(colon + 1);
        char *out = (char *)Pal_Mem_malloc(u + 1 + l + 1);
        if (out == nullptr) return nullptr;
        memcpy(out, uri, u);
        out[u] = ':';
        memcpy(out + u + 1, colon + 1, l + 1);
        return out;
      }
    }
  }
  return Wordml_strdup(name, nullptr);
}

// Frees a list made by Wordml_getAtts. It stops at the first null name, so nothing may be stored
// beyond one.
void Wordml_freeAtts(char **attributes) {
  if (attributes == nullptr) return;
  for (int i = 0; attributes[i] != nullptr; i += 2) {
    Pal_Mem_free(attributes[i]);
    Pal_Mem_free(attributes[i + 1]);
  }
  Pal_Mem_free(attributes);
}

char **Wordml_getAtts(char **prefixes, int flag, const char **attributes) {
  if (prefixes == nullptr || attributes == nullptr) return nullptr;
  int n = 0;
  while (attributes[n] != nullptr && attributes[n + 1] != nullptr) n += 2;
  // The two extra zeroed places end the list, and zeroed memory also keeps a half-filled list fit
  // for Wordml_freeAtts.
  char **out = (char **)Pal_Mem_calloc((size_t)n + 2, sizeof(char *));
  if (out == nullptr) return nullptr;
  int j = 0;
  for (int i = 0; i < n; i += 2) {
    // Prefix declarations are left out, since the expanded names no longer need them. j therefore
    // trails i, and the pairs kept stay without gaps.
    if (strncmp(attributes[i], "xmlns:", 6) == 0) continue;
    out[j] = Wordml_getExpandedName(prefixes, flag, attributes[i]);
    out[j + 1] = out[j] != nullptr ? Wordml_strdup(attributes[i + 1], nullptr) : nullptr;
    if (out[j] == nullptr || out[j + 1] == nullptr) {
      // The unfinished pair is cleared by hand, so that the list ends just before it and
      // Wordml_freeAtts frees the complete pairs only.
      Pal_Mem_free(out[j]);
      out[j] = nullptr;
      Wordml_freeAtts(out);
      return nullptr;
    }
    j += 2;
  }
  return out;
}

// Splits a shading pattern into two weights in thousandths that add up to 1000. Pattern 11 gives a
// fill of 250 and a background of 750; a number outside 1 to 37 gives 0 and 1000. Either output
// may be null.
void Wordml_getShadingPercent(int pattern, int32_t *fill, int32_t *background) {
  static const int16_t weights[38] = {0,   500, 500, 500, 500, 0,   50,  100, 120, 150, 200, 250, 300,
                                      350, 370, 400, 450, 500, 550, 600, 620, 650, 700, 750, 800, 850,
                                      870, 900, 950, 1000, 500, 500, 500, 500, 500, 500, 500, 500};
  int32_t f = pattern >= 1 && pattern <= 37 ? weights[pattern] : 0;
  if (fill != nullptr) *fill = f;
  if (background != nullptr) *background = 1000 - f;
}

// Mixes two colours by the weights of Wordml_getShadingPercent and returns an opaque one; the top
// byte of the inputs is ignored. Black at 250 over white at 750 gives 255 * 750 / 1000 = 191 in
// each channel, so 0xFFBFBFBF.
uint32_t Wordml_combineColor(uint32_t fill, uint32_t background, int32_t fillWeight, int32_t backgroundWeight,
                             int colourFlag) {
  uint32_t channel[3];
  for (int i = 0; i < 3; i++) {
    int shift = 16 - 8 * i;
    int64_t v = (int64_t)fillWeight * ((fill >> shift) & 0xFF) / 1000 +
                (int64_t)backgroundWeight * ((background >> shift) & 0xFF) / 1000;
    channel[i] = v > 255 ? 255 : v < 0 ? 0 : (uint32_t)v;
  }
  if (colourFlag) return 0xFF000000u | channel[0] << 16 | channel[1] << 8 | channel[2];
  // Without colourFlag the plain average of the channels is used for all three: pure red gives 255
  // / 3 = 85, so 0xFF555555.
  uint32_t grey = (channel[0] + channel[1] + channel[2]) / 3;
  return 0xFF000000u | grey << 16 | grey << 8 | grey;
}
