// The files page: folder texts, masks, the listed files and their check boxes.

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/ui/UiTestSupport.h"

namespace textmason::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// A folder with files for two masks, a hidden file and a sub-folder.
struct Folder {
  TempDir dir;
  Folder() {
    for (const char* name : {"b.htm", "a.html", "A.txt", "c.HTM", ".hidden.htm", "page.php"})
      WriteFile(dir / name, "x");
    // The sub-folder's name matches *.htm too, so a listing that let folders through would show it
    // as an extra row.
    EXPECT_EQ(mkdir((dir / "sub.htm").c_str(), 0755), 0);
  }
  // Drops the last character of the TempDir path, its closing separator, so the tests type the
  // folder as a user would. The file names are built with `dir /` instead.
  std::string Path() const { return dir.Path().substr(0, dir.Path().size() - 1); }
};

// The rows are sorted across the patterns and without regard to case: listed pattern by pattern,
// b.htm and c.HTM would come before a.html. The hidden file and the sub-folder match *.htm but
// must not appear.
TEST(FilesPage, ListsBothPatternsOfAMaskInOneSortedListAllChecked) {
  Folder folder;
  MainWindow window;
  window.ListFiles(folder.Path(), QStringLiteral("*.htm;*.html"));
  EXPECT_THAT(window.FileRows(), ElementsAre("a.html", "b.htm", "c.HTM"));
  // A name that two patterns match stands twice, side by side.
  window.ListFiles(folder.Path(), QStringLiteral("*.txt;a*"));
  // Case is ignored in matching, so A.txt fits both *.txt and a*, while a.html fits only the
  // second pattern and stands once.
  EXPECT_THAT(window.FileRows(), ElementsAre("a.html", "A.txt", "A.txt"));
  EXPECT_THAT(window.prompts.shown, IsEmpty());
}

TEST(FilesPage, RefreshRereadsTheFolderAndChecksEveryRowAgain) {
  Folder folder;
  MainWindow window;
  window.ListFiles(folder.Path(), QStringLiteral("*.php"));
  window.SetFileChecked(0, false);
  WriteFile(folder.dir / "new.php", "x");
  window.Find<QPushButton>("btnRefresh")->click();
  EXPECT_THAT(window.FileRows(), ElementsAre("new.php", "page.php"));
}

TEST(FilesPage, FolderTextForms) {
  Folder folder;
  // The first three texts lead to the same five rows: a file name or pattern at the end only
  // points to its folder, and the mask box alone decides what is listed. Empty text lists nothing
  // and gives no warning.
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> rows;
  } cases[] = {
      {"a folder", folder.Path(), {"a.html", "A.txt", "b.htm", "c.HTM", "page.php"}},
      {"a file of the folder",
       folder.dir / "page.php",
       {"a.html", "A.txt", "b.htm", "c.HTM", "page.php"}},
      {"a pattern, which the mask overrides",
       folder.dir / "*.php",
       {"a.html", "A.txt", "b.htm", "c.HTM", "page.php"}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own window, because a window remembers the last folder listed and would
    // carry it into the next case.
    MainWindow window;
    window.ListFiles(c.text);
    EXPECT_EQ(window.FileRows(), c.rows);
    EXPECT_THAT(window.prompts.shown, IsEmpty());
  }
}

TEST(FilesPage, RelativeFolderTextStartsAtTheLastFolderListed) {
  Folder folder;
  WriteFile(folder.dir / "sub.htm/inner.txt", "x");
  MainWindow window;
  window.ListFiles(folder.Path());
  // The text has no leading slash, so it is resolved against the folder listed just before; the
  // fixture made sub.htm there.
  window.ListFiles("sub.htm");
  EXPECT_THAT(window.FileRows(), ElementsAre("inner.txt"));
}

// Covers the fallback in both states: with no folder listed yet the warning leaves the list empty,
// later the last good folder is listed again.
TEST(FilesPage, MissingFolderWarnsAndFallsBackToTheLastFolder) {
  Folder folder;
  MainWindow window;
  // The window has to be shown, since hasFocus() at the end cannot hold for a widget of a hidden
  // window.
  window.Show();
  window.ListFiles(folder.dir / "missing");
  // TakeKinds() also empties the record of prompts, so the size check further down counts the
  // second warning alone.
  EXPECT_EQ(window.prompts.TakeKinds(), std::vector<std::string>{"warning"});
  EXPECT_THAT(window.FileRows(), IsEmpty());  // nothing was listed before

  window.ListFiles(folder.Path(), QStringLiteral("*.php"));
  window.ListFiles(folder.dir / "missing", QStringLiteral("*.php"));
  ASSERT_EQ(window.prompts.shown.size(), 1u);
  EXPECT_EQ(window.prompts.shown[0].caption, "Warning");
  EXPECT_EQ(window.prompts.shown[0].text, "Folder not found");
  EXPECT_EQ(window.prompts.shown[0].owner, window.form.get());
  EXPECT_THAT(window.FileRows(), ElementsAre("page.php"));
  auto* edit = window.Find<QLineEdit>("edtFolder");
  EXPECT_EQ(edit->text().toStdString(), folder.dir / "missing");  // the typed text stays
  EXPECT_TRUE(edit->hasFocus());
}

