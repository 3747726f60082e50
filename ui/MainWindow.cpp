// The main window: its panels and pages, how they are connected, start and close, and the
// correction run.

#include "ui/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "engine/ApplyRules.h"
#include "engine/Conditions.h"
#include "engine/CorrectFiles.h"
#include "engine/FileEncoding.h"
#include "engine/TextMatching.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/UndoStore.h"
#include "platform/Workers.h"
#include "storage/ReplaceListFile.h"
#include "storage/SettingsFile.h"
#include "ui/AboutDialog.h"
#include "ui/Accessible.h"
#include "ui/ActionControls.h"
#include "ui/CaptionPanel.h"
#include "ui/ClipboardPage.h"
#include "ui/ConditionsDialog.h"
#include "ui/FilesPage.h"
#include "ui/Guarded.h"
#include "ui/LinkLabel.h"
#include "ui/Logo.h"
#include "ui/MessageLabels.h"
#include "ui/Named.h"
#include "ui/OnScreen.h"
#include "ui/PageLayout.h"
#include "ui/PreviewDialog.h"
#include "ui/Product.h"
#include "ui/Prompts.h"
#include "ui/QtText.h"
#include "ui/QtTranslation.h"
#include "ui/ReplaceListPage.h"
#include "ui/RuleEditorDialog.h"

namespace textmason {
namespace {

// The program's files in its folder.
constexpr const char* kDefaultList = "Default.lst";
constexpr const char* kLanguageFile = "Strings.xml";
constexpr const char* kSettingsFile = "Settings.xml";

// The order of the action list, which the language file's template follows. It mixes the pages'
// actions as the window was first designed; each page makes its own, then the list is ordered.
constexpr const char* kActionListOrder[] = {"ASaveStrings",
                                            "AMoveUp",
                                            "AMoveDown",
                                            "AAdd",
                                            "AEdit",
                                            "ADelete",
                                            "ASelectAll",
                                            "AUnselectAll",
                                            "AInvert",
                                            "ASave",
                                            "ALoad",
                                            "ACheckSelectedFiles",
                                            "AUnCheckSelectedFiles",
                                            "ASelectAllFiles",
                                            "AUnSelectAllFiles",
                                            "AInvertAllFiles",
                                            "ACheckSelected",
                                            "AUncheckSelected",
                                            "AReplace",
                                            "ACopy",
                                            "ACondReplace"};

// Stored numbers are taken within what a screen can show, so that no value of a damaged or
// hand-made file can ask for a window or a column of absurd size.
constexpr int kLargestCoordinate = 32767;

int ReadCoordinate(const SettingsFile& settings, const char* name, int defaultValue) {
  return std::clamp(ReadSettingInteger(settings.Text(name), defaultValue), -kLargestCoordinate,
                    kLargestCoordinate);
}

int ReadWidth(const SettingsFile& settings, const char* name, int defaultValue) {
  return std::clamp(ReadSettingInteger(settings.Text(name), defaultValue), 0, kLargestCoordinate);
}

QString TextOf(const SettingsFile& settings, const char* name) {
  return QString::fromStdString(settings.Text(name));
}

// A report's list of files: the first few, one a line, and how many more there are.
QString FileLines(const std::vector<QString>& lines) {
  constexpr size_t kShown = 15;
  QString text;
  for (size_t i = 0; i < lines.size() && i < kShown; ++i) text += QStringLiteral("\n") + lines[i];
  if (lines.size() > kShown)
    text += QStringLiteral("\n... (+%1)").arg(static_cast<qint64>(lines.size() - kShown));
  return text;
}

// Advances the progress bar by one for each file. The run takes no input while it works, but the
// bar is painted at once whenever its picture changes. Setting its value costs a look at the
// style every time, as much as correcting a small file: only steps the bar can show are set.
class ProgressObserver final : public CorrectionObserver {
 public:
  explicit ProgressObserver(QProgressBar& bar) : bar_(bar) {}
  void FileDone(const std::string&, bool) override {
    ++done_;
    const qint64 width = std::max(bar_.width(), 1);
    const qint64 maximum = bar_.maximum();
    if (done_ == maximum || done_ * width / maximum != (done_ - 1) * width / maximum)
      bar_.setValue(static_cast<int>(done_));
  }

