// The correction run from the window: checked files with confirmation and progress, or the
// clipboard text.

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/ui/UiTestSupport.h"
#include "ui/QtText.h"
#include "ui/ConditionsDialog.h"

namespace textmason::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Writes `contents` as files of a new folder, makes them old and lists them in the window.
struct ListedFiles {
  TempDir dir;
  ListedFiles(MainWindow& window, std::vector<std::pair<std::string, std::string>> contents) {
    for (const auto& [name, text] : contents) {
      WriteFile(dir / name, text);
      MakeOld(dir / name);
    }
    window.ListFiles(dir.Path());
  }
};

void ClickReplace(MainWindow& window) { window.Find<QPushButton>("btnConvert")->click(); }

TEST(FileRun, CorrectsTheCheckedFilesWithTheCaseChoice) {
  for (bool caseSensitive : {false, true}) {
    SCOPED_TRACE(caseSensitive ? "case-sensitive" : "ignoring case");
    MainWindow window;
    window.LoadRules(ListFile(Item("abc", "x")));
    window.Find<QCheckBox>("cbCaseSensitive")->setChecked(caseSensitive);
    ListedFiles files(window, {{"1.txt", "abc ABC"}, {"2.txt", "ABC"}, {"3.txt", "abc"}});
    window.SetFileChecked(2, false);
    ClickReplace(window);

    EXPECT_EQ(ReadFile(files.dir / "1.txt"), caseSensitive ? "x ABC" : "x x");
    EXPECT_EQ(ReadFile(files.dir / "2.txt"), caseSensitive ? "ABC" : "x");
    EXPECT_TRUE(WasRewritten(files.dir / "2.txt"));  // rewritten even when nothing changed
    EXPECT_EQ(ReadFile(files.dir / "3.txt"), "abc");
    EXPECT_FALSE(WasRewritten(files.dir / "3.txt"));

    ASSERT_EQ(window.prompts.shown.size(), 2u);
    const Prompt& question = window.prompts.shown[0];
    EXPECT_EQ(question.kind, "question");
    EXPECT_EQ(question.caption, "Confirm");
    EXPECT_EQ(question.text, "Whould you like to start replacing in the selected files?");
    const Prompt& finished = window.prompts.shown[1];
    EXPECT_EQ(finished.kind, "information");
    EXPECT_EQ(finished.caption, "Textmason");
    EXPECT_EQ(finished.text, "Correction is finished");
    EXPECT_EQ(finished.owner, window.form.get());
    EXPECT_EQ(window.Find<QProgressBar>("ProgressBar")->value(), 0);
    // The rows stay as they were.
    EXPECT_THAT(window.FileRows(), ElementsAre("1.txt", "2.txt", "3.txt (unchecked)"));
  }
}

TEST(FileRun, AnsweredNoOrNothingCheckedChangesNothing) {
  MainWindow window;
  window.LoadRules(ListFile(Item("a", "b")));
  ListedFiles files(window, {{"1.txt", "a"}});
  window.prompts.questionAnswers = {false};
  ClickReplace(window);
  EXPECT_EQ(window.prompts.TakeKinds(), std::vector<std::string>{"question"});
  EXPECT_FALSE(WasRewritten(files.dir / "1.txt"));

  window.SetFileChecked(0, false);
  ClickReplace(window);
  ASSERT_EQ(window.prompts.shown.size(), 1u);
  EXPECT_EQ(window.prompts.shown[0].kind, "warning");
  EXPECT_EQ(window.prompts.shown[0].caption, "Warning");
  EXPECT_EQ(window.prompts.shown[0].text, "There are no selected files");
  EXPECT_FALSE(WasRewritten(files.dir / "1.txt"));
}

