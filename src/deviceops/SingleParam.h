#pragma once

#include <functional>
#include <memory>
#include <string>

class TobjCont;
class TParamModel;

// How a device operation ended, for callers that go on from there (the command line);
// the window has already been told.
enum class TOpResult { orDone, orFailed, orRefused, orAborted };

// "Beolvasás" and "Kiírás": the selected parameter read from the device into the image and
// the grid, or written from the grid to the device, one EEPROM request each.
class TSingleParamOps {
 public:
  TSingleParamOps(TobjCont& obj, TParamModel& model);

  void PBeolvasClick();
  void PKiirClick();

  // After the operation has ended (or been refused); skipped when empty.
  std::function<void(TOpResult)> OnFinished;

 private:
  void OnParamReadAnswer(const std::string& text);
  void OnParamWriteAnswer(const std::string& text);
  bool Start(const char* busyMessage, const char* label);
  // The selected row becomes the pending one; returns it.
  int TakePendingRow();
  // Row of the pending parameter now that the conversions have re-sorted the grid; -1 when
  // the grid no longer holds it.
  int PendingRowNow() const;
  void SelectPendingValue();
  void End(TOpResult result);

  TobjCont& obj_;
  TParamModel& model_;
  // What identifies the pending parameter when the sort by address has moved its row.
  struct TRowKey {
    std::string id, cim, meret;
  };
  TRowKey KeyOf(int row) const;
  TRowKey pendingKey_;
  // Callbacks still queued on the engine see whether these operations still exist.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
