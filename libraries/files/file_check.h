// The content-check hook: an embedding application's checker (a virus
// scanner, say) that sees the bytes of files from remote sources as they
// are read.
//
// The checker is a record of six functions and a user-data block held by
// the engine context. The file API makes a check handle when a remote file
// is opened (and for each duplicate of a checked file), shows the checker
// every block it lends, and reports consumption, seeks, check-mode changes
// and the close. Without a checker every call answers 0 at once and no
// handle is made. Any of the six functions may be null: its call answers 0.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Kelda_Context;
struct File;
struct Url;

typedef struct AntiVirus_Checker {
  int (*onCreateHandle)(void *userData, const struct Url *url, int option, void **handle);
  int (*onSetContentCheck)(void *userData, void *handle, int checkMode);
  // 0 accepts the block; File_Err_CheckRestFirst asks to see the rest of
  // the file first; anything else refuses it.
  int (*onValidateContent)(void *userData, void *handle, struct File *file, const unsigned char *data,
                           size_t *length);
  int (*onReadDone)(void *userData, void *handle, size_t used);
  int (*onSetPos)(void *userData, void *handle, uint32_t position);
  int (*onDestroyHandle)(void *userData, void *handle);
  void *userData; // from Pal_Mem_*; the record owns it from installation on
} AntiVirus_Checker;

// Installs the checker (a later call overwrites the functions and data;
// the previous data is not freed). 0, or 1; a null context does nothing.
int AntiVirus_initialise(struct Kelda_Context *context, const AntiVirus_Checker *checker);
// Frees the user data and the record.
void AntiVirus_finalise(struct Kelda_Context *context);

int AntiVirus_createHandle(struct Kelda_Context *context, const struct Url *url, int option, void **handle);
int AntiVirus_setContentCheck(struct Kelda_Context *context, void *handle, int checkMode);
int AntiVirus_validateContent(struct Kelda_Context *context, void *handle, struct File *file,
                              const unsigned char *data, size_t *length);
int AntiVirus_readDone(struct Kelda_Context *context, void *handle, size_t used);
int AntiVirus_setPos(struct Kelda_Context *context, void *handle, uint32_t position);
int AntiVirus_destroyHandle(struct Kelda_Context *context, void *handle);
