#pragma once

#include <vector>

#include "ui/CaptionPanel.h"

class QLabel;

namespace textmason {

class Prompts;

// The texts of the main window's message boxes. They live in hidden labels, so that a language
// file can translate them like any caption.
class MessageLabels : public CaptionPanel {
  Q_OBJECT

 public:
  explicit MessageLabels(QWidget* parent);

  // The panel and its labels, in the order of the window's design.
  std::vector<QObject*> ComponentsInDesignOrder();

  // The labels added later, which the language file takes after the window's first design.
  std::vector<QObject*> LaterComponents();

  // A warning box owned by `owner` with `message`'s text under the caption of lblWarning.
  void Warn(Prompts& prompts, QWidget* owner, const QLabel* message) const;

  QLabel* lblDeleteSelectedItems;
  QLabel* lblWarning;
  QLabel* lblFolderNotFound;
  QLabel* lblWrongFileMask;
  QLabel* lblNoSelectedFiles;
  QLabel* lblConfirm;
  QLabel* lblStartReplace;
  QLabel* lblCorrectionFinished;
  // Taking back the last run: the question, its report, and what a run could not keep.
  QLabel* lblStartUndo;
  QLabel* lblUndoFinished;
  QLabel* lblUndoLeft;
  QLabel* lblUndoNotKept;
};

}  // namespace textmason
