/*
 * Builds the "Stones: N" label, counting through countLiveStones.
 */
#include "app/stone_count.h"

#include "extras/cost_estimator.h"

QString stoneCountText(const std::vector<float>& stones) {
  return QString("Stones: %1").arg(countLiveStones(stones));
}
