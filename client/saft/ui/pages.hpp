#pragma once
#include "client/shell/request_context.hpp"

namespace nimbora::saft::ui {

// GET /saft: the whole page, with a new page token (its list of files starts empty).
web::Response saftPage(shell::RequestContext& ctx);
// GET /saft/formulario: the parameters and the period's checks again, after a change.
web::Response parametersFragment(shell::RequestContext& ctx);
// GET /saft/validacao: the period's checks and the button they decide.
web::Response checksFragment(shell::RequestContext& ctx);
// POST /saft/gerar: starts the file; answers its progress.
web::Response generate(shell::RequestContext& ctx);
// GET /saft/progresso/:id: the file's progress, or its outcome with the page's list of files.
web::Response progress(shell::RequestContext& ctx);
// GET /saft/ficheiros/:id: the file, as a download.
web::Response download(shell::RequestContext& ctx);

}  // namespace nimbora::saft::ui
