/*
 * Writes the window texts out as an XML template and reads such a file back into maps looked up by
 * name. Writing builds the whole document in memory, leaving out components without a Cyrillic
 * letter, and then saves it in one go. Reading first puts the program's declaration in place and
 * parses the text; ReadNamed then walks the forms through ReadForm, and the controls of each
 * through ReadControl. A missing, unreadable or unparsable file ends as nullopt, with nothing to
 * tell these cases apart.
 */
#include "storage/LanguageFile.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "platform/CodePage.h"
#include "platform/Error.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"
#include "storage/XmlDocument.h"
#include "storage/XmlText.h"

namespace textmason {
namespace {

const std::string kDeclaration =
    std::string("<?xml version=\"1.0\" encoding=\"") + kCodePageName + "\"?>";

bool HasCyrillicLetter(std::string_view text) {
  // The cast matters where char is signed: there the byte 0xE0 would count as -32 and fail the
  // comparison.
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<uint8_t>(c) >= 0xC0; });
}

// Captions and hint are judged together: one Cyrillic letter in the hint keeps a control whose
// captions have none, and a control without texts is dropped.
bool IsKept(const LanguageControl& control) {
  std::string texts;
  for (const std::string& caption : control.Captions) texts += caption;
  return HasCyrillicLetter(texts + control.Hint.value_or(std::string()));
}

// The file's text with its first line made the program's own declaration when it holds one of
// version 1.0, whatever encoding it names: the file is read in the code page anyway.
std::string WithOwnDeclaration(std::string_view text) {
  std::string result;
  bool first = true;
  // Ends each line with CR LF, the last one too: "a\nb" becomes "a\r\nb\r\n".
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (first && line.find("<?xml version=\"1.0\"") != std::string_view::npos) line = kDeclaration;
    first = false;
    result.append(line);
    result += "\r\n";
    start = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
  }
  return result;
}

// The children called `element`, read by the value of their attribute "Name"; the first of each
// name counts.
template <typename Texts, typename Read>
void ReadNamed(XmlNode parent, std::string_view element, Texts& byName, Read read) {
  for (XmlNode child : parent.ChildElements(element)) {
    const std::optional<std::string> name = child.Attribute("Name");
    // The look-up comes before `read`, so a repeated name costs no walk through its children; a
    // child without a Name is skipped.
    if (name && !byName.contains(FromUtf8(*name))) byName.emplace(FromUtf8(*name), read(child));
  }
}

LanguageFile::Control ReadControl(XmlNode element) {
  LanguageFile::Control control;
  for (XmlNode caption : element.ChildElements("Caption"))
    control.Captions.push_back(TextOf(caption));
  control.Hint = TextOf(element.FirstChildElement("Hint"));
  return control;
}

LanguageFile::Form ReadForm(XmlNode element) {
  LanguageFile::Form form;
  form.Caption = TextOf(element.FirstChildElement("Caption"));
  form.Hint = TextOf(element.FirstChildElement("Hint"));
  const XmlNode controls = element.FirstChildElement("Controls");
  // Tells a form without a Controls element from one whose Controls is empty; the map is empty in
  // both cases.
  form.HasControls = static_cast<bool>(controls);
  if (controls) ReadNamed(controls, "Control", form.Controls, ReadControl);
  return form;
}

}  // namespace

void WriteLanguageTemplate(const std::vector<LanguageForm>& forms, const std::string& path) {
  XmlDocument document =
      XmlDocument::FromBytes(kDeclaration + "<Strings xml:space=\"preserve\"></Strings>");
  XmlNode formsElement = document.Root().AppendElement("Forms", "");
  for (const LanguageForm& form : forms) {
    XmlNode formElement = formsElement.AppendElement("Form", "");
    formElement.SetAttribute("Name", StorableText(form.Name));
    formElement.AppendElement("Caption", StorableText(form.Caption));
    XmlNode controls = formElement.AppendElement("Controls", "");
    for (const LanguageControl& control : form.Controls) {
      // A form whose controls are all skipped still gets its Caption and an empty Controls
      // element.
      if (!IsKept(control)) continue;
      XmlNode controlElement = controls.AppendElement("Control", "");
      controlElement.SetAttribute("Name", StorableText(control.Name));
      for (const std::string& caption : control.Captions)
        controlElement.AppendElement("Caption", StorableText(caption));
      // A hint that is present but empty still gets its element.
      if (control.Hint) controlElement.AppendElement("Hint", StorableText(*control.Hint));
    }
  }
  WriteWholeFile(path, document.ToIndentedBytes());  // for a translator to read
}

// The pointer leads into the map, so it is valid only while this form lives and keeps that entry.
const LanguageFile::Control* LanguageFile::Form::Find(const std::string& name) const {
  const auto found = Controls.find(name);
  return found == Controls.end() ? nullptr : &found->second;
}

std::optional<LanguageFile> LanguageFile::Read(const std::string& path) {
  if (!IsExistingFile(path)) return std::nullopt;
  std::string text;
  try {
    text = ReadWholeFile(path, kMaxOwnFileSize);
  } catch (const Error&) {
    return std::nullopt;  // unreadable or far too big: as a file that does not parse
  }
  if (text.empty()) return std::nullopt;
  XmlDocument document;
  try {
    document = XmlDocument::FromText(WithOwnDeclaration(text));
  } catch (const XmlError&) {
    return std::nullopt;  // entities beyond reason
  }
  const XmlNode root = document.Root();
  // The root is tested before its name is asked for; no root, another root name or no Forms all
  // leave `forms` empty.
  const XmlNode forms =
      root && root.Name() == "Strings" ? root.FirstChildElement("Forms") : XmlNode();
  if (!forms) return std::nullopt;
  LanguageFile file;
  // Forms without a single named Form still give a LanguageFile, whose Find then returns nullptr.
  ReadNamed(forms, "Form", file.forms_, ReadForm);
  return file;
}

const LanguageFile::Form* LanguageFile::Find(const std::string& name) const {
  const auto found = forms_.find(name);
  return found == forms_.end() ? nullptr : &found->second;
}

}  // namespace textmason
