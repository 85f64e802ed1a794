// The project-definition file of vornadmin add and info.
#include <gtest/gtest.h>

#include "message/tools/definition_file.h"
#include "message/transaction.h"
#include "message_samples.h"

namespace {

using namespace vorn::message;

using vorn::vornadmin::ReadDefinitionFile;
using vorn::vornadmin::WriteDefinitionFile;

// The text mixes cases on purpose: a comment line, blanks around the equals sign, a key in lower
// case and Field2 written ahead of Field1. None of these may change what is read.
TEST(DefinitionFileTest, ReadsTheProjectAndItsFields) {
  const std::string text =
      "; the manual\n"
      "[Project]\n"
      "DBNM = Manual pages\n"
      "URLN=http://127.0.0.1:8930/docs/index.html\n"
      "schd=DAIL\n"
      "STIM=28800\n"
      "MASK=31\n"
      "DDPT=-2\n"
      "NRTR=\"  *.pdf \"\n"
      "[Field2]\nFNAM=Body\nFTAG=*<body>*\n"
      "[Field1]\nFNAM=Title\nFTAG=*<title>*\n";
  CDBDefinitionType definition;
  std::string error;
  ASSERT_TRUE(ReadDefinitionFile(text, definition, &error)) << error;
  const ProjectDefinition& v = definition.Values();
  EXPECT_EQ(definition.GetType(), MSG_ADDB);
  EXPECT_EQ(v.name, "Manual pages");
  EXPECT_EQ(v.scheduleUnit, SCHEDULE_UNIT_DAILY);
  EXPECT_EQ(v.span, 28800);
  EXPECT_EQ(v.mask, 31);
  EXPECT_EQ(v.depth, -2);
  // The double quotes are taken off and the two blanks at each end inside them stay; an unquoted
  // value such as the DBNM one loses its outer blanks.
  EXPECT_EQ(v.exclude, "  *.pdf ");
  // The text has no FLRS line, so the number stays 0 and is not an error.
  EXPECT_EQ(v.maxFiles, 0);
  std::string name, tag;
  // Fields are ordered by the number in their section name, not by place in the text: Field1
  // (Title) becomes index 0.
  ASSERT_EQ(definition.GetFieldCount(), 2);
  definition.GetField(0, name, tag);
  EXPECT_EQ(name, "Title");
  definition.GetField(1, name, tag);
  EXPECT_EQ(tag, "*<body>*");
}

// Each text holds one mistake, and the reason is the part of the message that must name it. Field2
// without Field1 is refused as an unknown section, and 99999999999, too large for int32, is
// refused and not cut to the largest value.
TEST(DefinitionFileTest, MistakesAreReportedNotSkipped) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "no [Project]"},
      {"[Project]\nURLN=http://h/\n", "DBNM"},
      {"[Project]\nDBNM=x\nDDTP=3\n", "unknown key DDTP"},
      {"[Project]\nDBNM=x\n[Feild1]\nFNAM=a\n", "unknown section [Feild1]"},
      {"[Project]\nDBNM=x\n[Field2]\nFNAM=a\n", "unknown section [Field2]"},
      {"[Project]\nDBNM=x\nFLRS=12k\n", "FLRS is not a whole number"},
      {"[Project]\nDBNM=x\nFLRS=99999999999\n", "FLRS is not a whole number"},
      {"[Project]\nDBNM=x\nSCHD=WEEK\n", "SCHD must be"},
      {"[Project]\nDBNM=x\n[Field1]\nFNAM=a\nFLRS=3\n", "unknown key FLRS in [Field1]"},
  };
  for (const auto& [text, reason] : cases) {
    CDBDefinitionType definition;
    std::string error;
    EXPECT_FALSE(ReadDefinitionFile(text, definition, &error)) << text;
    EXPECT_NE(error.find(reason), std::string::npos) << error;
  }
}

TEST(DefinitionFileTest, WhatInfoPrintsReadsBackToTheSameDefinition) {
  auto definition = message_test::SampleDefinition(MSG_INFR);
  definition->Values().include = " leading blank";
  definition->Values().user = "\"quoted\"";
  // The smallest int32, written as a difference because 2147483648 does not fit an int literal.
  definition->Values().maxMinutes = -2147483647 - 1;
  std::string text, error;
  ASSERT_TRUE(WriteDefinitionFile(*definition, text, &error)) << error;
  EXPECT_NE(text.find("; spider depth\nDDPT=5\n"), std::string::npos) << text;
  CDBDefinitionType back;
  ASSERT_TRUE(ReadDefinitionFile(text, back, &error)) << error << "\n" << text;
  // Reading gives the type MSG_ADDB while the sample is MSG_INFR; without this line the two
  // encodings would differ in their header even with equal values.
  definition->SetType(MSG_ADDB);
  EXPECT_EQ(vorn::message::EncodeMessage(back), vorn::message::EncodeMessage(*definition));

  // A value takes one line of the file, so a line break inside it makes the writer fail and name
  // the key, here NRTR.
  definition->Values().exclude = "a\nb";
  EXPECT_FALSE(WriteDefinitionFile(*definition, text, &error));
  EXPECT_NE(error.find("NRTR"), std::string::npos);
}

}  // namespace
