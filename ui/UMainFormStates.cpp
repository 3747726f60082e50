// The main window as a whole: start and close, enabled states, counters, keys and activation.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>

#include "platform/Paths.h"
#include "storage/ReplaceListFile.h"
#include "ui/FileListModel.h"
#include "ui/LinkLabel.h"
#include "ui/Prompts.h"
#include "ui/QtText.h"
#include "ui/ReplaceListModel.h"
#include "ui/Product.h"
#include "ui/UAbout.h"
#include "ui/UConditions.h"
#include "ui/UMainForm.h"

namespace textmason {
namespace {

// Keeps the window in step with its rules, files and clipboard from start to close.
// PrepareMainWindow applies the language file, then the settings, then the default list; FormClose
// saves the settings and writes the list back. In between, page changes, activation and list loads
// end in UpdateActionStates, which derives the enabled states afresh from the two models and their
// views. defaultListKept_ ties the two ends together: set at start, it keeps the close from
// writing the list.
constexpr const char* kDefaultList = "Default.lst";
constexpr const char* kLanguageFile = "Strings.xml";
constexpr const char* kSettingsFile = "Settings.xml";

void SetEnabled(bool enabled, std::initializer_list<QAction*> actions,
                std::initializer_list<QWidget*> links = {}) {
  for (QAction* action : actions) action->setEnabled(enabled);
  for (QWidget* link : links) link->setEnabled(enabled);
}

QString Counter(int checked, int total) { return QString::asprintf("%d / %d", checked, total); }

}  // namespace

void TfrmMainForm::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    prompts_.ErrorBox(this, ErrorText(error.what()));
  }
}

void TfrmMainForm::WarnBox(const QLabel* message) {
  prompts_.Warning(this, lblWarning->text(), message->text());
}

// The selection is noted beforehand because a dropped selection later looks the same as none at
// all. After a failed change the states are recomputed without testing what is left, and the error
// goes on to the caller.
void TfrmMainForm::ChangeRows(QTreeView* view, const std::function<void()>& change) {
  // Rows that go away lose their selection without a signal; the states must follow.
  const bool hadSelection = view->selectionModel()->hasSelection();
  try {
    change();
  } catch (...) {
    if (hadSelection) UpdateActionStates();
    throw;
  }
  if (hadSelection && !view->selectionModel()->hasSelection()) UpdateActionStates();
}

void TfrmMainForm::PrepareMainWindow() {
  ApplyLanguage(programFolder_ + kLanguageFile, Windows());
  // Must follow the translation, since the widths depend on the captions it sets.
  ArrangeLinkLabels();
  if (IsExistingFile(programFolder_ + kSettingsFile)) LoadSettings();
  const std::string defaultList = programFolder_ + kDefaultList;
  if (LoadReplaceList(defaultList).damaged) {
    // Written at close, it would lose what it holds.
    const DamagedListSetAside setAside = SetAsideDamagedList(defaultList);
    // A damaged file that could not be renamed still lies at the default path, so the flag makes
    // FormClose leave it alone. After a successful rename, closing writes a new Default.lst.
    defaultListKept_ = !setAside.renamed;
    prompts_.Warning(this, lblWarning->text(), ErrorText(setAside.message.c_str()));
  }
}

