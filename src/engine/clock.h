#pragma once

#include <QDateTime>

namespace pressbird {

// The time of day, as the pause counts it, and the local date and time, as
// a rule's hours read it.
class Clock {
public:
    virtual ~Clock() = default;

    // Seconds since local midnight, with a fraction; starts again at 0 at midnight.
    virtual double secondsSinceMidnight() const = 0;
    // The local date and time now, in the zone the user's clock shows.
    virtual QDateTime localNow() const = 0;
};

class SystemClock final : public Clock {
public:
    double secondsSinceMidnight() const override;
    QDateTime localNow() const override;
};

} // namespace pressbird
