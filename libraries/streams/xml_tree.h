// XmlTree keeps a piece of XML in memory as a tree of elements, built by
// calls that mirror parser events and replayed later with the same three
// kinds of call. On replay an element's character data comes right after its
// start, ahead of its children, in the order it was added.
#pragma once

#include <stddef.h>

typedef struct XmlTree XmlTree;

// Replay functions; a nonzero result ends the walk and is returned. The
// build functions below have the same shapes, with a tree as user data.
typedef int (*XmlTree_StartFn)(void *user, const char *parentName, const char *name,
                               const char **attributes);
typedef int (*XmlTree_EndFn)(void *user);
typedef int (*XmlTree_CharDataFn)(void *user, const char *bytes, int length);

enum { XmlTree_Error_NoElement = 19 };

int XmlTree_create(XmlTree **out);
// Adds an element with copies of name and attributes (name/value pairs ended
// by null; an absent or empty array gives none) and makes it current. A
// second root is refused.
int XmlTree_startElement(void *tree, const char *parentName, const char *name,
                         const char **attributes);
int XmlTree_endElement(void *tree);
// Appends a copy of the bytes to the current element; refused when none is.
int XmlTree_charData(void *tree, const char *bytes, int length);
// Walks the tree depth first; any function may be null.
int XmlTree_iterate(XmlTree *tree, XmlTree_StartFn start, XmlTree_EndFn end,
                    XmlTree_CharDataFn charData, void *user);
int XmlTree_clone(XmlTree *tree, XmlTree **out);
void XmlTree_destroy(XmlTree *tree);
