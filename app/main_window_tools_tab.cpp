#include "app/main_window.h"

void MainWindow::buildToolsTab(QVBoxLayout*) {}
void MainWindow::onClearTexture() {}
void MainWindow::onChooseSmallColor() {}
void MainWindow::onChooseLargeColor() {}
void MainWindow::onMaskToolToggled(int, QPushButton*, QPushButton*, QPushButton*) {}
