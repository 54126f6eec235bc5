/*
 * Checks that the canvas's cached painting, taken when render() leaves lastPaintCached true, shows
 * what paintPlain paints without caches. Plain colours must stay within a small per-channel bound,
 * and textured stones within their own sub-pixel drift. Each test builds the same design with
 * loadDesign, then changes the view, stones, mask or device pixel ratio, and compares a cached
 * frame against a plain one. Some tests also compare against freshCopy, a new canvas painted on
 * one worker thread, which must match exactly. Other tests record repaint regions while the mask
 * brush hovers, see which paint devices take the cached path, and test blendPremultiplied,
 * StoneSprites and LayerCache directly against QPainter's own output.
 */
#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QPainter>
#include <QPicture>
#include <QRadialGradient>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>

#include "canvas/layer_cache.h"
#include "canvas/paint_workers.h"
#include "canvas/stone_sprites.h"
#include "canvas_test_support.h"
#include "core/mask_value.h"

namespace {

// How far two frames are apart: the largest channel difference and how many pixels differ by more than 8.
struct Difference {
  int maxChannel = 0;
  qint64 over8 = 0;
  qint64 pixels = 0;
  // An empty comparison gives a share of 0 instead of dividing by zero.
  double shareOver8() const { return pixels ? double(over8) / double(pixels) : 0.0; }
};

Difference difference(const QImage& a, const QImage& b) {
  // A size mismatch is reported, and only the overlapping area is compared.
  EXPECT_EQ(a.size(), b.size());
  Difference d;
  // Both frames go to non-premultiplied ARGB32, so channels are compared as straight colours
  // whatever formats came in.
  const QImage ca = a.convertToFormat(QImage::Format_ARGB32);
  const QImage cb = b.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < std::min(ca.height(), cb.height()); ++y) {
    const auto* ra = reinterpret_cast<const QRgb*>(ca.constScanLine(y));
    const auto* rb = reinterpret_cast<const QRgb*>(cb.constScanLine(y));
    for (int x = 0; x < std::min(ca.width(), cb.width()); ++x) {
      // The largest of the four channel differences, alpha included, counts for the pixel.
      const int m =
          std::max({std::abs(qRed(ra[x]) - qRed(rb[x])), std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                    std::abs(qBlue(ra[x]) - qBlue(rb[x])), std::abs(qAlpha(ra[x]) - qAlpha(rb[x]))});
      d.maxChannel = std::max(d.maxChannel, m);
      if (m > 8) ++d.over8;
      ++d.pixels;
    }
  }
  return d;
}

// The bound for plain colours: every channel within 10 levels, at most 0.01 % of pixels off by more than 8.
void expectWithinPlainBound(const Difference& d, const std::string& what) {
  EXPECT_LE(d.maxChannel, 10) << what;
  // For the 340 × 260 design widget, 1e-4 of its 88,400 pixels allows at most 8 pixels off by more
  // than 8.
  EXPECT_LE(d.shareOver8(), 1e-4) << what << ": " << d.over8 << " pixels off by more than 8";
}

QImage blankFrame(QSize size, qreal dpr) {
  // The image holds size × dpr device pixels, and setting the ratio lets painting use widget
  // coordinates. The black fill makes an unpainted pixel show as a difference.
  QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::black);
  return image;
}

QImage plainFrame(const RenderWidget& w, qreal dpr = 1) {
  QImage image = blankFrame(w.size(), dpr);
  QPainter painter(&image);
  w.paintPlain(painter);
  return image;
}

QImage cachedFrame(RenderWidget& w, qreal dpr = 1) {
  QImage image = blankFrame(w.size(), dpr);
  w.render(&image);
  // A frame painted the plain way would only be compared with itself, so each cached frame must
  // really have taken the cached path.
  EXPECT_TRUE(w.lastPaintCached()) << "the widget painted without its caches";
  return image;
}

QImage makeTexture(QColor inner) {
  QImage tex(128, 128, QImage::Format_ARGB32_Premultiplied);
  // Corners outside the disc stay transparent, so a textured stone is round.
  tex.fill(Qt::transparent);
  QPainter p(&tex);
  p.setRenderHint(QPainter::Antialiasing);
  // Centre (48, 48) with radius 64 puts the inner colour up and left of the middle, so the texture
  // is not symmetric.
  QRadialGradient g(QPointF(48, 48), 64);
  g.setColorAt(0, inner);
  g.setColorAt(1, QColor(40, 90, 200));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(QRectF(0, 0, 128, 128));
  return tex;
}

cv::Mat makePicture(int w, int h, int seed) {
  cv::Mat picture(h, w, CV_8UC3);
  // Red rises with x, green with y shifted by seed, and blue mixes x, y and seed by xor.
  // Neighbouring pixels therefore differ, and two seeds give different pictures.
  for (int y = 0; y < h; ++y) {
    auto* row = picture.ptr<cv::Vec3b>(y);
    for (int x = 0; x < w; ++x)
      row[x] = cv::Vec3b(x * 255 / w, (y * 255 / h + seed) & 255, (x ^ y ^ seed) & 255);
  }
  return picture;
}

