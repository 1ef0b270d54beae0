/*
 * Tests TZEBProtocol::Encode for both frame variants. It covers hand-computed golden frames, how
 * frame length grows as payload bytes are packed, how zero and high-bit bytes travel, and where
 * Info and the serial number go in the header. It also covers the largest payload each layout
 * accepts before EZEBDataTooLong is thrown. Most cases feed the encoded frame back through
 * DecodeFrame, so each rule is checked from both ends. Serial-number tests also cover the random
 * serial drawn for a zero ZEB serial and how SeedSerials fixes it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

#include "protocol/ProtocolTestUtil.h"
#include "protocol/ZEBProtocol.h"

namespace {

// Short form of a ZEB header for table rows. Header copies these four fields into a TZEBHeader and
// leaves all other fields at their defaults.
struct ZebHeader {
  uint32_t dest;
  uint32_t src;
  TInfo info;
  uint8_t serial;
};

TZEBHeader Header(const ZebHeader& z) {
  TZEBHeader h;
  h.Cimzett = z.dest;
  h.Felado = z.src;
  h.Info = z.info;
  h.CsomagSorszam = z.serial;
  return h;
}

// Serial 1 is kept as it is, so length and packing checks do not depend on the random serial that
// a zero serial would draw on ZEB.
TZEBHeader SerialOne(TFrameVariant variant = TFrameVariant::fvZEB) {
  TZEBHeader h;
  h.CsomagSorszam = 1;
  h.Variant = variant;
  return h;
}

// Each helper builds a fresh codec, so no seed or mode carries between calls. Decoded defaults to
// ZEB-only mode.
std::string Encoded(const TZEBHeader& h, const std::string& payload) {
  TZEBProtocol codec;
  return codec.Encode(h, payload).Frame;
}

TZEBDecoded Decoded(const std::string& frame, TZEBMode mode = TZEBMode::PMZEBOnly) {
  TZEBProtocol codec;
  codec.ZEBMode = mode;
  return codec.DecodeFrame(frame);
}

// Frames computed by hand from the wire layout, one per rule that shapes a header or
// checksum byte.
TEST(ZebEncode, GoldenFrames) {
  // Each row is encoded and compared byte for byte with its expected frame, then that frame is
  // decoded back to the same payload. The names record the ZEB checksum rules: 250 stays, 251
  // folds to 123, and 0 is sent as 80.
  struct Case {
    const char* what;
    ZebHeader header;
    const char* payload;
    const char* frame;
  } cases[] = {
      {"empty payload, both length bytes sent as 80", {9, 250, TInfo::nem_kerek_nyugtat, 3}, "",
       "FD 09 FA 04 03 80 80 01 01 0C FE"},
      {"checksum 250 stays", {1, 250, TInfo::kerek_nyugtat, 181}, "41", "FD 01 FA 05 B5 80 02 01 01 41 80 FA FE"},
      {"checksum 251 folds to 123", {1, 250, TInfo::kerek_nyugtat, 182}, "41", "FD 01 FA 05 B6 80 02 01 01 41 80 7B FE"},
      {"checksum 0 is sent as 80", {1, 250, TInfo::kerek_nyugtat, 187}, "41", "FD 01 FA 05 BB 80 02 01 01 41 80 80 FE"},
      {"destination low byte 0 is sent as 80", {256, 250, TInfo::nem_kerek_nyugtat, 3}, "01",
       "FD 80 FA 04 03 80 02 01 01 01 80 86 FE"},
      {"broadcast destination", {255, 250, TInfo::nem_kerek_nyugtat, 9}, "43 53 59 53 49",
       "FD FF FA 04 09 80 06 01 01 43 53 59 53 49 80 99 FE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Hex(Encoded(Header(c.header), Bytes(c.payload))), c.frame);
    const TZEBDecoded got = Decoded(Bytes(c.frame));
    EXPECT_EQ(Hex(got.Payload), c.payload);
    EXPECT_EQ(got.Result, TDecodeResult::Ok);
  }
}

// Frame size is the payload, plus one collector byte for each started group of seven payload
// bytes, plus 11. For example 8 bytes give 8 + 2 + 11 = 21, 15 bytes give 15 + 3 + 11 = 29, and an
// empty payload still gives 11.
TEST(ZebEncode, PackedLengthGrowsByOneCollectorPerSevenBytes) {
  struct Case {
    size_t payload, frame;
  } cases[] = {{0, 11}, {1, 13}, {6, 18}, {7, 19}, {8, 21}, {14, 27}, {15, 29}};
  for (const auto& c : cases) {
    EXPECT_EQ(Encoded(SerialOne(), std::string(c.payload, 'x')).size(), c.frame) << c.payload << " payload bytes";
  }
}

// 112 payload bytes pack to 128 bytes. The two length bytes at offsets 5 and 6 then hold 01 and a
// zero low part, and that zero is sent as 80.
TEST(ZebEncode, PackedLengthOf128HasZeroLowLengthByteSentAs80) {
  std::string payload(112, 'a');  // 112 + 16 collectors = 128 packed bytes
  std::string frame = Encoded(SerialOne(), payload);
  // 128 packed bytes plus the fixed 11 frame bytes.
  ASSERT_EQ(frame.size(), 128u + 11u);
  EXPECT_EQ(Hex(frame.substr(5, 2)), "01 80");
  EXPECT_EQ(Decoded(frame).Payload, payload);
}

// No byte between the start marker and the last two bytes may be zero. Payload bytes 80 and 00
// both appear as 80 at offsets 9 to 15, yet decoding must restore each original byte.
TEST(ZebEncode, ZeroAndHighBitBytesBothTravelAs80AndComeBackDistinct) {
  std::string payload = Bytes("80 00 80 00 80 00 80 00 80");
  std::string frame = Encoded(SerialOne(), payload);
  for (size_t i = 1; i + 2 < frame.size(); ++i) EXPECT_NE(frame[i], '\0') << "offset " << i;
  EXPECT_EQ(Hex(frame.substr(9, 7)), "80 80 80 80 80 80 80");
  EXPECT_EQ(Hex(Decoded(frame).Payload), Hex(payload));
}

TEST(ZebEncode, InfoTravelsInBitsZeroAndOneWithBitTwoSet) {
  // A repeated packet has no code of its own on the short-address line: 4 | 4 reads back as
  // "no acknowledgement requested".
  struct Case {
    TInfo info;
    unsigned char byte3;
    TInfo decoded;
  } cases[] = {{TInfo::nem_kerek_nyugtat, 0x04, TInfo::nem_kerek_nyugtat},
               {TInfo::kerek_nyugtat, 0x05, TInfo::kerek_nyugtat},
               {TInfo::pozitiv_nyugta, 0x06, TInfo::pozitiv_nyugta},
               {TInfo::negativ_nyugta, 0x07, TInfo::negativ_nyugta},
               {TInfo::ismetelt_csomag, 0x04, TInfo::nem_kerek_nyugtat}};
  // Byte 3 is 4 plus an Info code from 0 to 3 in its low two bits, so negativ_nyugta gives 0x07.
  // The decoded Info is listed separately because it need not equal the one encoded.
  for (const auto& c : cases) {
    std::string frame = Encoded(Header({1, 250, c.info, 5}), "CSYSI");
    EXPECT_EQ(static_cast<unsigned char>(frame[3]), c.byte3);
    EXPECT_EQ(Decoded(frame).Header.Info, c.decoded);
  }
}

// Serials 1 to 250 pass unchanged in both variants, 251 becomes 1 in both, 255 becomes 1 on ZEB,
// and 0 stays 0 for ZEBW. Both the returned header and the decoded frame must carry the result.
// ZEB serial 0 is covered by the randomness test.
TEST(SerialNumber, RulesPerVariant) {
  struct Case {
    TZEBMode mode;
    uint8_t before, after;
  } cases[] = {
      {TZEBMode::PMZEBOnly, 7, 7},          {TZEBMode::PMZEBOnly, 250, 250},
      {TZEBMode::PMZEBOnly, 251, 1},        {TZEBMode::PMZEBOnly, 255, 1},
      {TZEBMode::PMZEBWOnly, 0, 0},         {TZEBMode::PMZEBWOnly, 250, 250},
      {TZEBMode::PMZEBWOnly, 251, 1},       {TZEBMode::PMDecodeBothEncodeZEBW, 0, 0},
      {TZEBMode::PMDecodeBothEncodeZEB, 251, 1},
  };
  for (const auto& c : cases) {
    TZEBHeader h;
    // EncodedVariant gives the variant a mode encodes, so the decode-both modes are checked
    // through their encoding variant.
    h.Variant = EncodedVariant(c.mode);
    h.CsomagSorszam = c.before;
    TZEBProtocol codec;
    const TZEBEncoded sent = codec.Encode(h, "CSYSI");
    EXPECT_EQ(sent.Header.CsomagSorszam, c.after) << "mode " << int(c.mode) << " serial " << int(c.before);
    // Decode-both mode lets one decoding call accept frames of either variant.
    const TZEBDecoded got = Decoded(sent.Frame, TZEBMode::PMDecodeBothEncodeZEB);
    ASSERT_EQ(got.Result, TDecodeResult::Ok);
    EXPECT_EQ(got.Header.CsomagSorszam, c.after);
  }
}

// A default header has serial 0, and encoding it must draw a serial from 1 to 250. Frame offset 4
// must carry the same value the returned header reports.
TEST(SerialNumber, ZeroOnZebBecomesRandomOneTo250) {
  std::set<int> seen;
  for (int i = 0; i < 500; ++i) {
    TZEBProtocol codec;
    const TZEBEncoded sent = codec.Encode(TZEBHeader{}, "x");
    const uint8_t serial = sent.Header.CsomagSorszam;
    ASSERT_GE(serial, 1);
    ASSERT_LE(serial, 250);
    EXPECT_EQ(static_cast<unsigned char>(sent.Frame[4]), serial);
    seen.insert(serial);
  }
  // 500 draws from 250 values: fewer than 100 distinct ones would mean no real randomness.
  EXPECT_GT(seen.size(), 100u);
}

TEST(SerialNumber, SeedDecidesTheRandomSerials) {
  // Each call builds its own codec, seeded or not, and collects 20 serials. Equal seeds must give
  // equal sequences, and different seeds different ones.
  auto draws = [](std::optional<uint32_t> seed) {
    TZEBProtocol codec;
    if (seed) codec.SeedSerials(*seed);
    std::vector<int> serials;
    for (int i = 0; i < 20; ++i) serials.push_back(codec.Encode(TZEBHeader{}, "x").Header.CsomagSorszam);
    return serials;
  };
  EXPECT_EQ(draws(5), draws(5));
  EXPECT_NE(draws(5), draws(6));
  // Unseeded codecs do not repeat each other.
  EXPECT_NE(draws(std::nullopt), draws(std::nullopt));
}

// For ZEB, the short source address sent at frame offset 2 is Felado's low byte 0xFA, which
// overrides the 7 set in Felado_rovid_cim. For ZEBW the given 7 is kept even though Felado is
// 70000.
TEST(ZebEncode, ShortSourceAddressFollowsLowByteOfSource) {
  TZEBProtocol codec;
  TZEBHeader h = SerialOne();
  h.Felado = 0x000123FA;
  h.Felado_rovid_cim = 7;
  const TZEBEncoded sent = codec.Encode(h, "x");
  EXPECT_EQ(sent.Header.Felado_rovid_cim, 0xFA);
  EXPECT_EQ(static_cast<unsigned char>(sent.Frame[2]), 0xFA);

  TZEBHeader w;
  w.Variant = TFrameVariant::fvZEBW;
  w.Felado = 70000;
  w.Felado_rovid_cim = 7;
  EXPECT_EQ(codec.Encode(w, "x").Header.Felado_rovid_cim, 7);
}

// The rows fix the ZEBW checksum rules named in them: sum FD is sent as 7D, sum 00 as 80, and sum
// 1F as 9F. Decoding in ZEBW-only mode must restore every header field, including the extension
// and both flags.
TEST(ZebwEncode, GoldenFrames) {
  struct Case {
    const char* what;
    uint32_t dest, src;
    uint8_t shortSrc;
    TInfo info;
    bool asyer, noBitmatrix;
    uint8_t serial;
    const char* ext;
    const char* payload;
    const char* frame;
  } cases[] = {
      {"checksum sum FD folds to 7D", 300, 250, 250, TInfo::nem_kerek_nyugtat, false, false, 37, "", "41",
       "FB 2C 81 80 80 7A 80 80 7E 80 7A 80 25 80 81 80 77 41 80 7D FC"},
      {"checksum sum 00 is sent as 80", 300, 250, 250, TInfo::nem_kerek_nyugtat, false, false, 40, "", "41",
       "FB 2C 81 80 80 7A 80 80 7E 80 7A 80 28 80 81 80 77 41 80 80 FC"},
      {"checksum sum 1F is sent as 9F", 300, 250, 250, TInfo::nem_kerek_nyugtat, false, false, 71, "", "41",
       "FB 2C 81 80 80 7A 80 80 7E 80 7A 80 47 80 81 80 77 41 80 9F FC"},
      {"extension, bitmatrix flag, negative acknowledgement", 70000, 250, 250, TInfo::negativ_nyugta, false, true, 9,
       "FF 00", "48 69", "FB 70 91 81 80 7A 80 80 7E 80 7A 93 89 82 82 80 7F 7F 80 48 69 83 46 FC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TZEBHeader h;
    h.Variant = TFrameVariant::fvZEBW;
    h.Cimzett = c.dest;
    h.Felado = c.src;
    h.Felado_rovid_cim = c.shortSrc;
    h.Info = c.info;
    h.Enable_ASYER = c.asyer;
    h.Disable_bitmatrix = c.noBitmatrix;
    h.CsomagSorszam = c.serial;
    h.Header_extension = Bytes(c.ext);
    TZEBProtocol codec;
    const TZEBEncoded sent = codec.Encode(h, Bytes(c.payload));
    const std::string& frame = sent.Frame;
    EXPECT_EQ(Hex(frame), c.frame);
    // A frame ends with the checksum and then the end marker, so the checksum sits at size - 2.
    EXPECT_EQ(sent.Checksum, static_cast<unsigned char>(frame[frame.size() - 2]));

    const TZEBDecoded got = Decoded(frame, TZEBMode::PMZEBWOnly);
    EXPECT_EQ(Hex(got.Payload), c.payload);
    ASSERT_EQ(got.Result, TDecodeResult::Ok);
    EXPECT_EQ(got.Header.Cimzett, c.dest);
    EXPECT_EQ(got.Header.Felado, c.src);
    EXPECT_EQ(got.Header.Felado_rovid_cim, c.shortSrc);
    EXPECT_EQ(got.Header.Info, c.info);
    EXPECT_EQ(got.Header.Enable_ASYER, c.asyer);
    EXPECT_EQ(got.Header.Disable_bitmatrix, c.noBitmatrix);
    EXPECT_EQ(got.Header.CsomagSorszam, c.serial);
    EXPECT_EQ(Hex(got.Header.Header_extension), c.ext);
  }
}

// Largest payloads that fit, worked out from the frame layout: a ZEB frame is
// m + ceil(m/7) + 11 <= 2048 bytes, so m <= 1782; a ZEBW escaped body is
// b + ceil(b/7) <= 2045 for b = 14 + extension + payload, so b <= 1789.
TEST(SizeLimit, LargestPayloadFitsAndOneMoreByteDoesNot) {
  // Worked ZEBW limits: 1789 - 14 = 1775 with no extension, 1789 - 14 - 10 = 1765 with 10 bytes,
  // and 1789 - 14 - 255 = 1520 with 255 bytes. For ZEB, 1782 + 255 + 11 = 2048. Each largest
  // payload must encode to exactly ZEB_MAX_FRAME bytes.
  struct Case {
    const char* what;
    TZEBMode mode;
    size_t extension;
    size_t largest;
  } cases[] = {
      {"ZEB", TZEBMode::PMZEBOnly, 0, 1782},
      {"ZEB via decode-both", TZEBMode::PMDecodeBothEncodeZEB, 0, 1782},
      {"ZEBW", TZEBMode::PMZEBWOnly, 0, 1775},
      {"ZEBW via decode-both", TZEBMode::PMDecodeBothEncodeZEBW, 0, 1775},
      {"ZEBW with a 10-byte extension", TZEBMode::PMZEBWOnly, 10, 1765},
      {"ZEBW with the longest extension", TZEBMode::PMZEBWOnly, 255, 1520},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TZEBHeader h = SerialOne(EncodedVariant(c.mode));
    h.Header_extension.assign(c.extension, 'e');
    // Filled with 0x80 bytes, which must come back unchanged at the size limit.
    std::string payload(c.largest, '\x80');
    TZEBProtocol codec;
    std::string frame = codec.Encode(h, payload).Frame;
    EXPECT_EQ(frame.size(), ZEB_MAX_FRAME);

    const TZEBDecoded got = Decoded(frame, c.mode);
    EXPECT_EQ(got.Payload, payload);
    EXPECT_EQ(got.Result, TDecodeResult::Ok);

    // One more byte must throw EZEBDataTooLong with its fixed message. If Encode returns instead,
    // ADD_FAILURE records it, and any other exception type escapes and fails the test.
    payload.push_back('x');
    try {
      codec.Encode(h, payload);
      ADD_FAILURE() << "no exception for " << payload.size() << " bytes";
    } catch (const EZEBDataTooLong& e) {
      EXPECT_STREQ(e.what(), "Data do not fit in ZEB packet");
    }
  }
}

TEST(SizeLimit, ExtensionLongerThanItsLengthByteIsRefused) {
  // Its length travels in one byte: 256 bytes would be announced as 0 and the receiver would
  // read the extension as payload.
  TZEBProtocol codec;
  TZEBHeader h;
  h.Variant = TFrameVariant::fvZEBW;
  h.Header_extension.assign(255, 'e');
  EXPECT_NO_THROW(codec.Encode(h, ""));
  h.Header_extension.assign(256, 'e');
  EXPECT_THROW(codec.Encode(h, ""), EZEBDataTooLong);
}

}  // namespace
