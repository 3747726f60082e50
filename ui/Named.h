#pragma once
// Small helpers for building controls.

#include <QFont>
#include <QObject>
#include <QPalette>
#include <QString>
#include <QWidget>

namespace textmason {

// Gives a new control, action or menu its name: the language file finds components by name.
template <typename T>
T* Named(T* object, const char* name) {
  object->setObjectName(QString::fromLatin1(name));
  return object;
}

template <typename T>
T* Bold(T* control) {
  QFont bold = control->font();
  bold.setBold(true);
  control->setFont(bold);
  return control;
}

inline void PaintWhite(QWidget* area) {
  QPalette white = area->palette();
  white.setColor(QPalette::Window, Qt::white);
  // Its texts stay dark whatever the desktop's colours: the light text of a dark theme would
  // vanish on white.
  white.setColor(QPalette::Active, QPalette::WindowText, Qt::black);
  white.setColor(QPalette::Inactive, QPalette::WindowText, Qt::black);
  white.setColor(QPalette::Disabled, QPalette::WindowText, Qt::darkGray);
  area->setPalette(white);
  area->setAutoFillBackground(true);
}

}  // namespace textmason
