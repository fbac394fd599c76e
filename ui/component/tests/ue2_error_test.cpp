/*
 * Checks the errors that the UE2 client hands out: those it makes itself, those wrapped around an
 * engine IError, and those that stand in when memory runs out. The tests create errors against a
 * small client context, read them through the getters, and destroy or report them. Strings from
 * the getters belong to the caller and are freed with Pal_Mem_free. The out-of-memory error made
 * in advance belongs to the context and outlives both destroy and report.
 */
#include "ui/component/ue2_error.h"

#include <gtest/gtest.h>

#include <string>

#include "libraries/platform/kelda_context.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/print/pal_debug.h"
#include "ui/component/ierror.h"
#include "ui/component/tests/registry_fixture.h"

namespace {

// The context starts zeroed; UE2Error_initialise, which returns 1 on success, prepares its
// noMemError, and UE2Error_finalise must set that back to null.
class ClientErrors : public RegistryTest {
protected:
  void SetUp() override {
    RegistryTest::SetUp();
    ASSERT_EQ(UE2Error_initialise(&client), 1);
  }
  void TearDown() override {
    UE2Error_finalise(&client);
    EXPECT_EQ(client.noMemError, nullptr);
    RegistryTest::TearDown();
  }
  static std::string text(UE2Error *e) {
    // Starts as a pointer that is not null, so a null result must have been written by the getter.
    // The error itself stays with the caller.
    char *t = (char *)&t;
    UE2Error_getError(e, &t);
    std::string s = t != nullptr ? t : "(null)";
    Pal_Mem_free(t);
    return s;
  }
  static int number(UE2Error *e) {
    int n = 0;
    UE2Error_getNumber(e, &n);
    return n;
  }
  UE2ClientContext client = {};
};

TEST_F(ClientErrors, ClientErrorsKeepWhatTheyWereGiven) {
  UE2Error *e = UE2Error_createFileLine(&client, 0x1070004, UE2Error_BadArgument, "bad", "why",
                                        "file.c", 12);
  ASSERT_NE(e, nullptr);
  int kind = -1;
  UE2Error_getType(e, &kind);
  // Type 0 is an error made by the client; the tests below see 1 for a wrapped engine error and 3
  // for the sentinel.
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(number(e), UE2Error_BadArgument);
  InterfaceID component = 0;
  int n = 0;
  UE2Error_getFullNumber(e, &component, &n);
  EXPECT_EQ(component, 0x1070004u);
  EXPECT_EQ(n, UE2Error_BadArgument);
  EXPECT_EQ(text(e), "bad");
  char *file = nullptr;
  int line = 0;
  UE2Error_getLocation(e, &file, &line);
  EXPECT_STREQ(file, "file.c");
  EXPECT_EQ(line, 12);
  Pal_Mem_free(file);
  char *details = nullptr;
  UE2Error_getDetails(e, &details);
  EXPECT_STREQ(details, "why");
  Pal_Mem_free(details);
  UE2Error_destroy(e);
  // Number 0 means success, so no error object is made.
  EXPECT_EQ(convertToUE2Error(&client, 0), nullptr);
  e = convertToUE2Error(&client, 19);
  EXPECT_EQ(number(e), 19);
  UE2Error_destroy(e);
}

TEST_F(ClientErrors, OutOfMemoryIsThePreallocatedErrorOrTheSentinel) {
  UE2Error *e = UE2Error_createErrorNum(&client, UE2Error_NoMemory);
  // Asking for this number gives the prepared error itself and not a new object.
  EXPECT_EQ(e, client.noMemError);
  EXPECT_EQ(text(e), "Client Out of Memory");
  UE2Error_destroy(e); // left intact
  EXPECT_EQ(text(client.noMemError), "Client Out of Memory");

  // The very next allocation fails, so the BadArgument error cannot be made and the prepared one
  // is returned instead; the number asked for is lost.
  Pal_Mem_Test_failAllocation(1, 1);
  e = UE2Error_createErrorNum(&client, UE2Error_BadArgument);
  Pal_Mem_Test_disarm();
  EXPECT_EQ(e, client.noMemError);

  // Without a context there is no prepared error to give, so a fixed sentinel stands in, and the
  // getters must answer for it.
  UE2Error *s = UE2Error_createOutOfMemory(nullptr);
  EXPECT_EQ(s, UE2Error_OutOfMemorySentinel);
  int kind = 0;
  UE2Error_getType(s, &kind);
  EXPECT_EQ(kind, 3);
  EXPECT_EQ(number(s), UE2Error_NoMemory);
  EXPECT_EQ(text(s), "Client Out of Memory");
  InterfaceID component = 1;
  int n = 0;
  UE2Error_getFullNumber(s, &component, &n);
  EXPECT_EQ(component, 0u);
  EXPECT_EQ(n, UE2Error_NoMemory);
  UE2Error_destroy(s);
}

TEST_F(ClientErrors, AWrappedInterfaceErrorAnswersWithItsEngineCode) {
  EXPECT_EQ(UE2Error_fromInterface(&client, nullptr), nullptr);
  // The wrapper takes over the IError, so the test has no release of its own to make.
  UE2Error *e = UE2Error_fromInterface(&client, IError_createError(ctx, 19));
  ASSERT_NE(e, nullptr);
  int kind = 0;
  UE2Error_getType(e, &kind);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(number(e), 19);
  // Both outputs start with other values, to show that a wrapped error clears them: it has no
  // location.
  char *file = (char *)&file;
  int line = 5;
  UE2Error_getLocation(e, &file, &line);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(line, 0);
  UE2Error_destroy(e); // releases the IError: no leak
}

TEST_F(ClientErrors, NullErrorsAndOutParametersGiveTheDefaults) {
  int n = 0;
  UE2Error_getNumber(nullptr, &n);
  EXPECT_EQ(n, UE2Error_Unknown);
  int kind = 0;
  UE2Error_getType(nullptr, &kind);
  EXPECT_EQ(kind, UE2Error_Unknown);
  UE2Error *e = UE2Error_createErrorNum(&client, 5);
  InterfaceID component = 7;
  // The number output may be null; the component is still written, and is 0 for an error made from
  // a number alone.
  UE2Error_getFullNumber(e, &component, nullptr);
  EXPECT_EQ(component, 0u);
  UE2Error_destroy(e);
  UE2Error_destroy(nullptr);
}

// An error nobody acts on is written to the debug output, with where it was
// dropped, and freed; a null one writes nothing.
TEST_F(ClientErrors, AReportedErrorReachesTheDebugOutputAndIsFreed) {
  std::string seen;
  // The capture keeps a pointer to the local string, so it must be taken off before the test
  // returns.
  Pal_Debug_setCapture([](const char *text, void *data) { *(std::string *)data += text; }, &seen);
  UE2Error_report(nullptr);
  EXPECT_EQ(seen, "");
  // Reporting takes over the error, so no destroy follows.
  UE2Error_report(UE2Error_create(&client, 0, UE2Error_InvalidHandle, "no such control", nullptr));
  UE2Error_report(UE2Error_createOutOfMemory(&client)); // the preallocated one stays
  // A number without a text is said in words.
  UE2Error_report(UE2Error_createErrorNum(&client, UE2Error_BadArgument));
  UE2Error_report(UE2Error_createErrorNum(&client, 19));
  Pal_Debug_setCapture(nullptr, nullptr);
  EXPECT_NE(seen.find("error 0x10000003: UE2Error_BadArgument: an argument is missing or wrong"), std::string::npos)
      << seen;
  EXPECT_NE(seen.find("error 0x13: Error_NotFound: no such key, item or index"), std::string::npos) << seen;
  // GoogleTest puts the test's code in a method called TestBody; finding that name and this file's
  // name shows that the place of the report was written.
  EXPECT_NE(seen.find("TestBody"), std::string::npos) << seen;
  EXPECT_NE(seen.find("ue2_error_test.cpp:"), std::string::npos) << seen;
  EXPECT_NE(seen.find("error 0x10000002: no such control"), std::string::npos) << seen;
  EXPECT_NE(seen.find("error 0x10000001"), std::string::npos) << seen;
  EXPECT_NE(client.noMemError, nullptr);
}

} // namespace
