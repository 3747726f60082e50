#pragma once

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "storage/ReplaceList.h"
#include "storage/ReplaceListFile.h"
#include "ui/LanguageWindow.h"

class QAction;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;

namespace textmason {

class AboutDialog;
class CaptionPanel;
class ClipboardPage;
class ConditionsDialog;
class FilesPage;
class LinkLabel;
class MessageLabels;
class PreviewDialog;
class Prompts;
class ReplaceListPage;
class SettingsFile;
class UndoStore;
struct UndoReport;

// The main window: the replace list, the files of one folder and the clipboard text on three
// pages, the two run buttons, the case choice and the progress bar. It holds the program's one
// replace list, which every page, dialog and run uses.
class MainWindow : public QWidget, public LanguageWindow {
  Q_OBJECT

 public:
  // `programFolder` (ending in "/") holds Default.lst, Settings.xml and Strings.xml; the program
  // passes its own folder.
  MainWindow(Prompts& prompts, std::string programFolder, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The start sequence, before the window is first shown: the language file, the settings and
  // Default.lst. Throws Error when the list holds a value that cannot be read; the program then
  // ends.
  void PrepareMainWindow();

  QWidget* Window() override { return this; }
  std::vector<QObject*> ComponentsInDesignOrder() const override;
  // The windows in the order the language file takes them.
  std::vector<LanguageWindow*> Windows();

  // Loads a replace list file into the rules, the case choice and the conditions, and selects
  // the first rule when it comes from the file's first Item. Finds nothing when there is no file.
  // Throws Error for a file that cannot be read and for an IgnoreCase that is no Boolean (the
  // rules are already removed then).
  ListLoad LoadReplaceList(const std::string& path);

  // Enables the actions for the page, the rows and the selections, and on the clipboard page
  // takes the clipboard's text into the memo.
  void UpdateActionStates();
  // "Заменить" and "Заменить при условии ...": corrects the checked files or the clipboard text.
  void RunCorrection(bool useConditions);

  // The program's one replace list: the rules shown on the replace list page, the case choice
  // and the conditions.
  ReplaceList& List() { return list_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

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
  QPushButton* btnPreview;
  QPushButton* btnUndo;
  QPushButton* btnClose;

  QTabWidget* PageControl;
  ReplaceListPage* tsReplace;
  FilesPage* tsFiles;
  ClipboardPage* tsClipboard;
  MessageLabels* pnlStrings;

  // Components without a place on the screen.
  QObject* ActionList1;
  QObject* ApplicationEvents1;
  QTimer* tmrUpdate;
  QAction* ASaveStrings;
  QAction* AReplace;
  QAction* ACondReplace;
  QAction* APreview;
  QAction* AUndo;
  QAction* AKeepUndo;

  AboutDialog* frmAbout;
  ConditionsDialog* frmConditions;
  PreviewDialog* frmPreview;

  // Construction.
  void CreateActions();
  QWidget* CreateTopPanel();
  QWidget* CreateBottomPanel();
  QWidget* CreatePageControl();
  void OrderActionList();
  void ConnectHandlers();
  void ConnectPageKeys();
  void FormCreate();
  // Fits the controls to their captions after a translation: buttons as wide as their captions
  // need, the window's minimum size; the rows of links space themselves.
  void ArrangeLinkLabels();

  // Start and close: the program's files.
  std::string ProgramFile(const char* name) const { return programFolder_ + name; }
  void LoadLanguage();
  void LoadSettings();
  void ApplySettings(const SettingsFile& settings);
  void LoadDefaultList();
  void FormClose();
  void SaveSettings();
  void SaveDefaultList();

  // The window as a whole.
  void FormKeyDown(int key);
  void btnRefreshClick();
  void tmrUpdateTimer();
  void UpdateEncodingHint();
  void btnCloseClick();
  void lblAboutClick();
  void Image1Click();
  void lblHelpClick();
  void ASaveStringsExecute();
  // Shows the case choice and the conditions of a list just loaded.
  void ShowListChoices();

  // The correction run.
  void AReplaceExecute();
  void ACondReplaceExecute();
  void RunFiles(bool ignoreCase, bool useConditions);
  void CorrectPaths(const std::vector<std::string>& paths, bool ignoreCase, bool useConditions);
  void APreviewExecute();
  // "Отменить замену": puts back the files the last file run changed.
  void AUndoExecute();
  QString UndoMessage(const UndoReport& report) const;
  QString NotKeptMessage() const;
  void RunClipboard(bool ignoreCase, bool useConditions);

  class KeyPreview;
  KeyPreview* keyPreview_;
  Prompts& prompts_;
  const std::string programFolder_;
  ReplaceList list_;
  // The checked files the encoding hint last looked at (none yet, or to be looked at again), and
  // whether they looked like UTF-8.
  std::optional<std::vector<std::string>> hintSample_;
  bool hintShown_ = false;
  bool defaultListKept_ = false;  // a damaged Default.lst that could not be set aside
  // What the last file run keeps to be taken back, until the next run or the close.
  std::unique_ptr<UndoStore> undo_;
};

}  // namespace textmason
