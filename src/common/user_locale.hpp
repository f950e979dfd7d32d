#pragma once
// The user's regional settings; the system calls behind them live in the
// platform layer.
#include "platform/user_locale.hpp"
