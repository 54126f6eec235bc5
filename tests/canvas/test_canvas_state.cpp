/*
 * Checks RenderWidget's state handling: its defaults, the mapping between widget and picture
 * coordinates, the setters that take OpenCV matrices and stone lists, the colour overlay built
 * from the mask, and which calls ask for a repaint. Most tests build a fresh widget and read its
 * public fields directly, so each case starts from the constructor's defaults. The cases treat a
 * stone from the support helpers whose x is -50 or less as removed. The repaint tests need a
 * shown, exposed window, since they count paint events that only arrive when processEvents runs
 * the event loop.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <functional>
#include <limits>
#include <opencv2/core.hpp>

#include "canvas_test_support.h"
#include "core/mask_value.h"

namespace {

// Pins the defaults other code may rely on; WA_OpaquePaintEvent means Qt does not erase the
// background first, so the widget must paint its whole area itself.
TEST(CanvasConstruction, AttributesFocusAndDefaults) {
  RenderWidget w;
  EXPECT_TRUE(w.testAttribute(Qt::WA_OpaquePaintEvent));
  EXPECT_TRUE(w.testAttribute(Qt::WA_MouseTracking));
  EXPECT_TRUE(w.hasMouseTracking());
  EXPECT_EQ(w.focusPolicy(), Qt::StrongFocus);
  EXPECT_FLOAT_EQ(w.zoom, 1.0f);
  EXPECT_EQ(w.maskValue, 1);
  EXPECT_EQ(w.brushSize, 20);
  EXPECT_FLOAT_EQ(w.sprayRadius, 40.0f);
  EXPECT_EQ(w.dragIndex, -1);
  EXPECT_FLOAT_EQ(w.stoneDiameterPx, 10.0f);
  EXPECT_TRUE(w.showBackground);
  EXPECT_FLOAT_EQ(w.pixelsPerMm, 1.0f);
  EXPECT_EQ(w.smallColor, QColor(0, 255, 255, 255));
  EXPECT_EQ(w.largeColor, QColor(230, 126, 34, 255));
  EXPECT_FALSE(w.hasTexture);
  EXPECT_TRUE(w.backgroundImage.isNull());
  EXPECT_TRUE(w.maskOverlay.isNull());
}

TEST(CanvasConstruction, EachCanvasSeedsItsOwnSprayGenerator) {
  // Seeded from random_device: two canvases practically never start with the same draws.
  RenderWidget a, b;
  // Three draws from each generator are compared, so two independent seeds matching by accident is
  // vanishingly unlikely.
  EXPECT_NE(std::vector<std::mt19937::result_type>({a.rng(), a.rng(), a.rng()}),
            std::vector<std::mt19937::result_type>({b.rng(), b.rng(), b.rng()}));
}

TEST(CanvasMapping, RulerMarginPanAndZoom) {
  RenderWidget w;
  w.zoom = 2.0f;
  w.panX = 10.0f;
  w.panY = -6.0f;
  const QPointF pic = w.widgetToPicture(QPointF(50.0, 34.0));
  // Worked numbers: (50 - 20 margin - 10 pan) / 2 zoom = 10 and (34 - 20 + 6) / 2 = 10, so the
  // margin comes off before the pan and the sum is divided by the zoom.
  EXPECT_DOUBLE_EQ(pic.x(), (50.0 - 20.0 - 10.0) / 2.0);
  EXPECT_DOUBLE_EQ(pic.y(), (34.0 - 20.0 + 6.0) / 2.0);
  const QPointF back = w.pictureToWidget(pic);
  EXPECT_DOUBLE_EQ(back.x(), 50.0);
  EXPECT_DOUBLE_EQ(back.y(), 34.0);
  // At the defaults, the margin's corner (20, 20) maps to the picture's origin.
  EXPECT_EQ(RenderWidget().widgetToPicture(QPointF(20, 20)), QPointF(0, 0));
}

TEST(CanvasSetters, BackgroundImageIsAnRgbDeepCopy) {
  RenderWidget w;
  cv::Mat bgr(4, 6, CV_8UC3, cv::Scalar(10, 20, 200));  // blue 10, green 20, red 200
  w.setBackgroundImage(bgr);
  ASSERT_EQ(w.backgroundImage.format(), QImage::Format_RGB888);
  EXPECT_EQ(w.backgroundImage.size(), QSize(6, 4));
  // OpenCV's BGR order is swapped into RGB, so red is the matrix's third channel, 200.
  EXPECT_EQ(QColor(w.backgroundImage.pixel(3, 2)), QColor(200, 20, 10));
  // Overwriting the matrix afterwards must not reach the QImage, which it would if the image only
  // wrapped the matrix's data.
  bgr.setTo(cv::Scalar(0, 0, 0));
  EXPECT_EQ(QColor(w.backgroundImage.pixel(3, 2)), QColor(200, 20, 10)) << "image must own its pixels";
}

TEST(CanvasSetters, SourceAndMaskAreDeepClones) {
  RenderWidget w;
  cv::Mat src(5, 5, CV_8UC3, cv::Scalar(1, 2, 3));
  cv::Mat m(5, 5, CV_8UC1, cv::Scalar(2));
  w.setSourceImage(src);
  w.setMask(m);
  src.setTo(cv::Scalar(9, 9, 9));
  m.setTo(cv::Scalar(0));
  EXPECT_EQ(w.sourceImage.at<cv::Vec3b>(1, 1), cv::Vec3b(1, 2, 3));
  EXPECT_EQ(w.mask.at<uchar>(1, 1), 2);
  EXPECT_EQ(w.maskOverlay.size(), QSize(5, 5));

  // The next mask of the same size must not land in a buffer that someone else still reads.
  const cv::Mat heldElsewhere = w.mask;
  // A cv::Mat copy shares its data, so writing the new mask into the old buffer in place would
  // also change heldElsewhere.
  w.setMask(cv::Mat(5, 5, CV_8UC1, cv::Scalar(3)));
  EXPECT_EQ(w.mask.at<uchar>(1, 1), 3);
  EXPECT_EQ(heldElsewhere.at<uchar>(1, 1), 2);
}

TEST(CanvasSetters, EmptyMatLeavesEarlierContentInPlace) {
  RenderWidget w;
  w.setBackgroundImage(cv::Mat(3, 3, CV_8UC3, cv::Scalar(1, 1, 1)));
  w.setSourceImage(cv::Mat(3, 3, CV_8UC3, cv::Scalar(7, 7, 7)));
  w.setMask(cv::Mat(3, 3, CV_8UC1, cv::Scalar(1)));
  // All three setters ignore an empty matrix rather than clearing what was set before.
  w.setBackgroundImage(cv::Mat());
  w.setSourceImage(cv::Mat());
  w.setMask(cv::Mat());
  EXPECT_EQ(w.backgroundImage.size(), QSize(3, 3));
  EXPECT_EQ(w.sourceImage.at<cv::Vec3b>(0, 0), cv::Vec3b(7, 7, 7));
  EXPECT_EQ(w.mask.at<uchar>(0, 0), 1);
}

TEST(CanvasSetters, PictureThatIsNotColourIsIgnoredRatherThanThrowing) {
  RenderWidget w;
  w.setBackgroundImage(cv::Mat(3, 3, CV_8UC3, cv::Scalar(1, 1, 1)));
  // A single-channel matrix is dropped without an exception, and the earlier 3x3 background stays.
  EXPECT_NO_THROW(w.setBackgroundImage(cv::Mat(2, 2, CV_8UC1, cv::Scalar(5))));
  EXPECT_EQ(w.backgroundImage.size(), QSize(3, 3));
}

TEST(CanvasSetters, PixelsPerMm) {
  struct Case {
    float in, stored;
  };
  // Zero, negative, NaN and infinite inputs fall back to 1; a tiny positive value such as 0.001 is
  // kept as given.
  for (const Case c : {Case{3.5f, 3.5f}, Case{0.0f, 1.0f}, Case{-2.0f, 1.0f}, Case{0.001f, 0.001f},
                       Case{std::numeric_limits<float>::quiet_NaN(), 1.0f},
                       Case{std::numeric_limits<float>::infinity(), 1.0f}}) {
    RenderWidget w;
    w.setPixelsPerMm(c.in);
    EXPECT_FLOAT_EQ(w.pixelsPerMm, c.stored) << "input " << c.in;
  }
}

TEST(CanvasSetters, SelectionSurvivesOnlyAListOfTheSameLength) {
  RenderWidget w;
  w.setStones(stoneList({stone(1, 1, 5), stone(20, 20, 5), stone(40, 40, 5)}));
  w.selectedStones = {0, 2};
  // Indices survive a list of equal length even though every stone differs; only the shorter list
  // clears them.
  w.setStones(stoneList({stone(100, 1, 3), stone(120, 20, 3), stone(140, 40, 3)}));
  EXPECT_EQ(w.selectedStones, (std::set<int>{0, 2})) << "same length, different contents";
  w.setStones(stoneList({stone(100, 1, 3), stone(120, 20, 3)}));
  EXPECT_TRUE(w.selectedStones.empty());
}

TEST(CanvasSetters, RulerOriginFollowsLiveStonesOnly) {
  struct Case {
    const char* what;
    std::vector<float> list;
    float originX, originY;
  };
  // For "two live", x is min(30-5, 60-2) = 25 and y is min(80-5, 10-2) = 8; "x just above -50"
  // gives -49.9 - 1 = -50.9, while -50 itself counts as removed in the last case.
  const std::vector<Case> cases = {
      // x and y minima are taken separately, each with its own stone's radius
      {"two live", stoneList({stone(30, 80, 5), stone(60, 10, 2)}), 25, 8},
      {"removed skipped", stoneList({stone(-100, -100, 5), stone(10, 10, 1)}), 9, 9},
      {"x just above -50 is live", stoneList({stone(-49.9f, 10, 1)}), -50.9f, 9},
      {"empty keeps earlier", {}, 7, 3},
      {"all removed keeps earlier", stoneList({stone(-50, 5, 1), stone(-100, -100, 1)}), 7, 3},
  };
  for (const Case& c : cases) {
    RenderWidget w;
    w.setStones(stoneList({stone(10, 5, 3)}));  // origin (7, 2)
    w.rulerOriginY = 3;                         // earlier origin (7, 3)
    // When no live stone is left, the earlier origin, including the y of 3 set by hand, must stay.
    w.setStones(c.list);
    EXPECT_FLOAT_EQ(w.rulerOriginX, c.originX) << c.what;
    EXPECT_FLOAT_EQ(w.rulerOriginY, c.originY) << c.what;
  }
}

TEST(CanvasSetters, ClearStonesKeepsOriginAndDropsSelection) {
  RenderWidget w;
  w.setStones(stoneList({stone(30, 40, 5)}));
  w.selectedStones = {0};
  // Clearing releases the vector's storage, capacity 0, yet the origin keeps the cleared stone's
  // 30-5 and 40-5.
  w.clearStones();
  EXPECT_TRUE(w.stones.empty());
  EXPECT_EQ(w.stones.capacity(), 0u);
  EXPECT_TRUE(w.selectedStones.empty());
  EXPECT_FLOAT_EQ(w.rulerOriginX, 25);
  EXPECT_FLOAT_EQ(w.rulerOriginY, 35);
}

TEST(CanvasSetters, TextureNullImageClearsFlagButKeepsPixmap) {
  RenderWidget w;
  QImage tex(8, 8, QImage::Format_ARGB32);
  tex.fill(Qt::blue);
  w.setTexture(tex);
  EXPECT_TRUE(w.hasTexture);
  EXPECT_FALSE(w.texturePixmap.isNull());
  // A null image clears the flag and the texture but keeps the cached pixmap; only clearTexture
  // drops both.
  w.setTexture(QImage());
  EXPECT_FALSE(w.hasTexture);
  EXPECT_TRUE(w.texture.isNull());
  EXPECT_FALSE(w.texturePixmap.isNull());
  w.setTexture(tex);
  w.clearTexture();
  EXPECT_FALSE(w.hasTexture);
  EXPECT_TRUE(w.texture.isNull());
  EXPECT_TRUE(w.texturePixmap.isNull());
}

TEST(CanvasSetters, MaskModeCursorDependsOnMouseInside) {
  RenderWidget w;
  w.setMaskMode(true);
  // While mouseInside is false the blank cursor is not applied, so the pointer stays visible off
  // the canvas.
  EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor) << "mouse not over the canvas";
  w.mouseInside = true;
  w.setMaskMode(true);
  EXPECT_EQ(w.cursor().shape(), Qt::BlankCursor);
  w.setMaskMode(false);
  EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
  EXPECT_FALSE(w.maskMode);
}

TEST(CanvasOverlay, LabelColours) {
  cv::Mat m(1, 7, CV_8UC1);
  const uchar labels[7] = {0, 1, 2, 3, 4, 5, 255};
  for (int i = 0; i < 7; ++i) m.at<uchar>(0, i) = labels[i];
  RenderWidget w;
  w.setMask(m);
  ASSERT_EQ(w.maskOverlay.format(), QImage::Format_ARGB32);
  // Labels 1 to 3 get colours with alpha 120; 0 and every other label tried, 4, 5 and 255
  // included, are fully transparent.
  const QRgb expected[7] = {qRgba(0, 0, 0, 0),     qRgba(0, 100, 255, 120), qRgba(0, 255, 0, 120),
                            qRgba(255, 0, 0, 120), qRgba(0, 0, 0, 0),       qRgba(0, 0, 0, 0),
                            qRgba(0, 0, 0, 0)};
  const auto* row = reinterpret_cast<const QRgb*>(w.maskOverlay.constScanLine(0));
  for (int i = 0; i < 7; ++i) EXPECT_EQ(row[i], expected[i]) << "label " << int(labels[i]);
}

TEST(CanvasOverlay, FollowsMaskSizeAndEdits) {
  RenderWidget w;
  w.setMask(cv::Mat(4, 4, CV_8UC1, cv::Scalar(1)));
  w.setMask(cv::Mat(3, 9, CV_8UC1, cv::Scalar(0)));
  EXPECT_EQ(w.maskOverlay.size(), QSize(9, 3));
  // The edit goes straight into the matrix, so the overlay is refreshed by an explicit
  // rebuildMaskOverlay call.
  w.mask.at<uchar>(2, 8) = 3;
  w.rebuildMaskOverlay();
  EXPECT_EQ(w.maskOverlay.pixel(8, 2), qRgba(255, 0, 0, 120));
  EXPECT_EQ(w.maskOverlay.pixel(0, 0), qRgba(0, 0, 0, 0)) << "reused image is fully rewritten";
}

// A tall mask's overlay is checked in stripes of rows: changes in several of them, made behind the
// canvas's back, must all be redrawn when the mask is handed over.
TEST(CanvasOverlay, HandedOverMaskRedrawsChangesInEveryStripe) {
  RenderWidget w;
  w.setMask(cv::Mat::zeros(1100, 40, CV_8UC1));
  w.mask.at<uchar>(3, 30) = 1;
  w.mask.at<uchar>(600, 2) = 2;
  w.mask.at<uchar>(1099, 39) = 3;
  // The clone has the current mask's size, and rows 3, 600 and 1099 spread the changes from the
  // first rows of the 1100-row mask to its last.
  w.setMask(w.mask.clone());
  RenderWidget rebuilt;
  // A fresh widget builds its overlay from nothing, which gives the reference to compare with.
  rebuilt.setMask(w.mask);
  EXPECT_TRUE(w.maskOverlay == rebuilt.maskOverlay);
}

TEST(CanvasBounds, StoneBounds) {
  struct Case {
    const char* what;
    std::vector<float> list;
    QRectF bounds;
  };
  const std::vector<Case> cases = {
      {"empty", {}, QRectF(0, 0, 0, 0)},
      {"only removed", stoneList({stone(-100, -100, 5), stone(-50, 3, 2)}), QRectF(0, 0, 0, 0)},
      {"one stone", stoneList({stone(100, 50, 5)}), QRectF(95, 45, 10, 10)},
      {"extremes from different stones",
       stoneList({stone(10, 100, 2), stone(50, 20, 4), stone(-100, -100, 9), stone(80, 60, 1)}),
       QRectF(QPointF(8, 16), QPointF(81, 102))},
  };
  // For the extremes case, left is 10-2 = 8, top 20-4 = 16, right 80+1 = 81 and bottom 100+2 =
  // 102, each from a different stone, while the removed stone with radius 9 is ignored.
  for (const Case& c : cases) {
    RenderWidget w;
    w.setStones(c.list);
    EXPECT_EQ(w.stoneBounds(), c.bounds) << c.what;
  }
}

// Counts the paint events a shown canvas receives, to see which setters ask for a repaint.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  // Returns false so the paint event still reaches the widget; the filter only counts.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

TEST(CanvasSetters, RepaintRequests) {
  struct Case {
    const char* what;
    std::function<void(RenderWidget&)> call;
    bool repaints;
  };
  const cv::Mat bgr(8, 8, CV_8UC3, cv::Scalar(1, 2, 3));
  const cv::Mat m(8, 8, CV_8UC1, cv::Scalar(0));
  // The source image, the mask value and empty matrices are expected to schedule no repaint, while
  // every other setter must.
  const std::vector<Case> cases = {
      {"background", [&](RenderWidget& w) { w.setBackgroundImage(bgr); }, true},
      {"empty background", [](RenderWidget& w) { w.setBackgroundImage(cv::Mat()); }, false},
      {"source", [&](RenderWidget& w) { w.setSourceImage(bgr); }, false},
      {"mask", [&](RenderWidget& w) { w.setMask(m); }, true},
      {"empty mask", [](RenderWidget& w) { w.setMask(cv::Mat()); }, false},
      {"stones", [](RenderWidget& w) { w.setStones(stone(1, 1, 1)); }, true},
      {"diameter", [](RenderWidget& w) { w.setStoneDiameter(4); }, true},
      {"ppm", [](RenderWidget& w) { w.setPixelsPerMm(4); }, true},
      {"mask mode", [](RenderWidget& w) { w.setMaskMode(true); }, true},
      {"mask value", [](RenderWidget& w) { w.setMaskValue(3); }, false},
      {"brush", [](RenderWidget& w) { w.setBrushSize(7); }, true},
      {"show background", [](RenderWidget& w) { w.setShowBackground(false); }, true},
      {"small colour", [](RenderWidget& w) { w.setSmallColor(Qt::green); }, true},
      {"large colour", [](RenderWidget& w) { w.setLargeColor(Qt::green); }, true},
      {"texture", [](RenderWidget& w) { w.setTexture(QImage()); }, true},
      {"clear texture", [](RenderWidget& w) { w.clearTexture(); }, true},
      {"clear stones", [](RenderWidget& w) { w.clearStones(); }, true},
  };
  for (const Case& c : cases) {
    RenderWidget w;
    w.resize(120, 90);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Paints from the first exposure are flushed before the filter goes in, so the count covers
    // only the call under test.
    QApplication::processEvents();
    PaintCounter counter;
    w.installEventFilter(&counter);
    c.call(w);
    // A repaint must be queued rather than done inside the setter, so no paint may arrive until
    // the events are processed.
    EXPECT_EQ(counter.paints, 0) << c.what << ": painted synchronously";
    QApplication::processEvents();
    EXPECT_EQ(counter.paints > 0, c.repaints) << c.what;
    w.removeEventFilter(&counter);
  }
}

TEST(CanvasEvents, LeaveAndAWheelWithoutDeltaAskForNoRepaint) {
  struct Case {
    const char* what;
    std::function<void(RenderWidget&)> send;
    bool repaints;
  };
  // In spray mode an Alt wheel with zero delta changes nothing and must not repaint, while a step
  // of 120 must.
  const std::vector<Case> cases = {
      {"leave",
       [](RenderWidget& w) {
         QEvent leave(QEvent::Leave);
         QApplication::sendEvent(&w, &leave);
       },
       false},
      {"spray wheel without delta",
       [](RenderWidget& w) {
         w.sprayMode = true;
         wheelAt(w, {50, 50}, {0, 0}, Qt::AltModifier);
       },
       false},
      {"spray wheel",
       [](RenderWidget& w) {
         w.sprayMode = true;
         wheelAt(w, {50, 50}, {0, 120}, Qt::AltModifier);
       },
       true},
  };
  for (const Case& c : cases) {
    RenderWidget w;
    w.resize(120, 90);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Set by hand so the canvas acts as if the pointer were over it; even then a leave event must
    // not repaint.
    w.mouseInside = true;
    QApplication::processEvents();
    PaintCounter counter;
    w.installEventFilter(&counter);
    c.send(w);
    QApplication::processEvents();
    EXPECT_EQ(counter.paints > 0, c.repaints) << c.what;
    w.removeEventFilter(&counter);
  }
}

}  // namespace
