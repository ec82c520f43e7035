// Documents, browser-only parts: the portal series code is typed in capitals, and "Registar série"
// is enabled only while the code is not blank (the server checks the code again).
(function () {
  "use strict";
  if (window.NimboraDocuments) return;
  window.NimboraDocuments = true;

  document.addEventListener("input", function (e) {
    var t = e.target;
    if (!t || !t.matches || !t.matches("[data-series-code]")) return;
    var start = t.selectionStart, end = t.selectionEnd;
    var upper = t.value.toUpperCase();
    if (upper !== t.value) {
      t.value = upper;
      if (start !== null) t.setSelectionRange(start, end);
    }
    var form = t.closest("form");
    var submit = form && form.querySelector("[data-series-submit]");
    if (submit) submit.disabled = t.value.trim() === "";
  });
})();
