#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "ui/LanguageWindow.h"

class QLabel;
class QPushButton;
class QFrame;

namespace textmason {

class LinkLabel;
class Prompts;

// The About box: name, version, copyright, the folder of the program's own files, and the contact
// and site addresses as links.
class AboutDialog : public QDialog, public LanguageWindow {
  Q_OBJECT

 public:
  AboutDialog(Prompts& prompts, const std::string& filesFolder, QWidget* parent);

  QWidget* Window() override { return this; }
  std::vector<QObject*> ComponentsInDesignOrder() const override;

 private:
  void CreateControls(const std::string& filesFolder);
  void FormCreate();
  // The addresses opened are built from what the links show at the moment of the click.
  void lblMailClick();
  void lblSiteClick();

  Prompts& prompts_;
  QLabel* Label2;  // the title's white shadow
  QLabel* Label1;
  QLabel* Label4;
  QLabel* Label5;
  QLabel* stCopyright;
  QLabel* stFilesFolder;
  QLabel* Label6;
  LinkLabel* lblMail;
  QLabel* Label7;
  LinkLabel* lblSite;
  QFrame* Bevel1;
  QPushButton* Button1;
};

}  // namespace textmason
