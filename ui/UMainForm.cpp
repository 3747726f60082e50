// The main window: its controls, actions and menus, and how they are connected.

#include "ui/UMainForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "ui/FileListModel.h"
#include "ui/LinkLabel.h"
#include "ui/Logo.h"
#include "ui/Named.h"
#include "ui/ReplaceListModel.h"
#include "ui/CaptionPanel.h"
#include "ui/Product.h"
#include "ui/UAbout.h"
#include "ui/UConditions.h"
#include "ui/UEdit.h"

namespace textmason {
namespace {

constexpr int kLinkGap = 12;      // between neighbouring links
constexpr int kWideLinkGap = 36;  // before "Переместить:"

// Installs the new layout on `parent`, which then owns it. Spacing is zero, so every gap in the
// row has to be added by the caller with addSpacing.
QHBoxLayout* Row(QWidget* parent, QMargins margins) {
  auto* row = new QHBoxLayout(parent);
  row->setContentsMargins(margins);
  row->setSpacing(0);
  return row;
}

// Puts `links` into `row` one after another, kLinkGap apart.
void AddLinks(QHBoxLayout* row, std::initializer_list<QWidget*> links) {
  // The exchange returns the old value of `first` and clears it, so the first link gets no gap and
  // each later one gets one before it. Three links make two gaps, 24 pixels in all. Nothing is
  // added before or after the group, so callers can join groups with a gap of their own choosing.
  bool first = true;
  for (QWidget* link : links) {
    if (!std::exchange(first, false)) row->addSpacing(kLinkGap);
    row->addWidget(link);
  }
}

// The text is read as Latin-1, so these default messages must stay within that character set.
// Cyrillic text passed here would come out as wrong characters, which is why the Russian captions
// elsewhere go through QStringLiteral.
QLabel* MessageLabel(const char* name, const char* text, QWidget* parent) {
  return Named(new QLabel(QString::fromLatin1(text), parent), name);
}

// A list in report view: check boxes, several rows selectable, whole rows, no editing in place.
QTreeView* ReportView(const char* name, QAbstractItemModel* model, QWidget* parent) {
  auto* view = Named(new QTreeView(parent), name);
  // Setting the model also creates the view's selection model, and ConnectHandlers later connects
  // to that very object. Giving a view another model afterwards would leave those connections on
  // the old selection model.
  view->setModel(model);
  view->setRootIsDecorated(false);
  view->setUniformRowHeights(true);  // long lists stay fast
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setAllColumnsShowFocus(true);
  // Columns cannot be dragged, so the order on screen stays the order of the model's columns.
  view->header()->setSectionsMovable(false);
  view->header()->setStretchLastSection(true);
  return view;
}

// At least `size`, and never smaller than the control's caption needs in the fonts at hand.
void SetMinimumSize(QWidget* control, QSize size) {
  // expandedTo takes the larger value for width and height separately: a wish of 153x25 against a
  // size hint of 170x23 gives 170x25.
  control->setMinimumSize(size.expandedTo(control->sizeHint()));
}

}  // namespace

// Sees every key pressed for a control of the window before the control does, once (a key that a
// control passes on to its parent comes by again, for the parent), and lets it go on.
class TfrmMainForm::KeyPreview : public QObject {
 public:
  // The filter sits on the application object, so it is offered the events of every object of the
  // program, not just of this window; eventFilter has to sort out the rest. As a child of the form
  // it is deleted with it, and Qt drops the filter then.
  explicit KeyPreview(TfrmMainForm& form) : QObject(&form), form_(form) {
    qApp->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // The type test comes first because nearly all events fail it. The widget test keeps the cast
    // below valid, since keys are also delivered to QWindow objects, which are not widgets.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* target = static_cast<QWidget*>(watched);
    const QWidget* focus = QApplication::focusWidget();
    // Qt sends a key to the focus widget first, or to the window when nothing has the focus. If
    // edtFolder ignores F5, the same event comes by again for Panel1, but Panel1 is not the focus
    // widget, so FormKeyDown is not called a second time.
    const bool firstDelivery = target == focus || (focus == nullptr && target == &form_);
    // Dialogs and popup menus are windows of their own, so window() differs from the form there
    // and their keys do not reach FormKeyDown.
    if (firstDelivery && target->window() == &form_)
      form_.FormKeyDown(static_cast<QKeyEvent*>(event)->key());
    // False means the event is not consumed: the focused control still handles the key after
    // FormKeyDown has seen it.
    return false;
  }

