#pragma once

#include <cstdint>

// What the engine waits for while a request is in flight.
enum class TWaitState : uint8_t {
  Idle = 0,       // nothing in flight
  TimerOnly = 1,  // only the answer timer's end: no answer is expected, or it is already stored
  Answer = 2,     // the acknowledgement or answer of the request in flight
};
