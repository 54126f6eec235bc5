/*
 * Drives a MainWindow with synthetic key, window-state, wheel and mouse events, and checks how its
 * keyboard handling changes the stones, the undo stack, the simulation phase and the canvas. Each
 * test gets a fresh window and the same lattice design from the fixture. Tests that need a picture
 * call openDesign first, and the others probe the path with no picture. Events go through
 * QApplication::sendEvent or QTest, so the window's handlers run before the next line. The S-key
 * tests depend on the order press, auto-repeats, release, and they fire the hold timer by hand
 * instead of waiting two seconds.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <vector>

#include "app_test_support.h"
#include "canvas/render_widget.h"
#include "core/mask_value.h"
#include "workflow_fixture.h"

namespace {

// Walks every top-level menu and matches the exact text, including the tab and shortcut, so a
// changed label returns nullptr and the F11 test stops at its ASSERT.
QAction* fullScreenEntry(MainWindow& w) {
  for (QAction* menu : w.menuBar()->actions()) {
    if (!menu->menu()) continue;
    for (QAction* a : menu->menu()->actions()) {
      if (a->text() == "&Full Screen\tF11") return a;
    }
  }
  return nullptr;
}

// The event lives on this stack frame and is gone on return, so tests that check isAccepted build
// their own events instead.
void sendKey(MainWindow& w, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             bool autoRepeat = false) {
  QKeyEvent event(type, key, modifiers, QString(), autoRepeat);
  QApplication::sendEvent(&w, &event);
}

// Fires the hold timer as the event loop would after two seconds.
void fireHoldTimer(MainWindow& w) {
  // These are ASSERTs in a void helper, so a failure returns at once without emitting anything.
  ASSERT_NE(w.holdTimer, nullptr);
  ASSERT_TRUE(w.holdTimer->isActive());
  // Stopping first keeps the timer from firing a second time from the event loop after the manual
  // emission.
  w.holdTimer->stop();
  ASSERT_TRUE(QMetaObject::invokeMethod(w.holdTimer, "timeout"));
}

class Keys : public ::testing::Test {
 protected:
  MainWindow w;
  // The flat vector holds four floats per stone: the Delete test removes 2 * 4 * 4 values for
  // eight stones, and one added stone grows it by 4.
  const std::vector<float> design = latticeStones(60, 40, 10, 3);

  void openDesign() { loadDesign(w, 60, 40, design); }
  void tapS(Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    sendKey(w, QEvent::KeyPress, Qt::Key_S, modifiers);
    sendKey(w, QEvent::KeyRelease, Qt::Key_S, modifiers);
  }
};

// Ctrl+F11 toggles back as well, so the modifier does not block the key, and the checkable entry
// stays unchecked either way.
TEST_F(Keys, F11TogglesFullScreenWithoutTouchingTheMenuEntry) {
  w.show();
  QAction* entry = fullScreenEntry(w);
  ASSERT_NE(entry, nullptr);
  QTest::keyClick(&w, Qt::Key_F11);
  EXPECT_TRUE(w.isFullScreen());
  EXPECT_FALSE(entry->isChecked());
  QTest::keyClick(&w, Qt::Key_F11, Qt::ControlModifier);
  EXPECT_FALSE(w.isFullScreen());
  EXPECT_FALSE(entry->isChecked());
}

// Only design and {5,5} are saved, yet two undos followed by two redos return to {7,7}, so the
// first undo must keep the unsaved current state for redo.
TEST_F(Keys, CtrlZUndoesAndCtrlYRedoesOneStepEach) {
  openDesign();
  w.saveUndoState();
  w.stones = stoneList({stone(5, 5)});
  w.saveUndoState();
  w.stones = stoneList({stone(7, 7)});
  QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(w.stones, stoneList({stone(5, 5)}));
  QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(w.stones, design);
  QTest::keyClick(&w, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(w.stones, stoneList({stone(5, 5)}));
  QTest::keyClick(&w, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(w.stones, stoneList({stone(7, 7)}));
}

// Each combination is accepted but acts on nothing: no dialog opens, Ctrl+Q leaves the window
// shown, Ctrl+S starts no hold, and Ctrl+Delete ignores a mask set to Delete everywhere.
TEST_F(Keys, OtherCtrlKeysAreSwallowed) {
  openDesign();
  w.maskImage.setTo(static_cast<int>(MaskValue::Delete));
  w.show();
  FakeDialogs fake;
  for (int key : {Qt::Key_O, Qt::Key_Q, Qt::Key_S, Qt::Key_Delete, Qt::Key_E, Qt::Key_A}) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::ControlModifier);
    QApplication::sendEvent(&w, &event);
    EXPECT_TRUE(event.isAccepted()) << key;
  }
  EXPECT_TRUE(fake.openCaptions.isEmpty());
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(w.sKeyHeld);
  EXPECT_EQ(w.holdTimer, nullptr);
  EXPECT_EQ(w.stones, design);  // Ctrl+Delete is not Delete
}

// There are three cases: no picture, a picture with no Delete pixels, and Delete over the left 20
// px. An undo state is pushed only when stones are actually removed.
TEST_F(Keys, DeleteAppliesTheDeleteMask) {
  QTest::keyClick(&w, Qt::Key_Delete);  // no picture: nothing to do
  EXPECT_TRUE(w.undoStack.empty());

  openDesign();
  QTest::keyClick(&w, Qt::Key_Delete);  // no stone on a Delete pixel
  EXPECT_EQ(w.stones, design);
  EXPECT_TRUE(w.undoStack.empty());

  w.maskImage(cv::Rect(0, 0, 20, 40)).setTo(static_cast<int>(MaskValue::Delete));
  QTest::keyClick(&w, Qt::Key_Delete);
  // Six columns over 60 px put two columns in the first 20 px. Two columns times four rows gives
  // eight stones, and at four floats each that is 32 values.
  EXPECT_EQ(w.stones.size(), design.size() - 2 * 4 * 4);  // the first two of six columns, four rows
  EXPECT_EQ(w.undoStack.size(), 1u);
}

// A key left unaccepted can still reach other handlers. An S release with no S press before it is
// ignored and toggles nothing.
TEST_F(Keys, UnhandledKeysAreLeftForOthers) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier);
  QApplication::sendEvent(&w, &press);
  EXPECT_FALSE(press.isAccepted());
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_S, Qt::NoModifier);
  QApplication::sendEvent(&w, &release);  // no S press before it
  EXPECT_FALSE(release.isAccepted());
  EXPECT_EQ(w.simPhase, 0);
}

// A tap starts phase 1 and the physics timer, and the release stops the hold timer. Shift does not
// turn S into a different key.
TEST_F(Keys, TapOfSStartsAndPauses) {
  openDesign();
  tapS();
  EXPECT_EQ(w.simPhase, 1);
  EXPECT_TRUE(w.simulateButton->isChecked());
  EXPECT_TRUE(w.physicsTimer->isActive());
  EXPECT_FALSE(w.holdTimer->isActive());
  EXPECT_FALSE(w.sKeyHeld);

  tapS(Qt::ShiftModifier);  // Shift+S counts as S
  EXPECT_EQ(w.simPhase, 0);
  EXPECT_FALSE(w.simulateButton->isChecked());
  EXPECT_FALSE(w.physicsTimer->isActive());
}

// Phase 2 does not count as running, so a tap starts the simulation again instead of pausing it.
TEST_F(Keys, TapOfSDuringSettlingRunsAgain) {
  openDesign();
  tapS();
  w.simPhase = 2;
  tapS();
  EXPECT_EQ(w.simPhase, 1);
  EXPECT_TRUE(w.simulateButton->isChecked());
}

// With no picture the tap neither starts the simulation nor leaves the button checked.
TEST_F(Keys, TapOfSWithoutAPictureLeavesTheButtonUp) {
  tapS();
  EXPECT_EQ(w.simPhase, 0);
  EXPECT_FALSE(w.simulateButton->isChecked());
  EXPECT_FALSE(w.physicsTimer->isActive());
}

// Alt+S stays unaccepted and creates no timer, so it is left to others like any unhandled key.
TEST_F(Keys, AltSIsNotHandled) {
  openDesign();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_S, Qt::AltModifier);
  QApplication::sendEvent(&w, &press);
  EXPECT_FALSE(press.isAccepted());
  EXPECT_FALSE(w.sKeyHeld);
  EXPECT_EQ(w.holdTimer, nullptr);
  sendKey(w, QEvent::KeyRelease, Qt::Key_S, Qt::AltModifier);
  EXPECT_EQ(w.simPhase, 0);
}

TEST_F(Keys, FirstSPressCreatesASingleShotTwoSecondTimer) {
  // An auto-repeated press is ignored, so only a real first press arms the hold.
  sendKey(w, QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, true);  // an auto-repeat starts no hold
  EXPECT_EQ(w.holdTimer, nullptr);
  EXPECT_FALSE(w.sKeyHeld);
  sendKey(w, QEvent::KeyPress, Qt::Key_S);
  ASSERT_NE(w.holdTimer, nullptr);
  EXPECT_EQ(w.holdTimer->parent(), &w);
  EXPECT_TRUE(w.holdTimer->isSingleShot());
  EXPECT_EQ(w.holdTimer->interval(), 2000);
  EXPECT_TRUE(w.holdTimer->isActive());
  EXPECT_TRUE(w.sKeyHeld);
  EXPECT_FALSE(w.sKeyLongPressed);
  sendKey(w, QEvent::KeyRelease, Qt::Key_S);
  QTimer* first = w.holdTimer;
  sendKey(w, QEvent::KeyPress, Qt::Key_S);
  // The timer is created lazily on the first real press, parented to the window, and kept for
  // later presses.
  EXPECT_EQ(w.holdTimer, first);  // made once, reused
}

TEST_F(Keys, HoldingSStopsAndLaysOutAnew) {
  openDesign();
  tapS();
  ASSERT_EQ(w.simPhase, 1);
  w.progressBar->setValue(40);
  w.phaseTime = 1.5f;

  // A held key sends auto-repeated release and press pairs; none of them, nor a second plain press,
  // restarts the two seconds counted from the first press.
  sendKey(w, QEvent::KeyPress, Qt::Key_S);
  for (int i = 0; i < 4; ++i) {
    QThread::msleep(60);
    sendKey(w, QEvent::KeyRelease, Qt::Key_S, Qt::NoModifier, true);
    sendKey(w, QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, true);
  }
  sendKey(w, QEvent::KeyPress, Qt::Key_S);
  EXPECT_LT(w.holdTimer->remainingTime(), 1900) << "the count was restarted";  // 240 ms have passed
  EXPECT_TRUE(w.holdTimer->isActive());
  EXPECT_TRUE(w.sKeyHeld);
  EXPECT_EQ(w.simPhase, 1);

  // The timeout alone does the whole reset: it stops physics, raises the button, zeroes the phase,
  // the time and the progress, and regenerates the stones, which the canvas then receives.
  fireHoldTimer(w);
  EXPECT_TRUE(w.sKeyLongPressed);
  EXPECT_FALSE(w.physicsTimer->isActive());
  EXPECT_FALSE(w.simulateButton->isChecked());
  EXPECT_EQ(w.simulateButton->text(), QString::fromUtf8("▶ SIMULATE"));
  EXPECT_EQ(w.simPhase, 0);
  EXPECT_EQ(w.phaseTime, 0.0f);
  EXPECT_EQ(w.progressBar->value(), 0);
  EXPECT_NE(w.stones, design);  // generated anew from the density map
  EXPECT_EQ(w.renderWidget->stones, w.stones);

  // The release after a long press clears both flags without toggling, so the next tap behaves as
  // a plain tap.
  sendKey(w, QEvent::KeyRelease, Qt::Key_S);
  EXPECT_FALSE(w.sKeyHeld);
  EXPECT_FALSE(w.sKeyLongPressed);
  EXPECT_EQ(w.simPhase, 0);  // the release toggles nothing
  EXPECT_FALSE(w.simulateButton->isChecked());

  tapS();  // the next tap is a plain tap again
  EXPECT_EQ(w.simPhase, 1);
}

// Minimising empties the canvas copy and the selection. Restoring hands the stones back but not
// the selection, and the window's own stones stay untouched.
TEST_F(Keys, MinimisingDropsTheCanvasStonesAndRestoringGivesThemBack) {
  openDesign();
  w.show();
  w.renderWidget->selectedStones = {0, 1};
  w.setWindowState(Qt::WindowMinimized);
  EXPECT_TRUE(w.renderWidget->stones.empty());
  EXPECT_TRUE(w.renderWidget->selectedStones.empty());
  w.setWindowState(Qt::WindowNoState);
  EXPECT_EQ(w.renderWidget->stones, w.stones);
  EXPECT_TRUE(w.renderWidget->selectedStones.empty());
  EXPECT_EQ(w.stones, design);
}

// Maximising and going full screen also push a copy, so a canvas cleared beforehand is refilled.
TEST_F(Keys, OtherStateChangesHandTheCanvasAFreshCopy) {
  openDesign();
  w.show();
  w.renderWidget->stones.clear();
  w.setWindowState(Qt::WindowMaximized);
  EXPECT_EQ(w.renderWidget->stones, w.stones);
  w.renderWidget->stones.clear();
  w.setWindowState(Qt::WindowFullScreen);
  EXPECT_EQ(w.renderWidget->stones, w.stones);
}

// With no picture there are no stones to hand back.
TEST_F(Keys, RestoringWithoutAPictureLeavesTheCanvasEmpty) {
  w.show();
  w.setWindowState(Qt::WindowMinimized);
  w.setWindowState(Qt::WindowNoState);
  EXPECT_TRUE(w.renderWidget->stones.empty());
}

// Alt+F with the canvas focused: the canvas sees the Alt press, which arms the spray tool, and the
// File menu that opens takes the release. Afterwards the wheel must zoom and a click add one stone.
TEST_F(Keys, AltFFromTheCanvasLeavesTheSprayToolDisarmed) {
  openDesign();
  w.show();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  RenderWidget* canvas = w.renderWidget;
  canvas->setFocus();
  ASSERT_TRUE(canvas->hasFocus());

  QTest::keyPress(canvas, Qt::Key_F, Qt::AltModifier);  // Alt, then F with Alt held
  QWidget* popup = QApplication::activePopupWidget();
  ASSERT_NE(popup, nullptr) << "Alt+F opens the File menu";
  EXPECT_EQ(popup, w.menuBar()->actions().first()->menu());
  QTest::keyRelease(popup, Qt::Key_F, Qt::AltModifier);  // F, then Alt, both to the menu
  EXPECT_FALSE(canvas->sprayMode);
  QTest::keyClick(popup, Qt::Key_Escape);
  ASSERT_EQ(QApplication::activePopupWidget(), nullptr);

  // Mapping picture coordinates keeps the wheel and the click on the same picture spot whatever
  // the zoom and pan.
  const QPointF at = canvas->pictureToWidget({30, 20});
  QWheelEvent wheel(at, canvas->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(canvas, &wheel);
  // With spray disarmed, one 120-unit notch zooms to 1.1 and leaves sprayRadius at 40.
  EXPECT_FLOAT_EQ(canvas->zoom, 1.1f);
  EXPECT_FLOAT_EQ(canvas->sprayRadius, 40.0f);

  QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, canvas->pictureToWidget({10, 10}).toPoint());
  // Four more floats means exactly one stone was added.
  EXPECT_EQ(w.stones.size(), design.size() + 4) << "one stone, not a burst";
}

}  // namespace
