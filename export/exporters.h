/*
 * Declares the four export entry points, which write one file or a large and small pair depending
 * on the multi-size mode, and the per-format writers for one file in a given WriteMode.
 */
#pragma once

#include <QString>

#include "export/export_settings.h"

// Which stones one writer call emits.
enum class WriteMode : int {
  AllStones = 0,
  LargeOnly = 1,
  SmallOnly = 2,
  // Every included stone, each tagged with its size class as a column or a layer.
  BySize = 3,
};

bool exportSVG(const QString& path, const ExportSettings& settings);
bool exportDXF(const QString& path, const ExportSettings& settings);
bool exportPNG(const QString& path, const ExportSettings& settings);
bool exportCSV(const QString& path, const ExportSettings& settings);

bool writeSVG(const ExportSettings& settings, const QString& path, WriteMode mode);
bool writeDXF(const ExportSettings& settings, const QString& path, WriteMode mode);
bool writePNG(const ExportSettings& settings, const QString& path, WriteMode mode);
bool writeCSV(const ExportSettings& settings, const QString& path, WriteMode mode);
