#pragma once
#include "client/shell/registries.hpp"

namespace nimbora::import::ui {

// The dialog opened by "Importar de Excel" on the customer and product lists:
//   GET  /importar/:tipo                 the <dialog> (tipo: clientes or produtos), to append to
//                                        the page; it opens itself and removes itself on close
//   POST /importar/:tipo/ficheiro        the chosen file (multipart, field "ficheiro"): reads it
//   GET  /importar/tarefas/:id           how far the job got (the dialog's body)
//   POST /importar/tarefas/:id/importar  imports the valid rows
//   POST /importar/tarefas/:id/cancelar  stops an import after its current batch
//   GET  /importar/:tipo/modelo          the template (.xlsx; ?formato=csv for CSV)
void install(shell::FeatureSetup& setup);

}  // namespace nimbora::import::ui
