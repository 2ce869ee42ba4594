/*
 * Measures the chip's clock drift by polling from a single-shot timer, and draws the result. Start
 * makes a fresh meter and arms the timer; each timeout hands one poll to the run callback, shows
 * the meter's result and arms the timer again with the delay the meter asks for. A declined poll
 * is asked again shortly, while one that is left before it returns ends the run. The meter keeps
 * the ticks and the fit; the window keeps how many ticks it has plotted, their origin and their
 * extremes, and restarts the chart when these no longer match the meter.
 */
#include "uDriftForm.h"

#include <algorithm>
#include <cmath>

#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include "uAbort.h"
#include "uWirelink.h"

namespace {

// A poll that finds the bus taken asks again after this long.
constexpr int kBusyRetryMs = 5;

// Zero counts as positive and gets the plus; a negative number brings its own minus.
QString Signed(double value, int decimals) {
  return (value >= 0 ? QStringLiteral("+") : QString()) + QString::number(value, 'f', decimals);
}

// Shows low..high on the axis between whole steps of 1, 2 or 5 times a power
// of ten, about four of them.
void SetRoundRange(QValueAxis* axis, double low, double high) {
  // The floor of 4 keeps the step at 1 or more, which suits labels without decimals. For -3..12
  // the span is 15 and the magnitude 1; 15/1 and 15/2 are both above 5, so the step is 5 and the
  // axis runs from -5 to 15 with 5 ticks.
  const double span = std::max(high - low, 4.0);
  const double magnitude = std::pow(10.0, std::floor(std::log10(span / 4)));
  double step = magnitude * 5;
  for (const double factor : {1.0, 2.0}) {
    if (span / (magnitude * factor) <= 5) {
      step = magnitude * factor;
      break;
    }
  }
  const double first = std::floor(low / step) * step;
  const double last = std::ceil(high / step) * step;
  axis->setRange(first, last);
  // Rounded because the quotient of two doubles may fall just below the whole number; there is one
  // tick more than there are steps.
  axis->setTickCount(static_cast<int>(std::lround((last - first) / step)) + 1);
}

}  // namespace

// The settings in force, but one attempt per read and no pause in it: a
// retried read gives no tick anyway, and the pause between attempts is the
// poll timer's, so that a chip that does not answer leaves the window (and
// the program) free between attempts.
class TfrmDrift::TPollLink final : public chipops::LinkSettings {
 public:
  // Handle, address and delay are asked of the settings form at each call; no copy is kept here
  // that could go stale during a run.
  BusHandle Handle() override { return frmSettings->GetHandle(); }
  std::int32_t SubAddress() override { return frmSettings->GetDeviceAddress(); }
  int RetryCount() override { return 0; }
  int ReadDelayMs() override { return frmSettings->GetReadDelay(); }
  void Pause(int) override {}
};

