// The number of tasks (host threads) of this process, for tests that check
// that threads are gone. A thread that has been joined can still be listed
// for a moment while the kernel finishes its exit, so readings settle first.
#pragma once

#include <dirent.h>
#include <time.h>

inline int TestSupport_readTaskCount(void) {
  DIR *d = opendir("/proc/self/task");
  if (d == nullptr) return -1;
  int n = 0;
  while (struct dirent *e = readdir(d)) {
    if (e->d_name[0] != '.') n++;
  }
  closedir(d);
  return n;
}

inline void TestSupport_pauseBriefly(void) {
  struct timespec ts = {0, 2 * 1000 * 1000};
  nanosleep(&ts, nullptr);
}

// A reading that two looks a little apart agree on.
inline int TestSupport_taskCount(void) {
  int n = TestSupport_readTaskCount();
  for (int i = 0; i < 500; i++) {
    TestSupport_pauseBriefly();
    int again = TestSupport_readTaskCount();
    if (again == n) break;
    n = again;
  }
  return n;
}

#if defined(__SANITIZE_THREAD__)
#include <pthread.h>
// ThreadSanitizer starts a thread of its own when the process makes its
// first one. Making (and joining) a thread at load puts it there before any
// test takes its first reading.
inline void *TestSupport_nothing(void *) { return nullptr; }
inline int TestSupport_startSanitizerThread(void) {
  pthread_t t;
  if (pthread_create(&t, nullptr, TestSupport_nothing, nullptr) == 0) pthread_join(t, nullptr);
  return 1;
}
inline const int TestSupport_sanitizerThreadStarted = TestSupport_startSanitizerThread();
#endif

// The count once it has reached expected, or what it is after a second.
inline int TestSupport_taskCountReaching(int expected) {
  int n = TestSupport_readTaskCount();
  for (int i = 0; i < 500 && n != expected; i++) {
    TestSupport_pauseBriefly();
    n = TestSupport_readTaskCount();
  }
  return n;
}
