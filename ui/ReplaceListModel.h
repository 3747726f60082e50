#pragma once

#include <QAbstractTableModel>

#include <vector>

#include "storage/ReplaceList.h"

namespace textmason {

// The rows of the replace list page: the rules of the program's one replace list themselves,
// shown in their stored form ("[nw]" for a line break), with a check box for `Checked`.
class ReplaceListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  ReplaceListModel(std::vector<ReplaceRule>& rules, QObject* parent);

  // Brackets a change of the rules made outside the model (loading a list): the views are told
  // once, at the end, also when the change ends with an error.
  class Reset {
   public:
    explicit Reset(ReplaceListModel& model) : model_(model) { model_.beginResetModel(); }
    ~Reset() { model_.endResetModel(); }
    Reset(const Reset&) = delete;
    Reset& operator=(const Reset&) = delete;

   private:
    ReplaceListModel& model_;
  };

  int Count() const { return static_cast<int>(rules_.size()); }
  int CheckedCount() const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<ReplaceRule>& rules_;
};

}  // namespace textmason