TfrmDrift::TfrmDrift(TRunOperation runOperation, QWidget* parent)
    : QWidget(parent, Qt::Window), FRunOperation(std::move(runOperation)), FLink(std::make_unique<TPollLink>()) {
  setObjectName(QStringLiteral("frmDrift"));
  setWindowTitle(QStringLiteral("Clock drift"));
  resize(640, 440);

  btnStart = new QPushButton(QStringLiteral("&Start"), this);
  btnStart->setObjectName(QStringLiteral("btnStart"));
  btnStop = new QPushButton(QStringLiteral("S&top"), this);
  btnStop->setObjectName(QStringLiteral("btnStop"));
  btnStop->setEnabled(false);
  btnClose = new QPushButton(QStringLiteral("&Close"), this);
  btnClose->setObjectName(QStringLiteral("btnClose"));

  lblDrift = new QLabel(QStringLiteral("Drift: not measured"), this);
  lblDrift->setObjectName(QStringLiteral("lblDrift"));
  lblDrift->setAccessibleName(QStringLiteral("Drift"));
  QFont bold = lblDrift->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.4);
  lblDrift->setFont(bold);
  lblDetails = new QLabel(this);
  lblDetails->setObjectName(QStringLiteral("lblDetails"));
  lblDetails->setAccessibleName(QStringLiteral("Measurement"));
  lblWarning = new QLabel(this);
  lblWarning->setObjectName(QStringLiteral("lblWarning"));
  lblWarning->setAccessibleName(QStringLiteral("Warning"));
  lblWarning->setWordWrap(true);
  lblWarning->hide();

  FChart = new QChart();
  FChart->setTitle(QStringLiteral("Chip minus system, from the first tick"));
  FTickSeries = new QScatterSeries(FChart);
  FTickSeries->setName(QStringLiteral("Ticks"));
  FTickSeries->setMarkerSize(6);
  FFitSeries = new QLineSeries(FChart);
  FFitSeries->setName(QStringLiteral("Fitted line"));
  FChart->addSeries(FTickSeries);
  FChart->addSeries(FFitSeries);
  FAxisX = new QValueAxis(FChart);
  FAxisX->setTitleText(QStringLiteral("Elapsed (s)"));
  FAxisX->setLabelFormat(QStringLiteral("%.0f"));
  FAxisY = new QValueAxis(FChart);
  FAxisY->setTitleText(QStringLiteral("Offset (ms)"));
  FAxisY->setLabelFormat(QStringLiteral("%.0f"));
  FChart->addAxis(FAxisX, Qt::AlignBottom);
  FChart->addAxis(FAxisY, Qt::AlignLeft);
  // A series can be attached only to an axis of the same chart, so this has to follow the
  // addSeries and addAxis calls.
  for (QAbstractSeries* series :
       {static_cast<QAbstractSeries*>(FTickSeries), static_cast<QAbstractSeries*>(FFitSeries)}) {
    series->attachAxis(FAxisX);
    series->attachAxis(FAxisY);
  }
  FAxisX->setRange(0, 10);
  FAxisY->setRange(-10, 10);
  // The view takes ownership of the chart, and so of its series and axes; all of them go with the
  // window.
  chvDrift = new QChartView(FChart, this);
  chvDrift->setObjectName(QStringLiteral("chvDrift"));
  chvDrift->setRenderHint(QPainter::Antialiasing);
  chvDrift->setAccessibleName(QStringLiteral("Offset chart"));
  chvDrift->setFocusPolicy(Qt::TabFocus);

  auto* buttons = new QHBoxLayout();
  buttons->addWidget(btnStart);
  buttons->addWidget(btnStop);
  buttons->addSpacing(16);
  buttons->addWidget(lblDrift, 1);
  buttons->addWidget(btnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(lblDetails);
  layout->addWidget(lblWarning);
  layout->addWidget(chvDrift, 1);
  setTabOrder(btnStart, btnStop);
  setTabOrder(btnStop, btnClose);
  setTabOrder(btnClose, chvDrift);

  tmrPoll = new QTimer(this);
  tmrPoll->setObjectName(QStringLiteral("tmrPoll"));
  // Each poll arms the next one, so a slow poll delays its successor instead of letting timeouts
  // pile up.
  tmrPoll->setSingleShot(true);
  tmrPoll->setTimerType(Qt::PreciseTimer);  // wakes just before a tick, not up to 5% late

  connect(btnStart, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnStartClick(); }); });
  connect(btnStop, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnStopClick(); }); });
  connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
  // Not wrapped in RunGuarded like the clicks: tmrPollTimer guards the poll itself, because it has
  // to learn whether the poll completed.
  connect(tmrPoll, &QTimer::timeout, this, [this] { tmrPollTimer(); });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &QWidget::close);
}

// Defined here because deleting FLink needs the complete TPollLink, which the header only
// declares.
TfrmDrift::~TfrmDrift() = default;

// A single-shot timer is already inactive while its timeout is handled, so this is false during a
// poll and true again once the next one is armed.
bool TfrmDrift::Running() const { return tmrPoll->isActive(); }

// The meter is kept after Stop, so the last result stays available until the next Start replaces
// it.
chipops::DriftResult TfrmDrift::Result() const { return FMeter ? FMeter->Result() : chipops::DriftResult{}; }

// Closing only hides the window; without the stop the timer would go on polling the chip unseen.
void TfrmDrift::closeEvent(QCloseEvent* event) {
  StopRun();
  QWidget::closeEvent(event);
}

void TfrmDrift::btnStartClick() {
  FMeter = std::make_unique<chipops::DriftMeter>(uwirelink::EntryPoints(), *FLink, FClocks);
  FPlottedTicks = 0;
  FTickSeries->clear();
  FFitSeries->clear();
  lblDrift->setText(QStringLiteral("Drift: measuring"));
  lblDetails->clear();
  lblWarning->hide();
  btnStart->setEnabled(false);
  btnStop->setEnabled(true);
  // Disabling Start takes the focus from it; Stop can receive it only now that it is enabled.
  btnStop->setFocus();
  tmrPoll->start(0);
}

void TfrmDrift::btnStopClick() { StopRun(); }

void TfrmDrift::StopRun() {
  tmrPoll->stop();
  // Read before the button is disabled, since a disabled button loses the focus.
  const bool hadFocus = btnStop->hasFocus();
  btnStop->setEnabled(false);
  btnStart->setEnabled(true);
  if (hadFocus) btnStart->setFocus();
}

