/*
 * Runs a handler at once and reports only errors derived from std::exception; anything else
 * reaches the caller.
 */
#include "ui/Guarded.h"

#include <exception>

#include "ui/Prompts.h"
#include "ui/QtText.h"

namespace textmason {

void RunGuarded(Prompts& prompts, QWidget* owner, const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    prompts.ErrorBox(owner, ErrorText(error.what()));
  }
}

}  // namespace textmason
