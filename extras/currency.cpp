/*
 * Defines the currency symbols, indexed like the combo box; two entries share one symbol.
 */
#include "extras/currency.h"

const std::array<const char*, 10> currencySymbols = {
    "$", "Toman", "€", "£", "¥", "¥", "AED", "₺", "₹", "C$",
};
