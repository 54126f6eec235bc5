#pragma once

// Style sheet shared by the export options dialog and the About dialog.
extern const char* const dialogStyleSheet;
