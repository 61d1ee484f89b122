// The preview pipeline: the preview picture and the minimap of the selected map, read from the
// map's archive and turned into BMP bytes for the picture boxes.
#pragma once

#include "previews/minimap_converter.h"

#include <QByteArray>
#include <functional>
#include <optional>
#include <string>

namespace keldra {

// What the two picture boxes show for one map.
struct MapPictures {
    QByteArray preview; // for "图片框1"
    QByteArray minimap; // for "图片框2"
};

// The pictures of the map file at `map_path` (raw bytes):
// - minimap: the member "war3mapMap.blp" run through `converter` and encoded as BMP; when the
//   member is missing, empty or cannot be converted, `placeholder` (never another map's picture);
// - preview: the member "war3mapPreview.tga" decoded and encoded as BMP; when it is missing or
//   cannot be decoded, the minimap's bytes, unchanged.
// `after_conversion` runs right after the converter's run, when there was one.
MapPictures read_map_pictures(const std::string& map_path, const MinimapConverter& converter,
                              const QByteArray& placeholder,
                              const std::function<void()>& after_conversion = {});

// Runs show_map_pictures for the map list's selection. UI thread only.
class PreviewPipeline {
public:
    struct Hooks {
        // The selected row's map path (its own folder followed by its file name), nullopt when no
        // row is selected.
        std::function<std::optional<QByteArray>()> selected_map_path;
        // Stores the pictures in the two boxes.
        std::function<void(const MapPictures&)> store_pictures;
        // Handles the window events that piled up while the converter ran (painting, and input,
        // which may select another row and call show_map_pictures again).
        std::function<void()> handle_waiting_events;
    };

    // `converter` must outlive the pipeline.
    PreviewPipeline(const MinimapConverter& converter, QByteArray placeholder, Hooks hooks);

    // Reads the selected map's pictures and stores them; does nothing without a selected row.
    // Called again while a run is under way (from the events it handles), it only asks for one
    // more run: when the current run has stored its pictures, the row selected by then is shown.
    // So arrow keys held down over hundreds of rows queue one run, not one per row.
    void show_map_pictures();

    bool is_running() const { return running_; }

private:
    const MinimapConverter& converter_;
    QByteArray placeholder_;
    Hooks hooks_;
    bool running_ = false;
    bool run_again_ = false;
};

} // namespace keldra
