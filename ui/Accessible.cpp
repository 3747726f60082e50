#include "ui/Accessible.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QTabBar>

#include "ui/MainWindow.h"

namespace textmason {
namespace {

// Screen readers announce a top-level window by its role: the main window is a frame, as every
// program's main window is, where a plain widget would be a "filler".
QAccessibleInterface* MainWindowAccessible(const QString& className, QObject* object) {
  if (className != QLatin1String(MainWindow::staticMetaObject.className())) return nullptr;
  return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
}

// A combo box as Qt shows it on Linux is named by the text typed or chosen in it ("*.*"); a
// screen reader then cannot say what the box is for. Ours is named by its accessible name (or the
// label it is the buddy of), and its text is its value.
class EditableComboAccessible final : public QAccessibleWidget {
 public:
  explicit EditableComboAccessible(QComboBox* box)
      : QAccessibleWidget(box, QAccessible::ComboBox) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return Box()->currentText();
    return QAccessibleWidget::text(kind);
  }

  QStringList actionNames() const override {
    return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
  }

  void doAction(const QString& name) override {
    if (name == showMenuAction()) {
      Box()->showPopup();
    } else {
      QAccessibleWidget::doAction(name);
    }
  }

 private:
  QComboBox* Box() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* EditableComboBoxAccessible(const QString& className, QObject* object) {
  if (className != QLatin1String(EditableComboBox::staticMetaObject.className()) &&
      className != QLatin1String(ChoiceComboBox::staticMetaObject.className()))
    return nullptr;
  return new EditableComboAccessible(static_cast<QComboBox*>(object));
}

// A context menu is a window of its own, which Qt leaves out of the application's children; a
// screen reader walking the application would not find the menu open on screen.
QList<QMenu*> OpenMenus() {
  QList<QMenu*> menus;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* menu = qobject_cast<QMenu*>(window);
    if (menu != nullptr && menu->isVisible()) menus.append(menu);
  }
  return menus;
}

class ApplicationAccessible final : public QAccessibleApplication {
 public:
  int childCount() const override {
    return QAccessibleApplication::childCount() + static_cast<int>(OpenMenus().size());
  }

  QAccessibleInterface* child(int index) const override {
    const int windows = QAccessibleApplication::childCount();
    if (index < windows) return QAccessibleApplication::child(index);
    const QList<QMenu*> menus = OpenMenus();
    return index - windows < menus.size()
               ? QAccessible::queryAccessibleInterface(menus[index - windows])
               : nullptr;
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    const int index = QAccessibleApplication::indexOfChild(child);
    if (index >= 0 || child == nullptr) return index;
    const auto menu = OpenMenus().indexOf(qobject_cast<QMenu*>(child->object()));
    return menu < 0 ? -1 : QAccessibleApplication::childCount() + static_cast<int>(menu);
  }
};

QAccessibleInterface* ApplicationWithMenusAccessible(const QString&, QObject* object) {
  if (object == nullptr || object != QCoreApplication::instance()) return nullptr;
  return new ApplicationAccessible;
}

// One tab of a tab bar. Qt's own reports the current tab as focused wherever the focus is, so
// that a screen reader hears of two focused controls.
class PageTabAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  PageTabAccessible(QTabBar* bar, int index) : bar_(bar), index_(index) {}

  bool isValid() const override { return bar_ != nullptr && index_ < bar_->count(); }
  QObject* object() const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(bar_.data());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessible::Role role() const override { return QAccessible::PageTab; }

  QString text(QAccessible::Text kind) const override {
    if (!isValid()) return {};
    if (kind == QAccessible::Name) return QString(bar_->tabText(index_)).remove(QLatin1Char('&'));
    if (kind == QAccessible::Description) return bar_->tabToolTip(index_);
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    if (!isValid()) return {};
    const QRect tab = bar_->tabRect(index_);
    return QRect(bar_->mapToGlobal(tab.topLeft()), tab.size());
  }

  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) return state;
    const bool current = index_ == bar_->currentIndex();
    state.focusable = state.selectable = true;
    state.selected = current;
    state.focused = current && bar_->hasFocus();
    state.disabled = !bar_->isTabEnabled(index_);
    state.invisible = !bar_->isVisible() || !bar_->isTabVisible(index_);
    return state;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                : nullptr;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction() && isValid()) bar_->setCurrentIndex(index_);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<QTabBar> bar_;
  int index_;
};

class PageTabsAccessible final : public QAccessibleWidget {
 public:
  explicit PageTabsAccessible(QTabBar* bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}
  ~PageTabsAccessible() override {
    for (const QAccessible::Id id : std::as_const(tabs_))
      QAccessible::deleteAccessibleInterface(id);
  }

  int childCount() const override { return Bar()->count(); }

  // The bar is named by its current tab, as Qt names it.
  QString text(QAccessible::Text kind) const override {
    const QString own = QAccessibleWidget::text(kind);
    if (kind != QAccessible::Name || !own.isEmpty()) return own;
    QAccessibleInterface* current = child(Bar()->currentIndex());
    return current ? current->text(kind) : QString();
  }

  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= Bar()->count()) return nullptr;
    if (!tabs_.contains(index))
      tabs_.insert(index,
                   QAccessible::registerAccessibleInterface(new PageTabAccessible(Bar(), index)));
    return QAccessible::accessibleInterface(tabs_.value(index));
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    for (auto tab = tabs_.cbegin(); tab != tabs_.cend(); ++tab)
      if (QAccessible::accessibleInterface(tab.value()) == child) return tab.key();
    return -1;
  }

 private:
  QTabBar* Bar() const { return static_cast<QTabBar*>(widget()); }

  mutable QHash<int, QAccessible::Id> tabs_;
};

// Tells screen readers when the current tab gains or loses the focus with its bar.
class TabFocusReporter final : public QObject {
 public:
  static constexpr const char* kName = "tabFocusReporter";

  explicit TabFocusReporter(QTabBar* bar) : QObject(bar) {
    setObjectName(QLatin1String(kName));
    bar->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
      auto* bar = static_cast<QTabBar*>(watched);
      QAccessibleInterface* tabs = QAccessible::queryAccessibleInterface(bar);
      if (QAccessibleInterface* tab = tabs ? tabs->child(bar->currentIndex()) : nullptr) {
        QAccessible::State changed;
        changed.focused = true;
        QAccessibleStateChangeEvent focusChange(tab, changed);
        QAccessible::updateAccessibility(&focusChange);
      }
    }
    return false;
  }
};

QAccessibleInterface* TabBarAccessible(const QString& className, QObject* object) {
  if (className != QLatin1String(QTabBar::staticMetaObject.className())) return nullptr;
  auto* bar = static_cast<QTabBar*>(object);
  // A class without a meta-object of its own is found by name.
  const QString reporter = QLatin1String(TabFocusReporter::kName);
  if (bar->findChild<QObject*>(reporter, Qt::FindDirectChildrenOnly) == nullptr)
    new TabFocusReporter(bar);
  return new PageTabsAccessible(bar);
}

}  // namespace

void InstallAccessibleInterfaces() {
  [[maybe_unused]] static const bool installed =
      (QAccessible::installFactory(MainWindowAccessible),
       QAccessible::installFactory(EditableComboBoxAccessible),
       QAccessible::installFactory(TabBarAccessible),
       QAccessible::installFactory(ApplicationWithMenusAccessible), true);
}

}  // namespace textmason
