// The replace list page: adding, editing, copying, deleting, moving and checking rules, and
// saving and loading lists.

#include "ui/ReplaceListPage.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTreeView>
#include <QVBoxLayout>

#include "storage/ReplaceListFile.h"
#include "ui/Accessible.h"
#include "ui/ActionControls.h"
#include "ui/Guarded.h"
#include "ui/LinkLabel.h"
#include "ui/MessageLabels.h"
#include "ui/Named.h"
#include "ui/PageLayout.h"
#include "ui/Prompts.h"
#include "ui/QtText.h"
#include "ui/ReplaceListModel.h"
#include "ui/RuleEditorDialog.h"

namespace textmason {
namespace {

constexpr int kWideLinkGap = 36;  // before "Переместить:"

}  // namespace

// The order of these steps matters. The model must exist before CreateControls hands it to the
// list view, the actions before CreateMenus puts them into menus, and the actions, links and view
// before ConnectHandlers wires them up. The dialogs get the window as their parent, not the page.
ReplaceListPage::ReplaceListPage(ReplaceList& list, QObject* actionList,
                                 const MessageLabels& messages, Prompts& prompts,
                                 std::string programFolder, QWidget* window)
    : QWidget(window),
      list_(list),
      messages_(messages),
      prompts_(prompts),
      programFolder_(std::move(programFolder)) {
  setObjectName(QStringLiteral("tsReplace"));
  replaceModel_ = new ReplaceListModel(list_.Rules, this);
  CreateActions(actionList);
  CreateControls();
  CreateMenus();
  CreateListFileDialogs(window);
  frmEditReplaceString = new RuleEditorDialog(window);
  ConnectHandlers();
}

void ReplaceListPage::CreateActions(QObject* actionList) {
  const auto action = [actionList](const char* name, const QString& caption) {
    return NewAction(actionList, name, caption, QStringLiteral("Replace"));
  };
  AMoveUp = action("AMoveUp", QStringLiteral("AMoveUp"));
  AMoveDown = action("AMoveDown", QStringLiteral("AMoveDown"));
  AAdd = action("AAdd", QStringLiteral("Добавить"));
  AEdit = action("AEdit", QStringLiteral("Редактировать"));
  ADelete = action("ADelete", QStringLiteral("Удалить"));
  ASelectAll = action("ASelectAll", QStringLiteral("Отметить все"));
  AUnselectAll = action("AUnselectAll", QStringLiteral("Снять все отметки"));
  AInvert = action("AInvert", QStringLiteral("Инвертировать"));
  ASave = action("ASave", QStringLiteral("Сохранить..."));
  ALoad = action("ALoad", QStringLiteral("Загрузить..."));
  ACheckSelected = action("ACheckSelected", QStringLiteral("Отметить"));
  AUncheckSelected = action("AUncheckSelected", QStringLiteral("Снять отметки"));
  ACopy = action("ACopy", QStringLiteral("Копировать"));
}

void ReplaceListPage::CreateControls() {
  Label5 = Named(new QLabel(QStringLiteral("Список замен:"), this), "Label5");
  lblReplaceList = Named(new LinkLabel(QStringLiteral("Список"), this), "lblReplaceList");
  lblAdd = Named(new LinkLabel(QStringLiteral("Добавить"), this), "lblAdd");
  Label3 = Named(new LinkLabel(QStringLiteral("Копировать"), this), "Label3");
  lblEdit = Named(new LinkLabel(QStringLiteral("Редактировать"), this), "lblEdit");
  lblDelete = Named(new LinkLabel(QStringLiteral("Удалить"), this), "lblDelete");
  // The view gets its model here, at creation. ConnectHandlers later connects to the selection
  // model that belongs to this pairing, so giving the view another model afterwards would leave
  // that connection on the old selection model.
  lvReplaceStrings = ReportView("lvReplaceStrings", replaceModel_, this);
  lvReplaceStrings->header()->resizeSection(0, 250);
  lvReplaceStrings->header()->resizeSection(1, 250);
  Label5->setBuddy(lvReplaceStrings);
  lvReplaceStrings->setAccessibleName(Label5->text());  // lists do not take their buddy's text
  lblReplSelectAll = Named(new LinkLabel(QStringLiteral("Отметить все"), this), "lblReplSelectAll");
  lblReplUnselectAll =
      Named(new LinkLabel(QStringLiteral("Снять отметки"), this), "lblReplUnselectAll");
  lblReplInvert = Named(new LinkLabel(QStringLiteral("Инвертировать"), this), "lblReplInvert");
  Label12 = Named(new QLabel(QStringLiteral("Переместить:"), this), "Label12");
  lblMoveUp = Named(new LinkLabel(QStringLiteral("Вверх"), this), "lblMoveUp");
  lblMoveDown = Named(new LinkLabel(QStringLiteral("Вниз"), this), "lblMoveDown");
  lblReplaceCount = Named(new QLabel(this), "lblReplaceCount");
  lblReplaceCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblEncoding = Named(new QLabel(QStringLiteral("Кодировка:"), this), "lblEncoding");
  cmbEncoding = Named(new ChoiceComboBox(this), "cmbEncoding");
  // The positions are part of the logic: ShowEncoding and the handler in ConnectHandlers both take
  // index 1 for UTF-8 and index 0 for Windows-1251. Reordering or inserting entries means changing
  // both of them.
  cmbEncoding->addItems({QStringLiteral("Windows-1251"), QStringLiteral("UTF-8")});
  cmbEncoding->setAccessibleName(QStringLiteral("Кодировка файлов"));
  lblEncoding->setBuddy(cmbEncoding);

  auto* top = new QHBoxLayout;
  top->setSpacing(0);
  top->addWidget(Label5);
  top->addSpacing(kWideLinkGap);
  top->addWidget(lblEncoding);
  top->addSpacing(4);
  top->addWidget(cmbEncoding);
  // The stretch takes up the spare width, so the encoding box stays by the caption at the left and
  // the links sit at the right edge.
  top->addStretch();
  AddLinks(top, {lblReplaceList, lblAdd, Label3, lblEdit, lblDelete});
  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(0);
  AddLinks(bottom, {lblReplSelectAll, lblReplUnselectAll, lblReplInvert});
  bottom->addSpacing(kWideLinkGap);
  AddLinks(bottom, {Label12, lblMoveUp, lblMoveDown});
  bottom->addStretch();
  bottom->addWidget(lblReplaceCount);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 6, 8, 6);
  layout->setSpacing(4);
  layout->addLayout(top);
  // The stretch factor gives the extra height of a taller window to the list, while the two rows
  // of links keep their own height.
  layout->addWidget(lvReplaceStrings, 1);
  layout->addLayout(bottom);
}

