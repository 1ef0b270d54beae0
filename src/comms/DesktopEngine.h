#pragma once

class TZEBComms;

// Sets an engine up as the desktop program uses it, whatever link it then gets: frames with
// the ASYER flag, encoded as ZEB and read in both variants, acknowledgements asked for and
// reported, a repeated request matched loosely, and the communication log with raw bytes
// and every packet. Whoever means "as the program does" (the controller, the command line,
// tests and benchmarks) starts from here and sets only what it means to differ afterwards.
void ConfigureAsDesktop(TZEBComms& comms);
