#pragma once
// Files of the HTML export: whole text files read and written, pictures
// copied.
#include <string>

namespace vorn::calvora {

// The whole file; 0 (and an empty text) when it cannot be read.
int ReadWholeFile(const std::string& path, std::string& text);
// Replaces the file in one atomic step (a temporary file beside it, then a
// rename), readable by others (the web server). 1 or 0.
int WriteWholeFile(const std::string& path, const std::string& text);
// Whether the path names a regular file (not a link) that starts as a BMP,
// GIF, JPEG or PNG picture does.
bool IsPictureFile(const std::string& path);
// The last component of a path when it can name a file in a folder: not
// empty, ".", ".." and without "/" or "\"; else empty.
std::string SafeFileName(const std::string& path);
// Copies a picture file into a folder under its own name; 0 when the source
// is not a picture file, its name is not a plain file name, or the copy
// fails.
int CopyPictureInto(const std::string& picture, const std::string& folder);

}  // namespace vorn::calvora
