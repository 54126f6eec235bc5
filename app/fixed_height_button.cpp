#include "app/fixed_height_button.h"

#include <QEvent>

FixedHeightButton::FixedHeightButton(const QString& text, int height, QWidget* parent)
    : QPushButton(text, parent), fixedHeight(height) {
  setFixedHeight(height);
}

bool FixedHeightButton::event(QEvent* event) {
  const bool handled = QPushButton::event(event);
  // The first polish arrives as Polish, every later one (a style or style sheet change) ends with
  // StyleChange.
  if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange) setFixedHeight(fixedHeight);
  return handled;
}