 private:
  QProgressBar& bar_;
  qint64 done_ = 0;
};

}  // namespace

// Sees every key pressed for a control of the window before the control does, once (a key that a
// control passes on to its parent comes by again, for the parent), and lets it go on.
class MainWindow::KeyPreview : public QObject {
 public:
  explicit KeyPreview(MainWindow& window) : QObject(&window), window_(window) {
    qApp->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* target = static_cast<QWidget*>(watched);
    const QWidget* focus = QApplication::focusWidget();
    const bool firstDelivery = target == focus || (focus == nullptr && target == &window_);
    if (firstDelivery && target->window() == &window_)
      window_.FormKeyDown(static_cast<QKeyEvent*>(event)->key());
    return false;
  }

 private:
  MainWindow& window_;
};

MainWindow::MainWindow(Prompts& prompts, std::string programFolder, QWidget* parent)
    : QWidget(parent), prompts_(prompts), programFolder_(std::move(programFolder)) {
  InstallAccessibleInterfaces();
  KeepWindowsOnScreen();
  setObjectName(QStringLiteral("frmMainForm"));
  setWindowTitle(QStringLiteral("Textmason"));
  setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
  setGeometry(359, 103, 700, 600);

  CreateActions();
  pnlStrings = new MessageLabels(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(CreateTopPanel());
  layout->addWidget(CreatePageControl(), 1);
  layout->addWidget(CreateBottomPanel());
  // The bottom panel comes before the pages in the tab order.
  setTabOrder(btnConvert, btnCondConvert);
  setTabOrder(btnCondConvert, btnClose);
  setTabOrder(btnClose, cbCaseSensitive);
  setTabOrder(cbCaseSensitive, PageControl);
  OrderActionList();
  ArrangeLinkLabels();

  ApplicationEvents1 = Named(new QObject(this), "ApplicationEvents1");
  tmrUpdate = Named(new QTimer(this), "tmrUpdate");
  tmrUpdate->setInterval(250);
  ConnectHandlers();
  frmAbout = new AboutDialog(prompts_, programFolder_, this);
  frmConditions = new ConditionsDialog(list_.Conditions, this);
  frmPreview = new PreviewDialog(list_, this);
  FormCreate();
  tmrUpdate->start();  // ticks once the event loop runs
}

MainWindow::~MainWindow() {
  // The controls outlive this part of the window (QWidget deletes them later), and some of them
  // signal while they go: no signal may reach a handler, or the conditions dialog's fields, then.
  for (QObject* child : findChildren<QObject*>()) child->blockSignals(true);
}

// --- Construction ------------------------------------------------------------------------------

void MainWindow::CreateActions() {
  ActionList1 = Named(new QObject(this), "ActionList1");
  const auto action = [this](const char* name, const QString& caption) {
    return NewAction(ActionList1, name, caption, QString());
  };
  ASaveStrings = action("ASaveStrings", QStringLiteral("ASaveStrings"));
  ASaveStrings->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
  AReplace = action("AReplace", QStringLiteral("Заменить"));
  ACondReplace = action("ACondReplace", QStringLiteral("Заменить при условии ..."));
  // Commands added later stand apart from the first design's action list, whose order the
  // language file's template keeps.
  APreview = NewAction(this, "APreview", QStringLiteral("Просмотр ..."), QString());
  addAction(APreview);
  AUndo = NewAction(this, "AUndo", QStringLiteral("Отменить замену"), QString());
  AUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  AUndo->setStatusTip(QStringLiteral("Вернуть файлам содержимое, которое было у них до последней "
                                     "замены (Ctrl+Z)"));
  addAction(AUndo);
  // A run over a great many files may do without: then it keeps nothing of the old contents.
  AKeepUndo = NewAction(this, "AKeepUndo", QStringLiteral("Запоминать замену для отмены"),
                        QString());
  AKeepUndo->setStatusTip(QStringLiteral("Хранить прежнее содержимое файлов до следующей замены, "
                                         "чтобы замену можно было отменить"));
  AKeepUndo->setCheckable(true);
  AKeepUndo->setChecked(true);
}

void MainWindow::OrderActionList() {
  for (const char* name : kActionListOrder) {
    auto* action =
        ActionList1->findChild<QAction*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    action->setParent(nullptr);
    action->setParent(ActionList1);  // to the end of the list
    addAction(action);               // so that its shortcut works anywhere in the window
  }
}

QWidget* MainWindow::CreateTopPanel() {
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

QWidget* MainWindow::CreateBottomPanel() {
  pnlBottom = Named(new CaptionPanel(this), "pnlBottom");
  pnlBottom->setFixedHeight(41);
  ProgressBar = Named(new QProgressBar(pnlBottom), "ProgressBar");
  // 235 pixels wide where there is room; narrower in a narrow window, so that the run buttons fit.
  ProgressBar->setFixedHeight(13);
  ProgressBar->setMinimumWidth(60);
  ProgressBar->setMaximumWidth(235);
  ProgressBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  ProgressBar->setTextVisible(false);
  ProgressBar->setRange(0, 1);
  ProgressBar->setAccessibleName(QStringLiteral("Ход замены"));
  cbCaseSensitive =
      Named(new QCheckBox(QStringLiteral("Учитывать регистр"), pnlBottom), "cbCaseSensitive");
  btnCondConvert = Named(new QPushButton(ACondReplace->text(), pnlBottom), "btnCondConvert");
  btnConvert = Named(new QPushButton(AReplace->text(), pnlBottom), "btnConvert");
  btnPreview = Named(new QPushButton(APreview->text(), pnlBottom), "btnPreview");
  btnUndo = Named(new QPushButton(AUndo->text(), pnlBottom), "btnUndo");
  btnUndo->setToolTip(AUndo->statusTip());
  btnClose = Named(new QPushButton(QStringLiteral("Закрыть"), pnlBottom), "btnClose");

  auto* layout = Row(pnlBottom, QMargins(6, 0, 7, 0));
  layout->addWidget(ProgressBar, 0, Qt::AlignVCenter);
  layout->addSpacing(10);
  layout->addStretch();
  layout->addWidget(cbCaseSensitive);
  layout->addSpacing(12);
  for (QPushButton* button : {btnCondConvert, btnUndo, btnPreview, btnConvert, btnClose}) {
    layout->addSpacing(5);
    layout->addWidget(button);
  }
  return pnlBottom;
}

QWidget* MainWindow::CreatePageControl() {
  PageControl = Named(new QTabWidget(this), "PageControl");
  PageControl->setAccessibleName(QStringLiteral("Страницы"));
  tsReplace = new ReplaceListPage(list_, ActionList1, *pnlStrings, prompts_, programFolder_, this);
  tsFiles = new FilesPage(ActionList1, AReplace, ACondReplace, *pnlStrings, prompts_, this);
  tsFiles->AddUndoEntries(AUndo, AKeepUndo);
  tsClipboard = new ClipboardPage(this);
  const auto addPage = [this](QWidget* page, const QString& caption) {
    page->setAccessibleName(caption);
    PageControl->addTab(page, caption);
  };
  addPage(tsReplace, QStringLiteral("Список замен"));
  addPage(tsFiles, QStringLiteral("Файлы"));
  addPage(tsClipboard, QStringLiteral("Буфер обмена"));
  return PageControl;
}

void MainWindow::ArrangeLinkLabels() {
  SetMinimumSize(btnCondConvert, {153, 25});
  SetMinimumSize(btnConvert, {73, 25});
  SetMinimumSize(btnPreview, {85, 25});
  SetMinimumSize(btnUndo, {65, 25});
  SetMinimumSize(btnClose, {65, 25});
  tsFiles->FitButtons();
  // Nothing may be clipped, also with captions or fonts wider than the window was drawn for. Qt
  // would learn of changed captions one level at a time through its event loop; here every
  // layout forgets the sizes it knew at once, so that the window's minimum is right now.
  const QList<QWidget*> controls = findChildren<QWidget*>();
  for (auto control = controls.rbegin(); control != controls.rend(); ++control) {  // inner first
    if (QLayout* inner = (*control)->layout()) {
      inner->invalidate();
      inner->activate();
    }
    (*control)->updateGeometry();
  }
  layout()->invalidate();
  layout()->activate();
  setMinimumSize(QSize(700, 400).expandedTo(layout()->minimumSize()));
}

std::vector<QObject*> MainWindow::ComponentsInDesignOrder() const {
  std::vector<QObject*> components = {pnlTop,          Label1,        Label4,     lblAbout,
                                      lblHelp,         pnlBottom,     btnConvert, btnClose,
                                      cbCaseSensitive, btnCondConvert};
  const auto append = [&components](const std::vector<QObject*>& more) {
    components.insert(components.end(), more.begin(), more.end());
  };
  append(tsReplace->ComponentsInDesignOrder());
  append(pnlStrings->ComponentsInDesignOrder());
  append(tsFiles->ComponentsInDesignOrder());
  components.push_back(tsClipboard);
  for (QObject* action : ActionList1->children()) components.push_back(action);
  const std::vector<QObject*> undoEntries = tsFiles->UndoEntries();
  for (const QMenu* menu : {tsReplace->ListMenu(), tsFiles->Menu(), tsReplace->RulesMenu()}) {
    for (QAction* entry : menu->actions()) {
      if (!entry->isSeparator() && std::find(undoEntries.begin(), undoEntries.end(), entry) ==
                                       undoEntries.end())
        components.push_back(entry);
    }
  }
  // Controls added later follow the first design's, which keep their order.
  append(tsReplace->LaterComponents());
  append(tsFiles->LaterComponents());
  components.push_back(btnPreview);
  components.push_back(APreview);
  components.push_back(btnUndo);
  components.push_back(AUndo);
  components.push_back(AKeepUndo);
  append(undoEntries);
  append(pnlStrings->LaterComponents());
  return components;
}

std::vector<LanguageWindow*> MainWindow::Windows() {
  return {this, frmAbout, tsReplace->RuleEditor(), frmConditions, frmPreview};
}

void MainWindow::ConnectHandlers() {
  // The run buttons trigger the run actions and show their captions. Both are enabled with
  // "Заменить": the action "Заменить при условии ..." itself is never disabled, so that its entry
  // of the files menu stays enabled even when the replace list is empty.
  TriggerOnClick(btnConvert, AReplace);
  TriggerOnClick(btnCondConvert, ACondReplace, AReplace);
  connect(AReplace, &QAction::changed, btnConvert,
          [this] { btnConvert->setText(AReplace->text()); });
  connect(ACondReplace, &QAction::changed, btnCondConvert,
          [this] { btnCondConvert->setText(ACondReplace->text()); });
  // "Просмотр ..." runs what "Заменить" would run, written nowhere: it is enabled with it.
  TriggerOnClick(btnPreview, APreview);
  TriggerOnClick(btnUndo, AUndo);
  connect(AUndo, &QAction::changed, btnUndo, [this] {
    btnUndo->setText(AUndo->text());
    btnUndo->setToolTip(AUndo->statusTip());
  });
  ConnectGuarded(AUndo, &QAction::triggered, this, &MainWindow::AUndoExecute, prompts_);
  connect(APreview, &QAction::changed, btnPreview,
          [this] { btnPreview->setText(APreview->text()); });
  ConnectGuarded(APreview, &QAction::triggered, this, &MainWindow::APreviewExecute, prompts_);
  ConnectGuarded(AReplace, &QAction::triggered, this, &MainWindow::AReplaceExecute, prompts_);
  ConnectGuarded(ACondReplace, &QAction::triggered, this, &MainWindow::ACondReplaceExecute,
                 prompts_);
  ConnectGuarded(btnClose, &QAbstractButton::clicked, this, &MainWindow::btnCloseClick, prompts_);
  connect(cbCaseSensitive, &QCheckBox::toggled, this,
          [this](bool checked) { list_.IgnoreCase = !checked; });

  ConnectGuarded(lblAbout, &QAbstractButton::clicked, this, &MainWindow::lblAboutClick, prompts_);
  ConnectGuarded(Image1, &QAbstractButton::clicked, this, &MainWindow::Image1Click, prompts_);
  ConnectGuarded(lblHelp, &QAbstractButton::clicked, this, &MainWindow::lblHelpClick, prompts_);
  ConnectGuarded(ASaveStrings, &QAction::triggered, this, &MainWindow::ASaveStringsExecute,
                 prompts_);
  connect(PageControl, &QTabWidget::currentChanged, this, &MainWindow::UpdateActionStates);
  ConnectPageKeys();

  // The pages' rows and selections decide states all over the window.
  connect(tsReplace, &ReplaceListPage::StatesChanged, this, &MainWindow::UpdateActionStates);
  connect(tsReplace, &ReplaceListPage::ListLoaded, this, &MainWindow::ShowListChoices);
  connect(tsFiles, &FilesPage::StatesChanged, this, &MainWindow::UpdateActionStates);
  ConnectGuarded(tsFiles, &FilesPage::RefreshClicked, this, &MainWindow::btnRefreshClick, prompts_);

  // The window as a whole: F5 seen before the focused control, activation, the counters.
  keyPreview_ = new KeyPreview(*this);
  connect(qApp, &QGuiApplication::applicationStateChanged, ApplicationEvents1,
          [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) UpdateActionStates();
          });
  connect(tmrUpdate, &QTimer::timeout, this, &MainWindow::tmrUpdateTimer);
}

// Ctrl+Tab and Ctrl+PgDn turn to the next page, Ctrl+Shift+Tab and Ctrl+PgUp to the one before,
// wherever the focus is in the window; after the last page comes the first.
void MainWindow::ConnectPageKeys() {
  const auto turnPages = [this](const char* name, int step, QList<QKeySequence> keys) {
    auto* shortcut = Named(new QShortcut(this), name);
    shortcut->setKeys(keys);
    connect(shortcut, &QShortcut::activated, PageControl, [this, step] {
      const int count = PageControl->count();
      PageControl->setCurrentIndex((PageControl->currentIndex() + step + count) % count);
    });
  };
  turnPages("scNextPage", 1,
            {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)});
  turnPages(
      "scPreviousPage", -1,
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageUp)});
}

