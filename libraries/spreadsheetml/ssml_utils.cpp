// The readers' toolkit: tag ids with the root check, the element stack, the
// text buffer, relationship ids and types, references, and parsing a part.
#include <string.h>

#include "libraries/edr/tree/edr_dict.h"
#include "libraries/formula/ssheet_utils.h"
#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/spreadsheetml/ssml_internal.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/ustring.h"

// Turns the parser's start tags, end tags and attributes into tag ids and plain values that the
// part readers switch on, and runs one part through the parser. Ssml_parsePart resets the shared
// Ssml_Context and then parses; on the way the handlers call the tag id functions, which keep the
// depth and the prefix bindings in step, and use the element stack and text buffer to know where
// they are and what text they have gathered. Errors meet in Ssml_fail: the first non-zero code is
// kept, later ones are dropped, and stop makes the tag functions return Unknown from then on.
void Ssml_fail(Ssml_Context *c, int err) {
  if (c == nullptr || err == 0) return;
  if (c->error == 0) c->error = err;
  c->stop = 1;
}

/* ---- tag ids ------------------------------------------------------------------------------- */

namespace {

// The tag id of a name, remembered for short names: the same name under
// the same bindings of the prefixes has the same id.
OoxmlTagId tagId(Ssml_Context *c, const char *name) {
  size_t length = 0;
  while (length < sizeof c->tagMemo[0].name && name[length] != 0) length++;
  // An empty name, or one that would not fit in a memo slot with its terminator, is looked up
  // without being remembered.
  if (length == 0 || length >= sizeof c->tagMemo[0].name)
    return Ooxml_getTagId(name, c->prefixes, c->ooxml->names);
  // The slot comes from the last character and the length: "row" gives 119 * 7 + 3 = 836, and 836
  // & 15 is slot 4. Names that share a slot simply replace each other.
  auto &memo = c->tagMemo[((unsigned char)name[length - 1] * 7u + length) & 15u];
  if (memo.generation == c->xmlnsGeneration) {
    // Names are a few bytes long: compared in place.
    size_t i = 0;
    while (i <= length && memo.name[i] == name[i]) i++;
    // The comparison runs through the terminator, so "row" does not match a remembered "rows".
    // Only i past length means that every byte agreed.
    if (i > length) return memo.id;
  }
  OoxmlTagId id = Ooxml_getTagId(name, c->prefixes, c->ooxml->names);
  // Unknown is not remembered, so such a name is looked up again each time.
  if (id == Ooxml_TagId_Unknown) return id;
  memcpy(memo.name, name, length + 1);
  // The generation ties the entry to the present bindings. Raising the counter is enough to make
  // all older entries miss; nothing has to be cleared.
  memo.generation = c->xmlnsGeneration;
  memo.id = id;
  return id;
}

// Whether an attribute's name is a namespace declaration's.
bool declaresXmlns(const char **attributes) {
  // Attributes come as name, value pairs ended by a null name, hence the step of two. "xmlns" and
  // "xmlns:r" count as declarations, "xmlnsfoo" does not.
  for (const char **a = attributes; a[0] != nullptr; a += 2)
    if (a[0][0] == 'x' && strncmp(a[0], "xmlns", 5) == 0 && (a[0][5] == 0 || a[0][5] == ':')) return true;
  return false;
}

} // namespace

OoxmlTagId Ssml_Utils_getStartTagId(Ssml_Context *c, const char *name, const char **attributes) {
  if (c == nullptr || name == nullptr || c->stop) return Ooxml_TagId_Unknown;
  c->depth++;
  // Until the expected root is met, each start tag takes this branch and yields Unknown unless its
  // id is the expected one. Declarations go straight into the prefix table here, before the name
  // is resolved, because the root's own prefix may be declared on the root itself.
  if (!c->rootSeen) {
    c->xmlnsGeneration++;
    if (Ooxml_processXmlns(nullptr, c->prefixes, attributes, 1) == 0) return Ooxml_TagId_Unknown;
    OoxmlTagId id = Ooxml_getTagId(name, c->prefixes, c->ooxml->names);
    if (id != c->expectedRoot) return Ooxml_TagId_Unknown;
    c->rootSeen = 1;
    return id;
  }
  // Prefixes declared below the root (a relationship prefix declared on
  // each sheet element, say) hold for that element and what it holds.
  if (!Ssml_Utils_declareXmlns(c, attributes)) {
    Ssml_fail(c, Error_OutOfMemory);
    return Ooxml_TagId_Unknown;
  }
  return tagId(c, name);
}

