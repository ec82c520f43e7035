// The send dialog of the document page, browser-only parts: opening it when it arrives, its
// tabs, the primary button that waits for a recipient, the WhatsApp window opened inside the
// click (so no pop-up blocker stops it) and sent on once the server has the link, copying the
// link, and the history panel reloaded after a send.
(function () {
  "use strict";
  if (window.NimboraSend) return;
  window.NimboraSend = true;

  var pending = null; // the window opened in the click, until the server answers

  function isDesktop() {
    return !!(window.NimboraLinks && window.NimboraLinks.isDesktop());
  }

  function toast(message, tone) {
    if (window.Nimbora && window.Nimbora.toast) window.Nimbora.toast(message, tone);
  }

  document.addEventListener("htmx:afterSwap", function (e) {
    var target = e.detail && e.detail.target;
    if (!target || target.id !== "enviar-lugar") return;
    var dialog = target.querySelector("dialog[data-send-dialog]");
    if (dialog && !dialog.open) dialog.showModal();
  });

  function selectTab(tab) {
    var list = tab.closest("[role=tablist]");
    if (!list) return;
    list.querySelectorAll("[role=tab]").forEach(function (t) {
      var on = t === tab;
      t.setAttribute("aria-selected", on ? "true" : "false");
      t.tabIndex = on ? 0 : -1;
      var panel = document.getElementById(t.getAttribute("aria-controls"));
      if (panel) panel.hidden = !on;
    });
  }

  function copyLink(button) {
    var field = document.querySelector(button.getAttribute("data-copy-link"));
    function fail() { toast("Não foi possível copiar. Selecione o link e copie à mão.", "danger"); }
    if (!field || !navigator.clipboard || !navigator.clipboard.writeText) { fail(); return; }
    navigator.clipboard.writeText(field.value).then(function () { toast("Link copiado.", "success"); }, fail);
  }

  document.addEventListener("click", function (e) {
    var t = e.target;
    if (!t || !t.closest) return;
    var tab = t.closest("[data-send-tab]");
    if (tab) { selectTab(tab); return; }
    var copy = t.closest("[data-copy-link]");
    if (copy) { copyLink(copy); return; }
    var submit = t.closest('form[data-send-form="whatsapp"] [data-send-submit]');
    if (submit && !submit.disabled && !isDesktop()) {
      if (pending && !pending.closed) pending.close();
      pending = window.open("", "_blank");
    }
  });

  document.addEventListener("keydown", function (e) {
    var tab = e.target && e.target.closest ? e.target.closest("[data-send-tab]") : null;
    if (!tab || (e.key !== "ArrowRight" && e.key !== "ArrowLeft")) return;
    var tabs = Array.prototype.slice.call(tab.parentElement.querySelectorAll("[data-send-tab]"));
    var next = tabs[(tabs.indexOf(tab) + (e.key === "ArrowRight" ? 1 : tabs.length - 1)) % tabs.length];
    e.preventDefault();
    selectTab(next);
    next.focus();
  });

  document.addEventListener("input", function (e) {
    var t = e.target;
    if (!t || !t.matches || !t.matches("[data-send-recipient]")) return;
    var button = t.form && t.form.querySelector("[data-send-submit]");
    if (button) button.disabled = t.value.trim() === "";
  });

  document.addEventListener("focusin", function (e) {
    var t = e.target;
    if (t && t.matches && t.matches("[data-select-on-focus]")) t.select();
  });

  // A refused WhatsApp send closes the window opened for it; the refusal is shown as a toast.
  document.addEventListener("htmx:afterRequest", function (e) {
    var elt = e.detail && e.detail.elt;
    if (!elt || !elt.matches || !elt.matches('form[data-send-form="whatsapp"]') || e.detail.successful) return;
    if (pending && !pending.closed) pending.close();
    pending = null;
  });

  document.addEventListener("sendWhatsapp", function (e) {
    var url = e.detail && e.detail.url;
    if (!url) return;
    if (isDesktop()) {
      window.NimboraLinks.openExternal(url);
    } else if (pending && !pending.closed) {
      try { pending.opener = null; } catch (x) { /* already cut */ }
      pending.location.href = url;
    } else {
      window.open(url, "_blank", "noopener");
    }
    pending = null;
    var dialog = document.getElementById("dialogo-enviar");
    if (dialog && dialog.open) dialog.close();
  });

  document.addEventListener("documentHistoryChanged", function (e) {
    var url = e.detail && e.detail.url;
    if (url && window.htmx && document.getElementById("historico")) {
      htmx.ajax("GET", url, { target: "#historico", swap: "outerHTML" });
    }
  });
})();
