#pragma once
// The entry of libCalvoraGui.so for GUI programs: a window that shows one
// screen of a form-set file live.
#include <QWidget>
#include <memory>
#include <string>

#define CALVORA_GUI_EXPORT __attribute__((visibility("default")))

// GUI programs resolve the export by its mangled name, so it keeps the
// namespace it has always had; the rest of the library is in
// vorn::calvora::gui.
namespace calvora::gui {

// A top-level window showing screen `index` (from 0) of the form set in the
// file at `path` with live controls; the window owns the form set. Null,
// with the reason in `error`, when the file does not load (the reason it
// was refused) or has no such screen. The first call makes the program's
// prompts the user's (script messages in message boxes, help in the
// browser, a folder dialog where a folder is picked); F1 in the window
// opens the help at the screen's help number.
//
// As a page (the default), the screen is laid out as its exported search
// page shows it (simple_page.h); designed, each control stands at its own
// rectangle. The project beside the form set ("<name>.cfg" in the same
// folder, where the form writer puts both) gives the page its DBID and the
// fields' names; without it the screen still shows, and Search says that
// there is no project. A status line under the screen tells what a pressed
// button does and what it could not do.
enum class ScreenLayout { kPage, kDesigned };
CALVORA_GUI_EXPORT std::unique_ptr<QWidget> OpenFormScreen(const std::string& path, int index, std::string& error,
                                                           ScreenLayout layout = ScreenLayout::kPage);

}  // namespace calvora::gui