void MainWindow::FormCreate() {
  PageControl->setCurrentWidget(tsReplace);
  tsFiles->ClickRefresh();  // on the replace list page this only sets the states
  lblHelp->hide();
  UpdateActionStates();
}

// --- Start and close ---------------------------------------------------------------------------

void MainWindow::PrepareMainWindow() {
  LoadLanguage();
  if (IsExistingFile(ProgramFile(kSettingsFile))) LoadSettings();
  LoadDefaultList();
}

void MainWindow::LoadLanguage() {
  ApplyLanguage(ProgramFile(kLanguageFile), Windows());
  // Qt's own dialogs and buttons sit beside "Закрыть": they speak its language.
  MatchQtLanguage(btnClose->text());
  ArrangeLinkLabels();
}

void MainWindow::LoadSettings() {
  try {
    ApplySettings(SettingsFile::Read(ProgramFile(kSettingsFile)));
  } catch (const std::exception&) {
    // What was applied before the failure stays.
    prompts_.Warning(this, QStringLiteral("Внимание"),
                     QStringLiteral("Файл Settings.xml поврежден. Часть настроек загрузить\n"
                                    "не удалось."));
  }
}

// Each step is applied before the next is read: a bad value ends the loading there.
void MainWindow::ApplySettings(const SettingsFile& settings) {
  // Files written before the choice existed keep it on.
  AKeepUndo->setChecked(settings.Text("KeepUndo") != "False");
  const int left = ReadCoordinate(settings, "Left", x());
  const int top = ReadCoordinate(settings, "Top", y());
  const int width = ReadWidth(settings, "Width", this->width());
  const int height = ReadWidth(settings, "Height", this->height());
  move(left, top);
  resize(width, height);  // the minimum size still applies

  tsReplace->SetColumnWidth(0, ReadWidth(settings, "Replaces_Column1", 330));
  tsReplace->SetColumnWidth(1, ReadWidth(settings, "Replaces_Column2", 330));
  tsFiles->SetColumnWidth(ReadWidth(settings, "Files_Column1", 600));
  tsFiles->RestoreFolder(TextOf(settings, "FilesFolder"), TextOf(settings, "CurMask"),
                         SplitMasks(settings.Text("Masks")));
}

