#include "libraries/strings/containers/intrusive_lists.h"

/* ---- DblList ------------------------------------------------------------------ */

DblList *DblList_initialise(DblList *head) {
  if (head == nullptr) return nullptr;
  head->first = nullptr;
  head->last = nullptr;
  return head;
}

// Links node between before and after (either null at an end).
static void linkBetween(DblList *head, DblList_Node *before, DblList_Node *node,
                        DblList_Node *after) {
  node->previous = before;
  node->next = after;
  if (before != nullptr)
    before->next = node;
  else
    head->first = node;
  if (after != nullptr)
    after->previous = node;
  else
    head->last = node;
}

void DblList_insertHead(DblList *head, DblList_Node *node) {
  linkBetween(head, nullptr, node, head->first);
}

void DblList_insertTail(DblList *head, DblList_Node *node) {
  linkBetween(head, head->last, node, nullptr);
}

void DblList_insertBefore(DblList *head, DblList_Node *node, DblList_Node *reference) {
  linkBetween(head, reference->previous, node, reference);
}

void DblList_insertAfter(DblList *head, DblList_Node *node, DblList_Node *reference) {
  linkBetween(head, reference, node, reference->next);
}

void DblList_remove(DblList *head, DblList_Node *node) {
  if (node->previous != nullptr)
    node->previous->next = node->next;
  else
    head->first = node->next;
  if (node->next != nullptr)
    node->next->previous = node->previous;
  else
    head->last = node->previous;
}

int DblList_count(const DblList *head) {
  int n = 0;
  for (const DblList_Node *node = head->first; node != nullptr; node = node->next) n++;
  return n;
}

/* ---- NTree ------------------------------------------------------------------------ */

static NTree_Node *treeNode(DblList_Node *siblings) { return (NTree_Node *)siblings; }

void NTree_initialiseNode(NTree_Node *node) {
  DblList_initialise(&node->children);
  node->parent = nullptr;
}

void NTree_insertFirstChild(NTree_Node *parent, NTree_Node *node) {
  DblList_insertHead(&parent->children, &node->siblings);
  node->parent = parent;
}

void NTree_insertLastChild(NTree_Node *parent, NTree_Node *node) {
  DblList_insertTail(&parent->children, &node->siblings);
  node->parent = parent;
}

void NTree_insertBefore(NTree_Node *parent, NTree_Node *node, NTree_Node *reference) {
  DblList_insertBefore(&parent->children, &node->siblings, &reference->siblings);
  node->parent = parent;
}

void NTree_insertAfter(NTree_Node *parent, NTree_Node *node, NTree_Node *reference) {
  DblList_insertAfter(&parent->children, &node->siblings, &reference->siblings);
  node->parent = parent;
}

void NTree_remove(NTree_Node *node) {
  if (node->parent == nullptr) return;
  DblList_remove(&node->parent->children, &node->siblings);
  node->parent = nullptr;
}

int NTree_iterate(NTree_Node *root, NTree_VisitFn pre, NTree_VisitFn post, void *user) {
  if (root == nullptr) return 0;
  NTree_Node *node = root;
  int depth = 0;
  unsigned flags = 0;
  for (;;) {
    flags &= ~(unsigned)NTree_Flag_SkipChildren;
    if (pre != nullptr) {
      int r = pre(node, user, depth, &flags);
      if (r != 0 || (flags & NTree_Flag_Stop) != 0) return r;
    }
    if (node->children.first != nullptr && (flags & NTree_Flag_SkipChildren) == 0) {
      node = treeNode(node->children.first);
      depth++;
      continue;
    }
    // Climb until a node with a next sibling, running post on the way.
    for (;;) {
      if (post != nullptr) {
        int r = post(node, user, depth, &flags);
        if (r != 0 || (flags & NTree_Flag_Stop) != 0) return r;
      }
      if (node == root) return 0;
      if (node->siblings.next != nullptr) {
        node = treeNode(node->siblings.next);
        break;
      }
      node = node->parent;
      depth--;
      if (node == nullptr) return 0; // detached on the way: nothing to climb to
    }
  }
}

/* ---- SList ------------------------------------------------------------------------ */

static const int32_t SListHeadKey = 0x7FFFFFFF;

void SList_init(SList *head) {
  head->ring.next = &head->ring;
  head->ring.previous = &head->ring;
  head->ring.key = SListHeadKey;
  head->cursor = nullptr;
}

// From start, the last node reached walking forward over keys at most key.
static SList_Node *walkForward(SList *head, SList_Node *start, int32_t key) {
  SList_Node *node = start;
  while (node->next != &head->ring && node->next->key <= key) node = node->next;
  return node;
}

SList_Node *SList_find(SList *head, int32_t key) {
  SList_Node *ring = &head->ring;
  if (ring->next == ring) return nullptr;
  SList_Node *found;
  if (key >= ring->previous->key) {
    found = ring->previous;
  } else if (head->cursor == nullptr) {
    found = walkForward(head, ring, key);
  } else if (key < head->cursor->key) {
    found = head->cursor;
    while (found != ring && found->key > key) found = found->previous;
  } else {
    found = walkForward(head, head->cursor, key);
  }
  if (found == ring) found = nullptr;
  head->cursor = found;
  return found;
}

SList_Node *SList_findExact(SList *head, int32_t key) {
  SList_Node *node = SList_find(head, key);
  return node != nullptr && node->key == key ? node : nullptr;
}

SList_Node *SList_insert(SList *head, SList_Node *node) {
  SList_Node *after = SList_find(head, node->key);
  if (after == nullptr) after = &head->ring;
  node->previous = after;
  node->next = after->next;
  after->next->previous = node;
  after->next = node;
  return after;
}

SList_Node *SList_remove(SList *head, int32_t key) {
  SList_Node *node = SList_findExact(head, key);
  if (node == nullptr) return nullptr;
  node->previous->next = node->next;
  node->next->previous = node->previous;
  head->cursor = node->previous != &head->ring ? node->previous : nullptr;
  node->next = nullptr;
  node->previous = nullptr;
  return node;
}
