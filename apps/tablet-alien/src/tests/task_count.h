// The number of tasks (host threads) of this process, for tests that check
// that threads are gone.
#pragma once

#include <dirent.h>

inline int TestSupport_taskCount(void) {
  DIR *d = opendir("/proc/self/task");
  if (d == nullptr) return -1;
  int n = 0;
  while (struct dirent *e = readdir(d)) {
    if (e->d_name[0] != '.') n++;
  }
  closedir(d);
  return n;
}
