/*
 * Keeps the column captions of a table and derives the column count and the horizontal headers
 * from them. Rows and cell data are left to the derived model.
 */
#pragma once

#include <QAbstractTableModel>
#include <QStringList>

namespace textmason {

// A table whose columns are its captions; the captions can be changed (a language file
// translates them).
class CaptionedTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  CaptionedTableModel(QStringList captions, QObject* parent)
      : QAbstractTableModel(parent), captions_(std::move(captions)) {}

  int columnCount(const QModelIndex& parent = {}) const override {
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : static_cast<int>(captions_.size());
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (!IsCaption(section, orientation) || role != Qt::DisplayRole) return {};
    return captions_[section];
  }

  bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                     int role = Qt::EditRole) override {
    // Both roles write the one stored caption, which is read back under the display role.
    if (!IsCaption(section, orientation) || (role != Qt::EditRole && role != Qt::DisplayRole))
      return false;
    captions_[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
  }

 private:
  // Guards the indexing of captions_: with one caption, section 0 passes and -1 or 1 does not.
  bool IsCaption(int section, Qt::Orientation orientation) const {
    return orientation == Qt::Horizontal && section >= 0 && section < captions_.size();
  }

  QStringList captions_;
};

}  // namespace textmason
