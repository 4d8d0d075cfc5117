/*
 * Turns WAV files into decoded sounds held in a process-wide table and plays them through ALSA on
 * a background queue. Creating a sound reads and decodes the file on the caller's thread and
 * stores the samples under a new number; playing looks the number up, counts the play and, with
 * output on, hands the samples to the queue, where the device is opened, fed and closed again. The
 * table is guarded by its mutex, while the play counter and the output switch are atomics used
 * without it. The ALSA functions are loaded when the first queued play needs them.
 */
#include "CommonFramework/UI/QZVSystemSound.h"

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>

#include "core/runtime/Log.h"
#include "platform/dispatch/Once.h"
#include "platform/dispatch/SerialQueue.h"

namespace {

struct Sounds {
    std::mutex mutex;
    std::map<uint32_t, std::shared_ptr<const QZVSystemSound::Pcm>> byId;
    uint32_t next = 1;
};

Sounds& sounds() {
    static Sounds* s = new Sounds();  // lives to process exit
    return *s;
}

std::atomic<uint64_t> gPlays{0};
std::atomic<bool> gOutput{true};

// The top byte is widened to unsigned first, since shifting a value of 128 or more by 24 would
// reach the sign bit of an int. Bytes 0x44 0xAC 0 0 give 44100.
uint32_t readLe32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t readLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The few ALSA entry points used, resolved from libasound at run time so that
// building needs no ALSA headers and machines without it still run.
struct Alsa {
    using Open = int (*)(void**, const char*, int, int);
    using SetParams = int (*)(void*, int, int, unsigned, unsigned, int, unsigned);
    using WriteI = long (*)(void*, const void*, unsigned long);
    using Simple = int (*)(void*);
    Open open = nullptr;
    SetParams setParams = nullptr;
    WriteI writei = nullptr;
    Simple drain = nullptr;
    Simple close = nullptr;
    bool ok = false;
};

// A playback device exists when the kernel offers an ALSA playback node.
bool hasPlaybackDevice() {
    std::error_code ec;
    // With the error code, a machine without /dev/snd gives an empty loop rather than an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", ec)) {
        const std::string name = entry.path().filename().string();
        // Playback nodes look like pcmC0D0p; the same name ending in c is a capture node.
        if (name.rfind("pcm", 0) == 0 && !name.empty() && name.back() == 'p') return true;
    }
    return false;
}

const Alsa& alsa() {
    static plat::Once once;
    static Alsa a;
    once([] {
        if (!hasPlaybackDevice()) return;
        void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return;
        a.open = reinterpret_cast<Alsa::Open>(dlsym(lib, "snd_pcm_open"));
        a.setParams = reinterpret_cast<Alsa::SetParams>(dlsym(lib, "snd_pcm_set_params"));
        a.writei = reinterpret_cast<Alsa::WriteI>(dlsym(lib, "snd_pcm_writei"));
        a.drain = reinterpret_cast<Alsa::Simple>(dlsym(lib, "snd_pcm_drain"));
        a.close = reinterpret_cast<Alsa::Simple>(dlsym(lib, "snd_pcm_close"));
        // One missing symbol turns sound output off for the whole process, as this block runs
        // once.
        a.ok = a.open && a.setParams && a.writei && a.drain && a.close;
    });
    return a;
}

plat::SerialQueue& soundQueue() {
    static plat::SerialQueue* q = new plat::SerialQueue("com.kelvatri.sound");  // lives to process exit
    return *q;
}

bool playThroughAlsa(const QZVSystemSound::Pcm& pcm) {
    const Alsa& a = alsa();
    if (!a.ok) return false;
    constexpr int kPlayback = 0, kFormatS16Le = 2, kAccessRwInterleaved = 3;
    void* handle = nullptr;
    if (a.open(&handle, "default", kPlayback, 0) < 0 || !handle) return false;
    // The last two arguments let ALSA resample in software and ask for a latency of 200000
    // microseconds, 0.2 s.
    bool played = a.setParams(handle, kFormatS16Le, kAccessRwInterleaved, pcm.channels, pcm.sampleRate, 1, 200000) >= 0;
    // A frame holds one sample per channel: 88200 stereo samples are 44100 frames. Dividing relies
    // on decodeWav having rejected zero channels.
    const unsigned long frames = pcm.samples.size() / pcm.channels;
    unsigned long done = 0;
    while (played && done < frames) {
        // A write may take fewer frames than offered, so the next call continues behind those
        // already written.
        const long n = a.writei(handle, pcm.samples.data() + done * pcm.channels, frames - done);
        if (n <= 0) played = false;
        else done += static_cast<unsigned long>(n);
    }
    // Waits for the buffered tail to be heard; closing straight away would cut it off.
    if (played) a.drain(handle);
    a.close(handle);
    return played;
}

}  // namespace