 private:
  TfrmMainForm& form_;
};

// Builds the window in a fixed order, as each step uses what earlier ones made: models, actions,
// panels and pages, menus, connections, start state, dialogs, and finally the timer. A new step
// has to go after everything it touches.
TfrmMainForm::TfrmMainForm(Prompts& prompts, std::string programFolder, QWidget* parent)
    : QWidget(parent), prompts_(prompts), programFolder_(std::move(programFolder)) {
  setObjectName(QStringLiteral("frmMainForm"));
  setWindowTitle(QStringLiteral("Textmason"));
  // Child controls inherit this font. It is set before any of them exists because CreateFilesPage
  // measures the browse button's size hint while building it.
  setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
  setGeometry(359, 103, 700, 600);
  // Both models have to exist before CreatePageControl, which hands them to the list views.
  replaceModel_ = new ReplaceListModel(list_.Rules, this);
  fileModel_ = new FileListModel(this);

  // Comes before the panels and menus: CreateBottomPanel copies the captions of AReplace and
  // ACondReplace, and the menu entries are made from the actions.
  CreateActions();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(CreateTopPanel());
  QWidget* pages = CreatePageControl();
  layout->addWidget(pages, 1);
  layout->addWidget(CreateBottomPanel());
  // The bottom panel comes before the pages in the tab order.
  setTabOrder(btnConvert, btnCondConvert);
  // Each call places its second control right after its first, so the pairs form one chain:
  // btnConvert, btnCondConvert, btnClose, cbCaseSensitive, PageControl. A control added to the
  // bottom panel needs its own link in this chain.
  setTabOrder(btnCondConvert, btnClose);
  setTabOrder(btnClose, cbCaseSensitive);
  setTabOrder(cbCaseSensitive, PageControl);
  CreateFilesMenu();
  CreateReplaceListMenus();
  CreateListFileDialogs();
  // Measures captions, so it runs once all panels, pages and their texts are in place.
  ArrangeLinkLabels();

  // A bare object that serves as the receiver of the application state connection; it must exist
  // before ConnectHandlers.
  ApplicationEvents1 = Named(new QObject(this), "ApplicationEvents1");
  tmrUpdate = Named(new QTimer(this), "tmrUpdate");
  tmrUpdate->setInterval(250);
  ConnectHandlers();
  // Runs after ConnectHandlers because it clicks btnRefresh and relies on the click reaching its
  // handler. The three dialogs do not exist yet, so nothing called from here may use them.
  FormCreate();
  frmAbout = new TfrmAbout(prompts_, programFolder_, this);
  frmEditReplaceString = new TfrmEditReplaceString(this);
  frmConditions = new TfrmConditions(list_.Conditions, this);
  tmrUpdate->start();  // ticks once the event loop runs
}

TfrmMainForm::~TfrmMainForm() {
  // The controls outlive this part of the window (QWidget deletes them later), and some of them
  // signal while they go: no signal may reach a handler, or the conditions dialog's fields, then.
  for (QObject* child : findChildren<QObject*>()) child->blockSignals(true);
}

// Recomputes the minimum sizes from the present captions and fonts: first the four buttons, then
// all layouts from the inside out, then the window itself. The results are fixed numbers, so a
// later change of captions needs another call. Calling it again is harmless, because each minimum
// is computed afresh and can also shrink.
void TfrmMainForm::ArrangeLinkLabels() {
  SetMinimumSize(btnCondConvert, {153, 25});
  SetMinimumSize(btnConvert, {73, 25});
  SetMinimumSize(btnClose, {65, 25});
  SetMinimumSize(btnRefresh, {63, 23});
  // Nothing may be clipped, also with captions or fonts wider than the window was drawn for. Qt
  // would learn of changed captions one level at a time through its event loop; here every
  // layout forgets the sizes it knew at once, so that the window's minimum is right now.
  const QList<QWidget*> controls = findChildren<QWidget*>();
  // findChildren lists a parent before its own children, so walking backwards reaches each child
  // before its parent. For example, edtFolder is done before Panel1, and Panel1 before tsFiles, so
  // an outer layout adds up sizes that are already right.
  for (auto control = controls.rbegin(); control != controls.rend(); ++control) {  // inner first
    if (QLayout* inner = (*control)->layout()) {
      inner->invalidate();
      inner->activate();
    }
    (*control)->updateGeometry();
  }
  // The window's own layout comes last and separately, since findChildren returns only descendants
  // and not the window.
  layout()->invalidate();
  layout()->activate();
  // The window never gets a minimum below 700x400, but grows past it in either direction: a layout
  // needing 760x350 gives 760x400. If the window is smaller than the new minimum, Qt enlarges it
  // at once.
  setMinimumSize(QSize(700, 400).expandedTo(layout()->minimumSize()));
}

// Lists the components in a hand-kept order: controls, then actions, then menu entries. It differs
// from the order of creation; pnlBottom, for one, stands before the pages although it is built
// after them. Controls without a caption of their own, such as edtFolder or ProgressBar, are left
// out. The hidden message labels are in, because their texts are translated too.
std::vector<QObject*> TfrmMainForm::ComponentsInDesignOrder() const {
  std::vector<QObject*> components = {pnlTop,
                                      Label1,
                                      Label4,
                                      lblAbout,
                                      lblHelp,
                                      pnlBottom,
                                      btnConvert,
                                      btnClose,
                                      cbCaseSensitive,
                                      btnCondConvert,
                                      tsReplace,
                                      Label5,
                                      lblReplSelectAll,
                                      lblReplUnselectAll,
                                      lblReplInvert,
                                      lblAdd,
                                      lblEdit,
                                      lblDelete,
                                      Label12,
                                      lblMoveUp,
                                      lblMoveDown,
                                      lblReplaceList,
                                      Label3,
                                      lvReplaceStrings,
                                      lblReplaceCount,
                                      pnlStrings,
                                      lblDeleteSelectedItems,
                                      lblWarning,
                                      lblFolderNotFound,
                                      lblWrongFileMask,
                                      lblNoSelectedFiles,
                                      lblConfirm,
                                      lblStartReplace,
                                      lblCorrectionFinished,
                                      tsFiles,
                                      Panel1,
                                      btnRefresh,
                                      btnFolder,
                                      lvFiles,
                                      Panel3,
                                      lblSelectAll,
                                      lblUnselectAll,
                                      lblInvert,
                                      lblFilesCount,
                                      tsClipboard};
  // children() keeps the order of creation, so the order of the calls in CreateActions decides the
  // order here. ActionList1 should therefore have no children other than actions.
  for (QObject* action : ActionList1->children()) components.push_back(action);
  for (const QMenu* menu : {pupReplaceList, pupFiles, pupReplaceStrings}) {
    for (QAction* entry : menu->actions()) {
      // Separators are QAction objects in the menu's list as well, but they carry no name or
      // caption.
      if (!entry->isSeparator()) components.push_back(entry);
    }
  }
  return components;
}

// The main window comes first, then its dialogs. The pointers are valid only after the constructor
// has made the dialogs, and the caller does not own them.
std::vector<LanguageWindow*> TfrmMainForm::Windows() {
  return {this, frmAbout, frmEditReplaceString, frmConditions};
}

// Creates all actions as children of ActionList1. Buttons and menu entries take their captions
// from here and follow later changes, so a caption changed on the action shows up in each of them.
// ASaveStrings, AMoveUp and AMoveDown have their own names as captions, as no control built here
// displays them.
void TfrmMainForm::CreateActions() {
  ActionList1 = Named(new QObject(this), "ActionList1");
  const auto action = [this](const char* name, const QString& caption, const char* category) {
    auto* created = Named(new QAction(caption, ActionList1), name);
    // QAction has no category field, so the group is kept as a dynamic property, to be read back
    // with property("category").
    created->setProperty("category", QString::fromLatin1(category));
    addAction(created);  // so that its shortcut works anywhere in the window
    return created;
  };
  ASaveStrings = action("ASaveStrings", QStringLiteral("ASaveStrings"), "");
  // The action sits in no menu and on no button here, so within this window's controls the
  // shortcut is its way in.
  ASaveStrings->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
  AMoveUp = action("AMoveUp", QStringLiteral("AMoveUp"), "Replace");
  AMoveDown = action("AMoveDown", QStringLiteral("AMoveDown"), "Replace");
  AAdd = action("AAdd", QStringLiteral("Добавить"), "Replace");
  AEdit = action("AEdit", QStringLiteral("Редактировать"), "Replace");
  ADelete = action("ADelete", QStringLiteral("Удалить"), "Replace");
  ASelectAll = action("ASelectAll", QStringLiteral("Отметить все"), "Replace");
  AUnselectAll = action("AUnselectAll", QStringLiteral("Снять все отметки"), "Replace");
  AInvert = action("AInvert", QStringLiteral("Инвертировать"), "Replace");
  ASave = action("ASave", QStringLiteral("Сохранить..."), "Replace");
  ALoad = action("ALoad", QStringLiteral("Загрузить..."), "Replace");
  ACheckSelectedFiles = action("ACheckSelectedFiles", QStringLiteral("Отметить"), "Files");
  AUnCheckSelectedFiles = action("AUnCheckSelectedFiles", QStringLiteral("Снять отметки"), "Files");
  ASelectAllFiles = action("ASelectAllFiles", QStringLiteral("Отметить все"), "Files");
  AUnSelectAllFiles = action("AUnSelectAllFiles", QStringLiteral("Снять все отметки"), "Files");
  AInvertAllFiles = action("AInvertAllFiles", QStringLiteral("Инвертировать"), "Files");
  ACheckSelected = action("ACheckSelected", QStringLiteral("Отметить"), "Replace");
  AUncheckSelected = action("AUncheckSelected", QStringLiteral("Снять отметки"), "Replace");
  AReplace = action("AReplace", QStringLiteral("Заменить"), "");
  ACopy = action("ACopy", QStringLiteral("Копировать"), "Replace");
  ACondReplace = action("ACondReplace", QStringLiteral("Заменить при условии ..."), "");
}

QWidget* TfrmMainForm::CreateTopPanel() {
  pnlTop = Named(new CaptionPanel(this), "pnlTop");
  pnlTop->setFixedHeight(65);
  PaintWhite(pnlTop);

  Label1 = Named(new QLabel(QStringLiteral("Утилита для пакетного исправления файлов и буфера "
                                           "обмена"),
                            pnlTop),
                 "Label1");
  QFont title(QStringLiteral("Tahoma"), 8);
  title.setBold(true);
  Label1->setFont(title);
  // The three lines of the hint are one label with line breaks, so they form a single caption for
  // translation.
  Label4 = Named(new QLabel(QStringLiteral("Заменяет указаный фрагмент текста во всех отмеченных "
                                           "файлах или буфере обмена\n"
                                           "Заполните список замен\n"
                                           "Чтобы начать замену переключитесь на вкладку "
                                           "\"Файлы\" или \"Буфер обмена\""),
                            pnlTop),
                 "Label4");
  Image1 = Named(new LinkLabel(QString(), pnlTop), "Image1");
  Image1->setIcon(QIcon(DrawLogo()));
  Image1->setIconSize(QSize(180, 40));
  Image1->setToolTip(QString::fromLatin1(kProductSite));
  // The logo is a picture without text, so a screen reader would have nothing to say; the tool tip
  // text serves as its name.
  Image1->setAccessibleName(Image1->toolTip());
  lblAbout = Named(new LinkLabel(QStringLiteral("О программе"), pnlTop), "lblAbout");
  lblHelp = Named(new LinkLabel(QStringLiteral("Справка"), pnlTop), "lblHelp");

  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  texts->addWidget(Label1);
  auto* hint = new QHBoxLayout;
  hint->addSpacing(16);
  hint->addWidget(Label4);
  texts->addLayout(hint);
  texts->addStretch();

  auto* links = new QHBoxLayout;
  links->setSpacing(0);
  links->addStretch();
  // FormCreate hides lblHelp, but the 12 pixel gap after it is a separate layout item and stays.
  // It does not show, because the stretch in front keeps lblAbout at the right edge either way.
  AddLinks(links, {lblHelp, lblAbout});
  auto* logo = new QVBoxLayout;
  logo->setSpacing(3);
  logo->addWidget(Image1, 0, Qt::AlignRight);
  logo->addLayout(links);
  logo->addStretch();

  auto* layout = Row(pnlTop, QMargins(16, 3, 7, 0));
  layout->addLayout(texts);
  layout->addStretch();
  layout->addLayout(logo);
  return pnlTop;
}

QWidget* TfrmMainForm::CreateBottomPanel() {
  pnlBottom = Named(new CaptionPanel(this), "pnlBottom");
  pnlBottom->setFixedHeight(41);
  ProgressBar = Named(new QProgressBar(pnlBottom), "ProgressBar");
  ProgressBar->setFixedSize(235, 13);
  ProgressBar->setTextVisible(false);
  // A range of 0 to 1 shows an empty bar while idle. With both ends at 0, Qt would show the moving
  // "busy" display instead.
  ProgressBar->setRange(0, 1);
  cbCaseSensitive =
      Named(new QCheckBox(QStringLiteral("Учитывать регистр"), pnlBottom), "cbCaseSensitive");
  // The action's caption is copied just once here; ConnectHandlers keeps the button in step with
  // later changes.
  btnCondConvert = Named(new QPushButton(ACondReplace->text(), pnlBottom), "btnCondConvert");
  btnConvert = Named(new QPushButton(AReplace->text(), pnlBottom), "btnConvert");
  btnClose = Named(new QPushButton(QStringLiteral("Закрыть"), pnlBottom), "btnClose");

  auto* layout = Row(pnlBottom, QMargins(6, 0, 7, 0));
  layout->addWidget(ProgressBar, 0, Qt::AlignVCenter);
  layout->addSpacing(15);
  layout->addStretch();
  layout->addWidget(cbCaseSensitive);
  layout->addSpacing(12);
  // The 5 pixels come before each button, so the check box is 12 + 5 = 17 pixels from the first
  // button and the buttons are 5 apart.
  for (QPushButton* button : {btnCondConvert, btnConvert, btnClose}) {
    layout->addSpacing(5);
    layout->addWidget(button);
  }
  return pnlBottom;
}

QWidget* TfrmMainForm::CreatePageControl() {
  PageControl = Named(new QTabWidget(this), "PageControl");
  const auto addPage = [this](QWidget* page, const QString& caption) {
    page->setAccessibleName(caption);
    // Pages are created as children of the main window; addTab moves them into the tab widget,
    // which places and shows them from then on. The order of the addPage calls is the order of the
    // tabs.
    PageControl->addTab(page, caption);
  };
  addPage(CreateReplacePage(), QStringLiteral("Список замен"));
  addPage(CreateFilesPage(), QStringLiteral("Файлы"));
  addPage(CreateClipboardPage(), QStringLiteral("Буфер обмена"));
  return PageControl;
}

QWidget* TfrmMainForm::CreateReplacePage() {
  tsReplace = Named(new QWidget(this), "tsReplace");
  Label5 = Named(new QLabel(QStringLiteral("Список замен:"), tsReplace), "Label5");
  lblReplaceList = Named(new LinkLabel(QStringLiteral("Список"), tsReplace), "lblReplaceList");
  lblAdd = Named(new LinkLabel(QStringLiteral("Добавить"), tsReplace), "lblAdd");
  Label3 = Named(new LinkLabel(QStringLiteral("Копировать"), tsReplace), "Label3");
  lblEdit = Named(new LinkLabel(QStringLiteral("Редактировать"), tsReplace), "lblEdit");
  lblDelete = Named(new LinkLabel(QStringLiteral("Удалить"), tsReplace), "lblDelete");
  lvReplaceStrings = ReportView("lvReplaceStrings", replaceModel_, tsReplace);
  // Column widths can be set only after ReportView has attached the model, because the header gets
  // its sections from it.
  lvReplaceStrings->header()->resizeSection(0, 250);
  lvReplaceStrings->header()->resizeSection(1, 250);
  Label5->setBuddy(lvReplaceStrings);
  lvReplaceStrings->setAccessibleName(Label5->text());  // lists do not take their buddy's text
  lblReplSelectAll =
      Named(new LinkLabel(QStringLiteral("Отметить все"), tsReplace), "lblReplSelectAll");
  lblReplUnselectAll =
      Named(new LinkLabel(QStringLiteral("Снять отметки"), tsReplace), "lblReplUnselectAll");
  lblReplInvert = Named(new LinkLabel(QStringLiteral("Инвертировать"), tsReplace), "lblReplInvert");
  // A plain label, not a link, but it goes through AddLinks with the two move links and so gets
  // the same 12 pixel gap after it.
  Label12 = Named(new QLabel(QStringLiteral("Переместить:"), tsReplace), "Label12");
  lblMoveUp = Named(new LinkLabel(QStringLiteral("Вверх"), tsReplace), "lblMoveUp");
  lblMoveDown = Named(new LinkLabel(QStringLiteral("Вниз"), tsReplace), "lblMoveDown");
  lblReplaceCount = Named(new QLabel(tsReplace), "lblReplaceCount");
  lblReplaceCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  auto* top = new QHBoxLayout;
  top->setSpacing(0);
  top->addWidget(Label5);
  top->addStretch();
  AddLinks(top, {lblReplaceList, lblAdd, Label3, lblEdit, lblDelete});
  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(0);
  AddLinks(bottom, {lblReplSelectAll, lblReplUnselectAll, lblReplInvert});
  // AddLinks puts no gap before its first item, so the distance between lblReplInvert and Label12
  // is exactly kWideLinkGap.
  bottom->addSpacing(kWideLinkGap);
  AddLinks(bottom, {Label12, lblMoveUp, lblMoveDown});
  bottom->addStretch();
  bottom->addWidget(lblReplaceCount);

  auto* layout = new QVBoxLayout(tsReplace);
  layout->setContentsMargins(8, 6, 8, 6);
  layout->setSpacing(4);
  layout->addLayout(top);
  // The stretch of 1 gives all spare height to the list; the link rows keep their natural height.
  layout->addWidget(lvReplaceStrings, 1);
  layout->addLayout(bottom);
  // The panel is hidden, and a layout reserves no room for a hidden widget, so it leaves no empty
  // strip below the links.
  layout->addWidget(CreateMessageLabels(tsReplace));
  return tsReplace;
}

// The texts of the message boxes live in hidden labels, so that a language file can translate
// them like any caption.
QWidget* TfrmMainForm::CreateMessageLabels(QWidget* page) {
  pnlStrings = Named(new CaptionPanel(page), "pnlStrings");
  // Hiding the panel hides all labels in it, so none of them needs a hide() of its own. Their
  // text() can still be read and set.
  pnlStrings->hide();
  lblDeleteSelectedItems = MessageLabel("lblDeleteSelectedItems",
                                        "Would you like to delete selected items?", pnlStrings);
  lblWarning = MessageLabel("lblWarning", "Warning", pnlStrings);
  lblFolderNotFound = MessageLabel("lblFolderNotFound", "Folder not found", pnlStrings);
  lblWrongFileMask = MessageLabel("lblWrongFileMask", "Wrong file mask", pnlStrings);
  lblNoSelectedFiles =
      MessageLabel("lblNoSelectedFiles", "There are no selected files", pnlStrings);
  lblConfirm = MessageLabel("lblConfirm", "Confirm", pnlStrings);
  lblStartReplace = MessageLabel(
      "lblStartReplace", "Whould you like to start replacing in the selected files?", pnlStrings);
  lblCorrectionFinished =
      MessageLabel("lblCorrectionFinished", "Correction is finished", pnlStrings);
  return pnlStrings;
}

QWidget* TfrmMainForm::CreateFilesPage() {
  tsFiles = Named(new QWidget(this), "tsFiles");
  Panel1 = Named(new CaptionPanel(tsFiles), "Panel1");
  Panel1->setFixedHeight(38);
  Panel1->SetCaption(QStringLiteral("Папка:"));
  edtFolder = Named(new QLineEdit(Panel1), "edtFolder");
  Panel1->CaptionLabel()->setBuddy(edtFolder);
  // The browse button sits inside the right end of the folder box.
  btnFolder = Named(new QToolButton(edtFolder), "btnFolder");
  btnFolder->setText(QStringLiteral("..."));
  btnFolder->setAccessibleName(QStringLiteral("Укажите папку с файлами"));
  // A child widget inherits its parent's cursor, which over a line edit is the text beam; the
  // button sets the arrow back.
  btnFolder->setCursor(Qt::ArrowCursor);
  // At least 18 pixels wide, more if the font makes the dots wider: a hint of 24 gives a button of
  // 24x18.
  btnFolder->setFixedSize(std::max(18, btnFolder->sizeHint().width()), 18);
  // The layout is installed on the line edit itself and holds the button at the right end, 2
  // pixels from the edge, whatever the width of the box.
  auto* inside = Row(edtFolder, QMargins(0, 0, 2, 0));
  inside->addStretch();
  inside->addWidget(btnFolder, 0, Qt::AlignVCenter);
  // Keeps the typed path clear of the button: its width plus the 2 pixel margin from above, so 20
  // for a button of 18. It has to follow setFixedSize, which gives width() its final value.
  edtFolder->setTextMargins(0, 0, btnFolder->width() + 2, 0);
  cmbMask = Named(new QComboBox(Panel1), "cmbMask");
  cmbMask->setEditable(true);
  cmbMask->setInsertPolicy(QComboBox::NoInsert);  // the program decides which masks to keep
  cmbMask->addItems({QStringLiteral("*.*"), QStringLiteral("*.txt"), QStringLiteral("*.htm;*.html"),
                     QStringLiteral("*.xml"), QStringLiteral("*.php")});
  cmbMask->setFixedWidth(143);
  cmbMask->setAccessibleName(QStringLiteral("Маска файлов"));
  btnRefresh = Named(new QPushButton(QStringLiteral("Обновить"), Panel1), "btnRefresh");

  auto* folderRow = Row(Panel1, QMargins(8, 7, 8, 0));
  folderRow->addWidget(Panel1->CaptionLabel());
  folderRow->addSpacing(6);
  // Only the folder box stretches; the mask box has a fixed width, so a wider window gives the
  // room to the path.
  folderRow->addWidget(edtFolder, 1);
  folderRow->addSpacing(3);
  folderRow->addWidget(cmbMask);
  folderRow->addSpacing(3);
  folderRow->addWidget(btnRefresh);

  lvFiles = ReportView("lvFiles", fileModel_, tsFiles);
  lvFiles->header()->setStretchLastSection(false);  // the column keeps its width
  lvFiles->header()->resizeSection(0, 600);
  lvFiles->setAccessibleName(QStringLiteral("Файлы"));
  // With this policy the view emits customContextMenuRequested instead of handling the request
  // itself. ConnectHandlers opens pupFiles on that signal, and without the policy it would not be
  // emitted.
  lvFiles->setContextMenuPolicy(Qt::CustomContextMenu);

  Panel3 = Named(new CaptionPanel(tsFiles), "Panel3");
  Panel3->setFixedHeight(23);
  lblSelectAll = Named(new LinkLabel(QStringLiteral("Отметить все"), Panel3), "lblSelectAll");
  lblUnselectAll = Named(new LinkLabel(QStringLiteral("Снять отметки"), Panel3), "lblUnselectAll");
  lblInvert = Named(new LinkLabel(QStringLiteral("Инвертировать"), Panel3), "lblInvert");
  lblFilesCount = Named(new QLabel(Panel3), "lblFilesCount");
  lblFilesCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* linkRow = Row(Panel3, QMargins(8, 0, 8, 0));
  AddLinks(linkRow, {lblSelectAll, lblUnselectAll, lblInvert});
  linkRow->addStretch();
  linkRow->addWidget(lblFilesCount);

  auto* layout = new QVBoxLayout(tsFiles);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Panel1);
  layout->addWidget(lvFiles, 1);
  layout->addWidget(Panel3);
  return tsFiles;
}

