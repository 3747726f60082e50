#include "ui/ReplaceListModel.h"

#include <algorithm>

#include "ui/QtText.h"

namespace textmason {

ReplaceListModel::ReplaceListModel(std::vector<ReplaceRule>& rules, QObject* parent)
    : QAbstractTableModel(parent), rules_(rules) {}

int ReplaceListModel::CheckedCount() const {
  return static_cast<int>(std::count_if(rules_.begin(), rules_.end(),
                                        [](const ReplaceRule& rule) { return rule.Checked; }));
}

int ReplaceListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : Count();
}

int ReplaceListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 3;
}

QVariant ReplaceListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const ReplaceRule& rule = rules_[static_cast<size_t>(index.row())];
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
      case 0:
        return ToQString(rule.Find);
      case 1:
        return ToQString(rule.Replace);
      default:
        return ToQString(rule.XPath);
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

QVariant ReplaceListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case 0:
      return QStringLiteral("Что найти");
    case 1:
      return QStringLiteral("Заменить на");
    case 2:
      return QStringLiteral("xPath");
    default:
      return {};
  }
}

}  // namespace textmason
