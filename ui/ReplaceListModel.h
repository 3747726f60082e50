#pragma once

#include "ui/CaptionedTableModel.h"

#include <vector>

#include "storage/ReplaceList.h"

namespace textmason {

// The rows of the replace list page: the rules of the program's one replace list themselves,
// shown in their stored form ("[nw]" for a line break), with a check box for `Checked`.
class ReplaceListModel : public CaptionedTableModel {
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
  const ReplaceRule& RuleAt(int row) const { return rules_[static_cast<size_t>(row)]; }

  // Appends a rule; returns its row.
  int Append(ReplaceRule rule);
  // Gives the rule at `row` new texts; its check mark stays.
  void SetTexts(int row, std::string find, std::string replace, std::string xpath);
  // Removes the rules whose flag in `selected` is set.
  void Remove(const std::vector<bool>& selected);

  void CheckAll(bool checked);
  void InvertAll();
  void SetChecked(const std::vector<bool>& selected, bool checked);

  // Moves every run of adjacent selected rules one place up (down) as a block, past the rule in
  // its way; a run at the top (bottom) stays. `selected` moves along with the rules.
  void MoveUp(std::vector<bool>& selected);
  void MoveDown(std::vector<bool>& selected);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  void RowsChanged(int first, int last, const QList<int>& roles = {});

  std::vector<ReplaceRule>& rules_;
};

}  // namespace textmason
