// Fixtures for tests that hear the evaluator's trace events, or that hold its
// traced path to the shorter ones it takes while no tracer listens.
#pragma once

#include <cstdint>

#include "runtime/eval/trace.h"

namespace vek::test {

// For the length of a scope a tracer counts as installed, asking for the
// events of the mask, and the listener (trace.h's test hook) hears them in
// place of a tracer function. Tracing stays off until the test switches it
// on (an eval::trace::Scope). However the scope ends, it leaves tracing off,
// no tracer installed and no listener.
class TraceListener {
public:
    explicit TraceListener(eval::trace::Listener listener, uint32_t mask = eval::trace::ALL_EVENTS) {
        eval::trace::listener = listener;
        eval::trace::mask = mask;
        eval::trace::installed = true;
    }
    ~TraceListener() {
        eval::trace::switch_tracing(false);
        eval::trace::installed = false;
        eval::trace::mask = 0;
        eval::trace::listener = nullptr;
    }
    TraceListener(const TraceListener&) = delete;
    TraceListener& operator=(const TraceListener&) = delete;
};

// A tracer that asks for no event, with tracing on, for the length of a
// scope: the evaluator takes its general path and nothing is heard.
class SilentTracer {
private:
    TraceListener listener_{nullptr, 0};
    eval::trace::Scope on_{true};
};

}  // namespace vek::test
