#include "TerminalPanel.h"

#include "FileName.h"
#include "FrontEnd.h"

#include <algorithm>
#include <cmath>

namespace kestavon {

namespace {
constexpr int barWidth = 30;
// The bar is drawn at most this often; an update sends hundreds of lines a second.
constexpr qint64 barFrameMs = 100;
} // namespace

QString clockText(double seconds) {
    // Rounded before it is split, so 59.6 seconds becomes 60 and shows as 1:00, not 0:60. A
    // negative time counts as 0.
    const auto total = static_cast<long long>(std::max(0.0, std::round(seconds)));
    const long long h = total / 3600, m = total / 60 % 60, s = total % 60;
    if (h > 0) {
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

QString rateText(double perSecond, const QString& unit) {
    if (unit == QLatin1String("B") && perSecond >= 1024.0 * 1024.0) {
        return QStringLiteral("%1 MiB/s").arg(perSecond / (1024.0 * 1024.0), 0, 'f', 1);
    }
    if (unit == QLatin1String("B") && perSecond >= 1024.0) {
        return QStringLiteral("%1 KiB/s").arg(perSecond / 1024.0, 0, 'f', 1);
    }
    return QStringLiteral("%1 %2/s").arg(perSecond, 0, 'f', 0).arg(unit);
}

TerminalPanel::TerminalPanel(Settings settings, std::FILE* err, bool drawBar)
    : settings_(std::move(settings)), err_(err), drawBar_(drawBar) {}

QString TerminalPanel::fieldText(Field field) const {
    return settingsField(settings_, field);
}

void TerminalPanel::setFieldText(Field field, const QString& text) {
    setSettingsField(settings_, field, text);
}

int TerminalPanel::checkState(CheckBox box) const {
    return settingsCheck(settings_, box);
}

void TerminalPanel::setProgressRange(float min, float max) {
    passingOver_ = fromZeroOnly_ && min != 0;
    if (passingOver_) {
        return;
    }
    const double top = std::max(static_cast<double>(max), static_cast<double>(min) + 1.0);
    if (running_ && min == min_ && top == max_) {
        return; // set again: the same transfer goes on
    }
    min_ = min;
    max_ = top;
    value_ = min_;
    running_ = true;
    lastStep_ = -1;
    started_.invalidate();
    drawn_.invalidate();
    lastBar_.clear();
}

void TerminalPanel::setProgressValue(float value) {
    if (!running_ || passingOver_) {
        return;
    }
    // The operations set the bar back to its start when they end, done or not; a transfer
    // is shown from its first step on (not the range an operation sets after a failure).
    if (value <= min_) {
        if (value_ > min_) {
            finish();
        }
        return;
    }
    value_ = std::clamp(static_cast<double>(value), min_, max_);
    if (!started_.isValid()) {
        started_.start();
        doneAtStart_ = value_ - min_;
    }
    show(value_ >= max_);
}

void TerminalPanel::stayResponsive() {
    // Nothing to pump on a terminal; a bar that has fallen behind is drawn here.
    if (running_ && drawBar_) {
        show(false);
    }
}

void TerminalPanel::show(bool force) {
    const double done = value_ - min_;
    const double total = max_ - min_;
    const int percent = static_cast<int>(std::floor(100.0 * done / total));
    const double seconds = started_.isValid() ? started_.elapsed() / 1000.0 : 0.0;
    const double rate = seconds > 0.0 ? (done - doneAtStart_) / seconds : 0.0;
    const QString subject = subject_.isEmpty() ? QString() : subject_ + QStringLiteral(": ");
    if (!drawBar_) {
        // Plain lines: one per tenth of the way.
        const int step = percent / 10;
        if (step == lastStep_) {
            return;
        }
        lastStep_ = step;
        print(subject + QStringLiteral("Fortschritt: %1 % (%2 von %3 %4)\n")
                            .arg(percent)
                            .arg(static_cast<qint64>(done))
                            .arg(static_cast<qint64>(total))
                            .arg(unit_));
        return;
    }
    if (!force && drawn_.isValid() && drawn_.elapsed() < barFrameMs) {
        return;
    }
    drawn_.start();
    const int filled = std::clamp(barWidth * percent / 100, 0, barWidth);
    QString line =
        QStringLiteral("\r") + subject + QStringLiteral("[") + QString(filled, QLatin1Char('#')) +
        QString(barWidth - filled, QLatin1Char('.')) + QStringLiteral("] %1 %").arg(percent, 3);
    if (rate > 0.0) {
        line += QStringLiteral("  ") + rateText(rate, unit_) + QStringLiteral("  noch ") +
                clockText((total - done) / rate);
    }
    if (line == lastBar_ && barOnLine_) {
        return; // (a wait before the first step would draw the same 0 % again and again)
    }
    lastBar_ = line;
    print(line + QStringLiteral("\x1b[K"));
    barOnLine_ = true;
}

void TerminalPanel::finish() {
    running_ = false;
    if (barOnLine_) {
        print(QStringLiteral("\n"));
        barOnLine_ = false;
    }
}

void TerminalPanel::ShowErrMsg(const QString& text) {
    ++messages_;
    if (barOnLine_) {
        print(QStringLiteral("\n"));
        barOnLine_ = false;
    }
    print((subject_.isEmpty() ? QString() : subject_ + QStringLiteral(": ")) +
          QStringLiteral("Fehler: ") + text + QLatin1Char('\n'));
}

void TerminalPanel::print(const QString& text) {
    // Every byte, a NUL among them, which would end a C string; a kept byte of a file name
    // as \xE4.
    const QByteArray bytes = readableText(text).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), err_);
    std::fflush(err_);
}

void TerminalPanel::setBootStatus(int /*index*/, const QString& /*text*/, Rgb /*background*/) {
    // The download's outcome holds each port's text for the table at the end.
}

} // namespace kestavon