cv::Mat makeMask(int w, int h, int shift) {
  // Three label blocks, each a third of the picture: label 1 at the top left moved right by shift,
  // label 2 in the middle, and label 3 at the bottom right moved left by shift. For 900 × 640 and
  // shift 40, the third block starts at x 600 - 40 = 560.
  cv::Mat mask = cv::Mat::zeros(h, w, CV_8UC1);
  mask(cv::Rect(shift, 0, w / 3, h / 3)).setTo(1);
  mask(cv::Rect(w / 3, h / 3, w / 3, h / 3)).setTo(2);
  mask(cv::Rect(2 * w / 3 - shift, 2 * h / 3, w / 3, h / 3)).setTo(3);
  return mask;
}

// A jittered grid at fractional positions over the picture, one stone in eight large, the large ones
// overlapping their neighbours on both sides so that the list order shows.
std::vector<float> makeStones(int w, int h, float pitch) {
  // The fixed seed gives the same stones on every call, so two canvases built by loadDesign show
  // the same design.
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> jitter(-0.3f * pitch, 0.3f * pitch);
  std::vector<float> stones;
  int i = 0;
  for (float y = pitch * 0.5f; y < h; y += pitch) {
    for (float x = pitch * 0.5f; x < w; x += pitch, ++i) {
      // i counts stones row by row, so every eighth stone gets radius 0.75 × pitch, reaching over
      // its neighbours of radius 0.4 × pitch. Each stone takes four floats, the third being 1.15
      // times the radius. Pitch 11 gives 82 × 58 = 4,756 stones.
      const float r = i % 8 == 0 ? 0.75f * pitch : 0.4f * pitch;
      stones.insert(stones.end(), {x + jitter(rng), y + jitter(rng), 1.15f * r, r});
    }
  }
  return stones;
}

constexpr int kPictureW = 900;
constexpr int kPictureH = 640;

// The benchmark's kind of design, smaller: picture, three mask labels, about 5,000 stones, shown fitted.
void loadDesign(RenderWidget& w) {
  w.resize(340, 260);
  w.setBackgroundImage(makePicture(kPictureW, kPictureH, 0));
  w.setMask(makeMask(kPictureW, kPictureH, 0));
  w.setStoneDiameter(10.0f);
  w.setStones(makeStones(kPictureW, kPictureH, 11.0f));
  // Fits the whole picture inside the widget less the 20-pixel margin: min(320 / 900, 240 / 640) ≈
  // 0.356 at this size.
  w.zoom = std::min(float(w.width() - 20) / kPictureW, float(w.height() - 20) / kPictureH);
}

class CanvasPaintCache : public ::testing::Test {
 protected:
  void SetUp() override { loadDesign(w); }
  void expectMatchesPlain(const std::string& what, qreal dpr = 1) {
    expectWithinPlainBound(difference(cachedFrame(w, dpr), plainFrame(w, dpr)), what);
  }
  RenderWidget w;
};

struct Situation {
  const char* what;
  std::function<void(RenderWidget&)> apply;
  qreal dpr = 1;
};

void addOverlappingPair(RenderWidget& w, QPointF at, bool largeFirst) {
  // Appends two overlapping stones to the current list; their order in the list decides which one
  // lies on top.
  std::vector<float> s = w.stones;
  const std::vector<float> large = stone(at.x(), at.y(), 9.3f);
  const std::vector<float> small = stone(at.x() + 4.2f, at.y() + 1.7f, 4.1f);
  // A vector of pointers picks the order without copying either stone.
  for (const auto* part : largeFirst ? std::vector{&large, &small} : std::vector{&small, &large})
    s.insert(s.end(), part->begin(), part->end());
  w.setStones(s);
}

