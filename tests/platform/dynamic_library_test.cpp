/*
 * Loads a small plug-in and a system library and checks how lookup, error texts and ownership
 * behave. A library is opened by name, in the constructor or through Open, and its functions and
 * data are then fetched by symbol name. A failed call leaves its reason in ErrorMessage and a
 * later successful lookup empties it, so the checks on the text depend on the order of the calls.
 * The plug-in has to lie in the program's own folder, or the path check fails.
 */
#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

#include "platform/program_path.h"

using vorn::platform::DynamicLibrary;

namespace {
constexpr char kPlugin[] = "libvorn_test_plugin.so";
}

TEST(DynamicLibrary, BareNameIsFoundBesideTheProgram) {
  DynamicLibrary library(kPlugin);
  ASSERT_TRUE(library.IsOpen()) << library.ErrorMessage();
  EXPECT_EQ(library.Path(), vorn::platform::ProgramFolder() + "/" + kPlugin);
  auto* add = library.Function<int(int, int)>("vorn_test_add");
  ASSERT_NE(add, nullptr) << library.ErrorMessage();
  EXPECT_EQ(add(2, 3), 5);
  // A data symbol comes back as an untyped address, so the cast has to agree with the type the
  // plug-in defines.
  auto* counter = static_cast<int*>(library.Symbol("vorn_test_counter"));
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(*counter, 41);
  EXPECT_TRUE(library.ErrorMessage().empty());
}

TEST(DynamicLibrary, BareNameNotBesideTheProgramUsesTheNormalSearch) {
  DynamicLibrary library;
  ASSERT_TRUE(library.Open("libm.so.6")) << library.ErrorMessage();
  // The path stays as given, because the file was not found in the program's folder.
  EXPECT_EQ(library.Path(), "libm.so.6");
  EXPECT_NE(library.Symbol("cos"), nullptr);
}

TEST(DynamicLibrary, FailuresCarryClearTexts) {
  DynamicLibrary missing("libvorn_no_such_plugin.so");
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_NE(missing.ErrorMessage().find("libvorn_no_such_plugin.so"), std::string::npos) << missing.ErrorMessage();
  EXPECT_NE(missing.ErrorMessage().find("No such file"), std::string::npos) << missing.ErrorMessage();
  EXPECT_EQ(missing.Symbol("anything"), nullptr);
  // The failed lookup on a library that never opened must leave a text too.
  EXPECT_FALSE(missing.ErrorMessage().empty());

  DynamicLibrary empty;
  EXPECT_FALSE(empty.Open(""));
  EXPECT_FALSE(empty.ErrorMessage().empty());

  // Not a shared object at all.
  DynamicLibrary not_elf(VORN_SOURCE_DIR "/CMakeLists.txt");
  EXPECT_FALSE(not_elf.IsOpen());
  EXPECT_NE(not_elf.ErrorMessage().find("CMakeLists.txt"), std::string::npos);

  DynamicLibrary library(kPlugin);
  ASSERT_TRUE(library.IsOpen());
  EXPECT_EQ(library.Symbol("vorn_test_hidden"), nullptr);  // hidden by the plug-in build
  EXPECT_NE(library.ErrorMessage().find("vorn_test_hidden"), std::string::npos) << library.ErrorMessage();
  EXPECT_EQ(library.Symbol("no_such_symbol"), nullptr);
  // A success after a failure clears the text.
  EXPECT_NE(library.Symbol("vorn_test_add"), nullptr);
  EXPECT_TRUE(library.ErrorMessage().empty());
}

TEST(DynamicLibrary, MoveAndClose) {
  DynamicLibrary first(kPlugin);
  ASSERT_TRUE(first.IsOpen());
  // The move hands the open library over: lookups go on through the new object.
  DynamicLibrary second(std::move(first));
  EXPECT_FALSE(first.IsOpen());  // NOLINT(bugprone-use-after-move): moved-from state is specified
  ASSERT_TRUE(second.IsOpen());
  EXPECT_NE(second.Symbol("vorn_test_add"), nullptr);
  DynamicLibrary third;
  third = std::move(second);
  EXPECT_TRUE(third.IsOpen());
  third.Close();
  EXPECT_FALSE(third.IsOpen());
  EXPECT_TRUE(third.Path().empty());
  third.Close();  // harmless twice
}