QWidget* TfrmMainForm::CreateClipboardPage() {
  tsClipboard = Named(new QWidget(this), "tsClipboard");
  memClipboard = Named(new QPlainTextEdit(tsClipboard), "memClipboard");
  memClipboard->setFont(QFont(QStringLiteral("Courier New"), 10));
  // Long lines run past the right edge instead of being wrapped, so each line break on screen is a
  // real one in the text.
  memClipboard->setLineWrapMode(QPlainTextEdit::NoWrap);
  memClipboard->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memClipboard->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memClipboard->setAccessibleName(QStringLiteral("Буфер обмена"));
  auto* layout = new QVBoxLayout(tsClipboard);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(memClipboard);
  return tsClipboard;
}

// The entries are separate objects that mirror the actions, so each has an object name of its own,
// such as "N3". These names, like the actions' names, identify the components and should not be
// changed along with a caption.
void TfrmMainForm::CreateFilesMenu() {
  pupFiles = Named(new QMenu(this), "pupFiles");
  AddMenuEntry(pupFiles, ACheckSelectedFiles, "N3");
  AddMenuEntry(pupFiles, AUnCheckSelectedFiles, "N4");
  pupFiles->addSeparator();
  AddMenuEntry(pupFiles, AReplace, "N11");
  AddMenuEntry(pupFiles, ACondReplace, "N12");
  pupFiles->addSeparator();
  AddMenuEntry(pupFiles, ASelectAllFiles, "ASelectAll1");
  AddMenuEntry(pupFiles, AUnSelectAllFiles, "AUnselectAll1");
  AddMenuEntry(pupFiles, AInvertAllFiles, "AInvert1");
}

