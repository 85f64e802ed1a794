#pragma once
// The client's message boxes: the caption "Orvex Administrator" and the
// exclamation icon. Tests put a handler of their own in place, which
// records the texts and gives the answers.
#include <QString>
#include <functional>

class QWidget;

namespace vorn::brennick {

inline constexpr char kCaption[] = "Orvex Administrator";

// Shows a text.
void Tell(QWidget* parent, const QString& text);
// Asks a yes/no question; true for Yes.
bool Ask(QWidget* parent, const QString& question);

struct PromptHandler {
  std::function<void(const QString&)> tell;
  std::function<bool(const QString&)> ask;
};
// An empty handler restores the message boxes.
void SetPromptHandler(PromptHandler handler);

}  // namespace vorn::brennick
