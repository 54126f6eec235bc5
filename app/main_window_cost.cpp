#include "app/main_window.h"

void MainWindow::buildCostTab(QVBoxLayout*) {}
void MainWindow::recalculateCost() {}
