// The English language file that the program ships, checked against the windows' own template.

#include <QAction>
#include <QLabel>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "storage/XmlDocument.h"
#include "tests/ui/UiTestSupport.h"

namespace textmason::test {
namespace {

const std::string kEnglish = std::string(TEXTMASON_SOURCE_DIR) + "/packaging/en/Strings.xml";

// The names of the controls of a language file, as "form/control", in order.
std::vector<std::string> ControlNames(const std::string& path) {
  std::vector<std::string> names;
  const XmlDocument document = XmlDocument::FromBytes(ReadFile(path));
  for (const XmlNode& form : document.SelectNodes("/Strings/Forms/Form")) {
    for (const XmlNode& control : form.FirstChildElement("Controls").ChildElements("Control"))
      names.push_back(form.Attribute("Name").value_or("") + "/" +
                      control.Attribute("Name").value_or(""));
  }
  return names;
}

TEST(EnglishStrings, TranslatesEveryControlOfTheTemplateAndEveryMessage) {
  MainWindow exporter;
  exporter.Find<QAction>("ASaveStrings")->trigger();
  const std::vector<std::string> english = ControlNames(kEnglish);
  for (const std::string& control : ControlNames(exporter.programFolder / "Strings.xml"))
    EXPECT_THAT(english, testing::Contains(control));

  // Applied, it leaves no Cyrillic text behind: the template written then has no control left.
  MainWindow window;
  WriteFile(window.programFolder / "Strings.xml", ReadFile(kEnglish));
  window.form->PrepareMainWindow();
  EXPECT_THAT(window.prompts.shown, testing::IsEmpty());
  window.Find<QAction>("ASaveStrings")->trigger();
  EXPECT_THAT(ControlNames(window.programFolder / "Strings.xml"), testing::IsEmpty());
  EXPECT_EQ(window.form->findChild<QLabel*>("lblStartReplace")->text(),
            "Start replacing in the checked files?");
  EXPECT_EQ(window.form->findChild<QLabel*>("Label5")->text(), "List of replacements:");
}

}  // namespace
}  // namespace textmason::test
