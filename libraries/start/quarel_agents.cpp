// The host API's registration of the format agents (quarel_api.h), apart
// from the start lists so that a program standing in for the host API links
// the lists without it.
#include "libraries/core/quarel_api.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/start/kelda_start.h"

int Quarel_Agent_RegisterAll(Quarel_Context *core) {
  if (core == nullptr || core->keldaContext == nullptr) return 0;
  int err = Kelda_registerAllAgents(core->keldaContext);
  Error_signalOomIfOom(err);
  return err == 0 ? 1 : 0;
}
