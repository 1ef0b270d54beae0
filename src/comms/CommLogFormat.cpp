/*
 * Formats the communication log's lines. FormatPacketLine joins fixed-width columns: up to three
 * characters of the style's description, the message, the middle block, a 10-character printable
 * preview and a byte dump. The dump is hex, decimal, or raw bytes on a new line. CommLogStamp
 * gives the time prefix that goes before such a line.
 */
#include "comms/CommLogFormat.h"

#include <cinttypes>
#include <cstdio>

#include "log/logUnit.h"

namespace {

// Right-aligned "%8u", or eight blanks when the column is suppressed or has no value.
std::string AddressColumn(int64_t value, bool blank) {
  // A negative value means no address. The cast keeps only the low 32 bits. For example, 5 gives "
  // 5".
  if (blank || value < 0) return std::string(8, ' ');
  char buf[32];
  std::snprintf(buf, sizeof buf, "%8" PRIu32, static_cast<uint32_t>(value));
  return buf;
}

std::string PadOrCut(const std::string& s, size_t width) {
  // Cut or padded to exactly width. With width 10, "abcdefghijkl" gives "abcdefghij", and "ab"
  // gives "ab" followed by 8 blanks.
  std::string r = s.substr(0, width);
  r.resize(width, ' ');
  return r;
}

std::string RightAlign(const std::string& s, size_t width) {
  // Longer strings come back whole, which is why callers cut them with substr first.
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

}  // namespace

std::string FormatPacketLine(const std::string& Msg, TCommLogKind Kind, const std::string& Packet,
                             std::optional<int64_t> elapsedMs, int64_t Dest, int64_t Source, int Serial,
                             const TPacketLineStyle& style) {
  const std::string preview = PrintableText(Packet, true);
  std::string dump;
  if (Kind == TCommLogKind::Raw && !style.Log_Printable_Raw) {
    // Raw traffic on its own line, byte for byte.
    dump = "\r\n" + Packet;
  } else {
    dump = style.LogHexNumbers ? HexText(Packet) : DecText(Packet);
  }

  std::string middle;
  if (Kind == TCommLogKind::Raw) {
    // 32 blanks match the other middle: 3 serial, ". " 2, source 8, " > " 3, destination 8, blank
    // 1, time 7.
    middle = std::string(32, ' ');
  } else {
    const bool blankSource = Kind == TCommLogKind::Request || Kind == TCommLogKind::Transmission ||
                             Kind == TCommLogKind::Damaged || Source == 250;
    const bool blankDest = Kind == TCommLogKind::Damaged || Dest == 250;
    std::string timeText(7, ' ');
    if (elapsedMs) {
      char buf[32];
      // "T:" plus at least five digits, for example 42 gives "T:00042", exactly 7 columns up to
      // 99999 ms.
      std::snprintf(buf, sizeof buf, "T:%.5" PRId64, *elapsedMs);
      timeText = buf;
    }
    std::string serialText(3, ' ');
    if (Serial != -1) {
      char buf[16];
      // At least three digits, for example 7 gives "007"; -1 leaves three blanks.
      std::snprintf(buf, sizeof buf, "%.3d", Serial);
      serialText = buf;
    }
    middle = serialText + ". " + AddressColumn(Source, blankSource) + " > " + AddressColumn(Dest, blankDest) + " " +
             timeText;
  }

  std::string desc;
  // For example, "ABCD" gives "ABC ". An empty description adds nothing.
  if (!style.Description.empty()) desc = RightAlign(style.Description.substr(0, 3), 3) + " ";

  return desc + RightAlign(Msg.substr(0, 20), 20) + " " + middle + " " + PadOrCut(preview, 10) + " " + dump;
}

std::string CommLogStamp(const WallTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d ", t.hour, t.minute, t.second, t.msec);
  return buf;
}
