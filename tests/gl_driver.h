// The test builds of the viewer keep the GL driver loaded until the process
// ends, so that the leak check at exit can still name the blocks the driver
// keeps. Headless (no display, or --headless given) the viewer keeps its
// frames in memory and never loads the driver, so nothing is loaded then.
#pragma once

// Loads the software GL driver for good when this process may use GL.
void GlDriver_keepLoaded();
