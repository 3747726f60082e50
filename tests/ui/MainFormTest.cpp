// The main window as a whole: its named controls, enabled states, counters, keys, start and close.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <map>

#include "storage/ReplaceListFile.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/LinkLabel.h"
#include "ui/ConditionsDialog.h"
#include "ui/Windows.h"

namespace textmason::test {
namespace {

using testing::ElementsAre;

// The named components of each window (the language file finds them by these names).
const std::map<std::string, std::vector<const char*>> kNamedComponents = {
    {"frmMainForm",
     {// controls
      "pnlTop", "Label1", "Label4", "Image1", "lblAbout", "lblHelp", "pnlBottom", "ProgressBar",
      "cbCaseSensitive", "btnCondConvert", "btnConvert", "btnClose", "PageControl", "tsReplace",
      "Label5", "lvReplaceStrings", "lblReplaceList", "lblAdd", "Label3", "lblEdit", "lblDelete",
      "lblReplSelectAll", "lblReplUnselectAll", "lblReplInvert", "Label12", "lblMoveUp",
      "lblMoveDown", "lblReplaceCount", "pnlStrings", "lblDeleteSelectedItems", "lblWarning",
      "lblFolderNotFound", "lblWrongFileMask", "lblNoSelectedFiles", "lblConfirm",
      "lblStartReplace", "lblCorrectionFinished", "tsFiles", "Panel1", "edtFolder", "btnFolder",
      "cmbMask", "btnRefresh", "lvFiles", "Panel3", "lblSelectAll", "lblUnselectAll", "lblInvert",
      "lblFilesCount", "tsClipboard", "memClipboard", "lblEncoding", "cmbEncoding",
      "lblEncodingHint",
      // components without a place on the screen
      "ActionList1", "ApplicationEvents1", "tmrUpdate", "pupFiles", "pupReplaceStrings",
      "pupReplaceList", "sdReplaceList", "odReplaceList", "N1", "N2", "N3", "N4", "N11", "N12",
      "ASelectAll1", "AUnselectAll1", "AInvert1", "N6", "N7", "AAdd1", "AEdit1", "ADelete1",
      "ASelectAll2", "AUnselectAll2", "AInvert2",
      // actions, in the order of the action list
      "ASaveStrings", "AMoveUp", "AMoveDown", "AAdd", "AEdit", "ADelete", "ASelectAll",
      "AUnselectAll", "AInvert", "ASave", "ALoad", "ACheckSelectedFiles", "AUnCheckSelectedFiles",
      "ASelectAllFiles", "AUnSelectAllFiles", "AInvertAllFiles", "ACheckSelected",
      "AUncheckSelected", "AReplace", "ACopy", "ACondReplace",
      // added later, after the first design's components
      "btnPreview", "APreview"}},
    {"frmAbout",
     {"Label2", "Label1", "Label4", "Label5", "stCopyright", "Label6", "lblMail", "Label7",
      "lblSite", "Bevel1", "Button1"}},
    {"frmEditReplaceString", {"Label2",           "memTextToFind", "Label6",
                              "lblToFindLen",     "Label1",        "Label3",
                              "memReplaceWith",   "Label7",        "lblReplaceLen",
                              "Label4",           "Label5",        "btnConditions",
                              "btnDelConditions", "cbXML",         "edtXPath",
                              "Label8",           "btnOk",         "btnCancel",
                              "btnHelp",          "pupSymbols",    "miReturnWin",
                              "miReturnUnix",     "miTab",         "miCopyright",
                              "miReserved",       "miTire",        "N4",
                              "miSelectSymbol"}},
    {"frmConditions",
     {"cbReplace", "cbReplaceIfContains", "memReplaceIfContains", "cbReplaceIfAbsent",
      "memReplaceIfAbsent", "cbDontReplace", "cbDontReplaceIfContains", "memDontReplaceIfContains",
      "cbDontReplaceIfAbsent", "memDontReplaceIfAbsent", "Panel1", "btnOK", "btnCancel"}},
    {"frmPreview",
     {"lvPreviewFiles", "lblSummary", "memChanges", "lblChangeNumber", "btnPreviousChange",
      "btnNextChange", "cbUseConditions", "pnlPreviewButtons", "btnPreviewReplace",
      "btnPreviewClose", "splPreview", "ANextChange", "APreviousChange", "lblWillChange",
      "lblUnchanged", "lblMissing", "lblLocked", "lblReadOnly", "lblNotWritable", "lblNotAllowed",
      "lblFailed", "lblSummaryFormat", "lblChangeFormat", "lblNoChanges", "lblChangesCut"}},
};

// The window a component belongs to: the dialog or main window it sits in.
const QWidget* WindowOf(const QObject* object) {
  for (; object; object = object->parent()) {
    if (object->isWidgetType() && static_cast<const QWidget*>(object)->isWindow() &&
        !qobject_cast<const QMenu*>(object) && !qobject_cast<const QFileDialog*>(object))
      return static_cast<const QWidget*>(object);
  }
  return nullptr;
}

bool InsideFileDialog(const QObject* object) {
  for (object = object->parent(); object; object = object->parent()) {
    if (qobject_cast<const QFileDialog*>(object)) return true;
  }
  return false;
}

TEST(MainWindow, EveryNamedComponentIsFoundOnceInItsWindow) {
  MainWindow window;
  std::map<std::string, QStringList> names;  // by window
  for (const QObject* object : window.form->findChildren<QObject*>()) {
    const QString name = object->objectName();
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue;
    if (InsideFileDialog(object)) continue;  // the parts of Qt's own file dialogs
    names[WindowOf(object)->objectName().toStdString()] << name;
  }
  for (const auto& [windowName, components] : kNamedComponents) {
    SCOPED_TRACE(windowName);
    const QStringList& found = names[windowName];
    for (const char* name : components)
      EXPECT_EQ(found.count(QString::fromLatin1(name)), 1) << name;
    const QSet<QString> unique(found.begin(), found.end());
    EXPECT_EQ(unique.size(), found.size()) << found.join(' ').toStdString();
  }
}

TEST(MainWindow, ActionsHaveTheirCaptionsAndTheHiddenShortcut) {
  MainWindow window;
  const QList<QAction*> actions = window.Find<QObject>("ActionList1")->findChildren<QAction*>();
  ASSERT_EQ(actions.size(), 21);
  EXPECT_EQ(actions.front()->objectName(), "ASaveStrings");
  EXPECT_EQ(actions.back()->objectName(), "ACondReplace");
  EXPECT_EQ(window.Find<QAction>("ASaveStrings")->shortcut(),
            QKeySequence(QStringLiteral("Ctrl+Alt+S")));
  EXPECT_EQ(window.Find<QAction>("AUnSelectAllFiles")->text(), QStringLiteral("Снять все отметки"));
  EXPECT_EQ(window.Find<QAction>("ACondReplace")->text(),
            QStringLiteral("Заменить при условии ..."));
  EXPECT_EQ(window.Find<QLabel>("lblStartReplace")->text(),
            "Whould you like to start replacing in the selected files?");
  EXPECT_FALSE(window.Find<QWidget>("pnlStrings")->isVisibleTo(window.form.get()));
  EXPECT_FALSE(window.Find<QWidget>("lblHelp")->isVisibleTo(window.form.get()));

  QStringList menu;
  for (const QAction* entry : window.Find<QMenu>("pupFiles")->actions())
    menu << (entry->isSeparator() ? QStringLiteral("-") : entry->objectName());
  EXPECT_EQ(menu.join(' ').toStdString(),
            "N3 N4 - N11 N12 miUndo miKeepUndo - ASelectAll1 AUnselectAll1 AInvert1");
  // An entry shows its action's caption and state and executes it.
  auto* entry = window.Find<QAction>("N11");
  EXPECT_EQ(entry->text(), "Заменить");
  EXPECT_FALSE(entry->isEnabled());  // no rules
  window.Find<QAction>("ASelectAllFiles")->setText(QStringLiteral("renamed"));
  EXPECT_EQ(window.Find<QAction>("ASelectAll1")->text(), "renamed");
  int triggered = 0;
  QObject::connect(window.Find<QAction>("ACondReplace"), &QAction::triggered, entry,
                   [&] { ++triggered; });
  window.Find<QAction>("N12")->trigger();
  EXPECT_EQ(triggered, 1);
}

TEST(MainWindow, OpensOnTheReplaceListPageWithItsMinimumSize) {
  MainWindow window;
  EXPECT_EQ(window.Find<QTabWidget>("PageControl")->currentWidget(),
            window.Find<QWidget>("tsReplace"));
  EXPECT_EQ(window.form->windowTitle(), "Textmason");
  EXPECT_GE(window.form->minimumWidth(), 700);  // wider when the fonts are
  EXPECT_EQ(window.form->minimumHeight(), 400);
  EXPECT_EQ(window.Find<QComboBox>("cmbMask")->currentText(), "*.*");
  EXPECT_EQ(window.Find<QComboBox>("cmbMask")->count(), 5);
}

// At the minimum size every caption has its full width and nothing overlaps the logo.
TEST(MainWindow, NothingIsClippedAtTheMinimumSize) {
  MainWindow window;
  window.Show();
  window.form->resize(window.form->minimumSize());
  // The counters get their captions from the window's timer; on a busy machine its first tick can
  // fall after the layout below, so the captions are awaited first.
  const auto counted = [&] {
    return window.Find<QLabel>("lblReplaceCount")->text() == "0 / 0" &&
           window.Find<QLabel>("lblFilesCount")->text() == "0 / 0";
  };
  ASSERT_TRUE(QTest::qWaitFor(counted, 2000));
  for (const char* page : {"tsReplace", "tsFiles", "tsClipboard"}) {
    window.SelectPage(page);
    QApplication::processEvents();
    for (QWidget* control : window.form->findChildren<QWidget*>()) {
      const bool captioned =
          qobject_cast<QLabel*>(control) || qobject_cast<QAbstractButton*>(control);
      if (!captioned || !control->isVisible() || control->objectName().isEmpty()) continue;
      EXPECT_GE(control->width(), control->sizeHint().width())
          << control->objectName().toStdString();
    }
  }
  const QRect hint = window.Find<QWidget>("Label4")->geometry();
  EXPECT_FALSE(hint.intersects(window.Find<QWidget>("Image1")->geometry()));
  EXPECT_FALSE(window.Find<QWidget>("Label1")->geometry().intersects(
      window.Find<QWidget>("Image1")->geometry()));
}

// --- Enabled states -----------------------------------------------------------------------------

TEST(UpdateActionStates, FollowsPageRowsAndSelection) {
  // What each group of actions and links shows, by page, number of rules, selected rules,
  // number of files and selected files.
  const struct {
    const char* page;
    int rules;
    std::vector<int> selectedRules;
    bool files;
    bool fileSelected;
    bool run, ruleRows, ruleSelected, moves, fileRows, filesSelected;
  } cases[] = {
      {"tsReplace", 0, {}, false, false, false, false, false, false, false, false},
      {"tsFiles", 0, {}, false, false, false, false, false, false, false, false},
      {"tsClipboard", 0, {}, false, false, false, false, false, false, false, false},
      {"tsReplace", 3, {}, false, false, false, true, false, false, false, false},
      {"tsFiles", 3, {}, true, false, true, true, false, false, true, false},
      {"tsClipboard", 3, {1}, true, true, true, true, true, true, true, true},
      {"tsReplace", 1, {0}, false, false, false, true, true, false, false, false},
      {"tsFiles", 2, {0, 1}, true, true, true, true, true, true, true, true},
  };
  TempDir files;
  WriteFile(files / "a.txt", "a");
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.page << ", " << c.rules << " rules, "
                                    << c.selectedRules.size() << " selected, files " << c.files);
    MainWindow window;
    std::string items;
    for (int i = 0; i < c.rules; ++i) items += Item("f" + std::to_string(i), "r");
    window.LoadRules(ListFile(items));
    if (c.files) window.ListFiles(files.Path());
    window.SelectPage(c.page);
    window.SelectRows("lvReplaceStrings", c.selectedRules);
    window.SelectRows("lvFiles", c.fileSelected ? std::vector<int>{0} : std::vector<int>{});

