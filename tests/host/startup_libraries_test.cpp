// What the host and the app library ask the dynamic loader for at start-up: the app library
// exports its entry alone, and FFmpeg, the keyring, the sound server's client, the code
// highlighter, SQLCipher, Botan and the print window's browser engine are in libraries of their
// own that neither of them links.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <elf.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The dynamic symbols a 64-bit ELF file defines and exports, and the libraries it needs.
struct DynamicLinking {
    QStringList exported;
    // Direct dependencies only: what a needed library itself needs is not followed.
    QStringList needed;
};

template<typename T>
bool readAt(const QByteArray &file, quint64 offset, T *out)
{
    // The offset is checked first so that the subtraction cannot go below zero, and no sum is
    // formed that could wrap. In a file of 100 bytes a 64-byte structure may start at 36 but not
    // at 37.
    if (offset > quint64(file.size()) || quint64(file.size()) - offset < sizeof(T))
        return false;
    // Copied and not cast, because the offset need not be aligned for T.
    std::memcpy(out, file.constData() + offset, sizeof(T));
    return true;
}

QString stringAt(const QByteArray &file, const Elf64_Shdr &table, quint64 index)
{
    // An index outside the string table, or beyond the end of the file, gives an empty name.
    if (index >= table.sh_size || table.sh_offset + index >= quint64(file.size()))
        return {};
    return QString::fromLatin1(file.constData() + table.sh_offset + index);
}

