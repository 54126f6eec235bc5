#pragma once

// The undo history as it was: every record holds whole deep copies of the stones and the mask. Kept as
// the reference that the banded records are measured against; it drives the window's design state the
// way its undo and redo did.
#include <opencv2/core.hpp>
#include <vector>

class MainWindow;

struct PlainHistoryRecord {
  std::vector<float> stones;
  cv::Mat mask;
};

struct PlainHistory {
  std::vector<PlainHistoryRecord> undoStack;
  std::vector<PlainHistoryRecord> redoStack;

  // A capture of the window's stones and mask, with the 20-record limit; redo is emptied.
  void capture(const MainWindow& window);
  void undo(MainWindow& window) { restore(window, undoStack, redoStack); }
  void redo(MainWindow& window) { restore(window, redoStack, undoStack); }

 private:
  static void restore(MainWindow& window, std::vector<PlainHistoryRecord>& from,
                      std::vector<PlainHistoryRecord>& to);
};
