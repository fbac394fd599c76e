// XmlWriter writes an XML document as a stream of calls (declaration, start
// element, attributes, namespace declarations, text, end element) into a
// memory buffer or an open file. Output is compact; start tags stay open
// until content or the end of the element arrives, so empty elements come
// out as "/>".
//
// Text and attribute values are escaped; characters that XML 1.0 does not
// allow (C0 controls other than tab, line feed and carriage return, and
// U+FFFE/U+FFFF) are dropped, and tab, line feed and carriage return are
// written as character references where a parser would otherwise normalise
// them, so everything written reads back as it was given.
//
// A namespace declaration made while a start tag is open goes into that tag;
// otherwise into the next start tag. Declarations go out of scope with the
// element they were written on.
//
// XmlWriter_createFromOpcPart (libraries/ooxml/opc.h) writes into
// a part of a package being written.
#pragma once

#include <stddef.h>

#include "libraries/platform/alien_types.h"
#include "libraries/platform/error.h"

enum {
  XmlWriter_Error_NoNamespace = Error_XmlWriter + 0, // no declaration for the namespace URI
  XmlWriter_Error_NoElement = Error_XmlWriter + 1,
  XmlWriter_Error_NoStartTag = Error_XmlWriter + 2
};

typedef struct XmlWriter XmlWriter;
struct File;

// A writer into a growable memory buffer.
int XmlWriter_createInMemory(Kelda_Context *context, XmlWriter **out);
// A writer into an open file (the caller keeps and closes it, after
// XmlWriter_finish or XmlWriter_destroy has committed the last bytes).
// 16 when an argument is null, 1 when memory runs out.
int XmlWriter_createFromFile(Kelda_Context *context, struct File *file, XmlWriter **out);
// Receives the writer's output in order; a non-zero result fails the
// operation that wrote (or XmlWriter_finish).
typedef int (*XmlWriter_TargetFn)(void *data, const char *bytes, size_t length);
// A writer into a caller's target (a package part, for one), which gets the
// bytes in pieces of about 4 KiB and the rest at XmlWriter_finish.
int XmlWriter_createWithTarget(Kelda_Context *context, XmlWriter_TargetFn write, void *data,
                               XmlWriter **out);
// The bytes written so far into a memory writer (owned by the writer, valid
// until the next call); 8 for a writer of another kind.
int XmlWriter_getMemory(XmlWriter *writer, const char **bytes, size_t *length);

int XmlWriter_startDocument(XmlWriter *writer, const char *version, const char *encoding,
                            const char *standalone);
int XmlWriter_startElementNS(XmlWriter *writer, const char *uri, const char *name);
int XmlWriter_startElement(XmlWriter *writer, const char *name);
int XmlWriter_attribute(XmlWriter *writer, const char *name, const char *value);
// Pairs up to the first null name.
int XmlWriter_attributes(XmlWriter *writer, const char **pairs);
int XmlWriter_attributeNS(XmlWriter *writer, const char *uri, const char *localName,
                          const char *value);
int XmlWriter_namespace(XmlWriter *writer, const char *uri, const char *prefix);
int XmlWriter_defaultNamespace(XmlWriter *writer, const char *uri);
// Text the caller has already escaped, written as it is (less the characters
// XML does not allow).
int XmlWriter_text(XmlWriter *writer, const char *text);
// Text escaped, up to length bytes or a zero byte.
int XmlWriter_characters(XmlWriter *writer, const char *text, size_t length);
int XmlWriter_endElement(XmlWriter *writer);
int XmlWriter_endDocument(XmlWriter *writer);
// Hands every byte written so far to the target (a file's last loan is
// committed) and returns the first failure; call it before destroying a
// writer whose output must be complete.
int XmlWriter_finish(XmlWriter *writer);
// Frees the writer; commits what is pending, reporting a failure only as a
// dropped out-of-memory. Writes no end tags.
void XmlWriter_destroy(XmlWriter *writer);
