#pragma once
// The entry of libCalvoraGui.so for GUI programs: a window that shows one
// screen of a form-set file live.
#include <QWidget>
#include <memory>
#include <string>

#define CALVORA_GUI_EXPORT __attribute__((visibility("default")))

namespace calvora::gui {

// A top-level window showing screen `index` (from 0) of the form set in the
// file at `path` with live controls; the window owns the form set. Null,
// with the reason in `error`, when the file does not load (the reason it
// was refused) or has no such screen. The first call makes the program's
// prompts the user's (script messages in message boxes, help in the
// browser, a folder dialog where a folder is picked); F1 in the window
// opens the help at the screen's help number.
CALVORA_GUI_EXPORT std::unique_ptr<QWidget> OpenFormScreen(const std::string& path, int index, std::string& error);

}  // namespace calvora::gui
