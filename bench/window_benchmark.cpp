// Times what a user waits for in the main window:
//   - refreshing a folder of 100,000 files, until the list is filled and painted;
//   - the start with a Default.lst of one rule whose find is 20 MB, until the window's first
//     paint, and its close;
//   - the start with a Default.lst of 10,000 rules, until the window's first paint;
//   - a file run over 10,000 checked small files, against the batch run over the same files;
//   - loading a list of 10,000 rules into the page, moving 5,000 selected rules (every other one)
//     up by one, and deleting them.
// Run by hand, with a display (Xvfb) or QT_QPA_PLATFORM=offscreen:
//   build/bench/window_benchmark [WORK_FOLDER]
// WORK_FOLDER (default: a new folder under /tmp) receives the generated files; a tmpfs measures
// the program, a disk measures the disk too.

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <QAction>
#include <QItemSelectionModel>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/CorrectFiles.h"
#include "storage/ReplaceListFile.h"
#include "ui/Prompts.h"
#include "ui/MainWindow.h"

namespace textmason {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Says Yes to every question and closes every box at once.
class AnsweringPrompts final : public Prompts {
 public:
  void Warning(QWidget*, const QString&, const QString& text) override { Fail(text); }
  bool Question(QWidget*, const QString&, const QString&) override { return true; }
  void Information(QWidget*, const QString&, const QString&) override {}
  void ErrorBox(QWidget*, const QString& text) override { Fail(text); }
  std::optional<QString> ChooseFolder(QWidget*, const QString&, const QString&) override {
    return std::nullopt;
  }
  void OpenUrl(const QString&) override {}
  int ShowModal(QDialog&) override { return 0; }

 private:
  static void Fail(const QString& text) {
    std::fprintf(stderr, "unexpected box: %s\n", qPrintable(text));
    std::exit(1);
  }
};

// Waits until `widget` has painted once after this object was made.
class PaintWatcher : public QObject {
 public:
  explicit PaintWatcher(QWidget& widget) { widget.installEventFilter(this); }
  bool painted = false;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return false;
  }
};

void Require(bool done, const char* what) {
  if (done) return;
  std::fprintf(stderr, "timed out: %s\n", what);
  std::exit(1);
}

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double MedianOf(int runs, const std::function<double()>& run) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) times.push_back(run());
  return Median(times);
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string NumberedName(const char* prefix, int number) {
  std::string name(prefix);
  name += std::to_string(number);
  name += ".txt";
  return name;
}

std::string ListOfOneRule(const std::string& find) {
  return "<?xml version=\"1.0\" encoding=\"windows-1251\"?><List xml:space=\"preserve\">"
         "<Item><Find>" + find + "</Find><Replace>r</Replace><Checked>1</Checked><xPath/></Item>"
         "</List>";
}

std::string ListOfRules(int count) {
  std::string list =
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?><List xml:space=\"preserve\">"
      "<IgnoreCase>True</IgnoreCase>";
  for (int i = 0; i < count; ++i) {
    list += "<Item><Find>word" + std::to_string(i) + "</Find><Replace>W" + std::to_string(i) +
            "</Replace><Checked>" + (i % 100 == 0 ? "1" : "0") + "</Checked><xPath/></Item>";
  }
  return list + "</List>";
}

double TimeRefresh(const fs::path& folder) {
  AnsweringPrompts prompts;
  MainWindow form(prompts, "/nonexistent/");
  form.show();
  Require(QTest::qWaitForWindowExposed(&form), "the window to show");
  form.findChild<QTabWidget*>("PageControl")->setCurrentIndex(1);
  form.findChild<QLineEdit*>("edtFolder")->setText(QString::fromStdString(folder.string()));
  form.findChild<QComboBox*>("cmbMask")->setEditText(QStringLiteral("*.txt"));
  auto* view = form.findChild<QWidget*>("lvFiles");
  PaintWatcher watcher(*view);
  const Clock::time_point start = Clock::now();
  form.findChild<QPushButton*>("btnRefresh")->click();
  Require(QTest::qWaitFor([&] { return watcher.painted; }, 10000), "a paint");
  return Seconds(start);
}

// The time from the start to the window's first paint; the time its close takes, if asked.
double TimeStart(const fs::path& programFolder, double* closeSeconds = nullptr) {
  const Clock::time_point start = Clock::now();
  AnsweringPrompts prompts;
  MainWindow form(prompts, programFolder.string() + "/");
  form.PrepareMainWindow();
  PaintWatcher watcher(form);
  form.show();
  Require(QTest::qWaitFor([&] { return watcher.painted; }, 60000), "a paint");
  const double shown = Seconds(start);
  if (closeSeconds != nullptr) {
    const Clock::time_point closing = Clock::now();
    form.close();
    *closeSeconds = Seconds(closing);
  }
  return shown;
}

struct RuleListTimes {
  double load = 0, move = 0, remove = 0;
};