void TfrmMainForm::CreateReplaceListMenus() {
  pupReplaceList = Named(new QMenu(this), "pupReplaceList");
  AddMenuEntry(pupReplaceList, ALoad, "N1");
  AddMenuEntry(pupReplaceList, ASave, "N2");

  pupReplaceStrings = Named(new QMenu(this), "pupReplaceStrings");
  AddMenuEntry(pupReplaceStrings, ACheckSelected, "N6");
  AddMenuEntry(pupReplaceStrings, AUncheckSelected, "N7");
  pupReplaceStrings->addSeparator();
  AddMenuEntry(pupReplaceStrings, AAdd, "AAdd1");
  AddMenuEntry(pupReplaceStrings, AEdit, "AEdit1");
  AddMenuEntry(pupReplaceStrings, ADelete, "ADelete1");
  pupReplaceStrings->addSeparator();
  AddMenuEntry(pupReplaceStrings, ASelectAll, "ASelectAll2");
  AddMenuEntry(pupReplaceStrings, AUnselectAll, "AUnselectAll2");
  AddMenuEntry(pupReplaceStrings, AInvert, "AInvert2");
  // Needed for the view to emit the signal that ConnectHandlers uses to open pupReplaceStrings.
  lvReplaceStrings->setContextMenuPolicy(Qt::CustomContextMenu);
}

