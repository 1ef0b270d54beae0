#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

// Running a helper program whose work may go wrong in ways we cannot stop from inside (a
// library that crashes, loops or allocates without end on hostile input). The child's
// standard output is collected up to a bound; standard input and error lead nowhere; a
// child that outlives its wall-clock allowance or writes past the bound is killed. The
// child sets its own processor and memory limits (it knows which it needs before it
// touches the input); the wall clock here is the backstop for everything else.

struct TChildBounds {
  size_t OutputBytes = 64u << 20;
  std::chrono::milliseconds WallClock{60000};
};

enum class TChildEnd {
  ceExited,          // ended by itself; ExitCode holds its status
  ceSignalled,       // ended by a signal it did not catch (a crash or a limit of its own)
  ceOutputTooLarge,  // wrote more than OutputBytes; killed
  ceTimedOut,        // still running when the wall clock ran out; killed
  ceNotStarted,      // could not be started; Error says why
};

struct TChildResult {
  TChildEnd End = TChildEnd::ceNotStarted;
  int ExitCode = 0;
  int Signal = 0;
  std::string Output;
  std::string Error;  // from the system, when the child could not be started
};

// Starts argv[0] (a path, not searched on PATH) with argv and waits for it within the bounds.
TChildResult RunBoundedChild(const std::vector<std::string>& argv, const TChildBounds& bounds);
