// The host's small services: information events and the hand-over of the
// engine context, reports, user requests, screen description, system
// properties and tasks, pointer and content store.
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <time.h>

#include "apps/tablet-alien/platform/tablet_platform.h"
#include "apps/tablet-alien/platform/tablet_x11.h"
#include "apps/tablet-alien/src/alien_context.h"
#include "apps/tablet-alien/src/alien_timer.h"
#include "libraries/core/quarel_api.h"
#include "apps/tablet-alien/src/tablet_memory_screen.h"
#include "apps/tablet-alien/src/tablet_opengles.h"
#include "apps/tablet-alien/platform/tablet_trace.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/kelda_context.h"

/* ---- events and reports -------------------------------------------------- */

int Alien_utcDifferenceAt(time_t instant, int *standardSeconds, int *dstMinutes) {
  *standardSeconds = 0;
  *dstMinutes = 0;
  tzset();
  struct tm local;
  if (localtime_r(&instant, &local) == nullptr) return 0;
  long standard = -timezone;
  *standardSeconds = (int)standard;
  *dstMinutes = local.tm_isdst > 0 ? (int)((local.tm_gmtoff - standard) / 60) : 0;
  return 1;
}

// The host's clock gives a new engine context its difference from UTC at the
// moment it is handed over. A context handed back keeps what it has.
void AlienEvent_setQuarelContextAt(Alien_Context *ac, Quarel_Context *pc, time_t instant) {
  if (ac == nullptr) return;
  ac->quarelContext = pc;
  int standard, dst;
  if (pc != nullptr && pc->utcDifference == INT32_MIN &&
      Alien_utcDifferenceAt(instant, &standard, &dst))
    QuarelLocale_setUtcDifference(pc, standard, dst);
}

void AlienEvent_setQuarelContext(Alien_Context *ac, Quarel_Context *pc) {
  AlienEvent_setQuarelContextAt(ac, pc, Tablet_Timer_wallClock());
}

static void requestOrientation(Alien_Context *ac, AlienScreenOrientation orientation) {
  int angle = TabletPlatform_getRotation();
  int target;
  switch (orientation) {
    case AlienScreenOrientation_Landscape:
      target = (angle == 0 || angle == 180) ? angle : 0;
      break;
    case AlienScreenOrientation_Portrait:
      target = (angle == 90 || angle == 270) ? angle : 90;
      break;
    case AlienScreenOrientation_Default:
      target = angle;
      break;
    default:
      return;
  }
  if (target != angle) TabletPlatform_setOrientation(target);
  ac->screenLock = orientation;
}

static void printUptimePrefix(void) { printf("[%lu] ", AlienTimer_getUptime(nullptr)); }

void AlienEvent_information(Alien_Context *ac, AlienInformation_Event event, void *eventData) {
  if (ac != nullptr && ac->informationObserver != nullptr) ac->informationObserver(ac, (int)event, eventData);
  // The application has finished what held the exit back: ask again.
  if (event == AlienInformation_ShutdownReady) {
    TabletEvent exit = {};
    exit.domain = TabletEvent_Navigator;
    exit.code = TabletNavigator_Exit;
    TabletPlatform_postEvent(&exit);
    return;
  }
  if (ac == nullptr || eventData == nullptr) return;
  if (event == AlienInformation_SetRequestedOrientation) {
    auto *info = (AlienInformation_SetRequestedOrientationInfo *)eventData;
    requestOrientation(ac, info->orientation);
  } else if (event == AlienInformation_InlineTextEntry) {
    auto *info = (AlienInformation_InlineTextEntryInfo *)eventData;
    printUptimePrefix();
    printf("Host: keyboard %s%s\n", info->sendText == 1 ? "shown" : "hidden",
           info->sendText == 1 && info->secret ? " (secret)" : "");
    fflush(stdout);
    if (info->sendText == 1)
      TabletPlatform_showKeyboard();
    else
      TabletPlatform_hideKeyboard();
  } else if (event == AlienInformation_ScreenTurned) {
    // The application turned its screen (View > Rotate): the buffer and
    // the window turn a quarter as for a turn of the device, when the size
    // asked for is across the buffer.
    auto *info = (AlienInformation_ScreenTurnedInfo *)eventData;
    int width = 0, height = 0;
    if (TabletPlatform_getBufferSize(&width, &height) == 0 && (info->width > info->height) != (width > height))
      TabletPlatform_setOrientation((TabletPlatform_getRotation() + 90) % 360);
  } else if (event == AlienInformation_ClipboardText) {
    // The text copied in the application goes to the desktop's clipboard
    // when there is a window to offer it from.
    const char *text = (const char *)eventData;
    printUptimePrefix();
    printf("Host: clipboard %zu bytes\n", strlen(text));
    fflush(stdout);
    if (TabletPlatform_backend() == TabletPlatform_Backend_X11) TabletX11_setClipboardText(text);
  }
}


