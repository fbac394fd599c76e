// Placeholders until the control lands.
#include "app/blades/controls/colour_picker.h"

struct UE2Error *ColourPicker_create(struct UE2Application */*application*/, int32_t /*target*/, int32_t /*narrow*/, ColourPicker_Handler /*handler*/, void */*userData*/, ColourPicker **/*out*/) { return nullptr; }

struct UE2Error *ColourPicker_setControls(ColourPicker */*picker*/, const char */*style*/) { return nullptr; }

struct UE2Error *ColourPicker_getNumberOfColour(ColourPicker */*picker*/, int32_t */*out*/) { return nullptr; }

struct UE2Error *ColourPicker_getControl(ColourPicker */*picker*/, struct UE2Control **/*out*/) { return nullptr; }

struct UE2Error *ColourPicker_addToPanel(struct UE2Panel */*panel*/, ColourPicker */*picker*/) { return nullptr; }

struct UE2Error *ColourPicker_setPosition(ColourPicker */*picker*/, int32_t /*x*/, int32_t /*y*/) { return nullptr; }

struct UE2Error *ColourPicker_getDimensions(ColourPicker */*picker*/, int32_t */*width*/, int32_t */*height*/) { return nullptr; }

struct UE2Error *ColourPicker_getWidthForColumns(ColourPicker */*picker*/, int32_t /*columns*/, int32_t */*width*/) { return nullptr; }

struct UE2Error *ColourPicker_getRowsForWidth(ColourPicker */*picker*/, int32_t /*width*/, int32_t */*rows*/) { return nullptr; }

struct UE2Error *ColourPicker_setDimensions(ColourPicker */*picker*/, int32_t /*width*/, int32_t /*height*/) { return nullptr; }

struct UE2Error *ColourPicker_setWidth(ColourPicker */*picker*/, int32_t /*width*/) { return nullptr; }

struct UE2Error *ColourPicker_destroy(ColourPicker */*picker*/) { return nullptr; }

int32_t ColourPicker_parsePalette(const char */*reply*/, int32_t */*colours*/, int32_t /*max*/) { return 0; }

int ColourPicker_declaration(char */*out*/, int /*size*/, int32_t /*target*/, int32_t /*colour*/, int32_t /*kind*/) { return 0; }
