#pragma once

// Frames that tests send and read, through the codec's header values.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "protocol/ZEBProtocol.h"

namespace testsupport {

// A header with the codec's defaults for what is not given. A ZEB frame takes its short
// source address from the source; a ZEBW frame carries the default unless the caller sets it.
inline TZEBHeader FrameHeader(uint32_t dest, uint32_t source, uint8_t serial, TInfo info = TInfo::nem_kerek_nyugtat,
                              TFrameVariant variant = TFrameVariant::fvZEB) {
  TZEBHeader h;
  h.Cimzett = dest;
  h.Felado = source;
  h.CsomagSorszam = serial;
  h.Info = info;
  h.Variant = variant;
  return h;
}

inline std::string EncodeFrame(TZEBHeader header, std::string_view payload) {
  TZEBProtocol codec;
  return codec.Encode(std::move(header), payload).Frame;
}

inline TZEBDecoded DecodeFrame(std::string_view frame, TZEBMode mode) {
  TZEBProtocol codec;
  codec.ZEBMode = mode;
  return codec.DecodeFrame(frame);
}

}  // namespace testsupport
