#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "export/png_encoder.h"
#include "reference/png_plain_drawing.h"
#include "tests/export/export_test_support.h"

namespace {

// Pixels that differ between two pictures of the same size, as "x,y" of the first few.
QStringList differingPixels(const QImage& a, const QImage& b) {
  QStringList where;
  for (int y = 0; y < a.height() && where.size() < 5; ++y) {
    const QRgb* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const QRgb* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width() && where.size() < 5; ++x) {
      if (la[x] != lb[x]) where << QString("%1,%2").arg(x).arg(y);
    }
  }
  return where;
}

bool anythingDrawn(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(line[x]) != 0) return true;
    }
  }
  return false;
}

class PngWriterTest : public ExportTest {
 protected:
  void TearDown() override { export_detail::setPngWriterThreads(0); }

  QImage writeAndLoad(const ExportSettings& s, WriteMode mode = WriteMode::AllStones) {
    const QString target = path("out.png");
    EXPECT_TRUE(writePNG(s, target, mode));
    return QImage(target).convertToFormat(QImage::Format_ARGB32);
  }

  // The file, decoded, holds exactly the picture drawn the plain way on the whole picture at once.
  void expectPlainDrawing(const ExportSettings& s, WriteMode mode, const char* what) {
    const QImage decoded = writeAndLoad(s, mode);
    const QImage reference = referencePngDrawing(s, mode);
    ASSERT_EQ(decoded.size(), reference.size()) << what;
    EXPECT_TRUE(anythingDrawn(reference)) << what;
    EXPECT_EQ(differingPixels(decoded, reference).join(" ").toStdString(), "") << what;
  }
};

// Red up to the faint blending of the curve's approximation.
bool isRed(QRgb p) { return qAlpha(p) == 255 && qRed(p) >= 250 && qGreen(p) <= 5 && qBlue(p) <= 5; }

// Radius of the opaque disc around (cx, cy) along the positive x axis.
int opaqueRunRight(const QImage& img, int cx, int cy) {
  int r = 0;
  while (cx + r < img.width() && qAlpha(img.pixel(cx + r, cy)) == 255) ++r;
  return r;
}

TEST_F(PngWriterTest, PictureIsFourTimesTheSourceWithDiscAtScaledCentre) {
  ExportSettings s = basicSettings({{100, 50, 6}});
  s.imageWidth = 800;
  s.imageHeight = 600;
  const QImage img = writeAndLoad(s);
  ASSERT_EQ(img.size(), QSize(3200, 2400));
  EXPECT_EQ(img.pixel(400, 200), QColor(0, 255, 255).rgba());
  // Antialiased edge: opaque up to just inside radius 24, transparent beyond it.
  for (int dx : {-23, 23}) EXPECT_EQ(qAlpha(img.pixel(400 + dx, 200)), 255) << dx;
  for (int dy : {-23, 23}) EXPECT_EQ(qAlpha(img.pixel(400, 200 + dy)), 255) << dy;
  for (int d : {25, 30}) {
    EXPECT_EQ(qAlpha(img.pixel(400 + d, 200)), 0) << d;
    EXPECT_EQ(qAlpha(img.pixel(400 - d - 1, 200)), 0) << d;
    EXPECT_EQ(qAlpha(img.pixel(400, 200 + d)), 0) << d;
  }
  EXPECT_EQ(opaqueRunRight(img, 400, 200), 24);
  EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(img.pixel(3199, 2399)), 0);
}

