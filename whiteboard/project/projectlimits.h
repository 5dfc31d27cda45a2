#pragma once

// How large a project may be, for the writer and the readers alike. The save refuses a document beyond
// any of these (with the reason), so every file Scrivan writes opens again whole; the open refuses, unread,
// anything beyond them, so a crafted file can take neither the disk nor the memory. The record counts sit
// well above a lesson of 50 notes of 200 strokes of 500 points (5 million free-hand samples), and each
// file's byte limit is its record limit times the longest record the writer can produce, so the two kinds
// of limit never contradict each other.

#include <QtGlobal>

namespace ProjectLimits {

// Positions must fit the 16-bit EventID.
inline constexpr int kMaxObjectsPerPointer = 65536;
// 65535 is the StrData of "no image".
inline constexpr int kMaxImages = 65535;
// Every note keeps a window-sized page picture in memory: a few thousand are more than any machine holds.
inline constexpr int kMaxNotes = 4096;
inline constexpr int kMaxFreePenSamples = 10'000'000;

// Longest text the writer stores in one attribute or image-list line (a path, a name), in characters.
// Paths longer than this cannot name a file here. Stamps (a note's Create, an object's NoteName) and
// object keys are much shorter in every file Scrivan writes.
inline constexpr int kMaxTextLength = 4096;
inline constexpr int kMaxStampLength = 64;
inline constexpr int kMaxKeyLength = 16;

// Longest record of each file as the writer formats it, texts escaped at most six characters per
// character (&quot;; an unescaped character takes at most three bytes), with the indentation and the
// line end.
inline constexpr qint64 kMaxSampleBytes = 224;  // nine numbers and a key
inline constexpr qint64 kMaxDetailBytes = 600;  // 24 numbers and a colour
inline constexpr qint64 kMaxMasterBytes = 300 + qint64(kMaxStampLength) * 6;
inline constexpr qint64 kMaxNoteBytes = 100 + (2 * qint64(kMaxTextLength) + kMaxStampLength) * 6;
inline constexpr qint64 kMaxImageLineBytes = qint64(kMaxTextLength) * 3 + 1;  // local 8-bit encoding
inline constexpr qint64 kXmlFrameBytes = 4096;                                // declaration and root element

inline constexpr qint64 kMaxFreePtsBytes = kXmlFrameBytes + qint64(kMaxFreePenSamples) * kMaxSampleBytes;
inline constexpr qint64 kMaxDetailFileBytes = kXmlFrameBytes + qint64(kMaxObjectsPerPointer) * kMaxDetailBytes;
inline constexpr qint64 kMaxMasterFileBytes = kXmlFrameBytes + qint64(kMaxObjectsPerPointer) * kMaxMasterBytes;
inline constexpr qint64 kMaxNotesFileBytes = kXmlFrameBytes + qint64(kMaxNotes) * kMaxNoteBytes;
inline constexpr qint64 kMaxImageListBytes = qint64(kMaxImages) * kMaxImageLineBytes;
// One picture copy: far above a screen-sized PNG.
inline constexpr qint64 kMaxPictureBytes = qint64(256) * 1024 * 1024;

// The whole unpacked project, and the number of archive entries (the format's files, one copy per
// picture and per image note, and the folder).
inline constexpr qint64 kMaxProjectBytes = qint64(4) * 1024 * 1024 * 1024;
inline constexpr int kMaxEntries = 16 + kMaxImages + kMaxNotes;

}  // namespace ProjectLimits
