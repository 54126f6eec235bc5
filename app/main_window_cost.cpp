/*
 * Builds the Cost tab and recomputes the project cost estimate. The inputs are spread over three
 * groups (stones, hotfix paper, hot press), each closed by its own result label. Every input, the
 * currency combo and a refresh button call recalculateCost. recalculateCost gathers the live stone
 * count, the spin values, pixelsPerMm and the canvas stone bounds into CostInputs. It passes them
 * to estimateCost and formats each result with the chosen currency's index.
 */
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QVBoxLayout>

#include "app/main_window.h"
#include "canvas/render_widget.h"
#include "extras/cost_estimator.h"

namespace {

// Shared look of the three group result labels; the total uses its own larger style.
const char* const kResultStyle = "font-size: 12px; font-weight: 600; color: #e6b800; padding-top: 4px;";

// The range is set before the value, so the value is kept within the intended range. A null suffix
// leaves none, and zero decimals shows whole amounts.
QDoubleSpinBox* moneySpin(double minimum, double maximum, double value, const char* suffix, int decimals) {
  auto* spin = new QDoubleSpinBox;
  spin->setRange(minimum, maximum);
  spin->setValue(value);
  if (suffix) spin->setSuffix(suffix);
  spin->setDecimals(decimals);
  return spin;
}

// A group of rows followed by its result label.
QGroupBox* costGroup(const char* title, QFormLayout*& form, QLabel* result) {
  auto* group = new QGroupBox(title);
  auto* layout = new QVBoxLayout(group);
  layout->setSpacing(3);
  layout->setContentsMargins(10, 4, 10, 6);
  form = new QFormLayout;
  form->setVerticalSpacing(3);
  form->setHorizontalSpacing(8);
  layout->addLayout(form);
  result->setStyleSheet(kResultStyle);
  layout->addWidget(result);
  return group;
}

}  // namespace

