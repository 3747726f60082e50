/*
 * Builds and runs the dialog in which one replace rule is edited: the text to find, the
 * replacement and an optional XPath. The caller fills it with ResetEditor or SetRule, shows it,
 * and reads the three getters once it was accepted. Each change to a field leads to
 * UpdateEditorState, which decides whether OK is available and refreshes the lengths. Rule texts
 * are stored with a marker in place of line breaks, so they are converted on the way into the
 * memos and on the way out. One symbols menu serves both memos and inserts into the one whose link
 * was clicked last.
 */
#include "ui/RuleEditorDialog.h"

#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/ReplaceAll.h"
#include "ui/LinkLabel.h"
#include "ui/Named.h"
#include "ui/QtText.h"

namespace textmason {
namespace {

// StoredForm and ShowStoredForm swap these two strings in opposite directions and must stay in
// step. A memo text of "a", a line break and "b" is stored as "a[nw]b". A marker typed by hand is
// stored unchanged and so appears as a real line break when the rule is next opened.
constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kLineBreakMarker = "[nw]";

QFont CourierNew() {
  QFont font(QStringLiteral("Courier New"));
  font.setPixelSize(13);
  return font;
}

QLabel* BoldLabel(const QString& caption, const char* name, QWidget* parent) {
  return Bold(Named(new QLabel(caption, parent), name));
}

QPlainTextEdit* RuleMemo(const char* name, QWidget* parent) {
  auto* memo = Named(new QPlainTextEdit(parent), name);
  memo->setFont(CourierNew());
  // Without wrapping, each line on the screen ends at a real line break, which matters because
  // breaks are part of the rule. The scroll bars are always shown, so the text area does not
  // change size while typing.
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setMinimumWidth(576);
  memo->setFixedHeight(104);
  return memo;
}

// A rule text in stored form from a memo's text, and back: only the marker "[nw]", exactly as
// written, stands for a line break.
std::string StoredForm(const QPlainTextEdit& memo) {
  return ReplaceAll(MemoUtf8(memo), kLineBreak, kLineBreakMarker, false);
}

void ShowStoredForm(QPlainTextEdit& memo, const std::string& text) {
  SetMemoUtf8(memo, ReplaceAll(text, kLineBreakMarker, kLineBreak, false));
}

// The length of a text as the user counts it: characters, not UTF-8 bytes nor UTF-16 units.
qsizetype CharacterCount(std::string_view utf8) {
  // Counts the bytes that do not have the form 10xxxxxx, which in UTF-8 are the first bytes of
  // characters. "Да" is the four bytes D0 94 D0 B0; 94 and B0 are continuation bytes, so the
  // result is 2. A line break of carriage return and line feed counts as 2.
  return std::count_if(utf8.begin(), utf8.end(),
                       [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; });
}

}  // namespace

// This returns as soon as the menu is shown and does not wait for a choice. The choice arrives
// later through the triggered signal of the menu's action.
void PopupAtCursor(QMenu* menu) { menu->popup(QCursor::pos()); }

// The controls and the menu come first because the connections refer to them. ResetEditor runs
// last, so that the OK button and the lengths are right before the dialog is first shown.
RuleEditorDialog::RuleEditorDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmEditReplaceString"));
  setWindowTitle(QStringLiteral("Редактирование"));
  setFont(QFont(QStringLiteral("MS Sans Serif"), 8));  // a window takes no font from its owner
  CreateControls();
  CreateSymbolsMenu();

  connect(memTextToFind, &QPlainTextEdit::textChanged, this,
          &RuleEditorDialog::UpdateEditorState);
  connect(memReplaceWith, &QPlainTextEdit::textChanged, this,
          &RuleEditorDialog::UpdateEditorState);
  connect(edtXPath, &QLineEdit::textChanged, this, &RuleEditorDialog::UpdateEditorState);
  connect(cbXML, &QCheckBox::toggled, this, &RuleEditorDialog::UpdateEditorState);
  connect(Label1, &QAbstractButton::clicked, this, [this] { ShowSymbols(memTextToFind); });
  connect(Label4, &QAbstractButton::clicked, this, [this] { ShowSymbols(memReplaceWith); });
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  memTextToFind->installEventFilter(this);
  memReplaceWith->installEventFilter(this);
  ResetEditor();
}

