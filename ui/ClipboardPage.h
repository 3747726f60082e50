#pragma once

#include <QWidget>

#include <string>

class QPlainTextEdit;

namespace textmason {

// The page "Буфер обмена": the clipboard's text, which a run corrects and puts back.
class ClipboardPage : public QWidget {
  Q_OBJECT

 public:
  explicit ClipboardPage(QWidget* parent);

  // Takes the clipboard's text into the memo; a clipboard without text leaves the memo alone.
  void TakeClipboardText();
  // The memo's text in the stored form: line breaks as CR LF.
  std::string Text() const;
  // Puts a run's result on the clipboard and into the memo.
  void ShowResult(const std::string& result);

 private:
  QPlainTextEdit* memClipboard;
};

}  // namespace textmason
