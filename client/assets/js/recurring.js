// The recurrence dialog, browser-only parts: opening it when it arrives, the e-mail field that
// shows while automatic issue and sending are both on, and the primary button that waits for a
// valid form (the server checks the same again). Also the delete confirmation of the list.
(function () {
  "use strict";
  if (window.NimboraRecurring) return;
  window.NimboraRecurring = true;

  // Some characters, "@", some characters, a dot, some characters; no spaces, one "@".
  var EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

  function refresh(form) {
    var el = form.elements;
    var auto = el.emitir, send = el.enviar, to = el.email_para, next = el.proxima, end = el.fim;
    send.disabled = !auto.checked;
    if (!auto.checked) send.checked = false;
    var emailing = auto.checked && send.checked;
    var row = form.querySelector("[data-recurring-email]");
    if (row) row.hidden = !emailing;
    var min = next.getAttribute("min");
    var ok = el.nome.value.trim() !== "" && next.value !== "" && (!min || next.value >= min) &&
      (end.value === "" || end.value >= next.value) && (!emailing || EMAIL.test(to.value.trim()));
    var submit = form.querySelector("[data-recurring-submit]");
    if (submit) submit.disabled = !ok;
  }

  function onEdit(e) {
    var form = e.target && e.target.closest ? e.target.closest("form[data-recurring-form]") : null;
    if (!form) return;
    if (e.target.name === "enviar" && e.target.checked && form.elements.email_para.value.trim() === "") {
      form.elements.email_para.value = form.getAttribute("data-customer-email") || "";
    }
    refresh(form);
  }
  document.addEventListener("input", onEdit);
  document.addEventListener("change", onEdit);

  document.addEventListener("htmx:afterSwap", function (e) {
    var target = e.detail && e.detail.target;
    if (!target || target.id !== "recorrente-lugar") return;
    var dialog = target.querySelector("dialog[data-recurring-dialog]");
    if (!dialog) return;
    var menu = document.querySelector("details.menu[open]");
    if (menu) menu.removeAttribute("open");
    refresh(dialog.querySelector("form[data-recurring-form]"));
    if (!dialog.open) dialog.showModal();
  });

  document.addEventListener("click", function (e) {
    var opener = e.target && e.target.closest ? e.target.closest("[data-recurring-open]") : null;
    if (!opener) return;
    var dialog = document.getElementById(opener.getAttribute("data-recurring-open"));
    if (dialog && !dialog.open) dialog.showModal();
  });
})();
