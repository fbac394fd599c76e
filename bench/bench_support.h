// Support shared by the benchmark programs: the engine context the test
// support brings up, running work on a soft thread to its end, and private
// file URLs. Each program is one translation unit, so the state here is its
// own.
#pragma once

#include <time.h>

#include <chrono>
#include <string>

#include "libraries/core/agent_list.h"
#include "libraries/start/kelda_start.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/text/ustring.h"

namespace {

Kelda_Context *engine;
using Clock = std::chrono::steady_clock;

// Starts the soft threads and points engine at the test context.
inline bool engineUp() {
  if (KeldaTest_startSoftThreads() != 0) return false;
  engine = KeldaTest_context();
  return true;
}

// Runs fn(data) on a soft thread until it ends.
inline void onSoftThread(void (*fn)(void *), void *data) {
  Pal_Thread *t = nullptr;
  Pal_Thread_create(engine, &t, 2, fn, data, "bench", 0);
  Pal_Thread_detach(t);
  KeldaTest_runSchedulerToIdle();
}

// CPU time of the calling thread, in seconds: for work timed on the thread
// that runs it while the machine is busy with other work.
inline double threadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// A file of the working folder (KELDA_DIRECTORY), where the local file
// service is rooted.
inline Url *workingFileUrl(const std::string &name) {
  return Url_createFromUtf8(("file://localhost/" + name).c_str());
}

inline Url *privateUrl(const std::string &text) {
  uint16_t *wide = ustrdupchar(text.c_str());
  Url *url = Url_createPrivate(wide);
  Pal_Mem_free(wide);
  return url;
}

// On a soft thread: translates the file at url (a private Url text) into a
// new document through the agent fill fills, under the document engine,
// hands a translated document to then (when given), and frees the document.
// The translation's result or then's, or the error before them.
inline int translateWithAgent(const std::string &url, AgentList_FillFn fill,
                              int (*then)(Edr *doc, void *data) = nullptr, void *data = nullptr) {
  if (Kelda_Start_subset(engine, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return -1;
  Url *u = privateUrl(url);
  DocumentAgent agent = {};
  File *file = nullptr;
  int result = fill(engine, &agent);
  if (result == 0) result = File_open(u, File_Mode_Read, &file, nullptr, engine);
  if (result == 0) {
    Edr *doc = nullptr;
    Edr_Obj root = nullptr;
    if (Edr_create(engine, &doc, &root) == 0) {
      result = agent.translate(engine, &agent, nullptr, file, doc, root); // closes the file
      if (result == 0 && then != nullptr) result = then(doc, data);
      Edr_Obj_releaseHandle(doc, root);
      Edr_destroy(doc);
    } else {
      File_close(file);
    }
  }
  if (agent.finalise != nullptr) agent.finalise(engine, &agent);
  Url_destroy(u);
  Kelda_Stop_subset(engine, Kelda_StartSubset_DocumentEngine);
  return result;
}

} // namespace