TEST_F(CanvasPaintCache, PlainColoursMatchThePlainPaintingInEverySituation) {
  const std::vector<Situation> situations = {
      {"fitted", [](RenderWidget&) {}},
      {"one to one", [](RenderWidget& c) { c.zoom = 1.0f; }},
      {"zoomed in, discs too large for sprites among sprites",
       [](RenderWidget& c) {
         c.zoom = 2.5f;
         c.panX = -400.3f;
         c.panY = -300.6f;
       }},
      {"zoomed in far",
       [](RenderWidget& c) {
         c.zoom = 9.0f;
         c.panX = -2000.25f;
       }},
      {"panned by whole pixels",
       [](RenderWidget& c) {
         c.panX = 13.0f;
         c.panY = -9.0f;
       }},
      {"panned by fractions of a pixel",
       [](RenderWidget& c) {
         c.panX = 13.37f;
         c.panY = -9.61f;
       }},
      {"device pixel ratio 2", [](RenderWidget&) {}, 2},
      {"device pixel ratio 2, one to one, panned",
       [](RenderWidget& c) {
         c.zoom = 1.0f;
         c.panX = -5.5f;
       },
       2},
      {"selected stones", [](RenderWidget& c) { c.selectedStones = {0, 3, 17, 18, 19, 400, 2000}; }},
      {"large and small overlapping in list order",
       [](RenderWidget& c) {
         addOverlappingPair(c, {100.4f, 80.7f}, true);
         addOverlappingPair(c, {300.9f, 200.2f}, false);
         c.zoom = 1.7f;
       }},
      {"stones far outside and one reaching in from far away",
       [](RenderWidget& c) {
         std::vector<float> s = c.stones;
         for (const auto& far : {stone(1e7f, 50, 5), stone(50, -1e7f, 5), stone(-2000, 300, 2100)})
           s.insert(s.end(), far.begin(), far.end());
         c.setStones(s);
       }},
      {"a different radius for every stone, more looks than sprites are kept for",
       [](RenderWidget& c) {
         std::vector<float> s = c.stones;
         // Every fourth float from index 3 is a radius, here 12 plus a thousandth per index, so no
         // two stones share one.
         for (size_t i = 3; i < s.size(); i += 4) s[i] = 12.0f + 0.001f * float(i);
         c.setStones(s);
         c.zoom = 1.1f;
       }},
      {"without mask overlay", [](RenderWidget& c) { c.maskOverlay = QImage(); }},
      {"background hidden", [](RenderWidget& c) { c.setShowBackground(false); }},
      {"no picture", [](RenderWidget& c) { c.backgroundImage = QImage(); }},
      {"translucent colours",
       [](RenderWidget& c) {
         c.setSmallColor(QColor(250, 20, 120, 140));
         c.setLargeColor(QColor(20, 240, 90, 200));
       }},
      {"zoomed far out, a diameter that makes every stone small",
       [](RenderWidget& c) {
         // Diameter 1000 puts the size split at 500.1, above every stone's radius.
         c.setStoneDiameter(1000.0f);
         c.zoom = 0.05f;
       }},
  };
  for (const Situation& s : situations) {
    // Each situation gets a new canvas, so no cache from an earlier situation is reused; those
    // given a third value paint at that device pixel ratio.
    RenderWidget c;
    loadDesign(c);
    s.apply(c);
    expectWithinPlainBound(difference(cachedFrame(c, s.dpr), plainFrame(c, s.dpr)), s.what);
  }
}

// Textured stones are minified 128-pixel pictures, which no cache can draw at every sub-pixel position;
// the sprites may differ from the plain painting no more than that painting differs from itself when
// every stone moves by 1/64 pixel.
void expectWithinOwnMove(RenderWidget& w, const std::string& what, qreal dpr = 1) {
  const QImage plain = plainFrame(w, dpr);
  const std::vector<float> kept = w.stones;
  for (size_t i = 0; i + 1 < w.stones.size(); i += 4) {
    // Shifts each centre by 1/64 of a device pixel, dividing by zoom and device pixel ratio to get
    // picture units. The plain frame at the shifted places measures how much that movement alone
    // changes.
    w.stones[i] += 1.0f / 64 / w.zoom / dpr;
    w.stones[i + 1] += 1.0f / 64 / w.zoom / dpr;
  }
  const Difference own = difference(plainFrame(w, dpr), plain);
  // The stones are restored before the cached frame, which is compared with the unshifted plain
  // frame.
  w.stones = kept;
  const Difference d = difference(cachedFrame(w, dpr), plain);
  // The cached frame may be off by no more than the move was, both in its largest channel and in
  // its count of pixels over 8.
  EXPECT_LE(d.maxChannel, own.maxChannel) << what;
  EXPECT_LE(d.over8, own.over8) << what;
}

TEST_F(CanvasPaintCache, TexturedStonesDifferNoMoreThanTheirOwnMoveBy1Over64Pixel) {
  w.setTexture(makeTexture(QColor(255, 255, 255)));
  w.selectedStones = {5, 6, 7};
  const float fitted = w.zoom;
  for (const float zoom : {fitted, 1.0f, 2.0f}) {
    w.zoom = zoom;
    expectWithinOwnMove(w, "zoom " + std::to_string(zoom));
  }
  w.zoom = fitted;
  expectWithinOwnMove(w, "ratio 2", 2);
}

// A canvas showing what c shows, with nothing cached.
std::unique_ptr<RenderWidget> freshCopy(const RenderWidget& c) {
  // The mask and the overlay are deep copies, and only the fields listed here are carried over to
  // the new canvas.
  auto fresh = std::make_unique<RenderWidget>();
  fresh->resize(c.size());
  fresh->backgroundImage = c.backgroundImage;
  fresh->mask = c.mask.clone();
  fresh->maskOverlay = c.maskOverlay.copy();
  fresh->stones = c.stones;
  fresh->selectedStones = c.selectedStones;
  fresh->zoom = c.zoom;
  fresh->panX = c.panX;
  fresh->panY = c.panY;
  fresh->maskMode = c.maskMode;
  fresh->mouseInside = c.mouseInside;
  fresh->brushSize = c.brushSize;
  fresh->stoneDiameterPx = c.stoneDiameterPx;
  fresh->showBackground = c.showBackground;
  fresh->pixelsPerMm = c.pixelsPerMm;
  fresh->rulerOriginX = c.rulerOriginX;
  fresh->rulerOriginY = c.rulerOriginY;
  fresh->smallColor = c.smallColor;
  fresh->largeColor = c.largeColor;
  return fresh;
}

