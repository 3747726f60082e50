#pragma once

#include <QWidget>

#include <string>
#include <vector>

#include "platform/FolderListing.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeView;

namespace textmason {

class CaptionPanel;
class FileListModel;
class LinkLabel;
class MessageLabels;
class Prompts;

// The page "Файлы": a folder and a mask, the files they list with their check boxes, and the
// links, menu and actions that check them. It owns the listing and the model that shows it.
class FilesPage : public QWidget {
  Q_OBJECT

 public:
  // The page makes its actions in `actionList`; its menu also offers the window's two runs.
  FilesPage(QObject* actionList, QAction* replace, QAction* condReplace,
            const MessageLabels& messages, Prompts& prompts, QWidget* window);

  // Lists the files of the folder and mask typed, all checked, and keeps a new mask in the list.
  void Refresh();
  // Lists the files of the folder and mask typed, all checked.
  void RefreshFileList();
  // Clicks "Обновить", as F5 does anywhere in the window.
  void ClickRefresh();
  // The paths of the checked files.
  std::vector<std::string> CheckedPaths() const;
  // The paths of the first `count` checked files, cheaply however many files are listed.
  std::vector<std::string> FirstCheckedPaths(size_t count) const;
  // Shows or hides the hint that the checked files look like UTF-8.
  void ShowEncodingHint(bool shown);

  // Enables the page's actions for its rows and selection.
  void UpdateActionStates();
  // Shows the number of checked and of all files.
  void UpdateCounter();
  // Makes the refresh button as wide as its caption needs.
  void FitButtons();

  // What Settings.xml keeps of the page.
  int ColumnWidth() const;
  void SetColumnWidth(int width);
  QString FolderText() const;
  QString MaskText() const;
  // The masks the user added to the built-in ones.
  std::vector<std::string> UserMasks() const;
  // Shows a stored folder, mask and user masks, and lists the folder when there is one.
  void RestoreFolder(const QString& folder, const QString& mask,
                     const std::vector<std::string>& userMasks);

  // The page and its controls in the order of the window's design, and its menu.
  std::vector<QObject*> ComponentsInDesignOrder();
  // See ReplaceListPage::LaterComponents.
  std::vector<QObject*> LaterComponents();
  QMenu* Menu() const { return pupFiles; }
  // Offers taking back the last run, and whether a run keeps what it replaced, after the runs.
  void AddUndoEntries(QAction* undo, QAction* keepUndo);
  // Their entries, which the language file takes after the first design's components.
  std::vector<QObject*> UndoEntries() const { return {miUndo, miKeepUndo}; }

 signals:
  // The selection changed, or rows that held it went away: the window's states may change.
  void StatesChanged();
  // "Обновить" was clicked (also by F5, Enter in the folder or mask box, a mask chosen from the
  // list or a folder chosen to browse).
  void RefreshClicked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CaptionPanel* Panel1;  // its caption "Папка:" names the folder box
  QLineEdit* edtFolder;
  QToolButton* btnFolder;
  QComboBox* cmbMask;
  QPushButton* btnRefresh;
  QTreeView* lvFiles;
  CaptionPanel* Panel3;
  LinkLabel* lblSelectAll;
  LinkLabel* lblUnselectAll;
  LinkLabel* lblInvert;
  QLabel* lblFilesCount;
  QLabel* lblEncodingHint;  // shown while the checked files look like UTF-8 to a Windows-1251 list
  QMenu* pupFiles;
  QAction* miUndo = nullptr;
  QAction* miKeepUndo = nullptr;

  QAction* ACheckSelectedFiles;
  QAction* AUnCheckSelectedFiles;
  QAction* ASelectAllFiles;
  QAction* AUnSelectAllFiles;
  QAction* AInvertAllFiles;

  // The number of built-in masks of cmbMask; the entries after them are the user's.
  int BuiltInMaskCount = 0;
  std::string LastFolder;
  std::string LastMask;

  void CreateActions(QObject* actionList);
  QWidget* CreateFolderPanel();
  QWidget* CreateLinkPanel();
  void CreateMenu(QAction* replace, QAction* condReplace);
  void ConnectHandlers();

  void ApplyFolder(const QString& folderText);
  void ApplyMask(const QString& maskText);
  void RememberMask();
  void btnFolderClick();
  void lvFilesDblClick();
  void ACheckSelectedFilesExecute();
  void AUnCheckSelectedFilesExecute();
  void ASelectAllFilesExecute();
  void AUnSelectAllFilesExecute();
  void AInvertAllFilesExecute();
  void SetSelectedFilesChecked(bool checked);

  const MessageLabels& messages_;
  Prompts& prompts_;
  FolderListing flbFiles_;
  FileListModel* fileModel_;
};

}  // namespace textmason
