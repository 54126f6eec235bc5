/*
 * Starts the application: names it, sets the Fusion style and an antialiased, fully hinted default
 * font, then runs the event loop around one main window.
 */
#include <QApplication>
#include <QFont>

#include "app/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName("Quarnel");
  QApplication::setStyle("Fusion");

  QFont font("Segoe UI", 10);
  font.setStyleStrategy(QFont::PreferAntialias);
  font.setHintingPreference(QFont::PreferFullHinting);
  QApplication::setFont(font);

  int result = 0;
  {
    MainWindow window;
    window.show();
    result = app.exec();
  }
  return result;
}
