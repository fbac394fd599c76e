#include "libraries/core/agent_list.h"

#include "libraries/platform/kelda_context.h"

int AgentList_initialise(Kelda_Context *ctx) {
  (void)ctx;
  return 0;
}

void AgentList_finalise(Kelda_Context *ctx) {
  if (ctx != nullptr) ctx->agents = nullptr;
}

int AgentList_initialiseAgent(Kelda_Context *ctx, AgentList_FillFn fill) {
  (void)ctx;
  (void)fill;
  return 0;
}