    for (const char* name : {"AReplace", "btnConvert", "btnCondConvert"})
      EXPECT_EQ(window.Enabled(name), c.run) << name;
    for (const char* name : {"ASelectAll", "AUnselectAll", "AInvert", "lblReplSelectAll",
                             "lblReplUnselectAll", "lblReplInvert", "ASave"})
      EXPECT_EQ(window.Enabled(name), c.ruleRows) << name;
    for (const char* name :
         {"ACheckSelected", "AUncheckSelected", "AEdit", "ADelete", "lblEdit", "lblDelete"})
      EXPECT_EQ(window.Enabled(name), c.ruleSelected) << name;
    for (const char* name : {"AMoveUp", "AMoveDown", "lblMoveUp", "lblMoveDown"})
      EXPECT_EQ(window.Enabled(name), c.moves) << name;
    for (const char* name : {"ASelectAllFiles", "AUnSelectAllFiles", "AInvertAllFiles",
                             "lblSelectAll", "lblUnselectAll", "lblInvert"})
      EXPECT_EQ(window.Enabled(name), c.fileRows) << name;
    for (const char* name : {"ACheckSelectedFiles", "AUnCheckSelectedFiles"})
      EXPECT_EQ(window.Enabled(name), c.filesSelected) << name;
    for (const char* name : {"ASaveStrings", "AAdd", "ALoad", "ACopy", "ACondReplace", "lblAdd",
                             "Label3", "lblReplaceList", "lblAbout"})
      EXPECT_TRUE(window.Enabled(name)) << name;
  }
}

