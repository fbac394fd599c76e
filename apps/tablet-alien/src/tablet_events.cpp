#include "apps/tablet-alien/src/tablet_events.h"

#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <string>

#include "apps/tablet-alien/src/tablet_opengles.h"
#include "libraries/core/quarel_api.h"
#include "libraries/platform/alien_services.h"

void Tablet_rotateScreenBuffer(Alien_Context *ac, int angle) {
  int current = TabletPlatform_getRotation();
  if (current == angle) return;
  int width = 0, height = 0;
  if (TabletPlatform_getBufferSize(&width, &height) != 0) return;
  int delta = angle - current;
  if (delta < 0) delta += 360;
  if (delta == 90 || delta == 270) {
    int swapped = width;
    width = height;
    height = swapped;
    pthread_mutex_lock(&ac->lock);
    Tablet_resizeOpenGLES(ac, width, height);
    ac->screenWidth = width;
    ac->screenHeight = height;
    QuarelScreen_resizeRotate(ac->quarelContext, width, height, 0, 0, (QuarelRotation)1);
    pthread_mutex_unlock(&ac->lock);
    TabletPlatform_setWindowRotation(angle);
  } else {
    TabletPlatform_setWindowRotation(angle);
    pthread_mutex_lock(&ac->lock);
    QuarelScreen_redraw(ac->quarelContext);
    pthread_mutex_unlock(&ac->lock);
  }
}

// The rest of path behind folder, when path lies lexically inside it and
// names no "..".
static bool behindFolder(const std::string &path, std::string folder, std::string *rest) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder == "/") folder.clear();
  if (path.compare(0, folder.size(), folder) != 0 || path.size() <= folder.size() + 1 || path[folder.size()] != '/')
    return false;
  *rest = path.substr(folder.size() + 1);
  while (!rest->empty() && rest->front() == '/') rest->erase(0, 1);
  return !rest->empty() && ("/" + *rest + "/").find("/../") == std::string::npos;
}

int Tablet_documentName(const char *invoked, char *out, size_t size) {
  if (invoked == nullptr || out == nullptr || size == 0) return -1;
  const char *root = getenv("KELDA_DIRECTORY");
  std::string name = invoked;
  char base[PATH_MAX], cwd[PATH_MAX], parent[PATH_MAX];
  // An address ("scheme://...") is no path: it goes as it stands.
  if (root != nullptr && root[0] != '\0' && strstr(invoked, "://") == nullptr && realpath(root, base) != nullptr) {
    // The name as it is written, made absolute: a link in it (its last
    // component above all) is left for the file service, which follows it
    // only while it stays inside the folder. Only the folders above it are
    // resolved, for a folder reached through a link.
    std::string path = invoked;
    if (path[0] != '/' && getcwd(cwd, sizeof cwd) != nullptr) path = std::string(cwd) + "/" + path;
    std::string rest;
    size_t slash = path.find_last_of('/');
    if (behindFolder(path, root[0] == '/' ? root : base, &rest) || behindFolder(path, base, &rest))
      name = rest;
    else if (slash != std::string::npos && slash > 0 && realpath(path.substr(0, slash).c_str(), parent) != nullptr &&
             behindFolder(std::string(parent) + path.substr(slash), base, &rest))
      name = rest;
  }
  if (name.size() + 1 > size) return -1;
  memcpy(out, name.c_str(), name.size() + 1);
  return 0;
}

int (*Tablet_dropEditsHook)(Alien_Context *ac) = nullptr;
int (*Tablet_saveRunningHook)(Alien_Context *ac) = nullptr;

void Tablet_prepareDocumentFolder(void) {
  const char *root = getenv("KELDA_DIRECTORY");
  if (root != nullptr && root[0] != '\0') return;
  // The whole file system, with a document or without: the explorer's
  // index and the application's settings (where unsaved edits are kept)
  // live under HOME, which must lie in the file folder whatever the start.
  setenv("KELDA_DIRECTORY", "/", 1);
}

static void handleNavigatorEvent(Alien_Context *ac, const TabletEvent *event) {
  switch (event->code) {
    case TabletNavigator_Exit:
      ac->shutdown = 1;
      break;
    case TabletNavigator_OrientationCheck:
      TabletPlatform_orientationCheckResponse(event, 1);
      break;
    case TabletNavigator_Orientation:
      Tablet_rotateScreenBuffer(ac, event->angle);
      TabletPlatform_doneOrientation(event);
      break;
    case TabletNavigator_OrientationResult:
      if (event->error == 0) Tablet_rotateScreenBuffer(ac, event->angle);
      break;
    case TabletNavigator_WindowActive:
    case TabletNavigator_WindowInactive:
      pthread_mutex_lock(&ac->lock);
      if (ac->quarelContext != nullptr) {
        if (event->code == TabletNavigator_WindowActive)
          QuarelApp_activate(ac->quarelContext);
        else
          QuarelApp_deactivate(ac->quarelContext);
      }
      pthread_mutex_unlock(&ac->lock);
      break;
    case TabletNavigator_Invoke: {
      // An invoked document goes to the application, which opens it in
      // place of the one it shows.
      char name[TabletEvent_TextSize];
      if (event->text[0] == '\0' || Tablet_documentName(event->text, name, sizeof name) != 0) break;
      const char *path = name;
      pthread_mutex_lock(&ac->lock);
      if (ac->quarelContext != nullptr) QuarelApp_loadDocument(ac->quarelContext, &path, nullptr, 0);
      pthread_mutex_unlock(&ac->lock);
      break;
    }
    default:
      break;
  }
}

