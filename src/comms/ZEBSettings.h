#pragma once

#include <cstdint>
#include <string>

class TNaplo;
class LogTextView;
class TZEBServerLink;

// The engine's settings, grouped by what they shape. The engine reads them when it needs
// them, so a change takes effect at the next use; the link's timers take theirs at
// activation.

// Whether a retransmitted request gets a new serial number.
enum class TIDOfRepeatedPackets : uint8_t { irpUseParameter, irpAlwaysIncrement, irpNeverIncrement };

// Where the frames go and how they are written.
struct TZEBLinkSettings {
  // Empty for a serial link. In server mode the engine writes the bound device's address
  // and port here.
  std::string Host;
  int Port = 1;
  // A serial device path used instead of the COM number when not empty.
  std::string SerialDevice;
  int Baud = 115200;
  uint32_t ZEBAddress = 0;
  bool WsServerMode = false;
  TZEBServerLink* ZEBTCPServer = nullptr;
  bool SlowWriteMode = false;
  int SlowWrPufferSize = 4096;
  int SlowWrRate = 25;
  bool ReleVezerlesSorosPorton = false;
};

// How requests are queued and framed, and which incoming frames are taken, acknowledged
// and delivered.
struct TZEBRequestSettings {
  int PufferSize = 500;
  bool Enable_ASYER = false;
  bool BroadcastVetele = true;
  bool MindenVetele = false;
  bool Nyugtazas = true;
  bool Nyugtat_is_jelezze = true;
  bool Can_address_everyone = false;
  bool NoPckIDCheck = false;
  bool LoosePckIDCheck = false;
  bool KRM_to_ZEB = false;
  bool AutoAnswer = false;
  std::string AutoAnswerCmd = "CGSWD";
  std::string AutoAnswerAns = "AGSWD";
  TIDOfRepeatedPackets IDOfRepeatedPackets = TIDOfRepeatedPackets::irpUseParameter;
};

// Waits, retries and reconnection.
struct TZEBTimingSettings {
  uint32_t LineTimeout = 0;
  uint32_t Timeout_1 = 110;
  uint32_t Timeout_2 = 160;
  uint32_t Timeout_3 = 230;
  uint32_t Timeout_Poll = 100;  // for requests that ask for the poll timeout
  int Max_tries_cmd = 3;
  bool BatchMode = false;
  int EnnyiIsmetlesUtanKapcsolatUjrafelepitese = 0;
  bool QuickReconnect = false;
  bool SlowConnect = false;
  int ConnectionCheckRate = 60;  // seconds
  bool Half_Duplex_Mode = false;
  int Switch_Direction_Time = 5;
};

// The communication log: where it goes and which lines it gets.
struct TZEBLogSettings {
  TNaplo* LogWriter = nullptr;
  LogTextView* LogMemo = nullptr;
  bool LogHexNumbers = false;
  bool Log_Printable_Raw = false;
  bool Log_Raw_Data = false;
  bool Log_All_Packages = false;
  bool DontLogPcksFromPc = false;
  bool Poll_Log = false;
  bool MindenNaplozasa = false;
  // Its first three letters lead every packet line.
  std::string Description;
  // Writes the engine's trace lines to LogWriter.
  bool DebugMode = false;
};

// Settings kept for the programs and files that set them, without effect on this engine.
struct TZEBNoEffectSettings {
  // Polling: no engine carries another, so nothing is ever polled. Pollingolo (cleared at
  // activation when the engine has an address) only starts a timer that runs the send loop.
  bool Pollingolo = false;
  uint32_t PollTimerInterval = 2000;
  int Max_tries_poll = 1;
  std::string PollCmd = "c";
  std::string PollAns = "a";
  int Max_tries_send = 2;
  int Send_tries_timeout = 2500;
  bool Safe_send = false;
};