void MainWindow::LoadDefaultList() {
  const std::string defaultList = ProgramFile(kDefaultList);
  if (!LoadReplaceList(defaultList).damaged) return;
  // Written at close, it would lose what it holds.
  const DamagedListSetAside setAside = SetAsideDamagedList(defaultList);
  defaultListKept_ = !setAside.renamed;
  prompts_.Warning(this, pnlStrings->lblWarning->text(), ErrorText(setAside.message.c_str()));
}

ListLoad MainWindow::LoadReplaceList(const std::string& path) {
  return tsReplace->LoadReplaceList(path);
}

void MainWindow::ShowListChoices() {
  cbCaseSensitive->setChecked(!list_.IgnoreCase);
  tsReplace->ShowEncoding();
  frmConditions->ShowConditions();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
}

void MainWindow::FormClose() {
  undo_.reset();  // the last run can be taken back only while the window is open
  SaveSettings();
  SaveDefaultList();
}

void MainWindow::SaveSettings() {
  const std::vector<std::pair<std::string, std::string>> values = {
      {"Masks", JoinMasks(tsFiles->UserMasks())},
      {"Left", std::to_string(x())},
      {"Top", std::to_string(y())},
      {"Width", std::to_string(width())},
      {"Height", std::to_string(height())},
      {"Replaces_Column1", std::to_string(tsReplace->ColumnWidth(0))},
      {"Replaces_Column2", std::to_string(tsReplace->ColumnWidth(1))},
      {"Files_Column1", std::to_string(tsFiles->ColumnWidth())},
      {"FilesFolder", tsFiles->FolderText().toStdString()},
      {"CurMask", tsFiles->MaskText().toStdString()},
      {"KeepUndo", AKeepUndo->isChecked() ? "True" : "False"},
  };
  try {
    WriteSettings(values, ProgramFile(kSettingsFile));
  } catch (const Error&) {
    // Settings that cannot be written are not reported; the old file stays.
  }
}