void MainWindow::buildCostTab(QVBoxLayout* page) {
  auto* title = new QLabel("Project Cost Estimator");
  title->setStyleSheet("font-size: 14px; font-weight: 700; color: #569cd6; padding-bottom: 4px;");
  page->addWidget(title, 0);

  costStoneCountLabel = new QLabel("Stones: 0");
  costStoneCountLabel->setStyleSheet("font-size: 12px; font-weight: 600; color: #aaa;");
  page->addWidget(costStoneCountLabel, 0);

  page->addWidget(new QLabel("Currency:"), 0);
  currencyCombo = new QComboBox;
  // The position of each currency in this list is the index recalculateCost passes to
  // costLabelText, so reordering the items changes which currency each index formats.
  currencyCombo->addItems({QString::fromUtf8("USD ($)"), QString::fromUtf8("IRR (Toman تومان)"),
                           QString::fromUtf8("EUR (€)"), QString::fromUtf8("GBP (£)"),
                           QString::fromUtf8("JPY (¥)"), QString::fromUtf8("CNY (¥)"),
                           QString::fromUtf8("AED (د.إ)"), QString::fromUtf8("TRY (₺)"),
                           QString::fromUtf8("INR (₹)"), QString::fromUtf8("CAD (C$)")});
  currencyCombo->setCurrentIndex(0);
  connect(currencyCombo, &QComboBox::currentIndexChanged, this, &MainWindow::recalculateCost);
  page->addWidget(currencyCombo, 0);

  // One form pointer is reused; each costGroup call points it at that group's form before rows are
  // added.
  QFormLayout* form = nullptr;
  stoneCostLabel = new QLabel("Stone Cost: 0");
  QGroupBox* stoneGroup = costGroup("Stone Cost", form, stoneCostLabel);
  // Defaults are 10 per pack of 500 stones; the quantity cannot go below 1.
  packCostSpin = moneySpin(0.01, 9999999, 10, nullptr, 0);
  qtyPerPackSpin = new QSpinBox;
  qtyPerPackSpin->setRange(1, 99999);
  qtyPerPackSpin->setValue(500);
  qtyPerPackSpin->setSuffix(" stones");
  form->addRow("Pack Cost:", packCostSpin);
  form->addRow("Qty/Pack:", qtyPerPackSpin);
  page->addWidget(stoneGroup, 0);

  paperCostLabel = new QLabel("Hotfix Paper Cost: 0");
  QGroupBox* paperGroup = costGroup("Hotfix Paper", form, paperCostLabel);
  pricePerRollSpin = moneySpin(0.01, 9999999, 50, nullptr, 0);
  yardsPerRollSpin = moneySpin(0.1, 9999, 10, " yds", 1);
  paperWidthSpin = moneySpin(1, 500, 30, " cm", 0);
  form->addRow("Price/Roll:", pricePerRollSpin);
  form->addRow("Yards/Roll:", yardsPerRollSpin);
  form->addRow("Paper Width:", paperWidthSpin);
  page->addWidget(paperGroup, 0);

  pressCostLabel = new QLabel("Press Cost: 0");
  QGroupBox* pressGroup = costGroup("Hot Press", form, pressCostLabel);
  // Unlike the other prices, the press cost may be zero and starts there.
  pressCostSpin = moneySpin(0, 9999999, 0, nullptr, 0);
  form->addRow("Press Cost:", pressCostSpin);
  page->addWidget(pressGroup, 0);

  // Connected after the initial values are set, so building the tab triggers no recalculation.
  for (QDoubleSpinBox* spin :
       {packCostSpin, pricePerRollSpin, yardsPerRollSpin, paperWidthSpin, pressCostSpin}) {
    connect(spin, &QDoubleSpinBox::valueChanged, this, &MainWindow::recalculateCost);
  }
  connect(qtyPerPackSpin, &QSpinBox::valueChanged, this, &MainWindow::recalculateCost);

  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setStyleSheet("color: #333;");
  page->addWidget(line, 0);

  totalCostLabel = new QLabel("Total Project Cost: 0");
  totalCostLabel->setStyleSheet("font-size: 16px; font-weight: 800; color: #4ec9b0; padding: 8px 0px;");
  page->addWidget(totalCostLabel, 0);

  auto* refreshButton = new QPushButton(QString::fromUtf8("⟳ Refresh from Design"));
  connect(refreshButton, &QPushButton::clicked, this, &MainWindow::recalculateCost);
  page->addWidget(refreshButton, 0);
  page->addStretch();
}

void MainWindow::recalculateCost() {
  // Returns until the Cost tab has created its total label, so calls made before the tab exists
  // touch no null label.
  if (!totalCostLabel) return;
  CostInputs in;
  // Only live stones are counted, and the Cost tab's count label is refreshed from the same
  // number.
  in.liveStones = countLiveStones(currentStones());
  costStoneCountLabel->setText(QString("Stones: %1").arg(in.liveStones));
  in.packCost = packCostSpin->value();
  in.qtyPerPack = qtyPerPackSpin->value();
  in.pricePerRoll = pricePerRollSpin->value();
  in.yardsPerRoll = yardsPerRollSpin->value();
  in.paperWidthCm = paperWidthSpin->value();
  in.pressCost = pressCostSpin->value();
  in.pixelsPerMm = pixelsPerMm;
  // Without a canvas the bounds keep CostInputs' defaults.
  if (renderWidget) {
    const QRectF bounds = renderWidget->stoneBounds();
    in.boundsWidthPx = bounds.width();
    in.boundsHeightPx = bounds.height();
  }
  const CostEstimate cost = estimateCost(in);
  // The combo position, not its text, picks the currency for every label below.
  const int currency = currencyCombo->currentIndex();
  stoneCostLabel->setText(costLabelText("Stone Cost: %1 %2", cost.stoneCost, currency));
  paperCostLabel->setText(costLabelText("Hotfix Paper Cost: %1 %2", cost.paperCost, currency));
  pressCostLabel->setText(costLabelText("Press Cost: %1 %2", cost.pressCost, currency));
  totalCostLabel->setText(costLabelText("Total Project Cost: %1 %2", cost.total, currency));
}