TEST_F(PngWriterTest, SizeClassPicksTheColourInEveryMode) {
  for (WriteMode mode : {WriteMode::AllStones, WriteMode::BySize}) {
    ExportSettings s = basicSettings({{20, 20, 8}, {60, 20, 5}, {-100, -100, 5}});
    const QImage img = writeAndLoad(s, mode);
    EXPECT_EQ(img.pixel(80, 80), QColor(230, 126, 34).rgba()) << static_cast<int>(mode);
    EXPECT_EQ(img.pixel(240, 80), QColor(0, 255, 255).rgba()) << static_cast<int>(mode);
  }
  ExportSettings s = basicSettings({{20, 20, 8}, {60, 20, 5}});
  const QImage large = writeAndLoad(s, WriteMode::LargeOnly);
  EXPECT_EQ(qAlpha(large.pixel(80, 80)), 255);
  EXPECT_EQ(qAlpha(large.pixel(240, 80)), 0);
  const QImage small = writeAndLoad(s, WriteMode::SmallOnly);
  EXPECT_EQ(qAlpha(small.pixel(80, 80)), 0);
  EXPECT_EQ(qAlpha(small.pixel(240, 80)), 255);
}

TEST_F(PngWriterTest, TextureIsScaledIntoEachStoneSquare) {
  // Left half blue, right half green, so a wrong placement or orientation shows.
  QImage texture(16, 16, QImage::Format_ARGB32);
  texture.fill(Qt::blue);
  QPainter p(&texture);
  p.fillRect(8, 0, 8, 16, Qt::green);
  p.end();
  ExportSettings s = basicSettings({{50, 50, 10}, {150, 50, 10}});
  s.hasTexture = true;
  s.texture = texture;
  const QImage img = writeAndLoad(s);
  for (int cx : {200, 600}) {
    EXPECT_EQ(img.pixel(cx - 20, 200), QColor(Qt::blue).rgba()) << cx;
    EXPECT_EQ(img.pixel(cx + 20, 200), QColor(Qt::green).rgba()) << cx;
    // A square, not a disc: the corners of the stone's square are covered.
    EXPECT_EQ(img.pixel(cx - 38, 162), QColor(Qt::blue).rgba()) << cx;
    EXPECT_EQ(qAlpha(img.pixel(cx - 42, 200)), 0) << cx;
  }
}

TEST_F(PngWriterTest, NullTextureFallsBackToColours) {
  ExportSettings s = basicSettings({{50, 50, 10}});
  s.hasTexture = true;
  const QImage img = writeAndLoad(s);
  EXPECT_EQ(img.pixel(200, 200), QColor(230, 126, 34).rgba());
  EXPECT_EQ(qAlpha(img.pixel(200 - 38, 200 - 38)), 0);
}

TEST_F(PngWriterTest, VacuumRingsAreRedAndFourPixelsWide) {
  struct Case {
    float size;
    float ringRadius;  // image pixels; 0 means no visible ring
  };
  for (const Case& c : {Case{0.5f, 10.0f}, Case{0.8f, 16.0f}, Case{0.0f, 0.0f}}) {
    ExportSettings s = basicSettings({{50, 50, 6}});
    s.addVacuumHoles = true;
    s.vacuumHoleSize = c.size;
    const QImage img = writeAndLoad(s);
    if (c.ringRadius > 0) {
      const int r = static_cast<int>(c.ringRadius);
      EXPECT_TRUE(isRed(img.pixel(200 + r, 200))) << c.size;
      EXPECT_TRUE(isRed(img.pixel(200, 200 - r))) << c.size;
      // The pen is 1 picture pixel, so 4 image pixels: red from r - 2 to r + 2.
      EXPECT_TRUE(isRed(img.pixel(200 + r - 2, 200))) << c.size;
      EXPECT_TRUE(isRed(img.pixel(200 + r + 1, 200))) << c.size;
      EXPECT_EQ(img.pixel(200 + r - 4, 200), QColor(0, 255, 255).rgba()) << c.size;
      EXPECT_EQ(img.pixel(200 + r + 4, 200), QColor(0, 255, 255).rgba()) << c.size;
    }
    // The stone stays its colour at distance 14 (well away from any ring).
    const bool ringAt14 = c.ringRadius > 11 && c.ringRadius < 17;
    if (!ringAt14) {
      EXPECT_EQ(img.pixel(214, 200), QColor(0, 255, 255).rgba()) << c.size;
    }
    if (c.ringRadius == 0) {
      EXPECT_EQ(img.pixel(208, 200), QColor(0, 255, 255).rgba());
    }
  }
}

