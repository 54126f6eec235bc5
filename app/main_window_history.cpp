#include "app/main_window.h"

void MainWindow::saveUndoState() {}
void MainWindow::performUndo() {}
void MainWindow::performRedo() {}
void MainWindow::restoreHistory(std::vector<HistoryRecord>&, std::vector<HistoryRecord>&) {}
