// Session control in the browser: the marks shared by every tab of this browser (local storage),
// the one-second ticker with the warning dialog, recording activity (at most every 5 s, sent to
// the server, which checks the limits on every request) and ending the session in every tab at
// once with its reason. The settings come from #sessao, which only signed-in layout pages carry.
(function () {
  "use strict";
  if (window.NimboraSession) return;

  var START = "nimbora.session.start";
  var ACTIVITY = "nimbora.session.activity";
  var ENDED = "nimbora.session.ended";
  var THROTTLE_MS = 5000;
  var REPORT_MS = 120000;
  var WARN_S = 60;

  var ended = false;     // the session is ending in this tab
  var finished = false;  // and the tab is leaving
  var lastReport = 0;
  var mountedFor = null;

  function read(key) {
    try {
      var v = Number(localStorage.getItem(key));
      return isFinite(v) && v > 0 ? v : 0;
    } catch (e) { return 0; }
  }
  function write(key, value) {
    try { localStorage.setItem(key, String(value)); } catch (e) { /* ignored */ }
  }
  function remove(key) {
    try { localStorage.removeItem(key); } catch (e) { /* ignored */ }
  }

  function config() {
    var el = document.getElementById("sessao");
    if (!el) return null;
    return {
      el: el,
      idleMs: Number(el.getAttribute("data-idle-ms")) || 1800000,
      maxMs: Number(el.getAttribute("data-max-ms")) || 43200000,
    };
  }

  function csrf() {
    var m = document.querySelector('meta[name="csrf-token"]');
    return m ? m.getAttribute("content") : "";
  }

  function post(url, fields) {
    return fetch(url, {
      method: "POST",
      credentials: "same-origin",
      headers: { "X-CSRF-Token": csrf(), "Content-Type": "application/x-www-form-urlencoded", "HX-Request": "true" },
      body: new URLSearchParams(fields || {}),
    });
  }

  // Activity reaches the server with the backend report every two minutes; a session the server
  // already ended answers with where to go.
  function report(force) {
    var now = Date.now();
    var withReport = force || now - lastReport > REPORT_MS;
    if (withReport) lastReport = now;
    post("/sessao/atividade", { relatorio: withReport ? "1" : "0" }).then(function (r) {
      var to = r.headers.get("HX-Redirect");
      if (to) { finish(null, to); return null; }
      return r.ok ? r.json() : null;
    }).then(function (answer) {
      if (!answer) return;
      var cfg = config();
      if (cfg) {
        cfg.el.setAttribute("data-idle-ms", String(answer.idleMs));
        cfg.el.setAttribute("data-max-ms", String(answer.maxMs));
      }
      if (answer.expired) end("expirou", true);
    }).catch(function () { /* the last policy stays */ });
  }

  function finish(reason, to) {
    if (finished) return;
    finished = true;
    ended = true;
    remove(START);
    remove(ACTIVITY);
    window.location.replace(to || ("/login" + (reason ? "?motivo=" + encodeURIComponent(reason) : "")));
  }

  // Ends the session once: tells the other tabs (unless they told us), signs out, goes to the
  // sign-in page with the reason.
  function end(reason, tell) {
    if (ended) return;
    ended = true;
    if (tell) write(ENDED, reason + ":" + Date.now());
    var done = function () { finish(reason); };
    post("/sessao/terminar", { motivo: reason }).then(done, done);
    setTimeout(done, 1500);
  }

  function dialog() { return document.getElementById("sessao-aviso"); }

  function showWarning(seconds) {
    var d = dialog();
    if (!d) return;
    var count = d.querySelector("[data-session-count]");
    if (count) count.textContent = "Termina dentro de " + seconds + " segundo" + (seconds === 1 ? "" : "s") + ".";
    if (!d.open) d.showModal();
  }

  function hideWarning() {
    var d = dialog();
    if (d && d.open) d.close();
  }

  function continueSession() {
    write(ACTIVITY, Date.now());
    hideWarning();
    report(true);
  }

  // A page of a signed-in user: the server's marks become this browser's.
  function mount() {
    var cfg = config();
    if (!cfg) { mountedFor = null; return; }
    var user = cfg.el.getAttribute("data-user");
    var offset = Number(cfg.el.getAttribute("data-now")) - Date.now();
    var start = Number(cfg.el.getAttribute("data-start")) - offset;
    var activity = Number(cfg.el.getAttribute("data-activity")) - offset;
    if (start > 0) write(START, Math.round(start));
    if (activity > read(ACTIVITY)) write(ACTIVITY, Math.round(activity));
    if (mountedFor !== user) {
      mountedFor = user;
      lastReport = Date.now();
    }
  }

  function tick() {
    var cfg = config();
    if (!cfg || ended) return;
    var now = Date.now();
    var start = read(START) || now;
    if (now - start >= cfg.maxMs) { end("expirou", true); return; }
    var activity = read(ACTIVITY);
    var remaining = Math.ceil((cfg.idleMs - (activity ? now - activity : 0)) / 1000);
    if (remaining <= 0) { hideWarning(); end("inatividade", true); return; }
    if (remaining <= WARN_S) showWarning(remaining); else hideWarning();
  }

  function activity() {
    if (!config() || ended) return;
    var now = Date.now();
    if (now - read(ACTIVITY) < THROTTLE_MS) return;
    write(ACTIVITY, now);
    post("/sessao/atividade", { relatorio: now - lastReport > REPORT_MS ? "1" : "0" }).catch(function () {});
    if (now - lastReport > REPORT_MS) lastReport = now;
  }

  ["pointerdown", "pointermove", "keydown", "wheel", "scroll", "touchstart"].forEach(function (name) {
    window.addEventListener(name, activity, { passive: true, capture: true });
  });

  window.addEventListener("storage", function (e) {
    if (!config() || ended) return;
    if (e.key === ENDED && e.newValue) {
      end(e.newValue.split(":")[0], false);
    } else if (e.key === START && e.newValue === null) {
      // Signed out in another tab.
      finish(null);
    }
  });

  document.addEventListener("click", function (e) {
    var t = e.target;
    if (!t || !t.closest) return;
    if (t.closest("[data-session-continue]")) { continueSession(); return; }
    if (t.closest("[data-session-end]")) { hideWarning(); end("inatividade", true); }
  });

  document.addEventListener("cancel", function (e) {
    // Closing the warning with Escape also continues.
    if (e.target && e.target.id === "sessao-aviso" && !ended) continueSession();
  }, true);

  // Signing out here signs out every tab; "todos" also tells them why.
  document.addEventListener("submit", function (e) {
    var form = e.target;
    if (form && form.getAttribute && form.getAttribute("action") === "/sair") {
      ended = true;
      remove(START);
      remove(ACTIVITY);
    }
  }, true);
  document.addEventListener("sessao-terminada", function (e) {
    var reason = e.detail && e.detail.motivo;
    if (reason) write(ENDED, reason + ":" + Date.now());
    ended = true;
    remove(START);
    remove(ACTIVITY);
  });

  document.addEventListener("DOMContentLoaded", mount);
  document.addEventListener("htmx:load", function (e) {
    if (e.target === document.body || (e.target && e.target.querySelector && e.target.querySelector("#sessao"))) mount();
  });
  if (document.readyState !== "loading") mount();
  setInterval(tick, 1000);

  window.NimboraSession = { end: end, tick: tick };
})();
