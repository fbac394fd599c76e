// Version texts and agent load data.
//
// The version text is one 512-byte text kept scrambled in the program: a
// 16-byte prefix, then "customer@version@issue@build". Each request
// unscrambles a fresh copy. An agent load-data record carries five words an
// agent hands to the loader of a linked or transitioned document.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"

#define APP_VERSION_SIZE 512

// Kind 0: a new NUL-terminated copy of the version text (the caller frees
// it); null for any other kind or without memory.
char *App_Version_getBuffer(int kind);
// Four new 16-bit strings: the build, the issue, the version and the
// customer; an entry whose field is missing, or that ran out of memory, is
// null. Null without memory for the array.
uint16_t **App_Version_getStrings(Kelda_Context *engine);
// Frees the strings and the array and clears *arrayPtr. Null accepted.
void App_Version_destroyStrings(uint16_t ***arrayPtr);

typedef struct Kelda_AgentLoadData Kelda_AgentLoadData;
struct Kelda_AgentLoadData {
  void (*finalise)(Kelda_AgentLoadData *data);            // before the record is freed
  Kelda_AgentLoadData *(*copy)(Kelda_AgentLoadData *data); // a new record, or null
  void *agentData[5];
};

// A new record with the default finalise (nothing) and copy (shallow), or null.
Kelda_AgentLoadData *Kelda_AgentLoadData_create(void);
// Finalises and frees *recordPtr and clears it; a null record does nothing.
void Kelda_AgentLoadData_destroy(Kelda_AgentLoadData **recordPtr);
