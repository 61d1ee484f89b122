// The preview pipeline outside the window: the pictures one map gives, the converter's run in the
// private temporary folder, and the one extra run that selections made during a run ask for.
#include "apps/converter_program.h"
#include "converter/blp_reader.h"
#include "previews/preview_pipeline.h"
#include "previews/tga_picture.h"
#include "sample_maps/sample_maps.h"
#include "support/temp_folder.h"

#include <QElapsedTimer>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace keldra {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Copies the generated bytes into a QByteArray of the same length, reading each unsigned byte as a
// char, so that the TGA bytes from the sample maps can be handed to tga_to_bmp.
QByteArray to_qbytes(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

// Turns a shell script's text into the bytes that a MinimapConverter is built from. The
// `#!/bin/sh` first line is what lets the written file run as a program.
Bytes script(const std::string& text) {
    return {text.begin(), text.end()};
}

// The largest difference of a channel between a shown picture and `pixels` (4 bytes a pixel,
// blue first, rows top row first).
int largest_difference(const QByteArray& bmp, const Bytes& pixels) {
    // A picture of the wrong size gives 256, one more than any channel difference from 0 to 255.
    // An expectation of 0 therefore fails both on a wrong size and on a wrong pixel.
    const QImage image = QImage::fromData(bmp, "BMP");
    if (image.size() != QSize(256, 256) || pixels.size() != 256U * 256U * 4U) {
        return 256;
    }
    int largest = 0;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const QRgb shown = image.pixel(x, y);
            // Each pixel takes 4 bytes, so pixel (x=1, y=2) starts at (2*256+1)*4 = 2052. Only
            // blue, green and red are compared: p[3] and the shown alpha are ignored.
            const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * 256 + x) * 4];
            largest = std::max({largest, std::abs(qBlue(shown) - p[0]),
                                std::abs(qGreen(shown) - p[1]), std::abs(qRed(shown) - p[2])});
        }
    }
    return largest;
}

// The minimap of landscape `seed` as the converter's own code decodes it, in this process.
Bytes decoded_minimap(std::uint32_t seed) {
    const Bytes blp = minimap_blp(landscape_pixels(256, 256, seed), 256, 256);
    // decode_blp is called twice. The first call gets an empty buffer and its result sets the size
    // of `pixels`. The second call fills that buffer.
    Bytes pixels(pictel::decode_blp(blp, {}, nullptr));
    pictel::decode_blp(blp, pixels, nullptr);
    return pixels;
}

class PreviewPipelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // TMPDIR points at this test's own folder, so the converter's private folder is made
        // inside it. An unset TMPDIR is saved as empty, which makes TearDown unset it again.
        saved_tmpdir_ = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "";
        ::setenv("TMPDIR", temp_.path().c_str(), 1);
    }
    void TearDown() override {
        if (saved_tmpdir_.empty()) {
            ::unsetenv("TMPDIR");
        } else {
            ::setenv("TMPDIR", saved_tmpdir_.c_str(), 1);
        }
    }

    std::string private_folder() const {
        // Follows the layout the tests expect: the temporary folder, then `keldra-` with the
        // effective user id. A uid of 1000 gives `<temp>/keldra-1000/`.
        return temp_.path().string() + "/keldra-" + std::to_string(::geteuid()) + "/";
    }
    // Where this process's pictures go: a folder of its own in the private folder.
    std::string process_folder() const {
        // With pid 4321 this is `<temp>/keldra-1000/4321/`. Two processes therefore never share
        // a.blp or a.tga.
        return private_folder() + std::to_string(::getpid()) + "/";
    }

    std::string write_map(const std::string& name, std::uint32_t seed, unsigned preview_bits,
                          bool with_minimap) {
        // Maps go in `maps_`, which is kept apart from `temp_`, so a map file never shows up among
        // the converter's files. EXPECT_TRUE does not stop the test, so the path comes back even
        // when writing fails.
        const std::string path = maps_.file(name);
        EXPECT_TRUE(
            write_map_file(path, name, landscape_members(seed, preview_bits, with_minimap)));
        return path;
    }

    test::TempFolder temp_;
    test::TempFolder maps_;
    std::string saved_tmpdir_;
    MinimapConverter converter_{converter_program()};
    // A fixed byte string that no converted picture equals, so a comparison shows exactly when a
    // picture fell back to it.
    const QByteArray placeholder_ = "placeholder picture";
};

