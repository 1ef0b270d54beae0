#pragma once

#include <functional>
#include <memory>
#include <string>

#include "deviceops/DeviceOpOptions.h"
#include "deviceops/DeviceWindow.h"

class TobjCont;
class TParamModel;
class TReadBack;
struct TVerifyReport;

// How a device operation ended, for callers that go on from there (the command line);
// the window has already been told.
enum class TOpResult { orDone, orFailed, orRefused, orAborted };

// "Beolvasás" and "Kiírás": the selected parameter read from the device into the image and
// the grid, or written from the grid to the device, one EEPROM request each. With
// VERIFY_AFTER_WRITE on, a write is read back with the read's request and compared before
// the operation ends; a mismatch fails it. Each press takes the options it runs with; a
// press refused while another operation is pending leaves that one's options alone.
class TSingleParamOps {
 public:
  TSingleParamOps(TobjCont& obj, TParamModel& model);
  ~TSingleParamOps();
  TSingleParamOps(const TSingleParamOps&) = delete;
  TSingleParamOps& operator=(const TSingleParamOps&) = delete;

  void PBeolvasClick(const TDeviceOpOptions& options);
  void PKiirClick(const TDeviceOpOptions& options);

  // The write of PKiirClick for a given row, for operations that write several parameters
  // one after the other: the same request, callbacks and end (FinishOperation), but the
  // grid is not converted first (the caller has converted it once), the progress dialog
  // shows the caller's label in the caller's mode, nothing is read back (the caller
  // verifies all it wrote) and `done` is told the end instead of OnFinished.
  void WriteRow(int row, const std::string& label, TProgressMode mode, bool abortButtonVisible,
                const TDeviceOpOptions& options, std::function<void(TOpResult)> done);

  // What the last write sent: its address and bytes.
  int64_t LastWriteAddress() const { return lastAddress_; }
  const std::string& LastWriteBytes() const { return lastBytes_; }
  // What the last read-back of a write found (Ran is false when none ran).
  const TVerifyReport& LastVerify() const;

  // After the operation has ended (or been refused); skipped when empty.
  std::function<void(TOpResult)> OnFinished;

 private:
  void OnParamReadAnswer(const std::string& text);
  void OnParamWriteAnswer(const std::string& text);
  bool Start(int row, const std::string& busyMessage, const std::string& label, TProgressMode mode, bool abortVisible,
             const TDeviceOpOptions& options);
  void SendWrite(int row);
  // The row becomes the pending one; returns it.
  int TakePendingRow(int row);
  // Row of the pending parameter now that the conversions have re-sorted the grid; -1 when
  // the grid no longer holds it.
  int PendingRowNow() const;
  void SelectPendingValue();
  void Refused(const std::function<void(TOpResult)>& done);
  void End(TOpResult result);

  TobjCont& obj_;
  TParamModel& model_;
  // The running operation's, from its start.
  TDeviceOpOptions options_;
  std::unique_ptr<TReadBack> readBack_;
  std::function<void(TOpResult)> rowDone_;
  bool verifyThis_ = false;
  int64_t lastAddress_ = 0;
  std::string lastBytes_;
  // What identifies the pending parameter when the sort by address has moved its row.
  struct TRowKey {
    std::string id, cim, meret;
  };
  TRowKey KeyOf(int row) const;
  TRowKey pendingKey_;
  // Callbacks still queued on the engine see whether these operations still exist.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
