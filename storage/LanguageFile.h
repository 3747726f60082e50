#pragma once
// The interface language file (Strings.xml): the captions and hints of the windows, by window and
// component name, in the program's code page.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace textmason {

// One component's texts as a template gives them: one caption, or one per column of a list, and
// a hint when it has one. Texts are in the code page.
struct LanguageControl {
  std::string Name;
  std::vector<std::string> Captions;
  std::optional<std::string> Hint;
};

struct LanguageForm {
  std::string Name;
  std::string Caption;
  std::vector<LanguageControl> Controls;
};

// Writes a template for translators: the forms with their captions and the components whose texts
// hold a Cyrillic letter (a byte from 0xC0 to 0xFF; "Ё" and "ё" do not count), in the order given.
// The declaration stands alone on the first line. Throws Error when the file cannot be written;
// it then keeps what it held.
void WriteLanguageTemplate(const std::vector<LanguageForm>& forms, const std::string& path);

// What a language file holds for the windows.
class LanguageFile {
 public:
  struct Control {
    std::vector<std::string> Captions;  // every Caption, in order
    std::string Hint;                   // the first Hint; empty when there is none
    std::string Caption() const { return Captions.empty() ? std::string() : Captions.front(); }
  };
  struct Form {
    std::string Caption;  // the first Caption; empty when there is none
    std::string Hint;     // the first Hint; empty when there is none
    bool HasControls = false;
    std::map<std::string, Control> Controls;  // the first Control of each name

    const Control* Find(const std::string& name) const;
  };

  // Reads the file as text in the code page, whatever its declaration says; a first line that
  // holds `<?xml version="1.0"` is replaced by the program's own declaration. Nothing when there
  // is no file, or it is empty, does not parse, or has no Strings/Forms.
  static std::optional<LanguageFile> Read(const std::string& path);

  // The first form of that name (letter case counts); none when the file has no such form.
  const Form* Find(const std::string& name) const;

 private:
  std::map<std::string, Form> forms_;
};

}  // namespace textmason