TEST_F(PreviewPipelineTest, EachMapGivesItsOwnPicturesOrThePlaceholder) {
    // The four maps cover every mix of preview and minimap. A preview_bits of 0 gives no preview.
    const std::string both = write_map("both.w3x", 1, 24, true);
    const std::string preview_only = write_map("preview.w3x", 2, 32, false);
    const std::string minimap_only = write_map("minimap.w3x", 3, 0, true);
    const std::string neither = write_map("neither.w3x", 4, 0, false);

    const MapPictures both_pictures = read_map_pictures(both, converter_, placeholder_);
    // A 24-bit preview must come out as the very same BMP bytes that tga_to_bmp makes of the
    // preview the map was written with.
    EXPECT_EQ(both_pictures.preview,
              tga_to_bmp(to_qbytes(preview_tga(landscape_pixels(256, 256, 1), 256, 256, 24))));
    // The minimap goes through the external converter. It must match, with a difference of 0, the
    // pixels that the converter's own BLP decoder gives in this process.
    EXPECT_EQ(largest_difference(both_pictures.minimap, decoded_minimap(1)), 0);

    const MapPictures preview_pictures = read_map_pictures(preview_only, converter_, placeholder_);
    EXPECT_EQ(largest_difference(preview_pictures.preview, landscape_pixels(256, 256, 2)), 0);
    EXPECT_EQ(preview_pictures.minimap, placeholder_);

    const MapPictures minimap_pictures = read_map_pictures(minimap_only, converter_, placeholder_);
    EXPECT_EQ(largest_difference(minimap_pictures.minimap, decoded_minimap(3)), 0);
    // When a map has no preview, the preview must be exactly the minimap's picture bytes, not the
    // placeholder.
    EXPECT_EQ(minimap_pictures.preview, minimap_pictures.minimap)
        << "the preview takes the minimap";

    const MapPictures no_pictures = read_map_pictures(neither, converter_, placeholder_);
    EXPECT_EQ(no_pictures.preview, placeholder_);
    EXPECT_EQ(no_pictures.minimap, placeholder_);
}

