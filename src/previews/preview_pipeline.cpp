/*
 * Reads a map's preview and minimap members through the UI thread's reader, turns both into BMP
 * bytes, and falls back to the placeholder and then to the minimap. PreviewPipeline drives this
 * from the selection. Events handled during conversion may call show_map_pictures again, which
 * then only sets run_again_, and the loop rereads whichever row is selected by then.
 */
#include "previews/preview_pipeline.h"

#include "platform/archive_member.h"
#include "previews/tga_picture.h"

namespace keldra {
namespace {

// The window waits for these, so they go to the UI thread's own reader: a map that stalls a tool
// tip's reader does not hold back the pictures of the clicked row.
QByteArray member_bytes(const std::string& map_path, const char* member_name) {
    const std::vector<std::uint8_t> bytes =
        read_archive_member(map_path, member_name, max_archive_member_size, ReaderLane::ui);
    // An empty result stays empty, which the callers treat as a missing member.
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

} // namespace

MapPictures read_map_pictures(const std::string& map_path, const MinimapConverter& converter,
                              const QByteArray& placeholder,
                              const std::function<void()>& after_conversion) {
    MapPictures pictures;
    pictures.preview = tga_to_bmp(member_bytes(map_path, "war3mapPreview.tga"));
    const QByteArray blp = member_bytes(map_path, "war3mapMap.blp");
    if (!blp.isEmpty()) {
        pictures.minimap = tga_to_bmp(converter.convert(blp));
        // Only runs when the member had bytes and the converter was actually called.
        if (after_conversion) {
            after_conversion();
        }
    }
    // Covers both a missing member and a conversion or decode that produced nothing.
    if (pictures.minimap.isEmpty()) {
        pictures.minimap = placeholder;
    }
    if (pictures.preview.isEmpty()) {
        // Done after the minimap is settled, so when both members fail the preview shows the
        // placeholder as well.
        pictures.preview = pictures.minimap;
    }
    return pictures;
}

PreviewPipeline::PreviewPipeline(const MinimapConverter& converter, QByteArray placeholder,
                                 Hooks hooks)
    : converter_(converter), placeholder_(std::move(placeholder)), hooks_(std::move(hooks)) {}

void PreviewPipeline::show_map_pictures() {
    if (running_) {
        run_again_ = true;
        return;
    }
    // Set before any hook runs, because handle_waiting_events can re-enter this method.
    running_ = true;
    do {
        // Cleared at the top of each pass, so any number of calls during one pass add exactly one
        // more pass.
        run_again_ = false;
        const std::optional<QByteArray> map_path = hooks_.selected_map_path();
        if (!map_path) {
            break;
        }
        const MapPictures pictures = read_map_pictures(map_path->toStdString(), converter_,
                                                       placeholder_, hooks_.handle_waiting_events);
        hooks_.store_pictures(pictures);
    } while (run_again_);
    running_ = false;
}

} // namespace keldra