// Returns 1 on success, also when there is nothing to declare, and 0 on failure. It relies on
// depth already counting the element whose attributes these are, since the bindings are recorded
// under that depth.
int Ssml_Utils_declareXmlns(Ssml_Context *c, const char **attributes) {
  // Most elements declare nothing: the table stays as it is.
  if (attributes == nullptr || (c->depth > 1 && !declaresXmlns(attributes))) return 1;
  // Raised before the table changes, so no id remembered under the old bindings can be found
  // afterwards.
  c->xmlnsGeneration++;
  return Ooxml_XmlnsScopes_declare(&c->xmlnsScopes, c->depth, c->prefixes, attributes);
}

// Undoes the bindings recorded at the current depth, so it has to run before depth is lowered. The
// generation moves only if a scope was really removed, which keeps the remembered ids usable
// across ordinary end tags.
void Ssml_Utils_leaveXmlns(Ssml_Context *c) {
  if (c->xmlnsScopes.count == 0) return;
  int before = c->xmlnsScopes.count;
  Ooxml_XmlnsScopes_leave(&c->xmlnsScopes, c->depth, c->prefixes);
  if (c->xmlnsScopes.count != before) c->xmlnsGeneration++;
}

// Call it once for each end tag, as the counterpart of Ssml_Utils_getStartTagId. The order
// matters: resolve the name, drop the element's bindings, then lower the depth.
OoxmlTagId Ssml_Utils_getEndTagId(Ssml_Context *c, const char *name) {
  if (c == nullptr || name == nullptr || c->stop) return Ooxml_TagId_Unknown;
  // The end tag's name is read under its element's declarations.
  OoxmlTagId id = tagId(c, name);
  Ssml_Utils_leaveXmlns(c);
  if (c->depth > 0) c->depth--;
  return id;
}

// Compares resolved ids rather than spelling, so the attribute is recognised whatever prefix the
// document binds to the relationships namespace.
int Ssml_Utils_isRelId(Ssml_Context *c, const char *attributeName) {
  if (c == nullptr || attributeName == nullptr) return 0;
  return Ooxml_getTagId(attributeName, c->prefixes, c->ooxml->names) ==
         Ooxml_TagId_make(Ooxml_Slot_DocumentRelationships, 0);
}

void Ssml_Utils_storeRel(Ssml_Context *c, const char **attributes, int type) {
  if (c == nullptr || attributes == nullptr) return;
  for (int i = 0; attributes[i] != nullptr && attributes[i][0] != 0; i += 2) {
    if (!Ssml_Utils_isRelId(c, attributes[i])) continue;
    // The list is created at the first relationship id found, so c->rels stays null for content
    // that has none.
    if (c->rels == nullptr && (c->rels = Ssml_Rels_create()) == nullptr) return Ssml_fail(c, Error_OutOfMemory);
    uint16_t *id = nullptr;
    int err = Ssml_Utils_toUnicode(attributes[i + 1], strlen(attributes[i + 1]), &id);
    // Ssml_Rels_add takes over id even when it fails, so there is nothing to free here on error.
    if (err == 0) err = Ssml_Rels_add(c->rels, id, type);
    if (err != 0) return Ssml_fail(c, err);
  }
}

const char *Ssml_Utils_attribute(const char **attributes, const char *name) {
  if (attributes == nullptr) return nullptr;
  for (int i = 0; attributes[i] != nullptr && attributes[i][0] != 0; i += 2)
    if (strcmp(attributes[i], name) == 0) return attributes[i + 1];
  return nullptr;
}

// Matching is exact and case-sensitive: "TRUE" or an empty value gives def, just as a missing
// attribute does.
int Ssml_Utils_readBool(const char *value, int def) {
  if (value == nullptr) return def;
  if (strcmp(value, "1") == 0 || strcmp(value, "true") == 0) return 1;
  if (strcmp(value, "0") == 0 || strcmp(value, "false") == 0) return 0;
  return def;
}

