/*
 * Checks the encrypted audio file format by writing real files, taking them apart and reading them
 * back. A file is a 9-byte header followed by frames, and a frame is a flag, a big-endian length
 * and a sealed box; the flag is 1 on the last frame. The fixture encrypts and decrypts through
 * fixed paths with one key per test, while framesOf finds the frames so that tests can cut, swap
 * or alter them. Broken framing gives format errors with exact texts, whereas well-framed but
 * altered content gives authentication errors.
 */
#include "core/sync/crypto/audio_cipher.h"
#include "core/sync/crypto/crypto_exceptions.h"
#include "core/sync/crypto/sync_crypto.h"
#include "support/qt_printers.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

using namespace orvane;
using namespace Qt::Literals::StringLiterals;

namespace {

// The most clear audio that one frame holds; longer input is split at this size.
constexpr qsizetype kMiB4 = 4 * 1024 * 1024;
// Flag, length field and the 28 bytes a box adds to its content: 33 in all.
constexpr qsizetype kFrameOverhead = 1 + 4 + 28;

QByteArray audio(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // A fixed seed makes the bytes the same in each run, and taking the top byte of the state
    // keeps them varied, so misplaced blocks would show up.
    quint32 state = 12345;
    for (qsizetype i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

// Returns void because the ASSERT macros need it; a failure leaves this helper but not the test
// that called it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Frame {
    qsizetype offset;
    char flag;
    // Length of the sealed box, 28 more than the clear audio in it.
    qsizetype boxLength;
    qsizetype size() const { return 5 + boxLength; }
};

std::vector<Frame> framesOf(const QByteArray &file)
{
    std::vector<Frame> frames;
    // Skips the header: four bytes of magic, one of version and four of frame size.
    qsizetype at = 9;
    while (at < file.size()) {
        // Trusts the length it reads, so it is meant for files fresh from encrypt(), not for
        // damaged ones.
        const auto length = qsizetype(qFromBigEndian<quint32>(file.constData() + at + 1));
        frames.push_back({at, file.at(at), length});
        at += 5 + length;
    }
    return frames;
}

class AudioCipherTest : public test::TempDirTest
{
protected:
    void encrypt(const QByteArray &clear)
    {
        // Overwrites the previous clear file, so a test can encrypt several times in a row.
        writeFile(path(u"clear.pcm"_s), clear);
        test::syncWait(AudioCipher::encryptFile(encrypted(), m_key, path(u"clear.pcm"_s)));
    }
    void decrypt() { test::syncWait(AudioCipher::decryptFile(restored(), m_key, encrypted())); }
    QString encrypted() const { return path(u"audio.oab"_s); }
    QString restored() const { return path(u"restored.pcm"_s); }

    const QByteArray m_key = SyncCrypto::randomKey();
};

// Runs `decrypt` and returns the message of the AudioCipherFormatException it throws.
template<typename Exception = AudioCipherFormatException>
std::string failure(const std::function<void()> &decrypt)
{
    try {
        decrypt();
    } catch (const Exception &error) {
        return error.what();
    } catch (const std::exception &error) {
        // Another kind of exception comes back as a marked text, so the comparison fails and shows
        // what was thrown.
        return std::string("unexpected error: ") + error.what();
    }
    return "no error";
}

} // namespace

TEST_F(AudioCipherTest, SizesAndFramesRoundTrip)
{
    struct Case {
        qsizetype clear;
        std::vector<qsizetype> frameClears;
    };
    // Empty input still gives one final frame, and an exact multiple of 4 MiB gets no extra empty
    // one. For 4 MiB + 1 the file has 9 + 2 * 33 + 4194305 = 4194380 bytes.
    const Case cases[] = {
        {0, {0}}, {1, {1}}, {kMiB4, {kMiB4}}, {kMiB4 + 1, {kMiB4, 1}}, {2 * kMiB4, {kMiB4, kMiB4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.clear);
        const QByteArray clear = audio(c.clear);
        encrypt(clear);
        const QByteArray file = readFile(encrypted());

        qsizetype expectedSize = 9;
        for (const qsizetype frame : c.frameClears)
            expectedSize += kFrameOverhead + frame;
        EXPECT_EQ(file.size(), expectedSize);
        EXPECT_EQ(file.left(9),
                  QByteArray::fromHex("5152414201"
                                      "00400000"));

        const auto frames = framesOf(file);
        ASSERT_EQ(frames.size(), c.frameClears.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].flag, i + 1 == frames.size() ? 1 : 0);
            EXPECT_EQ(frames[i].boxLength, c.frameClears[i] + 28);
        }

        decrypt();
        EXPECT_EQ(readFile(restored()), clear);
    }
    // The size of an encrypted empty file, the smallest that encryption gives.
    EXPECT_EQ(9 + kFrameOverhead, 42);
}

