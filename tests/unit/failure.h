// Test support: the failure that a piece of code raises, checked in the test
// process itself.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "posterr.h"

// The failure that `body` raises; the test fails when it raises none (and
// the result then has the code ERR_NONE).
template <typename Body>
err_failure failure_of(Body&& body) {
    try {
        std::forward<Body>(body)();
    } catch (const err_failure& failure) {
        return failure;
    }
    ADD_FAILURE() << "no failure was raised";
    return err_failure{};
}

// The error line that the failure's report writes ("RUXPost error ...").
inline std::string message_of(const err_failure& failure) {
    err_set_args(failure.first_text.c_str(), failure.second_text.c_str());
    err_set_number(failure.number);
    return err_format_error(failure.code);
}

// Where an internal error was found, as its report names it.
inline std::string internal_place_of(const err_failure& failure) {
    if (failure.code != ERR_INTERNAL || !failure.internal_module) return "(not an internal error)";
    return "line " + std::to_string(failure.internal_line) + ", module " + failure.internal_module;
}
