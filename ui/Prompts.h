#pragma once
// Everything that waits for the user outside the windows' own controls: message boxes, the
// folder dialog and the modal dialogs. The program shows real ones (DialogPrompts); tests answer
// them without a person.

#include <QString>

#include <optional>

class QDialog;
class QWidget;

namespace textmason {

class Prompts {
 public:
  virtual ~Prompts() = default;

  // A warning box: warning icon, OK button.
  virtual void Warning(QWidget* owner, const QString& caption, const QString& text) = 0;
  // A question box: question icon, Yes and No. True for Yes.
  virtual bool Question(QWidget* owner, const QString& caption, const QString& text) = 0;
  // An information box: information icon, OK button.
  virtual void Information(QWidget* owner, const QString& caption, const QString& text) = 0;
  // The report of an error that ended an action: the error's text, critical icon, OK button.
  virtual void ErrorBox(QWidget* owner, const QString& text) = 0;
  // The folder dialog with `folder` preselected; nothing when it is cancelled.
  virtual std::optional<QString> ChooseFolder(QWidget* owner, const QString& title,
                                              const QString& folder) = 0;
  // Opens a web or mail address with the system's handler.
  virtual void OpenUrl(const QString& address) = 0;
  // Shows one of the program's dialogs modally; returns its result (QDialog::Accepted or
  // QDialog::Rejected).
  virtual int ShowModal(QDialog& dialog) = 0;
};

// Real boxes and dialogs.
class DialogPrompts final : public Prompts {
 public:
  void Warning(QWidget* owner, const QString& caption, const QString& text) override;
  bool Question(QWidget* owner, const QString& caption, const QString& text) override;
  void Information(QWidget* owner, const QString& caption, const QString& text) override;
  void ErrorBox(QWidget* owner, const QString& text) override;
  std::optional<QString> ChooseFolder(QWidget* owner, const QString& title,
                                      const QString& folder) override;
  void OpenUrl(const QString& address) override;
  int ShowModal(QDialog& dialog) override;
};

}  // namespace textmason
