// The files page: the folder, the masks and the listed files with their check boxes.

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>

#include <algorithm>

#include "platform/Error.h"
#include "ui/FileListModel.h"
#include "ui/Prompts.h"
#include "ui/QtText.h"
#include "ui/MainWindow.h"

namespace textmason {
namespace {

// The focus can only go to a control that is shown: at start the files page is hidden, and a
// stored folder that has vanished must give its one warning and nothing more.
void FocusIfShown(QWidget* control) {
  if (control->isVisible()) control->setFocus();
}

}  // namespace

void MainWindow::RefreshFileList() {
  ApplyFolder(edtFolder->text());
  ApplyMask(cmbMask->currentText());
  flbFiles_.Reread();
  ChangeRows(lvFiles, [&] {
    lvFiles->setUpdatesEnabled(false);
    fileModel_->SetNames(LastFolder.empty() ? std::vector<std::string>() : flbFiles_.ListedNames());
    lvFiles->setUpdatesEnabled(true);
  });
}

void MainWindow::ApplyFolder(const QString& folderText) {
  const std::string text = PathFromQString(folderText);
  try {
    flbFiles_.ApplyFolderText(text);
    LastFolder = text;
  } catch (const Error&) {
    WarnBox(lblFolderNotFound);
    // The listing keeps the last folder that could be applied; the box keeps what was typed.
    FocusIfShown(edtFolder);
  }
}

void MainWindow::ApplyMask(const QString& maskText) {
  const std::string mask = PathFromQString(maskText);
  try {
    flbFiles_.SetMask(mask);
    LastMask = mask;
  } catch (const Error&) {
    WarnBox(lblWrongFileMask);
    flbFiles_.SetMask(LastMask);
    FocusIfShown(cmbMask);
  }
}

void MainWindow::RememberMask() {
  const QString mask = cmbMask->currentText();
  for (int i = 0; i < cmbMask->count(); ++i) {
    if (cmbMask->itemText(i).compare(mask, Qt::CaseInsensitive) == 0) return;
  }
  cmbMask->addItem(mask);
}

void MainWindow::btnFolderClick() {
  const std::optional<QString> folder =
      prompts_.ChooseFolder(this, QStringLiteral("Укажите папку с файлами"), edtFolder->text());
  if (!folder) return;
  edtFolder->setText(QDir::toNativeSeparators(*folder));
  btnRefresh->click();
}

void MainWindow::btnRefreshClick() {
  if (PageControl->currentWidget() == tsFiles) {
    RefreshFileList();
    RememberMask();
  }
  UpdateActionStates();
}

void MainWindow::lvFilesDblClick() {
  const QModelIndexList selected = lvFiles->selectionModel()->selectedRows();
  if (selected.isEmpty()) return;
  const int first = std::min_element(selected.begin(), selected.end())->row();
  fileModel_->SetChecked(first, !fileModel_->IsChecked(first));
}

void MainWindow::SetSelectedFilesChecked(bool checked) {
  for (const QModelIndex& row : lvFiles->selectionModel()->selectedRows())
    fileModel_->SetChecked(row.row(), checked);
}

void MainWindow::ACheckSelectedFilesExecute() { SetSelectedFilesChecked(true); }

void MainWindow::AUnCheckSelectedFilesExecute() { SetSelectedFilesChecked(false); }

void MainWindow::ASelectAllFilesExecute() { fileModel_->CheckAll(true); }

void MainWindow::AUnSelectAllFilesExecute() { fileModel_->CheckAll(false); }

void MainWindow::AInvertAllFilesExecute() { fileModel_->InvertAll(); }

}  // namespace textmason
