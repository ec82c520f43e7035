#include "host/platform/rendering.hpp"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace nimbora::host {

namespace {

constexpr const char* kEglVendorDirs = "__EGL_VENDOR_LIBRARY_DIRS";
// libglvnd's own default, put back when the variable was not set before.
constexpr const char* kDefaultEglVendorDirs = "/etc/glvnd/egl_vendor.d:/usr/share/glvnd/egl_vendor.d";

bool renderNodeUsable() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    if (entry.path().filename().string().starts_with("renderD") && ::access(entry.path().c_str(), R_OK | W_OK) == 0) {
      return true;
    }
  }
  return false;
}

// Whether the X server lets clients render on the GPU. Xvfb and Xvnc have neither DRI3 nor
// the proprietary driver's GLX, so GL there is llvmpipe. Unknown (no connection) counts as yes:
// GTK decides then, as before.
bool x11DirectRendering(const char* display) {
  Display* dpy = XOpenDisplay(display);
  if (!dpy) return true;
  int opcode = 0, event = 0, error = 0;
  const bool direct = XQueryExtension(dpy, "DRI3", &opcode, &event, &error) ||
                      XQueryExtension(dpy, "NV-GLX", &opcode, &event, &error);
  XCloseDisplay(dpy);
  return direct;
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Written by chooseRendering before any other thread starts; only read afterwards.
std::vector<std::pair<std::string, std::optional<std::string>>>& originals() {
  static std::vector<std::pair<std::string, std::optional<std::string>>> values;
  return values;
}

void remember(const char* name) {
  const char* v = std::getenv(name);
  originals().emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
}

const std::optional<std::string>* original(std::string_view name) {
  for (const auto& [n, v] : originals()) {
    if (n == name) return &v;
  }
  return nullptr;
}

}  // namespace

Rendering chooseRendering() {
  const std::string display = env("DISPLAY");
  Rendering r = decideRendering({.gskRenderer = env("GSK_RENDERER"),
                                 .waylandDisplay = env("WAYLAND_DISPLAY"),
                                 .gdkBackend = env("GDK_BACKEND"),
                                 .x11Display = display,
                                 .renderNode = renderNodeUsable(),
                                 .x11DirectRendering = [&display] { return x11DirectRendering(display.c_str()); }});
  if (!r.software) return r;
  for (const char* name : {"GSK_RENDERER", "GDK_DEBUG", kEglVendorDirs}) remember(name);
  if (env("GSK_RENDERER").empty()) ::setenv("GSK_RENDERER", "cairo", 1);
  // GTK 4 otherwise opens a GL context while the display opens, renderer or not.
  const std::string debug = env("GDK_DEBUG");
  if (debug.find("gl-disable") == std::string::npos) {
    ::setenv("GDK_DEBUG", debug.empty() ? "gl-disable" : (debug + ",gl-disable").c_str(), 1);
  }
  return r;
}

void withoutHostEgl(const Rendering& rendering, const std::function<void()>& createWebContext) {
  if (!rendering.software) {
    createWebContext();
    return;
  }
  const std::optional<std::string>* remembered = original(kEglVendorDirs);
  const std::optional<std::string> before = remembered ? *remembered : std::nullopt;
  // No vendor: WebKit's probe finds no EGL display here and the host draws what the web
  // process sends in shared memory.
  ::setenv(kEglVendorDirs, "/dev/null", 1);
  struct Restore {
    const std::optional<std::string>& before;
    // Overwritten, never unset: other threads may be reading the environment, and replacing
    // a value is a single pointer store where removing one moves the entries.
    ~Restore() { ::setenv(kEglVendorDirs, before ? before->c_str() : kDefaultEglVendorDirs, 1); }
  } restore{before};
  createWebContext();
}

std::vector<std::pair<std::string, std::optional<std::string>>> userEnvironment() { return originals(); }

}  // namespace nimbora::host
