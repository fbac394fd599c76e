// The document agent registry: the format agents an engine knows, asked in
// registration order about each file.
//
// This build holds the registry's start, stop and registration entry points
// only: no agent is registered yet, so every file is left unclaimed.
#pragma once

#include "libraries/platform/alien_types.h"

typedef struct DocumentAgent DocumentAgent;
// Fills an agent record; 0 or an error code.
typedef int (*AgentList_FillFn)(Kelda_Context *ctx, DocumentAgent *agent);

// 0; the registry slot stays empty.
int AgentList_initialise(Kelda_Context *ctx);
void AgentList_finalise(Kelda_Context *ctx);
// Registers the agent that fill describes: 0 or fill's error.
int AgentList_initialiseAgent(Kelda_Context *ctx, AgentList_FillFn fill);
