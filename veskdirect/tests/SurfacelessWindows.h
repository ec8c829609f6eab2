#pragma once

// Window surfaces where the EGL display has none (Mesa's surfaceless display, Qt offscreen):
// a configuration asked for window surfaces falls back to one for pbuffers, and a window
// surface of such a configuration is a pbuffer of the size given here. A view then gets a
// real context that its render thread makes current, so input reaches the plug-ins under a
// point of the view. Displays that have window surfaces are left alone.

namespace surfacelesstest {

// The size of every pbuffer that stands for a window (640 x 480 at start).
void setWindowSize(int width, int height);

// Window surfaces made as pbuffers so far.
int windowSurfaces();

} // namespace surfacelesstest
