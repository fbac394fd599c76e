// The user-request broker: presets answer without asking, every request
// gets exactly one answer call, and presets are replaced and unescaped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/core/core_slot.h"
#include "libraries/core/user_request.h"
#include "libraries/platform/tests/engine_fixture.h"

namespace {

struct Answers {
  std::vector<int> results;
  std::vector<std::string> texts;
  int cleanups = 0;
};

void record(QuarelUserRequest_Request *request, void *userData, void *) {
  Answers *a = (Answers *)userData;
  a->results.push_back(request->result);
  const char *text = nullptr;
  if (request->requestData != nullptr) {
    if (request->type == QuarelUserRequest_Type_Document_Password)
      text = ((QuarelUserRequest_Password *)request->requestData)->password;
    else if (request->type == QuarelUserRequest_Type_String)
      text = ((QuarelUserRequest_String *)request->requestData)->string;
    else if (request->type == QuarelUserRequest_Type_ChooseFileName)
      text = ((QuarelUserRequest_ChooseFileName *)request->requestData)->fileName;
  }
  a->texts.push_back(text == nullptr ? "" : text);
}

void cleanup(void *, void *userData) { ((Answers *)userData)->cleanups++; }

class UserRequests : public EngineThreads {
protected:
  void SetUp() override {
    EngineThreads::SetUp();
    run([this] { ASSERT_EQ(CommonUserRequest_initialise(core), 1); });
  }
  void TearDown() override {
    run([this] { CommonUserRequest_finalise(core); });
    EXPECT_EQ(Core_hostSlot(core)->userRequests, nullptr);
    EngineThreads::TearDown();
  }
};

TEST_F(UserRequests, APresetAnswersOnceWithoutAskingAndIsUsedUp) {
  run([this] {
    EXPECT_EQ(CommonUserRequest_initialise(core), 1); // already there
    struct Case {
      QuarelUserRequest_Type type;
      int (*set)(Quarel_Context *, const char *);
      const char *preset;
      const char *answer;
    } cases[] = {
        {QuarelUserRequest_Type_Document_Password, CommonUserRequest_setNextPassword, "secret", "secret"},
        {QuarelUserRequest_Type_ChooseFileName, CommonUserRequest_setNextFileName, "/tmp/a.doc", "/tmp/a.doc"},
        {QuarelUserRequest_Type_String, CommonUserRequest_setNextString, "a\\tb", "a\tb"},
    };
    for (const Case &c : cases) {
      for (int blocking = 0; blocking < 2; blocking++) {
        SCOPED_TRACE(std::string(c.preset) + (blocking ? " blocking" : " non-blocking"));
        ASSERT_EQ(c.set(core, "replaced"), 0);
        ASSERT_EQ(c.set(core, c.preset), 0); // replaces the first
        QuarelUserRequest_Data data = {};
        Answers a;
        if (blocking) {
          EXPECT_EQ(CommonUserRequest_request(core, nullptr, c.type, &data, record, &a), 1);
        } else {
          EXPECT_EQ(CommonUserRequest_requestNonBlock(core, nullptr, c.type, &data, nullptr, cleanup, record, &a),
                    nullptr);
          EXPECT_EQ(a.cleanups, 1);
        }
        ASSERT_EQ(a.results.size(), 1u);
        EXPECT_EQ(a.results[0], QuarelUserRequest_Result_Accepted);
        EXPECT_EQ(a.texts[0], c.answer);
      }
    }
    // The presets are used up: without a worker pool the next request of
    // each type cannot be put to anyone and is answered Error.
    for (const Case &c : cases) {
      Answers a;
      QuarelUserRequest_Data data = {};
      EXPECT_EQ(CommonUserRequest_requestNonBlock(core, nullptr, c.type, &data, nullptr, nullptr, record, &a),
                nullptr);
      EXPECT_EQ(a.results, std::vector<int>{QuarelUserRequest_Result_Error});
    }
  });
}

TEST_F(UserRequests, ARequestThatCannotStartHearsErrorOnceAndAPresetAnswerIsNotRepeated) {
  run([this] {
    // No worker pool: a non-blocking request cannot start, and its answer
    // function hears Error once, its clean-up runs once.
    Answers a;
    EXPECT_EQ(CommonUserRequest_requestNonBlock(core, nullptr, QuarelUserRequest_Type_Query, nullptr, nullptr,
                                                cleanup, record, &a),
              nullptr);
    EXPECT_EQ(a.results, std::vector<int>{QuarelUserRequest_Result_Error});
    EXPECT_EQ(a.cleanups, 1);
    // Delivering on the answering thread calls it once; the release does not
    // call it again.
    Answers b;
    QuarelUserRequest_Data data = {};
    CommonUserRequest_setNextString(core, "x");
    ASSERT_EQ(CommonUserRequest_request(core, nullptr, QuarelUserRequest_Type_String, &data, record, &b), 1);
    EXPECT_EQ(b.results.size(), 1u);
  });
}

} // namespace
