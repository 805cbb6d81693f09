// Sale amounts in exact cents: a stored two-decimal value is taken at the decimal its text
// names, and rounding is half away from zero, as the database rounds what it stores.
#include "entities/order_money.hpp"

#include <gtest/gtest.h>

using namespace pos;

TEST(OrderMoneyTest, AmountsAreTakenAtTheDecimalTheyName) {
    struct Case {
        double value;
        int places;
        int64_t scaled;
    } cases[] = {
        {13.5, 2, 1350},    {1.35, 2, 135},
        {0.1 + 0.2, 2, 30}, {1.005, 2, 101},  // 1.005 is below 1.005 in binary
        {-1.005, 2, -101},  {2.675, 2, 268},
        {0.004999, 2, 0},   {99999999.99, 2, 9999999999},
        {0.0825, 4, 825},   {0.1, 4, 1000},
        {1e-320, 2, 0},     {0, 2, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(money::Scaled(c.value, c.places), c.scaled) << c.value;
    EXPECT_EQ(money::ToCents(1e300), INT64_MAX);  // saturates; the column refuses it later
}

TEST(OrderMoneyTest, TaxRoundsHalfAwayFromZeroToTheCent) {
    struct Case {
        money::Cents amount;
        double rate;
        money::Cents tax;
    } cases[] = {
        {1350, 0.1, 135}, {115, 0.1, 12}, {114, 0.1, 11}, {1355, 0.0825, 112},
        {-115, 0.1, -12}, {0, 0.2, 0},    {999, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(money::ApplyRate(c.amount, money::RateUnits(c.rate)), c.tax) << c.amount << " x " << c.rate;
    EXPECT_EQ(money::ToAmount(1485), 14.85);
    EXPECT_EQ(money::Times(INT64_MAX / 2, 3), INT64_MAX);
    EXPECT_EQ(money::Add(INT64_MAX, 1), INT64_MAX);
}
