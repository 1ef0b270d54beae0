/*
 * Tests TZEBProtocol::DecodeFrame on ZEB and ZEBW frames in each TZEBMode. Each case checks the
 * numeric result code, and checks that a payload comes back only when decoding succeeds. Most
 * damaged frames are known-good frames with one byte patched by Patched, so each differs from a
 * passing frame in a single place. Further tests cover the text DecodeResultText gives for each
 * code and the header fields read from good frames.
 */
#include <gtest/gtest.h>

#include "protocol/ProtocolTestUtil.h"
#include "protocol/ZEBProtocol.h"

namespace {

// Known-good frames of each variant whose payload decodes to CSYSI; most cases below change one or
// two bytes of these.
constexpr const char* kZebCsysi = "FD 01 FA 05 07 80 06 01 01 43 53 59 53 49 80 9A FE";
constexpr const char* kZebwCsysi = "FB 81 80 80 80 7A 80 80 7F 80 7A 41 87 80 85 80 7B 43 53 59 53 49 80 C7 FC";

constexpr TZEBMode ZEB = TZEBMode::PMZEBOnly;
constexpr TZEBMode ZEBW = TZEBMode::PMZEBWOnly;
constexpr TZEBMode BOTH_ZEB = TZEBMode::PMDecodeBothEncodeZEB;
constexpr TZEBMode BOTH_ZEBW = TZEBMode::PMDecodeBothEncodeZEBW;

// Copies the frame given as hex and overwrites one byte; offset must be below the frame length,
// because operator[] does no bounds check.
std::string Patched(const char* hex, size_t offset, unsigned char value) {
  std::string b = Bytes(hex);
  b[offset] = static_cast<char>(value);
  return b;
}

// One table row: a description for failure output, the codec mode, the raw frame bytes, and the
// expected result as an int.
struct DecodeCase {
  const char* what;
  TZEBMode mode;
  std::string frame;
  int result;
};

// Frames for result codes; several break two rules at once to pin down which check comes
// first.
TEST(Decode, ResultCodes) {
  // Cases that break two rules at once fix the order of checks. Length comes before markers, since
  // 2049 bytes without markers still gives 2. Address comes before declared length, and declared
  // length before checksum. Hex and Patched are nested to change two bytes. In decode-both mode, a
  // damaged ZEB frame reports 3, a damaged ZEBW frame reports 1, and a short ZEB frame reports 6.
  const DecodeCase cases[] = {
      {"ZEB frame", ZEB, Bytes(kZebCsysi), 0},
      {"ZEB frame to broadcast", ZEB, Bytes("FD FF FA 04 09 80 06 01 01 43 53 59 53 49 80 99 FE"), 0},
      {"ZEB checksum off by one", ZEB, Patched(kZebCsysi, 15, 0x9B), 1},
      {"ZEB payload byte changed", ZEB, Patched(kZebCsysi, 10, 0x54), 1},
      {"ZEB 10 bytes", ZEB, Bytes("FD 01 FA 04 03 80 80 01 01 FE"), 6},
      {"ZEB 2049 bytes", ZEB, "\xFD" + std::string(2047, '\x01') + "\xFE", 2},
      {"ZEB 2049 bytes without markers: length first", ZEB, std::string(2049, 'x'), 2},
      {"ZEB no start marker", ZEB, Patched(kZebCsysi, 0, 0xFC), 3},
      {"ZEB no end marker", ZEB, Patched(kZebCsysi, 16, 0xFC), 3},
      {"ZEB to 252", ZEB, Patched(kZebCsysi, 1, 252), 4},
      {"ZEB to 251", ZEB, Patched(kZebCsysi, 1, 251), 4},
      {"ZEB from 0", ZEB, Patched(kZebCsysi, 2, 0), 4},
      {"ZEB from 251", ZEB, Patched(kZebCsysi, 2, 251), 4},
      {"ZEB from 255", ZEB, Patched(kZebCsysi, 2, 255), 4},
      {"ZEB declared length one short", ZEB, Patched(kZebCsysi, 6, 0x05), 5},
      {"ZEB declared length 128 more", ZEB, Patched(kZebCsysi, 5, 0x01), 5},
      {"ZEB bad address before bad length", ZEB, Patched(Hex(Patched(kZebCsysi, 6, 5)).c_str(), 1, 253), 4},
      {"ZEB bad length before bad checksum", ZEB, Patched(Hex(Patched(kZebCsysi, 6, 5)).c_str(), 15, 1), 5},
      {"ZEBW frame in ZEB mode", ZEB, Bytes(kZebwCsysi), 3},

      {"ZEBW frame", ZEBW, Bytes(kZebwCsysi), 0},
      {"ZEBW from 70000",
       ZEBW, Bytes("FB 81 80 80 80 70 91 81 6F 80 70 80 87 80 85 80 7D 43 53 59 53 49 80 F6 FC"), 0},
      {"ZEBW from 17",
       ZEBW, Bytes("FB 81 80 80 80 91 80 80 7F 80 91 80 87 80 85 80 7F 43 53 59 53 49 80 38 FC"), 4},
      {"ZEBW checksum", ZEBW, Patched(kZebwCsysi, 23, 0xC8), 1},
      {"ZEBW payload byte changed", ZEBW, Patched(kZebwCsysi, 18, 0x54), 1},
      {"ZEBW 14 bytes", ZEBW, Bytes("FB 41 41 41 41 41 41 41 41 41 41 41 8B FC"), 6},
      {"ZEBW 2049 bytes", ZEBW, "\xFB" + std::string(2047, 'A') + "\xFC", 2},
      {"ZEBW no start marker", ZEBW, Patched(kZebwCsysi, 0, 0xFD), 3},
      {"ZEBW no end marker", ZEBW, Patched(kZebwCsysi, 24, 0xFE), 3},
      {"ZEBW declared payload longer than body",
       ZEBW, Bytes("FB 81 80 80 80 7A 80 80 7F 80 7A 80 87 80 86 80 7F 43 53 59 53 49 80 8B FC"), 5},
      // Long enough for the length check but unescaping to fewer bytes than a header.
      {"ZEBW 15 bytes, body shorter than a header", ZEBW, Bytes("FB 41 41 41 41 41 41 41 41 41 41 41 41 8C FC"), 5},
      {"ZEBW 18 bytes, body shorter than a header",
       ZEBW, Bytes("FB 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 CF FC"), 5},
      {"ZEB frame in ZEBW mode", ZEBW, Bytes(kZebCsysi), 3},

      {"decode-both takes a ZEB frame", BOTH_ZEB, Bytes(kZebCsysi), 0},
      {"decode-both takes a ZEBW frame", BOTH_ZEB, Bytes(kZebwCsysi), 0},
      {"decode-both (ZEBW) takes a ZEB frame", BOTH_ZEBW, Bytes(kZebCsysi), 0},
      {"decode-both reports the ZEBW verdict on a damaged ZEB frame", BOTH_ZEB, Patched(kZebCsysi, 15, 0x9B), 3},
      {"decode-both on a short ZEB frame", BOTH_ZEBW, Bytes("FD 01 FA 04 03 80 80 01 01 FE"), 6},
      {"decode-both on a damaged ZEBW frame", BOTH_ZEB, Patched(kZebwCsysi, 23, 0xC8), 1},
  };
  // Each row gets a newly built codec, and only its mode is set from the row.
  for (const auto& c : cases) {
    TZEBProtocol codec;
    codec.ZEBMode = c.mode;
    const TZEBDecoded d = codec.DecodeFrame(c.frame);
    EXPECT_EQ(static_cast<int>(d.Result), c.result) << c.what;
    // A failing result must leave Payload empty, so a rejected frame never yields payload bytes.
    EXPECT_EQ(d.Payload, c.result == 0 ? "CSYSI" : "") << c.what;
  }
}

// Codes 0 to 6 each have their own text. 7, -1, 9 and 65535 all map to one shared fallback text.
TEST(Decode, ResultTexts) {
  const std::pair<int, const char*> cases[] = {{0, "OK"},          {1, "ROSSZ CHSUM"}, {2, "TUL NAGY"},
                                               {3, "NINCS KERET"}, {4, "ROSSZ CIM"},   {5, "ROSSZ MERET"},
                                               {6, "TUL ROVID"},   {7, "ISMRTLN HIB"}, {-1, "ISMRTLN HIB"},
                                               {9, "ISMRTLN HIB"}, {65535, "ISMRTLN HIB"}};
  for (const auto& [code, text] : cases) EXPECT_EQ(DecodeResultText(code), text) << code;
}

// In decode-both mode the header records the variant that was actually parsed. Decoding the two
// variants one after the other on the same codec shows the variant is set for each frame, not
// carried over from the last call.
TEST(Decode, HeaderNamesTheVariantOfTheFrame) {
  TZEBProtocol codec;
  codec.ZEBMode = BOTH_ZEB;
  const TZEBDecoded w = codec.DecodeFrame(Bytes(kZebwCsysi));
  EXPECT_EQ(w.Header.Variant, TFrameVariant::fvZEBW);
  EXPECT_EQ(w.Header.Felado, 250u);
  EXPECT_EQ(codec.DecodeFrame(Bytes(kZebCsysi)).Header.Variant, TFrameVariant::fvZEB);
  EXPECT_EQ(codec.DecodeFrame(Bytes(kZebwCsysi)).Header.Variant, TFrameVariant::fvZEBW);
}

// With the codec's default mode the known ZEB frame decodes. Felado_rovid_cim matches Felado's
// 250, and the returned Checksum is the frame's own checksum byte.
TEST(Decode, ZebHeaderFieldsComeFromTheFrame) {
  TZEBProtocol codec;
  const TZEBDecoded d = codec.DecodeFrame(Bytes(kZebCsysi));
  ASSERT_EQ(d.Result, TDecodeResult::Ok);
  EXPECT_EQ(d.Header.Cimzett, 1u);
  EXPECT_EQ(d.Header.Felado, 250u);
  EXPECT_EQ(d.Header.Felado_rovid_cim, 250);
  EXPECT_EQ(d.Header.Info, TInfo::kerek_nyugtat);
  EXPECT_EQ(d.Header.CsomagSorszam, 7);
  EXPECT_EQ(d.Checksum, 0x9A);
}

}  // namespace
