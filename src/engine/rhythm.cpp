#include "rhythm.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace pressbird {

Rhythm::Rhythm(std::optional<quint32> seed)
    : m_seed(seed.value_or(QRandomGenerator::global()->generate()))
    , m_random(m_seed) {}

int Rhythm::intervalMs(int setMs) {
    if (!m_human || setMs <= 0)
        return setMs;
    return spread(std::max(setMs, kLeastIntervalMs));
}

int Rhythm::pauseMs(int seconds) {
    if (!m_human)
        return seconds * 1000;
    return spread(seconds * 1000);
}

int Rhythm::spread(int ms) {
    std::uniform_real_distribution<double> factor(1 - kSpread, 1 + kSpread);
    return int(std::lround(ms * factor(m_random)));
}

} // namespace pressbird
