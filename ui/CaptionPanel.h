#pragma once

#include <QLabel>
#include <QWidget>

namespace textmason {

// A panel: an area that holds controls and may carry a caption of its own, shown by a label that
// the panel's layout places (or not at all while the caption is empty).
class CaptionPanel : public QWidget {
  Q_OBJECT

 public:
  explicit CaptionPanel(QWidget* parent) : QWidget(parent), caption_(new QLabel(this)) {
    caption_->hide();
  }

  QString Caption() const { return caption_->text(); }
  void SetCaption(const QString& caption) {
    caption_->setText(caption);
    caption_->setVisible(!caption.isEmpty());
  }
  // The label that shows the caption, for the panel's layout.
  QLabel* CaptionLabel() const { return caption_; }

 private:
  QLabel* caption_;
};

}  // namespace textmason
