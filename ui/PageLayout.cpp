/*
 * Builds layout rows, link bars and report lists with common settings, so that callers need not
 * repeat them.
 */
#include "ui/PageLayout.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QTreeView>

#include <utility>

#include "ui/Named.h"

namespace textmason {

QHBoxLayout* Row(QWidget* parent, QMargins margins) {
  auto* row = new QHBoxLayout(parent);
  row->setContentsMargins(margins);
  row->setSpacing(0);
  return row;
}

void AddLinks(QHBoxLayout* row, std::initializer_list<QWidget*> links) {
  bool first = true;
  for (QWidget* link : links) {
    // exchange returns the old value and clears the flag, so the gap goes before each link except
    // the first: three links get two gaps.
    if (!std::exchange(first, false)) row->addSpacing(kLinkGap);
    row->addWidget(link);
  }
}

QTreeView* ReportView(const char* name, QAbstractItemModel* model, QWidget* parent) {
  auto* view = Named(new QTreeView(parent), name);
  view->setModel(model);
  view->setRootIsDecorated(false);
  view->setUniformRowHeights(true);  // long lists stay fast
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setAllColumnsShowFocus(true);
  view->header()->setSectionsMovable(false);
  view->header()->setStretchLastSection(true);
  return view;
}

void SetMinimumSize(QWidget* control, QSize size) {
  // The size hint is read at the time of the call, so a caption or font changed later needs
  // another call.
  control->setMinimumSize(size.expandedTo(control->sizeHint()));
}

QString Counter(int checked, int total) { return QString::asprintf("%d / %d", checked, total); }

}  // namespace textmason
