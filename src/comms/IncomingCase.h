#pragma once

#include <cstdint>
#include <string>

#include "comms/WaitState.h"

// What the engine knows about one received frame, relative to the request in flight.
struct TIncomingFacts {
  bool ok = false;            // decoded without error
  bool waiting = false;       // a request is in flight and its answer timer runs
  bool forMe = false;         // addressed to the PC, a broadcast we take, or we take all
  bool fromExpected = false;  // from the address the answer is expected from
  bool isNack = false;
  bool isAck = false;         // positive acknowledgement or repeated-packet notice
  bool isEvent = false;       // payload begins with "E"
  bool expectsAnswer = false;
  bool forceWait = false;
  bool waitAfterAck = false;
  bool answerMatches = false;
  bool answerDiffers = false;
  bool idMatch = false;
  bool looseMatch = false;
  TWaitState waitState = TWaitState::Idle;
};

// How a received frame is handled. The numbers are the cases' numbers in the
// communication log's documentation and in traces.
enum class TIncomingCase : uint8_t {
  Nack = 0,                  // refusal of the request in flight: retransmit or give up
  StrayNack = 1,             // refusal with another serial while waiting
  StrayAck = 2,              // acknowledgement with another serial while waiting
  StrayPacket = 3,           // other packet or event while waiting
  Ack = 4,                   // acknowledgement that finishes the request
  Answer = 5,                // the awaited answer
  AnswerThenWait = 6,        // the answer of a request that waits on after it
  WrongAnswer = 7,           // an answer of another name
  OtherWhileWaitingOn = 8,   // a packet other than the answer of a request that waits on
  AckStartsWait = 9,         // acknowledgement that starts the wait for the answer afresh
  AckContinuesWait = 10,     // acknowledgement that lets the wait go on
  PollAnswer = 11,           // a packet while nothing but the timer is awaited
  FromOtherAddress = 12,     // from an address the answer is not expected from
  NotForPc = 13,             // addressed to somebody else
  DamagedWhileWaiting = 14,  // failed to decode while waiting
  Damaged = 15,              // failed to decode, nothing awaited
  Unsolicited = 16,          // a packet while nothing is awaited
  ErrorCodeAnswer = 17,      // the answer's name with other data: an error code
};

// The case that decides how the frame is handled; first matching rule wins.
TIncomingCase ClassifyIncoming(const TIncomingFacts& f);

// "*" takes any answer; otherwise the first five bytes must name the expected answer.
bool AnswerMatches(const std::string& expected, const std::string& payload);
// True when the payload's bytes after the name are not the beginning of the expected bytes
// after the name (compared as far as the expected bytes reach): an error-code answer.
bool AnswerDiffers(const std::string& expected, const std::string& payload);
