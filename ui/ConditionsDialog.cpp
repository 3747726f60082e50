/*
 * Builds the dialog of two condition groups and writes what the user ticks or types straight into
 * the ReplaceConditions it was given. Bind joins a check box, and a memo if there is one, to the
 * fields they edit; from then on the widgets' signals carry changes to those fields.
 * ShowConditions goes the other way, from the fields to the widgets. Both directions end in
 * ApplyConditionEnabling, which works out from the check boxes what can be used.
 */
#include "ui/ConditionsDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/CaptionPanel.h"
#include "ui/Named.h"
#include "ui/QtText.h"

namespace textmason {
namespace {

constexpr int kIndent = 16;

QCheckBox* GroupCheckBox(const QString& caption, const char* name, QWidget* parent) {
  return Bold(Named(new QCheckBox(caption, parent), name));
}

QPlainTextEdit* ConditionMemo(const char* name, const QString& accessibleName, QWidget* parent) {
  auto* memo = Named(new QPlainTextEdit(parent), name);
  memo->setFixedHeight(65);
  memo->setMinimumWidth(561);
  memo->setTabChangesFocus(true);  // Enter types a line break, Tab moves on
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setAccessibleName(accessibleName);
  return memo;
}

}  // namespace

// The conditions are held by reference and must outlive the dialog. The controls are made before
// they are bound, and the bindings exist before FormCreate clears the memos, so a textChanged
// raised by the clearing is written to the conditions like any other edit. The flags are not read
// here; ShowConditions does that.
ConditionsDialog::ConditionsDialog(ReplaceConditions& conditions, QWidget* parent)
    : QDialog(parent), conditions_(conditions) {
  setObjectName(QStringLiteral("frmConditions"));
  setWindowTitle(QStringLiteral("Заменить при условии"));
  setFont(QFont(QStringLiteral("MS Sans Serif"), 8));  // a window takes no font from its owner
  CreateControls();
  Bind({cbReplace, conditions_.ReplaceOn, nullptr, nullptr});
  Bind({cbReplaceIfContains, conditions_.ReplaceIfContainsOn, memReplaceIfContains,
        &conditions_.ReplaceIfContains});
  Bind({cbReplaceIfAbsent, conditions_.ReplaceIfAbsentOn, memReplaceIfAbsent,
        &conditions_.ReplaceIfAbsent});
  Bind({cbDontReplace, conditions_.DontReplaceOn, nullptr, nullptr});
  Bind({cbDontReplaceIfContains, conditions_.DontReplaceIfContainsOn, memDontReplaceIfContains,
        &conditions_.DontReplaceIfContains});
  Bind({cbDontReplaceIfAbsent, conditions_.DontReplaceIfAbsentOn, memDontReplaceIfAbsent,
        &conditions_.DontReplaceIfAbsent});
  FormCreate();
}

void ConditionsDialog::CreateControls() {
  PaintWhite(this);

  const QString contains = QStringLiteral("Встречается текст:");
  const QString absent = QStringLiteral("Отсутствует текст:");
  cbReplace = GroupCheckBox(QStringLiteral("Заменять если:"), "cbReplace", this);
  cbReplaceIfContains = Named(new QCheckBox(contains, this), "cbReplaceIfContains");
  memReplaceIfContains =
      ConditionMemo("memReplaceIfContains", QStringLiteral("Заменять если: ") + contains, this);
  cbReplaceIfAbsent = Named(new QCheckBox(absent, this), "cbReplaceIfAbsent");
  memReplaceIfAbsent =
      ConditionMemo("memReplaceIfAbsent", QStringLiteral("Заменять если: ") + absent, this);
  cbDontReplace = GroupCheckBox(QStringLiteral("НЕ заменять если:"), "cbDontReplace", this);
  cbDontReplaceIfContains = Named(new QCheckBox(contains, this), "cbDontReplaceIfContains");
  memDontReplaceIfContains = ConditionMemo("memDontReplaceIfContains",
                                           QStringLiteral("НЕ заменять если: ") + contains, this);
  cbDontReplaceIfAbsent = Named(new QCheckBox(absent, this), "cbDontReplaceIfAbsent");
  memDontReplaceIfAbsent =
      ConditionMemo("memDontReplaceIfAbsent", QStringLiteral("НЕ заменять если: ") + absent, this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setSizeConstraint(QLayout::SetFixedSize);  // a fixed dialog border
  layout->addWidget(CreateGroup(cbReplace, cbReplaceIfContains, memReplaceIfContains,
                                cbReplaceIfAbsent, memReplaceIfAbsent));
  layout->addWidget(CreateGroup(cbDontReplace, cbDontReplaceIfContains, memDontReplaceIfContains,
                                cbDontReplaceIfAbsent, memDontReplaceIfAbsent));
  layout->addWidget(CreateButtons());
}

// The controls come in as children of the dialog and end up as children of the area, because its
// layout takes them over. They are therefore shown, hidden and moved with it.
QWidget* ConditionsDialog::CreateGroup(QCheckBox* group, QCheckBox* ifContains,
                                     QPlainTextEdit* contains, QCheckBox* ifAbsent,
                                     QPlainTextEdit* absent) {
  auto* area = new QWidget(this);
  auto* layout = new QVBoxLayout(area);
  layout->setContentsMargins(8, 8, 8, 4);
  layout->setSpacing(4);
  layout->addWidget(group);
  // The casts give the list one element type, which the loop needs to deduce it from check boxes
  // and memos mixed.
  for (QWidget* condition : {static_cast<QWidget*>(ifContains), static_cast<QWidget*>(contains),
                             static_cast<QWidget*>(ifAbsent), static_cast<QWidget*>(absent)}) {
    auto* row = new QHBoxLayout;
    row->addSpacing(kIndent);
    row->addWidget(condition);
    layout->addLayout(row);
  }
  return area;
}

QWidget* ConditionsDialog::CreateButtons() {
  Panel1 = Named(new CaptionPanel(this), "Panel1");
  Panel1->setFixedHeight(41);
  btnOK = Named(new QPushButton(QStringLiteral("OK"), Panel1), "btnOK");
  btnCancel = Named(new QPushButton(QStringLiteral("Отмена"), Panel1), "btnCancel");
  // The larger value wins in both directions: a size hint of 90 by 23 gives 90 by 25, so a long
  // caption is not cut off.
  for (QPushButton* button : {btnOK, btnCancel})
    button->setMinimumSize(QSize(73, 25).expandedTo(button->sizeHint()));
  // Enter presses OK while the focus is on a check box; in a memo it types a line break instead.
  btnOK->setDefault(true);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* layout = new QHBoxLayout(Panel1);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addStretch();
  layout->addWidget(btnOK);
  layout->addWidget(btnCancel);
  return Panel1;
}

// The sequence is not that of the screen: the two group check boxes lead, and the check boxes of
// the single conditions come last, after the buttons. A new control needs a place here as well as
// in the layout.
std::vector<QObject*> ConditionsDialog::ComponentsInDesignOrder() const {
  return {cbReplace,
          cbDontReplace,
          memReplaceIfContains,
          memReplaceIfAbsent,
          memDontReplaceIfContains,
          memDontReplaceIfAbsent,
          Panel1,
          btnOK,
          btnCancel,
          cbReplaceIfContains,
          cbReplaceIfAbsent,
          cbDontReplaceIfContains,
          cbDontReplaceIfAbsent};
}

// The binding passed in is a temporary of the call, so the handlers capture what it refers to and
// not the binding itself: the flag inside the conditions, the memo and the text. A group's check
// box has neither memo nor text and is done after the first connection.
void ConditionsDialog::Bind(const Binding& binding) {
  bindings_.push_back(binding);
  bool& flag = binding.flag;
  connect(binding.checkBox, &QCheckBox::toggled, this, [this, &flag](bool checked) {
    flag = checked;
    UpdateControl();
  });
  if (!binding.memo) return;
  QPlainTextEdit* memo = binding.memo;
  std::string* text = binding.text;
  connect(memo, &QPlainTextEdit::textChanged, this, [this, memo, text] {
    // While ShowConditions fills the memo, its text must not be written back: the memo has line
    // breaks of its own, and the stored text would change merely by being shown.
    if (!showing_) *text = MemoUtf8(*memo);
  });
}

// The check boxes need no guard against their own signal, since toggled writes back the value that
// was just read from the same flag.
void ConditionsDialog::ShowConditions() {
  showing_ = true;
  for (const Binding& binding : bindings_) {
    binding.checkBox->setChecked(binding.flag);
    if (binding.memo) SetMemoUtf8(*binding.memo, *binding.text);
  }
  showing_ = false;
  // A check box that already had the right state emits no toggled, so the enabling is worked out
  // here once more, when the controls are all set.
  ApplyConditionEnabling();
}

void ConditionsDialog::FormCreate() {
  ClearConditionTexts();
  ApplyConditionEnabling();
}

void ConditionsDialog::UpdateControl() { ApplyConditionEnabling(); }

void ConditionsDialog::ClearConditionTexts() {
  for (QPlainTextEdit* memo :
       {memReplaceIfContains, memReplaceIfAbsent, memDontReplaceIfContains, memDontReplaceIfAbsent})
    memo->clear();
}

// A memo needs both its group and its own condition ticked. With the group on, "contains" ticked
// and "absent" not, both check boxes and the first memo are enabled and the second memo is not.
// Disabling leaves ticks and texts as they are, so they return when the group is ticked again.
void ConditionsDialog::ApplyConditionEnabling() {
  const auto applyGroup = [](QCheckBox* group, QCheckBox* ifContains, QPlainTextEdit* contains,
                             QCheckBox* ifAbsent, QPlainTextEdit* absent) {
    const bool on = group->isChecked();
    ifContains->setEnabled(on);
    ifAbsent->setEnabled(on);
    contains->setEnabled(on && ifContains->isChecked());
    absent->setEnabled(on && ifAbsent->isChecked());
  };
  applyGroup(cbReplace, cbReplaceIfContains, memReplaceIfContains, cbReplaceIfAbsent,
             memReplaceIfAbsent);
  applyGroup(cbDontReplace, cbDontReplaceIfContains, memDontReplaceIfContains,
             cbDontReplaceIfAbsent, memDontReplaceIfAbsent);
}

}  // namespace textmason
