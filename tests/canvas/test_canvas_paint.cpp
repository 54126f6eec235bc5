/*
 * Checks the canvas widget's painting by rendering it into an image and reading the pixels where
 * known picture points land, then checks its rulers by recording what drawRulers hands to a paint
 * engine. The CanvasPaint fixture keeps one 200 × 200 RenderWidget per test, and shown maps a
 * picture point through pictureToWidget to the widget pixel it reads. CanvasToolCursor also puts
 * the real cursor at the widget centre for the tool outlines, and skips the test when the platform
 * cannot move the cursor. RulerRecorder and RulerDevice capture lines and text in device
 * coordinates, and recordRulers sorts them into top and left ticks and labels.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QPaintEngine>
#include <QPainter>
#include <cmath>
#include <opencv2/core.hpp>

#include "canvas_test_support.h"

namespace {

// Within a couple of levels: antialiasing and blending round differently between Qt versions.
void expectColourNear(const QColor& got, const QColor& want, int tolerance, const char* what) {
  // Only red, green and blue are compared; alpha is never checked.
  EXPECT_NEAR(got.red(), want.red(), tolerance) << what;
  EXPECT_NEAR(got.green(), want.green(), tolerance) << what;
  EXPECT_NEAR(got.blue(), want.blue(), tolerance) << what;
}

class CanvasPaint : public ::testing::Test {
 protected:
  void SetUp() override { w.resize(200, 200); }
  // Widget pixel that shows picture point (x, y) at the current view.
  QColor shown(const QImage& img, double x, double y) {
    const QPointF p = w.pictureToWidget(QPointF(x, y));
    // The mapped point is truncated toward zero to a whole widget pixel before it is read.
    return pixelAt(img, static_cast<int>(p.x()), static_cast<int>(p.y()));
  }
  RenderWidget w;
};

TEST_F(CanvasPaint, DarkBackgroundAndRulerBarsWithoutPicture) {
  const QImage img = renderCanvas(w);
  // Without a picture everything outside the rulers is the dark background; the rulers take a
  // 20-pixel margin at the top and left, and their corner square is lighter than the bars.
  EXPECT_EQ(pixelAt(img, 100, 100), QColor(30, 30, 30));
  EXPECT_EQ(pixelAt(img, 199, 199), QColor(30, 30, 30));
  EXPECT_EQ(pixelAt(img, 5, 5), QColor(60, 60, 60)) << "corner";
  EXPECT_EQ(pixelAt(img, 150, 18), QColor(45, 45, 45)) << "top bar between ticks";
  EXPECT_EQ(pixelAt(img, 18, 150), QColor(45, 45, 45)) << "left bar between ticks";
}

TEST_F(CanvasPaint, PictureDrawnInRgbAtThePictureOrigin) {
  // OpenCV keeps channels as blue, green, red, so the scalar (10, 20, 200) must show as RGB (200,
  // 20, 10); the 10 × 10 green block marks picture (0, 0). The Mat has 40 rows and 50 columns: 50
  // wide, 40 tall.
  cv::Mat bgr(40, 50, CV_8UC3, cv::Scalar(10, 20, 200));
  bgr(cv::Rect(0, 0, 10, 10)).setTo(cv::Scalar(0, 255, 0));
  w.setBackgroundImage(bgr);
  const QImage img = renderCanvas(w);
  EXPECT_EQ(shown(img, 30, 30), QColor(200, 20, 10));
  EXPECT_EQ(shown(img, 5, 5), QColor(0, 255, 0));
  // Picture x 60 lies past the 50-pixel width, so the background shows there.
  EXPECT_EQ(shown(img, 60, 30), QColor(30, 30, 30)) << "right of the picture";
}

TEST_F(CanvasPaint, OutlineOnlyWhenBackgroundHidden) {
  w.setBackgroundImage(cv::Mat(40, 50, CV_8UC3, cv::Scalar(10, 20, 200)));
  w.setShowBackground(false);
  w.zoom = 2.0f;  // the one-pixel pen then covers whole screen pixels
  const QImage img = renderCanvas(w);
  EXPECT_EQ(shown(img, 25, 20), QColor(30, 30, 30)) << "inside the outline";
  // At zoom 2 with no pan, picture x 50 lands at 20 + 2 × 50 = 120 and picture y 20 at 60; the
  // bottom edge likewise lands at 20 + 2 × 40 = 100.
  EXPECT_EQ(pixelAt(img, 120, 60), QColor(50, 50, 50)) << "right edge at picture x = 50";
  EXPECT_EQ(pixelAt(img, 60, 100), QColor(50, 50, 50)) << "bottom edge at picture y = 40";
}

TEST_F(CanvasPaint, StonesColouredBySizeAroundTheThreshold) {
  struct Case {
    float diameter, radius;
    bool large;
  };
  // With diameter 10 the split lies at 10 × 0.5 + 0.1 = 5.1. A radius equal to it stays small and
  // the next float above it is large, while diameter 20 moves the split to 10.1, so radius 8 is
  // small again.
  const float threshold = 10.0f * 0.5f + 0.1f;
  for (const Case c :
       {Case{10, 5.0f, false}, Case{10, threshold, false}, Case{10, std::nextafter(threshold, 100.0f), true},
        Case{10, 8.0f, true}, Case{20, 8.0f, false}}) {
    // Colours and diameter are set again on each pass, so every case starts from the same
    // settings.
    w.setSmallColor(QColor(0, 255, 255));
    w.setLargeColor(QColor(230, 126, 34));
    w.setStoneDiameter(c.diameter);
    w.setStones(stone(50, 50, c.radius));
    const QImage img = renderCanvas(w);
    EXPECT_EQ(shown(img, 50, 50), c.large ? QColor(230, 126, 34) : QColor(0, 255, 255))
        << "diameter " << c.diameter << " radius " << c.radius;
  }
}

TEST_F(CanvasPaint, LaterStonesCoverEarlierOnesAndRemovedStonesAreSkipped) {
  // Picture x -50 then lands at widget x 20 + 100 - 50 = 70.
  w.panX = 100.0f;  // brings picture x = -50 into view
  w.setStones(stoneList({stone(50, 50, 8), stone(54, 50, 4), stone(-50, 50, 8)}));
  const QImage img = renderCanvas(w);
  // Picture (54, 50) is covered by the radius-8 stone and by the later radius-4 one, and the later
  // one is on top. At x 45 only the large stone reaches (50 - 8 = 42), so the large colour shows
  // there.
  EXPECT_EQ(shown(img, 54, 50), QColor(0, 255, 255));
  EXPECT_EQ(shown(img, 45, 50), QColor(230, 126, 34));
  EXPECT_EQ(shown(img, -50, 50), QColor(30, 30, 30)) << "x = -50 is a removed stone";
}

TEST_F(CanvasPaint, SelectedStoneIsRedEvenWithTexture) {
  QImage tex(16, 16, QImage::Format_ARGB32);
  tex.fill(QColor(0, 0, 255));
  w.setTexture(tex);
  w.setStones(stoneList({stone(40, 40, 8), stone(100, 40, 8)}));
  // Index 1 is the second stone, at picture (100, 40).
  w.selectedStones = {1};
  QImage img = renderCanvas(w);
  EXPECT_EQ(shown(img, 40, 40), QColor(0, 0, 255)) << "textured";
  EXPECT_EQ(shown(img, 100, 40), QColor(255, 0, 0)) << "selected";

  // A null image clears the texture, so the first stone falls back to the large colour.
  w.setTexture(QImage());  // no texture any more: colours again
  img = renderCanvas(w);
  EXPECT_EQ(shown(img, 40, 40), QColor(230, 126, 34));
}

TEST_F(CanvasPaint, MaskOverlayLiesOverTheStones) {
  w.setStones(stone(50, 50, 5));
  // A 100 × 100 mask with label 3 everywhere lies over both the stone and the background around
  // it.
  w.setMask(cv::Mat(100, 100, CV_8UC1, cv::Scalar(3)));
  const QImage img = renderCanvas(w);
  // red at alpha 120 over the cyan stone
  expectColourNear(shown(img, 50, 50), QColor(120, 135, 135), 2, "overlay over stone");
  // Over the background the red overlay gives 120 + 30 × 135 / 255 ≈ 135 for red and 30 × 135 /
  // 255 ≈ 15 for green and blue.
  expectColourNear(shown(img, 90, 90), QColor(120 + 30 * 135 / 255, 30 * 135 / 255, 30 * 135 / 255), 2,
                   "over background");
}

TEST_F(CanvasPaint, ZoomAndPanMoveThePicture) {
  w.setStones(stone(10, 10, 3));
  w.zoom = 4.0f;
  w.panX = 30.0f;
  w.panY = 8.0f;
  const QImage img = renderCanvas(w);
  // picture (10, 10) appears at (20 + 30 + 40, 20 + 8 + 40); radius 3 spans 12 screen pixels
  EXPECT_EQ(pixelAt(img, 90, 68), QColor(0, 255, 255));
  // At zoom 4 a radius of 3 reaches from x 78 to 102, so x 100 lies inside the stone and x 104 is
  // background.
  EXPECT_EQ(pixelAt(img, 100, 68), QColor(0, 255, 255));
  EXPECT_EQ(pixelAt(img, 104, 68), QColor(30, 30, 30));
}

TEST_F(CanvasPaint, StonesReachingIntoTheViewFromOutsideAreDrawn) {
  struct Case {
    const char* what;
    float zoom, panX, panY;
    QPointF centre;  // picture point, outside the visible area
    QPoint pixel;    // widget pixel the stone still covers
  };
  // Traced at the widget: the left centre lands at x 20 - 3 = 17 and reaches to 22. The right one
  // lands at 202 and reaches back to 197. At zoom 2 with pan (-100, -60), picture (80, 27) lands
  // at (80, 14), and its 10-pixel radius reaches y 24. At zoom 0.5, picture y 362 lands at 201,
  // and radius 2.5 reaches back to 198.5.
  const std::vector<Case> cases = {
      {"left", 1, 0, 0, {-3, 50}, {20, 70}},
      {"right", 1, 0, 0, {182, 50}, {199, 70}},
      {"top, zoomed and panned", 2, -100, -60, {80, 27}, {80, 20}},
      {"bottom, zoomed out", 0.5f, 0, 0, {100, 362}, {70, 199}},
  };
  for (const Case& c : cases) {
    w.zoom = c.zoom;
    w.panX = c.panX;
    w.panY = c.panY;
    w.setStones(stone(c.centre.x(), c.centre.y(), 5));
    const QImage img = renderCanvas(w);
    EXPECT_EQ(pixelAt(img, c.pixel.x(), c.pixel.y()), QColor(0, 255, 255)) << c.what;
  }
}

class CanvasToolCursor : public CanvasPaint {
 protected:
  void SetUp() override {
    CanvasPaint::SetUp();
    // Moves the real cursor to widget pixel (100, 100), then reads it back, because the platform
    // may not honour the request.
    QCursor::setPos(w.mapToGlobal(QPoint(100, 100)));
    if (w.mapFromGlobal(QCursor::pos()) != QPoint(100, 100))
      GTEST_SKIP() << "platform cannot place the cursor";
  }
};

TEST_F(CanvasToolCursor, SprayCircleUntilTheMouseLeaves) {
  // The spray circle is drawn only while mouseInside is set.
  w.sprayMode = true;
  w.mouseInside = true;
  QImage img = renderCanvas(w);
  // solid fill of the small colour at alpha 20 over the background
  expectColourNear(pixelAt(img, 100, 100), QColor(28, 48, 48), 2, "inside the spray circle");
  // The small colour at alpha 20 over 30 gives 30 - 30 × 20 / 255 ≈ 28 for red and 30 + 225 × 20 /
  // 255 ≈ 48 for green and blue. At 45 pixels below the cursor, beyond the radius, the background
  // must be exact.
  expectColourNear(pixelAt(img, 100, 100 + 45), QColor(30, 30, 30), 0, "outside radius 40");

  // largeMode 1 switches the circle to the large colour: red 30 + 200 × 20 / 255 ≈ 45, green 30 +
  // 96 × 20 / 255 ≈ 37.
  w.largeMode = 1;
  img = renderCanvas(w);
  expectColourNear(pixelAt(img, 100, 100), QColor(30 + (230 - 30) * 20 / 255, 30 + (126 - 30) * 20 / 255, 30),
                   2, "large colour");

  // A Leave event sent to the widget clears mouseInside, and the next render has no circle.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&w, &leave);
  EXPECT_FALSE(w.mouseInside);
  img = renderCanvas(w);
  EXPECT_EQ(pixelAt(img, 100, 100), QColor(30, 30, 30));
}

TEST_F(CanvasToolCursor, MaskBrushRingAndCrossInMaskMode) {
  w.maskMode = true;
  w.sprayMode = true;  // the brush wins in mask mode
  w.mouseInside = true;
  // At zoom 1, brush size 40 gives a ring of radius 20. So (120, 100) lies on it, (103, 100) lies
  // on a cross arm near the centre, and (110, 110), about 14 pixels out, is inside the ring where
  // nothing is filled.
  w.brushSize = 40;
  const QImage img = renderCanvas(w);
  EXPECT_GT(pixelAt(img, 120, 100).red(), 200) << "ring at radius 20";
  EXPECT_GT(pixelAt(img, 103, 100).red(), 200) << "cross arm";
  EXPECT_EQ(pixelAt(img, 110, 110), QColor(30, 30, 30)) << "no fill inside the ring";
}

// Records the text and the line segments that the rulers hand to the paint engine, in device coordinates.
class RulerRecorder : public QPaintEngine {
 public:
  struct Text {
    QString text;
    QPointF at;
    QTransform transform;
  };
  // Both lists fill in the order the painter hands calls over, so ticks and labels come out in
  // drawing order.
  std::vector<Text> texts;
  std::vector<QLineF> lines;

  // Claiming every feature makes QPainter pass its calls to this engine rather than emulating them
  // with other primitives.
  RulerRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  // Every drawing call other than lines and text is ignored.
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawPath(const QPainterPath&) override {}
  void drawRects(const QRectF*, int) override {}
  void drawRects(const QRect*, int) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawLines(const QLineF* l, int n) override {
    // Each segment is mapped by the painter's current transform, giving device coordinates to
    // compare against widget pixels.
    for (int i = 0; i < n; ++i) lines.push_back(state->transform().map(l[i]));
  }
  void drawLines(const QLine* l, int n) override {
    for (int i = 0; i < n; ++i) lines.push_back(state->transform().map(QLineF(l[i])));
  }
  void drawTextItem(const QPointF& p, const QTextItem& item) override {
    // The transform is kept as well, so that a rotating one can mark a label of the left ruler.
    texts.push_back({item.text(), state->transform().map(p), state->transform()});
  }
  Type type() const override { return QPaintEngine::User; }
};

class RulerDevice : public QPaintDevice {
 public:
  explicit RulerDevice(QSize size) : size_(size) {}
  // paintEngine is const, which is why engine is mutable.
  QPaintEngine* paintEngine() const override { return &engine; }
  mutable RulerRecorder engine;

 protected:
  // Width and height come from the size given. The device reports a device pixel ratio of 1, a
  // depth of 32, and 96 for every other metric, such as the dots per inch.
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth:
        return size_.width();
      case PdmHeight:
        return size_.height();
      case PdmDevicePixelRatioScaled:
        return static_cast<int>(devicePixelRatioFScale());
      case PdmDepth:
        return 32;
      case PdmDevicePixelRatio:
        return 1;
      default:
        return 96;
    }
  }

 private:
  QSize size_;
};

struct RulerMarks {
  std::vector<int> topTicks, leftTicks;  // x of top ticks, y of left ticks
  std::vector<QString> topLabels, leftLabels;
  std::vector<RulerRecorder::Text> leftTexts;
};

RulerMarks recordRulers(RenderWidget& w) {
  // The painter lives in its own block, so it ends, and the engine's end runs, before the records
  // are read.
  RulerDevice device(w.size());
  {
    QPainter painter(&device);
    w.drawRulers(painter);
  }
  RulerMarks marks;
  // Ticks are told apart from other lines by their fixed span: vertical from y 15 to 20 for the
  // top ruler, horizontal from x 15 to 20 for the left one. Positions are truncated to int.
  for (const QLineF& l : device.engine.lines) {
    if (l.y1() == 15 && l.y2() == 20 && l.x1() == l.x2()) marks.topTicks.push_back(static_cast<int>(l.x1()));
    if (l.x1() == 15 && l.x2() == 20 && l.y1() == l.y2()) marks.leftTicks.push_back(static_cast<int>(l.y1()));
  }
  for (const auto& t : device.engine.texts) {
    // Left-ruler labels are drawn through a rotating transform; every unrotated label counts as
    // the top ruler's.
    if (t.transform.isRotating()) {
      marks.leftLabels.push_back(t.text);
      marks.leftTexts.push_back(t);
    } else {
      marks.topLabels.push_back(t.text);
    }
  }
  return marks;
}

TEST(CanvasRulers, TickStep) {
  struct Case {
    double zoom, ppm, step;
  };
  // Every case fits a step of 10 times a power of two that puts ticks zoom × ppm × step screen
  // pixels apart, between 50 and 150. For example, zoom 1 and ppm 1 double 10 up to 80, and zoom
  // 50 halves it to 2.5 (125 px). With ppm 15.01, a step of 10 would be 150.1 px apart, so 5 is
  // taken.
  for (const Case c :
       {Case{1, 1, 80}, Case{2, 10, 5}, Case{1, 10, 10}, Case{4, 10, 2.5}, Case{0.1, 1, 640},
        Case{50, 1, 2.5}, Case{50, 10, 0.15625}, Case{1, 5, 10}, Case{1, 15, 10}, Case{1, 15.01, 5}}) {
    EXPECT_DOUBLE_EQ(RenderWidget::rulerTickStep(c.zoom, c.ppm), c.step) << c.zoom << " " << c.ppm;
  }
  // A zero scale and an infinite one both give back the starting step of 10.
  EXPECT_DOUBLE_EQ(RenderWidget::rulerTickStep(0, 1), 10) << "no scale: no endless search";
  EXPECT_DOUBLE_EQ(RenderWidget::rulerTickStep(1, std::numeric_limits<double>::infinity()), 10);
}

TEST(CanvasRulers, LabelsTruncateTowardZero) {
  struct Case {
    double v;
    const char* text;
  };
  // -0.5 truncates to "0", with no minus sign.
  for (const Case c : {Case{0, "0"}, Case{2.5, "2"}, Case{7.5, "7"}, Case{-2.5, "-2"}, Case{-0.5, "0"},
                       Case{1280, "1280"}, Case{-7.9, "-7"}}) {
    EXPECT_EQ(RenderWidget::rulerLabel(c.v), QString(c.text)) << c.v;
  }
}

TEST(CanvasRulers, TicksAtExactValuesLabelsTruncated) {
  RenderWidget w;
  w.resize(600, 300);
  w.zoom = 4.0f;
  w.setPixelsPerMm(10.0f);  // step 2.5 mm = 100 screen pixels
  const RulerMarks m = recordRulers(w);
  // Ticks fall every 100 pixels from the margin up to 520, since 620 is past the 600-pixel width.
  // The labels for 2.5, 7.5 and 12.5 mm are truncated, and the 300-pixel height gives left ticks
  // at 20, 120 and 220.
  EXPECT_EQ(m.topTicks, (std::vector<int>{20, 120, 220, 320, 420, 520}));
  EXPECT_EQ(m.topLabels, (std::vector<QString>{"0", "2", "5", "7", "10", "12"}));
  EXPECT_EQ(m.leftTicks, (std::vector<int>{20, 120, 220}));
  EXPECT_EQ(m.leftLabels, (std::vector<QString>{"0", "2", "5"}));
}

TEST(CanvasRulers, LabelPlacement) {
  RenderWidget w;
  w.resize(300, 200);
  w.zoom = 4.0f;
  w.setPixelsPerMm(10.0f);
  RulerDevice device(w.size());
  {
    QPainter painter(&device);
    w.drawRulers(painter);
  }
  bool sawTop = false;
  for (const auto& t : device.engine.texts) {
    // The 2.5 mm tick stands at 20 + 100 = 120 in both rulers.
    if (t.text == "2" && !t.transform.isRotating()) {
      EXPECT_EQ(t.at, QPointF(122, 12)) << "baseline two pixels right of the tick";
      sawTop = true;
    }
    if (t.text == "2" && t.transform.isRotating()) {
      EXPECT_EQ(t.at, QPointF(12, 118)) << "two pixels above the tick";
      // turned by -90 degrees: the text runs upwards
      const QPointF along = t.transform.map(QPointF(1, 0)) - t.transform.map(QPointF(0, 0));
      EXPECT_NEAR(along.x(), 0, 1e-9);
      EXPECT_NEAR(along.y(), -1, 1e-9);
    }
  }
  EXPECT_TRUE(sawTop);
}

TEST(CanvasRulers, CountFromTheOriginAndShowNegativeValuesTruncated) {
  RenderWidget w;
  w.resize(420, 100);
  w.zoom = 4.0f;
  w.setPixelsPerMm(10.0f);
  w.panX = 100.0f;  // the picture origin sits 100 px right of the margin
  w.rulerOriginX = 5.0f;
  const RulerMarks m = recordRulers(w);
  // value v stands at 100 + 4 * (10 v + 5) + 20
  EXPECT_EQ(m.topTicks, (std::vector<int>{40, 140, 240, 340}));
  // v = -2.5 stands at 40 and is labelled "-2"; the next value, 7.5, would stand at 440, past the
  // 420-pixel width.
  EXPECT_EQ(m.topLabels, (std::vector<QString>{"-2", "0", "2", "5"}));
}

TEST(CanvasRulers, TickOnTheWidthIsDrawnOneLeftOfTheMarginIsNot) {
  RenderWidget w;
  w.resize(180, 60);  // zoom 1, ppm 1: step 80 mm, ticks at 20, 100, 180
  EXPECT_EQ(recordRulers(w).topTicks, (std::vector<int>{20, 100, 180}));
  w.resize(179, 60);
  // One pixel narrower, the tick at 180 is no longer inside the widget.
  EXPECT_EQ(recordRulers(w).topTicks, (std::vector<int>{20, 100}));
  w.resize(180, 60);
  w.panX = -0.1f;  // ticks at 19.9 (skipped), 99.9, 179.9
  const RulerMarks m = recordRulers(w);
  // recordRulers truncates 99.9 and 179.9 to 99 and 179.
  EXPECT_EQ(m.topTicks, (std::vector<int>{99, 179}));
  EXPECT_EQ(m.topLabels, (std::vector<QString>{"80", "160"}));
}

TEST(CanvasRulers, ExtremeViewStillEnds) {
  RenderWidget w;
  w.resize(200, 200);
  // So far out that adding one step no longer changes the value in double precision.
  w.panX = 1.0e19f;
  w.panY = -1.0e19f;
  const RulerMarks m = recordRulers(w);
  EXPECT_LE(m.topTicks.size(), 3u);  // 180 px at most 80 px apart
  EXPECT_LE(m.leftTicks.size(), 3u);
}

}  // namespace
