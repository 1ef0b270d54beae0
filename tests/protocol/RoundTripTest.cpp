/*
 * Encodes random headers and payloads of every length up to each variant's limit, then checks
 * frame length, checksum position, serial handling and that no marker byte appears inside the
 * frame. Each frame, wrapped in random noise, is offered to a decoder in each of the four modes.
 * Modes that accept the variant must extract exactly the frame and decode the same payload and
 * header; the others must refuse it with the expected result. The generator has a fixed seed, so
 * every run draws the same values and a failure reproduces.
 */
#include <gtest/gtest.h>

#include <random>

#include "protocol/ProtocolTestUtil.h"
#include "protocol/ZEBProtocol.h"

namespace {

// Longest ZEB payload, and longest ZEBW body, where a body is 14 fixed bytes plus the header
// extension plus the payload.
constexpr size_t kZebLargest = 1782;
constexpr size_t kZebwLargestBody = 1789;

const TZEBMode kAllModes[] = {TZEBMode::PMZEBOnly, TZEBMode::PMZEBWOnly, TZEBMode::PMDecodeBothEncodeZEB,
                              TZEBMode::PMDecodeBothEncodeZEBW};

// The two modes that encode ZEBW; the other two encode ZEB.
bool EncodesW(TZEBMode m) { return m == TZEBMode::PMZEBWOnly || m == TZEBMode::PMDecodeBothEncodeZEBW; }
// A mode accepts a variant unless it is the only-mode of the other variant.
bool Accepts(TZEBMode m, bool w) { return w ? m != TZEBMode::PMZEBOnly : m != TZEBMode::PMZEBWOnly; }

class RoundTrip : public ::testing::Test {
 protected:
  std::mt19937 rng{20240611};

  unsigned Uniform(unsigned lo, unsigned hi) { return std::uniform_int_distribution<unsigned>(lo, hi)(rng); }

  std::string RandomBytes(size_t n) {
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(Uniform(0, 255));
    return s;
  }

  // Noise that cannot be mistaken for a marker, so the frame is what extraction finds.
  std::string Noise() {
    std::string s = RandomBytes(Uniform(0, 5));
    // Taking each byte modulo 0xFB keeps it in 0..0xFA, below every value the interior check
    // treats as a marker.
    for (auto& c : s) c = static_cast<char>(static_cast<unsigned char>(c) % 0xFB);
    return s;
  }

  // Header fields a receiver accepts; the high bytes of the ZEB addresses are random too,
  // since only their low bytes travel.
  TZEBHeader RandomHeader(bool w) {
    TZEBHeader h;
    if (w) {
      h.Cimzett = static_cast<uint32_t>(rng());
      // A ZEBW sender is ZEB_PC_ADDRESS about one time in four, otherwise an address of at least
      // 256 that no ZEB frame could carry.
      h.Felado = Uniform(0, 3) == 0 ? ZEB_PC_ADDRESS : Uniform(256, 0xFFFFFFFFu);
      h.Felado_rovid_cim = static_cast<uint8_t>(Uniform(0, 255));
      h.Enable_ASYER = Uniform(0, 1);
      h.Disable_bitmatrix = Uniform(0, 1);
    } else {
      unsigned dest = Uniform(0, 250);
      // ZEB destination low byte is 1..250 or 255, a draw of 0 standing for 255; the random upper
      // 24 bits must be lost in transit.
      h.Cimzett = (Uniform(0, 0xFFFFFF) << 8) | (dest == 0 ? 255 : dest);
      h.Felado = (Uniform(0, 0xFFFFFF) << 8) | Uniform(1, 250);
    }
    // Info values 0..4; a ZEB frame keeps only the two low bits, so a sent 4 comes back as 0.
    h.Info = static_cast<TInfo>(Uniform(0, 4));
    h.CsomagSorszam = static_cast<uint8_t>(Uniform(0, 255));
    return h;
  }