// Adds an entry of its own that follows `action`, rather than the action itself, so that the entry
// can have a separate name. Text, enabled state and visibility flow from the action to the entry,
// and a click flows back to the action. Nothing else is mirrored, for instance a shortcut or a
// check mark. The menu owns the entry.
QAction* TfrmMainForm::AddMenuEntry(QMenu* menu, QAction* action, const char* name) {
  auto* entry = Named(new QAction(action->text(), menu), name);
  const auto follow = [entry, action] {
    entry->setText(action->text());
    entry->setEnabled(action->isEnabled());
    entry->setVisible(action->isVisible());
  };
  // The changed signal reports only later changes, so the first copy has to be made by hand.
  follow();
  // The entry is the context object: when it is deleted, Qt drops the connection, and the lambda
  // cannot touch a dead entry. A text set directly on the entry lasts only until the action's next
  // change.
  connect(action, &QAction::changed, entry, follow);
  // Triggering the action, rather than calling a handler, means the entry needs to know no
  // handler, and a disabled action does nothing.
  connect(entry, &QAction::triggered, action, [action] { action->trigger(); });
  menu->addAction(entry);
  return entry;
}

// Prepares the save and open dialogs once, without showing them. They share the filter and the
// default suffix, so a list saved as "rules" becomes "rules.lst" and is then matched by the filter
// when opening.
void TfrmMainForm::CreateListFileDialogs() {
  const auto dialog = [this](const char* name, QFileDialog::AcceptMode mode) {
    auto* created = Named(new QFileDialog(this), name);
    created->setAcceptMode(mode);
    created->setNameFilter(QStringLiteral("Списки замен (*.lst)"));
    created->setDefaultSuffix(QStringLiteral("lst"));  // added to a name typed without one
    created->setSizeGripEnabled(true);
    return created;
  };
  sdReplaceList = dialog("sdReplaceList", QFileDialog::AcceptSave);  // asks before overwriting
  odReplaceList = dialog("odReplaceList", QFileDialog::AcceptOpen);
  odReplaceList->setFileMode(QFileDialog::AnyFile);  // a name that names no file loads nothing
}

