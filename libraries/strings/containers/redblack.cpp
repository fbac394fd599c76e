// Red-black tree with a root sentinel (whose left child is the real root)
// and a shared black nil sentinel standing for every missing child.
#include "libraries/strings/containers/redblack.h"

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"

struct RedBlack_Node {
  void *key;
  void *data;
  RedBlack_Node *left;
  RedBlack_Node *right;
  RedBlack_Node *parent;
  unsigned char red;
};

struct RedBlack {
  RedBlack_CompareFn compare;
  RedBlack_FreeFn keyFree;
  RedBlack_FreeFn dataFree;
  RedBlack_Node *root;  // sentinel: root->left is the real root
  RedBlack_Node *nil;
  int synchronised;
  Pal_Thread_Mutex mutex;
  RedBlack_EnumFn enumFn;
  void *enumData;
};

namespace {

void lock(RedBlack *t) {
  if (t->synchronised) Pal_Thread_doMutexLock(&t->mutex);
}

void unlock(RedBlack *t) {
  if (t->synchronised) Pal_Thread_doMutexUnlock(&t->mutex);
}

RedBlack_Node *find(RedBlack *t, const void *key) {
  RedBlack_Node *nil = t->nil;
  RedBlack_Node *x = t->root->left;
  while (x != nil) {
    int c = t->compare(x->key, key);
    if (c == 0) return x;
    x = c > 0 ? x->left : x->right;
  }
  return nullptr;
}

// The left child when left is true, else the right one.
inline RedBlack_Node *&child(RedBlack_Node *n, bool left) { return left ? n->left : n->right; }

// Rotates x down to the left (left true) or to the right.
void rotate(RedBlack *t, RedBlack_Node *x, bool left) {
  RedBlack_Node *y = child(x, !left);
  child(x, !left) = child(y, left);
  if (child(y, left) != t->nil) child(y, left)->parent = x;
  y->parent = x->parent;
  if (x == x->parent->left)
    x->parent->left = y;
  else
    x->parent->right = y;
  child(y, left) = x;
  x->parent = y;
}

RedBlack_Node *successor(RedBlack *t, RedBlack_Node *x) {
  RedBlack_Node *nil = t->nil;
  RedBlack_Node *root = t->root;
  RedBlack_Node *y = x->right;
  if (y != nil) {
    while (y->left != nil) y = y->left;
    return y;
  }
  y = x->parent;
  while (x == y->right) {
    x = y;
    y = y->parent;
  }
  return y == root ? nil : y;
}

void freeContents(RedBlack *t, RedBlack_Node *z) {
  if (t->keyFree != nullptr) t->keyFree(z->key);
  t->dataFree(z->data);
}

// The textbook deletion fix-up; its cases are written once for a left x
// and mirrored through child().
void deleteFixup(RedBlack *t, RedBlack_Node *x) {
  RedBlack_Node *root = t->root->left;
  while (!x->red && x != root) {
    bool xl = x == x->parent->left;
    RedBlack_Node *w = child(x->parent, !xl);
    if (w->red) {
      w->red = 0;
      x->parent->red = 1;
      rotate(t, x->parent, xl);
      w = child(x->parent, !xl);
    }
    if (!w->right->red && !w->left->red) {
      w->red = 1;
      x = x->parent;
    } else {
      if (!child(w, !xl)->red) {
        child(w, xl)->red = 0;
        w->red = 1;
        rotate(t, w, !xl);
        w = child(x->parent, !xl);
      }
      w->red = x->parent->red;
      x->parent->red = 0;
      child(w, !xl)->red = 0;
      rotate(t, x->parent, xl);
      x = root;
    }
  }
  x->red = 0;
}

void destroySubtree(RedBlack *t, RedBlack_Node *x) {
  // Left subtrees by recursion, right spines by iteration, so that a
  // degenerate shape cannot exhaust the stack (a red-black tree never is).
  while (x != t->nil) {
    destroySubtree(t, x->left);
    RedBlack_Node *right = x->right;
    freeContents(t, x);
    Pal_Mem_free(x);
    x = right;
  }
}

int enumerate(RedBlack *t, RedBlack_Node *x) {
  while (x != t->nil) {
    int r = enumerate(t, x->left);
    if (r != 0) return r;
    r = t->enumFn(x->key, x->data, t->enumData);
    if (r != 0) return r;
    x = x->right;
  }
  return 0;
}

}  // namespace

