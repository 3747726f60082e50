// Texts in any script in the windows, the encoding of a list's files and the hint about it.

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <string>

#include "storage/ReplaceListFile.h"
#include "tests/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/RuleEditorDialog.h"

namespace textmason::test {
namespace {

// "é ₽ 你 😀" and Cyrillic: characters from inside and from far outside Windows-1251.
const QString kTyped = QStringLiteral("Привет é ₽ 你 😀");
// The same text as UTF-8 bytes: 12 for the Cyrillic word, then 2 for é, 3 for ₽, 3 for 你, 4 for
// the emoji and four spaces, 28 in all. As escapes they do not depend on the character set the
// compiler assumes for narrow literals.
const std::string kTypedUtf8 =
    "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xC3\xA9 \xE2\x82\xBD \xE4\xBD\xA0 "
    "\xF0\x9F\x98\x80";

// Types `text` into `widget` as a keyboard does, a key event for each character that carries it
// (QTest::keyClicks knows only ASCII keys).
void TypeText(QWidget* widget, const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    // A character outside the BMP is two UTF-16 units, and both must travel in one event: sent
    // apart, each half would arrive as a broken character. The loop's own ++i skips one unit, so
    // only the second one is added by hand below.
    const qsizetype units = text[i].isHighSurrogate() ? 2 : 1;
    const QString character = text.mid(i, units);
    i += units - 1;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, character);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, character);
    QApplication::sendEvent(widget, &release);
  }
}

TEST(UnicodeRules, TheRuleEditorKeepsEveryCharacterTypedAndTheListShowsIt) {
  MainWindow window;
  window.Show();
  // The handler has to be set before the action is triggered, because the dialog is answered while
  // trigger() is still running. It shows, fills and hides the dialog itself; the code it returns
  // stands for the user's choice, and Accepted is what makes the window add the rule.
  window.prompts.onModal = [](QDialog& dialog) {
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto* find = dialog.findChild<QPlainTextEdit*>(QStringLiteral("memTextToFind"));
    find->setFocus();
    TypeText(find, kTyped);
    dialog.findChild<QPlainTextEdit*>(QStringLiteral("memReplaceWith"))
        ->setPlainText(kTyped + QStringLiteral("\n!"));
    dialog.findChild<QAbstractButton*>(QStringLiteral("cbXML"))->setChecked(true);
    dialog.findChild<QLineEdit*>(QStringLiteral("edtXPath"))
        ->setText(QStringLiteral("//p[@title='你']"));
    // Lengths count characters: the emoji is one, although it is two UTF-16 units.
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("lblToFindLen"))->text(), "14");
    // The 14 characters typed above, two for the line break and one for the exclamation mark: 14 +
    // 2 + 1 = 17.
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("lblReplaceLen"))->text(), "17");
    dialog.hide();
    return int(QDialog::Accepted);
  };
  window.Find<QAction>("AAdd")->trigger();

  const ReplaceList& list = window.form->List();
  ASSERT_EQ(list.Rules.size(), 1u);
  // Rules are held as UTF-8 in memory whatever the list's encoding is; this list is never switched
  // to UTF-8, yet 你 and the emoji, which Windows-1251 lacks, are kept.
  EXPECT_EQ(list.Rules[0].Find, kTypedUtf8);
  // A line break typed in the editor is stored as the token [nw], and the list column below shows
  // that stored form, not a real break.
  EXPECT_EQ(list.Rules[0].Replace, kTypedUtf8 + "[nw]!");
  EXPECT_EQ(list.Rules[0].XPath, "//p[@title='\xE4\xBD\xA0']");
  const QAbstractItemModel* rows = window.Find<QTreeView>("lvReplaceStrings")->model();
  EXPECT_EQ(rows->index(0, 0).data().toString(), kTyped);
  EXPECT_EQ(rows->index(0, 1).data().toString(), kTyped + QStringLiteral("[nw]!"));

  // Opened again, the editor shows the rule as it was typed.
  auto* editor = window.Find<RuleEditorDialog>("frmEditReplaceString");
  editor->SetRule(list.Rules[0].Find, list.Rules[0].Replace, list.Rules[0].XPath);
  EXPECT_EQ(editor->findChild<QPlainTextEdit*>(QStringLiteral("memTextToFind"))->toPlainText(),
            kTyped);
  // The round trip must close: the token is given to the editor by SetRule and has to come back as
  // the same token, or saving an untouched rule would alter it.
  EXPECT_EQ(editor->GetReplaceText(), list.Rules[0].Replace);
  EXPECT_EQ(editor->GetXPath(), list.Rules[0].XPath);
}

