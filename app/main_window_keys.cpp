#include "app/main_window.h"

void MainWindow::keyPressEvent(QKeyEvent* event) { QMainWindow::keyPressEvent(event); }
void MainWindow::keyReleaseEvent(QKeyEvent* event) { QMainWindow::keyReleaseEvent(event); }
void MainWindow::changeEvent(QEvent* event) { QMainWindow::changeEvent(event); }
void MainWindow::onHoldTimeout() {}
