// A fixture for document-model tests: soft threads with the document engine
// state, and helpers that make a document and run a body on a soft thread.
#pragma once

#include <functional>

#include "libraries/edr/edr_slot.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/start/kelda_start.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/tests/engine_fixture.h"

class EdrTest : public EngineThreads {
protected:
  void SetUp() override {
    EngineThreads::SetUp();
    run([this] { ASSERT_EQ(Kelda_Start_subset(ctx, Kelda_StartSubset_DocumentEngine, nullptr), 0); });
  }

  void TearDown() override {
    run([this] { Kelda_Stop_subset(ctx, Kelda_StartSubset_DocumentEngine); });
    EXPECT_EQ(Edr_slot(ctx)->cde, nullptr);
    EngineThreads::TearDown();
  }

  // Runs body on a soft thread with a new document and its root handle;
  // the document is released afterwards unless body cleared doc.
  void withDoc(std::function<void(Edr *&doc, Edr_Obj root)> body) {
    run([&] {
      Edr *doc = nullptr;
      Edr_Obj root = nullptr;
      ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
      body(doc, root);
      if (doc != nullptr) {
        Edr_Obj_releaseHandle(doc, root);
        Edr_destroy(doc);
      }
    });
  }
};

#include "libraries/edr/loading/cde_event.h"
#include "libraries/platform/event/event.h"

// Handles the DOM events queued on every document's own event list (polled
// where the engine has no worker pool), with observer, when given, seeing
// each of them after the document's own handler; then the main queue.
static inline void drainDocumentEvents(Kelda_Context *ctx, Event_HandlerFn observer = nullptr) {
  for (int round = 0; round < 2; round++) {
    Edr_DocList_traverse(
        ctx,
        [](Edr *d, void *data, int *) {
          Event_HandlerFn fn = (Event_HandlerFn)data;
          Event_Context *ec = CDE_getDocumentEvents(d);
          if (ec == nullptr) return 0;
          if (fn != nullptr) Event_registerHandler(Edr_getContext(d), ec, Event_Type_Document, fn, nullptr);
          CDE_processDocumentEvents(d);
          if (fn != nullptr) Event_deregisterHandler(ec, Event_Type_Document, fn, nullptr);
          return 0;
        },
        (void *)observer);
    if (ctx->events != nullptr) Event_waitQueueEmpty(ctx->events);
  }
}

// Reference count of an object, read without the mutex (the test thread is
// the only one running).
static inline uint32_t refs(Edr_Obj obj) { return Edr_Object_refCount(obj); }

#include <string>

#include "libraries/edr/tree/edr_primitive.h"

// The shape of a subtree: a group prints its type and its children in
// brackets, other objects their kind letter ('t' text, 's' style ...).
static inline std::string shape(Edr_Obj obj) {
  if (obj == nullptr) return "-";
  if (Edr_getObjectType(obj) != Edr_ObjectType_Group) {
    static const char letters[] = "?gptvsiCPT";
    return std::string(1, letters[Edr_getObjectType(obj)]);
  }
  Edr_Group *g = Edr_getGroupData(obj);
  std::string s = std::to_string(g->type);
  if (g->first == nullptr) return s;
  s += "(";
  for (Edr_Obj c = g->first; c != nullptr; c = c->next) {
    if (c != g->first) s += " ";
    s += shape(c);
    EXPECT_EQ(c->parent, obj) << "parent link of a child of " << g->type;
    if (c->next == nullptr) {
      EXPECT_EQ(g->last, c) << "last child of " << g->type;
    }
  }
  return s + ")";
}

// The unattached list as shapes.
static inline std::string unattached(Edr *doc) {
  std::string s;
  for (Edr_Obj o = doc->unattached; o != nullptr; o = o->next) {
    if (!s.empty()) s += " ";
    s += shape(o);
    EXPECT_EQ(o->parent, nullptr);
  }
  return s;
}

// What the manager's purge does: frees the unattached objects nobody holds.
static inline void purge(Edr *doc) {
  Edr_Obj *link = &doc->unattached;
  while (*link != nullptr) {
    Edr_Obj o = *link;
    if (Edr_Object_refCount(o) == 0) {
      *link = o->next;
      Edr_destroyObject(doc, o);
    } else {
      link = &o->next;
    }
  }
}

// A new group of type under parent (last child), claimed.
static inline Edr_Obj group(Edr *doc, Edr_Obj parent, int type) {
  Edr_Obj g = nullptr;
  EXPECT_EQ(Edr_Primitive_group(doc, parent, parent == nullptr ? 0 : 2, type, &g), 0);
  return g;
}
