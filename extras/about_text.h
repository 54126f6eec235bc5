#pragma once

#include <QString>

// Version shown in the About dialog.
inline constexpr const char* kQuarnelVersion = "1.0.0";

// The maker's web page offered in the About dialog.
inline constexpr const char* kQuarnelWebAddress = "https://quarnel.app";

// Rich text of the About dialog's main label.
QString aboutHtml();

// Rich text of the About dialog's link label: one hyperlink to the maker's web page.
QString aboutLinkHtml();
