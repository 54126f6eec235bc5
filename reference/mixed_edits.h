#pragma once

// The edits a user mixes while touching up a layout, driven through the window's canvas and slots the
// way the mouse and the menus reach them; tests and benchmarks share them to measure the history.
#include <string>

class MainWindow;

// How many kinds of edit runMixedEdit cycles through.
constexpr int kMixedEditKinds = 10;

// Runs edit number `step` of the cycle (step modulo kMixedEditKinds picks the kind; the step also moves
// where on the picture it lands): a stone click, mask strokes of each value, a right-click delete,
// the delete mask, Clear Masks, smart trim and an erasing stroke. Each one captures one undo record.
void runMixedEdit(MainWindow& window, int step);

// The kind of edit that runMixedEdit runs for `step`, for messages.
std::string mixedEditName(int step);

// The process's resident memory in MiB, read from /proc/self/statm.
double residentMb();
