// Settings.xml: the window's bounds, the column widths, the folder and the masks between runs.

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeView>

#include <algorithm>

#include "platform/Error.h"
#include "storage/SettingsFile.h"
#include "ui/Prompts.h"
#include "ui/MainWindow.h"

namespace textmason {
namespace {

constexpr const char* kSettingsFile = "Settings.xml";

// Stored numbers are taken within what a screen can show, so that no value of a damaged or
// hand-made file can ask for a window or a column of absurd size.
constexpr int kLargestCoordinate = 32767;

int ReadCoordinate(const SettingsFile& settings, const char* name, int defaultValue) {
  return std::clamp(ReadSettingInteger(settings.Text(name), defaultValue), -kLargestCoordinate,
                    kLargestCoordinate);
}

int ReadWidth(const SettingsFile& settings, const char* name, int defaultValue) {
  return std::clamp(ReadSettingInteger(settings.Text(name), defaultValue), 0, kLargestCoordinate);
}

QString TextOf(const SettingsFile& settings, const char* name) {
  return QString::fromStdString(settings.Text(name));
}

std::string Utf8(const QString& text) { return text.toStdString(); }

}  // namespace

void MainWindow::LoadSettings() {
  try {
    ApplySettings(SettingsFile::Read(programFolder_ + kSettingsFile));
  } catch (const std::exception&) {
    // What was applied before the failure stays.
    prompts_.Warning(this, QStringLiteral("Внимание"),
                     QStringLiteral("Файл Settings.xml поврежден. Часть настроек загрузить\n"
                                    "не удалось."));
  }
}

// Each step is applied before the next is read: a bad value ends the loading there.
void MainWindow::ApplySettings(const SettingsFile& settings) {
  const int left = ReadCoordinate(settings, "Left", x());
  const int top = ReadCoordinate(settings, "Top", y());
  const int width = ReadWidth(settings, "Width", this->width());
  const int height = ReadWidth(settings, "Height", this->height());
  move(left, top);
  resize(width, height);  // the minimum size still applies

  lvReplaceStrings->header()->resizeSection(0, ReadWidth(settings, "Replaces_Column1", 330));
  lvReplaceStrings->header()->resizeSection(1, ReadWidth(settings, "Replaces_Column2", 330));
  lvFiles->header()->resizeSection(0, ReadWidth(settings, "Files_Column1", 600));

  edtFolder->setText(TextOf(settings, "FilesFolder"));
  cmbMask->setEditText(TextOf(settings, "CurMask"));
  for (const std::string& mask : SplitMasks(settings.Text("Masks")))
    cmbMask->addItem(QString::fromStdString(mask));
  if (cmbMask->currentText().isEmpty()) cmbMask->setEditText(QStringLiteral("*.*"));
  if (!edtFolder->text().isEmpty()) RefreshFileList();
}

void MainWindow::SaveSettings() {
  std::vector<std::string> userMasks;
  for (int i = BuiltInMaskCount; i < cmbMask->count(); ++i)
    userMasks.push_back(Utf8(cmbMask->itemText(i)));
  const std::vector<std::pair<std::string, std::string>> values = {
      {"Masks", JoinMasks(userMasks)},
      {"Left", std::to_string(x())},
      {"Top", std::to_string(y())},
      {"Width", std::to_string(width())},
      {"Height", std::to_string(height())},
      {"Replaces_Column1", std::to_string(lvReplaceStrings->header()->sectionSize(0))},
      {"Replaces_Column2", std::to_string(lvReplaceStrings->header()->sectionSize(1))},
      {"Files_Column1", std::to_string(lvFiles->header()->sectionSize(0))},
      {"FilesFolder", Utf8(edtFolder->text())},
      {"CurMask", Utf8(cmbMask->currentText())},
  };
  try {
    WriteSettings(values, programFolder_ + kSettingsFile);
  } catch (const Error&) {
    // Settings that cannot be written are not reported; the old file stays.
  }
}

}  // namespace textmason
