// Every command reached from the keyboard: the lists' menus, the links and the pages.

#include <QApplication>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include "tests/ui/UiTestSupport.h"
#include "ui/LinkLabel.h"

namespace textmason::test {
namespace {

// A key as the keyboard gives it: through the window system to the focused control.
void PressKey(MainWindow& window, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
  // windowHandle() is null until the window has a native one, so the window must be shown before a
  // key is pressed.
  QTest::keyClick(window.form->windowHandle(), key, modifiers);
}

TEST(Keyboard, MenuKeyAndShiftF10OpenTheListsMenus) {
  const struct {
    const char* page;
    const char* view;
    const char* menu;
  } lists[] = {{"tsFiles", "lvFiles", "pupFiles"},
               {"tsReplace", "lvReplaceStrings", "pupReplaceStrings"}};
  const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {{Qt::Key_Menu, Qt::NoModifier},
                                                            {Qt::Key_F10, Qt::ShiftModifier}};
  MainWindow window;
  window.Show();
  for (const auto& list : lists) {
    for (const auto& [key, modifiers] : keys) {
      SCOPED_TRACE(std::string(list.view) + " " +
                   QKeySequence(key | modifiers).toString().toStdString());
      window.SelectPage(list.page);
      auto* view = window.Find<QTreeView>(list.view);
      view->setFocus();
      // Focus can arrive only after events are processed. Without it the key would go to another
      // control, so the test stops here.
      ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }));
      auto* menu = window.Find<QMenu>(list.menu);
      PressKey(window, key, modifiers);
      EXPECT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 1000));
      // It opens within the list, where the keyboard user is.
      EXPECT_TRUE(view->rect().contains(view->mapFromGlobal(menu->pos())));
      // An open menu would take the next key press itself, so it is closed before the next round.
      menu->hide();
    }
  }
}

TEST(Keyboard, TabReachesTheLinksAndSpaceOrEnterClicksThem) {
  TempDir files;
  WriteFile(files / "a.txt", "x");
  WriteFile(files / "b.txt", "x");
  MainWindow window;
  window.Show();
  window.ListFiles(files.Path());
  // Gives the Tab walk a known starting control.
  window.Find<QWidget>("btnConvert")->setFocus();
  QSet<QString> reached;
  // Forty steps are an upper bound for one trip around the window. The names go into a set, so
  // neither the tab order nor going round twice matters.
  for (int step = 0; step < 40; ++step) {
    PressKey(window, Qt::Key_Tab);
    if (QWidget* focus = QApplication::focusWidget()) reached << focus->objectName();
  }
  for (const char* link : {"lblSelectAll", "lblUnselectAll", "lblInvert", "lblAbout", "Image1"})
    EXPECT_TRUE(reached.contains(QString::fromLatin1(link))) << link;

  // Space unchecks both files, then Return on the other link inverts them back to checked, so each
  // key proves itself by a change in the rows.
  window.Find<QWidget>("lblUnselectAll")->setFocus();
  PressKey(window, Qt::Key_Space);
  EXPECT_EQ(window.FileRows(),
            (std::vector<std::string>{"a.txt (unchecked)", "b.txt (unchecked)"}));
  window.Find<QWidget>("lblInvert")->setFocus();
  PressKey(window, Qt::Key_Return);
  EXPECT_EQ(window.FileRows(), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST(Keyboard, CtrlTabAndCtrlPageKeysTurnThePagesFromAnywhere) {
  MainWindow window;
  window.Show();
  auto* pages = window.Find<QTabWidget>("PageControl");
  const std::pair<Qt::Key, Qt::KeyboardModifiers> forward[] = {
      {Qt::Key_Tab, Qt::ControlModifier}, {Qt::Key_PageDown, Qt::ControlModifier}};
  // Qt reports Tab with Shift held as Key_Backtab, so that is the key to send for going back.
  const std::pair<Qt::Key, Qt::KeyboardModifiers> back[] = {
      {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier},
      {Qt::Key_PageUp, Qt::ControlModifier}};
  // btnClose can be focused whichever page is open, the list only on its own page; the keys must
  // work from both.
  for (const char* focus : {"btnClose", "lvReplaceStrings"}) {
    SCOPED_TRACE(focus);
    for (const auto& [key, modifiers] : forward) {
      window.SelectPage("tsReplace");
      window.Find<QWidget>(focus)->setFocus();
      PressKey(window, key, modifiers);
      // Index 1 is the page between the two starting pages: one step forward from tsReplace, one
      // step back from tsClipboard.
      EXPECT_EQ(pages->currentIndex(), 1) << key;
    }
    for (const auto& [key, modifiers] : back) {
      window.SelectPage("tsClipboard");
      // The list is hidden while tsClipboard is open, so the memo stands in for it as the control
      // inside the page. The std::string makes this a comparison of text, not of pointers.
      window.Find<QWidget>(focus == std::string("btnClose") ? focus : "memClipboard")->setFocus();
      PressKey(window, key, modifiers);
      EXPECT_EQ(pages->currentIndex(), 1) << key;
    }
  }
}

}  // namespace
}  // namespace textmason::test
