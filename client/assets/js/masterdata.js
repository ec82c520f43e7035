// masterdata screens: what only the browser can do.

// ---- Customers: side panels, tax-number filter and hints, tabs, export selection ----
(function () {
  "use strict";
  if (window.NimboraCustomers) return;
  window.NimboraCustomers = true;

  function toast(message, tone) {
    if (window.Nimbora && window.Nimbora.toast) window.Nimbora.toast(message, tone || "success");
  }

  // The NIF as typed: Angola drops spaces, dots, hyphens and slashes; other countries only spaces.
  function normalizeNif(value, country) {
    var out = country === "AO" ? value.replace(/[\s.\-\/]/g, "") : value.replace(/\s/g, "");
    return out.toUpperCase();
  }
  function nifError(nif, country) {
    if (!nif) return "";
    if (country === "AO") {
      return /^(\d{10}|\d{9}[A-Z]{2}\d{3})$/.test(nif) ? "" : "NIF inválido. Use 10 dígitos ou o formato 000000000AA000.";
    }
    return /^[A-Z0-9][A-Z0-9.\/\-]{1,49}$/.test(nif) ? "" : "Identificação fiscal inválida: letras, números, «.», «/» ou «-» (até 50).";
  }

  function refresh(form, validate) {
    var country = form.querySelector("[data-country]");
    var nif = form.querySelector("[data-nif]");
    if (!country || !nif) return;
    var code = country.value;
    // A supplier's label names both ("NIF ou identificação fiscal") and keeps its own hint.
    var label = form.matches("[data-customer-form]") && form.querySelector("label[for='" + nif.id + "']");
    if (label) label.textContent = code === "AO" ? "NIF" : "Identificação fiscal";
    var hint = form.querySelector("[data-nif-hint]");
    if (hint) hint.textContent = hint.getAttribute(code === "AO" ? "data-hint-ao" : "data-hint-other");
    var auto = form.querySelector("[data-withholds-auto]");
    if (auto) {
      var company = code === "AO" && /^5\d{9}$/.test(nif.value.trim());
      auto.textContent = auto.getAttribute(company ? "data-yes" : "data-no");
    }
    if (validate) {
      var message = nifError(nif.value.trim(), code);
      var error = form.querySelector("[data-nif-error]");
      if (error) error.textContent = message;
      var field = nif.closest(".field");
      if (field) field.classList.toggle("field--error", !!message);
      if (message) nif.setAttribute("aria-invalid", "true"); else nif.removeAttribute("aria-invalid");
    }
  }

  document.addEventListener("input", function (e) {
    var t = e.target;
    if (!t || !t.matches || !t.matches("[data-customer-form] [data-nif], [data-supplier-form] [data-nif]")) return;
    var form = t.closest("form");
    var country = form.querySelector("[data-country]");
    var start = t.selectionStart;
    var before = t.value;
    var after = normalizeNif(before, country ? country.value : "AO");
    if (after !== before) {
      t.value = after;
      if (start !== null) {
        var pos = Math.max(0, start - (before.length - after.length));
        t.setSelectionRange(pos, pos);
      }
    }
    // A refusal already shown (by the server on save, or on leaving the field) follows the
    // typing, so it goes away as soon as the NIF is valid.
    var shown = form.querySelector("[data-nif-error]");
    refresh(form, !!(shown && shown.textContent.trim()));
  });
  document.addEventListener("change", function (e) {
    var t = e.target;
    if (!t || !t.closest) return;
    var form = t.closest("[data-customer-form], [data-supplier-form]");
    if (form && (t.matches("[data-country]") || t.matches("[data-nif]"))) {
      var nif = form.querySelector("[data-nif]");
      if (nif && t.matches("[data-country]")) nif.value = normalizeNif(nif.value, t.value);
      refresh(form, true);
      // The duplicate lookup follows the country as well.
      if (nif && t.matches("[data-country]") && window.htmx) htmx.trigger(nif, "change");
    }
    var table = t.closest("#clientes-exportar");
    if (table) {
      var button = document.querySelector("[data-export-customers]");
      if (button) button.disabled = !table.querySelector("input[name='selecionados']:checked");
    }
  });
  document.addEventListener("submit", function (e) {
    var form = e.target;
    if (!form.matches || !form.matches("[data-export-form]")) return;
    var n = form.querySelectorAll("input[name='selecionados']:checked").length;
    if (!n) { e.preventDefault(); return; }
    toast(n + " cliente(s) exportados.", "success");
  });

  // Tabs of the customer page switch in place; the address keeps the chosen one.
  document.addEventListener("click", function (e) {
    var tab = e.target.closest && e.target.closest("[data-customer-tabs] [data-tab]");
    if (!tab) return;
    e.preventDefault();
    var list = tab.closest("[data-customer-tabs]");
    list.querySelectorAll("[data-tab]").forEach(function (t) {
      var on = t === tab;
      t.setAttribute("aria-selected", on ? "true" : "false");
      var panel = document.getElementById(t.getAttribute("aria-controls"));
      if (panel) panel.hidden = !on;
    });
    var url = new URL(window.location.href);
    url.searchParams.set("separador", tab.getAttribute("data-tab"));
    history.replaceState(history.state, "", url);
  });

  function start(root) {
    (root || document).querySelectorAll("dialog[data-customer-sheet][data-autoopen]").forEach(function (d) {
      d.removeAttribute("data-autoopen");
      if (!d.open) d.showModal();
      var first = d.querySelector("input[name='name']");
      if (first) first.focus();
    });
    (root || document).querySelectorAll("[data-customer-flash]").forEach(function (el) {
      toast(el.getAttribute("data-customer-flash"), "success");
      el.removeAttribute("data-customer-flash");
      var url = new URL(window.location.href);
      url.searchParams.delete("aviso");
      history.replaceState(history.state, "", url);
    });
    (root || document).querySelectorAll("[data-customer-form]").forEach(function (f) { refresh(f, false); });
  }
  // Closing a customer's or a product's panel drops novo=1 / editar= from the address, so a
  // reload does not reopen it.
  document.addEventListener("close", function (e) {
    if (!e.target.matches || !e.target.matches("dialog[data-customer-sheet], dialog[data-item-sheet]")) return;
    var url = new URL(window.location.href);
    url.searchParams.delete("novo");
    url.searchParams.delete("editar");
    history.replaceState(history.state, "", url);
  }, true);
  document.addEventListener("DOMContentLoaded", function () { start(); });
  document.addEventListener("htmx:load", function (e) { start(e.target); });
  if (document.readyState !== "loading") start();
})();

