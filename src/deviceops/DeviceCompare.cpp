/*
 * Reads the device into a private image through TTableTransfer. Only an orDone read runs the
 * comparison, and OnFinished then hears every outcome.
 */
#include "deviceops/DeviceCompare.h"

#include "params/ParamModel.h"

TDeviceCompare::TDeviceCompare(TobjCont& obj, TParamModel& model, TimerFactory& timers)
    : model_(model), device_(std::make_unique<TEepromImage>()), read_(obj, model, timers) {
  read_.OnFinished = [this](TOpResult r) {
    if (r == TOpResult::orDone) result_ = CompareValues(model_.ParamGrid, GridSide(), DeviceSide());
    if (OnFinished) OnFinished(r);
  };
}

TDeviceCompare::~TDeviceCompare() = default;

void TDeviceCompare::Start(const TDeviceOpOptions& options) {
  // A Start during a read is ignored, so the running read keeps its image.
  if (read_.Running()) return;
  result_ = TValueComparison{};
  device_->Clear();
  read_.ReadInto(*device_, options);
}

bool TDeviceCompare::Running() const { return read_.Running(); }

int64_t TDeviceCompare::BytesRead() const { return read_.BytesRead(); }
