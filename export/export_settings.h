#pragma once

#include <QColor>
#include <QImage>
#include <vector>

// Entries of the export dialog's multi-size combo box, in index order.
enum class MultiSizeMode : int {
  Together = 0,
  SplitByLayer = 1,
  SplitByFile = 2,
};

// Everything an exporter needs, built by value for one export.
struct ExportSettings {
  std::vector<float> stones;
  float pixelsPerMm = 1.0f;
  float stoneDiameterPx = 1.0f;
  float stoneRadiusPx = 0.0f;
  bool addVacuumHoles = false;
  float vacuumHoleSize = 0.5f;
  int multiSizeMode = static_cast<int>(MultiSizeMode::Together);
  int imageWidth = 0;
  int imageHeight = 0;
  bool hasTexture = false;
  QImage texture;
  QColor smallColor;
  QColor largeColor;
};
