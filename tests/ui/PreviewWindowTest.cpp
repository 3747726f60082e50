// "Просмотр ...": the preview window over real files, and the run started from it.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/ui/UiTestSupport.h"
#include "ui/PreviewDialog.h"

namespace textmason::test {
namespace {

using testing::ElementsAre;

// Writes `contents` as old files of a new folder and lists them on the files page.
struct PreviewedFolder {
  TempDir dir;
  // Each file is aged after it is written, because the write itself would give it a fresh time
  // again. The listing comes last, so the page sees the complete folder. Rows stay in the order of
  // `contents` as long as the names are given sorted, as all callers do.
  PreviewedFolder(MainWindow& window, std::vector<std::pair<std::string, std::string>> contents) {
    for (const auto& [name, text] : contents) {
      WriteFile(dir / name, text);
      MakeOld(dir / name);
    }
    window.ListFiles(dir.Path());
  }
};

// The rows of the preview as "name | replacements | result", unchecked ones marked.
std::vector<std::string> PreviewRows(const PreviewDialog& dialog) {
  std::vector<std::string> rows;
  const QTreeWidget* list = dialog.lvPreviewFiles;
  for (int row = 0; row < list->topLevelItemCount(); ++row) {
    const QTreeWidgetItem* item = list->topLevelItem(row);
    std::string text =
        (item->text(0) + " | " + item->text(1) + " | " + item->text(2)).toStdString();
    // The mark is added only for rows that are not fully checked, so an expected row without it
    // also asserts that the row is checked.
    if (item->checkState(0) != Qt::Checked) text += " (unchecked)";
    rows.push_back(text);
  }
  return rows;
}

// Opens the preview with "Просмотр ...", lets `look` work with the window as the user would (it
// is shown and active) and answers with what `look` returns.
void OpenPreview(MainWindow& window, std::function<int(PreviewDialog&)> look) {
  bool opened = false;
  // The handler captures `look` and `opened` by reference. That works because the click below runs
  // it before this function returns, and a second call replaces it with its own.
  window.prompts.onModal = [&](QDialog& dialog) {
    opened = true;
    // The cast is to a reference, so a modal dialog of another type throws std::bad_cast instead
    // of being handed to `look`.
    auto& preview = dynamic_cast<PreviewDialog&>(dialog);
    preview.show();
    preview.activateWindow();
    // Key events and focus need an active window. This is EXPECT rather than ASSERT because the
    // lambda returns a value, and ASSERT can only leave a function returning void.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&preview));
    const int answer = look(preview);
    preview.hide();
    return answer;
  };
  window.Find<QPushButton>("btnPreview")->click();
  // Clicking a disabled button does nothing, so without this check every expectation inside `look`
  // could be skipped and the test would still pass.
  EXPECT_TRUE(opened);
}

TEST(PreviewWindow, IsEnabledExactlyWhenReplaceIs) {
  MainWindow window;
  EXPECT_FALSE(window.Enabled("APreview"));
  window.LoadRules(ListFile(Item("a", "b")));
  for (const char* page : {"tsReplace", "tsFiles", "tsClipboard"}) {
    SCOPED_TRACE(page);
    window.SelectPage(page);
    // The two actions are compared with each other rather than with a fixed value, so the test
    // holds whatever each page decides about Replace.
    EXPECT_EQ(window.Enabled("APreview"), window.Enabled("AReplace"));
    EXPECT_EQ(window.Enabled("btnPreview"), window.Enabled("btnConvert"));
  }
  // The clipboard page is still selected here. A fixed value is needed as well, since the
  // comparisons in the loop would also hold if everything were disabled.
  EXPECT_TRUE(window.Enabled("btnPreview"));
  EXPECT_EQ(window.Find<QPushButton>("btnPreview")->text(), QStringLiteral("Просмотр ..."));
}

TEST(PreviewWindow, ListsTheFilesThatChangeFirstThenTheOthersWithTheReason) {
  MainWindow window;
  window.LoadRules(ListFile(Item("cat", "dog")));
  PreviewedFolder files(window, {{"1.txt", "no animal"},
                                 {"2.txt", "cat and CAT"},
                                 {"3.txt", "cat"},
                                 {"4.txt", "cat"},
                                 {"5.txt", "cat"},
                                 {"6.txt", "a cat"}});
  // The three obstacles are set up after the folder was listed, so the preview has to discover
  // them itself when it opens; 5.txt keeps its row although the file is gone.
  chmod((files.dir / "3.txt").c_str(), 0444);
  // An flock lock belongs to the open file description, so even another open of the same file
  // within this process conflicts with it. That lets the test play the other program; a read-only
  // descriptor is enough for an exclusive lock.
  const int holder = open((files.dir / "4.txt").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  std::remove((files.dir / "5.txt").c_str());

  OpenPreview(window, [&files](PreviewDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Просмотр замены"));
    // Files that change come first, the rest follow, and each group keeps the order of the list: 2
    // and 6, then 1, 3, 4 and 5. "cat and CAT" counts as 2 because case is ignored.
    EXPECT_THAT(PreviewRows(dialog),
                ElementsAre("2.txt | 2 | Изменится", "6.txt | 1 | Изменится",
                            "1.txt | 0 | Не изменится", "3.txt | 0 | Пропущен: только для чтения",
                            "4.txt | 0 | Пропущен: занят другой программой",
                            "5.txt | 0 | Пропущен: файл не найден"));
    // The 3 replacements are 2 in 2.txt plus 1 in 6.txt; the 3 skipped files are 3.txt, 4.txt and
    // 5.txt.
    EXPECT_EQ(dialog.lblSummary->text(),
              QStringLiteral("Изменится файлов: 2 (замен: 3), не изменится: 1, пропущено: 3"));
    EXPECT_EQ(dialog.lvPreviewFiles->topLevelItem(0)->toolTip(0).toStdString(),
              files.dir / "2.txt");
    return QDialog::Rejected;
  });
  // Closing the only descriptor releases the lock, so it has to stay open until the preview has
  // been examined.
  close(holder);
  EXPECT_EQ(window.prompts.TakeKinds(), std::vector<std::string>{"modal"});
  // 5.txt is left out because the test removed it.
  for (const char* name : {"1.txt", "2.txt", "3.txt", "4.txt", "6.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(WasRewritten(files.dir / name));
  }
  EXPECT_EQ(ReadFile(files.dir / "2.txt"), "cat and CAT");
  EXPECT_THAT(LeftoverFiles(files.dir.Path()), testing::IsEmpty());
}

TEST(PreviewWindow, ShowsTheChangedLinesOfTheSelectedFileAndStepsThroughThemByKey) {
  MainWindow window;
  // "кот" for "cat", in the code page of the list and of the files
  window.LoadRules(ListFile(Item("cat", "\xEA\xEE\xF2")));
  // The length 9 is given explicitly because the text starts with a zero byte, which would end a
  // plain C string at once. The literal is split after \x02 since the "ca" of "cat" would
  // otherwise be read as more hex digits.
  PreviewedFolder files(window,
                        {{"a.txt", "first\n\xF1\xEE\xE1\xE0\xEA\xE0 cat\nthird\ncat at the end\n"},
                         {"b.bin", std::string("\0\x01\x02"
                                               "cat\r\n\xFF",
                                               9)}});
  OpenPreview(window, [](PreviewDialog& dialog) {
    // Nothing was selected by the test: the window opens with its first row current.
    EXPECT_EQ(dialog.lvPreviewFiles->currentItem()->text(0), "a.txt");
    const QString shown = dialog.memChanges->toPlainText();
    EXPECT_TRUE(
        shown.contains(QStringLiteral("       2 \u2212 собака cat\n"
                                      "       2 + собака кот\n"
                                      "       4 \u2212 cat at the end\n"
                                      "       4 + кот at the end")))
        << shown.toStdString();
    EXPECT_EQ(dialog.lblChangeNumber->text(), QStringLiteral("Изменение 1 из 2"));
    EXPECT_EQ(dialog.CurrentChange(), 0);
    // The marked characters: only what the rule replaced.
    const QString html = dialog.memChanges->toHtml();
    EXPECT_TRUE(html.contains(QStringLiteral(">кот</span>"))) << html.toStdString();

    // The key goes to the dialog itself, not to a button, so the shortcut has to work for the
    // window as a whole.
    QTest::keyClick(&dialog, Qt::Key_F8);
    EXPECT_EQ(dialog.CurrentChange(), 1);
    EXPECT_EQ(dialog.lblChangeNumber->text(), QStringLiteral("Изменение 2 из 2"));
    EXPECT_FALSE(dialog.btnNextChange->isEnabled());
    QTest::keyClick(&dialog, Qt::Key_F8);  // the last stays
    EXPECT_EQ(dialog.CurrentChange(), 1);
    QTest::keyClick(&dialog, Qt::Key_F8, Qt::ShiftModifier);
    EXPECT_EQ(dialog.CurrentChange(), 0);
    EXPECT_FALSE(dialog.btnPreviousChange->isEnabled());
    dialog.btnNextChange->click();
    EXPECT_EQ(dialog.CurrentChange(), 1);

    // A binary file: its control characters show as their pictures.
    dialog.lvPreviewFiles->setCurrentItem(dialog.lvPreviewFiles->topLevelItem(1));
    EXPECT_EQ(dialog.lvPreviewFiles->currentItem()->text(0), "b.bin");
    // A control character is shown as U+2400 plus its code, so the carriage return 0x0D becomes
    // U+240D. The line feed only ends the line, and the second line, the byte 0xFF, is unchanged
    // and therefore absent.
    EXPECT_EQ(dialog.memChanges->toPlainText(),
              QStringLiteral("       1 \u2212 \u2400\u2401\u2402cat\u240D\n"
                             "       1 + \u2400\u2401\u2402кот\u240D"));
    // The position was 1 in the previous file; selecting another file starts again at its first
    // change.
    EXPECT_EQ(dialog.CurrentChange(), 0);
    return QDialog::Rejected;
  });
  EXPECT_FALSE(WasRewritten(files.dir / "a.txt"));
  EXPECT_FALSE(WasRewritten(files.dir / "b.bin"));
}

TEST(PreviewWindow, TextIsShownInTheEncodingOfTheList) {
  MainWindow window;
  window.LoadRules(ListFile(Item("cat", "dog")));
  // Set after loading, because the list starts out with the encoding of the loaded file. Each
  // Cyrillic letter below is two bytes, so a single-byte reading would show two characters for it.
  window.form->List().Encoding = TextEncoding::Utf8;
  PreviewedFolder files(window,
                        {{"u.txt", "\xD1\x81\xD0\xBE\xD0\xB1\xD0\xB0\xD0\xBA\xD0\xB0 cat"}});
  OpenPreview(window, [](PreviewDialog& dialog) {
    EXPECT_EQ(dialog.memChanges->toPlainText(),
              QStringLiteral("       1 \u2212 собака cat\n       1 + собака dog"));
    return QDialog::Rejected;
  });
}

TEST(PreviewWindow, LongLinesShowAWindowAroundEachChange) {
  MainWindow window;
  window.LoadRules(ListFile(Item("needle", "pin")));
  // With this on both sides, the single line is 4,000,006 characters long and the match sits in
  // the middle.
  const std::string hay(2'000'000, 'h');
  PreviewedFolder files(window, {{"long.txt", hay + "needle" + hay}});
  OpenPreview(window, [](PreviewDialog& dialog) {
    const QString shown = dialog.memChanges->toPlainText();
    // The limit covers the old and the new line together, so both must be cut down to the
    // surroundings of the match.
    EXPECT_LT(shown.size(), 400) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("hh\u2026"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("\u2026hh"))) << shown.toStdString();
    EXPECT_EQ(dialog.Shown().changes.size(), 1u);
    // In the narrowest window the marked characters are scrolled into view.
    dialog.resize(dialog.minimumSize());
    // Lets the event loop deliver the resize before the row is selected again, so that scrolling
    // is worked out for the narrow viewport.
    QTest::qWait(0);
    // Selecting the row that is already current would signal no change, so the selection is
    // cleared first to make the window show the file anew.
    dialog.lvPreviewFiles->setCurrentItem(nullptr);
    dialog.lvPreviewFiles->setCurrentItem(dialog.lvPreviewFiles->topLevelItem(0));
    EXPECT_GT(dialog.memChanges->horizontalScrollBar()->value(), 0);
    EXPECT_TRUE(dialog.memChanges->viewport()->rect().contains(dialog.memChanges->cursorRect()));
    return QDialog::Rejected;
  });
}

TEST(PreviewWindow, TheRunFromThePreviewCorrectsTheFilesLeftChecked) {
  MainWindow window;
  window.LoadRules(ListFile(Item("cat", "dog")));
  PreviewedFolder files(window, {{"1.txt", "cat"}, {"2.txt", "cat"}, {"3.txt", "cat"}});
  OpenPreview(window, [](PreviewDialog& dialog) {
    // All three files change, so the rows keep the list order and row 1 is 2.txt.
    dialog.lvPreviewFiles->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    EXPECT_TRUE(dialog.btnPreviewReplace->isEnabled());
    dialog.btnPreviewReplace->click();
    // The dialog's own result is passed on, so the run starts only if the button really accepted
    // the dialog.
    return dialog.result();
  });
  EXPECT_EQ(ReadFile(files.dir / "1.txt"), "dog");
  EXPECT_EQ(ReadFile(files.dir / "2.txt"), "cat");
  EXPECT_FALSE(WasRewritten(files.dir / "2.txt"));
  EXPECT_EQ(ReadFile(files.dir / "3.txt"), "dog");
  // The preview was the question: the run asks nothing more and says it is finished.
  EXPECT_EQ(window.prompts.TakeKinds(), (std::vector<std::string>{"modal", "information"}));

  // Nothing left checked: no run.
  OpenPreview(window, [](PreviewDialog& dialog) {
    for (int row = 0; row < dialog.lvPreviewFiles->topLevelItemCount(); ++row)
      dialog.lvPreviewFiles->topLevelItem(row)->setCheckState(0, Qt::Unchecked);
    // 2.txt still contains "cat", so there is something to replace, and the button is disabled
    // only because no row is checked.
    EXPECT_FALSE(dialog.btnPreviewReplace->isEnabled());
    // Accepted is returned despite the disabled button, which checks that the caller also starts
    // no run for an empty selection.
    return QDialog::Accepted;
  });
  EXPECT_EQ(window.prompts.TakeKinds(), std::vector<std::string>{"modal"});
  EXPECT_EQ(ReadFile(files.dir / "2.txt"), "cat");
}

TEST(PreviewWindow, ConditionsAreFollowedWhenChecked) {
  MainWindow window;
  window.LoadRules(ListFile(Item("cat", "dog")));
  ReplaceConditions& conditions = window.form->List().Conditions;
  conditions.ReplaceIfContains = "yes";
  // Called after the text is set, since the flags are derived from the condition's contents.
  conditions.DeriveConditionFlags();
  PreviewedFolder files(window, {{"1.txt", "cat no"}, {"2.txt", "cat yes"}});
  OpenPreview(window, [](PreviewDialog& dialog) {
    // The conditions are in the list but not yet switched on, so both files count as changing.
    EXPECT_THAT(PreviewRows(dialog), ElementsAre("1.txt | 1 | Изменится", "2.txt | 1 | Изменится"));
    dialog.cbUseConditions->setChecked(true);
    // Ticking the box evaluates and sorts the rows again at once: 1.txt lacks "yes" and drops
    // below 2.txt, whose changes are now the ones displayed.
    EXPECT_THAT(PreviewRows(dialog), ElementsAre("2.txt | 1 | Изменится",
                                                 "1.txt | 0 | Пропущен: не подходит под условия"));
    EXPECT_EQ(dialog.memChanges->toPlainText(),
              QStringLiteral("       1 \u2212 cat yes\n       1 + dog yes"));
    return QDialog::Accepted;
  });
  // The run follows the box as it was set in the preview, so 1.txt keeps its "cat".
  EXPECT_EQ(ReadFile(files.dir / "1.txt"), "cat no");
  EXPECT_EQ(ReadFile(files.dir / "2.txt"), "dog yes");
}

TEST(PreviewWindow, NoCheckedFileIsReportedAsByTheRun) {
  MainWindow window;
  window.LoadRules(ListFile(Item("cat", "dog")));
  PreviewedFolder files(window, {{"1.txt", "cat"}});
  window.SetFileChecked(0, false);
  // Clicked directly rather than through OpenPreview, which would fail because no preview opens
  // here.
  window.Find<QPushButton>("btnPreview")->click();
  EXPECT_EQ(window.prompts.TakeKinds(), std::vector<std::string>{"warning"});
}

TEST(PreviewWindow, ClipboardTextIsPreviewedAndCorrectedFromThePreview) {
  MainWindow window;
  window.LoadRules(ListFile(Item("cat", "dog")));
  QApplication::clipboard()->setText(QStringLiteral("a cat"));
  // The selected page decides what is previewed, so the clipboard page must be chosen before the
  // preview opens.
  window.SelectPage("tsClipboard");
  OpenPreview(window, [](PreviewDialog& dialog) {
    EXPECT_THAT(PreviewRows(dialog), ElementsAre("Буфер обмена | 1 | Изменится"));
    EXPECT_EQ(dialog.memChanges->toPlainText(),
              QStringLiteral("       1 \u2212 a cat\n       1 + a dog"));
    return QDialog::Accepted;
  });
  EXPECT_EQ(QApplication::clipboard()->text(), "a dog");
}

// The clipboard's text is previewed as the clipboard run corrects it, in either encoding of the
// list: Cyrillic rules match with their case ignored, and characters the code page lacks stay.
TEST(PreviewWindow, ClipboardTextBeyondTheCodePageIsPreviewedAsTheRunCorrectsIt) {
  // The encoding element is appended after the rule; the empty string leaves it out. The rule's
  // own bytes are the same in both passes, and a new window is made for each.
  for (const char* encoding : {"", "<Encoding>utf-8</Encoding>"}) {
    SCOPED_TRACE(encoding);
    MainWindow window;
    // "кот" to "пёс", in the list file's code page
    window.LoadRules(ListFile(Item("\xEA\xEE\xF2", "\xEF\xB8\xF1") + encoding));
    QApplication::clipboard()->setText(QStringLiteral("Кот é ₽ 你 😀 кот"));
    window.SelectPage("tsClipboard");
    OpenPreview(window, [](PreviewDialog& dialog) {
      // "Кот" and "кот" both match the lowercase rule, which gives 2, and both become the
      // lowercase "пёс".
      EXPECT_THAT(PreviewRows(dialog), ElementsAre("Буфер обмена | 2 | Изменится"));
      // Two places, each shown in whole characters around it.
      EXPECT_EQ(dialog.memChanges->toPlainText().toStdString(),
                "       1 \u2212 Кот é ₽ 你 😀 \n       1 + пёс é ₽ 你 😀 \n"
                "       1 \u2212 \u2026 é ₽ 你 😀 кот\n       1 + \u2026 é ₽ 你 😀 пёс");
      return QDialog::Accepted;
    });
    // The characters between the two matches must come back unchanged, including the emoji, which
    // takes two UTF-16 units.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("пёс é ₽ 你 😀 пёс"));
  }
}

}  // namespace
}  // namespace textmason::test
