// The look file: stored and absolute paths, loading defaults, saving.
#include <gtest/gtest.h>

#include "support/fields_test_util.h"
#include "support/project/look_file.h"
#include "support/util/paths.h"

using fields_test::FieldFixture;
using fields_test::ReadFile;
using fields_test::Scratch;
using fields_test::WriteFile;

// Drives CVornFileLCL objects through Load, the getters and setters, Save and Reset, and compares
// the results with literal text and file bytes. The folder given to SetCFGPath is the state behind
// the path checks: the plain getters join a path to it, while the GetPart getters give the
// relative form that is kept. Calls on one object build on each other, so the order of the steps
// inside a test matters.
TEST(LookFile, FixtureRoundTripsByteForByte) {
  Scratch scratch;
  CVornFileLCL look;
  look.SetCFGPath("/srv/db/manuals");
  ASSERT_EQ(look.Load(FieldFixture("look.lcl")), 1);
  EXPECT_EQ(look.GetBackground(), "/srv/db/manuals/pics/bg.gif");
  EXPECT_EQ(look.GetPartBackground(), "pics/bg.gif");
  EXPECT_EQ(look.IsTileBackground(), 1);
  EXPECT_EQ(look.GetHeader(), "Product manuals");
  EXPECT_EQ(look.GetPrintHeader(), "Printed from the manuals");
  EXPECT_EQ(look.GetSplash(), "/srv/db/manuals/pics/splash.png");
  EXPECT_EQ(look.GetSplashDisplayTime(), 3);
  EXPECT_EQ(look.IsPersonalProfile(), 1);
  // The stored ../shared/profile.gif is joined to /srv/db/manuals and then folded: the two dots
  // drop manuals, which leaves /srv/db/shared/profile.gif.
  EXPECT_EQ(look.GetPersonalProfileBackground(), "/srv/db/shared/profile.gif");
  EXPECT_EQ(look.GetPartPersonalBackground(), "../shared/profile.gif");
  EXPECT_EQ(look.GetPersonalProfileLabelFontColor(), 0x0080FFu);
  EXPECT_EQ(look.GetAbout(), "/srv/db/manuals/about.html");
  EXPECT_EQ(look.GetRegistryString(), "Manuals");
  EXPECT_EQ(look.GetLimitation(), "10  153");

  ASSERT_EQ(look.Save(scratch.File("out.lcl")), 1);
  // Save into a fresh file has to give the fixture's exact bytes, so a changed key order, spacing
  // or line end fails here even when the values would still load.
  EXPECT_EQ(ReadFile(scratch.File("out.lcl")), ReadFile(FieldFixture("look.lcl")));
}

TEST(LookFile, MissingKeysTakeTheirDefaults) {
  Scratch scratch;
  WriteFile(scratch.File("empty.lcl"), "");
  CVornFileLCL look;
  // A 9 is set before loading so that a kept value can be told from the default of 1.
  look.SetSplashDisplayTime(9);
  look.SetCFGPath("/db");
  EXPECT_EQ(look.Load(scratch.File("empty.lcl")), 1);
  EXPECT_EQ(look.GetBackground(), "");
  EXPECT_EQ(look.IsTileBackground(), 0);
  EXPECT_EQ(look.GetHeader(), "");
  EXPECT_EQ(look.GetSplash(), "");
  EXPECT_EQ(look.GetSplashDisplayTime(), 9);  // no splash path: the time stays
  EXPECT_EQ(look.IsPersonalProfile(), 0);
  EXPECT_EQ(look.GetLimitation(), "");
  EXPECT_EQ(look.GetAbout(), "");
  EXPECT_EQ(look.GetRegistryString(), "");

  // This file has a splash path but no display time, so the 9 gives way to 1.
  WriteFile(scratch.File("splash.lcl"), "[Splash Screen]\nPath=s.png\n");
  look.Load(scratch.File("splash.lcl"));
  EXPECT_EQ(look.GetSplashDisplayTime(), 1);
  EXPECT_EQ(look.GetSplash(), "/db/s.png");

  // A file that does not exist also gives 1, so the result of Load cannot tell a caller whether
  // the file was there.
  EXPECT_EQ(look.Load(scratch.File("missing.lcl")), 1);
}

TEST(LookFile, PersonalProfileReadsOnlyWhenOn) {
  Scratch scratch;
  struct Case {
    const char* on;
    int profile;
  };
  // The match is exact: only upper case YES turns the profile on, and an unknown word counts as
  // off.
  const Case cases[] = {{"YES", 1}, {"NO", 0}, {"maybe", 0}, {"yes", 0}};
  for (const Case& c : cases) {
    // Background and Color are present in every round, so the empty path and the 0 come from the
    // switch and not from missing keys.
    WriteFile(scratch.File("p.lcl"), std::string("[Personal Profile]\nOn=") + c.on +
                                        "\nBackground=p.gif\nColor=1 2 3\n");
    CVornFileLCL look;
    look.SetCFGPath("/db");
    look.Load(scratch.File("p.lcl"));
    EXPECT_EQ(look.IsPersonalProfile(), c.profile) << c.on;
    EXPECT_EQ(look.GetPersonalProfileBackground(), c.profile ? "/db/p.gif" : "") << c.on;
    // The first number goes into the lowest byte: 1 + 2 * 0x100 + 3 * 0x10000 = 0x030201.
    EXPECT_EQ(look.GetPersonalProfileLabelFontColor(), c.profile ? 0x030201u : 0u) << c.on;
  }
}

