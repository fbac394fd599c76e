// The decorative backdrop behind the explorer and the dashboard: a
// patterned strip along the bottom, a glow centred near the bottom and a
// lights image centred along the top, all sized by the UI model. The
// application adds it to its window, re-lays it when the screen changes,
// moves it in the z-order and shows or hides it.
//
// Operations return null or a UE2Error the caller destroys.
#pragma once

struct UE2Application;
struct UE2Control;
struct UE2Panel;
struct UE2Image;
struct UE2Error;

typedef struct BackgroundPanel {
  struct UE2Application *application;
  struct UE2Panel *panel;            // "panel.backgroundPanel": the control the application places
  struct UE2Panel *patternGlowPanel; // "panel.backgroundPanel.patternGlow", child of panel
  struct UE2Image *patternImage;     // "image.backgroundPanel.pattern", child of patternGlowPanel
  struct UE2Image *glowImage;        // "image.backgroundPanel.glow", child of patternGlowPanel
  struct UE2Image *lightsImage;      // "image.backgroundPanel.lights", child of panel
  int cached;                        // the panel renders through a cache
} BackgroundPanel;

// Builds the backdrop laid out for the application's screen (the file
// viewer record's screen size). *out is cleared first.
struct UE2Error *BackgroundPanel_create(struct UE2Application *application, BackgroundPanel **out);
// Null is ignored.
void BackgroundPanel_destroy(BackgroundPanel *background);
// Lays the backdrop out for a width × height screen: the pattern along the
// bottom, the glow's bottom edge 7.5 % of the height above the bottom, the
// lights along the top, the panel's origin at its middle. A box smaller
// than a part leaves that part at 0 rather than off the screen's top left.
struct UE2Error *BackgroundPanel_resize(BackgroundPanel *background, int width, int height);
struct UE2Error *BackgroundPanel_addToPanel(struct UE2Panel *parent, BackgroundPanel *background);
struct UE2Error *BackgroundPanel_removeFromPanel(struct UE2Panel *parent, BackgroundPanel *background);
struct UE2Error *BackgroundPanel_positionBelow(BackgroundPanel *background, struct UE2Control *control);
struct UE2Error *BackgroundPanel_positionAbove(BackgroundPanel *background, struct UE2Control *control);
struct UE2Error *BackgroundPanel_setVisible(BackgroundPanel *background, int visible);
// 1 when the panel is visible; 0 for null or when the query fails.
int BackgroundPanel_isVisible(BackgroundPanel *background);