// Runs `action` and waits until the rule list has painted its result.
double TimePainted(QWidget& list, const std::function<void()>& action) {
  PaintWatcher watcher(list);
  const Clock::time_point start = Clock::now();
  action();
  Require(QTest::qWaitFor([&] { return watcher.painted; }, 10000), "a paint");
  return Seconds(start);
}

RuleListTimes TimeRuleList(const fs::path& programFolder) {
  AnsweringPrompts prompts;
  MainWindow form(prompts, "/nonexistent/");
  form.show();
  Require(QTest::qWaitForWindowExposed(&form), "the window to show");
  auto* view = form.findChild<QTreeView*>("lvReplaceStrings");
  RuleListTimes times;
  times.load = TimePainted(*view->viewport(),
                           [&] { form.LoadReplaceList((programFolder / "Default.lst").string()); });
  QItemSelection everyOther;
  for (int row = 1; row < view->model()->rowCount(); row += 2)
    everyOther.select(view->model()->index(row, 0), view->model()->index(row, 0));
  view->selectionModel()->select(everyOther,
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  times.move =
      TimePainted(*view->viewport(), [&] { form.findChild<QAction*>("AMoveUp")->trigger(); });
  times.remove =
      TimePainted(*view->viewport(), [&] { form.findChild<QAction*>("ADelete")->trigger(); });
  Require(view->model()->rowCount() == 5000, "5,000 rules left");
  return times;
}

double TimeWindowRun(const fs::path& folder, const fs::path& programFolder) {
  AnsweringPrompts prompts;
  MainWindow form(prompts, programFolder.string() + "/");
  form.PrepareMainWindow();
  form.show();
  Require(QTest::qWaitForWindowExposed(&form), "the window to show");
  form.findChild<QTabWidget*>("PageControl")->setCurrentIndex(1);
  form.findChild<QLineEdit*>("edtFolder")->setText(QString::fromStdString(folder.string()));
  form.findChild<QComboBox*>("cmbMask")->setEditText(QStringLiteral("*.*"));
  form.findChild<QPushButton*>("btnRefresh")->click();
  const Clock::time_point start = Clock::now();
  form.RunCorrection(false);
  return Seconds(start);
}

double TimeBatchRun(const fs::path& folder, const fs::path& programFolder) {
  ReplaceList list;
  LoadReplaceList(list, (programFolder / "Default.lst").string());
  const Clock::time_point start = Clock::now();
  std::vector<std::string> paths;
  for (const auto& entry : fs::directory_iterator(folder)) paths.push_back(entry.path().string());
  std::sort(paths.begin(), paths.end());
  FileCorrector corrector(list, {.ignoreCase = true, .useConditions = false});
  CorrectFiles(corrector, paths);
  return Seconds(start);
}

}  // namespace
}  // namespace textmason

int main(int argc, char** argv) {
  using namespace textmason;
  QApplication application(argc, argv);
  const fs::path work =
      argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "textmason-window-bench";
  fs::remove_all(work);
  const fs::path many = work / "many", small = work / "small", program = work / "program";
  for (const fs::path& folder : {many, small, program}) fs::create_directories(folder);

  WriteFile(program / "Default.lst", ListOfOneRule(std::string(20 << 20, 'x')));
  double closing = 0;
  const double showing = TimeStart(program, &closing);
  std::printf("start, a rule of 20 MB:         %.3f s to the first paint, %.3f s to close\n",
              showing, closing);

  for (int i = 0; i < 100000; ++i) WriteFile(many / NumberedName("file", i), "");
  std::printf("refresh, 100,000 files:        %.3f s (median of 5)\n",
              MedianOf(5, [&] { return TimeRefresh(many); }));
  fs::remove_all(many);

  WriteFile(program / "Default.lst", ListOfRules(10000));
  std::printf("start, 10,000 rules:           %.3f s to the first paint (median of 5)\n",
              MedianOf(5, [&] { return TimeStart(program); }));
  std::vector<double> loads, moves, removals;
  for (int run = 0; run < 5; ++run) {
    const RuleListTimes times = TimeRuleList(program);
    loads.push_back(times.load);
    moves.push_back(times.move);
    removals.push_back(times.remove);
  }
  std::printf("10,000 rules: load %.3f s, move 5,000 up %.3f s, delete 5,000 %.3f s (medians)\n",
              Median(loads), Median(moves), Median(removals));

  const std::string text(2000, 'x');
  for (int i = 0; i < 10000; ++i) WriteFile(small / NumberedName("f", i), text);
  WriteFile(program / "Default.lst", ListOfRules(20));
  // In turns, so that both meet the same state of the machine.
  std::vector<double> batchTimes, windowTimes;
  for (int run = 0; run < 9; ++run) {
    batchTimes.push_back(TimeBatchRun(small, program));
    windowTimes.push_back(TimeWindowRun(small, program));
  }
  const double batch = Median(batchTimes), window = Median(windowTimes);
  std::printf(
      "file run, 10,000 small files:  window %.3f s, batch %.3f s (%+.1f %%, medians of 9)\n",
      window, batch, (window / batch - 1) * 100);
  fs::remove_all(work);
  return 0;
}
