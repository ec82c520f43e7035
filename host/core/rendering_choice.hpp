#pragma once
// Whether the window is drawn on the GPU: the decision, apart from how the facts are read
// (platform/rendering.cpp reads the environment, /dev/dri and the X server).
#include <functional>
#include <string>

namespace nimbora::host {

struct Rendering {
  bool software = false;  // no GPU: GTK draws with cairo, the host process loads no GL
  std::string reason;     // for the host log
};

struct DisplayFacts {
  std::string gskRenderer;    // GSK_RENDERER as the user set it; empty when unset
  std::string waylandDisplay; // WAYLAND_DISPLAY
  std::string gdkBackend;     // GDK_BACKEND (a list such as "x11,wayland"; empty: GTK's order)
  std::string x11Display;     // DISPLAY
  bool renderNode = false;    // a /dev/dri/renderD* this user can open
  // Whether the X server offers direct rendering; asked only when the answer matters, since
  // it opens a connection.
  std::function<bool()> x11DirectRendering;
};

// Software when the user asked for cairo, when there is no render node, or when GTK will use
// an X server without direct rendering (Xvfb, Xvnc). Any other GSK_RENDERER the user set means
// the GPU path, untouched.
Rendering decideRendering(const DisplayFacts& facts);

}  // namespace nimbora::host