void MainWindow::SaveDefaultList() {
  if (defaultListKept_) return;
  try {
    WriteReplaceList(list_, ProgramFile(kDefaultList));
  } catch (const std::exception& error) {
    // The rules would be lost unseen: say so before the window goes.
    prompts_.Warning(this, pnlStrings->lblWarning->text(), ErrorText(error.what()));
  }
}

// --- The window as a whole ---------------------------------------------------------------------

void MainWindow::UpdateActionStates() {
  AReplace->setEnabled(tsReplace->HasRules() && PageControl->currentWidget() != tsReplace);
  APreview->setEnabled(AReplace->isEnabled());
  AUndo->setEnabled(undo_ && undo_->CanUndo());
  tsFiles->UpdateActionStates();
  tsReplace->UpdateActionStates();
  if (PageControl->currentWidget() == tsClipboard) tsClipboard->TakeClipboardText();
}

void MainWindow::tmrUpdateTimer() {
  tsFiles->UpdateCounter();
  tsReplace->UpdateCounter();
  UpdateEncodingHint();
}

// A few kilobytes of the first few checked files, looked at again only when they are others or
// were listed anew: cheap enough for every tick of the timer.
void MainWindow::UpdateEncodingHint() {
  constexpr size_t kSampledFiles = 3;
  std::vector<std::string> sample;
  if (list_.Encoding == TextEncoding::Windows1251)
    sample = tsFiles->FirstCheckedPaths(kSampledFiles);
  if (sample != hintSample_) {
    hintShown_ = FilesLookLikeUtf8(sample);
    hintSample_ = std::move(sample);
  }
  tsFiles->ShowEncodingHint(hintShown_);
}