// A link or run button is one more way to trigger its action: it does what the action's menu
// entry or key does, and only that.
TEST(MainWindow, LinksAndRunButtonsTriggerTheirActions) {
  TempDir files;
  WriteFile(files / "a.txt", "a");
  MainWindow window;
  window.LoadRules(ListFile(Item("a", "b") + Item("c", "d")));
  window.ListFiles(files.Path());  // the runs start on the files page only
  window.SelectRows("lvReplaceStrings", {0, 1});
  const struct {
    const char* control;
    const char* action;
  } routes[] = {
      {"lblAdd", "AAdd"},
      {"Label3", "ACopy"},
      {"lblEdit", "AEdit"},
      {"lblReplSelectAll", "ASelectAll"},
      {"lblReplUnselectAll", "AUnselectAll"},
      {"lblReplInvert", "AInvert"},
      {"lblMoveUp", "AMoveUp"},
      {"lblMoveDown", "AMoveDown"},
      {"lblSelectAll", "ASelectAllFiles"},
      {"lblUnselectAll", "AUnSelectAllFiles"},
      {"lblInvert", "AInvertAllFiles"},
      {"btnConvert", "AReplace"},
      {"btnCondConvert", "ACondReplace"},
      {"lblDelete", "ADelete"},  // last: it deletes the selected rules
  };
  for (const auto& route : routes) {
    QSignalSpy triggered(window.Find<QAction>(route.action), &QAction::triggered);
    window.Find<QAbstractButton>(route.control)->click();
    EXPECT_EQ(triggered.count(), 1) << route.control;
  }
}

