// The till (/vendas), browser side: the cart lives here so that a tap or a barcode scan answers at
// once. The server draws the tiles, computes the totals with the tax engine (GET /vendas/totais)
// and issues the sale (POST /vendas/concluir) under a key made when the cart starts, so a repeated
// request never issues a second document. The cart is kept in session storage per till session,
// so a reload does not lose a sale in progress.
(function () {
  "use strict";
  if (window.NimboraPos) return;
  var Pos = window.NimboraPos = {};

  var state = { session: null, cart: [], key: null, discount: 0, totals: null, seq: 0, busy: false };

  function $(id) { return document.getElementById(id); }
  function root() { return document.querySelector("#pos[data-pos-open]"); }
  function toast(message, tone) { if (window.Nimbora && Nimbora.toast) Nimbora.toast(message, tone); }

  var amountFormat = new Intl.NumberFormat("pt-AO", { minimumFractionDigits: 2, maximumFractionDigits: 2 });
  function money(v) { return amountFormat.format(v).replace(/[\u00a0\u202f]/g, " ") + " Kz"; }
  // Cents, halves up, as the server rounds money.
  function cents(v) { return Math.round(v * 100 + 1e-9 * Math.sign(v)) / 100; }
  function number(text) {
    var v = parseFloat(String(text || "").replace(/\s/g, "").replace(",", "."));
    return isFinite(v) ? v : NaN;
  }

  function csrf() {
    try { return JSON.parse(document.body.getAttribute("hx-headers") || "{}")["X-CSRF-Token"] || ""; } catch (e) { return ""; }
  }

  function newKey() {
    var b = new Uint8Array(16);
    window.crypto.getRandomValues(b);
    return Array.prototype.map.call(b, function (x) { return ("0" + x.toString(16)).slice(-2); }).join("");
  }

  // ---------- persistence ----------
  function storageKey() { return "nimbora.pos." + state.session; }
  function save() {
    try {
      if (!state.cart.length) sessionStorage.removeItem(storageKey());
      else sessionStorage.setItem(storageKey(), JSON.stringify({ cart: state.cart, key: state.key, discount: state.discount }));
    } catch (e) { /* storage full or off: the cart still works */ }
  }
  function restore() {
    state.cart = []; state.key = null; state.discount = 0;
    try {
      var saved = JSON.parse(sessionStorage.getItem(storageKey()) || "null");
      if (!saved || !saved.cart) return;
      saved.cart.forEach(function (line) {
        var tile = tileById(line.id);
        if (tile && line.qty > 0) state.cart.push(entryOf(tile, line.qty));
      });
      state.key = state.cart.length ? saved.key : null;
      state.discount = saved.discount || 0;
    } catch (e) { /* unreadable: start empty */ }
  }

  // ---------- catalogue ----------
  function tiles() { return Array.prototype.slice.call(document.querySelectorAll("#pos-grid .pos-tile")); }
  function tileById(id) {
    var list = tiles();
    for (var i = 0; i < list.length; i++) if (list[i].getAttribute("data-id") === id) return list[i];
    return null;
  }
  function entryOf(tile, qty) {
    var stock = tile.getAttribute("data-stock");
    return {
      id: tile.getAttribute("data-id"),
      name: tile.getAttribute("data-name"),
      gross: Number(tile.getAttribute("data-gross")),
      limit: stock === null ? null : Number(stock),
      qty: qty,
    };
  }

  function visibleTiles() { return tiles().filter(function (t) { return !t.hidden; }); }

  function filter() {
    var search = $("pos-search"), kind = $("pos-kind");
    var text = search ? search.value.trim().toLowerCase() : "";
    var k = kind ? kind.value : "";
    var shown = 0;
    tiles().forEach(function (t) {
      var hay = (t.getAttribute("data-code") + " " + t.getAttribute("data-name")).toLowerCase();
      var ok = (!k || t.getAttribute("data-kind") === k) && hay.indexOf(text) !== -1;
      t.hidden = !ok;
      if (ok) shown++;
    });
    var none = $("pos-no-match");
    if (none) none.hidden = shown > 0 || !tiles().length;
  }

  // ---------- cart ----------
  function find(id) {
    for (var i = 0; i < state.cart.length; i++) if (state.cart[i].id === id) return state.cart[i];
    return null;
  }

  function add(tile) {
    var line = find(tile.getAttribute("data-id"));
    var entry = line || entryOf(tile, 0);
    if (entry.limit !== null && entry.qty + 1 > entry.limit) {
      toast("Stock insuficiente de \"" + entry.name + "\".", "danger");
      return;
    }
    if (!state.cart.length) state.key = newKey();
    showCart();
    if (line) line.qty += 1; else { entry.qty = 1; state.cart.push(entry); }
    changed();
  }

  function decrease(id) {
    var line = find(id);
    if (!line) return;
    line.qty -= 1;
    if (line.qty <= 0) state.cart = state.cart.filter(function (l) { return l !== line; });
    changed();
  }

  function remove(id) {
    state.cart = state.cart.filter(function (l) { return l.id !== id; });
    changed();
  }

  function clear() {
    state.cart = [];
    state.key = null;
    changed();
  }

  function changed() {
    if (!state.cart.length) state.key = null;
    save();
    render();
    requestTotals();
  }

  function button(label, text, action, id) {
    var b = document.createElement("button");
    b.type = "button";
    b.className = "btn btn--sm pos__qty-btn";
    b.setAttribute("aria-label", label);
    b.setAttribute("data-pos-line", action);
    b.setAttribute("data-id", id);
    b.textContent = text;
    return b;
  }

  function render() {
    var list = $("pos-lines");
    if (!list) return;
    list.textContent = "";
    state.cart.forEach(function (line) {
      var li = document.createElement("li");
      li.className = "pos__line";
      var name = document.createElement("span");
      name.className = "pos__line-name";
      name.textContent = line.name;
      var qty = document.createElement("span");
      qty.className = "pos__line-qty";
      qty.textContent = String(line.qty).replace(".", ",");
      var amount = document.createElement("span");
      amount.className = "pos__line-amount";
      amount.textContent = money(cents(line.qty * line.gross));
      var controls = document.createElement("span");
      controls.className = "pos__line-controls";
      controls.append(button("Diminuir", "−", "decrease", line.id), qty, button("Aumentar", "+", "increase", line.id));
      var rm = button("Remover " + line.name, "×", "remove", line.id);
      rm.className = "btn btn--ghost btn--sm pos__line-remove";
      li.append(name, rm, controls, amount);
      list.appendChild(li);
    });
    var empty = $("pos-cart-empty");
    if (empty) empty.hidden = state.cart.length > 0;
    var clearBtn = document.querySelector("[data-pos-clear]");
    if (clearBtn) clearBtn.disabled = !state.cart.length;
    tiles().forEach(function (t) {
      var line = find(t.getAttribute("data-id"));
      var badge = t.querySelector("[data-incart]");
      if (!badge) return;
      badge.hidden = !line;
      badge.textContent = line ? "No carrinho: " + String(line.qty).replace(".", ",") : "";
    });
    var discount = $("pos-discount");
    if (discount && document.activeElement !== discount) discount.value = String(state.discount);
    chargeState();
  }

  function chargeState() {
    var charge = $("pos-charge");
    if (!charge) return;
    var ready = state.cart.length > 0 && state.totals && state.totals.seq === state.seq;
    charge.disabled = !ready;
    if (!state.cart.length) charge.textContent = "Cobrar " + money(0);
  }

  function setTotals(t) {
    var box = $("pos-totals");
    if (!box) return;
    box.querySelector("[data-total=net]").textContent = t.netText;
    box.querySelector("[data-total=tax]").textContent = t.taxText;
    box.querySelector("[data-total=total]").textContent = t.totalText;
    $("pos-charge").textContent = "Cobrar " + t.totalText;
  }

  function requestTotals() {
    var seq = ++state.seq;
    if (!state.cart.length) {
      state.totals = { seq: seq, net: 0, tax: 0, total: 0, netText: money(0), taxText: money(0), totalText: money(0) };
      setTotals(state.totals);
      chargeState();
      return;
    }
    chargeState();
    var q = new URLSearchParams();
    state.cart.forEach(function (l) { q.append("linha", l.id + ":" + l.qty); });
    q.append("desconto", String(state.discount));
    fetch("/vendas/totais?" + q.toString(), { headers: { "X-CSRF-Token": csrf() }, credentials: "same-origin" })
      .then(function (r) {
        if (!r.ok) return r.text().then(function (t) { throw new Error(t || "Não foi possível calcular o total."); });
        return r.json();
      })
      .then(function (t) {
        if (seq !== state.seq) return;
        t.seq = seq;
        state.totals = t;
        setTotals(t);
        chargeState();
      })
      .catch(function (e) { if (seq === state.seq) toast(e.message, "danger"); });
  }

  // ---------- payment ----------
  function method() {
    var checked = document.querySelector("#pos-pay input[name=metodo]:checked");
    return checked ? checked.value : "Numerário";
  }

  function updateChange() {
    var t = state.totals ? state.totals.total : 0;
    var cash = method() === "Numerário";
    $("pos-cash").hidden = !cash;
    var short = false;
    if (cash) {
      var received = number($("pos-received").value);
      short = !(received >= t);
      $("pos-change").textContent = money(isNaN(received) ? 0 : Math.max(0, cents(received - t)));
    }
    $("pos-short").hidden = !short;
    $("pos-finish").disabled = short || state.busy;
  }

  function openPay() {
    if (!state.totals || !state.cart.length) return;
    var dialog = $("pos-pay");
    $("pos-pay-total").textContent = state.totals.totalText;
    var first = dialog.querySelector("input[name=metodo]");
    if (first) first.checked = true;
    $("pos-received").value = String(state.totals.total);
    updateChange();
    dialog.showModal();
    $("pos-received").focus();
    $("pos-received").select();
  }

  function finish() {
    if (state.busy || !state.cart.length) return;
    state.busy = true;
    var finishBtn = $("pos-finish");
    finishBtn.disabled = true;
    finishBtn.setAttribute("aria-busy", "true");
    var body = new URLSearchParams();
    body.append("chave", state.key);
    body.append("desconto", String(state.discount));
    body.append("metodo", method());
    state.cart.forEach(function (l) { body.append("linha", l.id + ":" + l.qty); });
    fetch("/vendas/concluir", {
      method: "POST",
      credentials: "same-origin",
      headers: { "X-CSRF-Token": csrf(), "Content-Type": "application/x-www-form-urlencoded" },
      body: body.toString(),
    })
      .then(function (r) {
        return r.text().then(function (t) {
          if (!r.ok) throw new Error(t && t.length < 300 ? t : "Não foi possível concluir a venda.");
          return t;
        });
      })
      .then(function (html) {
        var tpl = document.createElement("template");
        tpl.innerHTML = html;
        ["pos-header", "pos-done", "pos-grid"].forEach(function (id) {
          var fresh = tpl.content.getElementById(id), old = $(id);
          if (fresh && old) old.replaceWith(fresh);
        });
        $("pos-pay").close();
        state.cart = [];
        state.key = null;
        state.discount = 0;
        save();
        $("pos-cart").hidden = true;
        $("pos-done").hidden = false;
        render();
        requestTotals();
        filter();
        focusSearch();
        if (window.htmx) htmx.process($("pos-header"));
      })
      .catch(function (e) {
        $("pos-pay").close();
        toast(e.message, "danger");
      })
      .finally(function () {
        state.busy = false;
        finishBtn.removeAttribute("aria-busy");
        finishBtn.disabled = false;
      });
  }

  function showCart() {
    var done = $("pos-done"), cart = $("pos-cart");
    if (done) done.hidden = true;
    if (cart) cart.hidden = false;
  }

  // ---------- closing ----------
  function updateDifference() {
    var form = document.querySelector("#pos-close form[data-expected]");
    if (!form) return;
    var expected = Number(form.getAttribute("data-expected"));
    var counted = number($("pos-counted").value);
    var diff = isNaN(counted) ? 0 : cents(counted - expected);
    $("pos-difference").textContent = diff === 0 ? "Sem diferenças." : "Diferença de " + money(diff) + ".";
  }

  function openClose() {
    var dialog = $("pos-close"), body = $("pos-close-body");
    fetch("/vendas/fechar", { headers: { "X-CSRF-Token": csrf() }, credentials: "same-origin" })
      .then(function (r) {
        return r.text().then(function (t) {
          if (!r.ok) throw new Error(t && t.length < 300 ? t : "Não foi possível ler a caixa.");
          return t;
        });
      })
      .then(function (html) {
        body.innerHTML = html;
        if (window.htmx) htmx.process(body);
        updateDifference();
        dialog.showModal();
        var counted = $("pos-counted");
        counted.focus();
        counted.select();
      })
      .catch(function (e) { toast(e.message, "danger"); });
  }

  function focusSearch() {
    var s = $("pos-search");
    if (s) s.focus();
  }

  // ---------- wiring ----------
  function init() {
    var r = root();
    if (!r) return;
    if (r.getAttribute("data-pos-ready")) return;
    r.setAttribute("data-pos-ready", "1");
    state.session = r.getAttribute("data-pos-open");
    state.totals = null;
    restore();
    render();
    requestTotals();
    filter();
    focusSearch();
  }

  document.addEventListener("click", function (e) {
    var t = e.target && e.target.closest ? e.target : null;
    if (t && t.closest("[data-pos-print]")) { window.print(); return; }
    if (!t || !root()) return;
    var tile = t.closest(".pos-tile");
    if (tile && !tile.disabled) { add(tile); return; }
    var lineBtn = t.closest("[data-pos-line]");
    if (lineBtn) {
      var id = lineBtn.getAttribute("data-id"), action = lineBtn.getAttribute("data-pos-line");
      if (action === "decrease") decrease(id);
      else if (action === "remove") remove(id);
      else { var tl = tileById(id); if (tl) add(tl); }
      return;
    }
    if (t.closest("[data-pos-clear]")) { clear(); focusSearch(); return; }
    if (t.closest("#pos-charge")) { openPay(); return; }
    if (t.closest("#pos-finish")) { finish(); return; }
    if (t.closest("[data-pos-new]")) { showCart(); focusSearch(); return; }
    if (t.closest("[data-pos-close-open]")) { openClose(); return; }
    var dismiss = t.closest("[data-pos-dismiss]");
    if (dismiss) { var d = dismiss.closest("dialog"); if (d) d.close(); }
  });

  document.addEventListener("input", function (e) {
    var t = e.target;
    if (!t || !root()) return;
    if (t.id === "pos-search") filter();
    else if (t.id === "pos-discount") {
      var v = number(t.value);
      state.discount = isNaN(v) ? 0 : Math.min(100, Math.max(0, v));
      save();
      requestTotals();
    } else if (t.id === "pos-received") updateChange();
    else if (t.id === "pos-counted") updateDifference();
  });

  document.addEventListener("change", function (e) {
    var t = e.target;
    if (!t || !root()) return;
    if (t.id === "pos-kind") filter();
    else if (t.name === "metodo") updateChange();
  });

  document.addEventListener("keydown", function (e) {
    var t = e.target;
    if (!t || t.id !== "pos-search" || e.key !== "Enter") return;
    e.preventDefault();
    var text = t.value.trim().toLowerCase();
    if (!text) return;
    var exact = tiles().filter(function (tl) { return tl.getAttribute("data-code").toLowerCase() === text; });
    var shown = visibleTiles();
    var pick = exact.length ? exact[0] : shown.length === 1 ? shown[0] : null;
    if (!pick) return;
    add(pick);
    t.value = "";
    filter();
  });

  document.addEventListener("htmx:afterSettle", init);
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", init);
  else init();

  Pos.state = state;
})();
