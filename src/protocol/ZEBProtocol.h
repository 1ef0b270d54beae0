#pragma once

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

// Frame kind, values 0..4 as they travel in the header.
enum class TInfo : uint8_t {
  nem_kerek_nyugtat = 0,
  kerek_nyugtat = 1,
  pozitiv_nyugta = 2,
  negativ_nyugta = 3,
  ismetelt_csomag = 4,
};

// Which frame variants are encoded, decoded and cut out of a buffer.
enum class TZEBMode : uint8_t {
  PMZEBOnly = 0,
  PMZEBWOnly = 1,
  PMDecodeBothEncodeZEB = 2,
  PMDecodeBothEncodeZEBW = 3,
};

// Raised by Encode when the frame would not fit: "Data do not fit in ZEB packet".
class EZEBDataTooLong : public std::runtime_error {
 public:
  EZEBDataTooLong() : std::runtime_error("Data do not fit in ZEB packet") {}
};

// Why a frame did not decode; the numbers are logged ("HIBAS:4") and printed.
enum class TDecodeResult : uint16_t {
  Ok = 0,
  BadChecksum = 1,
  TooLong = 2,
  NoFrame = 3,      // start or end marker missing
  BadAddress = 4,   // an address the frame may not carry
  BadLength = 5,    // the declared length disagrees with the frame
  TooShort = 6,
};

inline constexpr uint32_t ZEB_PC_ADDRESS = 250;
inline constexpr uint32_t ZEB_BROADCAST_ADDRESS = 255;
// The highest address a ZEB frame's one-byte address fields can carry.
inline constexpr uint32_t ZEB_LAST_SHORT_ADDRESS = 255;
inline constexpr size_t ZEB_MAX_FRAME = 2048;

// The two frame variants: ZEB with one-byte addresses, ZEBW with 32-bit ones.
enum class TFrameVariant : uint8_t { fvZEB, fvZEBW };

// The variant a codec in `mode` encodes.
TFrameVariant EncodedVariant(TZEBMode mode);
// The variant a frame to `destination` must leave in when `wanted` was asked for: a
// destination beyond one byte travels in a ZEBW frame whatever was asked, since a ZEB frame
// would carry only its low byte and so reach another device.
TFrameVariant FrameVariantFor(TFrameVariant wanted, uint32_t destination);

// The header of one frame, and the variant it travels in. A ZEB frame carries only the
// first five fields; the rest stay as they are.
struct TZEBHeader {
  uint32_t Cimzett = 1;
  uint32_t Felado = ZEB_PC_ADDRESS;
  uint8_t Felado_rovid_cim = ZEB_PC_ADDRESS;
  uint8_t CsomagSorszam = 0;
  TInfo Info = TInfo::nem_kerek_nyugtat;
  bool Enable_ASYER = false;
  bool Disable_bitmatrix = false;
  std::string Header_extension;
  TFrameVariant Variant = TFrameVariant::fvZEB;
};

// A frame as encoded, with the header it went out with: the serial actually sent (one is
// drawn for 0, a serial above 250 becomes 1) and, in a ZEB frame, the short source address.
struct TZEBEncoded {
  std::string Frame;
  TZEBHeader Header;
  uint8_t Checksum = 0;
};

// A decoded frame. On failure the payload is empty and the header holds what was read
// before the check that failed: a ZEBW frame refused for its source address still names it.
struct TZEBDecoded {
  TDecodeResult Result = TDecodeResult::Ok;
  TZEBHeader Header;
  std::string Payload;
  uint8_t Checksum = 0;
};

// One frame at a time: encodes a payload into a ZEB or ZEBW frame, decodes one back, cuts
// frames out of a receive buffer. The header travels as a value; the mode decides which
// variants DecodeFrame and ExtractFrame accept.
class TZEBProtocol {
 public:
  TZEBProtocol();

  // Throws EZEBDataTooLong when the frame would exceed 2048 bytes.
  TZEBEncoded Encode(TZEBHeader header, std::string_view payload);
  TZEBDecoded DecodeFrame(std::string_view frame) const;

  TZEBMode ZEBMode = TZEBMode::PMZEBOnly;

  // The serial numbers drawn for frames sent with serial 0 follow from this seed. Unseeded
  // codecs of one process start from different points of one fixed sequence; an owner that
  // wants them unpredictable seeds each from its own random source.
  void SeedSerials(uint32_t seed);

  // Cuts the first complete frame of a variant the mode reads out of Buffer, with whatever
  // stood before it; empty, Buffer untouched, when there is none. Skipped, when given, gets
  // the bytes before the frame (nothing when no frame was cut).
  std::string ExtractFrame(std::string& Buffer, std::string* Skipped = nullptr) const;

 private:
  // The header is updated where the frame fixes it (serial, short address, variant).
  void EncodeFrame(TZEBHeader& header, std::string_view Data, std::string& Frame, uint8_t& checksum);
  // Writes the header fields and checksum as far as it gets to read them.
  TDecodeResult DecodeFrame(std::string_view Frame, TZEBHeader& header, std::string& Data, uint8_t& checksum) const;

  std::minstd_rand serialRandom_;
};

// "OK", "ROSSZ CHSUM", ... ; "ISMRTLN HIB" for an unknown code.
std::string DecodeResultText(int code);
inline std::string DecodeResultText(TDecodeResult result) { return DecodeResultText(static_cast<int>(result)); }
