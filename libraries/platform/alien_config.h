// The host's configuration service: the calls the engine makes during its
// start so that the host can push its own settings into the engine's
// configuration, say where the engine's property files live and register
// the document agents.
#pragma once

#include "libraries/platform/alien_types.h"

// Pushes the host's defaults (device locale, time slice, cache sizes, paths,
// GPU budgets, feature switches) with the engine's QuarelConfig_* calls.
void AlienConfig_ready(Alien_Context *ac);
// 0 with *path a new host-allocated copy of the properties directory (an
// absolute host path: the settings directory inside the file folder the
// engine's local files live in), to be handed back with
// AlienConfig_getPropertiesPathDone;
// nonzero with *path null when the host has no such directory.
int AlienConfig_getPropertiesPath(Alien_Context *ac, char **path);
// Frees a path from AlienConfig_getPropertiesPath; null accepted.
void AlienConfig_getPropertiesPathDone(Alien_Context *ac, char *path);
// 1 when the document agents were registered, else 0.
int AlienConfig_initialiseAgents(Quarel_Context *pc, Alien_Context *ac);
// The engine is driven by commands or keys; this host ignores it.
void AlienConfig_setInputType(Alien_Context *ac, QuarelInputType type);
