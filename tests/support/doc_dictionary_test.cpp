/*
 * Exercises a dictionary file of fixed-size records, each holding a type, a number and a path,
 * both byte for byte and through the read methods. The tests bind a CVornFileDict to a file in a
 * scratch folder, put records, close or destroy the object, and only then look at the file or read
 * from it. Texts are numbered from 1 in the order they were put, so a record's place in the file
 * is its identity.
 */
#include "support/project/doc_dictionary.h"

#include <string>

#include <gtest/gtest.h>

#include "project_files_test_util.h"

namespace {

using project_files_test::ReadFile;
using project_files_test::TempDir;

// One record built byte by byte, independent of the writer.
std::string Record(signed char type, short number, const std::string& path) {
  // 263 bytes: one for the type, two for the number and 260 for the path. Starting from zeros
  // makes the unused tail of the path part of the comparison.
  std::string r(CVornFileDict::kRecordSize, '\0');
  r[0] = static_cast<char>(type);
  // Going through unsigned short gives negatives a defined bit pattern: -2 becomes 0xFFFE and is
  // stored as FE FF.
  r[1] = static_cast<char>(static_cast<unsigned short>(number) & 0xFF);
  r[2] = static_cast<char>(static_cast<unsigned short>(number) >> 8);
  r.replace(3, path.size(), path);
  return r;
}

TEST(DocDictionary, RecordsHaveTheFixedLayout) {
  TempDir dir;
  const std::string path = dir.File("DICT.TBX");
  {
    // The inner scope destroys the writer before the file is read.
    CVornFileDict dict(path);
    EXPECT_EQ(dict.PutFileName(1, 0, "/srv/docs/a.htm"), 1);
    EXPECT_EQ(dict.PutFileName(2, 513, "/srv/docs/b.htm"), 1);
    EXPECT_EQ(dict.PutFileName(-1, -2, "/srv/docs/c.htm"), 1);
  }
  const std::string bytes = ReadFile(path);
  // Three records of 263 bytes, with no header or trailer.
  ASSERT_EQ(bytes.size(), 789u);
  EXPECT_EQ(bytes, Record(1, 0, "/srv/docs/a.htm") + Record(2, 513, "/srv/docs/b.htm") +
                       Record(-1, -2, "/srv/docs/c.htm"));
  // 513 little-endian in bytes 1-2 of the second record.
  EXPECT_EQ(static_cast<unsigned char>(bytes[263 + 1]), 0x01);
  EXPECT_EQ(static_cast<unsigned char>(bytes[263 + 2]), 0x02);

  CVornFileDict dict(path);
  std::string name;
  short number = 0;
  EXPECT_EQ(dict.GetFileName(2, name, &number), 1);
  EXPECT_EQ(name, "/srv/docs/b.htm");
  EXPECT_EQ(number, 513);
  EXPECT_EQ(dict.GetFileType(2), 2);
  EXPECT_EQ(dict.GetNumInText(2), 513);
  EXPECT_EQ(dict.GetFileName(3, name), 1);
  EXPECT_EQ(name, "/srv/docs/c.htm");
  // Here -1 is the stored type, yet a failed look-up returns -1 too; only GetFileName's result
  // tells them apart.
  EXPECT_EQ(dict.GetFileType(3), -1);
  EXPECT_EQ(dict.GetNumInText(3), -2);
  EXPECT_EQ(dict.GetRecordCount(), 3);
}

TEST(DocDictionary, PathLimitIs260Bytes) {
  TempDir dir;
  const std::string path = dir.File("DICT.TBX");
  // Fills the path field completely, leaving no zero at the end, so the reader has to stop at the
  // field's width.
  const std::string longest(260, 'p');
  const std::string too_long(261, 'q');
  EXPECT_TRUE(CVornFileDict::IsPathStorable(longest));
  EXPECT_FALSE(CVornFileDict::IsPathStorable(too_long));
  {
    CVornFileDict dict(path);
    EXPECT_EQ(dict.PutFileName(1, 1, longest.c_str()), 1);
    // Refused whole: nothing written, so later texts keep their places.
    EXPECT_EQ(dict.PutFileName(1, 1, too_long.c_str()), 0);
    EXPECT_EQ(dict.PutFileName(1, 1, nullptr), 0);
  }
  EXPECT_EQ(ReadFile(path).size(), 263u);
  CVornFileDict dict(path);
  std::string name;
  EXPECT_EQ(dict.GetFileName(1, name), 1);
  EXPECT_EQ(name, longest);
}

TEST(DocDictionary, ModesExcludeEachOtherUntilClose) {
  TempDir dir;
  const std::string path = dir.File("DICT.TBX");
  CVornFileDict dict;
  dict.Open(path);
  std::string name;
  // The first call after Open picks the mode, here writing.
  EXPECT_EQ(dict.PutFileName(0, 1, "/a"), 1);
  EXPECT_EQ(dict.GetFileName(1, name), 0);
  EXPECT_EQ(dict.GetFileType(1), -1);
  EXPECT_EQ(dict.GetNumInText(1), -1);
  dict.Close();

  EXPECT_EQ(dict.GetFileName(1, name), 1);
  EXPECT_EQ(name, "/a");
  EXPECT_EQ(dict.PutFileName(0, 2, "/b"), 0);
  dict.Close();
  // Writing again after Close starts a new file.
  EXPECT_EQ(dict.PutFileName(0, 2, "/b"), 1);
  dict.Close();
  // One record, not two: the second round of writing dropped "/a".
  EXPECT_EQ(ReadFile(path).size(), 263u);
}

TEST(DocDictionary, BadTextNumbersAndMissingFilesFail) {
  TempDir dir;
  const std::string path = dir.File("DICT.TBX");
  {
    CVornFileDict dict(path);
    dict.PutFileName(3, 4, "/only");
  }
  CVornFileDict dict(path);
  std::string name = "old";
  short number = 9;
  EXPECT_EQ(dict.GetFileName(0, name, &number), 0);
  EXPECT_TRUE(name.empty());
  EXPECT_EQ(dict.GetFileName(2, name, &number), 0);
  EXPECT_EQ(number, 9);
  EXPECT_EQ(dict.GetFileType(0), -1);
  EXPECT_EQ(dict.GetFileType(2), -1);
  // At 263 bytes a record, this text would start at 4412407282, beyond 32 bits; the look-up must
  // still fail.
  EXPECT_EQ(dict.GetNumInText(0x00FFFFFF), -1);

  // A record cut short by a damaged file is a failure, not a short path.
  project_files_test::WriteFile(path, ReadFile(path) + std::string(100, 'z'));
  // Close makes the next read open the grown file, where text 2 has 100 of its 263 bytes.
  dict.Close();
  EXPECT_EQ(dict.GetFileName(2, name), 0);

  CVornFileDict missing(dir.File("none/DICT.TBX"));
  EXPECT_EQ(missing.GetFileName(1, name), 0);
  EXPECT_EQ(missing.PutFileName(0, 0, "/x"), 0);
  CVornFileDict unbound;
  EXPECT_EQ(unbound.GetFileType(1), -1);
}

TEST(DocDictionary, MovedDictionaryKeepsItsFile) {
  TempDir dir;
  const std::string path = dir.File("DICT.TBX");
  CVornFileDict first(path);
  first.PutFileName(0, 0, "/one");
  // Moved while writing, with one record already put; 526 bytes at the end show that both records
  // are in the file.
  CVornFileDict second(std::move(first));
  EXPECT_EQ(second.PutFileName(0, 0, "/two"), 1);
  second.Close();
  EXPECT_EQ(ReadFile(path).size(), 526u);
}

}  // namespace
