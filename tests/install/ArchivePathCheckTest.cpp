/*
 * Tests two checks that keep unpacked archive entries inside a root folder: one on names and link
 * targets as plain text, one that also follows links already on disk. Tables of cases drive the
 * text checks and the disk cases. The disk tests share a fixture that builds a temporary root with
 * a neighbouring folder to escape into. Link paths pass through the name check first, since the
 * link checks take lists of parts. Later tests depend on call order, because the disk check
 * remembers what it has seen or been told.
 */
#include "run/install/ArchivePathCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace vz::test {
namespace {

// Both strings are compared in each case, so a refused name must also leave no parts. "./" has
// both empty: it is accepted but names nothing.
struct NameCase {
    const char* name;
    const char* parts; // joined with "|"; empty when refused
    const char* refusal;
};

TEST(CheckEntryNameTest, RefusesAbsoluteNamesAndClimbingAndDropsDots)
{
    // Backslashes separate parts just as slashes do, and a drive letter makes a name absolute even
    // without a slash after it. A ".." part is refused wherever it leads: "a\..\x" would end at x,
    // still inside. "..b" is an ordinary name.
    const NameCase cases[] = {
        {"a/b.txt", "a|b.txt", ""},
        {"./a/./b.txt", "a|b.txt", ""},
        {"a\\b\\c.txt", "a|b|c.txt", ""},
        {"a//b/", "a|b", ""},
        {"./", "", ""},
        {"/etc/passwd", "", "apsolutna putanja"},
        {"\\Windows\\x", "", "apsolutna putanja"},
        {"C:\\x.txt", "", "apsolutna putanja"},
        {"c:x.txt", "", "apsolutna putanja"},
        {"../x", "", "putanja sa '..'"},
        {"a/../../x", "", "putanja sa '..'"},
        {"a\\..\\x", "", "putanja sa '..'"},
        {"a/..b/x", "a|..b|x", ""},
    };
    for (const NameCase& c : cases) {
        const CheckedName checked = checkEntryName(QString::fromUtf8(c.name));
        // Joining with '|' instead of '/' exposes a part that still contains a separator.
        EXPECT_EQ(checked.parts.join(QLatin1Char('|')), QString::fromUtf8(c.parts)) << c.name;
        EXPECT_EQ(checked.refusal, QString::fromUtf8(c.refusal)) << c.name;
    }
}

struct TextCase {
    const char* link;
    const char* target;
    bool inside;
};

TEST(LinkTextStaysInsideTest, DotDotOnlyLeadingAndNoDeeperThanTheLink)
{
    // A link may climb as many levels as it has folders above it: "d/l" has one, so ".." reaches
    // the root and passes, while "../.." leaves it. "x/../y" is refused although it reads as y,
    // because x could itself be a link and ".." would then start from wherever it leads.
    const TextCase cases[] = {
        {"l", "f.txt", true},
        {"l", ".", true},
        {"l", "..", false},
        {"d/l", "..", true},
        {"d/l", "../f.txt", true},
        {"d/l", "../..", false},
        {"d/e/l", "../../x/y", true},
        {"d/l", "x/../y", false},
        {"d/l", "./../y", true},
        {"d/l", "..\\..\\y", false},
        {"l", "/etc", false},
        {"l", "C:\\x", false},
        {"l", "", false},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(
            linkTextStaysInside(checkEntryName(QString::fromUtf8(c.link)).parts, QString::fromUtf8(c.target)), c.inside)
            << c.link << " -> " << c.target;
    }
}

class ArchivePathCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The temporary folder may itself be reached through a link, so its path is resolved
        // before root is built from it.
        base = QFileInfo(folder.path()).canonicalFilePath();
        root = base + QStringLiteral("/docs");
        ASSERT_TRUE(QDir().mkpath(root));
        // A real folder beside root, so that "../secret" from root leads to something that exists.
        ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/secret")));
    }
    // The target is written exactly as given and need not exist. A failed ASSERT here leaves only
    // this helper, and the calling test goes on.
    void link(const char* name, const char* target) const
    {
        const QString path = root + QLatin1Char('/') + QString::fromUtf8(name);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        ASSERT_EQ(::symlink(target, QFile::encodeName(path).constData()), 0) << name;
    }
    static QStringList parts(const char* name) { return checkEntryName(QString::fromUtf8(name)).parts; }

    QTemporaryDir folder;
    QString base;
    QString root;
};

// The link under test is never created; only those in onDisk are, in the order listed.
struct DiskCase {
    const char* what;
    std::vector<std::pair<const char*, const char*>> onDisk; // links: name, target
    const char* link;
    const char* target;
    bool inside;
};