TEST(FileRun, FileDeletedAfterTheListingIsSkippedAndCounted) {
  MainWindow window;
  window.LoadRules(ListFile(Item("a", "b")));
  ListedFiles files(window, {{"1.txt", "a"}, {"2.txt", "a"}, {"3.txt", "a"}});
  std::filesystem::remove(files.dir / "2.txt");

  int progressAtEnd = -1;
  auto* bar = window.Find<QProgressBar>("ProgressBar");
  QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int value) {
    if (value != 0) progressAtEnd = value;
  });
  ClickReplace(window);
  EXPECT_EQ(progressAtEnd, 3);
  EXPECT_EQ(bar->maximum(), 3);
  EXPECT_EQ(window.prompts.TakeKinds(), (std::vector<std::string>{"question", "information"}));
  EXPECT_EQ(ReadFile(files.dir / "1.txt"), "b");
  EXPECT_EQ(ReadFile(files.dir / "3.txt"), "b");
  window.form->close();  // what the run keeps to be taken back goes with the window
  EXPECT_THAT(files.dir.List(), ElementsAre("1.txt", "3.txt"));
}

TEST(FileRun, ConditionsLeaveTheFilesTheyRejectUntouched) {
  MainWindow window;
  window.LoadRules(ListFile(Item("a", "b")));
  window.prompts.onModal = [&](QDialog& dialog) {
    auto* conditions = static_cast<ConditionsDialog*>(&dialog);
    conditions->cbReplace->setChecked(true);
    conditions->cbReplaceIfContains->setChecked(true);
    conditions->memReplaceIfContains->setPlainText(QStringLiteral("NEEDLE"));
    return QDialog::Accepted;
  };
  ListedFiles files(window, {{"1.txt", "a needle"}, {"2.txt", "a"}});
  window.Find<QPushButton>("btnCondConvert")->click();
  EXPECT_EQ(window.prompts.TakeKinds(),
            (std::vector<std::string>{"modal", "question", "information"}));
  EXPECT_EQ(ReadFile(files.dir / "1.txt"), "b needle");
  EXPECT_EQ(ReadFile(files.dir / "2.txt"), "a");
  EXPECT_FALSE(WasRewritten(files.dir / "2.txt"));

  // A plain run does not ask the conditions.
  ClickReplace(window);
  EXPECT_EQ(ReadFile(files.dir / "2.txt"), "b");
}

TEST(FileRun, CancelledConditionsStartNothingButKeepTheirChanges) {
  MainWindow window;
  window.LoadRules(ListFile(Item("a", "b")));
  ListedFiles files(window, {{"1.txt", "a"}});
  window.SetFileChecked(0, false);  // a started run would warn
  window.prompts.onModal = [](QDialog& dialog) {
    static_cast<ConditionsDialog&>(dialog).cbDontReplace->setChecked(true);
    return QDialog::Rejected;
  };
  window.Find<QPushButton>("btnCondConvert")->click();
  EXPECT_EQ(window.prompts.TakeKinds(), std::vector<std::string>{"modal"});
  EXPECT_TRUE(window.form->List().Conditions.DontReplaceOn);
}

TEST(FileRun, XPathErrorEndsTheRunAtTheFileAtHand) {
  MainWindow window;
  window.LoadRules(ListFile(Item("a", "b") + Item("b", "c", true, "//r")));
  ListedFiles files(window, {{"1.txt", "a"}, {"2.xml", EntityBomb()}, {"3.txt", "a"}});
  ClickReplace(window);
  ASSERT_EQ(window.prompts.TakeKinds(), (std::vector<std::string>{"question", "error"}));
  EXPECT_EQ(ReadFile(files.dir / "1.txt"), "b");
  EXPECT_FALSE(WasRewritten(files.dir / "2.xml"));
  EXPECT_FALSE(WasRewritten(files.dir / "3.txt"));
  EXPECT_EQ(window.Find<QProgressBar>("ProgressBar")->value(), 1);  // until the next run
  window.form->close();  // what the run keeps to be taken back goes with the window
  EXPECT_THAT(LeftoverFiles(files.dir.Path()), IsEmpty());
}