void TfrmDrift::tmrPollTimer() {
  if (!FMeter) return;
  // Set only after Poll has returned. With ran it tells three endings apart: declined (ran false),
  // left early (ran true, polled false) and completed (both true, result holds Poll's code).
  bool polled = false;
  std::int32_t result = 0;
  // A silent abort (the port could not be opened, and the user was told)
  // ends the run.
  const bool ran = FRunOperation([&] {
    RunGuarded([&] {
      result = FMeter->Poll();
      polled = true;
    });
  });
  if (!ran) {
    tmrPoll->start(kBusyRetryMs);
    return;
  }
  ++FPolls;
  if (!polled) {
    StopRun();
    return;
  }
  // This writes lblDetails afresh, so the note on a failed read has to be added after it; the next
  // good poll removes the note.
  ShowMeasurement();
  if (result != uwirelink::BusSuccess) {
    lblDetails->setText(lblDetails->text() + QStringLiteral("; the last read failed (%1)").arg(result));
  }
  // The division rounds down, so the timer aims before the wanted moment rather than after it:
  // 987654321 ns gives 987 ms. The cap of 2000 is applied in 64 bits, before the cast could
  // overflow.
  int delayMs = static_cast<int>(std::min<std::int64_t>(FMeter->NextPollDelayNs() / 1000000, 2000));
  // The pause a retry would have taken, with the event loop free.
  if (result != uwirelink::BusSuccess) delayMs = std::max(delayMs, frmSettings->GetReadDelay());
  tmrPoll->start(delayMs);
}

void TfrmDrift::ShowMeasurement() {
  const chipops::DriftResult result = FMeter->Result();
  const std::vector<chipops::Tick>& ticks = FMeter->Ticks();
  // Without a valid fit the label keeps its earlier text.
  if (result.valid) {
    lblDrift->setText(
        QStringLiteral("Drift: %1 %2 %3 ppm")
            .arg(Signed(result.ppm, 1), QString(QChar(0x00B1)), QString::number(result.ppmUncertainty, 'f', 1)));
  }
  lblDetails->setText(QStringLiteral("%1 ticks over %2 s, offset %3 s, bus busy %4%")
                          .arg(result.ticks)
                          .arg(result.elapsedSeconds, 0, 'f', 1)
                          .arg(Signed(result.offsetSeconds, 3))
                          .arg(FMeter->BusFraction() * 100, 0, 'f', 1));
  QStringList warnings;
  if (result.systemClockStepped) warnings << QStringLiteral("The system clock was stepped during the run.");
  if (result.chipClockStepped)
    warnings << QStringLiteral("The chip's time was set during the run: only the ticks after that count.");
  lblWarning->setText(warnings.join(QLatin1Char(' ')));
  lblWarning->setVisible(!warnings.isEmpty());

  // With no ticks in the fit, first would equal ticks.size() and ticks[first] would lie past the
  // end.
  if (result.ticks == 0) return;
  // The fit covers the last result.ticks entries of the list: with 120 ticks and 50 in the fit, it
  // begins at index 70.
  const std::size_t first = ticks.size() - static_cast<std::size_t>(result.ticks);
  // A new origin means that the fit now starts at another tick, so the points drawn so far no
  // longer belong to it.
  if (FPlottedTicks == 0 || result.firstMonotonicNs != FPlotOriginNs || FPlottedTicks > ticks.size()) {
    RebuildChart(result);
  }
  for (; FPlottedTicks < ticks.size(); ++FPlottedTicks) {
    const chipops::Tick& tick = ticks[FPlottedTicks];
    const double ms = chipops::TickOffsetMs(tick, ticks[first]);
    // Subtracted as integers first, so that large nanosecond counts lose no precision in the
    // double.
    FTickSeries->append(static_cast<double>(tick.monotonicNs - FPlotOriginNs) / 1e9, ms);
    FMinMs = std::min(FMinMs, ms);
    FMaxMs = std::max(FMaxMs, ms);
  }
  if (result.valid) {
    const double end = result.elapsedSeconds;
    // 1 ppm is 0.001 ms per second: 20 ppm over 600 s raises the line by 12 ms.
    FFitSeries->replace({QPointF(0, result.interceptMs), QPointF(end, result.interceptMs + result.ppm * 1e-3 * end)});
  }
  FAxisX->setRange(0, std::max(10.0, result.elapsedSeconds * 1.05));
  FAxisX->applyNiceNumbers();
  SetRoundRange(FAxisY, FMinMs, FMaxMs);
  chvDrift->setAccessibleDescription(lblDrift->text() + QStringLiteral(", ") + lblDetails->text());
}

// Draws nothing itself: it sets FPlottedTicks to the fit's first tick, and the loop in
// ShowMeasurement then plots from there.
void TfrmDrift::RebuildChart(const chipops::DriftResult& result) {
  FTickSeries->clear();
  FFitSeries->clear();
  FPlotOriginNs = result.firstMonotonicNs;
  FPlottedTicks = FMeter->Ticks().size() - static_cast<std::size_t>(result.ticks);
  // Starting both extremes at 0 keeps the zero line within the vertical axis.
  FMinMs = 0;
  FMaxMs = 0;
}