bool QZVSystemSound::decodeWav(const std::vector<uint8_t>& bytes, Pcm& out, std::string* error) {
    auto fail = [error](const char* why) {
        if (error) *error = why;
        return false;
    };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        return fail("not a RIFF WAVE file");
    }
    size_t pos = 12;
    bool haveFormat = false;
    unsigned bits = 0;
    Pcm pcm;
    while (pos + 8 <= bytes.size()) {
        const uint8_t* chunk = bytes.data() + pos;
        const uint64_t size = readLe32(chunk + 4);
        // The loop condition puts pos + 8 within the file, so the subtraction cannot wrap below
        // zero.
        if (size > bytes.size() - pos - 8) return fail("a chunk reaches past the end of the file");
        const uint8_t* body = chunk + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16) return fail("format chunk too short");
            if (readLe16(body) != 1) return fail("not PCM");
            pcm.channels = readLe16(body + 2);
            pcm.sampleRate = readLe32(body + 4);
            bits = readLe16(body + 14);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return fail("data before the format");
            if (bits != 16) return fail("not 16-bit samples");
            if (pcm.channels < 1 || pcm.channels > 2) return fail("not mono or stereo");
            if (pcm.sampleRate < 1000 || pcm.sampleRate > 192000) return fail("sample rate out of range");
            pcm.samples.resize(size / 2);
            for (size_t i = 0; i < pcm.samples.size(); ++i) {
                pcm.samples[i] = static_cast<int16_t>(readLe16(body + 2 * i));
            }
            // Drops an incomplete last frame: 5 stereo samples become 4.
            pcm.samples.resize(pcm.samples.size() - pcm.samples.size() % pcm.channels);
            // The result is handed over just here, so a failed decode leaves the caller's object
            // as it was.
            out = std::move(pcm);
            return true;
        }
        // RIFF pads odd-sized chunks to an even length: a size of 5 moves pos by 8 + 5 + 1 = 14.
        pos += 8 + size + (size & 1);
    }
    return fail("no sample data");
}

uint32_t QZVSystemSound::createSystemSound(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        QZX_LOG(qzx::kLogError, "Sound file %s cannot be read", path.c_str());
        return 0;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto pcm = std::make_shared<Pcm>();
    std::string why;
    if (!decodeWav(bytes, *pcm, &why)) {
        QZX_LOG(qzx::kLogError, "Sound file %s is unusable: %s", path.c_str(), why.c_str());
        return 0;
    }
    Sounds& s = sounds();
    std::lock_guard<std::mutex> lock(s.mutex);
    const uint32_t id = s.next++;
    s.byId[id] = std::move(pcm);
    return id;
}

void QZVSystemSound::playSystemSound(uint32_t soundId) {
    std::shared_ptr<const Pcm> pcm;
    {
        Sounds& s = sounds();
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.byId.find(soundId);
        // The copied pointer keeps the samples alive after the lock is released, even if the sound
        // is disposed of before the queue plays it.
        if (it != s.byId.end()) pcm = it->second;
    }
    if (!pcm) {
        QZX_LOG(qzx::kLogError, "No sound with identifier %u", soundId);
        return;
    }
    gPlays.fetch_add(1);
    if (!gOutput.load()) {
        QZX_LOG(qzx::kLogInfo, "Sound %u played (output off)", soundId);
        return;
    }
    // Sounds play one after another, because playThroughAlsa holds the serial queue until the
    // device has drained.
    soundQueue().async([pcm, soundId] {
        if (!playThroughAlsa(*pcm)) QZX_LOG(qzx::kLogInfo, "Sound %u played (no audio device)", soundId);
    });
}

void QZVSystemSound::disposeSystemSound(uint32_t soundId) {
    Sounds& s = sounds();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.byId.erase(soundId);
}

uint64_t QZVSystemSound::playCount() { return gPlays.load(); }
void QZVSystemSound::resetPlayCount() { gPlays.store(0); }
void QZVSystemSound::setOutputEnabled(bool enabled) { gOutput.store(enabled); }
