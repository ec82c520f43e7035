#pragma once
// Number, money and date formatting as browsers print them for "pt-AO" (dates: "pt-PT"), through
// ICU. Every no-break space becomes an ordinary space so the texts can be compared and copied.
// Thread-safe; formatters are cached per thread (money: one per currency).
#include <string>
#include <string_view>

namespace nimbora::core {

// Currency with the narrow symbol and exactly 2 decimals; kwanza as "1 200 000,50 Kz".
// A currency that is not three letters is formatted as "AOA".
std::string formatMoney(double value, std::string_view currency = "AOA");
// Exactly 2 decimals: "1 234,50".
std::string formatAmount(double value);
// Up to 3 decimals: "2,125", "3".
std::string formatQuantity(double value);
// Up to 2 decimals and "%": "14%", "6,5%".
std::string formatPercent(double value);
// "05/03/2026". Timestamps are shown in Angola's time; text that is not a date comes back as is.
std::string formatDate(std::string_view iso);
// "05/03/2026 14:30" (no comma between date and time).
std::string formatDateTime(std::string_view iso);
// "2,5 M", "1,2 mM", "15 mil", "999".
std::string formatCompact(double value);
// The name, or "Consumidor Final" when it is empty or blank.
std::string consumerName(std::string_view name);

}  // namespace nimbora::core
