// Signals of the runtime thread: machine faults end the process with a
// numbered runtime error report; interrupts, termination requests, the other
// signals that end a process by default, and aborts end it with the terminal
// restored; a reader gone away (SIGPIPE) and a write past the file-size
// limit (SIGXFSZ) are failed writes, not signals.
#pragma once

#include <signal.h>

#include <cstdint>
#include <span>

namespace vek::platform {

// Maps a runtime error number to its message. It must be async-signal-safe
// (a plain table lookup): the fault handler calls it.
using RuntimeErrorMessages = const char* (*)(int number);

// The runtime registers its message table here; platform has no messages.
void set_runtime_error_messages(RuntimeErrorMessages lookup);

// Installs the alternate signal stack and every handler on the calling
// thread. Called by the runtime thread before it runs the runtime.
void install_signal_handlers();

// For a program that runs the runtime under a tool with fault handlers of its
// own (the fuzz drivers, under the sanitizers and libFuzzer): called before
// the runtime thread starts, it makes install_signal_handlers leave the
// machine faults to the handlers already in place, so that the tool reports
// a fault with its stack and keeps the input that caused it. vek itself
// never calls it.
void leave_faults_to_host();
// Likewise for the ending signals, for a tool that installs its own once
// the runtime is up (libFuzzer: SIGALRM for its time-outs, SIGINT and
// SIGTERM to stop with its statistics, SIGUSR1 and SIGUSR2): it takes a
// signal only while no handler is there. They are still held during a
// write, and those ignored at the start still stay ignored.
void leave_endings_to_host();
// Gives the calling thread back the alternate stack it had before.
void release_alternate_stack();

// Writes "\n*** Runtime Error N: message\n*** at: ADDRESSh\n" to standard
// output, the address in at least 8 upper-case hexadecimal digits.
// Async-signal-safe: no allocation, no stdio.
void write_runtime_error_report(int number, const char* message, uintptr_t address);

// For a write to standard output that failed because the reader went away:
// restores the terminal and ends the process quietly by SIGPIPE.
[[noreturn]] void die_by_sigpipe();

// Ends the process as an interrupt (SIGINT) does: the terminal restored,
// the process ended by the signal. For Ctrl+C read as a key while a script
// runs.
[[noreturn]] void end_by_interrupt();

// Sends a signal to the whole process, as another process would.
void send_signal_to_self(int signal_number);

// The signals that may be caught and whose default action ends the process:
// an interrupt (Ctrl+C), a termination request, a hang-up, a quit (Ctrl+\,
// with a core dump), the two user signals, the alarms of the real, virtual
// and profiling timers, the end of the processor time allowed (ulimit -t),
// a power failure, input or output possible on a descriptor, a coprocessor
// stack fault, a bad system call (another process may send it too), and
// every real-time signal the C library leaves to programs, SIGRTMIN to
// SIGRTMAX, which it tells only at run time. Each ends the process as its
// default action does, the terminal restored first, and waits while a file
// is written. A machine fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP) and
// an abort are none of them: they are reported at once, even when sent by
// another process. The list is made at the first call.
std::span<const int> ending_signal_numbers();

// The set of ending_signal_numbers.
sigset_t ending_signals();

// The ending signals that were ignored when the process started and stay
// so (a hang-up under nohup; an interrupt and a quit in a shell script's
// background job): install_signal_handlers leaves them ignored, and so do
// the programs the runtime starts.
sigset_t endings_ignored_at_start();

// Holds the ending signals back from the calling thread while it lives: one
// that comes meanwhile is delivered when the mask before comes back, and
// its handler ends the process then.
class EndingsHeld {
public:
    EndingsHeld() {
        sigset_t ending = ending_signals();
        pthread_sigmask(SIG_BLOCK, &ending, &previous_);
    }
    ~EndingsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    EndingsHeld(const EndingsHeld&) = delete;
    EndingsHeld& operator=(const EndingsHeld&) = delete;

private:
    sigset_t previous_;
};

}  // namespace vek::platform
