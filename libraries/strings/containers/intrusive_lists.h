// Allocation-free structures whose links live inside the caller's records:
// - DblList, a doubly linked list with a two-word head;
// - NTree, an n-ary tree whose children hang in a DblList, with a
//   depth-first walker;
// - SList, a circular doubly linked list kept sorted by a signed 32-bit key,
//   with a sentinel head and a remembered search position that makes runs of
//   nearby searches cheap.
// None of them allocates, frees or locks; the caller owns every node, which
// begins with the structure's links and sits in at most one structure per
// link set.
#pragma once

#include <stdint.h>

/* ---- DblList ------------------------------------------------------------------ */

struct DblList_Node {
  DblList_Node *next;
  DblList_Node *previous;
};

struct DblList {
  DblList_Node *first;
  DblList_Node *last;
};

DblList *DblList_initialise(DblList *head);
void DblList_insertHead(DblList *head, DblList_Node *node);
void DblList_insertTail(DblList *head, DblList_Node *node);
// Links node before / after reference, a node of the list.
void DblList_insertBefore(DblList *head, DblList_Node *node, DblList_Node *reference);
void DblList_insertAfter(DblList *head, DblList_Node *node, DblList_Node *reference);
// Unlinks node (which must be in the list); its own links keep their values.
void DblList_remove(DblList *head, DblList_Node *node);
int DblList_count(const DblList *head);

/* ---- NTree ------------------------------------------------------------------------ */

struct NTree_Node {
  DblList_Node siblings; // next and previous sibling
  DblList children;
  NTree_Node *parent; // null for a root or a detached node
};

// Flags word passed to the walker's functions.
enum {
  NTree_Flag_Stop = 1,         // end the walk
  NTree_Flag_SkipChildren = 2  // do not descend into this node's children
};
// Called with the node, the user data, its depth below the root and the
// flags word; a nonzero result ends the walk with that result.
typedef int (*NTree_VisitFn)(NTree_Node *node, void *user, int depth, unsigned *flags);

// No children, no parent; the sibling links are left alone.
void NTree_initialiseNode(NTree_Node *node);
void NTree_insertFirstChild(NTree_Node *parent, NTree_Node *node);
void NTree_insertLastChild(NTree_Node *parent, NTree_Node *node);
// Links node among parent's children before / after reference, a child.
void NTree_insertBefore(NTree_Node *parent, NTree_Node *node, NTree_Node *reference);
void NTree_insertAfter(NTree_Node *parent, NTree_Node *node, NTree_Node *reference);
// Detaches node (with its subtree) from its parent; a node without parent
// is left alone.
void NTree_remove(NTree_Node *node);
// Depth-first walk of root's subtree: pre before a node's children, post
// after them (post runs for every node pre ran for). Returns 0 at the end,
// or the nonzero result that ended it (0 when the Stop flag ended it).
int NTree_iterate(NTree_Node *root, NTree_VisitFn pre, NTree_VisitFn post, void *user);

/* ---- SList ------------------------------------------------------------------------ */

struct SList_Node {
  SList_Node *next;
  SList_Node *previous;
  int32_t key;
};

// The head is the ring's sentinel (key 0x7FFFFFFF, above any key in use).
struct SList {
  SList_Node ring;
  SList_Node *cursor; // the node the last search returned, or null
};

void SList_init(SList *head);
// The last node whose key is at most key (of several equal keys the latest
// inserted), or null when every key is greater or the ring is empty.
SList_Node *SList_find(SList *head, int32_t key);
// SList_find, kept only when its key equals key.
SList_Node *SList_findExact(SList *head, int32_t key);
// Links node after SList_find(node's key), or first; equal keys stay in
// insertion order. Returns the node it was linked after (or &head->ring).
SList_Node *SList_insert(SList *head, SList_Node *node);
// Unlinks the node SList_findExact(key) gives, clears its links and returns
// it; null when absent.
SList_Node *SList_remove(SList *head, int32_t key);
