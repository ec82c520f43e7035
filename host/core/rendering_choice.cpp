/*
 * Chooses software or GPU drawing from DisplayFacts in a fixed order: a GSK_RENDERER the user set,
 * then whether a render node exists, then, only when GTK will use X11, the X server's
 * direct-rendering probe.
 */
#include "host/core/rendering_choice.hpp"

#include <string_view>

namespace nimbora::host {

namespace {

// GTK tries the backends of GDK_BACKEND in order, Wayland before X11 when it is unset.
bool gtkUsesWayland(const DisplayFacts& f) {
  if (f.waylandDisplay.empty()) return false;
  if (f.gdkBackend.empty() || f.gdkBackend == "*") return true;
  // The first listed name that matters decides: "x11,wayland" gives false at "x11", and
  // "foo,wayland" skips "foo" and gives true.
  std::string_view list = f.gdkBackend;
  while (!list.empty()) {
    const size_t comma = list.find(',');
    const std::string_view name = list.substr(0, comma);
    if (name == "wayland" || name == "*") return true;
    if (name == "x11") return false;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

Rendering decideRendering(const DisplayFacts& f) {
  if (!f.gskRenderer.empty()) return {f.gskRenderer == "cairo", "GSK_RENDERER=" + f.gskRenderer};
  if (!f.renderNode) return {true, "no GPU render node"};
  // The probe comes last so its connection opens only when needed; an empty probe counts as direct
  // rendering, which keeps the GPU.
  if (!gtkUsesWayland(f) && !f.x11Display.empty() && f.x11DirectRendering && !f.x11DirectRendering()) {
    return {true, "X server without direct rendering"};
  }
  return {false, "GPU"};
}

}  // namespace nimbora::host
