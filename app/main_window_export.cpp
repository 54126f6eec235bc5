#include "app/main_window.h"

void MainWindow::showExportDialog() {}
void MainWindow::onExportSVG() {}
void MainWindow::onExportDXF() {}
void MainWindow::onExportPNG() {}
void MainWindow::onExportCSV() {}
ExportSettings MainWindow::buildExportSettings() const { return ExportSettings{}; }
