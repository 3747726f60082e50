// The interface language file: the template written from the windows, and translations applied
// to them at start.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>

#include "platform/Paths.h"
#include "storage/XmlDocument.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/LinkLabel.h"
#include "ui/AboutDialog.h"
#include "ui/ConditionsDialog.h"
#include "ui/RuleEditorDialog.h"

namespace textmason::test {
namespace {

using Names = std::vector<std::string>;

// The components of the untranslated windows that a template holds, in its order.
const std::map<std::string, Names> kTemplateControls = {
    {"frmMainForm",
     {"Label1",
      "Label4",
      "lblAbout",
      "lblHelp",
      "btnConvert",
      "btnClose",
      "cbCaseSensitive",
      "btnCondConvert",
      "tsReplace",
      "Label5",
      "lblReplSelectAll",
      "lblReplUnselectAll",
      "lblReplInvert",
      "lblAdd",
      "lblEdit",
      "lblDelete",
      "Label12",
      "lblMoveUp",
      "lblMoveDown",
      "lblReplaceList",
      "Label3",
      "lvReplaceStrings",
      "tsFiles",
      "Panel1",
      "btnRefresh",
      "lvFiles",
      "lblSelectAll",
      "lblUnselectAll",
      "lblInvert",
      "tsClipboard",
      "AAdd",
      "AEdit",
      "ADelete",
      "ASelectAll",
      "AUnselectAll",
      "AInvert",
      "ASave",
      "ALoad",
      "ACheckSelectedFiles",
      "AUnCheckSelectedFiles",
      "ASelectAllFiles",
      "AUnSelectAllFiles",
      "AInvertAllFiles",
      "ACheckSelected",
      "AUncheckSelected",
      "AReplace",
      "ACopy",
      "ACondReplace",
      "N1",
      "N2",
      "N3",
      "N4",
      "N11",
      "N12",
      "ASelectAll1",
      "AUnselectAll1",
      "AInvert1",
      "N6",
      "N7",
      "AAdd1",
      "AEdit1",
      "ADelete1",
      "ASelectAll2",
      "AUnselectAll2",
      "AInvert2",
      "lblEncoding",
      "lblEncodingHint",
      "btnPreview",
      "APreview",
      "btnUndo",
      "AUndo",
      "AKeepUndo",
      "miUndo",
      "miKeepUndo",
      "lblStartUndo",
      "lblUndoFinished",
      "lblUndoLeft",
      "lblUndoNotKept"}},
    {"frmAbout", {"Label4", "Label7", "Button1"}},
    {"frmEditReplaceString",
     {"Label2", "Label3", "Label1", "Label4", "Label5", "Label6", "Label7", "Label8", "btnCancel",
      "btnConditions", "btnDelConditions", "btnHelp", "miReturnWin", "miReturnUnix", "miTab",
      "miTire", "miSelectSymbol"}},
    {"frmConditions",
     {"cbReplace", "cbDontReplace", "btnCancel", "cbReplaceIfContains", "cbReplaceIfAbsent",
      "cbDontReplaceIfContains", "cbDontReplaceIfAbsent"}},
    {"frmPreview",
     {"lvPreviewFiles", "btnPreviousChange", "btnNextChange", "cbUseConditions",
      "btnPreviewReplace", "btnPreviewClose", "lblWillChange", "lblUnchanged", "lblMissing",
      "lblLocked", "lblReadOnly", "lblNotWritable", "lblNotAllowed", "lblFailed",
      "lblSummaryFormat", "lblChangeFormat", "lblNoChanges", "lblChangesCut", "ANextChange",
      "APreviousChange"}},
};

// The forms of a template as written: name, caption and the names of its controls, in order.
struct WrittenForm {
  std::string name, caption;
  Names controls;
};

// Parses the file again with the program's own XmlDocument, so names and captions come back
// decoded from the declared code page. A form or control without a Name attribute gets an empty
// name, which then shows up as a mismatch in the caller's comparison.
std::vector<WrittenForm> ReadTemplate(const std::string& path) {
  const XmlDocument document = XmlDocument::FromBytes(ReadFile(path));
  std::vector<WrittenForm> forms;
  for (XmlNode form : document.Root().FirstChildElement("Forms").ChildElements("Form")) {
    WrittenForm written{
        form.Attribute("Name").value_or(""), form.FirstChildElement("Caption").Text(), {}};
    // Controls are taken in document order with repeats kept, so comparing the vector with an
    // expected list checks order and duplicates as well as presence.
    for (XmlNode control : form.FirstChildElement("Controls").ChildElements("Control"))
      written.controls.push_back(control.Attribute("Name").value_or(""));
    forms.push_back(written);
  }
  return forms;
}

// Every text the language file could change, by window and component.
std::map<std::string, QString> AllTexts(textmason::MainWindow& form) {
  // Keys are "window/" for a window's own texts, "window/component" for a component and "tab0",
  // "tab1" and so on for the pages. A component with an empty name would overwrite its window's
  // entry, and two with the same name would share one.
  std::map<std::string, QString> texts;
  for (LanguageWindow* window : form.Windows()) {
    const std::string prefix = window->Window()->objectName().toStdString() + "/";
    // The separator keeps caption and hint apart: "ab" with no hint gives "ab|", while "a" with
    // hint "b" gives "a|b".
    texts[prefix] = window->Window()->windowTitle() + "|" + window->Window()->toolTip();
    for (QObject* component : window->ComponentsInDesignOrder()) {
      QString text;
      if (auto* label = qobject_cast<QLabel*>(component)) text = label->text();
      // LinkLabel is a button, not a QLabel, so the links get their text here.
      if (auto* button = qobject_cast<QAbstractButton*>(component)) text = button->text();
      // The status tip is compared because QAction::toolTip() falls back to the caption when none
      // was set, which would hide a missing hint.
      if (auto* action = qobject_cast<QAction*>(component))
        text = action->text() + action->statusTip();
      if (auto* widget = qobject_cast<QWidget*>(component)) text += "|" + widget->toolTip();
      // Column headings belong to the view's model, so no widget property would reveal a change in
      // them.
      if (auto* view = qobject_cast<QTreeView*>(component)) {
        for (int column = 0; column < view->model()->columnCount(); ++column)
          text += "|" + view->model()->headerData(column, Qt::Horizontal).toString();
      }
      texts[prefix + component->objectName().toStdString()] = text;
    }
  }
  // Tab captions and hints are held by the tab widget rather than by the page widgets, so the loop
  // over components cannot see them.
  auto* pages = form.findChild<QTabWidget*>("PageControl");
  for (int page = 0; page < pages->count(); ++page)
    texts["tab" + std::to_string(page)] = pages->tabText(page) + "|" + pages->tabToolTip(page);
  return texts;
}

// A language file in the code page with these forms, each "<Form ...>...</Form>".
std::string StringsFile(
    const std::string& forms,
    const std::string& declaration = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>") {
  // The line break after the declaration matters: FilesThatApplyNothing shows that the same
  // content with declaration and root on one line is not applied.
  return declaration + "\r\n<Strings xml:space=\"preserve\"><Forms>" + forms + "</Forms></Strings>";
}

// The arguments go in unescaped, so callers can pass markup as controls and entity references as a
// caption, but must escape a literal "&" or "<" themselves.
std::string Form(const std::string& name, const std::string& caption, const std::string& controls) {
  return "<Form Name=\"" + name + "\"><Caption>" + caption + "</Caption><Controls>" + controls +
         "</Controls></Form>";
}

// The children are raw Caption and Hint elements. A list takes several Captions, one for each
// column from the left.
std::string Control(const std::string& name, const std::string& children) {
  return "<Control Name=\"" + name + "\">" + children + "</Control>";
}

// A well-formed language file whose main caption expands to gigabytes.
std::string EntityBombStrings() {
  // 20000 references to an entity of 204800 characters expand to 4096000000 characters, from a
  // file of less than 300 KB.
  std::string caption;
  for (int i = 0; i < 20000; ++i) caption += "&e;";
  // The newline after the declaration rules out the one-line layout as the reason why this file is
  // not applied.
  return "<?xml version=\"1.0\"?>\n<!DOCTYPE Strings [<!ENTITY e \"" +
         std::string(200 * 1024, 'x') + "\">]>\n<Strings><Forms>" +
         Form("frmMainForm", caption, "") + "</Forms></Strings>";
}

// A window whose program folder holds `strings` as Strings.xml, started.
struct Translated : MainWindow {
  // The base class has already made the folder and the form when this body runs. The file must be
  // written before PrepareMainWindow, which reads it; a plain MainWindow that is never prepared
  // keeps the built-in texts and serves as the comparison.
  explicit Translated(const std::string& strings) {
    WriteFile(programFolder / "Strings.xml", strings);
    form->PrepareMainWindow();
  }
};

TEST(LanguageFile, TemplateHoldsTheCyrillicTextsOfEveryWindow) {
  MainWindow window;
  window.Find<QAction>("ASaveStrings")->trigger();
  const std::string path = window.programFolder / "Strings.xml";
  const std::string written = ReadFile(path);
  // The comparison is exact up to the first "\n", so a "\r" before it would fail the test.
  EXPECT_EQ(written.substr(0, written.find('\n')),
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?>");
  const std::vector<WrittenForm> forms = ReadTemplate(path);
  // This must stop the test on a mismatch, because the loop below uses the form count to index the
  // five entries of order.
  ASSERT_EQ(forms.size(), 5u);
  const char* order[] = {"frmMainForm", "frmAbout", "frmEditReplaceString", "frmConditions",
                         "frmPreview"};
  for (size_t i = 0; i < forms.size(); ++i) {
    SCOPED_TRACE(order[i]);
    EXPECT_EQ(forms[i].name, order[i]);
    EXPECT_EQ(forms[i].controls, kTemplateControls.at(order[i]));
  }
  EXPECT_EQ(forms[0].caption, "Textmason");  // kept although it has no Cyrillic letter
  EXPECT_EQ(forms[3].caption, "Заменить при условии");
  // The texts as written: a list's columns, a label over several lines.
  const XmlDocument document = XmlDocument::FromBytes(written);
  // A list's columns are repeated Caption elements in column order. "xPath" is written although it
  // has no Cyrillic letter, so the list's captions stay complete.
  const std::vector<XmlNode> columns = document.SelectNodes(
      "//Form[@Name='frmMainForm']//Control[@Name='lvReplaceStrings']/Caption");
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(columns[2].Text(), "xPath");
  // The query names no form, and both the main window and the rule editor have a Label5 in the
  // template. Results come in document order, so index 1 is the rule editor's, whose line breaks
  // must survive writing and reading.
  EXPECT_EQ(document.SelectNodes("//Control[@Name='Label5']/Caption")[1].Text(),
            "[nw] - перевод строки (windows)\n[nu] - перевод строки (unix)");
  EXPECT_THAT(window.prompts.shown, testing::IsEmpty());
}

// Translators start from the template: its bytes change only when the windows' texts or
// components do, and then the stored copy is renewed on purpose.
TEST(LanguageFile, TemplateIsByteForByteTheStoredOne) {
  MainWindow window;
  window.Find<QAction>("ASaveStrings")->trigger();
  // Comparing bytes also covers what ReadTemplate cannot see, such as line ends, indentation and
  // the code page of the letters.
  EXPECT_EQ(ReadFile(window.programFolder / "Strings.xml"),
            ReadFile(TEXTMASON_SOURCE_DIR "/tests/ui/fixtures/Strings.template.xml"));
}

TEST(LanguageFile, ApplyingTheTemplateChangesNothing) {
  MainWindow exporter;
  exporter.Find<QAction>("ASaveStrings")->trigger();
  MainWindow plain;
  Translated translated(ReadFile(exporter.programFolder / "Strings.xml"));
  // A round trip: a line break, hint or column heading lost in writing or applying would make one
  // map entry differ.
  EXPECT_EQ(AllTexts(*translated.form), AllTexts(*plain.form));
}

TEST(LanguageFile, TranslationChangesCaptionsHintsColumnsAndMessages) {
  Translated window(StringsFile(
      Form("frmMainForm", "Textmason (de)",
           Control("Label3", "<Caption>Kopieren und einfuegen</Caption><Hint>Eine Kopie</Hint>") +
               Control("lblWarning", "<Caption>Achtung</Caption>") +
               Control("lblNoSelectedFiles", "<Caption>Keine Dateien</Caption>") +
               Control("lvReplaceStrings", "<Caption>Suchen</Caption><Caption>Ersetzen</Caption>") +
               Control("tsFiles", "<Caption>Dateien</Caption><Hint>Ordner</Hint>") +
               Control("btnRefresh", "<Hint>Neu lesen</Hint>") +
               Control("AReplace", "<Caption>Ersetzen</Caption>") +
               Control("N12", "<Caption>Mit Bedingungen</Caption>"))));
  EXPECT_EQ(window.form->windowTitle(), "Textmason (de)");
  auto* copy = window.Find<LinkLabel>("Label3");
  EXPECT_EQ(copy->text(), "Kopieren und einfuegen");
  EXPECT_EQ(copy->toolTip(), "Eine Kopie");
  const QAbstractItemModel* rules = window.Find<QTreeView>("lvReplaceStrings")->model();
  EXPECT_EQ(rules->headerData(0, Qt::Horizontal).toString(), "Suchen");
  EXPECT_EQ(rules->headerData(1, Qt::Horizontal).toString(), "Ersetzen");
  // The file gives two Captions for three columns, so the third keeps its built-in heading.
  EXPECT_EQ(rules->headerData(2, Qt::Horizontal).toString(), "xPath");
  auto* pages = window.Find<QTabWidget>("PageControl");
  // The control is named after the page, but its caption and hint end up on the page's tab, here
  // index 1.
  EXPECT_EQ(pages->tabText(1), "Dateien");
  EXPECT_EQ(pages->tabToolTip(1), "Ordner");
  auto* refresh = window.Find<QPushButton>("btnRefresh");
  EXPECT_EQ(refresh->text(), "");  // a Control without Caption empties the caption
  EXPECT_EQ(refresh->toolTip(), "Neu lesen");
  // An action's caption goes to its button and menu entry; an entry's own caption wins.
  EXPECT_EQ(window.Find<QPushButton>("btnConvert")->text(), "Ersetzen");
  EXPECT_EQ(window.Find<QAction>("N11")->text(), "Ersetzen");
  EXPECT_EQ(window.Find<QAction>("N12")->text(), "Mit Bedingungen");
  // N12 triggers ACondReplace, yet a caption given to the entry does not travel back to its
  // action.
  EXPECT_EQ(window.Find<QAction>("ACondReplace")->text(), "Заменить при условии ...");

  // The message boxes read the labels.
  window.LoadRules(ListFile(Item("a", "b")));
  // The run needs a rule and the files page. No files are listed, so it ends at the message about
  // missing files, which shows both translated labels.
  window.SelectPage("tsFiles");
  window.Find<QPushButton>("btnConvert")->click();
  ASSERT_EQ(window.prompts.shown.size(), 1u);
  EXPECT_EQ(window.prompts.shown[0].caption, "Achtung");
  EXPECT_EQ(window.prompts.shown[0].text, "Keine Dateien");
}

// The links above the list keep their gaps from the right edge of the page, whatever their
// captions; the window grows rather than cut one.
TEST(LanguageFile, LongerLinksAreSpacedAgainFromTheRightEdge) {
  MainWindow plain;
  // Both windows must be shown first, so that the layouts have given the links their positions and
  // widths.
  plain.Show();
  Translated window(StringsFile(
      Form("frmMainForm", "Textmason",
           Control("Label3", "<Caption>Copy the focused rule to the end of the list</Caption>"))));
  window.Show();
  // Distances of a link's left and right edges from the right edge of its page.
  const auto fromRight = [](MainWindow& w, const char* name) {
    // Measuring from the right makes windows of different widths comparable. On a page 700 wide, a
    // link at x 500 with width 60 gives the pair 200 and 140.
    auto* link = w.Find<QWidget>(name);
    const int page = w.Find<QWidget>("tsReplace")->width();
    return std::pair(page - link->x(), page - link->x() - link->width());
  };
  // lblEdit and lblDelete stand to the right of the lengthened link, so they must not move.
  EXPECT_EQ(fromRight(window, "lblDelete"), fromRight(plain, "lblDelete"));
  EXPECT_EQ(fromRight(window, "lblEdit"), fromRight(plain, "lblEdit"));
  const auto copy = fromRight(window, "Label3");
  // The gap between links is 12 pixels: if lblEdit begins 150 from the right edge, Label3 must end
  // at 162. The next check applies the same gap between Label3 and lblAdd.
  EXPECT_EQ(fromRight(window, "lblEdit").first + 12, copy.second);
  EXPECT_EQ(copy.first + 12, fromRight(window, "lblAdd").second);
  EXPECT_GT(fromRight(window, "lblAdd").first, fromRight(plain, "lblAdd").first);
  auto* copyLink = window.Find<QWidget>("Label3");
  // A width below the size hint would mean a cut caption.
  EXPECT_GE(copyLink->width(), copyLink->sizeHint().width());
}

TEST(LanguageFile, WindowsWithoutAFormKeepTheirTexts) {
  const std::string about =
      Form("frmAbout", "About", Control("Button1", "<Caption>Close</Caption>"));
  const std::string editor = Form("frmEditReplaceString", "Edit", "");
  const std::string conditions =
      Form("frmConditions", "If", Control("cbReplace", "<Caption>Replace if</Caption>"));
  const std::string main = Form("frmMainForm", "Main", Control("lblAdd", "<Caption>Add</Caption>"));
  {
    SCOPED_TRACE("no form for the main window");
    MainWindow plain;
    Translated window(StringsFile(about + conditions));
    // The file holds forms for two other windows, yet without one for the main window none of them
    // is applied.
    EXPECT_EQ(AllTexts(*window.form), AllTexts(*plain.form));
  }
  {
    SCOPED_TRACE("no form for the rule editor");
    // Forms are applied in window order up to the first one missing. With no form for the rule
    // editor, the main and about windows are translated, but the conditions window, which comes
    // after it, keeps its text although the file has a form for it.
    Translated window(StringsFile(main + about + conditions));
    EXPECT_EQ(window.form->windowTitle(), "Main");
    EXPECT_EQ(window.Find<LinkLabel>("lblAdd")->text(), "Add");
    EXPECT_EQ(window.Find<AboutDialog>("frmAbout")->windowTitle(), "About");
    EXPECT_EQ(window.Find<QPushButton>("Button1")->text(), "Close");
    EXPECT_EQ(window.Find<RuleEditorDialog>("frmEditReplaceString")->windowTitle(),
              "Редактирование");
    EXPECT_EQ(window.Find<ConditionsDialog>("frmConditions")->cbReplace->text(), "Заменять если:");
  }
  {
    SCOPED_TRACE("an empty Controls changes only the caption");
    Translated window(StringsFile(main + about + editor + conditions));
    // With the editor's form present, even one without controls, the conditions form after it is
    // reached and applied.
    EXPECT_EQ(window.Find<RuleEditorDialog>("frmEditReplaceString")->windowTitle(), "Edit");
    EXPECT_EQ(window.Find<ConditionsDialog>("frmConditions")->cbReplace->text(), "Replace if");
  }
}

TEST(LanguageFile, FilesThatApplyNothing) {
  // This form would be applied in a well-formed file, so the cases that use it fail because of
  // what surrounds it.
  const std::string main = Form("frmMainForm", "Main", Control("lblAdd", "<Caption>Add</Caption>"));
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"empty", ""},
      {"not XML", "Strings, but not XML"},
      {"another root", "<?xml version=\"1.0\"?>\n<Settings><Forms>" + main + "</Forms></Settings>"},
      {"no Forms", "<Strings>" + main + "</Strings>"},
      {"declaration and root on one line",
       "<?xml version=\"1.0\" encoding=\"windows-1251\"?><Strings><Forms>" + main +
           "</Forms></Strings>"},
      {"names differing in case",
       StringsFile(Form("frmmainform", "Main", Control("lblAdd", "<Caption>Add</Caption>")))},
      {"entities beyond reason", EntityBombStrings()},
      {"binary", std::string("\0\xFF\xFE<Strings>\x01\x02", 11)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindow plain;
    Translated window(c.file);
    EXPECT_EQ(AllTexts(*window.form), AllTexts(*plain.form));
    // A file that cannot be used is passed over without a message.
    EXPECT_THAT(window.prompts.shown, testing::IsEmpty());
  }
  // A component whose name differs only in letter case is not matched either.
  Translated window(
      StringsFile(Form("frmMainForm", "Main", Control("LBLADD", "<Caption>x</Caption>"))));
  // The form's name matches, so its caption is applied; the mismatch affects that one control
  // alone.
  EXPECT_EQ(window.form->windowTitle(), "Main");
  EXPECT_EQ(window.Find<LinkLabel>("lblAdd")->text(), "Добавить");
}

TEST(LanguageFile, FileIsReadInTheCodePageWhateverItDeclares) {
  // The title is spelled in Windows-1251 bytes, one for each letter, because a literal in this
  // source would be UTF-8.
  const std::string main = Form("frmMainForm", "\xCE\xF1\xED\xEE\xE2\xED\xEE\xE5", "");  // Основное
  {
    SCOPED_TRACE("UTF-8 declared, code-page bytes");
    Translated window(StringsFile(main, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // Read as UTF-8 these bytes would be invalid, since 0xCE cannot be followed by 0xF1.
    EXPECT_EQ(window.form->windowTitle(), "Основное");
  }
  {
    SCOPED_TRACE("UTF-8 bytes are taken as code-page text");
    Translated window(StringsFile(Form("frmMainForm", "Ж", ""), "<?xml version=\"1.0\"?>"));
    // "Ж" is the bytes 0xD0 0x96 in UTF-8, which the code page reads as "Р" and an en dash.
    EXPECT_EQ(window.form->windowTitle(), "\u0420\u2013");  // "Ж" in UTF-8 read as Windows-1251
  }
  {
    SCOPED_TRACE("single quotes are not rewritten");
    Translated window(StringsFile(main, "<?xml version='1.0' encoding='windows-1251'?>"));
    EXPECT_EQ(window.form->windowTitle(), "Основное");
  }
}

TEST(LanguageFile, ExportAfterATranslationWithoutCyrillicLetters) {
  MainWindow exporter;
  exporter.Find<QAction>("ASaveStrings")->trigger();
  std::string english = ReadFile(exporter.programFolder / "Strings.xml");
  // Every Cyrillic text becomes "x".
  for (char& c : english) {
    // In Windows-1251 the letters from "А" to "я" fill 0xC0 to 0xFF. Without the cast a signed
    // char would make them negative and none would be replaced.
    if (static_cast<uint8_t>(c) >= 0xC0) c = 'x';
  }
  Translated window(english);
  window.Find<QAction>("ASaveStrings")->trigger();
  const std::vector<WrittenForm> forms = ReadTemplate(window.programFolder / "Strings.xml");
  ASSERT_EQ(forms.size(), 5u);
  // Controls are exported for their Cyrillic letters, and the translated window has none left, but
  // the five forms and their captions are still written.
  for (const WrittenForm& form : forms) EXPECT_THAT(form.controls, testing::IsEmpty()) << form.name;
  EXPECT_EQ(forms[1].caption, "x xxxxxxxxx");  // "О программе"
}

TEST(LanguageFile, ShortcutWritesTheTemplateAndAFailureIsShown) {
  MainWindow window;
  window.Show();
  window.form->activateWindow();
  // Key shortcuts are matched against the active window, so the key press has to wait for
  // activation.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.form.get()));
  QTest::keyClick(window.form.get(), Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_TRUE(IsExistingFile(window.programFolder / "Strings.xml"));

  std::remove((window.programFolder / "Strings.xml").c_str());
  // A directory under the file's name makes the write fail even for a user whom file permissions
  // would not stop.
  ASSERT_EQ(mkdir((window.programFolder / "Strings.xml").c_str(), 0755), 0);
  window.Find<QAction>("ASaveStrings")->trigger();
  ASSERT_EQ(window.prompts.shown.size(), 1u);
  EXPECT_EQ(window.prompts.shown[0].kind, "error");
  EXPECT_TRUE(window.prompts.shown[0].text.contains("Strings.xml"))
      << window.prompts.shown[0].text.toStdString();
}

// Qt's own buttons speak Russian beside the built-in texts, and stay English when the language
// file makes the program's "Закрыть" English.
TEST(LanguageFile, QtsOwnButtonsSpeakTheLanguageOfTheCloseButton) {
  const QString translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // The Russian texts come from Qt's own translation files, which an installation may lack.
  if (!QFile::exists(translations + "/qtbase_ru.qm")) GTEST_SKIP() << "no Russian Qt texts";
  // A new box is built at each call, because a button takes its text from the translators
  // installed when it is created. Removing "&" drops the mnemonic mark, so "&Yes" compares as
  // "Yes".
  const auto yesText = [] {
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    return box.button(QMessageBox::Yes)->text().remove('&');
  };
  {
    MainWindow builtIn;
    // The folder has no language file, so btnClose keeps "Закрыть" and Qt's Russian texts are
    // chosen.
    builtIn.form->PrepareMainWindow();
    EXPECT_EQ(yesText(), "Да");
  }
  // Translators belong to the whole application, so running this after the Russian window also
  // shows that its texts do not linger.
  Translated english(StringsFile(
      Form("frmMainForm", "Textmason", Control("btnClose", "<Caption>Close</Caption>"))));
  EXPECT_EQ(yesText(), "Yes");
}

}  // namespace
}  // namespace textmason::test
