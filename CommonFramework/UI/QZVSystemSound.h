#pragma once
// Short sounds played the way the phone plays system sounds: a sound is made
// once from a WAV file (16-bit PCM, mono or stereo) and gets an identifier,
// then plays without blocking the caller. Sound goes to the first ALSA
// playback device when the machine has one (libasound is loaded when first
// needed); without a device, or when output is switched off, a play is only
// logged. Every play is counted, also a logged one.

#include <cstdint>
#include <string>
#include <vector>

class QZVSystemSound {
public:
    /// Decoded samples of a WAV file.
    struct Pcm {
        unsigned channels = 0;
        unsigned sampleRate = 0;
        std::vector<int16_t> samples;  ///< interleaved
    };

    /// Reads a RIFF WAV file of 16-bit PCM; false (and the reason in
    /// `error`) for anything else, a truncated file or chunk sizes that
    /// reach past its end.
    static bool decodeWav(const std::vector<uint8_t>& bytes, Pcm& out, std::string* error = nullptr);

    /// A new sound from the file at `path`; 0 when it cannot be read or decoded (logged).
    static uint32_t createSystemSound(const std::string& path);
    /// Plays the sound in the background; an unknown identifier is logged and not counted.
    static void playSystemSound(uint32_t soundId);
    static void disposeSystemSound(uint32_t soundId);

    /// Plays counted since the start of the process (or the last reset).
    static uint64_t playCount();
    static void resetPlayCount();
    /// Whether plays may reach an audio device (on by default; tests switch it off).
    static void setOutputEnabled(bool enabled);
};
