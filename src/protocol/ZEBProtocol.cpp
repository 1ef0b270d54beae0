/*
 * Encodes and decodes the two frame variants and cuts frames out of a receive buffer. A ZEB frame
 * packs its payload seven bytes to eight: each byte's low seven bits (a zero as 0x80), then a
 * collector byte holding the top bits. A ZEBW frame escapes header, extension and payload as one
 * stream in groups of seven bytes plus a flag byte. EncodeFrame follows the header's Variant,
 * while DecodeFrame and ExtractFrame try ZEB first and then ZEBW, as far as the mode allows.
 * Besides the mode, the codec's only state is the generator that draws serials for ZEB frames sent
 * with serial 0.
 */
#include "protocol/ZEBProtocol.h"

#include <iterator>
#include <utility>
#include <random>

namespace {

constexpr unsigned char kZebStart = 0xFD;
constexpr unsigned char kZebEnd = 0xFE;
constexpr unsigned char kZebwStart = 0xFB;
constexpr unsigned char kZebwEnd = 0xFC;

constexpr size_t kZebOverhead = 11;      // markers, 7 header bytes, checksum
constexpr size_t kZebHeaderEnd = 9;      // offset of the first packed payload byte
constexpr size_t kZebwHeader = 14;
constexpr size_t kZebwMinFrame = 15;
// Room left for the escaped body once the start marker, checksum and end marker are counted.
constexpr size_t kZebwMaxEscapedBody = ZEB_MAX_FRAME - 3;

// ZEB serials run 1..kMaxSerial; EncodeZeb turns anything above into 1 and draws one for 0.
constexpr uint8_t kMaxSerial = 250;

// Seeds of unseeded codecs: consecutive codecs of a process must not hand out the same
// serial numbers.
uint32_t NextDefaultSeed() {
  // A default-seeded generator shared by every default-constructed codec of the process; each call
  // advances it, so the sequence of seeds is the same in every run.
  static std::minstd_rand seeds;
  return static_cast<uint32_t>(seeds());
}

// Seven payload bytes travel in eight line bytes, both in the ZEB packing and in the ZEBW
// escaping.
constexpr size_t GroupedLength(size_t n) { return n + (n + 6) / 7; }

// Inverse of GroupedLength for whatever length arrives; a trailing group holding only its
// collector carries no data.
constexpr size_t UngroupedLength(size_t n) {
  // Worked numbers: 10 line bytes are one full group (7) plus a group of 2 holding one data byte,
  // giving 8; 9 give 7, the lone trailing byte being only a collector; 0 gives 0.
  size_t r = n % 8;
  return (n / 8) * 7 + (r ? r - 1 : 0);
}

// Used where the wire byte may not be 0; the decoders keep only the low seven bits of such bytes,
// so 0x80 reads back as 0.
inline unsigned char NonZero(unsigned char b) { return b ? b : 0x80; }

// Sums above 250 lose 128 (251 becomes 123) and 0 becomes 0x80, so the checksum never lies in
// 251..255, where the four markers are, and is never 0.
uint8_t FoldZebChecksum(uint8_t sum) {
  if (sum > 250) sum = static_cast<uint8_t>(sum - 128);
  return sum ? sum : 0x80;
}

// Results always lie in 0x20..0xFA: 0x05 becomes 0x85 and 0xFC becomes 0x7C.
uint8_t FoldZebwChecksum(uint8_t sum) {
  if (sum < 0x20) return static_cast<uint8_t>(sum | 0x80);
  if (sum > 0xFA) return static_cast<uint8_t>(sum & 0x7F);
  return sum;
}

// Writes the ZEB packing of `data` at `out`; returns the byte sum of what it wrote.
uint8_t PackZeb(const unsigned char* data, size_t m, unsigned char* out) {
  // Example: bytes 0x81, 0x00 go out as 0x01, 0x80 and then collector 0x40, since the first byte's
  // top bit lands at bit 6 and byte i's at bit 6-i. The caller folds the sum modulo 256.
  unsigned sum = 0;
  for (size_t start = 0; start < m; start += 7) {
    size_t count = m - start < 7 ? m - start : 7;
    unsigned collector = 0;
    for (size_t i = 0; i < count; ++i) {
      unsigned char b = data[start + i];
      unsigned char sent = NonZero(b & 0x7F);
      collector |= static_cast<unsigned>(b >> 7) << (6 - i);
      *out++ = sent;
      sum += sent;
    }
    unsigned char c = NonZero(static_cast<unsigned char>(collector));
    *out++ = c;
    sum += c;
  }
  return static_cast<uint8_t>(sum);
}

// Reverses PackZeb; `out` receives UngroupedLength(n) bytes.
void UnpackZeb(const unsigned char* in, size_t n, unsigned char* out) {
  // The last byte of each group, even a short final one, is its collector; the other bytes get
  // their top bit back from collector bit 6-i.
  for (size_t start = 0; start < n; start += 8) {
    size_t groupLen = n - start < 8 ? n - start : 8;
    const unsigned char* g = in + start;
    unsigned collector = g[groupLen - 1];
    for (size_t i = 0; i + 1 < groupLen; ++i) {
      unsigned bit = (collector >> (6 - i)) & 1;
      *out++ = static_cast<unsigned char>((g[i] & 0x7F) | (bit << 7));
    }
  }
}

// Streams bytes into the ZEBW escaping, keeping the group's flag byte and the running sum of
// everything written, so the body never has to be assembled unescaped first.
class ZebwEscaper {
 public:
  explicit ZebwEscaper(unsigned char* out) : out_(out) {}

