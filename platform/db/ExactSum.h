#pragma once

#include <cmath>
#include <cstring>
#include <vector>

// A sum of doubles rounded once, at the end: the same whatever order the
// values come in, and a value taken off again leaves the sum of the others.
// The running sum is kept as non-overlapping partials (Shewchuk).
class ExactSum {
public:
    void add(double x)
    {
        if (!std::isfinite(x)) {
            special_ += x;
            return;
        }
        size_t kept = 0;
        for (double y : partials_) {
            if (std::fabs(x) < std::fabs(y))
                std::swap(x, y);
            const double hi = x + y;
            const double lo = y - (hi - x);
            if (lo != 0)
                partials_[kept++] = lo;
            x = hi;
        }
        partials_.resize(kept);
        partials_.push_back(x);
    }

    void add(const ExactSum &other)
    {
        for (double p : other.partials_)
            add(p);
        special_ += other.special_;
    }

    double value() const
    {
        if (special_ != 0 || std::isnan(special_))
            return special_;
        size_t n = partials_.size();
        if (n == 0)
            return 0;
        double hi = partials_[--n];
        double lo = 0;
        while (n > 0) {
            const double x = hi;
            const double y = partials_[--n];
            hi = x + y;
            lo = y - (hi - x);
            if (lo != 0)
                break;
        }
        // Half-way cases round on the partials still below.
        if (n > 0 && ((lo < 0 && partials_[n - 1] < 0) || (lo > 0 && partials_[n - 1] > 0))) {
            const double y = lo * 2;
            const double x = hi + y;
            if (y == x - hi)
                hi = x;
        }
        return hi;
    }

    // The state as bytes (the engine's aggregate hands it over so).
    std::vector<char> bytes() const
    {
        std::vector<char> out((partials_.size() + 1) * sizeof(double));
        std::memcpy(out.data(), &special_, sizeof(double));
        if (!partials_.empty())
            std::memcpy(out.data() + sizeof(double), partials_.data(), partials_.size() * sizeof(double));
        return out;
    }

    static ExactSum fromBytes(const void *data, size_t size)
    {
        ExactSum s;
        if (size < sizeof(double) || size % sizeof(double) != 0)
            return s;
        const char *p = static_cast<const char *>(data);
        std::memcpy(&s.special_, p, sizeof(double));
        s.partials_.resize(size / sizeof(double) - 1);
        if (!s.partials_.empty())
            std::memcpy(s.partials_.data(), p + sizeof(double), s.partials_.size() * sizeof(double));
        return s;
    }

private:
    std::vector<double> partials_;
    double special_ = 0; // infinities and NaN, which the partials cannot hold
};