TEST(LookFile, SaveWritesTheFixedLayoutAndKeepsOtherKeys) {
  Scratch scratch;
  const std::string path = scratch.File("l.lcl");
  WriteFile(path, "; made by hand\n[Personal Profile]\nLayout=5 5\nOn=NO\nBackground=old.gif\n\n[Extra]\nKeep=1\n");
  CVornFileLCL look;
  look.Load(path);
  EXPECT_EQ(look.GetLimitation(), "5 5");
  ASSERT_EQ(look.Save(path), 1);
  const std::string text = ReadFile(path);
  // The loaded 5 5 is not written back; Save puts the fixed layout text in its place, with two
  // spaces between the numbers.
  EXPECT_NE(text.find("Layout=10  153\nOn=NO\n"), std::string::npos);
  // The hand-written comment and the unrelated section must outlive a save. Rewriting the file
  // from the object's own values alone would lose both.
  EXPECT_NE(text.find("; made by hand\n"), std::string::npos);
  EXPECT_NE(text.find("[Extra]\nKeep=1\n"), std::string::npos);

  // A file that cannot be written: 0, nothing thrown.
  EXPECT_EQ(look.Save(scratch.File("no/such/l.lcl")), 0);
}

TEST(LookFile, PathsFollowTheConfigurationFolder) {
  CVornFileLCL look;
  look.SetCFGPath("/db/");
  // The trailing slash is cut, so joining a relative path gives one slash and not two.
  EXPECT_EQ(look.GetCFGPath(), "/db");
  look.SetBackground("pics/bg.gif");
  EXPECT_EQ(look.GetBackground(), "/db/pics/bg.gif");
  EXPECT_EQ(look.GetPartBackground(), "pics/bg.gif");

  look.SetAbout("/db/html/about.html");  // absolute: stored relative
  EXPECT_EQ(look.GetPartAbout(), "html/about.html");
  look.SetSplash("/elsewhere/s.png");
  EXPECT_EQ(look.GetSplash(), "/elsewhere/s.png");
  EXPECT_EQ(look.GetPartSplash(), MakeRelativePath("/elsewhere/s.png", "/db"));

  // Both paths follow the new folder, even the about page that was given as absolute, because the
  // getters join the relative part to the current folder.
  look.SetCFGPath("/moved/db");
  EXPECT_EQ(look.GetBackground(), "/moved/db/pics/bg.gif");
  EXPECT_EQ(look.GetAbout(), "/moved/db/html/about.html");

  // An empty path stays empty and does not turn into the folder itself.
  look.SetBackground("");
  EXPECT_EQ(look.GetBackground(), "");
  EXPECT_EQ(look.GetPartBackground(), "");

  EXPECT_EQ(look.MakeAbsolutePath("x/y.gif"), "/moved/db/x/y.gif");
  EXPECT_EQ(look.MakeRelativePath("/moved/db/x/y.gif"), "x/y.gif");

  // Without a configuration folder a relative path is the program's.
  CVornFileLCL bare;
  bare.SetBackground("bg.gif");
  EXPECT_EQ(bare.GetBackground(), GetAppDirectory() + "/bg.gif");
}

TEST(LookFile, RegistryStringAndReset) {
  CVornFileLCL look;
  // The string in memory is Db1\Sub; everything from the backslash on is dropped.
  look.SetRegistryString("Db1\\Sub");
  EXPECT_EQ(look.GetRegistryString(), "Db1");
  look.SetRegistryString("Plain");
  EXPECT_EQ(look.GetRegistryString(), "Plain");

  Scratch scratch;
  WriteFile(scratch.File("l.lcl"), "[Personal Profile]\nLayout=7 7\n[Header]\nTitle=T\n");
  look.SetCFGPath("/db");
  look.Load(scratch.File("l.lcl"));
  look.SetTileBackground(1);
  look.Reset();
  EXPECT_EQ(look.GetHeader(), "");
  EXPECT_EQ(look.IsTileBackground(), 0);
  EXPECT_EQ(look.GetSplashDisplayTime(), 1);
  // Reset forgets the folder too, so SetCFGPath has to be called again before relative paths
  // resolve against it.
  EXPECT_EQ(look.GetCFGPath(), "");
  EXPECT_EQ(look.GetLimitation(), "7 7");  // stays
}
