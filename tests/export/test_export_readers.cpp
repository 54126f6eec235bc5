// Reads the exported files back with independent programs: librsvg for SVG, ezdxf for DXF and
// Python's csv module for the table.
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <cmath>

#include "tests/export/export_test_support.h"
#include "tests/export/reader_support.h"

namespace {

// Non-overlapping stones of both classes (radius above 6 is large), away from the picture's edges.
ExportSettings readerDesign() {
  // Seven stones are kept and one is removed at -100; radii 8, 9.5 and 7 are large, and 5, 4, 5.5
  // and 3 are small.
  ExportSettings s = basicSettings({{30, 30, 5},
                                    {50, 30, 8},
                                    {75.5f, 40.25f, 4},
                                    {-100, -100, 5},
                                    {100, 90, 9.5f},
                                    {140, 60, 5.5f},
                                    {160, 110, 7},
                                    {42, 100, 3}});
  s.stoneDiameterPx = 10.0f;
  // Ten pixels per mm, so the readers expect x/10 and y/10 for centres and radius/10 for stone
  // radii.
  s.pixelsPerMm = 10.0f;
  return s;
}

class ReaderTest : public ExportTest {};

// Share of pixels whose premultiplied channels agree within the tolerance; with inkOnly, only pixels
// that are not fully transparent in both pictures count.
double agreement(const QImage& a, const QImage& b, int tolerance, bool inkOnly) {
  // Premultiplying makes every fully transparent pixel compare equal, whatever colour it holds.
  const QImage pa = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage pb = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Pictures of different sizes count as no agreement.
  if (pa.size() != pb.size()) return 0.0;
  qint64 same = 0;
  qint64 counted = 0;
  for (int y = 0; y < pa.height(); ++y) {
    const QRgb* la = reinterpret_cast<const QRgb*>(pa.constScanLine(y));
    const QRgb* lb = reinterpret_cast<const QRgb*>(pb.constScanLine(y));
    for (int x = 0; x < pa.width(); ++x) {
      if (inkOnly && qAlpha(la[x]) == 0 && qAlpha(lb[x]) == 0) continue;
      ++counted;
      const bool close = std::abs(qAlpha(la[x]) - qAlpha(lb[x])) <= tolerance &&
                         std::abs(qRed(la[x]) - qRed(lb[x])) <= tolerance &&
                         std::abs(qGreen(la[x]) - qGreen(lb[x])) <= tolerance &&
                         std::abs(qBlue(la[x]) - qBlue(lb[x])) <= tolerance;
      same += close ? 1 : 0;
    }
  }
  // When no pixel is counted the result is 0 rather than a division by zero, so an empty pair
  // fails the thresholds.
  return counted == 0 ? 0.0 : double(same) / double(counted);
}

// Counts pixels that are more than half opaque, so faint anti-aliased edges are left out.
qint64 opaquePixels(const QImage& img) {
  qint64 n = 0;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) n += qAlpha(img.pixel(x, y)) > 128 ? 1 : 0;
  }
  return n;
}

