// The files page: the folder, the masks and the listed files with their check boxes.

#include "ui/FilesPage.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/Error.h"
#include "ui/Accessible.h"
#include "ui/ActionControls.h"
#include "ui/CaptionPanel.h"
#include "ui/FileListModel.h"
#include "ui/Guarded.h"
#include "ui/LinkLabel.h"
#include "ui/MessageLabels.h"
#include "ui/Named.h"
#include "ui/PageLayout.h"
#include "ui/Prompts.h"
#include "ui/QtText.h"

namespace textmason {
namespace {

// The focus can only go to a control that is shown: at start the files page is hidden, and a
// stored folder that has vanished must give its one warning and nothing more.
void FocusIfShown(QWidget* control) {
  if (control->isVisible()) control->setFocus();
}

}  // namespace

// The order of the steps matters. The model comes before the view that shows it, the actions
// before the menu and the handlers that use them, and the view before the menu is attached to it.
// ConnectHandlers comes last of the builders because it needs the controls of both panels.
FilesPage::FilesPage(QObject* actionList, QAction* replace, QAction* condReplace,
                     const MessageLabels& messages, Prompts& prompts, QWidget* window)
    : QWidget(window), messages_(messages), prompts_(prompts) {
  setObjectName(QStringLiteral("tsFiles"));
  fileModel_ = new FileListModel(this);
  CreateActions(actionList);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(CreateFolderPanel());
  lvFiles = ReportView("lvFiles", fileModel_, this);
  lvFiles->header()->setStretchLastSection(false);  // the column keeps its width
  lvFiles->header()->resizeSection(0, 600);
  lvFiles->setAccessibleName(QStringLiteral("Файлы"));
  layout->addWidget(lvFiles, 1);
  layout->addWidget(CreateLinkPanel());
  CreateMenu(replace, condReplace);
  ConnectHandlers();
  edtFolder->clear();
  cmbMask->setEditText(QStringLiteral("*.*"));
  // The five masks added so far are the program's own. Entries from index 5 on are the user's,
  // which is how UserMasks tells them apart, so built-in masks must be added before this line.
  BuiltInMaskCount = cmbMask->count();
}

// The actions go into the window's action list, not the page, and share the category "Files".
void FilesPage::CreateActions(QObject* actionList) {
  const auto action = [actionList](const char* name, const QString& caption) {
    return NewAction(actionList, name, caption, QStringLiteral("Files"));
  };
  ACheckSelectedFiles = action("ACheckSelectedFiles", QStringLiteral("Отметить"));
  AUnCheckSelectedFiles = action("AUnCheckSelectedFiles", QStringLiteral("Снять отметки"));
  ASelectAllFiles = action("ASelectAllFiles", QStringLiteral("Отметить все"));
  AUnSelectAllFiles = action("AUnSelectAllFiles", QStringLiteral("Снять все отметки"));
  AInvertAllFiles = action("AInvertAllFiles", QStringLiteral("Инвертировать"));
}

QWidget* FilesPage::CreateFolderPanel() {
  Panel1 = Named(new CaptionPanel(this), "Panel1");
  Panel1->setFixedHeight(38);
  Panel1->SetCaption(QStringLiteral("Папка:"));
  edtFolder = Named(new QLineEdit(Panel1), "edtFolder");
  // As the box's label, the caption passes its shortcut key, if it has one, on to the box and
  // names it for screen readers.
  Panel1->CaptionLabel()->setBuddy(edtFolder);
  // The browse button sits inside the right end of the folder box.
  btnFolder = Named(new QToolButton(edtFolder), "btnFolder");
  btnFolder->setText(QStringLiteral("..."));
  btnFolder->setAccessibleName(QStringLiteral("Укажите папку с файлами"));
  // As a child of the text box the button would otherwise show the text cursor.
  btnFolder->setCursor(Qt::ArrowCursor);
  // The width grows with the caption, but the height is fixed to fit inside the box: a hint of 24
  // gives 24 by 18.
  btnFolder->setFixedSize(std::max(18, btnFolder->sizeHint().width()), 18);
  auto* inside = Row(edtFolder, QMargins(0, 0, 2, 0));
  inside->addStretch();
  inside->addWidget(btnFolder, 0, Qt::AlignVCenter);
  // Keeps typed text from running under the button. A button 18 wide reserves 20: its width and
  // the gap of 2 to its right.
  edtFolder->setTextMargins(0, 0, btnFolder->width() + 2, 0);
  cmbMask = Named(new EditableComboBox(Panel1), "cmbMask");
  cmbMask->setInsertPolicy(QComboBox::NoInsert);  // the program decides which masks to keep
  cmbMask->addItems({QStringLiteral("*.*"), QStringLiteral("*.txt"), QStringLiteral("*.htm;*.html"),
                     QStringLiteral("*.xml"), QStringLiteral("*.php")});
  cmbMask->setFixedWidth(143);
  // The box and the line typed in it, which takes the focus, say what they are for.
  cmbMask->setAccessibleName(QStringLiteral("Маска файлов"));
  cmbMask->lineEdit()->setAccessibleName(cmbMask->accessibleName());
  btnRefresh = Named(new QPushButton(QStringLiteral("Обновить"), Panel1), "btnRefresh");

  auto* folderRow = Row(Panel1, QMargins(8, 7, 8, 0));
  folderRow->addWidget(Panel1->CaptionLabel());
  folderRow->addSpacing(6);
  folderRow->addWidget(edtFolder, 1);
  folderRow->addSpacing(3);
  folderRow->addWidget(cmbMask);
  folderRow->addSpacing(3);
  folderRow->addWidget(btnRefresh);
  return Panel1;
}

QWidget* FilesPage::CreateLinkPanel() {
  Panel3 = Named(new CaptionPanel(this), "Panel3");
  Panel3->setFixedHeight(23);
  lblSelectAll = Named(new LinkLabel(QStringLiteral("Отметить все"), Panel3), "lblSelectAll");
  lblUnselectAll = Named(new LinkLabel(QStringLiteral("Снять отметки"), Panel3), "lblUnselectAll");
  lblInvert = Named(new LinkLabel(QStringLiteral("Инвертировать"), Panel3), "lblInvert");
  lblFilesCount = Named(new QLabel(Panel3), "lblFilesCount");
  lblFilesCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblEncodingHint = Named(
      new QLabel(QStringLiteral("Файлы похожи на UTF-8: смените кодировку списка"), Panel3),
      "lblEncodingHint");
  lblEncodingHint->setToolTip(
      QStringLiteral("Отмеченные файлы похожи на текст в UTF-8, а список замен - в Windows-1251. "
                     "Кодировку списка выбирают на странице \"Список замен\"."));
  // The window's minimum size leaves room for the hint, which comes and goes.
  QSizePolicy keepsItsPlace = lblEncodingHint->sizePolicy();
  keepsItsPlace.setRetainSizeWhenHidden(true);
  lblEncodingHint->setSizePolicy(keepsItsPlace);
  lblEncodingHint->hide();
  auto* linkRow = Row(Panel3, QMargins(8, 0, 8, 0));
  AddLinks(linkRow, {lblSelectAll, lblUnselectAll, lblInvert});
  linkRow->addSpacing(16);
  linkRow->addWidget(lblEncodingHint);
  linkRow->addStretch();
  linkRow->addWidget(lblFilesCount);
  return Panel3;
}

// AddUndoEntries counts on this order: the second separator must stay at index 5, after two
// entries, a separator and two more entries.
void FilesPage::CreateMenu(QAction* replace, QAction* condReplace) {
  pupFiles = Named(new QMenu(this), "pupFiles");
  AddMenuEntry(pupFiles, ACheckSelectedFiles, "N3");
  AddMenuEntry(pupFiles, AUnCheckSelectedFiles, "N4");
  pupFiles->addSeparator();
  AddMenuEntry(pupFiles, replace, "N11");
  AddMenuEntry(pupFiles, condReplace, "N12");
  pupFiles->addSeparator();
  AddMenuEntry(pupFiles, ASelectAllFiles, "ASelectAll1");
  AddMenuEntry(pupFiles, AUnSelectAllFiles, "AUnselectAll1");
  AddMenuEntry(pupFiles, AInvertAllFiles, "AInvert1");
  AttachContextMenu(lvFiles, pupFiles);
}

void FilesPage::AddUndoEntries(QAction* undo, QAction* keepUndo) {
  // After "Заменить при условии ...", before the separator that follows it.
  QAction* const before = pupFiles->actions().at(5);
  // AddMenuEntry appends the entries at the menu's end. The insertAction calls below then move
  // them, since Qt takes an action out of its old place before inserting it. Both go before the
  // same separator, so miUndo stays above miKeepUndo. A second call would find miUndo at index 5,
  // not the separator.
  miUndo = AddMenuEntry(pupFiles, undo, "miUndo");
  miKeepUndo = AddMenuEntry(pupFiles, keepUndo, "miKeepUndo");
  pupFiles->insertAction(before, miUndo);
  pupFiles->insertAction(before, miKeepUndo);
}

// A refresh asked for by the user, through the button, Enter in either box or a mask picked from
// the list, becomes a click of btnRefresh. The page passes that click on as RefreshClicked and
// does not call Refresh itself.
void FilesPage::ConnectHandlers() {
  ConnectGuarded(btnFolder, &QAbstractButton::clicked, this, &FilesPage::btnFolderClick, prompts_);
  connect(btnRefresh, &QAbstractButton::clicked, this, &FilesPage::RefreshClicked);
  connect(edtFolder, &QLineEdit::returnPressed, btnRefresh, &QPushButton::click);
  cmbMask->installEventFilter(this);  // Enter
  connect(cmbMask, &QComboBox::activated, btnRefresh, &QPushButton::click);
  connect(lvFiles->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &FilesPage::StatesChanged);
  // Mouse events of an item view arrive at its viewport, so a filter on the view itself would not
  // see them.
  lvFiles->viewport()->installEventFilter(this);  // double clicks, also on empty space
  const std::pair<QAction*, void (FilesPage::*)()> commands[] = {
      {ACheckSelectedFiles, &FilesPage::ACheckSelectedFilesExecute},
      {AUnCheckSelectedFiles, &FilesPage::AUnCheckSelectedFilesExecute},
      {ASelectAllFiles, &FilesPage::ASelectAllFilesExecute},
      {AUnSelectAllFiles, &FilesPage::AUnSelectAllFilesExecute},
      {AInvertAllFiles, &FilesPage::AInvertAllFilesExecute},
  };
  for (const auto& [action, handler] : commands)
    ConnectGuarded(action, &QAction::triggered, this, handler, prompts_);
  // The links go through the actions, so they are disabled along with them when there are no
  // files.
  TriggerOnClick(lblSelectAll, ASelectAllFiles);
  TriggerOnClick(lblUnselectAll, AUnSelectAllFiles);
  TriggerOnClick(lblInvert, AInvertAllFiles);
}

// The page itself comes first. lblEncodingHint is not in this list; LaterComponents hands it out
// separately.
std::vector<QObject*> FilesPage::ComponentsInDesignOrder() {
  return {this,   Panel1,       btnRefresh,     btnFolder, lvFiles,
          Panel3, lblSelectAll, lblUnselectAll, lblInvert, lblFilesCount};
}

// RestoreFolder calls RefreshFileList directly, so a restored mask is listed without being added
// to the box's entries.
void FilesPage::Refresh() {
  RefreshFileList();
  RememberMask();
}

// Folder and mask are settled before the directory is read again, and the names are fetched last.
// When either is refused, its Apply method warns and returns, and the listing goes on with the
// last value that was accepted.
void FilesPage::RefreshFileList() {
  ApplyFolder(edtFolder->text());
  ApplyMask(cmbMask->currentText());
  flbFiles_.Reread();
  // Rows that go away lose their selection without a signal; the states must follow.
  const bool hadSelection = lvFiles->selectionModel()->hasSelection();
  try {
    lvFiles->setUpdatesEnabled(false);
    // An empty LastFolder means that no folder is chosen, and the list is then empty whatever
    // flbFiles_ would give.
    fileModel_->SetNames(LastFolder.empty() ? std::vector<std::string>() : flbFiles_.ListedNames());
    lvFiles->setUpdatesEnabled(true);
  } catch (...) {
    if (hadSelection) emit StatesChanged();
    throw;
  }
  if (hadSelection && !lvFiles->selectionModel()->hasSelection()) emit StatesChanged();
}

// Takes the same path as the user's click; Qt ignores the call while the button is disabled.
void FilesPage::ClickRefresh() { btnRefresh->click(); }

// The paths come in the order of the rows. They are built from the stored name and not from the
// text shown, because that name keeps the system's bytes.
std::vector<std::string> FilesPage::CheckedPaths() const {
  std::vector<std::string> paths;
  for (int row = 0; row < fileModel_->Count(); ++row) {
    if (fileModel_->IsChecked(row)) paths.push_back(flbFiles_.PathOf(fileModel_->NameAt(row)));
  }
  return paths;
}

// Stops as soon as it has enough, so that a long list is not walked to its end. With a count of 2
// and rows 0, 3 and 5 checked it returns rows 0 and 3 and does not look at row 4. Fewer checked
// files give a shorter result, and a count of 0 an empty one.
std::vector<std::string> FilesPage::FirstCheckedPaths(size_t count) const {
  std::vector<std::string> paths;
  for (int row = 0; row < fileModel_->Count() && paths.size() < count; ++row) {
    if (fileModel_->IsChecked(row)) paths.push_back(flbFiles_.PathOf(fileModel_->NameAt(row)));
  }
  return paths;
}

void FilesPage::ShowEncodingHint(bool shown) { lblEncodingHint->setVisible(shown); }

std::vector<QObject*> FilesPage::LaterComponents() { return {lblEncodingHint}; }

// Only the actions are set here; the links and menu entries follow through their connections. The
// first three depend on there being rows, the other two on a selection, so this has to run after
// either changes.
void FilesPage::UpdateActionStates() {
  const bool hasFiles = fileModel_->Count() > 0;
  const bool selected = lvFiles->selectionModel()->hasSelection();
  for (QAction* action : {ASelectAllFiles, AUnSelectAllFiles, AInvertAllFiles})
    action->setEnabled(hasFiles);
  for (QAction* action : {ACheckSelectedFiles, AUnCheckSelectedFiles}) action->setEnabled(selected);
}

// The number of checked files goes first, the number of listed ones second.
void FilesPage::UpdateCounter() {
  lblFilesCount->setText(Counter(fileModel_->CheckedCount(), fileModel_->Count()));
}

void FilesPage::FitButtons() { SetMinimumSize(btnRefresh, {63, 23}); }

int FilesPage::ColumnWidth() const { return lvFiles->header()->sectionSize(0); }

void FilesPage::SetColumnWidth(int width) { lvFiles->header()->resizeSection(0, width); }

QString FilesPage::FolderText() const { return edtFolder->text(); }

QString FilesPage::MaskText() const { return cmbMask->currentText(); }

// With seven entries in the box this returns those at 5 and 6. They are written as UTF-8, which is
// how RestoreFolder reads them back.
std::vector<std::string> FilesPage::UserMasks() const {
  std::vector<std::string> masks;
  for (int i = BuiltInMaskCount; i < cmbMask->count(); ++i)
    masks.push_back(cmbMask->itemText(i).toStdString());
  return masks;
}

// The user's masks are appended after the built-in ones, where UserMasks expects them. There is no
// check for duplicates, so a second call with the same masks would list them twice. Setting the
// texts from code does not click btnRefresh, so the listing is read at most once, at the end.
void FilesPage::RestoreFolder(const QString& folder, const QString& mask,
                              const std::vector<std::string>& userMasks) {
  edtFolder->setText(folder);
  cmbMask->setEditText(mask);
  for (const std::string& userMask : userMasks) cmbMask->addItem(QString::fromStdString(userMask));
  // Without a stored mask the box falls back to the one that the constructor gave it.
  if (cmbMask->currentText().isEmpty()) cmbMask->setEditText(QStringLiteral("*.*"));
  // With no stored folder there is nothing to read, and no warning can appear.
  if (!edtFolder->text().isEmpty()) RefreshFileList();
}

// LastFolder is set only after the folder has been applied, since an Error skips the assignment.
// If A is listed and B is typed but cannot be applied, the user is warned, LastFolder stays A and
// the refresh lists A again. Exceptions of other types pass through to the caller.
void FilesPage::ApplyFolder(const QString& folderText) {
  const std::string text = PathFromQString(folderText);
  try {
    flbFiles_.ApplyFolderText(text);
    LastFolder = text;
  } catch (const Error&) {
    messages_.Warn(prompts_, window(), messages_.lblFolderNotFound);
    // The listing keeps the last folder that could be applied; the box keeps what was typed.
    FocusIfShown(edtFolder);
  }
}

// Works like ApplyFolder, except that the last accepted mask is set again explicitly after a
// failure. The box keeps the refused text, so that it can be corrected there.
void FilesPage::ApplyMask(const QString& maskText) {
  const std::string mask = PathFromQString(maskText);
  try {
    flbFiles_.SetMask(mask);
    LastMask = mask;
  } catch (const Error&) {
    messages_.Warn(prompts_, window(), messages_.lblWrongFileMask);
    flbFiles_.SetMask(LastMask);
    FocusIfShown(cmbMask);
  }
}

// Whole entries are compared without regard to case: "*.TXT" matches "*.txt" and is not added,
// while "*.htm" differs from "*.htm;*.html" and is. A new mask goes to the end, among the user's.
void FilesPage::RememberMask() {
  const QString mask = cmbMask->currentText();
  for (int i = 0; i < cmbMask->count(); ++i) {
    if (cmbMask->itemText(i).compare(mask, Qt::CaseInsensitive) == 0) return;
  }
  cmbMask->addItem(mask);
}

void FilesPage::btnFolderClick() {
  const std::optional<QString> folder =
      prompts_.ChooseFolder(window(), QStringLiteral("Укажите папку с файлами"), edtFolder->text());
  // No value means that no folder was chosen; the box and the listing stay as they are.
  if (!folder) return;
  // Qt writes paths with forward slashes, while the box shows the system's own: on Windows
  // "C:/Texts" becomes "C:\Texts". The text must be in place before the click, because the refresh
  // reads the folder from the box.
  edtFolder->setText(QDir::toNativeSeparators(*folder));
  btnRefresh->click();
}

// Toggles a single row, the topmost selected one, and does nothing without a selection.
void FilesPage::lvFilesDblClick() {
  const QModelIndexList selected = lvFiles->selectionModel()->selectedRows();
  if (selected.isEmpty()) return;
  // Selected rows come in no promised order, and indexes compare by row first: for rows 4 and 2
  // this gives 2.
  const int first = std::min_element(selected.begin(), selected.end())->row();
  fileModel_->SetChecked(first, !fileModel_->IsChecked(first));
}

// Changing marks leaves the selection as it is, so the same rows can be checked and unchecked in
// turn. The views are told once per row here, unlike in CheckAll, which reports the whole range at
// once.
void FilesPage::SetSelectedFilesChecked(bool checked) {
  for (const QModelIndex& row : lvFiles->selectionModel()->selectedRows())
    fileModel_->SetChecked(row.row(), checked);
}

void FilesPage::ACheckSelectedFilesExecute() { SetSelectedFilesChecked(true); }

void FilesPage::AUnCheckSelectedFilesExecute() { SetSelectedFilesChecked(false); }

void FilesPage::ASelectAllFilesExecute() { fileModel_->CheckAll(true); }

void FilesPage::AUnSelectAllFilesExecute() { fileModel_->CheckAll(false); }

void FilesPage::AInvertAllFilesExecute() { fileModel_->InvertAll(); }

// A double click is handled here and still passed on to the view. Enter in the mask box is the one
// event that is swallowed.
bool FilesPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick && watched == lvFiles->viewport())
    lvFilesDblClick();
  if (event->type() == QEvent::KeyPress && watched == cmbMask) {
    // The box's own Enter would also choose the list's entry for the text (the mask that the
    // refresh has just remembered), and that would refresh a second time.
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Return is the main key, Enter the one on the keypad; Qt tells them apart.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      btnRefresh->click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace textmason
