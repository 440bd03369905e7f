/*
 * Keeps the preferences as one JSON object in memory and mirrors it to a file. Loading runs once,
 * from the constructor, and ends with the parsed object or an empty one, plus a flag that bars
 * later writes when the file could be neither read nor moved aside. Getters look a key up in
 * memory and check its JSON kind before converting. Changes go to the object first and then
 * rewrite the whole file, so after a failed write memory and disk differ until a later save
 * succeeds.
 */
#include "platform/prefs/json_file_preferences.h"

#include "platform/time/clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

namespace orvane {

namespace {

std::string utf8(const QString &text)
{
    return text.toStdString();
}

// QFile::rename refuses an existing target; the filesystem rename replaces it in one step, so a
// reader sees either the old file or the new one, never a half-written file.
bool replaceFile(const QString &from, const QString &to, QString *error)
{
    // The error_code overload reports a failure through the return value instead of throwing;
    // `error` is written only then.
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(from).toStdString()),
                            std::filesystem::path(QFile::encodeName(to).toStdString()), ec);
    if (ec) {
        *error = QString::fromStdString(ec.message());
        return false;
    }
    return true;
}

} // namespace

JsonFilePreferences::JsonFilePreferences(QString filePath)
    : m_filePath(std::move(filePath))
{
    load();
}

void JsonFilePreferences::load()
{
    QFile file(m_filePath);
    // Without this early return a missing file would fail to open below and block writes, so a
    // first run could never save.
    if (!QFileInfo::exists(m_filePath))
        return;
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // Covers both a failed open and a read that broke off midway. It has to come before close(),
    // after which isOpen() is false.
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        m_writesBlocked = true;
        m_loadProblem = QStringLiteral("Couldn’t read %1 (%2); it is left as it is and changes are not saved "
                                       "in this run.")
                            .arg(QDir::toNativeSeparators(m_filePath), file.errorString());
        return;
    }
    file.close();
    // With exceptions off, bad input yields a discarded value, which is not an object. An empty
    // file and valid JSON such as `[1]` therefore also count as damaged.
    Json parsed = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, /*allow_exceptions=*/false);
    if (parsed.is_object()) {
        m_values = std::move(parsed);
        return;
    }

    // A damaged file must not stop the app, and must not be lost either: the next write would
    // replace it, so it moves aside first and the store starts from the defaults.
    const QString aside = m_filePath + QStringLiteral(".damaged-") + QString::number(Clock::current().nowMillis());
    QString renameError;
    // replaceFile would overwrite an earlier damaged copy of the same name, so an existing target
    // counts as a failed move.
    if (QFileInfo::exists(aside)) {
        renameError = QStringLiteral("%1 exists").arg(QDir::toNativeSeparators(aside));
    } else if (replaceFile(m_filePath, aside, &renameError)) {
        m_damagedFileMovedTo = aside;
        m_loadProblem = QStringLiteral("%1 was damaged; it was moved to %2 and the preferences start from their "
                                       "defaults.")
                            .arg(QDir::toNativeSeparators(m_filePath), QDir::toNativeSeparators(aside));
        return;
    }
    m_writesBlocked = true;
    m_loadProblem = QStringLiteral("%1 is damaged and couldn’t be moved aside (%2); it is left as it is and "
                                   "changes are not saved in this run.")
                        .arg(QDir::toNativeSeparators(m_filePath), renameError);
}

const Json *JsonFilePreferences::find(const QString &key) const
{
    // The returned pointer refers into m_values, so it must not be kept across a put or remove.
    const auto it = m_values.find(utf8(key));
    return it == m_values.end() ? nullptr : &*it;
}

std::optional<bool> JsonFilePreferences::getBool(const QString &key) const
{
    const Json *v = find(key);
    if (!v || !v->is_boolean())
        return std::nullopt;
    return v->get<bool>();
}

std::optional<qint64> JsonFilePreferences::getInt(const QString &key) const
{
    const Json *v = find(key);
    if (!v || !v->is_number_integer())
        return std::nullopt;
    // The parser holds non-negative integers as unsigned, while setInt stores signed ones, so the
    // same value can arrive either way. 9223372036854775808 is one above the qint64 maximum and
    // reads as absent instead of wrapping to a negative number.
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(u);
    }
    return v->get<std::int64_t>();
}

std::optional<double> JsonFilePreferences::getDouble(const QString &key) const
{
    const Json *v = find(key);
    if (!v || !v->is_number())
        return std::nullopt;
    // Integers convert too: a stored 3 reads as 3.0 here, whereas getInt rejects a stored 3.0.
    return v->get<double>();
}

