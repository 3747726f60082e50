#include "ui/ReplaceListModel.h"

#include <algorithm>
#include <utility>

#include "ui/QtText.h"

namespace textmason {
namespace {

// A cell shows at most this many bytes of a text, then "…": the view measures and lays out what a
// cell holds whole, which for a text of megabytes would keep the window from showing (and from
// closing) for many seconds. The rule editor shows the whole text.
constexpr size_t kCellBytes = 1000;

QString CellText(std::string_view text) {
  if (text.size() <= kCellBytes) return Utf8ToQString(text);
  size_t cut = kCellBytes;  // not inside a character's bytes
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return Utf8ToQString(text.substr(0, cut)) + QChar(0x2026);
}

}  // namespace

ReplaceListModel::ReplaceListModel(std::vector<ReplaceRule>& rules, QObject* parent)
    : CaptionedTableModel(
          {QStringLiteral("Что найти"), QStringLiteral("Заменить на"), QStringLiteral("xPath")},
          parent),
      rules_(rules) {}

int ReplaceListModel::CheckedCount() const {
  return static_cast<int>(std::count_if(rules_.begin(), rules_.end(),
                                        [](const ReplaceRule& rule) { return rule.Checked; }));
}

int ReplaceListModel::Append(ReplaceRule rule) {
  const int row = Count();
  beginInsertRows({}, row, row);
  rules_.push_back(std::move(rule));
  endInsertRows();
  return row;
}

void ReplaceListModel::SetTexts(int row, std::string find, std::string replace, std::string xpath) {
  ReplaceRule& rule = rules_[static_cast<size_t>(row)];
  rule.Find = std::move(find);
  rule.Replace = std::move(replace);
  rule.XPath = std::move(xpath);
  RowsChanged(row, row);
}

void ReplaceListModel::Remove(const std::vector<bool>& selected) {
  // One reset instead of a removal per row: thousands of scattered rows go at once.
  beginResetModel();
  size_t kept = 0;
  for (size_t row = 0; row < rules_.size(); ++row) {
    if (selected[row]) continue;
    if (kept != row) rules_[kept] = std::move(rules_[row]);
    ++kept;
  }
  rules_.resize(kept);
  endResetModel();
}

void ReplaceListModel::CheckAll(bool checked) {
  for (ReplaceRule& rule : rules_) rule.Checked = checked;
  RowsChanged(0, Count() - 1, {Qt::CheckStateRole});
}

void ReplaceListModel::InvertAll() {
  for (ReplaceRule& rule : rules_) rule.Checked = !rule.Checked;
  RowsChanged(0, Count() - 1, {Qt::CheckStateRole});
}

void ReplaceListModel::SetChecked(const std::vector<bool>& selected, bool checked) {
  for (size_t row = 0; row < rules_.size(); ++row) {
    if (selected[row]) rules_[row].Checked = checked;
  }
  RowsChanged(0, Count() - 1, {Qt::CheckStateRole});
}

// Positions are taken anew at each step: a rule that has just moved up is not met again, and the
// rule pushed down into its place is passed over, so a run of selected rules moves as one block.
void ReplaceListModel::MoveUp(std::vector<bool>& selected) {
  for (size_t row = 1; row < rules_.size(); ++row) {
    if (selected[row] && !selected[row - 1]) {
      std::swap(rules_[row], rules_[row - 1]);
      selected[row - 1] = true;
      selected[row] = false;
    }
  }
  RowsChanged(0, Count() - 1);
}

void ReplaceListModel::MoveDown(std::vector<bool>& selected) {
  for (size_t row = rules_.size(); row-- > 1;) {
    if (selected[row - 1] && !selected[row]) {
      std::swap(rules_[row], rules_[row - 1]);
      selected[row] = true;
      selected[row - 1] = false;
    }
  }
  RowsChanged(0, Count() - 1);
}

void ReplaceListModel::RowsChanged(int first, int last, const QList<int>& roles) {
  if (first <= last) emit dataChanged(index(first, 0), index(last, columnCount() - 1), roles);
}

int ReplaceListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : Count();
}

QVariant ReplaceListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const ReplaceRule& rule = rules_[static_cast<size_t>(index.row())];
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
      case 0:
        return CellText(rule.Find);
      case 1:
        return CellText(rule.Replace);
      default:
        return CellText(rule.XPath);
    }
  }
  if (role == Qt::CheckStateRole && index.column() == 0)
    return rule.Checked ? Qt::Checked : Qt::Unchecked;
  return {};
}

bool ReplaceListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole) return false;
  rules_[static_cast<size_t>(index.row())].Checked = value.value<Qt::CheckState>() == Qt::Checked;
  emit dataChanged(index, index, {Qt::CheckStateRole});
  return true;
}

Qt::ItemFlags ReplaceListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == 0) flags |= Qt::ItemIsUserCheckable;
  return flags;
}

}  // namespace textmason
