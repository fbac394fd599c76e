// The cloud self-test record: a hook through which cloud requests are
// checked without a network.
//
// When the engine context holds a record, the OAuth client uses a fixed
// nonce and timestamp, request URLs and tokens are compared with the
// record's expected texts, and canned JSON replies answer the listing
// requests. In normal operation there is no record (CloudTest_create
// installs none) and every check is skipped.
#pragma once

#include "libraries/platform/alien_types.h"
#include "libraries/strings/containers/stringmap.h"

struct Url;

enum {
  CloudTest_TokenReply = 7,
  CloudTest_AccessToken = 8,
  CloudTest_AccessSecret = 9,
  CloudTest_RequestUrl = 10,
  CloudTest_StorageRootMetadata = 11,
  CloudTest_StorageAccountInfo = 13,
  CloudTest_DocumentsRootListing = 18,
  CloudTest_DocumentsFolderListing = 19,
  CloudTest_DocumentsMetadata = 21,
  CloudTest_EntryCount = 22
};

struct CloudTest_Entry {
  char *text; // owned; expected value or canned reply
  int passed;
};

struct CloudTest {
  struct CloudTest_Entry entries[CloudTest_EntryCount];
};

// 0; installs no record.
int CloudTest_create(void);
// Frees the record and its texts; empties the pointer. Null accepted.
void CloudTest_destroy(struct CloudTest **record);
// Without a record nothing happens. Entry n passes when actual equals its
// text; otherwise it fails and the mismatch goes to the debug output.
void CloudTest_check(struct CloudTest *record, int n, const char *actual);
// The entry's text after the check (the caller goes on with the expected
// value); without a record, actual.
const char *CloudTest_checkAndSet(struct CloudTest *record, int n, const char *actual);
// A new response map for a request URL from the canned replies: "body" the
// parsed tree and "RESULT" the text, or "ERROR" and "ERROR_CODE" ("unknown"
// and "400" when the reply does not parse, "not found" and "404" for any
// other URL). 0, 1 out of memory, 16 for a null Url or map pointer.
int CloudTest_getResponse(struct CloudTest *record, const struct Url *url, StringMap **map);
