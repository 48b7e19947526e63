// The texts of the I/O connection view in the program's three languages, beside the main table.
#pragma once

#include <vector>

#include "resources/string_table.h"

namespace quillmar {

// Ids 3800-3899 belong to the I/O connection view.
enum IoTextId : unsigned {
  kTextIoConnectionMenu = 3800,
  kTextIoTitle = 3801,
  kTextIoType = 3802,
  kTextIoExclusiveOwner = 3803,
  kTextIoInputOnly = 3804,
  kTextIoListenOnly = 3805,
  kTextIoInputs = 3806,
  kTextIoOutputs = 3807,
  kTextIoRpi = 3808,
  kTextIoMulticast = 3809,
  kTextIoOpen = 3810,
  kTextIoClose = 3811,
  kTextIoRun = 3812,
  kTextIoIdle = 3813,
  kTextIoRunConfirm = 3814,
  kTextIoOffset = 3815,
  kTextIoRpiAsked = 3816,
  kTextIoRpiGiven = 3817,
  kTextIoPackets = 3818,
  kTextIoInterval = 3819,
  kTextIoDeviation = 3820,
  kTextIoLost = 3821,
  kTextIoDuplicated = 3822,
  kTextIoOutOfOrder = 3823,
  kTextIoState = 3824,
  kTextIoStateOpen = 3825,
  kTextIoStateTimedOut = 3826,
  kTextIoStateClosed = 3827,
  kTextIoStateNotOpen = 3828,
  kTextIoRunIdle = 3829,
  kTextIoHeartbeat = 3830,
  kTextIoModeless = 3831,
  kTextIoRefused = 3832,
  kTextIoNotOffered = 3833,
  kTextIoOutputData = 3834,
  kTextIoRunTitle = 3835,
  kTextIoLocalAddress = 3836,
};

const std::vector<StringTableEntry>& IoStringTable();

}  // namespace quillmar