int Ssml_Utils_toUnicode(const char *text, size_t length, uint16_t **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  if (text == nullptr) return Error_MissingArgument;
  return Uconv_toUnicodeN(text, length, out, Uconv_Encoding_Utf8, nullptr);
}

/* ---- the element stack --------------------------------------------------------------------- */

void Ssml_Utils_pushElement(Ssml_ElementStack *stack, uint8_t code) {
  if (stack == nullptr) return;
  // The stack is a ring of eight codes, with top at -1 when empty. A ninth push wraps to slot 0
  // and overwrites the oldest code, so only the innermost eight elements are remembered.
  stack->top = stack->top < 0 ? 0 : (stack->top + 1) % 8;
  stack->codes[stack->top] = code;
}

void Ssml_Utils_popElement(Ssml_ElementStack *stack) {
  if (stack == nullptr || stack->top < 0) return;
  // The cleared slot marks the bottom of the ring: when the slot below holds 0, the stack is
  // empty. After nine pushes, eight pops reach that state. Code 0 therefore cannot stand for an
  // element.
  stack->codes[stack->top] = 0;
  int below = stack->top == 0 ? 7 : stack->top - 1;
  stack->top = stack->codes[below] != 0 ? below : -1;
}

uint8_t Ssml_Utils_peekElement(const Ssml_ElementStack *stack) {
  return stack == nullptr || stack->top < 0 ? 0 : stack->codes[stack->top];
}

uint8_t Ssml_Utils_peekParent(const Ssml_ElementStack *stack) {
  if (stack == nullptr || stack->top < 0) return 0;
  // With a single element in slot 0 this reads slot 7, which is 0 unless the ring has wrapped, so
  // "no parent" comes out as 0.
  return stack->codes[stack->top == 0 ? 7 : stack->top - 1];
}

/* ---- the text buffer ----------------------------------------------------------------------- */

int Ssml_Utils_createOrAppendChar(const char *text, int length, Ssml_TextBuffer *buffer) {
  if (text == nullptr || buffer == nullptr) return Error_MissingArgument;
  // A negative length means that text is null-terminated. Otherwise length is an upper limit, and
  // a null byte before it ends the text.
  size_t add = length < 0 ? strlen(text) : strnlen(text, (size_t)length);
  size_t need = buffer->length + add + 1;
  // The sum includes the terminator; a result smaller than one of its parts means that size_t
  // wrapped.
  if (need < add) return Error_OutOfMemory;
  if (need <= sizeof buffer->inlineArea && buffer->heap == nullptr) {
    memcpy(buffer->inlineArea + buffer->length, text, add);
    buffer->text = buffer->inlineArea;
  } else {
    // A text that comes in many pieces (an entity between each) grows its
    // block geometrically, so its pieces cost their length, not its.
    char *block = buffer->heap;
    if (block == nullptr || need > buffer->capacity) {
      // At least doubles an existing block: with capacity 300, a need of 350 gives 600 and a need
      // of 700 gives 700. The first block is exactly as large as needed.
      size_t capacity = block == nullptr || need > buffer->capacity * 2 ? need : buffer->capacity * 2;
      block = (char *)Pal_Mem_realloc(buffer->heap, capacity);
      // buffer->heap still holds the old block here, so after a failure the buffer keeps its
      // earlier text and can be freed as usual.
      if (block == nullptr) return Error_OutOfMemory;
      // On the move from the inline area to the heap, realloc had no old block to copy, so the
      // earlier text is brought over by hand.
      if (buffer->heap == nullptr && buffer->length != 0) memcpy(block, buffer->inlineArea, buffer->length);
      buffer->capacity = capacity;
    }
    memcpy(block + buffer->length, text, add);
    buffer->heap = block;
    buffer->text = block;
  }
  buffer->length += add;
  buffer->text[buffer->length] = 0;
  return 0;
}

