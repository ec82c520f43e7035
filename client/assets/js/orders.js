// The side panels of deliverers and delivery services: opened when they arrive, "Guardar"
// waiting for a name long enough (the server checks it again), and the delete confirmation.
(function () {
  "use strict";
  if (window.NimboraOrders) return;
  window.NimboraOrders = true;

  function refresh(form) {
    var min = Number(form.getAttribute("data-min-name") || "1");
    var name = form.elements.name ? form.elements.name.value.trim() : "";
    var fee = form.elements.fee;
    if (fee && fee.value !== "" && Number(fee.value) < 0) fee.value = "0";
    var submit = form.querySelector("[data-ops-submit]");
    if (submit) submit.disabled = Array.from(name).length < min;
  }

  function onEdit(e) {
    var form = e.target && e.target.closest ? e.target.closest("form[data-ops-form]") : null;
    if (form) refresh(form);
  }
  document.addEventListener("input", onEdit);
  document.addEventListener("change", onEdit);

  document.addEventListener("htmx:afterSwap", function (e) {
    var target = e.detail && e.detail.target;
    if (!target || !target.querySelector) return;
    var sheet = target.querySelector("dialog[data-ops-sheet]");
    if (!sheet) return;
    refresh(sheet.querySelector("form[data-ops-form]"));
    if (!sheet.open) sheet.showModal();
    var first = sheet.querySelector("input[name=name]");
    if (first) first.focus();
  });

  document.addEventListener("click", function (e) {
    var opener = e.target && e.target.closest ? e.target.closest("[data-ops-open]") : null;
    if (!opener) return;
    var dialog = document.getElementById(opener.getAttribute("data-ops-open"));
    if (dialog && !dialog.open) dialog.showModal();
  });
})();
