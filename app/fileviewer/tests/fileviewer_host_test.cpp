// The application's requests to the host: only an accepted answer gives a
// copy of its text, whatever the request's kind; and a load asked for on
// close becomes the pending open.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "app/fileviewer/fileviewer_app.h"
#include "app/fileviewer/document/fileviewer_document.h"
#include "libraries/platform/alien_types.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2_error.h"

namespace {

TEST(FileViewerHostRequests, OnlyAnAcceptedAnswerGivesACopyOfItsText) {
  char text[] = "answer";
  QuarelUserRequest_String string = {};
  string.string = text;
  QuarelUserRequest_GetClipboard clipboard = {text};
  QuarelUserRequest_GetImage image = {QuarelUserRequest_ImageType_Camera, text};
  QuarelUserRequest_MessageEdit message = {};
  message.resultMessage = text;
  QuarelUserRequest_String empty = {};
  const struct {
    QuarelUserRequest_Type type;
    void *data;
    QuarelUserRequest_Result result;
    const char *want; // null: nothing given
  } cases[] = {
      {QuarelUserRequest_Type_String, &string, QuarelUserRequest_Result_Accepted, "answer"},
      {QuarelUserRequest_Type_ExcelCellEdit, &string, QuarelUserRequest_Result_Accepted, "answer"},
      {QuarelUserRequest_Type_GetClipboard, &clipboard, QuarelUserRequest_Result_Accepted, "answer"},
      {QuarelUserRequest_Type_GetImage, &image, QuarelUserRequest_Result_Accepted, "answer"},
      {QuarelUserRequest_Type_MessageEdit, &message, QuarelUserRequest_Result_Accepted, "answer"},
      {QuarelUserRequest_Type_String, &string, QuarelUserRequest_Result_Rejected, nullptr},
      {QuarelUserRequest_Type_GetImage, &image, QuarelUserRequest_Result_Error, nullptr},
      {QuarelUserRequest_Type_String, &empty, QuarelUserRequest_Result_Accepted, nullptr},
      {QuarelUserRequest_Type_Transition, &string, QuarelUserRequest_Result_Accepted, nullptr},
      {QuarelUserRequest_Type_String, nullptr, QuarelUserRequest_Result_Accepted, nullptr},
  };
  for (const auto &c : cases) {
    QuarelUserRequest_Request request = {};
    request.type = c.type;
    request.requestData = c.data;
    request.result = c.result;
    char *out = nullptr;
    requestCb(&request, &out, nullptr);
    if (c.want == nullptr) {
      EXPECT_EQ(out, nullptr) << c.type << " " << c.result;
    } else {
      ASSERT_NE(out, nullptr) << c.type;
      EXPECT_STREQ(out, c.want);
      EXPECT_NE(out, text); // a copy, the caller's to free
    }
    Pal_Mem_free(out);
  }
  // Without a record the requests ask nothing.
  EXPECT_EQ(stringRequestFn(nullptr, "a", "b", 10, 0, 0, 1, 0), nullptr);
  EXPECT_EQ(clipboardRequestFn(nullptr), nullptr);
  EXPECT_EQ(imageRequestFn(nullptr, 0), nullptr);
  EXPECT_EQ(messageEditFn(nullptr, "s", "m"), nullptr);
}

char *dup(const char *s) {
  char *out = (char *)Pal_Mem_malloc(strlen(s) + 1);
  strcpy(out, s);
  return out;
}

TEST(FileViewerHostRequests, ALoadOnCloseBecomesThePendingOpen) {
  UE2FileViewerApp app = {};
  // No path and no open document: nothing to open.
  UE2Error *e = UE2FileViewerApp_loadOnClose(&app, nullptr);
  ASSERT_NE(e, nullptr);
  UE2Error_destroy(e);
  EXPECT_EQ(app.pendingOpenPath, nullptr);
  // The given path is taken over and replaces an older one.
  EXPECT_EQ(UE2FileViewerApp_loadOnClose(&app, dup("file://a.pdf")), nullptr);
  EXPECT_EQ(UE2FileViewerApp_loadOnClose(&app, dup("file://b.pdf")), nullptr);
  EXPECT_STREQ(app.pendingOpenPath, "file://b.pdf");
  // No path: the open document again, as a copy.
  app.documentPath = dup("file://open.docx");
  EXPECT_EQ(UE2FileViewerApp_loadOnClose(&app, nullptr), nullptr);
  EXPECT_STREQ(app.pendingOpenPath, "file://open.docx");
  EXPECT_NE(app.pendingOpenPath, app.documentPath);
  Pal_Mem_free(app.pendingOpenPath);
  Pal_Mem_free(app.documentPath);
}

} // namespace
