#include "core/text/source_highlighter.h"

#include "core/text/highlight_plugin_api.h"
#include "platform/libraries/side_library.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

// Names our own definitions answer to, and a few common spellings of Source-highlight's
// languages that its lang.map lacks. `own` files live in our folder, the others in its folder.
struct OwnName {
    const char16_t *name;
    const char16_t *file;
    bool own;
};
constexpr OwnName kOwnNames[] = {
    {u"typescript", u"typescript.lang", true}, {u"ts", u"typescript.lang", true},
    {u"dart", u"dart.lang", true},             {u"kotlin", u"kotlin.lang", true},
    {u"kt", u"kotlin.lang", true},             {u"kts", u"kotlin.lang", true},
    {u"swift", u"swift.lang", true},           {u"yaml", u"yaml.lang", true},
    {u"yml", u"yaml.lang", true},              {u"rust", u"rust.lang", false},
    {u"c++", u"cpp.lang", false},              {u"c#", u"csharp.lang", false},
    {u"golang", u"go.lang", false},
};

// The highlighting library's entry `name`; throws when the library cannot be opened.
template<typename Entry>
Entry libraryEntry(const char *name)
{
    QString error;
    QLibrary *library = openSideLibrary(kHighlightLibraryName, &error);
    auto resolved = library ? reinterpret_cast<Entry>(library->resolve(name)) : nullptr;
    if (!resolved) {
        throw std::runtime_error("the code highlighter could not be loaded: "
                                 + (library ? library->errorString() : error).toStdString());
    }
    return resolved;
}

} // namespace

UnknownLanguageException::UnknownLanguageException(const QString &language)
    : std::runtime_error("no syntax definition for the language \"" + language.toStdString() + "\"")
{
}

struct SourceHighlighter::Private {
    QString systemDir;
    QString ownDir;
    QHash<QString, QString> systemNames;
};

SourceHighlighter::SourceHighlighter(QString systemDir, QString ownDir)
    : d(std::make_unique<Private>())
{
    d->ownDir = ownDir.isEmpty() ? ownHighlightDefinitionsDir() : ownDir;
    d->systemDir = systemDir;
    try {
        if (d->systemDir.isEmpty())
            d->systemDir = libraryEntry<OrvaneHighlightDataDir>(kHighlightDataDirEntry)();
        d->systemNames = libraryEntry<OrvaneHighlightLanguages>(kHighlightLanguagesEntry)(d->systemDir);
    } catch (const std::exception &) {
        // Without the library the system's languages stay unknown, and each parse says why it fails.
    }
}

SourceHighlighter::~SourceHighlighter() = default;

SourceHighlighter::Definition SourceHighlighter::definitionOf(const QString &language) const
{
    for (const OwnName &entry : kOwnNames) {
        if (language == QStringView(entry.name))
            return {entry.own ? d->ownDir : d->systemDir, QString::fromUtf16(entry.file)};
    }
    const QString file = d->systemNames.value(language);
    return {file.isEmpty() ? QString() : d->systemDir, file};
}

HlResult SourceHighlighter::parse(const QString &code, const QString &language) const
{
    const Definition definition = definitionOf(language);
    if (definition.file.isEmpty() || definition.dir.isEmpty())
        throw UnknownLanguageException(language);

    HlResult result;
    QString error;
    const auto parseWith = libraryEntry<OrvaneHighlightParse>(kHighlightParseEntry);
    if (!parseWith(definition.dir, definition.file, code, &result, &error))
        throw std::runtime_error(error.toStdString());
    return result;
}

const SyntaxHighlighter &sourceHighlighter()
{
    static const SourceHighlighter instance;
    return instance;
}

QString ownHighlightDefinitionsDir()
{
    // Source-highlight reads definitions from files only, so the ones inside the library are
    // written out once per process to a folder only this user can read.
    static const QString dir = [] {
        static QTemporaryDir folder(QDir::tempPath() + u"/orvane-highlight-XXXXXX"_s);
        if (!folder.isValid())
            return QString();
        const QDir resources(u":/Orvane/highlight"_s);
        for (const QString &name : resources.entryList({u"*.lang"_s}, QDir::Files)) {
            QFile source(resources.filePath(name));
            QFile target(folder.filePath(name));
            if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly)
                || target.write(source.readAll()) < 0 || !target.flush())
                return QString();
        }
        return folder.path();
    }();
    return dir;
}

} // namespace orvane
