// Without a stored theme mode the system preference decides, before the first paint.
(function () {
  var d = document.documentElement;
  if (!d.hasAttribute("data-theme") && window.matchMedia && matchMedia("(prefers-color-scheme: dark)").matches) {
    d.setAttribute("data-theme", "dark");
  }
})();