void AlienError_error(Alien_Context *ac, QuarelError error, QuarelErrorData *errorData) {
  (void)ac;
  (void)errorData;
  printUptimePrefix();
  printf("AlienError_error: %d\n", (int)error);
  fflush(stdout);
}

void AlienError_fatal(Alien_Context *ac) {
  (void)ac;
  printUptimePrefix();
  printf("AlienError_fatal\n");
  fflush(stdout);
}

// Each output is one line of the terminal at most: a name or an address it
// prints cannot start another line nor send the terminal its controls.
void AlienDebug_output(const char *string) {
  printUptimePrefix();
  if (string != nullptr) fputs(Tablet_printable(string, true).c_str(), stdout);
  fflush(stdout);
}

/* ---- user requests -------------------------------------------------------- */

void AlienUserRequest_request(Alien_Context *alienContext, QuarelUserRequest_Request *request) {
  if (alienContext == nullptr || request == nullptr) return;
  if (alienContext->userRequestObserver != nullptr && alienContext->userRequestObserver(alienContext, request)) return;

  if (request->type == QuarelUserRequest_Type_Transition && request->requestData != nullptr) {
    auto *transition = (QuarelUserRequest_Transition *)request->requestData;
    transition->response = QuarelUserRequest_Transition_Accept;
    QuarelUserRequest_notify(alienContext->quarelContext, request);
    return;
  }

  if (request->type == QuarelUserRequest_Type_GetImage && request->requestData != nullptr) {
    auto *image = (QuarelUserRequest_GetImage *)request->requestData;
    if (image->type == QuarelUserRequest_ImageType_Filesystem) {
      static const char *const filters[] = {"*.jpg", "*.png"};
      if (TabletPlatform_browseFiles(filters, 2) == 0) {
        alienContext->pendingRequest = request;
        return;
      }
    }
  }

  request->result = QuarelUserRequest_Result_Error;
  QuarelUserRequest_notify(alienContext->quarelContext, request);
}

void AlienUserRequest_requestTerminate(Alien_Context *alienContext,
                                       QuarelUserRequest_Request *request) {
  (void)alienContext;
  (void)request;
}

/* ---- screen ---------------------------------------------------------------- */

void AlienScreen_getConfiguration(Alien_Context *ac, AlienScreenConfiguration *config) {
  if (ac == nullptr || config == nullptr) return;
  config->landscape = 0;
  config->xTopLeft = 0;
  config->yTopLeft = 0;
  config->quarelScreenWidth = ac->screenWidth;
  config->physicalScreenWidth = ac->screenWidth;
  config->maxNonRotateWidth = ac->screenWidth;
  config->quarelScreenHeight = ac->screenHeight;
  config->physicalScreenHeight = ac->screenHeight;
  config->maxNonRotateHeight = ac->screenHeight;
  config->format = QuarelScreenFormat_b5g6r5;
  config->alignment = BufferAlignmentDefault;
  config->pixelsPerThousandInchesWidth = 170000;
  config->pixelsPerThousandInchesHeight = 170000;
}

void AlienScreen_pagesChanged(Alien_Context *ac, int currentPage, int numPages) {
  (void)currentPage;
  if (ac != nullptr) ac->numPages = numPages;
}

void AlienScreen_update(Alien_Context *ac, void *buffer, QuarelScreenFormat format,
                        unsigned width, unsigned height, unsigned widthBytes, unsigned updateX,
                        unsigned updateY, unsigned updateWidth, unsigned updateHeight) {
  // The whole buffer becomes the next frame: simple, and each call comes
  // after a finished render, so every frame shows a whole state. A memory
  // screen looks at the area alone to tell whether the screen changed.
  if (ac != nullptr && ac->memoryScreen != nullptr) {
    Tablet_MemoryScreen_showArea(ac, buffer, format, (int)width, (int)height, (int)widthBytes, (int)updateX,
                                 (int)updateY, (int)updateWidth, (int)updateHeight);
    return;
  }
  Tablet_showScreenBuffer(ac, buffer, format, (int)width, (int)height, (int)widthBytes);
}

/* ---- system ---------------------------------------------------------------- */

// The platform's version as one number, major * 1000000 + minor * 1000 +
// patch, read from the kernel release.
static int platformVersion(void) {
  struct utsname u;
  if (uname(&u) != 0) return 0;
  int major = 0, minor = 0, patch = 0;
  sscanf(u.release, "%d.%d.%d", &major, &minor, &patch);
  return major * 1000000 + (minor % 1000) * 1000 + patch % 1000;
}

