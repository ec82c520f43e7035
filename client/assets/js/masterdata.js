// masterdata screens: what only the browser can do.