TEST(FileRun, ErrorBoxNamesTheFile) {
  MainWindow window;
  window.LoadRules(ListFile(Item("b", "c", true, "//r")));
  ListedFiles files(window, {{"bomb.xml", EntityBomb()}});
  ClickReplace(window);
  ASSERT_EQ(window.prompts.shown.size(), 2u);
  EXPECT_TRUE(window.prompts.shown[1].text.startsWith(
      QString::fromStdString("'" + files.dir / "bomb.xml" + "': ")))
      << window.prompts.shown[1].text.toStdString();
}

// --- The clipboard ----------------------------------------------------------------------------

TEST(ClipboardRun, CorrectsTheMemoAndPutsTheResultOnTheClipboard) {
  MainWindow window;
  window.LoadRules(ListFile(Item("[nw]", "[nu]") + Item("\xEF\xF0\xE8", "\xCF\xD0\xC8")));
  QApplication::clipboard()->setText(QStringLiteral("при\r\nвет\nПРИ"));
  window.SelectPage("tsClipboard");
  auto* memo = window.Find<QPlainTextEdit>("memClipboard");
  ASSERT_EQ(memo->toPlainText(), "при\nвет\nПРИ");
  ClickReplace(window);
  // The clipboard gets the result exactly (lone LF); the memo shows line breaks.
  EXPECT_EQ(QApplication::clipboard()->text(), "ПРИ\nвет\nПРИ");
  EXPECT_EQ(memo->toPlainText(), "ПРИ\nвет\nПРИ");
  EXPECT_THAT(window.prompts.shown, IsEmpty());
}

// The clipboard gets exactly the rules' result: LF stays LF, CR LF stays CR LF, a lone CR stays
// CR, however the memo shows them; and so does a second run over the first one's result.
TEST(ClipboardRun, KeepsTheTextsOwnLineBreaks) {
  const struct {
    const char* clipboard;
    const char* result;
  } cases[] = {
      {"abc line\nABC\n", "X line\nX\n"},
      {"abc line\r\nABC\r\n", "X line\r\nX\r\n"},
      {"abc line\rABC\r", "X line\rX\r"},
      {"abc\nabc\r\nabc\rabc", "X\nX\r\nX\rX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clipboard);
    MainWindow window;
    window.LoadRules(ListFile(Item("abc", "X")));
    QApplication::clipboard()->setText(QString::fromLatin1(c.clipboard));
    window.SelectPage("tsClipboard");
    ClickReplace(window);
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromLatin1(c.result));
    ClickReplace(window);
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromLatin1(c.result));
  }
}

// Characters that the code page lacks pass through a run with a Windows-1251 list untouched, and
// the code page's case rule still folds the Cyrillic letters it holds; a UTF-8 list folds every
// script.
TEST(ClipboardRun, CharactersBeyondTheCodePageAreKept) {
  const QString clipboard = QStringLiteral("é ₽ 你 😀 ABC абв É\r\nÀ la carte, ΑΒΓ");
  {
    MainWindow window;
    window.LoadRules(ListFile(Item("abc", "X") + Item("\xE0\xE1\xE2", "\xDF") + Item("\xE0", "a")));
    QApplication::clipboard()->setText(clipboard);
    window.SelectPage("tsClipboard");
    ClickReplace(window);
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("é ₽ 你 😀 X Я É\r\nÀ la carte, ΑΒΓ"));
    EXPECT_EQ(window.Find<QPlainTextEdit>("memClipboard")->toPlainText(),
              QStringLiteral("é ₽ 你 😀 X Я É\nÀ la carte, ΑΒΓ"));
  }
  {
    MainWindow window;
    window.form->List().Encoding = TextEncoding::Utf8;
    window.form->List().Rules = {{"\xC3\xA9", "e", "", true}, {"\xCE\xB2", "b", "", true}};
    QApplication::clipboard()->setText(clipboard);
    window.SelectPage("tsClipboard");
    ClickReplace(window);
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("e ₽ 你 😀 ABC абв e\r\nÀ la carte, ΑbΓ"));
  }
}

