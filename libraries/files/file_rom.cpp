// The ROM file system; see file_rom.h.
#include "libraries/files/file_rom.h"

#include "libraries/files/file_service.h"
#include "libraries/files/url_text.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"

namespace {

struct RomList {
  uint32_t count;
  RomFile *first;
};

RomList *listOf(Kelda_Context *context) {
  Fs *fs = Fs_get(context);
  return fs != nullptr ? (RomList *)fs->romFiles : nullptr;
}

bool startsWith(const char *name, const char *prefix, size_t n) { return Pal_strncmp(name, prefix, n) == 0; }

bool hasSlash(const char *s) {
  for (; *s != 0; s++) {
    if (*s == '/') return true;
  }
  return false;
}

} // namespace

uint32_t RomFss_getCount(struct Kelda_Context *context) {
  RomList *list = listOf(context);
  return list != nullptr ? list->count : 0;
}

int FileVeneer_initRomfiles(struct Kelda_Context *context) {
  RomList *list = listOf(context);
  if (list == nullptr) return Error_MissingArgument;
  for (int i = 0; i < 2; i++) {
    RomFile *node = (RomFile *)Pal_Mem_calloc(1, sizeof(RomFile));
    if (node == nullptr) return Error_OutOfMemory;
    node->name = "";
    node->next = list->first;
    list->first = node;
    list->count++;
  }
  return 0;
}

int RomFss_initialise(struct Kelda_Context *context) {
  Fs *fs = Fs_get(context);
  if (fs == nullptr) return Error_MissingArgument;
  RomFss_finalise(context);
  fs->romFiles = Pal_Mem_calloc(1, sizeof(RomList));
  if (fs->romFiles == nullptr) return Error_OutOfMemory;
  return FileVeneer_initRomfiles(context);
}

void RomFss_finalise(struct Kelda_Context *context) {
  Fs *fs = Fs_get(context);
  RomList *list = listOf(context);
  if (list == nullptr) return;
  RomFile *node = list->first;
  while (node != nullptr) {
    RomFile *next = node->next;
    Pal_Mem_free(node);
    node = next;
  }
  Pal_Mem_free(list);
  fs->romFiles = nullptr;
}

void RomFiles_registerFile(struct Kelda_Context *context, const char *name, const unsigned char *data,
                           uint32_t size) {
  RomList *list = listOf(context);
  if (list == nullptr || list->count < 2 || name == nullptr) return;
  RomFile **at = &list->first;
  for (; *at != nullptr; at = &(*at)->next) {
    if ((*at)->size == size && Pal_strcmp((*at)->name, name) == 0) return;
  }
  RomFile *node = (RomFile *)Pal_Mem_calloc(1, sizeof(RomFile));
  if (node == nullptr) {
    Error_setIgnoreErrOom();
    return;
  }
  node->name = name;
  node->data = data;
  node->size = size;
  *at = node;
  list->count++;
}

RomFile *Romfss_find(struct Kelda_Context *context, const char *name, int listing, RomFile *after, uint32_t *index) {
  *index = 0;
  RomList *list = listOf(context);
  if (list == nullptr || name == nullptr) return nullptr;
  size_t n = Pal_strlen(name);
  uint32_t i = 0;
  RomFile *node = list->first;
  if (after != nullptr) {
    while (node != nullptr && node != after) {
      node = node->next;
      i++;
    }
    if (node == nullptr) return nullptr;
    node = node->next;
    i++;
  }
  for (; node != nullptr; node = node->next, i++) {
    bool match = listing ? startsWith(node->name, name, n) && node->name[n] != 0 && !hasSlash(node->name + n)
                         : Pal_strcmp(node->name, name) == 0;
    if (match && node->name[0] != 0) {
      *index = i;
      return node;
    }
  }
  return nullptr;
}

int Romfss_exists(struct Kelda_Context *context, const char *name, int *exists) {
  if (context == nullptr || name == nullptr || exists == nullptr) return Error_MissingArgument;
  uint32_t index;
  *exists = Romfss_find(context, name, 0, nullptr, &index) != nullptr;
  return 0;
}

int Romfss_isDirectoryFromName(struct Kelda_Context *context, const uint16_t *name, int *isDirectory, int *found) {
  *isDirectory = 0;
  *found = 0;
  char *utf8 = UrlText_toUtf8(name);
  if (utf8 == nullptr) return Error_OutOfMemory;
  size_t n = Pal_strlen(utf8);
  if (n > 0 && utf8[n - 1] == '/') utf8[--n] = 0;
  RomList *list = listOf(context);
  for (RomFile *node = list != nullptr ? list->first : nullptr; node != nullptr; node = node->next) {
    if (n == 0 || !startsWith(node->name, utf8, n)) continue;
    if (node->name[n] == '/') {
      *isDirectory = 1;
      *found = 1;
      break;
    }
    if (node->name[n] == 0) {
      *found = 1;
      break;
    }
  }
  Pal_Mem_free(utf8);
  return 0;
}
