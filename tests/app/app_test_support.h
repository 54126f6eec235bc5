#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QDialog>
#include <QImage>
#include <QMetaObject>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "app/dialogs.h"
#include "app/main_window.h"

// Answers the window's modal dialogs without a person and records what was shown.
class FakeDialogs : public Dialogs {
 public:
  FakeDialogs() { setDialogs(this); }
  ~FakeDialogs() override { setDialogs(nullptr); }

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
                          const QString& filter) override {
    openCaptions << caption;
    openDirs << dir;
    openFilters << filter;
    return take(openAnswers);
  }
  QString getSaveFileName(QWidget*, const QString& caption, const QString& dir,
                          const QString& filter) override {
    saveCaptions << caption;
    saveDefaults << dir;
    saveFilters << filter;
    return take(saveAnswers);
  }
  QColor getColor(const QColor& initial, QWidget*, const QString& title) override {
    colorTitles << title;
    colorInitials.push_back(initial);
    if (colorAnswers.empty()) return QColor();
    QColor c = colorAnswers.front();
    colorAnswers.pop_front();
    return c;
  }
  void critical(QWidget*, const QString& title, const QString& text) override {
    messages.push_back({"critical", title, text});
  }
  void information(QWidget*, const QString& title, const QString& text) override {
    messages.push_back({"information", title, text});
  }
  int exec(QDialog& dialog) override {
    ++execCount;
    if (onExec) onExec(dialog);
    return QDialog::Accepted;
  }

 private:
  static QString take(std::deque<QString>& q) {
    if (q.empty()) return QString();
    QString s = q.front();
    q.pop_front();
    return s;
  }
};

// The window's push button with the given text; a test failure when there is none.
inline QPushButton* buttonNamed(QWidget& window, const char* text) {
  for (QPushButton* b : window.findChildren<QPushButton*>()) {
    if (b->text() == QString::fromUtf8(text)) return b;
  }
  ADD_FAILURE() << "no button " << text;
  return nullptr;
}

// Calls a private slot of the window by name, as a connected signal would.
inline void invokeSlot(MainWindow& window, const char* slot) {
  const bool ok = QMetaObject::invokeMethod(&window, slot, Qt::DirectConnection);
  if (!ok) qFatal("no slot %s", slot);
}

// Writes the picture into dir and opens it through the File > Open path of the window.
inline bool openPicture(MainWindow& window, FakeDialogs& fake, const QImage& picture,
                        const QTemporaryDir& dir, const QString& name = "picture.png") {
  const QString path = dir.filePath(name);
  if (!picture.save(path)) return false;
  fake.openAnswers.push_back(path);
  invokeSlot(window, "onLoadImage");
  return !window.sourceImage.empty();
}