TEST(UpdateActionStates, CheckingRowsLeavesTheStatesAlone) {
  MainWindow window;
  window.LoadRules(ListFile(Item("a", "b")));  // selects the first rule
  EXPECT_TRUE(window.Enabled("AEdit"));
  window.SelectRows("lvReplaceStrings", {});
  EXPECT_FALSE(window.Enabled("AEdit"));
  // Loading a list whose first Item is skipped removes the selected rows and selects none.
  window.SelectRows("lvReplaceStrings", {0});
  window.LoadRules(ListFile("<Item><Replace>no find</Replace></Item>" + Item("a", "b")));
  EXPECT_FALSE(window.Find<QTreeView>("lvReplaceStrings")->selectionModel()->hasSelection());
  EXPECT_FALSE(window.Enabled("AEdit"));
  EXPECT_FALSE(window.Enabled("ACheckSelected"));
}

// --- Counters, keys, clipboard page
// ---------------------------------------------------------------

TEST(MainWindow, CountersShowCheckedAndTotalRows) {
  TempDir files;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteFile(files / name, "x");
  MainWindow window;
  const auto counters = [&] {
    return window.Find<QLabel>("lblFilesCount")->text() + " | " +
           window.Find<QLabel>("lblReplaceCount")->text();
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return counters() == "0 / 0 | 0 / 0"; }, 2000))
      << qPrintable(counters());
  window.LoadRules(ListFile(Item("a", "b") + Item("c", "d", false)));
  window.ListFiles(files.Path());
  window.SetFileChecked(1, false);
  EXPECT_TRUE(QTest::qWaitFor([&] { return counters() == "2 / 3 | 1 / 2"; }, 2000))
      << qPrintable(counters());
}

TEST(MainWindow, F5RefreshesTheFilesPageOnlyAndReloadsTheClipboardPage) {
  TempDir files;
  WriteFile(files / "a.txt", "x");
  MainWindow window;
  window.Show();
  window.ListFiles(files.Path());
  ASSERT_THAT(window.FileRows(), ElementsAre("a.txt"));
  WriteFile(files / "b.txt", "x");
  QApplication::clipboard()->setText(QStringLiteral("from the clipboard"));

  // On the replace list page and on the clipboard page F5 lists nothing.
  window.SelectPage("tsReplace");
  QTest::keyClick(window.Find<QTreeView>("lvReplaceStrings"), Qt::Key_F5);
  EXPECT_THAT(window.FileRows(), ElementsAre("a.txt"));
  window.SelectPage("tsClipboard");
  auto* memo = window.Find<QPlainTextEdit>("memClipboard");
  EXPECT_EQ(memo->toPlainText(), "from the clipboard");  // taken when the page was shown
  memo->setPlainText(QStringLiteral("typed"));
  memo->setFocus();
  QTest::keyClick(memo, Qt::Key_F5);
  EXPECT_EQ(memo->toPlainText(), "from the clipboard");
  EXPECT_THAT(window.FileRows(), ElementsAre("a.txt"));

  // On the files page F5 refreshes, wherever the focus is, once.
  window.SelectPage("tsFiles");
  window.SetFileChecked(0, false);
  auto* mask = window.Find<QComboBox>("cmbMask");
  mask->setFocus();
  QTest::keyClick(mask, Qt::Key_F5);
  EXPECT_THAT(window.FileRows(), ElementsAre("a.txt", "b.txt"));
  EXPECT_EQ(mask->count(), 5);
  EXPECT_EQ(window.prompts.shown.size(), 0u);
}

