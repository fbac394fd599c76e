// Saving a presentation as a .pptx package.
//
// The save re-opens the document's own source package, rewrites the parts
// the user can change (the slides, the presentation part, its
// relationships and the view properties) and copies every other part
// unchanged. Parts are rewritten through a node tree built with source
// byte spans: the printer copies every unchanged element of more than 127
// bytes from the source bytes and prints the rest from the tree. The
// package is written to a temporary file beside the target, which is
// renamed onto the target only when complete, so a failed save leaves the
// target (often the source itself) as it was.
#pragma once

#include <stdint.h>

#include "libraries/ooxml/node_tree.h"

struct Kelda_Context;
struct Edr;
struct Edr_Object;
struct Url;
struct ArrayListStruct;
typedef struct Opc Opc;

// A singly linked list; the head pointer is the list (null when empty).
typedef struct Ppml_List {
  void *data;
  struct Ppml_List *next;
} Ppml_List;

// Appends at the tail: 0, or 1 when no entry could be allocated.
int Ppml_List_pushBack(Ppml_List **head, void *data);
// 1 when cmp(entryData, key) is 0 for some entry.
int Ppml_List_find(Ppml_List *head, const void *key, int (*cmp)(const void *data, const void *key));
// Frees every entry (and its data through freeData when given).
void Ppml_List_destroy(Ppml_List **head, void (*freeData)(void *data));

// The save-as callback of presentations: writes doc to targetUrl.
int Ppml_Save_callback(struct Kelda_Context *ctx, struct Edr *doc, const struct Url *targetUrl);

// Parses a part of the context's package into parser (cleared first) with
// source byte spans. 33026 for XML that is not well-formed.
int Ppml_Save_Xml_parsePart(const uint16_t *partName, Ooxml_Context *ooxml, XmlParser *parser);
// Writes the tree under root as dstPartName of target, copying unchanged
// elements from the bytes of srcPartName in the context's package.
// prefixes: the 18 namespace prefixes to print names with.
int Ppml_Save_Xml_print(const uint16_t *srcPartName, const uint16_t *dstPartName, NodeMngr_Node *root, Opc *target,
                        Ooxml_Context *ooxml, char **prefixes);
// The tree under node as XML in a new string (caller frees), without
// declaration and without source bytes.
int Ppml_Save_Xml_toString(NodeMngr_Node *node, uint16_t **out, Ooxml_Context *ooxml, char **prefixes);

// The direct-path slide writer: writes slide src of the source package as
// dst of target from slideObject. Part names written are added to written.
int Pptx_Save_Slide_process(Ooxml_Context *ooxml, Opc *target, const uint16_t *src, const uint16_t *dst,
                            struct Edr_Object *slideObject, int32_t srcPartNum, int32_t dstPartNum,
                            Ppml_List **written, int32_t *mediaCounter, struct ArrayListStruct *newImages);

// Test seam: the next save on ctx's engine fails with code just before its
// rename (where 1) or before its first write (where 2); 0 clears it. Other
// engines are untouched. 0, or Error_OutOfMemory.
int Ppml_Save_Test_injectFailure(struct Kelda_Context *ctx, int where, int code);
