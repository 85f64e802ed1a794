/*
 * Checks CVornProfileReader, which takes section titles and key=value lines one at a time, mostly
 * from in-memory streams. The reader holds one pending line: a read that matches it moves on, and
 * a read that does not returns 0 and leaves it for the next call. The tests therefore ask for
 * entries in file order and pass over others with GotoNextLine or GotoNextSection. The last tests
 * read back a file written by CVornProfileWriter, share one descriptor between both classes, and
 * feed random text.
 */
#include "support/util/profile_reader.h"
#include "support/util/profile_writer.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// A stdio stream over a copy of text, closed at the end of the test.
class TextStream {
 public:
  explicit TextStream(std::string text) : text_(std::move(text)) {
    // The stream reads straight from the buffer of text_, so text_ must not change while the
    // stream is open.
    stream_ = ::fmemopen(text_.data(), text_.size(), "r");
  }
  ~TextStream() {
    if (stream_ != nullptr) std::fclose(stream_);
  }
  std::FILE* get() const { return stream_; }

 private:
  std::string text_;
  std::FILE* stream_ = nullptr;
};

// Names a file without creating it; the test deletes the folder through the path's parent.
std::string TempPath(const std::string& name) {
  return vorn_test::MakeTempFolder("vorn-prof") + "/" + name;
}

}  // namespace

TEST(ProfileReader, ReadIntTable) {
  struct Case {
    const char* line;
    int result;
    int value;  // 5 means unchanged
  } cases[] = {
      {"count=12", 1, 12},   {"count=12 ", 1, 12},  {"count= 7\t", 1, 7}, {"count=-4", 1, -4},
      {"count=12x", 0, 5},   {"count=", 0, 5},      {"count=x", 0, 5},    {"  count=1", 0, 5},
      {"Count=1", 0, 5},     {"counter=1", 0, 5},   {"count 1", 0, 5},
      {"count=99999999999", 1, INT_MAX},
  };
  for (const Case& c : cases) {
    // The second line shows where the reader stands after the call, and the \r\n shows that both
    // end characters are stripped.
    TextStream text(std::string(c.line) + "\r\nnext=1\n");
    CVornProfileReader reader(text.get());
    // No row parses to 5, so this start value reveals whether a failed read touched the variable.
    int value = 5;
    EXPECT_EQ(reader.ReadInt("count", value), c.result) << c.line;
    EXPECT_EQ(value, c.value) << c.line;
    std::string line;
    ASSERT_EQ(reader.ReadLine(line, 1), 1);
    // A failed match leaves the line pending; a success consumes it.
    EXPECT_EQ(line, c.result ? "next=1" : c.line) << c.line;
    EXPECT_EQ(reader.GetLineNumber(), c.result ? 2 : 1) << c.line;
  }
}

TEST(ProfileReader, SectionsKeysAndComments) {
  TextStream text(
      "; header comment\n"
      "\n"
      "   \t\n"
      "[General]\n"
      "A=1\n"
      "; inside\n"
      "B= x y \r\n"
      "\n"
      "[Next]  \n"
      "skipped=1\n"
      "C=3\n"
      "[Other]\n");
  CVornProfileReader reader(text.get());
  ASSERT_TRUE(reader.IsOpen());
  EXPECT_EQ(reader.ReadSectionTitle("general"), 0);  // exact case
  EXPECT_EQ(reader.ReadSectionTitle("General"), 1);
  EXPECT_EQ(reader.GetLineNumber(), 4);
  int a = 0;
  EXPECT_EQ(reader.ReadInt("A", a), 1);
  EXPECT_EQ(a, 1);
  std::string b;
  EXPECT_EQ(reader.ReadString("B", b), 1);
  EXPECT_EQ(b, " x y ");  // nothing trimmed but the line end
  int c = 0;
  EXPECT_EQ(reader.ReadInt("C", c), 0);          // "[Next]" is pending
  EXPECT_EQ(reader.GetFullLine(), "[Next]  ");
  // A prefix of the title does not match, while blanks after the closing bracket do no harm.
  EXPECT_EQ(reader.ReadSectionTitle("Nex"), 0);
  EXPECT_EQ(reader.ReadSectionTitle("Next"), 1);
  EXPECT_EQ(reader.ReadInt("C", c), 0);          // "skipped=1" is pending
  reader.GotoNextLine();
  EXPECT_EQ(reader.ReadInt("C", c), 1);
  EXPECT_EQ(c, 3);
  EXPECT_EQ(reader.GotoNextSection(), 1);
  EXPECT_EQ(reader.GotoNextSection(), 1);        // stays on the pending title
  EXPECT_EQ(reader.ReadSectionTitle("Other"), 1);
  EXPECT_EQ(reader.GotoNextSection(), 0);
  std::string rest;
  EXPECT_EQ(reader.ReadLine(rest, 1), 0);
  EXPECT_EQ(reader.GetLineNumber(), 12);
}

TEST(ProfileReader, GotoNextSectionSkipsKeys) {
  TextStream text("a=1\nb=2\n [indented]\n[Real]\nk=v\n");
  CVornProfileReader reader(text.get());
  // The title with a leading blank is passed over like a key: the bracket must stand in the first
  // column.
  EXPECT_EQ(reader.GotoNextSection(), 1);
  EXPECT_EQ(reader.GetFullLine(), "[Real]");
  EXPECT_EQ(reader.ReadSectionTitle("Real"), 1);
  std::string rest;
  EXPECT_EQ(reader.ReadString("k", rest), 1);
  EXPECT_EQ(rest, "v");
}

