#include "app/main_window.h"

void MainWindow::onSmartTrim() {}
void MainWindow::smartTrim() {}
