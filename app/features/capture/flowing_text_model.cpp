/*
 * Keeps a reveal time for each character of the shown text and turns those times into opacities.
 * setText decides whether a new text fades in or settles at once; fading starts a ticker, and tick
 * announces frames until all characters are opaque, then stops it. runsAt computes the picture for
 * a moment from the times alone. m_revealAtMs must have one entry per UTF-16 unit of m_shown, so
 * the two are changed together.
 */
#include "features/capture/flowing_text_model.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace orvane {

namespace {

// About one frame at 60 Hz; repaints still come only every kRepaintMs.
constexpr std::chrono::milliseconds kFrame{16};

} // namespace

FlowingTextModel::FlowingTextModel(QObject *parent)
    : QObject(parent)
{
}

void FlowingTextModel::setText(const QString &text)
{
    // The first text settles unless paced, so a view opened on existing text does not replay it.
    // An empty first text counts too; what follows it is growth.
    if (!m_created) {
        m_created = true;
        if (m_paced && !text.isEmpty())
            appendPaced(text);
        else
            settleAll(text);
        Q_EMIT frameChanged();
        return;
    }
    if (text == m_shown)
        return;
    if (text.startsWith(m_shown)) {
        if (m_paced) {
            appendPaced(text);
        } else if (text.size() - m_shown.size() <= kMaxFadedGrowth) {
            const qint64 now = nowMs();
            const qsizetype grown = text.size() - m_shown.size();
            for (qsizetype k = 0; k < grown; ++k)
                m_revealAtMs.push_back(now + kCharStepMs * k);
            m_shown = text;
            m_clock.start();
            startTicker();
        } else {
            // A large jump reads better whole than as a long trickle.
            settleAll(text);
            stop();
        }
    } else {
        // A replaced or corrected text must not fade in as if it were new.
        settleAll(text);
        stop();
    }
    Q_EMIT frameChanged();
}

void FlowingTextModel::appendPaced(const QString &text)
{
    m_clock.start();
    const qint64 now = nowMs();
    // The characters not yet started and the new ones share the pace from now on.
    qsizetype first = m_shown.size();
    // Finds the first character still waiting. Those before it keep their times, so fades under
    // way do not jump.
    for (qsizetype i = 0; i < m_shown.size(); ++i) {
        const qint64 at = m_revealAtMs[std::size_t(i)];
        if (at != kSettled && at > now) {
            first = i;
            break;
        }
    }
    m_revealAtMs.resize(std::size_t(text.size()), now);
    m_shown = text;
    const qsizetype n = text.size() - first;
    if (n > 0) {
        // With a pace of 1000 ms, 20 waiting and 30 new characters make n 50 and a step of 20 ms.
        // The lower bound of 1 ms lets a very long text overrun the pace; the upper bound keeps a
        // short one from crawling.
        const double step = std::clamp(double(m_paceMs) / double(n), 1.0, double(kCharStepMs));
        for (qsizetype k = 0; k < n; ++k)
            m_revealAtMs[std::size_t(first + k)] = now + std::lround(double(k) * step);
    }
    startTicker();
}

void FlowingTextModel::settleAll(const QString &text)
{
    m_shown = text;
    m_revealAtMs.assign(std::size_t(text.size()), kSettled);
}

void FlowingTextModel::startTicker()
{
    // A running ticker picks up the new times by itself, and revealingChanged is sent only when
    // the state really changes.
    if (m_ticker.isActive())
        return;
    m_ticker = Timers::current().periodic(kFrame, this, [this] { tick(); });
    Q_EMIT revealingChanged();
}

void FlowingTextModel::stop()
{
    const bool wasRunning = m_ticker.isActive();
    m_ticker.cancel();
    m_clock.stop();
    if (wasRunning)
        Q_EMIT revealingChanged();
}

void FlowingTextModel::tick()
{
    const qint64 now = nowMs();
    if (now - m_lastRepaintMs < kRepaintMs)
        return;
    m_lastRepaintMs = now;
    const Runs drawn = runsAt(now);
    // Both tests are needed: a waiting tail has no entry in alphas, and a started character may
    // still be fading.
    const bool allStarted = drawn.startedEnd == int(m_shown.size());
    const bool allOpaque = std::all_of(drawn.alphas.begin(), drawn.alphas.end(), [](double a) { return a >= 1.0; });
    Q_EMIT frameChanged();
    if (allStarted && allOpaque)
        stop();
}

FlowingTextModel::Runs FlowingTextModel::runsAt(qint64 now) const
{
    Runs runs;
    const int length = int(m_shown.size());
    auto startedAt = [&](int i) {
        const qint64 at = m_revealAtMs[std::size_t(i)];
        return at == kSettled || at <= now;
    };
    int i = length;
    for (int k = 0; k < length; ++k) {
        const qint64 at = m_revealAtMs[std::size_t(k)];
        // The first character whose fade has not ended; everything before it is opaque.
        if (at != kSettled && at > now - kFadeMs) {
            i = k;
            break;
        }
    }
    int c = length;
    // Scans from the end because times need not ascend: unpaced growth starts at once even while
    // earlier characters wait. Such waiting characters stay inside the range and the clamp below
    // gives them opacity 0.
    while (c > i && !startedAt(c - 1))
        --c;
    runs.plainEnd = i;
    runs.startedEnd = c;
    runs.alphas.reserve(std::size_t(c - i));
    for (int k = i; k < c; ++k) {
        const qint64 at = m_revealAtMs[std::size_t(k)];
        runs.alphas.push_back(at == kSettled ? 1.0 : std::clamp(double(now - at) / kFadeMs, 0.0, 1.0));
    }
    return runs;
}

} // namespace orvane
