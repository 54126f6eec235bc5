/*
 * Tests how a picture becomes a design. buildDensityMap turns BGR pixels into a 0 to 1 float map.
 * buildPatternParams and readNumberEntry turn the text of the controls into layout parameters.
 * pictureLooksComplete and readPictureBgr check and decode files, including transparency, Exif
 * orientation and a 50-megapixel limit. The window's open, scale, blur, invert, texture and
 * generation slots are then driven as a user would. The helpers encode pictures in memory or
 * hand-edit their headers; each window test writes the bytes into the fixture's dir and queues the
 * path in fake.openAnswers for the faked open dialog.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <opencv2/imgproc.hpp>

#include "app/density_map.h"
#include "app/layout_params.h"
#include "app/picture_file.h"
#include "canvas/render_widget.h"
#include "tests/app/test_workflow_support.h"

namespace {

// QImage rows are padded to 4 bytes, so the wrap must pass bytesPerLine as its stride; for
// example, width 10 gives 30 bytes of pixels in a 32-byte row. cvtColor then copies the pixels
// into a new Mat, so the result does not point into rgb, which dies at return.
cv::Mat bgrOf(const QImage& picture) {
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
  const cv::Mat wrapped(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.constBits()),
                        static_cast<size_t>(rgb.bytesPerLine()));
  cv::Mat bgr;
  cv::cvtColor(wrapped, bgr, cv::COLOR_RGB2BGR);
  return bgr;
}

// Writes through a QBuffer into a QByteArray, so nothing touches the disk. The progressive flag
// only matters for formats that support it, such as JPEG.
QByteArray encoded(const QImage& picture, const char* format, bool progressive = false) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setProgressiveScanWrite(progressive);
  writer.write(picture);
  return bytes;
}

// Computes a CRC-32 one bit at a time. 0u - (crc & 1u) is all ones when the low bit is set and
// zero otherwise, so the polynomial is XORed in only for set bits, with no branch.
quint32 crc32(const QByteArray& data) {
  quint32 crc = 0xFFFFFFFFu;
  for (char c : data) {
    crc ^= static_cast<quint8>(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A valid PNG whose header claims 40000 x 40000 pixels, with a correct header checksum.
QByteArray hugeHeaderPng() {
  // put32 writes big-endian, as PNG stores integers. The width goes at 16, the height at 20, and
  // the checksum at 29, computed over the 17 bytes of chunk type and data that a PNG chunk's CRC
  // covers.
  QByteArray png = encoded(uniformPicture(8, 8, Qt::gray), "PNG");
  const int ihdr = 12;  // chunk type "IHDR" after the 8-byte signature and the 4-byte length
  auto put32 = [&](int at, quint32 v) {
    for (int k = 0; k < 4; ++k) png[at + k] = static_cast<char>((v >> (24 - 8 * k)) & 0xFF);
  };
  put32(ihdr + 4, 40000);
  put32(ihdr + 8, 40000);
  // With a correct checksum, a reader gets past the chunk check and must refuse the file for its
  // claimed size.
  put32(ihdr + 4 + 13, crc32(png.mid(ihdr, 4 + 13)));
  return png;
}

// An uncompressed BMP with a 40-byte header, pixel data at offset 54, and the file cut or padded to
// "total" bytes.
QByteArray bmpWithHeader(qint32 width, qint32 height, int bitsPerPixel, qsizetype total) {
  // The buffer is at least 54 bytes, so every header field can be written. The size field records
  // that padded size before the cut.
  QByteArray bmp(std::max<qsizetype>(total, 54), '\0');
  auto put = [&](int at, quint32 v, int size) {
    // Writes little-endian, as BMP stores integers. The fields go at 18 (width), 22 (height), 26
    // (planes) and 28 (bits per pixel).
    for (int k = 0; k < size; ++k) bmp[at + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put(2, static_cast<quint32>(bmp.size()), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, static_cast<quint32>(width), 4);
  put(22, static_cast<quint32>(height), 4);
  put(26, 1, 2);
  put(28, static_cast<quint32>(bitsPerPixel), 2);
  // With total = 40, the header claims a 54-byte file and pixel data at 54, but only 40 bytes
  // remain. This is the "offset past the end" case.
  return bmp.left(total);
}

// A logo as artwork usually comes: a transparent sheet (whose hidden colour is black, or "hidden"
// where given) with an opaque ellipse of ink and, left of it, a column of the same ink at alpha 128.
struct Logo {
  static constexpr int kWidth = 64, kHeight = 48;
  // kInkX and kInkY are the centre of the ellipse. kEdgeX is the half-transparent column, which
  // covers rows 10 to 37, so (kEdgeX, kInkY) lies on it.
  static constexpr int kEdgeX = 6, kInkX = 19, kInkY = 24;  // a half-transparent pixel, an ink pixel
  QImage picture;
};

Logo logoOnTransparency(QColor ink, QColor hidden = QColor(0, 0, 0, 0)) {
  Logo logo{QImage(Logo::kWidth, Logo::kHeight, QImage::Format_ARGB32)};
  // Every pixel the painting leaves alone keeps this fully transparent colour, so the hidden
  // colour under transparency can vary per test.
  logo.picture.fill(hidden);
  QPainter painter(&logo.picture);
  painter.setPen(Qt::NoPen);
  painter.setBrush(ink);
  painter.drawEllipse(QPointF(Logo::kInkX, Logo::kInkY), 12.0, 15.0);
  painter.end();
  QColor edge = ink;
  edge.setAlpha(128);
  for (int y = 10; y < 38; ++y) logo.picture.setPixelColor(Logo::kEdgeX, y, edge);
  return logo;
}

// Ink of the given alpha over white, as BGR (premultiplied with rounding, then the paper added).
cv::Vec3b overWhite(QColor ink, int alpha) {
  // For example, a channel of 200 at alpha 128 gives round(200 * 128 / 255) = 100, plus 255 - 128,
  // which is 227. At alpha 255 the ink comes back unchanged.
  auto channel = [alpha](int c) { return static_cast<uchar>(std::lround(c * alpha / 255.0) + 255 - alpha); };
  return cv::Vec3b(channel(ink.blue()), channel(ink.green()), channel(ink.red()));
}

// slack allows the ±1 a different rounding of alpha 128 can give.
void expectNear(const cv::Vec3b& actual, const cv::Vec3b& expected, int slack, const char* where) {
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(actual[k], expected[k], slack) << where << " channel " << k;
  }
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// A JPEG of "stored" with an Exif orientation tag right after the start marker, as a camera writes it.
QByteArray jpegWithOrientation(const QImage& stored, int orientation) {
  const QByteArray jpeg = encoded(stored, "JPEG");
  QByteArray exif("Exif\0\0MM\0\x2A\0\0\0\x08", 14);         // big-endian, first directory at offset 8
  exif += QByteArray("\0\x01\x01\x12\0\x03\0\0\0\x01", 10);  // one entry: Orientation, a SHORT
  // The whole Exif payload is 14 + 10 + 8 = 32 bytes.
  exif += QByteArray("\0", 1) + static_cast<char>(orientation) + QByteArray(2 + 4, '\0');  // no next
  // The APP1 length counts the payload and its own two bytes, but not the marker, so it is 34
  // here.
  const int length = static_cast<int>(exif.size()) + 2;
  const QByteArray app1 =
      QByteArray("\xFF\xE1", 2) + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF);
  // The segment goes right after the two-byte start marker. The rest of the encoded JPEG follows
  // unchanged.
  return jpeg.left(2) + app1 + exif + jpeg.mid(2);
}

QImage uniformGrey(int width, int height) {
  // One byte per pixel keeps the very large test pictures small in memory while they are encoded.
  QImage picture(width, height, QImage::Format_Grayscale8);
  picture.fill(128);
  return picture;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Density chain

TEST(DensityMap, TopLeftGreyAbove128InvertsBeforeBlurring) {
  // Only the top-left pixel differs from the rest, so the blur pulls it towards the rest: the inversion
  // must be decided on the grey value before blurring.
  struct Case {
    // Whether to invert is decided by the top-left grey alone: above 128 inverts.
    int topLeftGrey, restGrey;
    float expectedTopLeft;  // after the min-max stretch; the far corner gets the other end
  };
  // The cases trace the rule: {128, 0} is not inverted and the brighter top-left stretches to 1;
  // {129, 0} is inverted, so it becomes the lowest and gives 0; {255, 0} behaves the same way. A
  // blur of 5 would pull 129 towards 0, so deciding after the blur would not invert at all.
  for (const Case c : {Case{128, 0, 1.0f}, Case{129, 0, 0.0f}, Case{128, 255, 0.0f}, Case{129, 255, 1.0f},
                       Case{0, 200, 0.0f}, Case{255, 0, 0.0f}}) {
    cv::Mat bgr(10, 20, CV_8UC3, cv::Scalar::all(c.restGrey));
    bgr.at<cv::Vec3b>(0, 0) = cv::Vec3b::all(static_cast<uchar>(c.topLeftGrey));
    const cv::Mat density = buildDensityMap(bgr, 5);
    ASSERT_EQ(density.type(), CV_32FC1);
    ASSERT_EQ(density.size(), bgr.size());
    EXPECT_NEAR(density.at<float>(0, 0), c.expectedTopLeft, 1e-6) << "top-left grey " << c.topLeftGrey;
    EXPECT_NEAR(density.at<float>(9, 19), 1.0f - c.expectedTopLeft, 1e-6)
        << "top-left grey " << c.topLeftGrey;
  }
}

TEST(DensityMap, DarkDrawingOnLightPaperGetsHighDensity) {
  // The drawing's top-left is light paper, so the map is inverted and the dark disc becomes dense.
  // The stretch then spans exactly 0 to 1.
  const cv::Mat density = buildDensityMap(bgrOf(drawingPicture(64, 48)), 15);
  const float inDisc = density.at<float>(24, 19);
  const float onPaper = density.at<float>(2, 2);
  EXPECT_GT(inDisc, 0.9f);
  EXPECT_LT(onPaper, 0.1f);
  double lo = 0, hi = 0;
  cv::minMaxLoc(density, &lo, &hi);
  EXPECT_DOUBLE_EQ(lo, 0.0);
  EXPECT_DOUBLE_EQ(hi, 1.0);
}

TEST(DensityMap, UniformPictureGivesAllZeros) {
  for (const int grey : {0, 77, 128, 129, 255}) {
    // A picture with a single value has no range to stretch, and every grey gives an all-zero map,
    // including 128 and 129 on either side of the inversion rule.
    const cv::Mat density = buildDensityMap(cv::Mat(30, 40, CV_8UC3, cv::Scalar::all(grey)), 15);
    ASSERT_EQ(density.size(), cv::Size(40, 30));
    EXPECT_EQ(cv::countNonZero(density), 0) << "grey " << grey;
  }
}

TEST(DensityMap, StaysWithinZeroToOneForAnyPictureAndKernel) {
  struct Case {
    int cols, rows, kernel;
  };
  // Kernels far larger than 1 x 1 or one-row pictures, even kernels, zero and negatives must not
  // throw and must keep the map within 0 to 1.
  for (const Case c : {Case{1, 1, 49}, Case{1, 200, 49}, Case{200, 1, 49}, Case{3, 3, 49}, Case{20, 20, 16},
                       Case{20, 20, 0}, Case{20, 20, -3}}) {
    cv::Mat bgr(c.rows, c.cols, CV_8UC3);
    cv::randu(bgr, 0, 255);
    cv::Mat density;
    ASSERT_NO_THROW(density = buildDensityMap(bgr, c.kernel)) << c.cols << "x" << c.rows << " k" << c.kernel;
    ASSERT_EQ(density.size(), bgr.size());
    double lo = 0, hi = 0;
    cv::minMaxLoc(density, &lo, &hi);
    EXPECT_GE(lo, 0.0);
    EXPECT_LE(hi, 1.0);
  }
}

TEST(DensityMap, EmptyPictureGivesEmptyMap) { EXPECT_TRUE(buildDensityMap(cv::Mat(), 15).empty()); }

// ---------------------------------------------------------------------------------------------
// Layout parameters

TEST(LayoutParams, FilledFromTheControls) {
  LayoutControls controls;
  controls.stoneSizeText = "2.2";
  controls.gapText = "1.4";
  controls.tolerance = 50;
  controls.fillMethod = 1;
  controls.jitter = 50;
  controls.shading = false;
  controls.shadingCurve = 10;
  controls.lineAggression = 25;
  // At 4 pixels per mm: a 2.2 mm stone gives radius 2.2 * 4 / 2 = 4.4; a gap of 1.4 gives spacing
  // 4.4 * 1.4 = 6.16; tolerance 50 gives threshold 0.5; a shading curve of 10 reads as 1.0; line
  // aggression 25 reads as 0.25.
  const PatternParams p = buildPatternParams(controls, 4.0f);
  EXPECT_FLOAT_EQ(p.stoneRadiusPx, 4.4f);
  EXPECT_FLOAT_EQ(p.spacingRadiusPx, 6.16f);
  EXPECT_FLOAT_EQ(p.densityThreshold, 0.5f);
  EXPECT_EQ(p.fillMethod, 1);
  EXPECT_FLOAT_EQ(p.jitterPx, 6.16f);
  EXPECT_FALSE(p.shading);
  EXPECT_FLOAT_EQ(p.shadingCurve, 1.0f);
  EXPECT_FLOAT_EQ(p.lineAggression, 0.25f);
}

TEST(LayoutParams, CommaIsTheDecimalPointAndNonNumbersReadAsZero) {
  struct Case {
    const char* text;
    float value;
  };
  // A comma counts as the decimal point, but two separators make the text unreadable, and it reads
  // 0. NaN and infinities read 0 as well, while 1e30 and negative numbers pass through.
  for (const Case c : {Case{"2.2", 2.2f}, Case{"2,2", 2.2f}, Case{"0,05", 0.05f}, Case{"1,2,3", 0.0f},
                       Case{"", 0.0f}, Case{"abc", 0.0f}, Case{"-5", -5.0f}, Case{"nan", 0.0f},
                       Case{"inf", 0.0f}, Case{"-inf", 0.0f}, Case{"1e30", 1e30f}}) {
    EXPECT_FLOAT_EQ(readNumberEntry(c.text), c.value) << c.text;
  }
  LayoutControls controls;
  controls.stoneSizeText = "2,2";
  controls.gapText = "1,4";
  const PatternParams p = buildPatternParams(controls, 4.0f);
  EXPECT_FLOAT_EQ(p.stoneRadiusPx, 4.4f);
  EXPECT_FLOAT_EQ(p.spacingRadiusPx, 6.16f);
}

// ---------------------------------------------------------------------------------------------
// Picture files

TEST(PictureFile, WholeFilesReadAsBgr) {
  QTemporaryDir dir;
  QImage picture = drawingPicture(40, 30);
  picture.setPixel(0, 0, qRgb(255, 0, 0));
  struct Case {
    const char* name;
    QByteArray bytes;
    bool exactColours;
  };
  QByteArray jpegWithTrailer = encoded(picture, "JPEG");
  jpegWithTrailer.append("trailing bytes after the end marker");
  // PNG and BMP are lossless, so their pixels must match exactly. JPEG is lossy, so only type and
  // size are checked. The trailer case checks that bytes after the end marker still count as
  // complete.
  const Case cases[] = {
      {"a.png", encoded(picture, "PNG"), true},   {"a.bmp", encoded(picture, "BMP"), true},
      {"a.jpg", encoded(picture, "JPEG"), false}, {"progressive.jpg", encoded(picture, "JPEG", true), false},
      {"trailer.jpg", jpegWithTrailer, false},
  };
  for (const Case& c : cases) {
    const QString path = dir.filePath(c.name);
    writeFile(path, c.bytes);
    EXPECT_TRUE(pictureLooksComplete(c.bytes)) << c.name;
    const cv::Mat bgr = readPictureBgr(path);
    ASSERT_EQ(bgr.type(), CV_8UC3) << c.name;
    ASSERT_EQ(bgr.size(), cv::Size(40, 30)) << c.name;
    if (c.exactColours) {
      // The red set at (0, 0) in RGB reads as (0, 0, 255) in BGR order.
      EXPECT_EQ(bgr.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 255)) << c.name;
      EXPECT_TRUE(sameMat(bgr, bgrOf(picture))) << c.name;
    }
  }
}

TEST(PictureFile, TransparencyReadsAsWhitePaper) {
  QTemporaryDir dir;
  const QColor inks[] = {QColor(0, 0, 0), QColor(128, 128, 128), QColor(200, 30, 90)};
  // The hidden colours differ only under full transparency. Transparent areas must read as white
  // whatever colour they hide.
  const QColor hiddens[] = {QColor(0, 0, 0, 0), QColor(255, 0, 0, 0)};
  for (const QColor& ink : inks) {
    for (const QColor& hidden : hiddens) {
      SCOPED_TRACE(testing::Message()
                   << "ink " << ink.name().toStdString() << ", hidden " << hidden.name().toStdString());
      const QString path = dir.filePath("logo.png");
      ASSERT_TRUE(logoOnTransparency(ink, hidden).picture.save(path));
      const cv::Mat bgr = readPictureBgr(path);
      ASSERT_EQ(bgr.type(), CV_8UC3);
      ASSERT_EQ(bgr.size(), cv::Size(Logo::kWidth, Logo::kHeight));
      EXPECT_EQ(bgr.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 255, 255));
      EXPECT_EQ(bgr.at<cv::Vec3b>(47, 63), cv::Vec3b(255, 255, 255));
      EXPECT_EQ(bgr.at<cv::Vec3b>(Logo::kInkY, Logo::kInkX), overWhite(ink, 255));
      // The column of alpha 128 is blended over white, within 1 of overWhite's rounding.
      expectNear(bgr.at<cv::Vec3b>(Logo::kInkY, Logo::kEdgeX), overWhite(ink, 128), 1,
                 "half-transparent edge");
    }
  }
}

TEST(PictureFile, OpaquePicturesWithAnAlphaChannelReadAsWithout) {
  QTemporaryDir dir;
  QImage opaque = drawingPicture(40, 30);
  opaque.setPixel(0, 0, qRgb(255, 0, 0));
  // Converting to ARGB32 adds an alpha channel that is fully opaque everywhere. The file then
  // reads the same as the picture without one.
  const QImage withAlpha = opaque.convertToFormat(QImage::Format_ARGB32);
  ASSERT_TRUE(withAlpha.hasAlphaChannel());
  const QString path = dir.filePath("opaque_rgba.png");
  QImageWriter writer(path, "PNG");
  ASSERT_TRUE(writer.write(withAlpha));
  ASSERT_TRUE(QImage(path).hasAlphaChannel()) << "the file must keep its alpha channel";
  EXPECT_TRUE(sameMat(readPictureBgr(path), bgrOf(opaque)));
}

TEST(PictureFile, CutOffJpegAndBmpAreRefused) {
  const QImage picture = drawingPicture(80, 60);
  for (const char* format : {"JPEG", "BMP"}) {
    const QByteArray whole = encoded(picture, format);
    for (const double kept : {0.3, 0.6, 0.95}) {
      // Files cut to 30%, 60% and 95% of their bytes must all be refused.
      const QByteArray cut = whole.left(static_cast<qsizetype>(whole.size() * kept));
      EXPECT_FALSE(pictureLooksComplete(cut)) << format << " " << kept;
    }
  }
}

TEST(PictureFile, BmpRowsMustFitAfterTheOffsetWhateverTheHeaderClaims) {
  struct Case {
    const char* what;
    qint32 width, height;
    int bitsPerPixel;
    qsizetype total;
    bool complete;
  };
  // 3 x 2 pixels of 24 bits: rows of 12 bytes (padded to 4), 24 bytes of pixel data.
  const Case cases[] = {
      {"exact fit, bottom-up", 3, 2, 24, 54 + 24, true},
      {"exact fit, top-down", 3, -2, 24, 54 + 24, true},
      {"one byte short, top-down", 3, -2, 24, 54 + 23, false},
      {"offset past the end", 3, 2, 24, 40, false},
      {"huge width, depth and height", 0x7FFFFFFF, std::numeric_limits<qint32>::min(), 29696, 64, false},
      {"huge width and depth, height -(2^31 - 1)", 0x7FFFFFFF, -0x7FFFFFFF, 29696, 64, false},
      {"huge height of one-bit rows", 1, 0x7FFFFFFF, 1, 4096, false},
  };
  for (const Case& c : cases) {
    // A negative height means top-down rows. Huge widths, depths and heights multiply far beyond
    // 32 bits, and each must be compared against the bytes present without being accepted.
    EXPECT_EQ(pictureLooksComplete(bmpWithHeader(c.width, c.height, c.bitsPerPixel, c.total)), c.complete)
        << c.what;
  }
}

TEST(PictureFile, FiftyMegapixelsIsTheLargestPictureRead) {
  QTemporaryDir dir;
  struct Case {
    int width, height;
    bool reads;
  };
  // 10000 x 5000 is exactly 50,000,000 pixels and reads. One more row, at 50,010,000, gives an
  // empty Mat.
  for (const Case c : {Case{10000, 5000, true}, Case{10000, 5001, false}}) {
    const QString path = dir.filePath("grey.png");
    // For PNG, the quality argument of 90 means light compression, which keeps the large save
    // fast.
    ASSERT_TRUE(uniformGrey(c.width, c.height).save(path, "PNG", 90));  // light compression: fast
    const cv::Mat bgr = readPictureBgr(path);
    EXPECT_EQ(bgr.size(), c.reads ? cv::Size(c.width, c.height) : cv::Size()) << c.width << "x" << c.height;
  }
}

// ---------------------------------------------------------------------------------------------
// Opening a picture in the window

using OpenImage = WindowTest;

TEST_F(OpenImage, BuildsTheDesignStateAndGenerates) {
  QImage picture = drawingPicture(64, 48);
  picture.setPixel(63, 0, qRgb(255, 0, 0));
  window->activeMode = true;
  // A stale active flag and a 1 x 1 mask of 2 must both be reset by the open.
  window->maskImage = cv::Mat(1, 1, CV_8U, cv::Scalar(2));
  ASSERT_TRUE(open(picture));

  EXPECT_EQ(fake.openCaptions, QStringList{"Open Source Blueprint"});
  EXPECT_TRUE(fake.messages.empty());
  ASSERT_EQ(window->sourceImage.type(), CV_8UC3);
  EXPECT_EQ(window->sourceImage.at<cv::Vec3b>(0, 63), cv::Vec3b(0, 0, 255));
  EXPECT_TRUE(sameMat(window->sourceImage, bgrOf(picture)));
  EXPECT_TRUE(sameMat(window->densityMap, buildDensityMap(bgrOf(picture), 15)));
  // The mask starts all zero at the picture's 64 x 48 size.
  EXPECT_TRUE(sameMat(window->maskImage, cv::Mat::zeros(48, 64, CV_8UC1)));
  EXPECT_FALSE(window->activeMode);
  // The default real width is 500 mm, so a 64-pixel-wide picture gives 64 / 500 = 0.128 pixels per
  // mm.
  EXPECT_FLOAT_EQ(window->pixelsPerMm, 64.0f / 500.0f);

  EXPECT_FALSE(window->renderWidget->backgroundImage.isNull());
  EXPECT_TRUE(sameMat(window->renderWidget->sourceImage, window->sourceImage));
  // The render widget gets its own copy of the source: equal pixels, different data pointer.
  EXPECT_NE(window->renderWidget->sourceImage.data, window->sourceImage.data);
  EXPECT_TRUE(sameMat(window->renderWidget->mask, window->maskImage));
  EXPECT_FLOAT_EQ(window->renderWidget->pixelsPerMm, window->pixelsPerMm);
  EXPECT_FLOAT_EQ(window->renderWidget->stoneDiameterPx, window->stoneDiameterPx);

  EXPECT_EQ(window->renderWidget->stones, window->stones);
  EXPECT_EQ(window->stoneCountLabel->text(), QString("Stones: %1").arg(window->stones.size() / 4));
  if (window->physics.isReady() && !window->stones.empty()) {
    EXPECT_EQ(window->physics.hostStones, window->stones);
  }
}

TEST_F(OpenImage, GeneratesStonesOnTheDrawing) {
  window->stoneSizeEdit->setText("40");  // 64 px over 500 mm: 40 mm make a stone of about 5 px
  ASSERT_TRUE(open(drawingPicture(64, 48)));
  ASSERT_FALSE(window->stones.empty());
  ASSERT_EQ(window->stones.size() % 4, 0u);
  int onDrawing = 0;
  for (size_t i = 0; i < window->stones.size(); i += 4) {
    // Centres can lie off the picture, so they are clamped before indexing the map.
    const int x = std::clamp(static_cast<int>(window->stones[i]), 0, 63);
    const int y = std::clamp(static_cast<int>(window->stones[i + 1]), 0, 47);
    if (window->densityMap.at<float>(y, x) > 0.5f) ++onDrawing;
  }
  // More than half of the stones must sit where the density is above 0.5.
  EXPECT_GT(onDrawing, static_cast<int>(window->stones.size() / 4) / 2);
}

TEST_F(OpenImage, LogoOnTransparencyGetsStonesOnItsInk) {
  window->stoneSizeEdit->setText("40");  // about 5 px stones, as on the opaque drawing
  for (const QColor& ink : {QColor(0, 0, 0), QColor(128, 128, 128), QColor(200, 30, 90)}) {
    SCOPED_TRACE(ink.name().toStdString());
    ASSERT_TRUE(open(logoOnTransparency(ink).picture, "logo.png"));
    EXPECT_TRUE(fake.messages.empty());
    EXPECT_EQ(window->sourceImage.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 255, 255));
    EXPECT_EQ(window->sourceImage.at<cv::Vec3b>(Logo::kInkY, Logo::kInkX), overWhite(ink, 255));
    EXPECT_GT(window->densityMap.at<float>(Logo::kInkY, Logo::kInkX), 0.9f);
    // At (60, 2) the logo is transparent, which reads as white paper and must stay sparse. The
    // half-transparent column lands strictly between sparse and dense.
    EXPECT_LT(window->densityMap.at<float>(2, 60), 0.1f) << "transparent paper is empty";
    const float edge = window->densityMap.at<float>(Logo::kInkY, Logo::kEdgeX);
    EXPECT_GT(edge, 0.1f);
    EXPECT_LT(edge, 0.9f);

    ASSERT_FALSE(window->stones.empty());
    int onInk = 0;
    for (size_t i = 0; i < window->stones.size(); i += 4) {
      const int x = std::clamp(static_cast<int>(window->stones[i]), 0, Logo::kWidth - 1);
      const int y = std::clamp(static_cast<int>(window->stones[i + 1]), 0, Logo::kHeight - 1);
      if (window->densityMap.at<float>(y, x) > 0.5f) ++onInk;
    }
    EXPECT_GT(onInk, static_cast<int>(window->stones.size() / 4) / 2);
  }
}

TEST_F(OpenImage, CancelledDialogChangesNothing) {
  ASSERT_TRUE(open(drawingPicture()));
  window->saveUndoState();
  const cv::Mat before = window->sourceImage;
  invoke("onLoadImage");  // no answer queued: the dialog is cancelled
  EXPECT_EQ(window->undoStack.size(), 1u);
  // The cancelled dialog keeps the same source buffer and leaves the capture on the undo stack.
  EXPECT_EQ(window->sourceImage.data, before.data);
  EXPECT_TRUE(fake.messages.empty());
}

TEST_F(OpenImage, BadFilesAreReportedAndKeepTheDesign) {
  const QByteArray png = encoded(drawingPicture(80, 60), "PNG");
  const QByteArray jpeg = encoded(drawingPicture(80, 60), "JPEG");
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  // Each file fails in a different way: no bytes, text, cut halves, a forged size, a real 7072 x
  // 7071 = 50,006,112-pixel PNG just above the limit, and a BMP whose header does not fit its 64
  // bytes.
  const Case cases[] = {
      {"empty.png", QByteArray()},
      {"text.png", "this is a text file, not a picture\n"},
      {"cut.png", png.left(png.size() / 2)},
      {"cut.jpg", jpeg.left(jpeg.size() * 2 / 3)},
      {"huge.png", hugeHeaderPng()},
      {"above50mp.png", encoded(uniformGrey(7072, 7071), "PNG")},
      {"crafted.bmp", bmpWithHeader(0x7FFFFFFF, std::numeric_limits<qint32>::min(), 29696, 64)},
  };

  ASSERT_TRUE(open(drawingPicture(64, 48)));
  const cv::Mat source = window->sourceImage.clone();
  const cv::Mat density = window->densityMap.clone();
  const cv::Mat mask = window->maskImage.clone();
  const std::vector<float> stones = window->stones;
  const QString count = window->stoneCountLabel->text();
  const QString size = window->sizeLabel->text();
  const float scale = window->pixelsPerMm;
  // Two captures and one undo leave one record on each stack, so the check can show that a failed
  // open clears neither.
  window->saveUndoState();
  window->saveUndoState();
  invoke("performUndo");  // one record on each stack

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.messages.clear();
    const QString path = dir.filePath(c.name);
    writeFile(path, c.bytes);
    fake.openAnswers.push_back(path);
    invoke("onLoadImage");

    // Each bad file gives exactly one critical message, with this title and text, and leaves every
    // piece of state as it was.
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.messages[0].kind, "critical");
    EXPECT_EQ(fake.messages[0].title, "Error");
    EXPECT_EQ(fake.messages[0].text, "Failed to open the selected image template.");
    EXPECT_EQ(window->undoStack.size(), 1u);
    EXPECT_EQ(window->redoStack.size(), 1u);
    EXPECT_TRUE(sameMat(window->sourceImage, source));
    EXPECT_TRUE(sameMat(window->densityMap, density));
    EXPECT_TRUE(sameMat(window->maskImage, mask));
    EXPECT_EQ(window->stones, stones);
    EXPECT_EQ(window->stoneCountLabel->text(), count);
    EXPECT_EQ(window->sizeLabel->text(), size);
    EXPECT_EQ(window->pixelsPerMm, scale);
  }
}

TEST_F(OpenImage, FailedOpenKeepsEveryEditUndoable) {
  // Real buttons and the Ctrl+Z and Ctrl+Y shortcuts are used, so the window is shown and exposed
  // before any clicks.
  QPushButton* openButton = buttonNamed(*window, "📂 Open Image");
  QPushButton* invertButton = buttonNamed(*window, "Invert Colors");
  ASSERT_TRUE(openButton && invertButton);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

  ASSERT_TRUE(open(drawingPicture(64, 48)));
  std::vector<std::vector<float>> states{window->stones};
  for (int edit = 0; edit < 2; ++edit) {
    QTest::mouseClick(invertButton, Qt::LeftButton);
    states.push_back(window->stones);
  }
  ASSERT_EQ(window->undoStack.size(), 2u);

  const QString path = dir.filePath("text.png");
  writeFile(path, "not a picture");
  fake.openAnswers.push_back(path);
  QTest::mouseClick(openButton, Qt::LeftButton);
  ASSERT_EQ(fake.messages.size(), 1u);

  // After the failed open, two undos walk back through states 1 and 0, and a redo returns to state
  // 1.
  for (int undo = 1; undo >= 0; --undo) {
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(window->stones, states[undo]) << "undo back to state " << undo;
  }
  QTest::keyClick(window.get(), Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(window->stones, states[1]);
}

TEST_F(OpenImage, OrientationTagOpensThePhotoAsViewersShowIt) {
  // Upright, as a viewer shows it: white paper with a dark disc low down and dark squares in the
  // top-right and bottom-left corners. Stored on its side, either square comes to the stored
  // top-left corner, which would decide against inverting the density.
  constexpr int kWidth = 48, kHeight = 80;
  QImage upright(kWidth, kHeight, QImage::Format_RGB32);
  upright.fill(Qt::white);
  QPainter painter(&upright);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  painter.drawEllipse(QPointF(24, 56), 14.0, 14.0);
  painter.drawRect(kWidth - 12, 0, 12, 12);
  painter.drawRect(0, kHeight - 12, 12, 12);
  painter.end();

  struct Case {
    int orientation;
    qreal storedTurn;  // degrees clockwise that undo the viewer's turn
  };
  // Orientations 6 and 8 ask a viewer to turn the stored picture a quarter turn. storedTurn stores
  // it turned the other way, so applying the tag gives back the upright picture.
  for (const Case c : {Case{6, -90}, Case{8, 90}}) {
    SCOPED_TRACE(testing::Message() << "orientation " << c.orientation);
    const QImage stored = upright.transformed(QTransform().rotate(c.storedTurn));
    ASSERT_EQ(stored.size(), QSize(kHeight, kWidth));
    ASSERT_LT(qGray(stored.pixel(0, 0)), 50) << "the stored top-left is dark";
    // Read without the tag, the dark square in the top-left would stop the inversion and make the
    // paper dense. This assert proves the case is real.
    ASSERT_GT(cv::mean(buildDensityMap(bgrOf(stored), 15))[0], 0.5) << "read as stored, the paper is dense";
    const QString path = dir.filePath(QString("photo%1.jpg").arg(c.orientation));
    writeFile(path, jpegWithOrientation(stored, c.orientation));
    fake.openAnswers.push_back(path);
    invoke("onLoadImage");
    ASSERT_TRUE(fake.messages.empty());

    // After the open, the source is upright: 48 wide and 80 tall, with its paper, squares and disc
    // in their upright places.
    ASSERT_EQ(window->sourceImage.size(), cv::Size(kWidth, kHeight));
    auto grey = [&](int x, int y) {
      const cv::Vec3b bgr = window->sourceImage.at<cv::Vec3b>(y, x);
      return (bgr[0] + bgr[1] + bgr[2]) / 3;
    };
    EXPECT_GT(grey(2, 2), 200) << "top-left paper";
    EXPECT_LT(grey(kWidth - 4, 4), 50) << "top-right square";
    EXPECT_LT(grey(4, kHeight - 4), 50) << "bottom-left square";
    EXPECT_LT(grey(24, 56), 50) << "disc";
    EXPECT_GT(grey(24, 20), 200) << "paper above the disc";
    EXPECT_GT(window->densityMap.at<float>(56, 24), 0.9f) << "the disc is dense";
    EXPECT_LT(window->densityMap.at<float>(20, 24), 0.1f) << "the paper is empty";
    EXPECT_EQ(window->renderWidget->backgroundImage.size(), QSize(kWidth, kHeight));
  }
}

TEST_F(OpenImage, SevenThousandBySixThousandOpens) {
  window->stoneSizeEdit->setText("20");  // few stones: the picture's size is what is tested
  const QString path = dir.filePath("large.png");
  QImageWriter writer(path, "PNG");
  writer.setCompression(1);
  ASSERT_TRUE(writer.write(drawingPicture(7000, 6000)));
  // The toolkit's limit is process-wide: the open raises it for its own read only.
  const int originalLimit = QImageReader::allocationLimit();
  QImageReader::setAllocationLimit(100);
  fake.openAnswers.push_back(path);
  invoke("onLoadImage");
  EXPECT_EQ(QImageReader::allocationLimit(), 100);
  QImageReader::setAllocationLimit(originalLimit);
  EXPECT_TRUE(fake.messages.empty());
  // 7000 x 6000 is 42,000,000 pixels, under the 50-megapixel limit, so the source, the map, the
  // mask and the background all take that size.
  ASSERT_EQ(window->sourceImage.size(), cv::Size(7000, 6000));
  EXPECT_EQ(window->densityMap.size(), cv::Size(7000, 6000));
  EXPECT_EQ(window->maskImage.size(), cv::Size(7000, 6000));
  EXPECT_EQ(window->renderWidget->backgroundImage.size(), QSize(7000, 6000));
  EXPECT_FALSE(window->stones.empty());
}

TEST_F(OpenImage, BadFileBeforeAnyPictureLeavesTheWindowEmpty) {
  const QString path = dir.filePath("empty.png");
  writeFile(path, QByteArray());
  fake.openAnswers.push_back(path);
  invoke("onLoadImage");
  EXPECT_EQ(fake.messages.size(), 1u);
  EXPECT_TRUE(window->sourceImage.empty());
  EXPECT_TRUE(window->densityMap.empty());
  EXPECT_TRUE(window->maskImage.empty());
  // With no picture ever opened, a bad file leaves every buffer empty and the count at zero.
  EXPECT_EQ(window->stoneCountLabel->text(), "Stones: 0");
}

TEST_F(OpenImage, TinyPicturesOpenAndGenerate) {
  struct Case {
    int width, height;
  };
  for (const Case c : {Case{1, 1}, Case{1, 200}, Case{200, 1}, Case{2, 2}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    QImage picture = uniformPicture(c.width, c.height, Qt::white);
    // The last pixel is black on white, so even a 1 x 1 picture has one value to build a map from.
    picture.setPixel(c.width - 1, c.height - 1, qRgb(0, 0, 0));
    // Each of the four fill methods must generate whole stones of four floats on every tiny size.
    for (const int method : {0, 1, 2, 3}) {
      window->fillMethodCombo->setCurrentIndex(method);
      ASSERT_TRUE(open(picture, QString("tiny%1x%2.png").arg(c.width).arg(c.height)));
      EXPECT_EQ(window->densityMap.size(), cv::Size(c.width, c.height));
      invoke("generateInitialParticles");
      EXPECT_EQ(window->stones.size() % 4, 0u);
    }
  }
}

TEST_F(OpenImage, OddNumberEntriesNeverHang) {
  ASSERT_TRUE(open(drawingPicture(32, 24)));
  QLineEdit* const edits[] = {window->stoneSizeEdit, window->gapEdit, window->realWidthEdit};
  for (QLineEdit* edit : edits) {
    for (const char* text : {"", "abc", "2,2", "0", "-5", "nan", "inf", "1e30"}) {
      // The trace shows the text being replaced and the new text, so a failure names the entry.
      SCOPED_TRACE(testing::Message() << edit->text().toStdString() << " -> " << text);
      const QString previous = edit->text();
      edit->setText(text);
      emit edit->editingFinished();
      invoke("generateInitialParticles");
      // Whatever the text, the scale must stay finite and positive, and the stone size and spacing
      // finite.
      EXPECT_TRUE(std::isfinite(window->pixelsPerMm));
      EXPECT_GT(window->pixelsPerMm, 0.0f);
      EXPECT_TRUE(std::isfinite(window->stoneDiameterPx));
      EXPECT_TRUE(std::isfinite(window->spacingPx));
      EXPECT_EQ(window->stones.size() % 4, 0u);
      window->updateSizeLabel();
      // The previous text is restored and committed, so the next text starts from a working entry.
      edit->setText(previous);
      emit edit->editingFinished();
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Layout scale

using LayoutScale = WindowTest;

TEST_F(LayoutScale, ThousandPixelsAtFiveHundredMillimetres) {
  ASSERT_TRUE(open(uniformPicture(1000, 20, Qt::gray)));
  window->realWidthEdit->setText("500.0");
  window->stoneSizeEdit->setText("2.2");
  window->gapEdit->setText("1.4");
  invoke("updateScale");
  // 1000 pixels over 500 mm gives 2 pixels per mm. The diameter is then 2.2 * 2 = 4.4 and the
  // spacing 4.4 * 1.4 = 6.16.
  EXPECT_FLOAT_EQ(window->pixelsPerMm, 2.0f);
  EXPECT_FLOAT_EQ(window->stoneDiameterPx, 4.4f);
  EXPECT_FLOAT_EQ(window->spacingPx, 6.16f);
  EXPECT_FLOAT_EQ(window->renderWidget->pixelsPerMm, 2.0f);
  EXPECT_FLOAT_EQ(window->renderWidget->stoneDiameterPx, 4.4f);
}

// Such a width keeps the one before, which the field shows again.
TEST_F(LayoutScale, WidthThatIsNotPositiveKeepsThePreviousOne) {
  ASSERT_TRUE(open(uniformPicture(1000, 20, Qt::gray)));
  for (const char* text : {"0", "-5", "abc", "", "nan", "inf"}) {
    window->realWidthEdit->setText("100");
    emit window->realWidthEdit->editingFinished();
    // 1000 pixels over 100 mm is 10 pixels per mm. Each bad width must keep that value and show
    // 100 again.
    ASSERT_FLOAT_EQ(window->pixelsPerMm, 10.0f);
    window->realWidthEdit->setText(text);
    emit window->realWidthEdit->editingFinished();
    EXPECT_FLOAT_EQ(window->pixelsPerMm, 10.0f) << text;
    EXPECT_EQ(window->realWidthEdit->text(), "100") << text;
  }
}

// A width typed but not confirmed when a picture opens is taken then, or shows the one before again.
TEST_F(LayoutScale, PictureOpensAtTheWidthTheFieldShows) {
  struct Case {
    const char* typed;
    const char* shown;
    float pixelsPerMm;
  };
  // The cases run in order, each starting from the width the one before left. "abc" shows the
  // default 500 (2.0); "250" is taken (4.0); "-1" shows 250 again.
  for (const Case c : {Case{"abc", "500", 2.0f}, Case{"250", "250", 4.0f}, Case{"-1", "250", 4.0f}}) {
    window->realWidthEdit->setText(c.typed);
    ASSERT_TRUE(open(uniformPicture(1000, 20, Qt::gray)));
    EXPECT_EQ(window->realWidthEdit->text(), c.shown) << c.typed;
    EXPECT_FLOAT_EQ(window->pixelsPerMm, c.pixelsPerMm) << c.typed;
  }
}

TEST_F(LayoutScale, GapFactorBelowOneTenthMeansOneDiameter) {
  ASSERT_TRUE(open(uniformPicture(1000, 20, Qt::gray)));
  struct Case {
    const char* gap;
    int multiplier;
    float diameters;
  };
  // A gap that is no positive number is not taken at all (the layout entries' tests).
  for (const Case c :
       {Case{"0.05", 100, 1.0f}, Case{"1.4", 50, 0.7f}, Case{"0.15", 50, 1.0f}, Case{"0.1", 100, 0.1f}}) {
    window->gapMultiplierSlider->setValue(c.multiplier);
    window->gapEdit->setText(c.gap);
    emit window->gapEdit->editingFinished();
    EXPECT_FLOAT_EQ(window->spacingPx, c.diameters * window->stoneDiameterPx) << c.gap;
  }
}

TEST_F(LayoutScale, WithoutPictureOnlySizeAndGapRecompute) {
  window->realWidthEdit->setText("10");
  emit window->realWidthEdit->editingFinished();
  // Without a picture the scale reads 1 pixel per mm. A 3 mm stone is then 3 px, and the spacing 3
  // * 1.4 = 4.2.
  EXPECT_FLOAT_EQ(window->pixelsPerMm, 1.0f);
  window->stoneSizeEdit->setText("3");
  emit window->stoneSizeEdit->editingFinished();
  EXPECT_FLOAT_EQ(window->stoneDiameterPx, 3.0f);
  EXPECT_FLOAT_EQ(window->spacingPx, 4.2f);
}

// ---------------------------------------------------------------------------------------------
// Blur kernel, inversion, texture

using DensityControls = WindowTest;

TEST_F(DensityControls, BlurSliderKeepsOddValues) {
  struct Case {
    int set, shown;
  };
  // Even values go up to the next odd one: 16 gives 17, 48 gives 49, 2 gives 3. Odd values stay as
  // they are.
  for (const Case c : {Case{16, 17}, Case{48, 49}, Case{49, 49}, Case{2, 3}, Case{1, 1}, Case{31, 31}}) {
    window->blurKernelSlider->setValue(c.set);
    EXPECT_EQ(window->blurKernelSlider->value(), c.shown) << c.set;
    EXPECT_EQ(window->blurKernel, c.shown) << c.set;
    EXPECT_EQ(window->blurKernelLabel->text(), QString("Blur Kernel Size: %1").arg(c.shown));
  }
}

TEST_F(DensityControls, BlurDragRebuildsOnceAtTheRelease) {
  ASSERT_TRUE(open(drawingPicture()));
  const cv::Mat map15 = window->densityMap;
  // While the slider is held down, the kernel follows it but the map keeps its buffer. The rebuild
  // with 49 comes only at the release.
  window->blurKernelSlider->setSliderDown(true);
  window->blurKernelSlider->setSliderPosition(48);
  EXPECT_EQ(window->blurKernel, 49);
  EXPECT_EQ(window->densityMap.data, map15.data) << "rebuilt before the release";
  window->blurKernelSlider->setSliderDown(false);
  EXPECT_TRUE(sameMat(window->densityMap, buildDensityMap(window->sourceImage, 49)));
  EXPECT_FALSE(sameMat(window->densityMap, map15));
}

TEST_F(DensityControls, ArrowKeysMoveTheBlurWithoutRebuilding) {
  ASSERT_TRUE(open(drawingPicture()));
  const cv::Mat before = window->densityMap;
  window->stones = sentinelStones();
  // One arrow step from 15 lands on 16 and is shown as 17. Key steps neither rebuild the map nor
  // regenerate the stones.
  QTest::keyClick(window->blurKernelSlider, Qt::Key_Right);
  EXPECT_EQ(window->blurKernelSlider->value(), 17);
  EXPECT_EQ(window->blurKernel, 17);
  EXPECT_EQ(window->densityMap.data, before.data);
  EXPECT_EQ(window->stones, sentinelStones());
}

TEST_F(DensityControls, ReprocessWithoutPictureDoesNothing) {
  window->reprocessDensity();
  EXPECT_TRUE(window->densityMap.empty());
  EXPECT_EQ(window->stoneCountLabel->text(), "Stones: 0");
}

TEST_F(DensityControls, InvertFlipsTheMapAndRegenerates) {
  ASSERT_TRUE(open(drawingPicture()));
  const cv::Mat original = window->densityMap.clone();
  window->stones = sentinelStones();
  // Each inversion captures once and regenerates. Two inversions give 1 - (1 - m) = m back, within
  // 1e-6.
  invoke("onInvertDensity");
  EXPECT_EQ(window->undoStack.size(), 1u);
  EXPECT_NE(window->stones, sentinelStones());
  cv::Mat expected;
  cv::subtract(cv::Scalar::all(1.0), original, expected);
  EXPECT_LT(cv::norm(window->densityMap, expected, cv::NORM_INF), 1e-6);

  invoke("onInvertDensity");
  EXPECT_EQ(window->undoStack.size(), 2u);
  EXPECT_LT(cv::norm(window->densityMap, original, cv::NORM_INF), 1e-6);
}

TEST_F(DensityControls, BlurReleaseDropsAnInversion) {
  ASSERT_TRUE(open(drawingPicture()));
  const cv::Mat original = window->densityMap.clone();
  invoke("onInvertDensity");
  // The release rebuilds the map from the source, so the earlier inversion is not kept.
  dragSlider(window->blurKernelSlider, 15);
  EXPECT_TRUE(sameMat(window->densityMap, original));
}

TEST_F(DensityControls, InvertWithoutPictureDoesNothing) {
  invoke("onInvertDensity");
  EXPECT_TRUE(window->densityMap.empty());
  EXPECT_TRUE(window->undoStack.empty());
}

TEST_F(DensityControls, TextureFitsIntoOneHundredTwentyEightSquare) {
  struct Case {
    int width, height, fitWidth, fitHeight;
  };
  // The longer side is scaled to 128 while keeping the aspect ratio: 256 x 64 gives 128 x 32, and
  // 64 x 300 gives 64 * 128 / 300 = 27.3, which becomes 27. Pictures already inside the square
  // stay as they are.
  for (const Case c : {Case{256, 64, 128, 32}, Case{100, 50, 100, 50}, Case{64, 300, 27, 128}}) {
    const QString path = dir.filePath(QString("texture%1x%2.png").arg(c.width).arg(c.height));
    ASSERT_TRUE(uniformPicture(c.width, c.height, Qt::red).save(path));
    fake.openAnswers.push_back(path);
    invoke("onLoadTexture");
    EXPECT_TRUE(window->renderWidget->hasTexture);
    EXPECT_EQ(window->renderWidget->texture.size(), QSize(c.fitWidth, c.fitHeight))
        << c.width << "x" << c.height;
  }
  EXPECT_EQ(fake.openCaptions.back(), "Open Texture Configuration");
}

TEST_F(DensityControls, UnreadableOrCancelledTextureKeepsTheCurrentOne) {
  const QString good = dir.filePath("texture.png");
  ASSERT_TRUE(uniformPicture(40, 20, Qt::red).save(good));
  fake.openAnswers.push_back(good);
  invoke("onLoadTexture");
  ASSERT_EQ(window->renderWidget->texture.size(), QSize(40, 20));

  const QString bad = dir.filePath("bad.png");
  writeFile(bad, "not a picture");
  fake.openAnswers.push_back(bad);
  invoke("onLoadTexture");
  // No answer is queued here, so the dialog counts as cancelled. Neither it nor the unreadable
  // file shows a message or replaces the 40 x 20 texture.
  invoke("onLoadTexture");  // cancelled
  EXPECT_EQ(window->renderWidget->texture.size(), QSize(40, 20));
  EXPECT_TRUE(fake.messages.empty());
}

// ---------------------------------------------------------------------------------------------
// Generation entry and status labels

using Generation = WindowTest;

TEST_F(Generation, WithoutPictureNothingChanges) {
  window->stones = sentinelStones();
  invoke("generateInitialParticles");
  EXPECT_EQ(window->stones, sentinelStones());
  EXPECT_EQ(window->stoneCountLabel->text(), "Stones: 0");
  EXPECT_EQ(window->sizeLabel->text(), "Size: 0 x 0 mm");
}

TEST_F(Generation, LabelsFollowTheNewLayout) {
  window->stoneSizeEdit->setText("40");
  ASSERT_TRUE(open(drawingPicture(64, 48)));
  ASSERT_FALSE(window->stones.empty());
  EXPECT_EQ(window->stoneCountLabel->text(), QString("Stones: %1").arg(window->stones.size() / 4));
  const QRectF bounds = window->renderWidget->stoneBounds();
  EXPECT_EQ(window->sizeLabel->text(),
            QString("Size: %1 x %2 mm")
                .arg(static_cast<float>(bounds.width() / window->pixelsPerMm), 0, 'f', 1)
                .arg(static_cast<float>(bounds.height() / window->pixelsPerMm), 0, 'f', 1));

  // Tolerance 1 gives threshold 1 - 1/100 = 0.99. With the map all zero, nothing qualifies and
  // both labels fall back to zero.
  window->toleranceSlider->setValue(1);  // density threshold 0.99: next to nothing qualifies
  window->densityMap.setTo(0.0f);
  invoke("generateInitialParticles");
  EXPECT_EQ(window->stoneCountLabel->text(), "Stones: 0");
  EXPECT_EQ(window->sizeLabel->text(), "Size: 0 x 0 mm");
  EXPECT_TRUE(window->renderWidget->stones.empty());
}

TEST_F(Generation, SizeLabelInMillimetres) {
  window->pixelsPerMm = 2.0f;
  // Bounds from x - r to x + r: 250 by 100 pixels.
  window->renderWidget->setStones(
      {10.0f, 20.0f, 5.0f, 5.0f, 250.0f, 110.0f, 5.0f, 5.0f, -100.0f, -100.0f, 5.0f, 5.0f});
  window->updateSizeLabel();
  EXPECT_EQ(window->sizeLabel->text(), "Size: 125.0 x 50.0 mm");
  // With only the absent stone left, the label reads 0 x 0.
  window->renderWidget->setStones({-100.0f, -100.0f, 5.0f, 5.0f});
  window->updateSizeLabel();
  EXPECT_EQ(window->sizeLabel->text(), "Size: 0 x 0 mm");
}

TEST_F(Generation, GapMultiplierChangesSpacingButNotTheLayout) {
  ASSERT_TRUE(open(drawingPicture()));
  window->stones = sentinelStones();
  const float before = window->spacingPx;
  // A multiplier of 150 scales the spacing by 1.5 but leaves the existing stones unchanged.
  window->gapMultiplierSlider->setValue(150);
  EXPECT_FLOAT_EQ(window->spacingPx, before * 1.5f);
  EXPECT_EQ(window->stones, sentinelStones());
}
