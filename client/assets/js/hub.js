// hub screens: what only the browser can do.
