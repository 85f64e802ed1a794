// vornadmin: administers a search server from the command line (see
// admin_tool.h and `vornadmin --help`).
#include <iostream>

#include "message/tools/admin_tool.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return vorn::vornadmin::RunAdminTool(args, std::cout, std::cerr);
}
