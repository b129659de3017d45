/*
 * Inflates a raw deflate stream on demand, pulling compressed bytes from a source callback and
 * checking the result against the declared size and, if asked, the CRC. Read drives it: it refills
 * the input when ISA-L has used it up, and runs the final checks once the last block ends. A
 * caller must therefore read until 0 comes back to have the whole entry checked.
 */
#include "workbook/RawInflate.h"

#include <algorithm>
#include <limits>

#include <isa-l/igzip_lib.h>

namespace quillmere {

namespace {
constexpr std::size_t kInputChunk = std::size_t { 256 } << 10;
} // namespace

RawInflate::RawInflate(Source source, DeclaredEntry declared)
    : m_source(std::move(source))
    , m_declared(declared)
    , m_state(std::make_unique<inflate_state>())
    , m_input(kInputChunk, '\0')
{
    isal_inflate_init(m_state.get());
    // Raw deflate whose CRC-32 (the one gzip and zip share) ISA-L keeps as it goes, if asked.
    m_state->crc_flag = declared.checkCrc ? ISAL_GZIP_NO_HDR : ISAL_DEFLATE;
    m_state->avail_in = 0;
}

RawInflate::~RawInflate() = default;

bool RawInflate::Refill()
{
    // Once the source has returned 0 it is not called again.
    if (m_inputEnded)
        return false;
    const std::size_t got = m_source(m_input.data(), m_input.size());
    if (got == 0) {
        m_inputEnded = true;
        return false;
    }
    // ISA-L reads straight from m_input, so a refill may happen only when avail_in is 0; earlier
    // it would overwrite bytes not yet used.
    m_state->next_in = reinterpret_cast<std::uint8_t*>(m_input.data());
    m_state->avail_in = static_cast<std::uint32_t>(got);
    return true;
}

std::size_t RawInflate::Read(char* buffer, std::size_t capacity)
{
    if (m_finished || capacity == 0)
        return 0;
    // ISA-L counts output in 32 bits, so a larger buffer is filled only in part.
    const auto room = static_cast<std::uint32_t>(
        std::min<std::size_t>(capacity, std::numeric_limits<std::uint32_t>::max()));
    m_state->next_out = reinterpret_cast<std::uint8_t*>(buffer);
    m_state->avail_out = room;
    // A call may consume input without giving output, so the loop goes on until there is a byte or
    // the stream ends. Returning 0 early would look like the end.
    while (m_state->avail_out == room) {
        if (m_state->avail_in == 0 && !Refill()) {
            // ISA-L may still hold buffered bits that finish the stream without more input.
            if (isal_inflate(m_state.get()) < 0)
                throw InflateError("данные сжатия испорчены");
            if (m_state->block_state != ISAL_BLOCK_FINISH && m_state->avail_out == room)
                throw InflateError("сжатые данные обрываются");
        } else if (isal_inflate(m_state.get()) < 0) {
            throw InflateError("данные сжатия испорчены");
        }
        if (m_state->block_state == ISAL_BLOCK_FINISH)
            break;
    }
    const std::size_t produced = room - m_state->avail_out;
    m_inflated += produced;
    // Checked on each call, so data that outgrows its declared size is stopped without inflating
    // the rest.
    if (m_inflated > m_declared.size)
        throw InflateError("данные длиннее заявленного размера");
    if (m_state->block_state == ISAL_BLOCK_FINISH) {
        m_finished = true;
        CheckEnd();
    }
    return produced;
}

void RawInflate::CheckEnd() const
{
    if (m_inflated != m_declared.size)
        throw InflateError("данные короче заявленного размера");
    if (m_declared.checkCrc && m_state->crc != m_declared.crc)
        throw InflateError("контрольная сумма не сходится");
}

} // namespace quillmere