// Coming back to the program from another one takes the clipboard's text again. (The offscreen
// platform has no other program to switch to: the test gives the application's signal itself.)
TEST(MainWindow, ActivationReloadsTheClipboardPage) {
  MainWindow window;
  window.SelectPage("tsClipboard");
  auto* memo = window.Find<QPlainTextEdit>("memClipboard");
  QApplication::clipboard()->setText(QStringLiteral("copied elsewhere"));
  emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
  memo->setPlainText(QStringLiteral("typed"));
  emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_EQ(memo->toPlainText(), "typed");
  emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_EQ(memo->toPlainText(), "copied elsewhere");
}

TEST(MainWindow, ClipboardWithoutTextLeavesTheMemo) {
  MainWindow window;
  QApplication::clipboard()->clear();
  window.SelectPage("tsClipboard");
  auto* memo = window.Find<QPlainTextEdit>("memClipboard");
  memo->setPlainText(QStringLiteral("typed"));
  window.form->UpdateActionStates();
  EXPECT_EQ(memo->toPlainText(), "typed");
}

// --- Start and close
// ------------------------------------------------------------------------------

TEST(MainWindow, DefaultListIsReadAtStartAndWrittenAtClose) {
  MainWindow window;
  WriteFile(window.programFolder / "Default.lst",
            ListFile(Item("a", "b", true) + Item("c[nw]d", "e", false, "//p"), "False"));
  window.form->PrepareMainWindow();
  auto* rules = window.Find<QTreeView>("lvReplaceStrings");
  ASSERT_EQ(rules->model()->rowCount(), 2);
  EXPECT_EQ(rules->model()->index(1, 0).data().toString(), "c[nw]d");
  EXPECT_EQ(rules->model()->index(1, 2).data().toString(), "//p");
  EXPECT_EQ(rules->model()->index(0, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(),
            Qt::Checked);
  EXPECT_EQ(rules->model()->index(1, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(),
            Qt::Unchecked);
  EXPECT_TRUE(window.Find<QCheckBox>("cbCaseSensitive")->isChecked());
  EXPECT_TRUE(rules->selectionModel()->isRowSelected(0, {}));

  // Changes made in the window are the list that is written.
  rules->model()->setData(rules->model()->index(1, 0), Qt::Checked, Qt::CheckStateRole);
  window.Find<QCheckBox>("cbCaseSensitive")->setChecked(false);
  window.Find<QPlainTextEdit>("memReplaceIfContains")->setPlainText(QStringLiteral("one\ntwo"));
  window.form->close();
  ReplaceList saved;
  ASSERT_TRUE(LoadReplaceList(saved, window.programFolder / "Default.lst"));
  EXPECT_TRUE(saved.IgnoreCase);
  ASSERT_EQ(saved.Rules.size(), 2u);
  EXPECT_TRUE(saved.Rules[1].Checked);
  EXPECT_EQ(saved.Rules[1].XPath, "//p");
  EXPECT_EQ(saved.Conditions.ReplaceIfContains, "one\r\ntwo");
  EXPECT_EQ(window.prompts.shown.size(), 0u);
}

TEST(MainWindow, CloseWarnsWhenTheDefaultListCannotBeWritten) {
  MainWindow window;
  window.LoadRules(ListFile(Item("a", "b")));
  ASSERT_EQ(mkdir((window.programFolder / "Default.lst").c_str(), 0755), 0);  // in the way
  window.form->close();
  ASSERT_EQ(window.prompts.shown.size(), 1u);
  const Prompt& warning = window.prompts.shown[0];
  EXPECT_EQ(warning.kind, "warning");
  EXPECT_EQ(warning.caption, "Warning");
  EXPECT_TRUE(warning.text.contains(QString::fromStdString(window.programFolder / "Default.lst")))
      << warning.text.toStdString();
  EXPECT_TRUE(warning.text.contains("Is a directory")) << warning.text.toStdString();
  EXPECT_EQ(warning.owner, window.form.get());
  EXPECT_FALSE(window.form->isVisible());
}

// A Default.lst that exists but is no list that can be read (it loads as an empty list) is never
// written over: at start it is renamed to a free name, with one warning that names both names,
// and the close writes the window's list to Default.lst.
TEST(MainWindow, DamagedDefaultListIsSetAsideAtStartWithAWarning) {
  std::string items;
  for (int i = 0; i < 100; ++i) items += Item("find" + std::to_string(i), "r");
  const std::string list = ListFile(items);
  const struct {
    const char* name;
    std::string bytes;
    bool nameTaken;  // "Default.lst.damaged" exists already
  } cases[] = {
      {"a stray byte at the end", list + "\x01", false},
      {"cut short", list.substr(0, list.size() / 2), true},
      {"binary", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\xFF", 17), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindow window;
    const std::string path = window.programFolder / "Default.lst";
    const std::string aside = path + (c.nameTaken ? ".damaged.2" : ".damaged");
    WriteFile(path, c.bytes);
    if (c.nameTaken) WriteFile(path + ".damaged", "older");
    window.form->PrepareMainWindow();
    ASSERT_EQ(window.prompts.shown.size(), 1u);
    const Prompt& warning = window.prompts.shown[0];
    EXPECT_EQ(warning.kind, "warning");
    EXPECT_TRUE(warning.text.contains(QString::fromStdString("'" + path + "'")))
        << warning.text.toStdString();
    EXPECT_TRUE(warning.text.contains(QString::fromStdString("'" + aside + "'")))
        << warning.text.toStdString();

    window.form->List().Rules.push_back({"new", "rule", "", true});
    window.form->close();
    EXPECT_EQ(window.prompts.shown.size(), 1u);
    EXPECT_TRUE(ReadFile(aside) == c.bytes);
    if (c.nameTaken) {
      EXPECT_EQ(ReadFile(path + ".damaged"), "older");
    }
    ReplaceList saved;
    const ListLoad load = LoadReplaceList(saved, path);
    EXPECT_TRUE(load.found && !load.damaged);
    EXPECT_EQ(saved.Rules.size(), 1u);
  }
}

// When no free name can be had, the damaged Default.lst stays where it is, the warning says so
// and the close leaves it alone.
TEST(MainWindow, DamagedDefaultListThatCannotBeRenamedIsNotWrittenAtClose) {
  MainWindow window;
  const std::string path = window.programFolder / "Default.lst";
  const std::string bytes = ListFile(Item("a", "b")) + "\x01";
  WriteFile(path, bytes);
  WriteFile(path + ".damaged", "");
  for (int i = 2; i <= 100; ++i) WriteFile(path + ".damaged." + std::to_string(i), "");
  window.form->PrepareMainWindow();
  ASSERT_EQ(window.prompts.shown.size(), 1u);
  const QString text = window.prompts.shown[0].text;
  EXPECT_TRUE(text.contains(QString::fromStdString("'" + path + "'"))) << text.toStdString();
  EXPECT_TRUE(text.contains("left as it is")) << text.toStdString();
  window.form->close();
  EXPECT_EQ(window.prompts.shown.size(), 1u);
  EXPECT_TRUE(ReadFile(path) == bytes);
}

// A Default.lst that is a link into a folder of the user's own files stays a link: the close
// writes the file it names.
TEST(MainWindow, DefaultListThatIsALinkStaysALink) {
  MainWindow window;
  TempDir mine;
  WriteFile(mine / "rules.lst", ListFile(Item("a", "b")));
  const std::string link = window.programFolder / "Default.lst";
  ASSERT_EQ(symlink((mine / "rules.lst").c_str(), link.c_str()), 0);
  window.form->PrepareMainWindow();
  ASSERT_EQ(window.form->List().Rules.size(), 1u);
  window.form->List().Rules.push_back({"c", "d", "", true});
  window.form->close();
  EXPECT_TRUE(S_ISLNK(StatOf(link).st_mode));
  ReplaceList saved;
  ASSERT_TRUE(LoadReplaceList(saved, mine / "rules.lst"));
  EXPECT_EQ(saved.Rules.size(), 2u);
  EXPECT_EQ(window.prompts.shown.size(), 0u);
}

TEST(MainWindow, StartEndsWhenTheDefaultListHasNoBooleanIgnoreCase) {
  TempDir folder;
  WriteFile(folder / "Default.lst", ListFile(Item("a", "b"), "yes"));
  ScriptedPrompts prompts;
  testing::internal::CaptureStderr();
  const int status = RunMainWindow(prompts, folder.Path());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, "textmason: 'yes' is not a valid boolean value\n");
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].kind, "error");
  EXPECT_EQ(prompts.shown[0].text, "'yes' is not a valid boolean value");
  EXPECT_EQ(QApplication::topLevelWidgets().count(), 0);  // the window never showed and is gone
}

