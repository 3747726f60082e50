// The conditions dialog edits the program's one set of conditions in place.

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/ui/UiTestSupport.h"
#include "ui/ConditionsDialog.h"

namespace textmason::test {
namespace {

// Bundles a main window with its conditions dialog and the conditions being edited. The window is
// declared first because the other two members are initialized from it, and conditions is a
// reference into the form's list, so edits made through the controls can be read from it directly.
struct Dialog {
  MainWindow window;
  ConditionsDialog* dialog = window.Find<ConditionsDialog>("frmConditions");
  ReplaceConditions& conditions = window.form->List().Conditions;

  // The enabled controls, in the order of the dialog.
  std::vector<std::string> EnabledControls() const {
    std::vector<std::string> enabled;
    // The expected lists are compared as ordered vectors, so this order matters as much as the
    // names.
    for (QWidget* control : std::initializer_list<QWidget*>{
             dialog->cbReplace, dialog->cbReplaceIfContains, dialog->memReplaceIfContains,
             dialog->cbReplaceIfAbsent, dialog->memReplaceIfAbsent, dialog->cbDontReplace,
             dialog->cbDontReplaceIfContains, dialog->memDontReplaceIfContains,
             dialog->cbDontReplaceIfAbsent, dialog->memDontReplaceIfAbsent}) {
      if (control->isEnabled()) enabled.push_back(control->objectName().toStdString());
    }
    return enabled;
  }
};

using Names = std::vector<std::string>;

// A condition's check box needs its group's mark, and its memo needs both the group's mark and its
// own. With cbReplace and cbReplaceIfContains set, memReplaceIfContains is enabled while
// memReplaceIfAbsent stays disabled.
TEST(ConditionsDialog, EnablingFollowsTheMarksAndKeepsMarksAndTexts) {
  Dialog d;
  EXPECT_EQ(d.dialog->windowTitle(), "Заменить при условии");
  EXPECT_EQ(d.EnabledControls(), (Names{"cbReplace", "cbDontReplace"}));
  d.dialog->cbReplace->setChecked(true);
  EXPECT_EQ(d.EnabledControls(),
            (Names{"cbReplace", "cbReplaceIfContains", "cbReplaceIfAbsent", "cbDontReplace"}));
  d.dialog->cbReplaceIfContains->setChecked(true);
  d.dialog->memReplaceIfContains->setPlainText(QStringLiteral("text"));
  EXPECT_EQ(d.EnabledControls(), (Names{"cbReplace", "cbReplaceIfContains", "memReplaceIfContains",
                                        "cbReplaceIfAbsent", "cbDontReplace"}));
  // Switching the group off disables its conditions but keeps their marks and texts.
  d.dialog->cbReplace->setChecked(false);
  EXPECT_EQ(d.EnabledControls(), (Names{"cbReplace", "cbDontReplace"}));
  EXPECT_TRUE(d.dialog->cbReplaceIfContains->isChecked());
  EXPECT_EQ(d.dialog->memReplaceIfContains->toPlainText(), "text");
  d.dialog->cbReplace->setChecked(true);
  EXPECT_TRUE(d.dialog->memReplaceIfContains->isEnabled());
  // The other group is never touched.
  d.dialog->cbDontReplaceIfAbsent->setChecked(true);
  EXPECT_FALSE(d.dialog->memDontReplaceIfAbsent->isEnabled());
  EXPECT_FALSE(d.dialog->cbDontReplaceIfAbsent->isEnabled());
}

// No button is pressed: the conditions change as soon as the controls do.
TEST(ConditionsDialog, ControlsAreTheConditions) {
  Dialog d;
  d.dialog->cbDontReplace->setChecked(true);
  d.dialog->cbDontReplaceIfAbsent->setChecked(true);
  d.dialog->memDontReplaceIfAbsent->setPlainText(QStringLiteral("<html\n\u0436\u00A0\u4E2D"));
  EXPECT_TRUE(d.conditions.DontReplaceOn);
  EXPECT_TRUE(d.conditions.DontReplaceIfAbsentOn);
  EXPECT_FALSE(d.conditions.ReplaceOn);
  // CR LF line breaks; every character kept, also one the code page cannot hold.
  EXPECT_EQ(d.conditions.DontReplaceIfAbsent, "<html\r\n\xD0\xB6\xC2\xA0\xE4\xB8\xAD");
}

TEST(ConditionsDialog, LoadingAListShowsItsConditions) {
  Dialog d;
  // Marked beforehand so that the load has to clear it, proving that old marks do not survive a
  // new list.
  d.dialog->cbDontReplace->setChecked(true);
  std::string list = ListFile(Item("a", "b"));
  // 18 is the length of the empty element being replaced. The leading angle bracket keeps the
  // search from matching inside the DontReplaceIfAbsent element.
  list.replace(list.find("<ReplaceIfAbsent/>"), 18,
               "<ReplaceIfAbsent>two\nlines</ReplaceIfAbsent>");
  d.window.LoadRules(list);
  EXPECT_TRUE(d.dialog->cbReplace->isChecked());
  EXPECT_FALSE(d.dialog->cbReplaceIfContains->isChecked());
  EXPECT_TRUE(d.dialog->cbReplaceIfAbsent->isChecked());
  EXPECT_FALSE(d.dialog->cbDontReplace->isChecked());
  // The memo shows a bare line feed, while the conditions hold the same break as CR LF.
  EXPECT_EQ(d.dialog->memReplaceIfAbsent->toPlainText(), "two\nlines");
  EXPECT_EQ(d.conditions.ReplaceIfAbsent, "two\r\nlines");
  EXPECT_EQ(d.EnabledControls(), (Names{"cbReplace", "cbReplaceIfContains", "cbReplaceIfAbsent",
                                        "memReplaceIfAbsent", "cbDontReplace"}));
}

TEST(ConditionsDialog, OkAcceptsCancelAndEscapeReject) {
  Dialog d;
  d.dialog->show();
  QTest::mouseClick(d.dialog->btnOK, Qt::LeftButton);
  EXPECT_EQ(d.dialog->result(), QDialog::Accepted);
  d.dialog->show();
  QTest::mouseClick(d.dialog->btnCancel, Qt::LeftButton);
  EXPECT_EQ(d.dialog->result(), QDialog::Rejected);
  d.dialog->show();
  d.dialog->cbReplace->setFocus();
  QTest::keyClick(d.dialog->cbReplace, Qt::Key_Escape);
  // The result was already Rejected after Cancel, so it is the hidden dialog that shows Escape
  // worked.
  EXPECT_FALSE(d.dialog->isVisible());
  EXPECT_EQ(d.dialog->result(), QDialog::Rejected);
  // Enter in a memo types a line break instead of closing the dialog.
  d.dialog->cbReplace->setChecked(true);
  // Both marks are needed before typing, since a disabled memo takes no keyboard input.
  d.dialog->cbReplaceIfContains->setChecked(true);
  d.dialog->show();
  d.dialog->memReplaceIfContains->setFocus();
  QTest::keyClicks(d.dialog->memReplaceIfContains, QStringLiteral("a"));
  QTest::keyClick(d.dialog->memReplaceIfContains, Qt::Key_Return);
  QTest::keyClicks(d.dialog->memReplaceIfContains, QStringLiteral("b"));
  EXPECT_TRUE(d.dialog->isVisible());
  EXPECT_EQ(d.conditions.ReplaceIfContains, "a\r\nb");
}

}  // namespace
}  // namespace textmason::test
