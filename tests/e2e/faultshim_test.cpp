// The fault-injection library itself: a setting it does not understand stops
// the run before the program does anything, so that a mistyped fault cannot
// pass as a fault that never fired.
#include "support/synctrees.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

using fx::T0;

// Each case runs the program with one bad set of settings and checks four things: the exit code of
// a refusal, nothing on standard output, a message that names the culprit, and a slave tree still
// empty.
TEST(FaultShim, RefusesWhatItDoesNotKnow) {
  const struct {
    std::vector<std::string> Settings;
    std::string Named; // what the refusal names
  } Cases[] = {
      {{"FAULT_CALL=opne"}, "\"opne\""},
      {{"FAULT_CALL=open,"}, "\"\""},
      {{"FAULT_CALL=lstat", "FAULT_ERRNO=ENOSPACE"}, "ENOSPACE"},
      {{"FAULT_CALL=lstat", "FAULT_ERRNO=28x"}, "28x"},
      {{"FAULT_CALL=lstat", "FAULT_ERRNO=0"}, "FAULT_ERRNO=0"},
      {{"FAULT_CALL=lstat,rename", "FAULT_ERRNO=EIO,EIO,EIO"}, "3 errors for the 2 calls"},
      {{"FAULT_CALL=lstat", "FAULT_ERRNO=EIO,"}, "malformed FAULT_ERRNO=EIO,"},
      {{"FAULT_CALL=lstat", "FAULT_SKIP=one"}, "FAULT_SKIP=one"},
      {{"FAULT_CALL=lstat", "FAULT_COUNT=-1"}, "FAULT_COUNT=-1"},
      {{"FAULT_CALL=lstat", "FAULT_CREATE={two}/x", "FAULT_CREATE_MTIME=soon"}, "soon"},
      {{"FAULT_CALL=lstat", "FAULT_CREATE={two}/x", "FAULT_CREATE_CALL=linkat"},
       "FAULT_CREATE_CALL=linkat"},
      {{"FAULT_CALL=lstat", "FAULT_CREATE_CALL=lstat"}, "FAULT_CREATE_CALL without"},
      {{"FAULT_CALLS=open"}, "FAULT_CALLS"},
      {{"FAULT_CALL=open", "FAULT_FLAGS=O_TEMPFILE"}, "O_TEMPFILE"},
      {{"FAULT_CALL=open,write", "FAULT_FLAGS=O_TMPFILE"}, "FAULT_FLAGS"},
      {{"FAULT_ERRNO=EIO"}, "FAULT_CALL"},
      {{"FAULT_TRACE=rename2"}, "\"rename2\""},
      {{"FAULT_CALL=lstat", "FAULT_PAUSE=pause"}, "FAULT_PAUSE=pause"},
      {{"FAULT_CALL=lstat", "FAULT_PAUSE="}, "FAULT_PAUSE="},
      {{"FAULT_PAUSE={root}/pause"}, "FAULT_CALL"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Named);
    // The master holds a file the slave lacks, so a run that got past the refusal would copy a.txt
    // and the check for an empty slave below would fail.
    fx::TSyncTrees Trees({{"a.txt", "a", T0}}, {});
    fx::TRunOptions Options;
    Options.Env = Trees.FaultRunEnv(Case.Settings, {"/MS"});
    const auto Run = Trees.Run({"/MS"}, Options);
    EXPECT_EQ(Run.ExitCode, fx::FaultSettingRefused);
    EXPECT_EQ(Run.Out, "");
    // Searching backwards from position 0 can match only at the very start, so this holds just
    // when the message begins with the library's prefix; text before it gives npos.
    EXPECT_EQ(Run.Err.rfind("faultshim: ", 0), 0U) << Run.Err;
    // For "FAULT_CALL=open," the text looked for is a pair of quotes with nothing between, the
    // empty name after the comma.
    EXPECT_NE(Run.Err.find(Case.Named), std::string::npos) << Run.Err;
    EXPECT_EQ(Trees.Two(), fx::TTree{});
  }
}

// A trace needs somewhere to go.
TEST(FaultShim, RefusesATraceWithoutALog) {
  fx::TSyncTrees Trees({}, {});
  fx::TRunOptions Options;
  // The environment comes from FaultEnv and not from FaultRunEnv as in the other tests, because
  // here the log has to be left unset.
  Options.Env = fx::FaultEnv({"FAULT_TRACE=open"});
  const auto Run = Trees.Run({"/MS"}, Options);
  EXPECT_EQ(Run.ExitCode, fx::FaultSettingRefused);
  EXPECT_EQ(Run.Err, "faultshim: FAULT_TRACE without FAULT_LOG acts on nothing\n");
}

// An error given by its number is that error, and the log names it.
TEST(FaultShim, TakesAnErrorByItsNumber) {
  // o.txt is an orphan in the slave, so the run tries to delete it and so reaches the unlinkat
  // that is made to fail.
  fx::TSyncTrees Trees({}, {{"o.txt", "o", T0}});
  fx::TRunOptions Options;
  // On Linux EIO is 5, so the setting reads FAULT_ERRNO=5, while the log line expected below says
  // EIO.
  Options.Env = Trees.FaultRunEnv(
      {"FAULT_CALL=unlinkat", "FAULT_PATH={two}/o.txt", "FAULT_ERRNO=" + std::to_string(EIO)},
      {"/MS"});
  const auto Run = Trees.Run({"/MS"}, Options);
  EXPECT_EQ(Run.ExitCode, 1);
  EXPECT_NE(Run.Out.find(fx::SystemMessageLine(EIO)), std::string::npos) << Run.Out;
  EXPECT_TRUE(Trees.Recorded({"unlinkat({two}/o.txt, 0x0) = -1 EIO (injected)"}));
  // The injected error takes the place of the deletion, so the orphan is still there with its
  // contents and time.
  EXPECT_EQ(Trees.Two(), (fx::TTree{{"o.txt", "o", T0}}));
}

// Saving anew is on or off, and only beside a file to create.
TEST(FaultShim, RefusesAnUnknownWayToSave) {
  // The first case has a file to create but a value that is neither 0 nor 1; the second has a
  // valid value but no FAULT_CREATE beside it.
  const std::vector<std::string> Cases[] = {
      {"FAULT_CALL=lstat", "FAULT_CREATE={two}/x", "FAULT_CREATE_ANEW=2"},
      {"FAULT_CALL=lstat", "FAULT_CREATE_ANEW=1"},
  };
  for (const auto& Settings : Cases) {
    fx::TSyncTrees Trees({}, {});
    fx::TRunOptions Options;
    Options.Env = Trees.FaultRunEnv(Settings, {"/MS"});
    const auto Run = Trees.Run({"/MS"}, Options);
    EXPECT_EQ(Run.ExitCode, fx::FaultSettingRefused);
    EXPECT_NE(Run.Err.find("FAULT_CREATE_ANEW"), std::string::npos) << Run.Err;
  }
}

} // namespace
