/*
 * Checks which header values the ZEB codec hands back: Encode returns the header as it went into
 * the frame, and DecodeFrame returns the header and payload read out of a frame. The header's
 * Variant decides which variant is encoded, while a decoder's ZEBMode only decides which variants
 * it accepts. Cases cover a fixed ZEB frame, a ZEBW round trip of every field, the serial and
 * short-address values Encode substitutes, one decoder reused across two frames, and a refused
 * ZEBW frame whose source is still reported.
 */
#include <gtest/gtest.h>

#include "protocol/ProtocolTestUtil.h"
#include "protocol/ZEBProtocol.h"

namespace {

// A ZEB header from 250 to 1 with serial 7; Felado_rovid_cim is left unset, yet decoding reports
// 250 because a ZEB frame carries the sender's low byte as its short address.
TZEBHeader ZebCsysiHeader() {
  TZEBHeader h;
  h.Cimzett = 1;
  h.Felado = 250;
  h.Info = TInfo::kerek_nyugtat;
  h.CsomagSorszam = 7;
  return h;
}

TEST(HeaderValue, WorkedZebFrameGoesOutAndComesBackAsValues) {
  TZEBProtocol codec;
  const TZEBEncoded sent = codec.Encode(ZebCsysiHeader(), "CSYSI");
  EXPECT_EQ(Hex(sent.Frame), "FD 01 FA 05 07 80 06 01 01 43 53 59 53 49 80 9A FE");
  EXPECT_EQ(sent.Checksum, 0x9A);
  EXPECT_EQ(sent.Header.Variant, TFrameVariant::fvZEB);
  EXPECT_EQ(sent.Header.CsomagSorszam, 7);

  const TZEBDecoded got = TZEBProtocol().DecodeFrame(sent.Frame);
  EXPECT_EQ(got.Result, TDecodeResult::Ok);
  EXPECT_EQ(got.Payload, "CSYSI");
  EXPECT_EQ(got.Header.Cimzett, 1u);
  EXPECT_EQ(got.Header.Felado, 250u);
  EXPECT_EQ(got.Header.Felado_rovid_cim, 250);
  EXPECT_EQ(got.Header.Info, TInfo::kerek_nyugtat);
  EXPECT_EQ(got.Header.CsomagSorszam, 7);
  EXPECT_EQ(got.Header.Variant, TFrameVariant::fvZEB);
  EXPECT_EQ(got.Checksum, 0x9A);
}

// The header names the variant; the codec's mode only says what it accepts on the way in.
TEST(HeaderValue, VariantComesFromTheHeaderAndEveryZebwFieldRoundTrips) {
  TZEBHeader h;
  h.Cimzett = 70000;
  h.Felado = 250;
  h.Felado_rovid_cim = 0x33;
  h.CsomagSorszam = 200;
  h.Info = TInfo::ismetelt_csomag;
  h.Enable_ASYER = true;
  h.Disable_bitmatrix = true;
  h.Header_extension = std::string("\x00\xFF" "ext", 5);
  // Variant alone picks ZEBW here, although the encoding codec is set to PMZEBOnly; the FB first
  // byte checked below proves it.
  h.Variant = TFrameVariant::fvZEBW;
  TZEBProtocol tx;
  tx.ZEBMode = TZEBMode::PMZEBOnly;
  const std::string payload("\x00\x7F\x80\xFF", 4);
  const TZEBEncoded sent = tx.Encode(h, payload);
  ASSERT_EQ(static_cast<unsigned char>(sent.Frame.front()), 0xFB);

  TZEBProtocol rx;
  // A decoder that accepts both variants, so the ZEBW frame is taken and every optional field can
  // be compared with what was sent.
  rx.ZEBMode = TZEBMode::PMDecodeBothEncodeZEB;
  const TZEBDecoded got = rx.DecodeFrame(sent.Frame);
  ASSERT_EQ(got.Result, TDecodeResult::Ok);
  EXPECT_EQ(got.Payload, payload);
  EXPECT_EQ(got.Header.Cimzett, 70000u);
  EXPECT_EQ(got.Header.Felado, 250u);
  EXPECT_EQ(got.Header.Felado_rovid_cim, 0x33);
  EXPECT_EQ(got.Header.CsomagSorszam, 200);
  EXPECT_EQ(got.Header.Info, TInfo::ismetelt_csomag);
  EXPECT_TRUE(got.Header.Enable_ASYER);
  EXPECT_TRUE(got.Header.Disable_bitmatrix);
  EXPECT_EQ(got.Header.Header_extension, h.Header_extension);
  EXPECT_EQ(got.Header.Variant, TFrameVariant::fvZEBW);
  EXPECT_EQ(got.Checksum, sent.Checksum);
}

// What the frame fixes comes back in the header as sent, and the frame carries the same.
TEST(HeaderValue, HeaderAsSentCarriesTheSerialAndShortAddressOfTheFrame) {
  struct Case {
    const char* what;
    TFrameVariant variant;
    uint8_t serial;
  } cases[] = {
      {"ZEB, serial 0 draws one", TFrameVariant::fvZEB, 0},
      {"ZEB, serial above 250 wraps", TFrameVariant::fvZEB, 251},
      {"ZEBW, serial above 250 wraps", TFrameVariant::fvZEBW, 255},
  };
  for (const Case& c : cases) {
    TZEBHeader h;
    h.Cimzett = 5;
    h.Felado = 0x1F9;  // a ZEB frame carries only the low byte
    h.Felado_rovid_cim = 0x11;
    h.CsomagSorszam = c.serial;
    h.Variant = c.variant;
    TZEBProtocol codec;
    const TZEBEncoded sent = codec.Encode(h, "X");
    // Serial 0 in a ZEB frame makes Encode draw a value, so only its range 1..250 is checked; 251
    // and 255 both wrap to 1 in either variant.
    EXPECT_GE(sent.Header.CsomagSorszam, 1) << c.what;
    EXPECT_LE(sent.Header.CsomagSorszam, 250) << c.what;
    if (c.serial != 0) {
      EXPECT_EQ(sent.Header.CsomagSorszam, 1) << c.what;
    }
    TZEBProtocol rx;
    rx.ZEBMode = TZEBMode::PMDecodeBothEncodeZEB;
    const TZEBDecoded got = rx.DecodeFrame(sent.Frame);
    ASSERT_EQ(got.Result, TDecodeResult::Ok) << c.what;
    // In ZEB the short address becomes the low byte of 0x1F9, that is 0xF9, overriding the 0x11
    // that was set; ZEBW keeps 0x11.
    EXPECT_EQ(sent.Header.Felado_rovid_cim, c.variant == TFrameVariant::fvZEB ? 0xF9 : 0x11) << c.what;
    EXPECT_EQ(got.Header.Felado_rovid_cim, sent.Header.Felado_rovid_cim) << c.what;
    EXPECT_EQ(got.Header.CsomagSorszam, sent.Header.CsomagSorszam) << c.what;
  }
}

// Each decode starts from nothing: what one frame carried never shows in the next one's
// header, and a failed decode hands back no payload.
TEST(HeaderValue, DecodeKeepsNothingOfTheFrameBefore) {
  TZEBProtocol tx;
  TZEBHeader w;
  w.Cimzett = 250;
  w.Felado = 70000;
  w.Enable_ASYER = true;
  w.Disable_bitmatrix = true;
  w.Header_extension = "EXT";
  w.CsomagSorszam = 9;
  w.Variant = TFrameVariant::fvZEBW;
  TZEBHeader zeb = ZebCsysiHeader();
  zeb.Cimzett = 250;
  zeb.Felado = 3;

  TZEBProtocol rx;
  rx.ZEBMode = TZEBMode::PMDecodeBothEncodeZEB;
  // The ZEBW frame fills every optional field first, so any value kept between decodes would show
  // in the ZEB decode that follows.
  ASSERT_EQ(rx.DecodeFrame(tx.Encode(w, "ESYSI").Frame).Result, TDecodeResult::Ok);
  const TZEBDecoded got = rx.DecodeFrame(tx.Encode(zeb, "ASYSI").Frame);
  ASSERT_EQ(got.Result, TDecodeResult::Ok);
  EXPECT_EQ(got.Header.Felado, 3u);
  EXPECT_EQ(got.Header.Header_extension, "");
  EXPECT_FALSE(got.Header.Enable_ASYER);
  EXPECT_FALSE(got.Header.Disable_bitmatrix);
  EXPECT_EQ(got.Header.Variant, TFrameVariant::fvZEB);

  std::string damaged = tx.Encode(zeb, "ASYSI").Frame;
  // Flipping one bit of byte 10 keeps both end bytes of this 17-byte frame (5 + 11 / 7 + 11) in
  // place, so the frame is still found and fails only its checksum.
  damaged[10] ^= 0x01;
  const TZEBDecoded bad = TZEBProtocol().DecodeFrame(damaged);  // ZEB only: the ZEB verdict
  EXPECT_EQ(bad.Result, TDecodeResult::BadChecksum);
  EXPECT_EQ(bad.Payload, "");
}

// A ZEBW frame from a short address other than the PC's is refused, and the header still
// names who sent it.
TEST(HeaderValue, RefusedZebwFrameStillNamesItsSource) {
  TZEBHeader h;
  h.Cimzett = 250;
  h.Felado = 7;
  h.CsomagSorszam = 4;
  h.Variant = TFrameVariant::fvZEBW;
  TZEBProtocol codec;
  // The same ZEBW-only codec encodes and decodes, so the refusal comes from the address alone, not
  // from the variant.
  codec.ZEBMode = TZEBMode::PMZEBWOnly;
  const TZEBDecoded got = codec.DecodeFrame(codec.Encode(h, "ASYSI").Frame);
  EXPECT_EQ(got.Result, TDecodeResult::BadAddress);
  // The enumerator's numeric value is fixed too: BadAddress is result code 4.
  EXPECT_EQ(static_cast<int>(got.Result), 4);
  EXPECT_EQ(got.Header.Felado, 7u);
  EXPECT_EQ(got.Payload, "");
}

}  // namespace
