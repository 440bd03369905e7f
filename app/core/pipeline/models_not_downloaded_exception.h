#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace orvane {

/// A model load found a model file missing or empty. The capture checks the files before it starts
/// a capture that needs them, so this reaches the user only when a file vanished meanwhile.
class ModelsNotDownloadedException : public std::exception
{
public:
    ModelsNotDownloadedException()
        : m_utf8(message().toUtf8())
    {
    }
    /// "On-device models are not downloaded."
    static QString message() { return QStringLiteral("On-device models are not downloaded."); }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QByteArray m_utf8;
};

} // namespace orvane
