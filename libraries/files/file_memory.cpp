#include "libraries/files/file_memory.h"

#include "libraries/files/file.h"

int FileFss_registerMemoryFile(Kelda_Context *ctx, void *address, size_t length,
                               const char *extension, struct Url **url) {
  (void)ctx;
  (void)address;
  (void)length;
  (void)extension;
  if (url != nullptr) *url = nullptr;
  return File_Err_NoService;
}
