// The per-document OOXML context: the package opened for reading and the
// interned vocabulary of the eighteen known namespaces.
//
// A tag id names an element or attribute: the namespace slot in the top
// byte, the index of the local name in that slot's sorted table in the low
// 24 bits. Slots follow the byte order of the namespace URIs. The ids are
// fixed: readers keep static tables sorted by them, so the tables here never
// change order. Ooxml_TagId_Unknown stands for a name of no known namespace
// or a local name absent from its table.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Kelda_Context;
struct File;
struct Edr;
struct ArrayListStruct;
typedef struct Opc Opc;

typedef uint32_t OoxmlTagId;

enum {
  Ooxml_Slot_Chart = 0,
  Ooxml_Slot_ChartDrawing = 1,
  Ooxml_Slot_Diagram = 2,
  Ooxml_Slot_LockedCanvas = 3,
  Ooxml_Slot_DrawingMain = 4,
  Ooxml_Slot_Picture = 5,
  Ooxml_Slot_SpreadsheetDrawing = 6,
  Ooxml_Slot_WordDrawing = 7,
  Ooxml_Slot_MarkupCompatibility = 8,
  Ooxml_Slot_DocumentRelationships = 9,
  Ooxml_Slot_PackageRelationships = 10,
  Ooxml_Slot_Presentation = 11,
  Ooxml_Slot_Spreadsheet = 12,
  Ooxml_Slot_Wordprocessing = 13,
  Ooxml_Slot_VmlExcel = 14,
  Ooxml_Slot_VmlOffice = 15,
  Ooxml_Slot_VmlWord = 16,
  Ooxml_Slot_Vml = 17,
  Ooxml_Slot_Count = 18
};

#define Ooxml_TagId_Unknown ((OoxmlTagId)0x12000000u)
#define Ooxml_TagId_make(slot, index) ((OoxmlTagId)(((uint32_t)(slot) << 24) | (uint32_t)(index)))
#define Ooxml_TagId_slot(id) ((uint32_t)(id) >> 24)

// One slot's local names, sorted byte-wise; the index of a name is its
// position.
typedef struct Ooxml_NameTable {
  uint32_t count;
  const char *const *names;
  // 257 positions: where the names of each first byte start (the last is
  // count); null to search the whole table.
  const uint16_t *firstByte;
} Ooxml_NameTable;

// The namespace URIs in slot order (which is their byte order).
extern const char *const Ooxml_namespaceUris[Ooxml_Slot_Count];
// The eighteen name tables in slot order; constant and shared by every
// context.
extern const Ooxml_NameTable Ooxml_nameTables[Ooxml_Slot_Count];

typedef struct Ooxml_Context {
  struct Kelda_Context *context;
  Opc *package;                       // opened for reading; owned
  struct Edr *document;
  void *translationData;              // the caller's, for the readers
  void *unusedA;
  struct ArrayListStruct *readerList; // the readers' own; destroyed with the context
  void *unusedB;
  struct File *file;                  // not owned: the caller closes it
  Ooxml_NameTable names[Ooxml_Slot_Count];
  int32_t fileType;                   // the document's file-type code
  int direct;                         // 1 when the "OoxmlDirect" setting is non-zero
} Ooxml_Context;

// Opens the package in file for reading and fills the context. 16 without
// context, document or out; 1 out of memory; the package's errors.
int Ooxml_Context_create(struct Kelda_Context *context, struct File *file, struct Edr *document,
                         void *translationData, Ooxml_Context **out);
// Null accepted. Destroys the package and the readers' list; the file stays
// open.
void Ooxml_Context_destroy(Ooxml_Context *context);
