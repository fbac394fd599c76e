// A fixture for document-model tests: soft threads with the document engine
// state, and helpers that make a document and run a body on a soft thread.
#pragma once

#include <functional>

#include "libraries/core/kelda_context.h"
#include "libraries/edr/cde.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/edr_document.h"
#include "libraries/edr/edr_object.h"
#include "libraries/platform/error.h"
#include "libraries/platform/pal_mem_test.h"
#include "libraries/platform/tests/engine_fixture.h"

class EdrTest : public EngineThreads {
protected:
  void SetUp() override {
    EngineThreads::SetUp();
    run([this] { ASSERT_EQ(Cde_initialise(ctx, nullptr, 0), 0); });
  }

  void TearDown() override {
    run([this] { Cde_finalise(ctx); });
    EXPECT_EQ(ctx->cde, nullptr);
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

// Reference count of an object, read without the mutex (the test thread is
// the only one running).
static inline uint32_t refs(Edr_Obj obj) { return Edr_Object_refCount(obj); }
