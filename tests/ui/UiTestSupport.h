#pragma once
// Helpers of the window tests: prompts answered by the test, and a main window over a temporary
// program folder.

#include <QAbstractItemModel>
#include <QDialog>
#include <QTreeView>
#include <QWidget>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/TestSupport.h"
#include "ui/Prompts.h"
#include "ui/MainWindow.h"

namespace textmason::test {

// One box or dialog that the program showed.
struct Prompt {
  std::string kind;  // "warning", "question", "information", "error", "folder", "modal", "url"
  QString caption;
  QString text;
  QWidget* owner = nullptr;
};

// Answers every prompt as the test says and records it. Questions are answered Yes and modal
// dialogs rejected unless the test says otherwise.
class ScriptedPrompts final : public Prompts {
 public:
  std::vector<Prompt> shown;
  std::deque<bool> questionAnswers;
  std::optional<QString> folderAnswer;
  std::function<int(QDialog&)> onModal;

  void Warning(QWidget* owner, const QString& caption, const QString& text) override;
  bool Question(QWidget* owner, const QString& caption, const QString& text) override;
  void Information(QWidget* owner, const QString& caption, const QString& text) override;
  void ErrorBox(QWidget* owner, const QString& text) override;
  std::optional<QString> ChooseFolder(QWidget* owner, const QString& title,
                                      const QString& folder) override;
  void OpenUrl(const QString& address) override;
  int ShowModal(QDialog& dialog) override;

  // The kinds of the prompts shown so far, in order; and forgets them.
  std::vector<std::string> TakeKinds();
};

// A double click as a mouse gives it: a click, then the second press as a double click.
void DoubleClick(QWidget* widget, QPoint at);

// A main window whose program folder is a temporary folder, with scripted prompts.
struct MainWindow {
  TempDir programFolder;
  ScriptedPrompts prompts;
  std::unique_ptr<textmason::MainWindow> form;

  MainWindow();
  ~MainWindow();

  template <typename T>
  T* Find(const char* name) const {
    T* found = form->findChild<T*>(QString::fromLatin1(name));
    if (!found) ADD_FAILURE() << "no control named " << name;
    return found;
  }

  // Shows the window and waits until it is exposed.
  void Show();
  void SelectPage(const char* name);
  // Puts a replace list file into place and loads it through the window.
  void LoadRules(const std::string& listFileText);
  // Types a folder and a mask on the files page and refreshes there.
  void ListFiles(const std::string& folder, const QString& mask = QStringLiteral("*.*"));
  // The rows of the files page as "name" or "name (unchecked)".
  std::vector<std::string> FileRows() const;
  void SetFileChecked(int row, bool checked);
  void SelectRows(const char* view, std::vector<int> rows);
  bool Enabled(const char* name) const;  // an action's or a control's enabled state
};

}  // namespace textmason::test
