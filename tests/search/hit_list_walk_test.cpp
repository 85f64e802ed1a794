// Hit lists walked across the edges of their window, and spill files used
// only through the descriptor that made them:
// - a list of one hit per text, a few windows long, gives every hit once,
//   in order, however it is walked (text by text, text by chosen text,
//   its texts, hit by hit forward and back, merged): a walk that lost or
//   repeated the hit at a window's edge shows here;
// - a spill file whose name is taken away (removed, or another file put in
//   its place) while its list lives changes nothing the list reads: the
//   file is never opened again by its name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "search/query/query_hits.h"
#include "search/results/temp_files.h"
#include "search_test_support.h"

namespace vorn::search::test {
namespace {

// The library's spill folder and the window span of new lists for the life
// of the object.
class SmallWindows {
 public:
  explicit SmallWindows(uint32_t span) {
    VornSetSpillFolder(m_folder.Path());
    CVornLocationList::SetWindowSpan(span);
  }
  ~SmallWindows() {
    CVornLocationList::SetWindowSpan(CVornLocationList::kWindowSpan);
    VornSetSpillFolder("");
  }
  // The spill files in the folder now.
  std::vector<std::string> SpillFiles() const {
    std::vector<vorn::platform::FolderEntry> entries;
    vorn::platform::Files().ListFolder(m_folder.Path(), entries);
    std::vector<std::string> paths;
    for (const auto& entry : entries)
      if (entry.name.rfind(kVornSpillPrefix, 0) == 0) paths.push_back(m_folder.Path() + "/" + entry.name);
    return paths;
  }

