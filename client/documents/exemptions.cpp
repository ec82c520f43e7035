// VAT exemption codes, the exemption selector and the company tax choices built from them.
#include "client/documents/engine.hpp"

namespace nimbora::documents {

namespace {

// code, mention (printed after the code), detail (the exempt operation, after the cited
// article of the VAT code).
constexpr std::array<ExemptionCode, 38> exemptions{{
    {"M00", "IVA– Regime Simplificado", ""},
    {"M02", "Transmissão de bens e serviço não sujeita", ""},
    {"M04", "IVA – Regime de Exclusão", ""},
    // Article 12, internal operations.
    {"M10", "Isento nos termos da alínea a) do nº1 do artigo 12.º do CIVA",
     "A transmissão dos bens alimentares, conforme anexo I do presente código."},
    {"M11", "Isento nos termos da alínea b) do nº1 do artigo 12.º do CIVA",
     "A transmissão de medicamentos destinados exclusivamente a fins terapêuticos e profilácticos."},
    {"M12", "Isento nos termos da alínea c) do nº1 do artigo 12.º do CIVA",
     "A transmissão de cadeiras de rodas, próteses, ortóteses e demais material para pessoas com deficiência, "
     "e de lentes para correcção da vista."},
    {"M13", "Isento nos termos da alínea d) do nº1 do artigo 12.º do CIVA",
     "A transmissão de livros, incluindo em formato digital."},
    {"M14", "Isento nos termos da alínea e) do nº1 do artigo 12.º do CIVA",
     "A locação de imóveis destinados a habitação, excepto o alojamento em actividade hoteleira ou similar."},
    {"M15", "Isento nos termos da alínea f) do nº1 do artigo 12.º do CIVA",
     "As transmissões de imóveis sujeitas a imposto de sisa, ainda que dele isentas."},
    {"M16", "Isento nos termos da alínea g) do nº1 do artigo 12.º do CIVA",
     "A exploração e prática de jogos de fortuna ou azar e de diversão social sujeitos a imposto especial "
     "sobre jogos."},
    {"M17", "Isento nos termos da alínea h) do nº1 do artigo 12.º do CIVA", "O transporte colectivo de passageiros"},
    {"M18", "Isento nos termos da alínea i) do nº1 artigo 12.º do CIVA",
     "As operações de intermediação financeira, incluindo a locação financeira, salvo as remuneradas por "
     "comissão ou taxa específica."},
    {"M19", "Isento nos termos da alínea j) do nº1 do artigo 12.º do CIVA",
     "Os seguros de saúde e os seguros e resseguros do ramo vida."},
    {"M20", "Isento nos termos da alínea k) do nº1 do artigo 12.º do CIVA",
     "A transmissão de produtos petrolíferos, conforme anexo II do presente código."},
    {"M21", "Isento nos termos da alínea l) do nº1 do artigo 12.º do CIVA",
     "O ensino prestado por estabelecimentos integrados no sistema de educação e ensino, e as operações "
     "estreitamente conexas."},
    {"M22", "Isento nos termos da alínea m) do artigo 12.º do CIVA",
     "Os serviços médicos e sanitários prestados por hospitais, clínicas, dispensários e similares."},
    {"M23", "Isento nos termos da alínea n) do artigo 12.º do CIVA",
     "O transporte de doentes ou feridos em ambulâncias ou outros veículos próprios, por entidades autorizadas."},
    {"M24", "Isento nos termos da alínea o) do artigo 12.º do CIVA",
     "As operações realizadas por entidades sem fins lucrativos no âmbito da sua actividade social, "
     "cultural ou desportiva."},
    // Article 15, exports, assimilated operations and international transport.
    {"M30", "Isento nos termos da alínea a) do artigo 15.º do CIVA",
     "A transmissão de bens expedidos ou transportados para fora do país pelo vendedor ou por sua conta."},
    {"M31", "Isento nos termos da alínea b) do artigo 15.º do CIVA",
     "A transmissão de bens de abastecimento postos a bordo de embarcações de navegação marítima em alto mar."},
    {"M32", "Isento nos termos da alínea c) do artigo 15.º do CIVA",
     "A transmissão de bens de abastecimento postos a bordo de aeronaves de companhias de tráfego "
     "essencialmente internacional."},
    {"M33", "Isento nos termos da alínea d) do artigo 15.º do CIVA",
     "A transmissão de bens de abastecimento postos a bordo de embarcações de salvamento, assistência "
     "marítima, pesca costeira ou de guerra que deixem o país."},
    {"M34", "Isento nos termos da alínea e) do artigo 15.º do CIVA",
     "A transmissão, reparação, manutenção, fretamento e aluguer de embarcações e aeronaves afectas ao "
     "tráfego internacional, e os serviços às suas necessidades directas."},
    {"M35", "Isento nos termos da alínea f) do artigo 15.º do CIVA",
     "As transmissões de bens e prestações de serviços no âmbito das relações diplomáticas e consulares, "
     "nos termos de acordos internacionais."},
    {"M36", "Isento nos termos da alínea g) do artigo 15.º do CIVA",
     "As transmissões de bens e prestações de serviços a organismos internacionais reconhecidos por Angola "
     "ou aos seus membros, nos limites dos acordos."},
    {"M37", "Isento nos termos da alínea h) do artigo 15.º do CIVA",
     "As operações isentas por tratados e acordos internacionais de que Angola seja parte."},
    {"M38", "Isento nos termos da alínea i) do artigo 15.º do CIVA",
     "O transporte de pessoas provenientes do estrangeiro ou com destino a ele."},
    // Article 14, imports.
    {"M80", "Isento nos termos da alínea a) do nº1 do artigo 14.º",
     "A importação definitiva de bens cuja transmissão no país é isenta."},
    {"M81", "Isento nos termos da alínea b) do nº1 do artigo 14.º",
     "A importação de ouro, moedas e notas de banco pelo Banco Nacional de Angola."},
    {"M82", "Isento nos termos da alínea c) do nº1 do artigo 14.º",
     "A importação de bens doados para atenuar os efeitos de calamidades naturais, quando autorizada."},
    {"M83", "Isento nos termos da alínea d) do nº1 do artigo 14.º",
     "A importação de mercadorias e equipamentos destinados exclusivamente às operações petrolíferas e "
     "mineiras, nos termos da respectiva legislação."},
    {"M84", "Isento nos termos da alínea e) do nº1 do artigo 14.º",
     "A importação de moeda estrangeira por instituições financeiras bancárias, nos termos do Banco Nacional "
     "de Angola."},
    {"M85", "Isento nos termos da alínea a) do nº2 do artigo 14.º",
     "A importação de bens no âmbito das relações diplomáticas e consulares, quando isenta de direitos "
     "aduaneiros."},
    {"M86", "Isento nos termos da alínea b) do nº2 do artigo 14.º",
     "A importação de bens destinados a organismos internacionais reconhecidos por Angola, nos limites dos "
     "acordos."},
    // Article 16, suspensive customs regimes.
    {"M90", "Isento nos termos da alínea a) do nº1 do artigo 16.º",
     "A importação de bens colocados em zona franca, entreposto aduaneiro ou outro regime aduaneiro "
     "suspensivo, enquanto nele permanecerem."},
    {"M91", "Isento nos termos da alínea b) do nº1 do artigo 16.º",
     "A transmissão de bens expedidos para os regimes aduaneiros suspensivos e os serviços directamente "
     "conexos."},
    {"M92", "Isento nos termos da alínea c) do nº1 do artigo 16.º",
     "A transmissão de bens e os serviços conexos efectuados dentro dos regimes aduaneiros suspensivos, "
     "enquanto os bens neles permanecerem."},
    {"M93", "Isento nos termos da alínea d) do nº1 do artigo 16.º",
     "A transmissão de bens em regime de trânsito, draubaque ou importação temporária e os serviços "
     "conexos."},
}};

// Builds the exemption selector's entries at compile time. Entry i takes the code and mention of
// exemptions[i], so the two arrays share order and size, and M00 is the first choice because it is
// the first code. Both string views point into the string literals of exemptions, which have
// static storage, so the choices never outlive the text they view.
constexpr std::array<ExemptionChoice, 38> buildExemptionChoices() {
  std::array<ExemptionChoice, 38> out{};
  // The bound is exemptions.size(), which equals out's 38, so i never runs past either array and
  // every slot of out is filled.
  for (std::size_t i = 0; i < exemptions.size(); ++i) out[i] = {exemptions[i].code, exemptions[i].mention};
  return out;
}

// Builds the company tax choices. Slots 0 to 3 hold the four fixed VAT choices, and slots 4 to 41
// hold one exempt choice per exemption code, so 4 + 38 fills the 42 slots exactly. The resulting
// order is the one engine.hpp documents: IVA14, IVA7, IVA5, OUT, then the exemptions in table
// order.
constexpr std::array<TaxChoice, 42> buildTaxChoices() {
  // Only the first four elements are listed. The other 38 start as empty TaxChoice values until
  // the loop below replaces them: empty code and label, kind iva (the first enumerator), and no
  // rate or detail. OUT is a VAT choice, not an exemption. It carries kind iva and rate 14, the
  // same number as IVA14, and differs from it only by code and label.
  std::array<TaxChoice, 42> out{{
      {"IVA14", "IVA 14%", TaxKind::iva, 14, std::nullopt},
      {"IVA7", "IVA 7%", TaxKind::iva, 7, std::nullopt},
      {"IVA5", "IVA 5%", TaxKind::iva, 5, std::nullopt},
      {"OUT", "Regime especial de IVA (OUT)", TaxKind::iva, 14, std::nullopt},
  }};
  // The index is offset by the four fixed choices, so exemptions[0] (M00) lands in out[4] and
  // exemptions[37] (M93) in out[41], the last slot.
  for (std::size_t i = 0; i < exemptions.size(); ++i) {
    const auto& e = exemptions[i];
    // An exempt choice has no rate and uses the mention as its label. It keeps the detail only
    // when one exists. M00, M02 and M04 have an empty detail, so their detail is nullopt rather
    // than an empty string view. A reader that tests detail for presence therefore needs no
    // separate emptiness check.
    out[4 + i] = {e.code, e.mention, TaxKind::exempt, std::nullopt,
                  e.detail.empty() ? std::nullopt : std::optional<std::string_view>(e.detail)};
  }
  return out;
}

}  // namespace

// constinit requires these three definitions to be constant-initialized. They hold their values
// before any dynamic initialization runs, so code in other translation units may read them during
// its own static initialization without depending on initialization order. exemptionCodes is a
// copy of the private table, published under the extern declaration in engine.hpp.
constinit const std::array<ExemptionCode, 38> exemptionCodes = exemptions;
// Both derived arrays come from the same table, so a code added to or reworded in exemptions shows
// up in the selector and in the tax choices alike. The sizes 38 and 42 in the declarations and
// builders must change together with it.
constinit const std::array<ExemptionChoice, 38> exemptionChoices = buildExemptionChoices();
// This is evaluated at compile time. An index out of range in buildTaxChoices would make the
// constant evaluation fail and stop the build instead of writing past the array at run time.
constinit const std::array<TaxChoice, 42> taxChoices = buildTaxChoices();

}  // namespace nimbora::documents
