// The settings of one run, as the command line gives them.
#pragma once

#include <cstdint>
#include <string>

enum TSyncMode : std::uint8_t {
  smMasterSlave = 0,
  smAbsoluteMasterSlave = 1,
  smPeerPeer = 2,
};

struct TSyncSettings {
  std::string Dir1;
  std::string Dir2;
  TSyncMode Mode = smPeerPeer;
  bool Force = false;
  bool Quiet = false;
  bool FirstPhaseOnly = false;
  bool Simulate = false;
};
