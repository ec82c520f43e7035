/*
 * Keeps the registry of settings sections, keyed by path, and builds the pieces every section
 * shares: panels, the save bar and the standard answers to a section's posts. Areas fill the
 * registry through add while the App starts. The frame then reads it through visible and find, and
 * a real section wins over a placeholder whichever is added first. The save bar writes its state
 * as a three-digit code into a hidden field, so saveBarUpdate can skip an out-of-band refresh when
 * the page already shows that state. savedAndReload and failure answer posts with a redirect or a
 * danger toast.
 */
#include "client/shell/settings_sections.hpp"

#include <algorithm>

#include "client/shell/forms.hpp"
#include "client/core/app_error.hpp"
#include "client/shell/layout.hpp"

namespace nimbora::shell {

using namespace web::html;

void SettingsSections::add(Section section) {
  auto it = sections_.find(section.path);
  // A placeholder that arrives after the owner's section is dropped. Every other add overwrites
  // the entry, including one owner section over another. Example: "documentos" is added by its
  // owner, then its placeholder comes; the placeholder returns here.
  if (it != sections_.end() && section.placeholder && !it->second.placeholder) return;
  sections_[section.path] = std::move(section);
}

std::vector<const Section*> SettingsSections::visible(RequestContext& ctx) const {
  std::vector<const Section*> out;
  for (const auto& [path, s] : sections_) {
    // A section without a visible predicate is always listed.
    if (!s.visible || s.visible(ctx)) out.push_back(&s);
  }
  // The stable sort keeps the map's alphabetical path order among equal orders, so two sections
  // left at the default 1000 appear sorted by path.
  std::stable_sort(out.begin(), out.end(), [](const Section* a, const Section* b) { return a->order < b->order; });
  return out;
}

const Section* SettingsSections::find(const std::string& path) const {
  auto it = sections_.find(path);
  // The pointer refers to the map's own element, so it stays usable only while that entry is not
  // replaced.
  return it == sections_.end() ? nullptr : &it->second;
}

Node sectionPanel(const std::string& titleText, const std::string& description, Node body, Node footer, const std::string& id) {
  Node head = header().cls("panel__header")(div()(h2(titleText), description.empty() ? Node() : p(description).cls("small muted")));
  Node panel = section().cls("panel settings-panel")(std::move(head), div().cls("panel__body")(std::move(body)));
  // The footer div is skipped only for a fragment with no children, such as the empty fragment
  // passed to mean no footer.
  if (footer.kind() != Node::Kind::Fragment || !footer.children().empty()) {
    panel.add(div().cls("panel__footer")(std::move(footer)));
  }
  if (!id.empty()) panel.id(id);
  return panel;
}

namespace {

// One digit each for dirty, valid and readOnly. A dirty, valid, editable bar gives "110"; a clean,
// read-only one gives "011".
std::string barCode(const SaveBarState& s) {
  return std::string(s.dirty ? "1" : "0") + (s.valid ? "1" : "0") + (s.readOnly ? "1" : "0");
}

}  // namespace

Node saveBarUpdate(const std::string& path, const std::string& formId, const SaveBarState& state, const web::Request& req) {
  // The posted hidden field holds the code the page shows now. When it matches, an empty node is
  // returned and nothing is swapped, so a button the user may be pressing is not replaced.
  if (req.formValue("barra-" + formId) == barCode(state)) return {};
  return saveBar(path, formId, state, true);
}

// "Repor" and "Guardar" wait for the draft the form posts when the field is left for them:
// answered after them, it would bring the discarded or saved changes back as unsaved.
Node saveBar(const std::string& path, const std::string& formId, const SaveBarState& s, bool oob) {
  Node bar = div().cls("save-bar").id("barra-" + formId);
  // This field has the same name as the bar's id, and its value is the code saveBarUpdate compares
  // against.
  bar.add(input("hidden", "barra-" + formId).attr("value", barCode(s)));
  bar.add(span(s.dirty ? "Alterações por guardar" : "").cls("save-bar__status").id("estado-" + formId).attr("aria-live", "polite"));
  Node reset = button("Repor").cls("btn btn--ghost").attr("type", "button").attr("hx-post", "/definicoes/" + path + "/" + s.resetAction)
                   .attr("hx-include", "#" + formId).attr("hx-target", s.resetTarget).attr("hx-swap", s.resetSwap)
                   .attr("hx-sync", "#" + formId + ":queue all");
  if (!s.dirty || s.readOnly) reset.flag("disabled");
  Node save = button("Guardar").cls("btn btn--primary").attr("type", "button")
                  .attr("hx-post", "/definicoes/" + path + "/" + s.saveAction).attr("hx-include", "#" + formId)
                  .attr("hx-swap", "none").attr("data-save", path).attr("hx-sync", "#" + formId + ":queue all");
  if (!s.dirty || !s.valid || s.readOnly) save.flag("disabled");
  bar(std::move(reset), std::move(save));
  if (s.dirty) bar.cls("save-bar--dirty");
  // Set only for refreshes carried by a response aimed at some other target.
  if (oob) bar.attr("hx-swap-oob", "true");
  return bar;
}

void requireManage(const SectionView& view) {
  if (view.readOnly) throw core::AppError("Não tem permissão para esta operação.", core::codes::forbidden);
}

web::Response savedAndReload(const SectionView& view) {
  // The layout (sidebar, colours, modules) shows what was saved: a whole new page.
  // Back to the section on screen (the header's "Guardar" posts from any section).
  std::string path = "/definicoes/" + view.path;
  const std::string current = view.ctx.req.header("HX-Current-URL");
  if (auto scheme = current.find("://"); scheme != std::string::npos) {
    if (auto slash = current.find('/', scheme + 3); slash != std::string::npos) {
      std::string p = current.substr(slash, current.find_first_of("?#", slash) - slash);
      // The current address is used only if it is under /definicoes/ and has no backslash, quote,
      // angle bracket or space; otherwise the redirect goes to this section's own path.
      if (p.rfind("/definicoes/", 0) == 0 && p.find_first_of("\\\"'<> ") == std::string::npos) path = p;
    }
  }
  web::Response r;
  // A 200 status, so htmx handles the answer as a normal response and acts on its HX headers.
  r.status = 200;
  r.hxRedirect(path + "?guardado=1");
  return r;
}

web::Response failure(const std::string& message) {
  web::Response r;
  r.status = 200;
  r.hxTrigger("toast", toastDetail(message, "danger"));
  // HX-Reswap none keeps htmx from swapping the empty body into the request's target, so the form
  // stays as the user left it.
  r.header("HX-Reswap", "none");
  return r;
}

}  // namespace nimbora::shell
