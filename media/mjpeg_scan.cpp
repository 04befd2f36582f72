/*
 * Walks JPEG markers one byte at a time with a state machine whose state, offset and pending
 * segment length persist across feed() calls, so a marker or length split between two pieces is
 * still read. Header segments are skipped by their length, the data after SOS is scanned for FF
 * codes, and onMarker() classifies each code from either place. Each EOI records the end offset;
 * Broken ends all counting.
 */
#include "media/mjpeg_scan.h"

namespace pixmora {

void MjpegScanner::onMarker(uint8_t code) {
    if (code == 0xFF) {
        return; // fill byte: the code follows
    }
    if (code == 0xD9) { // EOI: one whole image
        ++m_images;
        // m_offset still points at the D9 byte, since feed() advances it after this step; for FF
        // D8 FF D9, D9 is at 3 and m_lastEnd becomes 4.
        m_lastEnd = m_offset + 1;
        m_state = State::Soi0;
    } else if (code == 0xD8 || code == 0x00) {
        m_state = State::Broken;
    } else if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
        m_state = State::Marker0; // stand-alone markers carry no length
    } else {
        m_segmentIsSos = code == 0xDA;
        m_state = State::Length0;
    }
}

void MjpegScanner::feed(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size && m_state != State::Broken; ++i, ++m_offset) {
        const uint8_t b = data[i];
        switch (m_state) {
        case State::Soi0:
            m_state = b == 0xFF ? State::Soi1 : State::Broken;
            break;
        case State::Soi1:
            m_state = b == 0xD8 ? State::Marker0 : State::Broken;
            break;
        case State::Marker0:
            m_state = b == 0xFF ? State::MarkerCode : State::Broken;
            break;
        case State::MarkerCode:
            onMarker(b);
            break;
        case State::Length0:
            m_lengthHigh = b;
            m_state = State::Length1;
            break;
        case State::Length1: {
            // The length counts its own two bytes: FF C4 00 05 is followed by 3 payload bytes; 0
            // or 1 cannot be valid.
            const uint32_t length = uint32_t(m_lengthHigh) << 8 | b;
            if (length < 2) {
                m_state = State::Broken;
            } else if (length == 2) {
                m_state = m_segmentIsSos ? State::Entropy : State::Marker0;
            } else {
                m_skip = length - 2;
                m_state = State::Skip;
            }
            break;
        }
        case State::Skip: {
            // Skip the rest of the segment in one step, as far as this piece reaches.
            const size_t avail = size - i;
            const size_t take = m_skip < avail ? m_skip : avail;
            m_skip -= static_cast<uint32_t>(take);
            // The loop's ++i and ++m_offset add the last byte, so exactly take bytes are consumed;
            // take is at least 1 because i < size.
            i += take - 1;
            m_offset += take - 1;
            if (m_skip == 0) {
                m_state = m_segmentIsSos ? State::Entropy : State::Marker0;
            }
            break;
        }
        case State::Entropy:
            if (b == 0xFF) {
                m_state = State::EntropyFF;
            }
            break;
        case State::EntropyFF:
            // FF 00 and FF D0..D7 stay inside the scan, a further FF is a fill byte, and any other
            // code ends it.
            if (b == 0x00 || (b >= 0xD0 && b <= 0xD7)) {
                m_state = State::Entropy; // stuffed byte or restart marker
            } else if (b != 0xFF) {
                onMarker(b); // EOI, or the tables and SOS of a further scan
            }
            break;
        case State::Broken:
            break;
        }
    }
}

} // namespace pixmora
