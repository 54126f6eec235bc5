/*
 * Builds and shows a modal About box with a centred rich-text label from aboutHtml, a link label
 * from aboutLinkHtml and a centred Close button that accepts the dialog. The dialog lives on the
 * stack, so it and every child widget are destroyed when showAboutDialog returns from
 * dialogs().exec.
 */
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialog_style.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "extras/about_text.h"

void MainWindow::showAboutDialog() {
  QDialog dialog(this);
  dialog.setWindowTitle("About Quarnel");
  dialog.setFixedSize(550, 500);
  dialog.setStyleSheet(dialogStyleSheet);
  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(10);

  auto* text = new QLabel(&dialog);
  text->setStyleSheet(
      "background: transparent; border: none; color: #e0e0e0; font-family: 'Segoe UI', sans-serif; "
      "font-size: "
      "13px;");
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignCenter);
  text->setMaximumHeight(220);
  text->setMinimumHeight(120);
  text->setText(aboutHtml());
  text->setTextFormat(Qt::RichText);
  layout->addWidget(text, 1);

  auto* link = new QLabel(&dialog);
  link->setAlignment(Qt::AlignCenter);
  link->setStyleSheet("color: #569cd6; font-size: 12px;");
  link->setText(aboutLinkHtml());
  // Clicking an anchor opens it through the desktop's handler instead of only emitting
  // linkActivated.
  link->setOpenExternalLinks(true);
  link->setTextFormat(Qt::RichText);
  layout->addWidget(link, 0);

  // Created without a parent; adding its row to the dialog's layout reparents it to the dialog.
  auto* closeButton = new QPushButton("Close");
  closeButton->setFixedWidth(120);
  connect(closeButton, &QPushButton::clicked, &dialog, &QDialog::accept);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(closeButton);
  row->addStretch();
  layout->addLayout(row, 0);

  dialogs().exec(dialog);
}
