#include "app/main_window.h"

void MainWindow::buildPresetsGroup(QVBoxLayout*) {}
void MainWindow::onSavePreset() {}
void MainWindow::onLoadPreset() {}
void MainWindow::resetDefaults() {}
void MainWindow::writePresetFile(const QString&) {}
void MainWindow::readPresetFile(const QString&) {}
