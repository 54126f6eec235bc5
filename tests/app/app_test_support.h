#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QDialog>
#include <QImage>
#include <QMetaObject>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "app/main_window.h"
#include "reference/window_fixture.h"

// The window's push button with the given text; a test failure when there is none.
inline QPushButton* buttonNamed(QWidget& window, const char* text) {
  for (QPushButton* b : window.findChildren<QPushButton*>()) {
    if (b->text() == QString::fromUtf8(text)) return b;
  }
  ADD_FAILURE() << "no button " << text;
  return nullptr;
}