TEST_F(PreviewPipelineTest, TheRunLeavesOnlyThePrivateConverterBehind) {
    const std::string map = write_map("both.w3x", 5, 24, true);
    read_map_pictures(map, converter_, placeholder_);
    const std::string folder = private_folder();
    // Neither folder may keep the converter's input or output file after the run.
    for (const std::string& place : {folder, process_folder()}) {
        EXPECT_FALSE(fs::exists(place + "a.blp"));
        EXPECT_FALSE(fs::exists(place + "a.tga"));
    }
    // Masking with perms::all keeps only the 0777 bits, so owner_all means mode 0700: only the
    // owner may read, write or enter.
    EXPECT_EQ(fs::status(process_folder()).permissions() & fs::perms::all, fs::perms::owner_all);
    ASSERT_TRUE(fs::exists(folder + "conv.exe"));
    // The converter program stays behind after the run, and only its owner may use it.
    EXPECT_EQ(fs::status(folder + "conv.exe").permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(PreviewPipelineTest, AConverterThatNeverEndsIsStoppedAtTheLimit) {
    // `exec` makes sleep take over the shell's process, so stopping that process ends the sleep
    // itself.
    const Bytes endless = script("#!/bin/sh\nexec sleep 60\n");
    const MinimapConverter converter(endless, std::chrono::milliseconds(300));
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(converter.convert("BLP1 minimap").isEmpty());
    // The limit is 300 ms. The 5000 ms bound leaves room for a slow machine while still being far
    // below the script's 60 seconds.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(fs::exists(private_folder() + "a.blp"));
}

TEST_F(PreviewPipelineTest, AConverterThatWritesNothingNeverShowsAnOldPicture) {
    // create_directory makes no parents, so the private folder has to exist before the process
    // folder. Both are set to 0700 so that the pipeline accepts them.
    fs::create_directory(private_folder());
    fs::permissions(private_folder(), fs::perms::owner_all);
    const std::string folder = process_folder();
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_all);
    // A stale a.tga at the output path. A converter that writes nothing must get an empty result,
    // and the stale file must be gone, rather than being shown.
    std::ofstream(folder + "a.tga") << "left over from a crashed run";
    const Bytes silent = script("#!/bin/sh\nexit 0\n");
    EXPECT_TRUE(MinimapConverter(silent).convert("BLP1 minimap").isEmpty());
    EXPECT_FALSE(fs::exists(folder + "a.tga"));
}

// Two windows run at once: each converts in its own folder and never reads the other's a.tga.
TEST_F(PreviewPipelineTest, AnotherProcesssPicturesAreNeitherUsedNorTouched) {
    // `1/` stands for another process's pid folder in the same private folder.
    const std::string other = private_folder() + "1/";
    fs::create_directories(other);
    fs::permissions(private_folder(), fs::perms::owner_all);
    fs::permissions(other, fs::perms::owner_all);
    std::ofstream(other + "a.tga") << "the other window's picture";
    // Answers with the two paths it was given.
    const Bytes telling = script("#!/bin/sh\nprintf '%s %s' \"$1\" \"$2\" > \"$2\"\n");
    const QByteArray answer = MinimapConverter(telling).convert("BLP1 minimap");
    EXPECT_EQ(answer.toStdString(), process_folder() + "a.blp " + process_folder() + "a.tga");
    std::ifstream kept(other + "a.tga");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the other window's picture");
}

TEST_F(PreviewPipelineTest, AFolderOthersCanWriteIsNotUsed) {
    const std::string folder = private_folder();
    fs::create_directory(folder);
    // perms::all is 0777, which lets anyone write to the folder. The pipeline must then show the
    // placeholder for the minimap and must not copy conv.exe into the folder.
    fs::permissions(folder, fs::perms::all);
    const std::string map = write_map("both.w3x", 6, 24, true);
    const MapPictures pictures = read_map_pictures(map, converter_, placeholder_);
    EXPECT_EQ(pictures.minimap, placeholder_);
    EXPECT_FALSE(fs::exists(folder + "conv.exe"));
}

TEST_F(PreviewPipelineTest, SelectionsDuringARunAskForOneMoreRunOfTheLastRow) {
    const std::vector<std::string> maps = {write_map("a.w3x", 7, 24, true),
                                           write_map("b.w3x", 8, 24, true),
                                           write_map("c.w3x", 9, 24, true)};
    std::size_t selected = 0;
    std::vector<std::string> shown;
    int stored = 0;
    int events_handled = 0;
    // The event handler needs the pipeline, but its callbacks have to exist before the pipeline is
    // built. The pointer is filled in once the pipeline exists.
    PreviewPipeline* running = nullptr;
    PreviewPipeline pipeline(converter_, placeholder_,
                             {.selected_map_path =
                                  [&] {
                                      shown.push_back(maps[selected]);
                                      return QByteArray::fromStdString(maps[selected]);
                                  },
                              .store_pictures = [&](const MapPictures&) { ++stored; },
                              .handle_waiting_events =
                                  [&] {
                                      // The first run's wait: a key held down moves over every row.
                                      if (events_handled++ == 0) {
                                          // These calls come in while a run is going on. `shown`
                                          // ends as {a, c}, so none of them reads the selection:
                                          // they only ask for one more run.
                                          for (selected = 1; selected < maps.size(); ++selected) {
                                              running->show_map_pictures();
                                          }
                                          // The loop leaves `selected` at 3, past the end of
                                          // `maps`. Setting it back to the last row keeps the
                                          // extra run's `maps[selected]` in range.
                                          selected = maps.size() - 1;
                                      }
                                  }});
    running = &pipeline;
    pipeline.show_map_pictures();
    // Trace: the first run reads row 0. Its wait makes two calls that change nothing yet. After
    // the run, one more run reads row 2, and its wait is the second handled event. That makes two
    // runs, two stores and two waits.
    EXPECT_EQ(shown, (std::vector<std::string>{maps[0], maps[2]}));
    EXPECT_EQ(stored, 2);
    EXPECT_EQ(events_handled, 2);
    EXPECT_FALSE(pipeline.is_running());
}

TEST_F(PreviewPipelineTest, NoSelectedRowChangesNothing) {
    int stored = 0;
    PreviewPipeline pipeline(converter_, placeholder_,
                             {.selected_map_path = [] { return std::optional<QByteArray>(); },
                              .store_pictures = [&](const MapPictures&) { ++stored; },
                              .handle_waiting_events = [] {}});
    // An empty optional means no row is selected, so no conversion starts and nothing is stored.
    pipeline.show_map_pictures();
    EXPECT_EQ(stored, 0);
}

} // namespace
} // namespace keldra
