// A POP3 server's replies to the mailbox listing (STAT, LIST, UIDL, TOP)
// and to one RETR, as the POP3 driver reads them: the input is the replies'
// bytes, handed out in reads whose sizes the input's first byte chooses.
#include <stddef.h>
#include <stdint.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/dataproviders/drivers/pop_driver.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/arraylist.h"

namespace {

struct Replies {
  const uint8_t *data;
  size_t size;
  size_t at;
  size_t chunk;
};

int write(void *, const void *, int) { return 0; }

int readSome(void *data, void *buffer, int *length) {
  Replies *r = (Replies *)data;
  size_t n = r->size - r->at;
  if (n > r->chunk) n = r->chunk;
  if (n > (size_t)*length) n = (size_t)*length;
  for (size_t i = 0; i < n; i++) ((uint8_t *)buffer)[i] = r->data[r->at + i];
  r->at += n;
  *length = (int)n;
  return 0;
}

void dropRow(void *row) { Single_Row_destroy((Single_Row *)row); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return KeldaTest_startEngine(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > 1 << 20) return 0;
  Replies replies = {data + 1, size - 1, 0, (size_t)(data[0] % 64) + 1};
  Pop_Channel channel = {write, readSome, &replies};
  ArrayListPtr *rows = nullptr;
  if (ArrayListPtr_create(8, 8, dropRow, &rows) != 0) return 0;
  Pop_listMailbox(&channel, rows);
  int64_t number = 1, listed = 0;
  if (ArrayListPtr_size(rows) > 0) {
    void *p = nullptr;
    ArrayListPtr_get(rows, 0, &p);
    Single_Row_getLong((Single_Row *)p, 1, &number);
    Single_Row_getLong((Single_Row *)p, 2, &listed);
  }
  char *text = nullptr;
  size_t length = 0;
  Pop_retrieve(&channel, number, listed, &text, &length);
  Pal_Mem_free(text);
  ArrayListPtr_destroy(&rows);
  return 0;
}
