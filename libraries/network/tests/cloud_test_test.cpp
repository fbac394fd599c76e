// The cloud self-test record: checks with and without a record, and the
// canned replies.
#include "libraries/network/cloud/cloud_test.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "libraries/files/url.h"
#include "libraries/files/file_path.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/strings/text/ustring.h"

namespace {

// The capture callback appends here, so several messages join into one string. A test clears it
// before turning capture on and turns capture off before comparing.
std::string debugText;
void capture(const char *text, void *) { debugText += text; }

// The copy comes from Pal_Mem_malloc because it is placed in a record that is later handed to
// CloudTest_destroy; the tests do not free it themselves.
char *dup(const char *s) {
  char *p = (char *)Pal_Mem_malloc(strlen(s) + 1);
  strcpy(p, s);
  return p;
}

TEST(CloudTest, WithoutARecordEveryCheckIsSkipped) {
  EXPECT_EQ(CloudTest_create(), 0);
  debugText.clear();
  Pal_Debug_setCapture(capture, nullptr);
  const char *actual = "abc";
  // EXPECT_EQ compares the two addresses, so without a record the caller's own pointer has to come
  // back, not an equal copy.
  EXPECT_EQ(CloudTest_checkAndSet(nullptr, CloudTest_AccessToken, actual), actual);
  CloudTest_check(nullptr, CloudTest_AccessToken, nullptr);
  Pal_Debug_setCapture(nullptr, nullptr);
  EXPECT_EQ(debugText, "");
}

TEST(CloudTest, ChecksCompareWithTheExpectedTexts) {
  // calloc leaves the other entries with a null text, so a test fills in just the entries it
  // needs.
  CloudTest *record = (CloudTest *)Pal_Mem_calloc(1, sizeof(CloudTest));
  record->entries[CloudTest_AccessToken].text = dup("tok");
  debugText.clear();
  Pal_Debug_setCapture(capture, nullptr);
  EXPECT_STREQ(CloudTest_checkAndSet(record, CloudTest_AccessToken, "tok"), "tok");
  EXPECT_EQ(record->entries[CloudTest_AccessToken].passed, 1);
  EXPECT_EQ(debugText, "");
  // On a mismatch the expected text is returned in place of the actual one: "other" goes in, "tok"
  // comes out, and passed drops from 1 back to 0.
  EXPECT_STREQ(CloudTest_checkAndSet(record, CloudTest_AccessToken, "other"), "tok");
  EXPECT_EQ(record->entries[CloudTest_AccessToken].passed, 0);
  // A null actual text counts as a mismatch and is reported as got="".
  CloudTest_check(record, CloudTest_AccessToken, nullptr);
  Pal_Debug_setCapture(nullptr, nullptr);
  EXPECT_EQ(debugText, "test 8: expected=\"tok\", got=\"other\"\ntest 8: expected=\"tok\", got=\"\"\n");
  CloudTest_destroy(&record);
  EXPECT_EQ(record, nullptr);
}

TEST(CloudTest, CannedRepliesAnswerTheirUrls) {
  CloudTest *record = (CloudTest *)Pal_Mem_calloc(1, sizeof(CloudTest));
  record->entries[CloudTest_StorageAccountInfo].text = dup("{\"display_name\":\"Ann\",\"quota\":{\"used\":5}}");
  // This text does not parse as JSON, so its address is answered with error 400. The folder
  // listing has no text in the record and gets 404, just like the unknown host.
  record->entries[CloudTest_DocumentsMetadata].text = dup("{broken");
  struct Case {
    const char *url;
    const char *error; // null: a parsed body
  } cases[] = {
      {"https://api.dropbox.com/0/account/info?status_in_response=false", nullptr},
      {"https://docs.google.com/feeds/metadata/default?alt=json", "400"},
      {"https://docs.google.com/feeds/default/private/full/folder%3Aroot/contents?alt=json", "404"},
      {"https://elsewhere.test/x", "404"},
  };
  for (const Case &c : cases) {
    uint16_t *wide = ustrdupchar(c.url);
    Url *url = Url_create(wide);
    Pal_Mem_free(wide);
    StringMap *map = nullptr;
    // The call returns 0 for the error replies too; the error itself travels inside the map.
    ASSERT_EQ(CloudTest_getResponse(record, url, &map), 0) << c.url;
    if (c.error == nullptr) {
      StringMap *body = StringMap_getMap(map, "body");
      ASSERT_NE(body, nullptr);
      EXPECT_STREQ((const char *)StringMap_get(body, "display_name"), "Ann");
      // The JSON number 5 is read back as the text "5".
      EXPECT_STREQ((const char *)StringMap_get(StringMap_getMap(body, "quota"), "used"), "5");
      // RESULT keeps the unparsed text beside the parsed body.
      EXPECT_STREQ((const char *)StringMap_get(map, "RESULT"), record->entries[CloudTest_StorageAccountInfo].text);
    } else {
      EXPECT_STREQ((const char *)StringMap_get(map, "ERROR_CODE"), c.error) << c.url;
      EXPECT_STREQ((const char *)StringMap_get(map, "ERROR"), strcmp(c.error, "404") == 0 ? "not found" : "unknown");
      EXPECT_FALSE(StringMap_exists(map, "body"));
    }
    StringMap_destroy(&map);
    Url_destroy(url);
  }
  CloudTest_destroy(&record);
}

} // namespace
