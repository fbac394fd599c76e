// What the WordprocessingML property records and readers share: the
// translation context of one .docx load, the element handed to the property
// parsers, the table-driven child parser they are built on, the part reader
// that streams a part through expat with prefix-resolved tag ids, the
// style-sheet wrapper that names, shares and counts style rules, and small
// helpers (attributes by tag id, expanded names, relationship URLs, shading
// weights and colour mixing).
#pragma once

#include <expat.h>
#include <stddef.h>
#include <stdint.h>

#include "libraries/ooxml/ooxml_context.h"
#include "libraries/platform/error.h"
#include "libraries/edr/style/edr_style_rule_index.h"

struct Kelda_Context;
struct Edr;
struct Edr_Object;
struct Edr_StyleRule;
struct Edr_StyleSheet;
struct Edr_Style_Property;
struct Url;
typedef struct Opc Opc;
typedef struct Opc_Part Opc_Part;
typedef struct Opc_Rels Opc_Rels;

enum {
  Wordml_Error_Misplaced = Error_Wordml + 0,        // misplaced element or missing attribute (32000)
  Wordml_Error_NoDrawingContext = Error_Wordml + 1  // drawing context missing (32001)
};

struct Styles;
struct Settings;
struct Theme;
struct Numbering;
struct Drawingml_Theme;
struct Wordml_Stsh;

// The translation context of one .docx load; the driver fills it, the
// readers of the parts take it.
typedef struct Wordml_Context {
  struct Kelda_Context *context;
  struct Edr *document;
  struct Edr_Object *rootGroup;
  Ooxml_Context *ooxml;
  Opc *package;
  Opc_Rels *mainRels;
  struct Wordml_Stsh *stsh;
  struct Styles *styles;
  struct Settings *settings;
  struct Theme *theme;
  struct Drawingml_Theme *drawingmlTheme; // or null
  struct Numbering *numbering;            // or null
  void *headerFooter;
  void *drawingInfo;
} Wordml_Context;

// One start element as the property parsers receive it: its qualified
// name and its attributes (name, value, ..., null). A reader that has
// resolved the name already gives its tag and the prefix table and name
// tables it was resolved through (prefixes null: no tag given).
typedef struct Wordml_Element {
  const char *name;
  const char **attributes;
  OoxmlTagId tag;
  char *const *prefixes;
  const Ooxml_NameTable *names;
} Wordml_Element;

// The element's tag through prefixes and names: the given one when it was
// resolved through that very pair (which hold the same bindings until the
// element's start is handled), else resolved here.
OoxmlTagId Wordml_Element_tag(const Wordml_Element *element, char **prefixes,
                              const Ooxml_NameTable *names);

/* ---- table-driven child parsers ---- */

typedef int (*Wordml_Handler)(void *parser, const char **attributes, void *record);
typedef struct Wordml_HandlerEntry {
  OoxmlTagId tag;
  Wordml_Handler handler;
} Wordml_HandlerEntry;

// What every child parser keeps: the name tables, the namespace state of
// the part being read, the element being handled and its handler table.
typedef struct Wordml_Ml {
  const Ooxml_NameTable *names;
  char **prefixes;
  OoxmlTagId current;
  const Wordml_HandlerEntry *table;
  size_t count;
} Wordml_Ml;

// Allocates a parser record of size bytes whose first member is a
// Wordml_Ml, with table (sorted by tag id once, shared). 16 on a null
// argument, 8 without an OOXML context, 1 out of memory.
int Wordml_Ml_create(Wordml_Context *context, char **prefixes, Wordml_HandlerEntry *table,
                     size_t count, size_t size, void **out);
// Resolves the element, finds its handler and calls it with the record:
// 16 on a null argument, 0 for an element not in the table.
int Wordml_Ml_parse(Wordml_Ml *parser, const Wordml_Element *element, void *record);
// Whether the parser reads elements of the tag id.
int Wordml_Ml_reads(const Wordml_Ml *parser, OoxmlTagId tag);
// The attribute with the tag id among attributes, in the parser's namespace
// state; null when absent.
const char *Wordml_Ml_attribute(const Wordml_Ml *parser, OoxmlTagId tag, const char **attributes);

/* ---- the part reader ---- */

typedef struct Wordml_Reader Wordml_Reader;
// skip: set to hide the element's subtree (its end handler is not called).
typedef int (*Wordml_Reader_StartFn)(Wordml_Reader *reader, OoxmlTagId tag, const char *name,
                                     const char **attributes, int *skip);
typedef int (*Wordml_Reader_EndFn)(Wordml_Reader *reader, OoxmlTagId tag);
// Character data of the element being read (not of skipped subtrees), in
// whatever chunks the parser hands over.
typedef int (*Wordml_Reader_CharFn)(Wordml_Reader *reader, const char *text, int length);

typedef struct Wordml_ReaderFrame {
  OoxmlTagId tag;
  int declares; // 1 when the element declares namespaces: saved is then in use
  char *saved[Ooxml_Slot_Count];
} Wordml_ReaderFrame;

struct Wordml_Reader {
  const Ooxml_NameTable *names;
  char *prefixes[Ooxml_Slot_Count];
  Wordml_ReaderFrame *frames;
  int depth;
  int capacity;
  int skipDepth;
  int error;
  int skipUnknown; // elements without a tag id are skipped with their subtree
  Wordml_Reader_StartFn start;
  Wordml_Reader_EndFn end;
  void *data;
  XML_Parser parser;
  Wordml_Reader_CharFn chars; // optional
};

enum { Wordml_Reader_MaxDepth = 1024 };

