// Desktop link and start-route policy. The same pages run in a browser and inside the desktop
// host; the host injects its bridge (window.nimboraHost) before any page script runs.
(function () {
  "use strict";
  if (window.NimboraLinks) return;

  function isDesktop() {
    return typeof window.nimboraHost === "object" && window.nimboraHost !== null &&
      typeof window.nimboraHost.invoke === "function";
  }

  function startRoute() {
    return isDesktop() ? "/login" : "/site";
  }

  function isExternal(address) {
    var url;
    try {
      url = new URL(String(address), window.location.href);
    } catch (e) {
      return false; // unparsable addresses stay inside
    }
    if (url.protocol !== "http:" && url.protocol !== "https:") return true;
    return url.origin !== window.location.origin;
  }

  function openExternal(address) {
    try {
      var pending = window.nimboraHost.invoke("plugin:opener|open_url", { url: String(address) });
      if (pending && typeof pending.catch === "function") pending.catch(function () {});
    } catch (e) {
      // a failed open is ignored: the click simply has no effect
    }
  }

  function navigateExternal(address) {
    if (isDesktop()) openExternal(address);
    else window.location.assign(address);
  }

  var installed = false;

  function installLinkPolicy() {
    if (installed || !isDesktop()) return;
    installed = true;

    document.addEventListener("click", function (event) {
      var node = event.target;
      var anchor = node && node.closest ? node.closest("a[href]") : null;
      if (!anchor) return;
      if (anchor.hasAttribute("download")) return;
      var href = anchor.href;
      if (typeof href !== "string") return;
      if (href.indexOf("blob:") === 0 || href.indexOf("data:") === 0) return;
      if (!isExternal(href)) return;
      event.preventDefault();
      openExternal(href);
    }, true);

    var originalOpen = window.open;
    window.open = function (address) {
      if (typeof address === "string" && address !== "" && address.indexOf("blob:") !== 0 && isExternal(address)) {
        var absolute = address;
        try { absolute = new URL(address, window.location.href).href; } catch (e) { /* keep as given */ }
        openExternal(absolute);
        return null;
      }
      return originalOpen.apply(window, arguments);
    };
  }

  window.NimboraLinks = {
    isDesktop: isDesktop,
    startRoute: startRoute,
    isExternal: isExternal,
    openExternal: openExternal,
    navigateExternal: navigateExternal,
    installLinkPolicy: installLinkPolicy
  };

  installLinkPolicy();
})();
