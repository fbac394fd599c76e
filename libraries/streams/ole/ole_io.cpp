// Block reads and little-endian writes of the compound-file layer; the
// file itself is reached through the file system's Ole_fs_* callbacks.
#include <string.h>

#include "libraries/streams/ole/ole_internal.h"

int Ole_io_readBlock(File *file, void *buffer, uint64_t offset, uint32_t length) {
  int err = Ole_fs_seek(file, (int64_t)offset, 0);
  if (err != 0) return err;
  size_t count = 0;
  err = Ole_fs_read(file, buffer, length, &count);
  if (err == 0 && count < length) err = Ole_Err_ShortRead;
  return err == Ole_Err_ShortRead ? Ole_Err_ShortIoRead : err;
}

void Ole_io_writeChar(unsigned char *buffer, uint8_t value) { buffer[0] = value; }

void Ole_io_writeWord(unsigned char *buffer, uint16_t value) {
  buffer[0] = (unsigned char)value;
  buffer[1] = (unsigned char)(value >> 8);
}

void Ole_io_writeLong(unsigned char *buffer, uint32_t value) {
  for (int i = 0; i < 4; i++) buffer[i] = (unsigned char)(value >> (8 * i));
}
