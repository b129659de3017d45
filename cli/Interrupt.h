#pragma once

namespace quillmere {

// Ctrl-C (SIGINT) and SIGTERM as a request to stop, not a sudden end: once Start has run, they
// set a flag that conversions ask once a row (so the page being written is dropped whole and
// the finished ones stay) and make Descriptor readable for a loop that waits.
class Interrupt final {
public:
    // Blocks the two signals in every thread started later and leaves them to a thread of its
    // own. Called once, before any other thread starts; throws std::system_error.
    static void Start();
    static bool Requested();
    // Readable once a stop has been requested; -1 before Start.
    static int Descriptor();
};

} // namespace quillmere