// Hands the text to the caller, who frees it with Pal_Mem_free, and leaves the buffer empty. A
// buffer that never received text gives success with *out null, so callers must check for that.
int Ssml_Utils_claimTempBuffer(Ssml_TextBuffer *buffer, char **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  if (buffer == nullptr || buffer->text == nullptr) return 0;
  if (buffer->heap != nullptr) {
    // The claimed text keeps no more than it holds.
    char *fit = buffer->capacity > buffer->length + 1 ? (char *)Pal_Mem_realloc(buffer->heap, buffer->length + 1) : nullptr;
    *out = fit != nullptr ? fit : buffer->heap;
  } else {
    *out = (char *)Pal_Mem_malloc(buffer->length + 1);
    if (*out == nullptr) return Error_OutOfMemory;
    // Inline text lives inside the buffer itself and has to be copied out; the extra byte is the
    // terminator.
    memcpy(*out, buffer->inlineArea, buffer->length + 1);
  }
  buffer->heap = buffer->text = nullptr;
  buffer->length = buffer->capacity = 0;
  return 0;
}

int Ssml_Utils_setTempBufferString(Ssml_TextBuffer *buffer, const uint16_t *text, Kelda_Context *ctx) {
  if (buffer == nullptr || text == nullptr) return Error_MissingArgument;
  char *utf8 = nullptr;
  int err = Uconv_fromUnicode(text, &utf8, Uconv_Encoding_Utf8, ctx);
  if (err != 0) return err;
  // The new text is built aside, so a failed conversion or allocation leaves the old content
  // untouched.
  Ssml_TextBuffer fresh = {};
  err = Ssml_Utils_createOrAppendChar(utf8, -1, &fresh);
  Pal_Mem_free(utf8);
  if (err != 0) return err;
  Ssml_Utils_freeTempBuffer(buffer);
  *buffer = fresh;
  // The struct copy also copied a pointer into fresh's own inline area, which ends with this
  // function. It has to point at the inline area of *buffer instead.
  if (buffer->heap == nullptr && buffer->text != nullptr) buffer->text = buffer->inlineArea;
  return 0;
}

void Ssml_Utils_freeTempBuffer(Ssml_TextBuffer *buffer) {
  if (buffer == nullptr) return;
  if (buffer->heap != nullptr) Pal_Mem_free(buffer->heap);
  buffer->heap = buffer->text = nullptr;
  buffer->length = buffer->capacity = 0;
}

/* ---- relationship ids ---------------------------------------------------------------------- */

Ssml_Rels *Ssml_Rels_create(void) { return (Ssml_Rels *)Pal_Mem_calloc(1, sizeof(Ssml_Rels)); }

// Takes ownership of id in every case: it is stored on success and freed on failure, so the caller
// must not free it afterwards.
int Ssml_Rels_add(Ssml_Rels *rels, uint16_t *id, int type) {
  if (rels == nullptr) {
    Pal_Mem_free(id);
    return Error_MissingArgument;
  }
  Ssml_RelEntry *grown = (Ssml_RelEntry *)Pal_Mem_realloc(rels->entries, (size_t)(rels->count + 1) * sizeof *grown);
  if (grown == nullptr) {
    Pal_Mem_free(id);
    return Error_OutOfMemory;
  }
  rels->entries = grown;
  rels->entries[rels->count].id = id;
  rels->entries[rels->count].type = type;
  rels->count++;
  return 0;
}

void Ssml_Rels_destroy(Ssml_Rels *rels) {
  if (rels == nullptr) return;
  for (int i = 0; i < rels->count; i++) Pal_Mem_free(rels->entries[i].id);
  Pal_Mem_free(rels->entries);
  Pal_Mem_free(rels);
}

