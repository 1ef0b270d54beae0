// Arbitrary bytes through the frame codec: cutting frames out of a stream, decoding in every
// mode, and re-encoding whatever decodes.

#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "protocol/ZEBProtocol.h"

namespace {

const TZEBMode kModes[] = {TZEBMode::PMZEBOnly, TZEBMode::PMZEBWOnly, TZEBMode::PMDecodeBothEncodeZEB,
                           TZEBMode::PMDecodeBothEncodeZEBW};

bool IsEndMarker(char c) { return c == '\xFE' || c == '\xFC'; }

// Whatever decodes must survive being sent again with the header it decoded to. Only what
// the codec promises to carry is compared: a received serial of 0 or above 250 and a ZEB
// destination byte of 0 are rewritten on the way out, and unused flag bits are not sent.
void CheckReencode(const TZEBDecoded& rx) {
  const TZEBHeader& h = rx.Header;
  const bool w = h.Variant == TFrameVariant::fvZEBW;
  TZEBProtocol tx;
  const std::string frame = tx.Encode(h, rx.Payload).Frame;  // a decoded payload always fits again
  FUZZ_CHECK(frame.size() <= ZEB_MAX_FRAME);

  TZEBProtocol again;
  again.ZEBMode = w ? TZEBMode::PMZEBWOnly : TZEBMode::PMZEBOnly;
  const TZEBDecoded back = again.DecodeFrame(frame);
  const TZEBHeader& b = back.Header;
  FUZZ_CHECK(back.Result == TDecodeResult::Ok);
  FUZZ_CHECK(back.Payload == rx.Payload);
  FUZZ_CHECK(b.Variant == h.Variant);
  FUZZ_CHECK(b.Felado == h.Felado);
  FUZZ_CHECK(b.Info == h.Info);
  if (h.CsomagSorszam >= 1 && h.CsomagSorszam <= 250) FUZZ_CHECK(b.CsomagSorszam == h.CsomagSorszam);
  if (w) {
    FUZZ_CHECK(b.Cimzett == h.Cimzett);
    FUZZ_CHECK(b.Felado_rovid_cim == h.Felado_rovid_cim);
    FUZZ_CHECK(b.Enable_ASYER == h.Enable_ASYER);
    FUZZ_CHECK(b.Disable_bitmatrix == h.Disable_bitmatrix);
    FUZZ_CHECK(b.Header_extension == h.Header_extension);
  } else if (h.Cimzett != 0) {
    FUZZ_CHECK(b.Cimzett == h.Cimzett);
  }
}

void DecodeInEveryMode(std::string_view frame) {
  for (TZEBMode mode : kModes) {
    TZEBProtocol rx;
    rx.ZEBMode = mode;
    const TZEBDecoded d = rx.DecodeFrame(frame);
    FUZZ_CHECK(static_cast<int>(d.Result) <= 6);
    if (d.Result != TDecodeResult::Ok) {
      FUZZ_CHECK(d.Payload.empty());
      continue;
    }
    FUZZ_CHECK(frame.size() <= ZEB_MAX_FRAME);
    FUZZ_CHECK(d.Checksum == static_cast<unsigned char>(frame[frame.size() - 2]));
    FUZZ_CHECK(d.Payload.size() < frame.size());
    CheckReencode(d);
  }
}

// Cutting frames must neither lose nor invent bytes: skipped bytes, frames and the rest put
// together give back the stream.
void ExtractInEveryMode(std::string_view data) {
  for (TZEBMode mode : kModes) {
    TZEBProtocol codec;
    codec.ZEBMode = mode;
    std::string buffer(data);
    std::string rebuilt;
    std::string skipped;
    for (std::string frame; !(frame = codec.ExtractFrame(buffer, &skipped)).empty();) {
      FUZZ_CHECK(IsEndMarker(frame.back()));
      rebuilt += skipped;
      rebuilt += frame;
      DecodeInEveryMode(frame);
    }
    FUZZ_CHECK(skipped.empty());
    FUZZ_CHECK(rebuilt + buffer == data);
  }
}

// The input as a payload, with header fields taken from its first bytes.
void EncodeAsPayload(std::string_view data) {
  for (bool w : {false, true}) {
    TZEBProtocol tx;
    TZEBHeader h;
    h.Variant = w ? TFrameVariant::fvZEBW : TFrameVariant::fvZEB;
    auto at = [&](size_t i) { return i < data.size() ? static_cast<unsigned char>(data[i]) : 0u; };
    const unsigned dest = at(0) % 251;
    h.Cimzett = w ? at(0) | at(1) << 8 | at(2) << 16 : (dest ? dest : 255);
    h.Felado = w ? 250 + (at(3) << 8) : 1 + at(1) % 250;
    h.Info = static_cast<TInfo>(at(4) % 5);
    h.CsomagSorszam = static_cast<uint8_t>(at(5));
    h.Enable_ASYER = at(6) & 1;
    h.Disable_bitmatrix = at(6) & 2;
    if (w) h.Header_extension = std::string(data.substr(0, at(7) % 32));
    std::string frame;
    try {
      frame = tx.Encode(h, data).Frame;
    } catch (const EZEBDataTooLong&) {
      continue;
    }
    TZEBProtocol rx;
    rx.ZEBMode = TZEBMode::PMDecodeBothEncodeZEB;
    const TZEBDecoded d = rx.DecodeFrame(frame);
    FUZZ_CHECK(d.Payload == data);
    FUZZ_CHECK(d.Result == TDecodeResult::Ok);
    FUZZ_CHECK((d.Header.Variant == TFrameVariant::fvZEBW) == w);
    std::string buffer = frame;
    FUZZ_CHECK(rx.ExtractFrame(buffer) == frame && buffer.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::Input(data, size);
  DecodeInEveryMode(input);
  ExtractInEveryMode(input);
  EncodeAsPayload(input);
  return 0;
}
