/*
 * Checks the cost estimate and its display against tables of worked numbers. Each test sets only
 * the CostInputs fields it probes and leaves the rest at their defaults, so the totals also depend
 * on those defaults. estimateCost gives packs, rolls and the summed cost. countLiveStones,
 * formatCostAmount and costLabelText cover the stone count and the label text.
 */
#include <gtest/gtest.h>

#include <vector>

#include "extras/cost_estimator.h"

namespace {

struct PackCase {
  int stones;
  int perPack;
  int packs;
};

class CostPacks : public ::testing::TestWithParam<PackCase> {};

// Packs round up: 1234 / 500 = 2.468 gives 3, 501 gives 2, and zero stones buy none. stoneCost is
// then packs times packCost.
TEST_P(CostPacks, RoundsPacksUp) {
  CostInputs in;
  in.liveStones = GetParam().stones;
  in.qtyPerPack = GetParam().perPack;
  in.packCost = 10.0;
  const CostEstimate out = estimateCost(in);
  EXPECT_EQ(out.packs, GetParam().packs);
  EXPECT_DOUBLE_EQ(out.stoneCost, 10.0 * GetParam().packs);
}

INSTANTIATE_TEST_SUITE_P(Table, CostPacks,
                         ::testing::Values(PackCase{1234, 500, 3}, PackCase{500, 500, 1},
                                           PackCase{501, 500, 2}, PackCase{0, 500, 0}, PackCase{1, 500, 1},
                                           PackCase{7, 1, 7}));

struct PaperCase {
  const char* name;
  double widthPx, heightPx, ppm, paperWidthCm, yardsPerRoll;
  double rolls;
};

class CostPaper : public ::testing::TestWithParam<PaperCase> {};

// Rolls are the design area in mm over the roll area, rounded up to whole rolls. For example, 4000
// × 3000 px at 2 px/mm is 2000 × 1500 mm = 3 m², a 30 cm × 10 yd roll is 0.3 × 9.144 = 2.7432 m²,
// and 3 / 2.7432 ≈ 1.09 buys 2.
TEST_P(CostPaper, BuysWholeRolls) {
  const PaperCase& c = GetParam();
  CostInputs in;
  in.boundsWidthPx = c.widthPx;
  in.boundsHeightPx = c.heightPx;
  in.pixelsPerMm = c.ppm;
  in.paperWidthCm = c.paperWidthCm;
  in.yardsPerRoll = c.yardsPerRoll;
  in.pricePerRoll = 50.0;
  const CostEstimate out = estimateCost(in);
  EXPECT_DOUBLE_EQ(out.rolls, c.rolls) << c.name;
  EXPECT_DOUBLE_EQ(out.paperCost, 50.0 * c.rolls) << c.name;
}

// 914.4 × 3000 mm equals one roll's area exactly, and any zero dimension gives no rolls. Rows are
// named by index because the names hold spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, CostPaper,
    ::testing::Values(PaperCase{"2000x1500 mm needs 1.09 rolls", 4000, 3000, 2.0, 30, 10, 2},
                      PaperCase{"300x200 mm needs a fraction of one", 300, 200, 1.0, 30, 10, 1},
                      PaperCase{"tiny design still one roll", 1, 1, 100.0, 30, 10, 1},
                      PaperCase{"exactly one roll", 914.4, 3000, 1.0, 30, 10, 1},
                      PaperCase{"no stones", 0, 0, 1.0, 30, 10, 0},
                      PaperCase{"no width", 0, 300, 1.0, 30, 10, 0},
                      PaperCase{"no height", 300, 0, 1.0, 30, 10, 0},
                      PaperCase{"no paper width", 4000, 3000, 2.0, 0, 10, 0},
                      PaperCase{"no roll length", 4000, 3000, 2.0, 30, 0, 0}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// The stone and paper costs come from the default pack and roll settings, for the same stones and
// size as the tables. The total is 30 + 100 + 25 press = 155.
TEST(CostEstimate, TotalAddsTheThreeParts) {
  CostInputs in;
  in.liveStones = 1234;
  in.boundsWidthPx = 4000;
  in.boundsHeightPx = 3000;
  in.pixelsPerMm = 2.0;
  in.pressCost = 25.0;
  const CostEstimate out = estimateCost(in);
  EXPECT_DOUBLE_EQ(out.stoneCost, 30.0);
  EXPECT_DOUBLE_EQ(out.paperCost, 100.0);
  EXPECT_DOUBLE_EQ(out.total, 155.0);
}

TEST(CostEstimate, WithoutStonesTheTotalIsThePressCost) {
  CostInputs in;
  in.pressCost = 40.0;
  const CostEstimate out = estimateCost(in);
  EXPECT_EQ(out.packs, 0);
  EXPECT_DOUBLE_EQ(out.total, 40.0);
}

TEST(CostLiveStones, CountsOnlyStonesAboveMinusFifty) {
  // Each stone is four floats. A first value of exactly -50 is not counted, while -49.99 is.
  const std::vector<float> stones = {
      10,      10,   1, 1,  // live
      -50,     0,    1, 1,  // removed: at the limit
      -49.99f, 0,    1, 1,  // live: just above it
      -100,    -100, 1, 1,  // removed by the shader
  };
  EXPECT_EQ(countLiveStones(stones), 2);
  EXPECT_EQ(countLiveStones({}), 0);
  // A trailing group of fewer than four floats is ignored: three floats count nothing, and seven
  // count one stone.
  EXPECT_EQ(countLiveStones({5, 5, 1}), 0);
  EXPECT_EQ(countLiveStones({5, 5, 1, 1, 6, 6, 1}), 1);
}

struct AmountCase {
  double amount;
  const char* text;
};

class CostAmount : public ::testing::TestWithParam<AmountCase> {};

// Amounts round to whole numbers before grouping: 999.6 gives 1,000 and 12.4 gives 12.
TEST_P(CostAmount, EnglishGroupingWithoutDecimals) {
  EXPECT_EQ(formatCostAmount(GetParam().amount), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Table, CostAmount,
                         ::testing::Values(AmountCase{0, "0"}, AmountCase{30, "30"},
                                           AmountCase{7500, "7,500"}, AmountCase{999.6, "1,000"},
                                           AmountCase{12.4, "12"}, AmountCase{1234567.2, "1,234,567"}));

TEST(CostLabel, AmountThenCurrencySymbol) {
  EXPECT_EQ(costLabelText("Stone Cost: %1 %2", 30, 0), "Stone Cost: 30 $");
  EXPECT_EQ(costLabelText("Stone Cost: %1 %2", 7500, 0), "Stone Cost: 7,500 $");
  EXPECT_EQ(costLabelText("Hotfix Paper Cost: %1 %2", 100, 0), "Hotfix Paper Cost: 100 $");
  EXPECT_EQ(costLabelText("Total Project Cost: %1 %2", 130, 0), "Total Project Cost: 130 $");
}

// Ten currencies, indexed from 0: the last has a symbol of its own, and an index that names none shows
// the first one's.
TEST(CostLabel, AnIndexOutsideTheTenCurrenciesShowsTheFirstSymbol) {
  EXPECT_EQ(costLabelText("Press Cost: %1 %2", 5, 9).toStdString(), "Press Cost: 5 C$");
  for (const int index : {10, -1, 1000}) {
    EXPECT_EQ(costLabelText("Press Cost: %1 %2", 5, index).toStdString(), "Press Cost: 5 $") << index;
  }
}

}  // namespace