// After any sequence of edits and views, a frame is that of the plain painting within the bound, and
// exactly that of a new canvas showing the same, painted on one thread: no pixel is left from an earlier
// state, and the workers' parts add up to the whole.
void expectFreshFrame(RenderWidget& c, const std::string& what, qreal dpr = 1) {
  const QImage frame = cachedFrame(c, dpr);
  expectWithinPlainBound(difference(frame, plainFrame(c, dpr)), what);
  const std::unique_ptr<RenderWidget> fresh = freshCopy(c);
  // The thread count drops to 1 for the fresh frame and is put back afterwards, so the cached
  // frame painted by the workers meets a one-thread painting.
  const int threads = paint_workers::threads();
  paint_workers::setThreads(1);
  const QImage freshFrame = cachedFrame(*fresh, dpr);
  paint_workers::setThreads(threads);
  const Difference d = difference(frame, freshFrame);
  // Any nonzero channel difference fails: the frame must equal the fresh canvas exactly.
  EXPECT_EQ(d.maxChannel, 0) << what << ": " << d.over8 << " pixels off by more than 8 from a fresh canvas";
}

TEST_F(CanvasPaintCache, StrokesFillsAndUndoMatchAFreshCanvasFrameByFrame) {
  struct View {
    const char* what;
    float zoom, panX, panY;
    qreal dpr;
  };
  // Zoomed in far, the view shows the bottom edge of the flood fill below.
  for (const View& v :
       {View{"fitted", w.zoom, 0.0f, 0.0f, 1}, View{"zoomed in, ratio 2", 2.3f, -420.3f, -400.7f, 2},
        View{"zoomed in far", 7.4f, -876.0f, -2965.6f, 1}}) {
    // Each view starts from a new canvas, and a fresh-frame check follows every edit.
    RenderWidget c;
    loadDesign(c);
    c.setSourceImage(makePicture(kPictureW, kPictureH, 0));
    c.zoom = v.zoom;
    c.panX = v.panX;
    c.panY = v.panY;
    c.setMaskMode(true);
    // Left-button strokes paint the Freeze label with a 14-pixel brush.
    c.setMaskValue(static_cast<int>(MaskValue::Freeze));
    c.setBrushSize(14);
    const std::string view = std::string(v.what) + ", ";
    expectFreshFrame(c, view + "before", v.dpr);

    // A stroke of many segments, long and short, some of them leaving the picture.
    pressAt(c, {180, 120}, Qt::LeftButton);
    expectFreshFrame(c, view + "stroke start", v.dpr);
    for (int i = 1; i <= 20; ++i) {
      // Targets jump by multiples of 137 and 61, taken modulo 820 and 560. Every fifth target
      // moves 300 left and every seventh 200 further down, which sends some segments outside the
      // picture.
      const QPointF to(180 + (i * 137) % 820 - (i % 5 == 0 ? 300 : 0),
                       120 + (i * 61) % 560 + (i % 7 == 0 ? 200 : 0));
      moveTo(c, to, Qt::LeftButton);
      expectFreshFrame(c, view + "segment " + std::to_string(i), v.dpr);
    }
    releaseAt(c, {400, 300}, Qt::LeftButton);
    // Kept so that the erasing stroke below can be undone by handing this mask back.
    const cv::Mat beforeErase = c.mask.clone();

    c.setBrushSize(31);
    // The right button draws the erasing stroke, with a larger brush of 31.
    pressAt(c, {200, 200}, Qt::RightButton);
    for (const QPointF to : {QPointF(260, 230), QPointF(330, 200), QPointF(331, 420)}) {
      moveTo(c, to, Qt::RightButton);
      expectFreshFrame(c, view + "erasing segment", v.dpr);
    }
    releaseAt(c, {331, 420}, Qt::RightButton);

    // Undo: the main window hands back the mask from before the erasing stroke.
    c.setMask(beforeErase);
    expectFreshFrame(c, view + "undo of a stroke", v.dpr);

    // A closed box, then a flood fill inside it and a smart fill elsewhere.
    cv::Mat boxed = c.mask.clone();
    // A 3-pixel ring of label 3 is drawn around the picture rectangle (60, 300, 160, 120), and its
    // inside from (63, 303), 154 × 114, is cleared to 0. A flood fill started inside therefore
    // stays inside the ring.
    cv::rectangle(boxed, cv::Rect(60, 300, 160, 120), cv::Scalar(3), 3);
    boxed(cv::Rect(63, 303, 154, 114)).setTo(0);
    c.setMask(boxed);
    expectFreshFrame(c, view + "another mask", v.dpr);
    // Control with a click inside the ring must flood-fill it with Freeze; the check reads row
    // 360, column 140 of the mask.
    clickAt(c, {140, 360}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(c.mask.at<uchar>(360, 140), static_cast<int>(MaskValue::Freeze)) << view << "flood fill";
    expectFreshFrame(c, view + "flood fill", v.dpr);
    const cv::Mat beforeSmartFill = c.mask.clone();
    // Alt with a click elsewhere must change at least one mask pixel.
    clickAt(c, {700, 250}, Qt::LeftButton, Qt::AltModifier);
    EXPECT_GT(cv::countNonZero(c.mask != beforeSmartFill), 0) << view << "smart fill";
    expectFreshFrame(c, view + "smart fill", v.dpr);
  }
}

// Wheel steps about the cursor, in and out around the fitted view and back to levels seen before.
TEST_F(CanvasPaintCache, ZoomStepsMatchAFreshCanvasFrameByFrame) {
  expectFreshFrame(w, "fitted");
  const QPointF cursors[] = {{150, 120}, {60, 200}, {300, 40}, {170, 130}};
  // The ten deltas sum to zero: two steps in, four out, three in, one out. Each pass therefore
  // passes back through zoom levels seen before, about four cursor points taken in turn.
  const int deltas[] = {120, 120, -120, -120, -120, -120, 120, 120, 120, -120};
  // The second pass repeats the steps at device pixel ratio 2, starting from the view the first
  // pass left.
  for (int dpr = 1; dpr <= 2; ++dpr) {
    for (int i = 0; i < 10; ++i) {
      wheelAt(w, cursors[i % 4], QPoint(0, deltas[i]));
      expectFreshFrame(w, "ratio " + std::to_string(dpr) + ", step " + std::to_string(i), dpr);
    }
  }
}

// Records the region of every paint event of a widget.
struct PaintRegions : QObject {
  std::vector<QRegion> regions;
  bool eventFilter(QObject*, QEvent* event) override {
    // Returning false lets each paint event go on to the widget.
    if (event->type() == QEvent::Paint) regions.push_back(static_cast<QPaintEvent*>(event)->region());
    return false;
  }
};

// Hovering with the mask brush repaints the outline's old and new places only, and the window then
// shows what a whole repaint shows.
TEST_F(CanvasPaintCache, HoveringWithTheMaskBrushRepaintsOnlyItsOutline) {
  w.zoom = 1.0f;
  w.setMaskMode(true);
  w.setBrushSize(20);
  // The widget is shown so that mouse moves lead to real paint events.
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  PaintRegions paints;
  w.installEventFilter(&paints);
  // The outline of a 20-pixel brush at zoom 1, its two-pixel pen and antialiased edge included.
  auto outline = [](QPoint at) { return QRect(at - QPoint(14, 14), QSize(29, 29)); };
  QPoint last;
  for (const QPoint at : {QPoint(100, 100), QPoint(131, 112), QPoint(134, 111), QPoint(250, 60)}) {
    QCursor::setPos(w.mapToGlobal(at));
    QTest::qWait(1);  // whatever the platform sends for the new cursor position
    // Regions are cleared after the wait, so only paints that follow this move are counted.
    paints.regions.clear();
    sendMouse(w, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // Gives the event loop time to deliver the repaint.
    QTest::qWait(20);
    ASSERT_FALSE(paints.regions.empty()) << at.x();
    // Every painted region must fit within the outline's new place, and from the second position
    // on also its last place.
    QRegion allowed = outline(at);
    if (!last.isNull()) allowed += outline(last);
    for (const QRegion& painted : paints.regions) {
      EXPECT_TRUE(painted.subtracted(allowed).isEmpty())
          << "repainted " << painted.boundingRect().x() << ", " << painted.boundingRect().y() << " "
          << painted.boundingRect().width() << " x " << painted.boundingRect().height();
    }
    last = at;
  }
  // Grabs what the window really shows, brush outline included, since mouseInside is still set.
  const QImage shown = w.screen()->grabWindow(w.winId()).toImage();
  ASSERT_EQ(shown.size(), w.size());
  expectWithinPlainBound(difference(shown, plainFrame(w)), "window after hovering");
  // With mouseInside cleared the plain frame lacks the outline, so a large difference proves the
  // outline was on the window.
  w.mouseInside = false;
  EXPECT_GT(difference(shown, plainFrame(w)).maxChannel, 100) << "the brush outline is on the window";
}

// Each thing the caches depend on, changed after a cached frame: the next frame shows the change.
TEST_F(CanvasPaintCache, NoStaleFrameAfterAnyChange) {
  struct Step {
    const char* what;
    std::function<void(RenderWidget&)> change;
    qreal dpr = 1;
  };
  // The steps act on the fixture's one widget in turn, each on top of the last, with a frame
  // checked after each. Steps given a third value paint at that device pixel ratio, and "stone
  // dragged in place" edits the list directly, without setStones.
  const std::vector<Step> steps = {
      {"first frame", [](RenderWidget&) {}},
      {"another picture",
       [](RenderWidget& c) { c.setBackgroundImage(makePicture(kPictureW, kPictureH, 90)); }},
      {"picture changed in place", [](RenderWidget& c) { c.backgroundImage.fill(QColor(200, 10, 10)); }},
      {"background hidden", [](RenderWidget& c) { c.setShowBackground(false); }},
      {"background shown", [](RenderWidget& c) { c.setShowBackground(true); }},
      {"another mask", [](RenderWidget& c) { c.setMask(makeMask(kPictureW, kPictureH, 40)); }},
      {"mask stroke",
       [](RenderWidget& c) {
         c.paintMaskStroke({100, 100}, {400, 300}, false);
       }},
      {"overlay rebuilt from an edited mask",
       [](RenderWidget& c) {
         c.mask(cv::Rect(500, 0, 200, 200)).setTo(3);
         c.rebuildMaskOverlay();
       }},
      {"stroke, then the overlay rebuilt from a mask edited in place, before any repaint",
       [](RenderWidget& c) {
         c.paintMaskStroke({100, 500}, {160, 520}, false);
         c.mask(cv::Rect(600, 20, 100, 80)).setTo(2);
         c.rebuildMaskOverlay();
       }},
      {"overlay painted over in place, then a stroke",
       [](RenderWidget& c) {
         QPainter(&c.maskOverlay).fillRect(QRect(700, 400, 120, 90), QColor(200, 0, 200, 150));
         c.paintMaskStroke({300, 50}, {350, 60}, true);
       }},
      {"small colour", [](RenderWidget& c) { c.setSmallColor(QColor(255, 255, 0)); }},
      {"large colour", [](RenderWidget& c) { c.setLargeColor(QColor(120, 0, 255, 180)); }},
      {"stone diameter makes every stone large", [](RenderWidget& c) { c.setStoneDiameter(2.0f); }},
      {"stones moved",
       [](RenderWidget& c) {
         std::vector<float> s = c.stones;
         for (size_t i = 0; i < s.size(); i += 4) s[i] += 3.3f;
         c.setStones(s);
       }},
      {"stone dragged in place", [](RenderWidget& c) { c.stones[4 * 10] += 40.0f; }},
      {"selection",
       [](RenderWidget& c) {
         c.selectedStones = {1, 2, 10};
       }},
      {"texture", [](RenderWidget& c) { c.setTexture(makeTexture(QColor(255, 255, 255))); }},
      {"another texture", [](RenderWidget& c) { c.setTexture(makeTexture(QColor(255, 0, 0))); }},
      {"texture cleared", [](RenderWidget& c) { c.clearTexture(); }},
      {"zoom", [](RenderWidget& c) { c.zoom *= 1.5f; }},
      {"wheel", [](RenderWidget& c) { wheelAt(c, QPointF(150, 120), QPoint(0, 120)); }},
      {"middle-button pan by whole pixels",
       [](RenderWidget& c) {
         sendMouse(c, QEvent::MouseButtonPress, {100, 100}, Qt::MiddleButton, Qt::MiddleButton,
                   Qt::NoModifier);
         sendMouse(c, QEvent::MouseMove, {93, 104}, Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
         sendMouse(c, QEvent::MouseButtonRelease, {93, 104}, Qt::MiddleButton, Qt::NoButton, Qt::NoModifier);
       }},
      {"pan right and up by whole pixels",
       [](RenderWidget& c) {
         c.panX += 11.0f;
         c.panY -= 6.0f;
       }},
      {"pan by one pixel", [](RenderWidget& c) { c.panX -= 1.0f; }},
      {"pan by a fraction", [](RenderWidget& c) { c.panY += 0.4f; }},
      {"pan further than the widget", [](RenderWidget& c) { c.panX += 2000.0f; }},
      {"pan back", [](RenderWidget& c) { c.panX -= 2000.0f; }},
      {"device pixel ratio 2", [](RenderWidget&) {}, 2},
      {"pan at ratio 2", [](RenderWidget& c) { c.panX += 3.0f; }, 2},
      {"back to ratio 1", [](RenderWidget&) {}},
      {"resize", [](RenderWidget& c) { c.resize(300, 280); }},
      {"overlay removed", [](RenderWidget& c) { c.maskOverlay = QImage(); }},
      {"stones cleared", [](RenderWidget& c) { c.clearStones(); }},
  };
  for (const Step& s : steps) {
    s.change(w);
    // From the texture steps until the texture is cleared, frames are held to the own-move bound
    // instead of the plain one.
    if (w.hasTexture) {
      expectWithinOwnMove(w, s.what, s.dpr);
    } else {
      expectMatchesPlain(s.what, s.dpr);
    }
  }
}

TEST_F(CanvasPaintCache, OtherPaintDevicesGetTheSamePicture) {
  const QImage plain = plainFrame(w);

  // A larger image, the canvas drawn at an offset: the widget's own pixels, in the right place.
  QImage large = blankFrame(w.size() + QSize(30, 20), 1);
  // Rendering at offset (17, 9) must put the canvas's pixels at that offset, so only that
  // rectangle is compared.
  w.render(&large, QPoint(17, 9));
  EXPECT_TRUE(w.lastPaintCached());
  expectWithinPlainBound(difference(large.copy(QRect(QPoint(17, 9), w.size())), plain), "offset image");

  // The canvas inside a window, painted together with it.
  QWidget window;
  window.resize(w.width() + 40, w.height() + 30);
  RenderWidget* child = new RenderWidget(&window);
  child->setGeometry(QRect(QPoint(23, 11), w.size()));
  // The child gets the same picture, overlay, stones and zoom, so its frame should match the plain
  // frame of w.
  child->backgroundImage = w.backgroundImage;
  child->maskOverlay = w.maskOverlay;
  child->setStones(w.stones);
  child->zoom = w.zoom;
  // grab paints the hidden window and its child together into a pixmap.
  const QImage windowFrame = window.grab().toImage();
  EXPECT_TRUE(child->lastPaintCached());
  expectWithinPlainBound(difference(windowFrame.copy(child->geometry()), plain), "inside a window");

  // Shown, the canvas paints into the window's backing store the cached way too.
  QPicture before;
  // Before the window is shown, rendering into a QPicture leaves lastPaintCached false, so the
  // on-screen check below starts from false.
  child->render(&before);
  ASSERT_FALSE(child->lastPaintCached());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // repaint paints at once, so lastPaintCached reflects the on-screen paint.
  child->repaint();
  EXPECT_TRUE(child->lastPaintCached()) << "on screen";

  // A picture recording: the painter calls themselves, the same as the plain painting's.
  QPicture recorded;
  // A QPicture stores painter calls rather than pixels, so the canvas paints it the plain way, and
  // replaying both recordings must give identical pixels.
  w.render(&recorded);
  EXPECT_FALSE(w.lastPaintCached());
  QPicture recordedPlain;
  {
    QPainter p(&recordedPlain);
    w.paintPlain(p);
  }
  QImage replayed = blankFrame(w.size(), 1);
  QImage replayedPlain = blankFrame(w.size(), 1);
  QPainter(&replayed).drawPicture(0, 0, recorded);
  QPainter(&replayedPlain).drawPicture(0, 0, recordedPlain);
  EXPECT_EQ(difference(replayed, replayedPlain).maxChannel, 0) << "picture";

  // A scaled painter, other pixels and a fractional device pixel ratio: the plain way.
  QImage half = blankFrame(w.size() / 2, 1);
  {
    QPainter p(&half);
    // Halving through the painter's transform, not through the device, must make the canvas fall
    // back to plain painting.
    p.scale(0.5, 0.5);
    w.render(&p);
  }
  EXPECT_FALSE(w.lastPaintCached());
  QImage packed(w.size(), QImage::Format_RGB888);
  w.render(&packed);
  EXPECT_FALSE(w.lastPaintCached()) << "24-bit pixels round differently";
  // Ratio 1.5 is not whole, so the plain path is used, and the frame must still stay within the
  // bound.
  QImage fractional = blankFrame(w.size(), 1.5);
  w.render(&fractional);
  EXPECT_FALSE(w.lastPaintCached());
  expectWithinPlainBound(difference(fractional, plainFrame(w, 1.5)), "ratio 1.5");
}

// The blend must round as the raster engine does, or sprites drift from the painter's own pixels.
TEST(CanvasSpriteBlend, RoundsLikeThePainter) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> level(0, 255);
  for (int i = 0; i < 2000; ++i) {
    QImage direct(1, 1, QImage::Format_ARGB32_Premultiplied);
    // qPremultiply turns a random straight colour into a valid premultiplied one, whose channels
    // never exceed its alpha.
    const QRgb below = qPremultiply(qRgba(level(rng), level(rng), level(rng), level(rng)));
    direct.setPixel(0, 0, below);
    const QColor colour(level(rng), level(rng), level(rng), level(rng));
    // Filling a transparent pixel leaves the colour alone in premultiplied form, the source that
    // blendPremultiplied takes.
    QImage alone(1, 1, QImage::Format_ARGB32_Premultiplied);
    alone.fill(Qt::transparent);
    for (QImage* target : {&direct, &alone}) {
      QPainter p(target);
      p.fillRect(QRect(0, 0, 1, 1), colour);
    }
    // The helper's blend of that source over below must equal, bit for bit, what QPainter made by
    // filling directly onto below.
    ASSERT_EQ(blendPremultiplied(below, alone.pixel(0, 0)), direct.pixel(0, 0)) << i;
  }
}

// At sub-pixel offsets on the sprite grid a sprite is the painter's own disc, pixel for pixel, at any
// scale from picture to device pixels.
TEST(CanvasSpriteBlend, SpriteOnTheOffsetGridIsThePaintersDisc) {
  StoneSprites sprites;
  const QColor colours[] = {QColor(0, 255, 255), QColor(230, 126, 34, 150)};
  struct Size {
    double radius, scale;
  };
  for (const Size size :
       {Size{5, 0.05}, Size{7.25, 0.3125}, Size{5, 1}, Size{4, 2.825}, Size{0.7, 1}, Size{1.6, 10}}) {
    for (int step = 0; step < StoneSprites::kSteps; step += 5) {
      for (const QColor& colour : colours) {
        // x takes every fifth sub-pixel step and y takes (step × 7) mod kSteps, so the x and y
        // offsets vary independently.
        const double cx = 20 + double(step) / StoneSprites::kSteps;
        const double cy = 21 + double((step * 7) % StoneSprites::kSteps) / StoneSprites::kSteps;
        QImage direct(48, 48, QImage::Format_RGB32);
        direct.fill(QColor(30, 60, 90));
        QImage blended = direct.copy();
        {
          QPainter p(&direct);
          p.setRenderHint(QPainter::Antialiasing);
          p.setPen(Qt::NoPen);
          p.setBrush(colour);
          p.translate(cx, cy);
          p.scale(size.scale, size.scale);
          p.drawEllipse(QPointF(0, 0), size.radius, size.radius);
        }
        // The sprite goes through beginFrame, blend, flush and endFrame on the copy before the
        // copy is compared.
        sprites.beginFrame(blended, blended.rect());
        // blend takes the centre in device pixels and the radius with the scale beside it,
        // matching the translate and scale given to the painter above.
        ASSERT_TRUE(sprites.blend(colour, nullptr, cx, cy, size.radius, size.scale));
        sprites.flush();
        sprites.endFrame();
        ASSERT_EQ(difference(blended, direct).maxChannel, 0)
            << size.radius << " x " << size.scale << " " << step;
      }
    }
  }
  QImage frame(8, 8, QImage::Format_RGB32);
  sprites.beginFrame(frame, frame.rect());
  // In each of these three cases blend must refuse the stone and return false.
  EXPECT_FALSE(sprites.blend(colours[0], nullptr, 4, 4, 8.5, 2)) << "too large";
  EXPECT_FALSE(sprites.blend(colours[0], nullptr, 4, 4, -2, 1)) << "negative";
  EXPECT_FALSE(sprites.blend(colours[0], nullptr, qQNaN(), 4, 2, 1)) << "not a number";
  sprites.endFrame();
}

// On the offset grid a textured stone's sprite is the painter's own drawing of the texture, pixel for
// pixel; offsets near a whole pixel reach the sprite's far rim.
TEST(CanvasSpriteBlend, TexturedSpriteIsThePaintersDrawingAtItsOffset) {
  StoneSprites sprites;
  const QPixmap texture = QPixmap::fromImage(makeTexture(QColor(255, 255, 255)));
  struct Size {
    double radius, scale;
  };
  // x and y each take every one of these steps, giving 25 offsets per size.
  const int steps[] = {0, 16, 29, 30, 31};
  for (const Size size : {Size{5, 0.3125}, Size{7.25, 1}, Size{4, 2.825}, Size{12, 1.3}, Size{5.5, 2}}) {
    for (const int stepX : steps) {
      for (const int stepY : steps) {
        const double cx = 24 + double(stepX) / StoneSprites::kSteps;
        const double cy = 23 + double(stepY) / StoneSprites::kSteps;
        QImage direct(56, 56, QImage::Format_RGB32);
        direct.fill(QColor(30, 60, 90));
        QImage blended = direct.copy();
        {
          QPainter p(&direct);
          p.setRenderHint(QPainter::Antialiasing);
          p.setRenderHint(QPainter::SmoothPixmapTransform);
          p.translate(cx, cy);
          p.scale(size.scale, size.scale);
          p.drawPixmap(QRectF(-size.radius, -size.radius, 2 * size.radius, 2 * size.radius), texture,
                       QRectF(texture.rect()));
        }
        sprites.beginFrame(blended, blended.rect());
        ASSERT_TRUE(sprites.blend(Qt::white, &texture, cx, cy, size.radius, size.scale));
        sprites.flush();
        sprites.endFrame();
        EXPECT_EQ(difference(blended, direct).maxChannel, 0)
            << size.radius << " x " << size.scale << " at " << stepX << ", " << stepY << " / 32";
      }
    }
  }
}

// Scrolling by whole pixels keeps what is still in view and draws what is uncovered, inside the panned
// area only: the margin around it stays as it is. Antialiased edges moved by whole pixels may round a
// level or two apart from a fresh drawing.
TEST(CanvasLayerCache, ScrollEqualsAFreshLayer) {
  const QRect panned(10, 6, 100, 80);
  // paint builds, for one view, a painter function that fills the whole 120 × 90 layer, clips to
  // the panned area and draws 40 ellipses moved by that view's pan. LayerCache::update receives it
  // as the painting for that view.
  auto paint = [panned](const LayerView& v) {
    return [v, panned](QPainter& p) {
      p.fillRect(QRect(0, 0, 120, 90), QColor(30, 30, 30));
      p.setClipRect(panned);
      p.setRenderHint(QPainter::Antialiasing);
      p.translate(v.panX, v.panY);
      for (int i = 0; i < 40; ++i) {
        p.setBrush(QColor::fromHsv(i * 9, 200, 250));
        p.drawEllipse(QPointF(7.3 * i, 5.1 * i), 9.7, 6.2);
      }
    };
  };
  for (const int dpr : {1, 2}) {
    LayerCache scrolled;
    LayerView view{QSize(120, 90), dpr, 1.0f, 0.3f, 0.7f, 5};
    // The first update, at the starting view, fills the cache, so later updates have content to
    // scroll.
    scrolled.update(view, panned, QImage::Format_RGB32, 0, paint(view));
    // The shifts add up from step to step. Shifts of 99 and (-99, -79) leave at most a one-pixel
    // strip of the 100 × 80 panned area in view, so nearly all of it must be redrawn.
    for (const QPointF by : {QPointF(3, 0), QPointF(-7, 0), QPointF(0, 4), QPointF(0, -5), QPointF(6, -2),
                             QPointF(99, 0), QPointF(-99, -79)}) {
      view.panX += by.x();
      view.panY += by.y();
      scrolled.update(view, panned, QImage::Format_RGB32, 0, paint(view));
      // A new cache painted at the same view is the reference, and up to 2 levels of difference
      // are allowed.
      LayerCache fresh;
      fresh.update(view, panned, QImage::Format_RGB32, 0, paint(view));
      EXPECT_LE(difference(scrolled.image(), fresh.image()).maxChannel, 2)
          << "ratio " << dpr << " by " << by.x() << ", " << by.y();
    }
  }
}

}  // namespace