TEST(UnicodeRules, ALongTextIsCutInTheListBetweenCharacters) {
  MainWindow window;
  // The loop stops at 400 characters, 1200 bytes. A cut at 1000 bytes would leave one byte of the
  // 334th character, since 333 * 3 = 999, so the column has to show 333 whole characters and an
  // ellipsis.
  std::string find;
  while (find.size() < 1200) find += "\xE4\xBD\xA0";  // three bytes each: 1000 falls inside one
  window.LoadRules(ListFile(Item("x", "r")));
  // The rule is replaced behind the window's back, with no refresh afterwards, so the model has to
  // read the list at the moment its data is asked for.
  window.form->List().Rules[0].Find = find;
  const QString shown =
      window.Find<QTreeView>("lvReplaceStrings")->model()->index(0, 0).data().toString();
  EXPECT_EQ(shown, QString(333, QChar(0x4F60)) + QChar(0x2026));
}

// --- The encoding of the list's files ----------------------------------------------------------

QComboBox* EncodingBox(const MainWindow& window) { return window.Find<QComboBox>("cmbEncoding"); }

TEST(ListEncoding, TheBoxOffersBothAndShowsTheLoadedList) {
  MainWindow window;
  QComboBox* box = EncodingBox(window);
  ASSERT_EQ(box->count(), 2);
  EXPECT_EQ(box->itemText(0), "Windows-1251");
  EXPECT_EQ(box->itemText(1), "UTF-8");
  EXPECT_EQ(window.Find<QLabel>("lblEncoding")->text(), "Кодировка:");
  EXPECT_EQ(window.Find<QLabel>("lblEncoding")->buddy(), box);
  EXPECT_EQ(box->currentText(), "Windows-1251");

  std::string utf8List = ListFile(Item("a", "b"));
  // The element goes in just before <ReplaceIfContains/>, which the text from ListFile must
  // contain: otherwise find() gives npos and insert() throws.
  utf8List.insert(utf8List.find("<ReplaceIfContains/>"), "<Encoding>UTF-8</Encoding>");
  window.LoadRules(utf8List);
  EXPECT_EQ(box->currentText(), "UTF-8");
  EXPECT_EQ(window.form->List().Encoding, TextEncoding::Utf8);
  // A list without the element means Windows-1251, so loading one must reset the box and not keep
  // UTF-8 from the list before it.
  window.LoadRules(ListFile(Item("a", "b")));
  EXPECT_EQ(box->currentText(), "Windows-1251");
  EXPECT_EQ(window.form->List().Encoding, TextEncoding::Windows1251);

  box->setCurrentIndex(1);
  EXPECT_EQ(window.form->List().Encoding, TextEncoding::Utf8);
  box->setCurrentIndex(0);
  EXPECT_EQ(window.form->List().Encoding, TextEncoding::Windows1251);
}