void MainWindow::FormKeyDown(int key) {
  if (key == Qt::Key_F5) tsFiles->ClickRefresh();  // the key goes on to the focused control
}

// "Обновить" lists files only on the files page; the states follow on every page.
void MainWindow::btnRefreshClick() {
  hintSample_.reset();  // the files may have changed: the hint looks at them again
  if (PageControl->currentWidget() == tsFiles) tsFiles->Refresh();
  UpdateActionStates();
}

void MainWindow::btnCloseClick() { close(); }

void MainWindow::lblAboutClick() { prompts_.ShowModal(*frmAbout); }

// The logo's hint is the site's host name; the address opened is built from it.
void MainWindow::Image1Click() { prompts_.OpenUrl(QStringLiteral("http://") + Image1->toolTip()); }

void MainWindow::lblHelpClick() { prompts_.OpenUrl(QString::fromLatin1(kProductWebPage)); }

void MainWindow::ASaveStringsExecute() {
  ExportLanguageTemplate(ProgramFile(kLanguageFile), Windows());
}

// --- The correction run ------------------------------------------------------------------------

void MainWindow::AReplaceExecute() { RunCorrection(false); }

void MainWindow::ACondReplaceExecute() {
  if (prompts_.ShowModal(*frmConditions) == QDialog::Accepted) RunCorrection(true);
}

