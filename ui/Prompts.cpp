/*
 * Answers each prompt with Qt's static message boxes, folder dialog and desktop services. The
 * boxes and dialogs run a nested event loop, so the caller waits and gets the user's answer as a
 * plain return value.
 */
#include "ui/Prompts.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace textmason {

void DialogPrompts::Warning(QWidget* owner, const QString& caption, const QString& text) {
  QMessageBox::warning(owner, caption, text, QMessageBox::Ok);
}

bool DialogPrompts::Question(QWidget* owner, const QString& caption, const QString& text) {
  // Yes is the default button, so Enter accepts; Escape or closing the box counts as No and gives
  // false.
  return QMessageBox::question(owner, caption, text, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::Yes) == QMessageBox::Yes;
}

void DialogPrompts::Information(QWidget* owner, const QString& caption, const QString& text) {
  QMessageBox::information(owner, caption, text, QMessageBox::Ok);
}

void DialogPrompts::ErrorBox(QWidget* owner, const QString& text) {
  QMessageBox::critical(owner, QStringLiteral("Textmason"), text, QMessageBox::Ok);
}

std::optional<QString> DialogPrompts::ChooseFolder(QWidget* owner, const QString& title,
                                                   const QString& folder) {
  const QString chosen = QFileDialog::getExistingDirectory(owner, title, folder);
  // A cancelled dialog returns an empty string, which must not reach the caller as a folder path.
  if (chosen.isEmpty()) return std::nullopt;
  return chosen;
}

void DialogPrompts::OpenUrl(const QString& address) { QDesktopServices::openUrl(QUrl(address)); }

int DialogPrompts::ShowModal(QDialog& dialog) { return dialog.exec(); }

}  // namespace textmason