// Finds symbols and dependencies through the section headers. They are all read first, because a
// section names its string table by index and that table may come later in the file.
DynamicLinking dynamicLinking(const QString &path)
{
    QFile in(path);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray file = in.readAll();
    Elf64_Ehdr header{};
    DynamicLinking result;
    // The read comes first in the condition, so a file too short for a header is reported before
    // the header's fields are used.
    if (!readAt(file, 0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0
        || header.e_ident[EI_CLASS] != ELFCLASS64) {
        ADD_FAILURE() << path.toStdString() << " is not a 64-bit ELF file";
        return result;
    }
    QList<Elf64_Shdr> sections;
    for (quint16 i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section{};
        // The step between headers is the size the file states, not the size of the structure
        // here.
        if (!readAt(file, header.e_shoff + quint64(i) * header.e_shentsize, &section))
            return result;
        sections.append(section);
    }
    for (const Elf64_Shdr &section : sections) {
        // sh_link is used as an index just below, so a value out of range skips the section.
        if (section.sh_link >= quint32(sections.size()))
            continue;
        const Elf64_Shdr &strings = sections.at(section.sh_link);
        if (section.sh_type == SHT_DYNSYM) {
            // Only whole entries are read: a section of 48 bytes holds two symbols of 24 bytes
            // each.
            for (quint64 at = section.sh_offset; at + sizeof(Elf64_Sym) <= section.sh_offset + section.sh_size;
                 at += sizeof(Elf64_Sym)) {
                Elf64_Sym symbol{};
                if (!readAt(file, at, &symbol))
                    break;
                const int binding = ELF64_ST_BIND(symbol.st_info);
                // Undefined symbols are the ones this file imports. Local and hidden ones cannot
                // be linked to from outside, so neither kind counts as exported.
                if (symbol.st_shndx != SHN_UNDEF && (binding == STB_GLOBAL || binding == STB_WEAK)
                    && ELF64_ST_VISIBILITY(symbol.st_other) == STV_DEFAULT)
                    result.exported.append(stringAt(file, strings, symbol.st_name));
            }
        } else if (section.sh_type == SHT_DYNAMIC) {
            for (quint64 at = section.sh_offset; at + sizeof(Elf64_Dyn) <= section.sh_offset + section.sh_size;
                 at += sizeof(Elf64_Dyn)) {
                Elf64_Dyn entry{};
                // A null tag ends the dynamic list, even when the section has room for more
                // entries.
                if (!readAt(file, at, &entry) || entry.d_tag == DT_NULL)
                    break;
                if (entry.d_tag == DT_NEEDED)
                    result.needed.append(stringAt(file, strings, entry.d_un.d_val));
            }
        }
    }
    return result;
}

bool needsFfmpeg(const DynamicLinking &linking)
{
    for (const QString &library : linking.needed) {
        // Compared by prefix, because the recorded names end in a version number.
        if (library.startsWith(QLatin1String("libavformat")) || library.startsWith(QLatin1String("libavcodec"))
            || library.startsWith(QLatin1String("libswresample")))
            return true;
    }
    return false;
}

QString dataFile(const QString &name)
{
    // The data folder is looked up beside the host executable, wherever the build has put it.
    return QFileInfo(QStringLiteral(ORVANE_HOST_EXE)).dir().filePath(QStringLiteral("data/") + name);
}

TEST(StoreSpeedStartup, TheAppLibraryExportsItsEntryAlone)
{
    const DynamicLinking app = dynamicLinking(dataFile(QStringLiteral("libapp.so")));
    // The whole list is compared, so one extra export fails, including a weak one such as an
    // inline function that was not hidden.
    EXPECT_EQ(app.exported, QStringList{QStringLiteral("orvane_app_main")});
}

TEST(StoreSpeedStartup, FfmpegIsInLibrariesOfItsOwnThatNeitherHostNorAppLinks)
{
    EXPECT_FALSE(needsFfmpeg(dynamicLinking(QStringLiteral(ORVANE_HOST_EXE))));
    EXPECT_FALSE(needsFfmpeg(dynamicLinking(dataFile(QStringLiteral("libapp.so")))));

    const DynamicLinking media = dynamicLinking(dataFile(QStringLiteral("liborvane_media.so")));
    // Also shows that the check can find FFmpeg at all; otherwise the two negative results above
    // would mean little.
    EXPECT_TRUE(needsFfmpeg(media));
    EXPECT_TRUE(media.exported.contains(QStringLiteral("orvane_media_probe")));
    EXPECT_TRUE(media.exported.contains(QStringLiteral("orvane_media_convert")));
    const DynamicLinking aac = dynamicLinking(dataFile(QStringLiteral("liborvane_aac.so")));
    EXPECT_TRUE(needsFfmpeg(aac));
    EXPECT_TRUE(aac.exported.contains(QStringLiteral("orvane_encode_pcm_to_aac")));
}

TEST(StoreSpeedStartup, HeavyLibrariesAreInSideLibrariesThatNeitherHostNorAppLinks)
{
    // `heavy` is the start of a library name, and `entries` are the functions that the side
    // library must export.
    struct Side {
        const char *file;
        const char *heavy;
        QStringList entries;
    };
    const Side sides[] = {
        {"liborvane_secret.so", "libsecret-1.so",
         {QStringLiteral("orvane_secret_lookup"), QStringLiteral("orvane_secret_store"),
          QStringLiteral("orvane_secret_clear")}},
        {"liborvane_audio.so", "libQt6Multimedia.so",
         {QStringLiteral("orvane_audio_inputs"), QStringLiteral("orvane_audio_open")}},
        {"liborvane_highlight.so", "libsource-highlight.so",
         {QStringLiteral("orvane_highlight_data_dir"), QStringLiteral("orvane_highlight_languages"),
          QStringLiteral("orvane_highlight_parse")}},
        {"liborvane_sqlite.so", "libsqlcipher.so", {QStringLiteral("orvane_sqlite_api")}},
        {"liborvane_player.so", "libmpv.so",
         {QStringLiteral("orvane_player_create"), QStringLiteral("orvane_player_destroy"),
          QStringLiteral("orvane_player_command"), QStringLiteral("orvane_player_set_flag"),
          QStringLiteral("orvane_player_set_number"), QStringLiteral("orvane_player_next_event")}},
        {"liborvane_print.so", "libQt6WebEngineCore.so", {QStringLiteral("orvane_print_api")}},
        {"liborvane_crypto.so", "libbotan-2.so",
         {QStringLiteral("orvane_crypto_random"), QStringLiteral("orvane_crypto_argon2id"),
          QStringLiteral("orvane_crypto_hkdf_sha256"), QStringLiteral("orvane_crypto_aes256_gcm"),
          QStringLiteral("orvane_crypto_ed25519_verify"), QStringLiteral("orvane_crypto_sha256_file")}},
    };
    const auto needs = [](const DynamicLinking &linking, const char *heavy) {
        for (const QString &library : linking.needed) {
            // The ".so" in each name ends the match: "libQt6Multimedia.so" fits any version of
            // that library but not "libQt6MultimediaWidgets.so".
            if (library.startsWith(QLatin1String(heavy)))
                return true;
        }
        return false;
    };
    // Both files are the same for each row, so they are read once, before the loop.
    const DynamicLinking host = dynamicLinking(QStringLiteral(ORVANE_HOST_EXE));
    const DynamicLinking app = dynamicLinking(dataFile(QStringLiteral("libapp.so")));
    for (const Side &side : sides) {
        SCOPED_TRACE(side.file);
        EXPECT_FALSE(needs(host, side.heavy));
        EXPECT_FALSE(needs(app, side.heavy));
        const DynamicLinking library = dynamicLinking(dataFile(QLatin1String(side.file)));
        // Guards the two checks above: a misspelt library name would never be found, and they
        // would pass for the wrong reason.
        EXPECT_TRUE(needs(library, side.heavy));
        // Further exports are allowed here, unlike in the app library, whose list must match
        // exactly.
        for (const QString &entry : side.entries)
            EXPECT_TRUE(library.exported.contains(entry)) << entry.toStdString();
    }
}

} // namespace
