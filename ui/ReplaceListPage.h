#pragma once

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "storage/ReplaceList.h"
#include "storage/ReplaceListFile.h"

class QAction;
class QComboBox;
class QFileDialog;
class QLabel;
class QMenu;
class QTreeView;

namespace textmason {

class LinkLabel;
class MessageLabels;
class Prompts;
class ReplaceListModel;
class RuleEditorDialog;

// The page "Список замен": the rules of the program's one replace list with their check boxes,
// the links, menus and actions that add, edit, move, check and delete them, and the dialogs that
// save and load lists.
class ReplaceListPage : public QWidget {
  Q_OBJECT

 public:
  // The page makes its actions in `actionList`. Its dialogs belong to `window`, where the page
  // is shown; the list dialogs open in `programFolder`.
  ReplaceListPage(ReplaceList& list, QObject* actionList, const MessageLabels& messages,
                  Prompts& prompts, std::string programFolder, QWidget* window);

  // See MainWindow::LoadReplaceList.
  ListLoad LoadReplaceList(const std::string& path);

  bool HasRules() const;
  // Enables the page's actions for its rows and selection.
  void UpdateActionStates();
  // Shows the number of checked and of all rules.
  void UpdateCounter();
  int ColumnWidth(int column) const;
  void SetColumnWidth(int column, int width);

  // The page and its controls in the order of the window's design, and its two menus.
  std::vector<QObject*> ComponentsInDesignOrder();
  // The components added after the window's first design: they follow all others in the
  // language file, so that a language file of the first design still fits.
  std::vector<QObject*> LaterComponents();
  // Shows the list's encoding in its box (after a list was loaded).
  void ShowEncoding();
  QMenu* ListMenu() const { return pupReplaceList; }
  QMenu* RulesMenu() const { return pupReplaceStrings; }
  RuleEditorDialog* RuleEditor() const { return frmEditReplaceString; }

 signals:
  // The selection changed, or rows that held it went away: the window's states may change.
  void StatesChanged();
  // A list file was loaded: its case choice and conditions are the window's to show.
  void ListLoaded();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* Label5;
  QTreeView* lvReplaceStrings;
  LinkLabel* lblReplaceList;
  LinkLabel* lblAdd;
  LinkLabel* Label3;
  LinkLabel* lblEdit;
  LinkLabel* lblDelete;
  LinkLabel* lblReplSelectAll;
  LinkLabel* lblReplUnselectAll;
  LinkLabel* lblReplInvert;
  QLabel* Label12;
  LinkLabel* lblMoveUp;
  LinkLabel* lblMoveDown;
  QLabel* lblReplaceCount;
  QLabel* lblEncoding;
  QComboBox* cmbEncoding;  // the encoding of the list's files, in the order of TextEncoding

  QMenu* pupReplaceStrings;
  QMenu* pupReplaceList;
  QFileDialog* sdReplaceList;
  QFileDialog* odReplaceList;
  RuleEditorDialog* frmEditReplaceString;

  QAction* AMoveUp;
  QAction* AMoveDown;
  QAction* AAdd;
  QAction* AEdit;
  QAction* ADelete;
  QAction* ASelectAll;
  QAction* AUnselectAll;
  QAction* AInvert;
  QAction* ASave;
  QAction* ALoad;
  QAction* ACheckSelected;
  QAction* AUncheckSelected;
  QAction* ACopy;

  void CreateActions(QObject* actionList);
  void CreateControls();
  void CreateMenus();
  void CreateListFileDialogs(QWidget* window);
  void ConnectHandlers();

  void AAddExecute();
  void AEditExecute();
  void ACopyExecute();
  void ADeleteExecute();
  void ASelectAllExecute();
  void AUnselectAllExecute();
  void AInvertExecute();
  void ACheckSelectedExecute();
  void AUncheckSelectedExecute();
  void AMoveUpExecute();
  void AMoveDownExecute();
  void ASaveExecute();
  void ALoadExecute();
  void lblReplaceListClick();
  void lvReplaceStringsDblClick();
  // Handles Enter, Insert and Delete in the rule list; true when the key was one of them.
  bool lvReplaceStringsKeyDown(int key);
  // The selected rows of the rule list as one flag per rule.
  std::vector<bool> SelectedRules() const;
  void SelectRules(const std::vector<bool>& selected);
  // Appends a checked rule, makes it the focused row and adds it to the selection.
  void AppendRule(ReplaceRule rule);
  // Shows a file dialog for replace lists in the program's folder; the chosen file, or nothing.
  std::optional<std::string> ChooseListFile(QFileDialog& dialog);

  ReplaceList& list_;
  const MessageLabels& messages_;
  Prompts& prompts_;
  const std::string programFolder_;
  ReplaceListModel* replaceModel_;
};

}  // namespace textmason
