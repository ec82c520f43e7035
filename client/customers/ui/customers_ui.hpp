#pragma once
// Pieces of the customer screens: the texts of a balance, payment terms and tax number, and the
// customer form (side panels and the editor's quick mode).
#include <map>
#include <optional>
#include <string>

#include "client/customers/customers.hpp"
#include "client/shell/request_context.hpp"
#include "client/web/html.hpp"

namespace nimbora::customers::ui {

// Money when above 0.005, else "—".
std::string balanceText(double balance);
// "{n} dias", or "Pronto pagamento" for 0.
std::string paymentTermsText(int days);
// The NIF, or "Consumidor Final" for none.
std::string nifText(const std::optional<std::string>& nif);

enum class FormMode { create, edit, quick };

// What the form holds, as typed.
struct FormValues {
  std::string name, country = "AO", nif, phone, email, city, address;
  std::string paymentTermsDays = "30", creditLimit = "0", vatWithholdingPct = "0";
  std::string withholds = "auto";  // auto, sim, nao
  std::string notes;
};

struct FormState {
  FormMode mode = FormMode::create;
  std::string customerId;  // edit: the customer being edited
  FormValues values;
  std::map<std::string, std::string> errors;  // by field
  std::string saveError;                      // the service's refusal, above the fields
};

FormValues valuesOf(const Customer& c);
// A new customer's values: country AO, the company's city (else "Luanda"), 30 days.
FormValues newValues(shell::RequestContext& ctx);
FormValues valuesFromRequest(const web::Request& req);
// The form's own checks, with its messages by field; a customer when there are none.
std::optional<Customer> checkForm(const FormValues& values, std::map<std::string, std::string>& errors);

web::html::Node customerForm(shell::RequestContext& ctx, const FormState& state);

}  // namespace nimbora::customers::ui
