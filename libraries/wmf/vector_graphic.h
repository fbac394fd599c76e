// Metafiles (WMF and EMF) as display-tree content: the interpreter's global
// start-up and shut-down, the test whether a URL names a metafile, and the
// hook through which metafile playback builds display-tree text nodes.
//
// This build has no metafile reader yet: no URL is taken for a metafile,
// start-up and shut-down have nothing to do and the text hook builds
// nothing.
#pragma once

struct Url;

// 1 when the URL names a metafile the reader can show; 0 in this build.
int VectorGraphic_isVectorGraphicFile(const struct Url *url);
// The text-output hook a display-tree context installs for metafile
// playback; builds nothing and answers 0 in this build.
int VectorGraphic_createDispTreeText(void *output);
// Global start-up and shut-down of the metafile interpreter: 0.
int WMF_Core_initialise(void);
int WMF_Core_finalise(void);