// The pHYs chunk of a PNG file: pixels per unit in x and y and the unit (1 for the metre); zeros when
// the file has none.
struct PhysicalSize {
  quint32 x = 0;
  quint32 y = 0;
  int unit = -1;
};

quint32 bigEndian(const QByteArray& bytes, qsizetype at) {
  const auto* p = reinterpret_cast<const uchar*>(bytes.constData() + at);
  return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

PhysicalSize physicalSizeOf(const QByteArray& png) {
  for (qsizetype at = 8; at + 12 <= png.size();) {
    const quint32 length = bigEndian(png, at);
    if (png.mid(at + 4, 4) == "pHYs" && length == 9 && at + 17 <= png.size()) {
      return {bigEndian(png, at + 8), bigEndian(png, at + 12), static_cast<uchar>(png[at + 16])};
    }
    at += 12 + qsizetype(length);
  }
  return {};
}

TEST_F(PngWriterTest, FileStoresItsTrueResolution) {
  struct Case {
    float pixelsPerMm;
    quint32 dotsPerMetre;
  };
  for (const Case& c : {Case{10.0f, 40000}, Case{7.3f, 29200}, Case{0.5f, 2000}, Case{3.14159f, 12566}}) {
    ExportSettings s = basicSettings({{50, 50, 8}});
    s.pixelsPerMm = c.pixelsPerMm;
    ASSERT_TRUE(writePNG(s, path("dpi.png"), WriteMode::AllStones));
    const PhysicalSize size = physicalSizeOf(readAll(path("dpi.png")));
    EXPECT_EQ(size.unit, 1) << c.pixelsPerMm;
    EXPECT_EQ(size.x, c.dotsPerMetre) << c.pixelsPerMm;
    EXPECT_EQ(size.y, c.dotsPerMetre) << c.pixelsPerMm;
    const QImage read(path("dpi.png"));
    EXPECT_EQ(read.dotsPerMeterX(), int(c.dotsPerMetre)) << c.pixelsPerMm;
    // The 200-pixel-wide picture prints 200 / pixelsPerMm millimetres wide.
    EXPECT_NEAR(read.width() * 1000.0 / size.x, 200.0 / c.pixelsPerMm, 0.01) << c.pixelsPerMm;
  }
}

// The file, decoded, holds exactly the picture drawn the plain way on the whole picture at once, also
// where stones reach across the writer's bands and over the picture's edges.
TEST_F(PngWriterTest, DecodedFileMatchesThePlainDrawingPixelForPixel) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> x(-8.0f, 2008.0f), y(-8.0f, 158.0f), unit(0.0f, 1.0f);
  ExportSettings s = basicSettings({});
  s.imageWidth = 2000;
  s.imageHeight = 150;
  s.pixelsPerMm = 7.3f;
  for (int i = 0; i < 3000; ++i) {
    const float r = unit(rng) < 0.1f ? 9.0f + 6.0f * unit(rng) : 4.0f + 2.0f * unit(rng);
    s.stones.insert(s.stones.end(), {x(rng), y(rng), r * 1.1f, r});
  }
  // Stones right on the first band rows and on the picture's top and bottom edges.
  const int band = export_detail::kPngBandRows;
  for (int k = 1; k <= 36; k += 5) {
    const float edge = float(k * band) / 4.0f;
    s.stones.insert(s.stones.end(),
                    {100.0f + 7.0f * k, edge, 5.5f, 5.0f, 200.0f + 3.0f * k, edge + 0.13f, 11, 10});
  }
  s.stones.insert(s.stones.end(), {250, 0.3f, 5.5f, 5.0f, 260, 149.8f, 5.5f, 5.0f, -100, -100, 5, 5});
  struct Case {
    const char* name;
    WriteMode mode;
    bool holes;
    float holeSize;
  };
  for (const Case& c :
       {Case{"all", WriteMode::AllStones, false, 0.0f}, Case{"holes", WriteMode::BySize, true, 0.8f},
        Case{"large holes", WriteMode::LargeOnly, true, 3.0f},
        Case{"small", WriteMode::SmallOnly, false, 0.0f}}) {
    s.addVacuumHoles = c.holes;
    s.vacuumHoleSize = c.holeSize;
    expectPlainDrawing(s, c.mode, c.name);
  }
  // A textured design, drawn on the whole picture.
  QImage texture(16, 16, QImage::Format_ARGB32);
  texture.fill(QColor(0, 0, 255, 200));
  s.hasTexture = true;
  s.texture = texture;
  expectPlainDrawing(s, WriteMode::AllStones, "texture");
}

