#include "ui/AboutDialog.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/LinkLabel.h"
#include "ui/Named.h"
#include "ui/Product.h"
#include "ui/Prompts.h"
#include "ui/QtText.h"

namespace textmason {
namespace {

// The left margin of the outer layout, so the separator line and the button are moved in along
// with the texts.
constexpr int kContentLeft = 72;

// The margins move the text inside its label, not the label itself. Both titles have margins that
// add up to one pixel each way, so they get equal sizes and their texts differ by exactly that
// pixel.
QLabel* Title(const char* name, QColor color, QMargins offset, QWidget* parent) {
  auto* title = Named(new QLabel(QString::fromLatin1(kProductName), parent), name);
  QFont font(QStringLiteral("Times New Roman"));
  font.setPixelSize(21);
  font.setBold(true);
  title->setFont(font);
  QPalette palette = title->palette();
  palette.setColor(QPalette::WindowText, color);
  title->setPalette(palette);
  title->setContentsMargins(offset);
  return title;
}

// The address is shown without a scheme, which the click handlers add.
LinkLabel* AddressLink(const char* name, const char* address, QWidget* parent) {
  auto* link = Named(new LinkLabel(QString::fromLatin1(address), parent), name);
  QFont font(QStringLiteral("Verdana"), 8);
  font.setUnderline(true);
  link->setFont(font);
  return link;
}

}  // namespace

AboutDialog::AboutDialog(Prompts& prompts, const std::string& filesFolder, QWidget* parent)
    : QDialog(parent), prompts_(prompts) {
  setObjectName(QStringLiteral("frmAbout"));
  setWindowTitle(QStringLiteral("О программе"));
  setFont(QFont(QStringLiteral("MS Sans Serif"), 8));  // a window takes no font from its owner
  CreateControls(filesFolder);
  connect(lblMail, &QAbstractButton::clicked, this, &AboutDialog::lblMailClick);
  connect(lblSite, &QAbstractButton::clicked, this, &AboutDialog::lblSiteClick);
  // The button ends the dialog as rejected, just as Esc does.
  connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
  FormCreate();
}

void AboutDialog::CreateControls(const std::string& filesFolder) {
  // The title reads dark with a white shadow one pixel to the right and below.
  Label2 = Title("Label2", Qt::white, {1, 1, 0, 0}, this);
  // Created after Label2 and therefore stacked above it; in the opposite order the white text
  // would cover the dark one.
  Label1 = Title("Label1", palette().color(QPalette::WindowText), {0, 0, 1, 1}, this);
  Label4 = Named(new QLabel(QStringLiteral("версия:"), this), "Label4");
  Label5 = Named(new QLabel(QString::fromLatin1(kProductVersion), this), "Label5");
  stCopyright = Named(new QLabel(this), "stCopyright");
  stCopyright->setFont(QFont(QStringLiteral("Tahoma"), 8));
  // Where Default.lst, Settings.xml and Strings.xml are: a path, which no language file changes.
  stFilesFolder = Named(new QLabel(PathToQString(filesFolder), this), "stFilesFolder");
  stFilesFolder->setFont(stCopyright->font());
  stFilesFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Label6 = Named(new QLabel(QStringLiteral("e-mail:"), this), "Label6");
  lblMail = AddressLink("lblMail", kContactMail, this);
  Label7 = Named(new QLabel(QStringLiteral("Сайт:"), this), "Label7");
  lblSite = AddressLink("lblSite", kProductSite, this);
  Bevel1 = Named(new QFrame(this), "Bevel1");
  Bevel1->setFrameShape(QFrame::HLine);
  Bevel1->setFrameShadow(QFrame::Sunken);
  Button1 = Named(new QPushButton(QStringLiteral("Закрыть"), this), "Button1");
  // expandedTo takes the larger value in each direction: a size hint of 90 x 23 gives 90 x 25, so
  // a wide caption is not cut.
  Button1->setMinimumSize(QSize(75, 25).expandedTo(Button1->sizeHint()));
  Button1->setDefault(true);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(2);
  grid->addWidget(Label2, 0, 0, 1, 2);
  // The same cell as Label2 on purpose: the two labels must overlap to form the shadow.
  grid->addWidget(Label1, 0, 0, 1, 2);
  grid->addWidget(Label4, 1, 0);
  grid->addWidget(Label5, 1, 1);
  grid->addWidget(stCopyright, 2, 0, 1, 2);
  // Row 3 holds no widget and serves as a gap, as does row 6 below.
  grid->setRowMinimumHeight(3, 8);
  grid->addWidget(Label6, 4, 0);
  // Without the alignment the link would fill its cell, and the empty space beside the address
  // would be clickable too.
  grid->addWidget(lblMail, 4, 1, Qt::AlignLeft);
  grid->addWidget(Label7, 5, 0);
  grid->addWidget(lblSite, 5, 1, Qt::AlignLeft);
  grid->setRowMinimumHeight(6, 8);
  grid->addWidget(stFilesFolder, 7, 0, 1, 3);
  // Spare width, for example from a long folder path, goes to the empty third column and leaves
  // the captions close to their values.
  grid->setColumnStretch(2, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kContentLeft, 8, 9, 8);
  // The dialog is kept at the layout's size hint, so it grows when a text becomes longer and the
  // user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);  // a fixed dialog border
  layout->addLayout(grid);
  layout->addSpacing(6);
  layout->addWidget(Bevel1);
  layout->addSpacing(6);
  layout->addWidget(Button1, 0, Qt::AlignRight);
  Bevel1->setMinimumWidth(243);  // with the contents 72 px from the left: 323 px wide
}

// Both title labels are listed, because a new text in only one of them would no longer match its
// shadow.
std::vector<QObject*> AboutDialog::ComponentsInDesignOrder() const {
  // The copyright line and the folder are static texts, which no language file changes.
  return {Label2, Label1, Label4, Label5, Label6, lblMail, Label7, lblSite, Button1};
}

// Read as UTF-8, since fromLatin1 would turn each byte of a non-ASCII character into a character
// of its own.
void AboutDialog::FormCreate() { stCopyright->setText(QString::fromUtf8(kCopyright)); }

void AboutDialog::lblMailClick() { prompts_.OpenUrl(QStringLiteral("mailto:") + lblMail->text()); }

void AboutDialog::lblSiteClick() { prompts_.OpenUrl(QStringLiteral("http://") + lblSite->text()); }

}  // namespace textmason
