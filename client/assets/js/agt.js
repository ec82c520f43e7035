// AGT workspace and panels, browser-only parts: the queue's selection and the buttons' labels
// that follow it, the AGT-format toggle of the document panel, and the key field's button.
(function () {
  "use strict";
  if (window.NimboraAgt) return;
  window.NimboraAgt = true;

  var PEM = /-----BEGIN (RSA )?PRIVATE KEY-----[\s\S]*-----END (RSA )?PRIVATE KEY-----/;

  function updateLabels(queue) {
    var boxes = queue.querySelectorAll("input[data-agt-select]");
    var n = 0;
    boxes.forEach(function (b) { if (b.checked) n++; });
    var all = queue.querySelector("input[data-agt-select-all]");
    if (all) {
      all.checked = n > 0 && n === boxes.length;
      all.indeterminate = n > 0 && n < boxes.length;
    }
    var panel = queue.closest("#agt-fila-painel") || document;
    panel.querySelectorAll("[data-agt-label-all]").forEach(function (btn) {
      btn.textContent = n ? btn.getAttribute("data-agt-label-some").replace("{n}", n) : btn.getAttribute("data-agt-label-all");
    });
  }

  document.addEventListener("change", function (e) {
    var t = e.target;
    var queue = t.closest && t.closest("[data-agt-queue]");
    if (queue) {
      if (t.hasAttribute("data-agt-select-all")) {
        queue.querySelectorAll("input[data-agt-select]").forEach(function (b) { b.checked = t.checked; });
      }
      updateLabels(queue);
    }
  });

  document.addEventListener("input", function (e) {
    var t = e.target;
    if (!t.hasAttribute || !t.hasAttribute("data-agt-pem")) return;
    var form = t.closest("form");
    var btn = form && form.querySelector("[data-agt-validate]");
    if (btn) btn.disabled = !PEM.test(t.value.trim());
  });

  document.addEventListener("click", function (e) {
    var btn = e.target.closest && e.target.closest("[data-agt-toggle]");
    if (!btn) return;
    var target = document.getElementById(btn.getAttribute("aria-controls"));
    if (!target) return;
    var open = target.hasAttribute("hidden");
    if (open) target.removeAttribute("hidden"); else target.setAttribute("hidden", "");
    var other = btn.getAttribute("data-agt-toggle");
    btn.setAttribute("data-agt-toggle", btn.textContent);
    btn.textContent = other;
    btn.setAttribute("aria-expanded", open ? "true" : "false");
  });
})();
