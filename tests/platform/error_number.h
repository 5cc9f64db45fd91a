// The run-time error number a platform operation fails with; 0 when it works.
#pragma once

#include <functional>

#include "platform/host/error.h"

namespace platform_test {

inline int error_number_of(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const platform::PlatformError& error) {
        return error.number;
    }
    return 0;
}

}  // namespace platform_test
