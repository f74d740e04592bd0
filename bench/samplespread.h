// The spread of a benchmark's samples: median, smallest, largest and how many, for the tables the
// benchmark programs print. Header only: each benchmark is one program of its own folder.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

struct Spread
{
    double median = 0, min = 0, max = 0;
    size_t n = 0;
};

// All zero for no samples.
inline Spread spread(std::vector<double> v)
{
    Spread s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.n = v.size();
    s.min = v.front();
    s.max = v.back();
    s.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    return s;
}
