#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "platform/FolderListing.h"
#include "storage/ReplaceList.h"
#include "storage/ReplaceListFile.h"
#include "ui/ULang.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolButton;
class QTreeView;
class QLineEdit;

namespace textmason {

class CaptionPanel;
class FileListModel;
class LinkLabel;
class Prompts;
class ReplaceListModel;
class TfrmAbout;
class TfrmConditions;
class TfrmEditReplaceString;

// The main window: the replace list, the files of one folder and the clipboard text on three
// pages, the two run buttons, the case choice and the progress bar. It holds the program's one
// replace list, which every page, dialog and run uses.
class TfrmMainForm : public QWidget, public LanguageWindow {
  Q_OBJECT

 public:
  // `programFolder` (ending in "/") holds Default.lst, Settings.xml and Strings.xml; the program
  // passes its own folder.
  TfrmMainForm(Prompts& prompts, std::string programFolder, QWidget* parent = nullptr);
  ~TfrmMainForm() override;

  // The start sequence, before the window is first shown: the language file, the settings and
  // Default.lst. Throws Error when the list holds a value that cannot be read; the program then
  // ends.
  void PrepareMainWindow();

  QWidget* Window() override { return this; }
  std::vector<QObject*> ComponentsInDesignOrder() const override;
  // The four windows in the order the language file takes them.
  std::vector<LanguageWindow*> Windows();

  // Loads a replace list file into the rules, the case choice and the conditions, and selects
  // the first rule when it comes from the file's first Item. Finds nothing when there is no file.
  // Throws Error for a file that cannot be read and for an IgnoreCase that is no Boolean (the
  // rules are already removed then).
  ListLoad LoadReplaceList(const std::string& path);

  // Enables the actions, links and run buttons for the page, the rows and the selections, and
  // on the clipboard page takes the clipboard's text into the memo.
  void UpdateActionStates();
  // Lists the files of the folder and mask typed on the files page, all checked.
  void RefreshFileList();
  // "Заменить" and "Заменить при условии ...": corrects the checked files or the clipboard text.
  void RunCorrection(bool useConditions);

  // The program's one replace list: the rules shown on the replace list page, the case choice
  // and the conditions.
  ReplaceList& List() { return list_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Top panel.
  CaptionPanel* pnlTop;
  QLabel* Label1;
  QLabel* Label4;
  LinkLabel* Image1;
  LinkLabel* lblAbout;
  LinkLabel* lblHelp;

  // Bottom panel.
  CaptionPanel* pnlBottom;
  QProgressBar* ProgressBar;
  QCheckBox* cbCaseSensitive;
  QPushButton* btnCondConvert;
  QPushButton* btnConvert;
  QPushButton* btnClose;

  QTabWidget* PageControl;

  // The replace list page.
  QWidget* tsReplace;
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
  CaptionPanel* pnlStrings;
  QLabel* lblDeleteSelectedItems;
  QLabel* lblWarning;
  QLabel* lblFolderNotFound;
  QLabel* lblWrongFileMask;
  QLabel* lblNoSelectedFiles;
  QLabel* lblConfirm;
  QLabel* lblStartReplace;
  QLabel* lblCorrectionFinished;

  // The files page.
  QWidget* tsFiles;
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

  // The clipboard page.
  QWidget* tsClipboard;
  QPlainTextEdit* memClipboard;

  // Components without a place on the screen.
  QObject* ActionList1;
  QObject* ApplicationEvents1;
  QTimer* tmrUpdate;
  QMenu* pupFiles;
  QMenu* pupReplaceStrings;
  QMenu* pupReplaceList;
  QFileDialog* sdReplaceList;
  QFileDialog* odReplaceList;

  QAction* ASaveStrings;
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
  QAction* ACheckSelectedFiles;
  QAction* AUnCheckSelectedFiles;
  QAction* ASelectAllFiles;
  QAction* AUnSelectAllFiles;
  QAction* AInvertAllFiles;
  QAction* ACheckSelected;
  QAction* AUncheckSelected;
  QAction* AReplace;
  QAction* ACopy;
  QAction* ACondReplace;

  TfrmAbout* frmAbout;
  TfrmEditReplaceString* frmEditReplaceString;
  TfrmConditions* frmConditions;

  // The number of built-in masks of cmbMask; the entries after them are the user's.
  int BuiltInMaskCount = 0;
  std::string LastFolder;
  std::string LastMask;

  // Construction (UMainForm.cpp).
  void CreateActions();
  QWidget* CreateTopPanel();
  QWidget* CreateBottomPanel();
  QWidget* CreatePageControl();
  QWidget* CreateReplacePage();
  QWidget* CreateMessageLabels(QWidget* page);
  QWidget* CreateFilesPage();
  QWidget* CreateClipboardPage();
  void CreateFilesMenu();
  void CreateReplaceListMenus();
  // A menu entry for an action: it shows the action's caption and state and executes it, but it
  // is a component of its own, which the language file can translate apart from the action.
  QAction* AddMenuEntry(QMenu* menu, QAction* action, const char* name);
  void CreateListFileDialogs();
  void ConnectHandlers();
  void FormCreate();

  // Runs a handler; an error it throws is shown in an error box and the window goes on.
  void Guarded(const std::function<void()>& handler);
  // Executes an action only when it is enabled (links call the handlers directly otherwise).
  void LinkTo(LinkLabel* link, QAction* action);

  // The window as a whole (UMainForm.cpp).
  void FormClose();
  void FormKeyDown(int key);
  void PageControlChange();
  void ApplicationEvents1Activate();
  void tmrUpdateTimer();
  void btnCloseClick();
  void lblAboutClick();
  void Image1Click();
  void lblHelpClick();
  void ASaveStringsExecute();
  // Fits the controls to their captions after a translation: buttons as wide as their captions
  // need, the window's minimum size; the rows of links space themselves.
  void ArrangeLinkLabels();

  // Settings.xml (UMainFormSettings.cpp).
  void LoadSettings();
  void ApplySettings(const class SettingsFile& settings);
  void SaveSettings();
  bool ReplacePageHasSelection() const;
  // A warning box with a message label's text under the caption of lblWarning.
  void WarnBox(const QLabel* message);
  // Runs a change of a view's rows and keeps the enabled states right when it drops selected
  // rows (which happens without a selection signal).
  void ChangeRows(QTreeView* view, const std::function<void()>& change);

  // The files page (UMainFormFiles.cpp).
  void ApplyFolder(const QString& folderText);
  void ApplyMask(const QString& maskText);
  void RememberMask();
  void btnFolderClick();
  void btnRefreshClick();
  void lvFilesDblClick();
  void ACheckSelectedFilesExecute();
  void AUnCheckSelectedFilesExecute();
  void ASelectAllFilesExecute();
  void AUnSelectAllFilesExecute();
  void AInvertAllFilesExecute();
  void SetSelectedFilesChecked(bool checked);

  // The replace list page (UMainFormRules.cpp).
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

  // The correction run (UMainFormRun.cpp).
  void AReplaceExecute();
  void ACondReplaceExecute();
  void RunFiles(bool ignoreCase, bool useConditions);
  void RunClipboard(bool ignoreCase, bool useConditions);
  void PutTextOnClipboard(const std::string& text);

  class KeyPreview;
  KeyPreview* keyPreview_;
  Prompts& prompts_;
  const std::string programFolder_;
  ReplaceList list_;
  bool defaultListKept_ = false;  // a damaged Default.lst that could not be set aside
  FolderListing flbFiles_;
  ReplaceListModel* replaceModel_;
  FileListModel* fileModel_;
};

}  // namespace textmason
