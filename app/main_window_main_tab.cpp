#include "app/main_window.h"

// Main tab: built by buildMainTab.
void MainWindow::buildMainTab(QVBoxLayout*) {}
void MainWindow::onToleranceChanged() {}
void MainWindow::onFillMethodChanged(int) {}
void MainWindow::onShadingToggled(bool) {}
