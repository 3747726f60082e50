#include "ui/ActionControls.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>

#include "ui/Named.h"

namespace textmason {

QAction* AddMenuEntry(QMenu* menu, QAction* action, const char* name) {
  auto* entry = Named(new QAction(action->text(), menu), name);
  const auto follow = [entry, action] {
    entry->setText(action->text());
    entry->setEnabled(action->isEnabled());
    entry->setVisible(action->isVisible());
  };
  follow();
  QObject::connect(action, &QAction::changed, entry, follow);
  QObject::connect(entry, &QAction::triggered, action, [action] { action->trigger(); });
  menu->addAction(entry);
  return entry;
}

void TriggerOnClick(QAbstractButton* control, QAction* action, const QAction* enabledWith) {
  if (!enabledWith) enabledWith = action;
  control->setEnabled(enabledWith->isEnabled());
  QObject::connect(enabledWith, &QAction::enabledChanged, control, &QWidget::setEnabled);
  QObject::connect(control, &QAbstractButton::clicked, action, [action] { action->trigger(); });
}

}  // namespace textmason
