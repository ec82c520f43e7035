// Account screens, browser-only parts: show/hide the password, enable "Verificar" once six digits
// are typed, fill in a demo account, copy the 2FA key, open confirmation dialogs, and keep the
// focus on the sign-up step the server shows.
(function () {
  "use strict";
  if (window.NimboraAuth) return;

  function toast(message, tone) {
    if (window.Nimbora && window.Nimbora.toast) window.Nimbora.toast(message, tone);
  }

  function copyText(text) {
    if (navigator.clipboard && window.isSecureContext) return navigator.clipboard.writeText(text);
    return new Promise(function (resolve, reject) {
      var area = document.createElement("textarea");
      area.value = text;
      area.setAttribute("readonly", "");
      area.style.position = "fixed";
      area.style.opacity = "0";
      document.body.appendChild(area);
      area.select();
      var ok = false;
      try { ok = document.execCommand("copy"); } catch (e) { ok = false; }
      area.remove();
      if (ok) resolve(); else reject(new Error("copy"));
    });
  }

  function swapIcon(button, name) {
    var use = button.querySelector("use");
    if (use) use.setAttribute("href", use.getAttribute("href").replace(/#i-[a-z-]+$/, "#i-" + name));
  }

  document.addEventListener("click", function (e) {
    var t = e.target;
    if (!t || !t.closest) return;

    var toggle = t.closest("[data-password-toggle]");
    if (toggle) {
      var input = document.getElementById(toggle.getAttribute("aria-controls"));
      if (!input) return;
      var show = input.type === "password";
      input.type = show ? "text" : "password";
      var label = show ? "Ocultar palavra-passe" : "Mostrar palavra-passe";
      toggle.setAttribute("aria-label", label);
      toggle.setAttribute("title", label);
      swapIcon(toggle, show ? "eye-off" : "eye");
      return;
    }

    var demo = t.closest("[data-demo-email]");
    if (demo) {
      var email = document.getElementById("email");
      var password = document.getElementById("password");
      if (email) email.value = demo.getAttribute("data-demo-email");
      var details = demo.closest("details");
      if (details) details.removeAttribute("open");
      if (password) password.focus();
      return;
    }

    var copy = t.closest("[data-copy]");
    if (copy) {
      copyText(copy.getAttribute("data-copy")).then(function () {
        toast(copy.getAttribute("data-copied") || "Copiado.", "success");
      }, function () {
        toast(copy.getAttribute("data-copy-failed") || "Não foi possível copiar.", "danger");
      });
      return;
    }

    var opener = t.closest("[data-dialog-open]");
    if (opener) {
      var dialog = document.getElementById(opener.getAttribute("data-dialog-open"));
      if (dialog && !dialog.open) {
        dialog.showModal();
        var first = dialog.querySelector("input, button:not([data-dialog-close])");
        if (first) first.focus();
      }
    }
  });

  document.addEventListener("input", function (e) {
    var t = e.target;
    if (!t || !t.matches || !t.matches("[data-code-input]")) return;
    var form = t.closest("form");
    var submit = form && form.querySelector("[data-code-submit]");
    if (submit) submit.disabled = t.value.replace(/\s/g, "").length !== 6;
  });

  // Sign-up: after the server answers, the focus goes to the first field with a message, else to
  // the first field of the step shown.
  document.addEventListener("htmx:afterSettle", function (e) {
    var form = e.target && e.target.closest ? e.target.closest(".signup") : null;
    if (!form) return;
    var marker = document.getElementById("registo-estado");
    if (!marker) return;
    var step = form.querySelector(".signup__step--" + marker.getAttribute("data-passo"));
    if (!step) return;
    var errored = Array.prototype.find.call(step.querySelectorAll(".field"), function (f) {
      var err = f.querySelector(".error");
      return err && err.textContent.trim() !== "" && f.offsetParent !== null;
    });
    var target = errored ? errored.querySelector("input, select") : step.querySelector("input:not([type=hidden]), select");
    if (target && !step.contains(document.activeElement)) target.focus();
    else if (errored && target) target.focus();
  });

  window.NimboraAuth = { copyText: copyText };
})();
