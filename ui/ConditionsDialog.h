#pragma once

#include <QDialog>

#include "storage/ReplaceList.h"
#include "ui/LanguageWindow.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace textmason {

class CaptionPanel;

// The dialog "Заменить при условии". Its controls edit the program's one ReplaceConditions as
// the user works: there is no copy to accept or drop, so Cancel keeps every change and only
// decides that no run starts.
class ConditionsDialog : public QDialog, public LanguageWindow {
  Q_OBJECT

 public:
  ConditionsDialog(ReplaceConditions& conditions, QWidget* parent);

  // Shows what the conditions hold now (after a list was loaded).
  void ShowConditions();

  QWidget* Window() override { return this; }
  std::vector<QObject*> ComponentsInDesignOrder() const override;

  QCheckBox* cbReplace;
  QCheckBox* cbReplaceIfContains;
  QPlainTextEdit* memReplaceIfContains;
  QCheckBox* cbReplaceIfAbsent;
  QPlainTextEdit* memReplaceIfAbsent;
  QCheckBox* cbDontReplace;
  QCheckBox* cbDontReplaceIfContains;
  QPlainTextEdit* memDontReplaceIfContains;
  QCheckBox* cbDontReplaceIfAbsent;
  QPlainTextEdit* memDontReplaceIfAbsent;
  CaptionPanel* Panel1;
  QPushButton* btnOK;
  QPushButton* btnCancel;

 private:
  // A condition's controls and the fields of the conditions they edit.
  struct Binding {
    QCheckBox* checkBox;
    bool& flag;
    QPlainTextEdit* memo;  // none for a group's check box
    std::string* text;
  };

  void CreateControls();
  QWidget* CreateGroup(QCheckBox* group, QCheckBox* ifContains, QPlainTextEdit* contains,
                       QCheckBox* ifAbsent, QPlainTextEdit* absent);
  QWidget* CreateButtons();
  void Bind(const Binding& binding);
  void FormCreate();
  void UpdateControl();
  void ClearConditionTexts();
  void ApplyConditionEnabling();

  ReplaceConditions& conditions_;
  std::vector<Binding> bindings_;
  bool showing_ = false;  // the controls are being set from the conditions
};

}  // namespace textmason
