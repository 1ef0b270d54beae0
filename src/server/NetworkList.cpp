/*
 * Parses a list of networks into 16-byte address and prefix pairs, IPv4 kept in its IPv6-mapped
 * form with its prefix raised by 96. One bitwise prefix comparison then serves both families, and
 * an IPv6-mapped IPv4 address matches an IPv4 network.
 */
#include "server/NetworkList.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// The first twelve bytes of an IPv4-mapped IPv6 address (::ffff:a.b.c.d).
constexpr std::array<uint8_t, 12> kMappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

// The address as 16 bytes, IPv4 mapped into IPv6; isV4 tells which it was written as.
bool ParseAddress(const std::string& text, std::array<uint8_t, 16>& bytes, bool& isV4) {
  in_addr v4{};
  if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    std::copy(kMappedPrefix.begin(), kMappedPrefix.end(), bytes.begin());
    std::memcpy(bytes.data() + 12, &v4, 4);
    isV4 = true;
    return true;
  }
  in6_addr v6{};
  if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    std::memcpy(bytes.data(), &v6, 16);
    isV4 = false;
    return true;
  }
  return false;
}

// Whole bytes, then a masked partial one: an IPv4 /12 has prefix 108, so bytes 0..12 compare whole
// and byte 13 under mask 0xF0. Prefix 0 matches everything.
bool Matches(const std::array<uint8_t, 16>& a, const std::array<uint8_t, 16>& b, int prefix) {
  for (int bit = 0; bit < prefix; bit += 8) {
    const int take = std::min(8, prefix - bit);
    const auto mask = static_cast<uint8_t>(0xFF << (8 - take));
    if ((a[bit / 8] & mask) != (b[bit / 8] & mask)) return false;
  }
  return true;
}

}  // namespace

bool IsAddressText(const std::string& text) {
  std::array<uint8_t, 16> bytes{};
  bool isV4 = false;
  return ParseAddress(text, bytes, isV4);
}

// Empty entries from repeated or trailing separators are skipped; networks_ and text_ change only
// when every entry parses. Address bits past the prefix are kept but never compared.
bool TNetworkList::Parse(std::string_view text, std::string& error) {
  std::vector<TNetwork> parsed;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find_first_of(", ;\t", at), text.size());
    const std::string entry(text.substr(at, end - at));
    at = end + 1;
    if (entry.empty()) continue;
    const size_t slash = entry.find('/');
    TNetwork n;
    bool isV4 = false;
    if (!ParseAddress(entry.substr(0, slash), n.bytes, isV4)) {
      error = "not a network: '" + entry + "'";
      return false;
    }
    const int width = isV4 ? 32 : 128;
    int length = width;
    if (slash != std::string::npos) {
      const std::string digits = entry.substr(slash + 1);
      // Rejects an empty, signed-out-of-range or trailing-garbage length, such as "/", "/8x" or
      // "/-1".
      const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
      if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size() || length < 0 ||
          length > width) {
        error = "not a network: '" + entry + "' (prefix length 0.." + std::to_string(width) + ")";
        return false;
      }
    }
    n.prefix = length + (isV4 ? 96 : 0);
    parsed.push_back(n);
  }
  networks_ = std::move(parsed);
  text_ = std::string(text);
  return true;
}

bool TNetworkList::Contains(const std::string& address) const {
  // An empty list admits any text, but a non-empty one refuses an address that does not parse.
  if (networks_.empty()) return true;
  std::array<uint8_t, 16> bytes{};
  bool isV4 = false;
  if (!ParseAddress(address, bytes, isV4)) return false;
  for (const TNetwork& n : networks_)
    if (Matches(bytes, n.bytes, n.prefix)) return true;
  return false;
}
