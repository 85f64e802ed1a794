#pragma once
// Where the running program and its loaded libraries live.
#include <string>

namespace vorn::platform {

// Full path of the running executable (from /proc/self/exe); empty when the
// link cannot be read.
std::string ProgramPath();

// Folder of the running executable, without a trailing "/"; empty on failure.
std::string ProgramFolder();

// Full path of the executable or shared object that contains `address`
// (a function or object of that module), through dladdr; empty when the
// address belongs to no loaded module.
std::string ModulePath(const void* address);

// Folder of ModulePath(address), without a trailing "/"; empty on failure.
std::string ModuleFolder(const void* address);

// The folder part of a path: everything before its last "/" ("/" for a
// file directly under the root, "" for a bare name).
std::string FolderOf(const std::string& path);

}  // namespace vorn::platform