// `count` stones scattered over the picture and a little beyond its edges, of radius radius(rng).
template <typename Radius>
std::vector<float> scatter(int count, float width, float height, Radius radius, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> x(0.0f, width), y(-0.05f * height, 1.05f * height);
  std::vector<float> stones;
  for (int i = 0; i < count; ++i) {
    const float px = x(rng), py = y(rng), r = radius(rng);
    stones.insert(stones.end(), {px, py, std::fabs(r) * 1.1f, r});
  }
  return stones;
}

// Radius between a and b; a share `big` of the stones between c and d instead.
auto radii(float a, float b, float big = 0.0f, float c = 0.0f, float d = 0.0f) {
  return [=](std::mt19937& rng) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    return unit(rng) < big ? c + (d - c) * unit(rng) : a + (b - a) * unit(rng);
  };
}

std::vector<float> operator+(std::vector<float> a, const std::vector<float>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Stones and holes of any size the writer accepts, spanning many bands or the whole picture, flipped
// by a negative size, or of no finite size, give the plain drawing's pixels.
TEST_F(PngWriterTest, StonesAndHolesOfAnySizeMatchThePlainDrawing) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    int width;
    int height;
    std::vector<float> stones;
    bool holes;
    float holeSize;
    float pixelsPerMm = 7.3f;
  };
  const Case cases[] = {
      // Bands grow over the large discs and are cut through some of them.
      {"discs taller than many bands", 400, 600, scatter(300, 400, 600, radii(4, 6, 0.25f, 17, 70), 1), false,
       0},
      // One band of the whole picture.
      {"discs taller than the picture", 400, 600,
       scatter(300, 400, 600, radii(4, 6, 0.2f, 60, 200), 2) +
           std::vector<float>{200, 300, 1, 120, 20, 580, 1, 150},
       false, 0},
      {"negative radius", 120, 40, {60.3f, 20.1f, 2.4f, -2.2f, 20, 10, 5, 5, 95.5f, 30, 8, -8}, false, 0},
      {"negative radii across bands", 400, 600, scatter(300, 400, 600, radii(4, 6, 0.4f, -70, -1.5f), 3),
       false, 0},
      {"hole rings taller than many bands", 400, 600, scatter(200, 400, 600, radii(4, 6), 4), true, 8},
      {"hole rings taller than the picture", 200, 150, scatter(100, 200, 150, radii(4, 6), 5), true, 20},
      {"negative hole size", 120, 40, {60.3f, 20.1f, 2.4f, 2.2f, 20, 10, 1.5f, 1.5f, 90, 24, 1, 1}, true, -3},
      {"large negative hole size", 400, 600, scatter(200, 400, 600, radii(4, 6, 0.1f, 20, 40), 6), true, -8},
      {"radii of no finite size", 200, 150,
       scatter(200, 200, 150, radii(4, 6), 7) +
           std::vector<float>{50, 50, 1, nan, 80, 60, 1, inf, 120, 90, 1, -inf},
       true, 0.8f},
      {"positions of no finite value", 200, 150,
       scatter(200, 200, 150, radii(4, 6), 8) +
           std::vector<float>{50, nan, 1, 5, inf, 60, 1, 5, nan, 30, 1, 5, 70, -inf, 1, 5},
       false, 0},
      {"hole size of no finite radius", 200, 150, scatter(100, 200, 150, radii(4, 6), 9), true, inf},
      {"hole size of a huge radius", 120, 40, {60.3f, 20.1f, 2.4f, 2.2f, 20, 10, 5, 5}, true, 1e30f},
      {"discs far larger than the picture", 200, 150,
       scatter(100, 200, 150, radii(4, 6), 10) + std::vector<float>{100, 75, 1, 9000, 30, 20, 1, 1e30f},
       false, 0},
      {"disc reaching in from far above", 200, 1500, {100, -8990, 1, 9000, 30, 30, 5, 5}, false, 0},
      // Coordinates that the painter rounds the other way when they are negative: a band picture
      // that started below the shape's top would give other pixels.
      {"disc on a rounding tie", 24, 24, {10.0566406f, 7.54882812f, 1, 4.664505f}, false, 0, 2},
      {"ring on a rounding tie", 24, 24, {10.9746094f, 7.70507812f, 1, 1}, true, 4.19979811f, 2},
      // Drawn in row pieces of a band grown over the tall hole rings.
      {"tie in a tall band", 24, 60, {10.0488281f, 39.4003906f, 1, 13.1134014f}, true, 6, 2},
      // Crosses several band lines: the band of its last one must start at its top too.
      {"tie in a later band", 24, 60, {8.79492188f, 27.6582031f, 1, 11.1633425f}, false, 0, 2},
      {"stones far off the picture", 200, 150,
       scatter(100, 200, 150, radii(4, 6), 11) + std::vector<float>{1e6f, 20, 1, 5, 30, -20000, 1, 50}, true,
       0.8f},
      // Over the left edge, with centres on either side of it.
      // Four image columns, and a tall thin picture of many bands.
      {"one pixel wide", 1, 300,
       scatter(60, 1, 300, radii(0.5f, 3, 0.1f, 20, 40), 14) + std::vector<float>{0.5f, 150, 1, 0.2f}, true,
       0.3f},
      {"tall and thin", 3, 3000, scatter(400, 3, 3000, radii(1, 6, 0.05f, 30, 80), 15), true, 0.8f},
      {"stones at the left edge", 200, 150,
       scatter(100, 8, 150, radii(-6, 6, 0.2f, 20, 40), 12) + scatter(50, 150, 150, radii(4, 6), 13) +
           std::vector<float>{-4,    4,  1, 5,  -4, 40,  1, 5, -0.5f, 80,  1, 30, -4, 120, 1, -6,
                              -2.5f, 60, 1, 12, -1, 100, 1, 3, -0.2f, 146, 1, 8,  -3, 20,  1, -40},
       true, 0.8f},
  };
  for (const Case& c : cases) {
    ExportSettings s = basicSettings({});
    s.imageWidth = c.width;
    s.imageHeight = c.height;
    s.pixelsPerMm = c.pixelsPerMm;
    s.stones = c.stones;
    s.addVacuumHoles = c.holes;
    s.vacuumHoleSize = c.holeSize;
    expectPlainDrawing(s, WriteMode::BySize, c.name);
  }
}

