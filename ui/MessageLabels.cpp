/*
 * Builds a hidden panel of labels that hold message texts, and gives the labels out in two lists.
 * Each label gets an object name equal to its member's name, so a lookup by name reaches it. Warn
 * reads the texts from the labels when it is called, so a translation put on a label counts from
 * the next box on.
 */
#include "ui/MessageLabels.h"

#include <QLabel>

#include "ui/Named.h"
#include "ui/Prompts.h"

namespace textmason {
namespace {

// fromLatin1 turns one byte into one character, so the text must be plain ASCII or Latin-1. The
// Russian texts therefore go through `later`, which takes a ready QString.
QLabel* MessageLabel(const char* name, const char* text, QWidget* parent) {
  return Named(new QLabel(QString::fromLatin1(text), parent), name);
}

}  // namespace

MessageLabels::MessageLabels(QWidget* parent) : CaptionPanel(parent) {
  setObjectName(QStringLiteral("pnlStrings"));
  hide();
  lblDeleteSelectedItems =
      MessageLabel("lblDeleteSelectedItems", "Would you like to delete selected items?", this);
  lblWarning = MessageLabel("lblWarning", "Warning", this);
  lblFolderNotFound = MessageLabel("lblFolderNotFound", "Folder not found", this);
  lblWrongFileMask = MessageLabel("lblWrongFileMask", "Wrong file mask", this);
  lblNoSelectedFiles = MessageLabel("lblNoSelectedFiles", "There are no selected files", this);
  lblConfirm = MessageLabel("lblConfirm", "Confirm", this);
  lblStartReplace = MessageLabel("lblStartReplace",
                                 "Whould you like to start replacing in the selected files?", this);
  lblCorrectionFinished = MessageLabel("lblCorrectionFinished", "Correction is finished", this);
  const auto later = [this](const char* name, const QString& text) {
    return Named(new QLabel(text, this), name);
  };
  lblStartUndo = later("lblStartUndo", QStringLiteral("Вернуть файлам, которые изменила последняя "
                                                      "замена, прежнее содержимое?"));
  // The %1 is a place for QString::arg, and a translation must keep it, or the number has nowhere
  // to go.
  lblUndoFinished = later("lblUndoFinished", QStringLiteral("Замена отменена. Восстановлено "
                                                            "файлов: %1"));
  lblUndoLeft = later("lblUndoLeft", QStringLiteral("Файлы, измененные после замены, оставлены "
                                                    "как есть (%1):"));
  lblUndoNotKept = later("lblUndoNotKept", QStringLiteral("Отменить замену в этих файлах будет "
                                                          "нельзя (%1):"));
}

// The two lists share no label, and the panel itself stands in the design list alone. A new label
// belongs in exactly one of them.
std::vector<QObject*> MessageLabels::LaterComponents() {
  return {lblStartUndo, lblUndoFinished, lblUndoLeft, lblUndoNotKept};
}

std::vector<QObject*> MessageLabels::ComponentsInDesignOrder() {
  return {this,
          lblDeleteSelectedItems,
          lblWarning,
          lblFolderNotFound,
          lblWrongFileMask,
          lblNoSelectedFiles,
          lblConfirm,
          lblStartReplace,
          lblCorrectionFinished};
}

void MessageLabels::Warn(Prompts& prompts, QWidget* owner, const QLabel* message) const {
  prompts.Warning(owner, lblWarning->text(), message->text());
}

}  // namespace textmason
