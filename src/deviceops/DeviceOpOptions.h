#pragma once
// What a device operation is told when it starts. The operation keeps its own copy until it
// ends: options changed meanwhile reach the next start only.

#include "deviceops/ProgramSettings.h"

struct TDeviceOpOptions {
  // ARM_EEPROM, PRESERVE_ADDRESS, SEGMENT_SIZE and VERIFY_AFTER_WRITE are what the
  // operations read of it.
  TProgramSettings Settings;
  // The EEPROM answer timeouts and the repeat count (the log window's, or a fleet's own).
  TEepromTimeouts Timeouts;
  // "10 mp-es válaszidők használata": a write waits for the device's "ASYWE".
  bool LongTimeouts = false;
};