TEST(ListEncoding, IsStoredWithTheDefaultListAndRestored) {
  // Both choices matter: UTF-8 must be written out, and Windows-1251 must leave no utf-8 element
  // behind, as a list without one is read as Windows-1251.
  for (const int choice : {1, 0}) {
    SCOPED_TRACE(choice);
    MainWindow window;
    WriteFile(window.programFolder / "Default.lst", ListFile(Item("a", "b")));
    window.form->PrepareMainWindow();
    EncodingBox(window)->setCurrentIndex(choice);
    window.form->close();
    const std::string bytes = ReadFile(window.programFolder / "Default.lst");
    // Comparing two booleans checks presence and absence in one line. The element is written in
    // lower case here, while another test loads it in upper case, so reading has to accept both.
    EXPECT_EQ(bytes.find("<Encoding>utf-8</Encoding>") != std::string::npos, choice == 1);

    MainWindow again;
    // The second window has a temporary folder of its own, so the stored bytes are carried over by
    // hand, and before PrepareMainWindow, which reads the default list.
    WriteFile(again.programFolder / "Default.lst", bytes);
    again.form->PrepareMainWindow();
    EXPECT_EQ(EncodingBox(again)->currentIndex(), choice);
    EXPECT_EQ(again.form->List().Encoding,
              choice == 1 ? TextEncoding::Utf8 : TextEncoding::Windows1251);
  }
}

TEST(ListEncoding, IsSavedAndLoadedThroughTheListDialogs) {
  MainWindow window;
  window.LoadRules(ListFile(Item("a", "b")));
  EncodingBox(window)->setCurrentIndex(1);
  // This text survives the file only if it is really written as UTF-8, because Windows-1251 has no
  // 你 and no emoji.
  window.form->List().Rules[0].Find = kTypedUtf8;
  const auto answer = [&window](const char* name) {
    window.prompts.onModal = [name](QDialog& dialog) {
      // The cast holds because the save and load actions answered here both show a file dialog.
      // The name is relative, so it lands in the dialog's current folder, which the check below
      // expects to be the program folder.
      static_cast<QFileDialog&>(dialog).selectFile(QString::fromLatin1(name));
      return int(QDialog::Accepted);
    };
  };
  answer("mine.lst");
  window.Find<QAction>("ASave")->trigger();
  ReplaceList saved;
  ASSERT_TRUE(LoadReplaceList(saved, window.programFolder / "mine.lst"));
  EXPECT_EQ(saved.Encoding, TextEncoding::Utf8);
  EXPECT_EQ(saved.Rules, window.form->List().Rules);

  // Another list with other rules and the default encoding comes in between, so that the final
  // checks can pass only if the load action brings both back.
  window.LoadRules(ListFile(Item("other", "list")));
  EXPECT_EQ(EncodingBox(window)->currentIndex(), 0);
  answer("mine.lst");
  window.Find<QAction>("ALoad")->trigger();
  EXPECT_EQ(EncodingBox(window)->currentIndex(), 1);
  EXPECT_EQ(window.form->List().Rules, saved.Rules);
}

TEST(ListEncoding, TheWindowsFileRunMatchesInTheChosenEncoding) {
  // "Привет" → "Здравствуйте", typed in the window; the file is UTF-8.
  const std::string utf8File = "http://x \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n";
  for (const int choice : {0, 1}) {
    SCOPED_TRACE(choice);
    MainWindow window;
    // The second rule is given in Windows-1251 bytes, as the list has no encoding element. The box
    // is set only afterwards, because loading a list sets it too.
    window.LoadRules(ListFile(Item("http:", "https:") +
                              Item("\xCF\xF0\xE8\xE2\xE5\xF2",
                                   "\xC7\xE4\xF0\xE0\xE2\xF1\xF2\xE2\xF3\xE9\xF2\xE5")));
    EncodingBox(window)->setCurrentIndex(choice);
    TempDir files;
    WriteFile(files / "a.txt", utf8File);
    window.ListFiles(files.Path());
    window.Find<QPushButton>("btnConvert")->click();
    // The first rule is ASCII, the same bytes in both encodings, so http: becomes https: either
    // way. The Cyrillic word is CF F0 E8... in Windows-1251 but D0 9F D1 80... in the file, so its
    // rule matches only when the list is UTF-8.
    EXPECT_EQ(ReadFile(files / "a.txt"),
              choice == 1 ? "https://x \xD0\x97\xD0\xB4\xD1\x80\xD0\xB0\xD0\xB2\xD1\x81\xD1\x82"
                            "\xD0\xB2\xD1\x83\xD0\xB9\xD1\x82\xD0\xB5\n"
                          : "https://x \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n");
  }
}

