/*
 * Holds the listed file names with their check marks and reports changes to the attached views. A
 * new list of names resets the whole model, while a change of marks is announced as a data change,
 * which leaves a view's selection alone. Marks set by the program and marks clicked in a view both
 * pass through SetChecked when they concern a single row.
 */
#include "ui/FileListModel.h"

#include <algorithm>

#include "ui/QtText.h"

namespace textmason {

FileListModel::FileListModel(QObject* parent)
    : CaptionedTableModel({QStringLiteral("Файлы")}, parent) {}

void FileListModel::SetNames(std::vector<std::string> names) {
  beginResetModel();
  rows_.clear();
  rows_.reserve(names.size());
  for (std::string& name : names) {
    // The shown text has to be made before the name is moved into the row, which leaves the name
    // unusable.
    QString shown = PathToQString(name);
    rows_.push_back({std::move(name), std::move(shown), true});
  }
  endResetModel();
}

// The row is not checked against the range; callers pass a row that exists.
void FileListModel::SetChecked(int row, bool checked) {
  rows_[static_cast<size_t>(row)].checked = checked;
  const QModelIndex cell = index(row, 0);
  emit dataChanged(cell, cell, {Qt::CheckStateRole});
}

void FileListModel::CheckAll(bool checked) {
  for (Row& row : rows_) row.checked = checked;
  AllChanged();
}

void FileListModel::InvertAll() {
  for (Row& row : rows_) row.checked = !row.checked;
  AllChanged();
}

int FileListModel::CheckedCount() const {
  return static_cast<int>(
      std::count_if(rows_.begin(), rows_.end(), [](const Row& row) { return row.checked; }));
}

void FileListModel::AllChanged() {
  // Without rows, the last index would be asked for at row -1 and the range would be invalid.
  if (!rows_.empty()) emit dataChanged(index(0, 0), index(Count() - 1, 0), {Qt::CheckStateRole});
}

int FileListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : Count();
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const Row& row = rows_[static_cast<size_t>(index.row())];
  if (role == Qt::DisplayRole) return row.shown;
  if (role == Qt::CheckStateRole) return row.checked ? Qt::Checked : Qt::Unchecked;
  return {};
}

bool FileListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::CheckStateRole) return false;
  // Anything but Checked, a partial check included, clears the mark.
  SetChecked(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
  return true;
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

}  // namespace textmason
