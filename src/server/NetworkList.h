#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The networks the device server takes connections from: "10.0.0.0/8, 192.168.1.7,
// fd00::/8", separated by commas, semicolons or blanks. An address without a length is that
// one address. An IPv4 address seen as an IPv6-mapped one (::ffff:10.1.2.3, as a dual-stack
// listener reports it) counts as the IPv4 address. An empty list lets everyone in.
// Whether the text is one IPv4 or IPv6 address (a listening address).
bool IsAddressText(const std::string& text);

class TNetworkList {
 public:
  // False, with the entry named in error, when an entry is not an address with an optional
  // prefix length; the list is then left as it was.
  bool Parse(std::string_view text, std::string& error);
  bool Empty() const { return networks_.empty(); }
  bool Contains(const std::string& address) const;
  const std::string& Text() const { return text_; }

 private:
  struct TNetwork {
    std::array<uint8_t, 16> bytes{};  // IPv4 as its IPv6-mapped form
    int prefix = 128;                 // in bits of the 16 bytes
  };
  std::vector<TNetwork> networks_;
  std::string text_;
};
