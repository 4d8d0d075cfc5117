/*
 * Decodes the bundled beep and damaged copies of it, then checks how plays are counted by sound
 * id. The damaged copies are made by cutting the file or patching bytes at fixed offsets, so they
 * rely on the beep's header layout. The play count and the output switch are static, so the
 * counting test sets both before it creates a sound.
 */
#include "CommonFramework/UI/QZVSystemSound.h"

#include <fstream>
#include <iterator>

#include "UITestSupport.h"

namespace {

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty vector, not
// an exception.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string kBeep = KELVATRI_SOURCE_DIR "/resources/JQVbeep.wav";

TEST(SystemSoundTest, DecodesTheBundledBeep) {
    QZVSystemSound::Pcm pcm;
    std::string error;
    ASSERT_TRUE(QZVSystemSound::decodeWav(readFile(kBeep), pcm, &error)) << error;
    EXPECT_EQ(pcm.channels, 1u);
    EXPECT_EQ(pcm.sampleRate, 44100u);
    // 3087 samples for the first part and 4851 for the second make 7938.
    EXPECT_EQ(pcm.samples.size(), 7938u);  // 0.07 s + 0.11 s at 44.1 kHz
    int16_t peak = 0;
    for (int16_t s : pcm.samples) peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(s)));
    EXPECT_GT(peak, 8000);
}

TEST(SystemSoundTest, RefusesDamagedFiles) {
    const std::vector<uint8_t> beep = readFile(kBeep);
    QZVSystemSound::Pcm pcm;
    std::string error;
    // Cut inside the sample data: the data chunk's size reaches past the end.
    std::vector<uint8_t> cut(beep.begin(), beep.begin() + static_cast<long>(beep.size() / 2));
    EXPECT_FALSE(QZVSystemSound::decodeWav(cut, pcm, &error));
    EXPECT_EQ(error, "a chunk reaches past the end of the file");
    // A chunk size near 4 GiB must not wrap the bounds check.
    std::vector<uint8_t> huge = beep;
    // The 12-byte RIFF header and the 4-byte chunk name come first, so the size is at bytes 16 to
    // 19.
    huge[16] = huge[17] = huge[18] = huge[19] = 0xFF;  // the format chunk's size
    EXPECT_FALSE(QZVSystemSound::decodeWav(huge, pcm, &error));
    std::vector<uint8_t> eightBit = beep;
    // The format data starts at byte 20 and this field lies 14 bytes into it. Its low byte comes
    // first, so one write turns 16 into 8.
    eightBit[34] = 8;  // bits per sample
    EXPECT_FALSE(QZVSystemSound::decodeWav(eightBit, pcm, &error));
    EXPECT_EQ(error, "not 16-bit samples");
    EXPECT_FALSE(QZVSystemSound::decodeWav({'R', 'I', 'F', 'F'}, pcm, &error));
}

TEST(SystemSoundTest, PlaysAreCounted) {
    QZVSystemSound::setOutputEnabled(false);
    QZVSystemSound::resetPlayCount();
    // An id of 0 means that no sound was made.
    EXPECT_EQ(QZVSystemSound::createSystemSound("/no/such/file.wav"), 0u);
    const uint32_t id = QZVSystemSound::createSystemSound(kBeep);
    ASSERT_NE(id, 0u);
    QZVSystemSound::playSystemSound(id);
    QZVSystemSound::playSystemSound(id);
    QZVSystemSound::playSystemSound(id + 1000);  // unknown: not counted
    EXPECT_EQ(QZVSystemSound::playCount(), 2u);
    QZVSystemSound::disposeSystemSound(id);
    // A disposed id is treated like an unknown one, so the count stays at 2.
    QZVSystemSound::playSystemSound(id);
    EXPECT_EQ(QZVSystemSound::playCount(), 2u);
}

}  // namespace
