#include "app/banner.h"

#include "console/console.h"
#include "version/verres.h"

#include <string>

void ShowBanner() {
  // The version field is always three characters: cut, or filled with spaces.
  std::string Version = VerResObj->GetFileVersion().substr(0, 3);
  Version.resize(3, ' ');
  const std::string Rule(70, '\xCD');
  WriteLn();
  WriteLn("\xC9" + Rule + "\xBB");
  WriteLn("\xBA            MORVEL:  Directory Tree File Synchroniser v" + Version +
          "            \xBA");
  WriteLn("\xC8" + Rule + "\xBC");
  WriteLn();
}