// Keys the engine had no room for, in the order they came, and every key
// after them: they are handed over in that order as room comes.
struct HeldKey {
  int symbol;
  bool down;
};
static std::deque<HeldKey> heldKeys;
static std::atomic<int> heldCount{0};

// Hands one key to the engine; false when the engine had no room for it.
static bool sendKey(Alien_Context *ac, const HeldKey &key) {
  pthread_mutex_lock(&ac->lock);
  bool taken = ac->quarelContext == nullptr ||
               (key.down ? QuarelApp_keyPress(ac->quarelContext, key.symbol, nullptr)
                         : QuarelApp_keyRelease(ac->quarelContext, key.symbol)) != 0;
  pthread_mutex_unlock(&ac->lock);
  return taken;
}

static void deliverKey(Alien_Context *ac, const HeldKey &key) {
  if (heldKeys.empty() && sendKey(ac, key)) return;
  heldKeys.push_back(key);
  heldCount = (int)heldKeys.size();
}

int Tablet_deliverHeldKeys(Alien_Context *ac) {
  while (!heldKeys.empty() && sendKey(ac, heldKeys.front())) heldKeys.pop_front();
  heldCount = (int)heldKeys.size();
  return heldCount;
}

int Tablet_heldKeys(void) { return heldCount; }

static void handleScreenEvent(Alien_Context *ac, const TabletEvent *event) {
  switch (event->code) {
    case TabletScreen_Keyboard: {
      int symbol = event->keySym;
      bool control = (event->keyFlags & TabletKeyFlag_Control) != 0;
      if (control && (symbol == '+' || symbol == '=' || symbol == TabletKey_KeypadAdd))
        symbol = Tablet_ZoomInKey;
      else if (control && (symbol == '-' || symbol == TabletKey_KeypadSubtract))
        symbol = Tablet_ZoomOutKey;
      else if (control && (symbol == '0' || symbol == TabletKey_Keypad0))
        symbol = Tablet_FitPageKey;
      else if (symbol == TabletKey_Home)
        symbol = Tablet_FirstPageKey;
      else if (symbol == TabletKey_End)
        symbol = Tablet_LastPageKey;
      else if (symbol == TabletKey_Tab)
        symbol = 9;
      else if (symbol == TabletKey_Return)
        symbol = 10;
      else if (symbol == TabletKey_Backspace)
        symbol = 8;
      else if (symbol == TabletKey_Left)
        symbol = 1; // the cursor keys go in as the engine's key codes
      else if (symbol == TabletKey_Right)
        symbol = 2;
      else if (symbol == TabletKey_Up)
        symbol = 3;
      else if (symbol == TabletKey_Down)
        symbol = 4;
      else if (symbol == TabletKey_PageUp)
        symbol = Tablet_PageUpKey;
      else if (symbol == TabletKey_PageDown)
        symbol = Tablet_PageDownKey;
      else if (symbol == TabletKey_Escape)
        symbol = Tablet_BackKey; // the device keys the window system lacks
      else if (symbol == TabletKey_F3)
        symbol = Tablet_SearchKey;
      else if (symbol == TabletKey_F10)
        symbol = Tablet_MenuKey;
      else if (symbol >= 0xF000)
        return; // other function keys do not reach the engine
      deliverKey(ac, {symbol, (event->keyFlags & TabletKeyFlag_Down) != 0});
      return;
    }
    case TabletScreen_TouchDown:
    case TabletScreen_TouchMove:
    case TabletScreen_TouchUp: {
      QuarelPointerButton button =
          (QuarelPointerButton)(QuarelPointerButton_TouchBase + event->touchId);
      pthread_mutex_lock(&ac->lock);
      // The event's own time where it has one (a scripted touch), on the
      // uptime's clock; else the time it is handled.
      unsigned long ms = event->timeMs != 0 ? (unsigned long)(uint32_t)event->timeMs : AlienTimer_getUptime(ac);
      if (event->code == TabletScreen_TouchDown)
        QuarelPointer_down(ac->quarelContext, ms, button, event->x, event->y);
      else if (event->code == TabletScreen_TouchMove)
        QuarelPointer_move(ac->quarelContext, ms, button, event->x, event->y);
      else
        QuarelPointer_up(ac->quarelContext, ms, button, event->x, event->y);
      pthread_mutex_unlock(&ac->lock);
      return;
    }
    case TabletScreen_Redraw:
      // A wait's question: the application may leave out a frame that
      // would show nothing new.
      pthread_mutex_lock(&ac->lock);
      if (event->asked) QuarelScreen_redrawAsked(ac->quarelContext);
      else QuarelScreen_redraw(ac->quarelContext);
      pthread_mutex_unlock(&ac->lock);
      return;
    case TabletScreen_Resize:
      // The buffer takes the window's size; the engine lays its screen out
      // again (the application may refuse a size it cannot use).
      if (event->width <= 0 || event->height <= 0) return;
      pthread_mutex_lock(&ac->lock);
      Tablet_resizeOpenGLES(ac, event->width, event->height);
      ac->screenWidth = event->width;
      ac->screenHeight = event->height;
      QuarelScreen_resizeRotate(ac->quarelContext, event->width, event->height, 0, 0, (QuarelRotation)1);
      pthread_mutex_unlock(&ac->lock);
      return;
    default:
      return;
  }
}