int RedBlack_createTree(RedBlack_CompareFn compare, RedBlack_FreeFn keyFree,
                        RedBlack_FreeFn dataFree, int synchronised,
                        Kelda_Context *ctx, RedBlack **out) {
  if (out != nullptr) *out = nullptr;
  if (compare == nullptr || dataFree == nullptr || out == nullptr)
    return Error_MissingArgument;
  RedBlack *t = (RedBlack *)Pal_Mem_calloc(1, sizeof *t);
  if (t == nullptr) return Error_OutOfMemory;
  t->nil = (RedBlack_Node *)Pal_Mem_calloc(1, sizeof(RedBlack_Node));
  t->root = (RedBlack_Node *)Pal_Mem_calloc(1, sizeof(RedBlack_Node));
  if (t->nil == nullptr || t->root == nullptr) {
    Pal_Mem_free(t->nil);
    Pal_Mem_free(t->root);
    Pal_Mem_free(t);
    return Error_OutOfMemory;
  }
  t->nil->left = t->nil->right = t->nil->parent = t->nil;
  t->root->left = t->root->right = t->root->parent = t->nil;
  t->compare = compare;
  t->keyFree = keyFree;
  t->dataFree = dataFree;
  if (synchronised) {
    int err = Pal_Thread_mutexInit(ctx, &t->mutex);
    if (err != 0) {
      Pal_Mem_free(t->nil);
      Pal_Mem_free(t->root);
      Pal_Mem_free(t);
      return err;
    }
    t->synchronised = 1;
  }
  *out = t;
  return 0;
}

int RedBlack_add(RedBlack *t, void *key, void *data) {
  if (t == nullptr || key == nullptr) return Error_MissingArgument;
  RedBlack_Node *z = (RedBlack_Node *)Pal_Mem_malloc(sizeof(RedBlack_Node));
  if (z == nullptr) return Error_OutOfMemory;
  lock(t);
  RedBlack_Node *nil = t->nil;
  z->key = key;
  z->data = data;
  z->left = z->right = nil;

  RedBlack_Node *y = t->root;
  RedBlack_Node *x = t->root->left;
  while (x != nil) {
    y = x;
    x = t->compare(x->key, key) > 0 ? x->left : x->right;
  }
  z->parent = y;
  if (y == t->root || t->compare(y->key, key) > 0)
    y->left = z;
  else
    y->right = z;

  z->red = 1;
  x = z;
  while (x->parent->red) {
    RedBlack_Node *p = x->parent;
    RedBlack_Node *g = p->parent;
    bool pl = p == g->left;
    RedBlack_Node *u = child(g, !pl);
    if (u->red) {
      p->red = 0;
      u->red = 0;
      g->red = 1;
      x = g;
    } else {
      if (x == child(p, !pl)) {  // inner grandchild: rotate it into line
        x = p;
        rotate(t, x, pl);
      }
      x->parent->red = 0;
      x->parent->parent->red = 1;
      rotate(t, x->parent->parent, !pl);
    }
  }
  t->root->left->red = 0;
  unlock(t);
  return 0;
}

int RedBlack_get(RedBlack *t, const void *key, void **data) {
  if (data != nullptr) *data = nullptr;
  if (t == nullptr || key == nullptr || data == nullptr) return Error_MissingArgument;
  lock(t);
  RedBlack_Node *n = find(t, key);
  if (n != nullptr) *data = n->data;
  unlock(t);
  return n != nullptr ? 0 : Error_NotFound;
}

