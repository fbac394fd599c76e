// The whole-system tests' own document agent (see blocks_agent.cpp for its
// format): a stand-in for the format readers, so that the open harness can
// be shown end to end.
#pragma once

#include "libraries/core/agent_list.h"

// The agent's fill function, for AgentList_initialiseAgent.
int BlocksAgent_fill(Kelda_Context *ctx, DocumentAgent *agent);