static void handleVirtualKeyboardEvent(Alien_Context *ac, const TabletEvent *event) {
  int height;
  switch (event->code) {
    case TabletKeyboard_Shown:
      ac->keyboardShown = 1;
      height = TabletPlatform_keyboardHeight();
      break;
    case TabletKeyboard_Hidden:
      ac->keyboardShown = 0;
      height = 0;
      break;
    case TabletKeyboard_Info:
      if (!ac->keyboardShown) return;
      height = event->height;
      break;
    default:
      return;
  }
  pthread_mutex_lock(&ac->lock);
  QuarelApp_keyboardVisible(ac->quarelContext, 1, ac->keyboardShown);
  QuarelScreen_setActiveRectangle(ac->quarelContext, ac->screenWidth, ac->screenHeight - height,
                                  0, 0);
  pthread_mutex_unlock(&ac->lock);
}

static void handleOrientationEvent(Alien_Context *ac, const TabletEvent *event) {
  if (event->code != TabletOrientation_Info) return;
  int angle = event->angle;
  if (ac->screenLock == AlienScreenOrientation_Landscape && angle != 0 && angle != 180) return;
  if (ac->screenLock == AlienScreenOrientation_Portrait && angle != 90 && angle != 270) return;
  TabletPlatform_setOrientation(angle);
}

static void handleDialogEvent(Alien_Context *ac, const TabletEvent *event) {
  // The chosen path stays here until the next answer, so the engine may
  // read it after the notification returns.
  // One byte more than a name: "/" and the longest name fit.
  static char chosen[TabletEvent_TextSize + 1];
  if (event->dialogId == 0) return;
  pthread_mutex_lock(&ac->lock);
  QuarelUserRequest_Request *request = ac->pendingRequest;
  if (request == nullptr || request->type != QuarelUserRequest_Type_GetImage ||
      request->requestData == nullptr) {
    pthread_mutex_unlock(&ac->lock);
    return;
  }
  auto *image = (QuarelUserRequest_GetImage *)request->requestData;
  if (event->button == 1 && event->text[0] != '\0') {
    // The engine reaches files through its file folder, where "/" is the
    // folder itself: a picture chosen inside the folder goes in by its
    // name there, as an invoked document does; any other path as it stands.
    char name[TabletEvent_TextSize];
    if (Tablet_documentName(event->text, name, sizeof name) == 0 && name[0] != '/')
      snprintf(chosen, sizeof chosen, "/%s", name);
    else
      snprintf(chosen, sizeof chosen, "%s", event->text);
    image->image = chosen;
    request->result = QuarelUserRequest_Result_Accepted;
  } else {
    image->image = nullptr;
    request->result = QuarelUserRequest_Result_Rejected;
  }
  QuarelUserRequest_notify(ac->quarelContext, request);
  ac->pendingRequest = nullptr;
  pthread_mutex_unlock(&ac->lock);
  TabletPlatform_closeDialog(event->dialogId);
}

void Tablet_handleEvent(Alien_Context *ac, const TabletEvent *event) {
  if (ac == nullptr || event == nullptr) return;
  switch (event->domain) {
    case TabletEvent_Navigator:
      handleNavigatorEvent(ac, event);
      break;
    case TabletEvent_Screen:
      handleScreenEvent(ac, event);
      break;
    case TabletEvent_VirtualKeyboard:
      handleVirtualKeyboardEvent(ac, event);
      break;
    case TabletEvent_Orientation:
      handleOrientationEvent(ac, event);
      break;
    case TabletEvent_Dialog:
      handleDialogEvent(ac, event);
      break;
    default:
      break;
  }
}
