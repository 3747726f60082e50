#pragma once
// The interface language file: a template of the windows' texts for translators, and the
// translation applied at start.

#include <QWidget>

#include <string>
#include <vector>

namespace textmason {

// A window whose texts the language file holds.
class LanguageWindow {
 public:
  virtual ~LanguageWindow() = default;
  virtual QWidget* Window() = 0;
  // Its components in the order of the window's design (containers before what they hold, the
  // actions and menu entries after the controls): the order of the template.
  virtual std::vector<QObject*> ComponentsInDesignOrder() const = 0;
};

// Writes the template: each window's caption, and the captions and hints of its labels, actions,
// panels, buttons, menu entries, check boxes, list columns and pages that hold a Cyrillic letter.
// Throws Error when the file cannot be written.
void ExportLanguageTemplate(const std::string& path, const std::vector<LanguageWindow*>& windows);

// Sets the captions and hints that the file at `path` holds for the windows, matched by window
// and component name. Nothing happens without a readable file; a window the file has no form for
// ends the translation there (so a file without the first window changes nothing).
void ApplyLanguage(const std::string& path, const std::vector<LanguageWindow*>& windows);

}  // namespace textmason
