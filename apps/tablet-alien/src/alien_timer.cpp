#include "apps/tablet-alien/src/alien_timer.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/select.h>
#include <unistd.h>

#include <atomic>

#include "apps/tablet-alien/src/alien_context.h"
#include "libraries/core/quarel_api.h"
#include "libraries/platform/alien_services.h"

// The engine's pending wake-up on the monotonic clock in microseconds, 0
// when none is set: what Tablet_Timer_untilWakeMs reads from any thread.
static std::atomic<long long> wakeDueUs{0};

static struct timespec monotonicNow(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts;
}

static bool timespecBefore(const struct timespec &a, const struct timespec &b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// The write end is non-blocking: when the thread has ended nobody reads the
// pipe, and a full pipe must not stop the engine. The outcome is ignored.
static void postState(struct TimerInfo *info, TimerState state) {
  int32_t word = (int32_t)state;
  ssize_t n = write(info->writeFd, &word, sizeof word);
  (void)n;
}

static TimerStateResult waitForState(struct TimerInfo *info, TimerState *state,
                                     const struct timeval *timeout) {
  for (;;) {
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(info->readFd, &fds);
    struct timeval tv;
    struct timeval *tvp = nullptr;
    if (timeout != nullptr) {
      tv = *timeout;
      tvp = &tv;
    }
    int r = select(info->readFd + 1, &fds, nullptr, nullptr, tvp);
    if (r < 0) {
      if (errno == EINTR) continue;
      return TimerStateResult_Error;
    }
    if (r == 0) return TimerStateResult_Timeout;
    break;
  }

  int32_t word;
  if (read(info->readFd, &word, sizeof word) != (ssize_t)sizeof word)
    return TimerStateResult_Error;
  *state = (TimerState)word;

  // Coalesce a burst: a later word replaces an earlier one.
  for (;;) {
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(info->readFd, &fds);
    struct timeval zero = {0, 0};
    if (select(info->readFd + 1, &fds, nullptr, nullptr, &zero) <= 0) break;
    if (read(info->readFd, &word, sizeof word) != (ssize_t)sizeof word)
      return TimerStateResult_Error;
    *state = (TimerState)word;
  }
  return TimerStateResult_Ok;
}

static void *timerMain(void *arg) {
  struct TimerInfo *info = (struct TimerInfo *)arg;
  Alien_Context *ac = info->context;
  TimerState state = TimerState_Stopped;

  while (state != TimerState_Shutdown) {
    TimerStateResult result;
    if (state == TimerState_Stopped) {
      result = waitForState(info, &state, nullptr);
    } else {
      struct timespec now = monotonicNow();
      pthread_mutex_lock(&info->expireLock);
      struct timespec expire = info->expire;
      pthread_mutex_unlock(&info->expireLock);

      if (timespecBefore(expire, now)) {
        state = TimerState_Stopped;
        pthread_mutex_lock(&ac->lock);
        // Due now: the engine may set the next one as it takes this.
        wakeDueUs = 0;
        Quarel_Context *qc = ac->quarelContext;
        if (qc == nullptr)
          state = TimerState_Shutdown;
        else
          QuarelApp_timerExpiry(qc, info->timerId);
        pthread_mutex_unlock(&ac->lock);
        continue;
      }

      long sec = expire.tv_sec - now.tv_sec;
      long nsec = expire.tv_nsec - now.tv_nsec;
      if (nsec < 0) {
        nsec += 1000000000L;
        sec -= 1;
      }
      struct timeval timeout = {sec, (suseconds_t)((nsec + 999) / 1000)};
      if (timeout.tv_usec >= 1000000) {
        timeout.tv_sec += 1;
        timeout.tv_usec -= 1000000;
      }
      result = waitForState(info, &state, &timeout);
    }
    if (result == TimerStateResult_Error) break;
  }
  return nullptr;
}

struct TimerInfo *Tablet_Timer_create(Alien_Context *ac) {
  struct TimerInfo *info = (struct TimerInfo *)calloc(1, sizeof *info);
  int fds[2] = {-1, -1};
  if (info == nullptr || pthread_mutex_init(&info->expireLock, nullptr) != 0) {
    free(info);
    AlienError_fatal(ac);
    return nullptr;
  }
  if (pipe2(fds, O_CLOEXEC) != 0) goto fail;
  if (fcntl(fds[1], F_SETFL, O_NONBLOCK) != 0) goto fail;
  info->context = ac;
  info->readFd = fds[0];
  info->writeFd = fds[1];
  if (pthread_create(&ac->timerThread, nullptr, timerMain, info) != 0) goto fail;
  ac->timerInfo = info;
  return info;

fail:
  if (fds[0] >= 0) close(fds[0]);
  if (fds[1] >= 0) close(fds[1]);
  pthread_mutex_destroy(&info->expireLock);
  free(info);
  AlienError_fatal(ac);
  return nullptr;
}

void Tablet_Timer_destroy(Alien_Context *ac) {
  if (ac == nullptr || ac->timerInfo == nullptr) return;
  struct TimerInfo *info = ac->timerInfo;
  wakeDueUs = 0;
  int32_t word = TimerState_Shutdown;
  // Blocking on purpose: the word must arrive even if the pipe is busy.
  fcntl(info->writeFd, F_SETFL, 0);
  ssize_t n = write(info->writeFd, &word, sizeof word);
  (void)n;
  pthread_join(ac->timerThread, nullptr);
  close(info->readFd);
  close(info->writeFd);
  pthread_mutex_destroy(&info->expireLock);
  free(info);
  ac->timerInfo = nullptr;
}

int AlienTimer_request(Alien_Context *ac, unsigned long *reference, unsigned long ms) {
  struct timespec now = monotonicNow();
  struct TimerInfo *info = ac->timerInfo;
  if (info == nullptr) {
    info = Tablet_Timer_create(ac);
    if (info == nullptr) return 0;
  }
  struct timespec expire;
  expire.tv_sec = now.tv_sec + (time_t)(ms / 1000);
  expire.tv_nsec = now.tv_nsec + (long)(ms % 1000) * 1000000L;
  if (expire.tv_nsec > 999999999L) {
    expire.tv_nsec -= 1000000000L;
    expire.tv_sec += 1;
  }
  pthread_mutex_lock(&info->expireLock);
  info->expire = expire;
  info->timerId = 0;
  wakeDueUs = (long long)expire.tv_sec * 1000000 + expire.tv_nsec / 1000;
  pthread_mutex_unlock(&info->expireLock);
  if (reference != nullptr) *reference = info->timerId;
  postState(info, TimerState_Running);
  return 1;
}

int AlienTimer_cancel(Alien_Context *ac, unsigned long *reference) {
  (void)reference;
  if (ac != nullptr && ac->timerInfo != nullptr) {
    wakeDueUs = 0;
    postState(ac->timerInfo, TimerState_Stopped);
  }
  return 1;
}

long Tablet_Timer_untilWakeMs(void) {
  long long due = wakeDueUs;
  if (due == 0) return -1;
  struct timespec now = monotonicNow();
  long long left = due - ((long long)now.tv_sec * 1000000 + now.tv_nsec / 1000);
  return left > 0 ? (long)(left / 1000) : 0;
}

unsigned long AlienTimer_getUptime(Alien_Context *ac) {
  (void)ac;
  struct timespec now = monotonicNow();
  uint64_t ms = (uint64_t)now.tv_sec * 1000u + (uint64_t)now.tv_nsec / 1000000u;
  return (unsigned long)(uint32_t)ms;
}

int AlienTimer_getPerformanceTimeUs(Alien_Context *ac, unsigned int *usLowPart,
                                    unsigned int *usHighPart) {
  (void)ac;
  struct timespec now = monotonicNow();
  uint64_t us = (uint64_t)now.tv_sec * 1000000u + (uint64_t)now.tv_nsec / 1000u;
  if (usLowPart != nullptr) *usLowPart = (unsigned int)us;
  if (usHighPart != nullptr) *usHighPart = (unsigned int)(us >> 32);
  return 1;
}

time_t Tablet_Timer_wallClock(void) {
  const char *fixed = getenv("KELDA_FIXED_TIME");
  if (fixed != nullptr && fixed[0] != 0) {
    char *end = nullptr;
    long long value = strtoll(fixed, &end, 10);
    if (end != fixed && *end == 0 && value > 0) return (time_t)value;
  }
  return time(nullptr);
}

void AlienTimer_getPlatformTime(Alien_Context *ac, int *sec, int *min, int *hour, int *mday,
                                int *mon, int *year, int *wday, int *yday) {
  (void)ac;
  time_t t = Tablet_Timer_wallClock();
  struct tm tm;
  localtime_r(&t, &tm);
  *sec = tm.tm_sec;
  *min = tm.tm_min;
  *hour = tm.tm_hour;
  *mday = tm.tm_mday;
  *mon = tm.tm_mon;
  *year = tm.tm_year;
  *wday = tm.tm_wday;
  *yday = tm.tm_yday;
}

// The daylight-saving shift the C library's zone has at the instant, so
// that a date in summer converts with summer's difference whatever the
// season the engine was started in; -1 when the library cannot place it.
int AlienTimer_isDst(Alien_Context *ac, long dateTime) {
  (void)ac;
  // The zone was read (tzset) when the engine context was handed over: not
  // again here, as the engine asks at each reading of the wall clock.
  time_t instant = (time_t)dateTime;
  struct tm local;
  if (localtime_r(&instant, &local) == nullptr) return -1;
  return local.tm_isdst > 0 ? (int)((local.tm_gmtoff + timezone) / 60) : 0;
}
