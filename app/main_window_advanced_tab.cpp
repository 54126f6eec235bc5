#include "app/main_window.h"

void MainWindow::buildAdvancedTab(QVBoxLayout*) {}
void MainWindow::onResetShaderParams() {}
