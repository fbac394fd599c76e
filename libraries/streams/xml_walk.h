// Xml_Walk: the engine's event-driven XML reader over expat. It keeps the
// open elements as nodes (name, attributes, level, parent) and calls the
// start-element, end-element and character-data callbacks registered with
// it, in registration order. The caller feeds the document in chunks of any
// size, the last with isFinal set.
//
// A callback's nonzero result fails the walk with that code (sticky: every
// later parse call returns it). A start callback may set *stop to end the
// walk quietly (the next parse call then fails with Xml_Error_NotWellFormed)
// or *skip to hide the element's content; the element's own start and end
// callbacks still run.
//
// Names: with namespace processing, "URI" separator "local"; without, as
// written. Nodes are valid during the callbacks they are passed to, and an
// open node with its ancestors until its end callbacks have returned.
#pragma once

#include <stddef.h>

#include "libraries/platform/error.h"

enum {
  Xml_Error_ParserCreate = Error_XmlParser + 0,
  Xml_Error_NotWellFormed = Error_XmlParser + 1,
  // One token (a name, an attribute value, a tag) longer than the bound of
  // xml_feed.h.
  Xml_Error_TokenTooLong = Error_XmlParser + 2
};

typedef struct Xml_Walk Xml_Walk;
typedef struct Xml_Walk_Node Xml_Walk_Node;

struct Xml_Walk_Node {
  Xml_Walk *walker;
  Xml_Walk_Node *parent; // the enclosing element; null for the document element
  const char *name;
  char **attributes; // name, value, name, value, ..., null
  int level;         // 1 for the document element
  // One block holds the attribute array, the name and the attribute texts;
  // nodes are reused, so the block usually needs no new allocation.
  char *storage;
  size_t storageSize;
};

typedef int (*Xml_Walk_StartElementFn)(Xml_Walk *walker, Xml_Walk_Node *node, int *stop,
                                       int *skip);
typedef int (*Xml_Walk_EndElementFn)(Xml_Walk *walker, Xml_Walk_Node *node, int *stop);
typedef int (*Xml_Walk_CharDataFn)(Xml_Walk *walker, Xml_Walk_Node *node, const char *text,
                                   int length);

// Namespace processing with ':' as the separator.
int Xml_Walk_create(Xml_Walk **out);
// Namespace processing with the first character of separator.
int Xml_Walk_createWithNSSep(Xml_Walk **out, const char *separator);
// No namespace processing: names, prefixes and xmlns attributes as written.
int Xml_Walk_createWithCustomNS(Xml_Walk **out);

int Xml_Walk_registerStartElementEvent(Xml_Walk *walker, Xml_Walk_StartElementFn callback);
int Xml_Walk_registerEndElementEvent(Xml_Walk *walker, Xml_Walk_EndElementFn callback);
int Xml_Walk_registerCharDataEvent(Xml_Walk *walker, Xml_Walk_CharDataFn callback);
void Xml_Walk_setUserData(Xml_Walk *walker, void *data);
void *Xml_Walk_getUserData(Xml_Walk *walker);

// Feeds one chunk (through the bounded road of xml_feed.h: a chunk may reach
// the callbacks at a later call). An empty final chunk still tells the parser
// that the document ends, so a truncated document fails.
int Xml_Walk_parse(Xml_Walk *walker, const char *bytes, size_t length, int isFinal);

int Xml_Walk_Node_getLevel(const Xml_Walk_Node *node);
Xml_Walk_Node *Xml_Walk_Node_getParent(const Xml_Walk_Node *node);
const char *Xml_Walk_Node_getName(const Xml_Walk_Node *node);
char **Xml_Walk_Node_getAttributes(const Xml_Walk_Node *node);

void Xml_Walk_destroy(Xml_Walk *walker);

// Value of the first attribute named name (byte for byte), or null.
const char *Xml_Utils_getAttribute(char **attributes, const char *name);
