#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSlider>
#include <QTemporaryDir>
#include <memory>
#include <opencv2/core.hpp>
#include <vector>

#include "app/main_window.h"
#include "tests/app/app_test_support.h"

// A light sheet with a dark disc and a dark bar: the disc and the bar get high density.
inline QImage drawingPicture(int width = 64, int height = 48) {
  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  painter.drawEllipse(QPointF(width * 0.3, height * 0.5), width * 0.2, height * 0.3);
  painter.setBrush(QColor(90, 90, 90));
  painter.drawRect(QRectF(width * 0.6, height * 0.2, width * 0.25, height * 0.6));
  return picture;
}

inline QImage uniformPicture(int width, int height, QColor color) {
  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(color);
  return picture;
}

inline bool sameMat(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size() || a.type() != b.type()) return false;
  if (a.empty()) return true;
  cv::Mat diff;
  cv::compare(a, b, diff, cv::CMP_NE);
  return cv::countNonZero(diff.reshape(1)) == 0;
}

// A stone list that generation never returns (its only stone is absent), to tell whether the
// layout was regenerated.
inline std::vector<float> sentinelStones() { return {-100.0f, -100.0f, 1.0f, 1.0f}; }

// Presses and lets go of a slider's handle as the mouse would, moving it to "value" in between.
inline void dragSlider(QSlider* slider, int value) {
  slider->setSliderDown(true);
  slider->setSliderPosition(value);
  slider->setSliderDown(false);
}

// A fresh window with the dialogs answered by the test.
class WindowTest : public ::testing::Test {
 protected:
  bool open(const QImage& picture, const QString& name = "picture.png") {
    return openPicture(*window, fake, picture, dir, name);
  }
  void invoke(const char* slot) { invokeSlot(*window, slot); }

  FakeDialogs fake;
  QTemporaryDir dir;
  std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>();
};