void RuleEditorDialog::CreateControls() {
  PaintWhite(this);

  Label2 = BoldLabel(QStringLiteral("Что найти:"), "Label2", this);
  memTextToFind = RuleMemo("memTextToFind", this);
  Label2->setBuddy(memTextToFind);
  Label6 = Named(new QLabel(QStringLiteral("Длина: "), this), "Label6");
  lblToFindLen = Named(new QLabel(this), "lblToFindLen");
  Label1 = Named(new LinkLabel(QStringLiteral("специальные символы"), this), "Label1");
  Label3 = BoldLabel(QStringLiteral("Заменить на:"), "Label3", this);
  memReplaceWith = RuleMemo("memReplaceWith", this);
  Label3->setBuddy(memReplaceWith);
  Label7 = Named(new QLabel(QStringLiteral("Длина: "), this), "Label7");
  lblReplaceLen = Named(new QLabel(this), "lblReplaceLen");
  Label4 = Named(new LinkLabel(QStringLiteral("специальные символы"), this), "Label4");
  Label5 = Named(new QLabel(QStringLiteral("[nw] - перевод строки (windows)\n"
                                           "[nu] - перевод строки (unix)"),
                            this),
                 "Label5");
  btnConditions =
      Named(new QPushButton(QStringLiteral("Дополнительные условия..."), this), "btnConditions");
  btnDelConditions = Named(new QPushButton(QStringLiteral("Удалить"), this), "btnDelConditions");
  btnConditions->setEnabled(false);
  btnDelConditions->setEnabled(false);
  cbXML = Bold(Named(new QCheckBox(QStringLiteral("XML xPath:"), this), "cbXML"));
  edtXPath = Named(new QLineEdit(this), "edtXPath");
  edtXPath->setFont(CourierNew());
  // The check box serves as the caption of this field, and a check box cannot be its buddy, so the
  // name for screen readers is set by hand.
  edtXPath->setAccessibleName(cbXML->text());
  Label8 = Named(new QLabel(QStringLiteral("Например: //Textbox/Text  или  //Item/@Name"), this),
                 "Label8");
  Label8->setFont(QFont(QStringLiteral("Courier New"), 8));
  btnOk = Named(new QPushButton(QStringLiteral("OK"), this), "btnOk");
  btnCancel = Named(new QPushButton(QStringLiteral("Отмена"), this), "btnCancel");
  btnHelp = Named(new QPushButton(QStringLiteral("Справка ..."), this), "btnHelp");
  // Takes the larger value for width and height separately, so longer captions still fit: a size
  // hint of 90 by 23 gives a minimum of 90 by 25.
  for (QPushButton* button : {btnOk, btnCancel, btnHelp})
    button->setMinimumSize(QSize(73, 25).expandedTo(button->sizeHint()));
  btnOk->setDefault(true);

  auto* help = new QHBoxLayout;
  help->addWidget(Label5);
  help->addStretch();
  help->addWidget(btnConditions);
  help->addWidget(btnDelConditions);
  auto* xpath = new QHBoxLayout;
  xpath->addWidget(cbXML);
  xpath->addWidget(edtXPath, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnHelp);
  buttons->addStretch();
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(4);
  layout->setSizeConstraint(QLayout::SetFixedSize);  // a fixed dialog border
  layout->addWidget(CreateTextArea(Label2, memTextToFind, Label6, lblToFindLen, Label1));
  layout->addWidget(CreateTextArea(Label3, memReplaceWith, Label7, lblReplaceLen, Label4));
  layout->addLayout(help);
  layout->addSpacing(6);
  layout->addLayout(xpath);
  layout->addWidget(Label8, 0, Qt::AlignRight);
  layout->addSpacing(6);
  layout->addLayout(buttons);
}

// The widgets were created as children of the dialog. Putting them into this layout makes them
// children of the new area widget, which then owns them.
QWidget* RuleEditorDialog::CreateTextArea(QLabel* caption, QPlainTextEdit* memo,
                                               QLabel* lengthCaption, QLabel* length,
                                               LinkLabel* symbols) {
  auto* area = new QWidget(this);
  auto* under = new QHBoxLayout;
  under->setSpacing(0);
  under->addWidget(lengthCaption);
  under->addWidget(length);
  under->addStretch();
  under->addWidget(symbols);
  auto* layout = new QVBoxLayout(area);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(caption);
  layout->addWidget(memo);
  layout->addLayout(under);
  return area;
}

void RuleEditorDialog::CreateSymbolsMenu() {
  pupSymbols = Named(new QMenu(this), "pupSymbols");
  // The handler keeps only the pointer to the bytes, not a copy. They must outlive the menu, as
  // the string literals below do.
  const auto symbol = [this](const char* name, const QString& caption, const char* bytes) {
    auto* item = Named(pupSymbols->addAction(caption), name);
    connect(item, &QAction::triggered, this, [this, bytes] { InsertSymbol(bytes); });
    return item;
  };
  // A hidden entry is still created and still listed by ComponentsInDesignOrder, so it keeps its
  // place there and the entries after it do not shift.
  symbol("miReturnWin", QStringLiteral("Перенос строки (Windows)"), "[nw]")->setVisible(false);
  symbol("miReturnUnix", QStringLiteral("Перенос строки (Unix)"), "[nu]");
  symbol("miTab", QStringLiteral("Табуляция"), "[t]")->setVisible(false);
  // These are single bytes of a code page and not valid UTF-8, which is why InsertSymbol converts
  // with ToQString and not with Utf8ToQString.
  symbol("miCopyright", QStringLiteral("©"), "\xA9");
  symbol("miReserved", QStringLiteral("®"), "\xAE");
  symbol("miTire", QStringLiteral("–  (длинное тире)"), "\x96");  // the en dash of the code page
  Named(pupSymbols->addSeparator(), "N4");
  Named(pupSymbols->addAction(QStringLiteral("Выбрать символ...")), "miSelectSymbol")
      ->setEnabled(false);
}

