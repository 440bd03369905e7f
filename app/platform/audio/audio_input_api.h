#pragma once

// The sound library: liborvane_audio.so, beside libapp.so in the data folder. It holds the app's
// Qt Multimedia code (the sound server's inputs and an open input stream), so that Qt Multimedia
// and the PulseAudio client libraries under it are mapped when the app first lists or opens an
// input instead of when it starts. AudioRecorder and listSystemInputDevices open it through
// openSideLibrary; nothing else calls these entries.
//
// Both sides are built together from this tree, so the entries take Qt types. No exception
// crosses between them: each entry hands back the reason of a failure, fit to show. The stream is
// an interface defined wholly in this header, so neither library needs symbols of the other.

#include <QIODevice>
#include <QList>
#include <QString>

#include <functional>

namespace orvane {

/// One input as the sound server lists it.
struct AudioInputInfo {
    /// The server's name of the input.
    QByteArray id;
    /// The name shown to the user.
    QString description;
};

/// What to open: 16-bit PCM at `sampleRate` with `channels` channels from the input `deviceId`,
/// or from the system's default input when `deviceId` is empty.
struct AudioInputRequest {
    QString deviceId;
    /// What a missing input is called in the error (its label, else its id).
    QString deviceName;
    int sampleRate = 0;
    int channels = 0;
};

/// An open input stream. Destroying it stops it without any further state change being reported.
class AudioInputStream
{
public:
    enum class State { active, idle, suspended, stopped };

    virtual ~AudioInputStream() = default;
    /// Where the samples arrive; owned by the stream.
    virtual QIODevice *buffer() = 0;
    virtual State state() const = 0;
    /// What went wrong, fit to show; empty while nothing has.
    virtual QString failure() const = 0;
    virtual void suspend() = 0;
    virtual void resume() = 0;
};

/// The sound library's file name and its entries.
inline constexpr char kAudioLibraryName[] = "liborvane_audio.so";
inline constexpr char kAudioInputsEntry[] = "orvane_audio_inputs";
inline constexpr char kAudioOpenEntry[] = "orvane_audio_open";

} // namespace orvane

extern "C" {
/// The system's audio inputs in the server's order. False on failure, with the reason in `error`.
typedef bool (*OrvaneAudioInputs)(QList<orvane::AudioInputInfo> *inputs, QString *error);
/// Opens and starts a stream; `onStateChanged` is called on the calling thread whenever its state
/// changes after the start. Null on failure, with the reason in `error`.
typedef orvane::AudioInputStream *(*OrvaneAudioOpen)(const orvane::AudioInputRequest &request,
                                                     std::function<void()> onStateChanged, QString *error);
}