// --- Screen readers
// -------------------------------------------------------------------------------

TEST(MainWindow, IsAWindowToScreenReaders) {
  MainWindow window;
  QAccessibleInterface* main = QAccessible::queryAccessibleInterface(window.form.get());
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->role(), QAccessible::Window);
  EXPECT_EQ(main->text(QAccessible::Name), "Textmason");
  EXPECT_GT(main->childCount(), 0);
}

// The accessible children of the application: what a screen reader can walk to.
std::vector<QAccessibleInterface*> ApplicationChildren() {
  QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
  std::vector<QAccessibleInterface*> children;
  for (int i = 0; i < application->childCount(); ++i) {
    QAccessibleInterface* child = application->child(i);
    if (child != nullptr) {
      EXPECT_EQ(application->indexOfChild(child), i);
      children.push_back(child);
    }
  }
  return children;
}

// A context menu open on screen is a child of the application, with its entries named, as long
// as it is open.
TEST(MainWindow, OpenContextMenusAreReadByScreenReaders) {
  MainWindow window;
  window.Show();
  for (const char* name : {"pupFiles", "pupReplaceStrings"}) {
    SCOPED_TRACE(name);
    auto* menu = window.Find<QMenu>(name);
    ASSERT_NE(menu, nullptr);
    menu->popup(window.form->geometry().center());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QAccessibleInterface* shown = nullptr;
    for (QAccessibleInterface* child : ApplicationChildren())
      if (child->object() == menu) shown = child;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->role(), QAccessible::PopupMenu);
    ASSERT_GT(shown->childCount(), 0);
    EXPECT_FALSE(shown->child(0)->text(QAccessible::Name).isEmpty());
    menu->hide();
    for (QAccessibleInterface* child : ApplicationChildren()) EXPECT_NE(child->object(), menu);
  }
}

