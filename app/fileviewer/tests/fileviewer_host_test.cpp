// The application's requests to the host: only an accepted answer gives a
// copy of its text, whatever the request's kind; a load asked for on close
// becomes the pending open; and the explorer's host leads to the record.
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

// The explorer finds its host after the blades host at the start of the
// record (the UE2 application's user data), and what it writes through the
// host lands in the record, whether the record was made by value, allocated
// and filled, or copied and filled again.
TEST(FileViewerExplorerHost, TheExplorerReachesTheRecordThroughItsHost) {
  UE2FileViewerApp made = {};
  UE2FileViewerApp *allocated = (UE2FileViewerApp *)Pal_Mem_calloc(1, sizeof *allocated);
  ASSERT_NE(allocated, nullptr);
  UE2FileViewerApp_fillExplorerHost(allocated);
  UE2FileViewerApp copied = made;
  UE2FileViewerApp_fillExplorerHost(&copied);
  for (UE2FileViewerApp *app : {&made, allocated, &copied}) {
    ExplorerHost *host = Explorer_hostOfRecord(app);
    ASSERT_EQ(host, &app->explorerHost);
    EXPECT_EQ(UE2FileViewerApp_ofExplorerHost(host), app);
    EXPECT_EQ(host->blades, &app->blades);
    EXPECT_EQ(host->explorer, &app->explorer);
    char path[] = "file:///docs/a.doc";
    *host->documentPath = path;
    *host->pageCount = 7;
    *host->docPresentTime = 1234;
    EXPECT_EQ(app->documentPath, path);
    EXPECT_EQ(app->pageCount, 7);
    EXPECT_EQ(app->docPresentTime, 1234u);
    app->blades.layoutSize = 600;
    EXPECT_TRUE(ExplorerHost_useTablet(host));
    app->documentPath = nullptr;
  }
  Pal_Mem_free(allocated);
}

// The host's message composer is the record's message-edit callback: none
// without one, else its answer for the subject and body.
TEST(FileViewerExplorerHost, TheComposerIsTheRecordsMessageEditCallback) {
  static std::string asked;
  UE2FileViewerApp app = {};
  ExplorerHost *host = &app.explorerHost;
  EXPECT_FALSE(host->canComposeMessage(host));
  EXPECT_EQ(host->composeMessage(host, "s", "b"), nullptr);
  char *(*compose)(void *, const char *, const char *) = [](void *data, const char *subject, const char *body) {
    asked = std::string((const char *)data) + ":" + subject + ":" + body;
    return (char *)nullptr;
  };
  char tag[] = "host";
  app.hostCallbacks[UE2FileViewerApp_MessageEdit] = {(void *)compose, tag};
  EXPECT_TRUE(host->canComposeMessage(host));
  EXPECT_EQ(host->composeMessage(host, "Try it", "Links"), nullptr);
  EXPECT_EQ(asked, "host:Try it:Links");
}

} // namespace