TEST(ClipboardRun, RejectedByTheConditionsChangesNothing) {
  for (const char* memoText : {"no match here", ""}) {
    SCOPED_TRACE(memoText);
    MainWindow window;
    window.LoadRules(ListFile(Item("a", "b")));
    window.prompts.onModal = [](QDialog& dialog) {
      auto& conditions = static_cast<ConditionsDialog&>(dialog);
      conditions.cbDontReplace->setChecked(true);
      conditions.cbDontReplaceIfContains->setChecked(true);
      conditions.memDontReplaceIfContains->setPlainText(QStringLiteral("MATCH"));
      return QDialog::Accepted;
    };
    QApplication::clipboard()->setText(QString::fromUtf8(memoText));
    window.SelectPage("tsClipboard");
    window.Find<QPushButton>("btnCondConvert")->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8(memoText));
    EXPECT_EQ(window.Find<QPlainTextEdit>("memClipboard")->toPlainText(),
              QString::fromUtf8(memoText));
    EXPECT_EQ(window.prompts.TakeKinds(), std::vector<std::string>{"modal"});
  }
}

TEST(ClipboardRun, ConditionsThatAllowLetTheRunGoOn) {
  MainWindow window;
  window.LoadRules(ListFile(Item("a", "b")));
  window.prompts.onModal = [](QDialog&) { return QDialog::Accepted; };
  window.SelectPage("tsClipboard");
  auto* memo = window.Find<QPlainTextEdit>("memClipboard");
  memo->setPlainText(QStringLiteral("typed a\u00A0a"));  // what the user typed counts
  window.Find<QPushButton>("btnCondConvert")->click();
  EXPECT_EQ(QApplication::clipboard()->text(), "typed b\u00A0b");
  EXPECT_EQ(MemoUtf8(*memo), "typed b\u00A0b");  // the no-break space is kept
}

// --- Taking back the last file run ---------------------------------------------------------------

// The folder's undo stores: hidden folders, which the files page never lists.
std::vector<std::string> UndoStores(const TempDir& dir) {
  std::vector<std::string> stores;
  for (const std::string& name : dir.List()) {
    if (name.starts_with(".textmason-undo.")) stores.push_back(name);
  }
  return stores;
}

// "Отменить замену" is enabled while there is a run to take back; it asks first, puts back the
// files the run changed, leaves and lists a file changed since, and is disabled afterwards.
TEST(UndoReplace, TakesBackTheLastRunAndListsWhatItLeft) {
  MainWindow window;
  window.LoadRules(ListFile(Item("a", "b")));
  ListedFiles files(window, {{"1.txt", "a1"}, {"2.txt", "a2"}, {"3.txt", "a3"}});
  EXPECT_FALSE(window.Enabled("AUndo"));
  EXPECT_FALSE(window.Enabled("btnUndo"));
  ClickReplace(window);
  window.prompts.shown.clear();
  EXPECT_TRUE(window.Enabled("AUndo"));
  EXPECT_TRUE(window.Enabled("btnUndo"));
  EXPECT_TRUE(window.Enabled("miUndo"));
  EXPECT_EQ(UndoStores(files.dir).size(), 1u);
  window.ListFiles(files.dir.Path());  // the store is there, and not listed
  EXPECT_THAT(window.FileRows(), ElementsAre("1.txt", "2.txt", "3.txt"));
  WriteFile(files.dir / "2.txt", "changed since");

  // The button and the menu entry ask the one question; answered No, nothing changes.
  window.prompts.questionAnswers = {false, false};
  window.Find<QPushButton>("btnUndo")->click();
  window.Find<QAction>("miUndo")->trigger();
  EXPECT_EQ(window.prompts.TakeKinds(), (std::vector<std::string>{"question", "question"}));
  EXPECT_EQ(ReadFile(files.dir / "1.txt"), "b1");

  window.Show();
  window.form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.form.get()));
  QTest::keyClick(window.form.get(), Qt::Key_Z, Qt::ControlModifier);
  ASSERT_EQ(window.prompts.shown.size(), 2u);
  EXPECT_EQ(window.prompts.shown[0].text,
            QStringLiteral("Вернуть файлам, которые изменила последняя замена, прежнее "
                           "содержимое?"));
  EXPECT_EQ(window.prompts.shown[1].kind, "information");
  EXPECT_EQ(window.prompts.shown[1].text.toStdString(),
            "Замена отменена. Восстановлено файлов: 2\n\nФайлы, измененные после замены, "
            "оставлены как есть (1):\n" +
                files.dir / "2.txt");
  EXPECT_EQ(ReadFile(files.dir / "1.txt"), "a1");
  EXPECT_EQ(ReadFile(files.dir / "2.txt"), "changed since");
  EXPECT_EQ(ReadFile(files.dir / "3.txt"), "a3");
  EXPECT_FALSE(window.Enabled("AUndo"));
  EXPECT_FALSE(window.Enabled("btnUndo"));
  EXPECT_THAT(UndoStores(files.dir), IsEmpty());
}

