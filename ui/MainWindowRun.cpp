// The correction run behind "Заменить" and "Заменить при условии ...".

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>

#include <algorithm>

#include "engine/ApplyRules.h"
#include "engine/Conditions.h"
#include "engine/CorrectFiles.h"
#include "ui/FileListModel.h"
#include "ui/Prompts.h"
#include "ui/QtText.h"
#include "ui/ConditionsDialog.h"
#include "ui/MainWindow.h"

namespace textmason {
namespace {

// Advances the progress bar by one for each file. The run takes no input while it works, but the
// bar is painted at once whenever its picture changes. Setting its value costs a look at the
// style every time, as much as correcting a small file: only steps the bar can show are set.
class ProgressObserver final : public CorrectionObserver {
 public:
  explicit ProgressObserver(QProgressBar& bar) : bar_(bar) {}
  void FileDone(const std::string&, bool) override {
    ++done_;
    const qint64 width = std::max(bar_.width(), 1);
    const qint64 maximum = bar_.maximum();
    if (done_ == maximum || done_ * width / maximum != (done_ - 1) * width / maximum)
      bar_.setValue(static_cast<int>(done_));
  }

 private:
  QProgressBar& bar_;
  qint64 done_ = 0;
};

// Keeps a control from painting while it changes, also when the change fails.
class PaintingSuspended {
 public:
  explicit PaintingSuspended(QWidget& control) : control_(control) {
    control_.setUpdatesEnabled(false);
  }
  ~PaintingSuspended() { control_.setUpdatesEnabled(true); }
  PaintingSuspended(const PaintingSuspended&) = delete;
  PaintingSuspended& operator=(const PaintingSuspended&) = delete;

 private:
  QWidget& control_;
};

}  // namespace

void MainWindow::AReplaceExecute() { RunCorrection(false); }

void MainWindow::ACondReplaceExecute() {
  if (prompts_.ShowModal(*frmConditions) == QDialog::Accepted) RunCorrection(true);
}

void MainWindow::RunCorrection(bool useConditions) {
  const bool ignoreCase = !cbCaseSensitive->isChecked();
  if (PageControl->currentWidget() == tsFiles) {
    RunFiles(ignoreCase, useConditions);
  } else {
    RunClipboard(ignoreCase, useConditions);
  }
}

void MainWindow::RunFiles(bool ignoreCase, bool useConditions) {
  std::vector<std::string> paths;
  for (int row = 0; row < fileModel_->Count(); ++row) {
    if (fileModel_->IsChecked(row)) paths.push_back(flbFiles_.PathOf(fileModel_->NameAt(row)));
  }
  ProgressBar->setValue(0);
  // A bar whose maximum is 0 would show Qt's "busy" animation instead of an empty bar.
  ProgressBar->setMaximum(std::max<int>(static_cast<int>(paths.size()), 1));
  if (paths.empty()) {
    WarnBox(lblNoSelectedFiles);
    return;
  }
  if (!prompts_.Question(this, lblConfirm->text(), lblStartReplace->text())) return;

  FileCorrector corrector(list_, {.ignoreCase = ignoreCase, .useConditions = useConditions});
  ProgressObserver progress(*ProgressBar);
  CorrectFiles(corrector, paths, &progress);
  prompts_.Information(this, QStringLiteral("Textmason"), lblCorrectionFinished->text());
  ProgressBar->setValue(0);
}

void MainWindow::RunClipboard(bool ignoreCase, bool useConditions) {
  const std::string text = MemoText(*memClipboard);
  if (useConditions && !ConditionsAllow(list_.Conditions, text)) return;
  const std::string result = ApplyRules(list_, text, ignoreCase);
  PaintingSuspended suspended(*memClipboard);
  PutTextOnClipboard(result);
  SetMemoText(*memClipboard, result);
}

void MainWindow::PutTextOnClipboard(const std::string& text) {
  QGuiApplication::clipboard()->setText(ToQString(text));
}

}  // namespace textmason
