// The document record and the records it owns directly. The record is the
// model's own; other subsystems read the fields that name them (the visual
// record, style data, layout context) under the document's locks.
#pragma once

#include <stdint.h>

#include "libraries/edr/edr.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/platform/thread/pal_rwlock.h"
#include "libraries/platform/thread/pal_thread.h"

struct Ustrdict;
struct Edr_StyleData;
struct Edr_StyleRule;
struct Edr_VisualData;
struct Layout_Context;
struct Font_Lang;
struct Font_Embedded;
struct Edr_DrawingInfo;
struct Edr_PrivDataTable;
struct Edr_ChangeSets;

// Kept apart from the document so that its lock stays valid in the husk.
typedef struct Edr_VisualRecord {
  RWLock lock; // the visual-data lock
  Edr *doc;
  struct Edr_VisualData *visualData;
  struct Layout_Context *layout;
  void *selections[2];
} Edr_VisualRecord;

// A shared style rule and the number of groups using it.
typedef struct Edr_SharedRule {
  int32_t uses;
  struct Edr_StyleRule *rule;
} Edr_SharedRule;

// Whether a group wraps text, as found while the document's write locks
// counted writes (the group is only compared, never followed).
enum { Edr_WrapAnswers = 4 };
typedef struct Edr_WrapAnswer {
  Edr_Obj group;
  uint32_t writes;
  int wrapping;
} Edr_WrapAnswer;

// Called at destruction with the plug-in record to free it; the record
// starts with the address of this function.
typedef void (*Edr_PluginFreeFn)(void *plugin);

