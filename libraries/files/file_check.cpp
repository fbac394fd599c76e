// The content-check hook; see file_check.h.
#include "libraries/files/file_check.h"

#include "libraries/files/files_slot.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {
// Answers null for a null context as well as for no installed checker, so the calls below need to
// test only one pointer.
AntiVirus_Checker *checkerOf(Kelda_Context *context) {
  return context != nullptr ? Files_slot(context)->contentChecker : nullptr;
}
} // namespace

int AntiVirus_initialise(struct Kelda_Context *context, const AntiVirus_Checker *checker) {
  if (context == nullptr || checker == nullptr) return 0;
  // A second installation reuses the existing record, so its address stays the same and only the
  // contents change.
  if (Files_slot(context)->contentChecker == nullptr) {
    Files_slot(context)->contentChecker = (AntiVirus_Checker *)Pal_Mem_calloc(1, sizeof(AntiVirus_Checker));
    // Nothing has been copied at this point, so the user data still belongs to the caller.
    if (Files_slot(context)->contentChecker == nullptr) return Error_OutOfMemory;
  }
  *Files_slot(context)->contentChecker = *checker;
  return 0;
}

// Check handles are not destroyed here, so onDestroyHandle has to be reached through
// AntiVirus_destroyHandle beforehand. A second call finds no record and returns.
void AntiVirus_finalise(struct Kelda_Context *context) {
  AntiVirus_Checker *c = checkerOf(context);
  if (c == nullptr) return;
  // The user data goes first because its pointer is read from the record.
  Pal_Mem_free(c->userData);
  Pal_Mem_free(c);
  Files_slot(context)->contentChecker = nullptr;
}

// Without a checker or its function the result is 0 but *handle is not written, so the caller must
// give it a value beforehand.
int AntiVirus_createHandle(struct Kelda_Context *context, const struct Url *url, int option, void **handle) {
  AntiVirus_Checker *c = checkerOf(context);
  if (c == nullptr || c->onCreateHandle == nullptr) return 0;
  return c->onCreateHandle(c->userData, url, option, handle);
}

int AntiVirus_setContentCheck(struct Kelda_Context *context, void *handle, int checkMode) {
  AntiVirus_Checker *c = checkerOf(context);
  if (c == nullptr || c->onSetContentCheck == nullptr) return 0;
  return c->onSetContentCheck(c->userData, handle, checkMode);
}

// The function's answer goes back unchanged, so the caller has to tell File_Err_CheckRestFirst
// from a refusal.
int AntiVirus_validateContent(struct Kelda_Context *context, void *handle, struct File *file,
                              const unsigned char *data, size_t *length) {
  AntiVirus_Checker *c = checkerOf(context);
  if (c == nullptr || c->onValidateContent == nullptr) return 0;
  return c->onValidateContent(c->userData, handle, file, data, length);
}

int AntiVirus_readDone(struct Kelda_Context *context, void *handle, size_t used) {
  AntiVirus_Checker *c = checkerOf(context);
  if (c == nullptr || c->onReadDone == nullptr) return 0;
  return c->onReadDone(c->userData, handle, used);
}

int AntiVirus_setPos(struct Kelda_Context *context, void *handle, uint32_t position) {
  AntiVirus_Checker *c = checkerOf(context);
  if (c == nullptr || c->onSetPos == nullptr) return 0;
  return c->onSetPos(c->userData, handle, position);
}

int AntiVirus_destroyHandle(struct Kelda_Context *context, void *handle) {
  AntiVirus_Checker *c = checkerOf(context);
  if (c == nullptr || c->onDestroyHandle == nullptr) return 0;
  return c->onDestroyHandle(c->userData, handle);
}
