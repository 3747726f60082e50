// The replace list page: adding, editing, copying, deleting, moving and checking rules, and
// saving and loading lists.

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QTreeView>

#include "storage/ReplaceListFile.h"
#include "ui/Prompts.h"
#include "ui/QtText.h"
#include "ui/ReplaceListModel.h"
#include "ui/UEdit.h"
#include "ui/UMainForm.h"

namespace textmason {

std::vector<bool> TfrmMainForm::SelectedRules() const {
  std::vector<bool> selected(static_cast<size_t>(replaceModel_->Count()), false);
  for (const QItemSelectionRange& range : lvReplaceStrings->selectionModel()->selection()) {
    for (int row = range.top(); row <= range.bottom(); ++row)
      selected[static_cast<size_t>(row)] = true;
  }
  return selected;
}

void TfrmMainForm::SelectRules(const std::vector<bool>& selected) {
  QItemSelection selection;
  const int lastColumn = replaceModel_->columnCount() - 1;
  for (size_t row = 0; row < selected.size();) {
    if (!selected[row]) {
      ++row;
      continue;
    }
    const size_t first = row;
    while (row < selected.size() && selected[row]) ++row;
    selection.select(replaceModel_->index(static_cast<int>(first), 0),
                     replaceModel_->index(static_cast<int>(row - 1), lastColumn));
  }
  // Thousands of scattered rows make Qt's selection slow where it compares ranges pairwise: when
  // it widens ranges to whole rows (they are whole rows already), when it compares the old
  // selection with the new one (clearing first avoids it), and when it adds up the area of every
  // range to repaint (the list is repainted whole instead).
  lvReplaceStrings->setUpdatesEnabled(false);
  lvReplaceStrings->selectionModel()->clearSelection();
  lvReplaceStrings->selectionModel()->select(selection, QItemSelectionModel::Select);
  lvReplaceStrings->setUpdatesEnabled(true);
}

void TfrmMainForm::AppendRule(ReplaceRule rule) {
  rule.Checked = true;
  const int row = replaceModel_->Append(std::move(rule));
  // The earlier selection stays; the new row joins it and takes the focus.
  lvReplaceStrings->selectionModel()->setCurrentIndex(
      replaceModel_->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TfrmMainForm::AAddExecute() {
  frmEditReplaceString->ResetEditor();
  if (prompts_.ShowModal(*frmEditReplaceString) != QDialog::Accepted) return;
  AppendRule({frmEditReplaceString->GetFindText(), frmEditReplaceString->GetReplaceText(),
              frmEditReplaceString->GetXPath()});
}

// Edit and Copy take the focused row, which need not be selected.
void TfrmMainForm::AEditExecute() {
  const QModelIndex focused = lvReplaceStrings->currentIndex();
  if (!focused.isValid()) return;
  const ReplaceRule& rule = replaceModel_->RuleAt(focused.row());
  frmEditReplaceString->SetRule(rule.Find, rule.Replace, rule.XPath);
  if (prompts_.ShowModal(*frmEditReplaceString) != QDialog::Accepted) return;
  replaceModel_->SetTexts(focused.row(), frmEditReplaceString->GetFindText(),
                          frmEditReplaceString->GetReplaceText(), frmEditReplaceString->GetXPath());
}

void TfrmMainForm::ACopyExecute() {
  const QModelIndex focused = lvReplaceStrings->currentIndex();
  if (focused.isValid()) AppendRule(replaceModel_->RuleAt(focused.row()));
}

void TfrmMainForm::ADeleteExecute() {
  if (!prompts_.Question(this, lblWarning->text(), lblDeleteSelectedItems->text())) return;
  replaceModel_->Remove(SelectedRules());
  UpdateActionStates();
}

void TfrmMainForm::ASelectAllExecute() { replaceModel_->CheckAll(true); }

void TfrmMainForm::AUnselectAllExecute() { replaceModel_->CheckAll(false); }

void TfrmMainForm::AInvertExecute() { replaceModel_->InvertAll(); }

void TfrmMainForm::ACheckSelectedExecute() { replaceModel_->SetChecked(SelectedRules(), true); }

void TfrmMainForm::AUncheckSelectedExecute() { replaceModel_->SetChecked(SelectedRules(), false); }

// The selection travels with the moved rules; the focus stays at its position.
void TfrmMainForm::AMoveUpExecute() {
  std::vector<bool> selected = SelectedRules();
  replaceModel_->MoveUp(selected);
  SelectRules(selected);
}

void TfrmMainForm::AMoveDownExecute() {
  std::vector<bool> selected = SelectedRules();
  replaceModel_->MoveDown(selected);
  SelectRules(selected);
}

std::optional<std::string> TfrmMainForm::ChooseListFile(QFileDialog& dialog) {
  // The dialog opens in the program's folder every time, with the name last chosen in it.
  static constexpr const char* kLastName = "lastChosenName";
  dialog.setDirectory(PathToQString(programFolder_));
  dialog.selectFile(dialog.property(kLastName).toString());
  if (prompts_.ShowModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return std::nullopt;
  const QString chosen = dialog.selectedFiles().first();
  dialog.setProperty(kLastName, QFileInfo(chosen).fileName());
  return PathFromQString(chosen);
}

void TfrmMainForm::ASaveExecute() {
  const std::optional<std::string> path = ChooseListFile(*sdReplaceList);
  if (!path) return;
  try {
    WriteReplaceList(list_, *path);
  } catch (const std::exception& error) {
    // The user must not believe the rules were kept.
    prompts_.Warning(this, lblWarning->text(), ErrorText(error.what()));
  }
}

void TfrmMainForm::ALoadExecute() {
  const std::optional<std::string> path = ChooseListFile(*odReplaceList);
  if (path && LoadReplaceList(*path).damaged)
    prompts_.Warning(this, lblWarning->text(), ErrorText(DamagedListMessage(*path).c_str()));
}

void TfrmMainForm::lblReplaceListClick() { PopupAtCursor(pupReplaceList); }

void TfrmMainForm::lvReplaceStringsDblClick() {
  (lvReplaceStrings->selectionModel()->hasSelection() ? AEdit : AAdd)->trigger();
}

bool TfrmMainForm::lvReplaceStringsKeyDown(int key) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      AEdit->trigger();
      return true;
    case Qt::Key_Insert:
      AAdd->trigger();
      return true;
    case Qt::Key_Delete:
      ADelete->trigger();
      return true;
    default:
      return false;
  }
}

}  // namespace textmason
