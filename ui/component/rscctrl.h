// The resource control reader: resource files are PDI texts (pdi.h) whose
// entities are controls (button, label, panel, ...) nested as the controls
// are nested. Rscctrl_loadDefinition hands out the text of one top-level
// control entity; Rscctrl_loadControl builds the control tree of one
// top-level control through the control manager and hands out its root.
#pragma once

#include <stdint.h>

#include "ui/component/pdi.h"

struct Kelda_Context;
struct IUnknownBaseClass;
struct CtrlRunTimeContext;

enum {
  Rscctrl_MaxBuffer = 4 * 1024 * 1024, // the largest resource file read
  Rscctrl_PathSize = 256,
  Rscctrl_StackSize = 20
};

// Looks up string number in data's table: 0 and the text, or a code.
typedef int (*Rscctrl_StringFn)(void *data, int32_t number, const char **text);

typedef struct Rscctrl {
  struct IUnknownBaseClass *controlManager;
  struct CtrlRunTimeContext *runTimeContext;
  struct Kelda_Context *context;
  char *text; // owned
  const char *definitionStart;
  const char *definitionEnd;
  Pdi pdi;
  char path[Rscctrl_PathSize];
  int32_t kind;
  int32_t definitionOnly;
  int32_t baseLevel;
  int32_t currentLevel;
  int32_t stackCount;
  struct IUnknownBaseClass *stack[Rscctrl_StackSize];
  int32_t stackKinds[Rscctrl_StackSize];
  int32_t stackLevels[Rscctrl_StackSize]; // the depth each entry was pushed at
  int32_t lastPushed;
  int32_t requestedId;
  int32_t found;
  int32_t failed;
  int32_t designGiven;
  int64_t designWidth, designHeight; // the design screen
  int64_t inputWidth, inputHeight;   // the device's input area
  int64_t unitNumerator, unitDenominator;
  Rscctrl_StringFn stringLookup;
  void *stringData;
  struct IUnknownBaseClass *defaultFont; // the resource's font element, one reference, or null
  char recordName[Pdi_NameSize];         // the record being read
  char recordValue[256];
} Rscctrl;

// One control entity's values while it is read (rscctrl.cpp).
typedef struct Rscctrl_Definition Rscctrl_Definition;

// Sets the reader up over text (copied; may be null). 1, or 0 when the
// copy fails.
int Rscctrl_initialise(Rscctrl *reader, struct IUnknownBaseClass *controlManager,
                       struct Kelda_Context *ctx, struct CtrlRunTimeContext *runTimeContext,
                       Rscctrl_StringFn lookup, void *lookupData, const char *text);
void Rscctrl_finalise(Rscctrl *reader);
// Reads the file at location (UTF-8 URL text) into the reader, at most
// 4 MiB. 1, or 0 when it cannot be read.
int Rscctrl_buffer(Rscctrl *reader, const char *location);
// The text of top-level control number index (counted from 0) through
// *out, a new string the caller frees. 1, or 0 when there is none.
int Rscctrl_loadDefinition(Rscctrl *reader, int32_t index, char **out, int flags);
// Builds top-level control number index (a negative index: the first) and
// hands out its root with one reference. 1, or 0.
int Rscctrl_loadControl(Rscctrl *reader, int32_t index, struct IUnknownBaseClass **out, int flags);

// A new reader over a copy of text (may be null); null when memory fails.
// Finalise, then free with Pal_Mem_free.
Rscctrl *Rscctrl_create(struct IUnknownBaseClass *controlManager, struct Kelda_Context *ctx,
                        struct CtrlRunTimeContext *runTimeContext, const char *text);
// The entity callback given to the PDI reader: 1 to go on, 0 to stop.
int Rscctrl_process(Pdi *pdi, void *reader, int depth, const char *entityName);

// The steps of reading. The entity steps read the PDI reader's current
// entity (its kind in reader->kind); the record steps fill definition from
// the reader's current record (recordName, recordValue and its
// parameters). 1 to go on, 0 to stop.
int Rscctrl_processControlEntity(Rscctrl *reader);
int Rscctrl_processResourceEntity(Rscctrl *reader);
int Rscctrl_processButton(Rscctrl *reader, Rscctrl_Definition *definition);
int Rscctrl_processLabel(Rscctrl *reader, Rscctrl_Definition *definition);
int Rscctrl_processCheckbox(Rscctrl *reader, Rscctrl_Definition *definition);
int Rscctrl_processRadiobutton(Rscctrl *reader, Rscctrl_Definition *definition);
int Rscctrl_processTextfield(Rscctrl *reader, Rscctrl_Definition *definition);
int Rscctrl_processBackground(Rscctrl *reader, Rscctrl_Definition *definition);
int Rscctrl_processDisplay(Rscctrl *reader, Rscctrl_Definition *definition);
int Rscctrl_processFont(Rscctrl *reader, Rscctrl_Definition *definition);
int Rscctrl_processInteract(Rscctrl *reader, Rscctrl_Definition *definition);
int Rscctrl_processTextparams(Rscctrl *reader, Rscctrl_Definition *definition);

// The steps of building one control; 1 success, 0 failure.
// Creates and configures the definition's control through the manager.
int Rscctrl_controlCreate(Rscctrl *reader, Rscctrl_Definition *definition);
// Design units, aspect correction and extents.
int Rscctrl_controlAdjust(Rscctrl *reader, Rscctrl_Definition *definition);
// The font section (or the resource's default font) and the settings of
// each kind on the definition's control; 1 for a definition of another
// kind. Lists have no entity in resource files: Rscctrl_controlList has
// nothing to apply.
int Rscctrl_controlFont(Rscctrl *reader, Rscctrl_Definition *definition);
int Rscctrl_controlLabel(Rscctrl *reader, Rscctrl_Definition *definition);
int Rscctrl_controlCheckbox(Rscctrl *reader, Rscctrl_Definition *definition);
int Rscctrl_controlImage(Rscctrl *reader, Rscctrl_Definition *definition);
int Rscctrl_controlGrid(Rscctrl *reader, Rscctrl_Definition *definition);
int Rscctrl_controlMathpath(Rscctrl *reader, Rscctrl_Definition *definition);
int Rscctrl_controlSlider(Rscctrl *reader, Rscctrl_Definition *definition);
int Rscctrl_controlList(Rscctrl *reader, Rscctrl_Definition *definition);
// Attaches the control to the innermost container; pushes containers.
int Rscctrl_controlPush(Rscctrl *reader, Rscctrl_Definition *definition);
// Closes the innermost open container (updated, then released).
int Rscctrl_controlPop(Rscctrl *reader);
// Updates a container's layout; 1 for every kind.
int Rscctrl_controlUpdate(Rscctrl *reader, Rscctrl_Definition *definition);
// Hands out the definition's control; 1 when mask is 0 or shares a bit
// with the definition's kind word.
int Rscctrl_controlCheck(Rscctrl *reader, Rscctrl_Definition *definition, int32_t mask,
                         struct IUnknownBaseClass **control);
// Releases the definition's reference to its control.
int Rscctrl_controlDestroy(Rscctrl *reader, Rscctrl_Definition *definition);
// Marks bit code & 0x0FFFFFFF of given-flag group code >> 28, then reads
// text with format ("%d", "%d,%d", "%d,%d,%d,%d", "0x" hexadecimal, "%79s")
// into the outputs; outputs not read keep their values. 1 when all were read.
int Rscctrl_scanDecode(Rscctrl *reader, Rscctrl_Definition *definition, const char *format,
                       const char *text, uint32_t code, ...);
