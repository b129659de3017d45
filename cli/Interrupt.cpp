#include "cli/Interrupt.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace quillmere {
namespace {

std::atomic<bool> g_requested = false;
int g_readEnd = -1;

} // namespace

void Interrupt::Start()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    if (const int error = ::pthread_sigmask(SIG_BLOCK, &signals, nullptr))
        throw std::system_error(error, std::generic_category(), "cannot block signals");
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot make a pipe");
    g_readEnd = ends[0];
    // Waits for the rest of the program's life; the process ends it. A second signal ends the
    // program at once, for a user who will not wait for the row to finish.
    std::thread([signals, writeEnd = ends[1]] {
        for (;;) {
            int signal = 0;
            if (::sigwait(&signals, &signal) != 0)
                continue;
            if (g_requested.exchange(true))
                std::_Exit(128 + signal);
            if (::write(writeEnd, "!", 1) < 0) { // the flag alone still stops the conversions
            }
        }
    }).detach();
}

bool Interrupt::Requested() { return g_requested.load(std::memory_order_relaxed); }

int Interrupt::Descriptor() { return g_readEnd; }

} // namespace quillmere
