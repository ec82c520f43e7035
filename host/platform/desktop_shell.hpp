#pragma once
// The window "main" and its web view (GTK 4 + WebKitGTK 6.0): the application origin served
// by the client's handle(), the page-to-host bridge, the link opener's hook, the second-start
// handler. A Windows port replaces this layer.
#include <string>

#include "host/core/commands.hpp"
#include "host/core/description.hpp"
#include "host/core/host_log.hpp"
#include "host/platform/client_start.hpp"
#include "host/platform/instance_guard.hpp"
#include "host/platform/rendering.hpp"

namespace nimbora::host {

inline constexpr int kStartFailureStatus = 101;

struct ShellParts {
  const Description& description;
  InstanceGuard& guard;         // the primary's: hand-overs arrive on it
  ClientStart& client;          // handle() once built
  const CommandTable& commands;
  HostLog* log = nullptr;       // diagnostics, usually absent
  std::string diagnosticScript; // NIMBORA_HOST_SCRIPT: run once in the first page (checks only)
  Rendering rendering;          // GPU or not (chooseRendering, before GTK starts)
};

// Runs until the window is closed. Returns 0 then, or kStartFailureStatus when the display,
// the window or the web view could not be set up.
int runDesktop(const ShellParts& parts);

}  // namespace nimbora::host
