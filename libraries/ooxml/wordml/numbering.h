// The numbering part: abstract list definitions with up to nine levels,
// the numbering instances that use them (with level and start overrides),
// the running list counters and the number text of a list paragraph.
#pragma once

#include <stdint.h>

#include "libraries/ooxml/wordml/paragraph_pr.h"
#include "libraries/ooxml/wordml/run_pr.h"
#include "libraries/ooxml/wordml/wordml_shared.h"

struct Edr;

enum {
  Numbering_Lvl_Tentative = 1, Numbering_Lvl_Legal = 2, Numbering_Lvl_Legacy = 4,
  Numbering_Lvl_LegacyIndent = 8, Numbering_Lvl_LegacySpace = 16
};

typedef struct Numbering_Lvl {
  ParagraphPr pPr;
  RunPr rPr;
  char *tplc;
  char *lvlText; // UTF-8
  char *pStyle;
  int32_t jc;      // ST_Jc; 4 absent
  int32_t restart; // -1 after any higher level, N after level N (1-based), 0 never
  int32_t legacyIndent;
  int32_t legacySpace;
  int32_t start;
  uint32_t flags;
  int32_t format; // ST_NumberFormat as Schema_ParseSt_numberFormat numbers it
  int32_t suffix; // ST_LevelSuffix
} Numbering_Lvl;

typedef struct Numbering_AbstractNum {
  Numbering_Lvl *levels[9];
  int32_t values[9];
  int32_t used[9];
  char *abstractId;
  char *name;
  char *nsid;
  char *numStyleLink;
  char *styleLink;
  char *tmpl;
  int32_t multiLevelType;
  // w15:restartNumberingAfterBreak as read, for saving: -1 when absent.
  int32_t restartAfterBreak;
} Numbering_AbstractNum;

typedef struct Numbering_LvlOverride {
  Numbering_Lvl *level;
  int32_t start;
  uint32_t flags; // 1 start override, 2 override level
} Numbering_LvlOverride;

struct Numbering;

typedef struct Numbering_Instance {
  Numbering_LvlOverride overrides[9];
  int32_t started[9];
  struct Numbering *owner;
  Numbering_AbstractNum *abstract; // relinked whenever the abstract array changes
  char *abstractId;
  int32_t numId;
  int32_t currentOverride; // -1 outside a w:lvlOverride
} Numbering_Instance;

typedef struct Numbering {
  int32_t abstractCount;
  Numbering_AbstractNum *abstracts;
  int32_t abstractCapacity;
  int32_t instanceCount;
  Numbering_Instance *instances;
  int32_t instanceCapacity;
  struct Edr *document;
} Numbering;

int Numbering_create(Numbering **out);
void Numbering_destroy(Numbering *numbering);
// A deep copy of the whole model (abstracts, instances, overrides and the
// running counters) in *out; null copies as null.
int Numbering_copy(const Numbering *source, Numbering **out);
int Numbering_createFromPart(Wordml_Context *context, Opc_Part *part, Numbering **out);
int Numbering_insertAbstractNum(Numbering *numbering, const char *abstractId);
int Numbering_insertInstance(Numbering *numbering, int32_t numId, Numbering_Instance **instance);
Numbering_Instance *Numbering_getInstance(Numbering *numbering, int32_t numId);
int32_t Numbering_getFreeInstId(Numbering *numbering);
char *Numbering_getFreeAbstractNumId(Numbering *numbering);
void Numbering_refreshInstanceLink(Numbering *numbering);
int Numbering_Instance_setAbstractNumId(Numbering_Instance *instance, const char *id);
Numbering_Lvl *Numbering_Instance_getLvl(Numbering_Instance *instance, int32_t level);
int32_t Numbering_Instance_getStartAt(Numbering_Instance *instance, int32_t level);
int32_t Numbering_Instance_getLevelSuffix(Numbering_Instance *instance, int32_t level);
ParagraphPr *Numbering_Instance_getParagraphPr(Numbering_Instance *instance, int32_t level);
RunPr *Numbering_Instance_getRunPr(Numbering_Instance *instance, int32_t level);
const char *Numbering_Instance_getPStyle(Numbering_Instance *instance, int32_t level);
void Numbering_Instance_resetValue(Numbering_Instance *instance);
void Numbering_Instance_updateValue(Numbering_Instance *instance, int32_t level);
void Numbering_Instance_useDone(Numbering_Instance *instance, int32_t level);
// A new UTF-16 number text in *text (nothing written for an undefined level).
int Numbering_Instance_getNumberedText(Numbering_Instance *instance, int32_t level, uint16_t **text);
int Numbering_Lvl_create(struct Edr *document, Numbering_Lvl **level);
void Numbering_Lvl_destroy(Numbering_Lvl *level);
int Numbering_Lvl_copy(const Numbering_Lvl *source, Numbering_Lvl *target);
int Numbering_Lvl_copyNew(struct Edr *document, const Numbering_Lvl *source, Numbering_Lvl **copy);
int Numbering_Lvl_setLvlText(Numbering_Lvl *level, const char *text);
void Numbering_AbstractNum_initialise(Numbering_AbstractNum *abstract);
void Numbering_AbstractNum_finalise(Numbering_AbstractNum *abstract);
void Numbering_Instance_initialise(Numbering_Instance *instance);
void Numbering_Instance_finalise(Numbering_Instance *instance);
void Numbering_LvlOverride_initialise(Numbering_LvlOverride *override);
void Numbering_LvlOverride_finalise(Numbering_LvlOverride *override);
