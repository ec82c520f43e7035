// PaperScaler: a printed page keeps its fixed width and is scaled down (never up) to fit its
// container. Changes below 0.002 in scale or 2 px in height are ignored, which stops resize loops.
(function () {
  "use strict";

  function fit(scaler) {
    var inner = scaler.firstElementChild;
    var width = Number(scaler.getAttribute("data-paper-width")) || 794;
    if (!inner || !scaler.clientWidth) return;
    var scale = Math.min(1, Math.floor((scaler.clientWidth / width) * 1000) / 1000);
    var current = scaler._paperScale;
    if (current === undefined || Math.abs(scale - current) >= 0.002) {
      scaler._paperScale = scale;
      inner.style.transform = scale === 1 ? "" : "scale(" + scale + ")";
    }
    var height = Math.round(inner.offsetHeight * scaler._paperScale);
    if (scaler._paperHeight === undefined || Math.abs(height - scaler._paperHeight) >= 2) {
      scaler._paperHeight = height;
      scaler.style.height = height + "px";
    }
  }

  var observer = "ResizeObserver" in window ? new ResizeObserver(function (entries) {
    entries.forEach(function (entry) {
      var el = entry.target;
      fit(el.classList.contains("dp-scaler") ? el : el.parentElement);
    });
  }) : null;

  function attach(root) {
    var scope = root && root.querySelectorAll ? root : document;
    var list = Array.prototype.slice.call(scope.querySelectorAll(".dp-scaler"));
    if (scope.classList && scope.classList.contains("dp-scaler")) list.push(scope);
    list.forEach(function (scaler) {
      if (scaler._paperWatched) {
        fit(scaler);
        return;
      }
      scaler._paperWatched = true;
      fit(scaler);
      if (observer) {
        observer.observe(scaler);
        if (scaler.firstElementChild) observer.observe(scaler.firstElementChild);
      }
    });
  }

  window.nimboraPaper = { fit: fit, attach: attach };
  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", function () { attach(document); });
  } else {
    attach(document);
  }
  document.addEventListener("htmx:load", function (event) { attach(event.target); });
  window.addEventListener("load", function () { attach(document); });

  // Buttons marked data-paper-print print the page as displayed.
  document.addEventListener("click", function (event) {
    var button = event.target.closest && event.target.closest("[data-paper-print]");
    if (!button) return;
    event.preventDefault();
    window.print();
  });
})();