// The link-level address of the first network interface that has one and is
// not the loopback, as six hex pairs; 0 when there is none.
static int uniqueId(char *out, size_t outSize) {
  struct ifaddrs *list;
  if (getifaddrs(&list) != 0) return 0;
  int found = 0;
  for (struct ifaddrs *i = list; i != nullptr && !found; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_PACKET) continue;
    if ((i->ifa_flags & IFF_LOOPBACK) != 0) continue;
    auto *ll = (struct sockaddr_ll *)i->ifa_addr;
    if (ll->sll_halen != 6) continue;
    snprintf(out, outSize, "%02x:%02x:%02x:%02x:%02x:%02x", ll->sll_addr[0], ll->sll_addr[1],
             ll->sll_addr[2], ll->sll_addr[3], ll->sll_addr[4], ll->sll_addr[5]);
    found = 1;
  }
  freeifaddrs(list);
  return found;
}

int AlienSystem_getProperty(Alien_Context *alienContext, AlienSystem_Property property,
                            char *value, size_t *size) {
  (void)alienContext;
  if (size == nullptr) return 0;
  char text[32];
  switch (property) {
    case AlienSystem_Property_ModelIdentifier:
      snprintf(text, sizeof text, "%s", "Reference Tablet v1");
      break;
    case AlienSystem_Property_Manufacturer:
      snprintf(text, sizeof text, "%s", "OEM");
      break;
    case AlienSystem_Property_OsName:
      snprintf(text, sizeof text, "%s", "TabletOS");
      break;
    case AlienSystem_Property_OsVersion: {
      int v = platformVersion();
      char version[16];
      snprintf(version, sizeof version, "%d.%d.%d", v / 1000000, (v % 1000000) / 1000, v % 1000);
      snprintf(text, sizeof text, "%s", version);
      break;
    }
    case AlienSystem_Property_UniqueId:
      if (!uniqueId(text, sizeof text)) return 0;
      break;
    default:
      return 0;
  }

  size_t length = strlen(text);
  if (value == nullptr) {
    *size = length;
    return 1;
  }
  size_t n = length < *size ? length : *size;
  memcpy(value, text, n);
  if (n < *size) memset(value + n, 0, *size - n);
  return 1;
}

int AlienSystem_setProperty(Alien_Context *alienContext, AlienSystem_Property property,
                            const char *value, size_t size) {
  (void)alienContext, (void)property, (void)value, (void)size;
  return 0;
}

// Only these schemes are launched; anything else could run a local handler.
static int launchableUrl(const char *url) {
  static const char *const schemes[] = {"http:", "https:", "mailto:"};
  for (const char *scheme : schemes) {
    if (strncasecmp(url, scheme, strlen(scheme)) == 0) {
      for (const char *p = url; *p != '\0'; p++)
        if ((unsigned char)*p < 0x20 || *p == 0x7F) return 0;
      return 1;
    }
  }
  return 0;
}

int AlienSystem_execute(Alien_Context *alienContext, AlienSystem_Task task,
                        const char *parameters) {
  if (alienContext != nullptr && alienContext->taskObserver != nullptr)
    alienContext->taskObserver(alienContext, task, parameters);
  if (parameters == nullptr || !launchableUrl(parameters)) return 0;
  return TabletPlatform_invokeUrl(parameters) == 0 ? 1 : 0;
}

/* ---- pointer and content store --------------------------------------------- */

void AlienPointer_setPosition(Alien_Context *ac, unsigned x, unsigned y) {
  (void)ac, (void)x, (void)y;
}

void AlienPointer_setVisibility(Alien_Context *ac, QuarelPointer_Visibility state) {
  (void)ac, (void)state;
}

int AlienContent_playSound(Alien_Context *ac, QuarelFourCC fourcc, const char *url,
                           int volume) {
  (void)ac, (void)fourcc, (void)url, (void)volume;
  return 0;
}

int AlienContent_playAudioClip(Alien_Context *ac, QuarelFourCC fourcc,
                               const unsigned char *clip, size_t size, int volume) {
  (void)ac, (void)fourcc, (void)clip, (void)size, (void)volume;
  return 0;
}

int AlienContent_getLocation(Alien_Context *ac, AlienContent_Location type, char *location,
                             size_t size) {
  (void)ac, (void)type, (void)location, (void)size;
  return 0;
}

int AlienContent_getLocationStats(Alien_Context *ac, AlienContent_Location type,
                                  AlienContent_LocationStats *stats) {
  (void)ac, (void)type, (void)stats;
  return 0;
}

int AlienContent_download(Alien_Context *ac, const char *url, const char *file,
                          AlienContent_Callback callback, void *callbackData,
                          AlienContent_DownloadId *id) {
  (void)ac, (void)url, (void)file, (void)callback, (void)callbackData, (void)id;
  return 0;
}

int AlienContent_openUrl(Alien_Context *ac, const char *url) {
  (void)ac, (void)url;
  return 0;
}

int AlienContent_useContent(Alien_Context *ac, AlienContent_Purpose application,
                            const char *file) {
  (void)ac, (void)application, (void)file;
  return 0;
}
