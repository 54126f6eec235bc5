#pragma once

#include <QPushButton>
#include <QString>

// A push button that keeps the fixed height it was given. A style sheet rule with a min-height (the
// side panel's QPushButton rule has one) sets the button's minimum height anew each time the style
// polishes it, which would undo a plain setFixedHeight made before the button was shown.
class FixedHeightButton : public QPushButton {
 public:
  FixedHeightButton(const QString& text, int height, QWidget* parent = nullptr);

 protected:
  bool event(QEvent* event) override;

 private:
  int fixedHeight;
};
