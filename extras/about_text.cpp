/*
 * Builds the two rich-text strings of the About dialog, each filling its "%1" placeholder from a
 * constant declared in the header.
 */
#include "extras/about_text.h"

QString aboutHtml() {
  return QStringLiteral(
             "<b style='font-size: 20px; color: #007acc;'>Quarnel</b><br>"
             "<span style='color: #888; font-size: 12px;'>Version: %1</span><br><br>"
             "<span style='color: #d4d4d4;'>Welcome to Quarnel, an innovative tool for designing and "
             "visualising intricate stone patterns and design concepts.</span><br><br>"
             "<span style='color: #aaa; font-size: 12px;'>Thank you for choosing Quarnel.</span>")
      .arg(QLatin1String(kQuarnelVersion));
}

QString aboutLinkHtml() {
  const QString address = QLatin1String(kQuarnelWebAddress);
  // Only the href takes the address; the visible link text stays fixed whatever the constant
  // holds.
  return QStringLiteral("<a href='%1' style='color: #569cd6;'>quarnel.app</a>").arg(address);
}
