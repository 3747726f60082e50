// The About box and the web links of the main window.

#include <QLabel>
#include <gtest/gtest.h>

#include "tests/ui/UiTestSupport.h"
#include "ui/LinkLabel.h"
#include "ui/AboutDialog.h"

namespace textmason::test {
namespace {

// The main window's label opens the box modally, and the links are clicked from inside the modal
// handler. The prompts record all three events in order, so the test reads the dialog first, then
// the mail address, then the site.
TEST(AboutBox, ShowsTheProgramAndOpensItsAddresses) {
  MainWindow window;
  // Must be set before the click on lblAbout, as it runs while that click is being handled; its
  // return value stands for the dialog's result.
  window.prompts.onModal = [&](QDialog& dialog) {
    EXPECT_EQ(&dialog, window.Find<AboutDialog>("frmAbout"));
    dialog.findChild<LinkLabel*>("lblMail")->click();
    dialog.findChild<LinkLabel*>("lblSite")->click();
    return int(QDialog::Rejected);
  };
  window.Find<LinkLabel>("lblAbout")->click();
  ASSERT_EQ(window.prompts.shown.size(), 3u);
  EXPECT_EQ(window.prompts.shown[0].kind, "modal");
  EXPECT_EQ(window.prompts.shown[0].caption, "О программе");
  EXPECT_EQ(window.prompts.shown[1].text, "mailto:textmason@example.org");
  EXPECT_EQ(window.prompts.shown[2].text, "http://textmason.example.org");

  auto* about = window.Find<AboutDialog>("frmAbout");
  // The name has to belong to an existing label, because findChild returns null otherwise and the
  // result is dereferenced at once.
  const auto text = [&](const char* name) { return about->findChild<QLabel*>(name)->text(); };
  EXPECT_EQ(text("Label1"), "Textmason");
  EXPECT_EQ(text("Label4"), "версия:");
  EXPECT_EQ(text("Label5"), "2.0.0.7");
  EXPECT_TRUE(text("stCopyright").contains("Textmason")) << text("stCopyright").toStdString();
  EXPECT_EQ(text("stFilesFolder").toStdString(), window.programFolder.Path());

  // The logo opens the site its hint names.
  window.prompts.shown.clear();
  window.Find<LinkLabel>("Image1")->click();
  ASSERT_EQ(window.prompts.shown.size(), 1u);
  EXPECT_EQ(window.prompts.shown[0].text, "http://textmason.example.org");
}

TEST(AboutBox, AddressesFollowWhatTheLinksShow) {
  MainWindow window;
  WriteFile(window.programFolder / "Strings.xml",
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<Strings><Forms>"
            "<Form Name=\"frmMainForm\"><Caption>Textmason</Caption></Form>"
            "<Form Name=\"frmAbout\"><Caption>About</Caption><Controls>"
            "<Control Name=\"lblSite\"><Caption>mirror.example.org</Caption></Control>"
            "</Controls></Form></Forms></Strings>");
  // Captions are applied here, so the file has to be written first. The dialog is never shown,
  // which leaves the click as the single recorded prompt.
  window.form->PrepareMainWindow();
  auto* about = window.Find<AboutDialog>("frmAbout");
  EXPECT_EQ(about->windowTitle(), "About");
  about->findChild<LinkLabel*>("lblSite")->click();
  ASSERT_EQ(window.prompts.shown.size(), 1u);
  EXPECT_EQ(window.prompts.shown[0].text, "http://mirror.example.org");
}

}  // namespace
}  // namespace textmason::test
