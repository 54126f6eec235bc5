#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <initializer_list>
#include <ostream>
#include <vector>

#include "export/export_settings.h"
#include "export/exporters.h"

// A stone as the tests write it: centre and drawn radius (the collision radius is not exported).
struct TestStone {
  float x;
  float y;
  float visualRadius;
};

inline std::vector<float> stoneList(std::initializer_list<TestStone> stones) {
  std::vector<float> list;
  for (const TestStone& s : stones) {
    list.insert(list.end(), {s.x, s.y, s.visualRadius * 1.1f, s.visualRadius});
  }
  return list;
}

// Settings with round numbers: 10 pixels per millimetre, small stones of radius 5 (large above 6).
inline ExportSettings basicSettings(std::initializer_list<TestStone> stones) {
  ExportSettings s;
  s.stones = stoneList(stones);
  s.pixelsPerMm = 10.0f;
  s.stoneDiameterPx = 10.0f;
  s.stoneRadiusPx = 5.0f;
  s.imageWidth = 200;
  s.imageHeight = 150;
  s.smallColor = QColor(0, 255, 255);
  s.largeColor = QColor(230, 126, 34);
  return s;
}

inline QByteArray readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray("<unreadable>");
  return f.readAll();
}

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QString path(const QString& name) const { return dir.filePath(name); }
  QTemporaryDir dir;
};

using Writer = bool (*)(const ExportSettings&, const QString&, WriteMode);
using Exporter = bool (*)(const QString&, const ExportSettings&);

// The four formats, for tests that run the same case through each exporter or writer.
struct Format {
  const char* name;
  Exporter exporter;
  const char* suffix;
  Writer writer;
};

inline void PrintTo(const Format& f, std::ostream* os) { *os << f.name; }

inline const Format kFormats[] = {
    {"svg", exportSVG, ".svg", writeSVG},
    {"dxf", exportDXF, ".dxf", writeDXF},
    {"png", exportPNG, ".png", writePNG},
    {"csv", exportCSV, ".csv", writeCSV},
};
