#pragma once
// How the window is drawn. The web view already paints on the CPU; what is left to choose is
// GTK's own renderer for the window. Where the only GL there is would be Mesa's software
// rasteriser (no usable GPU render node, or an X server without direct rendering such as
// Xvfb), GL buys nothing and costs the host process about 150 MB (llvmpipe, LLVM itself, the
// GL renderer's buffers) and a second of start-up: GTK then draws with cairo and Mesa stays
// out of the host process. With a GPU nothing changes.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/core/rendering_choice.hpp"

namespace nimbora::host {

// Decides and sets GTK's environment accordingly. Call before GTK starts and before any
// other thread runs (it changes the environment). A GSK_RENDERER set by the user is kept.
Rendering chooseRendering();

// Runs `createWebContext` with Mesa's EGL hidden from this process when rendering is in
// software: WebKit probes EGL once per process while the context is created, and the web
// processes it starts later find EGL again (they cannot run without it).
void withoutHostEgl(const Rendering& rendering, const std::function<void()>& createWebContext);

// The variables chooseRendering changed, with the values they had before (none: unset).
// Programs the host launches for the user get these back, not the host's choice.
std::vector<std::pair<std::string, std::optional<std::string>>> userEnvironment();

}  // namespace nimbora::host
