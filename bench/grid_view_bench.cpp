// A single read's answer as the window lives it: the image changed in one parameter, every
// row of a 4096-row table rewritten from it (the row-change rule runs for each), and the
// table view told of the change. The view's share is what the notifications cost.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableView>

#include "DeviceRig.h"
#include "app/ParamGridModel.h"
#include "params/ParamMessages.h"
#include "params/ParamModel.h"
#include "platform/Cp1250.h"

namespace {

constexpr int kRows = 4096;

QApplication& App() {
  static int argc = 1;
  static char name[] = "paramdeck-bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

void BM_SingleReadAnswerToGridUpdated4096Rows(benchmark::State& state) {
  App();
  TfDM dm;
  bench_rig::SilentMessages messages;
  TParamModel model(dm, messages);
  model.BuildParamGridColumns();
  TParamGrid& grid = model.ParamGrid;
  grid.BeginUpdate();
  for (int i = 0; i < kRows; ++i) {
    const int r = grid.AddRow();
    grid.SetCellInt(colCim, r, i);
    grid.SetCellInt(colMeret, r, 1);
    grid.SetCell(colTipus, r, "byte");
    grid.SetCell(colLeiras, r, Hu("Paraméter ") + std::to_string(i));
  }
  grid.EndUpdate();
  grid.SortBy(colCim, true);
  TParamGridModel view(grid, nullptr);
  QTableView table;
  table.setModel(&view);
  table.resize(800, 600);
  table.show();
  int64_t notifications = 0;
  QObject::connect(&view, &QAbstractItemModel::dataChanged, [&] { ++notifications; });
  QObject::connect(&view, &QAbstractItemModel::modelReset, [&] { ++notifications; });
  QApplication::processEvents();
  unsigned char value = 0;
  for (auto _ : state) {
    model.Image.Bytes[100] = ++value;  // the parameter the answer brought
    if (!model.ImageToGrid()) state.SkipWithError("conversion failed");
    QApplication::processEvents();
  }
  state.counters["view_notifications_per_answer"] =
      benchmark::Counter(static_cast<double>(notifications) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SingleReadAnswerToGridUpdated4096Rows)->Unit(benchmark::kMillisecond);

}  // namespace