// A design of many bands with stones and holes across the band lines, and discs taller than a band.
ExportSettings manyBandDesign() {
  ExportSettings s = basicSettings({});
  s.imageWidth = 300;
  s.imageHeight = 500;
  s.pixelsPerMm = 7.3f;
  s.stones = scatter(1500, 300, 500, radii(4, 6, 0.05f, 9, 40), 21);
  s.addVacuumHoles = true;
  s.vacuumHoleSize = 0.8f;
  return s;
}

// However many threads draw the bands, or the strips of a textured design, the file is the same and
// holds the plain drawing.
TEST_F(PngWriterTest, AnyThreadCountWritesTheSameFile) {
  ExportSettings textured = manyBandDesign();
  QImage texture(16, 16, QImage::Format_ARGB32);
  texture.fill(QColor(40, 200, 90, 180));
  QPainter p(&texture);
  p.fillRect(0, 0, 8, 8, QColor(250, 20, 20, 255));
  p.end();
  textured.hasTexture = true;
  textured.texture = texture;
  for (const ExportSettings& s : {manyBandDesign(), textured}) {
    const QImage reference = referencePngDrawing(s, WriteMode::AllStones);
    QByteArray first;
    for (const int threads : {1, 2, 3, 8, 13}) {
      const std::string what = (s.hasTexture ? "textured, " : "") + std::to_string(threads) + " threads";
      export_detail::setPngWriterThreads(threads);
      ASSERT_TRUE(writePNG(s, path("t.png"), WriteMode::AllStones)) << what;
      const QByteArray bytes = readAll(path("t.png"));
      const QImage decoded = QImage::fromData(bytes, "PNG").convertToFormat(QImage::Format_ARGB32);
      ASSERT_EQ(decoded.size(), reference.size()) << what;
      EXPECT_EQ(differingPixels(decoded, reference).join(" ").toStdString(), "") << what;
      if (first.isEmpty()) first = bytes;
      EXPECT_TRUE(bytes == first) << what;
    }
  }
}

