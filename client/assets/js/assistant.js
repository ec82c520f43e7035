// The assistant panel: the conversation lives in this page (kept while the panel is closed and
// reopened, gone on reload), questions go to /assistente/perguntar with the conversation so far,
// and a proposal is handed to the editor through session storage ("nimbora.ia.rascunho").
(function () {
  "use strict";
  if (window.nimboraAssistant) return;
  var KEY = "nimbora.ia.rascunho";
  var messages = []; // {role, content, actions?, error?}
  var busy = false;
  var usable = false;

  function panel() { return document.getElementById("assistente"); }
  function q(sel) { var p = panel(); return p && p.querySelector(sel); }
  function csrf() {
    var m = document.querySelector('meta[name="csrf-token"]');
    return m ? m.getAttribute("content") : "";
  }

  function setUsable(on) {
    usable = on;
    var field = q("textarea");
    var send = q('[data-assistant-form] button[type="submit"]');
    if (field) field.disabled = !on;
    if (send) send.disabled = !on || busy;
  }

  function render() {
    var log = q("[data-assistant-log]");
    if (!log) return;
    log.textContent = "";
    var examples = q("[data-assistant-examples]");
    if (examples) examples.hidden = messages.length > 0 || !usable;
    messages.forEach(function (m) {
      var box = document.createElement("div");
      box.className = "assist__msg assist__msg--" + m.role + (m.error ? " assist__msg--error" : "");
      var who = document.createElement("span");
      who.className = "sr-only";
      who.textContent = m.role === "user" ? "Você: " : "Assistente: ";
      box.appendChild(who);
      var text = document.createElement("div");
      text.className = "assist__text";
      text.textContent = m.content;
      box.appendChild(text);
      (m.actions || []).forEach(function (a) {
        var card = document.createElement("div");
        card.className = "assist__proposal";
        var label = document.createElement("strong");
        label.textContent = a.label;
        var open = document.createElement("button");
        open.type = "button";
        open.className = "btn btn--primary btn--sm";
        open.textContent = "Abrir no editor";
        open.addEventListener("click", function () { openInEditor(a); });
        var note = document.createElement("p");
        note.className = "muted small";
        note.textContent = "Revê tudo antes de emitir.";
        card.appendChild(label);
        card.appendChild(open);
        card.appendChild(note);
        box.appendChild(card);
      });
      log.appendChild(box);
    });
    log.scrollTop = log.scrollHeight;
  }

  function loadStatus() {
    setUsable(false);
    return fetch("/assistente/estado", { headers: { Accept: "application/json" }, credentials: "same-origin" })
      .then(function (r) { return r.json(); })
      .then(function (s) {
        var notice = q("[data-assistant-notice]");
        if (notice) {
          notice.textContent = s.notice || "";
          notice.hidden = !s.notice;
        }
        var quota = q("[data-assistant-quota]");
        if (quota) quota.textContent = s.usable ? s.quota : "";
        setUsable(!!s.usable);
        render();
      })
      .catch(function () { setUsable(false); });
  }

  function ask(text) {
    text = (text || "").trim();
    if (!text || busy || !usable) return;
    messages.push({ role: "user", content: text });
    var field = q("textarea");
    if (field) field.value = "";
    busy = true;
    setUsable(usable);
    var waiting = q("[data-assistant-waiting]");
    if (waiting) waiting.hidden = false;
    render();
    // Failed answers stay on screen but are not sent back as history.
    var history = messages.filter(function (m) { return !m.error; }).map(function (m) {
      return { role: m.role, content: m.content };
    });
    fetch("/assistente/perguntar", {
      method: "POST",
      credentials: "same-origin",
      headers: { "Content-Type": "application/json", "X-CSRF-Token": csrf(), Accept: "application/json" },
      body: JSON.stringify({ messages: history }),
    })
      .then(function (r) { return r.json(); })
      .then(function (a) {
        if (a.error) messages.push({ role: "assistant", content: a.error.message, error: true });
        else messages.push({ role: "assistant", content: a.answer, actions: a.actions || [] });
      })
      .catch(function () {
        messages.push({ role: "assistant", content: "O assistente não respondeu. Tente de novo.", error: true });
      })
      .then(function () {
        busy = false;
        if (waiting) waiting.hidden = true;
        render();
        return loadStatus();
      });
  }

  function openInEditor(a) {
    try { sessionStorage.setItem(KEY, JSON.stringify(a)); } catch (e) { /* private mode: the editor opens empty */ }
    var p = panel();
    if (p && p.open) p.close();
    window.location.assign("/documentos/novo?tipo=" + encodeURIComponent(a.docType) + "&ia=1");
  }

  // The editor side of the hand-off: the customer comes through the editor's own address, then
  // each line through the editor's suggestion mechanism; the entry is used once.
  function consumeDraft() {
    var params = new URLSearchParams(window.location.search);
    if (window.location.pathname !== "/documentos/novo" || params.get("ia") !== "1") return;
    var raw = null;
    try { raw = sessionStorage.getItem(KEY); } catch (e) { return; }
    if (!raw) return;
    var draft;
    try { draft = JSON.parse(raw); } catch (e) { sessionStorage.removeItem(KEY); return; }
    if (draft.customerId && params.get("cliente") !== draft.customerId) {
      params.set("cliente", draft.customerId);
      window.location.replace("/documentos/novo?" + params.toString());
      return;
    }
    sessionStorage.removeItem(KEY);
    var editor = document.getElementById("editor");
    if (!editor) return;
    (draft.lines || []).forEach(function (l) {
      var b = document.createElement("button");
      b.type = "button";
      b.hidden = true;
      b.setAttribute("data-suggest", JSON.stringify({
        itemId: l.itemId || "", code: l.code || "", kind: l.kind || "product", description: l.description,
        unit: l.unit || "Un", unitPrice: l.unitPrice, quantity: l.quantity, taxRate: l.taxRate,
        exemptionCode: l.exemptionCode || "", extraTaxes: l.extraTaxes || [],
      }));
      editor.appendChild(b);
      b.click();
      b.remove();
    });
  }

  document.addEventListener("click", function (e) {
    var t = e.target;
    if (!(t instanceof Element)) return;
    if (t.closest("[data-assistant]")) {
      var p = panel();
      if (!p) return;
      if (!p.open) p.showModal();
      render();
      loadStatus();
      return;
    }
    var ex = t.closest("[data-assistant-example]");
    if (ex) ask(ex.textContent);
  });

  document.addEventListener("submit", function (e) {
    var f = e.target;
    if (!(f instanceof Element) || !f.matches("[data-assistant-form]")) return;
    e.preventDefault();
    var field = q("textarea");
    ask(field ? field.value : "");
  });

  // Enter sends; Shift+Enter is a new line.
  document.addEventListener("keydown", function (e) {
    var t = e.target;
    if (!(t instanceof Element) || t.id !== "assistente-pergunta") return;
    if (e.key === "Enter" && !e.shiftKey && !e.isComposing) {
      e.preventDefault();
      ask(t.value);
    }
  });

  // The settings section: "Ligar o assistente" only once the consent box is ticked.
  document.addEventListener("change", function (e) {
    var t = e.target;
    if (!(t instanceof Element) || !t.matches("[data-assistant-consent]")) return;
    var form = t.closest("form");
    var b = form && form.querySelector("[data-assistant-enable]");
    if (b) b.disabled = !t.checked;
  });

  // A boosted navigation replaces the panel: the conversation is drawn again when it reopens.
  document.addEventListener("htmx:afterSettle", consumeDraft);
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", consumeDraft);
  else consumeDraft();
  window.nimboraAssistant = true;
})();