void MainWindow::RunCorrection(bool useConditions) {
  const bool ignoreCase = !cbCaseSensitive->isChecked();
  if (PageControl->currentWidget() == tsFiles) {
    RunFiles(ignoreCase, useConditions);
  } else {
    RunClipboard(ignoreCase, useConditions);
  }
}

void MainWindow::RunFiles(bool ignoreCase, bool useConditions) {
  const std::vector<std::string> paths = tsFiles->CheckedPaths();
  ProgressBar->setValue(0);
  // A bar whose maximum is 0 would show Qt's "busy" animation instead of an empty bar.
  ProgressBar->setMaximum(std::max<int>(static_cast<int>(paths.size()), 1));
  if (paths.empty()) {
    pnlStrings->Warn(prompts_, this, pnlStrings->lblNoSelectedFiles);
    return;
  }
  if (!prompts_.Question(this, pnlStrings->lblConfirm->text(), pnlStrings->lblStartReplace->text()))
    return;
  CorrectPaths(paths, ignoreCase, useConditions);
}

void MainWindow::CorrectPaths(const std::vector<std::string>& paths, bool ignoreCase,
                              bool useConditions) {
  ProgressBar->setValue(0);
  ProgressBar->setMaximum(std::max<int>(static_cast<int>(paths.size()), 1));
  // The run before can no longer be taken back: its store goes before this run begins.
  undo_.reset();
  undo_ = std::make_unique<UndoStore>(AKeepUndo->isChecked());
  try {
    FileCorrector corrector(list_, {.ignoreCase = ignoreCase,
                                    .useConditions = useConditions,
                                    .workers = std::min(FileWorkers(), paths.size())},
                            undo_.get());
    ProgressObserver progress(*ProgressBar);
    CorrectFiles(corrector, paths, &progress);
  } catch (...) {
    UpdateActionStates();  // the files corrected before the error can be taken back
    throw;
  }
  UpdateActionStates();
  prompts_.Information(this, QStringLiteral("Textmason"),
                       pnlStrings->lblCorrectionFinished->text() + NotKeptMessage());
  ProgressBar->setValue(0);
}

