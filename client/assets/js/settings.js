// Settings screen, browser-only parts: the message after a save, the colour pickers beside their
// text fields, and the logo upload (the browser decodes the image, scales it to at most 480 px
// wide and hands the server a PNG data URL, which the server checks again).
(function () {
  "use strict";
  if (window.NimboraSettings) return;

  var MAX_BYTES = 5242880;
  var MAX_WIDTH = 480;
  var TYPES = ["image/png", "image/jpeg", "image/webp"];

  function toast(message, tone) {
    if (window.Nimbora && window.Nimbora.toast) window.Nimbora.toast(message, tone);
  }

  function flash(root) {
    (root || document).querySelectorAll("[data-flash-toast]").forEach(function (el) {
      toast(el.getAttribute("data-flash-toast"), el.getAttribute("data-tone") || "success");
      el.remove();
      if (window.history && history.replaceState) {
        var url = new URL(window.location.href);
        url.searchParams.delete("guardado");
        history.replaceState(history.state, "", url.pathname + url.search + url.hash);
      }
    });
  }

  // ---------- colours ----------
  var HEX = /^\s*#?([0-9a-fA-F]{6})\s*$/;

  document.addEventListener("input", function (e) {
    var t = e.target;
    if (!t || !t.matches) return;
    if (t.matches("input[type=color][data-color-for]")) {
      var text = document.getElementById(t.getAttribute("data-color-for"));
      if (text) {
        text.value = t.value;
        text.dispatchEvent(new Event("input", { bubbles: true }));
      }
      return;
    }
    var picker = t.id ? document.querySelector('input[type=color][data-color-for="' + t.id + '"]') : null;
    if (picker) {
      var m = HEX.exec(t.value);
      picker.value = m ? "#" + m[1].toLowerCase() : "#000000";
    }
  });

  // ---------- logo ----------
  function busy(zone, on) {
    var b = zone.querySelector("[data-logo-busy]");
    if (b) b.hidden = !on;
    zone.setAttribute("aria-busy", on ? "true" : "false");
  }

  function decode(file) {
    if (window.createImageBitmap) return createImageBitmap(file);
    return new Promise(function (resolve, reject) {
      var url = URL.createObjectURL(file);
      var img = new Image();
      img.onload = function () { resolve(img); };
      img.onerror = function () { reject(new Error("decode")); };
      img.src = url;
    });
  }

  function toPng(image) {
    var w = image.width, h = image.height;
    if (w > MAX_WIDTH) {
      h = Math.max(1, Math.round(h * MAX_WIDTH / w));
      w = MAX_WIDTH;
    }
    var canvas = document.createElement("canvas");
    canvas.width = w;
    canvas.height = h;
    canvas.getContext("2d").drawImage(image, 0, 0, w, h);
    return canvas.toDataURL("image/png");
  }

  function upload(zone, file) {
    if (!file) return;
    if (TYPES.indexOf(file.type) === -1) { toast("Use uma imagem PNG, JPEG ou WebP.", "danger"); return; }
    if (file.size > MAX_BYTES) { toast("A imagem deve ter menos de 5 MB.", "danger"); return; }
    busy(zone, true);
    decode(file).then(function (image) {
      var dataUrl;
      try { dataUrl = toPng(image); } catch (e) { throw new Error("draw"); }
      return window.htmx.ajax("POST", "/definicoes/logotipo/carregar", {
        values: { secao: "logotipo", logoUrl: dataUrl },
        swap: "none",
        source: zone,
      });
    }, function () {
      throw new Error("decode");
    }).catch(function (e) {
      toast(e && e.message === "decode" ? "Não foi possível ler a imagem." : "Falhou o carregamento.", "danger");
    }).then(function () { busy(zone, false); });
  }

  document.addEventListener("click", function (e) {
    var zone = e.target && e.target.closest ? e.target.closest("[data-logo-drop]") : null;
    if (!zone || e.target.matches("input[type=file]")) return;
    var input = zone.querySelector("[data-logo-file]");
    if (input) input.click();
  });

  document.addEventListener("keydown", function (e) {
    var zone = e.target && e.target.matches && e.target.matches("[data-logo-drop]") ? e.target : null;
    if (!zone || (e.key !== "Enter" && e.key !== " ")) return;
    e.preventDefault();
    var input = zone.querySelector("[data-logo-file]");
    if (input) input.click();
  });

  document.addEventListener("change", function (e) {
    var t = e.target;
    if (!t || !t.matches || !t.matches("[data-logo-file]")) return;
    e.stopPropagation(); // not a field of the draft
    upload(t.closest("[data-logo-drop]"), t.files && t.files[0]);
    t.value = "";
  }, true);

  ["dragenter", "dragover"].forEach(function (name) {
    document.addEventListener(name, function (e) {
      var zone = e.target && e.target.closest ? e.target.closest("[data-logo-drop]") : null;
      if (!zone) return;
      e.preventDefault();
      zone.classList.add("dropzone--over");
    });
  });
  document.addEventListener("dragleave", function (e) {
    var zone = e.target && e.target.closest ? e.target.closest("[data-logo-drop]") : null;
    if (zone && !zone.contains(e.relatedTarget)) zone.classList.remove("dropzone--over");
  });
  document.addEventListener("drop", function (e) {
    var zone = e.target && e.target.closest ? e.target.closest("[data-logo-drop]") : null;
    if (!zone) return;
    e.preventDefault();
    zone.classList.remove("dropzone--over");
    var files = e.dataTransfer && e.dataTransfer.files;
    if (files && files.length) upload(zone, files[0]);
  });

  // An address that does not load says so.
  document.addEventListener("error", function (e) {
    var t = e.target;
    if (!t || !t.matches || !t.matches("img[data-logo-image]")) return;
    var box = t.closest("#logo-previa");
    var msg = box && box.querySelector("[data-logo-error]");
    if (msg) msg.hidden = false;
    t.hidden = true;
  }, true);

  // ---------- users ----------
  // The invite button waits for a name of two characters or more and an e-mail of the form
  // text@text.text; the server checks both again.
  var EMAIL = /^\S+@\S+\.\S+$/;
  document.addEventListener("input", function (e) {
    var form = e.target && e.target.closest ? e.target.closest("[data-invite-form]") : null;
    if (!form) return;
    var name = form.querySelector("[name=name]");
    var email = form.querySelector("[name=email]");
    var submit = form.querySelector("[data-invite-submit]");
    if (submit) submit.disabled = !(name.value.trim().length > 1 && EMAIL.test(email.value.trim()));
  });

  document.addEventListener("focusin", function (e) {
    var t = e.target;
    if (t && t.matches && t.matches("input[data-select-on-focus]")) t.select();
  });

  function openDialogs(root) {
    var scope = root || document;
    scope.querySelectorAll("dialog[data-users-dialog][data-autoopen]").forEach(function (d) {
      d.removeAttribute("data-autoopen");
      if (!d.open) d.showModal();
      var link = d.querySelector("[data-select-on-focus]");
      if (link) link.focus();
    });
  }

  document.addEventListener("DOMContentLoaded", function () { flash(); });
  document.addEventListener("htmx:load", function (e) { openDialogs(e.target); });
  document.addEventListener("htmx:load", function (e) { flash(e.target); });
  if (document.readyState !== "loading") flash();

  window.NimboraSettings = { upload: upload };
})();