// Each run takes the place of the one before: an undo goes back to before the last run only.
TEST(UndoReplace, ANewRunTakesThePlaceOfTheOneBefore) {
  MainWindow window;
  window.LoadRules(ListFile(Item("a", "b") + Item("b", "c", false)));
  ListedFiles files(window, {{"1.txt", "a"}});
  ClickReplace(window);
  EXPECT_EQ(ReadFile(files.dir / "1.txt"), "b");
  window.Find<QAction>("ASelectAll")->trigger();  // both rules: b -> c as well
  ClickReplace(window);
  EXPECT_EQ(ReadFile(files.dir / "1.txt"), "c");
  EXPECT_EQ(UndoStores(files.dir).size(), 1u);
  window.Find<QAction>("AUndo")->trigger();
  EXPECT_EQ(ReadFile(files.dir / "1.txt"), "b");
  EXPECT_FALSE(window.Enabled("AUndo"));
}

// Switched off in the files menu, a run keeps nothing; the choice comes back at the next start,
// and a settings file from before the choice keeps it on.
TEST(UndoReplace, SwitchedOffARunKeepsNothingAndTheChoiceIsRemembered) {
  std::string settings;
  {
    MainWindow window;
    EXPECT_TRUE(window.Find<QAction>("AKeepUndo")->isChecked());
    EXPECT_TRUE(window.Find<QAction>("miKeepUndo")->isChecked());
    window.Find<QAction>("miKeepUndo")->trigger();
    EXPECT_FALSE(window.Find<QAction>("AKeepUndo")->isChecked());
    EXPECT_FALSE(window.Find<QAction>("miKeepUndo")->isChecked());
    window.LoadRules(ListFile(Item("a", "b")));
    ListedFiles files(window, {{"1.txt", "a"}});
    ClickReplace(window);
    EXPECT_EQ(ReadFile(files.dir / "1.txt"), "b");
    EXPECT_FALSE(window.Enabled("AUndo"));
    EXPECT_THAT(files.dir.List(), ElementsAre("1.txt"));
    window.form->close();
    settings = ReadFile(window.programFolder / "Settings.xml");
    EXPECT_NE(settings.find("<KeepUndo>False</KeepUndo>"), std::string::npos) << settings;
  }
  const std::pair<std::string, bool> starts[] = {
      {settings, false},
      {"<Settings><Width>800</Width></Settings>", true},  // written before the choice existed
  };
  for (const auto& [stored, kept] : starts) {
    SCOPED_TRACE(stored);
    MainWindow window;
    WriteFile(window.programFolder / "Settings.xml", stored);
    window.form->PrepareMainWindow();
    EXPECT_EQ(window.Find<QAction>("AKeepUndo")->isChecked(), kept);
  }
}

}  // namespace
}  // namespace textmason::test
