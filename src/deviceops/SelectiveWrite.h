#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "deviceops/DeviceCompare.h"
#include "deviceops/ReadBack.h"
#include "deviceops/SingleParam.h"
#include "files/ValueCompare.h"

class TobjCont;
class TParamModel;
class TimerFactory;

// "Csak az eltérők kiírása": only the parameters that differ are written, each by the
// single-parameter write ("Kiírás": the same request, engine and callbacks), one after the
// other in address order under a modal progress dialog that shows "k / n" and whose abort
// button stops before the next parameter. The first failure ends the run with its message;
// the parameters before it stay written. While PRESERVE_ADDRESS is on, the device-address
// rows (those the grid marks red) are left out. With VERIFY_AFTER_WRITE on, every written
// parameter is then read back and compared. A start's options hold for its comparison, every
// parameter's write and the read-back.
class TSelectiveWrite {
 public:
  TSelectiveWrite(TobjCont& obj, TParamModel& model, TSingleParamOps& single, TimerFactory& timers);
  ~TSelectiveWrite();
  TSelectiveWrite(const TSelectiveWrite&) = delete;
  TSelectiveWrite& operator=(const TSelectiveWrite&) = delete;

  // Writes the grid's current values of the rows that differ in `comparison` (whatever it
  // compared the grid with), and of the rows it could not compare because the other side
  // holds no bytes there (beyond what a whole read covers): those may differ too. Rows
  // outside the image are not written. The grid is converted into the image first; a table
  // that does not convert is refused, since the rows after the faulty one would be sent
  // stale bytes.
  void Start(const TValueComparison& comparison, const TDeviceOpOptions& options);
  // Compares the grid with the device first (TDeviceCompare: a whole read into a second
  // image) and writes what differs.
  void StartAgainstDevice(const TDeviceOpOptions& options);
  bool Running() const { return running_; }

  // The last start's plan: the parameters to write in address order, and the
  // device-address rows left out of it. For a row written because it could not be
  // compared, Other and OtherText are empty.
  const std::vector<TValueDifference>& Planned() const { return planned_; }
  const std::vector<TValueDifference>& LeftOut() const { return leftOut_; }
  // Parameters written so far by the last start.
  int Written() const { return written_; }
  // The comparison StartAgainstDevice made.
  const TDeviceCompare& DeviceComparison() const { return compare_; }
  // What the read-back found (Ran is false when none ran).
  const TVerifyReport& LastVerify() const { return readBack_.Report(); }

  std::function<void(TOpResult)> OnFinished;

 private:
  void Plan(const TValueComparison& comparison);
  void WriteNext();
  void OnRowWritten(TOpResult result);
  int RowOf(const TValueDifference& d) const;
  void End(TOpResult result);

  TobjCont& obj_;
  TParamModel& model_;
  TSingleParamOps& single_;
  TDeviceOpOptions options_;
  TDeviceCompare compare_;
  TReadBack readBack_;
  std::vector<TValueDifference> planned_;
  std::vector<TValueDifference> leftOut_;
  std::vector<TWrittenRange> sent_;
  size_t index_ = 0;
  int written_ = 0;
  bool running_ = false;
};

// The progress label of the k-th of n parameters: "k / n".
std::string SelectiveWriteLabel(int k, int n);
