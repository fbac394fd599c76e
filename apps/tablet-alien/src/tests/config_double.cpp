/*
 * Turns each configuration call into a line of text in one shared list, which a test reads, and
 * may clear, through the reference it is given. No lock guards the list, so the calls must not
 * overlap between threads.
 */
#include "apps/tablet-alien/src/tests/config_double.h"

#include "libraries/core/quarel_api.h"
#include "libraries/platform/kelda_context.h"

static int agentResult = 1;

std::vector<std::string> &KeldaTest_configCalls(void) {
  static std::vector<std::string> calls;
  return calls;
}

// Stays in force until it is set again; nothing here puts the default back between tests.
void KeldaTest_setAgentResult(int result) { agentResult = result; }

static void record(const std::string &call) { KeldaTest_configCalls().push_back(call); }

int QuarelConfig_setInt(Quarel_Context *, const char *key, int value) {
  record(std::string("setInt(") + key + "," + std::to_string(value) + ")");
  return 0;
}

int QuarelConfig_setString(Quarel_Context *, const char *key, const char *value) {
  record(std::string("setString(") + key + "," + value + ")");
  return 0;
}

int QuarelLocale_set(Quarel_Context *, const char *name) {
  record(std::string("locale(") + name + ")");
  return 1;
}

// Besides recording, this writes to the core, so it needs a real one, while the other entries
// ignore theirs. The units differ: an hour east with summer time is 3600 seconds and 60 minutes.
int QuarelLocale_setUtcDifference(Quarel_Context *core, int seconds, int dst) {
  record("utcDifference(" + std::to_string(seconds) + "," + std::to_string(dst) + ")");
  core->utcDifference = seconds;
  core->dstOffsetMinutes = dst;
  return 1;
}

void QuarelApp_setTimeSlice(Quarel_Context *, int delay, int slice) {
  record("timeSlice(" + std::to_string(delay) + "," + std::to_string(slice) + ")");
}

int QuarelScreen_hostHandlesRotation(Quarel_Context *, int flag) {
  record("hostHandlesRotation(" + std::to_string(flag) + ")");
  return 0;
}

int Quarel_Agent_RegisterAll(Quarel_Context *) {
  record("agents()");
  return agentResult;
}

void Quarel_Font_Register_latin(Quarel_Context *) { record("fontLatin()"); }

void Quarel_Font_Register_wgl4(Quarel_Context *) { record("fontWgl4()"); }
