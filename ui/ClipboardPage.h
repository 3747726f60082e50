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
  // The text a run corrects, in UTF-8: what the clipboard or the last run gave, line breaks and
  // all, as long as the memo shows it unedited; otherwise the memo's text with CR LF line breaks.
  std::string Text() const;
  // Puts a run's result (UTF-8) on the clipboard and into the memo.
  void ShowResult(const std::string& result);

 private:
  void Show(std::string text);

  QPlainTextEdit* memClipboard;
  // The text shown, exactly, and the memo's text right after it was shown: the memo turns every
  // line break into one of its own, which must not reach the clipboard.
  std::string shownText_;
  std::string shownInMemo_;
};

}  // namespace textmason
