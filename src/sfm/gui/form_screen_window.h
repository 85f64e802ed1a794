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
// with the reason in `error`, when the file does not load or has no such
// screen.
CALVORA_GUI_EXPORT std::unique_ptr<QWidget> OpenFormScreen(const std::string& path, int index, std::string& error);

}  // namespace calvora::gui
