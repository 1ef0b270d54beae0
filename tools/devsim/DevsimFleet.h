#pragma once

#include <string>

#include "lib/DevsimOptions.h"

class Clock;
class TimerFactory;

// --fleet N: N simulated devices dial in to the device server, each after a random delay,
// until the event loop ends; then, with --save, each writes its image back. `image` is the
// image a device starts from when its own file is not there. Returns the exit code.
int RunFleet(const DevsimOptions& options, const std::string& image, Clock& clock, TimerFactory& timers);
