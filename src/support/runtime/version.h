#pragma once
// Version of the system, as the programs print it.
namespace vorn {
const char* VersionString();
}