// Makes the connections of the window. It has to run exactly once, after all controls, actions and
// menus exist: a second run would connect every handler twice, so that one click would, for
// example, add or move a rule twice.
void TfrmMainForm::ConnectHandlers() {
  const auto onTrigger = [this](QAction* action, void (TfrmMainForm::*handler)()) {
    // The lambda drops the signal's `checked` argument, which the handlers do not take, and makes
    // each call through Guarded. A handler connected with onTrigger or onClick therefore always
    // runs inside it; those connected directly below, such as tmrUpdateTimer, do not.
    connect(action, &QAction::triggered, this,
            [this, handler] { Guarded([&] { (this->*handler)(); }); });
  };
  const auto onClick = [this](QAbstractButton* button, void (TfrmMainForm::*handler)()) {
    connect(button, &QAbstractButton::clicked, this,
            [this, handler] { Guarded([&] { (this->*handler)(); }); });
  };

  // The run buttons show their actions' captions; "Заменить" also follows its action's enabled
  // state, while "Заменить при условии ..." gets its state from UpdateActionStates.
  onClick(btnConvert, &TfrmMainForm::AReplaceExecute);
  // The button calls the handler directly and does not pass through ACondReplace, so only the
  // button's own enabled state holds back a click.
  onClick(btnCondConvert, &TfrmMainForm::ACondReplaceExecute);
  // Follows the state only when it changes. It is connected before FormCreate, so changes made by
  // its first UpdateActionStates call reach the button too.
  connect(AReplace, &QAction::enabledChanged, btnConvert, &QWidget::setEnabled);
  connect(AReplace, &QAction::changed, btnConvert,
          [this] { btnConvert->setText(AReplace->text()); });
  connect(ACondReplace, &QAction::changed, btnCondConvert,
          [this] { btnCondConvert->setText(ACondReplace->text()); });
  onTrigger(AReplace, &TfrmMainForm::AReplaceExecute);
  onTrigger(ACondReplace, &TfrmMainForm::ACondReplaceExecute);
  onClick(btnClose, &TfrmMainForm::btnCloseClick);
  // The box and the field have opposite senses: checked means IgnoreCase is false. The toggled
  // signal is also emitted when code changes the mark, so the field follows that as well, but not
  // when the mark is set to the value it already has.
  connect(cbCaseSensitive, &QCheckBox::toggled, this,
          [this](bool checked) { list_.IgnoreCase = !checked; });

  onClick(lblAbout, &TfrmMainForm::lblAboutClick);
  onClick(Image1, &TfrmMainForm::Image1Click);
  onClick(lblHelp, &TfrmMainForm::lblHelpClick);
  onTrigger(ASaveStrings, &TfrmMainForm::ASaveStringsExecute);
  connect(PageControl, &QTabWidget::currentChanged, this, &TfrmMainForm::PageControlChange);
  connect(lvReplaceStrings->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TfrmMainForm::UpdateActionStates);

  // The replace list page: the links call the handlers, the menus, keys and double clicks go
  // through the actions (which do nothing while disabled).
  const std::pair<QAction*, void (TfrmMainForm::*)()> ruleCommands[] = {
      {AAdd, &TfrmMainForm::AAddExecute},
      {AEdit, &TfrmMainForm::AEditExecute},
      {ACopy, &TfrmMainForm::ACopyExecute},
      {ADelete, &TfrmMainForm::ADeleteExecute},
      {ASelectAll, &TfrmMainForm::ASelectAllExecute},
      {AUnselectAll, &TfrmMainForm::AUnselectAllExecute},
      {AInvert, &TfrmMainForm::AInvertExecute},
      {ACheckSelected, &TfrmMainForm::ACheckSelectedExecute},
      {AUncheckSelected, &TfrmMainForm::AUncheckSelectedExecute},
      {AMoveUp, &TfrmMainForm::AMoveUpExecute},
      {AMoveDown, &TfrmMainForm::AMoveDownExecute},
      {ASave, &TfrmMainForm::ASaveExecute},
      {ALoad, &TfrmMainForm::ALoadExecute},
  };
  // Each row of the table becomes one connection. A new command of this page needs its row here,
  // and a link of its own below if it is to have one.
  for (const auto& [action, handler] : ruleCommands) onTrigger(action, handler);
  // These links bypass the actions, so disabling an action does not by itself stop its link. The
  // handlers must therefore cope with being called when, say, no rule is selected.
  onClick(lblAdd, &TfrmMainForm::AAddExecute);
  onClick(Label3, &TfrmMainForm::ACopyExecute);
  onClick(lblEdit, &TfrmMainForm::AEditExecute);
  onClick(lblDelete, &TfrmMainForm::ADeleteExecute);
  onClick(lblReplSelectAll, &TfrmMainForm::ASelectAllExecute);
  onClick(lblReplUnselectAll, &TfrmMainForm::AUnselectAllExecute);
  onClick(lblReplInvert, &TfrmMainForm::AInvertExecute);
  onClick(lblMoveUp, &TfrmMainForm::AMoveUpExecute);
  onClick(lblMoveDown, &TfrmMainForm::AMoveDownExecute);
  onClick(lblReplaceList, &TfrmMainForm::lblReplaceListClick);
  // For a scroll area the signal gives the point in viewport coordinates. Mapping it through the
  // view itself would shift the menu by the height of the header.
  connect(lvReplaceStrings, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    pupReplaceStrings->popup(lvReplaceStrings->viewport()->mapToGlobal(at));
  });
  lvReplaceStrings->installEventFilter(this);  // Enter, Insert and Delete
  // Mouse events go to the viewport and key events to the view, so the filter is needed on both.
  lvReplaceStrings->viewport()->installEventFilter(this);

  // The files page.
  onClick(btnFolder, &TfrmMainForm::btnFolderClick);
  onClick(btnRefresh, &TfrmMainForm::btnRefreshClick);
  // Enter in the folder box, Enter in the mask box and picking a mask all act as a click on
  // btnRefresh, so there is one path for refreshing, and it does nothing while the button is
  // disabled.
  connect(edtFolder, &QLineEdit::returnPressed, btnRefresh, &QPushButton::click);
  connect(cmbMask->lineEdit(), &QLineEdit::returnPressed, btnRefresh, &QPushButton::click);
  // The activated signal comes from the user's choice only. Setting the mask from code, as
  // FormCreate does, starts no refresh.
  connect(cmbMask, &QComboBox::activated, btnRefresh, &QPushButton::click);
  connect(lvFiles->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TfrmMainForm::UpdateActionStates);
  connect(lvFiles, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { pupFiles->popup(lvFiles->viewport()->mapToGlobal(at)); });
  lvFiles->viewport()->installEventFilter(this);  // double clicks, also on empty space
  onTrigger(ACheckSelectedFiles, &TfrmMainForm::ACheckSelectedFilesExecute);
  onTrigger(AUnCheckSelectedFiles, &TfrmMainForm::AUnCheckSelectedFilesExecute);
  onTrigger(ASelectAllFiles, &TfrmMainForm::ASelectAllFilesExecute);
  onTrigger(AUnSelectAllFiles, &TfrmMainForm::AUnSelectAllFilesExecute);
  onTrigger(AInvertAllFiles, &TfrmMainForm::AInvertAllFilesExecute);
  // As on the replace list page, the links call the handlers directly while the context menu goes
  // through the actions.
  onClick(lblSelectAll, &TfrmMainForm::ASelectAllFilesExecute);
  onClick(lblUnselectAll, &TfrmMainForm::AUnSelectAllFilesExecute);
  onClick(lblInvert, &TfrmMainForm::AInvertAllFilesExecute);

  // The window as a whole: F5 seen before the focused control, activation, the counters.
  keyPreview_ = new KeyPreview(*this);
  // The signal concerns the whole application: moving between its own windows does not emit it,
  // while coming back from another program does. The other states, such as inactive or hidden, are
  // ignored.
  connect(qApp, &QGuiApplication::applicationStateChanged, ApplicationEvents1,
          [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) ApplicationEvents1Activate();
          });
  connect(tmrUpdate, &QTimer::timeout, this, &TfrmMainForm::tmrUpdateTimer);
}

// Sets the start state once the connections are in place, so the changes made here run through the
// same handlers as the user's.
void TfrmMainForm::FormCreate() {
  edtFolder->clear();
  cmbMask->setEditText(QStringLiteral("*.*"));
  memClipboard->clear();
  // Must come before the click below, since what a refresh does depends on the page shown.
  PageControl->setCurrentWidget(tsReplace);
  btnRefresh->click();  // on the replace list page this only sets the states
  // Taken before any further mask can be added, so it counts just the list from CreateFilesPage,
  // which has 5 entries. It marks where the built-in masks end, so entries appended later have an
  // index of 5 or more.
  BuiltInMaskCount = cmbMask->count();
  lblHelp->hide();
  UpdateActionStates();
}

}  // namespace textmason
