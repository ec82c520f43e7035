#pragma once
// Scripts the host injects into the window's pages at document start, before any page script.
#include <string>
#include <string_view>

namespace nimbora::host {

// Name of the script-message channel the bridge posts to.
inline constexpr std::string_view kBridgeChannel = "nimbora";

// Defines window.nimboraHost = { invoke(command, args) → Promise }: resolves with the command's
// JSON value, rejects with the error text.
std::string bridgeScript();

// The link opener's click hook: a primary-button click not already handled, without Meta or
// Alt, on the nearest A of the composed path that has an href, with target "_blank" or Ctrl or
// Shift held, to an http, https, mailto or tel address, is cancelled and sent to the opener.
std::string openerClickHookScript();

}  // namespace nimbora::host
