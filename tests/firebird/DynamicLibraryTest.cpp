#include "platform/DynamicLibrary.h"
#include "firebird/DatabaseFixture.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace vz;

namespace {

// The client library is not among the program's start-up libraries; this
// process loads it, as the program does, on the first database use.
TEST(DynamicLibrary, LoadsTheFirstNameThatLoadsAndFindsItsSymbols)
{
    const DynamicLibrary library({"libvz-no-such-library.so.1", "libfbclient.so.2"});
    ASSERT_TRUE(library.isLoaded()) << library.errorText().toStdString();
    EXPECT_TRUE(library.errorText().isEmpty());
    EXPECT_NE(library.symbol("fb_get_master_interface"), nullptr);
    EXPECT_EQ(library.symbol("vz_no_such_symbol"), nullptr);
}

TEST(DynamicLibrary, NameThatDoesNotLoadSaysWhyAndGivesNoSymbols)
{
    struct Case {
        const char* name;
        std::initializer_list<const char*> names;
    };
    const Case cases[] = {
        {"missing file", {"libvz-no-such-library.so.1"}},
        {"not a library", {"/etc/hostname"}},
        {"no name", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DynamicLibrary library(c.names);
        EXPECT_FALSE(library.isLoaded());
        EXPECT_FALSE(library.errorText().isEmpty());
        EXPECT_EQ(library.symbol("fb_get_master_interface"), nullptr);
    }
}

bool loadedNow(const char* name)
{
    void* handle = ::dlopen(name, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        ::dlclose(handle);
    }
    return handle != nullptr;
}

TEST(DynamicLibrary, UnloadsWhenItGoes)
{
    // A small system library nothing else in this process holds.
    const char* name = nullptr;
    for (const char* candidate : {"libanl.so.1", "libutil.so.1", "libnss_dns.so.2"}) {
        if (!loadedNow(candidate)) {
            name = candidate;
            break;
        }
    }
    if (name == nullptr) {
        GTEST_SKIP() << "every candidate library is already loaded";
    }
    {
        const DynamicLibrary library({name});
        ASSERT_TRUE(library.isLoaded()) << library.errorText().toStdString();
        EXPECT_TRUE(loadedNow(name));
    }
    EXPECT_FALSE(loadedNow(name));
}

#if defined(__SANITIZE_ADDRESS__)
// The client loaded at first use keeps threads of its own until exit; the
// leak check there walks them and must neither crash nor find anything.
using LeakCheckWithTheClientLoaded = vz::test::DatabaseFixture;

TEST_F(LeakCheckWithTheClientLoaded, WalksTheClientThreadsAndFindsNothing)
{
    ASSERT_EQ(countRows(QStringLiteral("RDB$DATABASE")), 1);
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
}
#endif

} // namespace
