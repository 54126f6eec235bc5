#pragma once

#include <QString>
#include <vector>

// "Stones: %1" with the number of present stones (x above -50); removed entries do not count.
QString stoneCountText(const std::vector<float>& stones);
