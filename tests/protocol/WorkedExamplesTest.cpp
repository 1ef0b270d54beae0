/*
 * Pins the exact frame bytes of two worked examples, one ZEB and one ZEBW, each carrying the
 * payload CSYSI from address 250 to address 1 with serial 7 and Info kerek_nyugtat, plus a ZEB
 * case whose payload holds zero and high-bit bytes. Each frame is decoded back and its header and
 * payload compared with what was sent.
 */
#include <gtest/gtest.h>

#include "protocol/ZEBProtocol.h"
#include "protocol/ProtocolTestUtil.h"

namespace {

TEST(WorkedExamples, ZebFrameOfCsysiRequestingAck) {
  TZEBHeader h;
  h.Cimzett = 1;
  h.Felado = 250;
  h.Info = TInfo::kerek_nyugtat;
  h.CsomagSorszam = 7;
  TZEBProtocol codec;
  const TZEBEncoded sent = codec.Encode(h, "CSYSI");
  EXPECT_EQ(Hex(sent.Frame), "FD 01 FA 05 07 80 06 01 01 43 53 59 53 49 80 9A FE");
  EXPECT_EQ(sent.Checksum, 0x9A);
  EXPECT_EQ(sent.Header.Variant, TFrameVariant::fvZEB);

  const TZEBDecoded got = TZEBProtocol().DecodeFrame(sent.Frame);
  EXPECT_EQ(got.Payload, "CSYSI");
  EXPECT_EQ(got.Result, TDecodeResult::Ok);
  EXPECT_EQ(got.Header.Cimzett, 1u);
  EXPECT_EQ(got.Header.Felado, 250u);
  EXPECT_EQ(got.Header.Felado_rovid_cim, 250);
  EXPECT_EQ(got.Header.Info, TInfo::kerek_nyugtat);
  EXPECT_EQ(got.Header.CsomagSorszam, 7);
  EXPECT_EQ(got.Checksum, 0x9A);
}

TEST(WorkedExamples, ZebPackingOfHighBitAndZeroBytes) {
  TZEBHeader h;
  h.CsomagSorszam = 1;
  TZEBProtocol codec;
  const std::string frame = codec.Encode(h, Bytes("00 80 FF 41")).Frame;
  // Four payload bytes give 4 + (4 + 6) / 7 + 11 = 4 + 1 + 11 = 16 frame bytes.
  ASSERT_EQ(frame.size(), 5u + 11u);
  // The payload region starts at offset 9 and is 5 bytes long: the 4 data bytes plus one extra
  // byte for their group of up to seven.
  EXPECT_EQ(Hex(frame.substr(9, 5)), "80 80 7F 41 30");

  const TZEBDecoded got = TZEBProtocol().DecodeFrame(frame);
  EXPECT_EQ(Hex(got.Payload), "00 80 FF 41");
  EXPECT_EQ(got.Result, TDecodeResult::Ok);
}

TEST(WorkedExamples, ZebwFrameOfCsysiWithAsyer) {
  TZEBHeader h;
  h.Cimzett = 1;
  h.Felado = 250;
  h.Felado_rovid_cim = 250;
  h.Info = TInfo::kerek_nyugtat;
  h.Enable_ASYER = true;
  h.CsomagSorszam = 7;
  h.Variant = TFrameVariant::fvZEBW;
  TZEBProtocol codec;
  const TZEBEncoded sent = codec.Encode(h, "CSYSI");
  EXPECT_EQ(Hex(sent.Frame),
            "FB 81 80 80 80 7A 80 80 7F 80 7A 41 87 80 85 80 7B 43 53 59 53 49 80 C7 FC");
  EXPECT_EQ(sent.Checksum, 0xC7);
  EXPECT_EQ(sent.Header.Variant, TFrameVariant::fvZEBW);

  // A default codec decodes ZEB only, so the receiver is switched to a mode that accepts ZEBW.
  TZEBProtocol rx;
  rx.ZEBMode = TZEBMode::PMZEBWOnly;
  const TZEBDecoded got = rx.DecodeFrame(sent.Frame);
  EXPECT_EQ(got.Payload, "CSYSI");
  EXPECT_EQ(got.Result, TDecodeResult::Ok);
  EXPECT_EQ(got.Header.Cimzett, 1u);
  EXPECT_EQ(got.Header.Felado, 250u);
  EXPECT_EQ(got.Header.Felado_rovid_cim, 250);
  EXPECT_EQ(got.Header.Info, TInfo::kerek_nyugtat);
  EXPECT_TRUE(got.Header.Enable_ASYER);
  EXPECT_FALSE(got.Header.Disable_bitmatrix);
  EXPECT_EQ(got.Header.CsomagSorszam, 7);
  EXPECT_TRUE(got.Header.Header_extension.empty());
  EXPECT_EQ(got.Header.Variant, TFrameVariant::fvZEBW);
}

}  // namespace