// The first menu opens from the link lblReplaceList, the second as the context menu of the rule
// list. The entries are built on the page's actions, so UpdateActionStates governs links and menu
// entries alike and the menus need no state handling of their own.
void ReplaceListPage::CreateMenus() {
  pupReplaceList = Named(new QMenu(this), "pupReplaceList");
  AddMenuEntry(pupReplaceList, ALoad, "N1");
  AddMenuEntry(pupReplaceList, ASave, "N2");

  pupReplaceStrings = Named(new QMenu(this), "pupReplaceStrings");
  AddMenuEntry(pupReplaceStrings, ACheckSelected, "N6");
  AddMenuEntry(pupReplaceStrings, AUncheckSelected, "N7");
  pupReplaceStrings->addSeparator();
  AddMenuEntry(pupReplaceStrings, AAdd, "AAdd1");
  AddMenuEntry(pupReplaceStrings, AEdit, "AEdit1");
  AddMenuEntry(pupReplaceStrings, ADelete, "ADelete1");
  pupReplaceStrings->addSeparator();
  AddMenuEntry(pupReplaceStrings, ASelectAll, "ASelectAll2");
  AddMenuEntry(pupReplaceStrings, AUnselectAll, "AUnselectAll2");
  AddMenuEntry(pupReplaceStrings, AInvert, "AInvert2");
  AttachContextMenu(lvReplaceStrings, pupReplaceStrings);
}

