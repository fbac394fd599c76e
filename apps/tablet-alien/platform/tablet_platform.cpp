// The platform stand-in's event channel, navigator, keyboard, dialog and
// window bookkeeping; the X11 specifics live in tablet_x11.cpp.
#include "apps/tablet-alien/platform/tablet_platform.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "apps/tablet-alien/platform/tablet_trace.h"
#include "apps/tablet-alien/platform/tablet_x11.h"

extern char **environ;

namespace {

// One line of the event script: an event due at a time, or a screenshot
// request (kept apart because it also needs the platform's own action).
struct ScriptEntry {
  long dueMs;
  int relative;   // 1: dueMs counts from the end of the script's last hold
  int screenshot; // 1: request a screenshot of text, then ask for a redraw
  int dialog;     // 1: answers the open dialog (dialogId filled when due)
  long waitIdleMs; // > 0: holds the script until idle is reported, at most this long
  long waitFileMs; // > 0: holds the script until the file event.text exists, at most this long
  int include;     // 1 (with waitFileMs): the file's lines then take this line's place
  TabletEvent event;
};

struct Platform {
  std::mutex mutex;
  int running = 0;
  TabletPlatform_Backend backend = TabletPlatform_Backend_Auto;
  int wakeRead = -1, wakeWrite = -1;
  std::deque<TabletEvent> queue;
  std::vector<ScriptEntry> script;
  size_t scriptNext = 0;
  int exitSent = 0;
  int hadScript = 0;  // the run was given a script with at least one line
  int scriptExit = 0; // a script line asked to exit
  int scriptFailed = 0; // a part of the script read while it ran was malformed
  long lastAbsoluteMs = 0; // the last line's time from the start among the script's lines read
  int exitStatus = 0;
  long startMs = 0;
  long holdEndMs = 0; // when the last wait or screenshot step ended, from the start
  long lastEventMs = 0; // the time the last scripted event carried, from the start

  int rotation = 0;
  int keyboardVisible = 0;
  int windowMade = 0;
  int bufferWidth = 1024, bufferHeight = 768;
  int openDialog = 0, lastDialog = 0;
  std::string screenshot;
  int screenshotPending = 0;
  int screenshotWriting = 0; // a request taken, its file not yet written

  // A running "wait idle" step: the lines after it wait until the
  // application reports idle or the deadline passes; meanwhile a redraw is
  // queued as the question, and asked again IdleQueryMs after the
  // application answered that it is still busy. Until the application has
  // answered once (it may not have started, or may never answer), a
  // question not answered within UnansweredQueryMs is asked again all the
  // same.
  // Each wait is numbered; a report of idle counts only with the ticket of
  // the running wait, taken before the application looked at its work.
  int waitingIdle = 0;
  int idleReported = 0;
  int questionOpen = 0; // a question of the running wait not yet answered
  int answering = 0;    // the application has answered a question
  long idleDeadline = 0, nextIdleQuery = 0;
  long waitNumber = 0;

  // A running "screenshot" step: a screenshot is written when the next
  // frame is shown, so the lines after it wait until that has happened (a
  // later request or the exit would otherwise come first and the picture
  // be lost), asking for a redraw again every ShotRedrawMs, for at most
  // ShotWaitMs.
  int waitingShot = 0;
  long shotDeadline = 0, nextShotRedraw = 0;

  // A running "wait file" or "include" step: the lines after it wait until
  // the file exists, looked for every FileLookMs, for at most its bound;
  // an include's file is then read in.
  int waitingFile = 0;
  int waitingInclude = 0;
  std::string waitedFile;
  long fileDeadline = 0;

