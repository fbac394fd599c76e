/*
 * Checks how component errors are made, read and released, both with memory available and when an
 * allocation fails. Errors come either from an engine code or from a component's id with its own
 * code, and are read back through accessors for number, component, text and details. Text and
 * details come as copies that the caller frees. The fixture starts the component layer first,
 * since the preallocated out-of-memory error hangs off its lock, and clears the record of ignored
 * out-of-memory results around each test.
 */
#include "ui/component/ierror.h"

#include <gtest/gtest.h>

#include <string>

#include "libraries/platform/kelda_context.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "ui/component/comp_lock.h"
#include "ui/component/component_slot.h"
#include "ui/component/tests/registry_fixture.h"

namespace {

class Errors : public RegistryTest {
protected:
  void SetUp() override {
    RegistryTest::SetUp();
    ASSERT_EQ(Comp_initialise(ctx), 0);
    // Called for its side effect: reading the record also resets it, so nothing left by an earlier
    // test is counted here.
    Error_readIgnoreErrOom();
  }
  void TearDown() override {
    Comp_finalise(ctx);
    RegistryTest::TearDown();
    Error_readIgnoreErrOom();
  }
  // The error's text as a string, freeing the copy.
  static std::string text(IErrorClass *e) {
    // The copy may be null, which becomes "(null)" so that a comparison fails with a readable
    // message instead of building a string from null.
    char *t = IErrorClass_getError(e);
    std::string s = t != nullptr ? t : "(null)";
    Pal_Mem_free(t);
    return s;
  }
};

// A null error means success, so callers test the pointer before they ask for a number.
TEST_F(Errors, CodeZeroIsSuccess) { EXPECT_EQ(IError_createError(ctx, 0), nullptr); }

TEST_F(Errors, EngineErrorsReportTheirCode) {
  IErrorClass *e = IError_createError(ctx, 19);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(IErrorClass_getNumber(e), 19);
  InterfaceID component = 0;
  EXPECT_EQ(IErrorClass_getFullNumber(e, &component), 19);
  EXPECT_EQ(component, (InterfaceID)ISystemClass_ID);
  EXPECT_EQ(text(e), "Error_NotFound: no such key, item or index");
  EXPECT_EQ(IUnknown_queryInterface(e, IErrorClass_ID), &e->base);
  // Two releases are due: one for the creation and one for the reference that the query above
  // added.
  EXPECT_EQ(IUnknown_release(e), 1);
  EXPECT_EQ(IUnknown_release(e), 0);
}

// An engine error's text is its code in words, never the bare template:
// out of memory says so, and a code no table names is given by its number,
// block and number in the block.
TEST_F(Errors, EngineErrorsSayTheirCodeInWords) {
  const struct {
    // The block is the high byte of the code and the number its low byte: 0x7FFE gives block 0x7f
    // and 0xFE, which is 254.
    int code;
    const char *text;
  } cases[] = {
      {1, "Error_OutOfMemory: out of memory"},
      {0x7FFE, "unknown error 32766 (0x7ffe, block 0x7f, number 254)"},
  };
  for (const auto &c : cases) {
    IErrorClass *e = IError_createError(ctx, c.code);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(text(e), c.text);
    EXPECT_EQ(text(e).find('%'), std::string::npos);
    IUnknown_release(e);
  }
}

TEST_F(Errors, ComponentErrorsNameTheirComponent) {
  IErrorClass *e = IError_createErr(ctx, 0x1070004, 5, nullptr, "more");
  ASSERT_NE(e, nullptr);
  // A component's own code shows up as the general 8 here; the real 5 comes only from the full
  // number, together with the component it belongs to.
  EXPECT_EQ(IErrorClass_getNumber(e), 8); // not the engine's out of memory
  InterfaceID component = 0;
  EXPECT_EQ(IErrorClass_getFullNumber(e, &component), 5);
  EXPECT_EQ(component, 0x1070004u);
  // With nowhere to store the component, a 5 could be mistaken for an engine code, so the general
  // 8 comes back.
  EXPECT_EQ(IErrorClass_getFullNumber(e, nullptr), 8);
  EXPECT_EQ(text(e), "Component 1070004: Error 5");
  char *d = IErrorClass_getDetails(e);
  EXPECT_STREQ(d, "more");
  Pal_Mem_free(d);
  IUnknown_release(e);
  IErrorClass *named = IError_createErr(ctx, 0x1070004, 5, "named", nullptr);
  // A message given at creation replaces the default "Component ...: Error ..." text, and details
  // that were not given read as null.
  EXPECT_EQ(text(named), "named");
  EXPECT_EQ(IErrorClass_getDetails(named), nullptr);
  IUnknown_release(named);
}

TEST_F(Errors, NullErrorsReportBadArgument) {
  // Null reads as 8 here, not as 0, although creators return null for success. Check for null
  // before calling this.
  EXPECT_EQ(IErrorClass_getNumber(nullptr), 8);
  InterfaceID component = 0;
  EXPECT_EQ(IErrorClass_getFullNumber(nullptr, &component), 8);
  EXPECT_EQ(component, (InterfaceID)ISystemClass_ID);
  EXPECT_EQ(IErrorClass_getError(nullptr), nullptr);
}

TEST_F(Errors, ThePreallocatedErrorSurvivesItsReleases) {
  IErrorClass *e = IError_createNoMemError(ctx);
  // The creator hands out one shared object kept by the component lock, so it needs no memory at
  // the moment memory has run out.
  ASSERT_EQ(e, Component_slot(ctx)->compLock->noMemError);
  EXPECT_EQ(IErrorClass_getNumber(e), 1);
  InterfaceID component = 0;
  EXPECT_EQ(IErrorClass_getFullNumber(e, &component), 1);
  EXPECT_EQ(component, (InterfaceID)ISystemClass_ID);
  EXPECT_EQ(text(e), "Component 1020006: Error 1");
  EXPECT_EQ(IUnknown_release(e), 0); // destructor runs; the object stays
  // The release reported 0, yet the count is back at 1, ready for the next caller to receive the
  // same object.
  EXPECT_EQ(e->base.refCount, 1);
  EXPECT_EQ(e->text, nullptr);
  EXPECT_EQ(IError_createNoMemError(ctx), e);
}

TEST_F(Errors, WithoutMemoryTheCreatorsFallBackToThePreallocatedError) {
  Pal_Mem_Test_failAllocation(1, 0);
  IErrorClass *e = IError_createError(ctx, 1);
  // Disarmed straight after the call under test, so that later allocations, such as the text copy,
  // succeed.
  Pal_Mem_Test_disarm();
  ASSERT_EQ(e, Component_slot(ctx)->compLock->noMemError);
  EXPECT_EQ(IErrorClass_getNumber(e), 1);
  // Releasing an engine error of code 1 records a dropped out-of-memory result.
  Error_readIgnoreErrOom();
  IUnknown_release(e);
  EXPECT_EQ(Error_readIgnoreErrOom(), 1);
  EXPECT_EQ(e->base.refCount, 1);

  Pal_Mem_Test_failAllocation(1, 1);
  e = IError_createErr(ctx, 0x1070004, 3, "why", nullptr);
  Pal_Mem_Test_disarm();
  ASSERT_EQ(e, Component_slot(ctx)->compLock->noMemError);
  // The message reaches the reader even through the shared object, and the release below clears it
  // so that the next user does not see it.
  EXPECT_EQ(text(e), "why");
  IUnknown_release(e);
  EXPECT_EQ(e->text, nullptr);
}

} // namespace
