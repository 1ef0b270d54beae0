#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "SimulatedDevice.h"

// The command line of paramdeck-devsim, parsed without any Qt so that it can be tested.
struct DevsimOptions {
  enum class Link { Listen, Connect, Pty };

  bool help = false;
  Link link = Link::Listen;
  std::string bindAddress = "0.0.0.0";
  uint16_t listenPort = 0;  // 0: any free port, printed at start
  std::string host;
  uint16_t port = 0;
  uint32_t reconnectMs = 1000;

  uint32_t address = 1;
  std::string identity = "PARAMDECK DEVSIM";
  std::string imagePath;
  bool save = false;
  uint32_t silentFirstSeconds = 0;
  uint32_t answerDelayMs = 0;
  uint32_t eventEveryMs = 0;
  std::string eventPayload = "ESYEV";
  SimulatedDeviceFaults faults;

  // Many devices from one process (--connect only): addresses from `address` upward
  // (251..255 skipped), each with its own image, dialling in after a random delay.
  uint32_t fleetSize = 0;
  std::string fleetDir;          // DIR/device-<address>.img, read at start, saved with --save
  uint32_t connectDelayMs = 1000;
  uint32_t faultyPercent = 0;    // silent, dropping writes, disconnecting mid-write, in turn
  std::optional<uint32_t> seed;
};

// What a faulty device of a fleet does.
enum class TFleetFault { ffNone, ffSilent, ffDropWrites, ffDisconnectMidWrite };
const char* FleetFaultName(TFleetFault fault);

// The device addresses of a fleet: `count` of them from `first` upward, 251..255 skipped.
std::vector<uint32_t> FleetAddresses(uint32_t first, uint32_t count);
// Which devices misbehave: round(count * percent / 100) of them, chosen by the generator
// seeded with `seed`, the kinds taken in turn.
std::vector<TFleetFault> FleetFaults(uint32_t count, uint32_t percent, uint32_t seed);

// Throws std::invalid_argument with a message naming the offending option. Texts the device
// sends (identity, event, error code) are checked to fit in one frame here, at start.
DevsimOptions ParseDevsimOptions(const std::vector<std::string>& args);
std::string DevsimUsage();

// The EEPROM image file holds the image bytes as they stand, at most kImageSize of them; a
// shorter file fills the start of the image and leaves the rest zero; a folder, a larger file
// or an endless one (a device, a pipe) is refused after reading at most one byte too many.
// Both throw std::runtime_error with the path and the reason.
std::string LoadImageFile(const std::string& path);
// Writes through a new, exclusively created temporary file beside the target (ReplaceFile),
// so a failed write keeps the old file and nothing already lying there is followed.
void SaveImageFile(const std::string& path, const std::string& image);