// Reads a part in chunks of chunkSize bytes; the start handler runs with
// the element's own frame pushed, so Wordml_Reader_parent(reader, 0) is its
// parent. Elements nested deeper than Wordml_Reader_MaxDepth fail the read.
// Returns the first handler error, the part layer's errors or
// Ooxml_Error_Parse.
int Wordml_Reader_readPart(Wordml_Reader *reader, Opc_Part *part, size_t chunkSize);
// The same over bytes in memory.
int Wordml_Reader_readBytes(Wordml_Reader *reader, const char *bytes, size_t length);
// Tag id of the n-th ancestor of the element being handled (0 its parent);
// 0 past the document element.
OoxmlTagId Wordml_Reader_parent(const Wordml_Reader *reader, int n);
// 1 for the document element.
int Wordml_Reader_level(const Wordml_Reader *reader);
const char *Wordml_Reader_attribute(const Wordml_Reader *reader, OoxmlTagId tag,
                                    const char **attributes);

// Looks a tag id up in a table sorted by tag id.
const Wordml_HandlerEntry *Wordml_findHandler(const Wordml_HandlerEntry *table, size_t count,
                                              OoxmlTagId tag);
// Sorts a handler table by tag id.
void Wordml_sortHandlers(Wordml_HandlerEntry *table, size_t count);

/* ---- the style-sheet wrapper ---- */

typedef struct Wordml_StshEntry {
  int32_t key;
  int32_t count;
} Wordml_StshEntry;

typedef struct Wordml_Stsh {
  int32_t counter; // style-name counter: the next ".class%d" is counter + 1
  struct Edr *document;
  struct Edr_StyleSheet *sheet;
  int32_t entryCount;
  int32_t entryCapacity;
  Wordml_StshEntry *entries; // sorted by key
  Edr_StyleRuleIndex index;   // the sheet's rules by their properties
} Wordml_Stsh;

int Wordml_Stsh_create(struct Kelda_Context *context, struct Edr *document, Wordml_Stsh **out);
void Wordml_Stsh_destroy(Wordml_Stsh *stsh);
// Adds *rule (taken) under a generated name.
int Wordml_Stsh_addRule(Wordml_Stsh *stsh, struct Edr_StyleRule **rule, int32_t *styleName);
// The name of an equal rule already added (*rule left with the caller), or
// adds *rule (taken) as Wordml_Stsh_addRule does.
int Wordml_Stsh_addRuleUnique(Wordml_Stsh *stsh, struct Edr_StyleRule **rule, int32_t *styleName);
// Gives *rule (taken) the type selector and adds it. 16 for null arguments
// or selector 0.
int WordMl_Stst_addRuleWithSelector(Wordml_Stsh *stsh, struct Edr_StyleRule **rule, int32_t selector);
typedef int (*Wordml_Stsh_RuleFn)(struct Edr_StyleRule *rule, struct Edr_Style_Property *property);
// Calls function(rule, property) for the first rule whose simple selector
// is key, under the sheet's lock; 0 when none; 16 on null arguments.
int Wordml_Stsh_searchRuleWithCallback(Wordml_Stsh *stsh, int32_t key, Wordml_Stsh_RuleFn function,
                                       struct Edr_Style_Property *property);
// The count before the increment; -1 for an unknown key.
int32_t Wordml_Stsh_incRefCount(Wordml_Stsh *stsh, int32_t key);
int32_t Wordml_Stsh_getRefCount(Wordml_Stsh *stsh, int32_t key);

/* ---- shared functions ---- */

// A new 8-bit ".class<n>", or null.
char *Wordml_genStyleName(int32_t n);
int Wordml_addPropertyToStyleRule(struct Edr_StyleRule *rule, const struct Edr_Style_Property *property);
int Wordml_getRelUrlById(Opc *package, const uint16_t *partName, const char *id, struct Url **url);
// The same from a part's relationship list already read.
int Wordml_getRelUrlByIdIn(Opc_Rels *rels, const char *id, struct Url **url);
const char *Wordml_getAttribute(char **prefixes, const Ooxml_NameTable *names, OoxmlTagId tag,
                                const char **attributes);
const char *Wordml_getAttributeOfNs(int slot, const Ooxml_NameTable *names, OoxmlTagId tag,
                                    const char **attributes);
// "<namespace URI>:<local>" for a name whose prefix is in the table, else a
// copy; null for null arguments or no memory.
char *Wordml_getExpandedName(char **prefixes, int flag, const char *name);
// A new null-terminated name/value array without xmlns declarations, names
// expanded; null on failure.
char **Wordml_getAtts(char **prefixes, int flag, const char **attributes);
void Wordml_freeAtts(char **attributes);
void Wordml_getShadingPercent(int pattern, int32_t *fill, int32_t *background);
uint32_t Wordml_combineColor(uint32_t fill, uint32_t background, int32_t fillWeight,
                             int32_t backgroundWeight, int colourFlag);
int Wordml_bsearchTag(const void *a, const void *b);

// A new copy of an 8-bit string (null for null); *err 1 when memory fails.
char *Wordml_strdup(const char *text, int *err);
// Replaces *field with a copy of text; 1 out of memory (field then null).
int Wordml_setString(char **field, const char *text);
// Twips (or another unit over divisor) to 16.16 inches in 64 bits,
// truncated toward zero and clamped to 32 bits.
int32_t Wordml_toInches(int64_t value, int64_t divisor);
// The longest length (16.16 inches) a table's grid column or indent keeps:
// 512 inches either way, as the layout keeps every length.
enum { Wordml_LengthLimit = 512 * 65536 };
int32_t Wordml_clampLength(int64_t value);