std::vector<QObject*> RuleEditorDialog::ComponentsInDesignOrder() const {
  std::vector<QObject*> components = {Label2,           Label3,  Label1,        Label4,
                                      Label5,           Label6,  lblToFindLen,  Label7,
                                      lblReplaceLen,    Label8,  memTextToFind, memReplaceWith,
                                      edtXPath,         btnOk,   btnCancel,     btnConditions,
                                      btnDelConditions, btnHelp, cbXML};
  // The menu entries follow in menu order, with the separator and the hidden entries included.
  // Adding or moving an entry in CreateSymbolsMenu therefore changes this list too.
  for (QAction* item : pupSymbols->actions()) components.push_back(item);
  return components;
}

void RuleEditorDialog::ResetEditor() {
  memTextToFind->clear();
  memReplaceWith->clear();
  edtXPath->clear();
  btnHelp->hide();
  // Called directly because clearing a field that is already empty need not send a change signal,
  // and the lengths would then stay unset the first time.
  UpdateEditorState();
}

// The fields are filled one after another, and each change may run UpdateEditorState on a mix of
// old and new values. The call at the end settles the state. The check box follows the stored
// XPath: it is checked just when there is one.
void RuleEditorDialog::SetRule(const std::string& find, const std::string& replace,
                                    const std::string& xpath) {
  ShowStoredForm(*memTextToFind, find);
  ShowStoredForm(*memReplaceWith, replace);
  cbXML->setChecked(!xpath.empty());
  edtXPath->setText(Utf8ToQString(xpath));
  UpdateEditorState();
}

std::string RuleEditorDialog::GetFindText() const { return StoredForm(*memTextToFind); }

std::string RuleEditorDialog::GetReplaceText() const { return StoredForm(*memReplaceWith); }

std::string RuleEditorDialog::GetXPath() const {
  // Unchecking the box drops the XPath from the rule, although its text stays in the field and
  // comes back into use if the box is checked again before OK.
  return cbXML->isChecked() ? Utf8FromQString(edtXPath->text()) : std::string();
}

void RuleEditorDialog::UpdateEditorState() {
  const std::string find = MemoUtf8(*memTextToFind);
  // A rule needs something to look for: a text, or an XPath that is switched on. With an empty
  // text, "//Item/@Name" enables OK only while the box is checked. An empty replacement is
  // allowed.
  btnOk->setEnabled(!find.empty() || (cbXML->isChecked() && !edtXPath->text().isEmpty()));
  lblToFindLen->setText(QString::number(CharacterCount(find)));
  lblReplaceLen->setText(QString::number(CharacterCount(MemoUtf8(*memReplaceWith))));
  edtXPath->setEnabled(cbXML->isChecked());
}

void RuleEditorDialog::ShowSymbols(QPlainTextEdit* target) {
  // The menu is shared by both memos, so the target has to be noted before the menu opens;
  // InsertSymbol reads it when an entry is chosen.
  SymbolTarget = target;
  PopupAtCursor(pupSymbols);
}

void RuleEditorDialog::InsertSymbol(const char* bytes) {
  // The symbol goes in at the cursor and replaces selected text. The memo then reports the change,
  // which updates the length and the OK button.
  if (SymbolTarget) SymbolTarget->insertPlainText(ToQString(bytes));
}

void RuleEditorDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The dialog is reused, so without this it would open with the focus where it was left the last
  // time.
  memTextToFind->setFocus();
}

// In the memos Tab types a tab character; Ctrl+Tab moves on, and Esc cancels the dialog.
bool RuleEditorDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  // From the first memo the focus goes to the second, and from there to the XPath check box. A
  // plain Tab does not match and reaches the memo. The cast gives both branches the common type
  // QWidget pointer.
  if (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ControlModifier)) {
    (watched == memTextToFind ? static_cast<QWidget*>(memReplaceWith) : cbXML)->setFocus();
    return true;
  }
  if (key->key() == Qt::Key_Escape) {
    // Clicking the button takes the same path as the mouse, through its connection to reject.
    // Returning true keeps the key from the memo.
    btnCancel->click();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace textmason
