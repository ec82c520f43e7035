// Page start: wiring shared by every page. Feature scripts register themselves on
// window.Nimbora; nothing here keeps state the server does not also know.
(function () {
  "use strict";
  var Nimbora = window.Nimbora = window.Nimbora || {};

  // Pages that answer 404 (an unknown address inside the layout) are still shown; refusals
  // (4xx/5xx) are not swapped in and reach the toast below instead.
  if (window.htmx) {
    htmx.config.responseHandling = [
      { code: "204", swap: false },
      { code: "[23]..", swap: true },
      { code: "404", swap: true },
      { code: "[45]..", swap: false, error: true },
    ];
  }

  // hx-sync "replace" (live totals, previews, searches): the newest request wins. htmx would abort
  // the older one and report the abort as an error on the console; instead the older one is left
  // to finish (htmx queues the newer behind it) and its answer is dropped unswapped.
  var inFlight = new WeakMap();
  function replaceSync(elt) {
    var sync = elt && elt.closest ? elt.closest("[hx-sync]") : null;
    if (!sync || !/:\s*replace\s*$/.test(sync.getAttribute("hx-sync"))) return null;
    var kept = /(^|\s)(\*|hx-sync)(\s|$)/.test(sync.getAttribute("hx-disinherit") || "");
    return sync === elt || !kept ? sync : null;
  }
  document.addEventListener("htmx:beforeSend", function (e) {
    var sync = replaceSync(e.detail.elt);
    if (sync) inFlight.set(sync, e.detail.xhr);
  });
  // Capture phase: before htmx's own listener, which aborts.
  document.addEventListener("htmx:abort", function (e) {
    var xhr = inFlight.get(e.target);
    if (!xhr) return;
    e.stopPropagation();
    xhr.nimboraSuperseded = true;
  }, true);
  document.addEventListener("htmx:beforeSwap", function (e) {
    if (e.detail.xhr && e.detail.xhr.nimboraSuperseded) e.detail.shouldSwap = false;
  });
  document.addEventListener("htmx:afterRequest", function (e) {
    var sync = replaceSync(e.detail.elt);
    if (sync && inFlight.get(sync) === e.detail.xhr) inFlight.delete(sync);
  });

  // A sign-in step answered in place moves the profile to a new id and with it the CSRF token:
  // the page keeps sending the one the server names from then on.
  document.addEventListener("htmx:afterRequest", function (e) {
    var xhr = e.detail && e.detail.xhr;
    var token = xhr && xhr.getResponseHeader("X-CSRF-Token");
    if (!token) return;
    var meta = document.querySelector('meta[name="csrf-token"]');
    if (meta) meta.setAttribute("content", token);
    document.body.setAttribute("hx-headers", JSON.stringify({ "X-CSRF-Token": token }));
    document.querySelectorAll('input[name="_csrf"]').forEach(function (i) { i.value = token; });
  });

  // A file is saved, never drawn into the page: a download reached through htmx (a boosted
  // form that should not have been) is dropped instead of replacing the screen with its bytes.
  document.addEventListener("htmx:beforeSwap", function (e) {
    var xhr = e.detail && e.detail.xhr;
    var disposition = xhr && xhr.getResponseHeader("Content-Disposition");
    if (disposition && /^\s*attachment/i.test(disposition)) {
      e.detail.shouldSwap = false;
      e.detail.isError = false;
      Nimbora.toast("Não foi possível descarregar o ficheiro. Tente de novo.", "danger");
    }
  });

  // Toasts: the server sends {"toast": {"message": "...", "tone": "success"}} in HX-Trigger.
  function toastRegion() {
    var region = document.getElementById("toasts");
    if (!region) {
      region = document.createElement("div");
      region.id = "toasts";
      region.className = "toasts";
      region.setAttribute("role", "status");
      region.setAttribute("aria-live", "polite");
      document.body.appendChild(region);
    }
    return region;
  }

  Nimbora.toast = function (message, tone) {
    if (!message) return;
    var el = document.createElement("div");
    el.className = "toast toast--" + (tone || "neutral");
    el.textContent = message;
    toastRegion().appendChild(el);
    setTimeout(function () { el.remove(); }, 4000);
  };

  document.addEventListener("toast", function (event) {
    var d = event.detail || {};
    Nimbora.toast(d.message || d.value, d.tone);
  });

  // A server refusal reached by htmx still shows its message instead of failing silently.
  document.addEventListener("htmx:responseError", function (event) {
    var xhr = event.detail && event.detail.xhr;
    var text = xhr && xhr.responseText && xhr.responseText.length < 300 ? xhr.responseText : "";
    Nimbora.toast(text || "Não foi possível concluir o pedido.", "danger");
  });
})();
