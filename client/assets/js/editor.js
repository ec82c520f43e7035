// Document editor, browser-only parts: the customer picker and the item combobox (keys, picking),
// adding and removing lines, the grid's keyboard rules, the field effects that only move values
// between inputs (due date, exchange rate, withholding switch), shortcuts, field errors, the issue
// confirmation and the narrow-screen tabs. Every amount comes from the server.
(function () {
  "use strict";
  if (window.NimboraEditor) return;
  window.NimboraEditor = true;

  var CELLS = ["description", "quantity", "unit", "price", "discount", "rate", "exemption"];
  var DEFAULT_RATES = { AOA: 1, USD: 835, EUR: 905 };

  function toast(message, tone) {
    if (window.Nimbora && window.Nimbora.toast) window.Nimbora.toast(message, tone);
  }
  function form() { return document.getElementById("editor-form"); }
  function byId(id) { return document.getElementById(id); }
  function recalc() {
    var f = form();
    if (f && window.htmx) htmx.trigger(f, "editor-recalc");
  }
  // A stock entry booked from the stock warning's "Dar entrada": the warning is read again.
  document.addEventListener("stock-entered", recalc);
  function setValue(el, value) {
    if (!el) return;
    el.value = value == null ? "" : String(value);
  }
  function uuid() {
    if (window.crypto && crypto.randomUUID) return crypto.randomUUID();
    return "l" + Date.now().toString(36) + Math.random().toString(36).slice(2, 10);
  }
  function addDays(iso, days) {
    var m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(iso || "");
    if (!m) return "";
    var d = new Date(Date.UTC(+m[1], +m[2] - 1, +m[3] + days));
    return d.toISOString().slice(0, 10);
  }

  // A message kept across the navigation that follows a save.
  try {
    var pending = sessionStorage.getItem("nimbora.editor.toast");
    if (pending) {
      sessionStorage.removeItem("nimbora.editor.toast");
      var shown = function () { toast(pending, "success"); };
      if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", shown);
      else shown();
    }
  } catch (e) { /* storage unavailable */ }

  // ---------- visibility by type, currency and withholding ----------
  function typeValue() {
    var f = form();
    if (!f) return "";
    var hidden = f.querySelector('input[type=hidden][name="type"]');
    return hidden ? hidden.value : (f.querySelector('[name="type"]') || {}).value;
  }

  function applyVisibility() {
    var f = form();
    if (!f) return;
    var type = typeValue();
    f.querySelectorAll("[data-show-types]").forEach(function (el) {
      el.hidden = el.getAttribute("data-show-types").split(" ").indexOf(type) < 0;
    });
    var cur = f.querySelector('[name="currency"]').value;
    f.querySelectorAll("[data-show-foreign]").forEach(function (el) { el.hidden = cur === "AOA"; });
    var rl = byId("ed-rate-label");
    var rateLabel = "Câmbio (Kz por " + cur + ")";
    if (rl && rl.textContent !== rateLabel) rl.textContent = rateLabel;
    var rate = byId("ed-wht-rate");
    var on = rate && parseFloat(String(rate.value).replace(",", ".")) > 0;
    f.querySelectorAll("[data-show-withholding]").forEach(function (el) { el.hidden = !on; });
    var table = byId("ed-lines-table");
    if (table) {
      var zero = false;
      table.querySelectorAll('select[data-cell="rate"]').forEach(function (s) {
        if (parseFloat(s.value) === 0) zero = true;
      });
      table.querySelectorAll('input[type=hidden][name$=".taxRate"]').forEach(function (s) {
        if (parseFloat(s.value) === 0) zero = true;
      });
      table.classList.toggle("ed-lines--no-exc", !zero);
    }
  }

  function customerTerms() {
    var t = byId("ed-customer-terms");
    return t && t.value !== "" ? parseInt(t.value, 10) || 0 : null;
  }

  function isDueType() {
    var due = form().querySelector('[data-show-types] [name="dueDate"]');
    return due && !due.closest("[data-show-types]").hidden;
  }

  function setDueFromIssue() {
    if (!isDueType()) return;
    var issue = form().querySelector('[name="issueDate"]').value;
    var terms = customerTerms();
    var due = addDays(issue, terms == null ? 30 : terms);
    if (due) setValue(form().querySelector('[name="dueDate"]'), due);
  }

  // The currency's default rate goes in before htmx reads the form for the same change (capture
  // phase): the totals come back at that rate, and again at the last document's when it arrives.
  document.addEventListener("change", function (e) {
    var t = e.target;
    if (!t || t.name !== "currency" || !form() || !form().contains(t)) return;
    setValue(byId("ed-rate"), DEFAULT_RATES[t.value] || 1);
  }, true);

  document.addEventListener("change", function (e) {
    var t = e.target;
    if (!t || !form() || !form().contains(t)) return;
    if (t.name === "type") applyVisibility();
    if (t.name === "issueDate") setDueFromIssue();
    if (t.name === "currency") {
      var cur = t.value;
      applyVisibility();
      if (cur !== "AOA") {
        fetch("/documentos/editor/cambio?moeda=" + encodeURIComponent(cur), { headers: { "HX-Request": "true" } })
          .then(function (r) { return r.ok ? r.json() : null; })
          .then(function (j) {
            if (j && j.rate > 0 && form().querySelector('[name="currency"]').value === cur) {
              setValue(byId("ed-rate"), j.rate);
              recalc();
            }
          })
          .catch(function () { /* the default stays */ });
      }
    }
    if (t.id === "ed-wht-on") {
      var rate = byId("ed-wht-rate");
      if (t.checked) {
        rate.disabled = false;
        setValue(rate, 6.5);
        setValue(byId("ed-wht-type"), t.getAttribute("data-company-type") || "II");
      } else {
        setValue(rate, 0);
        rate.disabled = true;
      }
      applyVisibility();
      recalc();
    }
    if (t.matches('select[data-cell="rate"]')) {
      var exc = t.closest("tr").querySelector('select[data-cell="exemption"]');
      var zero = parseFloat(t.value) === 0;
      if (exc && form().getAttribute("data-exempt-policy") !== "1") {
        if (!zero) exc.value = "";
        exc.disabled = !zero;
        exc.options[0].textContent = zero ? "Escolher" : "—";
      }
      applyVisibility();
    }
    if (t.id === "ed-wht-rate") applyVisibility();
  });

  document.addEventListener("input", function (e) {
    if (e.target && e.target.id === "ed-wht-rate") applyVisibility();
  });

  // ---------- customer picker ----------
  var customerTimer = null;

  function customerPop() { return byId("ed-customer-pop"); }

  function loadCustomers(q) {
    var list = byId("ed-customer-list");
    if (!list) return;
    fetch("/documentos/editor/clientes?q=" + encodeURIComponent(q || ""), { headers: { "HX-Request": "true" } })
      .then(function (r) { return r.ok ? r.text() : ""; })
      .then(function (html) {
        list.innerHTML = html;
        moveActive(list, byId("ed-customer-q"), 0, true);
      });
  }

  // The search box lives inside the form but is not part of the document: its typing must not
  // start a recomputation.
  function guardSearch(pop) {
    if (pop.getAttribute("data-bound")) return;
    pop.setAttribute("data-bound", "1");
    ["input", "change"].forEach(function (type) {
      pop.addEventListener(type, function (e) {
        e.stopPropagation();
        if (type === "input" && e.target.id === "ed-customer-q") {
          clearTimeout(customerTimer);
          customerTimer = setTimeout(function () { loadCustomers(e.target.value); }, 150);
        }
      });
    });
  }

  function openCustomers() {
    var pop = customerPop();
    if (!pop) return;
    guardSearch(pop);
    pop.hidden = false;
    byId("ed-customer").setAttribute("aria-expanded", "true");
    var q = byId("ed-customer-q");
    q.value = "";
    loadCustomers("");
    q.focus();
  }

  function closeCustomers(focusButton) {
    var pop = customerPop();
    if (!pop || pop.hidden) return;
    pop.hidden = true;
    byId("ed-customer").setAttribute("aria-expanded", "false");
    if (focusButton) byId("ed-customer").focus();
  }

  function chooseCustomer(c) {
    setValue(byId("ed-customer-id"), c.id);
    byId("ed-customer-name").textContent = c.name;
    setValue(byId("ed-customer-terms"), c.terms != null ? c.terms : "");
    // The customer's withholding settings come into the form.
    if (c.vatWithholdingPct != null) setValue(byId("ed-captivation"), String(c.vatWithholdingPct || 0));
    if (c.withholdingRate != null) {
      var rate = byId("ed-wht-rate");
      var on = c.withholdingRate > 0;
      rate.disabled = !on;
      setValue(rate, c.withholdingRate);
      byId("ed-wht-on").checked = on;
      if (on && c.withholdingType) setValue(byId("ed-wht-type"), c.withholdingType);
    }
    setDueFromIssue();
    applyVisibility();
    clearError("customerId");
    recalc();
  }

  function pickCustomerOption(opt) {
    if (!opt) return;
    if (opt.hasAttribute("data-customer-create")) {
      closeCustomers(false);
      openQuickCustomer(opt.getAttribute("data-customer-create"));
      return;
    }
    var data = opt.getAttribute("data-customer");
    if (!data) return;
    chooseCustomer(JSON.parse(data));
    closeCustomers(true);
  }

  function openQuickCustomer(name) {
    var dlg = byId("ed-new-customer");
    var body = byId("ed-new-customer-body");
    if (!dlg || !body || !window.htmx) return;
    htmx.ajax("GET", "/clientes/novo-rapido", { target: body, swap: "innerHTML" }).then(function () {
      var nameInput = body.querySelector('[name="name"]');
      if (nameInput && name) nameInput.value = name;
      if (!dlg.open) dlg.showModal();
      if (nameInput) nameInput.focus();
    });
  }

  document.addEventListener("customerCreated", onCustomerCreated);
  var lastCreated = null;
  function onCustomerCreated(e) {
    var d = e.detail || {};
    if (!d.id || lastCreated === d.id || !form()) return;
    lastCreated = d.id;
    var dlg = byId("ed-new-customer");
    if (dlg && dlg.open) dlg.close();
    // The picker's list carries the withholding settings: read them for the new customer.
    fetch("/documentos/editor/clientes?q=" + encodeURIComponent(d.name || ""), { headers: { "HX-Request": "true" } })
      .then(function (r) { return r.ok ? r.text() : ""; })
      .then(function (html) {
        var box = document.createElement("ul");
        box.innerHTML = html;
        var opt = box.querySelector('[id="ed-c-' + d.id + '"]');
        chooseCustomer(opt ? JSON.parse(opt.getAttribute("data-customer")) : { id: d.id, name: d.name });
        toast("Cliente criado.", "success");
      });
  }

  // ---------- listbox keys shared by both pickers ----------
  function options(list) {
    return Array.prototype.slice.call(list.querySelectorAll('[role="option"]'));
  }
  function activeOption(list) { return list.querySelector('[aria-selected="true"]'); }
  function moveActive(list, owner, delta, reset) {
    var opts = options(list);
    if (!opts.length) { if (owner) owner.removeAttribute("aria-activedescendant"); return null; }
    var cur = activeOption(list);
    var i = reset || !cur ? 0 : opts.indexOf(cur) + delta;
    if (i < 0) i = opts.length - 1;
    if (i >= opts.length) i = 0;
    opts.forEach(function (o) { o.setAttribute("aria-selected", "false"); });
    opts[i].setAttribute("aria-selected", "true");
    if (owner) owner.setAttribute("aria-activedescendant", opts[i].id);
    if (opts[i].scrollIntoView) opts[i].scrollIntoView({ block: "nearest" });
    return opts[i];
  }

  // ---------- item combobox ----------
  var itemsFor = null;  // the description input the item list belongs to
  var itemTimer = null;

  function itemList() { return byId("ed-items"); }

  function loadItems(input) {
    itemsFor = input;
    var list = itemList();
    var q = input.value;
    fetch("/documentos/editor/artigos?q=" + encodeURIComponent(q), { headers: { "HX-Request": "true" } })
      .then(function (r) { return r.ok ? r.text() : ""; })
      .then(function (html) {
        if (itemsFor !== input || document.activeElement !== input) return;
        list.innerHTML = html;
        if (!list.children.length) { closeItems(); return; }
        var rect = input.getBoundingClientRect();
        var host = list.offsetParent || document.body;
        var hostRect = host.getBoundingClientRect();
        list.style.left = (rect.left - hostRect.left) + "px";
        list.style.top = (rect.bottom - hostRect.top + 2) + "px";
        list.style.minWidth = Math.max(rect.width, 280) + "px";
        list.hidden = false;
        input.setAttribute("aria-expanded", "true");
        moveActive(list, input, 0, true);
      });
  }

  function closeItems() {
    var list = itemList();
    if (list) list.hidden = true;
    if (itemsFor) {
      itemsFor.setAttribute("aria-expanded", "false");
      itemsFor.removeAttribute("aria-activedescendant");
    }
  }

  function chipsOf(row, taxes) {
    var box = row.querySelector("[data-chips]");
    box.innerHTML = "";
    (taxes || []).forEach(function (t, i) {
      var chip = document.createElement("span");
      chip.className = "ed-chip";
      chip.appendChild(document.createTextNode("+ " + (t.label || t.type)));
      var x = document.createElement("button");
      x.type = "button";
      x.className = "ed-chip__x";
      x.setAttribute("data-chip-remove", String(i));
      var l = "Retirar " + (t.label || t.type) + " desta linha";
      x.setAttribute("aria-label", l);
      x.title = l;
      x.textContent = "×";
      chip.appendChild(x);
      box.appendChild(chip);
    });
  }

  function field(row, name) { return row.querySelector('[data-f="' + name + '"]'); }
  function cell(row, name) { return row.querySelector('[data-cell="' + name + '"]'); }

  // Fills a row from an item (or a suggestion): same fields as the server's line from item.
  function fillRow(row, d) {
    setValue(field(row, "itemId"), d.itemId);
    setValue(field(row, "code"), d.code);
    setValue(field(row, "kind"), d.kind);
    setValue(field(row, "extraTaxes"), d.extraTaxes && d.extraTaxes.length ? JSON.stringify(d.extraTaxes) : "");
    setValue(cell(row, "description"), d.description);
    setValue(cell(row, "unit"), d.unit);
    setValue(cell(row, "price"), d.unitPrice);
    if (d.quantity != null) setValue(cell(row, "quantity"), d.quantity);
    var rate = cell(row, "rate");
    if (rate && !rate.disabled) {
      var v = String(d.taxRate);
      if (!Array.prototype.some.call(rate.options, function (o) { return o.value === v; })) {
        var o = document.createElement("option");
        o.value = v;
        o.textContent = d.taxRate === 0 ? "Isento" : v.replace(".", ",") + "%";
        rate.appendChild(o);
      }
      rate.value = v;
    }
    var exc = cell(row, "exemption");
    if (exc && form().getAttribute("data-exempt-policy") !== "1") {
      var zero = Number(d.taxRate) === 0;
      exc.disabled = !zero;
      exc.options[0].textContent = zero ? "Escolher" : "—";
      exc.value = zero ? (d.exemptionCode || "") : "";
    }
    chipsOf(row, d.extraTaxes);
    applyVisibility();
  }

  function pickItem(opt) {
    if (!opt || !itemsFor) return;
    var row = itemsFor.closest("tr");
    fillRow(row, JSON.parse(opt.getAttribute("data-item")));
    closeItems();
    var q = cell(row, "quantity");
    q.focus();
    q.select();
    recalc();
  }

  // Typing in the description makes a free-text line.
  function clearItem(row) {
    ["itemId", "code", "kind", "extraTaxes"].forEach(function (n) { setValue(field(row, n), ""); });
    chipsOf(row, []);
  }

  // ---------- lines ----------
  function rows() {
    var body = byId("ed-lines");
    return body ? Array.prototype.slice.call(body.querySelectorAll("tr.ed-line")) : [];
  }

  function renumber() {
    var all = rows();
    all.forEach(function (r, i) {
      r.querySelector(".ed-line__n").textContent = String(i + 1);
      var rm = r.querySelector("[data-line-remove]");
      if (rm) rm.disabled = all.length === 1;
    });
  }

  function addRow(after) {
    var tpl = byId("ed-line-template");
    var body = byId("ed-lines");
    if (!tpl || !body) return null;
    var id = uuid();
    var holder = document.createElement("tbody");
    holder.innerHTML = tpl.innerHTML.replace(/<\/?table>|<\/?tbody>/g, "").split("__ID__").join(id);
    var row = holder.querySelector("tr");
    if (after && after.nextSibling) body.insertBefore(row, after.nextSibling);
    else body.appendChild(row);
    renumber();
    applyVisibility();
    recalc();
    return row;
  }

  function removeRow(row) {
    if (rows().length <= 1) return false;
    var next = row.nextElementSibling || row.previousElementSibling;
    row.remove();
    renumber();
    applyVisibility();
    recalc();
    var focusCell = next && cell(next, "description");
    if (focusCell) focusCell.focus();
    return true;
  }

  function editable(row) {
    return CELLS.map(function (n) { return cell(row, n); }).filter(function (el) { return el && !el.disabled; });
  }

  function focusCell(row, name) {
    var el = cell(row, name);
    if (!el || el.disabled) el = editable(row)[0];
    if (el) {
      el.focus();
      if (el.select && el.tagName === "INPUT") el.select();
    }
  }

  document.addEventListener("click", function (e) {
    var t = e.target;
    if (!t || !t.closest) return;
    if (t.closest("[data-customer-open]")) {
      var pop = customerPop();
      if (pop && pop.hidden) openCustomers(); else closeCustomers(false);
      return;
    }
    var copt = t.closest("#ed-customer-list [role=option]");
    if (copt) { pickCustomerOption(copt); return; }
    var iopt = t.closest("#ed-items [role=option]");
    if (iopt) { pickItem(iopt); return; }
    if (t.closest("[data-line-add]")) {
      var r = addRow(null);
      if (r) focusCell(r, "description");
      return;
    }
    var rm = t.closest("[data-line-remove]");
    if (rm) { removeRow(rm.closest("tr")); return; }
    var chipX = t.closest("[data-chip-remove]");
    if (chipX) {
      var row = chipX.closest("tr");
      var holder = field(row, "extraTaxes");
      var list = holder.value ? JSON.parse(holder.value) : [];
      list.splice(parseInt(chipX.getAttribute("data-chip-remove"), 10), 1);
      holder.value = list.length ? JSON.stringify(list) : "";
      chipsOf(row, list);
      recalc();
      return;
    }
    var sug = t.closest("[data-suggest]");
    if (sug) {
      var d = JSON.parse(sug.getAttribute("data-suggest"));
      var all = rows();
      var target = null;
      if (all.length === 1 && !cell(all[0], "description").value.trim() && !field(all[0], "itemId").value) target = all[0];
      if (!target) target = addRow(all[all.length - 1]);
      fillRow(target, d);
      recalc();
      return;
    }
    if (t.closest("[data-dialog-close]")) {
      var dlg = t.closest("dialog");
      if (dlg) dlg.close();
      return;
    }
    var tab = t.closest("[data-ed-tab]");
    if (tab) {
      var view = tab.getAttribute("data-ed-tab");
      byId("editor").setAttribute("data-view", view);
      document.querySelectorAll("[data-ed-tab]").forEach(function (b) {
        b.setAttribute("aria-selected", b === tab ? "true" : "false");
      });
      return;
    }
    if (t.closest("[data-editor-cancel]") && window.history.length > 1) {
      e.preventDefault();
      history.back();
      return;
    }
    // A click elsewhere closes the pickers.
    if (!t.closest("#ed-customer-pop")) closeCustomers(false);
    if (!t.closest("#ed-items") && !(itemsFor && t === itemsFor)) closeItems();
  });

  document.addEventListener("input", function (e) {
    var t = e.target;
    if (!t) return;
    if (t.matches && t.matches('input[data-cell="description"]')) {
      clearItem(t.closest("tr"));
      clearTimeout(itemTimer);
      itemTimer = setTimeout(function () { loadItems(t); }, 120);
    }
  });

  // Picking with the mouse keeps the focus where it is until the pick moves it.
  document.addEventListener("mousedown", function (e) {
    if (e.target && e.target.closest && e.target.closest("#ed-items [role=option], #ed-customer-list [role=option]")) {
      e.preventDefault();
    }
  });

  document.addEventListener("focusin", function (e) {
    var t = e.target;
    if (t && t.matches && t.matches('input[data-cell="description"]') && !t.value) loadItems(t);
    if (t && t.closest && !t.closest("#ed-items") && t !== itemsFor) closeItems();
  });

  // ---------- keys ----------
  document.addEventListener("keydown", function (e) {
    if (!form()) return;
    var t = e.target;
    var mod = e.ctrlKey || e.metaKey;

    // Shortcuts of the whole editor.
    if (mod && (e.key === "s" || e.key === "S")) {
      e.preventDefault();
      byId("ed-save").click();
      return;
    }
    if (mod && e.key === "Enter") {
      e.preventDefault();
      issueShortcut();
      return;
    }

    // Customer search.
    if (t && t.id === "ed-customer-q") {
      var clist = byId("ed-customer-list");
      if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        e.preventDefault();
        moveActive(clist, t, e.key === "ArrowDown" ? 1 : -1, false);
      } else if (e.key === "Enter") {
        e.preventDefault();
        pickCustomerOption(activeOption(clist));
      } else if (e.key === "Escape") {
        e.preventDefault();
        closeCustomers(true);
      }
      return;
    }

    if (!t || !t.closest || !t.closest("#ed-lines")) return;
    var row = t.closest("tr");
    var name = t.getAttribute("data-cell");
    var list = itemList();
    var itemsOpen = name === "description" && list && !list.hidden && itemsFor === t;

    if (itemsOpen && (e.key === "ArrowDown" || e.key === "ArrowUp")) {
      e.preventDefault();
      moveActive(list, t, e.key === "ArrowDown" ? 1 : -1, false);
      return;
    }
    if (itemsOpen && e.key === "Enter" && activeOption(list) && t.value.trim() !== "" && !field(row, "itemId").value) {
      e.preventDefault();
      pickItem(activeOption(list));
      return;
    }
    if (itemsOpen && e.key === "Escape") {
      e.preventDefault();
      closeItems();
      return;
    }
    if (mod && e.key === "Delete") {
      e.preventDefault();
      removeRow(row);
      return;
    }
    if (e.key === "Enter" && !mod) {
      e.preventDefault();
      closeItems();
      var next = row.nextElementSibling;
      if (!next) next = addRow(row);
      if (next) focusCell(next, name);
      return;
    }
    if (e.key === "Tab" && !e.shiftKey) {
      var cells = editable(row);
      if (cells[cells.length - 1] === t && !row.nextElementSibling) {
        e.preventDefault();
        var added = addRow(row);
        if (added) focusCell(added, "description");
      }
      return;
    }
    if ((e.key === "ArrowDown" || e.key === "ArrowUp") && t.tagName === "INPUT" && name !== "description") {
      var other = e.key === "ArrowDown" ? row.nextElementSibling : row.previousElementSibling;
      if (other) {
        e.preventDefault();
        focusCell(other, name);
      }
    }
  });

  function issueShortcut() {
    var f = form();
    if (!f || !window.htmx) return;
    htmx.ajax("POST", "/documentos/editor/emitir?atalho=1", { source: f, target: "#editor-dialogo", swap: "innerHTML" });
  }

  // ---------- answers of the server ----------
  function clearError(name) {
    document.querySelectorAll('[data-error-for="' + name + '"]').forEach(function (s) { s.textContent = ""; });
    var f = form();
    var el = f && f.querySelector('[name="' + name + '"]');
    if (el) el.removeAttribute("aria-invalid");
  }

  function clearErrors() {
    document.querySelectorAll("[data-error-for]").forEach(function (s) { s.textContent = ""; });
    document.querySelectorAll('#editor [aria-invalid="true"]').forEach(function (el) { el.removeAttribute("aria-invalid"); });
  }

  document.addEventListener("editorErrors", function (e) {
    var d = e.detail || {};
    clearErrors();
    var first = null;
    Object.keys(d.fields || {}).forEach(function (name) {
      var slot = document.querySelector('[data-error-for="' + name + '"]');
      if (slot) slot.textContent = d.fields[name];
      var el = form().querySelector('[name="' + name + '"]:not([type=hidden])');
      if (name === "customerId") el = byId("ed-customer");
      if (el) {
        el.setAttribute("aria-invalid", "true");
        if (!first) first = el;
      }
    });
    // Back to the form view on narrow screens.
    var ed = byId("editor");
    if (ed) ed.setAttribute("data-view", "form");
    document.querySelectorAll("[data-ed-tab]").forEach(function (b) {
      b.setAttribute("aria-selected", b.getAttribute("data-ed-tab") === "form" ? "true" : "false");
    });
    var dlg = byId("ed-confirm");
    if (dlg && dlg.open) dlg.close();
    toast(d.message, "danger");
  });

  document.addEventListener("editorSaved", function (e) {
    var d = e.detail || {};
    try { sessionStorage.setItem("nimbora.editor.toast", d.message || ""); } catch (err) { /* ignore */ }
    window.location.replace(d.location);
  });

  document.addEventListener("htmx:afterSwap", function (e) {
    var dlg = byId("ed-confirm");
    if (dlg && dlg.hasAttribute("data-open-on-load") && !dlg.open && e.target && e.target.id === "editor-dialogo") {
      clearErrors();
      dlg.showModal();
      var primary = dlg.querySelector(".btn--primary");
      if (primary) primary.focus();
    }
  });

  document.addEventListener("htmx:afterSettle", function () { applyVisibility(); });
  document.addEventListener("DOMContentLoaded", function () { renumber(); applyVisibility(); });
})();
