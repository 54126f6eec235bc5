#include "app/dialogs.h"

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>

QString Dialogs::getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter) {
  return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

std::unique_ptr<QFileDialog> makeSaveFileDialog(QWidget* parent, const QString& caption, const QString& dir,
                                                const QString& filter) {
  auto dialog = std::make_unique<QFileDialog>(parent, caption, dir, filter);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setSupportedSchemes({QStringLiteral("file")});
  // The first pattern of the filter, "*.svg" in "SVG Files (*.svg)".
  static const QRegularExpression firstPattern(QStringLiteral("\\*\\.(\\w+)"));
  dialog->setDefaultSuffix(firstPattern.match(filter).captured(1));
  return dialog;
}

QString Dialogs::getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter) {
  const std::unique_ptr<QFileDialog> dialog = makeSaveFileDialog(parent, caption, dir, filter);
  if (dialog->exec() != QDialog::Accepted) return QString();
  return dialog->selectedFiles().value(0);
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

int Dialogs::exec(QDialog& dialog) { return dialog.exec(); }

namespace {
Dialogs defaultDialogs;
Dialogs* current = &defaultDialogs;
}  // namespace

Dialogs& dialogs() { return *current; }

void setDialogs(Dialogs* replacement) { current = replacement ? replacement : &defaultDialogs; }
