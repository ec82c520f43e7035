// The texts the customer screens show for a balance, payment terms and a tax number.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "client/customers/ui/customers_ui.hpp"

using namespace nimbora::customers;

TEST(CustomerTexts, BalanceTermsAndTaxNumber) {
  EXPECT_EQ(ui::balanceText(0.004), "—");
  EXPECT_EQ(ui::balanceText(0.005), "—");
  EXPECT_EQ(ui::balanceText(-20), "—");
  EXPECT_EQ(ui::balanceText(300), "300,00 Kz");
  EXPECT_EQ(ui::paymentTermsText(0), "Pronto pagamento");
  EXPECT_EQ(ui::paymentTermsText(30), "30 dias");
  EXPECT_EQ(ui::nifText(std::nullopt), "Consumidor Final");
  EXPECT_EQ(ui::nifText(std::string("5417000001")), "5417000001");
}