// Each file of a split export holds the plain drawing of its own size class.
TEST_F(PngWriterTest, SplitFilesMatchThePlainDrawingOfTheirStones) {
  ExportSettings s = manyBandDesign();
  s.multiSizeMode = static_cast<int>(MultiSizeMode::SplitByFile);
  ASSERT_TRUE(exportPNG(path("split.png"), s));
  for (const auto& [file, mode] :
       {std::pair{"split_1st.png", WriteMode::LargeOnly}, std::pair{"split_2nd.png", WriteMode::SmallOnly}}) {
    const QImage decoded = QImage(path(file)).convertToFormat(QImage::Format_ARGB32);
    const QImage reference = referencePngDrawing(s, mode);
    ASSERT_EQ(decoded.size(), reference.size()) << file;
    EXPECT_TRUE(anythingDrawn(reference)) << file;
    EXPECT_EQ(differingPixels(decoded, reference).join(" ").toStdString(), "") << file;
  }
}

// Rows of any width, also rows equal to the one above (the first one equal to the transparent row
// above the picture), a row after such a run, and colours under zero alpha.
std::vector<std::vector<QRgb>> testRows(int width, std::mt19937& rng) {
  std::vector<std::vector<QRgb>> rows;
  rows.emplace_back(width, 0u);
  for (int k = 0; k < 6; ++k) {
    std::vector<QRgb> row(width);
    for (QRgb& p : row) p = static_cast<QRgb>(rng());
    rows.push_back(row);
    if (k % 2 == 0) rows.push_back(row);
  }
  rows.push_back(rows[1]);
  rows.emplace_back(width, 0u);
  rows.emplace_back(width, 0u);
  // One colour throughout, and pixels repeated in runs of one to four, as across stones.
  rows.emplace_back(width, 0xFF10E0C0u);
  std::vector<QRgb> runs(width);
  for (int x = 0; x < width; ++x) runs[x] = (x / (1 + x % 4)) % 2 ? 0x80FF0000u : 0xFF0000FFu;
  rows.push_back(runs);
  return rows;
}

void expectDecodesTo(const QByteArray& png, const std::vector<std::vector<QRgb>>& rows,
                     const std::string& what) {
  const int width = int(rows.front().size());
  const QImage decoded = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(decoded.size(), QSize(width, int(rows.size()))) << what;
  for (int y = 0; y < decoded.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(decoded.constScanLine(y));
    for (int x = 0; x < width; ++x) ASSERT_EQ(line[x], rows[y][x]) << what << " " << x << "," << y;
  }
}

// Row by row in one stream, the rows come back exactly.
TEST(PngRowEncoderTest, DecodesToExactlyTheRowsGiven) {
  std::mt19937 rng(3);
  for (const int width : {1, 3, 4, 7, 16, 37}) {
    const std::vector<std::vector<QRgb>> rows = testRows(width, rng);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    export_detail::PngRowEncoder encoder(buffer, width, int(rows.size()), 0);
    ASSERT_TRUE(encoder.begin());
    for (const std::vector<QRgb>& row : rows) ASSERT_TRUE(encoder.addRow(row.data()));
    ASSERT_TRUE(encoder.finish());
    expectDecodesTo(buffer.data(), rows, std::to_string(width));
  }
}

