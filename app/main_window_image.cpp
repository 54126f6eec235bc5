#include "app/main_window.h"

void MainWindow::onLoadImage() {}
void MainWindow::reprocessDensity() {}
void MainWindow::runDensityChain() {}
void MainWindow::onBlurChanged() {}
void MainWindow::onInvertDensity() {}
void MainWindow::onLoadTexture() {}
void MainWindow::updateScale() {}
void MainWindow::recalculateParams() {}
void MainWindow::generateInitialParticles() {}
void MainWindow::updateSizeLabel() {}