// --- The hint that the files look like UTF-8 ---------------------------------------------------

TEST(EncodingHint, ShowsWhileAWindows1251ListMeetsCheckedUtf8Files) {
  // In the third case the two-byte character takes bytes 4096 and 4097, so a sample of 4096 bytes
  // ends in its middle, which must not count as broken UTF-8. In the sixth, one file that is not
  // UTF-8 is enough to suppress the hint, whatever the others hold.
  const struct {
    const char* name;
    std::vector<std::pair<const char*, std::string>> files;
    bool hint;
  } cases[] = {
      {"UTF-8 Cyrillic", {{"a.txt", "\xD0\x9F\xD1\x80\xD0\xB8"}}, true},
      {"UTF-8 beside ASCII", {{"a.txt", "plain"}, {"b.txt", "caf\xC3\xA9"}}, true},
      {"a character cut by the sample's end", {{"a.txt", std::string(4095, 'a') + "\xD0\x9F"}},
       true},
      {"ASCII only", {{"a.txt", "plain"}, {"b.txt", "text"}}, false},
      {"Windows-1251 Cyrillic", {{"a.txt", "\xCF\xF0\xE8\xE2\xE5\xF2"}}, false},
      {"UTF-8 beside Windows-1251", {{"a.txt", "caf\xC3\xA9"}, {"b.txt", "\xCF\xF0\xE8"}}, false},
      {"UTF-8 beyond the first few kilobytes", {{"a.txt", std::string(5000, 'a') + "\xC3\xA9"}},
       false},
      {"no files", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindow window;
    // Needed for the checks below: isVisible() is false for a label as long as its window is not
    // shown.
    window.Show();
    TempDir files;
    for (const auto& [name, content] : c.files) WriteFile(files / name, content);
    window.ListFiles(files.Path());
    auto* hint = window.Find<QLabel>("lblEncodingHint");
    // The window's timer looks at the files.
    EXPECT_EQ(QTest::qWaitFor([&] { return hint->isVisible(); }, c.hint ? 5000 : 600), c.hint);
    if (!c.hint) continue;
    EXPECT_EQ(hint->text(), "Файлы похожи на UTF-8: смените кодировку списка");
    EXPECT_GE(hint->width(), hint->sizeHint().width()) << "not clipped";
    // A list of UTF-8 files needs no hint; nor do files that are not checked.
    EncodingBox(window)->setCurrentIndex(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !hint->isVisible(); }, 5000));
    // The hint is brought back first, so that its next disappearance can come only from unchecking
    // the files.
    EncodingBox(window)->setCurrentIndex(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return hint->isVisible(); }, 5000));
    for (int row = 0; row < int(c.files.size()); ++row) window.SetFileChecked(row, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !hint->isVisible(); }, 5000));
  }
}

TEST(EncodingHint, LeavesRoomForItselfAtTheMinimumSize) {
  MainWindow window;
  window.Show();
  window.form->resize(window.form->minimumSize());
  TempDir files;
  // One Cyrillic letter in UTF-8 is enough to bring up the hint.
  WriteFile(files / "a.txt", "\xD0\x96");
  window.ListFiles(files.Path());
  auto* hint = window.Find<QLabel>("lblEncodingHint");
  ASSERT_TRUE(QTest::qWaitFor([&] { return hint->isVisible(); }, 5000));
  // Lets the layout settle after the hint appears, so that the sizes read below are final.
  QApplication::processEvents();
  EXPECT_EQ(window.form->size(), window.form->minimumSize());
  // The hint must not gain its room by squeezing its neighbours, so the other two labels are
  // measured as well.
  for (const char* name : {"lblEncodingHint", "lblFilesCount", "lblInvert"}) {
    auto* label = window.Find<QWidget>(name);
    EXPECT_GE(label->width(), label->sizeHint().width()) << name;
  }
}

}  // namespace
}  // namespace textmason::test