TEST_F(ReaderTest, SvgRenderedByLibrsvgMatchesThePngExport) {
  const QString rsvg = QStandardPaths::findExecutable("rsvg-convert");
  // The test is skipped, not failed, where librsvg's command-line tool is missing.
  if (rsvg.isEmpty()) GTEST_SKIP() << "rsvg-convert not installed";

  struct Case {
    const char* name;
    WriteMode mode;
    bool holes;
  };
  // The PNG gets the SVG's colours: red large and black small stones by size, all black otherwise,
  // with red rings for the holes in both.
  for (const Case& c :
       {Case{"by size", WriteMode::BySize, false}, Case{"holes", WriteMode::AllStones, true}}) {
    ExportSettings s = readerDesign();
    s.addVacuumHoles = c.holes;
    // Hole size 0.6 matters only in the holes case.
    s.vacuumHoleSize = 0.6f;
    s.largeColor = c.mode == WriteMode::BySize ? QColor(Qt::red) : QColor(Qt::black);
    s.smallColor = QColor(Qt::black);
    ASSERT_TRUE(writeSVG(s, path("r.svg"), c.mode)) << c.name;
    ASSERT_TRUE(writePNG(s, path("r.png"), c.mode)) << c.name;

    // View box 20..170 by 20..120 picture pixels; render it at the PNG's four pixels per picture pixel.
    ASSERT_TRUE(readAll(path("r.svg")).contains("viewBox=\"20.00 20.00 150.00 100.00\"")) << c.name;
    // 600 by 400 is the 150 by 100 view box at four pixels per picture pixel.
    const RunResult r =
        run(rsvg, {"-w", "600", "-h", "400", "-f", "png", "-o", path("rsvg.png"), path("r.svg")});
    ASSERT_TRUE(r.finished && r.exitCode == 0) << r.err.toStdString();
    const QImage rendered = QImage(path("rsvg.png")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(rendered.size(), QSize(600, 400)) << c.name;
    const QImage png = QImage(path("r.png")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(png.size(), QSize(800, 600));
    // The view box origin 20,20 is pixel 80,80 at four pixels per picture pixel, so this crop
    // covers exactly what rsvg rendered.
    const QImage crop = png.copy(80, 80, 600, 400);

    // Both show discs, and both show the same number of stone pixels.
    EXPECT_GT(opaquePixels(crop), 10000) << c.name;
    // The opaque counts must agree within one percent.
    EXPECT_NEAR(double(opaquePixels(rendered)), double(opaquePixels(crop)), 0.01 * opaquePixels(crop))
        << c.name;
    // Over every pixel, 99.9 percent must agree within 48 per channel. Counting only inked pixels,
    // where the background no longer pads the share, the bar is 98 percent.
    EXPECT_GT(agreement(rendered, crop, 48, false), 0.999) << c.name;
    EXPECT_GT(agreement(rendered, crop, 48, true), 0.98) << c.name;
    // Nothing of the design lies outside the view box.
    EXPECT_EQ(opaquePixels(png) - opaquePixels(crop), 0) << c.name;
  }
}

TEST_F(ReaderTest, DxfLoadsInEzdxfWithCleanAuditAndMatchingCircles) {
  if (!pythonHas("ezdxf")) GTEST_SKIP() << "python3-ezdxf not installed";
  ExportSettings s = readerDesign();
  s.addVacuumHoles = true;
  s.vacuumHoleSize = 0.5f;
  // BySize with holes of size 0.5, so each kept stone yields its stone circle and then a hole
  // circle of radius 0.25.
  ASSERT_TRUE(writeDXF(s, path("r.dxf"), WriteMode::BySize));

  // Prints one JSON object holding the audit error messages, each CIRCLE as layer, colour, centre
  // x and y and radius, and the types of any other modelspace entities.
  const char* script = R"(
import json, sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
circles = [[e.dxf.layer, e.dxf.color, e.dxf.center.x, e.dxf.center.y, e.dxf.radius]
           for e in doc.modelspace() if e.dxftype() == "CIRCLE"]
others = [e.dxftype() for e in doc.modelspace() if e.dxftype() != "CIRCLE"]
print(json.dumps({"errors": [str(x.message) for x in auditor.errors], "circles": circles, "others": others}))
)";
  // With -c, the path after the script becomes sys.argv[1].
  const RunResult r = run(kSystemPython, {"-c", script, path("r.dxf")});
  ASSERT_TRUE(r.finished && r.exitCode == 0) << r.err.toStdString();
  const QJsonObject result = QJsonDocument::fromJson(r.out).object();
  EXPECT_TRUE(result["errors"].toArray().isEmpty()) << r.out.toStdString();
  EXPECT_TRUE(result["others"].toArray().isEmpty()) << r.out.toStdString();

  const QJsonArray circles = result["circles"].toArray();
  int at = 0;
  // Stones are four floats each; indices 0 and 1 are the centre and index 3 is the radius in
  // picture pixels.
  for (std::size_t i = 0; i < s.stones.size() / 4; ++i) {
    const float x = s.stones[4 * i], y = s.stones[4 * i + 1], vr = s.stones[4 * i + 3];
    if (x <= -50) continue;  // removed
    const bool large = vr > 6.0f;
    struct Expected {
      const char* layer;
      int colour;
      double radius;
    };
    // Large stones go to LARGE_STONES in colour 1 and small ones to SMALL_STONES in colour 7; the
    // hole radius is half the size, not scaled.
    for (const Expected& e : {Expected{large ? "LARGE_STONES" : "SMALL_STONES", large ? 1 : 7, vr / 10.0},
                              Expected{"VACUUM_HOLES", 1, 0.25}}) {
      ASSERT_LT(at, circles.size());
      const QJsonArray c = circles[at++].toArray();
      EXPECT_EQ(c[0].toString(), e.layer) << i;
      EXPECT_EQ(c[1].toInt(), e.colour) << i;
      // 0.0006 covers rounding to three decimals, which is at most 0.0005.
      EXPECT_NEAR(c[2].toDouble(), x / 10.0, 0.0006) << i;
      // DXF y is negated.
      EXPECT_NEAR(c[3].toDouble(), -y / 10.0, 0.0006) << i;
      EXPECT_NEAR(c[4].toDouble(), e.radius, 0.0006) << i;
    }
  }
  EXPECT_EQ(at, circles.size());
  // Seven kept stones, each with a hole, give 14 circles and nothing extra.
  EXPECT_EQ(at, 14);
}

TEST_F(ReaderTest, CsvReadsBackThroughPythonsCsvModule) {
  if (!QFileInfo(kSystemPython).isExecutable()) GTEST_SKIP() << "no system python3";
  const ExportSettings s = readerDesign();
  // BySize adds the Type column that the script reads.
  ASSERT_TRUE(writeCSV(s, path("r.csv"), WriteMode::BySize));
  const char* script = R"(
import csv, json, sys
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    rows = list(csv.DictReader(f))
print(json.dumps([[float(r["X_mm"]), float(r["Y_mm"]), float(r["Diameter_mm"]), r["Type"]] for r in rows]))
)";
  const RunResult r = run(kSystemPython, {"-c", script, path("r.csv")});
  ASSERT_TRUE(r.finished && r.exitCode == 0) << r.err.toStdString();
  // Each row comes back as x, y, diameter and type, in file order.
  const QJsonArray rows = QJsonDocument::fromJson(r.out).array();
  int at = 0;
  for (std::size_t i = 0; i < s.stones.size() / 4; ++i) {
    const float x = s.stones[4 * i], y = s.stones[4 * i + 1], vr = s.stones[4 * i + 3];
    if (x <= -50) continue;  // removed
    ASSERT_LT(at, rows.size());
    const QJsonArray row = rows[at++].toArray();
    EXPECT_NEAR(row[0].toDouble(), x / 10.0, 0.0006) << i;
    // Unlike the DXF, the table keeps y as is.
    EXPECT_NEAR(row[1].toDouble(), y / 10.0, 0.0006) << i;
    // Diameters have two decimals, so the tolerance grows to 0.006.
    EXPECT_NEAR(row[2].toDouble(), 2 * vr / 10.0, 0.006) << i;
    EXPECT_EQ(row[3].toString(), vr > 6.0f ? "Large_Feature" : "Small_Filler") << i;
  }
  EXPECT_EQ(at, rows.size());
  // Only the removed stone lacks a row.
  EXPECT_EQ(at, 7);
}

}  // namespace