  // A byte outside 0x20..0x9F has its top bit flipped and its position marked in the flag, so
  // every data byte written lies in 0x20..0x9F; 0x05 goes out as 0x85, 0xFF as 0x7F. The position
  // carries over between calls, so consecutive Puts escape as one stream.
  void Put(const unsigned char* p, size_t n) {
    for (size_t k = 0; k < n; ++k) {
      unsigned char b = p[k];
      if (b < 0x20 || b > 0x9F) {
        b ^= 0x80;
        flag_ |= 1u << pos_;
      }
      *out_++ = b;
      sum_ += b;
      // Seven data bytes close a group with its flag byte, making the eight-byte groups
      // GroupedLength counts.
      if (++pos_ == 7) CloseGroup();
    }
  }

  // Closes a partial last group; returns the folded checksum.
  uint8_t Finish() {
    if (pos_ != 0) CloseGroup();
    return FoldZebwChecksum(static_cast<uint8_t>(sum_));
  }

 private:
  // The flag uses bits 0..6 only; a value below 0x20 gets the top bit, which the decoder drops
  // with & 0x7F. The flag byte is added to the sum because the decoder sums every escaped byte.
  void CloseGroup() {
    unsigned char f = static_cast<unsigned char>(flag_);
    if (f < 0x20) f |= 0x80;
    *out_++ = f;
    sum_ += f;
    flag_ = 0;
    pos_ = 0;
  }

