// Client error reporting and the reload rule for a page whose files failed to load.
// Reports go to the backend only in remote mode (the page says so in <meta name="nimbora-mode">).
(function (root) {
  "use strict";

  var IGNORED = /ResizeObserver loop|Failed to fetch dynamically imported module|Load failed|NetworkError|AbortError|chrome-extension:|moz-extension:/i;
  var LIMIT = 10;

  function asError(value) {
    if (value instanceof Error) return value;
    var text;
    if (typeof value === "string") text = value;
    else {
      try { text = JSON.stringify(value); } catch (e) { text = String(value); }
    }
    return new Error(text === undefined ? String(value) : text);
  }

  // The reporting filter and cuts, kept apart from the page so that they can be tested alone.
  // `send(payload)` delivers one report; its result and failures are ignored.
  function createReporter(send, context) {
    var sent = new Set();
    var count = 0;
    return function report(value, label) {
      try {
        var error = asError(value);
        var message = (label ? label + ": " : "") + (error.message || String(error));
        message = message.slice(0, 500);
        var stack = typeof error.stack === "string" ? error.stack.slice(0, 4000) : null;
        if (!message) return false;
        if (IGNORED.test(message) || (stack && IGNORED.test(stack))) return false;
        if (sent.has(message) || count >= LIMIT) return false;
        sent.add(message);
        count += 1;
        var payload = {
          p_message: message,
          p_stack: stack,
          p_url: String(context.url()).slice(0, 500),
          p_user_agent: String(context.userAgent()).slice(0, 300),
          p_release: "desktop-7778",
          p_tenant: context.tenant() || null,
        };
        Promise.resolve().then(function () { return send(payload); }).catch(function () {});
        return true;
      } catch (e) {
        return false; // reporting never raises errors of its own
      }
    };
  }

  root.NimboraErrors = { createReporter: createReporter };

  if (typeof document === "undefined") return;

  function meta(name) {
    var m = document.querySelector('meta[name="' + name + '"]');
    return m ? m.getAttribute("content") : "";
  }

  var report = function () { return false; };
  if (meta("nimbora-mode") === "remote") {
    report = createReporter(function (payload) {
      return fetch("/erros-cliente", {
        method: "POST",
        credentials: "same-origin",
        headers: { "Content-Type": "application/json", "X-CSRF-Token": meta("csrf-token") },
        body: JSON.stringify(payload),
      });
    }, {
      url: function () { return location.href; },
      userAgent: function () { return navigator.userAgent; },
      tenant: function () { return meta("nimbora-tenant"); },
    });
    window.addEventListener("error", function (e) {
      if (e.target && e.target !== window) return; // resource failures are handled below
      report(e.error || e.message);
    });
    window.addEventListener("unhandledrejection", function (e) { report(e.reason, "Promessa rejeitada"); });
  }
  root.NimboraErrors.report = function (v, label) { return report(v, label); };

  // A script or stylesheet of the page failed to load (a new version replaced it): reload at
  // most once every 30 s, otherwise say so.
  window.addEventListener("error", function (e) {
    var t = e.target;
    if (!t || !(t.tagName === "SCRIPT" || (t.tagName === "LINK" && t.rel === "stylesheet"))) return;
    var now = Date.now();
    var last = 0;
    try { last = Number(sessionStorage.getItem("nimbora.reloaded-at")) || 0; } catch (err) { /* storage off */ }
    if (now - last >= 30000) {
      try { sessionStorage.setItem("nimbora.reloaded-at", String(now)); } catch (err) { /* storage off */ }
      location.reload();
      return;
    }
    report(new Error("Falha ao carregar " + (t.src || t.href)), "Página");
    var main = document.getElementById("conteudo") || document.body;
    main.innerHTML = "";
    var box = document.createElement("div");
    box.className = "empty-state";
    box.setAttribute("role", "alert");
    box.innerHTML = '<h1></h1><p></p><div class="actions"><button type="button" class="btn btn--primary">Recarregar</button><a class="btn" href="/">Ir para o início</a></div>';
    box.querySelector("h1").textContent = "Há uma versão nova do Nimbora+";
    box.querySelector("p").textContent = "Recarregue a página para continuar.";
    box.querySelector("button").addEventListener("click", function () { location.reload(); });
    main.appendChild(box);
  }, true);
})(typeof window !== "undefined" ? window : globalThis);
