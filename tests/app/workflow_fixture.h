#pragma once

#include <QLabel>
#include <QString>
#include <opencv2/core.hpp>
#include <vector>

#include "app/main_window.h"
#include "canvas/render_widget.h"

// Puts a design into the window without going through a picture file: a uniform density map, an empty
// mask and the given stones, handed to the GPU copy and the canvas as opening a picture would.
inline void loadDesign(MainWindow& w, int cols, int rows, const std::vector<float>& stones,
                       float density = 1.0f) {
  w.sourceImage = cv::Mat(rows, cols, CV_8UC3, cv::Scalar::all(200));
  w.densityMap = cv::Mat(rows, cols, CV_32F, cv::Scalar(density));
  w.maskImage = cv::Mat::zeros(rows, cols, CV_8U);
  w.activeMode = false;
  w.stones = stones;
  w.physics.upload(w.currentStones(), w.densityMap, w.maskImage);
  w.renderWidget->setSourceImage(w.sourceImage);
  w.renderWidget->setMask(w.maskImage);
  w.renderWidget->setStones(w.currentStones());
}

inline std::vector<float> stone(float x, float y, float r = 4.0f) { return {x, y, r, r}; }

inline std::vector<float> stoneList(std::initializer_list<std::vector<float>> parts) {
  std::vector<float> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Stones on a square lattice with the given pitch, starting half a pitch in from the corner.
inline std::vector<float> latticeStones(int cols, int rows, float pitch, float radius) {
  std::vector<float> out;
  for (float y = pitch / 2; y < static_cast<float>(rows); y += pitch) {
    for (float x = pitch / 2; x < static_cast<float>(cols); x += pitch) {
      out.insert(out.end(), {x, y, radius, radius});
    }
  }
  return out;
}
