// The stand-in for the tablet's platform services on Linux: navigator
// (orientation, URL invocation), on-screen keyboard and the file-browse
// dialog. The host layer calls only these functions for platform services,
// so the back-ends behind them can change without touching the host.
#pragma once

// Rotation of the display in degrees: 0, 90, 180 or 270.
int TabletPlatform_getRotation(void);
// Asks the platform to turn the display to angle; 0 when accepted.
int TabletPlatform_setOrientation(int angle);

// Shows or hides the on-screen keyboard; its visibility comes back as events.
void TabletPlatform_showKeyboard(void);
void TabletPlatform_hideKeyboard(void);
int TabletPlatform_keyboardVisible(void);

// Opens a single-selection file-browse dialog offering files that match the
// filters ("*.jpg"); 0 when the dialog is shown, the answer then arrives as a
// dialog event. Nonzero when no dialog can be shown.
int TabletPlatform_browseFiles(const char *const *filters, int count);

// Hands a URL to the desktop's launcher, started without a shell with the URL
// as its one argument. The caller has checked the URL's scheme. 0 when the
// launcher was started.
int TabletPlatform_invokeUrl(const char *url);
