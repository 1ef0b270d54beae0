#pragma once

// Byte texts written as numbers: Bytes({0xF4, 0x01}) is the two bytes F4 01.

#include <initializer_list>
#include <string>

namespace testsupport {

inline std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

}  // namespace testsupport
