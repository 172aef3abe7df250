#pragma once

#include <QtGlobal>

#include <optional>
#include <random>

namespace pressbird {

// The timing of the scans and of the pause after a press. Steady (the
// default) keeps them exactly as set. A person's rhythm draws each one at
// random, evenly within kSpread either way of what is set, the interval
// counted from at least kLeastIntervalMs: an interval never comes under
// 0.7 s, nor a five-second pause under 3.5 s, and no two are alike.
class Rhythm {
public:
    static constexpr double kSpread = 0.3;
    static constexpr int kLeastIntervalMs = 1000;

    // A seed of its own unless given one (a test's, which it prints).
    explicit Rhythm(std::optional<quint32> seed = std::nullopt);

    bool human() const { return m_human; }
    void setHuman(bool human) { m_human = human; }
    quint32 seed() const { return m_seed; }

    // The next wait between scans, for the interval set; 0 stays 0 (the
    // timer never fires).
    int intervalMs(int setMs);
    // The next pause after a press, for the pause of `seconds`.
    int pauseMs(int seconds);

private:
    int spread(int ms);

    bool m_human = false;
    quint32 m_seed;
    std::mt19937 m_random;
};

} // namespace pressbird
