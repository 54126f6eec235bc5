#include "app/main_window.h"

void MainWindow::showAboutDialog() {}
