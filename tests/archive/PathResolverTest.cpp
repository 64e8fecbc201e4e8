#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "archive/Archive.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;
using archive::ConnectString;
using archive::PathResolver;

namespace {

void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
}

// A drive with C:\DIZUVEVAZ\DATI\ARCHIVIO.MDB and its system database, spelled in mixed case on disk.
struct Drive {
    fs::path root = testpaths::scratch("drive");
    fs::path archive = root / "Dizuvevaz" / "Dati" / "Archivio.mdb";
    fs::path system = root / "Dizuvevaz" / "SYS" / "vorlix_SYS.MDB";
    Drive() {
        touch(archive);
        touch(system);
        touch(root / "Dizuvevaz" / "CATALOGO.MDB");  // the fixed catalogue path is matched the same way
    }
};

}  // namespace

TEST(ConnectStringTest, SplitsDatabaseAndPassword) {
    struct Case {
        std::string text, database, password;
    };
    const Case cases[] = {
        {";DATABASE=C:\\DIZUVEVAZ\\DATI\\A.MDB;PWD=ZUPE", "C:\\DIZUVEVAZ\\DATI\\A.MDB", "ZUPE"},
        {";database=/tmp/x y.mdb;pwd=BRON.TELA", "/tmp/x y.mdb", "BRON.TELA"},
        {";PWD=ZAFE;DATABASE=D:\\S.mdb", "D:\\S.mdb", "ZAFE"},
        {";DATABASE=a.mdb;PWD=", "a.mdb", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ConnectString cs = ConnectString::parse(c.text);
        EXPECT_EQ(cs.database, c.database);
        EXPECT_EQ(cs.password, c.password);
    }
}

TEST(PathResolverTest, WindowsPathsResolveAgainstTheDriveRootWithoutRegardToCase) {
    Drive d;
    PathResolver r;
    r.setDriveRoot(d.root);
    EXPECT_TRUE(PathResolver::isWindowsPath("C:\\X"));
    EXPECT_TRUE(PathResolver::isWindowsPath("d:x.mdb"));
    EXPECT_TRUE(PathResolver::isWindowsPath("\\\\server\\x"));
    EXPECT_FALSE(PathResolver::isWindowsPath("/tmp/x.mdb"));

    EXPECT_EQ(r.resolve("C:\\DIZUVEVAZ\\DATI\\ARCHIVIO.MDB"), d.archive);
    EXPECT_EQ(r.resolve("D:\\dizuvevaz\\sys\\VORLIX_sys.mdb"), d.system);      // every drive maps to the root
    EXPECT_EQ(r.resolve("C:\\DIZUVEVAZ. \\DATI\\ARCHIVIO.MDB.."), d.archive);  // trailing dots and blanks drop
    EXPECT_EQ(r.resolve("C:/DIZUVEVAZ/Dati\\..\\Dati\\.\\archivio.mdb"), d.archive);
    EXPECT_EQ(r.resolve("C:\\DIZUVEVAZ\\catalogo.mdb"), d.root / "Dizuvevaz" / "CATALOGO.MDB");
    // A missing component keeps its spelling, so the error names what was asked for.
    EXPECT_EQ(r.resolve("C:\\DIZUVEVAZ\\NUOVA\\X.MDB"), d.root / "Dizuvevaz" / "NUOVA" / "X.MDB");
    EXPECT_EQ(r.resolve(d.archive.string()), d.archive);  // a local path stands as it is

    EXPECT_EQ(r.windowsPath(d.archive.string()), "C:\\Dizuvevaz\\Dati\\Archivio.mdb");
    EXPECT_EQ(r.windowsPath("/elsewhere/a.mdb"), "/elsewhere/a.mdb");
    EXPECT_EQ(r.windowsPath("C:\\A\\B.MDB"), "C:\\A\\B.MDB");
}

TEST(PathResolverTest, TheRootIsFoundFromTheInstallationAboveTheArchive) {
    Drive d;
    touch(d.root / "Dizuvevaz" / "Dati" / "2015" / "deep" / "ark.mdb");
    EXPECT_EQ(PathResolver::findInstallation(d.archive), d.root / "Dizuvevaz");
    EXPECT_EQ(PathResolver::findInstallation(d.root / "Dizuvevaz" / "Dati" / "2015" / "deep" / "ark.mdb"),
              d.root / "Dizuvevaz");

    // A system database beside the data does not move the root down: the installation is the outermost folder.
    touch(d.root / "Dizuvevaz" / "Dati" / "Sys" / "VORLIX_sys.mdb");
    EXPECT_EQ(PathResolver::findInstallation(d.archive), d.root / "Dizuvevaz");

    fs::path exp = d.root / "VORLIXEXPARC";
    touch(exp / "2015" / "ARK.MDB");
    EXPECT_TRUE(PathResolver::findInstallation(exp / "2015" / "ARK.MDB").empty());
    touch(exp / "sys" / "VORLIXEXP_SYS.mdb");
    EXPECT_EQ(PathResolver::findInstallation(exp / "2015" / "ARK.MDB"), exp);

    PathResolver r;
    EXPECT_FALSE(r.hasDriveRoot());
    EXPECT_TRUE(r.discoverFrom(d.archive));
    EXPECT_EQ(r.driveRoot(), d.root);
    EXPECT_EQ(r.resolve("C:\\DIZUVEVAZ\\SYS\\VORLIX_SYS.MDB"), d.system);

    // An explicit root wins over the one found, and the environment fills in only when none is given.
    fs::path other = testpaths::scratch("other");
    ::setenv("VORLIX_DRIVE_ROOT", other.c_str(), 1);
    EXPECT_TRUE(r.useEnvironment());
    EXPECT_EQ(r.driveRoot(), other);
    r.setDriveRoot(d.root);
    EXPECT_TRUE(r.useEnvironment());
    EXPECT_EQ(r.driveRoot(), d.root);
    ::unsetenv("VORLIX_DRIVE_ROOT");
}
