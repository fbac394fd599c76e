#include "apps/tablet-alien/platform/tablet_platform.h"

#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

static int rotation;
static int keyboardVisible;

int TabletPlatform_getRotation(void) { return rotation; }

int TabletPlatform_setOrientation(int angle) {
  if (angle != 0 && angle != 90 && angle != 180 && angle != 270) return -1;
  rotation = angle;
  return 0;
}

void TabletPlatform_showKeyboard(void) { keyboardVisible = 1; }
void TabletPlatform_hideKeyboard(void) { keyboardVisible = 0; }
int TabletPlatform_keyboardVisible(void) { return keyboardVisible; }

int TabletPlatform_browseFiles(const char *const *filters, int count) {
  (void)filters;
  (void)count;
  return -1;
}

int TabletPlatform_invokeUrl(const char *url) {
  if (url == nullptr) return -1;
  char launcher[] = "xdg-open";
  char *argv[] = {launcher, const_cast<char *>(url), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, launcher, nullptr, nullptr, argv, environ) != 0) return -1;
  return 0;
}
