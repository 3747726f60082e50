#pragma once
// Controls that stand for an action of the window.

class QAbstractButton;
class QAbstractItemView;
class QAction;
class QMenu;
class QObject;
class QString;

namespace textmason {

// An action of the window's action list, named `name`, in the list's `category` (the language
// file and the order of the list know actions by both).
QAction* NewAction(QObject* actionList, const char* name, const QString& caption,
                   const QString& category);

// A menu entry for an action: it shows the action's caption and states (enabled, checked) and
// executes it, but it
// is a component of its own, which the language file can translate apart from the action.
QAction* AddMenuEntry(QMenu* menu, QAction* action, const char* name);

// A link or button that triggers `action` when clicked. It is enabled while `enabledWith` is:
// the action itself unless another is given.
void TriggerOnClick(QAbstractButton* control, QAction* action,
                    const QAction* enabledWith = nullptr);

// Opens `menu` over `view`: by the right mouse button where it is clicked, and by the Menu key or
// Shift+F10 at the current row.
void AttachContextMenu(QAbstractItemView* view, QMenu* menu);

}  // namespace textmason