  // The host's frames: the hash of the last one's pixels, and when
  // (CLOCK_MONOTONIC, microseconds) a frame last showed other pixels than
  // the one before it (0: no frame shown yet). A wait's idle answer reports
  // it: the moment the screen took the state the answer confirms, which
  // the answer itself only notices on its next question.
  int framesShown = 0;
  long screenChanges = 0;
  uint64_t lastFrameHash = 0;
  long long screenChangedUs = 0;
};

const long IdleQueryMs = 20;
const long UnansweredQueryMs = 500;
const long ShotRedrawMs = 100;
const long FileLookMs = 20;
const long ShotWaitMs = 5000;

Platform platform;

long nowMs(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

long long nowUs(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

void wake(void) {
  if (platform.wakeWrite < 0) return;
  char byte = 1;
  ssize_t n = write(platform.wakeWrite, &byte, 1);
  (void)n; // a full pipe already wakes the reader
}

void drainWake(void) {
  char bytes[64];
  while (read(platform.wakeRead, bytes, sizeof bytes) > 0) {
  }
}

// Queues an event; the caller holds the mutex.
void queueLocked(const TabletEvent &event) {
  platform.queue.push_back(event);
  wake();
}

TabletEvent blankEvent(TabletEvent_Domain domain, int code) {
  TabletEvent ev;
  memset(&ev, 0, sizeof ev);
  ev.domain = domain;
  ev.code = code;
  return ev;
}

/* ---- the event script ------------------------------------------------------ */

int parseInt(const char *word, int *out) {
  if (word == nullptr || *word == '\0') return 0;
  char *end;
  errno = 0;
  long v = strtol(word, &end, 0);
  if (*end != '\0' || errno != 0 || v < -0x7FFFFFFFL || v > 0x7FFFFFFFL) return 0;
  *out = (int)v;
  return 1;
}

// The rest of the line after the command, without surrounding blanks.
int restOfLine(const char *rest, char *text, size_t size) {
  while (*rest == ' ' || *rest == '\t') rest++;
  size_t n = strlen(rest);
  while (n > 0 && (rest[n - 1] == ' ' || rest[n - 1] == '\t')) n--;
  if (n == 0 || n >= size) return 0;
  memcpy(text, rest, n);
  text[n] = '\0';
  return 1;
}

// Parses one script line into entry; 0 with *why set when it is malformed.
int parseLine(char *line, ScriptEntry *entry, const char **why) {
  memset(entry, 0, sizeof *entry);
  TabletEvent &ev = entry->event;
  char *save = nullptr;
  char *time = strtok_r(line, " \t", &save);
  char *command = strtok_r(nullptr, " \t", &save);
  int due;
  entry->relative = time != nullptr && time[0] == '+';
  if (entry->relative) time++;
  if (time == nullptr || time[0] < '0' || time[0] > '9' || !parseInt(time, &due) || due < 0) {
    *why = "a line starts with its time in milliseconds (+ms: after the last wait)";
    return 0;
  }
  entry->dueMs = due;
  if (command == nullptr) {
    *why = "no event after the time";
    return 0;
  }
  // A bound, then a path that is the rest of the line.
  if (strcmp(command, "include") == 0) {
    char *bound = strtok_r(nullptr, " \t", &save);
    int ms = 0;
    if (!parseInt(bound, &ms) || ms <= 0 || !restOfLine(save != nullptr ? save : "", ev.text, sizeof ev.text)) {
      *why = "include takes a bound in milliseconds and a path";
      return 0;
    }
    entry->waitFileMs = ms;
    entry->include = 1;
    return 1;
  }
  // Commands whose argument is the rest of the line (a path may hold blanks).
  if (strcmp(command, "invoke") == 0 || strcmp(command, "screenshot") == 0 ||
      strcmp(command, "dialog") == 0) {
    const char *rest = save != nullptr ? save : "";
    if (!restOfLine(rest, ev.text, sizeof ev.text)) {
      *why = "a path is missing or too long";
      return 0;
    }
    if (command[0] == 'i') {
      ev = blankEvent(TabletEvent_Navigator, TabletNavigator_Invoke);
      restOfLine(rest, ev.text, sizeof ev.text);
    } else if (command[0] == 's') {
      entry->screenshot = 1;
    } else {
      entry->dialog = 1;
      int cancel = strcmp(ev.text, "cancel") == 0;
      char path[TabletEvent_TextSize];
      memcpy(path, ev.text, sizeof path);
      ev = blankEvent(TabletEvent_Dialog, 0);
      ev.button = cancel ? 0 : 1;
      if (!cancel) memcpy(ev.text, path, sizeof path);
    }
    return 1;
  }

  char *a = strtok_r(nullptr, " \t", &save);
  char *b = strtok_r(nullptr, " \t", &save);
  char *c = strtok_r(nullptr, " \t", &save);
  char *d = strtok_r(nullptr, " \t", &save);
  char *extra = strtok_r(nullptr, " \t", &save);
  if (strcmp(command, "touch") == 0) {
    int type = a == nullptr                 ? 0
               : strcmp(a, "down") == 0 ? TabletScreen_TouchDown
               : strcmp(a, "move") == 0 ? TabletScreen_TouchMove
               : strcmp(a, "up") == 0   ? TabletScreen_TouchUp
                                        : 0;
    ev = blankEvent(TabletEvent_Screen, type);
    if (type == 0 || !parseInt(b, &ev.touchId) || !parseInt(c, &ev.x) || !parseInt(d, &ev.y) ||
        extra != nullptr || ev.touchId < 0) {
      *why = "touch takes down, move or up, a touch id and x and y";
      return 0;
    }
    return 1;
  }
  if (strcmp(command, "key") == 0) {
    ev = blankEvent(TabletEvent_Screen, TabletScreen_Keyboard);
    int down = a != nullptr && strcmp(a, "down") == 0;
    int up = a != nullptr && strcmp(a, "up") == 0;
    int symbol = 0;
    if (b != nullptr && strlen(b) == 1)
      symbol = (unsigned char)b[0];
    else if (!parseInt(b, &symbol))
      symbol = -1;
    int control = c != nullptr && strcmp(c, "ctrl") == 0;
    if ((!down && !up) || symbol <= 0 || (c != nullptr && !control) || d != nullptr) {
      *why = "key takes down or up, a key symbol and, for a key with Ctrl held, ctrl";
      return 0;
    }
    ev.keyFlags = (down ? TabletKeyFlag_Down : 0) | (control ? TabletKeyFlag_Control : 0);
    ev.keySym = symbol;
    return 1;
  }
  if (strcmp(command, "rotate") == 0) {
    ev = blankEvent(TabletEvent_Orientation, TabletOrientation_Info);
    if (!parseInt(a, &ev.angle) || ev.angle % 90 != 0 || ev.angle < 0 || ev.angle > 270 ||
        b != nullptr) {
      *why = "rotate takes 0, 90, 180 or 270";
      return 0;
    }
    return 1;
  }
  if (strcmp(command, "resize") == 0) {
    ev = blankEvent(TabletEvent_Screen, TabletScreen_Resize);
    if (!parseInt(a, &ev.width) || !parseInt(b, &ev.height) || ev.width <= 0 || ev.height <= 0 ||
        c != nullptr) {
      *why = "resize takes a width and a height in pixels";
      return 0;
    }
    return 1;
  }
  if (strcmp(command, "keyboard") == 0) {
    int show = a != nullptr && strcmp(a, "show") == 0;
    int hide = a != nullptr && strcmp(a, "hide") == 0;
    if ((!show && !hide) || b != nullptr) {
      *why = "keyboard takes show or hide";
      return 0;
    }
    ev = blankEvent(TabletEvent_VirtualKeyboard,
                    show ? TabletKeyboard_Shown : TabletKeyboard_Hidden);
    return 1;
  }
  if (strcmp(command, "window") == 0) {
    int active = a != nullptr && strcmp(a, "active") == 0;
    int inactive = a != nullptr && strcmp(a, "inactive") == 0;
    if ((!active && !inactive) || b != nullptr) {
      *why = "window takes active or inactive";
      return 0;
    }
    ev = blankEvent(TabletEvent_Navigator, active ? TabletNavigator_WindowActive : TabletNavigator_WindowInactive);
    return 1;
  }
  if (strcmp(command, "wait") == 0) {
    int bound = 0;
    if (a != nullptr && strcmp(a, "file") == 0) {
      if (!parseInt(b, &bound) || bound <= 0 || c == nullptr || d != nullptr || strlen(c) >= sizeof ev.text) {
        *why = "wait file takes a bound in milliseconds and a path";
        return 0;
      }
      entry->waitFileMs = bound;
      strcpy(ev.text, c);
      return 1;
    }
    if (a == nullptr || strcmp(a, "idle") != 0 || !parseInt(b, &bound) || bound <= 0 ||
        c != nullptr) {
      *why = "wait takes idle and a bound in milliseconds, or file, a bound and a path";
      return 0;
    }
    entry->waitIdleMs = bound;
    return 1;
  }
  if (strcmp(command, "exit") == 0 && a == nullptr) {
    ev = blankEvent(TabletEvent_Navigator, TabletNavigator_Exit);
    return 1;
  }
  *why = "unknown event";
  return 0;
}

// Reads the script lines of the file at path into lines, in time order
// after the lines read before (platform.lastAbsoluteMs); -1 with a line on
// standard error when it cannot be read or holds a malformed line.
int readScriptLines(const char *path, std::vector<ScriptEntry> *lines) {
  FILE *f = fopen(path, "r");
  if (f == nullptr) {
    fprintf(stderr, "tablet-platform: cannot read the event script %s\n", Tablet_printable(path).c_str());
    return -1;
  }
  char line[TabletEvent_TextSize + 64];
  int number = 0;
  long last = platform.lastAbsoluteMs; // the last absolute time
  long lastRelative = 0;               // the last +time since the last wait or screenshot
  while (fgets(line, sizeof line, f) != nullptr) {
    number++;
    size_t n = strlen(line);
    if (n == sizeof line - 1 && line[n - 1] != '\n') {
      fprintf(stderr, "tablet-platform: %s:%d: line too long\n", Tablet_printable(path).c_str(), number);
      fclose(f);
      return -1;
    }
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
    const char *p = line;
    while (*p == ' ' || *p == '\t') p++;
    if (*p == '\0' || *p == '#') continue;
    ScriptEntry entry;
    const char *why = "";
    int parsed = parseLine(line, &entry, &why);
    if (!parsed || entry.dueMs < (entry.relative ? lastRelative : last)) {
      if (parsed) why = "lines must be in time order";
      fprintf(stderr, "tablet-platform: %s:%d: %s\n", Tablet_printable(path).c_str(), number,
              Tablet_printable(why).c_str());
      fclose(f);
      return -1;
    }
    if (entry.relative)
      lastRelative = entry.dueMs;
    else
      last = entry.dueMs;
    // A wait or a screenshot starts the count of the +times after it.
    if (entry.waitIdleMs > 0 || entry.waitFileMs > 0 || entry.screenshot) lastRelative = 0;
    lines->push_back(entry);
  }
  fclose(f);
  platform.lastAbsoluteMs = last;
  return 0;
}

int readScript(const char *path) { return readScriptLines(path, &platform.script); }

// Reads the file of the running include step in place of its line. A part
// that cannot be read ends the script and the run, which then fails.
void includeLocked(void) {
  std::vector<ScriptEntry> lines;
  if (readScriptLines(platform.waitedFile.c_str(), &lines) != 0) {
    platform.script.resize(platform.scriptNext);
    platform.scriptFailed = 1;
    if (!platform.exitSent) {
      platform.exitSent = 1;
      queueLocked(blankEvent(TabletEvent_Navigator, TabletNavigator_Exit));
    }
    return;
  }
  platform.script.insert(platform.script.begin() + (long)platform.scriptNext, lines.begin(), lines.end());
}

// Moves the next script entry into the queue when it is due and the queue
// is empty, so that what the host's handling of one scripted event brings
// about comes before the next scripted event. The caller holds the mutex.
// The time until the next entry (0 when one waits for the queue to empty),
// or -1 when none is left.
long runScriptLocked(void) {
  long elapsed = nowMs() - platform.startMs;
  while (platform.scriptNext < platform.script.size() || platform.waitingIdle || platform.waitingShot ||
         platform.waitingFile) {
    if (!platform.queue.empty()) return 0;
    if (platform.waitingFile) {
      bool there = access(platform.waitedFile.c_str(), F_OK) == 0;
      if (!there && elapsed < platform.fileDeadline)
        return FileLookMs < platform.fileDeadline - elapsed ? FileLookMs : platform.fileDeadline - elapsed;
      if (!there)
        fprintf(stderr, "tablet-platform: no file %s when the wait for it ended\n",
                Tablet_printable(platform.waitedFile.c_str()).c_str());
      platform.waitingFile = 0;
      platform.holdEndMs = elapsed;
      if (there && platform.waitingInclude) includeLocked();
      platform.waitingInclude = 0;
      continue;
    }
    if (platform.waitingShot) {
      if (!platform.screenshotPending && !platform.screenshotWriting) {
        platform.waitingShot = 0;
        platform.holdEndMs = elapsed;
        continue;
      }
      // The frame is being written: TabletPlatform_screenshotWritten wakes
      // the channel once the file is whole.
      if (platform.screenshotWriting) return ShotRedrawMs;
      if (elapsed >= platform.shotDeadline) {
        fprintf(stderr, "tablet-platform: no frame was shown for the screenshot %s\n",
                Tablet_printable(platform.screenshot.c_str()).c_str());
        platform.waitingShot = 0;
        platform.holdEndMs = elapsed;
        continue;
      }
      if (elapsed < platform.nextShotRedraw)
        return (platform.nextShotRedraw < platform.shotDeadline ? platform.nextShotRedraw : platform.shotDeadline) -
               elapsed;
      platform.nextShotRedraw = elapsed + ShotRedrawMs;
      queueLocked(blankEvent(TabletEvent_Screen, TabletScreen_Redraw));
      return 0;
    }
    if (platform.waitingIdle) {
      if (platform.idleReported) {
        platform.waitingIdle = 0;
        platform.holdEndMs = elapsed;
        continue;
      }
      if (elapsed >= platform.idleDeadline) {
        fprintf(stderr, "tablet-platform: still busy when the wait for idle ended\n");
        platform.waitingIdle = 0;
        platform.holdEndMs = elapsed;
        continue;
      }
      if (platform.questionOpen && platform.answering) return platform.idleDeadline - elapsed;
      if (elapsed < platform.nextIdleQuery) {
        long until = platform.nextIdleQuery < platform.idleDeadline ? platform.nextIdleQuery
                                                                    : platform.idleDeadline;
        return until - elapsed;
      }
      platform.nextIdleQuery = elapsed + UnansweredQueryMs;
      platform.questionOpen = 1;
      TabletEvent question = blankEvent(TabletEvent_Screen, TabletScreen_Redraw);
      question.asked = 1;
      queueLocked(question);
      return 0;
    }
    ScriptEntry &entry = platform.script[platform.scriptNext];
    long due = entry.relative ? platform.holdEndMs + entry.dueMs : entry.dueMs;
    if (due > elapsed) return due - elapsed;
    platform.scriptNext++;
    // The event happened when the script says, not when it is handed over:
    // a late delivery does not stretch the gaps within a gesture. It cannot
    // have happened before the event ahead of it, nor before the wait or
    // screenshot ahead of it ended (a line due at a time from the start
    // that such a step held back happened when the step let it go).
    long happened = due > platform.holdEndMs ? due : platform.holdEndMs;
    if (happened > platform.lastEventMs) platform.lastEventMs = happened;
    entry.event.timeMs = platform.startMs + platform.lastEventMs;
    if (entry.waitFileMs > 0) {
      platform.waitingFile = 1;
      platform.waitingInclude = entry.include;
      platform.waitedFile = entry.event.text;
      platform.fileDeadline = elapsed + entry.waitFileMs;
      if (entry.include)
        fprintf(stderr, "tablet-platform: the script waits for its next part, %s\n",
                Tablet_printable(platform.waitedFile.c_str()).c_str());
    } else if (entry.waitIdleMs > 0) {
      platform.waitingIdle = 1;
      platform.waitNumber++;
      platform.idleReported = 0;
      platform.idleDeadline = elapsed + entry.waitIdleMs;
      platform.nextIdleQuery = elapsed;
      platform.questionOpen = 0;
    } else if (entry.screenshot) {
      platform.screenshot = entry.event.text;
      platform.screenshotPending = 1;
      platform.waitingShot = 1;
      platform.shotDeadline = elapsed + ShotWaitMs;
      platform.nextShotRedraw = elapsed + ShotRedrawMs;
      queueLocked(blankEvent(TabletEvent_Screen, TabletScreen_Redraw));
    } else if (entry.dialog) {
      if (platform.openDialog == 0) continue; // no dialog to answer
      entry.event.dialogId = platform.openDialog;
      queueLocked(entry.event);
    } else {
      if (entry.event.domain == TabletEvent_Navigator && entry.event.code == TabletNavigator_Exit)
        platform.scriptExit = 1;
      if (entry.event.domain == TabletEvent_VirtualKeyboard)
        platform.keyboardVisible = entry.event.code == TabletKeyboard_Shown;
      if (entry.event.code == TabletKeyboard_Shown &&
          entry.event.domain == TabletEvent_VirtualKeyboard)
        entry.event.height = platform.bufferHeight / 3;
      queueLocked(entry.event);
    }
  }
  return -1;
}

void closeChannel(void) {
  if (platform.wakeRead >= 0) close(platform.wakeRead);
  if (platform.wakeWrite >= 0) close(platform.wakeWrite);
  platform.wakeRead = platform.wakeWrite = -1;
}

} // namespace

/* ---- start and end ---------------------------------------------------------------- */

int TabletPlatform_initialise(const TabletPlatform_Options *options) {
  std::lock_guard<std::mutex> guard(platform.mutex);
  if (platform.running) return -1;
  TabletPlatform_Options none = {};
  if (options == nullptr) options = &none;

  TabletPlatform_Backend backend = options->backend;
  if (backend == TabletPlatform_Backend_Auto) {
    const char *display = getenv("DISPLAY");
    backend = (display != nullptr && display[0] != '\0') ? TabletPlatform_Backend_X11
                                                         : TabletPlatform_Backend_Headless;
  }
  if (backend != TabletPlatform_Backend_X11 && backend != TabletPlatform_Backend_Headless)
    return -1;

  platform.queue.clear();
  platform.script.clear();
  platform.scriptNext = 0;
  platform.holdEndMs = 0;
  platform.lastEventMs = 0;
  platform.exitSent = 0;
  platform.scriptExit = 0;
  platform.scriptFailed = 0;
  platform.lastAbsoluteMs = 0;
  platform.rotation = 0;
  platform.keyboardVisible = 0;
  platform.openDialog = 0;
  platform.screenshotPending = 0;
  platform.screenshotWriting = 0;
  platform.waitingShot = 0;
  platform.waitingIdle = 0;
  platform.waitingFile = 0;
  platform.waitingInclude = 0;
  platform.idleReported = 0;
  platform.questionOpen = 0;
  platform.answering = 0;
  platform.framesShown = 0;
  platform.screenChanges = 0;
  platform.lastFrameHash = 0;
  platform.screenChangedUs = 0;
  platform.windowMade = 0;
  platform.bufferWidth = options->width > 0 ? options->width : 1024;
  platform.bufferHeight = options->height > 0 ? options->height : 768;

  if (options->scriptPath != nullptr && readScript(options->scriptPath) != 0) {
    platform.script.clear();
    return -1;
  }
  platform.hadScript = !platform.script.empty();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  platform.wakeRead = fds[0];
  platform.wakeWrite = fds[1];
  if (backend == TabletPlatform_Backend_X11 && TabletX11_open() != 0) {
    fprintf(stderr, "tablet-platform: cannot open the X display\n");
    closeChannel();
    platform.script.clear();
    return -1;
  }
  platform.backend = backend;
  platform.running = 1;
  platform.startMs = nowMs();
  if (options->invoke != nullptr) {
    TabletEvent ev = blankEvent(TabletEvent_Navigator, TabletNavigator_Invoke);
    snprintf(ev.text, sizeof ev.text, "%s", options->invoke);
    queueLocked(ev);
  }
  return 0;
}

void TabletPlatform_finalise(void) {
  std::lock_guard<std::mutex> guard(platform.mutex);
  if (!platform.running) return;
  if (platform.backend == TabletPlatform_Backend_X11) TabletX11_close();
  closeChannel();
  platform.queue.clear();
  platform.script.clear();
  platform.windowMade = 0;
  platform.openDialog = 0;
  platform.running = 0;
  platform.backend = TabletPlatform_Backend_Auto;
}

TabletPlatform_Backend TabletPlatform_backend(void) {
  std::lock_guard<std::mutex> guard(platform.mutex);
  return platform.backend;
}

const char *TabletPlatform_stopReason(void) {
  std::lock_guard<std::mutex> guard(platform.mutex);
  if (platform.scriptFailed) return "a part of its event script read while it ran was malformed";
  if (platform.scriptExit) return "its event script asked it to exit";
  if (platform.exitSent)
    return platform.hadScript ? "its event script ran out" : "it was given no event script (--script FILE)";
  return platform.backend == TabletPlatform_Backend_X11 ? "its window or the application asked it to exit"
                                                        : "the application asked it to exit";
}

void TabletPlatform_setExitStatus(int status) {
  std::lock_guard<std::mutex> guard(platform.mutex);
  platform.exitStatus = status;
}

int TabletPlatform_exitStatus(void) {
  std::lock_guard<std::mutex> guard(platform.mutex);
  return platform.exitStatus == 0 && platform.scriptFailed ? 1 : platform.exitStatus;
}

/* ---- events ------------------------------------------------------------------------- */

void TabletPlatform_postEvent(const TabletEvent *event) {
  if (event == nullptr) return;
  std::lock_guard<std::mutex> guard(platform.mutex);
  if (!platform.running) return;
  queueLocked(*event);
}

int TabletPlatform_getEvent(TabletEvent *event, int timeoutMs) {
  if (event == nullptr) return 0;
  long deadline = timeoutMs >= 0 ? nowMs() + timeoutMs : -1;
  for (;;) {
    int xfd = -1;
    long untilScript;
    int wakeFd;
    {
      std::lock_guard<std::mutex> guard(platform.mutex);
      if (!platform.running) return 0;
      untilScript = runScriptLocked();
      if (!platform.queue.empty()) {
        *event = platform.queue.front();
        platform.queue.pop_front();
        return 1;
      }
      // A headless run has no one to close it: it ends with its script.
      if (untilScript < 0 && platform.backend == TabletPlatform_Backend_Headless &&
          !platform.exitSent) {
        platform.exitSent = 1;
        *event = blankEvent(TabletEvent_Navigator, TabletNavigator_Exit);
        return 1;
      }
      if (platform.backend == TabletPlatform_Backend_X11) xfd = TabletX11_fd();
      wakeFd = platform.wakeRead;
    }
    if (xfd >= 0) {
      TabletX11_pump();
      std::lock_guard<std::mutex> guard(platform.mutex);
      if (!platform.queue.empty()) continue;
    }

    long wait = untilScript; // never 0 here: the queue was empty
    if (deadline >= 0) {
      long left = deadline - nowMs();
      if (left <= 0) return 0;
      if (wait < 0 || left < wait) wait = left;
    }
    struct pollfd fds[2] = {{wakeFd, POLLIN, 0}, {xfd, POLLIN, 0}};
    int rc = poll(fds, xfd >= 0 ? 2 : 1, wait < 0 ? -1 : (int)(wait > 0x7FFFFFFF ? 0x7FFFFFFF : wait));
    if (rc < 0 && errno != EINTR) return 0;
    drainWake();
  }
}

int TabletPlatform_scriptUsedUp(void) {
  std::lock_guard<std::mutex> guard(platform.mutex);
  return platform.scriptNext >= platform.script.size() && !platform.waitingIdle && !platform.waitingShot &&
         !platform.waitingFile;
}

long TabletPlatform_idleTicket(void) {
  std::lock_guard<std::mutex> guard(platform.mutex);
  return platform.running && platform.waitingIdle ? platform.waitNumber : 0;
}

long TabletPlatform_screenChanges(void) {
  std::lock_guard<std::mutex> guard(platform.mutex);
  return platform.screenChanges;
}

void TabletPlatform_reportIdle(long ticket) {
  std::lock_guard<std::mutex> guard(platform.mutex);
  if (!platform.running || !platform.waitingIdle || ticket != platform.waitNumber) return;
  platform.idleReported = 1;
  platform.questionOpen = 0;
  platform.answering = 1;
  if (platform.screenChangedUs != 0) {
    long long fromStart = platform.screenChangedUs - (long long)platform.startMs * 1000;
    fprintf(stderr, "tablet-platform: idle; the screen last changed at %lld.%03lld ms (monotonic %lld us)\n",
            fromStart / 1000, fromStart % 1000, platform.screenChangedUs);
  } else {
    fprintf(stderr, "tablet-platform: idle; no frame shown yet\n");
  }
  wake();
}

void TabletPlatform_reportBusy(long ticket) {
  std::lock_guard<std::mutex> guard(platform.mutex);
  if (!platform.running || !platform.waitingIdle || ticket != platform.waitNumber || !platform.questionOpen)
    return;
  platform.questionOpen = 0;
  platform.answering = 1;
  platform.nextIdleQuery = nowMs() - platform.startMs + IdleQueryMs;
  wake();
}

void TabletPlatform_askIdleAgain(void) {
  std::lock_guard<std::mutex> guard(platform.mutex);
  if (!platform.running || !platform.waitingIdle || platform.questionOpen || !platform.answering) return;
  platform.nextIdleQuery = nowMs() - platform.startMs;
  wake();
}

/* ---- navigator and orientation ---------------------------------------------------------- */

int TabletPlatform_getRotation(void) {
  std::lock_guard<std::mutex> guard(platform.mutex);
  return platform.rotation;
}

void TabletPlatform_setWindowRotation(int angle) {
  std::lock_guard<std::mutex> guard(platform.mutex);
  if (angle == 0 || angle == 90 || angle == 180 || angle == 270) platform.rotation = angle;
}

int TabletPlatform_setOrientation(int angle) {
  if (angle != 0 && angle != 90 && angle != 180 && angle != 270) return -1;
  std::lock_guard<std::mutex> guard(platform.mutex);
  if (!platform.running) {
    platform.rotation = angle;
    return 0;
  }
  TabletEvent ev = blankEvent(TabletEvent_Navigator, TabletNavigator_Orientation);
  ev.angle = angle;
  queueLocked(ev);
  return 0;
}

void TabletPlatform_orientationCheckResponse(const TabletEvent *event, int accept) {
  (void)event, (void)accept;
}

void TabletPlatform_doneOrientation(const TabletEvent *event) { (void)event; }

/* ---- on-screen keyboard ------------------------------------------------------------------- */

static void setKeyboard(int visible) {
  std::lock_guard<std::mutex> guard(platform.mutex);
  int changed = platform.keyboardVisible != visible;
  platform.keyboardVisible = visible;
  if (platform.running && changed) {
    TabletEvent ev = blankEvent(TabletEvent_VirtualKeyboard,
                                visible ? TabletKeyboard_Shown : TabletKeyboard_Hidden);
    if (visible) ev.height = platform.bufferHeight / 3;
    queueLocked(ev);
  }
}

void TabletPlatform_showKeyboard(void) { setKeyboard(1); }
void TabletPlatform_hideKeyboard(void) { setKeyboard(0); }

int TabletPlatform_keyboardVisible(void) {
  std::lock_guard<std::mutex> guard(platform.mutex);
  return platform.keyboardVisible;
}

int TabletPlatform_keyboardHeight(void) {
  std::lock_guard<std::mutex> guard(platform.mutex);
  return platform.keyboardVisible ? platform.bufferHeight / 3 : 0;
}

/* ---- file-browse dialog --------------------------------------------------------------------- */

int TabletPlatform_browseFiles(const char *const *filters, int count) {
  (void)filters;
  (void)count;
  std::lock_guard<std::mutex> guard(platform.mutex);
  // Only the event script can answer a dialog on this machine.
  if (!platform.running || platform.script.empty() || platform.openDialog != 0) return -1;
  platform.lastDialog = platform.lastDialog % 0x7FFFFFFF + 1;
  platform.openDialog = platform.lastDialog;
  return 0;
}

void TabletPlatform_closeDialog(int dialogId) {
  std::lock_guard<std::mutex> guard(platform.mutex);
  if (dialogId != 0 && dialogId == platform.openDialog) platform.openDialog = 0;
}

/* ---- window ----------------------------------------------------------------------------------- */

int TabletPlatform_createWindow(int *width, int *height) {
  std::lock_guard<std::mutex> guard(platform.mutex);
  if (!platform.running || platform.windowMade) return -1;
  if (platform.backend == TabletPlatform_Backend_X11 &&
      TabletX11_createWindow(platform.bufferWidth, platform.bufferHeight) != 0)
    return -1;
  platform.windowMade = 1;
  if (width != nullptr) *width = platform.bufferWidth;
  if (height != nullptr) *height = platform.bufferHeight;
  return 0;
}

void TabletPlatform_destroyWindow(void) {
  std::lock_guard<std::mutex> guard(platform.mutex);
  if (!platform.windowMade) return;
  if (platform.backend == TabletPlatform_Backend_X11) TabletX11_destroyWindow();
  platform.windowMade = 0;
}

int TabletPlatform_getBufferSize(int *width, int *height) {
  std::lock_guard<std::mutex> guard(platform.mutex);
  if (!platform.running) return -1;
  if (width != nullptr) *width = platform.bufferWidth;
  if (height != nullptr) *height = platform.bufferHeight;
  return 0;
}

int TabletPlatform_setBufferSize(int width, int height) {
  if (width <= 0 || height <= 0) return -1;
  std::lock_guard<std::mutex> guard(platform.mutex);
  if (!platform.running) return -1;
  if (platform.backend == TabletPlatform_Backend_X11 && platform.windowMade &&
      TabletX11_resize(width, height) != 0)
    return -1;
  platform.bufferWidth = width;
  platform.bufferHeight = height;
  return 0;
}

unsigned TabletPlatform_eglPlatform(void) {
  return TabletPlatform_backend() == TabletPlatform_Backend_X11 ? EGL_PLATFORM_X11_KHR
                                                                : EGL_PLATFORM_SURFACELESS_MESA;
}

void TabletPlatform_flush(void) {
  if (TabletPlatform_backend() == TabletPlatform_Backend_X11) TabletX11_flush();
}

void *TabletPlatform_eglNativeDisplay(void) {
  return TabletPlatform_backend() == TabletPlatform_Backend_X11 ? TabletX11_display() : nullptr;
}

void *TabletPlatform_eglNativeWindow(void) {
  return TabletPlatform_backend() == TabletPlatform_Backend_X11 ? TabletX11_window() : nullptr;
}

long TabletPlatform_windowDamage(void) {
  return TabletPlatform_backend() == TabletPlatform_Backend_X11 ? TabletX11_damage() : 0;
}

/* ---- screenshots ---------------------------------------------------------------------------------- */

void TabletPlatform_frameShown(uint64_t pixelHash) {
  long long now = nowUs();
  std::lock_guard<std::mutex> guard(platform.mutex);
  if (platform.framesShown == 0 || pixelHash != platform.lastFrameHash) {
    platform.screenChangedUs = now;
    platform.screenChanges++;
  }
  platform.framesShown++;
  platform.lastFrameHash = pixelHash;
}

void TabletPlatform_requestScreenshot(const char *path) {
  if (path == nullptr) return;
  std::lock_guard<std::mutex> guard(platform.mutex);
  platform.screenshot = path;
  platform.screenshotPending = 1;
}

int TabletPlatform_takeScreenshotRequest(char *path, size_t size) {
  std::lock_guard<std::mutex> guard(platform.mutex);
  if (!platform.screenshotPending || path == nullptr) return 0;
  platform.screenshotPending = 0;
  if (platform.screenshot.size() + 1 > size) {
    if (platform.waitingShot) wake(); // the script's lines after it go on
    return 0;
  }
  memcpy(path, platform.screenshot.c_str(), platform.screenshot.size() + 1);
  platform.screenshotWriting = 1;
  return 1;
}

void TabletPlatform_screenshotWritten(void) {
  std::lock_guard<std::mutex> guard(platform.mutex);
  if (!platform.screenshotWriting) return;
  platform.screenshotWriting = 0;
  if (platform.waitingShot) wake(); // the script's lines after it go on
}

/* ---- launching ------------------------------------------------------------------------------------- */

int TabletPlatform_invokeUrl(const char *url) {
  if (url == nullptr) return -1;
  char launcher[] = "xdg-open";
  char *argv[] = {launcher, const_cast<char *>(url), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, launcher, nullptr, nullptr, argv, environ) != 0) return -1;
  return 0;
}
