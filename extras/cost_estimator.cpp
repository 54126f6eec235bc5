#include "extras/cost_estimator.h"

#include <QLocale>
#include <cmath>

#include "core/stone.h"
#include "extras/currency.h"

int countLiveStones(const std::vector<float>& stones) {
  int live = 0;
  for (std::size_t i = 0; i < stoneCount(stones); ++i) {
    if (isPresent(stoneAt(stones, i).x)) ++live;
  }
  return live;
}

CostEstimate estimateCost(const CostInputs& in) {
  CostEstimate out;
  // The spin box keeps the quantity at 1 or more; a zero here would only come from a caller's mistake.
  const int perPack = in.qtyPerPack > 0 ? in.qtyPerPack : 1;
  out.packs = (in.liveStones + perPack - 1) / perPack;
  out.stoneCost = in.packCost * out.packs;

  if (in.yardsPerRoll > 0.0 && in.paperWidthCm > 0.0 && in.boundsWidthPx > 0.0 && in.boundsHeightPx > 0.0) {
    const double widthMm = in.boundsWidthPx / in.pixelsPerMm;
    const double heightMm = in.boundsHeightPx / in.pixelsPerMm;
    // Square centimetres over the paper width give centimetres of paper; 91.44 cm make a yard.
    const double rollsNeeded =
        (widthMm / 10.0) * (heightMm / 10.0) / in.paperWidthCm / 91.44 / in.yardsPerRoll;
    out.rolls = std::ceil(rollsNeeded);
    out.paperCost = in.pricePerRoll * out.rolls;
  }

  out.pressCost = in.pressCost;
  out.total = out.stoneCost + out.paperCost + out.pressCost;
  return out;
}

QString formatCostAmount(double amount) {
  const QLocale english(QLocale::English, QLocale::AnyScript, QLocale::AnyCountry);
  return english.toString(amount, 'f', 0);
}

QString costLabelText(const QString& format, double amount, int currencyIndex) {
  const int index =
      currencyIndex >= 0 && currencyIndex < static_cast<int>(currencySymbols.size()) ? currencyIndex : 0;
  return format.arg(formatCostAmount(amount)).arg(QString::fromUtf8(currencySymbols[index]));
}