std::optional<QString> JsonFilePreferences::getString(const QString &key) const
{
    const Json *v = find(key);
    if (!v || !v->is_string())
        return std::nullopt;
    // get_ref throws on another kind, so the is_string check must come first.
    return QString::fromStdString(v->get_ref<const std::string &>());
}

std::optional<QStringList> JsonFilePreferences::getStringList(const QString &key) const
{
    const Json *v = find(key);
    if (!v || !v->is_array())
        return std::nullopt;
    QStringList list;
    list.reserve(static_cast<qsizetype>(v->size()));
    for (const Json &element : *v) {
        // One element of another kind rejects the whole list: `["a", 1]` reads as absent, while
        // `[]` gives an empty list.
        if (!element.is_string())
            return std::nullopt;
        list.append(QString::fromStdString(element.get_ref<const std::string &>()));
    }
    return list;
}

bool JsonFilePreferences::containsKey(const QString &key) const
{
    // True even for a stored null, for which every typed getter answers absent.
    return find(key) != nullptr;
}

QStringList JsonFilePreferences::keys() const
{
    QStringList result;
    result.reserve(static_cast<qsizetype>(m_values.size()));
    for (const auto &[key, value] : m_values.items())
        result.append(QString::fromStdString(key));
    return result;
}

void JsonFilePreferences::setBool(const QString &key, bool value)
{
    put(key, value);
}

void JsonFilePreferences::setInt(const QString &key, qint64 value)
{
    put(key, static_cast<std::int64_t>(value));
}

void JsonFilePreferences::setDouble(const QString &key, double value)
{
    put(key, std::isfinite(value) ? Json(value) : Json(nullptr));
}

void JsonFilePreferences::setString(const QString &key, const QString &value)
{
    put(key, utf8(value));
}

void JsonFilePreferences::setStringList(const QString &key, const QStringList &value)
{
    Json array = Json::array();
    for (const QString &item : value)
        array.push_back(utf8(item));
    put(key, std::move(array));
}

void JsonFilePreferences::remove(const QString &key)
{
    // Nothing was erased, so the file is not rewritten and m_lastWriteError keeps the result of
    // the previous save.
    if (m_values.erase(utf8(key)) == 0)
        return;
    save();
}

void JsonFilePreferences::put(const QString &key, Json value)
{
    // Adds the key or overwrites its value. A failed save does not roll this back, and setting an
    // equal value still rewrites the file.
    m_values[utf8(key)] = std::move(value);
    save();
}

void JsonFilePreferences::save()
{
    m_lastWriteError.clear();
    if (m_writesBlocked) {
        m_lastWriteError = QStringLiteral("Couldn’t save %1: the file could not be read at start, so it is left "
                                          "as it is")
                               .arg(QDir::toNativeSeparators(m_filePath));
        return;
    }
    // Strings read from the file were validated by the parser and ours come from QString, so the
    // replacement handler only guards against throwing here.
    const std::string text = m_values.dump(2, ' ', false, Json::error_handler_t::replace) + '\n';

    const QString folder = QFileInfo(m_filePath).absolutePath();
    if (!QDir().mkpath(folder)) {
        m_lastWriteError = QStringLiteral("Couldn’t create the folder %1").arg(folder);
        return;
    }

    // Being in the target's own folder keeps the final rename within one directory. Truncate
    // discards whatever an interrupted run left there.
    const QString partPath = m_filePath + QStringLiteral(".part");
    QFile part(partPath);
    if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_lastWriteError = QStringLiteral("Couldn’t write %1: %2").arg(partPath, part.errorString());
        return;
    }
    const auto size = static_cast<qint64>(text.size());
    // A short write, as on a full disk, counts as a failure. The flush brings out errors still
    // hidden in the buffer, and the error text is taken before close() can clear it.
    bool failed = part.write(text.data(), size) != size || !part.flush();
    QString error = failed ? part.errorString() : QString();
    // close() reports a failure of its own flush through error(), which it otherwise clears.
    part.close();
    if (!failed && part.error() != QFileDevice::NoError) {
        failed = true;
        error = part.errorString();
    }
    if (failed) {
        m_lastWriteError = QStringLiteral("Couldn’t write %1: %2").arg(partPath, error);
        QFile::remove(partPath);
        return;
    }

    QString renameError;
    // Reached only once the new content is fully written and closed; if the rename fails, the old
    // preferences file stays in place.
    if (!replaceFile(partPath, m_filePath, &renameError)) {
        m_lastWriteError = QStringLiteral("Couldn’t replace %1: %2").arg(m_filePath, renameError);
        QFile::remove(partPath);
    }
}

} // namespace orvane