// Against what is on disk: each case in a fresh folder and a fresh check.
TEST_F(ArchivePathCheckTest, FollowsTheLinksOnDiskAsTheSystemDoes)
{
    // "Above the root and back in" relies on root being named docs: from root/d, "../../docs/x"
    // climbs to base and comes down to root/x.
    const DiskCase cases[] = {
        {"a missing target is taken as written", {}, "l", "later/x", true},
        {"through a link leading out", {{"out", "../secret"}}, "l", "out/x", false},
        {"through a link leading in", {{"in", "sub"}}, "l", "in/x", true},
        {"a chain of links that ends outside", {{"a", "b"}, {"b", "c"}, {"c", "../secret"}}, "l", "a", false},
        {"a chain of links that stays inside", {{"a", "b"}, {"b", "c"}, {"c", "."}}, "l", "a/a/a", true},
        {"a loop", {{"a", "b"}, {"b", "a"}}, "l", "a", false},
        {"'..' after a link to a folder", {{"d/up", ".."}}, "d/l", "../d/up/x", true},
        {"a link inside a link's target", {{"s", "d/e"}, {"d/e/x", "."}}, "l", "s/x", true},
        {"an absolute link back inside", {{"abs", "@root/sub"}}, "l", "abs/x", true},
        {"an absolute link outside", {{"abs", "/etc"}}, "l", "abs", false},
        {"above the root and back in", {{"d/up", "../../docs/x"}}, "d/l", "up", true},
        {"above the root and elsewhere", {{"d/up", "../../secret"}}, "d/l", "up", false},
        {"'..' after a missing part", {}, "d/l", "../missing/x", true},
    };
    for (const DiskCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases reuse names such as "a" and "abs", and symlink fails when the name already exists.
        ASSERT_TRUE(QDir(root).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/sub")));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/d/e")));
        for (const auto& [name, target] : c.onDisk) {
            // The absolute path of root is known only at run time, so the table holds a marker for
            // it.
            const QByteArray written = QByteArray(target).replace("@root", QFile::encodeName(root));
            link(name, written.constData());
        }
        ArchivePathCheck check(root);
        EXPECT_EQ(check.linkStaysInside(parts(c.link), QString::fromUtf8(c.target)), c.inside);
    }
}

// What was looked at is kept until the owner says the name changed (a link
// to itself stands for anything refused: a path that climbs above the folder
// is always looked at again on the disk).
TEST_F(ArchivePathCheckTest, RemembersWhatItSawUntilTheNameIsForgotten)
{
    link("a", "a");
    ArchivePathCheck check(root);
    EXPECT_FALSE(check.linkStaysInside(parts("l"), QStringLiteral("a/x")));
    ASSERT_EQ(::unlink(QFile::encodeName(root + QStringLiteral("/a")).constData()), 0);
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/a")));
    // On disk "a" is now a real folder, yet the answer stays false because the self-link is still
    // remembered.
    EXPECT_FALSE(check.linkStaysInside(parts("l"), QStringLiteral("a/x")));
    check.forget(parts("a"));
    EXPECT_TRUE(check.linkStaysInside(parts("l"), QStringLiteral("a/x")));

    // A link it is told about counts as made, on disk or not.
    check.madeLink(parts("b"), QStringLiteral("b"));
    // No b exists on disk, so without being told of the link the check would take the target as
    // written and accept it.
    EXPECT_FALSE(check.linkStaysInside(parts("l"), QStringLiteral("b")));
    check.madeLink(parts("c"), QStringLiteral("a"));
    // c leads to a, by now a real folder, so c/x ends at a/x inside root.
    EXPECT_TRUE(check.linkStaysInside(parts("l"), QStringLiteral("c/x")));
}

// A chain of links, each through the one before, at the bottom of a deep
// folder: every link is resolved through the ones it was told about, the
// bound on links followed holds, and the answer does not depend on the depth.
TEST_F(ArchivePathCheckTest, DeepFoldersAndLongChainsKeepTheirAnswers)
{
    constexpr int Depth = 1000;
    QStringList deep;
    for (int i = 0; i < Depth; ++i)
        deep << QStringLiteral("d");
    ArchivePathCheck check(root);
    // None of these folders or links is created on disk; the check knows them only from what it is
    // told here.
    check.madeFolders(deep, Depth);
    QStringList previous = deep;
    previous << QStringLiteral("l0");
    EXPECT_TRUE(check.linkStaysInside(previous, QStringLiteral(".")));
    check.madeLink(previous, QStringLiteral("."));
    for (int i = 1; i <= 45; ++i) {
        QStringList link = deep;
        link << QStringLiteral("l%1").arg(i);
        // The i-th reaches "." through i links: past the bound at 41.
        const bool inside = check.linkStaysInside(link, QStringLiteral("l%1").arg(i - 1));
        EXPECT_EQ(inside, i <= 40) << i;
        // Recorded even when refused, so the chain keeps growing. Otherwise l41 would count as
        // missing, and l42 pointing to it would be accepted.
        check.madeLink(link, QStringLiteral("l%1").arg(i - 1));
    }
    QStringList top = deep;
    top << QStringLiteral("top");
    QString up;
    for (int i = 0; i < Depth; ++i)
        up += QStringLiteral("../");
    // top has 1000 folders above it, so 1000 climbs land exactly on root and x is inside; the next
    // line climbs once more and leaves it.
    EXPECT_TRUE(check.linkStaysInside(top, up + QStringLiteral("x")));
    EXPECT_FALSE(check.linkStaysInside(top, up + QStringLiteral("../x")));
}

} // namespace
} // namespace vz::test
