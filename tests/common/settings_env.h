#pragma once
// A scratch folder whose settings store the code under test uses: tests
// that need the store point VORN_REGISTRY at a file of their own.
#include <string>

#include "common/scoped_env.h"
#include "common/temp_folder.h"

namespace vorn_test {

// Makes "<TMPDIR>/<prefix>-XXXXXX" and names "<folder>/registry.reg" in
// VORN_REGISTRY. At the end VORN_REGISTRY gets its old value back first,
// then the folder goes. Folder() is empty when it could not be made.
class ScratchSettings {
 public:
  explicit ScratchSettings(const std::string& prefix)
      : folder_(prefix), store_(folder_.File("registry.reg")), registry_("VORN_REGISTRY", store_) {}

  const std::string& Folder() const { return folder_.Path(); }
  // The settings store file (it need not exist yet).
  const std::string& Store() const { return store_; }
  std::string File(const std::string& name) const { return folder_.File(name); }

 private:
  TempFolder folder_;  // declared first: removed after VORN_REGISTRY is put back
  std::string store_;
  ScopedEnv registry_;
};

}  // namespace vorn_test
