// The exit statuses of planora-cli, shared by its commands.
#pragma once

namespace planora::cli {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitUnreadable = 1;  // a file could not be read or written
inline constexpr int kExitUsage = 2;
inline constexpr int kExitDamaged = 3;  // a drawing was read only in part; the rest was handled
inline constexpr int kExitNothingFound = 4;  // find, inspect, area, rooms: no hit, no element, …

// The status of a run over several files: wrong usage outweighs a file that could not be read,
// which outweighs finding nothing, which outweighs a drawing loaded with damage, which outweighs
// success.
inline int worseExitStatus(int a, int b) {
    const auto rank = [](int status) {
        switch (status) {
            case kExitSuccess:
                return 0;
            case kExitDamaged:
                return 1;
            case kExitNothingFound:
                return 2;
            case kExitUnreadable:
                return 3;
            default:
                return 4;
        }
    };
    return rank(a) >= rank(b) ? a : b;
}

}  // namespace planora::cli
