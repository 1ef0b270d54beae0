#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The highest device address a target may name (the long frame variant's range).
inline constexpr uint32_t kMaxFleetAddress = 0xFFFFFFFE;

// A target list "A,B,C-D": addresses and inclusive ranges, blanks around items allowed.
// 0 and 251..255 (the broadcast and the PC's addresses among them) are no device's: named
// alone they are refused, a range leaves them out. Adds to `out` (sorted, without repeats
// afterwards); false with the reason in `error`.
bool ParseTargetList(const std::string& text, std::vector<uint32_t>& out, std::string& error);

// A targets file: the same items, one or more per line, '#' starting a comment.
bool ParseTargetFile(const std::string& contents, std::vector<uint32_t>& out, std::string& error);

// More addresses than one operation takes: a range typed wrongly would otherwise make
// millions of records.
inline constexpr size_t kMaxFleetTargets = 100000;