  void Check(TZEBMode encodeMode, size_t len) {
    const bool w = EncodesW(encodeMode);
    TZEBHeader h = RandomHeader(w);
    h.Variant = EncodedVariant(encodeMode);
    // Extension length is capped at 255 and at what keeps the body within kZebwLargestBody; at the
    // last length, 1775, the cap is 0.
    if (w) h.Header_extension = RandomBytes(Uniform(0, std::min<size_t>(255, kZebwLargestBody - 14 - len)));
    const uint8_t serialBefore = h.CsomagSorszam;
    const std::string payload = RandomBytes(len);
    TZEBProtocol tx;
    const TZEBEncoded sent = tx.Encode(h, payload);
    const std::string& frame = sent.Frame;
    const TZEBHeader& s = sent.Header;

    const size_t body = w ? 14 + h.Header_extension.size() + len : len;
    // Body plus one byte per started group of seven, plus 3 for ZEBW or 11 for ZEB. Example: a ZEB
    // payload of 5 gives 5 + 11 / 7 + 11 = 17.
    ASSERT_EQ(frame.size(), body + (body + 6) / 7 + (w ? 3 : 11));
    EXPECT_EQ(s.Variant == TFrameVariant::fvZEBW, w);
    EXPECT_EQ(static_cast<unsigned char>(frame[frame.size() - 2]), sent.Checksum);
    // Serial above 250 wraps to 1, serial 0 in ZEB is replaced by a drawn value in 1..250, and any
    // other serial, including 0 in ZEBW, is kept.
    if (serialBefore > 250) EXPECT_EQ(s.CsomagSorszam, 1);
    else if (serialBefore == 0 && !w) EXPECT_TRUE(s.CsomagSorszam >= 1 && s.CsomagSorszam <= 250);
    else EXPECT_EQ(s.CsomagSorszam, serialBefore);
    // No marker of either variant inside: that is what lets extraction find frame borders
    // on a line that carries both.
    for (size_t i = 1; i + 1 < frame.size(); ++i) {
      unsigned char b = static_cast<unsigned char>(frame[i]);
      ASSERT_TRUE(b < 0xFB || b == 0xFF) << "marker at offset " << i;
    }

    for (TZEBMode mode : kAllModes) {
      TZEBProtocol rx;
      rx.ZEBMode = mode;
      std::string stream = Noise() + frame + Noise();
      std::string cut = rx.ExtractFrame(stream);
      // A refusing mode is checked on the bare frame: ZEB frames of 0..2 payload bytes are 12..14
      // bytes long, under 15, and fail the length check first.
      if (!Accepts(mode, w)) {
        // The length checks come before the marker check: a short ZEB frame is "too short"
        // for a ZEBW decoder.
        EXPECT_EQ(rx.DecodeFrame(frame).Result,
                  !w && frame.size() < 15 ? TDecodeResult::TooShort : TDecodeResult::NoFrame);
        continue;
      }
      ASSERT_EQ(cut, frame);
      const TZEBDecoded d = rx.DecodeFrame(cut);
      ASSERT_EQ(d.Payload, payload) << "mode " << int(mode) << " length " << len;
      ASSERT_EQ(d.Result, TDecodeResult::Ok);
      const TZEBHeader& r = d.Header;
      EXPECT_EQ(r.Variant, s.Variant);
      EXPECT_EQ(r.CsomagSorszam, s.CsomagSorszam);
      EXPECT_EQ(d.Checksum, sent.Checksum);
      if (w) {
        EXPECT_EQ(r.Cimzett, s.Cimzett);
        EXPECT_EQ(r.Felado, s.Felado);
        EXPECT_EQ(r.Felado_rovid_cim, s.Felado_rovid_cim);
        EXPECT_EQ(r.Info, s.Info);
        EXPECT_EQ(r.Enable_ASYER, s.Enable_ASYER);
        EXPECT_EQ(r.Disable_bitmatrix, s.Disable_bitmatrix);
        EXPECT_EQ(r.Header_extension, s.Header_extension);
      } else {
        EXPECT_EQ(r.Cimzett, s.Cimzett & 0xFF);
        EXPECT_EQ(r.Felado, s.Felado & 0xFF);
        EXPECT_EQ(r.Felado_rovid_cim, s.Felado_rovid_cim);
        // Same two-bit mask as Info suffers in transit: s.Info still holds the value as drawn,
        // 0..4.
        EXPECT_EQ(r.Info, static_cast<TInfo>(static_cast<unsigned>(s.Info) & 3));
      }
    }
  }
};

TEST_F(RoundTrip, EveryZebPayloadLengthUpToTheLimit) {
  for (size_t len = 0; len <= kZebLargest; ++len) {
    Check(len % 2 ? TZEBMode::PMZEBOnly : TZEBMode::PMDecodeBothEncodeZEB, len);
    // Stops at the first fatal failure instead of repeating it for each of the remaining lengths.
    if (HasFatalFailure()) return;
  }
}

TEST_F(RoundTrip, EveryZebwPayloadLengthUpToTheLimit) {
  for (size_t len = 0; len <= kZebwLargestBody - 14; ++len) {
    Check(len % 2 ? TZEBMode::PMZEBWOnly : TZEBMode::PMDecodeBothEncodeZEBW, len);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
