// ---- Accounting: dialogs opened by the address, one side per line of a manual entry ----
(function () {
  "use strict";
  if (window.NimboraAccounting) return;
  window.NimboraAccounting = true;

  // What opens a dialog in the address: ?novo=1 (entry), ?nova=1 (account), ?eliminar=<id>,
  // ?confirmar=1 (closing). Closing the dialog drops it, so a reload does not reopen it.
  var OPENERS = ["novo", "nova", "eliminar", "confirmar"];

  function start(root) {
    var scope = root || document;
    var found = Array.prototype.slice.call(scope.querySelectorAll("dialog[data-acc-dialog][data-autoopen]"));
    if (scope.matches && scope.matches("dialog[data-acc-dialog][data-autoopen]")) found.push(scope);
    found.forEach(function (d) {
      d.removeAttribute("data-autoopen");
      if (!d.open) d.showModal();
      var first = d.querySelector("[data-autofocus]");
      if (first) first.focus();
    });
  }

  document.addEventListener("close", function (e) {
    if (!e.target.matches || !e.target.matches("dialog[data-acc-dialog]")) return;
    var url = new URL(window.location.href);
    OPENERS.forEach(function (k) { url.searchParams.delete(k); });
    history.replaceState(history.state, "", url);
  }, true);

  // A figure typed on one side of a line empties the other: a line is a debit or a credit.
  document.addEventListener("input", function (e) {
    var t = e.target;
    if (!t || !t.matches || !t.matches("[data-line-debit], [data-line-credit]")) return;
    if (t.value.trim() === "") return;
    var debit = t.hasAttribute("data-line-debit");
    var n = t.getAttribute(debit ? "data-line-debit" : "data-line-credit");
    var form = t.closest("form");
    var other = form && form.querySelector(debit ? "[data-line-credit='" + n + "']" : "[data-line-debit='" + n + "']");
    if (other && other.value !== "") other.value = "";
  });

  document.addEventListener("DOMContentLoaded", function () { start(); });
  document.addEventListener("htmx:load", function (e) { start(e.target); });
  if (document.readyState !== "loading") start();
})();
