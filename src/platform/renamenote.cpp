#include "platform/renamenote.h"

#include <charconv>
#include <vector>

namespace plat {

namespace {

// The first field; every field, the last too, ends in a zero byte, which no
// name holds.
constexpr std::string_view Heading = "morvel rename note 1";
constexpr std::size_t FieldCount = 5;

template <typename TNumber> bool ParseDecimal(std::string_view Text, TNumber& Value) {
  const char* const End = Text.data() + Text.size();
  const auto [Stop, Error] = std::from_chars(Text.data(), End, Value);
  return !Text.empty() && Stop == End && Error == std::errc();
}

} // namespace

std::string NoteText(const TRenameNote& Note) {
  std::string Text;
  for (const std::string_view Field :
       {Heading, std::string_view(Note.From), std::string_view(Note.To)}) {
    Text += Field;
    Text += '\0';
  }
  Text += std::to_string(Note.Size);
  Text += '\0';
  Text += std::to_string(Note.WriteTimeNs);
  Text += '\0';
  return Text;
}

bool ParseNote(std::string_view Text, TRenameNote& Note) {
  std::vector<std::string_view> Fields;
  while (!Text.empty() && Fields.size() < FieldCount) {
    const std::size_t End = Text.find('\0');
    if (End == std::string_view::npos) {
      return false;
    }
    Fields.push_back(Text.substr(0, End));
    Text.remove_prefix(End + 1);
  }
  TRenameNote Found;
  if (!Text.empty() || Fields.size() != FieldCount || Fields[0] != Heading || Fields[1].empty() ||
      Fields[2].empty() || !ParseDecimal(Fields[3], Found.Size) ||
      !ParseDecimal(Fields[4], Found.WriteTimeNs)) {
    return false;
  }
  Found.From = Fields[1];
  Found.To = Fields[2];
  Note = Found;
  return true;
}

TNoteSteps NoteSteps(const TRenameNote& Note, const TNotedEntry& FromBefore, const TNotedEntry& To,
                     const TNotedEntry& FromAfter, bool Ended) {
  TNoteSteps Steps;
  if (FromBefore.Exists && FromAfter.Exists) {
    // The rename has not been made: an empty file of the new name is the
    // one that holds it, made after the note was written, when nothing had
    // that name.
    Steps.HideTo = To.Exists && To.IsFile && To.Size == 0;
    Steps.RemoveTo = Ended && Steps.HideTo;
  } else if (!FromBefore.Exists && !FromAfter.Exists) {
    // It has: the file of the new name is the one renamed, unless another
    // has taken its place since; a driver may have given it the time of
    // the rename.
    Steps.PutTimeBack = Ended && To.Exists && To.IsFile && To.Size == Note.Size &&
                        To.WriteTimeNs != Note.WriteTimeNs;
  } else {
    // Renamed while it was being looked at: nothing is known for sure.
    return Steps;
  }
  Steps.RemoveNote = Ended;
  return Steps;
}

} // namespace plat