// Here the folder to fall back to is the very one that vanished. The typed text first gives the
// "not found" warning, then listing the last folder fails with an error, and the rows from before
// stay in place.
TEST(FilesPage, VanishedFolderEndsTheRefreshWithAnErrorAndKeepsTheRows) {
  Folder folder;
  MainWindow window;
  window.ListFiles(folder.Path(), QStringLiteral("*.php"));
  std::filesystem::remove_all(folder.Path());
  // *.new is not among the box's masks, so the count below would rise to 6 if the failed refresh
  // still remembered it.
  window.ListFiles(folder.Path(), QStringLiteral("*.new"));
  EXPECT_EQ(window.prompts.TakeKinds(), (std::vector<std::string>{"warning", "error"}));
  EXPECT_THAT(window.FileRows(), ElementsAre("page.php"));
  EXPECT_EQ(window.Find<QComboBox>("cmbMask")->count(), 5);  // no mask remembered
  ASSERT_EQ(mkdir(folder.Path().c_str(), 0700), 0);          // for the fixture's clean-up
}

TEST(FilesPage, WrongMaskWarnsAndFallsBackToTheLastMask) {
  Folder folder;
  MainWindow window;
  window.Show();
  window.ListFiles(folder.Path(), QStringLiteral("*.php"));
  // A mask with a folder part is refused. The rows then come from the last good mask, *.php, while
  // the box keeps the typed text and takes the focus for correcting it.
  window.ListFiles(folder.Path(), QStringLiteral("sub/*.txt"));
  ASSERT_EQ(window.prompts.shown.size(), 1u);
  EXPECT_EQ(window.prompts.shown[0].text, "Wrong file mask");
  EXPECT_THAT(window.FileRows(), ElementsAre("page.php"));
  auto* mask = window.Find<QComboBox>("cmbMask");
  EXPECT_EQ(mask->currentText(), "sub/*.txt");
  EXPECT_TRUE(mask->lineEdit()->hasFocus());
  EXPECT_EQ(mask->itemText(mask->count() - 1), "sub/*.txt");  // remembered all the same
}

// *.TXT equals the built-in *.txt apart from case, so the count stays 5. *.Htm is new and makes it
// 6; *.htm then adds nothing, and the first spelling is the one kept.
TEST(FilesPage, TypedMasksAreRememberedOnceWithoutRegardToCase) {
  Folder folder;
  MainWindow window;
  auto* mask = window.Find<QComboBox>("cmbMask");
  window.ListFiles(folder.Path(), QStringLiteral("*.TXT"));
  EXPECT_EQ(mask->count(), 5);
  window.ListFiles(folder.Path(), QStringLiteral("*.Htm"));
  window.ListFiles(folder.Path(), QStringLiteral("*.htm"));
  ASSERT_EQ(mask->count(), 6);
  EXPECT_EQ(mask->itemText(5), "*.Htm");
  EXPECT_THAT(window.FileRows(), ElementsAre("b.htm", "c.HTM"));
}

TEST(FilesPage, EnterAndAChosenMaskRefresh) {
  Folder folder;
  MainWindow window;
  window.Show();
  window.SelectPage("tsFiles");
  auto* edit = window.Find<QLineEdit>("edtFolder");
  edit->setText(QString::fromStdString(folder.Path()));
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_Return);
  // Five rows are the six files less the hidden one; the sub-folder does not count.
  EXPECT_EQ(window.FileRows().size(), 5u);

  auto* mask = window.Find<QComboBox>("cmbMask");
  mask->setFocus();
  QTest::keyClick(mask, Qt::Key_Down);  // "*.txt", chosen with the list closed
  EXPECT_THAT(window.FileRows(), ElementsAre("A.txt"));
  // Setting the text does not refresh by itself; the key press on the next line does. Key_Enter is
  // the keypad's key, where the folder box above was given Key_Return.
  mask->setEditText(QStringLiteral("*.php"));
  QTest::keyClick(mask->lineEdit(), Qt::Key_Enter);
  EXPECT_THAT(window.FileRows(), ElementsAre("page.php"));
}

