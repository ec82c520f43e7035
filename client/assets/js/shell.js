// The signed-in frame's browser-only parts: command palette keys, shortcuts, theme toggle,
// sidebar collapse, the narrow-window drawer. Listeners are delegated from the document, so
// they survive htmx swapping the page body.
(function () {
  "use strict";
  if (window.NimboraShell) return;

  function csrf() {
    var m = document.querySelector('meta[name="csrf-token"]');
    return m ? m.getAttribute("content") : "";
  }

  function savePreference(key, value) {
    var body = new URLSearchParams({ key: key, value: value });
    return fetch("/preferencias", {
      method: "POST",
      headers: { "X-CSRF-Token": csrf(), "Content-Type": "application/x-www-form-urlencoded" },
      body: body,
      credentials: "same-origin",
    }).catch(function () { /* the choice still applies to this page */ });
  }

  function anyDialogOpen() {
    return !!document.querySelector("dialog[open]");
  }

  function isEditable(el) {
    if (!el) return false;
    var tag = el.tagName;
    return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT" || el.isContentEditable;
  }

  // ---------- palette ----------
  var palette = {
    timer: null,
    highlight: 0,
    lastQuery: "",
    dialog: function () { return document.getElementById("paleta"); },
    input: function () { return document.getElementById("paleta-texto"); },
    list: function () { return document.getElementById("paleta-lista"); },

    open: function () {
      var d = palette.dialog();
      if (!d || d.open) return;
      d.showModal();
      palette.input().value = "";
      palette.results([]);
      palette.render();
      palette.input().focus();
    },

    close: function () {
      var d = palette.dialog();
      if (d && d.open) d.close();
    },

    results: function (nodes) {
      var holder = document.getElementById("paleta-resultados");
      if (!holder) return;
      holder.innerHTML = "";
      nodes.forEach(function (n) { holder.appendChild(n); });
    },

    render: function () {
      var text = palette.input().value.trim();
      var needle = text.toLowerCase();
      var list = palette.list();
      list.innerHTML = "";
      var entries = [];
      var found = document.querySelectorAll("#paleta-resultados > li");
      found.forEach(function (li) { entries.push(li.cloneNode(true)); });
      document.querySelectorAll("#paleta-comandos > li").forEach(function (li) {
        var label = (li.getAttribute("data-label") || "").toLowerCase();
        if (!needle || label.indexOf(needle) !== -1) entries.push(li.cloneNode(true));
      });
      if (entries.length === 0) {
        var empty = document.createElement("li");
        empty.className = "palette__empty";
        empty.textContent = "Sem resultados para \"" + text + "\".";
        list.appendChild(empty);
        return;
      }
      var group = null;
      entries.forEach(function (li, i) {
        var g = li.getAttribute("data-group");
        if (g !== group) {
          group = g;
          var head = document.createElement("li");
          head.className = "palette__group";
          head.setAttribute("role", "presentation");
          head.textContent = g;
          list.appendChild(head);
        }
        li.id = "paleta-opcao-" + i;
        li.setAttribute("data-index", String(i));
        list.appendChild(li);
      });
      palette.setHighlight(Math.min(palette.highlight, entries.length - 1));
    },

    options: function () {
      return palette.list().querySelectorAll(".palette__item");
    },

    setHighlight: function (i) {
      var opts = palette.options();
      if (opts.length === 0) return;
      palette.highlight = Math.max(0, Math.min(i, opts.length - 1));
      opts.forEach(function (o, k) { o.setAttribute("aria-selected", k === palette.highlight ? "true" : "false"); });
      var current = opts[palette.highlight];
      palette.input().setAttribute("aria-activedescendant", current.id);
      current.scrollIntoView({ block: "nearest" });
    },

    run: function (li) {
      if (!li) return;
      var href = li.getAttribute("data-href");
      palette.close();
      if (href) window.location.assign(href);
    },

    changed: function () {
      palette.highlight = 0;
      var text = palette.input().value.trim();
      clearTimeout(palette.timer);
      if (Array.from(text).length < 2) {
        palette.lastQuery = "";
        palette.results([]);
        palette.render();
        return;
      }
      palette.render();
      palette.timer = setTimeout(function () { palette.search(text); }, 150);
    },

    search: function (text) {
      palette.lastQuery = text;
      fetch("/pesquisa?q=" + encodeURIComponent(text), { credentials: "same-origin", headers: { "HX-Request": "true" } })
        .then(function (r) { return r.ok ? r.text() : ""; })
        .then(function (html) {
          if (palette.lastQuery !== text || palette.input().value.trim() !== text) return;
          var tpl = document.createElement("template");
          tpl.innerHTML = html;
          palette.results(Array.from(tpl.content.querySelectorAll("li")));
          palette.render();
        })
        .catch(function () {});
    },
  };

  document.addEventListener("input", function (e) {
    if (e.target && e.target.id === "paleta-texto") palette.changed();
  });

  document.addEventListener("close", function (e) {
    if (e.target && e.target.id === "paleta") {
      var input = palette.input();
      if (input) input.value = "";
      clearTimeout(palette.timer);
      palette.lastQuery = "";
    }
  }, true);

  document.addEventListener("click", function (e) {
    var t = e.target;
    if (!t || !t.closest) return;
    if (t.closest("[data-palette-open]")) { e.preventDefault(); palette.open(); return; }
    var option = t.closest("#paleta-lista .palette__item");
    if (option) { e.preventDefault(); palette.run(option); return; }
    var d = palette.dialog();
    if (d && t === d) { palette.close(); return; } // backdrop click
    if (t.closest("[data-theme-toggle]")) { toggleTheme(t.closest("[data-theme-toggle]")); return; }
    if (t.closest("[data-sidebar-toggle]")) { toggleSidebar(); return; }
    if (t.closest("[data-sidebar-more]")) {
      var nav = document.getElementById("sidebar-nav");
      if (nav) nav.scrollBy({ top: 200, behavior: "smooth" });
      return;
    }
    if (t.closest("[data-drawer-open]")) {
      var drawer = document.getElementById("menu-gaveta");
      if (drawer && !drawer.open) drawer.showModal();
      return;
    }
    var closer = t.closest("[data-dialog-close]");
    if (closer) {
      var dlg = closer.closest("dialog");
      if (dlg) dlg.close();
      return;
    }
    if (t.closest("#menu-gaveta a")) {
      var dr = document.getElementById("menu-gaveta");
      if (dr) dr.close();
    }
    // A click outside an open menu closes it.
    document.querySelectorAll("details.menu[open]").forEach(function (m) {
      if (!m.contains(t)) m.removeAttribute("open");
    });
  });

  window.addEventListener("keydown", function (e) {
    var d = palette.dialog();
    if (d && d.open && document.activeElement === palette.input()) {
      if (e.key === "ArrowDown") { e.preventDefault(); palette.setHighlight(palette.highlight + 1); return; }
      if (e.key === "ArrowUp") { e.preventDefault(); palette.setHighlight(palette.highlight - 1); return; }
      if (e.key === "Enter") { e.preventDefault(); palette.run(palette.options()[palette.highlight]); return; }
    }
    if ((e.ctrlKey || e.metaKey) && (e.key === "k" || e.key === "K")) {
      e.preventDefault();
      palette.open();
      return;
    }
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    if (isEditable(document.activeElement) || isEditable(e.target) || anyDialogOpen()) return;
    if (!document.getElementById("paleta")) return;
    if (e.key === "/") {
      e.preventDefault();
      palette.open();
    } else if ((e.key === "n" || e.key === "N") && document.body.hasAttribute("data-can-create")) {
      e.preventDefault();
      window.location.assign("/documentos/novo");
    }
  });

  // ---------- theme ----------
  function currentMode() {
    var attr = document.documentElement.getAttribute("data-theme");
    if (attr === "dark" || attr === "light") return attr;
    return window.matchMedia && matchMedia("(prefers-color-scheme: dark)").matches ? "dark" : "light";
  }

  // The toggle names the mode it switches to; the server cannot know the system's preference.
  function showThemeToggle(button, mode) {
    var label = mode === "dark" ? "Modo claro" : "Modo escuro";
    button.setAttribute("aria-label", label);
    button.setAttribute("title", label);
    var use = button.querySelector("use");
    if (use) {
      var href = use.getAttribute("href");
      use.setAttribute("href", href.replace(/#i-(sun|moon)$/, mode === "dark" ? "#i-sun" : "#i-moon"));
    }
  }

  function toggleTheme(button) {
    var next = currentMode() === "dark" ? "light" : "dark";
    document.documentElement.setAttribute("data-theme", next);
    showThemeToggle(button, next);
    savePreference("vendra.theme-mode", next);
  }

  function syncThemeToggle() {
    var button = document.querySelector("[data-theme-toggle]");
    if (button) showThemeToggle(button, currentMode());
  }

  // ---------- sidebar ----------
  function toggleSidebar() {
    var side = document.getElementById("sidebar");
    if (!side) return;
    var collapsed = side.classList.toggle("sidebar--collapsed");
    var button = side.querySelector("[data-sidebar-toggle]");
    var label = collapsed ? "Expandir menu" : "Recolher menu";
    if (button) {
      button.setAttribute("aria-label", label);
      button.setAttribute("data-tooltip", label);
      var text = button.querySelector(".nav-item__label");
      if (text) text.textContent = label;
      var use = button.querySelector("use");
      if (use) use.setAttribute("href", use.getAttribute("href").replace(/#i-panel-left-(open|close)$/, collapsed ? "#i-panel-left-open" : "#i-panel-left-close"));
    }
    savePreference("vendra.sidebar-collapsed", collapsed ? "1" : "0");
    updateMoreButton(); // group labels come and go: the list's height changes
  }

  function updateMoreButton() {
    var nav = document.getElementById("sidebar-nav");
    var more = document.querySelector("[data-sidebar-more]");
    if (!nav || !more) return;
    more.hidden = !(nav.scrollHeight - nav.clientHeight - nav.scrollTop > 8);
  }

  document.addEventListener("scroll", function (e) {
    if (e.target && e.target.id === "sidebar-nav") updateMoreButton();
  }, true);
  window.addEventListener("resize", updateMoreButton);
  document.addEventListener("DOMContentLoaded", function () { updateMoreButton(); syncThemeToggle(); });
  // One swap may load many elements (out-of-band parts): reading the sidebar's height after each
  // would lay the page out once per element, so the checks run once, before the next frame.
  var loadChecks = false;
  document.addEventListener("htmx:load", function () {
    if (loadChecks) return;
    loadChecks = true;
    requestAnimationFrame(function () {
      loadChecks = false;
      updateMoreButton();
      syncThemeToggle();
    });
  });

  // ---------- data tables ----------
  document.addEventListener("change", function (e) {
    var t = e.target;
    if (!t || !t.closest) return;
    var wrap = t.closest("[data-table]");
    if (!wrap) return;
    if (t.hasAttribute("data-column")) {
      var choice = {};
      wrap.querySelectorAll("input[data-column]").forEach(function (c) { choice[c.getAttribute("data-column")] = c.checked; });
      savePreference("vendra.cols." + wrap.getAttribute("data-table"), JSON.stringify(choice)).then(function () {
        if (window.htmx) htmx.ajax("GET", location.pathname + location.search, { target: "#" + wrap.id, select: "#" + wrap.id, swap: "outerHTML" });
      });
    } else if (t.hasAttribute("data-select-all")) {
      wrap.querySelectorAll('input[name="selecionados"]').forEach(function (c) { c.checked = t.checked; });
    }
  });

  document.addEventListener("click", function (e) {
    var t = e.target;
    if (!t || !t.closest || t.closest("a, button, input, label, select, summary")) return;
    var row = t.closest("tr[data-href]");
    if (row) window.location.assign(row.getAttribute("data-href"));
  });

  window.NimboraShell = { palette: palette, savePreference: savePreference };
})();
