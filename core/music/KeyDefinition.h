#pragma once
// Scale, key signature, custom key signature and custom tonic of a key.

#include <cstdint>

constexpr uint8_t kCustomKeySignature = 32;
constexpr uint8_t kKeySignatureFlats = 8;

struct KeyDefinition {
    uint8_t scale = 1;                // scale code 1-15 (1 major)
    uint8_t keySignature = 0;         // low 3 bits the count, 8 for flats; 32 custom
    uint16_t customKeySignature = 0;  // custom key only: two bits per letter A..G (sharp, flat)
    uint16_t customKeyTonic = 0;      // custom key only: the tonic's pitch code

    bool IsCustom() const { return keySignature == kCustomKeySignature; }
    bool operator==(const KeyDefinition&) const = default;
};
static_assert(sizeof(KeyDefinition) == 6);
