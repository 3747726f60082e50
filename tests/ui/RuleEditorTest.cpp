// The rule editor: stored form and line breaks, lengths, the OK button, symbols and keys.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/CodePage.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/LinkLabel.h"
#include "ui/RuleEditorDialog.h"

namespace textmason::test {
namespace {

// Drives the rule editor through its controls, found by object name, and compares what they show
// with the texts the dialog hands back. Editor starts a whole main window and finds the dialog
// inside it, so window has to stay declared before editor, which is initialised from it. The tests
// fill the dialog with SetRule, ResetEditor or keystrokes, then read the getters, the length
// labels and the OK button. One test goes further and follows a rule from the Add action into a
// corrected file.
struct Editor {
  MainWindow window;
  RuleEditorDialog* editor = window.Find<RuleEditorDialog>("frmEditReplaceString");

  // Searches the dialog's descendants by type and object name; a miss adds a failure that names
  // the control and returns null.
  template <typename T>
  T* Control(const char* name) {
    T* found = editor->findChild<T*>(QString::fromLatin1(name));
    if (!found) ADD_FAILURE() << "no control named " << name;
    return found;
  }
  QPlainTextEdit* Find() { return Control<QPlainTextEdit>("memTextToFind"); }
  QPlainTextEdit* Replacement() { return Control<QPlainTextEdit>("memReplaceWith"); }
  bool OkEnabled() { return Control<QPushButton>("btnOk")->isEnabled(); }
  std::string Lengths() {
    return (Control<QLabel>("lblToFindLen")->text() + " " +
            Control<QLabel>("lblReplaceLen")->text())
        .toStdString();
  }
};

// A line break counts as two characters in the lengths, and any other text letter by letter. So
// a[nw]b gives 1 + 2 + 1 = 4, a[NW]b gives 6, and three letters with two lone breaks give 3 + 4 =
// 7.
TEST(RuleEditor, ShowsMarkersAsLineBreaksAndStoresThemBack) {
  const struct {
    const char* stored;
    QString shown;
    const char* storedAgain;
    int length;
  } cases[] = {
      {"a[nw]b", QStringLiteral("a\nb"), "a[nw]b", 4},
      {"a[NW]b", QStringLiteral("a[NW]b"), "a[NW]b", 6},         // only the exact marker
      {"a\nb\rc", QStringLiteral("a\nb\nc"), "a[nw]b[nw]c", 7},  // lone breaks become markers
      {"[nu]\t", QStringLiteral("[nu]\t"), "[nu]\t", 5},
      {"", QString(), "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    Editor e;
    // One text goes into both fields, since finding and replacing share the same stored form.
    e.editor->SetRule(c.stored, c.stored, "");
    EXPECT_EQ(e.Find()->toPlainText(), c.shown);
    EXPECT_EQ(e.editor->GetFindText(), c.storedAgain);
    EXPECT_EQ(e.editor->GetReplaceText(), c.storedAgain);
    EXPECT_EQ(e.Lengths(), std::to_string(c.length) + " " + std::to_string(c.length));
  }
}

TEST(RuleEditor, OkNeedsAFindTextOrACheckedXPath) {
  Editor e;
  auto* xml = e.Control<QCheckBox>("cbXML");
  auto* xpath = e.Control<QLineEdit>("edtXPath");
  EXPECT_FALSE(e.OkEnabled());
  EXPECT_FALSE(xpath->isEnabled());
  EXPECT_EQ(e.Lengths(), "0 0");

  QTest::keyClicks(e.Replacement(), QStringLiteral("only a replacement"));
  EXPECT_FALSE(e.OkEnabled());
  xml->setChecked(true);
  EXPECT_TRUE(xpath->isEnabled());
  // The mark alone is not enough: the query is still empty.
  EXPECT_FALSE(e.OkEnabled());
  QTest::keyClicks(xpath, QStringLiteral("//p"));
  EXPECT_TRUE(e.OkEnabled());
  EXPECT_EQ(e.editor->GetXPath(), "//p");
  xml->setChecked(false);
  EXPECT_FALSE(e.OkEnabled());
  EXPECT_EQ(e.editor->GetXPath(), "");  // the field keeps its text, the rule gets none
  EXPECT_EQ(xpath->text(), "//p");
  // A single blank already counts as a text to find.
  e.Find()->setPlainText(QStringLiteral(" "));
  EXPECT_TRUE(e.OkEnabled());

  // A reset empties the texts and keeps the XML mark; a rule with a query checks it.
  xml->setChecked(true);
  e.editor->ResetEditor();
  EXPECT_EQ(e.Lengths(), "0 0");
  EXPECT_FALSE(e.OkEnabled());
  EXPECT_TRUE(xml->isChecked());
  EXPECT_EQ(xpath->text(), "");
  // The mark is still set from the steps above, so this shows that an empty query clears it.
  e.editor->SetRule("a", "b", "");
  EXPECT_FALSE(xml->isChecked());
  e.editor->SetRule("", "b", "//Item/@Name");
  EXPECT_TRUE(xml->isChecked());
  EXPECT_TRUE(e.OkEnabled());
}

TEST(RuleEditor, SymbolsAreTheCodePageBytesAndReachTheCorrectedFile) {
  Editor e;
  e.window.Show();
  // The scripted ShowModal does not show the dialog, so the handler does it and waits until the
  // dialog is active; the focus and the open menu can be checked only then.
  e.window.prompts.onModal = [&](QDialog& dialog) {
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    e.Find()->setPlainText(QStringLiteral("-"));
    e.Replacement()->setFocus();
    e.Control<LinkLabel>("Label4")->click();  // the symbols of the replacement
    auto* symbols = e.Control<QMenu>("pupSymbols");
    EXPECT_TRUE(QTest::qWaitFor([&] { return symbols->isVisible(); }));
    for (const char* item : {"miTire", "miCopyright", "miReserved", "miReturnUnix"})
      e.Control<QAction>(item)->trigger();
    symbols->close();
    EXPECT_EQ(dialog.focusWidget(), e.Replacement());  // the focus stays where it was
    dialog.hide();
    return int(QDialog::Accepted);
  };
  e.window.Find<QAction>("AAdd")->trigger();
  ASSERT_EQ(e.window.form->List().Rules.size(), 1u);
  EXPECT_EQ(e.window.form->List().Rules[0].Replace, ToUtf8("\x96\xA9\xAE[nu]"));
  // Three symbols and the four characters of [nu] make 7: unlike [nw], this marker is counted as
  // written.
  EXPECT_EQ(e.Lengths(), "1 7");

  TempDir files;
  WriteFile(files / "a.txt", "1-2");
  e.window.ListFiles(files.Path());
  e.window.Find<QPushButton>("btnConvert")->click();
  // The dash gives way to one byte for each symbol, and [nu] to a lone line feed.
  EXPECT_EQ(ReadFile(files / "a.txt"), "1\x96\xA9\xAE\n2");

  // The menu shows only what can be chosen.
  std::vector<std::string> shown;
  for (const QAction* item : e.Control<QMenu>("pupSymbols")->actions()) {
    if (item->isVisible())
      shown.push_back(item->objectName().toStdString() + (item->isEnabled() ? "" : " (off)"));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"miReturnUnix", "miCopyright", "miReserved", "miTire",
                                             "N4", "miSelectSymbol (off)"}));
}

TEST(RuleEditor, TabTypesCtrlTabMovesOnEscapeCancels) {
  Editor e;
  e.editor->ResetEditor();
  e.editor->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(e.editor));
  EXPECT_TRUE(e.Find()->hasFocus());
  QTest::keyClick(e.Find(), Qt::Key_Tab);
  EXPECT_EQ(e.editor->GetFindText(), "\t");
  QTest::keyClick(e.Find(), Qt::Key_Tab, Qt::ControlModifier);
  // Still one tab: Ctrl+Tab moved the focus and typed nothing.
  EXPECT_EQ(e.editor->GetFindText(), "\t");
  EXPECT_TRUE(e.Replacement()->hasFocus());
  QTest::keyClick(e.Replacement(), Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_TRUE(e.Control<QCheckBox>("cbXML")->hasFocus());
  EXPECT_EQ(e.editor->GetReplaceText(), "");

  e.Replacement()->setFocus();
  QTest::keyClick(e.Replacement(), Qt::Key_Escape);
  EXPECT_FALSE(e.editor->isVisible());
  EXPECT_EQ(e.editor->result(), QDialog::Rejected);
}

}  // namespace
}  // namespace textmason::test
