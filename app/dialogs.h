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
  // A warning with the buttons Yes and No, No the default; true for Yes.
  virtual bool warningQuestion(QWidget* parent, const QString& title, const QString& text);
  // Runs a modal dialog built by the window or by getSaveFileName; returns its result code.
  virtual int exec(QDialog& dialog);
};

// The toolkit's save dialog as the default getSaveFileName runs it. The filter's suffix is its default
// suffix, and the dialog appends it to every chosen name that does not end with it (withSuffix), so that
// "Rose v1.2" and "design.jpg" are saved in the filter's format too (the toolkit itself adds its default
// suffix only to names without a full stop, and Linux's dialog none at all).
std::unique_ptr<QFileDialog> makeSaveFileDialog(QWidget* parent, const QString& caption, const QString& dir,
                                                const QString& filter);

// The question the toolkit's save dialog asks before it replaces the file at path.
QString replaceQuestion(const QString& path);

// The name with "." and the suffix appended unless it already ends with them, in any letter case. An
// empty name or suffix gives the name unchanged.
QString withSuffix(const QString& name, const QString& suffix);

// The seam in use; setDialogs(nullptr) restores the toolkit's dialogs. The caller keeps ownership.
Dialogs& dialogs();
void setDialogs(Dialogs* replacement);