struct Edr {
  Pal_Thread_Mutex mutex; // leaf: counts and every object's reference count
  uint32_t refCount;
  uint32_t weakRefCount;
  int32_t framesRefCount;
  // Everything from docLock on is cleared in the husk.
  RWLock docLock;
  // The write locks taken of docLock so far: what a reader found under the
  // read lock holds while the count is unchanged.
  uint32_t writes;
  // Edr_isWrappingGroupOf's last answers (under mutex).
  Edr_WrapAnswer wrapAnswers[Edr_WrapAnswers];
  int32_t wrapAnswerNext;
  int dying;   // the last strong reference is being released
  int closing; // destruction under way: object queries answer 0x60a
  uint32_t id;
  uint32_t docProperties;
  Edr_Obj root;
  Edr_Obj unattached;
  int32_t sharedRuleCapacity;
  int32_t sharedRuleCount;
  Edr_SharedRule *sharedRules;
  struct Ustrdict *dictionary;
  Pal_Thread_Mutex daMutex;
  int daActive;
  int daAborted;
  void *daJob;
  int pageOnDemand;
  uint32_t classBits;
  uint32_t lastModified;
  int32_t docType;
  Edr *parent;     // not counted
  Edr_Obj parentView;
  struct Edr_StyleData *styleData;
  Edr *nextDoc; // the engine's document list
  uint32_t serial;
  Kelda_Context *context;
  int isRoot;
  struct Font_Embedded **embeddedFonts;
  int32_t embeddedFontCapacity;
  int32_t embeddedFontCount;
  struct Font_Lang *fontLanguages;
  void *progress;
  void *updateQueue;
  uint16_t structureCounter;
  // The root's children change only under the write lock, and each change
  // that moves a section from its place (any but an addition after the
  // last) counts in sectionsVersion. The cursor remembers the section last found
  // by its place, for readers that go through the sections in order; it is
  // written by readers under a sequence count (odd while written), and a
  // reader that finds it being written or out of date walks from the start.
  uint32_t sectionsVersion;
  uint32_t sectionCursorSeq;
  uint32_t sectionCursorVersion;
  int32_t sectionCursorIndex;
  Edr_Obj sectionCursorObj;
  Pal_Thread_Semaphore insecureContent;
  int forThumbnail;
  int autoDisplay;
  int32_t nestedDepth;
  int32_t refererPolicy;
  void *onDemand;
  Edr_VisualRecord *visualRecord;
  struct Edr_PrivDataTable *privData;
  Pal_Thread_Mutex displayMutex;
  void *displaySets;
  // The document manager: guarded by managerMutex (edr_manager.cpp).
  Pal_Thread_Mutex managerMutex;
  struct Worker *managerWorker; // the running "Edr_manager" job, or null
  uint32_t passStartTime;
  uint32_t animationTicks;
  int layoutTimer;    // the armed one-shot layout timer, 0 for none
  int animationTimer;
  int32_t animatedContent;
  uint32_t layoutDelay; // ms
  int loadFailed;
  int managerStopped;
  int layoutPending;
  int toggleState;  // 0 none, 1 requested, 2 serving pass running
  int requestKind;  // 0 none, 1 retry, 2 content changed
  int runNow;
  int stopRequested;
  int interruptiblePass;
  int interruptedDuringAtomic;
  Pal_Thread_Semaphore stopHandoff;
  int loadingState; // 0 loading, 1 completion owed, 2 completion sent
  int32_t layoutTimerPauses; // readers holding a laid-out page
  int passInProgress;
  // The running pass has laid out what the load shows first and goes on
  // with later pages only: the load's completion need not wait for it.
  int passShownFirst;
  int32_t activityCount;
  int32_t animationCount;
  int32_t (*pageMutations)[2]; // 20 {section, page}, {-1, -1} when empty
  int32_t pageMutationCount;   // above 20: overflowed, a full pass is due
  uint32_t pageMutationsGivenBack; // bit i: mutation i only asks a page given back for again
  // Pages asked to be laid out again while a pass was due or running
  // ({section, page}, the latest last): asked for once the run ends.
  int32_t pagesWanted[8][2];
  int32_t pagesWantedCount;
  int32_t atomicDepth;
  int changedDuringAtomic;
  int32_t selectionPage[2];
  void (*notifyFn)(Edr *doc);
  int32_t notifyWidth;
  int32_t notifyHeight;
  int managerInitialised;
  Pal_Thread_Semaphore passDone;
  int deferredError;
  struct Edr_MasterPage *masterPages; // newest first
  struct Edr_Fill *fills;             // newest first
  // Jobs that belong to the document, stopped with it.
  int32_t threadCount;
  int32_t threadCapacity;
  struct Edr_ThreadItem **threadItems;
  uint16_t *baseTarget;
  uint16_t *title;
  struct Edr_DrawingInfo *drawingInfo;
  int32_t highestUniqueId;
  int recalculate;
  void *plugin; // first word: its Edr_PluginFreeFn
  // The source description (freed by Edr_Properties_finalise).
  struct Url *sourceUrl;
  struct Url *baseUrl;
  uint16_t *mime;
  int32_t fileType;
  uint32_t size[2]; // low, high
  int32_t securityState;
  int32_t encoding;
  int32_t layoutPolicy;
  void *scriptContext; // a script engine's; never set, so null
  int allowInsecure;
  int temporary;
  void *matchedAgent;
  void *agentContext;
  // Writing back and editing.
  void *saveAsCallback; // Edr_SaveAsCallback
  struct Edr_SaveJob *saveJob; // the pending or running save, or null
  Edr_DocumentEditCallbacks editCallbacks;
  int edited;
  int editedNoticeOwed; // the last edited notice was refused (managerMutex)
  int editedTimer;      // the armed one-shot timer that sends it again, 0 for none
  int readOnlyRecommended;
  int savingOverOriginal;
  int displayBusy; // the display manager is drawing the document
  struct Edr_CertInfo *certInfo;
  struct File *fileHandle; // closed with the document
  // Event-handler entries taken off groups, freed after the DOM dispatch
  // that may still walk them, or with the document.
  struct Edr_EventHandler *freeHandlers;
  // Font names the document uses, each followed by ",": a Ustrbuffer made
  // on the first declaration, freed with the document.
  struct Ustrbuffer *fontList;
  // Press and click times of the document's pointer events (cde_event.cpp).
  struct CdeClickState *clickState;
  // The document's own event list, on which its DOM events are handled.
  struct Event_Context *domEvents;
  // Timed redirection: delay (ms), target (owned), job, timer id.
  struct Edr_Redirection *redirection;
  // The undo history and the edit lock (libraries/editing).
  struct Edr_ChangeSets *changeSets;
};

// The document engine's list of documents and its count of documents still
// being destroyed on workers.
typedef struct Edr_DocList {
  Pal_Thread_Mutex mutex;
  Edr *head;
  Edr *tail;
  uint32_t serial;        // only grows
  int32_t pendingDestroy; // documents whose release runs on a worker
  Pal_Thread_Semaphore destroyDone; // signalled when pendingDestroy returns to 0
} Edr_DocList;

// Appends doc to its context's list and gives it the next serial number (0
// when the context has no document engine).
void Edr_DocList_insert(Edr *doc);
void Edr_DocList_remove(Edr *doc);

// A worker clean-up that releases one strong reference of doc counted
// with Edr_Internal_countPendingDestroy (the engine's shut-down waits for
// it). The document engine state must exist.
void Edr_Internal_destroyDocJob(void *doc);
void Edr_Internal_countPendingDestroy(Edr *doc);

// The visual data of doc (null in a husk).
struct Edr_VisualData *Edr_Internal_getVisualData(Edr *doc);
