/*
 * Decides how a received frame is handled from flags gathered beforehand, with rules checked in a
 * fixed order. It also provides two tests comparing a payload with the expected answer: one by its
 * five-byte name, and one by the bytes that follow it.
 */
#include "comms/IncomingCase.h"

TIncomingCase ClassifyIncoming(const TIncomingFacts& f) {
  using enum TIncomingCase;
  if (!f.ok) return f.waiting ? DamagedWhileWaiting : Damaged;
  if (!f.forMe) return NotForPc;
  if (!f.waiting) return Unsolicited;
  if (!f.fromExpected) return FromOtherAddress;
  // Neither an exact nor a loose serial match: the frame is stray, split by refusal,
  // acknowledgement or anything else.
  if (!f.idMatch && !f.looseMatch) return f.isNack ? StrayNack : f.isAck ? StrayAck : StrayPacket;
  if (f.isNack) return Nack;
  // An acknowledgement while an answer is still owed either restarts the wait or lets it run on.
  if (f.isAck && (f.forceWait || f.expectsAnswer)) return f.waitAfterAck ? AckStartsWait : AckContinuesWait;
  if (f.isAck) return Ack;
  if (f.waitState == TWaitState::Answer) {
    if (f.forceWait) return f.answerMatches ? AnswerThenWait : OtherWhileWaitingOn;
    if (f.answerMatches) return f.answerDiffers ? ErrorCodeAnswer : Answer;
    // A non-event packet that does not match while an answer is awaited is the wrong answer;
    // events are stray.
    return f.isEvent ? StrayPacket : WrongAnswer;
  }
  return f.isEvent ? StrayPacket : PollAnswer;
}

bool AnswerMatches(const std::string& expected, const std::string& payload) {
  if (expected == "*") return true;
  // An empty expected name never matches. For example, expected "RDPAR01" and payload "RDPAR99"
  // match on "RDPAR".
  return !expected.empty() && payload.substr(0, 5) == expected.substr(0, 5);
}

bool AnswerDiffers(const std::string& expected, const std::string& payload) {
  const std::string tail = expected.size() > 5 ? expected.substr(5) : std::string();
  const std::string piece = payload.size() > 5 ? payload.substr(5, tail.size()) : std::string();
  // Only as many bytes as both sides have are compared. Expected "RDPAR01" with payload "RDPAR0x"
  // compares "01" with "0x" and returns true. Payload "RDPAR" or expected "RDPAR" gives an empty
  // comparison and returns false.
  return tail.compare(0, piece.size(), piece) != 0;
}
