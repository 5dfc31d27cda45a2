#include "driver/engine/pictureassembly.h"

#include <algorithm>
#include <cstring>

PictureAssembler::PictureAssembler() : m_picture(kPictureSize, 0) {}

bool PictureAssembler::feed(const std::uint8_t* data, std::size_t length) {
    takeCarry();
    if (m_fill < kPictureSize) {
        const std::size_t room = kPictureSize - m_fill;
        const std::size_t taken = std::min(length, room);
        if (taken > 0)
            std::memcpy(m_picture.data() + m_fill, data, taken);
        if (length > room) {
            m_carry = length - room;
            if (m_carryBuffer.size() < m_carry)
                m_carryBuffer.resize(m_carry);
            std::memcpy(m_carryBuffer.data(), data + room, m_carry);
        }
        m_fill += taken;
    }
    if (m_fill != kPictureSize)
        return false;

    // Complete: the fill count restarts whether or not the picture is used; the carry moves to the
    // front at the next call, once the caller is done with this picture.
    m_fill = 0;
    if (m_frameStart)
        return true;
    takeCarry();
    return false;
}

void PictureAssembler::restartAfterMarker() {
    m_fill = 0;
    m_carry = 0;
}

void PictureAssembler::reset() {
    m_fill = 0;
    m_carry = 0;
    m_frameStart = false;
}

void PictureAssembler::takeCarry() {
    if (m_carry == 0)
        return;
    // Only one feed longer than a whole picture can carry that much: the whole pictures in it
    // completed without an aligning marker and are dropped; the tail begins the next one.
    std::size_t keep = m_carry % kPictureSize;
    if (m_carry < kPictureSize)
        keep = m_carry;
    std::memmove(m_picture.data(), m_carryBuffer.data() + (m_carry - keep), keep);
    m_fill = keep;
    m_carry = 0;
}