TEST(ProfileReader, ReadLineRestFromCurrentPosition) {
  TextStream text("key=value\n");
  CVornProfileReader reader(text.get());
  std::string line;
  // With 0 the line is returned but stays pending, so the position remains 0 and the next call
  // gets it again.
  ASSERT_EQ(reader.ReadLine(line, 0), 1);
  EXPECT_EQ(line, "key=value");
  EXPECT_EQ(reader.GetCurrentPos(), 0);
  ASSERT_EQ(reader.ReadLine(line, 1), 1);  // still the same line
  EXPECT_EQ(line, "key=value");
}

TEST(ProfileReader, LongLinesReadWhole) {
  std::string value(100000, 'v');
  TextStream text("[S]\nkey=" + value + "\nn=1\n");
  CVornProfileReader reader(text.get());
  ASSERT_EQ(reader.ReadSectionTitle("S"), 1);
  std::string read;
  ASSERT_EQ(reader.ReadString("key", read), 1);
  EXPECT_EQ(read, value);
  int n = 0;
  // Finding n=1 next shows that the long line was consumed whole, with no remainder taken for
  // another line.
  EXPECT_EQ(reader.ReadInt("n", n), 1);
}

TEST(ProfileReader, FilesAndDescriptors) {
  CVornProfileReader missing(std::string("/nonexistent/folder/file.idx"));
  EXPECT_FALSE(missing.IsOpen());
  int n = 0;
  EXPECT_EQ(missing.ReadInt("n", n), 0);
  EXPECT_EQ(missing.GotoNextSection(), 0);

  const std::string path = TempPath("request.idx");
  {
    // The block destroys the writer before the file is read back, so that its output has reached
    // the file.
    CVornProfileWriter writer(path);
    ASSERT_TRUE(writer.IsOpen());
    writer.WriteSectionTitle("Files");
    writer.WriteInt("Count", 2);
    writer.WriteString("Path", "/x y");
    writer.WriteNewline();
    writer.Format("%s-%d\n", "a", 5);
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  // WriteSectionTitle puts an empty line before the title, even at the start of the file; Format
  // adds no line end itself.
  EXPECT_EQ(bytes.str(), "\n[Files]\nCount=2\nPath=/x y\n\na-5\n");

  CVornProfileReader reader(path);
  ASSERT_TRUE(reader.IsOpen());
  EXPECT_EQ(reader.GetFileName(), path);
  EXPECT_EQ(reader.ReadSectionTitle("Files"), 1);
  EXPECT_EQ(reader.ReadInt("Count", n), 1);
  EXPECT_EQ(n, 2);
  reader.Close();
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_EQ(reader.GetFileName(), "");

  // Descriptors: the caller keeps its own.
  int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  {
    CVornProfileReader by_fd;
    ASSERT_EQ(by_fd.OpenDescriptor(fd), 1);
    EXPECT_EQ(by_fd.ReadSectionTitle("Files"), 1);
  }
  {
    // The reader has already moved through this descriptor's file, yet the writer must replace the
    // old content, not append to it.
    CVornProfileWriter by_fd;
    ASSERT_EQ(by_fd.OpenDescriptor(fd), 1);
    by_fd.WriteInt("Only", 1);
  }
  // fcntl returns -1 for a closed descriptor; 0 means open with no descriptor flags set.
  EXPECT_EQ(::fcntl(fd, F_GETFD), 0);  // still open
  ::close(fd);
  std::ifstream again(path, std::ios::binary);
  std::stringstream rewritten;
  rewritten << again.rdbuf();
  EXPECT_EQ(rewritten.str(), "Only=1\n");
  fs::remove_all(fs::path(path).parent_path());
}

TEST(ProfileReader, GarbageNeverCrashes) {
  // The fixed seed gives the same texts and calls on each run, so a failure can be repeated.
  std::mt19937 rng(99);
  const char alphabet[] = "[]=;ab1- \t\r\n\0\xff";
  for (int round = 0; round < 200; ++round) {
    std::string text;
    std::size_t length = 1 + rng() % 300;
    // sizeof counts the closing null, hence the minus 1; the null and 0xff bytes inside the
    // literal stay among the 14 choices.
    for (std::size_t i = 0; i < length; ++i) text += alphabet[rng() % (sizeof alphabet - 1)];
    TextStream stream(text);
    CVornProfileReader reader(stream.get());
    std::string s;
    int n = 0;
    // Bounded: every pass either consumes a line or drops it.
    for (int step = 0; step < 400; ++step) {
      switch (rng() % 6) {
        case 0: reader.ReadSectionTitle("ab"); break;
        case 1: reader.ReadInt("a", n); break;
        case 2: reader.ReadString("b", s); break;
        case 3: reader.GotoNextSection(); break;
        case 4: reader.ReadLine(s, rng() % 2); break;
        default: reader.GotoNextLine(); break;
      }
      EXPECT_LE(static_cast<std::size_t>(reader.GetCurrentPos()), reader.GetFullLine().size());
    }
  }
}
