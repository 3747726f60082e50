#pragma once

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

#include "engine/CorrectFile.h"
#include "engine/PreviewFile.h"
#include "storage/ReplaceList.h"
#include "ui/LanguageWindow.h"

class QAction;
class QCheckBox;
class QLabel;
class QPushButton;
class QSplitter;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

namespace textmason {

class CaptionPanel;
class CorrectionObserver;

// The window "Просмотр замены": what a run would do to each file, written nowhere. The files that
// would change come first, each with its number of replacements, then those that would not change
// or would be skipped, with the reason. The selected file's changes are made again and shown: each
// changed line before and after, the replaced characters marked. The user unchecks files and
// starts the run on the rest ("Заменить", the dialog's accept).
class PreviewDialog : public QDialog, public LanguageWindow {
  Q_OBJECT

 public:
  // `list` is the program's one list, which the previews read.
  PreviewDialog(const ReplaceList& list, QWidget* parent);
  ~PreviewDialog() override;

  // Previews the files at `paths` (telling `progress` about each) and shows them. Throws
  // RuleError for a rule that cannot run, before any file.
  void PreviewFiles(std::vector<std::string> paths, bool ignoreCase, bool useConditions,
                    CorrectionObserver* progress = nullptr);
  // Previews a text (the clipboard's), shown as one entry named `name`.
  void PreviewText(std::string text, const QString& name, bool ignoreCase, bool useConditions);

  // The checked entries, in the order they were given: the files the run is to correct.
  std::vector<std::string> CheckedPaths() const;
  bool TextChecked() const;
  // Whether the run is to follow the conditions ("Учитывать условия").
  bool UseConditions() const;

  QWidget* Window() override { return this; }
  std::vector<QObject*> ComponentsInDesignOrder() const override;

  QTreeWidget* lvPreviewFiles;
  QLabel* lblSummary;
  QTextBrowser* memChanges;
  QLabel* lblChangeNumber;
  QPushButton* btnPreviousChange;
  QPushButton* btnNextChange;
  QCheckBox* cbUseConditions;
  CaptionPanel* pnlPreviewButtons;
  QPushButton* btnPreviewReplace;
  QPushButton* btnPreviewClose;
  QSplitter* splPreview;
  QAction* ANextChange;
  QAction* APreviousChange;

  // The texts of the outcomes and of the counters, in hidden labels that the language file
  // translates like any caption.
  QLabel* lblWillChange;
  QLabel* lblUnchanged;
  QLabel* lblMissing;
  QLabel* lblLocked;
  QLabel* lblReadOnly;
  QLabel* lblNotWritable;
  QLabel* lblNotAllowed;
  QLabel* lblFailed;
  QLabel* lblSummaryFormat;
  QLabel* lblChangeFormat;
  QLabel* lblNoChanges;
  QLabel* lblChangesCut;

  // The places shown for the selected entry.
  const FilePreview& Shown() const { return shown_; }
  int CurrentChange() const { return current_; }

 private:
  struct Entry {
    std::string path;  // or the text
    QString name;
    PreviewOutcome outcome = PreviewOutcome::kUnchanged;
    uint64_t replacements = 0;
    std::string error;
  };

  void CreateControls();
  QWidget* CreateChangeBar();
  QWidget* CreateButtons();
  void CreateMessageLabels();
  void ConnectHandlers();

  void Run(CorrectionObserver* progress);
  void FillList();
  QString OutcomeText(const Entry& entry) const;
  void ShowSelected();
  std::unique_ptr<FilePreviewer> MakePreviewer(bool useConditions) const;
  FilePreview PreviewEntry(const Entry& entry, bool withChanges);
  void ShowChanges(const Entry& entry);
  void GoToChange(int index);
  void ANextChangeExecute();
  void APreviousChangeExecute();
  void UpdateStates();

  const ReplaceList& list_;
  bool ignoreCase_ = true;
  bool isText_ = false;
  std::unique_ptr<FilePreviewer> previewer_;
  std::vector<Entry> entries_;
  FilePreview shown_;
  std::vector<int> markEnds_;  // where the marked characters end on each shown line
  int current_ = -1;
  bool filling_ = false;
};

}  // namespace textmason
