/*
 * Checks how a path's ending is read and which endings are enough to call a file a video, using
 * text alone without opening anything.
 */
#include "core/media/video_formats.h"

#include <gtest/gtest.h>

using namespace orvane;

TEST(MediaVideoNames, ExtensionsAndUnambiguousVideo)
{
    struct Case {
        const char *path;
        const char *extension;
        bool video;
    };
    // Endings are lower-cased and may have at most five characters among these cases: "abcde"
    // counts, "longext" does not. A dot in a folder name is ignored, with either slash.
    const Case cases[] = {
        {"clip.WEBM", "webm", true},
        {"archive.tar.gz", "gz", false},
        {"movie.longext", "", false},
        {"movie.abcde", "abcde", false},
        {"my.folder/file", "", false},
        {"my.fold\\file", "", false},
        {"noextension", "", false},
        {"trailingdot.", "", false},
        {"a.MOV", "mov", true},
        {"a.mp4", "mp4", false},
        {"C:\\Users\\me\\talk.mkv", "mkv", true},
        {"/home/me/talk.m4v", "m4v", true},
        {"x.avi", "avi", true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(extensionOf(QString::fromUtf8(c.path)), QString::fromUtf8(c.extension)) << c.path;
        EXPECT_EQ(pathIsUnambiguouslyVideo(QString::fromUtf8(c.path)), c.video) << c.path;
    }
    // mp4 can be offered as video here and still be ambiguous above.
    EXPECT_EQ(videoExtensionsForPlatform(),
              (QStringList{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v"), QStringLiteral("avi"),
                           QStringLiteral("mkv"), QStringLiteral("webm")}));
}
