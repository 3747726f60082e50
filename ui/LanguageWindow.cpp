/*
 * Moves interface texts between live Qt objects and the language file, in both directions. A table
 * of kinds pairs a type test with a reader and a setter, and both directions pick an object's kind
 * from it by the first match. Export walks the windows, reads the texts they show at that moment
 * and hands all the forms to the writer in one call. Applying goes the other way: it finds a form
 * by the window's object name, then each component's texts by its own, so object names must stay
 * in step with the file.
 */
#include "ui/LanguageWindow.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>

#include <functional>
#include <optional>

#include "storage/LanguageFile.h"
#include "ui/CaptionPanel.h"
#include "ui/LinkLabel.h"
#include "ui/QtText.h"

namespace textmason {
namespace {

// How the language file reads and sets one kind of component. A component has the first kind
// that it is.
struct Kind {
  std::function<bool(QObject*)> is;
  std::function<LanguageControl(QObject*)> read;  // for the template
  // May be empty for a kind that is exported but not translated; test it before calling, since
  // calling an empty std::function throws.
  std::function<void(QObject*, const LanguageFile::Control&)> apply;
};

template <typename T>
std::function<bool(QObject*)> IsA() {
  return [](QObject* object) { return qobject_cast<T*>(object) != nullptr; };
}

// Ownership decides: an action created by a menu has that menu as parent, while one made elsewhere
// and merely added to a menu keeps its own parent and counts as a plain action.
bool IsMenuEntry(QObject* object) {
  return qobject_cast<QAction*>(object) && qobject_cast<QMenu*>(object->parent());
}

// A page of a tab widget, which shows its caption and hint on its tab.
QTabWidget* TabsOf(QObject* object) {
  auto* page = qobject_cast<QWidget*>(object);
  if (!page || !page->parentWidget()) return nullptr;
  // QTabWidget keeps its pages inside an internal stacked widget, so the tab widget is the page's
  // grandparent. The indexOf check below rejects other widgets that happen to sit at the same
  // depth.
  auto* tabs = qobject_cast<QTabWidget*>(page->parentWidget()->parentWidget());
  return tabs && tabs->indexOf(page) >= 0 ? tabs : nullptr;
}

// Turns an empty text into "absent", so that a control without a hint carries none instead of an
// empty one.
std::optional<std::string> WhenNotEmpty(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  return FromQString(text);
}

// One caption and one hint, each written only when not empty.
LanguageControl CaptionAndHint(QObject* object, const QString& caption, const QString& hint) {
  LanguageControl control{FromQString(object->objectName()), {}, WhenNotEmpty(hint)};
  if (!caption.isEmpty()) control.Captions.push_back(FromQString(caption));
  return control;
}

// Actions and menu entries keep their hint in the status tip: a QAction's tool tip falls back
// to its text.
void SetActionTexts(QObject* object, const LanguageFile::Control& texts) {
  // The cast is unchecked: both kinds that use this setter have already tested for a QAction.
  auto* action = static_cast<QAction*>(object);
  action->setText(ToQString(texts.Caption()));
  // The status tip is what the export reads back, so it has to be set along with the tool tip.
  action->setStatusTip(ToQString(texts.Hint));
  action->setToolTip(ToQString(texts.Hint));
}

const std::vector<Kind>& Kinds() {
  // Built once, on first use, and never changed afterwards, so the pointers that KindOf hands out
  // stay valid.
  static const std::vector<Kind> kinds = {
      {// labels, and the links drawn as labels
       [](QObject* o) { return qobject_cast<QLabel*>(o) || qobject_cast<LinkLabel*>(o); },
       [](QObject* o) {
         auto* w = static_cast<QWidget*>(o);
         const QString text = qobject_cast<QLabel*>(o) ? static_cast<QLabel*>(o)->text()
                                                       : static_cast<LinkLabel*>(o)->text();
         return CaptionAndHint(o, text, w->toolTip());
       },
       [](QObject* o, const LanguageFile::Control& texts) {
         // Exactly one of these two casts succeeds, as the kind's test admits either class.
         if (auto* label = qobject_cast<QLabel*>(o)) label->setText(ToQString(texts.Caption()));
         if (auto* link = qobject_cast<LinkLabel*>(o)) link->setText(ToQString(texts.Caption()));
         static_cast<QWidget*>(o)->setToolTip(ToQString(texts.Hint));
       }},
      {// actions
       [](QObject* o) { return qobject_cast<QAction*>(o) && !IsMenuEntry(o); },
       [](QObject* o) {
         auto* action = static_cast<QAction*>(o);
         return CaptionAndHint(o, action->text(), action->statusTip());
       },
       SetActionTexts},
      {// panels: only the caption goes into the template
       IsA<CaptionPanel>(),
       [](QObject* o) { return CaptionAndHint(o, static_cast<CaptionPanel*>(o)->Caption(), {}); },
       [](QObject* o, const LanguageFile::Control& texts) {
         static_cast<CaptionPanel*>(o)->SetCaption(ToQString(texts.Caption()));
         static_cast<QWidget*>(o)->setToolTip(ToQString(texts.Hint));
       }},
      {// buttons and speed buttons
       [](QObject* o) { return qobject_cast<QPushButton*>(o) || qobject_cast<QToolButton*>(o); },
       [](QObject* o) {
         auto* button = static_cast<QAbstractButton*>(o);
         return CaptionAndHint(o, button->text(), button->toolTip());
       },
       [](QObject* o, const LanguageFile::Control& texts) {
         static_cast<QAbstractButton*>(o)->setText(ToQString(texts.Caption()));
         static_cast<QWidget*>(o)->setToolTip(ToQString(texts.Hint));
       }},
      {// radio buttons: written, never set
       IsA<QRadioButton>(),
       [](QObject* o) {
         auto* button = static_cast<QRadioButton*>(o);
         return CaptionAndHint(o, button->text(), button->toolTip());
       },
       nullptr},
      {// menu entries
       IsMenuEntry,
       [](QObject* o) {
         auto* entry = static_cast<QAction*>(o);
         return CaptionAndHint(o, entry->text(), entry->statusTip());
       },
       SetActionTexts},
      {// check boxes: only the caption goes into the template
       IsA<QCheckBox>(),
       [](QObject* o) { return CaptionAndHint(o, static_cast<QCheckBox*>(o)->text(), {}); },
       [](QObject* o, const LanguageFile::Control& texts) {
         static_cast<QCheckBox*>(o)->setText(ToQString(texts.Caption()));
         static_cast<QWidget*>(o)->setToolTip(ToQString(texts.Hint));
       }},
      {// list views: one caption per column, empty ones too; set by position
       IsA<QTreeView>(),
       [](QObject* o) {
         const QAbstractItemModel* model = static_cast<QTreeView*>(o)->model();
         // Empty headers are kept because captions are matched by position: dropping the first of
         // two would move the second one's text to column 0.
         LanguageControl control{FromQString(o->objectName()), {}, std::nullopt};
         for (int column = 0; column < model->columnCount(); ++column)
           control.Captions.push_back(
               FromQString(model->headerData(column, Qt::Horizontal).toString()));
         return control;
       },
       [](QObject* o, const LanguageFile::Control& texts) {
         QAbstractItemModel* model = static_cast<QTreeView*>(o)->model();
         // The shorter side wins: with two columns, three captions set two headers, and a single
         // caption leaves the second header as it was.
         const int columns = std::min<int>(model->columnCount(), int(texts.Captions.size()));
         for (int column = 0; column < columns; ++column)
           model->setHeaderData(column, Qt::Horizontal,
                                ToQString(texts.Captions[static_cast<size_t>(column)]));
       }},
      {// group boxes: the caption
       IsA<QGroupBox>(),
       [](QObject* o) { return CaptionAndHint(o, static_cast<QGroupBox*>(o)->title(), {}); },
       [](QObject* o, const LanguageFile::Control& texts) {
         // A hint in the file is ignored here; only the title is set.
         static_cast<QGroupBox*>(o)->setTitle(ToQString(texts.Caption()));
       }},
      {// pages: the caption and hint of their tab
       [](QObject* o) { return TabsOf(o) != nullptr; },
       [](QObject* o) {
         QTabWidget* tabs = TabsOf(o);
         // The index is looked up on every call instead of being stored, and cannot be -1 because
         // TabsOf has just found the page in this widget.
         const int index = tabs->indexOf(static_cast<QWidget*>(o));
         return CaptionAndHint(o, tabs->tabText(index), {});
       },
       [](QObject* o, const LanguageFile::Control& texts) {
         QTabWidget* tabs = TabsOf(o);
         const int index = tabs->indexOf(static_cast<QWidget*>(o));
         tabs->setTabText(index, ToQString(texts.Caption()));
         tabs->setTabToolTip(index, ToQString(texts.Hint));
       }},
  };
  return kinds;
}

// Returns null for a component that no kind covers, such as a QLineEdit; both callers then skip
// it.
const Kind* KindOf(QObject* component) {
  for (const Kind& kind : Kinds()) {
    if (kind.is(component)) return &kind;
  }
  return nullptr;
}

}  // namespace

// Reads the texts currently shown, so after a translation has been applied the template holds the
// translated ones. The file is written only after every window has been read.
void ExportLanguageTemplate(const std::string& path, const std::vector<LanguageWindow*>& windows) {
  std::vector<LanguageForm> forms;
  for (LanguageWindow* window : windows) {
    LanguageForm form{FromQString(window->Window()->objectName()),
                      FromQString(window->Window()->windowTitle()),
                      {}};
    for (QObject* component : window->ComponentsInDesignOrder()) {
      // The order of the components becomes the order of the controls in the form.
      if (const Kind* kind = KindOf(component)) form.Controls.push_back(kind->read(component));
    }
    forms.push_back(std::move(form));
  }
  WriteLanguageTemplate(forms, path);
}

// Works window by window without undoing anything: windows handled before an early return keep
// their new texts. Captions may change width, so the caller has to redo its layout afterwards.
void ApplyLanguage(const std::string& path, const std::vector<LanguageWindow*>& windows) {
  const std::optional<LanguageFile> file = LanguageFile::Read(path);
  if (!file) return;
  for (LanguageWindow* window : windows) {
    QWidget* widget = window->Window();
    const LanguageFile::Form* form = file->Find(FromQString(widget->objectName()));
    if (!form) return;  // this window and the ones after it keep their texts
    widget->setWindowTitle(ToQString(form->Caption));
    widget->setToolTip(ToQString(form->Hint));
    // The title and hint above are already set; a form without controls skips only the components,
    // and the next window is still handled.
    if (!form->HasControls) continue;
    for (QObject* component : window->ComponentsInDesignOrder()) {
      const Kind* kind = KindOf(component);
      const LanguageFile::Control* texts = form->Find(FromQString(component->objectName()));
      // All three must hold: a known kind, a setter (radio buttons have none) and an entry under
      // the component's name. Otherwise the component keeps its present text.
      if (kind && kind->apply && texts) kind->apply(component, *texts);
    }
  }
}

}  // namespace textmason
