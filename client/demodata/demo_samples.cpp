/*
 * Holds three fixed sample catalogues, each a customer array and a product array, as constexpr
 * aggregates in an unnamed namespace; sampleCatalogue hands out one pair by a company's position.
 * Entries are filled by position: a customer gives name, an optional NIF, email, phone, address
 * and city. It may add two numbers, a small one (0 to 60 here) and a large one, or just the first;
 * entries that stop early take SampleCustomer's defaults. Each customer array ends with the same
 * kind of entry: std::nullopt for the NIF, empty email, phone and address, both numbers 0, and the
 * catalogue's own city.
 */
#include "client/demodata/demo_samples.hpp"

namespace nimbora::demodata {

namespace {

using documents::LineKind;

// Kianda Comércio e Serviços (Luanda): office supplies, equipment and technical services.
constexpr SampleCustomer kKiandaCustomers[] = {
    {"Bela Vista Comércio Geral, Lda.", "5419000013", "compras@belavista.example", "+244 920 100 001",
     "Rua Cónego Manuel das Neves, 210", "Luanda"},
    {"Horizonte Azul Logística, S.A.", "5419000021", "financeiro@horizonteazul.example", "+244 920 100 002",
     "Estrada de Catete, km 12", "Luanda", 45, 10'000'000},
    {"Clínica Sagrada Esperança do Kilamba", "5419000030", "administracao@clinicakilamba.example",
     "+244 920 100 003", "Centralidade do Kilamba, Bloco T, 5", "Luanda"},
    {"Escola Técnica Muxima", "5419000048", "secretaria@escolamuxima.example", "+244 920 100 004",
     "Avenida Deolinda Rodrigues, 88", "Luanda", 60},
    {"Restaurante Marginal do Mussulo", "5419000056", "geral@marginalmussulo.example", "+244 920 100 005",
     "Ilha do Mussulo, lote 3", "Luanda", 15, 1'500'000},
    {"Construtora Pedra Negra, Lda.", "5419000064", "obras@pedranegra.example", "+244 920 100 006",
     "Rua da Samba, 41", "Luanda", 30, 12'000'000},
    {"Farmácia Central do Cazenga", "5419000072", "farmacia@centralcazenga.example", "+244 920 100 007",
     "Rua 11 de Novembro, 19, Cazenga", "Luanda"},
    {"Hotel Baía Serena", "5419000080", "reservas@baiaserena.example", "+244 920 100 008",
     "Avenida 4 de Fevereiro, 102", "Luanda", 30, 8'000'000},
    {"Agro Kwanza Sul, Lda.", "5419000099", "escritorio@agrokwanza.example", "+244 920 100 009",
     "Estrada Nacional 120, Sumbe", "Sumbe", 45},
    {"Papelaria Estrela do Rangel", "5419000102", "estrela.rangel@correio.example", "+244 920 100 010",
     "Rua do Rangel, 7", "Luanda", 15, 750'000},
    {"Transportes Rápidos do Norte", "5419000110", "frota@rapidosnorte.example", "+244 920 100 011",
     "Rua Principal do Cacuaco, 56", "Luanda"},
    {"Manuel Domingos Kassoma", "004718236LA042", "m.kassoma@correio.example", "+244 920 100 012",
     "Rua dos Coqueiros, 23, Maianga", "Luanda", 0, 300'000},
    {"Condomínio Jardins do Talatona", "5419000129", "gestao@jardinstalatona.example", "+244 920 100 013",
     "Via S8, Talatona", "Luanda"},
    {"Teresa Lutonda Mbala", "005129874LA037", "teresa.mbala@correio.example", "+244 920 100 014",
     "Bairro Popular, casa 112", "Luanda", 15, 500'000},
    {"Consumidor Final", std::nullopt, "", "", "", "Luanda", 0, 0},
};

// Product entries are filled by position too: code, name, kind, unit and price, then a sixth value
// given only on LineKind::product entries. Service and digital entries stop after the price, or
// pass std::nullopt as the sixth value only so that a seventh and eighth can follow. The seventh
// is a tax rate id string and the eighth a code, and every entry here with an eighth value has
// "iva0" as its seventh. Entries that stop earlier take SampleProduct's defaults. This array has
// six physical items, five services and one digital item.
constexpr SampleProduct kKiandaProducts[] = {
    {"PAP-A4", "Resma de papel A4 80 g", LineKind::product, "Cx", 4'850, 420},
    {"TON-HP", "Tinteiro de toner preto", LineKind::product, "Un", 38'500, 36},
    {"CAD-ERG", "Cadeira de escritório ergonómica", LineKind::product, "Un", 96'000, 14},
    {"AGU-5L", "Garrafão de água mineral 5 L", LineKind::product, "Un", 850, 600, "iva5"},
    {"LIV-CON", "Livro de contabilidade escolar", LineKind::product, "Un", 3'200, 150, "iva0", "M11"},
    {"CAB-UTP", "Cabo de rede UTP categoria 6", LineKind::product, "m", 450, 1'200},
    {"MAN-AC", "Manutenção de ar condicionado", LineKind::service, "Un", 25'000},
    {"INST-EL", "Instalação elétrica", LineKind::service, "Hora", 7'500},
    {"LIMP-ESC", "Limpeza de escritório", LineKind::service, "Un", 45'000},
    {"LIC-ANT", "Licença de antivírus anual", LineKind::digital, "Un", 18'000},
    {"TRANS-LDA", "Transporte de mercadoria em Luanda", LineKind::service, "Un", 15'000},
    {"FORM-SEG", "Formação em segurança no trabalho", LineKind::service, "Hora", 12'000, std::nullopt, "iva0",
     "M13"},
};

// Mulemba Tecnologias (Benguela): software, consulting and equipment.
constexpr SampleCustomer kMulembaCustomers[] = {
    {"Porto Seco da Catumbela, S.A.", "5419100016", "ti@portocatumbela.example", "+244 930 200 001",
     "Zona Industrial da Catumbela, lote 9", "Catumbela", 30, 15'000'000},
    {"Pescas Baía Farta, Lda.", "5419100024", "geral@pescasbaiafarta.example", "+244 930 200 002",
     "Avenida da Praia, 33", "Baía Farta"},
    {"Universidade Privada do Litoral", "5419100032", "reitoria@uplitoral.example", "+244 930 200 003",
     "Rua Sacadura Cabral, 150", "Benguela", 60, 8'000'000},
    {"Hospital Municipal do Lobito", "5419100040", "aprovisionamento@hmlobito.example", "+244 930 200 004",
     "Avenida da Independência, 12", "Lobito", 45},
    {"Cooperativa Agrícola do Cubal", "5419100059", "cooperativa@agricubal.example", "+244 930 200 005",
     "Estrada do Cubal, km 2", "Cubal", 30, 2'000'000},
    {"Joaquim Sapalo Chilombo", "003984512BA019", "j.chilombo@correio.example", "+244 930 200 006",
     "Rua 15 de Agosto, 8", "Benguela", 15, 400'000},
    {"Consumidor Final", std::nullopt, "", "", "", "Benguela", 0, 0},
};

// The second catalogue has three LineKind::product entries with a sixth value, two digital entries
// and four services. Only the last service carries a seventh and eighth value, so the other eight
// take the defaults for them.
constexpr SampleProduct kMulembaProducts[] = {
    {"CONS-TI", "Consultoria em sistemas de informação", LineKind::service, "Hora", 22'000},
    {"DEV-WEB", "Desenvolvimento de aplicação web", LineKind::service, "Hora", 18'500},
    {"SUP-MENS", "Suporte técnico mensal", LineKind::service, "Un", 150'000},
    {"LIC-ERP", "Licença de software de gestão", LineKind::digital, "Un", 240'000},
    {"HOST-ANO", "Alojamento web anual", LineKind::digital, "Un", 60'000},
    {"PC-PORT", "Computador portátil 14 polegadas", LineKind::product, "Un", 485'000, 18},
    {"MON-24", "Monitor de 24 polegadas", LineKind::product, "Un", 112'000, 25},
    {"RAT-SF", "Rato sem fios", LineKind::product, "Un", 6'500, 140},
    {"FORM-EXC", "Curso de folha de cálculo", LineKind::service, "Un", 35'000, std::nullopt, "iva0", "M13"},
};

// Palanca Distribuição Alimentar (Huambo): food wholesale and delivery.
constexpr SampleCustomer kPalancaCustomers[] = {
    {"Mercado Municipal do Huambo, Banca 14", "5419200019", "banca14@mercadohuambo.example", "+244 940 300 001",
     "Mercado Municipal, banca 14", "Huambo", 15, 1'000'000},
    {"Supermercado Planalto Verde, Lda.", "5419200027", "compras@planaltoverde.example", "+244 940 300 002",
     "Rua Norton de Matos, 64", "Huambo", 30, 9'000'000},
    {"Cantina Escolar de Caála", "5419200035", "cantina@escolacaala.example", "+244 940 300 003",
     "Rua da Escola, 2", "Caála", 45},
    {"Restaurante Sabores do Bailundo", "5419200043", "geral@saboresbailundo.example", "+244 940 300 004",
     "Largo do Mercado, 5", "Bailundo"},
    {"Helena Chitumba Ngueve", "006243187HO028", "h.ngueve@correio.example", "+244 940 300 005",
     "Bairro Académico, casa 31", "Huambo", 0, 250'000},
    {"Consumidor Final", std::nullopt, "", "", "", "Huambo", 0, 0},
};

// The third catalogue has seven LineKind::product entries, each with a sixth value, and two
// services. Six of the seven physical items carry a seventh value, three of them with an eighth;
// SAB-CX alone stops after its sixth.
constexpr SampleProduct kPalancaProducts[] = {
    {"ARR-25", "Arroz agulha saco 25 kg", LineKind::product, "Saco", 21'500, 320, "iva0", "M11"},
    {"OLE-5L", "Óleo alimentar 5 L", LineKind::product, "Un", 7'900, 410, "iva7"},
    {"ACU-1K", "Açúcar branco 1 kg", LineKind::product, "Kg", 1'150, 1'800, "iva7"},
    {"FAR-MIL", "Farinha de milho saco 10 kg", LineKind::product, "Saco", 6'400, 520, "iva0", "M11"},
    {"FEI-MAN", "Feijão manteiga 1 kg", LineKind::product, "Kg", 1'450, 950, "iva0", "M11"},
    {"SAB-CX", "Sabão em barra, caixa de 40", LineKind::product, "Cx", 18'200, 75},
    {"LEI-UHT", "Leite UHT caixa de 12 L", LineKind::product, "Cx", 14'600, 190, "iva5"},
    {"ENT-HBO", "Entrega ao domicílio no Huambo", LineKind::service, "Un", 5'000},
    {"ARM-PAL", "Armazenagem por palete", LineKind::service, "Un", 9'500},
};

}  // namespace

// Maps the position in order to the three array pairs above: 0 to the first, 1 to the second, 2 to
// the third. Any other value, negative or 3 and above, falls to the default case.
SampleCatalogue sampleCatalogue(int companyPosition) {
  switch (companyPosition) {
    // The position alone chooses, so reordering these cases or the arrays moves a company to
    // another catalogue.
    case 0: return {kKiandaCustomers, kKiandaProducts};
    case 1: return {kMulembaCustomers, kMulembaProducts};
    case 2: return {kPalancaCustomers, kPalancaProducts};
    // The return {} yields SampleCatalogue's default-constructed value rather than any of the
    // three arrays.
    default: return {};
  }
}

}  // namespace nimbora::demodata
