#pragma once

#include <QString>
#include <vector>

// What the cost estimator reads: the live-stone count, the design's stone bounds and the Cost tab's values.
struct CostInputs {
  int liveStones = 0;
  double boundsWidthPx = 0.0;  // stone bounds on the canvas, picture pixels; zero without stones
  double boundsHeightPx = 0.0;
  double pixelsPerMm = 1.0;
  double packCost = 10.0;
  int qtyPerPack = 500;
  double pricePerRoll = 50.0;
  double yardsPerRoll = 10.0;
  double paperWidthCm = 30.0;
  double pressCost = 0.0;
};

struct CostEstimate {
  int packs = 0;
  double rolls = 0.0;
  double stoneCost = 0.0;
  double paperCost = 0.0;
  double pressCost = 0.0;
  double total = 0.0;
};

// Stones whose x lies above -50; shorter lists than one stone count 0.
int countLiveStones(const std::vector<float>& stones);

CostEstimate estimateCost(const CostInputs& in);

// Whole amount with English digit grouping, e.g. 7500 -> "7,500".
QString formatCostAmount(double amount);

// Fills "%1" with the formatted amount and then "%2" with the currency symbol of the given index.
QString costLabelText(const QString& format, double amount, int currencyIndex);
