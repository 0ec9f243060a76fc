#include "platform/runtime_thread.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#ifdef VEK_SANITIZE
#include <sanitizer/common_interface_defs.h>
#endif

#include <algorithm>
#include <optional>

#include "platform/signals.h"

namespace vek::platform {

namespace detail {
uintptr_t runtime_stack_limit = 0;
}

namespace {

// Reserved without backing: only the pages the runtime touches cost memory.
constexpr size_t STACK_SIZES[] = {size_t(1) << 30, size_t(256) << 20, size_t(64) << 20,
                                  size_t(16) << 20};
constexpr size_t MIN_GUARD_SIZE = size_t(1) << 20;

uintptr_t guard_low = 0;
uintptr_t runtime_stack_base = 0;
thread_local bool is_runtime_thread = false;

struct StackReservation {
    std::byte* low;
    size_t size;
    size_t guard;
    std::byte* usable() const { return low + guard; }
    size_t usable_size() const { return size - guard; }
};

// A wide guard costs nothing and catches frames too big to land in a narrow one.
size_t guard_size_for(size_t stack_size) { return std::max(MIN_GUARD_SIZE, stack_size / 64); }

std::optional<StackReservation> try_reserve(size_t size) {
    void* low = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (low == MAP_FAILED) return std::nullopt;
    size_t guard = guard_size_for(size);
    if (mprotect(low, guard, PROT_NONE) != 0) {
        munmap(low, size);
        return std::nullopt;
    }
    return StackReservation{static_cast<std::byte*>(low), size, guard};
}

std::optional<StackReservation> reserve_stack() {
    for (size_t size : STACK_SIZES)
        if (auto reservation = try_reserve(size)) return reservation;
    return std::nullopt;
}

void record_bounds(const StackReservation& stack) {
    guard_low = reinterpret_cast<uintptr_t>(stack.low);
    detail::runtime_stack_limit = reinterpret_cast<uintptr_t>(stack.usable());
}

void forget_bounds() {
    guard_low = 0;
    detail::runtime_stack_limit = 0;
    runtime_stack_base = 0;
}


// Calls entry(arg) with the stack pointer at top, which is 16-byte aligned,
// and returns when it does. The frame pointer keeps the caller's frame, so
// that unwinding and debuggers walk from one stack into the other.
extern "C" void vek_call_on_stack(void (*entry)(void*), void* arg, void* top);
#if defined(__x86_64__)
asm(R"(
    .text
    .p2align 4
    .globl vek_call_on_stack
    .hidden vek_call_on_stack
    .type vek_call_on_stack, @function
vek_call_on_stack:
    .cfi_startproc
    pushq %rbp
    .cfi_def_cfa_offset 16
    .cfi_offset %rbp, -16
    movq %rsp, %rbp
    .cfi_def_cfa_register %rbp
    movq %rdx, %rsp
    movq %rdi, %rax
    movq %rsi, %rdi
    callq *%rax
    movq %rbp, %rsp
    popq %rbp
    .cfi_def_cfa %rsp, 8
    retq
    .cfi_endproc
    .size vek_call_on_stack, .-vek_call_on_stack
)");
#elif defined(__aarch64__)
asm(R"(
    .text
    .p2align 4
    .globl vek_call_on_stack
    .hidden vek_call_on_stack
    .type vek_call_on_stack, %function
vek_call_on_stack:
    .cfi_startproc
    stp x29, x30, [sp, #-16]!
    .cfi_def_cfa_offset 16
    .cfi_offset x29, -16
    .cfi_offset x30, -8
    mov x29, sp
    .cfi_def_cfa_register x29
    mov sp, x2
    mov x3, x0
    mov x0, x1
    blr x3
    mov sp, x29
    ldp x29, x30, [sp], #16
    .cfi_def_cfa sp, 0
    .cfi_restore x29
    .cfi_restore x30
    ret
    .cfi_endproc
    .size vek_call_on_stack, .-vek_call_on_stack
)");
#else
#error "the runtime's stack switch is written for x86-64 and AArch64"
#endif

// The address sanitizer, in the sanitizer build and the fuzz drivers, must
// be told when the stack changes under it.
struct StackSwitch {
    void* kept = nullptr;
    const void* caller_bottom = nullptr;
    size_t caller_size = 0;

#ifdef VEK_SANITIZE
    void leave_caller(const StackReservation& stack) {
        __sanitizer_start_switch_fiber(&kept, stack.usable(), stack.usable_size());
    }
    void arrive_on_runtime_stack() { __sanitizer_finish_switch_fiber(nullptr, &caller_bottom, &caller_size); }
    // The runtime's stack is done with: nothing of it is kept.
    void leave_runtime_stack() { __sanitizer_start_switch_fiber(nullptr, caller_bottom, caller_size); }
    void arrive_back() { __sanitizer_finish_switch_fiber(kept, nullptr, nullptr); }
#else
    void leave_caller(const StackReservation&) {}
    void arrive_on_runtime_stack() {}
    void leave_runtime_stack() {}
    void arrive_back() {}
#endif
};

struct Launch {
    int (*body)(void*);
    void* arg;
    int result;
    StackSwitch switched;
};

void run_launch(void* launch_address) {
    auto& launch = *static_cast<Launch*>(launch_address);
    launch.switched.arrive_on_runtime_stack();
    // Every runtime frame lies below this one.
    runtime_stack_base = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    is_runtime_thread = true;
    install_signal_handlers();
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
    launch.result = launch.body(launch.arg);
    release_alternate_stack();
    is_runtime_thread = false;
    launch.switched.leave_runtime_stack();
}

// The runtime runs on the calling thread, its stack switched to the
// reservation: a thread of its own would cost every start its creation and
// the wake-ups of two processors.
void switch_and_run(const StackReservation& stack, Launch& launch) {
    launch.switched.leave_caller(stack);
    vek_call_on_stack(run_launch, &launch, stack.usable() + stack.usable_size());
    launch.switched.arrive_back();
}

}  // namespace

int run_on_runtime_thread(int (*body)(void*), void* arg) {
    auto stack = reserve_stack();
    if (!stack) return no_runtime_thread;
    record_bounds(*stack);

    // Blocked until the handlers exist: the runtime unblocks them once they
    // are in place; the caller gets its own mask back afterwards.
    sigset_t blocked, previous;
    sigfillset(&blocked);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    Launch launch{body, arg, 0, {}};
    switch_and_run(*stack, launch);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);

    forget_bounds();
    munmap(stack->low, stack->size);
    return launch.result;
}

uintptr_t stack_base() { return runtime_stack_base; }

uintptr_t stack_limit() { return detail::runtime_stack_limit; }

bool in_stack_guard(uintptr_t address) {
    return address >= guard_low && address < detail::runtime_stack_limit;
}

bool on_runtime_thread() { return is_runtime_thread; }

}  // namespace vek::platform
