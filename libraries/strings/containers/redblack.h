// RedBlack: an ordered map from caller keys to caller data, kept as a
// red-black tree under a caller-supplied three-way comparator.
//
// The tree owns what it stores: deleting a node or destroying the tree hands
// the key to the key-free function (when set) and the data to the data-free
// function. Equal keys may be added more than once; each becomes its own
// node, placed after the existing ones in order. A synchronised tree runs
// every operation except RedBlack_getRoot under its own soft-thread mutex.
// The tree's shape (root data, node colours and children) is visible, for
// writers of formats whose directories are themselves red-black trees.
#pragma once

#include "libraries/platform/alien_types.h"

typedef struct RedBlack RedBlack;

// compare(stored key, caller key): negative, 0 or positive.
typedef int (*RedBlack_CompareFn)(const void *a, const void *b);
typedef void (*RedBlack_FreeFn)(void *p);
// Enumeration callback: nonzero stops the walk and is returned.
typedef int (*RedBlack_EnumFn)(void *key, void *data, void *user);

// 16 for a null compare, data-free or out; 1 for memory; a mutex error.
int RedBlack_createTree(RedBlack_CompareFn compare, RedBlack_FreeFn keyFree,
                        RedBlack_FreeFn dataFree, int synchronised,
                        Kelda_Context *ctx, RedBlack **out);
// 16 for a null tree or key, 1 for memory (tree unchanged).
int RedBlack_add(RedBlack *tree, void *key, void *data);
// Found: 0 with the data; absent: 19 with null.
int RedBlack_get(RedBlack *tree, const void *key, void **data);
// Removes the node nearest the root with the key and frees its key and data.
void RedBlack_delete(RedBlack *tree, const void *key);
// Smallest key and its data; null and null for an empty tree.
int RedBlack_getFirst(RedBlack *tree, void **key, void **data);
// Replaces *key by the in-order successor of the node holding it (null and
// null when it is the last or absent).
int RedBlack_getNext(RedBlack *tree, void **key, void **data);
// Data of the root node, null for a null or empty tree. Takes no lock.
void *RedBlack_getRoot(RedBlack *tree);
// Colour (1 red) and the data of both children of the node with the key;
// 19 when absent.
int RedBlack_getNodeInfo(RedBlack *tree, const void *key, int *red,
                         void **leftData, void **rightData);
// Visits every node in ascending order; the walk runs under the tree's lock,
// so fn must not call back into the same tree.
int RedBlack_enumerateTree(RedBlack *tree, RedBlack_EnumFn fn, void *user);
// Frees every node, key and data, then the tree. Null does nothing.
void RedBlack_destroyTree(RedBlack *tree);
