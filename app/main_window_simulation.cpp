#include "app/main_window.h"

void MainWindow::onStartStop() {}
void MainWindow::onPhysicsTimer() {}
Params MainWindow::buildPhysicsParams() const { return Params{}; }
void MainWindow::updateGapInflation() {}
