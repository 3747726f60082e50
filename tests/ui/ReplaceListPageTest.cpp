// The replace list page: rules added, edited, copied, deleted, moved and checked from the window,
// and lists saved and loaded through the file dialogs.

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeView>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/Paths.h"
#include "storage/ReplaceListFile.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/LinkLabel.h"
#include "ui/RuleEditorDialog.h"

namespace textmason::test {
namespace {

using testing::ElementsAre;
using Rows = std::vector<std::string>;

// The rules as "find" or "find (unchecked)", "*" after a selected one and "<" after the focused.
Rows RuleRows(MainWindow& window) {
  QTreeView* view = window.Find<QTreeView>("lvReplaceStrings");
  Rows rows;
  for (int row = 0; row < view->model()->rowCount(); ++row) {
    const QModelIndex cell = view->model()->index(row, 0);
    std::string text = cell.data().toString().toStdString();
    if (cell.data(Qt::CheckStateRole).value<Qt::CheckState>() != Qt::Checked)
      text += " (unchecked)";
    if (view->selectionModel()->isRowSelected(row, {})) text += "*";
    if (view->currentIndex().row() == row) text += "<";
    rows.push_back(text);
  }
  return rows;
}

// A window with the rules A, B, C, D (all checked, none selected or focused).
struct Page : MainWindow {
  explicit Page(const std::vector<const char*>& finds = {"A", "B", "C", "D"}) {
    std::string items;
    for (const char* find : finds) items += Item(find, "r");
    WriteFile(programFolder / "Default.lst", ListFile(items));
    form->PrepareMainWindow();
    Focus(-1);
    SelectRows("lvReplaceStrings", {});
  }
  QTreeView* View() { return Find<QTreeView>("lvReplaceStrings"); }
  void Focus(int row) {
    View()->selectionModel()->setCurrentIndex(View()->model()->index(row, 0),
                                              QItemSelectionModel::NoUpdate);
  }
  void Run(const char* action) { Find<QAction>(action)->trigger(); }
  // Answers the next rule editor with these texts (OK), or cancels it.
  void AnswerEditor(std::optional<std::pair<QString, QString>> texts) {
    prompts.onModal = [texts](QDialog& dialog) {
      if (!texts) return int(QDialog::Rejected);
      dialog.findChild<QPlainTextEdit*>("memTextToFind")->setPlainText(texts->first);
      dialog.findChild<QPlainTextEdit*>("memReplaceWith")->setPlainText(texts->second);
      return int(QDialog::Accepted);
    };
  }
};

TEST(ReplaceListPage, MovesSelectedRulesAsBlocks) {
  const struct {
    std::vector<int> selected;
    const char* action;
    Rows after;
  } cases[] = {
      {{1, 2}, "AMoveUp", {"B*", "C*", "A", "D"}},   {{1, 2}, "AMoveDown", {"A", "D", "B*", "C*"}},
      {{0, 1}, "AMoveUp", {"A*", "B*", "C", "D"}},   {{2, 3}, "AMoveDown", {"A", "B", "C*", "D*"}},
      {{0, 2}, "AMoveUp", {"A*", "C*", "B", "D"}},   {{1, 3}, "AMoveUp", {"B*", "A", "D*", "C"}},
      {{0, 2}, "AMoveDown", {"B", "A*", "D", "C*"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.action << " " << testing::PrintToString(c.selected));
    Page page;
    page.SelectRows("lvReplaceStrings", c.selected);
    page.Run(c.action);
    EXPECT_EQ(RuleRows(page), c.after);
  }
}

TEST(ReplaceListPage, FocusStaysAtItsPlaceWhenRulesMove) {
  Page page;
  page.SelectRows("lvReplaceStrings", {2});
  page.Focus(2);
  page.Find<LinkLabel>("lblMoveUp")->click();
  EXPECT_EQ(RuleRows(page), (Rows{"A", "C*", "B<", "D"}));
  // Edit takes the focused row, now the rule that was pushed down.
  std::string edited;
  page.prompts.onModal = [&](QDialog& dialog) {
    edited = static_cast<RuleEditorDialog&>(dialog).GetFindText();
    return int(QDialog::Rejected);
  };
  QTest::keyClick(page.View(), Qt::Key_Return);
  EXPECT_EQ(edited, "B");
}

TEST(ReplaceListPage, AddAndCopyJoinTheSelectionCheckedAndFocused) {
  Page page;
  page.SelectRows("lvReplaceStrings", {0});
  page.AnswerEditor(std::pair(QStringLiteral("new"), QStringLiteral("N")));
  page.Find<LinkLabel>("lblAdd")->click();
  EXPECT_EQ(RuleRows(page), (Rows{"A*", "B", "C", "D", "new*<"}));
  EXPECT_EQ(page.form->List().Rules.back(), (ReplaceRule{"new", "N", "", true}));

  // A copy of an unchecked rule is checked; its source keeps its states.
  page.View()->model()->setData(page.View()->model()->index(2, 0), Qt::Unchecked,
                                Qt::CheckStateRole);
  page.Focus(2);
  page.Find<LinkLabel>("Label3")->click();
  EXPECT_EQ(RuleRows(page), (Rows{"A*", "B", "C (unchecked)", "D", "new*", "C*<"}));

  // A cancelled editor adds nothing.
  page.AnswerEditor(std::nullopt);
  page.Run("AAdd");
  EXPECT_EQ(page.View()->model()->rowCount(), 6);
}

TEST(ReplaceListPage, EditChangesTheFocusedRuleOnly) {
  Page page;
  page.SelectRows("lvReplaceStrings", {0});
  page.Focus(3);  // one row selected, another focused
  page.AnswerEditor(std::pair(QStringLiteral("two\nlines"), QStringLiteral("x")));
  page.Find<LinkLabel>("lblEdit")->click();
  EXPECT_EQ(RuleRows(page), (Rows{"A*", "B", "C", "two[nw]lines<"}));
  EXPECT_EQ(page.form->List().Rules[3], (ReplaceRule{"two[nw]lines", "x", "", true}));

  // With no focused row Edit and Copy do nothing.
  page.Focus(-1);
  page.Run("AEdit");
  page.Run("ACopy");
  EXPECT_EQ(page.View()->model()->rowCount(), 4);
  EXPECT_EQ(page.prompts.TakeKinds(), std::vector<std::string>{"modal"});
}

TEST(ReplaceListPage, DeleteAsksAndRemovesTheSelectedRules) {
  Page page;
  page.SelectRows("lvReplaceStrings", {1, 3});
  page.prompts.questionAnswers = {false};
  QTest::keyClick(page.View(), Qt::Key_Delete);
  ASSERT_EQ(page.prompts.shown.size(), 1u);
  EXPECT_EQ(page.prompts.shown[0].caption, "Warning");
  EXPECT_EQ(page.prompts.shown[0].text, "Would you like to delete selected items?");
  EXPECT_EQ(RuleRows(page), (Rows{"A", "B*", "C", "D*"}));

  page.Find<LinkLabel>("lblDelete")->click();
  EXPECT_EQ(RuleRows(page), (Rows{"A", "C"}));
  EXPECT_FALSE(page.Enabled("ADelete"));
  EXPECT_FALSE(page.Enabled("lblMoveUp"));
}

TEST(ReplaceListPage, CheckCommandsChangeOnlyTheMarks) {
  Page page;
  page.SelectRows("lvReplaceStrings", {1, 2});
  page.Run("AUncheckSelected");
  EXPECT_EQ(RuleRows(page), (Rows{"A", "B (unchecked)*", "C (unchecked)*", "D"}));
  page.Find<LinkLabel>("lblReplInvert")->click();
  EXPECT_EQ(RuleRows(page), (Rows{"A (unchecked)", "B*", "C*", "D (unchecked)"}));
  page.Find<LinkLabel>("lblReplUnselectAll")->click();
  page.Run("ACheckSelected");
  EXPECT_EQ(RuleRows(page), (Rows{"A (unchecked)", "B*", "C*", "D (unchecked)"}));
  page.Find<LinkLabel>("lblReplSelectAll")->click();
  EXPECT_EQ(RuleRows(page), (Rows{"A", "B*", "C*", "D"}));
}

TEST(ReplaceListPage, KeysAndDoubleClicksOpenTheEditor) {
  Page page;
  page.Show();
  page.AnswerEditor(std::pair(QStringLiteral("typed"), QStringLiteral("")));
  QTest::keyClick(page.View(), Qt::Key_Insert);
  EXPECT_EQ(page.View()->model()->rowCount(), 5);

  // A double click with a selection edits the focused rule; without one it adds a rule.
  page.AnswerEditor(std::pair(QStringLiteral("edited"), QStringLiteral("")));
  const QPoint firstRow = page.View()->visualRect(page.View()->model()->index(0, 1)).center();
  DoubleClick(page.View()->viewport(), firstRow);
  EXPECT_EQ(RuleRows(page).front(), "edited*<") << testing::PrintToString(RuleRows(page));
  page.SelectRows("lvReplaceStrings", {});
  page.AnswerEditor(std::pair(QStringLiteral("added"), QStringLiteral("")));
  DoubleClick(page.View()->viewport(), QPoint(firstRow.x(), page.View()->viewport()->height() - 2));
  EXPECT_EQ(RuleRows(page).back(), "added*<");
}

TEST(ReplaceListPage, MenusHoldTheirActionsInOrder) {
  Page page;
  const auto entries = [&](const char* menu) {
    QStringList names;
    for (const QAction* entry : page.Find<QMenu>(menu)->actions())
      names << (entry->isSeparator() ? QStringLiteral("-") : entry->objectName());
    return names.join(' ').toStdString();
  };
  EXPECT_EQ(entries("pupReplaceStrings"),
            "N6 N7 - AAdd1 AEdit1 ADelete1 - ASelectAll2 AUnselectAll2 AInvert2");
  EXPECT_EQ(entries("pupReplaceList"), "N1 N2");
  EXPECT_EQ(page.Find<QAction>("N1")->text(), "Загрузить...");
  EXPECT_EQ(page.Find<QAction>("N7")->text(), "Снять отметки");
  EXPECT_FALSE(page.Find<QAction>("AEdit1")->isEnabled());  // nothing selected
}

// --- Saving and loading through the dialogs ---------------------------------------------------

// Answers the next file dialog with `name` (in the folder it opened in), or cancels it.
void AnswerFileDialog(MainWindow& window, std::optional<QString> name,
                      QString* openedIn = nullptr) {
  window.prompts.onModal = [name, openedIn](QDialog& dialog) {
    auto& files = static_cast<QFileDialog&>(dialog);
    if (openedIn) *openedIn = files.directory().absolutePath() + "/";
    if (!name) return int(QDialog::Rejected);
    files.selectFile(*name);
    return int(QDialog::Accepted);
  };
}

TEST(ReplaceListPage, SaveAndLoadRoundTripAListThroughTheDialogs) {
  Page page;
  page.LoadRules(ListFile(Item("plain", "r") + Item("a[nw]b", " spaced ", false, "//p/@title") +
                          Item("\xC0\x96", "") + Item("x[NW]y", "z")));
  ReplaceList& list = page.form->List();
  page.Find<QCheckBox>("cbCaseSensitive")->setChecked(true);
  page.form->findChild<QPlainTextEdit*>("memDontReplaceIfAbsent")
      ->setPlainText(QStringLiteral("<html\nbody"));
  const ReplaceList saved = list;

  QString openedIn;
  AnswerFileDialog(page, QStringLiteral("mine"), &openedIn);
  page.Run("ASave");
  EXPECT_EQ(openedIn.toStdString(), page.programFolder.Path());
  ASSERT_TRUE(IsExistingFile(page.programFolder / "mine.lst"));  // the extension is added

  page.LoadRules(ListFile(Item("other", "list")));
  AnswerFileDialog(page, QStringLiteral("mine.lst"));
  page.Run("ALoad");
  EXPECT_EQ(list.Rules, saved.Rules);
  EXPECT_FALSE(list.IgnoreCase);
  EXPECT_TRUE(page.Find<QCheckBox>("cbCaseSensitive")->isChecked());
  EXPECT_EQ(list.Conditions.DontReplaceIfAbsent, "<html\r\nbody");
  EXPECT_TRUE(list.Conditions.DontReplaceOn);
  EXPECT_EQ(RuleRows(page).front(), "plain*<");

  // The dialog offers the name chosen last; a cancelled dialog and a missing file change nothing.
  AnswerFileDialog(page, std::nullopt);
  page.Run("ALoad");
  AnswerFileDialog(page, QStringLiteral("missing.lst"));
  page.Run("ALoad");
  EXPECT_EQ(list.Rules, saved.Rules);
  EXPECT_EQ(page.Find<QFileDialog>("odReplaceList")->selectedFiles().first().toStdString(),
            page.programFolder / "missing.lst");
}

TEST(ReplaceListPage, FailuresOfSavingAndLoadingAreShown) {
  Page page;
  ASSERT_EQ(mkdir((page.programFolder / "taken.lst").c_str(), 0755), 0);
  AnswerFileDialog(page, QStringLiteral("taken.lst"));
  page.Run("ASave");
  ASSERT_EQ(page.prompts.shown.size(), 2u);
  EXPECT_EQ(page.prompts.shown[1].kind, "warning");
  EXPECT_TRUE(page.prompts.shown[1].text.contains(
      QString::fromStdString(page.programFolder / "taken.lst")));

  page.prompts.shown.clear();
  WriteFile(page.programFolder / "bad.lst", ListFile(Item("a", "b"), "maybe"));
  AnswerFileDialog(page, QStringLiteral("bad.lst"));
  page.Run("ALoad");
  ASSERT_EQ(page.prompts.shown.size(), 2u);
  EXPECT_EQ(page.prompts.shown[1].kind, "error");
  EXPECT_EQ(page.prompts.shown[1].text, "'maybe' is not a valid boolean value");
  EXPECT_EQ(page.View()->model()->rowCount(), 0);  // the rules were already removed
  EXPECT_FALSE(page.Enabled("ASave"));
}

// A rule of megabytes shows cut down in its cell, so that the window shows at once, and stays
// whole in the list that the window writes at its close.
TEST(ReplaceListPage, CellsShowHugeTextsCutDown) {
  const std::string huge(3 << 20, 'x');
  Page page({"A", huge.c_str()});
  EXPECT_EQ(page.View()->model()->index(0, 0).data().toString(), QStringLiteral("A"));
  EXPECT_EQ(page.View()->model()->index(1, 0).data().toString(),
            QString(1000, QChar('x')) + QChar(0x2026));
  page.form->close();
  ReplaceList saved;
  ASSERT_TRUE(LoadReplaceList(saved, page.programFolder / "Default.lst"));
  ASSERT_EQ(saved.Rules.size(), 2u);
  EXPECT_EQ(saved.Rules[1].Find, huge);
}

// A list file that is no list loads as an empty list, and the window says so; the file is left
// as it was.
TEST(ReplaceListPage, LoadingADamagedListWarns) {
  Page page;
  const std::string path = page.programFolder / "cut.lst";
  const std::string bytes = ListFile(Item("a", "b")).substr(0, 60);
  WriteFile(path, bytes);
  AnswerFileDialog(page, QStringLiteral("cut.lst"));
  page.Run("ALoad");
  ASSERT_EQ(page.prompts.shown.size(), 2u);  // the file dialog, then the warning
  EXPECT_EQ(page.prompts.shown[1].kind, "warning");
  EXPECT_TRUE(page.prompts.shown[1].text.contains(QString::fromStdString("'" + path + "'")))
      << page.prompts.shown[1].text.toStdString();
  EXPECT_EQ(page.View()->model()->rowCount(), 0);
  EXPECT_EQ(ReadFile(path), bytes);
}

}  // namespace
}  // namespace textmason::test
