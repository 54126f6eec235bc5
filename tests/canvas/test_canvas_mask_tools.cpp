/*
 * Checks the canvas's mask tools in mask mode: brush strokes, erasing, flood fill, the edge-aware
 * smart fill, keeping the overlay in step with the mask, and middle-button panning. Each test
 * drives a RenderWidget with mouse events from the canvas helpers, which map picture points
 * through the current view, then reads back mask labels, the overlay and the signal order in
 * SignalLog. The signals follow one rule: editStarted on every press, and maskEdited only once an
 * edit is committed, so on a stroke's release or when a fill is accepted. Both fills refuse any
 * region larger than 60 % of the mask, writing nothing.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "canvas_test_support.h"
#include "core/mask_value.h"

namespace {

class CanvasMaskTools : public ::testing::Test {
 protected:
  // The 100 x 100 mask sits in a 200 x 200 widget, so picture points go through the view mapping.
  // Painting with Freeze writes label 1, which is what the expectations below read back.
  void SetUp() override {
    w.resize(200, 200);
    w.setMask(cv::Mat::zeros(100, 100, CV_8UC1));
    w.setMaskMode(true);
    w.setMaskValue(static_cast<int>(MaskValue::Freeze));
    w.setBrushSize(10);
  }
  // Reads row y, column x of the mask, so callers pass x first, as for picture points.
  int label(int x, int y) const { return w.mask.at<uchar>(y, x); }
  RenderWidget w;
  // Built after w because members are initialised in declaration order, so the log connects to a
  // widget that already exists.
  SignalLog log{w};
};

// A brush of 10 stamps on the press itself. Row 40 is painted from column 25 to 35 and left clear
// at 24 and 36.
TEST_F(CanvasMaskTools, StrokeStampsOnPressAndReportsOnRelease) {
  pressAt(w, {30.7, 40.9}, Qt::LeftButton);
  EXPECT_TRUE(w.painting);
  EXPECT_EQ(log.names(), Names{"editStarted"});
  // circle of radius 5 around the truncated centre (30, 40)
  EXPECT_EQ(label(30, 40), 1);
  EXPECT_EQ(label(35, 40), 1);
  EXPECT_EQ(label(36, 40), 0);
  EXPECT_EQ(label(25, 40), 1);
  EXPECT_EQ(label(24, 40), 0);
  // Label 1 shows as this blue overlay colour right after the press, not only once the stroke
  // ends.
  EXPECT_EQ(w.maskOverlay.pixel(30, 40), qRgba(0, 100, 255, 120)) << "overlay rebuilt at the stamp";

  // The move paints the segment from (30, 40) to (60, 40), so column 50 in between gets the label.
  moveTo(w, {60, 40}, Qt::LeftButton);
  EXPECT_EQ(label(50, 40), 1);
  EXPECT_EQ(log.names(), Names{"editStarted"}) << "no signal while the stroke goes on";
  releaseAt(w, {60, 40}, Qt::LeftButton);
  EXPECT_FALSE(w.painting);
  EXPECT_EQ(log.names(), (Names{"editStarted", "maskEdited"}));
}

// The three presses in turn paint 2, erase with the right button and ctrl-flood with 2. The
// handler records 0, 2, 0, the label each press found before acting.
TEST_F(CanvasMaskTools, EditStartedSeesTheMaskBeforeThePressActs) {
  // The undo record is taken on editStarted, so it must still see the untouched mask.
  std::vector<int> seen;
  QObject::connect(&w, &RenderWidget::editStarted, [&] { seen.push_back(label(30, 40)); });
  cv::Mat m(100, 100, CV_8UC1, cv::Scalar(3));
  m(cv::Rect(20, 20, 40, 40)).setTo(0);  // an open box small enough for the flood fill
  w.setMask(m);
  w.setMaskValue(2);
  pressAt(w, {30, 40}, Qt::LeftButton);
  releaseAt(w, {30, 40}, Qt::LeftButton);
  EXPECT_EQ(label(30, 40), 2);
  pressAt(w, {30, 40}, Qt::RightButton);
  releaseAt(w, {30, 40}, Qt::RightButton);
  EXPECT_EQ(label(30, 40), 0);
  // Ctrl with the left button floods the open 1600-pixel box on the press alone. No release is
  // sent, yet the label is already 2.
  pressAt(w, {30, 40}, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(label(30, 40), 2);
  EXPECT_EQ(seen, (std::vector<int>{0, 2, 0}));
}

// Only the moves carry the modifiers, the press has none. Each case starts from a fresh zero mask,
// so one stroke leaves no trace in the next.
TEST_F(CanvasMaskTools, ModifiersKeepTheStrokeOnItsRowOrColumn) {
  struct Case {
    const char* what;
    Qt::KeyboardModifiers mods;
    QPoint painted, unpainted;
  };
  // stroke from (20, 30) towards (70, 80)
  const std::vector<Case> cases = {
      {"shift keeps the row", Qt::ShiftModifier, {70, 30}, {70, 80}},
      {"ctrl keeps the column", Qt::ControlModifier, {20, 80}, {70, 80}},
      {"shift wins over ctrl", Qt::ShiftModifier | Qt::ControlModifier, {70, 30}, {20, 80}},
      {"free stroke", Qt::NoModifier, {70, 80}, {70, 30}},
  };
  for (const Case& c : cases) {
    w.setMask(cv::Mat::zeros(100, 100, CV_8UC1));
    pressAt(w, {20, 30}, Qt::LeftButton);
    moveTo(w, {45, 55}, Qt::LeftButton, c.mods);
    moveTo(w, {70, 80}, Qt::LeftButton, c.mods);
    releaseAt(w, {70, 80}, Qt::LeftButton);
    EXPECT_EQ(label(c.painted.x(), c.painted.y()), 1) << c.what;
    EXPECT_EQ(label(c.unpainted.x(), c.unpainted.y()), 0) << c.what;
  }
}

// With any of these modifiers the right button erases to 0 along row 50, whatever mask value is
// set. Row 70 lies beyond the brush radius of 5 and keeps its 2.
TEST_F(CanvasMaskTools, ErasingStrokes) {
  struct Case {
    const char* what;
    Qt::KeyboardModifiers mods;
  };
  for (const Case& c : {Case{"right", Qt::NoModifier}, Case{"alt right", Qt::AltModifier},
                        Case{"ctrl right", Qt::ControlModifier}}) {
    w.setMask(cv::Mat(100, 100, CV_8UC1, cv::Scalar(2)));
    w.setMaskValue(3);
    log.clear();
    pressAt(w, {20, 50}, Qt::RightButton, c.mods);
    moveTo(w, {80, 50}, Qt::RightButton);
    releaseAt(w, {80, 50}, Qt::RightButton);
    EXPECT_EQ(label(20, 50), 0) << c.what;
    EXPECT_EQ(label(50, 50), 0) << c.what;
    EXPECT_EQ(label(50, 70), 2) << c.what;
    EXPECT_EQ(log.names(), (Names{"editStarted", "maskEdited"})) << c.what;
  }
}

// The stroke paints from 20 to 40 with label 1. Once the right button is also held, the segment
// from 40 to 80 writes 0 instead.
TEST_F(CanvasMaskTools, RightButtonJoiningALeftStrokeErasesTheFollowingSegments) {
  w.setMask(cv::Mat(100, 100, CV_8UC1, cv::Scalar(2)));
  pressAt(w, {20, 50}, Qt::LeftButton);
  moveTo(w, {40, 50}, Qt::LeftButton);
  moveTo(w, {80, 50}, Qt::LeftButton | Qt::RightButton);
  EXPECT_EQ(label(28, 50), 1) << "first segment painted";
  EXPECT_EQ(label(60, 50), 0) << "second segment erased";
  EXPECT_EQ(label(60, 70), 2);
}

// A middle-button release ends a left-button stroke. Later moves with the left button held paint
// nothing, since no new press came.
TEST_F(CanvasMaskTools, AnyReleaseEndsTheStroke) {
  pressAt(w, {20, 50}, Qt::LeftButton);
  releaseAt(w, {20, 50}, Qt::MiddleButton);
  EXPECT_FALSE(w.painting);
  EXPECT_EQ(log.names(), (Names{"editStarted", "maskEdited"}));
  moveTo(w, {80, 50}, Qt::LeftButton);
  EXPECT_EQ(label(60, 50), 0) << "moves after the end paint nothing";
}

// A widget with no mask goes through the same signal pair for a stroke, and its mask stays empty.
TEST_F(CanvasMaskTools, StrokeWithoutMaskDrawsNothingButStillReports) {
  RenderWidget blank;
  blank.resize(200, 200);
  blank.setMaskMode(true);
  SignalLog blankLog(blank);
  pressAt(blank, {20, 20}, Qt::LeftButton);
  moveTo(blank, {40, 40}, Qt::LeftButton);
  releaseAt(blank, {40, 40}, Qt::LeftButton);
  EXPECT_TRUE(blank.mask.empty());
  EXPECT_EQ(blankLog.names(), (Names{"editStarted", "maskEdited"}));
}

// Calls the stroke directly with a brush of 9 as the line's thickness. Around y ≈ 50, rows 46 and
// 54 are covered and rows 44 and 56 are not.
TEST_F(CanvasMaskTools, PaintMaskStrokeUsesBrushAsLineThickness) {
  w.setBrushSize(9);
  w.paintMaskStroke({10.9, 50.9}, {90.2, 50.2}, false);
  EXPECT_EQ(label(50, 50), 1);
  EXPECT_EQ(label(50, 54), 1);
  EXPECT_EQ(label(50, 46), 1);
  EXPECT_EQ(label(50, 56), 0);
  EXPECT_EQ(label(50, 44), 0);
}

// 60 % of 10,000 pixels is 6000. Rows 0 to 59 give exactly 6000 open pixels, and each extra one
// hangs below row 59 down column 0, so it joins the same region.
TEST_F(CanvasMaskTools, FloodFillLimitIsSixtyPercent) {
  struct Case {
    int openPixels;
    bool accepted;
  };
  for (const Case c : {Case{6000, true}, Case{6001, false}, Case{1, true}}) {
    // everything frozen except rows 0..59 and, beyond 6000, a tail down column 0
    cv::Mat m(100, 100, CV_8UC1, cv::Scalar(1));
    for (int i = 0; i < c.openPixels; ++i) {
      const int y = i < 6000 ? i / 100 : 60 + (i - 6000);
      const int x = i < 6000 ? i % 100 : 0;
      m.at<uchar>(y, x) = 0;
    }
    w.setMask(m);
    w.setMaskValue(2);
    log.clear();
    // A refused fill writes nothing and sends no maskEdited. It still leaves painting false.
    pressAt(w, {0, 0}, Qt::LeftButton, Qt::ControlModifier);
    releaseAt(w, {0, 0}, Qt::LeftButton);
    EXPECT_EQ(cv::countNonZero(w.mask == 2), c.accepted ? c.openPixels : 0) << c.openPixels;
    EXPECT_EQ(log.names(), c.accepted ? (Names{"editStarted", "maskEdited"}) : Names{"editStarted"})
        << c.openPixels;
    EXPECT_FALSE(w.painting);
  }
}

TEST_F(CanvasMaskTools, FloodFillSeedRoundsAndClamps) {
  struct Case {
    const char* what;
    QPointF at;
    bool fills;
  };
  const std::vector<Case> cases = {
      {"49.5 rounds away from zero to 50", {49.5, 50}, true},
      {"49.4 rounds to the wall at 49", {49.4, 50}, false},
      {"far right clamps to column 99", {250, 50}, true},
      {"far left clamps to column 0", {-30, 50}, true},
      {"far up clamps to row 0", {20, -40}, true},
  };
  // The wall splits 4900 open pixels on the left from 5000 on the right. Both are under 6000, so
  // only the seed's side decides whether anything fills.
  for (const Case& c : cases) {
    cv::Mat m = cv::Mat::zeros(100, 100, CV_8UC1);
    m.col(49).setTo(3);  // a wall between two regions, each below the limit
    w.setMask(m);
    w.setMaskValue(1);
    pressAt(w, c.at, Qt::LeftButton, Qt::ControlModifier);
    releaseAt(w, c.at, Qt::LeftButton);
    EXPECT_EQ(cv::countNonZero(w.mask == 1) > 0, c.fills) << c.what;
  }
}

// The seed (80, 10) has x > y, so it lies above the diagonal. The 4-connected fill covers the 100
// * 99 / 2 = 4950 pixels there and never reaches (10, 80) below it.
TEST_F(CanvasMaskTools, FloodFillDoesNotSlipThroughADiagonalWall) {
  // A one-pixel diagonal of labels closes the lower left only for a 4-connected fill.
  cv::Mat m = cv::Mat::zeros(100, 100, CV_8UC1);
  for (int i = 0; i < 100; ++i) m.at<uchar>(i, i) = 3;
  w.setMask(m);
  w.setMaskValue(1);
  pressAt(w, {80, 10}, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(cv::countNonZero(w.mask == 1), 100 * 99 / 2);
  EXPECT_EQ(label(10, 80), 0);
}

// A seed on a labelled pixel changes nothing. Only editStarted is emitted.
TEST_F(CanvasMaskTools, FloodFillOnALabelChangesNothing) {
  w.mask.at<uchar>(50, 50) = 3;
  const cv::Mat before = w.mask.clone();
  pressAt(w, {50, 50}, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(cv::countNonZero(w.mask != before), 0);
  EXPECT_EQ(log.names(), Names{"editStarted"});
}

// A gentle horizontal ramp with no Canny edges: the smart fill region from column 0 is decided by the
// grey tolerance alone. Columns 0..59 lie within 28 grey levels of column 0, column 60 does not.
cv::Mat rampPicture() {
  cv::Mat grey(100, 100, CV_8UC1);
  // Integer division places the break: column 59 gets 59 * 29 / 60 = 28 and column 60 gets 29.
  // Column 99 reaches 47.
  for (int x = 0; x < 100; ++x) grey.col(x).setTo(x * 29 / 60);
  cv::Mat bgr;
  cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
  return bgr;
}

// Hands a grey picture to the canvas as its source and returns the Canny edges that the smart fill sees.
cv::Mat showGreyPicture(RenderWidget& w, const cv::Mat& grey) {
  cv::Mat edges;
  // Canny with thresholds 40 and 120, aperture 3 and the L1 gradient (the false argument).
  cv::Canny(grey, edges, 40, 120, 3, false);
  cv::Mat bgr;
  cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
  w.setSourceImage(bgr);
  return edges;
}

TEST_F(CanvasMaskTools, SmartFillLimitIsSixtyPercent) {
  struct Case {
    const char* what;
    bool extraPixel;
    int painted;
  };
  // Columns 0 to 59 give 6000 pixels. Setting pixel (60, 0) to grey 28 brings one more within
  // tolerance, making 6001, so the fill is refused.
  for (const Case& c : {Case{"6000 pixels", false, 6000}, Case{"6001 pixels", true, 0}}) {
    cv::Mat pic = rampPicture();
    if (c.extraPixel) pic.at<cv::Vec3b>(0, 60) = cv::Vec3b(28, 28, 28);
    w.setSourceImage(pic);
    w.setMask(cv::Mat::zeros(100, 100, CV_8UC1));
    log.clear();
    // Alt with the left button runs the smart fill on the press alone, with label 1 from the
    // fixture's Freeze value.
    pressAt(w, {0, 50}, Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(cv::countNonZero(w.mask), c.painted) << c.what;
    EXPECT_EQ(log.names(), c.painted ? (Names{"editStarted", "maskEdited"}) : Names{"editStarted"}) << c.what;
  }
}

TEST_F(CanvasMaskTools, SmartFillStopsAtEdgesAndKeepsLabels) {
  // Two areas 25 grey levels apart, split along a diagonal: within the grey tolerance, yet Canny
  // marks the boundary, so only the edge keeps the fill out of the lower right.
  cv::Mat grey(100, 100, CV_8UC1);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) grey.at<uchar>(y, x) = x + y < 100 ? 100 : 125;
  const cv::Mat edges = showGreyPicture(w, grey);
  ASSERT_GT(cv::countNonZero(edges), 50) << "the diagonal must be an edge for this test";
  cv::Mat m = cv::Mat::zeros(100, 100, CV_8UC1);
  // This 5 x 5 square of label 3 lies inside the reachable area. Its 25 pixels must survive the
  // fill unchanged.
  m(cv::Rect(20, 20, 5, 5)).setTo(3);
  w.setMask(m);
  w.setMaskValue(2);

  pressAt(w, {10, 10}, Qt::LeftButton, Qt::AltModifier);
  EXPECT_EQ(log.names(), (Names{"editStarted", "maskEdited"}));
  EXPECT_EQ(label(10, 10), 2);
  EXPECT_EQ(label(40, 40), 2);
  EXPECT_EQ(label(90, 90), 0) << "crossed the edge";
  EXPECT_EQ(cv::countNonZero(w.mask == 3), 25) << "labels are never overwritten";
  cv::Mat paintedEdges = (w.mask == 2) & edges;
  EXPECT_EQ(cv::countNonZero(paintedEdges), 0) << "edge pixels are not filled";
}

// A step from 0 to 255 at column 50. The seed is the first Canny edge pixel found along row 50.
TEST_F(CanvasMaskTools, SmartFillSeedOnAnEdgeIsStillPainted) {
  cv::Mat grey(100, 100, CV_8UC1, cv::Scalar(0));
  grey(cv::Rect(50, 0, 50, 100)).setTo(255);
  const cv::Mat edges = showGreyPicture(w, grey);
  cv::Point onEdge(-1, -1);
  for (int x = 0; x < 100 && onEdge.x < 0; ++x)
    if (edges.at<uchar>(50, x)) onEdge = cv::Point(x, 50);
  ASSERT_GE(onEdge.x, 0);
  pressAt(w, QPointF(onEdge.x, onEdge.y), Qt::LeftButton, Qt::AltModifier);
  EXPECT_EQ(label(onEdge.x, onEdge.y), 1);
}

TEST_F(CanvasMaskTools, AltCtrlGivesTheSmartFill) {
  // A labelled wall at column 30 on the ramp, seed in column 0: the flood fill stops at the wall (columns
  // 0..29), the smart fill walks through it up to the grey tolerance (columns 0..59, the wall keeping its
  // label).
  struct Case {
    const char* what;
    Qt::KeyboardModifiers mods;
    int painted;
  };
  // Ctrl alone fills columns 0 to 29, which is 3000 pixels. The smart fill covers columns 0 to 59
  // except the labelled column 30, giving 6000 - 100 = 5900.
  for (const Case& c : {Case{"ctrl alone floods", Qt::ControlModifier, 3000},
                        Case{"alt with ctrl is the smart fill", Qt::AltModifier | Qt::ControlModifier, 5900},
                        Case{"alt with ctrl and shift too",
                             Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier, 5900}}) {
    w.setSourceImage(rampPicture());
    cv::Mat m = cv::Mat::zeros(100, 100, CV_8UC1);
    m.col(30).setTo(3);
    w.setMask(m);
    log.clear();
    pressAt(w, {0, 50}, Qt::LeftButton, c.mods);
    EXPECT_EQ(cv::countNonZero(w.mask == 1), c.painted) << c.what;
    EXPECT_FALSE(w.painting) << c.what;
    EXPECT_EQ(log.names(), (Names{"editStarted", "maskEdited"})) << c.what;
  }
}

TEST_F(CanvasMaskTools, SmartFillSeedRoundsHalvesAwayFromZero) {
  // Two bands 29 grey levels apart (beyond the tolerance, below Canny's upper threshold): which band is
  // filled tells the seed's column, or row in the turned picture.
  struct Case {
    const char* what;
    bool turned;
    QPointF at;
    QPoint painted, unpainted;
  };
  const std::vector<Case> cases = {
      {"x 39.5 rounds to 40", false, {39.5, 50}, {40, 50}, {39, 50}},
      {"x 39.4 rounds to 39", false, {39.4, 50}, {39, 50}, {40, 50}},
      {"y 39.5 rounds to 40", true, {50, 39.5}, {50, 40}, {50, 39}},
  };
  for (const Case& c : cases) {
    // The band of 129 covers columns 40 to 69, 29 levels above its surroundings. That is one more
    // than the tolerance of 28 seen in the ramp. Transposing turns the bands into rows, to test
    // rounding of y.
    cv::Mat grey(100, 100, CV_8UC1, cv::Scalar(100));
    grey.colRange(40, 70).setTo(129);
    if (c.turned) grey = grey.t();
    ASSERT_EQ(cv::countNonZero(showGreyPicture(w, grey)), 0) << "the bands differ by the tolerance alone";
    w.setMask(cv::Mat::zeros(100, 100, CV_8UC1));
    pressAt(w, c.at, Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(label(c.painted.x(), c.painted.y()), 1) << c.what;
    EXPECT_EQ(label(c.unpainted.x(), c.unpainted.y()), 0) << c.what;
  }
}

TEST_F(CanvasMaskTools, SmartFillNeedsAMaskOfThePictureSize) {
  // The mask is 120 columns wide while the picture is 100. The smart fill paints nothing either
  // way, but each press still sends editStarted.
  w.setSourceImage(rampPicture());
  w.setMask(cv::Mat::zeros(100, 120, CV_8UC1));
  pressAt(w, {110, 50}, Qt::LeftButton, Qt::AltModifier);  // seed outside the picture
  EXPECT_EQ(cv::countNonZero(w.mask), 0);
  pressAt(w, {5, 50}, Qt::LeftButton, Qt::AltModifier);  // inside, but the sizes differ
  EXPECT_EQ(cv::countNonZero(w.mask), 0);
  EXPECT_EQ(log.names(), (Names{"editStarted", "editStarted"}));
}

// The overlay that the edits leave, band by band, is the one a full rebuild makes of the same mask.
TEST_F(CanvasMaskTools, EveryEditLeavesTheOverlayOfAFullRebuild) {
  w.setSourceImage(rampPicture());
  // A fresh widget given the same mask builds its overlay in one go. The overlay that the edits
  // built in steps must equal it exactly.
  auto expectFullRebuild = [this](const std::string& what) {
    RenderWidget rebuilt;
    rebuilt.setMask(w.mask);
    EXPECT_TRUE(w.maskOverlay == rebuilt.maskOverlay) << what;
  };
  struct Stroke {
    const char* what;
    int brush;
    Qt::MouseButton button;
    Qt::KeyboardModifiers mods;
    std::vector<QPointF> points;
  };
  const std::vector<Stroke> strokes = {
      {"thin", 1, Qt::LeftButton, Qt::NoModifier, {{10, 10}, {90, 12}, {11, 95}}},
      {"wide, leaving the mask", 41, Qt::LeftButton, Qt::NoModifier, {{-30, 50}, {50, 130}, {130, 40}}},
      {"long and steep", 7, Qt::LeftButton, Qt::NoModifier, {{5, 0}, {8, 99}, {95, 1}}},
      {"erasing", 15, Qt::RightButton, Qt::NoModifier, {{50, 50}, {70, 20}, {20, 70}}},
      {"kept on its row", 9, Qt::LeftButton, Qt::ShiftModifier, {{30, 80}, {70, 10}, {99, 60}}},
      {"kept on its column", 9, Qt::LeftButton, Qt::ControlModifier, {{80, 30}, {10, 70}, {60, 99}}},
      {"brush of size 0", 0, Qt::LeftButton, Qt::NoModifier, {{40, 40}, {60, 60}}},
  };
  for (const Stroke& s : strokes) {
    w.setBrushSize(s.brush);
    // The label cycles between 1 and 3 with the brush size, so neighbouring strokes overwrite each
    // other with different colours.
    w.setMaskValue(s.brush % 3 + 1);
    // As in the stroke tests, the press carries no modifier and the moves carry the stroke's
    // modifiers.
    pressAt(w, s.points.front(), s.button);
    expectFullRebuild(std::string(s.what) + ", press");
    for (size_t i = 1; i < s.points.size(); ++i) {
      moveTo(w, s.points[i], s.button, s.mods);
      expectFullRebuild(std::string(s.what) + ", segment " + std::to_string(i));
    }
    releaseAt(w, s.points.back(), s.button);
  }
  const cv::Mat beforeFills = w.mask.clone();
  // Writing into w.mask directly leaves the overlay behind. Handing over a clone then makes
  // setMask rebuild it.
  w.mask(cv::Rect(0, 0, 100, 100)).setTo(0);
  w.mask(cv::Rect(60, 60, 40, 40)).setTo(3);
  w.setMask(w.mask.clone());
  expectFullRebuild("a mask handed over");
  pressAt(w, {5, 5}, Qt::LeftButton, Qt::AltModifier);
  expectFullRebuild("smart fill");
  // Everything becomes label 3 except a 25 x 25 hole at columns 70 to 94. The flood fill from (80,
  // 80) therefore covers 625 pixels.
  w.mask(cv::Rect(0, 0, 100, 100)).setTo(3);
  w.mask(cv::Rect(70, 70, 25, 25)).setTo(0);
  w.setMask(w.mask.clone());
  pressAt(w, {80, 80}, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(label(80, 80), 1);
  expectFullRebuild("flood fill");
  // Setting a saved mask back, as an undo would, must also give the full-rebuild overlay.
  w.setMask(beforeFills);
  expectFullRebuild("undo");
  w.setMask(cv::Mat(60, 130, CV_8UC1, cv::Scalar(2)));
  expectFullRebuild("a mask of another size");
}

TEST_F(CanvasMaskTools, MiddleButtonPansInMaskMode) {
  // The press and the move are sent in widget coordinates. A shift of (30, -10) on screen shows up
  // as a pan of the same amount.
  sendMouse(w, QEvent::MouseButtonPress, {100, 100}, Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier);
  EXPECT_TRUE(w.panning);
  EXPECT_EQ(w.cursor().shape(), Qt::ClosedHandCursor);
  sendMouse(w, QEvent::MouseMove, {130, 90}, Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
  EXPECT_FLOAT_EQ(w.panX, 30);
  EXPECT_FLOAT_EQ(w.panY, -10);
  // The closed hand shows only until the first move. After that, mask mode hides the cursor even
  // while panning.
  EXPECT_EQ(w.cursor().shape(), Qt::BlankCursor) << "mask mode hides the cursor after the first move";
  sendMouse(w, QEvent::MouseButtonRelease, {130, 90}, Qt::MiddleButton, Qt::NoButton, Qt::NoModifier);
  EXPECT_FALSE(w.panning);
  EXPECT_TRUE(log.entries.empty()) << "the middle button starts no edit";
  EXPECT_EQ(cv::countNonZero(w.mask), 0);
}

}  // namespace