void RedBlack_delete(RedBlack *t, const void *key) {
  if (t == nullptr || key == nullptr) return;
  lock(t);
  RedBlack_Node *z = find(t, key);
  if (z == nullptr) {
    unlock(t);
    return;
  }
  RedBlack_Node *nil = t->nil;
  RedBlack_Node *root = t->root;
  RedBlack_Node *y = (z->left == nil || z->right == nil) ? z : successor(t, z);
  RedBlack_Node *x = y->left != nil ? y->left : y->right;
  x->parent = y->parent;
  if (root == x->parent || y == y->parent->left)
    y->parent->left = x;
  else
    y->parent->right = x;

  if (y != z) {
    if (!y->red) deleteFixup(t, x);
    y->left = z->left;
    y->right = z->right;
    y->parent = z->parent;
    y->red = z->red;
    z->left->parent = z->right->parent = y;
    if (z == z->parent->left)
      z->parent->left = y;
    else
      z->parent->right = y;
  } else if (!y->red) {
    deleteFixup(t, x);
  }
  freeContents(t, z);
  Pal_Mem_free(z);
  nil->parent = nil;
  unlock(t);
}

int RedBlack_getFirst(RedBlack *t, void **key, void **data) {
  if (key != nullptr) *key = nullptr;
  if (data != nullptr) *data = nullptr;
  if (t == nullptr || key == nullptr || data == nullptr) return Error_MissingArgument;
  lock(t);
  RedBlack_Node *x = t->root->left;
  if (x != t->nil) {
    while (x->left != t->nil) x = x->left;
    *key = x->key;
    *data = x->data;
  }
  unlock(t);
  return 0;
}

int RedBlack_getNext(RedBlack *t, void **key, void **data) {
  if (t == nullptr || key == nullptr || *key == nullptr || data == nullptr)
    return Error_MissingArgument;
  *data = nullptr;
  lock(t);
  RedBlack_Node *n = find(t, *key);
  RedBlack_Node *s = n != nullptr ? successor(t, n) : t->nil;
  if (s != t->nil) {
    *key = s->key;
    *data = s->data;
  } else {
    *key = nullptr;
  }
  unlock(t);
  return 0;
}

void *RedBlack_getRoot(RedBlack *t) {
  if (t == nullptr) return nullptr;
  RedBlack_Node *r = t->root->left;
  return r != t->nil ? r->data : nullptr;
}

int RedBlack_getNodeInfo(RedBlack *t, const void *key, int *red,
                         void **leftData, void **rightData) {
  if (red != nullptr) *red = 0;
  if (leftData != nullptr) *leftData = nullptr;
  if (rightData != nullptr) *rightData = nullptr;
  if (t == nullptr || key == nullptr || red == nullptr || leftData == nullptr ||
      rightData == nullptr)
    return Error_MissingArgument;
  lock(t);
  RedBlack_Node *n = find(t, key);
  if (n != nullptr) {
    *red = n->red ? 1 : 0;
    if (n->left != t->nil) *leftData = n->left->data;
    if (n->right != t->nil) *rightData = n->right->data;
  }
  unlock(t);
  return n != nullptr ? 0 : Error_NotFound;
}

int RedBlack_enumerateTree(RedBlack *t, RedBlack_EnumFn fn, void *user) {
  if (t == nullptr) return Error_MissingArgument;
  if (fn == nullptr) return Error_MissingArgument;
  lock(t);
  t->enumFn = fn;
  t->enumData = user;
  int r = enumerate(t, t->root->left);
  t->enumFn = nullptr;
  t->enumData = nullptr;
  unlock(t);
  return r;
}

void RedBlack_destroyTree(RedBlack *t) {
  if (t == nullptr) return;
  lock(t);
  destroySubtree(t, t->root->left);
  unlock(t);
  if (t->synchronised) Pal_Thread_doMutexDestroy(&t->mutex);
  Pal_Mem_free(t->nil);
  Pal_Mem_free(t->root);
  Pal_Mem_free(t);
}
