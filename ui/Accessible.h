#pragma once

#include <QComboBox>

namespace textmason {

// A combo box whose text is typed, named for screen readers by its accessible name, as other
// controls are; Qt's own would name it by the text typed.
class EditableComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit EditableComboBox(QWidget* parent) : QComboBox(parent) { setEditable(true); }
};

// A combo box of fixed choices that a screen reader names as EditableComboBox is named, not by
// the choice it shows.
class ChoiceComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit ChoiceComboBox(QWidget* parent) : QComboBox(parent) {}
};

// Teaches Qt's accessibility how this program's windows speak to screen readers; called once,
// before the first window is made.
void InstallAccessibleInterfaces();

}  // namespace textmason
