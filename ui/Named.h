#pragma once

#include <QObject>
#include <QString>

namespace textmason {

// Gives a new control, action or menu its name: the language file finds components by name.
template <typename T>
T* Named(T* object, const char* name) {
  object->setObjectName(QString::fromLatin1(name));
  return object;
}

}  // namespace textmason
