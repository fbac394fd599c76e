// DrawingML preset shapes: their names in index order and the mapping of a
// preset's adjust-value names to drawing property ids.
#pragma once

enum { Escher_Metadata_PresetCount = 187 };

// The name of preset index 0-186, "Invalid shape type" for any other.
const char *Escher_Metadata_shapeName(int index);
// 0 when name is one of the presets, else 19. Names compare without regard
// to ASCII case, as files spell them in lower camel case.
int Escher_Metadata_shapeValidateType(const char *name);
// The preset index of a name, or -1.
int Escher_Metadata_shapeIndex(const char *name);
// The drawing property id (327 upwards) that holds adjust value name of
// the preset, or 1991 when the preset has no such adjust value.
int Escher_Metadata_name2propId(int index, const char *name);
