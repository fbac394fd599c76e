// The small host services the engine calls: memory, timer and clocks,
// information events and reports, user requests, screen description, system
// properties and tasks, pointer and content store.
//
// The host implements these; the engine calls them from its own code while
// the host mutex is held (the host's thread entered the engine). Services of
// one larger area (threads, files, TCP, GPU) are declared in their own
// headers beside this one.
#pragma once

#include <stddef.h>

#include "libraries/platform/alien_types.h"

/* ---- memory ------------------------------------------------------------- */

// Capped host allocation. *size gives the size wanted; on success it holds
// the size granted (always the size asked on this host). The live total of
// all blocks, each counted as its size plus the block header, never passes
// ALIEN_MEMORY_CAP. Null when refused; *size is then unchanged.
//
// Blocks handed out are 16-byte aligned: the header in front of each block
// is 16 bytes on this 64-bit build so that the alignment survives.
#define ALIEN_MEMORY_CAP 0x4000000u
#define ALIEN_MEMORY_HEADER 16u
void *AlienMemory_malloc(unsigned int *size);
// As AlienMemory_malloc, the block's bytes all zero.
void *AlienMemory_calloc(unsigned int *size);
// Releases a block from AlienMemory_malloc; null is ignored.
void AlienMemory_free(void *mem);
// How many AlienMemory_malloc calls have been refused since the process
// started (the cap, or the process allocator failing).
unsigned long AlienMemory_getRefusals(void);
// The engine's core context as handed over by the engine; null before the
// engine starts and after it has shut down. Any thread may call it.
Quarel_Context *AlienMemory_getQuarelContext(void);
// Uncapped, headerless blocks for thread stacks.
void *AlienMemory_mallocStack(int size);
void AlienMemory_freeStack(void *mem);

/* ---- timer and clocks ---------------------------------------------------- */

// Arms the host's one timer ms milliseconds from now, replacing any pending
// deadline; *reference receives the timer id (0). 1 when posted, 0 when the
// timer could not be created. Expiry enters the engine through
// QuarelApp_timerExpiry under the host mutex.
int AlienTimer_request(Alien_Context *ac, unsigned long *reference, unsigned long ms);
// Cancels the pending deadline, if any. Always 1.
int AlienTimer_cancel(Alien_Context *ac, unsigned long *reference);
// Monotonic milliseconds, as a 32-bit count that wraps. ac may be null.
unsigned long AlienTimer_getUptime(Alien_Context *ac);
// Monotonic microseconds as two 32-bit halves. Always 1 (supported).
int AlienTimer_getPerformanceTimeUs(Alien_Context *ac, unsigned int *usLowPart,
                                    unsigned int *usHighPart);
// Local calendar time now: mon 0-11, year since 1900, wday 0-6 from Sunday.
void AlienTimer_getPlatformTime(Alien_Context *ac, int *sec, int *min, int *hour,
                                int *mday, int *mon, int *year, int *wday, int *yday);
// -1: this host cannot tell whether daylight saving applies.
int AlienTimer_isDst(Alien_Context *ac, long dateTime);

/* ---- events and reports -------------------------------------------------- */

void AlienEvent_setQuarelContext(Alien_Context *ac, Quarel_Context *pc);
void AlienEvent_information(Alien_Context *ac, AlienInformation_Event event, void *eventData);
void AlienError_error(Alien_Context *ac, QuarelError error, QuarelErrorData *errorData);
void AlienError_fatal(Alien_Context *ac);
void AlienDebug_output(const char *string);

/* ---- user requests -------------------------------------------------------- */

// Answers at once through QuarelUserRequest_notify, or later from a dialog.
void AlienUserRequest_request(Alien_Context *alienContext, QuarelUserRequest_Request *request);
void AlienUserRequest_requestTerminate(Alien_Context *alienContext,
                                       QuarelUserRequest_Request *request);

/* ---- screen ---------------------------------------------------------------- */

void AlienScreen_getConfiguration(Alien_Context *ac, AlienScreenConfiguration *config);
void AlienScreen_pagesChanged(Alien_Context *ac, int currentPage, int numPages);
void AlienScreen_update(Alien_Context *ac, void *buffer, QuarelScreenFormat format,
                        unsigned width, unsigned height, unsigned widthBytes,
                        unsigned updateX, unsigned updateY, unsigned updateWidth,
                        unsigned updateHeight);

/* ---- system ---------------------------------------------------------------- */

// value null: *size = length of the property's text (without NUL). Otherwise
// copies at most *size bytes, NUL-padded (not terminated when the text fills
// the buffer). 1 when the host has the property, else 0 (nothing touched).
int AlienSystem_getProperty(Alien_Context *alienContext, AlienSystem_Property property,
                            char *value, size_t *size);
int AlienSystem_setProperty(Alien_Context *alienContext, AlienSystem_Property property,
                            const char *value, size_t size);
// Launches a URL (every task is the URL launcher). Only http, https and
// mailto URLs are handed to the platform; 1 when it accepted the request.
int AlienSystem_execute(Alien_Context *alienContext, AlienSystem_Task task,
                        const char *parameters);

/* ---- pointer and content store (no-ops on this host) ----------------------- */

void AlienPointer_setPosition(Alien_Context *ac, unsigned x, unsigned y);
void AlienPointer_setVisibility(Alien_Context *ac, QuarelPointer_Visibility state);
int AlienContent_playSound(Alien_Context *ac, QuarelFourCC fourcc, const char *url, int volume);
int AlienContent_playAudioClip(Alien_Context *ac, QuarelFourCC fourcc,
                               const unsigned char *clip, size_t size, int volume);
int AlienContent_getLocation(Alien_Context *ac, AlienContent_Location type, char *location,
                             size_t size);
int AlienContent_getLocationStats(Alien_Context *ac, AlienContent_Location type,
                                  AlienContent_LocationStats *stats);
int AlienContent_download(Alien_Context *ac, const char *url, const char *file,
                          AlienContent_Callback callback, void *callbackData,
                          AlienContent_DownloadId *id);
int AlienContent_openUrl(Alien_Context *ac, const char *url);
int AlienContent_useContent(Alien_Context *ac, AlienContent_Purpose application,
                            const char *file);
