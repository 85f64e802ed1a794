#pragma once
// Emptying and copying folders.
#include <functional>
#include <string>

// Deletes every file, link and subfolder under `folder` (links are removed,
// never followed, so nothing outside the folder is touched); the folder
// itself goes too when `remove_root` is non-zero. Refuses (0, errno EINVAL)
// an empty path and any path that resolves to "/". Non-zero when
// everything was deleted; 0 when something stayed or the folder could not
// be read (errno tells why).
int CleanDirectory(const std::string& folder, int remove_root);

// Creates the folder `to` (as CreatePath does), then copies every regular
// file directly in `from` (not its subfolders) into it, overwriting. Goes on
// after a failed copy; non-zero when every copy succeeded.
int CopyAllFiles(const std::string& from, const std::string& to);

// The folder picker of a desktop program: the program installs one (a
// folder dialog of its toolkit); this library never opens a window itself.
// The picker gets the owner window (the toolkit's, or null), the dialog's
// title and the folder to start in, and answers true with the chosen
// folder in `path`.
using FolderPicker = std::function<bool(void* owner, const std::string& title, std::string& path)>;
// Installs the picker (an empty one removes it). Set before the windows
// open, from the GUI thread.
void SetFolderPicker(FolderPicker picker);
// Lets the user choose a folder: non-zero with the folder in `path`; 0 when
// the user cancelled, or when no picker is installed (a program without a
// display), `path` unchanged.
int BrowseForFolder(void* owner, std::string& path, const std::string& title);

