#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Clock.h"

// Kinds of communication-log lines. Repeated CommError and OpenFailed lines are written
// once; Raw lines carry bytes; Request, Transmission and Damaged lines show no source,
// Damaged ones no destination either.
enum class TCommLogKind : uint8_t {
  Status = 0,  // active, inactive, overflow
  Raw = 1,     // bytes written and received
  Verdict = 2,  // received frames
  Disconnected = 3,
  Connected = 4,
  ClientConnected = 5,
  CommError = 6,
  OpenFailed = 7,
  Request = 8,  // refusals, retries, timeouts
  Transmission = 9,
  Damaged = 10,
};

// Settings of the engine that shape a packet line.
struct TPacketLineStyle {
  bool LogHexNumbers = false;
  bool Log_Printable_Raw = false;
  std::string Description;
};

// One packet line of the communication log, without its time stamp: message right-aligned
// in 20 columns, a 32-column middle (serial, source, destination, elapsed time), a
// 10-column printable preview and a byte dump. Dest, Source and Serial of -1 are blank;
// elapsedMs empty leaves the time column blank.
std::string FormatPacketLine(const std::string& Msg, TCommLogKind Kind, const std::string& Packet,
                             std::optional<int64_t> elapsedMs, int64_t Dest, int64_t Source, int Serial,
                             const TPacketLineStyle& style);

// "hh:nn:ss.zzz " with its trailing blank, as the log window and the recent lines show it.
std::string CommLogStamp(const WallTime& t);