// The files the run put in place without keeping their old content, for its closing message.
QString MainWindow::NotKeptMessage() const {
  const std::vector<NotKept>& files = undo_->NotKeptFiles();
  if (files.empty()) return {};
  std::vector<QString> lines;
  for (const NotKept& file : files) {
    lines.push_back(QString::fromStdString(file.path) + QStringLiteral(": ") +
                    QString::fromLocal8Bit(std::strerror(file.error)));
  }
  return QStringLiteral("\n\n") +
         pnlStrings->lblUndoNotKept->text().arg(static_cast<qint64>(files.size())) +
         FileLines(lines);
}

void MainWindow::AUndoExecute() {
  if (!undo_ || !undo_->CanUndo()) return;
  if (!prompts_.Question(this, pnlStrings->lblConfirm->text(), pnlStrings->lblStartUndo->text()))
    return;
  const UndoReport report = undo_->Undo();
  undo_.reset();
  UpdateActionStates();
  prompts_.Information(this, QStringLiteral("Textmason"), UndoMessage(report));
}

QString MainWindow::UndoMessage(const UndoReport& report) const {
  QString message =
      pnlStrings->lblUndoFinished->text().arg(static_cast<qint64>(report.restored.size()));
  if (report.left.empty()) return message;
  std::vector<QString> lines;
  for (const UndoReport::Left& left : report.left) {
    QString line = QString::fromStdString(left.path);
    if (!left.reason.empty()) line += QStringLiteral(": ") + QString::fromStdString(left.reason);
    lines.push_back(line);
  }
  return message + QStringLiteral("\n\n") +
         pnlStrings->lblUndoLeft->text().arg(static_cast<qint64>(report.left.size())) +
         FileLines(lines);
}

// "Просмотр ...": what "Заменить" would do, in the preview window; the run it starts there
// corrects the files left checked (or the clipboard text) without asking again.
void MainWindow::APreviewExecute() {
  const bool ignoreCase = !cbCaseSensitive->isChecked();
  if (PageControl->currentWidget() != tsFiles) {
    frmPreview->PreviewText(tsClipboard->Text(),
                            PageControl->tabText(PageControl->indexOf(tsClipboard)), ignoreCase,
                            false);
    if (prompts_.ShowModal(*frmPreview) == QDialog::Accepted && frmPreview->TextChecked())
      RunClipboard(ignoreCase, frmPreview->UseConditions());
    return;
  }
  const std::vector<std::string> paths = tsFiles->CheckedPaths();
  if (paths.empty()) {
    pnlStrings->Warn(prompts_, this, pnlStrings->lblNoSelectedFiles);
    return;
  }
  ProgressBar->setValue(0);
  ProgressBar->setMaximum(static_cast<int>(paths.size()));
  {
    ProgressObserver progress(*ProgressBar);
    frmPreview->PreviewFiles(paths, ignoreCase, false, &progress);
  }
  ProgressBar->setValue(0);
  if (prompts_.ShowModal(*frmPreview) != QDialog::Accepted) return;
  const std::vector<std::string> checked = frmPreview->CheckedPaths();
  if (checked.empty()) return;
  CorrectPaths(checked, ignoreCase, frmPreview->UseConditions());
}

// The clipboard holds Unicode text: the rules run over its UTF-8 form whatever the list's
// encoding, so that no character is lost. A Windows-1251 list keeps the code page's case rule,
// which leaves the characters the code page lacks as they are.
void MainWindow::RunClipboard(bool ignoreCase, bool useConditions) {
  const std::string text = tsClipboard->Text();
  const TextMatching matching = MatchingOfUnicodeText(list_.Encoding);
  if (useConditions && !ConditionsAllow(list_.Conditions, text, matching)) return;
  tsClipboard->ShowResult(ApplyRules(list_, text, ignoreCase, matching));
}

}  // namespace textmason
