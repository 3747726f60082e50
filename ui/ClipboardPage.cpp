/*
 * Moves text between the system clipboard and a memo without losing the text's own line breaks.
 * Whatever is put into the memo is also remembered twice, as given and as the memo reads it back.
 * Text() compares the memo with the second copy to tell whether the user has edited it, and if not
 * hands out the first.
 */
#include "ui/ClipboardPage.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>

#include "ui/Named.h"
#include "ui/QtText.h"

namespace textmason {
namespace {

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

ClipboardPage::ClipboardPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("tsClipboard"));
  memClipboard = Named(new QPlainTextEdit(this), "memClipboard");
  memClipboard->setFont(QFont(QStringLiteral("Courier New"), 10));
  memClipboard->setLineWrapMode(QPlainTextEdit::NoWrap);
  memClipboard->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memClipboard->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memClipboard->setAccessibleName(QStringLiteral("Буфер обмена"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(memClipboard);
}

void ClipboardPage::TakeClipboardText() {
  const QMimeData* offered = QGuiApplication::clipboard()->mimeData();
  if (offered && offered->hasText()) {
    memClipboard->clear();
    memClipboard->insertPlainText(WithLineBreaks(offered->text()));
    Show(Utf8FromQString(offered->text()));
  }
}

std::string ClipboardPage::Text() const {
  std::string inMemo = MemoUtf8(*memClipboard);
  // For a text "a\nb" the memo reads back "a\r\nb"; unedited, this returns "a\nb" again. An edit
  // that is undone by hand also counts as unedited.
  return inMemo == shownInMemo_ ? shownText_ : inMemo;
}

void ClipboardPage::ShowResult(const std::string& result) {
  PaintingSuspended suspended(*memClipboard);
  QGuiApplication::clipboard()->setText(Utf8ToQString(result));
  SetMemoUtf8(*memClipboard, result);
  Show(result);
}

// Must run after the memo has been filled, because it reads the memo to learn what the unedited
// text looks like there.
void ClipboardPage::Show(std::string text) {
  shownText_ = std::move(text);
  shownInMemo_ = MemoUtf8(*memClipboard);
}

}  // namespace textmason
