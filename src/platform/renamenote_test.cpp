// The note of a rename over an empty file that holds the new name: its
// contents, and what a listing makes of it and of the entries it names.
#include "platform/renamenote.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The newline in From and the negative time show that only the zero byte ends a field and that the
// time is parsed as signed.
TEST(RenameNotes, OnlyAWholeNoteIsRead) {
  const plat::TRenameNote Note = {
      .From = "a b\nc", .To = "Case.txt", .Size = 12, .WriteTimeNs = -1500000000};
  const std::string Text = plat::NoteText(Note);
  plat::TRenameNote Read;
  ASSERT_TRUE(plat::ParseNote(Text, Read));
  EXPECT_EQ(Read, Note);
  // No cut leaves five complete fields: one just after a zero byte gives too few, and one
  // elsewhere leaves a field without its end. Cut 0 gives no field at all.
  for (std::size_t Cut = 0; Cut < Text.size(); ++Cut) {
    EXPECT_FALSE(plat::ParseNote(Text.substr(0, Cut), Read)) << Cut;
  }
  // The loop in ParseNote stops after five fields, so the "x" is left over and the note is
  // refused.
  EXPECT_FALSE(plat::ParseNote(Text + "x", Read));
  EXPECT_FALSE(plat::ParseNote(std::string(Text).replace(0, 6, "xorvel"), Read));
}

TEST(RenameNotes, TheEmptyFileThatHoldsANameIsNeverData) {
  const plat::TRenameNote Note = {.From = "f", .To = "t", .Size = 5, .WriteTimeNs = 7};
  // By its defaults this entry does not exist.
  const plat::TNotedEntry None;
  const plat::TNotedEntry Empty = {.Exists = true, .IsFile = true, .Size = 0, .WriteTimeNs = 9};
  const plat::TNotedEntry Renamed = {.Exists = true, .IsFile = true, .Size = 5, .WriteTimeNs = 9};
  const plat::TNotedEntry InTime = {.Exists = true, .IsFile = true, .Size = 5, .WriteTimeNs = 7};
  // Size 6 is neither 0 nor the note's 5, so this file passes neither for the holder of the name
  // nor for the renamed one.
  const plat::TNotedEntry Other = {.Exists = true, .IsFile = true, .Size = 6, .WriteTimeNs = 9};
  const plat::TNotedEntry Dir = {.Exists = true, .IsFile = false};
  struct TRow {
    const char* What;
    plat::TNotedEntry FromBefore, To, FromAfter;
    bool Ended;
    // In the rows the four values stand in the order HideTo, RemoveTo, PutTimeBack, RemoveNote.
    plat::TNoteSteps Steps;
  };
  const TRow Rows[] = {
      {"not renamed, the name held", Renamed, Empty, Renamed, true, {true, true, false, true}},
      {"the same while its maker lives",
       Renamed,
       Empty,
       Renamed,
       false,
       {true, false, false, false}},
      {"not renamed, nothing made yet", Renamed, None, Renamed, true, {false, false, false, true}},
      {"not renamed, the name written to since",
       Renamed,
       Other,
       Renamed,
       true,
       {false, false, false, true}},
      {"not renamed, a directory there", Renamed, Dir, Renamed, true, {false, false, false, true}},
      {"renamed, its time not put back", None, Renamed, None, true, {false, false, true, true}},
      {"the same while its maker lives", None, Renamed, None, false, {false, false, false, false}},
      {"renamed, in its own time", None, InTime, None, true, {false, false, false, true}},
      {"renamed, another file there since", None, Other, None, true, {false, false, false, true}},
      {"renamed while looked at", Renamed, Empty, None, true, {false, false, false, false}},
  };
  for (const TRow& Row : Rows) {
    const plat::TNoteSteps Steps =
        plat::NoteSteps(Note, Row.FromBefore, Row.To, Row.FromAfter, Row.Ended);
    // Each step is compared by itself, so a failure tells both the step and the row.
    EXPECT_EQ(Steps.HideTo, Row.Steps.HideTo) << Row.What;
    EXPECT_EQ(Steps.RemoveTo, Row.Steps.RemoveTo) << Row.What;
    EXPECT_EQ(Steps.PutTimeBack, Row.Steps.PutTimeBack) << Row.What;
    EXPECT_EQ(Steps.RemoveNote, Row.Steps.RemoveNote) << Row.What;
  }
}

} // namespace