void ReplaceListPage::CreateListFileDialogs(QWidget* window) {
  // Both dialogs are made once and reused for each save or load. That is why ChooseListFile sets
  // the folder and the name again before it shows one of them.
  const auto dialog = [window](const char* name, QFileDialog::AcceptMode mode) {
    auto* created = Named(new QFileDialog(window), name);
    created->setAcceptMode(mode);
    created->setNameFilter(QStringLiteral("Списки замен (*.lst)"));
    created->setDefaultSuffix(QStringLiteral("lst"));  // added to a name typed without one
    created->setSizeGripEnabled(true);
    return created;
  };
  sdReplaceList = dialog("sdReplaceList", QFileDialog::AcceptSave);  // asks before overwriting
  odReplaceList = dialog("odReplaceList", QFileDialog::AcceptOpen);
  odReplaceList->setFileMode(QFileDialog::AnyFile);  // a name that names no file loads nothing
}

void ReplaceListPage::ConnectHandlers() {
  // Links, menu entries, keys and double clicks all trigger the actions (which do nothing while
  // disabled).
  const std::pair<QAction*, void (ReplaceListPage::*)()> commands[] = {
      {AAdd, &ReplaceListPage::AAddExecute},
      {AEdit, &ReplaceListPage::AEditExecute},
      {ACopy, &ReplaceListPage::ACopyExecute},
      {ADelete, &ReplaceListPage::ADeleteExecute},
      {ASelectAll, &ReplaceListPage::ASelectAllExecute},
      {AUnselectAll, &ReplaceListPage::AUnselectAllExecute},
      {AInvert, &ReplaceListPage::AInvertExecute},
      {ACheckSelected, &ReplaceListPage::ACheckSelectedExecute},
      {AUncheckSelected, &ReplaceListPage::AUncheckSelectedExecute},
      {AMoveUp, &ReplaceListPage::AMoveUpExecute},
      {AMoveDown, &ReplaceListPage::AMoveDownExecute},
      {ASave, &ReplaceListPage::ASaveExecute},
      {ALoad, &ReplaceListPage::ALoadExecute},
  };
  // One table row ties an action to its handler. A new command needs an action in CreateActions
  // and a row here, otherwise triggering it runs nothing in this class.
  for (const auto& [action, handler] : commands)
    ConnectGuarded(action, &QAction::triggered, this, handler, prompts_);
  const std::pair<LinkLabel*, QAction*> links[] = {
      {lblAdd, AAdd},
      {Label3, ACopy},
      {lblEdit, AEdit},
      {lblDelete, ADelete},
      {lblReplSelectAll, ASelectAll},
      {lblReplUnselectAll, AUnselectAll},
      {lblReplInvert, AInvert},
      {lblMoveUp, AMoveUp},
      {lblMoveDown, AMoveDown},
  };
  for (const auto& [link, action] : links) TriggerOnClick(link, action);
  // This link has no action behind it: it only opens the menu with the load and save commands. So
  // UpdateActionStates does not affect it, and a list can be loaded while the page is empty.
  ConnectGuarded(lblReplaceList, &QAbstractButton::clicked, this,
                 &ReplaceListPage::lblReplaceListClick, prompts_);
  // A signal is connected straight to a signal here. The selected and deselected ranges are
  // dropped, because listeners of StatesChanged only need to know that they should look at the
  // page again.
  connect(lvReplaceStrings->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &ReplaceListPage::StatesChanged);
  // This is connected after CreateControls has filled the box, since adding the first entry to an
  // empty box moves its index from -1 to 0 and would overwrite the list's encoding with
  // Windows-1251. Each index other than 1, including -1, counts as Windows-1251.
  connect(cmbEncoding, &QComboBox::currentIndexChanged, this, [this](int index) {
    list_.Encoding = index == 1 ? TextEncoding::Utf8 : TextEncoding::Windows1251;
  });
  // Two filters are needed because Qt delivers key presses to the view itself but mouse events to
  // its viewport. The method eventFilter checks which of the two it was called for.
  lvReplaceStrings->installEventFilter(this);  // Enter, Insert and Delete
  lvReplaceStrings->viewport()->installEventFilter(this);
}