// Enter in the mask box refreshes once: for a new mask, one of the list's, and a wrong one (one
// warning).
TEST(FilesPage, EnterInTheMaskBoxRefreshesOnce) {
  const struct {
    const char* mask;
    size_t warnings;
  } cases[] = {{"*.php", 0}, {"*.txt", 0}, {"sub/*.txt", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    Folder folder;
    MainWindow window;
    window.Show();
    window.ListFiles(folder.Path());
    auto* mask = window.Find<QComboBox>("cmbMask");
    // A listing resets the model once, so the resets count the refreshes. The spy is made after
    // the first ListFiles(), which therefore does not count. A wrong mask resets once as well,
    // through the fallback to the last mask.
    QSignalSpy listed(window.Find<QTreeView>("lvFiles")->model(), &QAbstractItemModel::modelReset);
    mask->setEditText(QString::fromLatin1(c.mask));
    mask->setFocus();
    QTest::keyClick(mask, Qt::Key_Return);  // where the keyboard sends it
    EXPECT_EQ(listed.count(), 1);
    EXPECT_EQ(window.prompts.shown.size(), c.warnings);
  }
}

TEST(FilesPage, BrowseButtonTakesTheChosenFolderAndCancelChangesNothing) {
  Folder folder;
  MainWindow window;
  window.SelectPage("tsFiles");
  window.Find<QLineEdit>("edtFolder")->setText(QStringLiteral("/typed"));
  // With no folderAnswer set the folder prompt acts as cancelled. It is offered the typed text as
  // its starting folder, and that text must survive the cancel.
  window.Find<QToolButton>("btnFolder")->click();
  ASSERT_EQ(window.prompts.shown.size(), 1u);
  EXPECT_EQ(window.prompts.shown[0].kind, "folder");
  EXPECT_EQ(window.prompts.shown[0].caption, "Укажите папку с файлами");
  EXPECT_EQ(window.prompts.shown[0].text, "/typed");
  EXPECT_EQ(window.Find<QLineEdit>("edtFolder")->text(), "/typed");

  window.prompts.folderAnswer = QString::fromStdString(folder.Path());
  // A chosen folder is listed at once, with no click on the refresh button.
  window.Find<QToolButton>("btnFolder")->click();
  EXPECT_EQ(window.Find<QLineEdit>("edtFolder")->text().toStdString(), folder.Path());
  EXPECT_EQ(window.FileRows().size(), 5u);
}

TEST(FilesPage, CheckCommandsAndDoubleClick) {
  Folder folder;
  MainWindow window;
  window.Show();
  window.ListFiles(folder.Path(), QStringLiteral("*.htm*"));
  ASSERT_THAT(window.FileRows(), ElementsAre("a.html", "b.htm", "c.HTM"));
  const auto run = [&](const char* action) { window.Find<QAction>(action)->trigger(); };

  // Selection and check marks are separate: the commands for selected files act on rows 0 and 2
  // here, and those for all files ignore the selection. Inverting then turns unchecked, checked,
  // unchecked into the opposite.
  window.SelectRows("lvFiles", {0, 2});
  run("AUnCheckSelectedFiles");
  EXPECT_THAT(window.FileRows(), ElementsAre("a.html (unchecked)", "b.htm", "c.HTM (unchecked)"));
  run("AInvertAllFiles");
  EXPECT_THAT(window.FileRows(), ElementsAre("a.html", "b.htm (unchecked)", "c.HTM"));
  // Clears every mark first, so that row 1 alone comes back checked and shows that only the
  // selection was touched.
  run("AUnSelectAllFiles");
  window.SelectRows("lvFiles", {1});
  run("ACheckSelectedFiles");
  EXPECT_THAT(window.FileRows(), ElementsAre("a.html (unchecked)", "b.htm", "c.HTM (unchecked)"));
  run("ASelectAllFiles");
  EXPECT_THAT(window.FileRows(), ElementsAre("a.html", "b.htm", "c.HTM"));

  // A double click toggles the first selected row: the row it lands on, which its first click
  // selects. On empty space the first click clears the selection, and nothing is toggled.
  auto* view = window.Find<QTreeView>("lvFiles");
  const QPoint secondRow = view->visualRect(view->model()->index(1, 0)).center();
  DoubleClick(view->viewport(), secondRow);
  EXPECT_THAT(window.FileRows(), ElementsAre("a.html", "b.htm (unchecked)", "c.HTM"));
  // Rows are selected beforehand so that there is something to toggle by mistake: if the first
  // click did not clear the selection, a mark would change.
  window.SelectRows("lvFiles", {2, 1});
  // Two pixels above the lower edge of the viewport lies below the three rows, on empty space.
  DoubleClick(view->viewport(), QPoint(secondRow.x(), view->viewport()->height() - 2));
  EXPECT_FALSE(view->selectionModel()->hasSelection());
  EXPECT_THAT(window.FileRows(), ElementsAre("a.html", "b.htm (unchecked)", "c.HTM"));
}

}  // namespace
}  // namespace textmason::test
