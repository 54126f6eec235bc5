/*
 * Handles the window's keys. F11 toggles full screen, Ctrl+Z and Ctrl+Y undo and redo, and Delete
 * applies the delete mask. A short tap of S toggles the simulation, while holding S for two
 * seconds stops it and regenerates the stones. The press handler, the release handler and the
 * timer slot share sKeyHeld, sKeyLongPressed and the single-shot holdTimer. Minimizing clears the
 * canvas stones, and restoring the window sends them back.
 */
#include <QEvent>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "app/main_window.h"
#include "canvas/render_widget.h"

namespace {
constexpr int kHoldMs = 2000;
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  if (event->key() == Qt::Key_F11) {
    if (isFullScreen()) {
      showNormal();
    } else {
      showFullScreen();
    }
    return;
  }
  if (modifiers & Qt::ControlModifier) {
    // No menu action has a shortcut; these two are the only Ctrl keys that act, the rest are swallowed.
    if (event->key() == Qt::Key_Y) {
      performRedo();
    } else if (event->key() == Qt::Key_Z) {
      performUndo();
    }
    return;
  }
  if (event->key() == Qt::Key_Delete) {
    applyDeleteMask();
    return;
  }
  if (event->key() == Qt::Key_S) {
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier)) {
      QMainWindow::keyPressEvent(event);
      return;
    }
    // Auto-repeat and the held flag keep the timer from restarting while S stays down, so the two
    // seconds count from the first press.
    if (event->isAutoRepeat() || sKeyHeld) return;
    sKeyHeld = true;
    sKeyLongPressed = false;
    // The timer is created once, on first use, as a child of the window, and is reused for every
    // later press.
    if (!holdTimer) {
      holdTimer = new QTimer(this);
      holdTimer->setSingleShot(true);
      connect(holdTimer, &QTimer::timeout, this, &MainWindow::onHoldTimeout);
    }
    holdTimer->start(kHoldMs);
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void MainWindow::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_S || !sKeyHeld) {
    QMainWindow::keyReleaseEvent(event);
    return;
  }
  // Repeats are ignored so that only the real release ends the hold.
  if (event->isAutoRepeat()) return;
  sKeyHeld = false;
  if (holdTimer) holdTimer->stop();
  // A long press has already acted in onHoldTimeout, so the release only clears the flag and does
  // not toggle the simulation.
  if (sKeyLongPressed) {
    sKeyLongPressed = false;
    return;
  }
  // Setting the check state by program emits no click, so the toggle is called directly.
  simulateButton->setChecked(simPhase != 1);
  onStartStop();
}

void MainWindow::onHoldTimeout() {
  // Runs only if S stays down the full two seconds. It puts the simulation back to phase 0 with a
  // cleared button and progress, then regenerates.
  physicsTimer->stop();
  simulateButton->setChecked(false);
  simulateButton->setText(QString::fromUtf8("▶ SIMULATE"));
  simPhase = 0;
  phaseTime = 0.0f;
  progressBar->setValue(0);
  generateInitialParticles();
  sKeyLongPressed = true;
}

void MainWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange && renderWidget) {
    // While minimized the canvas holds no stones. On restore they are sent again, but only once a
    // density map exists.
    if (isMinimized()) {
      renderWidget->clearStones();
    } else if (!densityMap.empty()) {
      renderWidget->setStones(currentStones());
    }
  }
  QMainWindow::changeEvent(event);
}