// Positions count here, because the language file follows this order. A control added to the page
// later belongs in LaterComponents, not in the middle of this list, where it would shift the
// entries after it.
std::vector<QObject*> ReplaceListPage::ComponentsInDesignOrder() {
  return {this,          Label5,           lblReplSelectAll, lblReplUnselectAll,
          lblReplInvert, lblAdd,           lblEdit,          lblDelete,
          Label12,       lblMoveUp,        lblMoveDown,      lblReplaceList,
          Label3,        lvReplaceStrings, lblReplaceCount};
}

std::vector<QObject*> ReplaceListPage::LaterComponents() { return {lblEncoding, cmbEncoding}; }

void ReplaceListPage::ShowEncoding() {
  // A changed index runs the handler from ConnectHandlers, which writes the same encoding back to
  // the list: Utf8 gives index 1, and index 1 gives Utf8. An unchanged index emits nothing.
  cmbEncoding->setCurrentIndex(list_.Encoding == TextEncoding::Utf8 ? 1 : 0);
}

// Replaces the rules from a file and then brings the page up to date in a fixed order: the model
// reset ends, ListLoaded is sent, the first row is selected and StatesChanged is sent last. An
// exception from the loader is passed on to the caller after StatesChanged.
ListLoad ReplaceListPage::LoadReplaceList(const std::string& path) {
  ListLoad found;
  bool firstItemLoaded = false;
  try {
    // The reset object lives only as long as the try block. It is destroyed before the catch block
    // runs and before the selection is touched below, so no listener sees the model in the middle
    // of a reset.
    ReplaceListModel::Reset reset(*replaceModel_);
    // The namespace must be written out, because inside this class the plain name finds the member
    // function and not the free function that reads the file.
    found = textmason::LoadReplaceList(list_, path, &firstItemLoaded);
  } catch (...) {
    emit StatesChanged();  // the rules are gone all the same
    throw;
  }
  if (found) {
    emit ListLoaded();
    if (firstItemLoaded) {
      // This makes row 0 both the focused and the selected row, so Edit and Copy have a rule to
      // work on at once. The selection change already sends StatesChanged, and the emit below
      // sends it again, so listeners must cope with repeats.
      lvReplaceStrings->selectionModel()->setCurrentIndex(
          replaceModel_->index(0, 0),
          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
  }
  // Also when no selection changed: the number of rules did, or the selection went with them.
  emit StatesChanged();
  return found;
}

bool ReplaceListPage::HasRules() const { return replaceModel_->Count() > 0; }

// Three conditions decide: checking everything and saving need at least one rule, the commands for
// selected rules need a selection, and moving needs a selection and a second rule to change places
// with. With one rule that is selected, Edit and Delete are enabled but both moves are disabled.
void ReplaceListPage::UpdateActionStates() {
  const bool hasRules = HasRules();
  const bool selected = lvReplaceStrings->selectionModel()->hasSelection();
  for (QAction* action : {ASelectAll, AUnselectAll, AInvert, ASave}) action->setEnabled(hasRules);
  for (QAction* action : {ACheckSelected, AUncheckSelected, AEdit, ADelete})
    action->setEnabled(selected);
  const bool movable = replaceModel_->Count() > 1 && selected;
  for (QAction* action : {AMoveUp, AMoveDown}) action->setEnabled(movable);
}

void ReplaceListPage::UpdateCounter() {
  lblReplaceCount->setText(Counter(replaceModel_->CheckedCount(), replaceModel_->Count()));
}

int ReplaceListPage::ColumnWidth(int column) const {
  return lvReplaceStrings->header()->sectionSize(column);
}

void ReplaceListPage::SetColumnWidth(int column, int width) {
  lvReplaceStrings->header()->resizeSection(column, width);
}

// Flattens Qt's selection ranges into flags indexed by row. With five rules and the ranges 1 to 2
// and 4 to 4 the result is false, true, true, false, true. Ranges that overlap do no harm, as a
// flag is just set twice.
std::vector<bool> ReplaceListPage::SelectedRules() const {
  std::vector<bool> selected(static_cast<size_t>(replaceModel_->Count()), false);
  for (const QItemSelectionRange& range : lvReplaceStrings->selectionModel()->selection()) {
    for (int row = range.top(); row <= range.bottom(); ++row)
      selected[static_cast<size_t>(row)] = true;
  }
  return selected;
}

// The reverse of SelectedRules: neighbouring flags are joined into one range, which keeps the
// number of ranges low. The vector must not be longer than the rule list, since rows past the end
// have no valid index.
void ReplaceListPage::SelectRules(const std::vector<bool>& selected) {
  QItemSelection selection;
  const int lastColumn = replaceModel_->columnCount() - 1;
  // The loop header has no increment because both paths move the row on. For the flags false,
  // true, true, false, true, row 0 is skipped, the run from 1 stops at row 3 and gives the range 1
  // to 2, row 3 is skipped, and the run from 4 stops at 5 and gives 4 to 4.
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
  // Neither call moves the focused row; they change only the selection. Listeners may hear
  // StatesChanged with an empty selection in between, before the new selection is in place.
  lvReplaceStrings->selectionModel()->clearSelection();
  lvReplaceStrings->selectionModel()->select(selection, QItemSelectionModel::Select);
  lvReplaceStrings->setUpdatesEnabled(true);
}

// The rule is taken by value because ACopyExecute passes one that belongs to the model: the copy
// is complete before Append changes the rows. The new rule is checked even when it was copied from
// an unchecked one.
void ReplaceListPage::AppendRule(ReplaceRule rule) {
  rule.Checked = true;
  const int row = replaceModel_->Append(std::move(rule));
  // The earlier selection stays; the new row joins it and takes the focus.
  lvReplaceStrings->selectionModel()->setCurrentIndex(
      replaceModel_->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void ReplaceListPage::AAddExecute() {
  // The same dialog serves Add and Edit, so it is cleared first; otherwise the texts of the rule
  // edited last would show up again. Cancelling leaves the list as it was.
  frmEditReplaceString->ResetEditor();
  if (prompts_.ShowModal(*frmEditReplaceString) != QDialog::Accepted) return;
  AppendRule({frmEditReplaceString->GetFindText(), frmEditReplaceString->GetReplaceText(),
              frmEditReplaceString->GetXPath()});
}

// Edit and Copy take the focused row, which need not be selected.
void ReplaceListPage::AEditExecute() {
  const QModelIndex focused = lvReplaceStrings->currentIndex();
  if (!focused.isValid()) return;
  const ReplaceRule& rule = replaceModel_->RuleAt(focused.row());
  frmEditReplaceString->SetRule(rule.Find, rule.Replace, rule.XPath);
  if (prompts_.ShowModal(*frmEditReplaceString) != QDialog::Accepted) return;
  // Only the three texts go back to the model. The check mark is not part of the editor, so it is
  // not passed along.
  replaceModel_->SetTexts(focused.row(), frmEditReplaceString->GetFindText(),
                          frmEditReplaceString->GetReplaceText(), frmEditReplaceString->GetXPath());
}

void ReplaceListPage::ACopyExecute() {
  const QModelIndex focused = lvReplaceStrings->currentIndex();
  if (focused.isValid()) AppendRule(replaceModel_->RuleAt(focused.row()));
}

void ReplaceListPage::ADeleteExecute() {
  if (!prompts_.Question(window(), messages_.lblWarning->text(),
                         messages_.lblDeleteSelectedItems->text()))
    return;
  // The flags are read only after the user has agreed, so they match the rows as they are at the
  // moment of removal.
  replaceModel_->Remove(SelectedRules());
  // The number of rules decides the action states as well as the selection does, so the signal is
  // sent here and not left to the selection model.
  emit StatesChanged();
}

// Despite its name this sets the check marks of all rules and leaves the selected rows alone. The
// commands further down that use SelectedRules check or uncheck just the highlighted rows.
void ReplaceListPage::ASelectAllExecute() { replaceModel_->CheckAll(true); }

void ReplaceListPage::AUnselectAllExecute() { replaceModel_->CheckAll(false); }

void ReplaceListPage::AInvertExecute() { replaceModel_->InvertAll(); }

void ReplaceListPage::ACheckSelectedExecute() { replaceModel_->SetChecked(SelectedRules(), true); }

void ReplaceListPage::AUncheckSelectedExecute() {
  replaceModel_->SetChecked(SelectedRules(), false);
}

// The selection travels with the moved rules; the focus stays at its position.
void ReplaceListPage::AMoveUpExecute() {
  std::vector<bool> selected = SelectedRules();
  // The flags go in as a modifiable vector, and SelectRules then applies what they hold after the
  // move. They have to travel with the rules: when the rule in row 2 moves to row 1, flag 1 must
  // be the one that is set.
  replaceModel_->MoveUp(selected);
  SelectRules(selected);
}

void ReplaceListPage::AMoveDownExecute() {
  std::vector<bool> selected = SelectedRules();
  // Works like AMoveUpExecute in the other direction, and the flags are again read back after the
  // move.
  replaceModel_->MoveDown(selected);
  SelectRules(selected);
}

std::optional<std::string> ReplaceListPage::ChooseListFile(QFileDialog& dialog) {
  // The dialog opens in the program's folder every time, with the name last chosen in it.
  static constexpr const char* kLastName = "lastChosenName";
  dialog.setDirectory(PathToQString(programFolder_));
  // The name is kept as a property of the dialog itself, so the save and the open dialog each
  // remember their own. Until a file has been chosen the property is unset and no name is filled
  // in.
  dialog.selectFile(dialog.property(kLastName).toString());
  if (prompts_.ShowModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return std::nullopt;
  const QString chosen = dialog.selectedFiles().first();
  // Only the name is stored, without its folder, because the folder is set afresh on each call. A
  // cancelled dialog returns earlier and keeps the name from before.
  dialog.setProperty(kLastName, QFileInfo(chosen).fileName());
  return PathFromQString(chosen);
}

void ReplaceListPage::ASaveExecute() {
  const std::optional<std::string> path = ChooseListFile(*sdReplaceList);
  if (!path) return;
  // Writing reports failure by throwing. It is caught here so that the user gets the warning with
  // the text of the error.
  try {
    WriteReplaceList(list_, *path);
  } catch (const std::exception& error) {
    // The user must not believe the rules were kept.
    prompts_.Warning(window(), messages_.lblWarning->text(), ErrorText(error.what()));
  }
}

void ReplaceListPage::ALoadExecute() {
  const std::optional<std::string> path = ChooseListFile(*odReplaceList);
  // Cancelling skips the load altogether. For a damaged file the warning comes after the page
  // already shows what was loaded. An exception is not caught here and leaves the handler.
  if (path && LoadReplaceList(*path).damaged)
    prompts_.Warning(window(), messages_.lblWarning->text(),
                     ErrorText(DamagedListMessage(*path).c_str()));
}

void ReplaceListPage::lblReplaceListClick() { PopupAtCursor(pupReplaceList); }

// Without a selection, as in an empty list, a double click adds a rule instead of editing one.
void ReplaceListPage::lvReplaceStringsDblClick() {
  (lvReplaceStrings->selectionModel()->hasSelection() ? AEdit : AAdd)->trigger();
}

// The result tells eventFilter to swallow the key. It is true for these keys even when the action
// is disabled, so the view does not get to handle them itself. Return is the main key and Enter
// the one on the keypad.
bool ReplaceListPage::lvReplaceStringsKeyDown(int key) {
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

// A handled key stops here, but a double click is passed on, so the view still receives it after
// the command has returned.
bool ReplaceListPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick && watched == lvReplaceStrings->viewport()) {
    lvReplaceStringsDblClick();
  } else if (event->type() == QEvent::KeyPress && watched == lvReplaceStrings) {
    if (lvReplaceStringsKeyDown(static_cast<QKeyEvent*>(event)->key())) return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace textmason
