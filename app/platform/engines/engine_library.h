#pragma once

// The shared libraries of the on-device engines (whisper.cpp and llama.cpp), opened at run time
// and only after the processor check: they are built for x86-64-v3 and would stop the process on
// an older processor. Each library is looked for beside the module that holds the app (libapp.so
// in the data folder), in the data folder beside a program that holds the app's code (the tests),
// and then where the dynamic loader looks. Once opened a library stays open
// for the process: the engines keep process-wide state (backend registries, thread pools).
//
//   const EngineLibrary &library = EngineLibrary::get(EngineKind::whisper);   // may throw
//   auto whisperFree = library.function<decltype(&whisper_free)>("whisper_free");

#include "platform/errors/message_exception.h"

#include <QString>

namespace orvane {

/// An engine cannot run here: the processor lacks what it needs, or its library or one of its
/// functions is missing. The message is fit to show.
class EngineUnavailableException : public MessageException
{
public:
    using MessageException::MessageException;
};

/// The two engines.
enum class EngineKind { whisper, llama };

class EngineLibrary
{
public:
    /// The opened library of `kind`, opened by the first call that passes the processor check.
    /// Throws EngineUnavailableException (the processor text of kCpuLacksAvx2Message when the
    /// processor cannot run the engines). Safe to call from any thread.
    static const EngineLibrary &get(EngineKind kind);

    /// The file name of the library of `kind`.
    static QString fileName(EngineKind kind);

    /// Whether the library of `kind` is loaded in this process, by us or anyone.
    static bool isLoaded(EngineKind kind);

    /// The address of the exported function `name`; throws EngineUnavailableException when the
    /// library has none.
    void *symbol(const char *name) const;

    /// symbol() as a function pointer of type F.
    template<typename F>
    F function(const char *name) const
    {
        return reinterpret_cast<F>(symbol(name));
    }

    EngineLibrary(const EngineLibrary &) = delete;
    EngineLibrary &operator=(const EngineLibrary &) = delete;

private:
    EngineLibrary(EngineKind kind, void *handle);

    EngineKind m_kind;
    void *m_handle;
};

} // namespace orvane