ListLoad TfrmMainForm::LoadReplaceList(const std::string& path) {
  ListLoad found;
  bool firstItemLoaded = false;
  try {
    // Lives only inside the try block, so it is destroyed before the catch block or the code below
    // asks the model for its rows.
    ReplaceListModel::Reset reset(*replaceModel_);
    // The qualified name is needed: inside the class, the plain name finds this method, not the
    // free function.
    found = textmason::LoadReplaceList(list_, path, &firstItemLoaded);
  } catch (...) {
    UpdateActionStates();  // the rules are gone all the same
    throw;
  }
  if (found) {
    // The box shows the opposite of the stored value: IgnoreCase true leaves it unchecked.
    cbCaseSensitive->setChecked(!list_.IgnoreCase);
    frmConditions->ShowConditions();
    if (firstItemLoaded) {
      lvReplaceStrings->selectionModel()->setCurrentIndex(
          replaceModel_->index(0, 0),
          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
  }
  // Also when no selection changed: the number of rules did, or the selection went with them.
  UpdateActionStates();
  return found;
}

bool TfrmMainForm::ReplacePageHasSelection() const {
  return lvReplaceStrings->selectionModel()->hasSelection();
}

void TfrmMainForm::UpdateActionStates() {
  const bool hasRules = replaceModel_->Count() > 0;
  const bool ruleSelected = ReplacePageHasSelection();
  const bool hasFiles = fileModel_->Count() > 0;
  const bool fileSelected = lvFiles->selectionModel()->hasSelection();

  // With 5 rules, AReplace is enabled on the files and clipboard pages and disabled on the rules
  // page; with none it is disabled everywhere.
  AReplace->setEnabled(hasRules && PageControl->currentWidget() != tsReplace);
  btnCondConvert->setEnabled(btnConvert->isEnabled());
  SetEnabled(hasFiles, {ASelectAllFiles, AUnSelectAllFiles, AInvertAllFiles},
             {lblSelectAll, lblUnselectAll, lblInvert});
  SetEnabled(fileSelected, {ACheckSelectedFiles, AUnCheckSelectedFiles});
  SetEnabled(hasRules, {ASelectAll, AUnselectAll, AInvert},
             {lblReplSelectAll, lblReplUnselectAll, lblReplInvert});
  SetEnabled(ruleSelected, {ACheckSelected, AUncheckSelected});
  SetEnabled(ruleSelected, {AEdit, ADelete}, {lblEdit, lblDelete});
  // Moving needs a second rule to change places with. With 3 rules and the top one selected both
  // directions are enabled; with a single rule neither is.
  SetEnabled(replaceModel_->Count() > 1 && ruleSelected, {AMoveUp, AMoveDown},
             {lblMoveUp, lblMoveDown});
  ASave->setEnabled(hasRules);

  // Each call on this page, including one from activation, replaces the memo's text. A clipboard
  // without text leaves the memo as it was.
  if (PageControl->currentWidget() == tsClipboard) {
    const QMimeData* offered = QGuiApplication::clipboard()->mimeData();
    if (offered && offered->hasText()) {
      memClipboard->clear();
      memClipboard->insertPlainText(WithLineBreaks(offered->text()));
    }
  }
}

void TfrmMainForm::tmrUpdateTimer() {
  lblFilesCount->setText(Counter(fileModel_->CheckedCount(), fileModel_->Count()));
  lblReplaceCount->setText(Counter(replaceModel_->CheckedCount(), replaceModel_->Count()));
}

// Mouse events reach a view through its viewport, key events through the view itself, hence the
// different objects compared. A handled key stops here, even when its action is disabled and
// trigger() does nothing; double clicks still go on to the view.
bool TfrmMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick) {
    if (watched == lvFiles->viewport()) lvFilesDblClick();
    if (watched == lvReplaceStrings->viewport()) lvReplaceStringsDblClick();
  } else if (event->type() == QEvent::KeyPress && watched == lvReplaceStrings) {
    if (lvReplaceStringsKeyDown(static_cast<QKeyEvent*>(event)->key())) return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TfrmMainForm::FormKeyDown(int key) {
  if (key == Qt::Key_F5) btnRefresh->click();  // the key goes on to the focused control
}

void TfrmMainForm::PageControlChange() { UpdateActionStates(); }

void TfrmMainForm::ApplicationEvents1Activate() { UpdateActionStates(); }

void TfrmMainForm::btnCloseClick() { close(); }

void TfrmMainForm::lblAboutClick() { prompts_.ShowModal(*frmAbout); }

// The logo's hint is the site's host name; the address opened is built from it.
void TfrmMainForm::Image1Click() {
  prompts_.OpenUrl(QStringLiteral("http://") + Image1->toolTip());
}

void TfrmMainForm::lblHelpClick() { prompts_.OpenUrl(QString::fromLatin1(kProductWebPage)); }

void TfrmMainForm::ASaveStringsExecute() {
  ExportLanguageTemplate(programFolder_ + kLanguageFile, Windows());
}

// The close is accepted even when the list could not be written; FormClose has shown the warning
// by then.
void TfrmMainForm::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
}

void TfrmMainForm::FormClose() {
  SaveSettings();
  if (defaultListKept_) return;
  const std::string path = programFolder_ + kDefaultList;
  try {
    WriteReplaceList(list_, path);
  } catch (const std::exception& error) {
    // The rules would be lost unseen: say so before the window goes.
    prompts_.Warning(this, lblWarning->text(), ErrorText(error.what()));
  }
}

}  // namespace textmason
