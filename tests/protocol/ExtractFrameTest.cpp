/*
 * Tests TZEBProtocol::ExtractFrame, which takes the first complete frame out of a receive buffer.
 * It returns that frame, reports the bytes in front of it through the optional skipped pointer,
 * and leaves only what follows in the buffer. The mode decides which markers count as framing.
 * When nothing complete is found, the buffer is left unchanged and skipped comes back empty.
 */
#include <gtest/gtest.h>

#include "protocol/ProtocolTestUtil.h"
#include "protocol/ZEBProtocol.h"

namespace {

constexpr const char* kZeb = "FD 01 FA 05 07 80 06 01 01 43 53 59 53 49 80 9A FE";
constexpr const char* kZebw = "FB 81 80 80 80 7A 80 80 7F 80 7A 41 87 80 85 80 7B 43 53 59 53 49 80 C7 FC";

// All fields are hex strings; rest is what must remain in the buffer after the call.
struct Case {
  const char* what;
  TZEBMode mode;
  std::string buffer;
  const char* frame;
  const char* skipped;
  const char* rest;
};

// Joins hex pieces with single spaces and skips the separator next to an empty piece, so no
// doubled or edge spaces appear.
std::string Join(std::initializer_list<std::string> parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty() && !p.empty()) out += ' ';
    out += p;
  }
  return out;
}

TEST(ExtractFrame, CutsTheFirstCompleteFrame) {
  const std::string zeb = kZeb, zebw = kZebw;
  // The rows show that leading noise or a broken frame goes to skipped, and that ZEB-only mode
  // treats a ZEBW frame as noise. Decode-both mode takes a complete ZEB frame even behind a ZEBW
  // one and uses ZEBW framing only when no ZEB frame is complete. Bytes with an end marker but no
  // start marker come out as a frame of their own.
  const Case cases[] = {
      {"noise in front, start of the next frame behind", TZEBMode::PMZEBOnly, Join({"78 79 7A", zeb, "FD 01"}), kZeb,
       "78 79 7A", "FD 01"},
      {"frame at the head", TZEBMode::PMZEBOnly, Join({zeb, zeb}), kZeb, "", kZeb},
      {"broken frame in front is skipped", TZEBMode::PMZEBOnly, Join({"FD 01 FA 05", zeb}), kZeb, "FD 01 FA 05", ""},
      {"piece without a start marker comes out whole", TZEBMode::PMZEBOnly, "01 02 FE 03", "01 02 FE", "", "03"},
      {"ZEBW frame", TZEBMode::PMZEBWOnly, Join({"00", zebw, "FB"}), kZebw, "00", "FB"},
      {"ZEB-only mode does not see ZEBW frames", TZEBMode::PMZEBOnly, Join({zebw, zeb}), kZeb, kZebw, ""},
      {"decode-both prefers a complete ZEB frame even behind a ZEBW one", TZEBMode::PMDecodeBothEncodeZEB,
       Join({zebw, zeb}), kZeb, kZebw, ""},
      {"decode-both falls back to ZEBW framing", TZEBMode::PMDecodeBothEncodeZEBW, Join({zebw, "FD 01"}), kZebw, "",
       "FD 01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TZEBProtocol codec;
    codec.ZEBMode = c.mode;
    std::string buffer = Bytes(c.buffer);
    // Preset so that a row expecting an empty skipped value shows the call clears it.
    std::string skipped = "stale";
    EXPECT_EQ(Hex(codec.ExtractFrame(buffer, &skipped)), c.frame);
    EXPECT_EQ(Hex(skipped), c.skipped);
    EXPECT_EQ(Hex(buffer), c.rest);
  }
}

TEST(ExtractFrame, NothingCompleteLeavesTheBufferAlone) {
  const std::pair<TZEBMode, const char*> cases[] = {
      {TZEBMode::PMZEBOnly, "78 FD 01 FA 05 07"},
      {TZEBMode::PMZEBOnly, "FB 81 80 FC"},
      {TZEBMode::PMZEBWOnly, "FD 01 FE FB 81"},
      {TZEBMode::PMDecodeBothEncodeZEB, "FD 01 FB 81"},
      {TZEBMode::PMDecodeBothEncodeZEBW, ""},
  };
  for (const auto& [mode, hex] : cases) {
    TZEBProtocol codec;
    codec.ZEBMode = mode;
    std::string skipped = "stale";
    std::string buffer = Bytes(hex);
    EXPECT_EQ(codec.ExtractFrame(buffer, &skipped), "") << hex;
    EXPECT_EQ(Hex(buffer), hex);
    EXPECT_EQ(skipped, "");
  }
}

// The loop calls until an empty result. The noise byte 11 is dropped, frames of both variants come
// out in buffer order, and the trailing 22 FD stays for later input. No skipped pointer is passed,
// so that argument may be omitted.
TEST(ExtractFrame, RepeatedCallsDrainAMixedStream) {
  TZEBProtocol codec;
  codec.ZEBMode = TZEBMode::PMDecodeBothEncodeZEB;
  std::string buffer = Bytes(Join({kZeb, "11", kZeb, kZebw, "22 FD"}));
  std::vector<std::string> frames;
  for (std::string f; !(f = codec.ExtractFrame(buffer)).empty();) {
    frames.push_back(Hex(f));
    EXPECT_EQ(codec.DecodeFrame(f).Payload, "CSYSI");
  }
  EXPECT_EQ(frames, (std::vector<std::string>{kZeb, kZeb, kZebw}));
  EXPECT_EQ(Hex(buffer), "22 FD");
}

}  // namespace
