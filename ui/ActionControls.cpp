/*
 * Ties buttons, links and menu entries to a QAction, so that state and execution stay with the
 * action. State flows outward through the action's signals, while a click flows back as a call of
 * its trigger(). A context menu reaches its view by two routes: the view's own request signal for
 * the mouse, and an event filter, owned by the view, for the keyboard.
 */
#include "ui/ActionControls.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QKeyEvent>
#include <QMenu>

#include "ui/Named.h"

namespace textmason {

QAction* NewAction(QObject* actionList, const char* name, const QString& caption,
                   const QString& category) {
  auto* action = Named(new QAction(caption, actionList), name);
  action->setProperty("category", category);
  return action;
}

namespace {

// Opens a list's menu from the keyboard, below its current row (or at its top when no row is
// current), where the user's attention is.
class KeyboardMenu final : public QObject {
 public:
  KeyboardMenu(QAbstractItemView* view, QMenu* menu) : QObject(view), view_(view), menu_(menu) {
    view->installEventFilter(this);
  }

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Some keys report the keypad modifier too; it is masked out so that it cannot spoil the exact
    // comparisons below.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    const bool menuKey = key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier;
    const bool shiftF10 = key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier;
    if (!menuKey && !shiftF10) return false;
    QWidget* area = view_->viewport();
    // Clipping keeps the menu inside the visible area: a row from 90 to 109 in an area 100 high
    // gives 99 as its bottom. A row scrolled out of view clips to nothing and counts as no row.
    const QRect row = view_->visualRect(view_->currentIndex()).intersected(area->rect());
    menu_->popup(area->mapToGlobal(row.isEmpty() ? QPoint(0, 0) : row.bottomLeft()));
    return true;
  }

 private:
  QAbstractItemView* view_;
  QMenu* menu_;
};

}  // namespace

QAction* AddMenuEntry(QMenu* menu, QAction* action, const char* name) {
  auto* entry = Named(new QAction(action->text(), menu), name);
  const auto follow = [entry, action] {
    entry->setText(action->text());
    entry->setEnabled(action->isEnabled());
    entry->setVisible(action->isVisible());
    entry->setCheckable(action->isCheckable());
    entry->setChecked(action->isChecked());
  };
  follow();
  // The entry is set by setChecked, which does not emit triggered, so following the action cannot
  // trigger it again.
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

void AttachContextMenu(QAbstractItemView* view, QMenu* menu) {
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(view, &QWidget::customContextMenuRequested, menu,
                   [view, menu](QPoint at) { menu->popup(view->viewport()->mapToGlobal(at)); });
  new KeyboardMenu(view, menu);
}

}  // namespace textmason
