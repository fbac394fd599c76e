// Office drawing property tables: the in-memory form of one FOPT record,
// decoded from its body, searched by id, built in ascending id order and
// written back as an FOPT body; and the table that names each drawing
// property as a "Drawing_" style property of the document model.
//
// Entries are kept in ascending id order. Complex values (strings, arrays,
// raw data, style properties) are owned by the set.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Kelda_Context;

// Value types.
enum {
  Escher_PropType_Number = 0,
  Escher_PropType_Unicode = 1,
  Escher_PropType_String = 2,
  Escher_PropType_EdrProperty = 3,
  Escher_PropType_Array = 4,
  Escher_PropType_Data = 5
};

// Entry flags: bit 0 the value is a blip id, bit 1 the value is owned.
enum { Escher_PropFlag_Blip = 1, Escher_PropFlag_Complex = 2 };

// Property ids the drawing code names.
enum {
  Escher_Prop_rotation = 0x004,
  Escher_Prop_lTxid = 0x080,
  Escher_Prop_gtextRTF = 0x0C1,
  Escher_Prop_pib = 0x104,
  Escher_Prop_pVertices = 0x145,
  Escher_Prop_fillType = 0x180,
  Escher_Prop_fillColor = 0x181,
  Escher_Prop_fillOpacity = 0x182,
  Escher_Prop_fillBackColor = 0x183,
  Escher_Prop_fillBackOpacity = 0x184,
  Escher_Prop_fillBlip = 0x186,
  Escher_Prop_fillAngle = 0x18B,
  Escher_Prop_fillFocus = 0x18C,
  Escher_Prop_fillToRight = 0x18F,
  Escher_Prop_fillToBottom = 0x190,
  Escher_Prop_fillShadePreset = 0x196,
  Escher_Prop_fillShadeColors = 0x197,
  Escher_Prop_fillShadeType = 0x19C,
  Escher_Prop_hspMaster = 0x301,
  Escher_Prop_equationXML = 0x30C
};

// An array value: the header as stored and the element data after it.
typedef struct Escher_PropArray {
  uint32_t count;
  uint32_t allocated;
  int32_t storedSize; // the file's element size field, signed (0xFFF0 is -16)
  uint32_t elementSize;
  // count * elementSize bytes follow
} Escher_PropArray;

// A raw data value: the length, then the bytes.
typedef struct Escher_PropData {
  uint32_t length;
  // length bytes follow
} Escher_PropData;

typedef struct Escher_Property {
  uint32_t id;
  uint32_t flags;
  uint32_t type;
  union {
    uint32_t number;
    uint16_t *unicode;
    char *string;
    struct Edr_Style_Property *edr;
    Escher_PropArray *array;
    Escher_PropData *data;
    void *pointer;
  } value;
} Escher_Property;

typedef struct Escher_Properties {
  uint32_t count;
  uint32_t capacity;
  Escher_Property *entries;
} Escher_Properties;

static inline const unsigned char *Escher_PropArray_data(const Escher_PropArray *a) {
  return (const unsigned char *)(a + 1);
}
static inline const unsigned char *Escher_PropData_bytes(const Escher_PropData *d) {
  return (const unsigned char *)(d + 1);
}

// Decodes n entries of an FOPT body. Null when out of memory or malformed
// (more entries than the body holds, an array of no data or more data than
// is left).
Escher_Properties *Escher_Properties_create(const unsigned char *body, uint32_t length, uint32_t n);
// As create, with the reason of a failure: 1 out of memory, 0x3A01 malformed.
int Escher_Properties_decode(const unsigned char *body, uint32_t length, uint32_t n, Escher_Properties **out);
Escher_Properties *Escher_Properties_allocate(uint32_t capacity);
// The entry of id, or null (also for a null or empty set).
Escher_Property *Escher_Properties_findProp(uint32_t id, const Escher_Properties *set);
struct Escher_Drawing;
// As findProp; when absent, the set's master shape (hspMaster) in drawing is
// searched, following at most 16 masters.
Escher_Property *Escher_Properties_findPropM(uint32_t id, const Escher_Properties *set,
                                             const struct Escher_Drawing *drawing);
int Escher_Properties_addPropertyNumber(Escher_Properties *set, uint32_t id, uint32_t value);
// UTF-16 text (null stores a null value); gtextRTF and equationXML are kept
// as UTF-8.
int Escher_Properties_addPropertyUnicode(Escher_Properties *set, uint32_t id, const uint16_t *text,
                                         struct Kelda_Context *ctx);
int Escher_Properties_addPropertyData(Escher_Properties *set, uint32_t id, uint32_t flags, uint32_t length,
                                      const void *bytes);
// count elements of size bytes; pVertices of 4-byte elements is stored with
// the element size field 0xFFF0.
int Escher_Properties_addPropertyArray(Escher_Properties *set, uint32_t id, uint32_t count, uint32_t size,
                                       const void *bytes);
// Makes *buffer hold at least total bytes (it may move the buffer).
typedef int (*Escher_ReserveFn)(void *data, size_t total);
// Writes the set as an FOPT body into *buffer through reserve; *bytes and
// *entries are what was written.
int Escher_Properties_write(const Escher_Properties *set, unsigned char **buffer, Escher_ReserveFn reserve,
                            void *reserveData, uint32_t *bytes, uint32_t *entries);
void Escher_Properties_destroyValue(Escher_Property *entry);
void Escher_Properties_destroy(Escher_Properties *set);
// The drawing property id that a "Drawing_" style type holds, or 0xFFFFFFFF.
uint32_t Escher_convertPropTypeEdrToEscher(uint32_t edrType);
// The "Drawing_" style type of a drawing property id, or 0 when it has none.
uint32_t Escher_convertPropTypeEscherToEdr(uint32_t id);
