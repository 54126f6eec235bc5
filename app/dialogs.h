#pragma once

#include <QColor>
#include <QString>
#include <memory>

class QDialog;
class QFileDialog;
class QWidget;

// The one seam through which the window opens modal dialogs, so that tests can answer them.
// The default implementation uses the toolkit's own dialogs.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                  const QString& filter);
  virtual QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                  const QString& filter);
  virtual QColor getColor(const QColor& initial, QWidget* parent, const QString& title);
  virtual void critical(QWidget* parent, const QString& title, const QString& text);
  virtual void information(QWidget* parent, const QString& title, const QString& text);
  // Runs a modal dialog built by the window; returns its result code.
  virtual int exec(QDialog& dialog);
};

// The toolkit's save dialog as the default getSaveFileName runs it. The filter's suffix is its default
// suffix, so that a name typed without one gets it on every platform (Linux's dialog adds none itself).
std::unique_ptr<QFileDialog> makeSaveFileDialog(QWidget* parent, const QString& caption, const QString& dir,
                                                const QString& filter);

// The seam in use; setDialogs(nullptr) restores the toolkit's dialogs. The caller keeps ownership.
Dialogs& dialogs();
void setDialogs(Dialogs* replacement);
