/*
 * Checks the Cost tab: the controls' initial values and ranges, and the labels that the Refresh
 * from Design button writes. Stone cost is whole packs, rounded up, times the pack price. Paper
 * cost is whole rolls, rounded up, needed to cover the live stones' bounding box at pixelsPerMm.
 * The total adds the press cost. Amounts use thousands separators and end in the chosen currency
 * symbol, and the labels reflect the stone list only as of the last refresh.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <vector>

#include "app_test_support.h"
#include "canvas/render_widget.h"
#include "workflow_fixture.h"

namespace {

// Returns null when no button has this text; design() clicks the result without checking it.
QPushButton* refreshButton(MainWindow& w) {
  for (QPushButton* b : w.findChildren<QPushButton*>()) {
    if (b->text() == QString::fromUtf8("⟳ Refresh from Design")) return b;
  }
  return nullptr;
}

// `live` stones inside a 400 x 300 pixel box (visual circles touching its corners), then `removed` ones.
std::vector<float> boxedStones(int live, int removed = 0) {
  std::vector<float> out;
  for (int i = 0; i < live; ++i) {
    // Stone 0 at (4, 4) and stone 1 at (396, 296), both of radius 4, make the live bounding box
    // exactly 400 x 300 pixels.
    if (i == 0) {
      out.insert(out.end(), {4, 4, 4, 4});
    } else if (i == 1) {
      out.insert(out.end(), {396, 296, 4, 4});
    } else {
      // i % 200 keeps the remaining stones inside the box, at x from 100 to 299.
      out.insert(out.end(), {static_cast<float>(100 + i % 200), 150, 4, 4});
    }
  }
  // Entries at (-100, -100) are absent ones: they count neither as stones nor toward the bounds.
  for (int i = 0; i < removed; ++i) out.insert(out.end(), {-100, -100, 4, 4});
  return out;
}

class CostTab : public ::testing::Test {
 protected:
  MainWindow w;

  // At the default 0.2 pixels per mm, the 400 x 300 pixel box is 2000 x 1500 mm.
  void design(const std::vector<float>& stones, float ppm = 0.2f) {
    loadDesign(w, 400, 300, stones);
    w.pixelsPerMm = ppm;
    refreshButton(w)->click();
  }
};

TEST_F(CostTab, ControlsStartAtTheirInitialValues) {
  EXPECT_EQ(w.costStoneCountLabel->text(), "Stones: 0");
  EXPECT_EQ(w.stoneCostLabel->text(), "Stone Cost: 0");
  EXPECT_EQ(w.paperCostLabel->text(), "Hotfix Paper Cost: 0");
  EXPECT_EQ(w.pressCostLabel->text(), "Press Cost: 0");
  EXPECT_EQ(w.totalCostLabel->text(), "Total Project Cost: 0");
  ASSERT_EQ(w.currencyCombo->count(), 10);
  EXPECT_EQ(w.currencyCombo->currentText(), "USD ($)");
  EXPECT_EQ(w.currencyCombo->itemText(1), QString::fromUtf8("IRR (Toman تومان)"));
  EXPECT_EQ(w.currencyCombo->itemText(6), QString::fromUtf8("AED (د.إ)"));

  EXPECT_DOUBLE_EQ(w.packCostSpin->value(), 10);
  EXPECT_EQ(w.packCostSpin->decimals(), 0);
  EXPECT_EQ(w.qtyPerPackSpin->value(), 500);
  EXPECT_EQ(w.qtyPerPackSpin->minimum(), 1);
  EXPECT_EQ(w.qtyPerPackSpin->maximum(), 99999);
  EXPECT_EQ(w.qtyPerPackSpin->suffix(), " stones");
  EXPECT_DOUBLE_EQ(w.pricePerRollSpin->value(), 50);
  EXPECT_DOUBLE_EQ(w.yardsPerRollSpin->value(), 10);
  EXPECT_DOUBLE_EQ(w.yardsPerRollSpin->minimum(), 0.1);
  EXPECT_EQ(w.yardsPerRollSpin->decimals(), 1);
  EXPECT_EQ(w.yardsPerRollSpin->suffix(), " yds");
  EXPECT_DOUBLE_EQ(w.paperWidthSpin->value(), 30);
  EXPECT_DOUBLE_EQ(w.paperWidthSpin->minimum(), 1);
  EXPECT_DOUBLE_EQ(w.paperWidthSpin->maximum(), 500);
  EXPECT_EQ(w.paperWidthSpin->suffix(), " cm");
  EXPECT_DOUBLE_EQ(w.pressCostSpin->value(), 0);

  // Whole-currency amounts, with no unit after them.
  struct Spin {
    const char* name;
    QDoubleSpinBox* spin;
    double maximum;
    int decimals;
    const char* suffix;
  };
  for (const Spin& s :
       {Spin{"pack", w.packCostSpin, 9999999, 0, ""}, Spin{"roll", w.pricePerRollSpin, 9999999, 0, ""},
        Spin{"yards", w.yardsPerRollSpin, 9999, 1, " yds"}, Spin{"width", w.paperWidthSpin, 500, 0, " cm"},
        Spin{"press", w.pressCostSpin, 9999999, 0, ""}}) {
    EXPECT_DOUBLE_EQ(s.spin->maximum(), s.maximum) << s.name;
    EXPECT_EQ(s.spin->decimals(), s.decimals) << s.name;
    EXPECT_EQ(s.spin->suffix(), s.suffix) << s.name;
  }
  EXPECT_DOUBLE_EQ(w.pressCostSpin->minimum(), 0);

  QStringList titles;
  for (QGroupBox* g : w.findChildren<QGroupBox*>()) titles << g->title();
  EXPECT_TRUE(titles.contains("Stone Cost") && titles.contains("Hotfix Paper") &&
              titles.contains("Hot Press"));
}

struct StoneCountCase {
  int live;
  const char* stoneLabel;
};

// Reuses the CostTab window and design() with a table of stone counts.
class CostStones : public CostTab, public ::testing::WithParamInterface<StoneCountCase> {};

TEST_P(CostStones, PacksAreRoundedUp) {
  // Three absent entries are added to show they are not counted. 1234 stones at 500 per pack take
  // 3 packs, costing 30 at 10 each; 500 stones take 1 pack, 501 need 2, and 0 cost nothing.
  design(boxedStones(GetParam().live, 3));
  EXPECT_EQ(w.costStoneCountLabel->text(), QString("Stones: %1").arg(GetParam().live));
  EXPECT_EQ(w.stoneCostLabel->text(), GetParam().stoneLabel);
}

INSTANTIATE_TEST_SUITE_P(Table, CostStones,
                         ::testing::Values(StoneCountCase{1234, "Stone Cost: 30 $"},
                                           StoneCountCase{500, "Stone Cost: 10 $"},
                                           StoneCountCase{501, "Stone Cost: 20 $"},
                                           StoneCountCase{0, "Stone Cost: 0 $"}));

TEST_F(CostTab, PaperFollowsTheStoneBoundsAndScale) {
  design(boxedStones(1234));
  EXPECT_EQ(w.paperCostLabel->text(), "Hotfix Paper Cost: 100 $");  // 2000 x 1500 mm: 1.09 rolls
  EXPECT_EQ(w.pressCostLabel->text(), "Press Cost: 0 $");
  EXPECT_EQ(w.totalCostLabel->text(), "Total Project Cost: 130 $");

  w.pixelsPerMm = 400.0f / 300.0f;  // the same stones now span 300 x 225 mm
  refreshButton(w)->click();
  // At 300 x 225 mm the area is under one roll, so a single roll at 50 is charged.
  EXPECT_EQ(w.paperCostLabel->text(), "Hotfix Paper Cost: 50 $");
}

TEST_F(CostTab, NoLiveStoneMeansNoPaper) {
  // With no live stone there is no bounding box and the paper costs nothing; the press cost alone
  // makes up the total.
  design(boxedStones(0, 5));
  EXPECT_EQ(w.costStoneCountLabel->text(), "Stones: 0");
  EXPECT_EQ(w.paperCostLabel->text(), "Hotfix Paper Cost: 0 $");
  w.pressCostSpin->setValue(45);
  EXPECT_EQ(w.totalCostLabel->text(), "Total Project Cost: 45 $");
}

TEST_F(CostTab, EveryControlRewritesTheLabels) {
  design(boxedStones(1234));
  // 1234 stones still need 3 packs, so 3 x 2500 = 7,500, shown with a thousands separator.
  w.packCostSpin->setValue(2500);
  EXPECT_EQ(w.stoneCostLabel->text(), "Stone Cost: 7,500 $");
  // At 1234 stones per pack one pack is enough: 2,500.
  w.qtyPerPackSpin->setValue(1234);
  EXPECT_EQ(w.stoneCostLabel->text(), "Stone Cost: 2,500 $");
  w.pricePerRollSpin->setValue(70);
  // The design still needs 2 rolls, now at 70 each.
  EXPECT_EQ(w.paperCostLabel->text(), "Hotfix Paper Cost: 140 $");
  w.yardsPerRollSpin->setValue(20);  // 0.55 rolls
  EXPECT_EQ(w.paperCostLabel->text(), "Hotfix Paper Cost: 70 $");
  w.paperWidthSpin->setValue(5);  // 3.28 rolls
  // A 5 cm wide roll covers far less area; 3.28 rolls round up to 4, and 4 x 70 = 280.
  EXPECT_EQ(w.paperCostLabel->text(), "Hotfix Paper Cost: 280 $");
  w.pressCostSpin->setValue(20);
  EXPECT_EQ(w.pressCostLabel->text(), "Press Cost: 20 $");
  // 2,500 for stones + 280 for paper + 20 for the press.
  EXPECT_EQ(w.totalCostLabel->text(), "Total Project Cost: 2,800 $");
}

struct CurrencyCase {
  int index;
  const char* symbol;
};

class CostCurrency : public CostTab, public ::testing::WithParamInterface<CurrencyCase> {};

TEST_P(CostCurrency, EveryAmountEndsInTheSymbol) {
  design(boxedStones(1234));
  w.currencyCombo->setCurrentIndex(GetParam().index);
  // The symbol follows the amount after one space; indexes 4 and 5 share the ¥ sign.
  const QString suffix = QString(" ") + QString::fromUtf8(GetParam().symbol);
  EXPECT_EQ(w.stoneCostLabel->text(), "Stone Cost: 30" + suffix);
  EXPECT_EQ(w.paperCostLabel->text(), "Hotfix Paper Cost: 100" + suffix);
  EXPECT_EQ(w.pressCostLabel->text(), "Press Cost: 0" + suffix);
  EXPECT_EQ(w.totalCostLabel->text(), "Total Project Cost: 130" + suffix);
}

INSTANTIATE_TEST_SUITE_P(Table, CostCurrency,
                         ::testing::Values(CurrencyCase{1, "Toman"}, CurrencyCase{4, "¥"},
                                           CurrencyCase{5, "¥"}, CurrencyCase{9, "C$"}, CurrencyCase{2, "€"},
                                           CurrencyCase{6, "AED"}));

TEST_F(CostTab, CanvasEditsWaitForTheNextRefresh) {
  design(boxedStones(600));
  EXPECT_EQ(w.stoneCostLabel->text(), "Stone Cost: 20 $");
  // Assigning the stone list directly leaves the labels alone. 600 stones need 2 packs and 400
  // need 1, but that only shows after the refresh click.
  w.stones = boxedStones(400);
  EXPECT_EQ(w.stoneCostLabel->text(), "Stone Cost: 20 $");
  refreshButton(w)->click();
  EXPECT_EQ(w.stoneCostLabel->text(), "Stone Cost: 10 $");
}

}  // namespace
