#include "app/dialogs.h"

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>

QString Dialogs::getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter) {
  return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString withSuffix(const QString& name, const QString& suffix) {
  if (name.isEmpty() || suffix.isEmpty()) return name;
  const QString ending = QLatin1Char('.') + suffix;
  return name.endsWith(ending, Qt::CaseInsensitive) ? name : name + ending;
}

namespace {

class SaveFileDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

 protected:
  // The suffix goes onto the typed name before the dialog's own checks, so that it asks before it
  // replaces the file that will really be written. A folder name still opens the folder.
  void accept() override {
    const QString chosen = selectedFiles().value(0);
    auto* nameEdit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (nameEdit && !chosen.isEmpty() && !QFileInfo(chosen).isDir()) {
      const QString named = withSuffix(chosen, defaultSuffix());
      if (named != chosen) nameEdit->setText(nameEdit->text() + named.mid(chosen.size()));
    }
    QFileDialog::accept();
  }
};

}  // namespace

std::unique_ptr<QFileDialog> makeSaveFileDialog(QWidget* parent, const QString& caption, const QString& dir,
                                                const QString& filter) {
  std::unique_ptr<QFileDialog> dialog = std::make_unique<SaveFileDialog>(parent, caption, dir, filter);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setSupportedSchemes({QStringLiteral("file")});
  // The first pattern of the filter, "*.svg" in "SVG Files (*.svg)".
  static const QRegularExpression firstPattern(QStringLiteral("\\*\\.(\\w+)"));
  dialog->setDefaultSuffix(firstPattern.match(filter).captured(1));
  return dialog;
}

QString replaceQuestion(const QString& path) {
  return QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(path).fileName());
}

QString Dialogs::getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter) {
  const std::unique_ptr<QFileDialog> dialog = makeSaveFileDialog(parent, caption, dir, filter);
  while (exec(*dialog) == QDialog::Accepted) {
    const QString chosen = dialog->selectedFiles().value(0);
    // A platform's own dialog bypasses the name edit above, so any replace question it asked was about
    // the name without the suffix. No goes back to the dialog, as the toolkit's own question does.
    const QString named = withSuffix(chosen, dialog->defaultSuffix());
    if (named == chosen || !QFileInfo::exists(named) ||
        warningQuestion(parent, dialog->windowTitle(), replaceQuestion(named))) {
      return named;
    }
    dialog->selectFile(chosen);
  }
  return QString();
}

QColor Dialogs::getColor(const QColor& initial, QWidget* parent, const QString& title) {
  return QColorDialog::getColor(initial, parent, title);
}

void Dialogs::critical(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::critical(parent, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

void Dialogs::information(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::information(parent, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

bool Dialogs::warningQuestion(QWidget* parent, const QString& title, const QString& text) {
  return QMessageBox::warning(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}

int Dialogs::exec(QDialog& dialog) { return dialog.exec(); }

namespace {
Dialogs defaultDialogs;
Dialogs* current = &defaultDialogs;
}  // namespace

Dialogs& dialogs() { return *current; }

void setDialogs(Dialogs* replacement) { current = replacement ? replacement : &defaultDialogs; }
