// The simple application library's table in the engine context.
#include "ui/controls/simplelib_api.h"

#include "libraries/platform/kelda_context.h"

// Readers get a table even with no engine or none set: this shared zeroed one. Set keeps the
// caller's pointer without copying, so the table must outlive its use.
static const SimpleLib_Functions SimpleLib_None = {};

const SimpleLib_Functions *UIControl_SimpleLib_get(Kelda_Context *engine) {
  if (engine == nullptr || engine->simpleLib == nullptr) return &SimpleLib_None;
  return engine->simpleLib;
}

void UIControl_SimpleLib_set(Kelda_Context *engine, const SimpleLib_Functions *functions) {
  if (engine != nullptr) engine->simpleLib = functions;
}
