// Console errors and uncaught exceptions of every page of a browser context, for a suite to
// assert on at its end: a page that logs an error is a fault even when the screen looks right.
export function watchConsole(context) {
  const errors = [];
  const watch = (page) => {
    page.on("console", (m) => {
      if (m.type() === "error") errors.push(page.url() + ": " + m.text());
    });
    page.on("pageerror", (e) => errors.push(page.url() + ": " + e.message));
  };
  context.pages().forEach(watch);
  context.on("page", watch);
  return errors;
}