TEST_F(AudioCipherTest, FramingErrorsCarryTheirTexts)
{
    encrypt(audio(kMiB4 + 100));
    const QByteArray good = readFile(encrypted());
    const auto frames = framesOf(good);
    ASSERT_EQ(frames.size(), 2u);

    QByteArray hugeLength = good;
    // 4194304 + 28 is the largest box, so 4194333 is one byte over. The length field starts one
    // byte after the frame's offset, behind the flag.
    qToBigEndian<quint32>(4194333, hugeLength.data() + frames[0].offset + 1);
    QByteArray longerThanFile = good;
    // Claims 129 bytes where the last box has 128, so reading runs past the end of the file.
    qToBigEndian<quint32>(quint32(frames[1].boxLength + 1),
                          longerThanFile.data() + frames[1].offset + 1);

    struct Case {
        const char *name;
        QByteArray file;
        std::string message;
    };
    // Where a cut falls decides the text: between frames the final frame is missing, inside a
    // header, length or box the file ends unexpectedly. A file with no bytes has a text of its
    // own.
    const Case cases[] = {
        {"empty", {}, "Empty encrypted audio file"},
        {"header cut", QByteArray("QRAB\x01", 5), "Unexpected end of encrypted audio file"},
        {"magic", QByteArray("QRAC").append(good.mid(4)), "Not an Orvane encrypted audio file"},
        {"version", good.left(4) + char(2) + good.mid(5), "Unsupported encrypted audio version 2"},
        {"header only", good.left(9), "Encrypted audio file is truncated (no final frame)"},
        {"last frame removed", good.left(frames[1].offset),
         "Encrypted audio file is truncated (no final frame)"},
        {"length cut", good.left(frames[1].offset + 3), "Unexpected end of encrypted audio file"},
        {"box cut", good.left(good.size() - 1), "Unexpected end of encrypted audio file"},
        {"box longer than file", longerThanFile, "Unexpected end of encrypted audio file"},
        {"trailing byte", good + char(0), "Encrypted audio file has trailing data"},
        {"length over the largest box", hugeLength,
         "Encrypted audio frame 0 is too long (4194333 bytes)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(encrypted(), c.file);
        EXPECT_EQ(failure([&] { decrypt(); }), c.message);
    }
}

TEST_F(AudioCipherTest, ReorderedOrRelabelledFramesFailAuthentication)
{
    // Two full frames and a short one. The full ones are equally long, so swapping them leaves the
    // framing valid and only authentication can notice.
    encrypt(audio(2 * kMiB4 + 10));
    const QByteArray good = readFile(encrypted());
    const auto frames = framesOf(good);
    ASSERT_EQ(frames.size(), 3u);
    const QByteArray first = good.mid(frames[0].offset, frames[0].size());
    const QByteArray second = good.mid(frames[1].offset, frames[1].size());
    const QByteArray last = good.mid(frames[2].offset);

    QByteArray finalFlagOnSecond = good.left(frames[2].offset);
    // The file is also cut after this frame, so by its framing it looks complete.
    finalFlagOnSecond[frames[1].offset] = 1;
    QByteArray notFinalFlagOnLast = good;
    notFinalFlagOnLast[frames[2].offset] = 0;
    QByteArray alteredBox = good;
    // 100 bytes into the frame is well past the 5 bytes of flag and length, so one bit of the box
    // itself changes.
    alteredBox[frames[1].offset + 100] = char(alteredBox[frames[1].offset + 100] ^ 0x40);

    // The cleared flag is followed by the original last frame, so that the file still ends in a
    // final one and doesn't fail as truncated.
    const std::pair<const char *, QByteArray> cases[] = {
        {"swapped full frames", good.left(9) + second + first + last},
        {"final flag set early", finalFlagOnSecond},
        {"final flag cleared", notFinalFlagOnLast + last},
        {"altered box", alteredBox},
    };
    for (const auto &[name, file] : cases) {
        SCOPED_TRACE(name);
        writeFile(encrypted(), file);
        EXPECT_THROW(decrypt(), CryptoAuthenticationException);
    }
}

TEST_F(AudioCipherTest, WrongKeyFailsAuthenticationAndShortBoxIsAnArgumentError)
{
    encrypt(audio(1000));
    EXPECT_THROW(
        test::syncWait(AudioCipher::decryptFile(restored(), SyncCrypto::randomKey(), encrypted())),
        CryptoAuthenticationException);

    QByteArray shortBox = readFile(encrypted()).left(9);
    shortBox += char(1);
    // 0x1b is 27, one byte less than the 28 that a box needs for empty content. The framing is
    // otherwise complete, so the length of the box is what gets refused.
    shortBox += QByteArray::fromHex("0000001b");
    shortBox += QByteArray(27, 'x');
    writeFile(encrypted(), shortBox);
    EXPECT_THROW(decrypt(), CryptoArgumentException);
}

TEST_F(AudioCipherTest, MissingSourceIsAFileError)
{
    EXPECT_THROW(
        test::syncWait(AudioCipher::encryptFile(encrypted(), m_key, path(u"absent.pcm"_s))),
        CryptoFileException);
    // Needs the failed encryption above to have left no audio.oab behind; an empty one would give
    // a format error instead.
    EXPECT_THROW(decrypt(), CryptoFileException);
}
