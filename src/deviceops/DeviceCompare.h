#pragma once

#include <functional>
#include <memory>

#include "deviceops/SingleParam.h"
#include "deviceops/TableTransfer.h"
#include "files/ValueCompare.h"
#include "params/EepromImage.h"

class TobjCont;
class TParamModel;
class TimerFactory;

// The grid's values compared with what the device holds: a whole read ("Teljes olvasás":
// the same segment requests, pacing, labels, modal progress and abort) into a second image,
// then the grid's current values against it. Neither the grid nor the model's image
// changes. Rows beyond what the read covers (16 segments of 16 bytes without the 1 kbyte
// option) are reported as not compared.
class TDeviceCompare {
 public:
  TDeviceCompare(TobjCont& obj, TParamModel& model, TimerFactory& timers);
  ~TDeviceCompare();
  TDeviceCompare(const TDeviceCompare&) = delete;
  TDeviceCompare& operator=(const TDeviceCompare&) = delete;

  // Reads the device with these options, then compares; OnFinished says how the read
  // ended. Result() holds the comparison only after orDone.
  void Start(const TDeviceOpOptions& options);
  bool Running() const;

  // The device's bytes: [0, BytesRead()) of DeviceImage() as read.
  const TEepromImage& DeviceImage() const { return *device_; }
  int64_t BytesRead() const;
  // The device as a side of a comparison, for comparing it with something else than the
  // grid's current values.
  TValueSide DeviceSide() const { return ImageSide(*device_, BytesRead()); }
  // This side: the grid's current values; the other side: the device.
  const TValueComparison& Result() const { return result_; }

  std::function<void(TOpResult)> OnFinished;

 private:
  TParamModel& model_;
  std::unique_ptr<TEepromImage> device_;
  TTableTransfer read_;
  TValueComparison result_;
};
