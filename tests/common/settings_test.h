#pragma once
// A test fixture with a scratch folder and a settings store of its own.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "common/settings_env.h"
#include "common/temp_folder.h"

namespace vorn_test {

// Each test gets "<TMPDIR>/<prefix>-XXXXXX" in folder_, and VORN_REGISTRY
// names store_ ("<folder_>/registry.reg") until TearDown() puts the old
// value back and removes the folder. A derived SetUp() calls this one first
// and returns when HasFatalFailure().
class ScratchSettingsTest : public ::testing::Test {
 protected:
  explicit ScratchSettingsTest(std::string prefix) : prefix_(std::move(prefix)) {}

  void SetUp() override {
    scratch_.emplace(prefix_);
    ASSERT_FALSE(scratch_->Folder().empty()) << "no scratch folder under " << TempRoot();
    folder_ = scratch_->Folder();
    store_ = scratch_->Store();
  }
  void TearDown() override { scratch_.reset(); }

  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  std::string folder_;
  std::string store_;

 private:
  std::string prefix_;
  std::optional<ScratchSettings> scratch_;
};

}  // namespace vorn_test
