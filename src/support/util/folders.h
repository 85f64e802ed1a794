#pragma once
// Emptying and copying folders.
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
