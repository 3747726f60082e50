// Settings.xml: the window's state kept from one run to the next.

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTreeView>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "storage/XmlDocument.h"
#include "tests/ui/UiTestSupport.h"

namespace textmason::test {
namespace {

using testing::ElementsAre;

// Checks what a window takes from Settings.xml at its start and what it writes there at its close.
// Every window has its own program folder, so state passes to a second one only when a test reads
// the file of the closed window and hands the text to Started. Results are compared with fixed
// values or with a plain window that was not prepared. Input that is no settings document gives
// the defaults without a prompt, while a bad number in a readable document gives the kDamaged
// warning.
const QString kDamaged =
    QStringLiteral("Файл Settings.xml поврежден. Часть настроек загрузить\nне удалось.");

// The entries of the mask box.
std::vector<std::string> Masks(MainWindow& window) {
  // Reads the entries of the drop-down list only; the text in the edit field is checked through
  // currentText.
  auto* masks = window.Find<QComboBox>("cmbMask");
  std::vector<std::string> entries;
  for (int i = 0; i < masks->count(); ++i) entries.push_back(masks->itemText(i).toStdString());
  return entries;
}

int ColumnWidth(MainWindow& window, const char* list, int column) {
  return window.Find<QTreeView>(list)->header()->sectionSize(column);
}

// A window started with `settings` as its Settings.xml.
struct Started : MainWindow {
  // The base class has built the form but not prepared it. The file must be in place before
  // PrepareMainWindow, which applies it.
  explicit Started(const std::string& settings) {
    WriteFile(programFolder / "Settings.xml", settings);
    form->PrepareMainWindow();
  }
};

std::string Settings(const std::string& elements) {
  return "<Settings>" + elements + "</Settings>";
}

TEST(Settings, WindowStateComesBackAtTheNextStart) {
  TempDir folder;
  WriteFile(folder / "a.txt", "x");
  WriteFile(folder / "b.log", "x");
  MainWindow first;
  first.form->setGeometry(120, 80, 900, 640);
  first.Find<QTreeView>("lvReplaceStrings")->header()->resizeSection(0, 111);
  first.Find<QTreeView>("lvReplaceStrings")->header()->resizeSection(1, 222);
  first.Find<QTreeView>("lvFiles")->header()->resizeSection(0, 333);
  // The three masks join the box after the five built-in ones, in the order of use. The last one,
  // *.log, becomes the current mask, which is why the second window lists b.log and not a.txt.
  first.ListFiles(folder.Path(), QStringLiteral("*.txt; *.log"));  // remembered, has a blank
  first.ListFiles(folder.Path(), QStringLiteral("say \"hi\""));
  first.ListFiles(folder.Path(), QStringLiteral("*.log"));
  first.form->close();
  ASSERT_THAT(first.prompts.shown, testing::IsEmpty());
  const std::string written = ReadFile(first.programFolder / "Settings.xml");
  // With position 0, rfind matches only at the start of the text, so this is a test for a prefix.
  EXPECT_EQ(written.rfind("<Settings><Masks>", 0), 0u) << written;  // no declaration

  Started second(written);
  EXPECT_EQ(second.form->pos(), first.form->pos());
  EXPECT_EQ(second.form->size(), QSize(900, 640));
  EXPECT_EQ(ColumnWidth(second, "lvReplaceStrings", 0), 111);
  EXPECT_EQ(ColumnWidth(second, "lvReplaceStrings", 1), 222);
  EXPECT_EQ(ColumnWidth(second, "lvFiles", 0), 333);
  EXPECT_EQ(second.Find<QLineEdit>("edtFolder")->text().toStdString(), folder.Path());
  EXPECT_EQ(second.Find<QComboBox>("cmbMask")->currentText(), "*.log");
  EXPECT_THAT(Masks(second), ElementsAre("*.*", "*.txt", "*.htm;*.html", "*.xml", "*.php",
                                         "*.txt; *.log", "say \"hi\"", "*.log"));
  EXPECT_THAT(second.FileRows(), ElementsAre("b.log"));  // listed from the start
  EXPECT_THAT(second.prompts.shown, testing::IsEmpty());
}

TEST(Settings, ABadNumberStopsTheLoadingThereWithAWarning) {
  // Both blocks put this after the bounds. $A0 is hexadecimal for 160, and FILES is the bad number
  // that ends the loading in the second block.
  const std::string rest =
      "<Replaces_Column1>150</Replaces_Column1><Replaces_Column2>$A0</Replaces_Column2>"
      "<Files_Column1>FILES</Files_Column1><FilesFolder>/tmp</FilesFolder><CurMask>*.txt</CurMask>"
      "<Masks>*.c</Masks>";
  {
    SCOPED_TRACE("a bad width: nothing is applied");
    MainWindow plain;
    Started window(
        Settings("<Left>10</Left><Top>20</Top><Width>wide</Width><Height>500</Height>" + rest));
    ASSERT_EQ(window.prompts.shown.size(), 1u);
    EXPECT_EQ(window.prompts.shown[0].kind, "warning");
    EXPECT_EQ(window.prompts.shown[0].caption, "Внимание");
    EXPECT_EQ(window.prompts.shown[0].text, kDamaged);
    // Left and Top were readable, yet neither is applied: one bad bound keeps all four out.
    EXPECT_EQ(window.form->geometry(), plain.form->geometry());
    // 250 is the width when the loading stops before the columns; a file that is no settings
    // document gives 330, as the next test expects.
    EXPECT_EQ(ColumnWidth(window, "lvReplaceStrings", 0), 250);
    EXPECT_EQ(window.Find<QLineEdit>("edtFolder")->text(), "");
    EXPECT_EQ(Masks(window).size(), 5u);
  }
  {
    SCOPED_TRACE("a bad width of the files column: what came before is applied");
    Started window(
        Settings("<Left>10</Left><Top>20</Top><Width>800</Width><Height>500</Height>" + rest));
    EXPECT_EQ(window.prompts.shown.size(), 1u);
    EXPECT_EQ(window.form->size(), QSize(800, 500));
    EXPECT_EQ(ColumnWidth(window, "lvReplaceStrings", 0), 150);
    EXPECT_EQ(ColumnWidth(window, "lvReplaceStrings", 1), 160);
    EXPECT_EQ(ColumnWidth(window, "lvFiles", 0), 600);
    // The folder and the mask are valid but stand after the bad number, so both fields keep their
    // defaults.
    EXPECT_EQ(window.Find<QLineEdit>("edtFolder")->text(), "");
    EXPECT_EQ(window.Find<QComboBox>("cmbMask")->currentText(), "*.*");
  }
}

TEST(Settings, FilesThatAreNoSettingsGiveTheDefaultsSilently) {
  // The third text starts with a null character and so needs its length given: 3 bytes, 10 for the
  // tag and the closing null make 14. In the fourth the width is readable, but the root element is
  // not closed, so not even the width is applied.
  const std::string cases[] = {
      "not XML at all",
      "<List><Left>10</Left></List>",
      std::string("\0\x01\xFF<Settings>", 14),
      "<Settings><Width>800</Width>",  // cut short
      "<!DOCTYPE Settings [<!ENTITY e \"" + std::string(200 * 1024, 'x') + "\">]><Settings>" +
          [] {
            // 20,000 references to an entity of 204,800 characters would expand to 4,096,000,000
            // characters. The window has to come up with its defaults instead.
            std::string uses;
            for (int i = 0; i < 20000; ++i) uses += "&e;";
            return "<FilesFolder>" + uses + "</FilesFolder>";
          }() +
          "</Settings>",
  };
  for (const std::string& settings : cases) {
    // Cut to 40 characters, because the last case is more than 200 KB long.
    SCOPED_TRACE(settings.substr(0, 40));
    MainWindow plain;
    Started window(settings);
    EXPECT_THAT(window.prompts.shown, testing::IsEmpty());
    EXPECT_EQ(window.form->size(), plain.form->size());
    EXPECT_EQ(ColumnWidth(window, "lvReplaceStrings", 0), 330);
    EXPECT_EQ(ColumnWidth(window, "lvReplaceStrings", 1), 330);
    EXPECT_EQ(ColumnWidth(window, "lvFiles", 0), 600);
    EXPECT_EQ(window.Find<QComboBox>("cmbMask")->currentText(), "*.*");
    EXPECT_EQ(Masks(window).size(), 5u);
  }
}

TEST(Settings, OddValues) {
  {
    SCOPED_TRACE("bounds below the minimum size, numbers in hexadecimal and with blanks");
    // 0x10 is 16, -$8 is -8 and x64 is 100. Width and height are then both 100, below the minimum,
    // so the window takes its minimum size, and an empty mask falls back to *.*.
    Started window(
        Settings("<Left> 0x10</Left><Top>-$8</Top><Width>100</Width>"
                 "<Height>x64</Height><CurMask></CurMask>"));
    EXPECT_THAT(window.prompts.shown, testing::IsEmpty());
    EXPECT_EQ(window.form->pos(), QPoint(16, -8));
    EXPECT_EQ(window.form->size(), window.form->minimumSize());
    EXPECT_EQ(window.Find<QComboBox>("cmbMask")->currentText(), "*.*");
  }
  {
    SCOPED_TRACE("a stored mask equal to a built-in one is listed twice");
    // A tab separates the stored masks, and quotes hold together one with a blank; they are not
    // part of the entry.
    Started window(Settings("<Masks>*.txt\t\"a b\"</Masks>"));
    EXPECT_THAT(Masks(window),
                ElementsAre("*.*", "*.txt", "*.htm;*.html", "*.xml", "*.php", "*.txt", "a b"));
  }
  {
    SCOPED_TRACE("a number beyond 32 bits");
    // This is 2^31, one more than the largest signed 32-bit number, and it is treated like a bad
    // number.
    Started window(Settings("<Left>2147483648</Left>"));
    EXPECT_EQ(window.prompts.shown.size(), 1u);
  }
}

TEST(Settings, AVanishedFolderIsReportedOnceAsNotFound) {
  TempDir gone;
  // Only the name is formed and no folder is created under it, so the path is sure to be missing.
  const std::string folder = gone / "vanished";
  Started window(Settings("<FilesFolder>" + folder + "</FilesFolder><CurMask>*.txt</CurMask>"));
  ASSERT_EQ(window.prompts.shown.size(), 1u);
  EXPECT_EQ(window.prompts.shown[0].text, "Folder not found");
  EXPECT_EQ(window.Find<QLineEdit>("edtFolder")->text().toStdString(), folder);
  EXPECT_EQ(window.Find<QComboBox>("cmbMask")->currentText(), "*.txt");
  EXPECT_THAT(window.FileRows(), testing::IsEmpty());
}

// A window opens wholly on its screen, whatever bounds were stored or first drawn; so do dialogs.
TEST(Settings, WindowsOpenWhollyOnTheirScreen) {
  // Returns text instead of a bool so that a failed comparison prints the bounds. The frame is
  // measured too, not just the contents.
  const auto onScreen = [](QWidget* window) {
    const QRect area = window->screen()->availableGeometry();
    return area.contains(window->frameGeometry())
               ? std::string("on screen")
               : "off screen: " + std::to_string(window->x()) + "," + std::to_string(window->y()) +
                     " " + std::to_string(window->width()) + "x" + std::to_string(window->height());
  };
  // The second window is too far right and down, and very large. The third ends at -900 + 760 =
  // -140 and -700 + 450 = -250, wholly left of and above the origin.
  const std::string stored[] = {
      Settings(""),  // no bounds stored: the ones the window was drawn with
      Settings("<Left>5000</Left><Top>4000</Top><Width>3000</Width><Height>2000</Height>"),
      Settings("<Left>-900</Left><Top>-700</Top><Width>760</Width><Height>450</Height>"),
  };
  for (const std::string& settings : stored) {
    SCOPED_TRACE(settings);
    Started window(settings);
    window.Show();
    EXPECT_EQ(onScreen(window.form.get()), "on screen");
    for (LanguageWindow* dialog : window.form->Windows()) {
      QWidget* shown = dialog->Window();
      // Windows() includes the main window, which was checked just above.
      if (shown == window.form.get()) continue;
      // Enlarged while still hidden, so that it is the opening that has to fit the dialog to the
      // screen.
      shown->resize(4000, 3000);
      shown->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
      EXPECT_EQ(onScreen(shown), "on screen") << shown->objectName().toStdString();
      shown->hide();
    }
  }
}

}  // namespace
}  // namespace textmason::test