// Only the tab of the current page while the tab bar has the focus reports being focused: once
// the focus moves on, no tab claims it.
TEST(MainWindow, PageTabsReportTheFocusOnlyWhileTheyHaveIt) {
  MainWindow window;
  window.Show();
  window.SelectPage("tsFiles");
  QTabBar* tabs = window.Find<QTabWidget>("PageControl")->tabBar();
  QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(tabs);
  ASSERT_NE(bar, nullptr);
  const auto focusedTabs = [&] {
    QStringList focused;
    for (int i = 0; i < bar->childCount(); ++i)
      if (bar->child(i)->state().focused) focused << bar->child(i)->text(QAccessible::Name);
    return focused;
  };
  tabs->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->hasFocus(); }));
  EXPECT_EQ(focusedTabs(), QStringList{QString::fromUtf8("Файлы")});
  window.Find<QWidget>("btnClose")->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !tabs->hasFocus(); }));
  EXPECT_EQ(focusedTabs(), QStringList{});
  // The other states of a tab stay as Qt gives them.
  EXPECT_TRUE(bar->child(tabs->currentIndex())->state().selected);
}

// The contrast of two colours as the web's accessibility guidelines measure it: 1 to 21, where
// 4.5 is what small text needs to be read.
double Contrast(QColor a, QColor b) {
  const auto luminance = [](QColor c) {
    const auto linear = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast between a drawn pixel of the control and its background (its corner).
double DrawnContrast(QWidget* control) {
  const QImage image = control->grab().toImage();
  const QColor background = image.pixelColor(0, 0);
  double strongest = 1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      strongest = std::max(strongest, Contrast(image.pixelColor(x, y), background));
  return strongest;
}

// With a dark desktop theme, the texts of the white top panel and the links of the pages stay
// readable.
TEST(MainWindow, TextsStayReadableWithADarkPalette) {
  const QPalette before = QApplication::palette();
  QPalette dark = before;
  dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
  dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEC));
  dark.setColor(QPalette::Base, QColor(0x2D, 0x2D, 0x2D));
  dark.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEC));
  dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
  dark.setColor(QPalette::ButtonText, QColor(0xEE, 0xEE, 0xEC));
  QApplication::setPalette(dark);
  {
    MainWindow window;
    window.Show();
    for (const char* name : {"Label1", "Label4", "lblAbout", "lblAdd", "lblSelectAll"}) {
      window.SelectPage(name == std::string("lblSelectAll") ? "tsFiles" : "tsReplace");
      auto* control = window.Find<QWidget>(name);
      ASSERT_NE(control, nullptr);
      EXPECT_GE(DrawnContrast(control), 4.5) << name;
    }
  }
  QApplication::setPalette(before);
}

