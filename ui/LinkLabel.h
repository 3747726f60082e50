#pragma once

#include <QAbstractButton>

namespace textmason {

// A caption (or a picture) drawn as a web link: blue, underlined, hand cursor; grey when disabled,
// and then a click does nothing. It is a button underneath, so screen readers name it by its text
// and can press it. Tab reaches it, and Space or Enter clicks it.
class LinkLabel : public QAbstractButton {
  Q_OBJECT

 public:
  LinkLabel(const QString& text, QWidget* parent);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace textmason
