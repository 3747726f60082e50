/*
 * Lets the UI tests run a real main window without anyone at the screen. ScriptedPrompts records
 * each prompt in shown and answers it from values the test has set. The MainWindow here wraps the
 * program's own window, gives it those prompts and a temporary program folder, and reaches its
 * controls by object name.
 */
#include "tests/ui/UiTestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "ui/QtText.h"

namespace textmason::test {

void ScriptedPrompts::Warning(QWidget* owner, const QString& caption, const QString& text) {
  shown.push_back({"warning", caption, text, owner});
}

// Answers are used up from the front, and an empty queue means yes. With {false} the first
// question gets no and the next one yes.
bool ScriptedPrompts::Question(QWidget* owner, const QString& caption, const QString& text) {
  shown.push_back({"question", caption, text, owner});
  if (questionAnswers.empty()) return true;
  const bool answer = questionAnswers.front();
  questionAnswers.pop_front();
  return answer;
}

void ScriptedPrompts::Information(QWidget* owner, const QString& caption, const QString& text) {
  shown.push_back({"information", caption, text, owner});
}

void ScriptedPrompts::ErrorBox(QWidget* owner, const QString& text) {
  shown.push_back({"error", QString(), text, owner});
}

std::optional<QString> ScriptedPrompts::ChooseFolder(QWidget* owner, const QString& title,
                                                     const QString& folder) {
  shown.push_back({"folder", title, folder, owner});
  return folderAnswer;
}

void ScriptedPrompts::OpenUrl(const QString& address) {
  shown.push_back({"url", QString(), address, nullptr});
}

// Recorded before the handler runs, so a warning that follows a file dialog is shown[1]. The
// result is reset because a dialog may be reused after an accepted run. The handler stays set for
// later dialogs.
int ScriptedPrompts::ShowModal(QDialog& dialog) {
  shown.push_back({"modal", dialog.windowTitle(), QString(), dialog.parentWidget()});
  dialog.setResult(QDialog::Rejected);
  return onModal ? onModal(dialog) : QDialog::Rejected;
}

// Empties the record, so captions and texts must be read before this call.
std::vector<std::string> ScriptedPrompts::TakeKinds() {
  std::vector<std::string> kinds;
  for (const Prompt& prompt : shown) kinds.push_back(prompt.kind);
  shown.clear();
  return kinds;
}

// The plain click comes first, as with a real mouse, so a list has already moved its selection and
// focus when the double click arrives.
void DoubleClick(QWidget* widget, QPoint at) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, at);
  QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
}

MainWindow::MainWindow()
    : form(std::make_unique<textmason::MainWindow>(prompts, programFolder.Path())) {}

MainWindow::~MainWindow() {
  // Closing writes Default.lst into the temporary folder; tests that care close it themselves.
  form.reset();
}

void MainWindow::Show() {
  form->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
}

void MainWindow::SelectPage(const char* name) {
  Find<QTabWidget>("PageControl")->setCurrentWidget(Find<QWidget>(name));
}

void MainWindow::LoadRules(const std::string& listFileText) {
  const std::string path = programFolder / "rules.lst";
  WriteFile(path, listFileText);
  // Ends only this helper when it fails; the calling test goes on.
  ASSERT_TRUE(form->LoadReplaceList(path));
}

void MainWindow::ListFiles(const std::string& folder, const QString& mask) {
  SelectPage("tsFiles");
  Find<QLineEdit>("edtFolder")->setText(PathToQString(folder));
  Find<QComboBox>("cmbMask")->setEditText(mask);
  Find<QPushButton>("btnRefresh")->click();
}

std::vector<std::string> MainWindow::FileRows() const {
  const QAbstractItemModel* model = Find<QTreeView>("lvFiles")->model();
  std::vector<std::string> rows;
  for (int row = 0; row < model->rowCount(); ++row) {
    const QModelIndex cell = model->index(row, 0);
    std::string text = cell.data().toString().toStdString();
    if (cell.data(Qt::CheckStateRole).value<Qt::CheckState>() != Qt::Checked)
      text += " (unchecked)";
    rows.push_back(text);
  }
  return rows;
}

void MainWindow::SetFileChecked(int row, bool checked) {
  QAbstractItemModel* model = Find<QTreeView>("lvFiles")->model();
  model->setData(model->index(row, 0), checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

// Replaces the selection but leaves the focused row alone; an empty list selects nothing.
void MainWindow::SelectRows(const char* view, std::vector<int> rows) {
  QTreeView* list = Find<QTreeView>(view);
  list->selectionModel()->clearSelection();
  for (int row : rows) {
    list->selectionModel()->select(list->model()->index(row, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
}

// An unknown name adds a failure, so a misspelt one cannot pass as disabled.
bool MainWindow::Enabled(const char* name) const {
  const QObject* object = form->findChild<QObject*>(QString::fromLatin1(name));
  if (const auto* action = qobject_cast<const QAction*>(object)) return action->isEnabled();
  if (const auto* widget = qobject_cast<const QWidget*>(object)) return widget->isEnabled();
  ADD_FAILURE() << "no action or control named " << name;
  return false;
}

}  // namespace textmason::test