// The text a user typed into a box, which is its value and never its name.
QString TypedText(const QWidget* control) {
  if (const auto* box = qobject_cast<const QComboBox*>(control)) return box->currentText();
  if (const auto* line = qobject_cast<const QLineEdit*>(control)) return line->text();
  return {};
}

// Every control a user can reach, in every window and on every page, has a name that says what
// it is: not empty, and not merely the value it holds (a box named by its own text).
TEST(MainWindow, EveryReachableControlHasANameThatSaysWhatItIs) {
  MainWindow window;
  window.Show();
  const auto reachable = [](const QWidget* control) {
    return control->focusPolicy() != Qt::NoFocus || qobject_cast<const QAbstractButton*>(control) ||
           qobject_cast<const QProgressBar*>(control);
  };
  const auto checkWindow = [&](QWidget* shown) {
    for (QWidget* control : shown->findChildren<QWidget*>()) {
      if (!control->isVisibleTo(shown) || !reachable(control) || control->window() != shown)
        continue;
      const std::string which = control->objectName().isEmpty()
                                    ? std::string(control->metaObject()->className())
                                    : control->objectName().toStdString();
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
      ASSERT_NE(accessible, nullptr) << which;
      const QString name = accessible->text(QAccessible::Name);
      EXPECT_FALSE(name.trimmed().isEmpty()) << shown->objectName().toStdString() << " " << which;
      const QString typed = TypedText(control);
      if (!typed.isEmpty()) {
        EXPECT_NE(name, typed) << which;
      }
    }
  };
  for (const char* page : {"tsReplace", "tsFiles", "tsClipboard"}) {
    SCOPED_TRACE(page);
    window.SelectPage(page);
    checkWindow(window.form.get());
  }
  for (LanguageWindow* dialog : window.form->Windows()) {
    QWidget* shown = dialog->Window();
    if (shown == window.form.get()) continue;
    SCOPED_TRACE(shown->objectName().toStdString());
    shown->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    checkWindow(shown);
    shown->hide();
  }
}

TEST(MainWindow, ControlsCarryTheNamesAUserSeesAndLinksCanBePressed) {
  MainWindow window;
  window.Show();
  const auto accessibleName = [&](const char* name) {
    QAccessibleInterface* control =
        QAccessible::queryAccessibleInterface(window.Find<QObject>(name));
    return control ? control->text(QAccessible::Name) : QString();
  };
  const struct {
    const char* control;
    const char* name;
  } cases[] = {
      {"btnConvert", "Заменить"},       {"btnCondConvert", "Заменить при условии ..."},
      {"btnClose", "Закрыть"},          {"cbCaseSensitive", "Учитывать регистр"},
      {"btnRefresh", "Обновить"},       {"lvReplaceStrings", "Список замен:"},
      {"edtFolder", "Папка:"},          {"lvFiles", "Файлы"},
      {"memClipboard", "Буфер обмена"}, {"tsFiles", "Файлы"},
      {"lblSelectAll", "Отметить все"}, {"lblAbout", "О программе"},
      {"lblDelete", "Удалить"},         {"cmbMask", "Маска файлов"},
      {"ProgressBar", "Ход замены"},    {"cmbEncoding", "Кодировка файлов"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(accessibleName(c.control), QString::fromUtf8(c.name)) << c.control;
  for (const char* named : {"btnFolder", "Image1"})
    EXPECT_FALSE(accessibleName(named).isEmpty()) << named;

  // A link pressed through the accessibility interface acts as a click.
  TempDir files;
  WriteFile(files / "a.txt", "x");
  window.ListFiles(files.Path());
  window.SetFileChecked(0, false);
  QAccessibleInterface* link =
      QAccessible::queryAccessibleInterface(window.Find<QObject>("lblSelectAll"));
  ASSERT_NE(link, nullptr);
  ASSERT_NE(link->actionInterface(), nullptr);
  link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return window.FileRows() == std::vector<std::string>{"a.txt"}; }));
}

}  // namespace
}  // namespace textmason::test
