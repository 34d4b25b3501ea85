#pragma once
// One line per measure for scripts/bench's table, printed by every benchmark:
//
//   RESULT<TAB>measure<TAB>ours<TAB>peer<TAB>ratio<TAB>goal<TAB>PASS|MISS
//
// `peer` and `ratio` are "-" where a measure has no peer program (a frame
// time against its goal). scripts/bench gathers the lines into one table.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

// The median of the samples (0 for none).
inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline std::string fixed(double value, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return buf;
}

// Prints the line and returns whether the measure passed.
inline bool report(const std::string& measure, const std::string& ours, const std::string& peer,
                   const std::string& ratio, const std::string& goal, bool pass) {
    std::printf("RESULT\t%s\t%s\t%s\t%s\t%s\t%s\n", measure.c_str(), ours.c_str(), peer.c_str(), ratio.c_str(),
                goal.c_str(), pass ? "PASS" : "MISS");
    std::fflush(stdout);
    return pass;
}

// A measure against a peer: passes when ours / peer <= maxRatio.
inline bool reportRatio(const std::string& measure, double ours, double peer, const std::string& unit,
                        double maxRatio, int decimals = 1) {
    const double ratio = peer > 0 ? ours / peer : 0;
    return report(measure, fixed(ours, decimals) + " " + unit, fixed(peer, decimals) + " " + unit,
                  fixed(ratio, 2) + "x", "<= " + fixed(maxRatio, 2) + "x", peer > 0 && ratio <= maxRatio);
}

// A measure against a goal of its own: passes when value <= goal.
inline bool reportGoal(const std::string& measure, double value, double goal, const std::string& unit,
                       int decimals = 2) {
    return report(measure, fixed(value, decimals) + " " + unit, "-", "-", "<= " + fixed(goal, decimals) + " " + unit,
                  value <= goal);
}

}  // namespace bench
