#include "ui/Accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>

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

}  // namespace

void InstallAccessibleInterfaces() {
  [[maybe_unused]] static const bool installed =
      (QAccessible::installFactory(MainWindowAccessible),
       QAccessible::installFactory(EditableComboBoxAccessible), true);
}

}  // namespace textmason
