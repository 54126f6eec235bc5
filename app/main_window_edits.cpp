#include "app/main_window.h"

void MainWindow::onMaskEdited() {}
void MainWindow::onParticlesEdited() {}
void MainWindow::onClearMasks() {}
void MainWindow::applyDeleteMask() {}