int Ssml_Rels_getType(const uint16_t *typeUri) {
  static const char Base[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  static const struct {
    const char *name;
    int type;
  } Types[] = {{"calcChain", 0},     {"chart", 1},      {"chartsheet", 2}, {"comments", 3},
               {"dialogsheet", 4},   {"hyperlink", 6},  {"pivotTable", 7}, {"sharedStrings", 8},
               {"styles", 9},        {"table", 10},     {"vmlDrawing", 11}, {"officeDocument", 12},
               {"worksheet", 13}};
  const size_t n = sizeof Base - 1;
  // The length test also refuses the bare base with no name after it, and makes sure that typeUri
  // + n below stays inside the string.
  if (typeUri == nullptr || (size_t)ustrlen(typeUri) <= n || ustrncmpchar(typeUri, Base, n) != 0) return Ssml_Rel_Other;
  for (const auto &t : Types)
    if (ustrcmpchar(typeUri + n, t.name) == 0) return t.type;
  return Ssml_Rel_Other;
}

/* ---- references ---------------------------------------------------------------------------- */

int Ssml_Utils_resolveRefs(const char *text, int32_t *firstColumn, int32_t *firstRow, int32_t *lastColumn,
                           int32_t *lastRow, const char **end) {
  if (text == nullptr || firstColumn == nullptr) return Error_MissingArgument;
  SSheet_CellRange range;
  const char *stop = nullptr;
  // Nothing has been written to the outputs yet, so a bad reference leaves the caller's values as
  // they were. Only firstColumn is required; the other outputs may be null.
  if (!SSheet_Utils_resolveRef(text, &range, &stop)) return Ssml_Err_BadReference;
  *firstColumn = range.firstColumn;
  if (firstRow != nullptr) *firstRow = range.firstRow;
  if (lastColumn != nullptr) *lastColumn = range.lastColumn;
  if (lastRow != nullptr) *lastRow = range.lastRow;
  if (end != nullptr) *end = stop;
  return 0;
}

// Builds "xlsx" plus the counter in decimal and adds it to the document's dictionary, which gives
// the id in *out.
int Ssml_Utils_getUniqueStyleRef(Ssml_Context *c, int32_t *out) {
  if (c == nullptr || out == nullptr) return Error_MissingArgument;
  char name[24] = "xlsx";
  int32_t n = c->styleRefCounter;
  char digits[12];
  int d = 0;
  // Digits come out lowest first and are copied back in reverse: 120 is gathered as 0, 2, 1 and
  // gives "xlsx120". The do loop makes sure that 0 still gives one digit.
  do digits[d++] = (char)('0' + n % 10), n /= 10;
  while (n != 0);
  int k = 4;
  while (d > 0) name[k++] = digits[--d];
  name[k] = 0;
  uint16_t *wide = ustrdupchar(name);
  if (wide == nullptr) return Error_OutOfMemory;
  int err = Edr_Dict_addString(c->ooxml->document, wide, out);
  Pal_Mem_free(wide);
  // The number is used up only on success, so a failed call leaves it for the next one.
  if (err == 0) c->styleRefCounter++;
  return err;
}

/* ---- parsing a part ------------------------------------------------------------------------ */

namespace {
int getTranslationError(void *userData) { return ((Ssml_Context *)userData)->error; }
} // namespace

int Ssml_parsePart(Ssml_Context *c, const uint16_t *partName, OoxmlTagId root, void (*setHandlers)(XML_Parser)) {
  if (c == nullptr || partName == nullptr || setHandlers == nullptr) return Error_MissingArgument;
  c->expectedRoot = root;
  c->rootSeen = 0;
  XML_Parser parser = nullptr;
  int err = Ooxml_Parser_create(c, nullptr, &parser);
  if (err != 0) return err;
  c->stack.top = -1;
  // Clearing the codes as well as top is needed, because pop and the parent lookup read
  // neighbouring slots to find the bottom.
  memset(c->stack.codes, 0, sizeof c->stack.codes);
  Ssml_Utils_freeTempBuffer(&c->text);
  // Drops bindings left from an earlier part, and the new generation keeps ids remembered under
  // them from matching in this one.
  Ooxml_XmlnsScopes_finalise(&c->xmlnsScopes, c->prefixes);
  c->xmlnsGeneration++;
  c->depth = 0;
  setHandlers(parser);
  // Set only while the parser runs. The context borrows the caller's string and does not keep it.
  c->partName = partName;
  err = Ooxml_Parser_parse(c->ooxml->package, parser, partName, getTranslationError);
  c->partName = nullptr;
  Ooxml_XmlnsScopes_finalise(&c->xmlnsScopes, c->prefixes);
  c->xmlnsGeneration++;
  Ooxml_Parser_destroy(parser);
  // An error from the parser comes first, otherwise the one recorded by the handlers. Neither
  // error nor stop is reset here, so an error already in the context is returned too.
  if (err == 0) err = c->error;
  return err;
}
