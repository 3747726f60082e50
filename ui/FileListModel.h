#pragma once

#include "ui/CaptionedTableModel.h"

#include <string>
#include <vector>

namespace textmason {

// The rows of the files page: one listed file name each, with its check box.
class FileListModel : public CaptionedTableModel {
  Q_OBJECT

 public:
  explicit FileListModel(QObject* parent);

  // Replaces the rows by `names`, all checked.
  void SetNames(std::vector<std::string> names);

  const std::string& NameAt(int row) const { return rows_[static_cast<size_t>(row)].name; }
  bool IsChecked(int row) const { return rows_[static_cast<size_t>(row)].checked; }
  void SetChecked(int row, bool checked);
  // Checks every row, unchecks every row, or toggles every row.
  void CheckAll(bool checked);
  void InvertAll();
  int CheckedCount() const;
  int Count() const { return static_cast<int>(rows_.size()); }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  struct Row {
    std::string name;  // the system's bytes
    QString shown;
    bool checked = true;
  };
  void AllChanged();

  std::vector<Row> rows_;
};

}  // namespace textmason
