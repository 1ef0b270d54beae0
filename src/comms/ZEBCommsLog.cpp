// The engine's communication log: packet lines, plain lines and the recent-lines list.

#include <cstdlib>

#include "comms/CommLogFormat.h"
#include "comms/ZEBComms.h"
#include "log/logUnit.h"

namespace {

// The recent-lines list holds at most this many lines; AddRecentLine drops the oldest lines beyond
// it.
constexpr size_t kRecentLines = 25;

}  // namespace

void TZEBComms::LogPacket(const std::string& Msg, TCommLogKind Kind, uint32_t SendTick, bool LogFlag,
                          const std::string& Packet, int64_t RefTime, int64_t Dest, int64_t Source, int Serial) {
  std::optional<int64_t> elapsed;
  // SendTick 0 means no send time. The difference is cast to a signed 32-bit value, so a send tick
  // taken before the counter wrapped still gives the short time, e.g. TickMs 5 and SendTick
  // 0xFFFFFFFB give 10.
  if (SendTick != 0) elapsed = static_cast<int32_t>(FClock.TickMs() - SendTick);
  WritePacketLine(Msg, Kind, elapsed, LogFlag, Packet, RefTime, Dest, Source, Serial);
}

void TZEBComms::LogPacketSince(const std::string& Msg, TCommLogKind Kind, std::optional<uint64_t> SentAt, bool LogFlag,
                               const std::string& Packet, int64_t RefTime, int64_t Dest, int64_t Source, int Serial) {
  std::optional<int64_t> elapsed;
  // An empty SentAt leaves elapsed empty, so WritePacketLine may fall back to RefTime.
  if (SentAt) elapsed = static_cast<int64_t>(Tick() - *SentAt);
  WritePacketLine(Msg, Kind, elapsed, LogFlag, Packet, RefTime, Dest, Source, Serial);
}

void TZEBComms::WritePacketLine(const std::string& Msg, TCommLogKind Kind, std::optional<int64_t> elapsed, bool LogFlag,
                                const std::string& Packet, int64_t RefTime, int64_t Dest, int64_t Source,
                                int Serial) {
  // A RefTime of -1 means none; otherwise the elapsed time is the distance between the times, e.g.
  // NowMs 1000 and RefTime 1500 give 500.
  if (!elapsed && RefTime != -1)
    elapsed = std::llabs(NowMs() - RefTime);  // a wall clock set back must not shift the columns
  // The style is read from the settings on each call, so a settings change shows on the next line.
  TPacketLineStyle style;
  style.LogHexNumbers = Logging.LogHexNumbers;
  style.Log_Printable_Raw = Logging.Log_Printable_Raw;
  style.Description = Logging.Description;
  const std::string line = FormatPacketLine(Msg, Kind, Packet, elapsed, Dest, Source, Serial, style);

  // Unless the caller or MindenNaplozasa asks for logging, the stamped line goes only to the
  // recent-lines list, not to the file or the memo.
  if (!LogFlag && !Logging.MindenNaplozasa) {
    AddRecentLine(CommLogStamp(FClock.Now()) + line);
    return;
  }
  if (Kind == TCommLogKind::Raw && !Logging.Log_Printable_Raw && Logging.LogWriter) {
    // The raw bytes must reach the file as they are.
    const bool printable = Logging.LogWriter->ConvertToPrintable;
    // The writer's previous setting is restored after this one line, so only raw lines skip the
    // printable conversion.
    Logging.LogWriter->ConvertToPrintable = false;
    LogLine(line, Kind);
    if (Logging.LogWriter) Logging.LogWriter->ConvertToPrintable = printable;
  } else {
    LogLine(line, Kind);
  }
}

void TZEBComms::LogLine(const std::string& text, TCommLogKind kind) {
  // An unreachable device must not flood the log with the same error.
  if ((kind == TCommLogKind::CommError || kind == TCommLogKind::OpenFailed) && kind == FLastLogKind) return;
  FLastLogKind = kind;
  // The stamp goes on the memo and recent-lines copies; the file writer gets the bare text.
  const std::string stamp = CommLogStamp(FClock.Now());
  if (Logging.LogWriter) Logging.LogWriter->WriteLog(text, false);
  if (Logging.LogMemo) {
    Logging.LogMemo->AppendLine(stamp + text);
    Logging.LogMemo->ScrollToEnd();
  }
  AddRecentLine(stamp + text);
}

void TZEBComms::AddRecentLine(std::string line) {
  // Pushing the 26th line removes the oldest, keeping the list at 25.
  FRecentLines.push_back(std::move(line));
  while (FRecentLines.size() > kRecentLines) FRecentLines.pop_front();
}
