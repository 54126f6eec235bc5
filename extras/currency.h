#pragma once

#include <array>

// Symbols written after every amount of the cost estimator, indexed like the currency combo box.
extern const std::array<const char*, 10> currencySymbols;
