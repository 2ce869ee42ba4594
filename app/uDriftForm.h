// uDriftForm: the "Clock drift" window. It measures how fast the chip's clock
// runs against the system's (DriftMeter.h) and shows it live: each tick's
// offset in milliseconds against the elapsed time, the fitted line, and the
// rate error in ppm with its uncertainty.
//
// It reads the chip on the GUI thread from a timer, each poll one of the
// main window's operations (runOperation runs it inside the main window's
// busy bracket, or declines while the bus is taken or a dialog waits; the
// poll then asks again a few milliseconds later). A poll is one read
// attempt: a read that fails is not retried on the spot, blocking the
// window, but the next poll comes after the settings' read delay.
#ifndef UDRIFTFORM_H
#define UDRIFTFORM_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include <QWidget>

#include "DriftMeter.h"
#include "HostClocks.h"
#include "uSettingsForm.h"

class QChart;
class QChartView;
class QLabel;
class QLineSeries;
class QPushButton;
class QScatterSeries;
class QTimer;
class QValueAxis;

class TfrmDrift : public QWidget {
  Q_OBJECT

 public:
  // Runs poll as one operation and gives true, or gives false at once
  // without running it.
  using TRunOperation = std::function<bool(const std::function<void()>& poll)>;
  explicit TfrmDrift(TRunOperation runOperation, QWidget* parent = nullptr);
  ~TfrmDrift() override;

  TfrmDrift(const TfrmDrift&) = delete;
  TfrmDrift& operator=(const TfrmDrift&) = delete;

  bool Running() const;
  // The fit of the ticks so far (empty before the first Start).
  chipops::DriftResult Result() const;
  // Polls made since the window was created.
  int Polls() const { return FPolls; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  class TPollLink;

  void btnStartClick();
  void btnStopClick();
  void tmrPollTimer();
  void StopRun();
  void ShowMeasurement();
  void RebuildChart(const chipops::DriftResult& result);

  TRunOperation FRunOperation;
  std::unique_ptr<TPollLink> FLink;
  int FPolls = 0;
  chipops::HostClocks FClocks;  // local time
  std::unique_ptr<chipops::DriftMeter> FMeter;
  std::size_t FPlottedTicks = 0;
  std::int64_t FPlotOriginNs = 0;
  double FMinMs = 0;
  double FMaxMs = 0;

  QPushButton* btnStart = nullptr;
  QPushButton* btnStop = nullptr;
  QPushButton* btnClose = nullptr;
  QLabel* lblDrift = nullptr;
  QLabel* lblDetails = nullptr;
  QLabel* lblWarning = nullptr;
  QChartView* chvDrift = nullptr;
  QChart* FChart = nullptr;
  QScatterSeries* FTickSeries = nullptr;
  QLineSeries* FFitSeries = nullptr;
  QValueAxis* FAxisX = nullptr;
  QValueAxis* FAxisY = nullptr;
  QTimer* tmrPoll = nullptr;
};

#endif  // UDRIFTFORM_H
