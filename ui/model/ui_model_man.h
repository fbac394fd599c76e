// The UI model manager: the engine's one keeper of the system UI model and
// theme and of each application's model, kept in the engine context.
//
// This form keeps an empty manager: it is made and destroyed with the
// component manager and accepts the system loads without reading anything.
#pragma once

#include <stdint.h>

struct Kelda_Context;

typedef struct UiModelMan {
  Kelda_Context *context;
  int systemLoaded; // 1 once a system model was asked for
  int themeLoaded;  // 1 once a system theme was asked for
} UiModelMan;

// Makes the manager and keeps it in ctx. 0; 8 for a null context; 1 for
// memory (nothing kept).
int UiModelMan_initialise(Kelda_Context *ctx);
// Frees the manager of ctx and clears the field; null or none accepted.
void UiModelMan_finalise(Kelda_Context *ctx);
// Loads the system model from the folder directoryName (UTF-8). 0; 8 for a
// null manager or name.
int UiModelMan_loadSystem(UiModelMan *manager, const char *directoryName);
// Loads the system theme from themeUrl. 0; 8 for a null manager or URL.
int UiModelMan_loadSystemTheme(UiModelMan *manager, const uint16_t *themeUrl);
