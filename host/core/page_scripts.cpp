#include "host/core/page_scripts.hpp"

namespace nimbora::host {

std::string bridgeScript() {
  // The channel is captured now, before page scripts run, and the object is frozen, so a page
  // script cannot swap the bridge under the link policy.
  return R"JS((function () {
  "use strict";
  if (window.nimboraHost) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.)JS" + std::string(kBridgeChannel) + R"JS(;
  if (!channel || typeof channel.postMessage !== "function") return;
  var post = channel.postMessage.bind(channel);
  function errorText(e) {
    if (typeof e === "string") return e;
    if (e && typeof e.message === "string") return e.message;
    return String(e);
  }
  function invoke(command, args) {
    var message;
    try {
      message = JSON.stringify({ cmd: String(command), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject("Argumentos inválidos: " + errorText(e));
    }
    try {
      return Promise.resolve(post(message)).catch(function (e) { throw errorText(e); });
    } catch (e) {
      return Promise.reject(errorText(e));
    }
  }
  Object.defineProperty(window, "nimboraHost", {
    value: Object.freeze({ invoke: invoke }),
    writable: false, enumerable: false, configurable: false
  });
})();
)JS";
}

std::string openerClickHookScript() {
  // Bubble phase on window: it runs after the page's own handlers (the client's link policy
  // listens in the capture phase), so a click they handled is left alone.
  return R"JS((function () {
  "use strict";
  var protocols = ["http:", "https:", "mailto:", "tel:"];
  window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var path = typeof event.composedPath === "function" ? event.composedPath() : [];
    var anchor = null;
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node && node.nodeType === 1 && node.tagName === "A") { anchor = node; break; }
    }
    if (!anchor || !anchor.hasAttribute("href")) return;
    if (!(anchor.target === "_blank" || event.ctrlKey || event.shiftKey)) return;
    var url;
    try { url = new URL(anchor.href); } catch (e) { return; }
    if (protocols.indexOf(url.protocol) < 0) return;
    event.preventDefault();
    if (!window.nimboraHost) return;
    window.nimboraHost.invoke("plugin:opener|open_url", { url: url.href }).catch(function () {});
  });
})();
)JS";
}

}  // namespace nimbora::host
