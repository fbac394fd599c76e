// Data blobs: streams over the bytes, copies that own their bytes, and a
// clean failure at every allocation of a copy.
#include "ui/controls/tests/controls_fixture.h"

#include <string.h>

#include "libraries/streams/estream.h"
#include "ui/controls/graphics/data_blob.h"

namespace {

// Checks who owns a blob's bytes. Buffers from bytesOf are handed to setBlob and belong to the
// blob from then on, streams read them, and a copy gets a buffer of its own. Each stream is
// destroyed before the blob it reads. The fixture compares allocated bytes at teardown, so a
// buffer nobody freed fails the test.
class DataBlob : public ControlsTest {};

// Allocated with Pal_Mem_malloc because the blob frees it. No terminating zero is stored, so
// callers pass the length themselves, 5 for "first".
uint8_t *bytesOf(const char *text) {
  uint8_t *b = (uint8_t *)Pal_Mem_malloc(strlen(text));
  memcpy(b, text, strlen(text));
  return b;
}

std::string readAll(EStream *s) {
  std::string out;
  // The result must stay an int: a negative value or 256 ends the loop, and neither can be a byte,
  // while a char could not hold 256.
  for (int c; (c = EStream_getByte(s)) >= 0 && c != 256;)
    out.push_back((char)c);
  return out;
}

TEST_F(DataBlob, StreamsOverTheBytesAndCopiesOwnTheirs) {
  openScreen();
  UIControl_DataBlob *blob = nullptr;
  ASSERT_EQ(UIControl_DataBlob_create(uc, &blob), 0);
  EXPECT_STREQ(blob->object.vtable->getType(&blob->object), "datablob");
  EXPECT_EQ(UIControl_DataBlob_init(blob), 0);

  EStream *empty = nullptr;
  ASSERT_EQ(UIControl_DataBlob_getEStream(blob, &empty), 0);
  EXPECT_EQ(EStream_length(empty), 0u);
  EStream_destroy(empty);

  ASSERT_EQ(UIControl_DataBlob_setBlob(blob, bytesOf("first"), 5), 0);
  ASSERT_EQ(UIControl_DataBlob_setBlob(blob, bytesOf("picture"), 7), 0); // old bytes freed
  EStream *a = nullptr, *b = nullptr;
  ASSERT_EQ(UIControl_DataBlob_getEStream(blob, &a), 0);
  ASSERT_EQ(UIControl_DataBlob_getEStream(blob, &b), 0);
  EXPECT_EQ(readAll(a), "picture");
  EXPECT_EQ(readAll(b), "picture"); // each stream has its own position
  EStream_destroy(a);
  EStream_destroy(b);

  UIControl_DataBlob *copy = nullptr;
  ASSERT_EQ(UIControl_DataBlob_copy(uc, blob, &copy), 0);
  EXPECT_NE(copy->bytes, blob->bytes);
  UIControl_Object_destroy(&blob->object); // the copy stays readable
  ASSERT_EQ(UIControl_DataBlob_getEStream(copy, &a), 0);
  EXPECT_EQ(readAll(a), "picture");
  EStream_destroy(a);
  UIControl_DataBlob_destroy(&copy);
  EXPECT_EQ(copy, nullptr);
  // The first destroy set the pointer to null, so this call and the next check that both a null
  // blob and a null address are accepted.
  UIControl_DataBlob_destroy(&copy);
  UIControl_DataBlob_destroy(nullptr);

  // An empty source gives an empty copy.
  ASSERT_EQ(UIControl_DataBlob_create(uc, &blob), 0);
  ASSERT_EQ(UIControl_DataBlob_copy(uc, blob, &copy), 0);
  EXPECT_EQ(copy->bytes, nullptr);
  EXPECT_EQ(copy->length, 0u);
  UIControl_DataBlob_destroy(&copy);
  UIControl_DataBlob_destroy(&blob);
}

struct CopyWork {
  UIControlContext *uc;
  UIControl_DataBlob *source;
};

int copyOnce(void *data) {
  CopyWork *w = (CopyWork *)data;
  UIControl_DataBlob *copy = nullptr;
  int err = UIControl_DataBlob_copy(w->uc, w->source, &copy);
  if (err)
    return copy ? -1 : err; // a failed copy leaves nothing behind
  UIControl_DataBlob_destroy(&copy);
  return 0;
}

TEST_F(DataBlob, EveryFailedAllocationOfACopyIsClean) {
  openScreen();
  UIControl_DataBlob *blob = nullptr;
  ASSERT_EQ(UIControl_DataBlob_create(uc, &blob), 0);
  ASSERT_EQ(UIControl_DataBlob_setBlob(blob, bytesOf("0123456789"), 10), 0);
  // The source is made outside the repeated function, so only the copy's allocations are made to
  // fail. Creating it has also set up the type's table, which is why no trial run is needed.
  CopyWork w{uc, blob};
  Pal_Mem_Test_Report r{};
  EXPECT_EQ(Pal_Mem_Test_everyFailure(copyOnce, &w, 0, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault << " result " << r.result;
  UIControl_DataBlob_destroy(&blob);
}

} // namespace
