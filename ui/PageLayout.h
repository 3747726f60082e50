#pragma once
// Helpers that lay out the main window and its pages.

#include <QMargins>
#include <QSize>
#include <QString>

#include <initializer_list>

class QAbstractItemModel;
class QHBoxLayout;
class QTreeView;
class QWidget;

namespace textmason {

inline constexpr int kLinkGap = 12;  // between neighbouring links

// A row without spacing of its own, filling `parent` within `margins`.
QHBoxLayout* Row(QWidget* parent, QMargins margins);

// Puts `links` into `row` one after another, kLinkGap apart.
void AddLinks(QHBoxLayout* row, std::initializer_list<QWidget*> links);

// A list in report view: check boxes, several rows selectable, whole rows, no editing in place.
QTreeView* ReportView(const char* name, QAbstractItemModel* model, QWidget* parent);

// At least `size`, and never smaller than the control's caption needs in the fonts at hand.
void SetMinimumSize(QWidget* control, QSize size);

// A list's counter: "checked / total".
QString Counter(int checked, int total);

}  // namespace textmason
