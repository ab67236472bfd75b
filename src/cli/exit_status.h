// The exit statuses of planora-cli, shared by its commands.
#pragma once

namespace planora::cli {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitUnreadable = 1;  // a file could not be read or written
inline constexpr int kExitUsage = 2;
inline constexpr int kExitDamaged = 3;  // a drawing was read only in part; the rest was handled

// The status of a run over several files: wrong usage outweighs a file that could not be read,
// which outweighs a drawing loaded with damage, which outweighs success.
inline int worseExitStatus(int a, int b) {
    const auto rank = [](int status) {
        switch (status) {
            case kExitSuccess:
                return 0;
            case kExitDamaged:
                return 1;
            case kExitUnreadable:
                return 2;
            default:
                return 3;
        }
    };
    return rank(a) >= rank(b) ? a : b;
}

}  // namespace planora::cli
