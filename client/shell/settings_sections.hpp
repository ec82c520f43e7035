#pragma once
// The sections of the settings screen ("/definicoes/<path>"). The screen is a frame (header with
// the completeness badge, read-only notice, section navigation); each section brings its own
// content and its actions. An area adds one to the App's registry from its routes.cpp:
//
//   setup.registries.settingsSections.add({
//       .path = "documentos", .label = "Séries e documentos", .order = 90,
//       .render = [](shell::SectionView& v) { return mySeriesPanels(v); },
//       .post = [](shell::SectionView& v, const std::string& action) { return mySave(v, action); },
//   });
//
// - `path` is the address after "/definicoes/" and the key: adding a path that exists replaces
//   the section (the frame's placeholders for later sections are meant to be replaced so).
// - `order` places the link in the navigation bar (the frame's own: empresa 10, logotipo 20,
//   banco 30, aparencia 40, seguranca 50, assistente 60, entregas 70, faturacao-eletronica 80,
//   documentos 90, impostos 100, modulos 110, utilizadores 120).
// - `visible` hides the link and the section (default: everyone with a company).
// - `render` returns the section's content; `view.readOnly` is true without settings.manage, and
//   a section must then show its data without letting it change.
// - `post` answers POST /definicoes/<path>/<action> (htmx requests from the section's own
//   forms). Check `view.readOnly` (or call requireManage) before changing anything, and send the
//   tenant service a companies::CompanyChanges; it checks the permission again. After a save that the layout shows (names, colours,
//   modules) answer savedAndReload(view), which reloads the page with "Configurações guardadas.".
// Panels use sectionPanel() and saveBar() so every section looks and behaves alike.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client/companies/company.hpp"
#include "client/shell/request_context.hpp"
#include "client/web/html.hpp"

namespace nimbora::shell {

struct SectionView {
  RequestContext& ctx;
  const companies::Company& tenant;  // the stored company record
  bool readOnly = false;             // the user lacks settings.manage
  std::string path;                  // the section's path
};

struct Section {
  std::string path;
  std::string label;
  int order = 1000;
  std::function<bool(RequestContext&)> visible;
  std::function<web::html::Node(SectionView&)> render;
  std::function<web::Response(SectionView&, const std::string& action)> post;
  // Shows the live invoice preview beside the section on wide screens.
  bool preview = false;
  // A stand-in until the area that owns the section adds it.
  bool placeholder = false;
};

// The sections of one App, filled while it starts and read-only afterwards.
class SettingsSections {
 public:
  // An owner's section replaces a placeholder with the same path, whatever the order areas start in.
  void add(Section section);
  // Visible sections in navigation order.
  std::vector<const Section*> visible(RequestContext& ctx) const;
  const Section* find(const std::string& path) const;

 private:
  std::map<std::string, Section> sections_;
};

// ---- helpers for sections ----

// A titled panel with an optional description and footer.
web::html::Node sectionPanel(const std::string& title, const std::string& description, web::html::Node body,
                             web::html::Node footer = {}, const std::string& id = {});

struct SaveBarState {
  bool dirty = false;
  bool valid = true;     // the section's own check passes
  bool readOnly = false;
  // What the buttons post (…/<path>/<action>) and where "Repor"'s answer goes.
  std::string saveAction = "guardar";
  std::string resetAction = "repor";
  std::string resetTarget = "#seccao";
  std::string resetSwap = "innerHTML";
};
// "Alterações por guardar" while dirty, "Repor" (disabled when clean) and "Guardar" (disabled when
// clean, invalid or read-only). The buttons post `<path>/repor` and `<path>/guardar` with the form
// `formId`. Give `oob` to refresh it out of band; the bar's id is "barra-<formId>".
web::html::Node saveBar(const std::string& path, const std::string& formId, const SaveBarState& state, bool oob = false);

// The bar out of band only when its state differs from the one the page shows (the bar carries
// it as the hidden field "barra-<formId>"; forms include the bar with hx-include="#barra-<formId>").
// Replacing a button while the user is pressing it would drop that button's answer, so
// out-of-band refreshes leave unchanged controls alone. Forms that post as the user types point
// their hx-indicator at the bar's status ("#estado-<formId>"), so their buttons stay usable
// while a draft request is on its way.
web::html::Node saveBarUpdate(const std::string& path, const std::string& formId, const SaveBarState& state,
                              const web::Request& req);

// Throws AppError "Não tem permissão para esta operação." (forbidden) when read-only.
void requireManage(const SectionView& view);
// Reloads the section with the success message.
web::Response savedAndReload(const SectionView& view);
// A danger toast with the message, nothing swapped.
web::Response failure(const std::string& message);

}  // namespace nimbora::shell
