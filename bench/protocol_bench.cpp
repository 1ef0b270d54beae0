/*
 * Times encoding and decoding of a single frame in both frame variants, for payloads of 8, 128 and
 * 255 bytes. Encoding builds a new frame in every iteration, while decoding works on one frame
 * that a separate codec encoded once before timing starts. Throughput is reported in payload
 * bytes, not frame bytes.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "protocol/ZEBProtocol.h"

namespace {

std::string RandomPayload(size_t n) {
  // Seeding with the length gives every run of the same size the same payload bytes, so results
  // stay comparable between runs.
  std::mt19937 rng(static_cast<unsigned>(n));
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

TZEBHeader Header(bool w) {
  TZEBHeader h;
  h.Variant = w ? TFrameVariant::fvZEBW : TFrameVariant::fvZEB;
  h.Cimzett = w ? 70000 : 1;
  h.Info = TInfo::kerek_nyugtat;
  h.CsomagSorszam = 7;
  return h;
}

// Encode as the engine does it: a fresh frame string per packet.
void BM_FrameEncode(benchmark::State& state, bool w) {
  const std::string payload = RandomPayload(static_cast<size_t>(state.range(0)));
  TZEBProtocol codec;
  const TZEBHeader header = Header(w);
  for (auto _ : state) {
    TZEBEncoded encoded = codec.Encode(header, payload);
    benchmark::DoNotOptimize(encoded.Frame.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_FrameDecode(benchmark::State& state, bool w) {
  const std::string payload = RandomPayload(static_cast<size_t>(state.range(0)));
  TZEBProtocol tx;
  const std::string frame = tx.Encode(Header(w), payload).Frame;
  TZEBProtocol rx;
  // The receiving codec accepts only the variant the frame was encoded in, as set by `w`.
  rx.ZEBMode = w ? TZEBMode::PMZEBWOnly : TZEBMode::PMZEBOnly;
  TDecodeResult result = TDecodeResult::Ok;
  for (auto _ : state) {
    TZEBDecoded decoded = rx.DecodeFrame(frame);
    benchmark::DoNotOptimize(decoded.Payload.data());
    // Only the last iteration's result is kept, so the check after the loop reports a frame that
    // fails to decode, not how many times it failed.
    result = decoded.Result;
  }
  if (result != TDecodeResult::Ok) state.SkipWithError("frame did not decode");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK_CAPTURE(BM_FrameEncode, ZEB, false)->Arg(8)->Arg(128)->Arg(255);
BENCHMARK_CAPTURE(BM_FrameEncode, ZEBW, true)->Arg(8)->Arg(128)->Arg(255);
BENCHMARK_CAPTURE(BM_FrameDecode, ZEB, false)->Arg(8)->Arg(128)->Arg(255);
BENCHMARK_CAPTURE(BM_FrameDecode, ZEBW, true)->Arg(8)->Arg(128)->Arg(255);

}  // namespace
