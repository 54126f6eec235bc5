#pragma once

// What tests and benchmarks need to drive the main window without a person: answered dialogs, slots
// called by name, and a picture opened through File > Open.
#include <QColor>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

#include "app/dialogs.h"

class MainWindow;
class QDialog;
class QImage;
class QTemporaryDir;

// Answers the window's modal dialogs without a person and records what was shown.
class FakeDialogs : public Dialogs {
 public:
  FakeDialogs();
  ~FakeDialogs() override;

  struct Message {
    QString kind;  // "critical" or "information"
    QString title;
    QString text;
  };

  std::deque<QString> openAnswers;  // next getOpenFileName results; empty queue answers ""
  std::deque<QString> saveAnswers;
  std::deque<QColor> colorAnswers;  // empty queue answers an invalid colour (cancel)
  QStringList openCaptions, saveCaptions, saveDefaults, colorTitles;
  QStringList openDirs, openFilters, saveFilters;
  std::vector<QColor> colorInitials;
  std::vector<Message> messages;
  // Runs while a modal dialog would be open; the dialog is closed afterwards. May be empty.
  std::function<void(QDialog&)> onExec;
  int execCount = 0;

  QString getOpenFileName(QWidget*, const QString& caption, const QString& dir,
                          const QString& filter) override;
  QString getSaveFileName(QWidget*, const QString& caption, const QString& dir,
                          const QString& filter) override;
  QColor getColor(const QColor& initial, QWidget*, const QString& title) override;
  void critical(QWidget*, const QString& title, const QString& text) override;
  void information(QWidget*, const QString& title, const QString& text) override;
  int exec(QDialog& dialog) override;
};

// Calls a private slot of the window by name, as a connected signal would.
void invokeSlot(MainWindow& window, const char* slot);

// Writes the picture into dir and opens it through the File > Open path of the window.
bool openPicture(MainWindow& window, FakeDialogs& fake, const QImage& picture, const QTemporaryDir& dir,
                 const QString& name = "picture.png");
