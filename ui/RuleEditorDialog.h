#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "ui/LanguageWindow.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace textmason {

class LinkLabel;

// Pops `menu` up where the mouse pointer is.
void PopupAtCursor(QMenu* menu);

// The rule editor "Редактирование": one rule's find text, replacement text and XPath query. It
// shows line breaks as line breaks and hands the texts back in the stored form of a rule, in which
// each line break is the marker "[nw]".
class RuleEditorDialog : public QDialog, public LanguageWindow {
  Q_OBJECT

 public:
  explicit RuleEditorDialog(QWidget* parent);

  // Empties both texts and the query for a new rule; the XML check box keeps its mark.
  void ResetEditor();
  // Shows a rule: its texts in stored form, and its query (the XML box checked when there is one).
  void SetRule(const std::string& find, const std::string& replace, const std::string& xpath);

  std::string GetFindText() const;
  std::string GetReplaceText() const;
  // The query when the XML box is checked, otherwise nothing.
  std::string GetXPath() const;

  QWidget* Window() override { return this; }
  std::vector<QObject*> ComponentsInDesignOrder() const override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  QWidget* CreateTextArea(QLabel* caption, QPlainTextEdit* memo, QLabel* lengthCaption,
                          QLabel* length, LinkLabel* symbols);
  void CreateSymbolsMenu();
  void UpdateEditorState();
  // The symbol links: the menu inserts into the memo whose link was clicked last.
  void ShowSymbols(QPlainTextEdit* target);
  void InsertSymbol(const char* bytes);

  QLabel* Label2;
  QPlainTextEdit* memTextToFind;
  QLabel* Label6;
  QLabel* lblToFindLen;
  LinkLabel* Label1;
  QLabel* Label3;
  QPlainTextEdit* memReplaceWith;
  QLabel* Label7;
  QLabel* lblReplaceLen;
  LinkLabel* Label4;
  QLabel* Label5;
  QPushButton* btnConditions;
  QPushButton* btnDelConditions;
  QCheckBox* cbXML;
  QLineEdit* edtXPath;
  QLabel* Label8;
  QPushButton* btnOk;
  QPushButton* btnCancel;
  QPushButton* btnHelp;
  QMenu* pupSymbols;
  QPlainTextEdit* SymbolTarget = nullptr;
};

}  // namespace textmason