  unsigned char* out_;
  unsigned sum_ = 0;
  unsigned flag_ = 0;
  unsigned pos_ = 0;
};

// Least significant byte first: 0x1234 in two bytes is 0x34, 0x12.
void PutLE(unsigned char* p, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t GetLE(const unsigned char* p, int bytes) {
  uint32_t v = 0;
  // Reads from the highest byte down, so 0x34, 0x12 gives 0x1234 again.
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Both decode-both modes read both variants; only the two ZEBW-encoding modes write ZEBW.
bool DecodesZeb(TZEBMode mode) { return mode != TZEBMode::PMZEBWOnly; }
bool DecodesZebw(TZEBMode mode) { return mode != TZEBMode::PMZEBOnly; }
bool EncodesZebw(TZEBMode mode) {
  return mode == TZEBMode::PMZEBWOnly || mode == TZEBMode::PMDecodeBothEncodeZEBW;
}


// Layout: start, destination, short source, info with 0x04 set, serial, packed length in two
// seven-bit halves, two bytes of 1, packed payload, checksum, end. For a 100-byte payload n is 115
// and the frame 126 bytes.
void EncodeZeb(TZEBHeader& h, std::string_view Data, std::string& Frame, uint8_t& checksum,
               std::minstd_rand& serialRandom) {
  const size_t n = GroupedLength(Data.size());
  // Thrown before the header is touched, so a refused header comes back unchanged.
  if (n + kZebOverhead > ZEB_MAX_FRAME) throw EZEBDataTooLong();

  if (h.CsomagSorszam > kMaxSerial) h.CsomagSorszam = 1;
  if (h.CsomagSorszam == 0) {
    // Drawn uniformly from 1..kMaxSerial by the codec's own generator, so SeedSerials fixes the
    // sequence.
    std::uniform_int_distribution<int> serial(1, kMaxSerial);
    h.CsomagSorszam = static_cast<uint8_t>(serial(serialRandom));
  }
  h.Felado_rovid_cim = static_cast<uint8_t>(h.Felado);

  Frame.resize(n + kZebOverhead);
  auto* f = reinterpret_cast<unsigned char*>(Frame.data());
  f[0] = kZebStart;
  f[1] = NonZero(static_cast<unsigned char>(h.Cimzett));
  f[2] = NonZero(h.Felado_rovid_cim);
  // The decoder keeps only the low two bits of this byte.
  f[3] = static_cast<unsigned char>(static_cast<unsigned>(h.Info) | 0x04);
  f[4] = h.CsomagSorszam;
  // High seven bits of n, then low seven: for n = 115 these are 0x80 (a zero high half) and 115.
  f[5] = NonZero(static_cast<unsigned char>(n >> 7));
  f[6] = NonZero(static_cast<unsigned char>(n & 0x7F));
  f[7] = 1;
  f[8] = 1;
  unsigned sum = 0;
  // The checksum covers header bytes 1..8 and the packed payload, not the markers.
  for (size_t i = 1; i < kZebHeaderEnd; ++i) sum += f[i];
  sum += PackZeb(reinterpret_cast<const unsigned char*>(Data.data()), Data.size(), f + kZebHeaderEnd);
  checksum = FoldZebChecksum(static_cast<uint8_t>(sum));
  f[kZebHeaderEnd + n] = checksum;
  f[kZebHeaderEnd + n + 1] = kZebEnd;
  h.Variant = TFrameVariant::fvZEB;
}

void EncodeZebw(TZEBHeader& h, std::string_view Data, std::string& Frame, uint8_t& checksum) {
  // Unlike EncodeZeb, a serial of 0 goes out as 0 here; none is drawn.
  if (h.CsomagSorszam > kMaxSerial) h.CsomagSorszam = 1;
  // The extension's length travels in one byte and the payload's in two: anything longer
  // would be announced with a wrapped length and read back as a different frame.
  if (h.Header_extension.size() > 255 || Data.size() > 0xFFFF) throw EZEBDataTooLong();

  // A 14-byte header, 5 extension bytes and a 1-byte payload give a body of 20, 23 escaped bytes
  // and a 26-byte frame.
  const size_t bodyLen = kZebwHeader + h.Header_extension.size() + Data.size();
  const size_t escapedLen = GroupedLength(bodyLen);
  if (escapedLen > kZebwMaxEscapedBody) throw EZEBDataTooLong();

  // Header: destination and source as 4 bytes each, short source, flags (Info in bits 0..2, 0x40
  // and 0x10 for the two booleans), serial, extension length, payload length as 2 bytes.
  unsigned char header[kZebwHeader];
  PutLE(header, h.Cimzett, 4);
  PutLE(header + 4, h.Felado, 4);
  header[8] = h.Felado_rovid_cim;
  header[9] = static_cast<unsigned char>((static_cast<unsigned>(h.Info) & 0x07) | (h.Enable_ASYER ? 0x40 : 0) |
                                         (h.Disable_bitmatrix ? 0x10 : 0));
  header[10] = h.CsomagSorszam;
  header[11] = static_cast<unsigned char>(h.Header_extension.size());
  PutLE(header + 12, static_cast<uint32_t>(Data.size()), 2);

  // Start marker, escaped body, checksum, end marker.
  Frame.resize(escapedLen + 3);
  auto* f = reinterpret_cast<unsigned char*>(Frame.data());
  f[0] = kZebwStart;
  ZebwEscaper escaper(f + 1);
  escaper.Put(header, kZebwHeader);
  escaper.Put(reinterpret_cast<const unsigned char*>(h.Header_extension.data()), h.Header_extension.size());
  escaper.Put(reinterpret_cast<const unsigned char*>(Data.data()), Data.size());
  checksum = escaper.Finish();
  f[escapedLen + 1] = checksum;
  f[escapedLen + 2] = kZebwEnd;
  h.Variant = TFrameVariant::fvZEBW;
}

// Checks run in order: size, markers, addresses, declared length, checksum; the header is written
// only after all of them pass, so a refused ZEB frame leaves it as it was.
TDecodeResult DecodeZeb(std::string_view Frame, TZEBHeader& h, std::string& Data, uint8_t& checksum) {
  const size_t len = Frame.size();
  if (len < kZebOverhead) return TDecodeResult::TooShort;
  if (len > ZEB_MAX_FRAME) return TDecodeResult::TooLong;
  const auto* f = reinterpret_cast<const unsigned char*>(Frame.data());
  if (f[0] != kZebStart || f[len - 1] != kZebEnd) return TDecodeResult::NoFrame;
  const unsigned dest = f[1];
  const unsigned src = f[2];
  // Destination must be 0..250 or broadcast; source 1..250.
  if ((dest > 250 && dest != ZEB_BROADCAST_ADDRESS) || src == 0 || src > 250) return TDecodeResult::BadAddress;
  // Only the low seven bits of each length byte count, so 0x80 reads as 0.
  const size_t declared = (static_cast<size_t>(f[5] & 0x7F) << 7) | (f[6] & 0x7F);
  if (declared != len - kZebOverhead) return TDecodeResult::BadLength;

  unsigned sum = 0;
  // Sums bytes 1 up to the last packed byte, the same span the encoder summed.
  for (size_t i = 1; i < kZebHeaderEnd + declared; ++i) sum += f[i];
  checksum = f[len - 2];
  if (FoldZebChecksum(static_cast<uint8_t>(sum)) != checksum) return TDecodeResult::BadChecksum;

  h.Cimzett = dest;
  h.Felado = src;
  h.Felado_rovid_cim = static_cast<uint8_t>(src);
  h.Info = static_cast<TInfo>(f[3] & 0x03);
  h.CsomagSorszam = f[4];
  h.Variant = TFrameVariant::fvZEB;

  // The payload is the ungrouped size of the declared packed length.
  Data.resize(UngroupedLength(declared));
  UnpackZeb(f + kZebHeaderEnd, declared, reinterpret_cast<unsigned char*>(Data.data()));
  return TDecodeResult::Ok;
}

// Unlike DecodeZeb, the header is filled before the source-address check, so a frame refused only
// for its source still hands back every field.
TDecodeResult DecodeZebw(std::string_view Frame, TZEBHeader& h, std::string& Data, uint8_t& checksum) {
  const size_t len = Frame.size();
  if (len < kZebwMinFrame) return TDecodeResult::TooShort;
  if (len > ZEB_MAX_FRAME) return TDecodeResult::TooLong;
  const auto* f = reinterpret_cast<const unsigned char*>(Frame.data());
  if (f[0] != kZebwStart || f[len - 1] != kZebwEnd) return TDecodeResult::NoFrame;

  const unsigned char* escaped = f + 1;
  const size_t escapedLen = len - 3;
  unsigned sum = 0;
  for (size_t i = 0; i < escapedLen; ++i) sum += escaped[i];
  checksum = f[len - 2];
  if (FoldZebwChecksum(static_cast<uint8_t>(sum)) != checksum) return TDecodeResult::BadChecksum;

  // Unescaping drops one byte per group, so the body is always shorter than the escaped part and
  // fits in ZEB_MAX_FRAME.
  unsigned char body[ZEB_MAX_FRAME];
  unsigned char* out = body;
  for (size_t start = 0; start < escapedLen; start += 8) {
    size_t groupLen = escapedLen - start < 8 ? escapedLen - start : 8;
    const unsigned char* g = escaped + start;
    // Bit i of the flag's low seven bits tells whether the group's byte i had its top bit flipped.
    unsigned flag = g[groupLen - 1] & 0x7F;
    for (size_t i = 0; i + 1 < groupLen; ++i) *out++ = static_cast<unsigned char>(g[i] ^ (((flag >> i) & 1) << 7));
  }
  const size_t bodyLen = static_cast<size_t>(out - body);
  // A short frame can pass the length and checksum checks and still unescape to fewer bytes
  // than the header needs; it disagrees with any length it could declare.
  if (bodyLen < kZebwHeader) return TDecodeResult::BadLength;

  const size_t extLen = body[11];
  const size_t payloadLen = GetLE(body + 12, 2);
  // The first test keeps the second subtraction from wrapping below zero.
  if (bodyLen - kZebwHeader < extLen || bodyLen - kZebwHeader - extLen != payloadLen) return TDecodeResult::BadLength;

  h.Cimzett = GetLE(body, 4);
  h.Felado = GetLE(body + 4, 4);
  h.Felado_rovid_cim = body[8];
  const unsigned flags = body[9];
  h.CsomagSorszam = body[10];
  h.Info = static_cast<TInfo>(flags & 0x07);
  h.Enable_ASYER = (flags & 0x40) != 0;
  h.Disable_bitmatrix = (flags & 0x10) != 0;
  h.Header_extension.assign(reinterpret_cast<const char*>(body + kZebwHeader), extLen);
  Data.assign(reinterpret_cast<const char*>(body + kZebwHeader + extLen), payloadLen);

  // A source of 255 or below is refused unless it is ZEB_PC_ADDRESS.
  if (h.Felado <= 255 && h.Felado != ZEB_PC_ADDRESS) return TDecodeResult::BadAddress;
  h.Variant = TFrameVariant::fvZEBW;
  return TDecodeResult::Ok;
}

}  // namespace

// Each default-constructed codec takes the next value of the shared seed sequence.
TZEBProtocol::TZEBProtocol() { SeedSerials(NextDefaultSeed()); }

// Worked numbers: seeds 0 and 2147483646 both give state 1; distinct seeds below 2147483646 give
// distinct states.
void TZEBProtocol::SeedSerials(uint32_t seed) {
  // minstd_rand takes seeds 1..2147483646; 0 would be replaced by 1 anyway.
  serialRandom_.seed(seed % 2147483646u + 1);
}

// Any Variant but fvZEBW encodes ZEB, and only ZEB frames draw serials from serialRandom_.
void TZEBProtocol::EncodeFrame(TZEBHeader& header, std::string_view Data, std::string& Frame, uint8_t& checksum) {
  if (header.Variant == TFrameVariant::fvZEBW)
    EncodeZebw(header, Data, Frame, checksum);
  else
    EncodeZeb(header, Data, Frame, checksum, serialRandom_);
}

// The header is taken by value; the returned copy holds what EncodeFrame changed in it.
TZEBEncoded TZEBProtocol::Encode(TZEBHeader header, std::string_view payload) {
  TZEBEncoded encoded;
  encoded.Header = std::move(header);
  EncodeFrame(encoded.Header, payload, encoded.Frame, encoded.Checksum);
  return encoded;
}

TDecodeResult TZEBProtocol::DecodeFrame(std::string_view Frame, TZEBHeader& header, std::string& Data,
                                        uint8_t& checksum) const {
  // Data is cleared first and after each failed attempt, so any failure returns an empty payload.
  Data.clear();
  if (DecodesZeb(ZEBMode)) {
    const TDecodeResult result = DecodeZeb(Frame, header, Data, checksum);
    // With ZEB decoding only, ZEB's result stands; in decode-both modes a ZEB failure falls
    // through to ZEBW and ZEBW's result is the one reported.
    if (result == TDecodeResult::Ok || !DecodesZebw(ZEBMode)) return result;
    Data.clear();
  }
  const TDecodeResult result = DecodeZebw(Frame, header, Data, checksum);
  if (result != TDecodeResult::Ok) Data.clear();
  return result;
}

TZEBDecoded TZEBProtocol::DecodeFrame(std::string_view frame) const {
  TZEBDecoded decoded;
  decoded.Result = DecodeFrame(frame, decoded.Header, decoded.Payload, decoded.Checksum);
  return decoded;
}

namespace {

// Cuts the piece up to the first end marker, the frame being its part from the last start
// marker (the whole piece when there is none).
bool CutFrame(std::string& Buffer, char start, char end, std::string& Frame, std::string* Skipped) {
  // Example: from "xx", start, "ab", start, "cd", end, "yy" the frame is the last start through
  // end, Skipped is "xx", start, "ab", and "yy" stays in Buffer. Without an end marker nothing
  // changes; without a start marker the whole piece becomes the frame.
  const size_t endPos = Buffer.find(end);
  if (endPos == std::string::npos) return false;
  const std::string_view piece(Buffer.data(), endPos + 1);
  size_t startPos = piece.rfind(start);
  if (startPos == std::string_view::npos) startPos = 0;
  if (Skipped) Skipped->assign(piece.data(), startPos);
  Frame.assign(piece.data() + startPos, piece.size() - startPos);
  Buffer.erase(0, endPos + 1);
  return true;
}

}  // namespace

std::string TZEBProtocol::ExtractFrame(std::string& Buffer, std::string* Skipped) const {
  std::string frame;
  // ZEB markers are looked for first; ZEBW markers only when the mode does not read ZEB or the
  // buffer holds no ZEB end marker.
  if (DecodesZeb(ZEBMode) && CutFrame(Buffer, static_cast<char>(kZebStart), static_cast<char>(kZebEnd), frame, Skipped))
    return frame;
  if (DecodesZebw(ZEBMode) &&
      CutFrame(Buffer, static_cast<char>(kZebwStart), static_cast<char>(kZebwEnd), frame, Skipped))
    return frame;
  // Nothing was cut, so Skipped must not keep an earlier call's bytes.
  if (Skipped) Skipped->clear();
  return frame;
}

TFrameVariant EncodedVariant(TZEBMode mode) {
  return EncodesZebw(mode) ? TFrameVariant::fvZEBW : TFrameVariant::fvZEB;
}

TFrameVariant FrameVariantFor(TFrameVariant wanted, uint32_t destination) {
  // A destination above 255 forces ZEBW; otherwise the wanted variant stands.
  return destination > ZEB_LAST_SHORT_ADDRESS ? TFrameVariant::fvZEBW : wanted;
}

std::string DecodeResultText(int code) {
  static const char* const texts[] = {"OK",          "ROSSZ CHSUM", "TUL NAGY", "NINCS KERET",
                                      "ROSSZ CIM",   "ROSSZ MERET", "TUL ROVID"};
  // The texts are indexed by TDecodeResult's values 0..6; any other code gets the fallback text.
  if (code < 0 || code >= static_cast<int>(std::size(texts))) return "ISMRTLN HIB";
  return texts[code];
}