// ---- Products: side panel, price with VAT, saved notice ----
(function () {
  "use strict";
  if (window.NimboraProducts) return;
  window.NimboraProducts = true;

  function toast(message, tone) {
    if (window.Nimbora && window.Nimbora.toast) window.Nimbora.toast(message, tone || "success");
  }
  // Math.round(x * 100) / 100, as the server rounds the pair.
  function cents(x) { return Math.round(x * 100) / 100; }
  function number(text) {
    var v = parseFloat(String(text).replace(",", "."));
    return isFinite(v) ? v : null;
  }

  // Typing one price fills the other: with VAT = price × (1 + rate/100); without = typed ÷ (1 + rate/100).
  document.addEventListener("input", function (e) {
    var t = e.target;
    if (!t || !t.closest) return;
    var form = t.closest("[data-item-form]");
    if (!form) return;
    var rate = number(form.getAttribute("data-rate")) || 0;
    var price = form.querySelector("[data-price]");
    var gross = form.querySelector("[data-price-vat]");
    if (!price || !gross || rate <= 0) return;
    if (t === gross) {
      var g = number(gross.value);
      if (g !== null) price.value = String(cents(g / (1 + rate / 100)));
    } else if (t === price) {
      var p = number(price.value);
      gross.value = p === null ? "" : String(cents(p * (1 + rate / 100)));
    }
  });

  function start(root) {
    var scope = root || document;
    scope.querySelectorAll("dialog[data-item-sheet][data-autoopen]").forEach(function (d) {
      d.removeAttribute("data-autoopen");
      if (!d.open) d.showModal();
      var first = d.querySelector("input[name='name']");
      if (first) first.focus();
    });
    scope.querySelectorAll("[data-item-flash], [data-item-error]").forEach(function (el) {
      var ok = el.hasAttribute("data-item-flash");
      toast(el.getAttribute(ok ? "data-item-flash" : "data-item-error"), ok ? "success" : "danger");
      el.removeAttribute("data-item-flash");
      el.removeAttribute("data-item-error");
      var url = new URL(window.location.href);
      url.searchParams.delete("aviso");
      if (!ok) url.searchParams.delete("editar");
      history.replaceState(history.state, "", url);
    });
  }
  document.addEventListener("DOMContentLoaded", function () { start(); });
  document.addEventListener("htmx:load", function (e) { start(e.target); });
  if (document.readyState !== "loading") start();

  // A new search or kind starts again at the first page and keeps the sort and page size the
  // address holds (the table changes them without redrawing the toolbar).
  document.addEventListener("htmx:configRequest", function (e) {
    var elt = e.detail && e.detail.elt;
    if (!elt || !elt.matches || !elt.matches("#produtos-pesquisa, #produtos-tipo")) return;
    var url = new URL(window.location.href);
    ["ordem", "dir", "linhas"].forEach(function (k) {
      var v = url.searchParams.get(k);
      if (v) e.detail.parameters[k] = v;
    });
  });
})();

