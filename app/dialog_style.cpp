/*
 * Defines the dialog style sheet as one string, which the compiler joins from adjacent literals.
 */
#include "app/dialog_style.h"

const char* const dialogStyleSheet =
    "QWidget{background-color:#1e1e1e;color:#d4d4d4;font-family:'Segoe UI',sans-serif;font-size:12px;} "
    "QDialog{background-color:#1e1e1e;} QLabel{color:#d4d4d4;background:transparent;} "
    "QPushButton{background-color:#333337;border:1px solid #3e3e42;padding:5px 10px;border-radius:4px;font-"
    "weight:600;color:#d4d4d4;} QPushButton:hover{background-color:#3e3e42;border-color:#007acc;color:#fff;}";
