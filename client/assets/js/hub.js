// Document page, receipts and the document hub, browser-only parts: today's date in the user's
// calendar for the period presets, the custom-range fields, the selection count, the receipt
// amounts enabled with their checkbox, the void dialog's button, printing, and toasts after a
// redirect.
(function () {
  "use strict";
  if (window.NimboraHub) return;

  function csrf() {
    var m = document.querySelector('meta[name="csrf-token"]');
    return m ? m.getAttribute("content") : "";
  }

  function toast(message, tone) {
    if (window.Nimbora && window.Nimbora.toast) window.Nimbora.toast(message, tone);
  }

  function localToday() {
    var d = new Date();
    var m = String(d.getMonth() + 1).padStart(2, "0");
    var day = String(d.getDate()).padStart(2, "0");
    return d.getFullYear() + "-" + m + "-" + day;
  }

  function refresh(root) {
    root = root || document;
    root.querySelectorAll("input[data-local-today]").forEach(function (i) { i.value = localToday(); });
    root.querySelectorAll("[data-hub-toast]").forEach(function (el) {
      toast(el.getAttribute("data-hub-toast"), el.getAttribute("data-tone") || "success");
      el.remove();
      var url = new URL(window.location.href);
      if (url.searchParams.has("aviso")) {
        url.searchParams.delete("aviso");
        history.replaceState(history.state, "", url.pathname + url.search + url.hash);
      }
    });
    updateSelection();
  }

  // ---------- hub ----------
  function updateSelection() {
    var form = document.getElementById("documentos-selecao");
    if (!form) return;
    var n = form.querySelectorAll('input[name="selecionados"]:checked').length;
    form.querySelectorAll("[data-bulk]").forEach(function (b) { b.disabled = n === 0; });
    var count = form.querySelector("[data-selection-count]");
    if (count) count.textContent = n === 0 ? "Nenhum documento selecionado" : n + " selecionado(s)";
  }

  document.addEventListener("change", function (e) {
    var t = e.target;
    if (!t || !t.closest) return;
    if (t.name === "periodo" && t.closest("#documentos-filtros")) {
      var range = document.querySelector("[data-custom-range]");
      if (range) range.hidden = t.value !== "custom";
    }
    if (t.closest("#documentos-selecao")) updateSelection();
  });

  // ---------- receipt page: an amount counts only while its document is included ----------
  // Capture phase: the amount must be enabled before htmx reads the form for the summary.
  document.addEventListener("change", function (e) {
    var t = e.target;
    if (!t || !t.matches || !t.matches("[data-receipt-include]")) return;
    var amount = document.querySelector('[data-receipt-amount="' + t.value + '"]');
    if (amount) {
      amount.disabled = !t.checked;
      if (t.checked && !amount.value) amount.value = amount.getAttribute("data-max");
    }
  }, true);

  document.addEventListener("htmx:afterSwap", function () {
    var summary = document.getElementById("recibo-resumo");
    var submit = document.getElementById("recibo-emitir");
    if (summary && submit) submit.disabled = summary.getAttribute("data-valid") !== "1";
  });

  // ---------- void dialog ----------
  function checkVoid(form) {
    var reason = form.querySelector("[data-void-reason]");
    var party = form.querySelector("[data-void-party]");
    var submit = form.querySelector("[data-void-submit]");
    if (!submit) return;
    var ok = reason && reason.value.trim().length >= 5 && (!party || party.checked);
    submit.disabled = !ok;
  }

  document.addEventListener("input", function (e) {
    var form = e.target && e.target.closest ? e.target.closest("[data-void-form]") : null;
    if (form) checkVoid(form);
  });
  document.addEventListener("change", function (e) {
    var form = e.target && e.target.closest ? e.target.closest("[data-void-form]") : null;
    if (form) checkVoid(form);
  });

  // Dialogs of the document page open through [data-dialog-open]; the void reason starts empty
  // each time. Capture phase: before the opener focuses the first field.
  document.addEventListener("click", function (e) {
    var t = e.target;
    if (!t || !t.closest) return;
    var opener = t.closest('[data-dialog-open="dialogo-anular"]');
    if (opener) {
      var form = document.querySelector("#dialogo-anular [data-void-form]");
      if (form) {
        form.reset();
        checkVoid(form);
      }
      var menu = opener.closest("details.menu");
      if (menu) menu.removeAttribute("open");
    }
  }, true);

  // ---------- printing ----------
  document.addEventListener("click", function (e) {
    var t = e.target;
    if (!t || !t.closest) return;
    var button = t.closest("[data-print]");
    if (!button) return;
    e.preventDefault();
    window.print();
    var url = button.getAttribute("data-printed-url");
    if (!url) return;
    fetch(url, { method: "POST", headers: { "X-CSRF-Token": csrf(), "HX-Request": "true" }, credentials: "same-origin" })
      .then(function () {
        if (window.htmx && document.getElementById("historico")) {
          htmx.ajax("GET", url.replace(/\/impresso$/, "/historico"), { target: "#historico", swap: "outerHTML" });
        }
      })
      .catch(function () { /* printing went ahead; the count is not essential */ });
  });

  document.addEventListener("DOMContentLoaded", function () { refresh(document); });
  document.addEventListener("htmx:load", function (e) { refresh(e.target); });

  window.NimboraHub = { localToday: localToday };
})();
