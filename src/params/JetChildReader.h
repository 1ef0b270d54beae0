#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "params/JetReader.h"

// The Jet reader the programs use: libmdb crashes, loops for ever or allocates without end
// on some damaged files, so it runs in a helper program (paramdeck-jetread) with limits on
// memory, processor time and output, and a wall-clock kill behind them. However the helper
// ends, the caller gets an answer: the tables and records, the reader's own refusal, or one
// message that the file is damaged or unreadable.

inline constexpr const char* kJetHelperName = "paramdeck-jetread";

struct TJetChildOptions {
  std::string Helper;  // the helper program; empty: JetHelperBesideProgram()
  unsigned MemoryMiB = 512;
  unsigned CpuSeconds = 10;
  std::chrono::milliseconds WallClock{60000};
  size_t OutputBytes = 64u << 20;
};

// Where the helper lies for the running program: in the program's own folder (the build
// tree), else in ../libexec/paramdeck beside it (the installed package).
std::string JetHelperBesideProgram();

std::unique_ptr<TJetReader> MakeJetChildReader(const TJetChildOptions& options = {});