// ---- Products: long pickers (stamp-duty verbas, IEC tariff) narrowed by a search box ----
(function () {
  "use strict";
  if (window.NimboraProductPickers) return;
  window.NimboraProductPickers = true;

  function fold(text) {
    return String(text).toLowerCase().normalize("NFD").replace(/[\u0300-\u036f]/g, "");
  }
  document.addEventListener("input", function (e) {
    var box = e.target;
    if (!box || !box.matches || !box.matches("[data-picker-filter]")) return;
    var select = document.getElementById(box.getAttribute("data-picker-filter"));
    if (!select) return;
    var words = fold(box.value).split(/\s+/).filter(Boolean);
    var shown = 0;
    Array.prototype.forEach.call(select.options, function (o) {
      if (!o.value) return;  // the "choose" line stays
      var hay = fold(o.value + " " + o.textContent);
      var hit = words.every(function (w) { return hay.indexOf(w) >= 0; });
      o.hidden = !hit;
      if (hit) shown++;
    });
    select.size = words.length && shown ? Math.min(8, shown + 1) : 0;
  });
  // Enter in the search box picks the first match.
  document.addEventListener("keydown", function (e) {
    var box = e.target;
    if (e.key !== "Enter" || !box || !box.matches || !box.matches("[data-picker-filter]")) return;
    e.preventDefault();
    var select = document.getElementById(box.getAttribute("data-picker-filter"));
    if (!select) return;
    var first = Array.prototype.find.call(select.options, function (o) { return o.value && !o.hidden; });
    if (!first) return;
    select.value = first.value;
    select.dispatchEvent(new Event("change", { bubbles: true }));
  });
})();

