/*
 * Drives RenderWidget with synthetic key, mouse, wheel and focus events, then checks the stones,
 * selection, drag, spray, zoom and pan state it leaves behind. Stones sit in w.stones as four
 * floats each: x, y, collision radius and drawn radius. SignalLog records each editStarted and
 * particlesEdited signal with the float count at that moment. That lets tests check that a gesture
 * reports once and that editStarted comes before the change. The spray tests also pin down the
 * burst's random draws and keep-out distance. The last test shows a real, active window so that
 * keyboard focus can move between widgets.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <functional>

#include "canvas_test_support.h"

namespace {

// Each test gets a fresh 300 by 300 canvas and an empty signal log, so no key, mode or stone
// carries over between tests.
class CanvasStoneTools : public ::testing::Test {
 protected:
  void SetUp() override { w.resize(300, 300); }
  // Each stone takes four floats, so a list of 8 floats counts as 2 stones.
  size_t count() const { return w.stones.size() / 4; }
  RenderWidget w;
  // Declared after w because members are built in declaration order, and the log is tied to w when
  // it is constructed.
  SignalLog log{w};
};

// The collision radius is 1.15 times the drawn radius in every case, for example 7.25 × 1.15 =
// 8.3375, and 5 × 1.15 = 5.75.
TEST_F(CanvasStoneTools, ClickAddsStoneOfTheChosenSize) {
  struct Case {
    int key;  // 0: no key
    float visual, collision;
  };
  // The keys are sent one after another and never reset, so the N case shows that N brings back
  // the default size after F.
  for (const Case c : {Case{0, 5.0f, 5.75f}, Case{Qt::Key_F, 7.25f, 8.3375f}, Case{Qt::Key_N, 5.0f, 5.75f}}) {
    if (c.key) {
      EXPECT_TRUE(sendKey(w, QEvent::KeyPress, c.key));
    }
    w.clearStones();
    log.clear();
    // The stone centre is expected at the exact click point, fractions included, with no rounding
    // to pixels.
    clickAt(w, {40.25, 60.5}, Qt::LeftButton);
    ASSERT_EQ(w.stones.size(), 4u);
    EXPECT_FLOAT_EQ(w.stones[0], 40.25f);
    EXPECT_FLOAT_EQ(w.stones[1], 60.5f);
    EXPECT_FLOAT_EQ(w.stones[2], c.collision);
    EXPECT_FLOAT_EQ(w.stones[3], c.visual);
    ASSERT_EQ(log.names(), (Names{"editStarted", "particlesEdited"}));
    // The log stores the float count at each signal, and 0 here proves the signal fired while the
    // list was still empty.
    EXPECT_EQ(log.entries[0].stoneFloats, 0u) << "editStarted comes before the stone is added";
  }
}

TEST_F(CanvasStoneTools, AddingClearsTheSelection) {
  w.setStones(stoneList({stone(10, 10, 5), stone(30, 10, 5)}));
  w.selectedStones = {0, 1};
  // (100, 100) is far from both stones, so this press adds a stone, and adding is what must empty
  // the selection.
  clickAt(w, {100, 100}, Qt::LeftButton);
  EXPECT_TRUE(w.selectedStones.empty());
  EXPECT_EQ(count(), 3u);
}

TEST_F(CanvasStoneTools, ClickOnAStoneAddsNothing) {
  w.setStones(stone(50, 50, 5));
  // The press is about 2.2 from the centre of the radius-5 stone, so it counts as a hit.
  // editStarted is still sent, but no particlesEdited follows.
  clickAt(w, {52, 51}, Qt::LeftButton);
  EXPECT_EQ(count(), 1u);
  EXPECT_EQ(log.names(), Names{"editStarted"});
}

// A point hits a stone when it lies strictly less than the stone's radius plus 2 from its centre.
// Where two stones overlap, the lower index wins.
TEST_F(CanvasStoneTools, HitTestMarginAndPriority) {
  w.setStones(stoneList({stone(-100, -100, 50), stone(50, 50, 5), stone(54, 50, 5), stone(100, 100, 3)}));
  struct Case {
    QPointF at;
    int hit;
  };
  // (56.9, 50) is 6.9 from stone 1 and only 2.9 from stone 2, yet returns 1, which shows index
  // order beats distance. (100, 105) is exactly 5 from the radius-3 stone and misses, while 104.9
  // hits. Even its own centre misses the stone at (-100, -100).
  for (const Case c :
       {Case{{50, 50}, 1}, Case{{53, 50}, 1}, Case{{58, 50}, 2}, Case{{56.9, 50}, 1}, Case{{60.9, 50}, 2},
        Case{{61.1, 50}, -1}, Case{{100, 104.9}, 3}, Case{{100, 105.1}, -1}, Case{{100, 105}, -1},
        Case{{-100, -100}, -1}, Case{{200, 200}, -1}}) {
    EXPECT_EQ(w.hitTest(c.at), c.hit) << c.at.x() << ", " << c.at.y();
  }
}

TEST_F(CanvasStoneTools, RightClickDeletesTheHitStoneWhateverTheModifiers) {
  struct Case {
    const char* what;
    Qt::KeyboardModifiers mods;
    bool sprayArmed;
  };
  // The Alt case also arms spray mode, to show that a right click deletes rather than sprays.
  for (const Case& c :
       {Case{"plain", Qt::NoModifier, false}, Case{"shift", Qt::ShiftModifier, false},
        Case{"ctrl", Qt::ControlModifier, false}, Case{"spray armed", Qt::AltModifier, true}}) {
    w.setStones(stoneList({stone(10, 10, 5), stone(50, 50, 5), stone(90, 90, 5)}));
    w.sprayMode = c.sprayArmed;
    w.selectedStones = {0, 2};
    log.clear();
    // (51, 49) lies about 1.4 from stone 1, so only the middle stone goes. The selection {0, 2} is
    // then cleared, because indices shift after a removal.
    clickAt(w, {51, 49}, Qt::RightButton, c.mods);
    EXPECT_EQ(w.stones, stoneList({stone(10, 10, 5), stone(90, 90, 5)})) << c.what;
    EXPECT_TRUE(w.selectedStones.empty()) << c.what;
    EXPECT_EQ(log.names(), (Names{"editStarted", "particlesEdited"})) << c.what;
  }
  // After the loop two stones remain, so the miss below must leave the count at 2.
  log.clear();
  w.sprayMode = false;
  clickAt(w, {200, 200}, Qt::RightButton);
  EXPECT_EQ(count(), 2u);
  EXPECT_EQ(log.names(), Names{"editStarted"}) << "a miss deletes nothing";
}

TEST_F(CanvasStoneTools, ShiftClickTogglesOnlyTheHitStone) {
  w.setStones(stoneList({stone(10, 10, 5), stone(50, 50, 5), stone(90, 90, 5)}));
  w.selectedStones = {0};
  // A shift click only flips membership of the hit index, and the earlier selection of 0 is kept.
  clickAt(w, {50, 50}, Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(w.selectedStones, (std::set<int>{0, 1}));
  clickAt(w, {50, 50}, Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(w.selectedStones, (std::set<int>{0}));
  clickAt(w, {200, 200}, Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(count(), 3u) << "shift click on nothing adds no stone";
  // Each shift click sends editStarted, but a selection change never sends particlesEdited.
  EXPECT_EQ(log.names(), (Names{"editStarted", "editStarted", "editStarted"}));
}

// The press at (52, 53) is off the centre, yet each move puts the centre exactly on the cursor, so
// no grab offset is kept.
TEST_F(CanvasStoneTools, CtrlDragMovesTheStoneCentreToTheCursor) {
  w.setStones(stoneList({stone(10, 10, 5), stone(50, 50, 5)}));
  pressAt(w, {52, 53}, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_TRUE(w.dragging);
  EXPECT_EQ(w.dragIndex, 1);
  moveTo(w, {120.5, 80.25}, Qt::LeftButton);
  moveTo(w, {-30, 400}, Qt::LeftButton);  // outside the picture is allowed
  // stones[4] and stones[5] are the x and y of stone 1, the one that was dragged.
  EXPECT_FLOAT_EQ(w.stones[4], -30.0f);
  EXPECT_FLOAT_EQ(w.stones[5], 400.0f);
  releaseAt(w, {-30, 400}, Qt::LeftButton);
  EXPECT_FALSE(w.dragging);
  EXPECT_EQ(w.dragIndex, -1);
  // Two moves still yield only one particlesEdited, sent at release, after the editStarted from
  // the press.
  EXPECT_EQ(log.names(), (Names{"editStarted", "particlesEdited"}));
  EXPECT_FLOAT_EQ(w.stones[0], 10.0f) << "other stones stay";
}

TEST_F(CanvasStoneTools, DragThatMissesOrStaysStill) {
  w.setStones(stone(50, 50, 5));
  // (150, 150) misses the only stone, so no drag starts.
  pressAt(w, {150, 150}, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_FALSE(w.dragging);
  releaseAt(w, {150, 150}, Qt::LeftButton);
  EXPECT_EQ(count(), 1u) << "ctrl click on nothing adds no stone";
  EXPECT_EQ(log.names(), Names{"editStarted"});

  log.clear();
  clickAt(w, {50, 50}, Qt::LeftButton, Qt::ControlModifier);
  // A ctrl click on a stone counts as a finished drag and reports particlesEdited even though the
  // stone never moved.
  EXPECT_EQ(log.names(), (Names{"editStarted", "particlesEdited"})) << "reported even without motion";
}

TEST_F(CanvasStoneTools, ArmedSprayToolWinsOverCtrlDrag) {
  w.setStones(stone(50, 50, 5));
  sendKey(w, QEvent::KeyPress, Qt::Key_Alt);
  // Ctrl and Alt are both held, but the armed spray tool takes the press, so no drag index is
  // taken.
  pressAt(w, {50, 50}, Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_TRUE(w.spraying);
  EXPECT_FALSE(w.dragging);
  EXPECT_EQ(w.dragIndex, -1);
  moveTo(w, {120, 90}, Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_FLOAT_EQ(w.stones[0], 50.0f) << "the stone under the press is not dragged";
  EXPECT_FLOAT_EQ(w.stones[1], 50.0f);
}

// Only setStones moves the ruler origin; the canvas's own edits leave it where it was.
TEST_F(CanvasStoneTools, StoneEditsLeaveTheRulerOrigin) {
  struct Case {
    const char* what;
    std::function<void()> edit;
  };
  // Each edit goes through a different path: a click, a direct burst, a ctrl drag and a
  // right-click delete.
  const std::vector<Case> cases = {
      {"add",
       [&] {
         clickAt(w, {5, 8}, Qt::LeftButton);
       }},
      {"spray",
       [&] {
         w.sprayStones({5, 8});
       }},
      {"drag",
       [&] {
         pressAt(w, {50, 50}, Qt::LeftButton, Qt::ControlModifier);
         moveTo(w, {5, 8}, Qt::LeftButton);
         releaseAt(w, {5, 8}, Qt::LeftButton);
       }},
      {"delete",
       [&] {
         clickAt(w, {50, 50}, Qt::RightButton);
       }},
  };
  for (const Case& c : cases) {
    w.setStones(stoneList({stone(50, 50, 5), stone(90, 70, 5)}));
    // 45 equals 50 minus the radius 5 of the first stone, which is the origin that setStones sets
    // for this list.
    ASSERT_FLOAT_EQ(w.rulerOriginX, 45.0f);
    ASSERT_FLOAT_EQ(w.rulerOriginY, 45.0f);
    c.edit();
    // This check proves each edit really changed the list, so an unchanged origin is not the
    // result of an edit that did nothing.
    EXPECT_NE(w.stones, stoneList({stone(50, 50, 5), stone(90, 70, 5)})) << c.what;
    EXPECT_FLOAT_EQ(w.rulerOriginX, 45.0f) << c.what;
    EXPECT_FLOAT_EQ(w.rulerOriginY, 45.0f) << c.what;
  }
}

TEST_F(CanvasStoneTools, StaleDragIndexIsIgnored) {
  w.setStones(stoneList({stone(10, 10, 5), stone(50, 50, 5)}));
  pressAt(w, {50, 50}, Qt::LeftButton, Qt::ControlModifier);
  // The list now has one stone, so the dragIndex of 1 taken at the press points past its end.
  w.setStones(stone(10, 10, 5));  // list replaced during the drag
  moveTo(w, {80, 80}, Qt::LeftButton);
  // The move must leave the one remaining stone as it was rather than write into a stone that no
  // longer exists.
  EXPECT_EQ(w.stones, stone(10, 10, 5));
  releaseAt(w, {80, 80}, Qt::LeftButton);
  EXPECT_EQ(w.dragIndex, -1);
}

TEST_F(CanvasStoneTools, DeleteErasesSelectedStonesFromTheHighestIndex) {
  for (int key : {int(Qt::Key_Delete), int(Qt::Key_Backspace)}) {
    std::vector<float> list;
    // Builds seven radius-3 stones at x = 0, 10, ..., 60, which is 28 floats.
    for (int i = 0; i < 7; ++i) {
      const auto s = stone(10.0f * i, 0, 3);
      list.insert(list.end(), s.begin(), s.end());
    }
    w.setStones(list);
    w.selectedStones = {2, 5, 40};  // 40 lies beyond the list and is skipped
    log.clear();
    EXPECT_TRUE(sendKey(w, QEvent::KeyPress, key));
    // Indices 2 and 5 (x = 20 and 50) are gone, and the other stones keep their order.
    EXPECT_EQ(w.stones, stoneList({stone(0, 0, 3), stone(10, 0, 3), stone(30, 0, 3), stone(40, 0, 3),
                                   stone(60, 0, 3)}));
    EXPECT_TRUE(w.selectedStones.empty());
    ASSERT_EQ(log.names(), (Names{"editStarted", "particlesEdited"}));
    // 28 is the full seven-stone list, so the deletion happens after editStarted is sent.
    EXPECT_EQ(log.entries[0].stoneFloats, 28u) << "editStarted before the deletion";
  }
}

TEST_F(CanvasStoneTools, CanvasKeepsItsKeysAndPassesOthersOn) {
  w.setStones(stone(10, 10, 5));
  // A false return means the event is left for the parent window. Backspace, below, is taken even
  // without a selection, yet changes nothing and sends no signal.
  EXPECT_FALSE(sendKey(w, QEvent::KeyPress, Qt::Key_Delete)) << "without a selection Delete is the window's";
  EXPECT_TRUE(sendKey(w, QEvent::KeyPress, Qt::Key_Backspace));
  EXPECT_EQ(count(), 1u);
  EXPECT_TRUE(log.entries.empty());
  EXPECT_FALSE(sendKey(w, QEvent::KeyPress, Qt::Key_S));
  EXPECT_FALSE(sendKey(w, QEvent::KeyPress, Qt::Key_Space));
  // Only a release of F is tested, and it is passed on.
  EXPECT_FALSE(sendKey(w, QEvent::KeyRelease, Qt::Key_F));
}

TEST_F(CanvasStoneTools, AltArmsTheSprayToolAndItsRelease) {
  // Alt and AltGr must each arm the tool on press and disarm it on release, with the cursor hidden
  // only while armed.
  for (int key : {int(Qt::Key_Alt), int(Qt::Key_AltGr)}) {
    EXPECT_TRUE(sendKey(w, QEvent::KeyPress, key));
    EXPECT_TRUE(w.sprayMode);
    EXPECT_EQ(w.cursor().shape(), Qt::BlankCursor);
    EXPECT_TRUE(sendKey(w, QEvent::KeyRelease, key));
    EXPECT_FALSE(w.sprayMode);
    EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
  }
  w.maskMode = true;
  sendKey(w, QEvent::KeyPress, Qt::Key_Alt);
  sendKey(w, QEvent::KeyRelease, Qt::Key_Alt);
  // With maskMode set, releasing Alt still disarms the tool but leaves the cursor blank.
  EXPECT_EQ(w.cursor().shape(), Qt::BlankCursor) << "mask mode keeps the cursor hidden";
}

// Every pair of live stones at least the keep-out distance apart (the candidate is checked in double
// precision and stored in single, hence the small slack).
void expectKeepOut(const std::vector<float>& s, float keepOut) {
  // Steps one stone at a time. Any stone with x at or below -50 counts as removed and is skipped
  // on both sides of each pair.
  for (size_t i = 0; i + 3 < s.size(); i += 4) {
    if (s[i] <= -50) continue;
    for (size_t j = i + 4; j + 3 < s.size(); j += 4) {
      if (s[j] <= -50) continue;
      // The 1e-3 slack allows for the single-precision storage described above.
      EXPECT_GE(std::hypot(s[i] - s[j], s[i + 1] - s[j + 1]), keepOut - 1e-3f) << i / 4 << " and " << j / 4;
    }
  }
}

TEST_F(CanvasStoneTools, SprayBurstsKeepTheirDistance) {
  w.setStones(stoneList({stone(100, 100, 5), stone(-100, -100, 5)}));
  sendKey(w, QEvent::KeyPress, Qt::Key_Alt);
  log.clear();
  pressAt(w, {100, 100}, Qt::LeftButton, Qt::AltModifier);
  EXPECT_TRUE(w.spraying);
  const size_t afterFirst = count();
  // A burst makes at most 16 tries, so a single burst adds between 1 and 16 stones.
  EXPECT_LE(afterFirst, 2u + 16u);
  EXPECT_GT(afterFirst, 2u) << "16 tries in a circle of radius 40 place at least one stone";
  for (int i = 0; i < 30; ++i) moveTo(w, {100.0 + i, 100}, Qt::LeftButton, Qt::AltModifier);
  EXPECT_GT(count(), afterFirst) << "every move sprays again";
  // There are 31 bursts in all: one at the press and one for each of the 30 moves.
  EXPECT_LE(count(), 2u + 16u * 31u);
  releaseAt(w, {129, 100}, Qt::LeftButton, Qt::AltModifier);
  EXPECT_FALSE(w.spraying);
  EXPECT_EQ(log.names(), (Names{"editStarted", "particlesEdited"}));

  // The keep-out is 2.2 times the drawn radius 5, which is 11 between centres, and it applies to
  // the parked stone at (100, 100) as well.
  expectKeepOut(w.stones, 2.2f * 5.0f);
  // Starts at index 8 to skip the two stones set up at the start, so only sprayed stones are
  // checked.
  for (size_t i = 8; i < w.stones.size(); i += 4) {
    EXPECT_FLOAT_EQ(w.stones[i + 3], 5.0f);
    EXPECT_FLOAT_EQ(w.stones[i + 2], 5.75f);
    // The burst centres run from x = 100 to 129. From their midpoint 114.5 each is at most 14.5
    // away, and each stone is at most 40 from its own centre.
    EXPECT_LE(std::hypot(w.stones[i] - 114.5f, w.stones[i + 1] - 100.0f), 40.0f + 14.5f + 1e-3f);
  }
}

TEST_F(CanvasStoneTools, SingleBurstStaysInTheCircleAndUsesTheLargeSize) {
  w.setStoneDiameter(4);
  // largeMode 1 makes sprayed stones take the large size rather than the set diameter.
  w.largeMode = 1;
  w.sprayRadius = 30;
  for (int burst = 0; burst < 20; ++burst) w.sprayStones({0, 0});
  ASSERT_GT(count(), 0u);
  EXPECT_LE(count(), 16u * 20u);
  // 4 × 1.45 × 0.5 = 2.9 is the large radius for diameter 4, which gives a keep-out of 2.2 × 2.9 =
  // 6.38.
  const float r = 4 * 1.45f * 0.5f;
  expectKeepOut(w.stones, 2.2f * r);
  for (size_t i = 0; i < w.stones.size(); i += 4) {
    EXPECT_LE(std::hypot(w.stones[i], w.stones[i + 1]), 30.0f + 1e-3f);
    EXPECT_FLOAT_EQ(w.stones[i + 3], r);
  }
  EXPECT_TRUE(log.entries.empty()) << "a burst itself sends no signal";
}

TEST_F(CanvasStoneTools, SprayBurstSpendsSixteenTriesOfTwoDraws) {
  // Stones so small that the keep-out never bites: every try inside the circle places a stone.
  w.setStoneDiameter(0.001f);
  w.sprayRadius = 25;
  w.rng.seed(20240611u);
  // A second generator with the same seed replays the draws the burst should make.
  std::mt19937 mirror(20240611u);
  const QPointF c(200.5, -30.25);
  w.sprayStones(c);

  std::vector<QPointF> expected;
  for (int i = 0; i < 16; ++i) {
    // A raw 32-bit draw divided by 2^32 falls in [0, 1), so the offset falls in [-25, 25) and the
    // try covers the square around the circle.
    const double ox = mirror() / 4294967296.0 * 50.0 - 25.0;  // first draw: x
    const double oy = mirror() / 4294967296.0 * 50.0 - 25.0;  // second draw: y
    // Tries outside the radius are dropped, but they still use up their two draws.
    if (ox * ox + oy * oy <= 25.0 * 25.0) expected.push_back(c + QPointF(ox, oy));
  }
  ASSERT_EQ(count(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    EXPECT_NEAR(w.stones[4 * k], expected[k].x(), 1e-3) << k;
    EXPECT_NEAR(w.stones[4 * k + 1], expected[k].y(), 1e-3) << k;
  }
  // The next value from each generator can only match if the burst took exactly 2 × 16 draws.
  EXPECT_EQ(w.rng(), mirror()) << "exactly 32 draws, whether or not a try places a stone";
}

TEST_F(CanvasStoneTools, SprayKeepOutIgnoresRemovedStonesButCountsTheBurstsOwn) {
  // Keep-out 2.2 x 50 = 110 reaches across the whole circle of radius 40 and the removed stones beside it.
  w.setStoneDiameter(100);
  for (int burst = 0; burst < 3; ++burst) {
    // Both seeded stones have x at or below -50 and count as removed, so they never keep sprayed
    // stones out.
    w.setStones(stoneList({stone(-50, 0, 50), stone(-100, -100, 50)}));
    w.sprayStones({0, 0});
    // Each placed stone lies within 80 of any other try in the radius-40 circle, which is less
    // than the keep-out of 110, so it blocks the rest.
    EXPECT_EQ(count(), 3u) << "one stone placed, the other tries kept out by it";
  }
}

TEST_F(CanvasStoneTools, AltReleasedBeforeTheButtonEndsTheSprayStrokeWithItsReport) {
  sendKey(w, QEvent::KeyPress, Qt::Key_Alt);
  pressAt(w, {100, 100}, Qt::LeftButton, Qt::AltModifier);
  const size_t sprayed = count();
  EXPECT_GT(sprayed, 0u);
  sendKey(w, QEvent::KeyRelease, Qt::Key_Alt);
  EXPECT_FALSE(w.spraying);
  ASSERT_EQ(log.names(), (Names{"editStarted", "particlesEdited"}));
  // The report carries the whole sprayed list, 4 floats per stone.
  EXPECT_EQ(log.entries[1].stoneFloats, 4 * sprayed);
  moveTo(w, {150, 150}, Qt::LeftButton);
  releaseAt(w, {150, 150}, Qt::LeftButton);
  EXPECT_EQ(log.names(), (Names{"editStarted", "particlesEdited"}))
      << "the button's release reports nothing more";
  EXPECT_EQ(count(), sprayed) << "the sprayed stones stay; nothing is added after";
}

// The Alt press went to another widget (a button just clicked keeps the focus).
TEST_F(CanvasStoneTools, PressThatReportsAltArmsTheSprayTool) {
  ASSERT_FALSE(w.sprayMode);
  // No Alt key press reached the canvas, so the Alt modifier on the mouse press alone arms the
  // tool.
  pressAt(w, {100, 100}, Qt::LeftButton, Qt::AltModifier);
  EXPECT_TRUE(w.sprayMode);
  EXPECT_TRUE(w.spraying);
  EXPECT_EQ(w.cursor().shape(), Qt::BlankCursor);
  moveTo(w, {130, 100}, Qt::LeftButton, Qt::AltModifier);
  EXPECT_GT(count(), 1u) << "bursts, not one clicked stone";
  releaseAt(w, {130, 100}, Qt::LeftButton, Qt::AltModifier);
  EXPECT_EQ(log.names(), (Names{"editStarted", "particlesEdited"}));
}

// The release of Alt can go elsewhere (to a menu that Alt+letter opened, or another window); the
// mouse and wheel events that follow report Alt as no longer held.
TEST_F(CanvasStoneTools, AfterALostAltReleaseTheWheelZoomsAndAClickAddsOneStone) {
  sendKey(w, QEvent::KeyPress, Qt::Key_Alt);
  // The wheel event carries no Alt modifier, so the canvas disarms first and then zooms by 1.1,
  // leaving the spray radius at its default of 40.
  wheelAt(w, {100, 100}, {0, 120});
  EXPECT_FALSE(w.sprayMode);
  EXPECT_FLOAT_EQ(w.zoom, 1.1f);
  EXPECT_FLOAT_EQ(w.sprayRadius, 40.0f);
  EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);

  sendKey(w, QEvent::KeyPress, Qt::Key_Alt);
  clickAt(w, {100, 100}, Qt::LeftButton);
  EXPECT_FALSE(w.sprayMode);
  EXPECT_EQ(count(), 1u) << "one stone, not a burst";
  EXPECT_EQ(log.names(), (Names{"editStarted", "particlesEdited"}));
}

TEST_F(CanvasStoneTools, MoveOrReleaseWithoutAltEndsASprayStrokeAsTheAltReleaseWould) {
  for (const bool moveFirst : {true, false}) {
    SCOPED_TRACE(moveFirst ? "move" : "release");
    w.clearStones();
    log.clear();
    sendKey(w, QEvent::KeyPress, Qt::Key_Alt);
    pressAt(w, {100, 100}, Qt::LeftButton, Qt::AltModifier);
    const size_t sprayed = count();
    ASSERT_GT(sprayed, 0u);
    if (moveFirst) {
      // These moves carry no Alt modifier, so the first one disarms the tool and ends the stroke
      // without spraying.
      for (int i = 0; i < 10; ++i) moveTo(w, {100.0 + 5 * i, 100}, Qt::LeftButton);
      EXPECT_FALSE(w.sprayMode);
      EXPECT_FALSE(w.spraying);
      EXPECT_EQ(count(), sprayed) << "no burst after Alt is reported up";
    }
    releaseAt(w, {145, 100}, Qt::LeftButton);
    EXPECT_FALSE(w.sprayMode);
    EXPECT_EQ(count(), sprayed);
    // In both orders only one particlesEdited is sent for the stroke.
    EXPECT_EQ(log.names(), (Names{"editStarted", "particlesEdited"}));
  }
}

TEST_F(CanvasStoneTools, EventsThatReportAltOrAltGrKeepTheSprayToolArmed) {
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
  };
  for (const Case c :
       {Case{Qt::Key_Alt, Qt::AltModifier}, Case{Qt::Key_Alt, Qt::AltModifier | Qt::ShiftModifier},
        Case{Qt::Key_AltGr, Qt::GroupSwitchModifier}}) {
    SCOPED_TRACE(testing::Message() << "modifiers " << c.mods.toInt());
    w.clearStones();
    w.sprayRadius = 40;
    sendKey(w, QEvent::KeyPress, c.key);
    moveTo(w, {100, 100}, Qt::NoButton, c.mods);
    wheelAt(w, {100, 100}, {0, 120}, c.mods);
    EXPECT_TRUE(w.sprayMode);
    // One notch up raises the spray radius from 40 to 50 and leaves the zoom alone.
    EXPECT_FLOAT_EQ(w.sprayRadius, 50.0f);
    EXPECT_FLOAT_EQ(w.zoom, 1.0f);
    sendKey(w, QEvent::KeyRelease, c.key);
  }
}

TEST_F(CanvasStoneTools, WheelZoomKeepsThePointUnderTheCursor) {
  const QPointF cursor(137, 88);
  // Record the picture point under the cursor before zooming, to compare with the point after.
  const QPointF before = w.widgetToPicture(cursor);
  wheelAt(w, cursor, {0, 120});
  EXPECT_FLOAT_EQ(w.zoom, 1.1f);
  QPointF after = w.widgetToPicture(cursor);
  EXPECT_NEAR(after.x(), before.x(), 1e-4);
  EXPECT_NEAR(after.y(), before.y(), 1e-4);
  wheelAt(w, cursor, {0, -120});
  wheelAt(w, cursor, {0, -120});
  // 0.9090909 is about 1 / 1.1, so each notch down undoes one notch up.
  EXPECT_FLOAT_EQ(w.zoom, 1.1f * 0.9090909f * 0.9090909f);
  after = w.widgetToPicture(cursor);
  EXPECT_NEAR(after.x(), before.x(), 1e-4);
  EXPECT_NEAR(after.y(), before.y(), 1e-4);
  wheelAt(w, cursor, {120, 0});
  EXPECT_FLOAT_EQ(w.zoom, 1.1f * 0.9090909f * 0.9090909f * 1.1f) << "a vertical delta of 0 zooms in";
}

TEST_F(CanvasStoneTools, ZoomStopsAtItsLimits) {
  struct Case {
    int delta;
    float limit;
  };
  for (const Case c : {Case{120, 50.0f}, Case{-120, 0.1f}}) {
    w.zoom = 1.0f;
    w.panX = 12.0f;
    w.panY = -7.0f;
    const QPointF cursor(150, 120);
    const QPointF before = w.widgetToPicture(cursor);
    // 1.1 to the 42nd power exceeds 50, and 1.1 to the 25th exceeds 10, so 80 notches reach either
    // limit.
    for (int i = 0; i < 80; ++i) wheelAt(w, cursor, {0, c.delta});
    EXPECT_FLOAT_EQ(w.zoom, c.limit);
    const QPointF after = w.widgetToPicture(cursor);
    EXPECT_NEAR(after.x(), before.x(), 1e-2);
    EXPECT_NEAR(after.y(), before.y(), 1e-2);
    const float panX = w.panX, panY = w.panY;
    wheelAt(w, cursor, {0, c.delta});
    EXPECT_EQ(w.zoom, c.limit);
    // A clamped zoom must not change the pan, or the point under the cursor would drift.
    EXPECT_EQ(w.panX, panX) << "no drift at the limit";
    EXPECT_EQ(w.panY, panY);
  }
}

TEST_F(CanvasStoneTools, WheelChangesSprayRadiusWhileArmed) {
  sendKey(w, QEvent::KeyPress, Qt::Key_Alt);
  // Each notch down takes 10 off the spray radius: 40, 30, 20, and then it stops at 12.
  for (float expected : {30.0f, 20.0f, 12.0f, 12.0f}) {
    wheelAt(w, {100, 100}, {0, -120}, Qt::AltModifier);
    EXPECT_FLOAT_EQ(w.sprayRadius, expected);
  }
  wheelAt(w, {100, 100}, {120, 0}, Qt::AltModifier);
  // The horizontal delta of 120 adds 10, so the radius goes from 12 to 22.
  EXPECT_FLOAT_EQ(w.sprayRadius, 22.0f) << "horizontal delta when the vertical one is 0";
  wheelAt(w, {100, 100}, {0, 0}, Qt::AltModifier);
  EXPECT_FLOAT_EQ(w.sprayRadius, 22.0f);
  for (int i = 0; i < 60; ++i) wheelAt(w, {100, 100}, {0, 120}, Qt::AltModifier);
  // Sixty notches up from 22 would pass 400, so 400 is the upper limit.
  EXPECT_FLOAT_EQ(w.sprayRadius, 400.0f);
  EXPECT_FLOAT_EQ(w.zoom, 1.0f) << "no zoom while the spray tool is armed";

  w.maskMode = true;
  wheelAt(w, {100, 100}, {0, 120}, Qt::AltModifier);
  EXPECT_FLOAT_EQ(w.sprayRadius, 400.0f);
  EXPECT_FLOAT_EQ(w.zoom, 1.1f) << "mask mode zooms even with the spray tool armed";
}

TEST_F(CanvasStoneTools, MiddleButtonPansAndOnlyLeftAndRightStartEdits) {
  sendMouse(w, QEvent::MouseButtonPress, {100, 100}, Qt::MiddleButton, Qt::MiddleButton, Qt::ShiftModifier);
  EXPECT_TRUE(w.panning);
  EXPECT_EQ(w.cursor().shape(), Qt::ClosedHandCursor);
  sendMouse(w, QEvent::MouseMove, {90.5, 140}, Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
  sendMouse(w, QEvent::MouseMove, {95.5, 150}, Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
  // The pan is measured from the press point: 95.5 - 100 = -4.5 and 150 - 100 = 50. The first
  // move's value is replaced, not added.
  EXPECT_FLOAT_EQ(w.panX, -4.5f);
  EXPECT_FLOAT_EQ(w.panY, 50.0f);
  EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
  sendMouse(w, QEvent::MouseButtonRelease, {95.5, 150}, Qt::MiddleButton, Qt::NoButton, Qt::NoModifier);
  EXPECT_FALSE(w.panning);
  // A back-button press starts no edit and adds no stone.
  sendMouse(w, QEvent::MouseButtonPress, {100, 100}, Qt::BackButton, Qt::BackButton, Qt::NoModifier);
  EXPECT_TRUE(log.entries.empty());
  EXPECT_TRUE(w.stones.empty());
}

TEST_F(CanvasStoneTools, MoveMarksTheMouseInside) {
  EXPECT_FALSE(w.mouseInside);
  moveTo(w, {10, 10}, Qt::NoButton);
  EXPECT_TRUE(w.mouseInside);
  QEvent leave(QEvent::Leave);
  // A Leave event must clear mouseInside and bring back the arrow cursor.
  QApplication::sendEvent(&w, &leave);
  EXPECT_FALSE(w.mouseInside);
  EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(CanvasStoneTools, ShiftWinsOverTheArmedSprayTool) {
  w.setStones(stone(50, 50, 5));
  sendKey(w, QEvent::KeyPress, Qt::Key_Alt);
  // Shift takes the click for selection even with Alt held and the tool armed, so no burst
  // happens.
  clickAt(w, {50, 50}, Qt::LeftButton, Qt::ShiftModifier | Qt::AltModifier);
  EXPECT_EQ(w.selectedStones, std::set<int>{0});
  EXPECT_EQ(count(), 1u);
  EXPECT_EQ(log.names(), Names{"editStarted"});
}

// Alt pressed on the canvas, the focus moves on, the release goes to the widget that has it.
TEST(CanvasFocus, FocusLossDisarmsTheSprayTool) {
  // The layout and both widgets get window as their parent, so they are deleted with it at the end
  // of the test.
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* canvas = new RenderWidget;
  auto* other = new QLineEdit;
  layout->addWidget(canvas);
  layout->addWidget(other);
  window.resize(300, 300);
  window.show();
  window.activateWindow();
  // Focus changes only take effect in an active window, so the test stops here if activation
  // fails.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  for (const bool maskMode : {false, true}) {
    canvas->maskMode = maskMode;
    canvas->setFocus();
    ASSERT_TRUE(canvas->hasFocus());
    QTest::keyPress(canvas, Qt::Key_Alt);
    ASSERT_TRUE(canvas->sprayMode);
    other->setFocus();
    // The Alt release goes to the line edit, so only losing focus can disarm the canvas.
    QTest::keyRelease(other, Qt::Key_Alt);
    EXPECT_FALSE(canvas->sprayMode) << "mask mode " << maskMode;
    EXPECT_EQ(canvas->cursor().shape(), maskMode ? Qt::BlankCursor : Qt::ArrowCursor);
  }

  // A spray stroke that the focus loss ends is reported once, as its mouse release would be.
  canvas->maskMode = false;
  canvas->setFocus();
  // The log is created here so that the events of the loop above are not recorded.
  SignalLog log(*canvas);
  QTest::keyPress(canvas, Qt::Key_Alt);
  pressAt(*canvas, {100, 100}, Qt::LeftButton, Qt::AltModifier);
  ASSERT_TRUE(canvas->spraying);
  other->setFocus();
  // Moving the focus alone ends the stroke, before any mouse release.
  EXPECT_FALSE(canvas->spraying);
  releaseAt(*canvas, {100, 100}, Qt::LeftButton);
  EXPECT_EQ(log.names(), (Names{"editStarted", "particlesEdited"}));
  EXPECT_GT(log.entries.back().stoneFloats, 0u);
}

}  // namespace
