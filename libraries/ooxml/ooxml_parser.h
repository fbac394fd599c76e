// Parsing OOXML parts: prefix resolution without expat's namespace
// processing, and a driver that streams one package part through expat.
//
// A prefix table holds, per namespace slot, the prefix currently bound to
// it ("" for the default namespace, null when unbound); its strings are
// owned by the table. A save area of the same shape receives the prefixes
// that an element's declarations displaced, so that the caller can restore
// them when the element ends.
//
// Every parser made here refuses a document type declaration: the parse
// stops at "<!DOCTYPE" with Ooxml_Error_Parse, before anything in it is
// declared or expanded. Parts of a package may not carry one.
#pragma once

#include <expat.h>
#include <stddef.h>
#include <stdint.h>

#include "libraries/ooxml/ooxml_context.h"
#include "libraries/platform/error.h"
#include "libraries/streams/xml_feed.h"

enum {
  Ooxml_Error_Parse = Error_Ooxml + 6 // malformed XML, or a document type declaration
};

// Applies the namespace declarations among attributes (name, value, ...,
// null). clear: free and null all prefixes first. saveArea (handed in
// cleared, may be null) receives displaced prefixes; without it they are
// freed. 1 on success, 0 when memory fails.
int Ooxml_processXmlns(char **saveArea, char **prefixes, const char **attributes, int clear);
// Undoes what Ooxml_processXmlns did with saveArea and clears saveArea.
// A declaration of a namespace no slot holds unbinds its prefix from every
// slot; restoring binds it again.
void Ooxml_restoreXmlns(char **saveArea, char **prefixes);
// Makes the bindings of slots that were unbound before (a root's, which
// hold once the part has been read) outlast the restore of saveArea.
void Ooxml_keepNewXmlns(char **saveArea);

// The declarations in force below a reader's root, for a reader that keeps
// no save area of its own per element: each element's declarations last
// until the element ends. Zero-initialised; depth is the reader's count
// of open elements, the element's own included.
struct Ooxml_XmlnsScope;
typedef struct Ooxml_XmlnsScopes {
  struct Ooxml_XmlnsScope *scopes;
  int count, capacity;
} Ooxml_XmlnsScopes;
// Applies the declarations among an element's attributes at depth, to be
// undone when that depth is left; the root's (depth 1) hold for the part.
// 1 on success, 0 when memory fails.
int Ooxml_XmlnsScopes_declare(Ooxml_XmlnsScopes *scopes, int depth, char **prefixes, const char **attributes);
// Undoes the declarations of every element at depth or deeper (the element
// ending, and any whose end its reader did not see).
void Ooxml_XmlnsScopes_leave(Ooxml_XmlnsScopes *scopes, int depth, char **prefixes);
// Undoes every declaration still in force (prefixes null: only frees what
// they displaced) and frees the record's storage.
void Ooxml_XmlnsScopes_finalise(Ooxml_XmlnsScopes *scopes, char **prefixes);
// Frees and nulls every prefix of a table.
void Ooxml_clearXmlns(char **prefixes);
// The tag id of a qualified name (split at its last ":"), or
// Ooxml_TagId_Unknown.
OoxmlTagId Ooxml_getTagId(const char *name, char **prefixes, const Ooxml_NameTable *tables);
// The value of the first attribute (name, value, ..., null) whose name has
// the tag id, as Ooxml_getTagId resolves names; null when none has.
const char *Ooxml_findAttribute(const char **attributes, OoxmlTagId tag, char **prefixes,
                                const Ooxml_NameTable *tables);
// The slot of a prefixed name's namespace, or 18 (also for a name without
// ":").
int Ooxml_getNsId(const char *name, char **prefixes);
// The slot whose prefix is the length bytes at prefix (as tag ids resolve
// prefixes: the first such slot), or -1.
int Ooxml_getPrefixSlot(const char *prefix, size_t length, char **prefixes);
// Byte-wise comparison of two string pointers, for binary searches.
int search_strcmp(const void *a, const void *b);

// A chunk callback: called with the parser's user data after each chunk;
// a non-zero result stops the parse and is returned.
typedef int (*Ooxml_Parser_ChunkFn)(void *userData);

// An expat parser on the engine allocator with userData set; separator null
// for names as written. 16 without out, 1 when creation fails.
int Ooxml_Parser_create(void *userData, const char *separator, XML_Parser *out);
// Streams a part through parser in large blocks (xml_feed.h: linear in the
// part, one token bounded). 16 on a null argument, the part layer's errors,
// Ooxml_Error_Parse (also for a token over the bound), or the callback's
// result.
int Ooxml_Parser_parse(Opc *package, XML_Parser parser, const uint16_t *partName,
                       Ooxml_Parser_ChunkFn callback);
// Feeds one range to a parser made by Ooxml_Parser_create: 0, or
// Ooxml_Error_Parse (malformed, or a token over the bound of xml_feed.h).
// A reader that feeds a document in several chunks pushes them through one
// Xml_Feed instead (Ooxml_Parser_push), which keeps the cost linear.
int Ooxml_Parser_feed(XML_Parser parser, const char *bytes, size_t length, int isFinal);
// Pushes one chunk through feed (made with Xml_Feed_init on a parser of
// Ooxml_Parser_create): 0, Error_OutOfMemory or Ooxml_Error_Parse.
int Ooxml_Parser_push(Xml_Feed *feed, const char *bytes, size_t length, int isFinal);
void Ooxml_Parser_destroy(XML_Parser parser);
