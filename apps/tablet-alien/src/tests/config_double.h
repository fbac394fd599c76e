// Stand-ins for the engine's configuration entries (QuarelConfig_*,
// QuarelLocale_set and setUtcDifference, the time slice, rotation, font and agent hooks) for test
// programs without the engine core: each call is recorded as one line of
// text, "name(arguments)", in order.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> &KeldaTest_configCalls(void);
// The result Quarel_Agent_RegisterAll answers (1 by default).
void KeldaTest_setAgentResult(int result);
