#pragma once
// The windows' handlers run guarded: an error a handler throws is shown in an error box, and the
// window goes on.

#include <QObject>
#include <QWidget>

#include <functional>

namespace textmason {

class Prompts;

// Runs `handler`; an error it throws is shown in an error box owned by `owner`.
void RunGuarded(Prompts& prompts, QWidget* owner, const std::function<void()>& handler);

// Runs `receiver`'s `handler` guarded whenever `sender` emits `signal`; the error box belongs to
// the receiver's window.
template <typename Sender, typename Signal, typename Receiver>
void ConnectGuarded(Sender* sender, Signal signal, Receiver* receiver, void (Receiver::*handler)(),
                    Prompts& prompts) {
  QObject::connect(sender, signal, receiver, [receiver, handler, &prompts] {
    RunGuarded(prompts, receiver->window(), [&] { (receiver->*handler)(); });
  });
}

}  // namespace textmason