// In pieces compressed on worker threads, the rows come back exactly however they are cut and however
// many threads share them, also where a piece starts on a row equal to the last of the piece before,
// and the file is the same for every thread count.
TEST(PngPieceEncoderTest, DecodesToExactlyTheRowsGivenInAnyPiecesAndThreads) {
  std::mt19937 rng(5);
  for (const int width : {1, 3, 4, 7, 37, 70, 301}) {
    const std::vector<std::vector<QRgb>> rows = testRows(width, rng);
    const int height = int(rows.size());
    std::vector<QRgb> pixels;
    for (const std::vector<QRgb>& row : rows) pixels.insert(pixels.end(), row.begin(), row.end());
    for (const int rowsPerPiece : {1, 2, 3, 5, height}) {
      const int pieces = (height + rowsPerPiece - 1) / rowsPerPiece;
      QByteArray first;
      for (const int threads : {1, 2, 3, 8}) {
        const std::string what = std::to_string(width) + " wide, " + std::to_string(rowsPerPiece) +
                                 " rows a piece, " + std::to_string(threads) + " threads";
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        auto rowsOf = [&](int piece, int, export_detail::PngPieceRows& out) {
          const int top = piece * rowsPerPiece;
          out = {reinterpret_cast<const uchar*>(pixels.data() + std::size_t(top) * std::size_t(width)),
                 qsizetype(width) * 4, std::min(rowsPerPiece, height - top)};
          return true;
        };
        ASSERT_TRUE(export_detail::writePngPieces(buffer, width, height, 0, pieces, threads, rowsOf)) << what;
        expectDecodesTo(buffer.data(), rows, what);
        if (first.isEmpty()) first = buffer.data();
        EXPECT_EQ(buffer.data(), first) << what;
      }
    }
  }
}

// A piece that cannot be drawn, even one whose rows are there, fails the file, on any thread count.
TEST(PngPieceEncoderTest, APieceThatCannotBeDrawnFailsTheFile) {
  const int width = 5;
  const std::vector<QRgb> pixels(std::size_t(width) * 4, 0xFF336699u);
  for (const int threads : {1, 4}) {
    for (const int failing : {0, 3, 7}) {
      QBuffer buffer;
      buffer.open(QIODevice::WriteOnly);
      auto rowsOf = [&](int piece, int, export_detail::PngPieceRows& out) {
        out = {reinterpret_cast<const uchar*>(pixels.data()), qsizetype(width) * 4, 4};
        return piece != failing;
      };
      EXPECT_FALSE(export_detail::writePngPieces(buffer, width, 32, 0, 8, threads, rowsOf))
          << threads << " threads, piece " << failing;
    }
  }
}

TEST_F(PngWriterTest, FailedSavesReturnFalse) {
  const ExportSettings s = basicSettings({{50, 50, 8}});
  EXPECT_FALSE(writePNG(s, path("missing/dir/a.png"), WriteMode::AllStones));
  EXPECT_FALSE(writePNG(s, path("a.notapictureformat"), WriteMode::AllStones));
  EXPECT_FALSE(writePNG(s, path("no_suffix"), WriteMode::AllStones));
}

TEST_F(PngWriterTest, PictureTooLargeForMemoryFailsWithoutCrashing) {
  struct Case {
    int width;
    int height;
  };
  // Widths whose fourfold size the image cannot hold, one beyond the range of int, and empty sizes.
  for (const Case& c :
       {Case{20'000'000, 1}, Case{1'000'000'000, 2}, Case{2, 1'000'000'000}, Case{0, 10}, Case{-5, 10}}) {
    ExportSettings s = basicSettings({{50, 50, 8}});
    s.imageWidth = c.width;
    s.imageHeight = c.height;
    EXPECT_FALSE(writePNG(s, path("big.png"), WriteMode::AllStones)) << c.width << "x" << c.height;
    EXPECT_FALSE(QFile::exists(path("big.png")));
  }
}

}  // namespace
