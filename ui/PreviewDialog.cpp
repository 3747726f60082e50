/*
 * Shows what a replacement would change before it is run: entries with their counts and outcomes
 * above, the changed places of the selected entry below. PreviewFiles or PreviewText fills
 * entries_, Run previews them and FillList builds the rows. Selecting a row leads through
 * ShowSelected and ShowChanges to GoToChange, which steps through the places. Rows refer to
 * entries_ by index, so the entries may be replaced only together with the rows. The user's choice
 * is read through CheckedPaths, TextChecked and UseConditions.
 */
#include "ui/PreviewDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "engine/CorrectionObserver.h"
#include "platform/CodePage.h"
#include "ui/CaptionPanel.h"
#include "ui/Named.h"
#include "ui/PageLayout.h"
#include "ui/QtText.h"

namespace textmason {
namespace {

// The order must match the header labels set in CreateControls.
enum Column { kName, kReplacements, kOutcome };
// Holds an entry's index in entries_, since the rows are sorted and a row number does not lead to
// its entry.
constexpr int kEntryRole = Qt::UserRole;

// The order of the list: the files that change, then those that do not, then those skipped.
int Rank(PreviewOutcome outcome) {
  switch (outcome) {
    case PreviewOutcome::kChanged:
      return 0;
    case PreviewOutcome::kUnchanged:
      return 1;
    // Skipped and failed entries share this rank, so FillList counts both as skipped.
    default:
      return 2;
  }
}

// Bytes of a file as the list's encoding reads them. Control characters show as their pictures
// (a line break that a rule adds or removes must be seen), so that a binary file stays readable.
// The parts of a place as they are shown. A place is found byte by byte, so in UTF-8 text it may
// begin or end inside a character whose other bytes both sides share: those bytes are shown in
// the place, so that every part holds whole characters.
struct PlaceParts {
  // lead and trail are the unchanged bytes around the place; oldBytes and newBytes are the place
  // itself before and after the replacement.
  std::string lead, oldBytes, newBytes, trail;
};

// A lead or trail cut to its length may begin or end inside a character: that part is not shown.
void DropCutCharacters(PlaceParts& parts) {
  // A UTF-8 continuation byte has the form 10xxxxxx, so masking it with 0xC0 gives 0x80. A
  // character has at most three of them, hence the limit. A lead of 82 AC 41 loses two bytes and
  // begins at 41.
  size_t first = 0;
  while (first < 3 && first < parts.lead.size() &&
         (static_cast<uint8_t>(parts.lead[first]) & 0xC0) == 0x80)
    ++first;
  parts.lead.erase(0, first);
  // Goes back over continuation bytes to the first byte of the last character. If that byte
  // announces more bytes than are left, the character is cut and goes: a trail ending in E2 82 is
  // found at back 2 with a length of 3, so both bytes are dropped, while a whole E2 82 AC stays.
  for (size_t back = 1; back <= 3 && back <= parts.trail.size(); ++back) {
    const auto byte = static_cast<uint8_t>(parts.trail[parts.trail.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;
    if (byte >= 0xC0 && Utf8SequenceLength(byte) > back)
      parts.trail.erase(parts.trail.size() - back);
    break;
  }
}

// Works on copies, so `change` keeps its original bytes, and ShowChanges can still compare their
// sizes. Encodings other than UTF-8 get the parts unaltered.
PlaceParts PartsOf(const PreviewChange& change, TextEncoding encoding) {
  PlaceParts parts{change.lead, change.oldBytes, change.newBytes, change.trail};
  if (encoding != TextEncoding::Utf8) return parts;
  DropCutCharacters(parts);
  // If D0 B1 becomes D0 B2, the place is B1 against B2 and the lead ends in D0. D0 announces two
  // bytes but has one in the lead, so start points at it and it moves to both sides. Without a cut
  // character start stays at the lead's end and nothing is moved.
  size_t start = parts.lead.size();  // of a character that the place's beginning cuts
  for (size_t back = 1; back <= 3 && back <= parts.lead.size(); ++back) {
    const auto byte = static_cast<uint8_t>(parts.lead[parts.lead.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
    if (byte >= 0xC0 && Utf8SequenceLength(byte) > back) start = parts.lead.size() - back;
    break;
  }
  // Both sides take the bytes before the lead loses them; erasing first would leave nothing to
  // copy.
  parts.oldBytes.insert(0, parts.lead, start);
  parts.newBytes.insert(0, parts.lead, start);
  parts.lead.erase(start);
  // The rest of a character that the place's end cuts, unless the place is shown cut short.
  if (change.oldSize != change.oldBytes.size() || change.newSize != change.newBytes.size())
    return parts;
  // The same at the other end: if D0 90 becomes D1 90, the place is D0 against D1 and the trail
  // begins with 90. That byte is added to both sides and removed from the trail.
  size_t rest = 0;
  while (rest < 3 && rest < parts.trail.size() &&
         (static_cast<uint8_t>(parts.trail[rest]) & 0xC0) == 0x80)
    ++rest;
  parts.oldBytes.append(parts.trail, 0, rest);
  parts.newBytes.append(parts.trail, 0, rest);
  parts.trail.erase(0, rest);
  return parts;
}

QString Decoded(std::string_view bytes, TextEncoding encoding) {
  QString text = encoding == TextEncoding::Utf8
                     ? QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()))
                     : ToQString(bytes);
  // Unicode keeps pictures of the control characters from U+2400 on in the same order, so a line
  // feed, 0x0A, becomes U+240A; delete has its own at U+2421. One character replaces one, so the
  // length stays, and no line break from the data can split a shown line.
  for (QChar& c : text) {
    if (c.unicode() < 0x20) {
      c = QChar(static_cast<char16_t>(0x2400 + c.unicode()));
    } else if (c.unicode() == 0x7F) {
      c = QChar(static_cast<char16_t>(0x2421));
    }
  }
  return text;
}

const QString kEllipsis = QStringLiteral("\u2026");
// The line number and the sign in front of each shown line.
constexpr int kLineNumberWidth = 8;
// The two extra characters are the space after the number and the sign. The space after the sign
// is not counted here; ShowChanges adds it as + 1.
constexpr int kNumberWidth = kLineNumberWidth + 2;
// Characters after a place kept in view when a long line is scrolled to it.
constexpr int kTrailInView = 10;

}  // namespace

PreviewDialog::PreviewDialog(const ReplaceList& list, QWidget* parent)
    : QDialog(parent), list_(list) {
  setObjectName(QStringLiteral("frmPreview"));
  setWindowTitle(QStringLiteral("Просмотр замены"));
  setFont(QFont(QStringLiteral("MS Sans Serif"), 8));  // a window takes no font from its owner
  setSizeGripEnabled(true);
  // The controls and the actions must exist before ConnectHandlers connects them. The list stays
  // empty until PreviewFiles or PreviewText is called.
  CreateControls();
  ConnectHandlers();
  resize(860, 620);
}

PreviewDialog::~PreviewDialog() {
  // The child widgets are destroyed by the base class, after the members of this class are gone. A
  // signal sent at that time, such as a change of the current row, would run a handler on dead
  // members.
  for (QObject* child : findChildren<QObject*>()) child->blockSignals(true);
}

void PreviewDialog::CreateControls() {
  lvPreviewFiles = Named(new QTreeWidget(this), "lvPreviewFiles");
  lvPreviewFiles->setHeaderLabels(
      {QStringLiteral("Файл"), QStringLiteral("Замен"), QStringLiteral("Результат")});
  lvPreviewFiles->setRootIsDecorated(false);
  lvPreviewFiles->setUniformRowHeights(true);
  lvPreviewFiles->setAccessibleName(QStringLiteral("Файлы"));
  // The name takes what the count and the result leave, so that both stay seen in a narrow
  // window; a long name shows whole in its hint.
  QHeaderView* header = lvPreviewFiles->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(kName, QHeaderView::Stretch);
  header->setSectionResizeMode(kReplacements, QHeaderView::ResizeToContents);
  header->setSectionResizeMode(kOutcome, QHeaderView::ResizeToContents);
  lblSummary = Named(new QLabel(this), "lblSummary");
  lblSummary->setTextFormat(Qt::PlainText);

  memChanges = Named(new QTextBrowser(this), "memChanges");
  memChanges->setAccessibleName(QStringLiteral("Изменения"));
  memChanges->setLineWrapMode(QTextEdit::NoWrap);
  memChanges->setOpenLinks(false);
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  memChanges->setFont(fixed);

  auto* files = new QWidget(this);
  auto* filesLayout = new QVBoxLayout(files);
  filesLayout->setContentsMargins(0, 0, 0, 0);
  filesLayout->setSpacing(4);
  filesLayout->addWidget(lvPreviewFiles, 1);
  filesLayout->addWidget(lblSummary);
  auto* changes = new QWidget(this);
  auto* changesLayout = new QVBoxLayout(changes);
  changesLayout->setContentsMargins(0, 0, 0, 0);
  changesLayout->setSpacing(4);
  changesLayout->addWidget(CreateChangeBar());
  changesLayout->addWidget(memChanges, 1);

  splPreview = Named(new QSplitter(Qt::Vertical, this), "splPreview");
  splPreview->setChildrenCollapsible(false);
  splPreview->addWidget(files);
  splPreview->addWidget(changes);
  splPreview->setStretchFactor(0, 2);
  splPreview->setStretchFactor(1, 3);
  files->setMinimumHeight(110);
  changes->setMinimumHeight(110);

  auto* area = new QWidget(this);
  auto* areaLayout = new QVBoxLayout(area);
  areaLayout->setContentsMargins(8, 8, 8, 8);
  areaLayout->addWidget(splPreview);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(area, 1);
  layout->addWidget(CreateButtons());
  CreateMessageLabels();
  // Read after the layout has all its parts, so that their own minimum can raise the 560 by 420.
  setMinimumSize(QSize(560, 420).expandedTo(layout->minimumSize()));
}

QWidget* PreviewDialog::CreateChangeBar() {
  auto* bar = new QWidget(this);
  ANextChange = Named(new QAction(QStringLiteral("Следующее"), this), "ANextChange");
  ANextChange->setShortcut(QKeySequence(Qt::Key_F8));
  ANextChange->setStatusTip(QStringLiteral("Следующее изменение (F8)"));
  APreviousChange = Named(new QAction(QStringLiteral("Предыдущее"), this), "APreviousChange");
  APreviousChange->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F8));
  APreviousChange->setStatusTip(QStringLiteral("Предыдущее изменение (Shift+F8)"));
  for (QAction* action : {ANextChange, APreviousChange}) {
    // An action's shortcut works only through a widget that has the action. Adding it to the
    // dialog with window context makes F8 work wherever the focus is in this window.
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
  }
  lblChangeNumber = Named(new QLabel(bar), "lblChangeNumber");
  lblChangeNumber->setTextFormat(Qt::PlainText);
  btnPreviousChange = Named(new QPushButton(APreviousChange->text(), bar), "btnPreviousChange");
  btnPreviousChange->setToolTip(APreviousChange->statusTip());
  btnNextChange = Named(new QPushButton(ANextChange->text(), bar), "btnNextChange");
  btnNextChange->setToolTip(ANextChange->statusTip());
  for (QPushButton* button : {btnPreviousChange, btnNextChange}) {
    // A click leaves the keyboard focus in the list or the text, while Tab still reaches the
    // button.
    button->setFocusPolicy(Qt::TabFocus);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // one of them.
    button->setAutoDefault(false);
  }
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(lblChangeNumber, 1);
  layout->addWidget(btnPreviousChange);
  layout->addWidget(btnNextChange);
  return bar;
}

QWidget* PreviewDialog::CreateButtons() {
  pnlPreviewButtons = Named(new CaptionPanel(this), "pnlPreviewButtons");
  pnlPreviewButtons->setFixedHeight(41);
  cbUseConditions = Named(new QCheckBox(QStringLiteral("Учитывать условия"), pnlPreviewButtons),
                          "cbUseConditions");
  btnPreviewReplace =
      Named(new QPushButton(QStringLiteral("Заменить"), pnlPreviewButtons), "btnPreviewReplace");
  btnPreviewClose =
      Named(new QPushButton(QStringLiteral("Закрыть"), pnlPreviewButtons), "btnPreviewClose");
  for (QPushButton* button : {btnPreviewReplace, btnPreviewClose}) {
    button->setMinimumSize(QSize(73, 25).expandedTo(button->sizeHint()));
    button->setAutoDefault(false);
  }
  auto* layout = new QHBoxLayout(pnlPreviewButtons);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(cbUseConditions);
  layout->addStretch();
  layout->addWidget(btnPreviewReplace);
  layout->addWidget(btnPreviewClose);
  return pnlPreviewButtons;
}

void PreviewDialog::CreateMessageLabels() {
  // These labels are in no layout. Without hide() they would appear with the dialog, on top of its
  // other controls.
  const auto hidden = [this](const char* name, const QString& text) {
    auto* label = Named(new QLabel(text, this), name);
    label->hide();
    return label;
  };
  lblWillChange = hidden("lblWillChange", QStringLiteral("Изменится"));
  lblUnchanged = hidden("lblUnchanged", QStringLiteral("Не изменится"));
  lblMissing = hidden("lblMissing", QStringLiteral("Пропущен: файл не найден"));
  lblLocked = hidden("lblLocked", QStringLiteral("Пропущен: занят другой программой"));
  lblReadOnly = hidden("lblReadOnly", QStringLiteral("Пропущен: только для чтения"));
  lblNotWritable = hidden("lblNotWritable", QStringLiteral("Пропущен: запись невозможна"));
  lblNotAllowed = hidden("lblNotAllowed", QStringLiteral("Пропущен: не подходит под условия"));
  lblFailed = hidden("lblFailed", QStringLiteral("Ошибка:"));
  // arg fills the lowest number left at each call. A translation may change the order of %1 to %4
  // but must keep all four, or the later values land in the wrong places.
  lblSummaryFormat = hidden("lblSummaryFormat",
                            QStringLiteral("Изменится файлов: %1 (замен: %2), не изменится: %3, "
                                           "пропущено: %4"));
  lblChangeFormat = hidden("lblChangeFormat", QStringLiteral("Изменение %1 из %2"));
  lblNoChanges = hidden("lblNoChanges", QStringLiteral("Изменений нет"));
  lblChangesCut = hidden("lblChangesCut", QStringLiteral("(показаны первые %1)"));
}

void PreviewDialog::ConnectHandlers() {
  connect(lvPreviewFiles, &QTreeWidget::currentItemChanged, this, [this] { ShowSelected(); });
  // itemChanged comes for a changed check box too, and the replace button depends on those.
  connect(lvPreviewFiles, &QTreeWidget::itemChanged, this, [this] {
    if (!filling_) UpdateStates();
  });
  connect(ANextChange, &QAction::triggered, this, &PreviewDialog::ANextChangeExecute);
  connect(APreviousChange, &QAction::triggered, this, &PreviewDialog::APreviousChangeExecute);
  connect(btnNextChange, &QPushButton::clicked, ANextChange, &QAction::trigger);
  connect(btnPreviousChange, &QPushButton::clicked, APreviousChange, &QAction::trigger);
  connect(cbUseConditions, &QCheckBox::toggled, this, [this] {
    // PreviewFiles and PreviewText set this box themselves and then call Run. Without this test a
    // changed box would make them preview the entries twice.
    if (filling_) return;
    // The options are given to a previewer when it is made, so a new one is needed. Run then
    // rebuilds the rows, and all of them come back checked.
    previewer_ = MakePreviewer(cbUseConditions->isChecked());
    Run(nullptr);
  });
  connect(btnPreviewReplace, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnPreviewClose, &QPushButton::clicked, this, &QDialog::reject);
}

std::vector<QObject*> PreviewDialog::ComponentsInDesignOrder() const {
  return {lvPreviewFiles, lblSummary,      memChanges,        lblChangeNumber,   btnPreviousChange,
          btnNextChange,  cbUseConditions, pnlPreviewButtons, btnPreviewReplace, btnPreviewClose,
          lblWillChange,  lblUnchanged,    lblMissing,        lblLocked,         lblReadOnly,
          lblNotWritable, lblNotAllowed,   lblFailed,         lblSummaryFormat,  lblChangeFormat,
          lblNoChanges,   lblChangesCut,   ANextChange,       APreviousChange};
}

// --- The list ----------------------------------------------------------------------------------

void PreviewDialog::PreviewFiles(std::vector<std::string> paths, bool ignoreCase,
                                 bool useConditions, CorrectionObserver* progress) {
  // MakePreviewer reads ignoreCase_ and isText_, so both must be set before it is called.
  ignoreCase_ = ignoreCase;
  isText_ = false;
  previewer_ = MakePreviewer(useConditions);
  entries_.clear();
  for (std::string& path : paths) {
    Entry entry;
    // Without a slash rfind returns npos, and npos + 1 is 0, so the whole path becomes the name.
    // The name must be taken before the path is moved away.
    entry.name = PathToQString(path.substr(path.rfind('/') + 1));  // the files of one folder
    entry.path = std::move(path);
    entries_.push_back(std::move(entry));
  }
  filling_ = true;
  cbUseConditions->setChecked(useConditions);
  filling_ = false;
  Run(progress);
}

void PreviewDialog::PreviewText(std::string text, const QString& name, bool ignoreCase,
                                bool useConditions) {
  ignoreCase_ = ignoreCase;
  isText_ = true;
  previewer_ = MakePreviewer(useConditions);
  entries_.clear();
  Entry entry;
  // Here `path` holds the text itself. PreviewEntry, FillList and CheckedPaths therefore test
  // isText_ before they use it as a path.
  entry.path = std::move(text);
  entry.name = name;
  entries_.push_back(std::move(entry));
  filling_ = true;
  cbUseConditions->setChecked(useConditions);
  filling_ = false;
  Run(nullptr);
}

// The files are previewed as a file run corrects them, the clipboard's text as the clipboard run
// does.
std::unique_ptr<FilePreviewer> PreviewDialog::MakePreviewer(bool useConditions) const {
  const CorrectionOptions options{.ignoreCase = ignoreCase_, .useConditions = useConditions};
  if (isText_)
    return std::make_unique<FilePreviewer>(list_, options, MatchingOfUnicodeText(list_.Encoding));
  return std::make_unique<FilePreviewer>(list_, options);
}

FilePreview PreviewDialog::PreviewEntry(const Entry& entry, bool withChanges) {
  return isText_ ? previewer_->PreviewText(entry.path, withChanges)
                 : previewer_->Preview(entry.path, withChanges);
}

void PreviewDialog::Run(CorrectionObserver* progress) {
  for (Entry& entry : entries_) {
    // The places are not asked for here, so a long list does not hold the changes of all its files
    // at once.
    const FilePreview preview = PreviewEntry(entry, false);
    entry.outcome = preview.outcome;
    entry.replacements = preview.replacements;
    entry.error = preview.error;
    // progress is null for the clipboard's text and after a click on the conditions box.
    if (progress) progress->FileDone(entry.path, preview.outcome == PreviewOutcome::kChanged);
  }
  FillList();
}

void PreviewDialog::FillList() {
  // Sorts indexes and leaves entries_ in the order given. The sort is stable, so entries of equal
  // rank keep that order: outcomes skipped, changed, unchanged, changed give the rows 1, 3, 2, 0.
  std::vector<size_t> order(entries_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) {
    return Rank(entries_[a].outcome) < Rank(entries_[b].outcome);
  });
  filling_ = true;
  lvPreviewFiles->clear();
  QList<QTreeWidgetItem*> items;
  size_t changed = 0, unchanged = 0, skipped = 0;
  uint64_t replacements = 0;
  for (size_t index : order) {
    const Entry& entry = entries_[index];
    auto* item = new QTreeWidgetItem;
    item->setText(kName, entry.name);
    item->setToolTip(kName, isText_ ? entry.name : PathToQString(entry.path));
    item->setText(kReplacements, QString::number(entry.replacements));
    item->setTextAlignment(kReplacements, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(kOutcome, OutcomeText(entry));
    item->setToolTip(kOutcome, item->text(kOutcome));
    item->setData(kName, kEntryRole, QVariant::fromValue<qulonglong>(index));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    // Checked as on the files page: the run corrects what the user leaves checked.
    item->setCheckState(kName, Qt::Checked);
    items.push_back(item);
    // Uses the same ranks as the sorting, so the totals match the groups in the list. Replacements
    // are summed for the changed entries alone.
    switch (Rank(entry.outcome)) {
      case 0:
        ++changed;
        replacements += entry.replacements;
        break;
      case 1:
        ++unchanged;
        break;
      default:
        ++skipped;
    }
  }
  lvPreviewFiles->addTopLevelItems(items);
  lblSummary->setText(
      lblSummaryFormat->text().arg(changed).arg(replacements).arg(unchanged).arg(skipped));
  filling_ = false;
  // Making the first row current sends currentItemChanged, which calls ShowSelected. An empty list
  // has no row to do that, so the lower part is cleared by a direct call.
  if (!items.isEmpty()) {
    lvPreviewFiles->setCurrentItem(items.front());
  } else {
    ShowSelected();
  }
  // itemChanged was ignored while the list was being filled, so the replace button is brought up
  // to date here.
  UpdateStates();
}

QString PreviewDialog::OutcomeText(const Entry& entry) const {
  switch (entry.outcome) {
    case PreviewOutcome::kChanged:
      return lblWillChange->text();
    case PreviewOutcome::kUnchanged:
      return lblUnchanged->text();
    case PreviewOutcome::kMissing:
      return lblMissing->text();
    case PreviewOutcome::kLocked:
      return lblLocked->text();
    case PreviewOutcome::kReadOnly:
      return lblReadOnly->text();
    case PreviewOutcome::kNotWritable:
      return lblNotWritable->text();
    case PreviewOutcome::kNotAllowed:
      return lblNotAllowed->text();
    case PreviewOutcome::kFailed:
      return lblFailed->text() + QLatin1Char(' ') + ErrorText(entry.error.c_str());
  }
  // Reached only by a value outside the enumeration. The switch has no default, so a compiler can
  // warn when a new outcome lacks its text.
  return {};
}

std::vector<std::string> PreviewDialog::CheckedPaths() const {
  std::vector<size_t> checked;
  // The entry's `path` is the clipboard's text in this case and must not be given out as a file;
  // TextChecked answers for it.
  if (isText_) return {};
  for (int row = 0; row < lvPreviewFiles->topLevelItemCount(); ++row) {
    const QTreeWidgetItem* item = lvPreviewFiles->topLevelItem(row);
    if (item->checkState(kName) == Qt::Checked)
      checked.push_back(item->data(kName, kEntryRole).toULongLong());
  }
  // Rows stand in rank order; sorting the indexes brings back the order in which PreviewFiles got
  // the paths. Rows 1, 3, 2, 0 with 3 unchecked give the paths 0, 1, 2.
  std::sort(checked.begin(), checked.end());
  std::vector<std::string> paths;
  for (size_t index : checked) paths.push_back(entries_[index].path);
  return paths;
}

bool PreviewDialog::TextChecked() const {
  return isText_ && lvPreviewFiles->topLevelItemCount() == 1 &&
         lvPreviewFiles->topLevelItem(0)->checkState(kName) == Qt::Checked;
}

bool PreviewDialog::UseConditions() const { return cbUseConditions->isChecked(); }

// --- The changes of the selected entry --------------------------------------------------------

void PreviewDialog::ShowSelected() {
  const QTreeWidgetItem* item = lvPreviewFiles->currentItem();
  // Cleared first, so that no changes of the previous row remain when there is no row now or the
  // entry was skipped.
  shown_ = FilePreview();
  if (item) {
    const Entry& entry = entries_[item->data(kName, kEntryRole).toULongLong()];
    if (entry.outcome == PreviewOutcome::kChanged || entry.outcome == PreviewOutcome::kUnchanged)
      shown_ = PreviewEntry(entry, true);  // made again: the list keeps counts only
    ShowChanges(entry);
  } else {
    memChanges->clear();
  }
  // Must follow ShowChanges, because it works on the lines and mark ends made there. With -1 no
  // change is current: the number is cleared and both actions are disabled.
  GoToChange(shown_.changes.empty() ? -1 : 0);
}

void PreviewDialog::ShowChanges(const Entry& entry) {
  if (shown_.outcome != PreviewOutcome::kChanged) {
    memChanges->setPlainText(entry.outcome == PreviewOutcome::kUnchanged ? lblNoChanges->text()
                                                                         : OutcomeText(entry));
    return;
  }
  // The clipboard's text is UTF-8 whatever the list's files are.
  const TextEncoding encoding = isText_ ? TextEncoding::Utf8 : list_.Encoding;
  // Gets two values for each change, the old line's at 2 * i and the new line's at 2 * i + 1. The
  // paragraphs follow the same order, so GoToChange uses one index for both.
  markEnds_.clear();
  // white-space:pre keeps runs of spaces, among them those that pad the line numbers. The columns
  // counted below would be wrong without them.
  QString html = QStringLiteral("<html><body style=\"white-space:pre\">");
  const auto line = [&](const PreviewChange& change, bool before) {
    const QString number = QString::number(before ? change.oldLine : change.newLine);
    html += QStringLiteral("<p style=\"margin:0\"><span style=\"color:#808080\">%1 %2 </span>")
                .arg(number, kLineNumberWidth)
                .arg(before ? QStringLiteral("\u2212") : QStringLiteral("+"));
    const PlaceParts parts = PartsOf(change, encoding);
    const QString lead = (change.leadCut ? kEllipsis : QString()) + Decoded(parts.lead, encoding);
    const std::string& bytes = before ? parts.oldBytes : parts.newBytes;
    const uint64_t size = before ? change.oldSize : change.newSize;
    // Compared with the bytes in `change`, not with those in `parts`, which may have gained bytes
    // of a neighbouring character.
    const bool cutShort = size > (before ? change.oldBytes : change.newBytes).size();
    const QString marked = Decoded(bytes, encoding) + (cutShort ? kEllipsis : QString());
    // Columns are counted before escaping, since a "<" is four characters in the HTML but one in
    // the document. With a lead of 5 characters the mark starts at 10 + 1 + 5 = 16, and 3 marked
    // characters end it at 19.
    const int markStart = kNumberWidth + 1 + static_cast<int>(lead.size());
    markEnds_.push_back(markStart + static_cast<int>(marked.size()));
    // Escaped so that markup in a file is shown as text and does not alter the page.
    html += lead.toHtmlEscaped();
    html += before ? QStringLiteral("<span style=\"background-color:#f4b8b8\">")
                   : QStringLiteral("<span style=\"background-color:#b0e0b0\">");
    html += marked.toHtmlEscaped();
    html += QStringLiteral("</span>");
    html += Decoded(parts.trail, encoding).toHtmlEscaped();
    if (change.trailCut) html += kEllipsis;
    html += QStringLiteral("</p>");
  };
  for (const PreviewChange& change : shown_.changes) {
    line(change, true);
    line(change, false);
  }
  html += QStringLiteral("</body></html>");
  memChanges->setHtml(html);
}

void PreviewDialog::GoToChange(int index) {
  current_ = index;
  const int count = static_cast<int>(shown_.changes.size());
  QList<QTextEdit::ExtraSelection> marks;
  if (index >= 0 && index < count) {
    // Both lines in view, from their numbers to the end of the marked characters, as far as the
    // width allows.
    const auto showAt = [this](int block, int column) {
      const QTextBlock line = memChanges->document()->findBlockByNumber(block);
      QTextCursor cursor(line);
      // A block's length includes its closing separator, so length - 1 is the end of the line. The
      // clamp is needed because kTrailInView may reach past it.
      cursor.setPosition(line.position() + std::clamp(column, 0, line.length() - 1));
      memChanges->setTextCursor(cursor);
      memChanges->ensureCursorVisible();
    };
    // The order matters, as each call scrolls to its own column. The first shows the line numbers,
    // the second the new line with its mark, and the last leaves the cursor at the end of the old
    // mark. In a line too wide for the view the later calls win and the numbers may scroll out.
    showAt(2 * index, 0);
    showAt(2 * index + 1, markEnds_[static_cast<size_t>(2 * index + 1)] + kTrailInView);
    showAt(2 * index, markEnds_[static_cast<size_t>(2 * index)]);
    // The current place shows by its line numbers, which leaves the marks of its characters seen.
    for (int block : {2 * index, 2 * index + 1}) {
      QTextEdit::ExtraSelection mark;
      mark.cursor = QTextCursor(memChanges->document()->findBlockByNumber(block));
      mark.cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, kNumberWidth);
      mark.format.setBackground(QColor(0xFF, 0xD8, 0x60));
      mark.format.setForeground(Qt::black);
      marks.push_back(mark);
    }
    QString number = lblChangeFormat->text().arg(index + 1).arg(count);
    // count is the number of places kept for showing, so the added text tells that there are more.
    if (shown_.morePlaces) number += QLatin1Char(' ') + lblChangesCut->text().arg(count);
    lblChangeNumber->setText(number);
  } else {
    lblChangeNumber->clear();
  }
  // Also set when empty, which removes the highlight of the previous place.
  memChanges->setExtraSelections(marks);
  // With no changes the index is -1 and the count 0, so 0 < 0 fails and both actions are disabled.
  ANextChange->setEnabled(index + 1 < count);
  APreviousChange->setEnabled(index > 0);
  // The buttons are tied to the actions by their clicks alone and do not follow their enabled
  // state, so it is copied here.
  btnNextChange->setEnabled(ANextChange->isEnabled());
  btnPreviousChange->setEnabled(APreviousChange->isEnabled());
}

void PreviewDialog::ANextChangeExecute() {
  // Keeps the index below the count even if this is called while the action is disabled.
  if (current_ + 1 < static_cast<int>(shown_.changes.size())) GoToChange(current_ + 1);
}

void PreviewDialog::APreviousChangeExecute() {
  if (current_ > 0) GoToChange(current_ - 1);
}

void PreviewDialog::UpdateStates() {
  // Stays false for an empty list, so there is nothing to accept. The loop ends at the first
  // checked row.
  bool any = false;
  for (int row = 0; row < lvPreviewFiles->topLevelItemCount() && !any; ++row)
    any = lvPreviewFiles->topLevelItem(row)->checkState(kName) == Qt::Checked;
  btnPreviewReplace->setEnabled(any);
}

}  // namespace textmason
