/*
 * Wraps localtime_r and mktime; mktime works on the copied fields and gives (time_t)-1 when it
 * fails.
 */
#include "platform/local_time.hpp"

namespace velmaro {

bool ToLocalTime(std::time_t t, std::tm& local) { return localtime_r(&t, &local) != nullptr; }

std::time_t FromLocalTime(std::tm local) { return std::mktime(&local); }

}  // namespace velmaro
