#pragma once
// Quick looks into file images: the kind of an opened file from its first
// bytes, and the resynchronisation of the song reader on a known record.

#include <cstddef>
#include <cstdint>

// File kind codes.
inline constexpr uint32_t kFileKindMusicXML = 0x4D786D6C; // 'Mxml'
inline constexpr uint32_t kFileKindMidi = 0x4D696469;     // 'Midi'
inline constexpr uint32_t kFileKindSong = 0x4D563366;     // 'MV3f'
inline constexpr uint32_t kFileKindABC = 0x41424366;      // 'ABCf'
inline constexpr uint32_t kFileKindOldSong = 0x4D563266;  // 'MV2f'

// The kind of a file from its first `length` bytes; 0 when unknown. A file too
// short to hold the bytes a test looks at is simply not of that kind.
uint32_t DetectFileFormat(const uint8_t* data, size_t length);

// True when the `available` bytes at header start with a song record head:
// a known tag, a length with its top bit clear, a version above 255. Fewer
// than 10 bytes are no record.
bool IsKnownSongRecord(const uint8_t* header, size_t available);

// Moves data forward to the first place, from data itself on, that holds a
// known song record, testing at most end - position places and never reading
// past the end (the data holds end - position bytes). Returns the number of
// bytes skipped; when nothing is found, data moves by end - position. Returns 0
// and leaves data when end <= position.
uint32_t SkipToNextKnownRecord(const uint8_t*& data, uint32_t position, uint32_t end);
