/*
 * Checks CVornFileCFG, which loads a project configuration from INI-style text, resolves the file
 * names in it and saves it again. The tests write a scratch file, load it, change it through
 * setters or static calls, and then compare the bytes on disk or load them into a second object.
 * INIWorker serves to look at stored values directly and to save inside a batch. File types live
 * in a separate CVornFileIDX, which a configuration may own or borrow.
 */
#include "support/project/project_cfg.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "project_files_test_util.h"
#include "support/project/index_request.h"
#include "support/project/ini_worker.h"

namespace {

using project_files_test::Fixture;
using project_files_test::Local;
using project_files_test::ReadFile;
using project_files_test::ScopedTimeZone;
using project_files_test::TempDir;
using project_files_test::WriteFile;
using std::chrono::hours;
using std::chrono::seconds;

// The zone is fixed because update times are stored as local wall-clock text: time 0 reads
// 00:00:00 01/01/1970 only at a zero offset. Each test gets its own fixture object, and so its own
// folder.
class ProjectCfgTest : public ::testing::Test {
 protected:
  ScopedTimeZone zone_{"UTC0"};
  TempDir dir_;
};

TEST_F(ProjectCfgTest, FixtureLoadsAndSavesWithTheSameBytes) {
  const std::string path = dir_.File("docs.cfg");
  const std::string original = ReadFile(Fixture("docs.cfg"));
  // Save writes to the path it loaded from, so the test works on a copy and the checked-in fixture
  // stays as it is.
  WriteFile(path, original);

  CVornFileCFG cfg;
  auto* idx = new CVornFileIDX;  // handed over: the configuration owns it
  // The second argument 1 passes ownership. The raw pointer stays usable for the checks below
  // because cfg outlives them.
  cfg.SetIDX(idx, 1);
  ASSERT_EQ(cfg.Load(path), 1);
  EXPECT_EQ(cfg.GetIndexName(), "Docs");
  EXPECT_EQ(cfg.GetDatabaseID(), "Docs");
  EXPECT_EQ(cfg.GetIndexFolder(), "/srv/vorn/db/Docs");
  EXPECT_EQ(cfg.GetLanguage(), "English");
  EXPECT_EQ(cfg.IsResultViewRTL(), 0);
  EXPECT_EQ(cfg.GetToolbarSize(), "30");
  EXPECT_EQ(cfg.IsSpideringEnabled(), 1);
  EXPECT_EQ(cfg.IsLoadable(), 1);
  EXPECT_EQ(cfg.GetSchedule(), SCHEDULE_WEEKLY);
  EXPECT_EQ(cfg.GetScheduleMask(), 65);
  EXPECT_EQ(cfg.GetScheduleTime(), hours(8));
  EXPECT_EQ(cfg.IsAutomatic(), 1);
  EXPECT_EQ(cfg.IsReplaceLater(), 1);
  EXPECT_EQ(cfg.IsLastUpdateOK(), 1);
  EXPECT_EQ(cfg.GetLastUpdateTime(), Local(2023, 12, 31, 7, 5));
  // A relative name in the file is resolved against the folder of the configuration, here the
  // scratch folder and not the fixture's.
  EXPECT_EQ(cfg.GetFileLOG(), dir_.File("logs/Docs.log"));
  EXPECT_EQ(cfg.GetTempFolder(), "/var/tmp/vorn");
  EXPECT_EQ(cfg.GetIndexDestFolder(), "/var/tmp/vorn/index");
  ASSERT_EQ(cfg.GetNumOfFileTypes(), 2);
  EXPECT_EQ(idx->GetFileType(0)->GetName(), "HTML Files");
  EXPECT_EQ(idx->GetFileType(1)->GetFTDfileName(), "/srv/shared/plain text.ftd");
  ASSERT_EQ(cfg.GetPath2URL().GetCount(), 2);

  ASSERT_EQ(cfg.Save(), 1);
  // Loading and saving without a change must be lossless, down to key order and blank lines.
  EXPECT_EQ(ReadFile(path), original);

  // Without a file-type object the FileType sections are left alone.
  CVornFileCFG plain(path);
  // No CVornFileIDX was set, so the count is 0 although the file describes two types. Save must
  // not write that 0 back over them.
  EXPECT_EQ(plain.GetNumOfFileTypes(), 0);
  ASSERT_EQ(plain.Save(), 1);
  EXPECT_EQ(ReadFile(path), original);
}

TEST_F(ProjectCfgTest, MissingKeysTakeTheirDefaults) {
  const std::string path = dir_.File("docs.cfg");
  WriteFile(path, "[General Definitions]\nIndexName=Docs\n");
  CVornFileCFG cfg;
  ASSERT_EQ(cfg.Load(path), 1);
  EXPECT_EQ(cfg.GetCFGFolder(), dir_.Path());
  // Default names come from the index name, not from the name of the configuration file: docs.cfg
  // gives Docs.ini.
  EXPECT_EQ(cfg.GetFileINI(), dir_.File("Docs.ini"));
  EXPECT_EQ(cfg.GetFileIDX(), dir_.File("Docs.idx"));
  EXPECT_EQ(cfg.GetFileFIN(), dir_.File("Docs.fin"));
  EXPECT_EQ(cfg.GetFileLOG(), dir_.File("Docs.log"));
  EXPECT_EQ(cfg.GetFileLCL(), dir_.File("Docs.lcl"));
  EXPECT_EQ(cfg.GetFileSFM(), dir_.File("Docs.sfm"));
  EXPECT_EQ(cfg.GetFileSPD(), dir_.File("Docs.spd"));
  EXPECT_EQ(cfg.GetAccessFile(), dir_.File("Docs.acc"));
  EXPECT_EQ(cfg.GetToolbarSize(), "80");
  EXPECT_EQ(cfg.GetToolbarURL(), "");
  EXPECT_EQ(cfg.IsLastUpdateOK(), 1);
  EXPECT_EQ(cfg.IsLoadable(), 0);
  EXPECT_EQ(cfg.IsSpideringEnabled(), 0);
  EXPECT_EQ(cfg.GetSchedule(), SCHEDULE_NONE);
  EXPECT_EQ(cfg.GetLastUpdateTime(), 0);
  EXPECT_EQ(cfg.GetNextUpdateTime(), 0);
  // The default temporary folder depends on the machine, so only its form is checked: not empty
  // and no closing slash.
  EXPECT_FALSE(cfg.GetTempFolder().empty());
  EXPECT_NE(cfg.GetTempFolder().back(), '/');
  // Without a stored TempFolder there is no destination folder, although GetTempFolder still gives
  // a default.
  EXPECT_EQ(cfg.GetIndexDestFolder(), "");
  EXPECT_EQ(cfg.GetPath2URL().GetCount(), 0);

  // The resolved names are not stored: the file keeps them empty.
  ASSERT_EQ(cfg.Save(), 1);
  CVornFileCFG again;
  ASSERT_EQ(again.Load(path), 1);
  INIWorker worker(path, 0);
  // The start value "x" shows that an empty stored value really overwrites the string. GetString
  // returns the length, so "Docs.acc" gives 8 below.
  std::string text = "x";
  EXPECT_EQ(worker.GetString("File Names", "INIFile", text), 0);
  EXPECT_EQ(text, "");
  // The access file is the exception: its default name is written to the file, without the folder.
  EXPECT_EQ(worker.GetString("File Names", "AccessFile", text), 8);
  EXPECT_EQ(text, "Docs.acc");
  EXPECT_EQ(again.GetFileINI(), dir_.File("Docs.ini"));
}

TEST_F(ProjectCfgTest, StoredNamesResolveAgainstTheConfigurationFolder) {
  const std::string path = dir_.File("docs.cfg");
  WriteFile(path,
             "[General Definitions]\nIndexName=Docs\nIndexFolder=/srv/db/\n"
             "[File Names]\nINIFile=/shared/fields.ini\nIDXFile=request.idx\nLCLFile=../look.lcl\n"
             "TempFolder=/var/tmp/\n"
             "[Schedule]\nReplaceLater=1\n");
  CVornFileCFG cfg(path);
  // An absolute name is kept as it stands, a plain one is joined to the configuration's folder,
  // and "../" is resolved to the parent folder. Folder values lose their closing slash.
  EXPECT_EQ(cfg.GetFileINI(), "/shared/fields.ini");
  EXPECT_EQ(cfg.GetFileIDX(), dir_.File("request.idx"));
  EXPECT_EQ(cfg.GetFileLCL(), std::filesystem::path(dir_.Path()).parent_path().string() + "/look.lcl");
  EXPECT_EQ(cfg.GetIndexFolder(), "/srv/db");
  EXPECT_EQ(cfg.GetTempFolder(), "/var/tmp");
  EXPECT_EQ(cfg.GetIndexDestFolder(), "/var/tmp/index");
}

TEST_F(ProjectCfgTest, LoadFailures) {
  CVornFileCFG cfg;
  cfg.SetIndexName("Kept");
  EXPECT_EQ(cfg.Load(dir_.File("missing.cfg")), 0);
  EXPECT_EQ(cfg.GetIndexName(), "Kept");  // an unreadable file changes nothing

  const std::string path = dir_.File("noname.cfg");
  WriteFile(path, "[General Definitions]\nIndexFolder=/x\n[Schedule]\nUnit=1\n");
  EXPECT_EQ(cfg.Load(path), 0);
  // This file can be read but has no index name. Unlike the missing file above, it clears the
  // earlier "Kept" and the folder it did contain, yet its path is remembered.
  EXPECT_EQ(cfg.GetIndexName(), "");
  EXPECT_EQ(cfg.GetIndexFolder(), "");
  EXPECT_EQ(cfg.GetFileName(), path);

  WriteFile(path, "\x01\x02garbage[[[\n=\n[General Definitions\nIndexName\n");
  EXPECT_EQ(cfg.Load(path), 0);
}

TEST_F(ProjectCfgTest, CreateThenSaveAsWritesEveryKeyInOrder) {
  CVornFileCFG cfg;
  ASSERT_EQ(cfg.Create("New", "/srv/db/New/", 0), 1);
  EXPECT_EQ(cfg.GetIndexFolder(), "/srv/db/New");
  cfg.SetTempFolder("/var/tmp/new");
  cfg.SetSchedule(SCHEDULE_MONTHLY);
  cfg.SetScheduleMask(0x0FFF);
  // The time is not wrapped at one day: 26 hours are stored as 26 * 3600 = 93600 seconds.
  cfg.SetScheduleTime(hours(24 + 2));
  cfg.GetPath2URL().Add("/srv/spider/New/host", "http://host");
  const std::string path = dir_.File("New.cfg");
  ASSERT_EQ(cfg.SaveAs(path), 1);
  EXPECT_EQ(cfg.GetCFGFolder(), dir_.Path());
  // File names that were not set are stored empty, so they keep following the folder if the file
  // moves. The mask 0x0FFF is written in decimal as 4095.
  EXPECT_EQ(ReadFile(path),
            "[General Definitions]\nIndexName=New\nIndexFolder=/srv/db/New\nIndexDynamic=0\nLanguage=\n"
            "RTLResultView=NO\nToolbarURL=\nToolbarSize=80\nUseSpider=NO\n\n"
            "[File Names]\nINIFile=\nIDXFile=\nFINFile=\nLOGFile=\nSFMFile=\nLCLFile=\nSPDFile=\n"
            "AccessFile=New.acc\nTempFolder=/var/tmp/new\n\n"
            "[Schedule]\nUnit=2\nMask=4095\nTime=93600\nAutomatic=0\nReplaceLater=0\nEncrypted=0\n"
            "Index OK=YES\nLast Index Time=00:00:00 01/01/1970\n\n"
            "[Path2URL]\nCount=1\nPath1=/srv/spider/New/host\nURL1=http://host\n");
  // Not loadable until its first successful update.
  CVornFileCFG loaded(path);
  EXPECT_EQ(loaded.IsLoadable(), 0);
}

// A write that fails half-way must leave the old file whole.
TEST_F(ProjectCfgTest, FailedSaveLeavesThePreviousFile) {
  const std::string path = dir_.File("docs.cfg");
  const std::string original = ReadFile(Fixture("docs.cfg"));
  WriteFile(path, original);
  CVornFileCFG cfg(path);
  // The language is written before the toolbar URL, so saving key by key straight into the file
  // would already have changed it when the URL is refused.
  cfg.SetLanguage("German");
  cfg.SetToolbarURL("http://a\nInjected=1");  // cannot be stored as one line
  EXPECT_EQ(cfg.Save(), 0);
  EXPECT_EQ(ReadFile(path), original);

  // The worker form raises with its throw flag set, after the keys before.
  INIWorker worker(path, 1);
  // The batch holds back the keys written before the exception; discarding it keeps them out of
  // the file.
  worker.BeginBatch();
  EXPECT_THROW(cfg.Save(worker), VornINIException);
  worker.DiscardBatch();
  EXPECT_EQ(ReadFile(path), original);

  // The URL is valid again, so the missing folder is what makes SaveAs fail: it creates no
  // folders.
  cfg.SetToolbarURL("http://a");
  EXPECT_EQ(cfg.SaveAs(dir_.File("no/such/folder/docs.cfg")), 0);
  CVornFileCFG unnamed;
  EXPECT_EQ(unnamed.Save(), 0);
}

TEST_F(ProjectCfgTest, UpdateMarks) {
  const std::string path = dir_.File("docs.cfg");
  WriteFile(path, "[General Definitions]\nIndexName=Docs\n; keep me\n");
  CVornFileCFG cfg(path);
  // The marks go to the file at once, without a call of Save; fresh objects loaded from the path
  // prove it.
  cfg.MarkUpdateStarted();
  EXPECT_EQ(cfg.IsLoadable(), 0);
  EXPECT_EQ(CVornFileCFG(path).IsLoadable(), 0);
  EXPECT_NE(ReadFile(path).find("Loadable=NO"), std::string::npos);

  cfg.MarkUpdateFinished(0);
  CVornFileCFG failed(path);
  EXPECT_EQ(failed.IsLoadable(), 0);
  EXPECT_EQ(failed.IsLastUpdateOK(), 0);
  // A failed update records its result but leaves the time of the last update untouched.
  EXPECT_EQ(failed.GetLastUpdateTime(), 0);

  const std::time_t before = std::time(nullptr);
  cfg.MarkUpdateFinished(1);
  CVornFileCFG done(path);
  EXPECT_EQ(done.IsLoadable(), 1);
  EXPECT_EQ(done.IsLastUpdateOK(), 1);
  // The clock may move on between the two readings, so the stored time is compared with a lower
  // bound.
  EXPECT_GE(done.GetLastUpdateTime(), before);
  EXPECT_EQ(done.GetLastUpdateTime(), cfg.GetLastUpdateTime());
  // The marks change single keys in place, so a comment in the file survives.
  EXPECT_NE(ReadFile(path).find("; keep me"), std::string::npos);

  EXPECT_EQ(CVornFileCFG::SetLoadable(path, 0), 1);
  EXPECT_EQ(CVornFileCFG(path).IsLoadable(), 0);
}

TEST_F(ProjectCfgTest, UpdateCfgFileMovesNamesWithoutInventingAny) {
  const std::string path = dir_.File("docs.cfg");
  WriteFile(path,
             "[General Definitions]\nIndexName=Docs\nIndexFolder=/old/db\nFile Types=2\n\n"
             "[FileType1]\nName=A\nFTD=/old/a.ftd\n\n"
             "[FileType2]\nName=B\nFTD=\n\n"
             "[File Names]\nINIFile=/old/Docs.ini\nIDXFile=\nFINFile=rel/x.fin\nLOGFile=/old/logs/Docs.log\n"
             "SPDFile=/old/keep.spd\n");
  ASSERT_EQ(CVornFileCFG::UpdateCFGFile(path, "/new/place/"), 1);
  // A name keeps its last part and loses its old folders, absolute or relative: /old/logs/Docs.log
  // becomes /new/place/Docs.log and rel/x.fin becomes /new/place/x.fin. Empty names stay empty and
  // SPDFile is not moved. The folder's closing slash is kept in IndexFolder but not doubled in the
  // names.
  EXPECT_EQ(ReadFile(path),
            "[General Definitions]\nIndexName=Docs\nIndexFolder=/new/place/\nFile Types=2\n\n"
            "[FileType1]\nName=A\nFTD=/new/place/a.ftd\n\n"
            "[FileType2]\nName=B\nFTD=\n\n"
            "[File Names]\nINIFile=/new/place/Docs.ini\nIDXFile=\nFINFile=/new/place/x.fin\n"
            "LOGFile=/new/place/Docs.log\nSPDFile=/old/keep.spd\n");
  EXPECT_EQ(CVornFileCFG::UpdateCFGFile(dir_.File("no/such/dir/x.cfg"), "/y"), 0);
}

TEST_F(ProjectCfgTest, ServerFormsAndSections) {
  const std::string path = dir_.File("docs.cfg");
  WriteFile(path, ReadFile(Fixture("docs.cfg")));
  CVornFileCFG cfg(path);
  // The mappings are prepared before the first GetURL. A path that no mapping covers comes back
  // unchanged.
  cfg.PreparePath2URL();
  std::string url;
  cfg.GetURL(url, "/srv/vorn/spider/Docs/intra/a/b.htm");
  EXPECT_EQ(url, "http://intra.example.com/docs/a/b.htm");
  EXPECT_EQ(cfg.GetURL("/elsewhere/c.htm"), "/elsewhere/c.htm");

  INIWorker worker;
  // File types are counted from 0 in calls but from 1 in section names. The call also points the
  // worker at the configuration's own file.
  cfg.SetFileTypeSection(0, worker);
  EXPECT_EQ(worker.GetFilename(), path);
  EXPECT_EQ(worker.GetSection(), "FileType1");
  std::string format;
  EXPECT_EQ(worker.GetString("Format", format), 4);
  cfg.SetOptionsSection(worker);
  EXPECT_EQ(worker.GetSection(), "Options");

  // Replacing an owned file-type object deletes the old one (ASan checks).
  cfg.SetIDX(new CVornFileIDX, 1);
  cfg.SetIDX(new CVornFileIDX, 1);
  CVornFileIDX mine;
  // With 0 the object stays the test's own. It is declared after cfg and so destroyed first, which
  // means cfg must not delete it later.
  cfg.SetIDX(&mine, 0);
  EXPECT_EQ(cfg.GetIDX(), &mine);
}

}  // namespace
