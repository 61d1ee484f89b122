// Choosing the folder: the drive box, the directory box, the desktop, opening the folder.
#include "shell/drive_box.h"
#include "shell/subfolders.h"
#include "support/window_fixture.h"

#include <QPushButton>
#include <QStandardItemModel>

namespace keldra::test {
namespace {

// One case for volume_for_path: a path, and the index into the mount list expected back. -1 means
// no mount point holds the path.
struct VolumeCase {
    const char* path;
    qsizetype expected;
};

TEST(VolumeForPath, PicksTheLongestMountPointOnAFolderBoundary) {
    // The list holds a nested mount, a non-ASCII name and an entry with a trailing slash.
    const QList<QByteArray> mounts{"/", "/mnt/a", "/mnt/a/b", "/media/盘", "/srv/"};
    // Worked cases: "/mnt/ab" starts with "/mnt/a" but not on a '/' boundary, so it falls back to
    // "/" at 0. "/mnt/a/b/c" lies under both "/mnt/a" and "/mnt/a/b", and the longer one wins with
    // 2. "/srv/x" matches "/srv/" despite that entry's trailing slash. Relative and empty paths
    // give -1.
    const VolumeCase cases[] = {
        {"/", 0},       {"/home/user", 0}, {"/mnt/a", 1},    {"/mnt/a/", 1},
        {"/mnt/ab", 0}, {"/mnt/a/b/c", 2}, {"/mnt/a/bc", 1}, {"/media/盘/地图", 3},
        {"/srv/x", 4},  {"relative", -1},  {"", -1},
    };
    for (const VolumeCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(volume_for_path(mounts, c.path), c.expected);
    }
    // When "/" is not in the list, a path under no listed mount point has no volume.
    EXPECT_EQ(volume_for_path({"/mnt"}, "/home"), -1);
}

TEST(MountedVolumePaths, AlwaysHoldTheRootOnce) {
    // This reads the mount points of the machine the test runs on, so only the presence of the
    // root is checked.
    const QList<QByteArray> paths = mounted_volume_paths();
    EXPECT_EQ(paths.count("/"), 1) << "without the root, folders outside every listed mount point "
                                      "have no volume (as inside a chroot)";
}

TEST(DriveBoxValue, WithoutSelectionItIsTheWorkingDirectorysVolume) {
    // "/nowhere-mounted" need not exist. The box matches the path against its own list only.
    DriveBox box({"/", "/nowhere-mounted"});
    box.set_value("/nowhere-mounted/x");
    EXPECT_EQ(box.currentIndex(), 1);
    EXPECT_EQ(box.value(), QByteArray("/nowhere-mounted"));
    // A path that is not absolute matches no entry, so nothing is selected. value() is then
    // expected to be the working directory's volume, which here is "/".
    box.set_value("not a path");
    EXPECT_EQ(box.currentIndex(), -1);
    EXPECT_EQ(box.value(), QByteArray("/"));
}

class FolderSelectionTest : public WindowTest {
protected:
    // The texts of the directory box's nodes from the top down along the current node's chain.
    QStringList chain_texts() const {
        QStringList texts;
        for (QModelIndex node = directory_box()->currentIndex(); node.isValid();
             node = node.parent()) {
            texts.prepend(node.data().toString());
        }
        return texts;
    }
    // Lists the current node's direct children in the model's row order.
    QStringList child_texts() const {
        QStringList texts;
        const QModelIndex current = directory_box()->currentIndex();
        for (int row = 0; row < directory_box()->model()->rowCount(current); ++row) {
            texts.append(directory_box()->model()->index(row, 0, current).data().toString());
        }
        return texts;
    }
};

TEST_F(FolderSelectionTest, DirectoryBoxShowsTheChainAndTheFoldersInside) {
    const QByteArray base = make_folder("base");
    make_folder("base/beta");
    make_folder("base/Alpha");
    // A hidden folder, a plain file and a symlink to a folder are added. The expected children
    // include the hidden folder and the link, but not the file.
    make_folder("base/.hidden");
    write_file(base + "/file.w3x", map_bytes("x"));
    QFile::link(QFile::decodeName(base + "/beta"), QFile::decodeName(base + "/link"));
    start_window();
    directory_box()->set_path(base);

    // The expected chain is "/" followed by each part of base. Splitting an absolute path on '/'
    // gives an empty first part, which is skipped.
    QStringList expected_chain{QStringLiteral("/")};
    for (const QByteArray& part : base.split('/')) {
        if (!part.isEmpty()) {
            expected_chain.append(QString::fromUtf8(part));
        }
    }
    EXPECT_EQ(chain_texts(), expected_chain);
    EXPECT_EQ(child_texts(), (QStringList{".hidden", "Alpha", "beta", "link"}));
    // Every node along the chain must be expanded, so the current folder is visible in the tree.
    for (QModelIndex node = directory_box()->currentIndex(); node.isValid(); node = node.parent()) {
        EXPECT_TRUE(directory_box()->isExpanded(node));
    }
    EXPECT_EQ(directory_box()->path(), base);
    // set_path only moves the box. The chosen folder stays the one opened at start, which is
    // stored with a trailing '/'.
    EXPECT_EQ(state_->current_folder, empty_folder_ + "/") << "setting the path chooses nothing";
}

TEST_F(FolderSelectionTest, AFolderNameThatIsNotUtf8StaysReachable) {
    const QByteArray base = make_folder("base");
    // The name starts with bytes that are not valid UTF-8, so its length is given explicitly.
    const QByteArray raw_name("\xff\xfe-maps", 7);
    const QByteArray raw_folder = base + '/' + raw_name;
    make_folder(QByteArray("base/") + raw_name);
    write_map(raw_folder, QByteArray("\xe9t\xe9.w3x"), "Raw");
    start_window();
    directory_box()->set_path(base);
    const QModelIndex child =
        directory_box()->model()->index(0, 0, directory_box()->currentIndex());
    ASSERT_TRUE(child.isValid());
    // The shown text has lost the raw bytes to a replacement character. Choosing the node must
    // still give the exact path.
    EXPECT_TRUE(child.data().toString().contains(QChar(QChar::ReplacementCharacter)));
    directory_box()->setCurrentIndex(child);
    // Return on a node chooses it. That sets the current folder and starts a scan of it.
    QTest::keyClick(directory_box(), Qt::Key_Return);

    EXPECT_EQ(directory_box()->path(), raw_folder);
    EXPECT_EQ(state_->current_folder, raw_folder + '/');
    wait_for_scan_end();
    ASSERT_EQ(window_->map_list_model().row_count(), 1);
    // The listed path keeps the raw bytes of both the folder and the file name.
    EXPECT_EQ(window_->map_list_model().file_path(0), raw_folder + "/\xe9t\xe9.w3x");
}

TEST_F(FolderSelectionTest, ChoosingTheRootNodeGivesTheRoot) {
    start_window();
    directory_box()->set_path(empty_folder_);
    QModelIndex root = directory_box()->currentIndex();
    // Climbs to the topmost node of the tree.
    while (root.parent().isValid()) {
        root = root.parent();
    }
    directory_box()->choose(root);
    EXPECT_EQ(directory_box()->path(), QByteArray("/"));
    // A '/' is appended to the chosen folder even when it is the root, giving "//".
    EXPECT_EQ(state_->current_folder, QByteArray("//"));
    // Choosing the root starts a refresh over it. Here it is stopped rather than waited for.
    window_->stop_refresh();
}

TEST_F(FolderSelectionTest, ADriveChangeSetsTheFolderButKeepsTheRows) {
    const QByteArray folder = make_folder("maps");
    write_map(folder, "a.w3x", "A");
    write_settings(folder);
    start_window();
    wait_for_scan_end();
    // The last drive entry is used so that it differs from the folder the window opened on.
    auto* drive = control<DriveBox>("驱动器框1");
    ASSERT_GT(drive->count(), 0);
    const int last = drive->count() - 1;
    drive->setCurrentIndex(last);
    // setCurrentIndex alone does not emit activated, so the signal that a user's choice would send
    // is emitted by hand.
    emit drive->activated(last);

    const QByteArray mount_point = drive->mount_points().at(last);
    EXPECT_EQ(directory_box()->path(), mount_point);
    EXPECT_EQ(state_->current_folder, mount_point + "/");
    EXPECT_EQ(label_text("标签1"), "当前选择目录为：" + QString::fromUtf8(mount_point) + "/");
    // A drive change starts no scan. The rows from the earlier scan stay, and each one still names
    // its own folder.
    EXPECT_FALSE(window_->folder_scan().is_running());
    ASSERT_EQ(window_->map_list_model().row_count(), 1);
    EXPECT_EQ(window_->map_list_model().file_path(0), folder + "/a.w3x")
        << "a row must keep addressing the folder it came from";
}

TEST_F(FolderSelectionTest, ShowDesktopChoosesTheDesktop) {
    const QByteArray desktop = make_folder("桌面");
    write_map(desktop, "desk.w3x", "Desk");
    const QByteArray config = make_folder("config");
    // The desktop folder is read from user-dirs.dirs in XDG_CONFIG_HOME, which is pointed at the
    // test's config folder.
    write_file(config + "/user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + desktop + "\"\n");
    const ScopedEnvironment config_home("XDG_CONFIG_HOME", config);
    start_window();
    wait_for_scan_end();
    action("打开桌面")->trigger();

    // The desktop path arrives with a trailing '/', and the current folder adds another one,
    // giving "//".
    EXPECT_EQ(directory_box()->path(), desktop + "/");
    EXPECT_EQ(state_->current_folder, desktop + "//");
    auto* drive = control<DriveBox>("驱动器框1");
    // The drive box moves to the volume that holds the desktop.
    EXPECT_EQ(drive->currentIndex(), volume_for_path(drive->mount_points(), desktop));
    wait_for_scan_end();
    EXPECT_EQ(listed_file_names(), QList<QByteArray>{"desk.w3x"});
}

TEST_F(FolderSelectionTest, ShowDesktopWithoutADesktopTakesTheWorkingDirectory) {
    const QByteArray config = make_folder("config");
    const QByteArray work = make_folder("work");
    write_map(work, "w.w3m", "W");
    // The desktop entry points at a folder that does not exist.
    write_file(config + "/user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + work + "/missing\"\n");
    const ScopedEnvironment config_home("XDG_CONFIG_HOME", config);
    const QString previous = QDir::currentPath();
    start_window();
    wait_for_scan_end();
    // The working directory is changed only after the window has started. It is restored right
    // after the trigger, which reads it at once.
    ASSERT_TRUE(QDir::setCurrent(QFile::decodeName(work)));
    action("打开桌面")->trigger();
    QDir::setCurrent(previous);
    EXPECT_EQ(directory_box()->path(), work);
    wait_for_scan_end();
    EXPECT_EQ(listed_file_names(), QList<QByteArray>{"w.w3m"});
}

TEST_F(FolderSelectionTest, OpenCurrentFolderHandsItsRawPathToTheDesktop) {
    // The five-byte folder name mixes bytes that are not UTF-8 with valid ones.
    const QByteArray folder = make_folder(QByteArray("\xff \xe5\x9c\xb0", 5));
    write_settings(folder);
    start_window();
    QTest::mouseClick(control<QPushButton>("按钮8"), Qt::LeftButton);
    ASSERT_EQ(opened_.size(), 1U);
    EXPECT_TRUE(opened_[0].isLocalFile());
    // The URL's path, percent-decoded as bytes, must equal the raw folder plus '/'. This shows no
    // byte was changed by a text conversion on the way to the desktop.
    EXPECT_EQ(QByteArray::fromPercentEncoding(opened_[0].path(QUrl::FullyEncoded).toLatin1()),
              folder + "/");
}

TEST(ListSubfolders, ListsFoldersOnly) {
    QTemporaryDir dir;
    const QByteArray base = QFile::encodeName(dir.path());
    // The expected order "A", "a", "b", "C" sorts letters without regard to case, with "A" before
    // "a".
    for (const char* name : {"b", "A", "a", "C"}) {
        QDir().mkpath(dir.filePath(QString::fromUtf8(name)));
    }
    write_file(base + "/file", "x");
    // A dangling symlink leads to no folder and is not listed.
    QFile::link(dir.filePath("nowhere"), dir.filePath("dangling"));
    EXPECT_EQ(list_subfolders(base.toStdString()), (std::vector<std::string>{"A", "a", "b", "C"}));
    // Both a plain file and a missing path give an empty list.
    EXPECT_TRUE(list_subfolders(base.toStdString() + "/file").empty());
    EXPECT_TRUE(list_subfolders(base.toStdString() + "/missing").empty());
}

} // namespace
} // namespace keldra::test