 private:
  TempFolder m_folder;
};

constexpr uint32_t kSpan = 8;  // windows of 6 hits, moved by 4 and 8

// Texts 2, 4, 6, ...: one hit each, at a word of its own.
CVornLocationList OneHitPerText(uint32_t texts) {
  CVornLocationList list;
  for (uint32_t t = 1; t <= texts; ++t) list.Add(VornHit::At(2 * t, static_cast<uint16_t>(t % 7 + 1)));
  return list;
}

std::vector<uint32_t> EvenTexts(uint32_t texts) {
  std::vector<uint32_t> out;
  for (uint32_t t = 1; t <= texts; ++t) out.push_back(2 * t);
  return out;
}

// The lengths that put the list's end at each place of a window.
const uint32_t kLengths[] = {kSpan - 2, kSpan - 1, kSpan, kSpan + 1, 3 * kSpan / 2, 3 * kSpan / 2 + 1,
                             5 * kSpan - 1, 5 * kSpan, 5 * kSpan + 1, 5 * kSpan + 3};

TEST(HitListWalkTest, EveryWalkGivesEachHitOfATextOnceAcrossWindowEdges) {
  SmallWindows windows(kSpan);
  for (const uint32_t texts : kLengths) {
    SCOPED_TRACE(texts);
    const CVornLocationList list = OneHitPerText(texts);
    ASSERT_EQ(list.GetCount(), texts);
    EXPECT_EQ(list.IsSpilled(), texts > kSpan - 1);
    const std::vector<uint32_t> expected = EvenTexts(texts);

    // Text by text.
    std::vector<uint32_t> walked;
    VornHitsByText byText(list);
    for (std::span<const VornHit> run = byText.Next(); !run.empty(); run = byText.Next()) {
      EXPECT_EQ(run.size(), 1u) << run.front().text;
      walked.push_back(run.front().text);
    }
    EXPECT_EQ(walked, expected);

    // Every text asked for, those without hits too (the odd ones).
    walked.clear();
    VornHitsByText asked(list);
    for (uint32_t t = 1; t <= 2 * texts + 1; ++t) {
      const std::span<const VornHit> run = asked.Of(t);
      if (t % 2 == 1) {
        EXPECT_TRUE(run.empty()) << t;
      } else if (!run.empty()) {
        EXPECT_EQ(run.size(), 1u) << t;
        EXPECT_EQ(run.front().text, t);
        walked.push_back(t);
      }
    }
    EXPECT_EQ(walked, expected);

    // Every third text: the asks jump over window edges.
    walked.clear();
    VornHitsByText jumping(list);
    std::vector<uint32_t> every3;
    for (uint32_t t = 2; t <= 2 * texts; t += 6) {
      every3.push_back(t);
      const std::span<const VornHit> run = jumping.Of(t);
      if (run.size() == 1 && run.front().text == t) walked.push_back(t);
    }
    EXPECT_EQ(walked, every3);

    // Its texts, and its hits one by one forward, then back.
    EXPECT_EQ(list.GetTexts(), expected);
    walked.clear();
    for (std::size_t i = 0; i < list.GetCount(); ++i) {
      const VornHit* hit = list.GetAt(i);
      ASSERT_NE(hit, nullptr) << i;
      walked.push_back(hit->text);
    }
    EXPECT_EQ(walked, expected);
    for (std::size_t i = list.GetCount(); i-- > 0;) {
      const VornHit* hit = list.GetAt(i);
      ASSERT_NE(hit, nullptr) << i;
      EXPECT_EQ(hit->text, expected[i]) << i;
    }
    EXPECT_EQ(list.GetAt(list.GetCount()), nullptr);

    // Merged with the odd texts: every text once, in order.
    CVornLocationList odd;
    for (uint32_t t = 1; t <= texts; ++t) odd.Add(VornHit::At(2 * t - 1, 1));
    CVornLocationList merged = list;
    merged.Append(odd);
    std::vector<uint32_t> all;
    for (uint32_t t = 1; t <= 2 * texts; ++t) all.push_back(t);
    EXPECT_EQ(merged.GetTexts(), all);
  }
}

// The hit at each edge of a window, added last, goes to its place.
TEST(HitListWalkTest, HitsAddedAtWindowEdgesLandInOrder) {
  SmallWindows windows(kSpan);
  CVornLocationList list;
  const uint32_t texts = 5 * kSpan;
  for (uint32_t t = 1; t <= texts; ++t)
    if (t % (kSpan / 2) != 0) list.Add(VornHit::At(t, 1));
  for (uint32_t t = texts; t >= 1; --t) {
    if (t % (kSpan / 2) == 0) {
      EXPECT_EQ(list.Add(VornHit::At(t, 1)), 1) << t;
    }
  }
  std::vector<uint32_t> all;
  for (uint32_t t = 1; t <= texts; ++t) all.push_back(t);
  EXPECT_EQ(list.GetTexts(), all);
  EXPECT_EQ(list.Add(VornHit::At(kSpan, 1)), 0);  // already there
}

// A spilled list and its copy, their spill files' names taken away: both
// read back every hit. (A file opened again by name would be a new, empty
// one, or the one put there.)
TEST(HitListWalkTest, SpillFilesAreUsedThroughTheirDescriptorsOnly) {
  SmallWindows windows(kSpan);
  const uint32_t texts = 6 * kSpan;
  std::vector<std::string> files;
  {
    CVornLocationList list = OneHitPerText(texts);
    ASSERT_TRUE(list.IsSpilled());
    ASSERT_NE(list.GetAt(0), nullptr);  // below and above hold hits
    const CVornLocationList copy = list;
    files = windows.SpillFiles();
    ASSERT_FALSE(files.empty());
    for (std::size_t i = 0; i < files.size(); ++i) {
      ASSERT_EQ(::unlink(files[i].c_str()), 0) << files[i];
      // Half the names get a file of another's in their place.
      if (i % 2 == 0) WriteFileBytes(files[i], std::string(4096, '\x7f'));
    }
    const std::vector<uint32_t> expected = EvenTexts(texts);
    for (const CVornLocationList* walked : {static_cast<const CVornLocationList*>(&list), &copy}) {
      std::vector<uint32_t> got;
      for (std::size_t i = 0; i < walked->GetCount(); ++i) {
        const VornHit* hit = walked->GetAt(i);
        ASSERT_NE(hit, nullptr) << i;
        got.push_back(hit->text);
      }
      EXPECT_EQ(got, expected);
      EXPECT_EQ(walked->GetTexts(), expected);
    }
  }
  // The files put there are not the library's: they outlive the lists as
  // they were.
  for (std::size_t i = 0; i < files.size(); i += 2) {
    vorn::platform::FileStatus status;
    ASSERT_EQ(vorn::platform::Files().Stat(files[i], status), 0) << files[i];
    EXPECT_EQ(status.size, 4096u);
  }
  for (std::size_t i = 1; i < files.size(); i += 2) EXPECT_NE(::access(files[i].c_str(), F_OK), 0) << files[i];
}

// A file the library names is made by the open that uses it: a link or a
// file already at a name it picks is never taken over; and once made, the
// file is the descriptor's even when its name goes.
TEST(HitListWalkTest, AFileTempKeepsItsDescriptor) {
  TestHost host;
  SmallWindows windows(kSpan);
  CVornFileTemp file;
  ASSERT_EQ(file.Write("abcdef", 6), 1);
  const std::string name = file.GetFileName();
  ASSERT_EQ(::unlink(name.c_str()), 0);
  ASSERT_EQ(file.WriteAt(6, "gh", 2), 1);
  char back[8] = {};
  ASSERT_EQ(file.ReadAt(0, back, sizeof back), 8);
  EXPECT_EQ(std::string(back, 8), "abcdefgh");
  EXPECT_NE(::access(name.c_str(), F_OK), 0) << "no file made again under the name";

  CVornFileTemp other;
  ASSERT_EQ(other.Write("xyz", 3), 1);
  ASSERT_EQ(file.CopyFrom(other), 1);
  EXPECT_TRUE(other.IsOpen()) << "the copied file stays open";
  ASSERT_EQ(::unlink(other.GetFileName().c_str()), 0);
  ASSERT_EQ(other.ReadAt(0, back, 3), 3);
  EXPECT_EQ(std::string(back, 3), "xyz");
}

}  // namespace
}  // namespace vorn::search::test