// ---- Inventory: the adjustment dialog ----
(function () {
  "use strict";
  if (window.NimboraStock) return;
  window.NimboraStock = true;

  var quantity = new Intl.NumberFormat("pt-AO", { maximumFractionDigits: 3 });
  function shown(x) { return quantity.format(Math.round(x * 1000) / 1000).replace(/\u00a0/g, " "); }

  // The preview, the quantity's label and message, and whether "Registar ajuste" may be pressed,
  // by the same rules the service applies.
  function refresh(form) {
    var stock = parseFloat(form.getAttribute("data-stock")) || 0;
    var unit = form.getAttribute("data-unit") || "";
    var mode = form.querySelector("[data-adjust-mode]").value;
    var typed = form.querySelector("[data-adjust-qty]").value.replace(",", ".");
    var q = typed.trim() === "" ? NaN : Number(typed);
    var reason = form.querySelector("[data-adjust-reason]").value.trim();
    var label = form.querySelector("[data-qty-label]");
    if (label) label.textContent = mode === "count" ? "Quantidade contada" : "Quantidade";
    var message = "";
    if (mode === "out" && q > stock) message = "Só há " + String(stock) + " em stock.";
    var error = form.querySelector("[data-qty-error]");
    if (error) error.textContent = message;
    var after = mode === "count" ? q : mode === "out" ? stock - q : stock + q;
    var preview = form.querySelector("[data-adjust-preview]");
    if (preview) preview.textContent = shown(Math.max(0, isFinite(after) ? after : stock)) + " " + unit;
    var bad = !isFinite(q) || q < 0 || (mode !== "count" && !(q > 0)) || message !== "" || reason.length < 3;
    form.querySelector("[data-adjust-submit]").disabled = bad;
  }

  document.addEventListener("input", function (e) {
    var form = e.target && e.target.closest && e.target.closest("[data-adjust-form]");
    if (form) refresh(form);
  });
  document.addEventListener("change", function (e) {
    var form = e.target && e.target.closest && e.target.closest("[data-adjust-form]");
    if (form) refresh(form);
  });
  // The manual tax files (annual inventory, foreign services): fetched, saved under the
  // server's name, and counted.
  document.addEventListener("submit", function (e) {
    var form = e.target;
    if (!form.matches || !form.matches("[data-inventory-file]")) return;
    e.preventDefault();
    var query = new URLSearchParams(new FormData(form)).toString();
    fetch(form.getAttribute("action") + "?" + query, { credentials: "same-origin" }).then(function (r) {
      if (!r.ok) return r.text().then(function (t) { throw new Error(t || "Não foi possível descarregar o ficheiro."); });
      var rows = r.headers.get("X-Nimbora-Rows") || "0";
      var name = (/filename="?([^";]+)"?/.exec(r.headers.get("Content-Disposition") || "") || [])[1] || "inventario.csv";
      return r.blob().then(function (blob) {
        var link = document.createElement("a");
        link.href = URL.createObjectURL(blob);
        link.download = name;
        document.body.appendChild(link);
        link.click();
        link.remove();
        setTimeout(function () { URL.revokeObjectURL(link.href); }, 1000);
        var dialog = form.closest("dialog");
        if (dialog) dialog.close();
        var done = form.getAttribute("data-done-message") || "Inventário com {n} produto(s) descarregado.";
        if (window.Nimbora && window.Nimbora.toast) window.Nimbora.toast(done.replace("{n}", rows), "success");
      });
    }).catch(function (err) {
      if (window.Nimbora && window.Nimbora.toast) window.Nimbora.toast(err.message, "danger");
    });
  });

  // Closing a dialog drops ajustar= and anual= from the address, so a reload does not reopen it.
  document.addEventListener("close", function (e) {
    if (!e.target.matches || !e.target.matches("dialog[data-stock-dialog]")) return;
    var url = new URL(window.location.href);
    url.searchParams.delete("ajustar");
    url.searchParams.delete("anual");
    url.searchParams.delete("servicos");
    history.replaceState(history.state, "", url);
  }, true);

  function start(root) {
    var scope = root || document;
    // A dialog swapped in on its own is the scope itself (the editor's "Dar entrada").
    var dialogs = Array.prototype.slice.call(scope.querySelectorAll("dialog[data-stock-dialog][data-autoopen]"));
    if (scope.matches && scope.matches("dialog[data-stock-dialog][data-autoopen]")) dialogs.push(scope);
    dialogs.forEach(function (d) {
      d.removeAttribute("data-autoopen");
      if (!d.open) d.showModal();
      var first = d.querySelector("[data-adjust-mode]");
      if (first) first.focus();
    });
    if (scope.matches && scope.matches("[data-adjust-form]")) refresh(scope);
    scope.querySelectorAll("[data-adjust-form]").forEach(refresh);
  }
  document.addEventListener("DOMContentLoaded", function () { start(); });
  document.addEventListener("htmx:load", function (e) { start(e.target); });
  if (document.readyState !== "loading") start();
})();

// ---- Spreadsheet import: the dialog opens when it arrives and leaves the page when closed ----
(function () {
  "use strict";
  if (window.NimboraImport) return;
  window.NimboraImport = true;

  function start(root) {
    var scope = root || document;
    var found = Array.prototype.slice.call(scope.querySelectorAll("dialog[data-import-dialog][data-autoopen]"));
    // The dialog arrives as the swapped element itself.
    if (scope.matches && scope.matches("dialog[data-import-dialog][data-autoopen]")) found.push(scope);
    found.forEach(function (d) {
      d.removeAttribute("data-autoopen");
      // One dialog at a time: an older one (opened twice quickly) goes.
      document.querySelectorAll("dialog[data-import-dialog]").forEach(function (o) { if (o !== d) o.remove(); });
      if (!d.open) d.showModal();
      var file = d.querySelector("input[type='file']");
      if (file) file.focus();
    });
  }
  // Closing forgets the file and the results.
  document.addEventListener("close", function (e) {
    if (e.target.matches && e.target.matches("dialog[data-import-dialog]")) e.target.remove();
  }, true);
  // The chosen file's name shows at once, while it uploads.
  document.addEventListener("change", function (e) {
    var t = e.target;
    if (!t || !t.matches || !t.matches("dialog[data-import-dialog] input[type='file']")) return;
    var name = t.closest("form").querySelector("[data-import-file]");
    if (name && t.files && t.files[0]) name.textContent = t.files[0].name;
  });
  document.addEventListener("htmx:load", function (e) { start(e.target); });
})();
